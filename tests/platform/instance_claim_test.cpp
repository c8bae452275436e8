#include "platform/instance_claim.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnis {
namespace {

using test::TempFolder;
using namespace std::string_literals;

// A connection to the claim's name, as a later start makes it, for sending bytes by hand.
int connectToClaim(const std::string& folder) {
    const std::string name = claimName(folder, ::geteuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool waitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 60000) == 1;
}

// The running program's side on a thread of the test: it holds the claim and answers every
// start that comes, as the program's window does, or hangs up on it unanswered.
class Holder {
public:
    enum class Manner { Raise, AnswerOtherFolder, HangUp };

    explicit Holder(FolderClaim claim, Manner manner = Manner::Raise)
        : m_claim(std::move(claim)), m_manner(manner), m_stop(::eventfd(0, EFD_CLOEXEC)),
          m_thread([this] { run(); }) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
    }

    struct Seen {
        std::string folder;
        std::string token;
    };
    std::vector<Seen> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int connections() const { return m_connections; }

private:
    void run() {
        for (;;) {
            pollfd entries[] = {{m_claim.listener(), POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 || entries[1].revents != 0)
                return;
            while (auto request = RaiseRequest::accept(m_claim.listener())) {
                ++m_connections;
                if (m_manner == Manner::HangUp)
                    continue;
                auto progress = request->readAvailable();
                while (progress == RaiseRequest::Progress::Incomplete &&
                       waitReadable(request->socket()))
                    progress = request->readAvailable();
                if (progress != RaiseRequest::Progress::Complete)
                    continue;
                {
                    const std::lock_guard lock(m_mutex);
                    m_requests.push_back({request->folder(), request->activationToken()});
                }
                request->answer(m_manner == Manner::Raise);
            }
        }
    }

    FolderClaim m_claim;
    Manner m_manner;
    int m_stop;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_requests;
    std::atomic<int> m_connections = 0;
    std::thread m_thread;
};

TEST(FolderClaim, TheFirstStartClaimsTheFolderAndALaterOneIsHandedOver) {
    const TempFolder folder;
    FolderClaim first = FolderClaim::claim(folder.path(), "");
    ASSERT_EQ(first.outcome(), ClaimOutcome::Claimed);
    EXPECT_GE(first.listener(), 0);
    const std::string claimed = first.folder();
    const Holder holder(std::move(first));

    const FolderClaim second = FolderClaim::claim(folder.path(), "launcher-token_42");
    EXPECT_EQ(second.outcome(), ClaimOutcome::HandedOver);
    EXPECT_EQ(second.listener(), -1);
    const auto requests = holder.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].folder, claimed);
    EXPECT_EQ(requests[0].token, "launcher-token_42");
}

TEST(FolderClaim, ATokenThatIsNoTokenIsLeftOutNotTheRequest) {
    const TempFolder folder;
    const Holder holder(FolderClaim::claim(folder.path(), ""));
    EXPECT_EQ(FolderClaim::claim(folder.path(), "two words\n").outcome(), ClaimOutcome::HandedOver);
    ASSERT_EQ(holder.requests().size(), 1U);
    EXPECT_EQ(holder.requests()[0].token, "");
}

TEST(FolderClaim, StartsOnOtherFoldersRunSideBySide) {
    const TempFolder one;
    const TempFolder other;
    const FolderClaim first = FolderClaim::claim(one.path(), "");
    const FolderClaim second = FolderClaim::claim(other.path(), "");
    EXPECT_EQ(first.outcome(), ClaimOutcome::Claimed);
    EXPECT_EQ(second.outcome(), ClaimOutcome::Claimed);
    // A folder inside a claimed one is a folder of its own.
    EXPECT_EQ(FolderClaim::claim(one.file("inner"), "").outcome(), ClaimOutcome::Claimed);
}

TEST(FolderClaim, EverySpellingOfAFolderMeetsInOneClaim) {
    const TempFolder base;
    std::filesystem::create_directories(base.file("real/settings"));
    std::filesystem::create_directory_symlink(base.file("real"), base.file("link"));
    const Holder holder(FolderClaim::claim(base.file("real/settings"), ""));
    const std::string spellings[] = {
        base.file("real/settings/"), base.file("real/settings/."),
        base.file("real//settings"), base.file("real/other/../settings"),
        base.file("link/settings"),  base.path() + "/./link/../real/settings",
    };
    for (const std::string& spelling : spellings)
        EXPECT_EQ(FolderClaim::claim(spelling, "").outcome(), ClaimOutcome::HandedOver) << spelling;
    EXPECT_EQ(holder.requests().size(), std::size(spellings));
}

TEST(FolderClaim, AFolderNotMadeYetKeepsItsNameOnceMade) {
    const TempFolder base;
    std::filesystem::create_directory(base.file("real"));
    std::filesystem::create_directory_symlink(base.file("real"), base.file("link"));
    // The user's configuration folder before the first save, reached through a link.
    FolderClaim first = FolderClaim::claim(base.file("link/config/tarnis"), "");
    ASSERT_EQ(first.outcome(), ClaimOutcome::Claimed);
    EXPECT_EQ(first.folder(),
              std::filesystem::canonical(base.file("real")).string() + "/config/tarnis");
    const Holder holder(std::move(first));
    std::filesystem::create_directories(base.file("real/config/tarnis"));
    EXPECT_EQ(FolderClaim::claim(base.file("real/config/tarnis"), "").outcome(),
              ClaimOutcome::HandedOver);
}

TEST(FolderClaim, AClaimLetGoFreesTheFolder) {
    const TempFolder folder;
    FolderClaim first = FolderClaim::claim(folder.path(), "");
    ASSERT_EQ(first.outcome(), ClaimOutcome::Claimed);
    first.release();
    EXPECT_EQ(first.listener(), -1);
    {
        const FolderClaim second = FolderClaim::claim(folder.path(), "");
        EXPECT_EQ(second.outcome(), ClaimOutcome::Claimed);
    }
    EXPECT_EQ(FolderClaim::claim(folder.path(), "").outcome(), ClaimOutcome::Claimed);
}

TEST(FolderClaim, AHolderKilledLeavesNoClaimBehind) {
    const TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const FolderClaim claim = FolderClaim::claim(folder.path(), "");
        const char outcome = claim.outcome() == ClaimOutcome::Claimed ? 'c' : 'x';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &outcome, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char outcome = 0;
    ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(outcome, 'c');
    // It holds the folder (and, stopped in pause(), cannot answer).
    EXPECT_EQ(FolderClaim::claim(folder.path(), "", 100).outcome(), ClaimOutcome::NotAnswered);

    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(FolderClaim::claim(folder.path(), "").outcome(), ClaimOutcome::Claimed);
}

TEST(FolderClaim, AHolderThatDoesNotAnswerIsToldApartFromNone) {
    const TempFolder folder;
    const FolderClaim first = FolderClaim::claim(folder.path(), "");
    ASSERT_EQ(first.outcome(), ClaimOutcome::Claimed);
    EXPECT_EQ(FolderClaim::claim(folder.path(), "", 200).outcome(), ClaimOutcome::NotAnswered);
}

TEST(FolderClaim, AHolderOfAnotherFolderUnderTheSameNameIsNotOurs) {
    const TempFolder folder;
    const Holder holder(FolderClaim::claim(folder.path(), ""), Holder::Manner::AnswerOtherFolder);
    EXPECT_EQ(FolderClaim::claim(folder.path(), "").outcome(), ClaimOutcome::Unclaimed);
    EXPECT_EQ(holder.requests().size(), 1U);
}

TEST(FolderClaim, AHolderThatHangsUpIsAskedOnlyAFewTimes) {
    const TempFolder folder;
    const Holder holder(FolderClaim::claim(folder.path(), ""), Holder::Manner::HangUp);
    EXPECT_EQ(FolderClaim::claim(folder.path(), "").outcome(), ClaimOutcome::Unclaimed);
    EXPECT_GE(holder.connections(), 2);
    EXPECT_LE(holder.connections(), 25);
}

TEST(FolderClaim, ANameTakenByAnotherUserIsNeverAsked) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a process of another user needs root";
    const TempFolder folder;
    const std::string name = claimName(FolderClaim::claim(folder.path(), "").folder(), ::geteuid());
    int ready[2];
    int seen[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(seen), 0);
    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        // Nobody's process, listening under this user's name for the folder.
        char answer = 'x';
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 &&
            ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::listen(socket, 4) == 0)
            answer = 'l';
        [[maybe_unused]] ssize_t written = ::write(ready[1], &answer, 1);
        const int connection = ::accept(socket, nullptr, nullptr);
        char byte = 0;
        if (connection >= 0 && ::read(connection, &byte, 1) == 1)
            written = ::write(seen[1], "r", 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(seen[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'l');

    EXPECT_EQ(FolderClaim::claim(folder.path(), "secret-token").outcome(), ClaimOutcome::Unclaimed);
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
    char byte = 0;
    EXPECT_EQ(::read(seen[0], &byte, 1), 0) << "the stranger was sent the request";
    ::close(ready[0]);
    ::close(seen[0]);
}

// The holder's reading of what a start sends, byte for byte.
struct Sent {
    const char* name;
    std::string bytes;
    bool hangUp;
    RaiseRequest::Progress progress;
};

class RaiseRequestReading : public testing::TestWithParam<Sent> {};

TEST_P(RaiseRequestReading, TellsARequestFromAnythingElse) {
    const TempFolder folder;
    const FolderClaim claim = FolderClaim::claim(folder.path(), "");
    ASSERT_EQ(claim.outcome(), ClaimOutcome::Claimed);
    const int start = connectToClaim(claim.folder());
    ASSERT_GE(start, 0);
    std::string bytes = GetParam().bytes;
    const std::string placeholder = "@FOLDER@";
    if (const auto at = bytes.find(placeholder); at != std::string::npos)
        bytes.replace(at, placeholder.size(), claim.folder());
    ASSERT_EQ(::send(start, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    if (GetParam().hangUp)
        ::shutdown(start, SHUT_WR);

    ASSERT_TRUE(waitReadable(claim.listener()));
    auto request = RaiseRequest::accept(claim.listener());
    ASSERT_TRUE(request.has_value());
    // Everything sent has arrived once the start's end says so (its bytes or its hang-up).
    auto progress = request->readAvailable();
    if (GetParam().hangUp) {
        while (progress == RaiseRequest::Progress::Incomplete && waitReadable(request->socket()))
            progress = request->readAvailable();
    }
    EXPECT_EQ(progress, GetParam().progress);
    if (progress == RaiseRequest::Progress::Complete) {
        EXPECT_EQ(request->folder(), claim.folder());
        EXPECT_EQ(request->activationToken(), "tok");
    }
    ::close(start);
}

const std::string tag = "tarnis raise 1\0"s;

INSTANTIATE_TEST_SUITE_P(
    Bytes, RaiseRequestReading,
    testing::Values(
        Sent{"Whole", tag + "@FOLDER@\0tok\0"s, false, RaiseRequest::Progress::Complete},
        Sent{"WholeThenHangUp", tag + "@FOLDER@\0tok\0"s, true, RaiseRequest::Progress::Complete},
        Sent{"WithoutItsLastField", tag + "@FOLDER@\0tok"s, false,
             RaiseRequest::Progress::Incomplete},
        Sent{"CutByAHangUp", tag + "@FOLDER@\0to"s, true, RaiseRequest::Progress::Broken},
        Sent{"OnlyTheStartOfTheTag", "tarnis ra", false, RaiseRequest::Progress::Incomplete},
        Sent{"AnHttpRequest", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false,
             RaiseRequest::Progress::Broken},
        Sent{"AnotherTag", "tarnis raise 2\0@FOLDER@\0tok\0"s, false,
             RaiseRequest::Progress::Broken},
        Sent{"NoFolder", tag + "\0tok\0"s, false, RaiseRequest::Progress::Broken},
        Sent{"ATokenWithABlank", tag + "@FOLDER@\0t k\0"s, false, RaiseRequest::Progress::Broken},
        Sent{"MoreAfterTheRequest", tag + "@FOLDER@\0tok\0more"s, false,
             RaiseRequest::Progress::Broken},
        Sent{"AnEndlessToken", tag + "@FOLDER@\0"s + std::string(20000, 't'), false,
             RaiseRequest::Progress::Broken}),
    [](const testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

TEST(RaiseRequest, ARequestInPiecesIsReadAsItComes) {
    const TempFolder folder;
    const FolderClaim claim = FolderClaim::claim(folder.path(), "");
    const int start = connectToClaim(claim.folder());
    ASSERT_GE(start, 0);
    ASSERT_TRUE(waitReadable(claim.listener()));
    auto request = RaiseRequest::accept(claim.listener());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->readAvailable(), RaiseRequest::Progress::Incomplete);
    const std::string bytes = tag + claim.folder() + "\0tok\0"s;
    for (const char byte : bytes) {
        EXPECT_EQ(request->readAvailable(), RaiseRequest::Progress::Incomplete);
        ASSERT_EQ(::send(start, &byte, 1, MSG_NOSIGNAL), 1);
        ASSERT_TRUE(waitReadable(request->socket()));
    }
    EXPECT_EQ(request->readAvailable(), RaiseRequest::Progress::Complete);
    request->answer(true);
    char answer[16] = {};
    EXPECT_EQ(::recv(start, answer, sizeof answer, MSG_WAITALL), 7);
    EXPECT_STREQ(answer, "raised\n");
    ::close(start);
}

} // namespace
} // namespace tarnis

#include "platform/instance_claim.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnis {
namespace {

using Clock = std::chrono::steady_clock;

// A later start's request: three fields, each ended by a NUL byte, which no path and no
// token holds: a tag naming the request, the folder, the activation token.
constexpr std::string_view requestTag = "tarnis raise 1";
constexpr std::size_t longestPath = 4096;
constexpr std::size_t longestToken = 4096;
constexpr std::size_t longestRequest = requestTag.size() + longestPath + longestToken + 3;
constexpr std::string_view raisedAnswer = "raised\n";
constexpr std::string_view otherAnswer = "other\n";

// Where the name is taken but nobody answers at it, its holder is starting (bound, not
// yet listening) or ending (its window gone, its claim not yet let go): both take moments.
constexpr int attempts = 25;
constexpr auto attemptPause = std::chrono::milliseconds(20);
constexpr int waitingStartsQueued = 16;

class Socket {
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct Address {
    sockaddr_un place{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&place); }
};

// The claim's name in the abstract namespace, marked by a NUL byte first.
Address addressOf(const std::string& folder, uid_t user) {
    const std::string name = claimName(folder, user);
    Address address;
    address.place.sun_family = AF_UNIX;
    std::memcpy(address.place.sun_path + 1, name.data(), name.size());
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// The folder as claims compare it: absolute, its existing part resolved by the kernel
// (links, "..") and the rest, not made yet, added by its names. So a folder has one name
// before and after it is made, however a start spells it.
std::string canonicalFolder(const std::string& nativeFolder) {
    std::string path = nativeFolder.empty() ? std::string("/") : nativeFolder;
    if (path.front() != '/') {
        if (char* current = ::getcwd(nullptr, 0)) {
            path = std::string(current) + "/" + path;
            std::free(current);
        }
    }
    std::vector<std::string> missing; // the names below the existing part, the last first
    std::string existing = path;
    for (;;) {
        if (char* resolved = ::realpath(existing.c_str(), nullptr)) {
            std::string result = resolved;
            std::free(resolved);
            for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
                if (name->empty() || *name == ".")
                    continue;
                if (*name == "..") {
                    const auto slash = result.rfind('/');
                    result.erase(slash == 0 ? 1 : slash);
                    continue;
                }
                if (result.back() != '/')
                    result += '/';
                result += *name;
            }
            return result;
        }
        while (existing.size() > 1 && existing.back() == '/')
            existing.pop_back();
        const auto slash = existing.rfind('/');
        if (existing == "/" || slash == std::string::npos)
            return path;
        missing.push_back(existing.substr(slash + 1));
        existing.erase(slash == 0 ? 1 : slash);
    }
}

bool fromSameUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int socket, short events, Clock::time_point deadline) {
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Answer { Raised, OtherFolder, Closed, None };

Answer askToRaise(int socket, const std::string& folder, const std::string& activationToken,
                  Clock::time_point deadline) {
    std::string request(requestTag);
    request += '\0';
    request += folder;
    request += '\0';
    request += activationToken;
    request += '\0';
    std::string_view unsent = request;
    while (!unsent.empty()) {
        const ssize_t sent = ::send(socket, unsent.data(), unsent.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            unsent.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(socket, POLLOUT, deadline))
                return Answer::None;
        } else if (errno != EINTR) {
            return Answer::Closed;
        }
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < 64) {
        char buffer[64];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return Answer::Closed;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(socket, POLLIN, deadline))
                return Answer::None;
        } else if (errno != EINTR) {
            return Answer::Closed;
        }
    }
    // Anything but our answer comes from something that is not this program.
    return answer == raisedAnswer ? Answer::Raised : Answer::OtherFolder;
}

bool isTokenText(std::string_view token) {
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

} // namespace

std::string claimName(const std::string& folder, unsigned user) {
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const unsigned char byte : folder) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    char name[64];
    const int length = std::snprintf(name, sizeof name, "tarnis/settings-folder/%u/%016llx", user,
                                     static_cast<unsigned long long>(hash));
    return std::string(name, static_cast<std::size_t>(length));
}

FolderClaim::FolderClaim(ClaimOutcome outcome, std::string folder, int listener)
    : m_outcome(outcome), m_folder(std::move(folder)), m_listener(listener) {}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept
    : m_outcome(other.m_outcome), m_folder(std::move(other.m_folder)),
      m_listener(std::exchange(other.m_listener, -1)) {}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept {
    if (this != &other) {
        release();
        m_outcome = other.m_outcome;
        m_folder = std::move(other.m_folder);
        m_listener = std::exchange(other.m_listener, -1);
    }
    return *this;
}

FolderClaim::~FolderClaim() {
    release();
}

void FolderClaim::release() {
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

FolderClaim FolderClaim::claim(const std::string& nativeFolder, const std::string& activationToken,
                               int answerWaitMs) {
    std::string folder = canonicalFolder(nativeFolder);
    const Address address = addressOf(folder, ::geteuid());
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerWaitMs);
    // A token the holder would refuse is better left out than the request lost.
    const std::string token = activationToken.size() <= longestToken && isTokenText(activationToken)
                                  ? activationToken
                                  : std::string();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Socket listener;
        if (listener.fd() < 0)
            return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
        if (::bind(listener.fd(), address.get(), address.length) == 0) {
            if (::listen(listener.fd(), waitingStartsQueued) != 0)
                return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
            return FolderClaim(ClaimOutcome::Claimed, std::move(folder), listener.release());
        }
        if (errno != EADDRINUSE || folder.size() > longestPath)
            return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);

        Socket connection;
        if (connection.fd() < 0)
            return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
        if (::connect(connection.fd(), address.get(), address.length) != 0) {
            if (errno == ECONNREFUSED) {
                std::this_thread::sleep_for(attemptPause);
                continue;
            }
            // A full queue: the holder has not taken the starts before this one either.
            const ClaimOutcome outcome =
                errno == EAGAIN ? ClaimOutcome::NotAnswered : ClaimOutcome::Unclaimed;
            return FolderClaim(outcome, std::move(folder), -1);
        }
        // Another user's socket under this user's name is no program of ours to ask.
        if (!fromSameUser(connection.fd()))
            return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
        switch (askToRaise(connection.fd(), folder, token, deadline)) {
        case Answer::Raised:
            return FolderClaim(ClaimOutcome::HandedOver, std::move(folder), -1);
        case Answer::None:
            return FolderClaim(ClaimOutcome::NotAnswered, std::move(folder), -1);
        case Answer::OtherFolder:
            return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
        case Answer::Closed:
            std::this_thread::sleep_for(attemptPause);
            break;
        }
    }
    return FolderClaim(ClaimOutcome::Unclaimed, std::move(folder), -1);
}

RaiseRequest::RaiseRequest(int socket) : m_socket(socket) {}

RaiseRequest::RaiseRequest(RaiseRequest&& other) noexcept
    : m_socket(std::exchange(other.m_socket, -1)), m_received(std::move(other.m_received)),
      m_folder(std::move(other.m_folder)), m_activationToken(std::move(other.m_activationToken)) {}

RaiseRequest& RaiseRequest::operator=(RaiseRequest&& other) noexcept {
    if (this != &other) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = std::exchange(other.m_socket, -1);
        m_received = std::move(other.m_received);
        m_folder = std::move(other.m_folder);
        m_activationToken = std::move(other.m_activationToken);
    }
    return *this;
}

RaiseRequest::~RaiseRequest() {
    if (m_socket >= 0)
        ::close(m_socket);
}

std::optional<RaiseRequest> RaiseRequest::accept(int listener) {
    for (;;) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return std::nullopt;
        }
        if (fromSameUser(socket))
            return RaiseRequest(socket);
        ::close(socket);
    }
}

RaiseRequest::Progress RaiseRequest::readAvailable() {
    if (m_socket < 0)
        return Progress::Broken;
    bool ended = false;
    for (;;) {
        char buffer[4096];
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_received.append(buffer, static_cast<std::size_t>(got));
            if (m_received.size() > longestRequest)
                return Progress::Broken;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }

    std::vector<std::string_view> fields;
    std::string_view rest = m_received;
    for (auto end = rest.find('\0'); end != std::string_view::npos && fields.size() < 3;
         end = rest.find('\0')) {
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    // Something else than a start of this program shows itself by its first bytes.
    const std::string_view tag = fields.empty() ? rest : fields.front();
    if (fields.empty() ? requestTag.substr(0, tag.size()) != tag : tag != requestTag)
        return Progress::Broken;
    if (fields.size() < 3)
        return ended ? Progress::Broken : Progress::Incomplete;
    const std::string_view folder = fields[1];
    const std::string_view token = fields[2];
    if (!rest.empty() || folder.empty() || folder.size() > longestPath ||
        token.size() > longestToken || !isTokenText(token))
        return Progress::Broken;
    m_folder = std::string(folder);
    m_activationToken = std::string(token);
    return Progress::Complete;
}

void RaiseRequest::answer(bool raised) {
    if (m_socket < 0)
        return;
    const std::string_view answer = raised ? raisedAnswer : otherAnswer;
    // The start waits for these few bytes, so they fit its socket's buffer; a start that has
    // gone away is no error here.
    [[maybe_unused]] const ssize_t sent =
        ::send(m_socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(m_socket);
    m_socket = -1;
}

} // namespace tarnis

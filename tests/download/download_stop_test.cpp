#include "download_fixture.h"

#include "quiet_listeners.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnis::test {
namespace {

using Event = DownloadEvent;
using Clock = std::chrono::steady_clock;

// The program ends by stopping its task and releasing the component; a user must not wait
// for the network for longer than this after confirming the exit.
constexpr auto kExitBound = std::chrono::milliseconds(1500);

class DownloadStopTest : public DownloadFixture {
protected:
    // Stops the running task and releases the component as the program's end does, and
    // tells how long that took.
    Clock::duration stopAndRelease() {
        recorder().reset(nullptr); // the component may be gone before its thread reports
        const auto start = Clock::now();
        m_component->destroy();
        m_component.reset();
        return Clock::now() - start;
    }
};

TEST_F(DownloadStopTest, StoppingIsBoundedWhateverTheTaskIsWaitingFor) {
    UnansweredPort unanswered;
    SilentServer silent;
    Route stalled;
    stalled.body = patternedContent(100000, 60);
    stalled.stallAfter = 5000;
    stalled.stallMs = 30000;
    m_server.addRoute("/stalled.bin", stalled);
    Route busy;
    busy.body = "later";
    busy.statuses = {503};
    busy.retryAfter = "30";
    m_server.addRoute("/busy.bin", busy);

    const struct {
        const char* state;
        std::string url;
    } cases[] = {
        {"connecting", "http://127.0.0.1:" + std::to_string(unanswered.port()) + "/x.bin"},
        {"in the TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port()) + "/x.bin"},
        {"waiting for the answer", "http://127.0.0.1:" + std::to_string(silent.port()) + "/x.bin"},
        {"in a stalled transfer", m_server.url("/stalled.bin")},
        {"waiting to try again", m_server.url("/busy.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m_component = makeDownloadComponent();
        recorder().reset(m_component.get());
        DownloadTask task = taskFor("/unused");
        task.url = c.url;
        task.connectTimeout = 20000;
        task.receiveTimeout = 20000;
        ASSERT_TRUE(m_component->addTask(task));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(stopAndRelease(), kExitBound);
    }
}

TEST_F(DownloadStopTest, ACallerSlowToAnswerFileExistsDoesNotHoldUpTheEnd) {
    m_server.addFile("/taken.bin", "new");
    writeWholeFile(m_dir.file("taken.bin"), "old");
    recorder().holdFileExists(true);
    ASSERT_TRUE(m_component->addTask(taskFor("/taken.bin")));
    ASSERT_TRUE(recorder().waitFor(Event::FileExists, std::chrono::seconds(10)));

    EXPECT_LT(stopAndRelease(), kExitBound);

    // The task's thread winds up on its own once the caller answers, and creates nothing.
    recorder().holdFileExists(false);
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(folderNames(), (std::set<std::string>{"taken.bin"}));
    EXPECT_EQ(saved("taken.bin"), "old");
}

// A name lookup that does not answer for 8 s is simulated by a getaddrinfo shim preloaded
// into a probe process, so it must run in a process of its own.
TEST(DownloadStopProcessTest, ANameLookupThatHangsDoesNotHoldUpTheEnd) {
    TempDir folder;
    const std::string marker = folder.file("resolver-was-asked");
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("ASAN_OPTIONS="))
            environment.push_back(text);
    }
    environment.push_back(std::string("LD_PRELOAD=") + TARNIS_SLOW_RESOLVER);
    environment.push_back("TARNIS_SLOW_RESOLVER_MARK=" + marker);
    // A sanitizer's runtime wants to be first; the shim only adds one function.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          ":verify_asan_link_order=0");
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string probe = TARNIS_STOP_PROBE;
    std::string out = folder.path();
    std::vector<char*> argv = {probe.data(), out.data(), nullptr};

    const auto start = Clock::now();
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() - start > std::chrono::seconds(30)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the probe did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto took = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe's stop took longer than it may";
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0) << "the lookup never reached the shim";
    EXPECT_LT(took, std::chrono::seconds(5)) << "the process waited for the lookup";
}

} // namespace
} // namespace tarnis::test

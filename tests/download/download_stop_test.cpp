#include "download_fixture.h"

#include "probe_process.h"
#include "quiet_listeners.h"

#include <chrono>
#include <functional>
#include <unistd.h>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;
using Clock = std::chrono::steady_clock;

// The program ends by stopping its task and releasing the component; a user must not wait
// for the network for longer than this after confirming the exit.
constexpr auto kExitBound = std::chrono::milliseconds(1500);
// How long the test waits for the task to reach the state it stops in.
constexpr auto kEventBound = std::chrono::minutes(1);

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

    // Each state with the event that shows the task has reached it.
    const struct {
        const char* state;
        std::string url;
        std::function<bool()> reached;
    } cases[] = {
        {"connecting", "http://127.0.0.1:" + std::to_string(unanswered.port()) + "/x.bin",
         [this] { return recorder().waitFor(Event::ConnectionStarted, kEventBound); }},
        {"in the TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port()) + "/x.bin",
         [&] { return silent.waitUntilHeardFrom(1); }},
        {"waiting for the answer", "http://127.0.0.1:" + std::to_string(silent.port()) + "/x.bin",
         [&] { return silent.waitUntilHeardFrom(2); }},
        {"in a stalled transfer", m_server.url("/stalled.bin"),
         [this] { return recorder().waitFor(Event::DataReceived, kEventBound); }},
        {"waiting to try again", m_server.url("/busy.bin"),
         [this] { return recorder().waitFor(Event::ConnectionFailed, kEventBound); }},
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
        ASSERT_TRUE(c.reached());
        EXPECT_LT(stopAndRelease(), kExitBound);
    }
}

TEST_F(DownloadStopTest, ACallerSlowToAnswerFileExistsDoesNotHoldUpTheEnd) {
    m_server.addFile("/taken.bin", "new");
    writeFileBytes(m_dir.file("taken.bin"), "old");
    recorder().holdFileExists(true);
    ASSERT_TRUE(m_component->addTask(taskFor("/taken.bin")));
    ASSERT_TRUE(recorder().waitFor(Event::FileExists, kEventBound));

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
    TempFolder folder;
    const std::string marker = folder.file("resolver-was-asked");
    const ProbeRun run =
        runPreloaded({TARNIS_STOP_PROBE, folder.path()}, TARNIS_SLOW_RESOLVER,
                     {"TARNIS_SLOW_RESOLVER_MARK=" + marker}, std::chrono::minutes(2));
    ASSERT_TRUE(run.exited) << "the probe did not end";
    EXPECT_EQ(run.exitCode, 0) << "the probe's stop took longer than it may: " << run.output;
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0) << "the lookup never reached the shim";
    // From the probe's last word to its end: the lookup hangs for 8 s.
    const std::size_t at = run.output.rfind("done at ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::chrono::steady_clock::time_point done{
        std::chrono::nanoseconds(std::stoll(run.output.substr(at + 8)))};
    EXPECT_LT(run.ended - done, std::chrono::seconds(5)) << "the process waited for the lookup";
}

} // namespace
} // namespace tarnis::test

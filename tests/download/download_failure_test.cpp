#include "download_fixture.h"

#include "nginx_server.h"

#include <chrono>
#include <filesystem>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;
using Clock = std::chrono::steady_clock;

class DownloadFailureTest : public DownloadFixture {
protected:
    void expectEndedWithoutFile() {
        EXPECT_EQ(recorder().taskEndedCount(), 1);
        EXPECT_EQ(recorder().events().back().code, Event::TaskEnded);
        EXPECT_TRUE(recorder().eventsOf(Event::TotalSize).empty());
        EXPECT_TRUE(folderNames().empty());
    }
};

TEST_F(DownloadFailureTest, PermanentErrorStatusEndsAfterOneAttempt) {
    for (const int status : {404, 403, 410, 400, 501}) {
        SCOPED_TRACE(status);
        Route route;
        route.status = status;
        route.body = "error page";
        const std::string path = "/status" + std::to_string(status);
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(path)));
        expectEndedWithoutFile();
        EXPECT_EQ(m_server.requestCount(path), 1);
        EXPECT_EQ(recorder().messages().back().front(), '3') << "an error text comes last";
    }
    recorder().reset(m_component.get());
    ASSERT_TRUE(download(taskFor("/missing.bin"))); // the server's own 404
    expectEndedWithoutFile();
    EXPECT_EQ(m_server.requestCount("/missing.bin"), 1);
    // The reason names the status and the address, never the credentials in it.
    DownloadTask task = taskFor("/missing.bin");
    task.url = "http://alice:s3cret@127.0.0.1:" + std::to_string(m_server.port()) + "/missing.bin";
    recorder().reset(m_component.get());
    ASSERT_TRUE(download(task));
    EXPECT_EQ(recorder().messages().back(),
              "3 Download failed: the server answered with an error (HTTP 404 Not Found from " +
                  m_server.url("/missing.bin") + ")");
    for (const std::string& message : recorder().messages())
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
}

TEST_F(DownloadFailureTest, TransientErrorsAreRetriedAfterTheWaitTheServerAsksFor) {
    const std::string content = patternedContent(20000, 40);
    const struct {
        int status;
        const char* retryAfter;
    } cases[] = {
        {503, "1"}, {429, "1"}, {500, ""}, {502, ""},
        {504, ""},  {408, ""},  {503, ""}, {503, "junk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " Retry-After: " + c.retryAfter);
        Route route;
        route.body = content;
        route.statuses = {c.status};
        route.retryAfter = c.retryAfter;
        const std::string path = "/busy" + std::to_string(c.status) + c.retryAfter;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        DownloadTask task = taskFor(path);
        // Waits are held to the time a silent connection is given.
        task.receiveTimeout = 1000;
        ASSERT_TRUE(download(task));
        EXPECT_EQ(saved(path.substr(1)), content);
        const auto requests = m_server.requests(path);
        ASSERT_EQ(requests.size(), 2u);
        // The server's wish, or the first of the growing waits after an error answer.
        EXPECT_GE(requests[1].at - requests[0].at, std::chrono::milliseconds(1000));
        std::filesystem::remove(m_dir.file(path.substr(1)));
    }
}

TEST_F(DownloadFailureTest, AnEndlessRetryAfterWaitsAsLongAsASilentConnectionIsGiven) {
    Route route;
    route.body = "after a while";
    route.statuses = {503};
    route.retryAfter = "99999999999999999";
    m_server.addRoute("/endless.bin", route);
    DownloadTask task = taskFor("/endless.bin");
    task.receiveTimeout = 1000;
    const auto start = Clock::now();
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("endless.bin"), "after a while");
    EXPECT_EQ(m_server.requestCount("/endless.bin"), 2);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(DownloadFailureTest, AServerThatStaysBusyUsesUpTheRetries) {
    Route route;
    route.body = "never";
    route.statuses = std::vector<int>(50, 503);
    m_server.addRoute("/busy.bin", route);
    DownloadTask task = taskFor("/busy.bin");
    task.receiveTimeout = 1000; // the longest wait between the tries
    ASSERT_TRUE(download(task));
    expectEndedWithoutFile();
    EXPECT_EQ(m_server.requestCount("/busy.bin"), 6);
}

TEST_F(DownloadFailureTest, UnreachableHostMakesOnePlusRetryCountAttempts) {
    DownloadTask task = taskFor("/x.bin");
    task.url = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/x.bin";
    ASSERT_TRUE(download(task));
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionStarted).size(), 6u);
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionFailed).size(), 6u);
    expectEndedWithoutFile();
}

TEST_F(DownloadFailureTest, RedirectsStayOnTheWebAndLoopsEnd) {
    m_server.addRedirect("/loop-a", "/loop-b");
    m_server.addRedirect("/loop-b", "/loop-a");
    ASSERT_TRUE(download(taskFor("/loop-a")));
    expectEndedWithoutFile();
    EXPECT_LE(m_server.requestCount("/loop-a") + m_server.requestCount("/loop-b"), 12);

    m_server.addRedirect("/to-file", "file:///etc/passwd");
    recorder().reset(m_component.get());
    ASSERT_TRUE(download(taskFor("/to-file")));
    expectEndedWithoutFile();
    EXPECT_EQ(m_server.requestCount("/to-file"), 1);
}

TEST_F(DownloadFailureTest, AnswersWithoutASizeAreSavedWhole) {
    const std::string content = patternedContent(300000, 41);
    const struct {
        const char* path;
        bool chunked;
        Route::Ranges ranges;
        std::vector<std::int64_t> cuts; // a broken first answer, then whole ones
        int requests;
    } cases[] = {
        {"/closed.bin", false, Route::Ranges::None, {}, 1},
        {"/chunked.bin", true, Route::Ranges::None, {}, 1},
        // Broken: resumed where the server takes ranges, else fetched again from the start.
        {"/chunked-resumed.bin", true, Route::Ranges::Honour, {100000, -1}, 2},
        {"/chunked-again.bin", true, Route::Ranges::None, {100000, -1}, 2},
        {"/closed-again.bin", false, Route::Ranges::None, {100000, -1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Route route;
        route.body = content;
        route.contentLength = false;
        route.chunked = c.chunked;
        route.ranges = c.ranges;
        route.cuts = c.cuts;
        route.cutByReset = true;
        m_server.addRoute(c.path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(c.path)));
        const std::string name = std::string(c.path).substr(1);
        EXPECT_EQ(saved(name), content);
        EXPECT_EQ(m_server.requestCount(c.path), c.requests);
        const auto sizes = recorder().eventsOf(Event::TotalSize);
        ASSERT_EQ(sizes.size(), 1u) << "the size is told once, as unknown";
        EXPECT_EQ(sizes[0].value, 0);
        EXPECT_EQ(recorder().events().back().code, Event::TaskEnded);
        EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(content.size()));
        if (c.ranges == Route::Ranges::Honour) {
            EXPECT_EQ(m_server.requests(c.path).at(1).header("range"), "bytes=100000-");
        }
    }
}

TEST_F(DownloadFailureTest, AnAnswerWithoutASizeThatKeepsBreakingIsNotPresentedAsComplete) {
    Route route;
    route.body = patternedContent(100000, 42);
    route.contentLength = false;
    route.chunked = true;
    route.ranges = Route::Ranges::None;
    route.cuts = {30000};
    m_server.addRoute("/broken.bin", route);
    ASSERT_TRUE(download(taskFor("/broken.bin")));
    // Started again from the start every time, which brings nothing new after the first
    // attempt: 1 + 1 + 5. Nothing but a clean end completes it.
    EXPECT_EQ(m_server.requestCount("/broken.bin"), 7);
    EXPECT_LE(saved("broken.bin").size(), 30000u);
    EXPECT_EQ(static_cast<std::size_t>(recorder().events().back().value),
              saved("broken.bin").size());
}

TEST_F(DownloadFailureTest, ASizeTheDiskCannotHoldEndsAtOnce) {
    Route route;
    route.body = "tiny";
    route.announcedLength = std::int64_t{1} << 55;
    m_server.addRoute("/huge.bin", route);
    ASSERT_TRUE(download(taskFor("/huge.bin")));
    expectEndedWithoutFile();
    EXPECT_EQ(m_server.requestCount("/huge.bin"), 1);
}

TEST_F(DownloadFailureTest, DroppedConnectionResumesWithAGuardedRange) {
    const std::string content = patternedContent(100000, 5);
    Route route;
    route.body = content;
    route.etag = "\"v1\"";
    route.cutAfter = 30000;
    m_server.addRoute("/drop.bin", route);
    ASSERT_TRUE(download(taskFor("/drop.bin")));
    EXPECT_EQ(saved("drop.bin"), content);
    const auto requests = m_server.requests("/drop.bin");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("range"), "");
    EXPECT_EQ(requests[1].header("range"), "bytes=30000-99999");
    EXPECT_EQ(requests[1].header("if-range"), "\"v1\"");
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionFailed).size(), 1u);
    EXPECT_EQ(recorder().events().back().value, 100000);
}

TEST_F(DownloadFailureTest, ServerIgnoringRangesOnResumeDoesNotGarbleTheFile) {
    const std::string content = patternedContent(100000, 6);
    Route route;
    route.body = content;
    route.ranges = Route::Ranges::Ignore;
    route.cutAfter = 40000;
    route.cutTimes = 2; // cuts the whole answers too, so the skip is exercised twice
    m_server.addRoute("/ignore.bin", route);
    ASSERT_TRUE(download(taskFor("/ignore.bin")));
    EXPECT_EQ(saved("ignore.bin"), content);
    EXPECT_EQ(m_server.requestCount("/ignore.bin"), 3);
}

TEST_F(DownloadFailureTest, AFileChangedOnTheServerIsFetchedAgainNeverSpliced) {
    // The first answer stalls; while the connection waits the file changes. The resumed,
    // guarded request is answered with the whole new file, which is saved from its start.
    const struct {
        const char* what;
        std::size_t newSize;
        std::string newEtag;
    } cases[] = {
        {"same size, new validator", 100000, "\"new\""},
        {"another size", 150000, "\"new\""},
        {"another size, no validator at all", 150000, ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/changing" + std::to_string(++round) + ".bin";
        TempFolder folder;
        const std::string oldContent = patternedContent(100000, 7);
        Route route;
        route.body = oldContent;
        route.etag = c.newEtag.empty() ? "" : "\"old\"";
        route.stallAfter = 25000;
        route.stallMs = 20000;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        DownloadTask task = taskFor(path);
        task.savePath = folder.path() + "/";
        task.receiveTimeout = 300;
        ASSERT_TRUE(m_component->addTask(task));
        ASSERT_TRUE(waitForDone(25000));

        Route changed;
        changed.body = patternedContent(c.newSize, 8);
        changed.etag = c.newEtag;
        m_server.addRoute(path, changed);
        ASSERT_TRUE(recorder().waitForTaskEnded());
        EXPECT_EQ(readFileBytes(folder.file(path.substr(1))), changed.body);
        EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(c.newSize));
        // A new size is shown once the file is made again; the same size needs no word.
        std::vector<std::int64_t> totals;
        for (const RecordedEvent& event : recorder().eventsOf(Event::TotalSize))
            totals.push_back(event.value);
        if (c.newSize == oldContent.size())
            EXPECT_EQ(totals, std::vector<std::int64_t>{100000});
        else
            EXPECT_EQ(totals, (std::vector<std::int64_t>{100000, 150000}));
        // The stalled answer, the guarded resume the new version refused, the new file.
        EXPECT_LE(m_server.requestCount(path), 3);
    }
}

TEST_F(DownloadFailureTest, AChangedFileUnderSeveralConnectionsIsFetchedAgainWhole) {
    const std::string oldContent = patternedContent(1024 * 1024, 43);
    Route route;
    route.body = oldContent;
    route.etag = "\"v1\"";
    route.stallAfter = 200000;
    route.stallMs = 20000;
    route.stallTimes = 4;
    m_server.addRoute("/moving.bin", route);
    DownloadTask task = taskFor("/moving.bin");
    task.connectionCount = 4;
    task.receiveTimeout = 300;
    ASSERT_TRUE(m_component->addTask(task));
    ASSERT_TRUE(waitForDone(400000));

    Route changed;
    changed.body = patternedContent(1024 * 1024 + 5000, 44);
    changed.etag = "\"v2\"";
    m_server.addRoute("/moving.bin", changed);
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(saved("moving.bin"), changed.body);
    EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(changed.body.size()));
}

TEST_F(DownloadFailureTest, StallLongerThanTheReceiveTimeoutIsRetried) {
    const std::string content = patternedContent(60000, 9);
    Route route;
    route.body = content;
    route.stallAfter = 20000;
    route.stallMs = 30000;
    m_server.addRoute("/stall.bin", route);
    DownloadTask task = taskFor("/stall.bin");
    task.receiveTimeout = 300;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("stall.bin"), content);
    EXPECT_EQ(m_server.requestCount("/stall.bin"), 2);
}

TEST_F(DownloadFailureTest, ATrickleIsNotATimeout) {
    const std::string content = patternedContent(4000, 10);
    Route route;
    route.body = content;
    route.trickleBytes = 200;
    route.trickleMs = 20;
    m_server.addRoute("/trickle.bin", route);
    DownloadTask task = taskFor("/trickle.bin");
    task.receiveTimeout = 500;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("trickle.bin"), content);
    EXPECT_EQ(m_server.requestCount("/trickle.bin"), 1);
}

TEST_F(DownloadFailureTest, ResetsAreRetried) {
    const std::string content = patternedContent(5000, 11);
    Route route;
    route.body = content;
    route.resetTimes = 2;
    m_server.addRoute("/reset.bin", route);
    ASSERT_TRUE(download(taskFor("/reset.bin")));
    EXPECT_EQ(saved("reset.bin"), content);
    EXPECT_EQ(m_server.requestCount("/reset.bin"), 3);
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionFailed).size(), 2u);
}

TEST_F(DownloadFailureTest, OnlyAttemptsWithoutProgressUseUpTheRetries) {
    // Drops after progress, again and again: the download goes on to its end.
    const std::string content = patternedContent(20000, 12);
    Route flaky;
    flaky.body = content;
    flaky.cutAfter = 1000;
    flaky.cutTimes = 1000;
    m_server.addRoute("/flaky.bin", flaky);
    ASSERT_TRUE(download(taskFor("/flaky.bin")));
    EXPECT_EQ(saved("flaky.bin"), content);
    EXPECT_EQ(m_server.requestCount("/flaky.bin"), 20);

    // Three answers that bring something, then nothing but empty ones: 1 + 5 of those.
    Route dying;
    dying.body = patternedContent(100000, 13);
    dying.cuts = {1000, 1000, 1000, 0};
    m_server.addRoute("/dying.bin", dying);
    recorder().reset(m_component.get());
    ASSERT_TRUE(download(taskFor("/dying.bin")));
    EXPECT_EQ(m_server.requestCount("/dying.bin"), 3 + 6);
    // Each attempt resumed where the last one stopped; the file tells the truth.
    EXPECT_EQ(saved("dying.bin"), dying.body.substr(0, 3000));
    EXPECT_EQ(recorder().events().back().code, Event::TaskEnded);
    EXPECT_EQ(recorder().events().back().value, 3000);
}

TEST_F(DownloadFailureTest, ShorterPartsThanAskedForAreContinuedWithoutRetries) {
    // A server that caps every ranged answer at 256 KiB, as CDNs do; the first answer is
    // cut early, so the rest comes in capped parts.
    const std::string content = patternedContent(4000000, 45);
    Route route;
    route.body = content;
    route.rangeCap = 256 * 1024;
    route.cutAfter = 100000;
    m_server.addRoute("/capped.bin", route);
    ASSERT_TRUE(download(taskFor("/capped.bin")));
    EXPECT_EQ(saved("capped.bin"), content);
    const int parts = (4000000 - 100000 + 256 * 1024 - 1) / (256 * 1024);
    EXPECT_EQ(m_server.requestCount("/capped.bin"), 1 + parts);
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionFailed).size(), 1u) << "only the cut";
    EXPECT_EQ(recorder().events().back().value, 4000000);

    recorder().reset(m_component.get());
    DownloadTask several = taskFor("/capped.bin");
    several.connectionCount = 4;
    ASSERT_TRUE(download(several));
    EXPECT_EQ(saved("capped(1).bin"), content);
    EXPECT_TRUE(recorder().eventsOf(Event::ConnectionFailed).empty());
}

TEST_F(DownloadFailureTest, DestroyStopsWithinStopWaitAndKeepsThePartialFile) {
    const std::string content = patternedContent(300000, 13);
    Route route;
    route.body = content;
    route.stallAfter = 120000;
    route.stallMs = 30000;
    m_server.addRoute("/long.bin", route);
    ASSERT_TRUE(m_component->addTask(taskFor("/long.bin")));
    ASSERT_TRUE(waitForDone(120000));

    const auto before = Clock::now();
    m_component->destroy();
    const auto took = Clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(1000 + 2000)) << "stopWait is 1000 ms";
    EXPECT_EQ(m_component->doneLength(), 0);
    EXPECT_EQ(m_component->localFilePath(), "");
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(recorder().taskEndedCount(), 1);
    EXPECT_EQ(recorder().events().back().value, 120000);
    EXPECT_EQ(saved("long.bin"), content.substr(0, 120000));
}

TEST_F(DownloadFailureTest, ComponentDestructionStopsARunningTask) {
    Route route;
    route.body = patternedContent(100000, 14);
    route.stallAfter = 1000;
    route.stallMs = 30000;
    m_server.addRoute("/abandoned.bin", route);
    ASSERT_TRUE(m_component->addTask(taskFor("/abandoned.bin")));
    ASSERT_TRUE(waitForDone(1000));
    recorder().reset(nullptr);
    m_component.reset(); // joins the task's thread
    EXPECT_EQ(recorder().taskEndedCount(), 1);
    EXPECT_EQ(saved("abandoned.bin").size(), 1000u);
}

} // namespace
} // namespace tarnis::test

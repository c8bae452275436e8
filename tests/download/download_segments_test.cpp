/*
 * Tests that split one download across several connections and check that the saved file matches
 * the served bytes whatever the server does: serve no ranges, answer slowly, cut parts short,
 * refuse extra connections, fail, or stall before a stop. Each test adds a route to the fixture's
 * test server, runs a task with a connection count, then reads back the saved file and the events
 * the recorder kept. The last event is TaskEnded, and its value is the size the task reports.
 * NginxDownloadTest repeats the basic cases against a real nginx serving a file from a temporary
 * folder.
 */
#include "download_fixture.h"

#include "nginx_server.h"
#include "required_tools.h"

#include <algorithm>
#include <set>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;

class DownloadSegmentsTest : public DownloadFixture {};

TEST_F(DownloadSegmentsTest, FourConnectionsSplitARangedFile) {
    // 2 MiB plus 17 bytes leaves a remainder of 1 when divided by four, so the parts cannot all be
    // the same size.
    const std::string content = patternedContent(2 * 1024 * 1024 + 17, 21);
    m_server.addFile("/big.bin", content);
    DownloadTask task = taskFor("/big.bin");
    task.connectionCount = 4;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("big.bin"), content);

    // Distinct connection numbers among SegmentStarted events; four means every connection fetched
    // a part.
    std::set<std::int32_t> connections;
    for (const auto& event : recorder().eventsOf(Event::SegmentStarted))
        connections.insert(event.connection);
    EXPECT_EQ(connections.size(), 4u);
    // Four answers arrive, yet the size is told to the caller only once.
    EXPECT_EQ(recorder().eventsOf(Event::TotalSize).size(), 1u);
    EXPECT_EQ(recorder().eventsOf(Event::ConnectionEnded).size(), 4u);
    EXPECT_EQ(recorder().events().back().code, Event::TaskEnded);
    const auto requests = m_server.requests("/big.bin");
    // At least four requests, since a part may be asked for again.
    ASSERT_GE(requests.size(), 4u);
    // The first request asks open-ended from byte 0; every later one must name a range.
    EXPECT_EQ(requests[0].header("range"), "bytes=0-");
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i].header("range").empty());
}

TEST_F(DownloadSegmentsTest, WithoutRangesOneConnectionDoesItAll) {
    const std::string content = patternedContent(1024 * 1024, 22);
    Route route;
    route.body = content;
    // The server ignores Range, so one request must bring the whole file and no extra connection
    // asks.
    route.ranges = Route::Ranges::None;
    m_server.addRoute("/whole.bin", route);
    DownloadTask task = taskFor("/whole.bin");
    task.connectionCount = 4;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("whole.bin"), content);
    EXPECT_EQ(m_server.requestCount("/whole.bin"), 1);
}

TEST_F(DownloadSegmentsTest, AFinishedConnectionTakesOverHalfOfTheLargestPart) {
    // The second half arrives slowly, so the connection that fetched the first half is free
    // long before and must take over part of it.
    const std::string content = patternedContent(1024 * 1024, 23);
    Route route;
    route.body = content;
    // 64 KiB every 60 ms: 1 MiB takes 16 steps, about a second, for the one slow answer.
    route.trickleBytes = 64 * 1024;
    route.trickleMs = 60;
    route.trickleTimes = 1; // only the first connection's answer
    m_server.addRoute("/uneven.bin", route);
    DownloadTask task = taskFor("/uneven.bin");
    task.connectionCount = 2;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("uneven.bin"), content);
    // SegmentContinued shows a free connection took over part of another's range.
    EXPECT_FALSE(recorder().eventsOf(Event::SegmentContinued).empty());
}

TEST_F(DownloadSegmentsTest, DroppedPartsResumeAndTheFileIsWhole) {
    const std::string content = patternedContent(1024 * 1024, 24);
    Route route;
    route.body = content;
    route.etag = "\"seg\"";
    // The first three answers break after 100000 bytes; the ETag gives each resume a validator to
    // send.
    route.cutAfter = 100000;
    route.cutTimes = 3;
    m_server.addRoute("/dropping.bin", route);
    DownloadTask task = taskFor("/dropping.bin");
    task.connectionCount = 3;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("dropping.bin"), content);
}

TEST_F(DownloadSegmentsTest, ExtraConnectionsTheServerRefusesLeaveTheirPartsToTheOthers) {
    const std::string content = patternedContent(2 * 1024 * 1024, 25);
    const struct {
        const char* what;
        int maxConcurrent;
        std::vector<int> statuses;
    } cases[] = {
        {"one connection per client", 1, {}},
        {"the second request is refused with 503", 0, {200, 503, 503, 503, 503, 503, 503, 503}},
        {"the second request is refused with 429", 0, {200, 429, 429, 429, 429, 429, 429, 429}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/limited" + std::to_string(++round) + ".bin";
        Route route;
        route.body = content;
        // 0 places no limit, so only the statuses refuse; the first case has no statuses, so the
        // limit refuses.
        route.maxConcurrent = c.maxConcurrent;
        route.statuses = c.statuses;
        // Slow enough that the first connection is still busy when the others ask.
        route.trickleBytes = 256 * 1024;
        route.trickleMs = 20;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        DownloadTask task = taskFor(path);
        task.connectionCount = 4;
        ASSERT_TRUE(download(task));
        EXPECT_EQ(saved(path.substr(1)), content);
        // The full size in TaskEnded proves the refused parts were fetched by the remaining
        // connections.
        EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(content.size()));
        // Each refusal must surface as at least one ConnectionFailed, not pass unnoticed.
        EXPECT_FALSE(recorder().eventsOf(Event::ConnectionFailed).empty());
    }
}

TEST_F(DownloadSegmentsTest, AConnectionThatRunsOutOfRetriesLeavesItsPartToTheOthers) {
    // Every request but the first is cut before it brings anything: the extra connections
    // give up one after another, and the first takes over what they held.
    const std::string content = patternedContent(1024 * 1024, 26);
    Route route;
    route.body = content;
    route.cuts = {-1, 0};
    route.trickleBytes = 128 * 1024;
    route.trickleMs = 30;
    // Only the first answer trickles, so it is still running when the extra connections give up.
    route.trickleTimes = 1;
    m_server.addRoute("/half-broken.bin", route);
    DownloadTask task = taskFor("/half-broken.bin");
    task.connectionCount = 3;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("half-broken.bin"), content);
}

TEST_F(DownloadSegmentsTest, AFailedTaskStartsNothingMore) {
    // The first answer is good, every other one a 404: the task ends at the first 404
    // without another connection starting after it.
    Route route;
    route.body = patternedContent(1024 * 1024, 27);
    route.statuses = {200, 404, 404, 404};
    route.trickleBytes = 64 * 1024;
    route.trickleMs = 20;
    m_server.addRoute("/gone.bin", route);
    DownloadTask task = taskFor("/gone.bin");
    task.connectionCount = 4;
    ASSERT_TRUE(download(task));
    const auto events = recorder().events();
    // Everything from the first failure onward is checked, so a connection started before it is
    // allowed.
    const auto failed = std::find_if(events.begin(), events.end(), [](const RecordedEvent& e) {
        return e.code == Event::ConnectionFailed;
    });
    ASSERT_NE(failed, events.end());
    for (auto it = failed; it != events.end(); ++it)
        EXPECT_NE(it->code, Event::ConnectionStarted) << "a connection started after the failure";
    // What is kept is what arrived in order, and the end says so.
    EXPECT_EQ(static_cast<std::size_t>(events.back().value), saved("gone.bin").size());
    EXPECT_LT(saved("gone.bin").size(), route.body.size());
}

TEST_F(DownloadSegmentsTest, AStoppedTaskReportsWhatIsOnDiskNotWhatArrived) {
    // Parts beyond the first arrive fast; the first stalls. The kept file ends where the
    // first part got to, and TaskEnded tells exactly that.
    const std::string content = patternedContent(2 * 1024 * 1024, 28);
    Route route;
    route.body = content;
    // Four parts of 512 KiB: the first stalls at 100000 bytes while the other three finish, so
    // waiting for 100000 plus 3 × 524288 = 1672864 bytes means all that will come has come.
    route.stallAfter = 100000;
    route.stallMs = 30000;
    m_server.addRoute("/stopped.bin", route);
    DownloadTask task = taskFor("/stopped.bin");
    task.connectionCount = 4;
    ASSERT_TRUE(m_component->addTask(task));
    ASSERT_TRUE(waitForDone(100000 + 3 * 512 * 1024));
    // Stopping here leaves the first part unfinished, so only its 100000 bytes lie in order from
    // the start.
    m_component->destroy();
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(saved("stopped.bin"), content.substr(0, 100000));
    // TaskEnded tells 100000, not the 1672864 bytes that arrived.
    EXPECT_EQ(recorder().events().back().value, 100000);
}

class NginxDownloadTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        // 8 MiB plus 3 bytes, written before nginx starts so it serves the finished file.
        m_content = patternedContent(8 * 1024 * 1024 + 3, 31);
        writeFileBytes(m_root.file("served.bin"), m_content);
        m_nginx = std::make_unique<NginxServer>(m_root.path());
        // If nginx fails to start, its error log goes to TARNIS_WITHOUT_TOOL as the reason.
        if (!m_nginx->isRunning())
            TARNIS_WITHOUT_TOOL("nginx did not start: " + m_nginx->errorLog());
    }

    // Keeps the fixture's task settings and only points the URL at nginx.
    DownloadTask nginxTask(int connections) const {
        DownloadTask task = taskFor("/served.bin");
        task.url = m_nginx->baseUrl() + "/served.bin";
        task.connectionCount = connections;
        return task;
    }

    // Declared before m_nginx, so it is destroyed after it and the served folder outlives the
    // server.
    TempFolder m_root;
    std::string m_content;
    std::unique_ptr<NginxServer> m_nginx;
};

TEST_F(NginxDownloadTest, SingleConnection) {
    ASSERT_TRUE(download(nginxTask(1)));
    EXPECT_EQ(saved("served.bin"), m_content);
    EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(m_content.size()));
}

TEST_F(NginxDownloadTest, FourConnections) {
    ASSERT_TRUE(download(nginxTask(4)));
    EXPECT_EQ(saved("served.bin"), m_content);
    // At least four, one per connection; taken-over parts can add more.
    EXPECT_GE(recorder().eventsOf(Event::SegmentStarted).size(), 4u);
}

TEST_F(NginxDownloadTest, MissingFileIs404) {
    DownloadTask task = nginxTask(1);
    task.url = m_nginx->baseUrl() + "/absent.bin";
    ASSERT_TRUE(download(task));
    // A 404 brings no TotalSize event, so no size is told for a missing file.
    EXPECT_TRUE(recorder().eventsOf(Event::TotalSize).empty());
}

} // namespace
} // namespace tarnis::test

#include "download_fixture.h"

#include <chrono>
#include <filesystem>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;
using namespace std::chrono_literals;

// Servers that contradict themselves, lie about sizes or leave junk behind: every way of
// recovering ends after a handful of requests, and a file ends complete only when its bytes
// are proven whole.
class DownloadRecoveryTest : public DownloadFixture {
protected:
    std::vector<std::int64_t> totalsTold() const {
        std::vector<std::int64_t> totals;
        for (const RecordedEvent& event : recorder().eventsOf(Event::TotalSize))
            totals.push_back(event.value);
        return totals;
    }
    std::int64_t endValue() const { return recorder().events().back().value; }
};

TEST_F(DownloadRecoveryTest, ALengthLongerThanTheBodyEndsWhereTheServerSaysTheFileEnds) {
    // 10 bytes announced that never come; the resume from the true end is refused with the
    // true size. Seen before: restarts for ever, and a file of zeros at the announced size.
    const std::string content = patternedContent(100000, 81);
    const struct {
        const char* what;
        std::string etag;
        std::string lastModified;
    } cases[] = {
        {"with an ETag", "\"e1\"", ""},
        {"with a Last-Modified only", "", "Mon, 07 Dec 2026 10:00:00 GMT"},
        {"without validators", "", ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/longer" + std::to_string(++round) + ".bin";
        Route route;
        route.body = content;
        route.announcedLength = 100010;
        route.etag = c.etag;
        route.lastModified = c.lastModified;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(path)));
        EXPECT_EQ(saved(path.substr(1)), content);
        EXPECT_EQ(endValue(), 100000);
        EXPECT_TRUE(m_component->endedFile().complete);
        EXPECT_EQ(m_component->endedFile().size, 100000);
        const auto requests = m_server.requests(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("range"), "bytes=100000-100009");
        // The window is told the true size once the file holds it.
        EXPECT_EQ(totalsTold(), (std::vector<std::int64_t>{100010, 100000}));
    }
}

TEST_F(DownloadRecoveryTest, ChunkedFramingWinsOverAContentLengthBesideIt) {
    // RFC 9112 6.3: with chunks, a Content-Length is ignored; libcurl frames the body so.
    const std::string content = patternedContent(100000, 82);
    for (const std::int64_t claimed : {std::int64_t{50000}, std::int64_t{150000}}) {
        SCOPED_TRACE(claimed);
        const std::string path = "/chunked" + std::to_string(claimed) + ".bin";
        Route route;
        route.body = content;
        route.chunked = true;
        route.announcedLength = claimed;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(path)));
        EXPECT_EQ(saved(path.substr(1)), content);
        EXPECT_EQ(endValue(), 100000);
        EXPECT_EQ(totalsTold(), std::vector<std::int64_t>{0}) << "an answer without a size";
        EXPECT_EQ(m_server.requestCount(path), 1);
    }
}

TEST_F(DownloadRecoveryTest, AFileThatChangesOnEveryAnswerIsStartedAgainTwiceThenGivenUp) {
    // Every answer is another version and is cut short: each resume meets a new version.
    const std::string content = patternedContent(100000, 83);
    Route route;
    route.body = content;
    route.etagPerAnswer = true;
    route.cuts = {30000};
    m_server.addRoute("/restless.bin", route);
    ASSERT_TRUE(download(taskFor("/restless.bin")));
    // Three versions, each asked once and resumed once; the last resume is not followed.
    EXPECT_EQ(m_server.requestCount("/restless.bin"), 6);
    EXPECT_FALSE(m_component->endedFile().complete);
    // What is left is the last version's bytes that really came, never a full-size file.
    EXPECT_EQ(saved("restless.bin"), content.substr(0, 30000));
    EXPECT_EQ(endValue(), 30000);
    EXPECT_NE(recorder().messages().back().find("the file changed on the server"),
              std::string::npos)
        << recorder().messages().back();
}

TEST_F(DownloadRecoveryTest, AFileThatShrankIsStartedAgainAndTheNewSizeIsTold) {
    // The resume of a file that meanwhile got shorter is refused with its new size.
    const std::string oldContent = patternedContent(100000, 84);
    const std::string newContent = patternedContent(60000, 85);
    Route route;
    route.body = oldContent;
    route.stallAfter = 70000;
    route.stallMs = 20000;
    m_server.addRoute("/shrunk.bin", route);
    DownloadTask task = taskFor("/shrunk.bin");
    task.receiveTimeout = 300;
    ASSERT_TRUE(m_component->addTask(task));
    ASSERT_TRUE(waitForDone(70000));
    m_server.addFile("/shrunk.bin", newContent);
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(saved("shrunk.bin"), newContent);
    EXPECT_EQ(endValue(), 60000);
    EXPECT_EQ(totalsTold(), (std::vector<std::int64_t>{100000, 60000}));
    EXPECT_TRUE(m_component->endedFile().complete);
    EXPECT_EQ(m_server.requestCount("/shrunk.bin"), 3);
}

TEST_F(DownloadRecoveryTest, PartsOfAFileWhoseSizeNobodyStatesAreFollowedToTheProvenEnd) {
    // 206 answers of 100 bytes each that never name the total: only the 416 that names the
    // size where the task has got ends the file. Seen before: 100 bytes, "complete".
    const std::string content = patternedContent(1000, 86);
    const struct {
        const char* what;
        bool unstated;
        int requests;
    } cases[] = {
        {"total never stated", true, 11},
        {"total stated by every part", false, 10},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/parts" + std::to_string(++round) + ".bin";
        Route route;
        route.body = content;
        route.partialWithoutRange = true; // even the first request, which asks for no range
        route.totalUnstated = c.unstated;
        route.rangeCap = 100;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(path)));
        EXPECT_EQ(saved(path.substr(1)), content);
        EXPECT_EQ(endValue(), 1000);
        EXPECT_TRUE(m_component->endedFile().complete);
        EXPECT_EQ(m_server.requestCount(path), c.requests);
    }
}

TEST_F(DownloadRecoveryTest, APartOfUnstatedTotalThatBreaksOffIsNeverTakenForTheEnd) {
    // The part stops short of what its Content-Range promised and the server then refuses:
    // what came is kept, cut, and the task does not call it complete.
    const std::string content = patternedContent(1000, 87);
    Route route;
    route.body = content;
    route.partialWithoutRange = true;
    route.totalUnstated = true;
    route.rangeCap = 400;
    route.cuts = {250};
    route.cutTimes = 1;
    route.statuses = {200, 404};
    m_server.addRoute("/broken-part.bin", route);
    ASSERT_TRUE(download(taskFor("/broken-part.bin")));
    EXPECT_FALSE(m_component->endedFile().complete);
    EXPECT_EQ(saved("broken-part.bin"), content.substr(0, 250));
    EXPECT_EQ(m_server.requestCount("/broken-part.bin"), 2);
}

TEST_F(DownloadRecoveryTest, AResumeIsGuardedByAStrongValidatorOfTheRightKind) {
    const std::string content = patternedContent(100000, 88);
    const std::string modified = "Mon, 07 Dec 2026 10:00:00 GMT";
    const struct {
        const char* what;
        std::string etag;
        std::string date; // the answer's Date; empty: none sent
        std::string ifRange;
    } cases[] = {
        {"a strong ETag", "\"s1\"", "", "\"s1\""},
        {"a Last-Modified older than the answer", "", "Mon, 07 Dec 2026 10:00:05 GMT", modified},
        {"a Last-Modified of the answer's own second", "", "Mon, 07 Dec 2026 10:00:00 GMT", ""},
        {"a Last-Modified without a Date", "", "", ""},
        {"a weak ETag beside it", "W/\"w1\"", "Mon, 07 Dec 2026 10:00:05 GMT", ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/guarded" + std::to_string(++round) + ".bin";
        Route route;
        route.body = content;
        route.etag = c.etag;
        route.lastModified = modified;
        if (!c.date.empty())
            route.headers.push_back("Date: " + c.date);
        route.cutAfter = 40000;
        m_server.addRoute(path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor(path)));
        EXPECT_EQ(saved(path.substr(1)), content);
        const auto requests = m_server.requests(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("range"), "bytes=40000-99999");
        EXPECT_EQ(requests[1].header("if-range"), c.ifRange);
    }
}

TEST_F(DownloadRecoveryTest, AValidatorOfAnotherKindIsNoChange) {
    // The first answer names a Last-Modified only; the resumed one adds an ETag. Seen
    // before: taken for a changed file and fetched again from byte 0.
    const std::string content = patternedContent(100000, 89);
    Route route;
    route.body = content;
    route.lastModified = "Mon, 07 Dec 2026 10:00:00 GMT";
    route.stallAfter = 30000;
    route.stallMs = 20000;
    m_server.addRoute("/kinds.bin", route);
    DownloadTask task = taskFor("/kinds.bin");
    task.receiveTimeout = 300;
    ASSERT_TRUE(m_component->addTask(task));
    ASSERT_TRUE(waitForDone(30000));
    Route later = route;
    later.etag = "\"e7\"";
    later.stallAfter = -1;
    m_server.addRoute("/kinds.bin", later);
    ASSERT_TRUE(recorder().waitForTaskEnded());
    EXPECT_EQ(saved("kinds.bin"), content);
    const auto requests = m_server.requests("/kinds.bin");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("range"), "bytes=30000-99999");
    EXPECT_EQ(totalsTold(), std::vector<std::int64_t>{100000});
}

TEST_F(DownloadRecoveryTest, JunkLeftOnAKeptConnectionNeverCostsTheNextFile) {
    // A broken server sends bytes past the first file's length a moment after its body; the
    // next file's request goes out on that kept connection and reads the junk first. Seen
    // before: "Received HTTP/0.9 when not allowed", judged final, the file lost.
    Route first;
    first.body = patternedContent(50000, 90);
    first.keepAlive = true;
    first.excess = "JUNKJUNKJUNK";
    m_server.addRoute("/first.bin", first);
    Route second;
    second.body = patternedContent(20000, 91);
    second.keepAlive = true;
    m_server.addRoute("/second.bin", second);
    constexpr int kPairs = 10;
    for (int pair = 0; pair < kPairs; ++pair) {
        SCOPED_TRACE(pair);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor("/first.bin")));
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskFor("/second.bin")));
        ASSERT_TRUE(m_component->endedFile().complete) << recorder().messages().back();
        EXPECT_EQ(readFileBytes(m_component->endedFile().path), second.body);
        // Asked again once, on a new connection, without touching the retries.
        EXPECT_LE(m_server.requestCount("/second.bin"), 2 * (pair + 1));
        EXPECT_TRUE(recorder().eventsOf(Event::ConnectionFailed).empty());
    }
    EXPECT_EQ(m_server.requestCount("/first.bin"), kPairs);
}

TEST_F(DownloadRecoveryTest, AServerAnsweringWithErrorsIsGivenGrowingWaits) {
    // The designed 10 ms is the wait after a failed connection; a server that answers with
    // an error is given 1 s, 2 s, 4 s ..., within the time a silent connection is allowed.
    Route route;
    route.body = patternedContent(5000, 92);
    route.statuses = {500, 502, 504, 500};
    m_server.addRoute("/erring.bin", route);
    DownloadTask task = taskFor("/erring.bin");
    task.receiveTimeout = 2500;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("erring.bin"), route.body);
    const auto requests = m_server.requests("/erring.bin");
    ASSERT_EQ(requests.size(), 5u);
    const std::chrono::milliseconds least[] = {1000ms, 2000ms, 2500ms, 2500ms};
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        const auto gap = requests[i + 1].at - requests[i].at;
        EXPECT_GE(gap, least[i]) << "wait " << i + 1;
    }
}

TEST_F(DownloadRecoveryTest, ARetryAfterBeyondAnyWaitIsHeldToTheLongestOne) {
    // Seen before: a signed overflow converting the wish to milliseconds.
    Route route;
    route.body = patternedContent(5000, 93);
    route.statuses = {503};
    route.retryAfter = "99999999999999999";
    m_server.addRoute("/forever.bin", route);
    DownloadTask task = taskFor("/forever.bin");
    task.receiveTimeout = 300;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("forever.bin"), route.body);
    EXPECT_EQ(m_server.requestCount("/forever.bin"), 2);
}

} // namespace
} // namespace tarnis::test

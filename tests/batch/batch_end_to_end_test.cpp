#include "app/app_state.h"
#include "batch/batch_runner.h"
#include "batch/progress_texts.h"
#include "platform/gbk_text.h"
#include "recording_batch_view.h"
#include "temp_folder.h"
#include "test_http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

namespace tarnis {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;
using test::TestHttpServer;

// Runs the two timers the window would run, at the periods the runner sets, until the
// runner stops them (or a generous limit passes, which only a failing test reaches).
void runTimersUntilStopped(RecordingBatchView& view) {
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + 60s;
    auto nextProgress = Clock::now() + std::chrono::milliseconds(view.progressPeriod);
    auto nextSpeed = Clock::now() + std::chrono::milliseconds(view.speedPeriod);
    while (view.progressPeriod > 0 && Clock::now() < limit) {
        std::this_thread::sleep_until(std::min(nextProgress, nextSpeed));
        const auto now = Clock::now();
        if (now >= nextProgress) {
            onProgressTick(view);
            nextProgress = now + std::chrono::milliseconds(view.progressPeriod);
        }
        if (view.speedPeriod > 0 && now >= nextSpeed) {
            onSpeedTick(view);
            nextSpeed = now + std::chrono::milliseconds(view.speedPeriod);
        }
    }
}

TEST(BatchEndToEnd, ThreeAddressesWithAFailureAndANameClash) {
    TestHttpServer server;
    const std::string first = test::patternedContent(300 * 1024, 1);
    const std::string third = test::patternedContent(64 * 1024, 3);
    // The first file trickles in, so the ticks see it half done.
    test::Route slow;
    slow.body = first;
    slow.trickleBytes = 16 * 1024;
    slow.trickleMs = 80;
    server.addRoute("/files/first.bin", slow);
    server.addFile("/files/third.txt", third);

    TempFolder folder;
    test::writeFileBytes(folder.file("third.txt"), "already here");

    startUp();
    appState().urlList = {server.url("/files/first.bin"), server.url("/files/missing.bin"),
                          "  " + server.url("/files/third.txt")};
    appState().saveFolder = folder.path();

    RecordingBatchView view;
    startBatch(view);
    runTimersUntilStopped(view);
    shutdown();

    EXPECT_THAT(view.messages,
                ::testing::ElementsAre("下载完毕!\r\n共 3 个下载地址，已保存 2 个，失败 1 个。"));
    EXPECT_TRUE(view.downloadEnabled);
    EXPECT_EQ(view.status, "等候指令……");
    EXPECT_EQ(test::readFileBytes(folder.file("first.bin")), first);
    EXPECT_EQ(test::readFileBytes(folder.file("third.txt")), "already here");
    EXPECT_EQ(test::readFileBytes(folder.file("third(1).txt")), third);
    EXPECT_EQ(server.requestCount("/files/missing.bin"), 1);

    // The texts a user saw along the way: a percentage between the ends, and the local file
    // at its full size while it was still arriving.
    const auto sawPrefix = [&](const std::string& prefix) {
        return std::any_of(view.calls.begin(), view.calls.end(),
                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    };
    bool sawPartialPercentage = false;
    for (int percent = 1; percent < 100; ++percent)
        sawPartialPercentage |=
            sawPrefix("setStatusText(正在下载...已完成：" + std::to_string(percent) + "%)");
    EXPECT_TRUE(sawPartialPercentage);
    EXPECT_TRUE(sawPrefix("setProgressPosition("));
    EXPECT_TRUE(sawPrefix("setSpeedText(下载速度："));
    EXPECT_THAT(view.calls,
                ::testing::Contains(::testing::MatchesRegex(
                    "setDownloadedText\\(已经下载：[0-9]+KB\\(文件总大小：300KB\\)\\)")));
    EXPECT_THAT(view.calls,
                ::testing::Contains("setSaveFolderText(下载保存到：" + folder.path() + ")"));
}

// The log against the real component: a slow file whose name a tick sees, a 404, a small
// file that comes and goes between two ticks under a free name, all into a target folder
// that did not exist when the batch started.
TEST(BatchEndToEnd, MissingFolderIsMadeAndTheLogNamesEveryResult) {
    TestHttpServer server;
    const std::string slowContent = test::patternedContent(200 * 1024, 4);
    test::Route slow;
    slow.body = slowContent;
    slow.trickleBytes = 32 * 1024;
    slow.trickleMs = 60;
    server.addRoute("/slow.bin", slow);
    server.addFile("/small.txt", "small");

    TempFolder root;
    const std::string folder = root.path() + "/" + "新的/下载"_gbk;
    const std::string nativeFolder = gbkToUtf8(folder);
    startUp();
    appState().resultLogPath = root.file("tarnis.log");
    appState().urlList = {server.url("/slow.bin"), server.url("/gone.bin"),
                          server.url("/small.txt"), server.url("/small.txt")};
    appState().saveFolder = folder;

    RecordingBatchView view;
    startBatch(view);
    runTimersUntilStopped(view);
    shutdown();

    EXPECT_THAT(view.messages,
                ::testing::ElementsAre("下载完毕!\r\n共 4 个下载地址，已保存 3 个，失败 1 个。"
                                       "\r\n失败的原因见 " +
                                       root.file("tarnis.log")));
    EXPECT_THAT(view.calls, ::testing::Contains("noticeBatchEnd(3,1)"));
    EXPECT_EQ(test::readFileBytes(nativeFolder + "/slow.bin"), slowContent);
    EXPECT_EQ(test::readFileBytes(nativeFolder + "/small(1).txt"), "small");

    // Each record: the local time, then the fields; the words after "failed" are the
    // component's own, and only their presence is the runner's business.
    std::istringstream log(gbkToUtf8(test::readFileBytes(root.file("tarnis.log")).value_or("")));
    std::vector<std::string> records;
    const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t)");
    for (std::string line; std::getline(log, line);) {
        EXPECT_TRUE(std::regex_search(line.substr(0, 20), time)) << line;
        records.push_back(line.substr(20));
    }
    ASSERT_EQ(records.size(), 6u);
    const std::string failedPrefix = "failed\t" + server.url("/gone.bin") + "\t";
    EXPECT_EQ(records[2].substr(0, failedPrefix.size()), failedPrefix);
    EXPECT_GT(records[2].size(), failedPrefix.size()) << "some error text is recorded";
    records[2] = "failed";
    EXPECT_THAT(
        records,
        ::testing::ElementsAre(
            "start\t4 addresses",
            "saved\t" + server.url("/slow.bin") + "\t" + nativeFolder + "/slow.bin\t204800 bytes",
            "failed",
            "saved\t" + server.url("/small.txt") + "\t" + nativeFolder + "/small.txt\t5 bytes",
            "saved\t" + server.url("/small.txt") + "\t" + nativeFolder + "/small(1).txt\t5 bytes",
            "end\t3 saved, 1 failed"));
}

} // namespace
} // namespace tarnis

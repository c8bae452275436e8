#include "batch/batch_runner.h"

#include "batch/address_trim.h"
#include "batch_fixture.h"

namespace tarnis {
namespace {

using ::testing::ElementsAre;

class BatchRunner : public BatchFixture {
protected:
    void startWith(std::vector<std::string> urls) { startWith(std::move(urls), folder.path()); }
    void startWith(std::vector<std::string> urls, std::string saveFolder) {
        state().urlList = std::move(urls);
        state().saveFolder = std::move(saveFolder);
        startBatch(view);
    }

    // Ends the running task the way the component does, its file saved whole unless the
    // test says it failed, then lets the 100 ms tick act.
    void endTaskAndTick(bool saved = true) {
        component->endTask(saved ? EndedFile{folder.file("file.bin"), 1, true} : EndedFile{});
        onProgressTick(view);
    }

    std::vector<std::string> startedUrls() const { return component->addedUrls(); }
};

TEST_F(BatchRunner, StartBatchOrderAndFirstTask) {
    startWith({"http://127.0.0.1/a.zip"});
    EXPECT_THAT(view.calls,
                ElementsAre("ensureAnimationPicture()", "setAnimationPlaying(true)",
                            "setTimerPeriods(100,1000)", "setDownloadButtonEnabled(false)"));
    EXPECT_EQ(state().isDownloading, 1);
    EXPECT_EQ(state().currentIndex, 1);
    ASSERT_EQ(component->tasks.size(), 1u);

    const DownloadTask& task = component->tasks[0];
    EXPECT_EQ(task.mode, 4096);
    EXPECT_EQ(task.url, "http://127.0.0.1/a.zip");
    EXPECT_EQ(task.savePath, folder.path() + "/");
    EXPECT_EQ(task.connectionCount, 1);
    EXPECT_EQ(task.speedLimit, 0);
    EXPECT_EQ(task.connectTimeout, 5000);
    EXPECT_EQ(task.sendTimeout, 5001);
    EXPECT_EQ(task.receiveTimeout, 10000);
    EXPECT_EQ(task.stopWait, 1000);
    EXPECT_EQ(task.receiveBlockSize, 10240);
    EXPECT_EQ(task.eventCallback, &onDownloadEvent);
    // Members the runner does not fill keep their start values.
    EXPECT_EQ(task.ftpUser, "anonymous");
    EXPECT_EQ(task.ftpPassword.size(), 17u);
    EXPECT_EQ(task.uploadBlockSize, 1024);
    EXPECT_EQ(task.ftpTransferType, 1);
    EXPECT_EQ(task.imageModeExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
    EXPECT_TRUE(task.proxy.empty());
    EXPECT_TRUE(task.referer.empty());
    EXPECT_EQ(task.messageCallback, &onDownloadMessage);
}

TEST_F(BatchRunner, OneAddressFinishesOnFirstTickAfterTaskEnded) {
    startWith({"http://127.0.0.1/a.zip"});
    for (int tick = 0; tick < 50; ++tick)
        onProgressTick(view);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(view.downloadEnabled);

    view.calls.clear();
    endTaskAndTick();
    // The display refresh of the tick comes first, then the finish in its fixed order, with
    // the notice of the counts just before the closing message.
    ASSERT_GE(view.calls.size(), 7u);
    const std::vector<std::string> finish(view.calls.end() - 7, view.calls.end());
    EXPECT_THAT(finish, ElementsAre("setStatusText(等候指令……)", "setTimerPeriods(0,0)",
                                    "ensureAnimationPicture()", "setAnimationPlaying(false)",
                                    "setDownloadButtonEnabled(true)", "noticeBatchEnd(1,0)",
                                    "showMessage(下载完毕!)"));
    EXPECT_EQ(state().isDownloading, 0);
    EXPECT_EQ(state().taskFinished, 0);
    EXPECT_EQ(view.status, "等候指令……");
    EXPECT_EQ(component->tasks.size(), 1u);

    // Idle again: further ticks neither refresh nor finish a second time.
    view.calls.clear();
    onProgressTick(view);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(BatchRunner, FailedMiddleTaskDoesNotStopTheBatch) {
    startWith({"http://h/1.bin", "http://h/missing.bin", "http://h/3.bin"});
    deliver(DownloadEvent::TotalSize, 100);
    endTaskAndTick();
    // The failed task ends without TotalSize; the batch goes on all the same.
    endTaskAndTick(false);
    EXPECT_THAT(startedUrls(),
                ElementsAre("http://h/1.bin", "http://h/missing.bin", "http://h/3.bin"));
    EXPECT_EQ(state().currentIndex, 3);
    EXPECT_TRUE(view.messages.empty());
    endTaskAndTick();
    EXPECT_THAT(view.messages,
                ElementsAre("下载完毕!\r\n共 3 个下载地址，已保存 2 个，失败 1 个。"));
}

TEST_F(BatchRunner, NextTaskStartsOnlyOnTheTickAfterTaskEnded) {
    startWith({"http://h/1.bin", "http://h/2.bin"});
    deliver(DownloadEvent::TaskEnded);
    EXPECT_EQ(component->tasks.size(), 1u);
    onProgressTick(view);
    EXPECT_EQ(component->tasks.size(), 2u);
    EXPECT_EQ(state().taskFinished, 0);
    onProgressTick(view);
    EXPECT_EQ(component->tasks.size(), 2u);
}

TEST_F(BatchRunner, AddressesAreTrimmedOfAsciiAndFullWidthSpaces) {
    startWith({"  \xA1\xA1http://h/a b.zip \xA1\xA1 "});
    EXPECT_EQ(state().currentUrl, "http://h/a b.zip");
    EXPECT_EQ(component->tasks.at(0).url, "http://h/a b.zip");
}

TEST(TrimAddress, WalksCharactersNotBytes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"http://h/x", "http://h/x"},
        {"   ", ""},
        {"\xA1\xA1\xA1\xA1", ""},
        {" \xA1\xA1x\xA1\xA1 ", "x"},
        // The trail byte A1 of one character and the lead byte A1 of the next are no space.
        {"x\xB0\xA1\xA1\xC0", "x\xB0\xA1\xA1\xC0"},
        {"x\xB0\xA1", "x\xB0\xA1"},
        // A lone lead byte at the end stays.
        {"x \xA1", "x \xA1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimAddress(c.input), c.expected) << c.input;
}

TEST_F(BatchRunner, SavePathAlwaysGetsOneSeparatorAppended) {
    startWith({"http://h/a"}, "/");
    EXPECT_EQ(component->tasks.at(0).savePath, "//");
}

TEST_F(BatchRunner, TotalSizeIsKeptUntilTheNextTaskReportsItsOwn) {
    startWith({"http://h/1.bin", "http://h/2.bin"});
    deliver(DownloadEvent::TotalSize, 1000);
    component->done = 500;
    endTaskAndTick();
    EXPECT_EQ(state().currentFileSize, 1000.0);
    component->done = 250;
    onProgressTick(view);
    EXPECT_EQ(view.status, "正在下载...已完成：25%");
    deliver(DownloadEvent::TotalSize, 250);
    onProgressTick(view);
    EXPECT_EQ(view.status, "正在下载...已完成：100%");
}

TEST_F(BatchRunner, EventCallbackRecordsOnlyAndAlwaysAnswersZero) {
    startWith({"http://h/1.bin"});
    const auto callback = state().taskTemplate.eventCallback;
    for (const DownloadEvent event :
         {DownloadEvent::ConnectionStarted, DownloadEvent::SegmentStarted,
          DownloadEvent::DataReceived, DownloadEvent::ConnectionEnded,
          DownloadEvent::ConnectionFailed, DownloadEvent::FileExists}) {
        EXPECT_EQ(callback(static_cast<std::int32_t>(event), 1, 77, 88, 1), 0);
    }
    EXPECT_EQ(state().taskFinished, 0);
    EXPECT_EQ(state().currentFileSize, 0.0);
    EXPECT_EQ(callback(3, 0, 1234, 0, 1), 0);
    EXPECT_EQ(state().currentFileSize, 1234.0);
    EXPECT_EQ(callback(4, 0, 1234, 0, 1), 0);
    EXPECT_EQ(state().taskFinished, 1);
}

TEST_F(BatchRunner, ListReplacedDuringTheBatch) {
    startWith({"http://h/1", "http://h/2"});
    state().urlList = {"http://h/1", "http://new/2", "http://new/3"};
    state().saveFolder = folder.file("other");
    endTaskAndTick();
    endTaskAndTick();
    EXPECT_THAT(startedUrls(), ElementsAre("http://h/1", "http://new/2", "http://new/3"));
    EXPECT_EQ(component->tasks.back().savePath, folder.file("other") + "/");

    // Shortened to the current position: the batch ends when the running task ends.
    state().urlList = {"http://h/1"};
    endTaskAndTick();
    EXPECT_THAT(view.messages, ElementsAre("下载完毕!"));
    EXPECT_EQ(component->tasks.size(), 3u);
}

TEST_F(BatchRunner, RefusedAndBlankAddressesAreSkipped) {
    component->refusedUrls = {"ftp:/broken"};
    startWith({"ftp:/broken", "   ", "http://h/ok.bin"});
    // The refused first address counts as ended on the next tick.
    onProgressTick(view);
    EXPECT_EQ(state().currentIndex, 2);
    // The blank one is never handed to the component.
    onProgressTick(view);
    EXPECT_EQ(state().currentIndex, 3);
    EXPECT_THAT(startedUrls(), ElementsAre("http://h/ok.bin"));
    endTaskAndTick();
    EXPECT_THAT(view.messages,
                ElementsAre("下载完毕!\r\n共 3 个下载地址，已保存 1 个，失败 2 个。"));
}

// The closing message tells the truth: "下载完毕!" alone only when every address was saved;
// otherwise also how many of how many were saved, and where the reasons are, when the log
// that holds them could be written.
struct EndMessageCase {
    const char* name;
    std::vector<bool> saved; // how each task of the batch ends
    enum { NoLog, Log, UnwritableLog } log;
    const char* expected; // "{log}" stands for the log's path
};

TEST_F(BatchRunner, EndMessageSaysHowManyWereSavedWhenAnyFailed) {
    const EndMessageCase cases[] = {
        {"all saved", {true, true, true}, EndMessageCase::Log, "下载完毕!"},
        {"all saved, no log", {true}, EndMessageCase::NoLog, "下载完毕!"},
        {"one failed",
         {true, false, true},
         EndMessageCase::Log,
         "下载完毕!\r\n共 3 个下载地址，已保存 2 个，失败 1 个。\r\n失败的原因见 {log}"},
        {"all failed",
         {false, false, false, false, false, false},
         EndMessageCase::Log,
         "下载完毕!\r\n共 6 个下载地址，已保存 0 个，失败 6 个。\r\n失败的原因见 {log}"},
        {"failed, no log kept",
         {false, true},
         EndMessageCase::NoLog,
         "下载完毕!\r\n共 2 个下载地址，已保存 1 个，失败 1 个。"},
        {"failed, the log cannot be written",
         {false},
         EndMessageCase::UnwritableLog,
         "下载完毕!\r\n共 1 个下载地址，已保存 0 个，失败 1 个。"},
    };
    folder.write("plain", "a file, not a folder");
    for (const EndMessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.messages.clear();
        const std::string log =
            c.log == EndMessageCase::Log             ? folder.file(std::string(c.name) + ".log")
            : c.log == EndMessageCase::UnwritableLog ? folder.file("plain/tarnis.log")
                                                     : std::string();
        state().resultLogPath = log;
        startWith(std::vector<std::string>(c.saved.size(), "http://h/file.bin"));
        for (const bool saved : c.saved)
            endTaskAndTick(saved);
        std::string expected = c.expected;
        if (const std::size_t at = expected.find("{log}"); at != std::string::npos)
            expected.replace(at, 5, log);
        EXPECT_THAT(view.messages, ElementsAre(expected));
        EXPECT_EQ(state().isDownloading, 0);
    }
}

// A target folder that cannot be made fails every address before the component sees one;
// the end says so rather than "下载完毕!" alone.
TEST_F(BatchRunner, EveryAddressFailingInAnUnusableFolderIsSaidAtTheEnd) {
    folder.write("plain", "a file, not a folder");
    state().resultLogPath = folder.file("tarnis.log");
    startWith({"http://h/1", "http://h/2", "http://h/3"}, folder.file("plain/downloads"));
    for (int tick = 0; tick < 3 && view.messages.empty(); ++tick)
        onProgressTick(view);
    EXPECT_TRUE(component->tasks.empty());
    EXPECT_THAT(view.messages, ElementsAre("下载完毕!\r\n共 3 个下载地址，已保存 0 个，失败 3 个。"
                                           "\r\n失败的原因见 " +
                                           folder.file("tarnis.log")));
    EXPECT_THAT(view.calls, ::testing::Contains("noticeBatchEnd(0,3)"));
}

} // namespace
} // namespace tarnis

#include "batch/result_log.h"

#include "batch/batch_runner.h"
#include "batch_fixture.h"

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace tarnis {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ResultLogLines, EveryKindOfLineIsOneRecordOfTabSeparatedFields) {
    const std::string time = "2025-06-01 14:03:07";
    const std::pair<std::string, std::string> cases[] = {
        {startLine(time, 1), "2025-06-01 14:03:07\tstart\t1 address\n"},
        {startLine(time, 3), "2025-06-01 14:03:07\tstart\t3 addresses\n"},
        {savedLine(time, "http://h/a b.zip", "/home/用户/下载/a b.zip"_gbk, 1048576),
         "2025-06-01 14:03:07\tsaved\thttp://h/a b.zip\t/home/用户/下载/a b.zip\t1048576 bytes\n"_gbk},
        {failedLine(time, "https://h/b.zip", "HTTP 404 Not Found from https://h/b.zip"),
         "2025-06-01 14:03:07\tfailed\thttps://h/b.zip\tHTTP 404 Not Found from https://h/b.zip\n"},
        // An address or a reason never breaks the record into two lines or extra fields.
        {failedLine(time, "http://h/x\r\nfake\tline", "two\nlines"),
         "2025-06-01 14:03:07\tfailed\thttp://h/x??fake?line\ttwo?lines\n"},
        {endLine(time, 2, 1), "2025-06-01 14:03:07\tend\t2 saved, 1 failed\n"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(line, expected);
}

TEST(ResultLogLines, AddressesAreRecordedWithoutTheirLogin) {
    const std::string time = "2025-06-01 14:03:07";
    const std::string file = "/home/u/a.zip";
    const std::pair<std::string, std::string> cases[] = {
        {"http://alice:s3cret@h/a.zip", "http://h/a.zip"},
        {"https://alice:p%40ss@h:8443/b b.zip?x=1#top", "https://h:8443/b b.zip?x=1#top"},
        {"http://alice@h/a.zip", "http://h/a.zip"},
        {"http://a@b:pw@h/a.zip", "http://h/a.zip"},        // the host follows the last '@'
        {"http://h/@scope/a.zip", "http://h/@scope/a.zip"}, // an '@' in the path is no login
        {"http://h/a.zip?who=a@b", "http://h/a.zip?who=a@b"},
        // Addresses the downloader does not take hold no password in the log either.
        {"ftp://alice:s3cret@h/a.zip", "ftp://h/a.zip"},
        {"http://alice:pa/ss@h/a.zip", "http://h/a.zip"}, // a '/' in the password
        {"alice:s3cret@h/a.zip", "h/a.zip"},
        {"http://alice:s3cret@h", "http://h"},
        // A GBK character whose second byte is '@' ends no login.
        {"ftp://h/\x81\x40x.zip", "ftp://h/\x81\x40x.zip"},
        {"http://h/\x81\x40x.zip", "http://h/\x81\x40x.zip"},
    };
    for (const auto& [address, logged] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(savedLine(time, address, file, 5),
                  time + "\tsaved\t" + logged + "\t" + file + "\t5 bytes\n");
        EXPECT_EQ(failedLine(time, address, "why"), time + "\tfailed\t" + logged + "\twhy\n");
    }
}

TEST(ResultLogLines, TimeIsTheLocalDateAndTime) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    const std::string text = logTime(86399); // 1970-01-01 23:59:59 UTC
    if (saved != nullptr)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(text, "1970-01-02 07:59:59");
}

// A batch on the scripted component with a log in the test's folder.
class ResultLog : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        logPath = folder.file("tarnis.log");
        state().resultLogPath = logPath;
        state().saveFolder = folder.file("downloads");
    }

    void start(std::vector<std::string> urls) {
        state().urlList = std::move(urls);
        startBatch(view);
    }

    // The records of the log in UTF-8, each without its time, which is checked here.
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        const std::optional<std::string> bytes = test::readFileBytes(logPath);
        if (!bytes)
            return lines;
        EXPECT_TRUE(bytes->empty() || bytes->back() == '\n');
        std::istringstream in(gbkToUtf8(*bytes));
        static const std::regex timeField(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t)");
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_search(line, match, timeField) && match.position(0) == 0)
                << line;
            lines.push_back(line.substr(match.length(0)));
        }
        return lines;
    }

    // The component saves a file of `bytes` under `name` and ends the task.
    void saveAndEnd(const std::string& name, std::int64_t bytes) {
        folder.write("downloads/" + name, std::string(static_cast<std::size_t>(bytes), 'x'));
        deliver(DownloadEvent::TotalSize, bytes);
        component->ended = EndedFile{folder.file("downloads/" + name), bytes, true};
        deliver(DownloadEvent::TaskEnded, bytes);
        onProgressTick(view);
    }
    // The task ends with its file cut short, as after a failure.
    void endCut(const std::string& name, std::int64_t bytes, const std::string& why) {
        deliver(DownloadEvent::TotalSize, 2 * bytes);
        say(MessageLevel::Error, why);
        component->ended = EndedFile{folder.file("downloads/" + name), bytes, false};
        deliver(DownloadEvent::TaskEnded, bytes);
        onProgressTick(view);
    }

    std::string logPath;
};

TEST_F(ResultLog, EachAddressIsRecordedAsItEnds) {
    component->refusedUrls = {"ftp://h/refused"};
    start({"http://h/a.zip", "http://h/missing.zip", "ftp://h/refused", "  ", "https://h/b.zip"});
    EXPECT_THAT(records(), ElementsAre("start\t5 addresses"));

    // A tick sees the file's name while the task runs.
    component->localPath = folder.file("downloads/a.zip");
    onProgressTick(view);
    saveAndEnd("a.zip", 2048);
    EXPECT_THAT(records(), ElementsAre("start\t5 addresses", "saved\thttp://h/a.zip\t" +
                                                                 folder.file("downloads/a.zip") +
                                                                 "\t2048 bytes"))
        << "each line is on record as soon as its address ends";

    component->localPath.clear();
    component->ended = EndedFile{};
    say(MessageLevel::Error, "Connection failed: timeout; retry 1");
    say(MessageLevel::ServerResponse, "HTTP 404 from http://h/missing.zip");
    say(MessageLevel::Error, "HTTP 404 Not Found from http://h/missing.zip");
    say(MessageLevel::Progress, "closing");
    deliver(DownloadEvent::TaskEnded, 0);
    onProgressTick(view); // missing.zip ends; the refused one starts and ends at once
    onProgressTick(view); // the refused one is recorded; the blank one ends at once
    onProgressTick(view); // the blank one is recorded; b.zip starts
    saveAndEnd("b.zip", 10);

    EXPECT_THAT(
        records(),
        ElementsAre("start\t5 addresses",
                    "saved\thttp://h/a.zip\t" + folder.file("downloads/a.zip") + "\t2048 bytes",
                    "failed\thttp://h/missing.zip\tHTTP 404 Not Found from "
                    "http://h/missing.zip",
                    "failed\tftp://h/refused\tthe address cannot be downloaded",
                    "failed\t\tthe address is empty",
                    "saved\thttps://h/b.zip\t" + folder.file("downloads/b.zip") + "\t10 bytes",
                    "end\t2 saved, 3 failed"));
    EXPECT_THAT(view.messages, ElementsAre("下载完毕!\r\n共 5 个下载地址，已保存 2 个，失败 3 个。"
                                           "\r\n失败的原因见 " +
                                           logPath));
    EXPECT_THAT(view.calls, ::testing::Contains("noticeBatchEnd(2,3)"));
}

TEST_F(ResultLog, TheLogNamesTheFileTheComponentSavedAndOnlyAWholeOneCountsAsSaved) {
    ASSERT_EQ(::mkdir(folder.file("downloads").c_str(), 0755), 0);
    folder.write("downloads/a.zip", "old");
    start({"http://h/a.zip", "http://h/c.zip", "http://h/d.zip"});
    // Named a.zip by the server, saved under a free name while another program writes to
    // the folder too: the component's word names the file, not a look into the folder.
    folder.write("downloads/other.txt", "other program");
    saveAndEnd("a(1).zip", 5);
    folder.write("downloads/more.txt", "xxxxxxx");
    saveAndEnd("c.zip", 7);
    // A file that holds every byte it was said to hold, but was cut by a failure.
    endCut("d.zip", 4, "Download failed: cannot write the file: No space left on device");
    EXPECT_THAT(
        records(),
        ElementsAre("start\t3 addresses",
                    "saved\thttp://h/a.zip\t" + folder.file("downloads/a(1).zip") + "\t5 bytes",
                    "saved\thttp://h/c.zip\t" + folder.file("downloads/c.zip") + "\t7 bytes",
                    "failed\thttp://h/d.zip\tDownload failed: cannot write the file: No space "
                    "left on device",
                    "end\t2 saved, 1 failed"));
}

TEST_F(ResultLog, AMissingTargetFolderIsMadeBeforeTheTaskStarts) {
    const std::string wanted = folder.path() + "/" + "不见了/下载"_gbk;
    state().saveFolder = wanted;
    start({"http://h/a.zip"});
    ASSERT_EQ(component->tasks.size(), 1u);
    EXPECT_EQ(component->tasks[0].savePath, wanted + "/");
    struct stat entry {};
    EXPECT_EQ(::stat(gbkToUtf8(wanted).c_str(), &entry), 0);
    EXPECT_TRUE(S_ISDIR(entry.st_mode));
}

TEST_F(ResultLog, AFolderThatCannotBeMadeFailsEachTaskAndTheLogSaysWhy) {
    folder.write("file", "keep");
    state().saveFolder = folder.file("file/downloads");
    start({"http://h/a.zip", "http://h/b.zip"});
    EXPECT_THAT(component->tasks, IsEmpty()) << "nothing is handed to the component";
    onProgressTick(view);
    onProgressTick(view);
    const std::vector<std::string> lines = records();
    ASSERT_EQ(lines.size(), 4u);
    const std::string reason = "cannot create the folder " + folder.file("file/downloads/") + ": ";
    EXPECT_EQ(lines[1].rfind("failed\thttp://h/a.zip\t" + reason, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("failed\thttp://h/b.zip\t" + reason, 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "end\t0 saved, 2 failed");
    EXPECT_THAT(view.messages, ElementsAre("下载完毕!\r\n共 2 个下载地址，已保存 0 个，失败 2 个。"
                                           "\r\n失败的原因见 " +
                                           logPath));
    EXPECT_EQ(folder.read("file"), "keep");
}

TEST_F(ResultLog, PastOneMebibyteAtABatchStartTheLogStartsAfresh) {
    struct Case {
        std::size_t size;
        bool rotated;
    };
    for (const Case c : {Case{1024 * 1024, false}, Case{1024 * 1024 + 1, true}}) {
        SCOPED_TRACE(c.size);
        const std::string old(c.size - 1, 'o');
        folder.write("tarnis.log", old + "\n");
        folder.write("tarnis.log.1", "older\n");
        start({"http://h/a.zip"});
        const std::string startRecord = "\tstart\t1 address\n";
        if (c.rotated) {
            EXPECT_EQ(folder.read("tarnis.log.1"), old + "\n");
            ASSERT_TRUE(folder.read("tarnis.log"));
            EXPECT_EQ(folder.read("tarnis.log")->size(), 19 + startRecord.size());
        } else {
            EXPECT_EQ(folder.read("tarnis.log.1"), "older\n");
            EXPECT_EQ(folder.read("tarnis.log")->substr(0, c.size), old + "\n");
        }
        deliver(DownloadEvent::TaskEnded);
        onProgressTick(view);
    }
}

TEST_F(ResultLog, ALogThatCannotBeWrittenLeavesTheBatchAlone) {
    folder.write("file", "keep");
    state().resultLogPath = folder.file("file/tarnis.log");
    start({"http://h/a.zip", "http://h/b.zip"});
    saveAndEnd("a.zip", 3);
    deliver(DownloadEvent::TaskEnded);
    onProgressTick(view);
    // Nothing points at a log that holds nothing.
    EXPECT_THAT(view.messages,
                ElementsAre("下载完毕!\r\n共 2 个下载地址，已保存 1 个，失败 1 个。"));
    EXPECT_THAT(view.calls, ::testing::Contains("noticeBatchEnd(1,1)"));
    EXPECT_EQ(component->tasks.size(), 2u);
    EXPECT_EQ(folder.read("file"), "keep");
}

TEST_F(ResultLog, ClosingTheProgramDuringABatchClosesItsRecord) {
    start({"http://h/a.zip", "http://h/b.zip", "http://h/c.zip"});
    saveAndEnd("a.zip", 3);
    recordBatchClosed(kWindowClosedReason);
    // Whatever else ends the program as it closes (a signal, the display's loss) adds nothing.
    recordBatchClosed(kSessionEndedReason);
    EXPECT_THAT(
        records(),
        ElementsAre("start\t3 addresses",
                    "saved\thttp://h/a.zip\t" + folder.file("downloads/a.zip") + "\t3 bytes",
                    "failed\thttp://h/b.zip\tthe program was closed during the download",
                    "end\t1 saved, 1 failed"));
    component->destroy(); // the closing program stops the running task

    // An address that ended just before the close counts for what it was.
    start({"http://h/d.zip"});
    folder.write("downloads/d.zip", "dd");
    deliver(DownloadEvent::TotalSize, 2);
    component->ended = EndedFile{folder.file("downloads/d.zip"), 2, true};
    deliver(DownloadEvent::TaskEnded, 2);
    recordBatchClosed(kWindowClosedReason);
    EXPECT_EQ(records().back(), "end\t1 saved, 0 failed");
    EXPECT_EQ(records().at(records().size() - 2),
              "saved\thttp://h/d.zip\t" + folder.file("downloads/d.zip") + "\t2 bytes");
}

TEST_F(ResultLog, TheLogHoldsNoPasswordAndOnlyItsOwnerReadsIt) {
    // Whatever the umask allows, the log is made for its owner alone.
    component->refusedUrls = {"ftp://carol:pw1@h/c"};
    const mode_t umaskBefore = ::umask(0);
    start({"http://alice:s3cret@h/a.zip", "https://bob:hunter2@h/b.zip", "ftp://carol:pw1@h/c"});
    ::umask(umaskBefore);
    saveAndEnd("a.zip", 3);
    deliver(DownloadEvent::TaskEnded);
    onProgressTick(view); // b.zip fails; the refused ftp address ends at once
    onProgressTick(view);
    EXPECT_THAT(records(), ElementsAre("start\t3 addresses",
                                       "saved\thttp://h/a.zip\t" + folder.file("downloads/a.zip") +
                                           "\t3 bytes",
                                       "failed\thttps://h/b.zip\tno reason was given",
                                       "failed\tftp://h/c\tthe address cannot be downloaded",
                                       "end\t1 saved, 2 failed"));
    struct stat entry {};
    ASSERT_EQ(::stat(logPath.c_str(), &entry), 0);
    EXPECT_EQ(entry.st_mode & 0777, 0600u);
}

TEST_F(ResultLog, ALogThatExistsKeepsItsMode) {
    folder.write("tarnis.log", "");
    ASSERT_EQ(::chmod(logPath.c_str(), 0640), 0);
    start({"http://h/a.zip"});
    saveAndEnd("a.zip", 3);
    struct stat entry {};
    ASSERT_EQ(::stat(logPath.c_str(), &entry), 0);
    EXPECT_EQ(entry.st_mode & 0777, 0640u);
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(ResultLog, NoLogPathKeepsNoLogButStillCounts) {
    state().resultLogPath.clear();
    start({"http://h/a.zip"});
    saveAndEnd("a.zip", 3);
    EXPECT_THAT(view.calls, ::testing::Contains("noticeBatchEnd(1,0)"));
    EXPECT_THAT(folder.entries(), ElementsAre("downloads"));
}

} // namespace
} // namespace tarnis

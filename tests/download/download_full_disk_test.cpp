#include "probe_process.h"
#include "temp_folder.h"
#include "test_http_server.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnis::test {
namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The value of the probe's "ended" line; -1 when there is none.
long long endValue(const std::string& output) {
    const auto at = output.find("ended ");
    return at == std::string::npos ? -1 : std::stoll(output.substr(at + 6));
}

// A file system that cannot reserve space fills up in the middle of a download (a shim
// preloaded into a probe process). Whatever the connections still held in their buffers
// never reached the disk: the file left behind holds only bytes really written, in order
// from the start, and the count the task reports is exactly its size.
TEST(DownloadFullDiskTest, AFileCutByAFullDiskHoldsOnlyWhatWasWritten) {
    const std::string content = patternedContent(3 * 1024 * 1024, 71);
    constexpr long long kRoomOnDisk = 1024 * 1024 + 12345;
    TestHttpServer server;
    server.addFile("/sized.bin", content);
    Route unsized;
    unsized.body = content;
    unsized.chunked = true;
    server.addRoute("/unsized.bin", unsized);

    const struct {
        const char* name;
        const char* path;
        int connections;
    } cases[] = {
        {"one connection", "/sized.bin", 1},
        {"four connections", "/sized.bin", 4},
        {"an answer without a size", "/unsized.bin", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ProbeRun run = runPreloaded(
            {TARNIS_FETCH_PROBE, server.url(c.path), folder.path(), std::to_string(c.connections)},
            TARNIS_FULL_DISK, {"TARNIS_FULL_DISK_AFTER=" + std::to_string(kRoomOnDisk)},
            std::chrono::seconds(60));
        ASSERT_TRUE(run.exited) << "the probe did not end";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;

        const std::vector<std::string> names = namesIn(folder.path());
        ASSERT_EQ(names.size(), 1u);
        const std::string saved = readFileBytes(folder.file(names.front())).value_or("");
        EXPECT_EQ(endValue(run.output), static_cast<long long>(saved.size())) << run.output;
        EXPECT_LE(static_cast<long long>(saved.size()), kRoomOnDisk);
        EXPECT_TRUE(saved == content.substr(0, saved.size()))
            << "the cut file holds bytes that were never written";
    }
}

} // namespace
} // namespace tarnis::test

#include "probe_process.h"
#include "temp_folder.h"
#include "test_http_server.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace tarnis::test {
namespace {

// The program ends while a task's thread is held where it cannot be stopped in time: in a
// caller's event callback, or in a write to a disk that stopped answering. Releasing the
// component lets that thread go; before it returns, the file is cut to the bytes that
// reached it in order. Seen before: the file kept its reserved size, its tail all zeros, and
// looked complete.
TEST(DownloadReleaseTest, AThreadLetGoAtTheEndLeavesItsFileCutToWhatArrived) {
    const std::string content = patternedContent(4 * 1024 * 1024, 95);
    TestHttpServer server;
    Route route;
    route.body = content;
    route.trickleBytes = 64 * 1024;
    route.trickleMs = 10;
    server.addRoute("/held.bin", route);
    constexpr long long kHeldAfter = 1024 * 1024;

    const struct {
        const char* hold;
        std::string shim;
    } cases[] = {
        {"callback", ""},
        {"write", TARNIS_SLOW_DISK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        TempFolder folder;
        const ProbeRun run = runPreloaded({TARNIS_RELEASE_PROBE, server.url("/held.bin"),
                                           folder.path(), std::to_string(kHeldAfter), c.hold},
                                          c.shim, {}, std::chrono::seconds(60));
        ASSERT_TRUE(run.exited) << "the probe did not end";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "released\n");
        const std::string saved = readFileBytes(folder.file("held.bin")).value_or("");
        EXPECT_LT(saved.size(), content.size()) << "the file kept its reserved size";
        EXPECT_GT(saved.size(), 0u);
        EXPECT_LE(saved.size(), static_cast<std::size_t>(kHeldAfter) + 64 * 1024);
        EXPECT_TRUE(saved == content.substr(0, saved.size()))
            << "the file holds bytes that never arrived";
    }
}

} // namespace
} // namespace tarnis::test

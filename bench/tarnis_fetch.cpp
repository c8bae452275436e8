// Downloads addresses one after another with one download component, as the program runs a
// batch, and prints how long that took, for the side-by-side runs of bench/run.sh and
// bench/batch.sh.
//   tarnis_fetch [--connections N] [--buffer BYTES] [--block BYTES] [--out FOLDER]
//                [--ca FILE] URL...
// --ca trusts a benchmark's own certificate authority instead of the system's.

#include "download/curl_setup.h"
#include "download/download_component.h"
#include "download/download_event.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the running task has told; the main thread sleeps until TaskEnded, so the CPU time
// and context switches the run costs are the component's, not a waiting loop's.
struct TaskEnd {
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    std::int64_t total = -1;
    std::int64_t endValue = 0;
};
TaskEnd g_task;

std::int32_t onEvent(std::int32_t code, std::int32_t, std::int64_t value, std::int64_t,
                     std::int32_t) {
    if (code == static_cast<std::int32_t>(tarnis::DownloadEvent::TotalSize)) {
        const std::lock_guard lock(g_task.mutex);
        g_task.total = value;
    } else if (code == static_cast<std::int32_t>(tarnis::DownloadEvent::TaskEnded)) {
        {
            const std::lock_guard lock(g_task.mutex);
            g_task.endValue = value;
            g_task.hasEnded = true;
        }
        g_task.ended.notify_one();
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: tarnis_fetch [--connections N] [--buffer BYTES] [--block BYTES] "
                         "[--out FOLDER] [--ca FILE] URL...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int connections = 1;
    int buffer = 0; // 0 keeps the component's default
    int block = 20480;
    std::string out = ".";
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--connections" && hasValue)
            connections = std::atoi(argv[++i]);
        else if (arg == "--buffer" && hasValue)
            buffer = std::atoi(argv[++i]);
        else if (arg == "--block" && hasValue)
            block = std::atoi(argv[++i]);
        else if (arg == "--out" && hasValue)
            out = argv[++i];
        else if (arg == "--ca" && hasValue)
            tarnis::setTestCaBundle(argv[++i]);
        else if (arg.rfind("--", 0) != 0)
            urls.push_back(arg);
        else
            return usage();
    }
    if (urls.empty())
        return usage();

    tarnis::setNetworkOptions(buffer, 1, 5);
    auto component = tarnis::makeDownloadComponent();
    tarnis::DownloadTask task;
    task.mode = tarnis::kDownloadMode;
    task.savePath = out + "/";
    task.connectionCount = connections;
    task.receiveBlockSize = block;
    task.eventCallback = &onEvent;

    const auto start = std::chrono::steady_clock::now();
    std::int64_t bytes = 0;
    int incomplete = 0;
    for (const std::string& url : urls) {
        task.url = url; // ASCII addresses read the same in GBK
        {
            const std::lock_guard lock(g_task.mutex);
            g_task.hasEnded = false;
            g_task.total = -1;
        }
        if (!component->addTask(task)) {
            std::fprintf(stderr, "tarnis_fetch: refused %s\n", url.c_str());
            return 1;
        }
        std::unique_lock lock(g_task.mutex);
        g_task.ended.wait(lock, [] { return g_task.hasEnded; });
        bytes += g_task.endValue;
        if (g_task.total < 0 || g_task.endValue != g_task.total)
            ++incomplete;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f s  %zu files  %lld bytes  %.1f MiB/s%s\n", seconds, urls.size(),
                static_cast<long long>(bytes),
                static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds,
                incomplete > 0 ? "  (incomplete)" : "");
    return incomplete > 0 ? 1 : 0;
}

// Starts a download of an address whose name lookup hangs (a getaddrinfo shim is preloaded),
// waits until the lookup has begun (the shim touches TARNIS_SLOW_RESOLVER_MARK), then stops
// it and releases the component as the program's end does. Exits 0 when that took less than
// the time a user may be kept waiting and the task's thread had ended (its TaskEnded came)
// rather than being left behind. Its last line tells when it was done, on the system's
// monotonic clock in nanoseconds, so the test can tell how long the exit itself took.
//   stop_probe FOLDER

#include "download/download_component.h"
#include "download/download_event.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_ended{false};

std::int32_t onEvent(std::int32_t code, std::int32_t, std::int64_t, std::int64_t, std::int32_t) {
    if (code == static_cast<std::int32_t>(tarnis::DownloadEvent::TaskEnded))
        g_ended = true;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    tarnis::setNetworkOptions(10240, 1, 5);
    auto component = tarnis::makeDownloadComponent();
    tarnis::DownloadTask task;
    task.mode = tarnis::kDownloadMode;
    task.url = "http://slow.lookup.test/file.bin";
    task.savePath = std::string(argv[1]) + "/";
    task.connectTimeout = 5000;
    task.eventCallback = &onEvent;
    if (!component->addTask(task))
        return 3;
    const char* mark = std::getenv("TARNIS_SLOW_RESOLVER_MARK");
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (mark != nullptr && ::access(mark, F_OK) != 0) {
        if (std::chrono::steady_clock::now() > bound)
            return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const auto start = std::chrono::steady_clock::now();
    component->destroy();
    component.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::printf("stopped and released in %lld ms, %s\n", static_cast<long long>(ms),
                g_ended ? "the task's thread ended" : "the task's thread was left behind");
    const auto done = std::chrono::steady_clock::now().time_since_epoch();
    std::printf(
        "done at %lld\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(done).count()));
    return ms < 1500 && g_ended ? 0 : 1;
}

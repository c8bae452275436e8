// Starts a download and, once enough of it has come, holds the task's thread where a slow
// caller or a slow disk would: in its event callback ("callback"), or in a write ("write",
// with the slow_disk shim preloaded). Then it stops and releases the component as the
// program's end does, and ends the process at once, as a program does right after that.
//   release_probe URL FOLDER BYTES callback|write
// Prints "released" once releasing returned.

#include "download/download_component.h"
#include "download/download_event.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
long long g_holdAfter = 0;
long long g_received = 0;
bool g_held = false;

std::int32_t onEvent(std::int32_t code, std::int32_t, std::int64_t value, std::int64_t,
                     std::int32_t) {
    if (code != static_cast<std::int32_t>(tarnis::DownloadEvent::DataReceived))
        return 0;
    std::unique_lock lock(g_mutex);
    g_received += value;
    if (g_holdAfter > 0 && g_received >= g_holdAfter) {
        g_held = true;
        g_changed.notify_all();
        g_changed.wait(lock, [] { return false; }); // a caller that never answers
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string hold = argv[4];
    int signal[2] = {-1, -1};
    if (hold == "write") {
        if (::pipe(signal) != 0)
            return 4;
        ::setenv("TARNIS_SLOW_DISK_SIGNAL_FD", std::to_string(signal[1]).c_str(), 1);
        ::setenv("TARNIS_SLOW_DISK_AFTER", argv[3], 1);
    } else {
        g_holdAfter = std::atoll(argv[3]);
    }
    tarnis::setNetworkOptions(10240, 1, 5);
    auto component = tarnis::makeDownloadComponent();
    tarnis::DownloadTask task;
    task.mode = tarnis::kDownloadMode;
    task.url = argv[1];
    task.savePath = std::string(argv[2]) + "/";
    task.connectTimeout = 5000;
    task.receiveTimeout = 10000;
    task.receiveBlockSize = 10240;
    task.eventCallback = &onEvent;
    if (!component->addTask(task))
        return 3;
    if (hold == "write") {
        char byte = 0;
        if (::read(signal[0], &byte, 1) != 1)
            return 5;
    } else {
        std::unique_lock lock(g_mutex);
        g_changed.wait(lock, [] { return g_held; });
    }
    component->destroy();
    component.reset();
    std::printf("released\n");
    std::fflush(stdout);
    std::_Exit(0);
}

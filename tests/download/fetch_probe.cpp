// Downloads one address into a folder with the program's network options, for tests that
// must change the process itself (a preloaded shim). Prints what the task reported:
//   ended <TaskEnded value>
//   error <the last error text>     (when there was one)
//   fetch_probe URL FOLDER CONNECTIONS

#include "download/download_component.h"
#include "download/download_event.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_ended = false;
long long g_endValue = 0;
std::string g_lastError;

std::int32_t onEvent(std::int32_t code, std::int32_t, std::int64_t value, std::int64_t,
                     std::int32_t) {
    if (code == static_cast<std::int32_t>(tarnis::DownloadEvent::TaskEnded)) {
        const std::lock_guard lock(g_mutex);
        g_ended = true;
        g_endValue = value;
        g_changed.notify_all();
    }
    return 0;
}

void onMessage(std::int32_t, const char*, const char* message, std::int32_t level, std::int32_t) {
    if (level == static_cast<std::int32_t>(tarnis::MessageLevel::Error)) {
        const std::lock_guard lock(g_mutex);
        g_lastError = message;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    tarnis::setNetworkOptions(10240, 1, 5);
    auto component = tarnis::makeDownloadComponent();
    tarnis::DownloadTask task;
    task.mode = tarnis::kDownloadMode;
    task.url = argv[1];
    task.savePath = std::string(argv[2]) + "/";
    task.connectionCount = std::stoi(argv[3]);
    task.connectTimeout = 5000;
    task.receiveTimeout = 10000;
    task.receiveBlockSize = 10240;
    task.eventCallback = &onEvent;
    task.messageCallback = &onMessage;
    if (!component->addTask(task))
        return 3;
    {
        std::unique_lock lock(g_mutex);
        g_changed.wait(lock, [] { return g_ended; });
        std::printf("ended %lld\n", g_endValue);
        if (!g_lastError.empty())
            std::printf("error %s\n", g_lastError.c_str());
    }
    component.reset();
    return 0;
}

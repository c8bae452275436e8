#include "download/download_component.h"

#include "download/connection_pool.h"
#include "download/curl_setup.h"
#include "download/download_job.h"
#include "download/task_progress.h"
#include "download/web_address.h"
#include "platform/gbk_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <system_error>
#include <thread>

namespace tarnis {
namespace {

constexpr std::int32_t kMaxConnections = 16;
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// How much longer than its stopWait releasing the component waits for a stopped task's
// thread before it lets the thread wind up on its own.
constexpr auto kReleaseMargin = std::chrono::milliseconds(250);
// How long releasing waits for a let-go task's write in progress before it cuts the file.
constexpr auto kLetGoWait = std::chrono::milliseconds(250);

std::atomic<std::int32_t> g_nextTaskId{1};

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

DownloadRequest makeRequest(const DownloadTask& task, WebAddress address) {
    DownloadRequest request;
    const std::size_t slash = findLastAsciiChar(task.savePath, '/');
    if (slash == std::string::npos) {
        request.fixedName = gbkToUtf8(task.savePath);
    } else {
        request.folderGbk = task.savePath.substr(0, slash + 1);
        request.fixedName = gbkToUtf8(task.savePath.substr(slash + 1));
    }
    request.folder = gbkToUtf8(request.folderGbk);
    request.connectionCount = std::clamp(task.connectionCount, 1, kMaxConnections);
    request.speedLimit = std::max(task.speedLimit, 0);
    request.connectTimeout = task.connectTimeout > 0 ? task.connectTimeout : 20000;
    request.sendTimeout = task.sendTimeout > 0 ? task.sendTimeout : 20000;
    request.receiveTimeout = task.receiveTimeout > 0 ? task.receiveTimeout : 20000;
    request.receiveBlockSize = task.receiveBlockSize;
    // A Referer that could break the request's head is not sent as given.
    const std::string referer = gbkToUtf8(task.referer);
    request.referer =
        referer.empty() || hasControlCharacter(referer) ? address.defaultReferer() : referer;
    request.proxy = task.proxy.empty() ? std::string() : proxyAddress(gbkToUtf8(task.proxy));
    request.eventCallback = task.eventCallback;
    request.messageCallback = task.messageCallback;
    request.options = networkOptions();
    request.taskId = g_nextTaskId++;
    request.address = std::move(address);
    return request;
}

// The component on libcurl: each task runs on a thread of its own. The thread shares with
// the object only what it holds a reference to (the slot, the pool, its progress), so a
// thread that cannot stop in time (held in a caller's callback) is let go instead of
// holding up the program's end.
class CurlDownloadComponent final : public DownloadComponent {
public:
    CurlDownloadComponent() { ensureCurlInitialised(); }
    ~CurlDownloadComponent() override;

    bool addTask(const DownloadTask& task) override;
    std::int64_t doneLength() override { return m_slot->doneLength(); }
    std::string localFilePath() override { return m_slot->localPath(); }
    std::int64_t speed() override { return m_slot->takeSpeed(); }
    EndedFile endedFile() override { return m_slot->endedFile(); }
    void destroy() override;

private:
    struct Worker {
        std::shared_ptr<TaskProgress> progress;
        std::shared_ptr<TaskFileGuard> fileGuard;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };
    void joinFinishedWorkers();

    std::shared_ptr<TaskSlot> m_slot = std::make_shared<TaskSlot>();
    std::shared_ptr<ConnectionPool> m_pool = std::make_shared<ConnectionPool>();
    std::list<Worker> m_workers;
};

CurlDownloadComponent::~CurlDownloadComponent() {
    for (Worker& worker : m_workers)
        worker.progress->requestStop();
    for (Worker& worker : m_workers) {
        const auto deadline = worker.progress->stopRequestedAt() +
                              std::chrono::milliseconds(worker.progress->stopWait()) +
                              kReleaseMargin;
        while (!*worker.finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (*worker.finished) {
            worker.thread.join();
        } else {
            // The program may end as soon as this returns: the file must not keep its
            // reserved size with a tail that never arrived.
            worker.fileGuard->letGo(kLetGoWait);
            worker.thread.detach();
        }
    }
}

bool CurlDownloadComponent::addTask(const DownloadTask& task) {
    if (m_slot->current())
        return false;
    std::optional<WebAddress> address = WebAddress::fromUserText(gbkToUtf8(task.url));
    if (!address)
        return false;

    DownloadRequest request = makeRequest(task, std::move(*address));
    auto progress = std::make_shared<TaskProgress>(task.savePath, std::max(task.stopWait, 0));
    if (!m_slot->attachIfEmpty(progress))
        return false;
    joinFinishedWorkers();

    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto fileGuard = std::make_shared<TaskFileGuard>();
    try {
        std::thread thread([request = std::move(request), progress, slot = m_slot, pool = m_pool,
                            fileGuard, finished]() mutable {
            {
                DownloadJob job(std::move(request), progress, std::move(slot), std::move(pool),
                                std::move(fileGuard));
                job.run();
            }
            *finished = true;
        });
        m_workers.push_back(Worker{progress, std::move(fileGuard), finished, std::move(thread)});
    } catch (const std::system_error&) {
        m_slot->detach(progress.get());
        return false;
    }
    return true;
}

void CurlDownloadComponent::destroy() {
    const std::shared_ptr<TaskProgress> task = m_slot->current();
    if (!task)
        return;
    task->requestStop();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(task->stopWait());
    while (!task->connectionsEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kStopPoll);
    m_slot->detach(task.get());
}

void CurlDownloadComponent::joinFinishedWorkers() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (*it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

std::unique_ptr<DownloadComponent> makeDownloadComponent() {
    return std::make_unique<CurlDownloadComponent>();
}

} // namespace tarnis

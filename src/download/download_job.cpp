#include "download/download_job.h"

#include <algorithm>
#include <climits>
#include <curl/curl.h>

namespace tarnis {
namespace {

// Received blocks are gathered per task up to about this many bytes before writing.
constexpr std::size_t kTaskWriteBuffer = 256 * 1024;
constexpr std::size_t kMinimumConnectionBuffer = 32 * 1024;
// The longest the loop sleeps when nothing else is due; libcurl's own timers, a retry, a
// silent connection and a stop request all wake it sooner.
constexpr auto kLongestSleep = std::chrono::seconds(1);

std::size_t connectionBuffer(std::int32_t connectionCount) {
    const auto connections = static_cast<std::size_t>(std::max(connectionCount, 1));
    return std::max(kTaskWriteBuffer / connections, kMinimumConnectionBuffer);
}

} // namespace

DownloadJob::DownloadJob(DownloadRequest request, std::shared_ptr<TaskProgress> progress,
                         std::shared_ptr<TaskSlot> slot, std::shared_ptr<ConnectionPool> pool,
                         std::shared_ptr<TaskFileGuard> fileGuard)
    : m_request(std::move(request)), m_progress(std::move(progress)), m_slot(std::move(slot)),
      m_pool(std::move(pool)),
      m_events(m_request.eventCallback, m_request.messageCallback, m_request.taskId),
      m_file(m_request.folder, m_request.folderGbk, connectionBuffer(m_request.connectionCount),
             std::move(fileGuard)) {
    m_remote.address = m_request.address;
    const int connections = std::max(m_request.connectionCount, 1);
    long bufferSize = std::min(m_request.receiveBlockSize > 0 ? m_request.receiveBlockSize : 20480,
                               m_request.options.receiveBufferSize);
    if (m_request.speedLimit > 0) {
        // Shared evenly; small reads keep a slow connection from looking silent.
        m_connectionSettings.maxReceiveSpeed = std::max(m_request.speedLimit / connections, 1);
        bufferSize = std::min<long>(bufferSize,
                                    std::max<long>(m_connectionSettings.maxReceiveSpeed / 4, 1024));
    }
    m_connectionSettings.bufferSize = std::clamp<long>(bufferSize, 1024, CURL_MAX_READ_SIZE);
    m_connectionSettings.connectTimeoutMs = std::max(m_request.connectTimeout, 1);
    m_connectionSettings.proxy = m_request.proxy;
    m_connectionSettings.share = m_pool->share();
}

DownloadJob::~DownloadJob() {
    if (m_multi != nullptr) {
        for (const auto& link : m_links)
            curl_multi_remove_handle(m_multi, link->http->handle());
    }
    m_links.clear();
    m_pool->checkIn(std::exchange(m_multi, nullptr));
}

void DownloadJob::run() {
    m_multi = m_pool->checkOut();
    if (m_multi == nullptr) {
        failTask("cannot set up the transfer");
    } else {
        m_progress->setWakeUp([multi = m_multi] { curl_multi_wakeup(multi); });
        startRequest(addLink(), m_request.address, Start::Attempt);
    }

    while (!m_failed && !m_progress->stopRequested()) {
        int running = 0;
        curl_multi_perform(m_multi, &running);

        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            void* owner = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            const CURLcode result = message->data.result;
            onTransferDone(linkOf(*static_cast<HttpConnection*>(owner)), result);
        }
        if (m_failed)
            break;

        const Clock::time_point now = Clock::now();
        schedule(now);
        if (m_failed)
            break;
        if (m_planned && m_plan.allDone()) {
            endAllConnections();
            break;
        }
        if (!anyLinkLive()) {
            failTask("no connection can go on");
            break;
        }

        // libcurl shortens the wait itself when one of its own timers is due sooner.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline(now) - now);
        curl_multi_poll(m_multi, nullptr, 0,
                        static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, INT_MAX)),
                        nullptr);
    }
    finish();
}

void DownloadJob::moveTo(Link& link, LinkState state) {
    // A transfer belongs to the multi handle exactly while its link runs.
    const bool wasRunning = link.state == LinkState::Running;
    const bool runs = state == LinkState::Running;
    if (wasRunning && !runs)
        curl_multi_remove_handle(m_multi, link.http->handle());
    else if (!wasRunning && runs)
        curl_multi_add_handle(m_multi, link.http->handle());
    link.state = state;
}

void DownloadJob::endTransfer(Link& link) {
    moveTo(link, LinkState::Idle);
    if (link.piece < 0 || !m_file.isMade())
        return;
    if (!m_file.flush(link.http->id())) {
        failTask(m_file.error());
        return;
    }
    PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    piece.durable = piece.position;
    m_file.noteKeptBytes(m_plan.contiguousDurable());
}

void DownloadJob::schedule(Clock::time_point now) {
    for (const auto& link : m_links) {
        // Once the task has failed, nothing starts again.
        if (m_failed)
            return;
        switch (link->state) {
        case LinkState::Running:
            if (silent(*link, now)) {
                endTransfer(*link);
                NextStep step;
                step.kind = NextStep::Kind::Retry;
                step.reason = "no data for " + std::to_string(m_request.receiveTimeout) + " ms";
                if (!m_failed)
                    take(*link, step);
            }
            break;
        case LinkState::Waiting:
            if (link->retryAt <= now)
                startRequest(*link, link->piece >= 0 ? m_remote.address : m_request.address,
                             Start::Attempt);
            break;
        case LinkState::Idle:
        case LinkState::Parked:
            if (!m_planned || m_plan.allDone())
                break;
            if (link->piece < 0) {
                const std::optional<int> taken = m_plan.take(link->http->id(), now);
                if (!taken) {
                    moveTo(*link, LinkState::Parked);
                    break;
                }
                link->piece = *taken;
                const PiecePlanner::Piece& piece = m_plan.piece(*taken);
                if (link->segmentAnnounced)
                    m_events.raise(DownloadEvent::SegmentContinued, link->http->id(),
                                   piece.position, piece.end);
                startRequest(*link, m_remote.address,
                             link->segmentAnnounced ? Start::Continuation : Start::Attempt);
            } else {
                startRequest(*link, m_remote.address, Start::Attempt);
            }
            break;
        case LinkState::Retired:
        case LinkState::Finished:
            break;
        }
    }
}

std::chrono::milliseconds DownloadJob::silenceLimit(const Link& link) const {
    // Before the first byte the connection may still be connecting (bounded by libcurl's
    // connect timeout); the request itself is one small write that never waits long.
    const int limit = link.http->receivedAnything()
                          ? m_request.receiveTimeout
                          : m_request.connectTimeout + m_request.receiveTimeout;
    return std::chrono::milliseconds(std::max(limit, 1));
}

bool DownloadJob::silent(const Link& link, Clock::time_point now) const {
    return now - link.http->lastActivity() > silenceLimit(link);
}

DownloadJob::Clock::time_point DownloadJob::nextDeadline(Clock::time_point now) const {
    Clock::time_point next = now + kLongestSleep;
    for (const auto& link : m_links) {
        if (link->state == LinkState::Waiting) {
            next = std::min(next, link->retryAt);
        } else if (link->state == LinkState::Running) {
            // Just past the limit, so the wake finds the link silent.
            next = std::min(next, link->http->lastActivity() + silenceLimit(*link) +
                                      std::chrono::milliseconds(1));
        }
    }
    return next;
}

void DownloadJob::endAllConnections() {
    for (const auto& link : m_links) {
        if (link->state == LinkState::Retired || link->state == LinkState::Finished)
            continue;
        if (link->state == LinkState::Running)
            endTransfer(*link);
        moveTo(*link, LinkState::Finished);
        m_events.raise(DownloadEvent::ConnectionEnded, link->http->id(), link->reached);
    }
}

DownloadJob::Link& DownloadJob::linkOf(const HttpConnection& connection) {
    return *m_links[static_cast<std::size_t>(connection.id() - 1)];
}

DownloadJob::Link& DownloadJob::addLink() {
    auto link = std::make_unique<Link>();
    const auto id = static_cast<std::int32_t>(m_links.size() + 1);
    link->http = std::make_unique<HttpConnection>(id, static_cast<ConnectionListener&>(*this),
                                                  m_connectionSettings);
    m_links.push_back(std::move(link));
    return *m_links.back();
}

void DownloadJob::failTask(const std::string& reason) {
    if (m_failed)
        return;
    m_failed = true;
    m_events.message(0, MessageLevel::Error, "Download failed: " + reason);
}

bool DownloadJob::canRetire(const Link& link) const {
    // Only the connection that learns the file can learn it.
    return m_planned && !link.attempt.learning &&
           std::any_of(m_links.begin(), m_links.end(), [&link](const auto& other) {
               return other.get() != &link && other->state != LinkState::Retired &&
                      other->state != LinkState::Finished;
           });
}

bool DownloadJob::anyLinkLive() const {
    return std::any_of(m_links.begin(), m_links.end(), [](const auto& link) {
        return link->state != LinkState::Retired && link->state != LinkState::Finished;
    });
}

bool DownloadJob::anyLinkWantsWork(const Link& besides) const {
    return std::any_of(m_links.begin(), m_links.end(), [&besides](const auto& link) {
        return link.get() != &besides && link->piece < 0 &&
               (link->state == LinkState::Idle || link->state == LinkState::Parked);
    });
}

void DownloadJob::finish() {
    for (const auto& link : m_links) {
        if (link->state == LinkState::Running) {
            endTransfer(*link);
            m_events.raise(DownloadEvent::ConnectionFailed, link->http->id(), link->reached);
        }
    }
    const bool complete = !m_failed && m_planned && m_plan.allDone();
    std::int64_t value = 0;
    if (complete) {
        value = m_remote.total;
        m_file.keepWhole(value, m_remote.address.displayUrl(), m_sentReferer);
        // A file that turned out shorter than announced is shown at its true size.
        if (m_announcedTotal > value && m_file.isMade())
            m_events.raise(DownloadEvent::TotalSize, 0, value);
    } else {
        // A file cut to what is on disk in order never looks complete when it is not.
        value = m_planned ? m_plan.contiguousDurable() : 0;
        m_file.keepPrefix(value);
    }
    m_progress->setDoneLength(value);
    m_progress->setWakeUp({});

    // The connections stay open in the pool for the next task.
    for (const auto& link : m_links)
        curl_multi_remove_handle(m_multi, link->http->handle());
    m_links.clear();
    m_pool->checkIn(std::exchange(m_multi, nullptr));
    m_progress->markConnectionsEnded();

    if (complete)
        m_events.message(0, MessageLevel::Progress, "Download complete");
    else if (!m_failed)
        m_events.message(0, MessageLevel::Progress, "Download stopped");

    EndedFile ended;
    if (m_file.isMade()) {
        ended.path = m_file.pathGbk();
        ended.size = value;
        ended.complete = complete;
    }
    // The object must be free again before the caller hears of the end.
    m_slot->finish(m_progress.get(), std::move(ended));
    m_events.raise(DownloadEvent::TaskEnded, 0, value);
}

} // namespace tarnis

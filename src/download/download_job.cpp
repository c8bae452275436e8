#include "download/download_job.h"

#include <algorithm>
#include <curl/curl.h>

namespace tarnis {
namespace {

// Received blocks are gathered per task up to about this many bytes before writing.
constexpr std::size_t kTaskWriteBuffer = 256 * 1024;
constexpr std::size_t kMinimumConnectionBuffer = 32 * 1024;
// How long the loop sleeps at most; a stop request wakes it sooner.
constexpr int kPollMs = 20;

} // namespace

DownloadJob::DownloadJob(DownloadRequest request, std::shared_ptr<TaskProgress> progress,
                         std::shared_ptr<TaskSlot> slot, std::shared_ptr<ConnectionPool> pool)
    : m_request(std::move(request)), m_progress(std::move(progress)), m_slot(std::move(slot)),
      m_pool(std::move(pool)),
      m_events(m_request.eventCallback, m_request.messageCallback, m_request.taskId),
      m_fileAddress(m_request.address) {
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
            for (const auto& link : m_links) {
                if (link->state == LinkState::Retired || link->state == LinkState::Finished)
                    continue;
                if (link->state == LinkState::Running)
                    endTransfer(*link);
                link->state = LinkState::Finished;
                m_events.raise(DownloadEvent::ConnectionEnded, link->http->id(), link->reached);
            }
            break;
        }
        if (!anyLinkLive()) {
            failTask("no connection can go on");
            break;
        }

        Clock::time_point nextWake = now + std::chrono::milliseconds(kPollMs);
        for (const auto& link : m_links) {
            if (link->state == LinkState::Waiting)
                nextWake = std::min(nextWake, link->retryAt);
        }
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(nextWake - now);
        curl_multi_poll(m_multi, nullptr, 0,
                        static_cast<int>(std::max<std::int64_t>(waitMs.count(), 0)), nullptr);
    }
    finish();
}

void DownloadJob::schedule(Clock::time_point now) {
    for (const auto& link : m_links) {
        // Once the task has failed, nothing starts again.
        if (m_failed)
            return;
        switch (link->state) {
        case LinkState::Running:
            if (link->attempt.abort == Abort::Superseded) {
                // Its answer belongs to the file's old version; it was told so inside a
                // callback, where libcurl lets no transfer be removed.
                curl_multi_remove_handle(m_multi, link->http->handle());
                link->state = LinkState::Idle;
                break;
            }
            checkSilence(*link, now);
            break;
        case LinkState::Waiting:
            if (link->retryAt <= now)
                startRequest(*link, link->piece >= 0 ? m_fileAddress : m_request.address,
                             Start::Attempt);
            break;
        case LinkState::Idle:
        case LinkState::Parked:
            if (!m_planned || m_plan.allDone())
                break;
            if (link->piece < 0) {
                const std::optional<int> taken = m_plan.take(link->http->id(), now);
                if (!taken) {
                    link->state = LinkState::Parked;
                    break;
                }
                link->piece = *taken;
                const PiecePlanner::Piece& piece = m_plan.piece(*taken);
                if (link->segmentAnnounced)
                    m_events.raise(DownloadEvent::SegmentContinued, link->http->id(),
                                   piece.position, piece.end);
                startRequest(*link, m_fileAddress,
                             link->segmentAnnounced ? Start::Continuation : Start::Attempt);
            } else {
                startRequest(*link, m_fileAddress, Start::Attempt);
            }
            break;
        case LinkState::Retired:
        case LinkState::Finished:
            break;
        }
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
    const std::size_t connections =
        static_cast<std::size_t>(std::max(m_request.connectionCount, 1));
    link->buffer = std::make_unique<WriteBuffer>(
        std::max(kTaskWriteBuffer / connections, kMinimumConnectionBuffer));
    m_links.push_back(std::move(link));
    return *m_links.back();
}

void DownloadJob::endTransfer(Link& link) {
    curl_multi_remove_handle(m_multi, link.http->handle());
    link.state = LinkState::Idle;
    if (link.attempt.abort == Abort::Superseded || link.piece < 0 || !m_file.isOpen())
        return;
    if (!link.buffer->flush(m_file)) {
        failTask(m_file.error());
        return;
    }
    PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    piece.durable = piece.position;
}

void DownloadJob::onPieceDone(Link& link) {
    link.piece = -1;
    link.state = LinkState::Parked;
    // The loop hands out the next part, or ends every connection once all is done.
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
    std::int64_t kept = 0;
    if (m_file.isOpen()) {
        if (complete) {
            // Where it came from, as file managers read it (freedesktop common attributes).
            m_file.setAttribute("user.xdg.origin.url", m_fileAddress.displayUrl());
            if (!m_sentReferer.empty())
                m_file.setAttribute("user.xdg.referrer.url", m_sentReferer);
        } else {
            // A file cut to what is on disk in order never looks complete when it is not.
            kept = m_planned ? m_plan.contiguousDurable() : 0;
            m_file.cutTo(kept);
        }
        m_file.close();
    }
    const std::int64_t value = complete ? m_total : kept;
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
    if (m_fileCreated) {
        ended.path = m_localPath;
        ended.size = value;
        ended.complete = complete;
    }
    // The object must be free again before the caller hears of the end.
    m_slot->finish(m_progress.get(), std::move(ended));
    m_events.raise(DownloadEvent::TaskEnded, 0, value);
}

} // namespace tarnis

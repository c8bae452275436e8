#include "download/download_job.h"

#include "download/status_texts.h"

#include <algorithm>
#include <curl/curl.h>

namespace tarnis {
namespace {

// Received blocks are gathered per task up to about this many bytes before writing.
constexpr std::size_t kTaskWriteBuffer = 256 * 1024;
constexpr std::size_t kMinimumConnectionBuffer = 32 * 1024;
// How long the loop sleeps at most; a stop request wakes it sooner.
constexpr int kPollMs = 20;
constexpr int kRetryStepMs = 10;
constexpr int kMaxRedirects = 10;

std::string positionText(std::int64_t from, std::int64_t to) {
    return std::to_string(from) + "-" + (to < 0 ? std::string() : std::to_string(to - 1));
}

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

void DownloadJob::startRequest(Link& link, const WebAddress& target, Start kind) {
    Attempt& attempt = link.attempt;
    const WebAddress previous = attempt.address;
    const int redirects = kind == Start::Redirect ? attempt.redirects : 0;
    attempt = Attempt{};
    attempt.address = target;
    attempt.redirects = redirects;
    attempt.learning = !m_planned;

    std::int64_t to = -1;
    if (!attempt.learning) {
        const PiecePlanner::Piece& piece = m_plan.piece(link.piece);
        attempt.from = piece.position;
        if (m_unsized) {
            attempt.ranged = attempt.from > 0;
        } else {
            to = piece.end;
            attempt.ranged = attempt.from > 0 || to < m_total;
        }
        m_plan.noteRequest(link.piece, attempt.ranged ? to : (m_unsized ? -1 : m_total),
                           Clock::now());
        attempt.newAfter = attempt.from;
    } else {
        attempt.newAfter = m_unsizedReached;
        // Asking for "0-" on the first request tells whether the server splits the file.
        attempt.ranged = m_request.connectionCount > 1;
    }
    attempt.referer = refererFor(kind == Start::Redirect ? previous : target, target);

    HttpRequest request;
    request.url = target.requestUrl();
    request.ranged = attempt.ranged;
    request.from = attempt.from;
    request.to = to;
    request.ifRange = attempt.ranged && !attempt.learning ? m_validator : std::string();
    request.referer = attempt.referer;
    link.http->prepare(request);
    link.state = LinkState::Running;
    curl_multi_add_handle(m_multi, link.http->handle());

    const std::int32_t id = link.http->id();
    if (kind == Start::Attempt) {
        m_events.raise(DownloadEvent::ConnectionStarted, id);
        m_events.message(id, MessageLevel::Progress, "Connecting to " + target.displayUrl());
    }
    m_events.message(id, MessageLevel::RequestSent,
                     attempt.ranged ? "GET " + target.displayUrl() + " bytes " +
                                          positionText(attempt.from, to)
                                    : "GET " + target.displayUrl());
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

void DownloadJob::onTransferDone(Link& link, int result) {
    endTransfer(link);
    if (m_failed)
        return;
    Attempt& attempt = link.attempt;
    switch (attempt.abort) {
    case Abort::Superseded:
        link.piece = -1;
        return;
    case Abort::Stopped:
        return;
    case Abort::Fatal:
        failTask(attempt.abortText);
        return;
    case Abort::Retire:
        retire(link, attempt.abortText, true);
        return;
    case Abort::Restart:
        restartFresh(link, attempt.abortText);
        return;
    case Abort::Retry:
        onAttemptFailed(link, attempt.abortText);
        return;
    case Abort::PartReached:
        onPieceDone(link);
        return;
    case Abort::None:
        break;
    }

    if (result != CURLE_OK) {
        const std::string reason = transferErrorText(result, link.http->errorDetail());
        if (judgeTransferError(result) == Verdict::Fatal)
            failTask(reason + " (" + attempt.address.displayUrl() + ")");
        else
            onAttemptFailed(link, reason);
        return;
    }
    if (!attempt.redirectTo.empty()) {
        followRedirect(link);
        return;
    }
    if (!attempt.accepted) {
        onAttemptFailed(link, "the server sent no usable answer");
        return;
    }
    const PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    if (m_unsized) {
        // Without a size, a clean end of the answer is the end of the file, unless the answer
        // was a part of a known whole that is not through yet.
        if (attempt.answerTotal >= 0 && piece.position < attempt.answerTotal) {
            startRequest(link, m_fileAddress, Start::Continuation);
            return;
        }
        m_plan.closeUnsized(link.piece);
        m_total = m_plan.piece(link.piece).end;
        onPieceDone(link);
        return;
    }
    if (piece.done()) {
        onPieceDone(link);
    } else if (attempt.answerEnd >= 0 && piece.position >= attempt.answerEnd) {
        // The server sent a shorter part than asked for, as it said it would: ask for the
        // rest, which costs no retry.
        startRequest(link, m_fileAddress, Start::Continuation);
    } else {
        onAttemptFailed(link, "the answer ended before its part was complete");
    }
}

void DownloadJob::followRedirect(Link& link) {
    Attempt& attempt = link.attempt;
    if (++attempt.redirects > kMaxRedirects) {
        failTask("too many redirects from " + m_request.address.displayUrl());
        return;
    }
    std::optional<WebAddress> target = attempt.address.resolve(attempt.redirectTo);
    if (!target) {
        failTask("the server redirects to an address that cannot be fetched (from " +
                 attempt.address.displayUrl() + ")");
        return;
    }
    // Credentials given for one host are not handed to another.
    if (target->host() != attempt.address.host())
        target = target->withoutCredentials();
    m_events.message(link.http->id(), MessageLevel::Progress,
                     "Redirected to " + target->displayUrl());
    startRequest(link, *target, Start::Redirect);
}

void DownloadJob::onAttemptFailed(Link& link, const std::string& reason) {
    const std::int32_t id = link.http->id();
    m_events.raise(DownloadEvent::ConnectionFailed, id, link.reached);
    // Only attempts that brought nothing count against the retries, one after another: a
    // long download over a line that drops now and then goes on.
    if (!link.attempt.progressed)
        ++link.failuresInRow;
    if (m_unsized && !m_acceptsRanges && link.piece >= 0 &&
        m_plan.piece(link.piece).position > 0) {
        // Without ranges a file of unknown size can only be fetched again from its start.
        m_planned = false;
        m_file.cutTo(0);
        m_progress->setDoneLength(0);
        link.piece = -1;
    }
    if (link.failuresInRow > m_request.options.retryCount) {
        if (canRetire(link)) {
            retire(link, reason + "; giving up", false);
            return;
        }
        m_events.message(id, MessageLevel::Error, "Connection failed: " + reason + "; giving up");
        failTask(reason);
        return;
    }
    const std::chrono::milliseconds wait = retryWait(link.attempt.retryAfter);
    m_events.message(id, MessageLevel::Error,
                     "Connection failed: " + reason + "; retry " +
                         std::to_string(link.failuresInRow) + " in " +
                         std::to_string(wait.count()) + " ms");
    link.state = LinkState::Waiting;
    link.retryAt = Clock::now() + wait;
}

void DownloadJob::onPieceDone(Link& link) {
    link.piece = -1;
    link.state = LinkState::Parked;
    // The loop hands out the next part, or ends every connection once all is done.
}

void DownloadJob::retire(Link& link, const std::string& reason, bool announce) {
    const std::int32_t id = link.http->id();
    if (link.piece >= 0)
        m_plan.release(link.piece);
    link.piece = -1;
    link.state = LinkState::Retired;
    if (announce)
        m_events.raise(DownloadEvent::ConnectionFailed, id, link.reached);
    m_events.message(id, MessageLevel::Error,
                     "Connection " + std::to_string(id) + " stops: " + reason);
    if (!anyLinkLive())
        failTask(reason);
}

void DownloadJob::restartFresh(Link& link, const std::string& reason) {
    m_events.message(link.http->id(), MessageLevel::Progress,
                     reason + "; fetching it again from the start");
    supersedeOthers(link, false);
    m_unsizedReached = 0;
    m_planned = false;
    m_file.cutTo(0);
    m_progress->setDoneLength(0);
    link.piece = -1;
    startRequest(link, m_request.address, Start::Continuation);
}

void DownloadJob::checkSilence(Link& link, Clock::time_point now) {
    // Before the first byte the connection may still be connecting (bounded by libcurl's
    // connect timeout); the request itself is one small write that never waits long.
    const int limit = link.http->receivedAnything()
                          ? m_request.receiveTimeout
                          : m_request.connectTimeout + m_request.receiveTimeout;
    if (now - link.http->lastActivity() <= std::chrono::milliseconds(std::max(limit, 1)))
        return;
    endTransfer(link);
    if (!m_failed)
        onAttemptFailed(link, "no data for " + std::to_string(m_request.receiveTimeout) + " ms");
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

std::string DownloadJob::refererFor(const WebAddress& from, const WebAddress& target) const {
    // As browsers do: a request that leaves https for http carries no Referer in clear.
    if (!target.isHttps() && (from.isHttps() || isHttpsText(m_request.referer)))
        return {};
    return m_request.referer;
}

std::chrono::milliseconds DownloadJob::retryWait(
    const std::optional<std::chrono::seconds>& wish) const {
    const int steps = std::max(m_request.options.retryWait / kRetryStepMs, 1);
    const std::chrono::milliseconds wait(steps * kRetryStepMs);
    if (!wish)
        return wait;
    // The server's wish is honoured within the time a silent connection is given.
    return std::clamp<std::chrono::milliseconds>(
        *wish, wait, std::max(wait, std::chrono::milliseconds(m_request.receiveTimeout)));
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
    // The object must be free again before the caller hears of the end.
    m_slot->detach(m_progress.get());
    m_events.raise(DownloadEvent::TaskEnded, 0, value);
}

} // namespace tarnis

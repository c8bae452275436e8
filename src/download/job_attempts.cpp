#include "download/download_job.h"

#include "download/status_texts.h"

#include <algorithm>
#include <curl/curl.h>

namespace tarnis {
namespace {

constexpr int kRetryStepMs = 10;
constexpr int kMaxRedirects = 10;

std::string positionText(std::int64_t from, std::int64_t to) {
    return std::to_string(from) + "-" + (to < 0 ? std::string() : std::to_string(to - 1));
}

} // namespace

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
                     attempt.ranged
                         ? "GET " + target.displayUrl() + " bytes " + positionText(attempt.from, to)
                         : "GET " + target.displayUrl());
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
    if (!attempt.loginAsked.empty()) {
        // A 401 without a page, which libcurl did not answer again.
        failTask(loginRefusedText(attempt.loginAsked));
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
    if (m_unsized && !m_acceptsRanges && link.piece >= 0 && m_plan.piece(link.piece).position > 0) {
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
    std::string retries;
    if (link.failuresInRow > 0)
        retries = " (" + std::to_string(link.failuresInRow) + " of " +
                  std::to_string(m_request.options.retryCount) + " retries used)";
    m_events.message(id, MessageLevel::Error,
                     "Connection failed: " + reason + "; trying again in " +
                         std::to_string(wait.count()) + " ms" + retries);
    link.state = LinkState::Waiting;
    link.retryAt = Clock::now() + wait;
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

std::string DownloadJob::refererFor(const WebAddress& from, const WebAddress& target) const {
    // As browsers do: a request that leaves https for http carries no Referer in clear.
    if (!target.isHttps() && (from.isHttps() || isHttpsText(m_request.referer)))
        return {};
    return m_request.referer;
}

std::chrono::milliseconds
DownloadJob::retryWait(const std::optional<std::chrono::seconds>& wish) const {
    const int steps = std::max(m_request.options.retryWait / kRetryStepMs, 1);
    const std::chrono::milliseconds wait(steps * kRetryStepMs);
    if (!wish)
        return wait;
    // The server's wish is honoured within the time a silent connection is given.
    return std::clamp<std::chrono::milliseconds>(
        *wish, wait, std::max(wait, std::chrono::milliseconds(m_request.receiveTimeout)));
}

} // namespace tarnis

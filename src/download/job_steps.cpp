#include "download/download_job.h"

#include "download/status_texts.h"

#include <algorithm>
#include <curl/curl.h>

namespace tarnis {
namespace {

constexpr int kRetryStepMs = 10;
constexpr int kMaxRedirects = 10;
// The first wait after a server answered with an error; each further one doubles.
constexpr auto kFirstServerErrorWait = std::chrono::seconds(1);

} // namespace

void DownloadJob::onTransferDone(Link& link, int result) {
    endTransfer(link);
    if (m_failed)
        return;
    take(link, stepAfter(link, result));
}

DownloadJob::NextStep DownloadJob::stepAfter(const Link& link, int result) const {
    const Attempt& attempt = link.attempt;
    if (attempt.decided)
        return *attempt.decided;
    NextStep step;
    if (result != CURLE_OK) {
        step.reason = transferErrorText(result, link.http->errorDetail());
        // A kept connection the server has closed, or one still holding bytes of an earlier
        // answer, fails before any answer of its own: that says nothing about this request.
        if (!attempt.afresh && !link.http->answerStarted() && link.http->reusedConnection())
            step.kind = NextStep::Kind::AskAfresh;
        else if (judgeTransferError(result) == Verdict::Fatal)
            step = NextStep(NextStep::Kind::FailTask,
                            step.reason + " (" + attempt.address.displayUrl() + ")");
        else
            step.kind = NextStep::Kind::Retry;
        return step;
    }
    if (!attempt.loginAsked.empty()) // a 401 without a page, which libcurl did not answer again
        return NextStep(NextStep::Kind::FailTask, loginRefusedText(attempt.loginAsked));
    if (!attempt.redirectTo.empty())
        return NextStep(NextStep::Kind::FollowRedirect);
    if (!attempt.accepted)
        return NextStep(NextStep::Kind::Retry, "the server sent no usable answer");
    const PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    if (piece.done())
        return NextStep(NextStep::Kind::TakeNextPart);
    // Only a whole answer that runs to its end without a size ends the file; a part of a
    // file whose size nobody stated does not.
    if (attempt.answerEnd < 0)
        return NextStep(NextStep::Kind::EndFile);
    // The server sent a shorter part than asked for, as it said it would: ask for the rest.
    if (piece.position >= attempt.answerEnd)
        return NextStep(NextStep::Kind::AskForRest);
    return NextStep(NextStep::Kind::Retry, "the answer ended before its part was complete");
}

void DownloadJob::take(Link& link, const NextStep& step) {
    using Kind = NextStep::Kind;
    const std::int32_t id = link.http->id();
    switch (step.kind) {
    case Kind::None:
        return;
    case Kind::TakeNextPart:
        // The loop hands out the next part, or ends every connection once all is done.
        link.piece = -1;
        moveTo(link, LinkState::Parked);
        return;
    case Kind::AskForRest:
        startRequest(link, m_remote.address, Start::Continuation);
        return;
    case Kind::EndFile:
        m_plan.closeUnsized(link.piece);
        m_remote.total = m_plan.piece(link.piece).end;
        link.piece = -1;
        moveTo(link, LinkState::Parked);
        return;
    case Kind::FollowRedirect:
        followRedirect(link);
        return;
    case Kind::AskAfresh:
        m_events.message(id, MessageLevel::Progress,
                         "The kept connection failed (" + step.reason +
                             "); asking again on a new one");
        startRequest(link, link.attempt.address, Start::Afresh);
        return;
    case Kind::Retry:
        retry(link, step);
        return;
    case Kind::Retire:
        m_events.raise(DownloadEvent::ConnectionFailed, id, link.reached);
        retire(link, step.reason);
        return;
    case Kind::Restart:
        restartFile(link, step.reason);
        return;
    case Kind::EndWhole:
        endWhole(link, step.size);
        return;
    case Kind::FailTask:
        failTask(step.reason);
        return;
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

void DownloadJob::retry(Link& link, const NextStep& step) {
    const std::int32_t id = link.http->id();
    m_events.raise(DownloadEvent::ConnectionFailed, id, link.reached);
    // Only attempts that brought nothing new count against the retries, one after another:
    // a long download over a line that drops now and then goes on.
    if (!link.attempt.progressed)
        ++link.failuresInRow;
    link.serverErrorsInRow = step.serverError ? link.serverErrorsInRow + 1 : 0;
    if (!m_remote.sized() && !m_remote.acceptsRanges && link.piece >= 0 &&
        m_plan.piece(link.piece).position > 0) {
        // Without ranges a file of unknown size can only be fetched again from its start.
        m_planned = false;
        m_file.reserveAgain(0);
        m_progress->setDoneLength(0);
        link.piece = -1;
    }
    if (link.failuresInRow > m_request.options.retryCount) {
        if (canRetire(link)) {
            retire(link, step.reason + "; giving up");
            return;
        }
        m_events.message(id, MessageLevel::Error,
                         "Connection failed: " + step.reason + "; giving up");
        failTask(step.reason);
        return;
    }
    const std::chrono::milliseconds wait = retryWait(link, step);
    std::string retries;
    if (link.failuresInRow > 0)
        retries = " (" + std::to_string(link.failuresInRow) + " of " +
                  std::to_string(m_request.options.retryCount) + " retries used)";
    m_events.message(id, MessageLevel::Error,
                     "Connection failed: " + step.reason + "; trying again in " +
                         std::to_string(wait.count()) + " ms" + retries);
    link.retryAt = Clock::now() + wait;
    moveTo(link, LinkState::Waiting);
}

void DownloadJob::retire(Link& link, const std::string& reason) {
    const std::int32_t id = link.http->id();
    if (link.piece >= 0)
        m_plan.release(link.piece);
    link.piece = -1;
    moveTo(link, LinkState::Retired);
    m_events.message(id, MessageLevel::Error,
                     "Connection " + std::to_string(id) + " stops: " + reason);
    if (!anyLinkLive())
        failTask(reason);
}

void DownloadJob::restartFile(Link& link, const std::string& reason) {
    if (!m_remote.restart()) {
        // What is on disk stays cut to what is true; a server that changes the file on
        // every answer is not asked again and again.
        failTask(reason + ", again after " + std::to_string(RemoteFile::kMaxRestarts) +
                 " fresh starts");
        return;
    }
    m_events.message(link.http->id(), MessageLevel::Progress,
                     reason + "; fetching it again from the start");
    supersedeOthers(link);
    m_unsizedReached = 0;
    m_planned = false;
    m_file.reserveAgain(0);
    m_progress->setDoneLength(0);
    link.piece = -1;
    startRequest(link, m_request.address, Start::Continuation);
}

void DownloadJob::endWhole(Link& link, std::int64_t size) {
    // Every byte before the end may still be on its way on another connection; none may
    // lie past it.
    if (!m_plan.endAt(size)) {
        restartFile(link, "the file changed on the server");
        return;
    }
    m_remote.total = size;
    m_events.message(link.http->id(), MessageLevel::Progress,
                     "The server says the file ends at " + std::to_string(size) + " bytes");
    link.piece = -1;
    moveTo(link, LinkState::Parked);
}

void DownloadJob::supersedeOthers(const Link& keeper) {
    // What they hold belongs to the file's old version.
    m_file.discardPending();
    for (const auto& link : m_links) {
        if (link.get() == &keeper || link->state == LinkState::Retired ||
            link->state == LinkState::Finished)
            continue;
        link->piece = -1;
        moveTo(*link, LinkState::Idle);
    }
}

std::chrono::milliseconds DownloadJob::retryWait(const Link& link, const NextStep& step) const {
    using std::chrono::milliseconds;
    const int steps = std::max(m_request.options.retryWait / kRetryStepMs, 1);
    const milliseconds designed(steps * kRetryStepMs);
    // The server's wish, and a wait that grows while it keeps answering with errors, are
    // honoured within the time a silent connection is given.
    const milliseconds longest = std::max(designed, milliseconds(m_request.receiveTimeout));
    std::optional<std::chrono::seconds> wish = step.retryAfter;
    if (!wish && step.serverError) {
        const int doublings = std::clamp(link.serverErrorsInRow - 1, 0, 30);
        wish = kFirstServerErrorWait * (std::int64_t{1} << doublings);
    }
    if (!wish)
        return designed;
    if (*wish >= std::chrono::duration_cast<std::chrono::seconds>(longest))
        return longest;
    return std::clamp<milliseconds>(*wish, designed, longest);
}

} // namespace tarnis

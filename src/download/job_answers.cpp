#include "download/download_job.h"

#include "download/file_naming.h"
#include "download/status_texts.h"

#include <algorithm>
#include <ctime>

namespace tarnis {
namespace {

// One 401 per login libcurl may answer (Basic, Digest) is let through in a request. A server
// that asks once more has refused the credentials; libcurl alone would go on answering a
// Digest nonce called stale again and again.
constexpr int kMaxLoginsAnswered = 2;

} // namespace

AnswerHead DownloadJob::headOf(const HttpConnection& connection) const {
    AnswerHead head;
    head.status = connection.responseCode();
    head.contentRange = connection.header("content-range");
    head.contentLength = connection.contentLength();
    head.validators.etag = connection.header("etag");
    head.validators.lastModified = connection.header("last-modified");
    head.validators.date = connection.header("date");
    head.acceptsRanges = connection.header("accept-ranges") == "bytes";
    head.retryAfter = connection.header("retry-after");
    return head;
}

bool DownloadJob::decide(Link& link, NextStep step) {
    link.attempt.decided = std::move(step);
    return false; // ends the transfer; the step is taken once it is over
}

bool DownloadJob::answerLogin(Link& link, const std::string& statusText) {
    Attempt& attempt = link.attempt;
    if (!attempt.address.hasCredentials())
        return decide(
            link, NextStep(NextStep::Kind::FailTask,
                           "the server asks for a user name and password (" + statusText + ")"));
    if (!link.http->offersAnsweredLogin())
        return decide(link,
                      NextStep(NextStep::Kind::FailTask,
                               "the server asks for a kind of login this program cannot answer (" +
                                   statusText + ")"));
    if (attempt.loginsAnswered >= kMaxLoginsAnswered)
        return decide(link, NextStep(NextStep::Kind::FailTask, loginRefusedText(statusText)));
    // libcurl sends the request again with the credentials within this transfer, and this
    // answer's page never reaches onBody. When libcurl gives up instead (it answered this
    // login before and the credentials were refused), the page does arrive, or the transfer
    // ends: either ends the task.
    ++attempt.loginsAnswered;
    attempt.loginAsked = statusText;
    m_events.message(link.http->id(), MessageLevel::Progress,
                     "The server asks for a login; answering with the address's user name");
    return true;
}

bool DownloadJob::onResponseHeaders(HttpConnection& connection) {
    Link& link = linkOf(connection);
    Attempt& attempt = link.attempt;
    if (attempt.decided)
        return false;
    const long status = connection.responseCode();
    if (status < 200)
        return true; // an interim answer; the real one follows
    // A login libcurl was answering is settled by whatever answer comes next.
    attempt.loginAsked.clear();
    if (status >= 300 && status < 400) {
        attempt.redirectTo = connection.header("location");
        if (!attempt.redirectTo.empty())
            return true; // followed once this answer is over
    }
    const std::string statusText =
        httpStatusText(status, connection.reasonPhrase(), attempt.address.displayUrl());
    m_events.message(connection.id(), MessageLevel::ServerResponse, statusText);
    if (status == 401)
        return answerLogin(link, statusText);

    AnswerRequest request;
    request.learning = attempt.learning;
    request.from = attempt.from;
    request.ranged = attempt.ranged;
    request.othersCanTakeOver = canRetire(link);
    request.file = m_remote;
    const AnswerHead head = headOf(connection);
    const AnswerJudgement judgement = judgeAnswer(request, head, std::time(nullptr));
    if (judgement.verdict == Verdict::Accept)
        return attempt.learning ? learnFile(link, judgement) : acceptPart(link, judgement);

    NextStep step;
    step.reason = status == 200 || status == 206 ? judgement.reason
                                                 : judgement.reason + " (" + statusText + ")";
    switch (judgement.verdict) {
    case Verdict::Retry:
        step.kind = NextStep::Kind::Retry;
        step.serverError = judgement.serverError;
        step.retryAfter = judgement.retryAfter;
        break;
    case Verdict::Retire:
        step.kind = NextStep::Kind::Retire;
        break;
    case Verdict::Restart:
        step.kind = NextStep::Kind::Restart;
        break;
    case Verdict::Whole:
        step.kind = NextStep::Kind::EndWhole;
        step.size = judgement.wholeSize;
        break;
    case Verdict::Accept:
    case Verdict::Fatal:
        step.kind = NextStep::Kind::FailTask;
        break;
    }
    return decide(link, std::move(step));
}

bool DownloadJob::learnFile(Link& link, const AnswerJudgement& judgement) {
    Attempt& attempt = link.attempt;
    const std::int32_t id = link.http->id();
    m_remote.learn(attempt.address, judgement.total, judgement.acceptsRanges, judgement.validators);
    const std::int64_t size = std::max<std::int64_t>(judgement.total, 0);

    if (!m_file.isMade()) {
        m_events.raise(DownloadEvent::SegmentStarted, id, 0, size);
        link.segmentAnnounced = true;
        if (!makeFile(link, size))
            return false;
        m_sentReferer = attempt.referer;
    } else {
        // The same file, started again: nothing of the old version may stay in it.
        if (!m_file.reserveAgain(size)) {
            return decide(link, NextStep(NextStep::Kind::FailTask, m_file.error()));
        }
        m_progress->setDoneLength(0);
        // A new size is shown and counted like the first one.
        if (size != m_announcedTotal) {
            m_announcedTotal = size;
            m_events.raise(DownloadEvent::TotalSize, id, size);
        }
    }

    if (!m_remote.sized()) {
        m_plan.planUnsized(id);
    } else {
        int parts = 1;
        if (judgement.splittable && m_request.connectionCount > 1)
            parts = static_cast<int>(std::clamp<std::int64_t>(size / PieceLimits{}.minimumPart, 1,
                                                              m_request.connectionCount));
        m_plan.plan(size, parts, id);
        // Part i goes to connection i. They start from the task's loop: libcurl takes no new
        // transfer from inside one of its callbacks.
        while (static_cast<int>(m_links.size()) < parts)
            addLink();
        for (const auto& other : m_links) {
            if (other.get() != &link && other->state == LinkState::Idle && other->piece < 0) {
                if (const std::optional<int> part = m_plan.take(other->http->id(), Clock::now()))
                    other->piece = *part;
            }
        }
    }
    link.piece = 0;
    m_plan.noteRequest(0, judgement.end, Clock::now());
    m_planned = true;
    attempt.accepted = true;
    attempt.skip = 0;
    attempt.answerEnd = judgement.end;
    return true;
}

bool DownloadJob::acceptPart(Link& link, const AnswerJudgement& judgement) {
    Attempt& attempt = link.attempt;
    PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    m_remote.confirm(judgement.validators);
    if (!m_remote.sized() && judgement.total >= 0) {
        // An answer states the size at last: the file ends there.
        if (!m_plan.endAt(judgement.total)) {
            return decide(link,
                          NextStep(NextStep::Kind::Restart, "the file changed on the server"));
        }
        m_remote.total = judgement.total;
    }
    if (!m_remote.sized() && judgement.first < piece.position) {
        // A whole answer of a file without a size is written again from its start, never
        // spliced onto what an earlier answer left.
        piece.position = piece.durable = judgement.first;
        m_file.noteKeptBytes(m_plan.contiguousDurable());
        m_progress->setDoneLength(judgement.first);
    }
    if (!link.segmentAnnounced) {
        m_events.raise(DownloadEvent::SegmentStarted, link.http->id(), piece.position,
                       m_remote.sized() ? piece.end : 0);
        link.segmentAnnounced = true;
    }
    attempt.accepted = true;
    attempt.skip = std::max<std::int64_t>(piece.position - judgement.first, 0);
    attempt.answerEnd = judgement.end;
    if (judgement.end >= 0 && (piece.requestEnd < 0 || judgement.end < piece.requestEnd))
        piece.requestEnd = judgement.end;
    return true;
}

bool DownloadJob::makeFile(Link& link, std::int64_t size) {
    const std::int32_t id = link.http->id();
    const std::string name = m_request.fixedName.empty()
                                 ? chooseDownloadName(link.http->header("content-disposition"),
                                                      m_remote.address.lastPathSegment())
                                 : m_request.fixedName;
    const auto askWhenTaken = [this, id, size](std::int64_t existing) {
        const std::int32_t answer = m_events.raise(DownloadEvent::FileExists, id, existing, size);
        // The caller may have taken its time: a task stopped meanwhile creates nothing.
        return m_progress->stopRequested() ? static_cast<std::int32_t>(FileExistsAnswer::EndTask)
                                           : answer;
    };
    const TargetFile::Creation creation = m_file.create(name, size, askWhenTaken);
    if (creation != TargetFile::Creation::Made) {
        NextStep step;
        if (creation == TargetFile::Creation::Failed || !m_progress->stopRequested()) {
            step.kind = NextStep::Kind::FailTask;
            step.reason = m_file.error();
        }
        return decide(link, std::move(step));
    }
    m_progress->setLocalPath(m_file.pathGbk());
    m_events.message(id, MessageLevel::Progress,
                     (m_remote.sized() ? "Saving " + std::to_string(size) + " bytes as "
                                       : std::string("Saving a file of unannounced size as ")) +
                         m_request.folder + name);
    m_announcedTotal = size;
    m_events.raise(DownloadEvent::TotalSize, id, size);
    return true;
}

bool DownloadJob::onBody(HttpConnection& connection, const char* data, std::size_t size) {
    Link& link = linkOf(connection);
    Attempt& attempt = link.attempt;
    if (attempt.decided)
        return false;
    if (!attempt.loginAsked.empty())
        return decide(link,
                      NextStep(NextStep::Kind::FailTask, loginRefusedText(attempt.loginAsked)));
    if (!attempt.redirectTo.empty())
        return true; // a redirect's own page, not the file
    if (!attempt.accepted) {
        return decide(link,
                      NextStep(NextStep::Kind::Retry, "the answer carried no usable headers"));
    }
    if (attempt.skip > 0) {
        const auto skipped = static_cast<std::size_t>(std::min<std::int64_t>(attempt.skip, size));
        attempt.skip -= static_cast<std::int64_t>(skipped);
        data += skipped;
        size -= skipped;
    }
    const std::int32_t id = connection.id();
    while (size > 0) {
        PiecePlanner::Piece& piece = m_plan.piece(link.piece);
        if (piece.done()) {
            // A request still streaming past the part goes on into a free part behind it;
            // bytes another connection holds, or past the file's end, are never written.
            const bool streamsOn = piece.requestEnd < 0 || piece.requestEnd > piece.end;
            if (streamsOn && !anyLinkWantsWork(link) && m_plan.extend(link.piece))
                continue;
            return decide(link, NextStep(NextStep::Kind::TakeNextPart));
        }
        const auto taken =
            static_cast<std::size_t>(std::min<std::int64_t>(piece.remaining(), size));
        if (!m_file.write(id, data, taken, piece.position)) {
            return decide(link, NextStep(NextStep::Kind::FailTask, m_file.error()));
        }
        piece.position += static_cast<std::int64_t>(taken);
        const std::int64_t durable =
            piece.position - static_cast<std::int64_t>(m_file.pendingBytes(id));
        if (durable != piece.durable) {
            piece.durable = durable;
            m_file.noteKeptBytes(m_plan.contiguousDurable());
        }
        link.reached = piece.position;
        if (piece.position > attempt.newAfter) {
            attempt.progressed = true;
            link.failuresInRow = 0;
            link.serverErrorsInRow = 0;
        }
        if (!m_remote.sized())
            m_unsizedReached = std::max(m_unsizedReached, piece.position);
        m_progress->addReceived(static_cast<std::int64_t>(taken));
        m_events.raise(DownloadEvent::DataReceived, id, static_cast<std::int64_t>(taken));
        data += taken;
        size -= taken;
    }
    return true;
}

} // namespace tarnis

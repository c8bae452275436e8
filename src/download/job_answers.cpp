#include "download/download_job.h"

#include "download/file_naming.h"
#include "download/status_texts.h"
#include "platform/gbk_text.h"

#include <algorithm>
#include <ctime>
#include <curl/curl.h>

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
    // Weak ETags may not guard a range request.
    const std::string etag = connection.header("etag");
    head.validator =
        !etag.empty() && !etag.starts_with("W/") ? etag : connection.header("last-modified");
    head.acceptsRanges = connection.header("accept-ranges") == "bytes";
    head.retryAfter = connection.header("retry-after");
    return head;
}

bool DownloadJob::onResponseHeaders(HttpConnection& connection) {
    Link& link = linkOf(connection);
    Attempt& attempt = link.attempt;
    if (attempt.abort != Abort::None)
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
    request.total = m_total;
    request.validator = m_validator;
    request.othersCanTakeOver = canRetire(link);
    const AnswerHead head = headOf(connection);
    const AnswerJudgement judgement = judgeAnswer(request, head, std::time(nullptr));
    attempt.retryAfter = judgement.retryAfter;
    return judgeResponse(link, judgement, head);
}

bool DownloadJob::answerLogin(Link& link, const std::string& statusText) {
    Attempt& attempt = link.attempt;
    if (!attempt.address.hasCredentials())
        return reject(link, Abort::Fatal,
                      "the server asks for a user name and password (" + statusText + ")");
    if (!link.http->offersAnsweredLogin())
        return reject(link, Abort::Fatal,
                      "the server asks for a kind of login this program cannot answer (" +
                          statusText + ")");
    if (attempt.loginsAnswered >= kMaxLoginsAnswered)
        return reject(link, Abort::Fatal, loginRefusedText(statusText));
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

bool DownloadJob::judgeResponse(Link& link, const AnswerJudgement& judgement,
                                const AnswerHead& head) {
    Attempt& attempt = link.attempt;
    const std::string statusText = head.status == 200 || head.status == 206
                                       ? judgement.reason
                                       : judgement.reason + " (" +
                                             httpStatusText(head.status, link.http->reasonPhrase(),
                                                            attempt.address.displayUrl()) +
                                             ")";
    switch (judgement.verdict) {
    case Verdict::Accept:
        if (attempt.learning) {
            m_acceptsRanges = head.acceptsRanges || judgement.splittable;
            return learnFile(link, judgement);
        }
        return acceptPart(link, judgement);
    case Verdict::Retry:
        return reject(link, Abort::Retry, statusText);
    case Verdict::Retire:
        return reject(link, Abort::Retire, statusText);
    case Verdict::Restart:
        if (!judgement.takeAnswer)
            return reject(link, Abort::Restart, statusText);
        // The answer is the whole new file: take it as it arrives.
        m_events.message(link.http->id(), MessageLevel::Progress,
                         judgement.reason + "; fetching it again from the start");
        supersedeOthers(link, true);
        m_unsizedReached = 0;
        attempt.newAfter = 0;
        m_planned = false;
        attempt.learning = true;
        m_acceptsRanges = head.acceptsRanges;
        return learnFile(link, judgement);
    case Verdict::Fatal:
        break;
    }
    return reject(link, Abort::Fatal, statusText);
}

bool DownloadJob::learnFile(Link& link, const AnswerJudgement& judgement) {
    Attempt& attempt = link.attempt;
    const std::int32_t id = link.http->id();
    m_fileAddress = attempt.address;
    m_validator = judgement.validator;
    m_total = judgement.total;
    m_unsized = judgement.total < 0;
    const std::int64_t size = std::max<std::int64_t>(judgement.total, 0);

    if (!m_fileCreated) {
        m_events.raise(DownloadEvent::SegmentStarted, id, 0, size);
        link.segmentAnnounced = true;
        if (!prepareLocalFile(link, judgement.total))
            return false;
        m_fileCreated = true;
        m_sentReferer = attempt.referer;
    } else {
        // The same file, started again: nothing of the old version may stay in it.
        if (!m_file.allocate(size))
            return reject(link, Abort::Fatal, m_file.error());
        m_progress->setDoneLength(0);
    }

    if (m_unsized) {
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
    attempt.answerTotal = judgement.total;
    return true;
}

bool DownloadJob::acceptPart(Link& link, const AnswerJudgement& judgement) {
    Attempt& attempt = link.attempt;
    PiecePlanner::Piece& piece = m_plan.piece(link.piece);
    if (!link.segmentAnnounced) {
        m_events.raise(DownloadEvent::SegmentStarted, link.http->id(), piece.position,
                       m_unsized ? 0 : piece.end);
        link.segmentAnnounced = true;
    }
    attempt.accepted = true;
    attempt.skip = std::max<std::int64_t>(attempt.from - judgement.first, 0);
    attempt.answerEnd = judgement.end;
    attempt.answerTotal = judgement.total;
    if (judgement.end >= 0 && (piece.requestEnd < 0 || judgement.end < piece.requestEnd))
        piece.requestEnd = judgement.end;
    return true;
}

bool DownloadJob::prepareLocalFile(Link& link, std::int64_t total) {
    const std::int32_t id = link.http->id();
    const std::int64_t size = std::max<std::int64_t>(total, 0);
    m_folder = std::make_unique<LocalFolder>(m_request.folder);
    if (!m_folder->isOpen())
        return reject(link, Abort::Fatal, "the target folder cannot be opened");

    std::string name = m_request.fixedName.empty()
                           ? chooseDownloadName(link.http->header("content-disposition"),
                                                m_fileAddress.lastPathSegment())
                           : m_request.fixedName;
    if (name.empty() || name == "." || name == "..")
        return reject(link, Abort::Fatal, "the file name is not usable");

    LocalFile::OpenResult opened = m_file.createNew(*m_folder, name);
    if (opened == LocalFile::OpenResult::NameTaken) {
        const std::int64_t existing = m_folder->entrySize(name).value_or(0);
        const std::int32_t answer = m_events.raise(DownloadEvent::FileExists, id, existing, size);
        // The caller may have taken its time: a task stopped meanwhile creates nothing.
        if (m_progress->stopRequested())
            return reject(link, Abort::Stopped, "stopped");
        if (answer == static_cast<std::int32_t>(FileExistsAnswer::ChooseFreeName)) {
            for (int tries = 0; opened == LocalFile::OpenResult::NameTaken; ++tries) {
                const std::optional<std::string> next = nextNumberedName(name);
                if (!next || tries >= kMaxNumberedNameTries)
                    return reject(link, Abort::Fatal, "no free file name is left");
                name = *next;
                opened = m_file.createNew(*m_folder, name);
            }
        } else if (answer == static_cast<std::int32_t>(FileExistsAnswer::ReusePath)) {
            opened = m_file.openExisting(*m_folder, name);
        } else {
            return reject(link, Abort::Fatal, "a file of that name exists and is kept");
        }
    }
    if (opened != LocalFile::OpenResult::Opened)
        return reject(link, Abort::Fatal, m_file.error());
    if (!m_file.allocate(size)) {
        const std::string error = m_file.error();
        m_file.discardCreated(*m_folder);
        return reject(link, Abort::Fatal, error);
    }

    m_localPath = m_request.folderGbk + utf8ToGbk(name);
    m_progress->setLocalPath(m_localPath);
    m_events.message(id, MessageLevel::Progress,
                     (total >= 0 ? "Saving " + std::to_string(total) + " bytes as "
                                 : std::string("Saving a file of unannounced size as ")) +
                         m_request.folder + name);
    m_events.raise(DownloadEvent::TotalSize, id, size);
    return true;
}

void DownloadJob::supersedeOthers(const Link& keeper, bool insideCallback) {
    for (const auto& link : m_links) {
        if (link.get() == &keeper || link->state == LinkState::Retired ||
            link->state == LinkState::Finished)
            continue;
        // What they hold belongs to the file's old version.
        link->buffer->discard();
        link->piece = -1;
        if (link->state == LinkState::Running) {
            if (insideCallback) {
                link->attempt.abort = Abort::Superseded; // ends when libcurl next calls it
                continue;
            }
            curl_multi_remove_handle(m_multi, link->http->handle());
        }
        link->state = LinkState::Idle;
    }
}

bool DownloadJob::reject(Link& link, Abort kind, std::string reason) {
    link.attempt.abort = kind;
    link.attempt.abortText = std::move(reason);
    return false;
}

bool DownloadJob::onBody(HttpConnection& connection, const char* data, std::size_t size) {
    Link& link = linkOf(connection);
    Attempt& attempt = link.attempt;
    if (attempt.abort != Abort::None)
        return false;
    if (!attempt.loginAsked.empty())
        return reject(link, Abort::Fatal, loginRefusedText(attempt.loginAsked));
    if (!attempt.redirectTo.empty())
        return true; // a redirect's own page, not the file
    if (!attempt.accepted)
        return reject(link, Abort::Retry, "the answer carried no usable headers");
    if (attempt.skip > 0) {
        const auto skipped = static_cast<std::size_t>(std::min<std::int64_t>(attempt.skip, size));
        attempt.skip -= static_cast<std::int64_t>(skipped);
        data += skipped;
        size -= skipped;
    }
    while (size > 0) {
        PiecePlanner::Piece& piece = m_plan.piece(link.piece);
        if (piece.done()) {
            // A request still streaming past the part goes on into a free part behind it;
            // bytes another connection holds, or past the file's end, are never written.
            const bool streamsOn = piece.requestEnd < 0 || piece.requestEnd > piece.end;
            if (streamsOn && !anyLinkWantsWork(link) && m_plan.extend(link.piece))
                continue;
            link.attempt.abort = Abort::PartReached;
            return false;
        }
        const auto taken =
            static_cast<std::size_t>(std::min<std::int64_t>(piece.remaining(), size));
        if (!link.buffer->append(m_file, data, taken, piece.position))
            return reject(link, Abort::Fatal, m_file.error());
        piece.position += static_cast<std::int64_t>(taken);
        piece.durable = piece.position - static_cast<std::int64_t>(link.buffer->pendingBytes());
        link.reached = piece.position;
        if (piece.position > attempt.newAfter) {
            attempt.progressed = true;
            link.failuresInRow = 0;
        }
        if (m_unsized)
            m_unsizedReached = std::max(m_unsizedReached, piece.position);
        m_progress->addReceived(static_cast<std::int64_t>(taken));
        m_events.raise(DownloadEvent::DataReceived, connection.id(),
                       static_cast<std::int64_t>(taken));
        data += taken;
        size -= taken;
    }
    return true;
}

} // namespace tarnis

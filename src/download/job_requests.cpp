#include "download/download_job.h"

namespace tarnis {
namespace {

std::string positionText(std::int64_t from, std::int64_t to) {
    return std::to_string(from) + "-" + (to < 0 ? std::string() : std::to_string(to - 1));
}

} // namespace

void DownloadJob::startRequest(Link& link, WebAddress target, Start kind) {
    Attempt& attempt = link.attempt;
    const WebAddress previous = attempt.address;
    const bool sameRequest = kind == Start::Afresh;
    const int redirects = kind == Start::Redirect || sameRequest ? attempt.redirects : 0;
    const std::string referer =
        sameRequest ? attempt.referer
                    : refererFor(kind == Start::Redirect ? previous : target, target);
    attempt = Attempt{};
    attempt.address = target;
    attempt.redirects = redirects;
    attempt.referer = referer;
    attempt.afresh = sameRequest;
    attempt.learning = !m_planned;

    std::int64_t to = -1;
    if (!attempt.learning) {
        const PiecePlanner::Piece& piece = m_plan.piece(link.piece);
        attempt.from = piece.position;
        if (m_remote.sized()) {
            to = piece.end;
            attempt.ranged = attempt.from > 0 || to < m_remote.total;
        } else {
            attempt.ranged = attempt.from > 0;
        }
        m_plan.noteRequest(link.piece, attempt.ranged ? to : m_remote.total, Clock::now());
        attempt.newAfter = attempt.from;
    } else {
        attempt.newAfter = m_unsizedReached;
        // Asking for "0-" on the first request tells whether the server splits the file.
        attempt.ranged = m_request.connectionCount > 1;
    }

    HttpRequest request;
    request.url = attempt.address.requestUrl();
    request.ranged = attempt.ranged;
    request.from = attempt.from;
    request.to = to;
    request.ifRange =
        attempt.ranged && !attempt.learning ? ifRangeValue(m_remote.validators) : std::string();
    request.referer = attempt.referer;
    request.freshConnection = attempt.afresh;
    link.http->prepare(request);
    moveTo(link, LinkState::Running);

    const std::int32_t id = link.http->id();
    if (kind == Start::Attempt) {
        m_events.raise(DownloadEvent::ConnectionStarted, id);
        m_events.message(id, MessageLevel::Progress,
                         "Connecting to " + attempt.address.displayUrl());
    }
    m_events.message(id, MessageLevel::RequestSent,
                     attempt.ranged ? "GET " + attempt.address.displayUrl() + " bytes " +
                                          positionText(attempt.from, to)
                                    : "GET " + attempt.address.displayUrl());
}

std::string DownloadJob::refererFor(const WebAddress& from, const WebAddress& target) const {
    // As browsers do: a request that leaves https for http carries no Referer in clear.
    if (!target.isHttps() && (from.isHttps() || isHttpsText(m_request.referer)))
        return {};
    return m_request.referer;
}

} // namespace tarnis

#include "download/piece_planner.h"

#include <algorithm>

namespace tarnis {
namespace {

// Before this much of a request has passed, its speed says nothing yet.
constexpr auto kSpeedSample = std::chrono::milliseconds(100);

} // namespace

void PiecePlanner::plan(std::int64_t total, int parts, int firstOwner) {
    m_pieces.clear();
    parts = std::max(parts, 1);
    for (int i = 0; i < parts; ++i) {
        const std::int64_t start = total * i / parts;
        const std::int64_t end = total * (i + 1) / parts;
        Piece piece;
        piece.start = piece.position = piece.durable = piece.requestStartPosition = start;
        piece.end = end;
        piece.owner = i == 0 ? firstOwner : kNobody;
        m_pieces.push_back(piece);
    }
}

void PiecePlanner::planUnsized(int owner) {
    m_pieces.clear();
    Piece piece;
    piece.end = kOpenEnd;
    piece.owner = owner;
    m_pieces.push_back(piece);
}

void PiecePlanner::closeUnsized(int index) {
    Piece& closed = piece(index);
    closed.end = closed.position;
}

bool PiecePlanner::endAt(std::int64_t total) {
    if (std::any_of(m_pieces.begin(), m_pieces.end(),
                    [total](const Piece& p) { return p.position > std::max(p.start, total); }))
        return false;
    for (Piece& p : m_pieces) {
        p.end = std::min(p.end, total);
        p.start = std::min(p.start, p.end);
        p.position = std::clamp(p.position, p.start, p.end);
        p.durable = std::clamp(p.durable, p.start, p.end);
    }
    return true;
}

void PiecePlanner::noteRequest(int index, std::int64_t requestEnd, Clock::time_point now) {
    Piece& requested = piece(index);
    requested.requestEnd = requestEnd;
    requested.requestStartedAt = now;
    requested.requestStartPosition = requested.position;
}

std::optional<int> PiecePlanner::take(int worker, Clock::time_point now) {
    if (const std::optional<int> pooled = takePooled(worker))
        return pooled;
    return split(worker, now);
}

std::optional<int> PiecePlanner::takePooled(int worker) {
    int lowest = -1;
    for (int i = 0; i < pieceCount(); ++i) {
        const Piece& candidate = piece(i);
        if (candidate.owner == kNobody && !candidate.done() &&
            (lowest < 0 || candidate.start < piece(lowest).start))
            lowest = i;
    }
    if (lowest < 0)
        return std::nullopt;
    Piece& taken = piece(lowest);
    taken.owner = worker;
    taken.requestEnd = -1;
    return lowest;
}

std::optional<int> PiecePlanner::split(int worker, Clock::time_point now) {
    int largest = -1;
    for (int i = 0; i < pieceCount(); ++i) {
        const Piece& candidate = piece(i);
        if (candidate.owner != kNobody && candidate.end != kOpenEnd && !candidate.done() &&
            (largest < 0 || candidate.remaining() > piece(largest).remaining()))
            largest = i;
    }
    if (largest < 0 || piece(largest).remaining() < 2 * m_limits.minimumPart)
        return std::nullopt;

    const Piece& victim = piece(largest);
    const std::int64_t middle = victim.position + victim.remaining() / 2;
    std::int64_t at = -1;
    if (victim.requestEnd >= 0 &&
        victim.end - std::max(middle, victim.requestEnd) >= m_limits.minimumPart) {
        // The request in flight ends before the split: nothing is cut.
        at = std::max(middle, victim.requestEnd);
    } else {
        const auto elapsed = now - victim.requestStartedAt;
        const std::int64_t got = victim.position - victim.requestStartPosition;
        if (elapsed < kSpeedSample || got <= 0)
            return std::nullopt;
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        const std::int64_t msLeft = victim.remaining() * elapsedMs / got;
        if (msLeft < m_limits.worthCutting.count())
            return std::nullopt;
        at = middle;
    }

    Piece upper;
    upper.start = upper.position = upper.durable = upper.requestStartPosition = at;
    upper.end = victim.end;
    upper.owner = worker;
    piece(largest).end = at;
    m_pieces.push_back(upper);
    return pieceCount() - 1;
}

bool PiecePlanner::extend(int index) {
    for (int i = 0; i < pieceCount(); ++i) {
        Piece& next = piece(i);
        if (i != index && next.start == piece(index).end && next.owner == kNobody &&
            next.position == next.start && !next.done()) {
            piece(index).end = next.end;
            // Left in place as an empty part, so the indices connections hold stay valid.
            next.start = next.position = next.durable = next.end;
            return true;
        }
    }
    return false;
}

void PiecePlanner::release(int index) {
    Piece& released = piece(index);
    released.owner = kNobody;
    released.position = released.durable;
    released.requestEnd = -1;
}

bool PiecePlanner::allDone() const {
    return std::all_of(m_pieces.begin(), m_pieces.end(), [](const Piece& p) { return p.done(); });
}

bool PiecePlanner::anyPooled() const {
    return std::any_of(m_pieces.begin(), m_pieces.end(),
                       [](const Piece& p) { return p.owner == kNobody && !p.done(); });
}

std::int64_t PiecePlanner::contiguousDurable() const {
    std::vector<Piece> sorted = m_pieces;
    std::sort(sorted.begin(), sorted.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    std::int64_t reached = 0;
    for (const Piece& p : sorted) {
        if (p.start > reached)
            break;
        if (p.durable < p.end)
            return std::max(reached, p.durable);
        reached = std::max(reached, p.end);
    }
    return reached;
}

} // namespace tarnis

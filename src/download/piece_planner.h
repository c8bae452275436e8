#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tarnis {

struct PieceLimits {
    // A part is never split below this size: a new request costs more than it saves.
    std::int64_t minimumPart = 64 * 1024;
    // Splitting a part whose request is still streaming cuts that request and costs its
    // connection; worth it only when the request would take longer than this to finish.
    std::chrono::milliseconds worthCutting{250};
};

// This class holds the parts of the one file a task fetches: which connection holds which
// part, how far each part has got, and the pool of parts no connection holds. The parts always
// cover the file from 0 to its end without overlap. A connection that gives up hands its part
// back to the pool; a connection without a part takes one from the pool, or else the upper
// half of the part with most left, so the task only fails when no connection can go on.
class PiecePlanner {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kNobody = 0;
    // The end of a file whose size the server did not announce.
    static constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();

    struct Piece {
        std::int64_t start = 0;
        std::int64_t position = 0; // next byte to receive
        std::int64_t durable = 0;  // every byte before this one is on disk
        std::int64_t end = 0;      // one past the last byte of the part
        int owner = kNobody;
        // The request in flight for this part: where it ends (-1: at the end of the file),
        // and when and where it started, to judge how soon it will be through.
        std::int64_t requestEnd = -1;
        Clock::time_point requestStartedAt{};
        std::int64_t requestStartPosition = 0;

        bool done() const { return position >= end; }
        std::int64_t remaining() const { return end - position; }
    };

    PiecePlanner() = default;
    explicit PiecePlanner(PieceLimits limits) : m_limits(limits) {}

    // [0, total) in `parts` nearly equal parts: part 0 held by `firstOwner`, the rest pooled.
    void plan(std::int64_t total, int parts, int firstOwner);
    // One part without a known end, for a file the server sends without announcing its size.
    void planUnsized(int owner);
    // The answer of an unsized file ended cleanly: the file ends where its part has got.
    void closeUnsized(int piece);
    // The file turns out to end at `total`: parts are cut there, and those behind it are left
    // empty. False, with nothing changed, when a part has already got past it.
    bool endAt(std::int64_t total);

    int pieceCount() const { return static_cast<int>(m_pieces.size()); }
    Piece& piece(int index) { return m_pieces[static_cast<std::size_t>(index)]; }
    const Piece& piece(int index) const { return m_pieces[static_cast<std::size_t>(index)]; }

    // Notes a new request for a part; `requestEnd` -1 when it asks for everything after.
    void noteRequest(int index, std::int64_t requestEnd, Clock::time_point now);

    // A part for a connection that holds none: the pool's lowest first, else a split of the
    // part with most left, at the end of its request in flight when that leaves enough, or in
    // the middle when that request would take long. Nothing when no split is worth it.
    std::optional<int> take(int worker, Clock::time_point now);
    // Grows a part by the pooled, untouched part that follows it, so a request still streaming
    // past the part's end can simply go on. False when there is none.
    bool extend(int index);
    // The holder gives the part up; it returns to the pool from its last byte on disk.
    void release(int index);

    bool allDone() const;
    bool anyPooled() const;
    // Bytes from the start of the file that are all on disk.
    std::int64_t contiguousDurable() const;

private:
    std::optional<int> takePooled(int worker);
    std::optional<int> split(int worker, Clock::time_point now);

    PieceLimits m_limits;
    std::vector<Piece> m_pieces;
};

} // namespace tarnis

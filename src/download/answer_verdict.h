#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tarnis {

// Checking one answer of a connection against what it asked for, as a pure function so the
// policy can be read and tested as a table, without a server.

// What the connection asked for and what the task knows at that moment.
struct AnswerRequest {
    bool learning = true;    // the task does not know the file yet: its first answer, or a restart
    std::int64_t from = 0;   // first byte asked for
    bool ranged = false;     // a Range header was sent
    std::int64_t total = -1; // the file's size as the task knows it; -1 when it has none
    std::string validator;   // the task's strong ETag or Last-Modified; empty when none
    bool othersCanTakeOver = false; // another live connection of the task could take the part
};

// The parts of the answer's head that decide.
struct AnswerHead {
    long status = 0;
    std::string contentRange;        // raw header value
    std::int64_t contentLength = -1; // -1 when absent
    std::string validator;           // strong ETag, else Last-Modified; empty when neither
    bool acceptsRanges = false;      // "Accept-Ranges: bytes"
    std::string retryAfter;          // raw header value
};

enum class Verdict {
    Accept,  // write the body
    Retry,   // an attempt without progress: try again after the wait
    Retire,  // this connection stops; another one takes over its part
    Fatal,   // asking again will not help: the task ends
    Restart, // the file on the server is another one now: fetch it again from byte 0
};

struct AnswerJudgement {
    Verdict verdict = Verdict::Fatal;
    std::string reason; // why, for every verdict but Accept

    // Accept, and Restart when the answer itself is the whole new file (takeAnswer):
    bool takeAnswer = false;
    std::int64_t total = -1; // the file's size; -1 when the answer announces none
    std::int64_t first = 0;  // position in the file of the body's first byte
    std::int64_t end = -1;   // one past the body's last byte; -1 when unknown
    bool splittable = false; // the server answers byte ranges
    std::string validator;   // the answer's validator, kept by the task when it learns the file

    // Retry: the server's own wish for the wait, when it gave one.
    std::optional<std::chrono::seconds> retryAfter;
};

AnswerJudgement judgeAnswer(const AnswerRequest& request, const AnswerHead& head, std::time_t now);

// 408, 429, 500, 502, 503 and 504: worth asking again (the set curl's --retry uses).
bool isTransientStatus(long status);

// The longest wait a Retry-After is read as; longer ones, and numbers too long to read, are
// this long.
inline constexpr std::chrono::seconds kLongestRetryAfter{24 * 60 * 60};

// Retry-After as seconds or as an HTTP date, at most kLongestRetryAfter; nothing when absent
// or unreadable.
std::optional<std::chrono::seconds> parseRetryAfter(const std::string& value, std::time_t now);

// A transfer libcurl ended with an error: Retry for what may pass (a dropped or refused
// connection, a name that did not resolve, a timeout), Fatal for what will not (certificate
// problems, an unsupported scheme, a malformed address).
Verdict judgeTransferError(int curlCode);

} // namespace tarnis

#pragma once

#include "download/remote_file.h"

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
    bool learning = true;  // the task does not know the file yet: its first answer, or a restart
    std::int64_t from = 0; // first byte asked for
    bool ranged = false;   // a Range header was sent
    bool othersCanTakeOver = false; // another live connection of the task could take the part
    RemoteFile file;                // what the task knows; read unless learning
};

// The parts of the answer's head that decide.
struct AnswerHead {
    long status = 0;
    std::string contentRange; // raw header value
    // The body's length as libcurl frames it: -1 for a chunked body or one without a length,
    // whatever a Content-Length header beside the chunks claims.
    std::int64_t contentLength = -1;
    Validators validators;
    bool acceptsRanges = false; // "Accept-Ranges: bytes"
    std::string retryAfter;     // raw header value
};

enum class Verdict {
    Accept,  // write the body
    Retry,   // an attempt without progress: try again after the wait
    Retire,  // this connection stops; another one takes over its part
    Fatal,   // asking again will not help: the task ends
    Restart, // the file on the server is another one now: fetch it again from byte 0
    Whole,   // the file ends where the request began (a 416 naming that size)
};

struct AnswerJudgement {
    Verdict verdict = Verdict::Fatal;
    std::string reason; // why, for every verdict but Accept

    // Accept:
    std::int64_t total = -1; // the file's size as far as anyone stated it; -1 when nobody did
    std::int64_t first = 0;  // position in the file of the body's first byte
    // One past the body's last byte. -1 when the body runs until the answer ends, which then
    // is the end of the file too (a whole answer without a size, chunked or closed).
    std::int64_t end = -1;
    bool splittable = false; // the server answers byte ranges of a known size
    bool acceptsRanges = false;
    Validators validators; // the answer's own

    // Whole: the file's size.
    std::int64_t wholeSize = -1;

    // Retry: whether the server itself answered with an error (its waits grow), and its own
    // wish for the wait when it gave one.
    bool serverError = false;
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

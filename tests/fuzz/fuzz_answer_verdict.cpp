// Any bytes as a request the job could have made and the head a server answered it with,
// judged as the job judges it. Besides running clean under the sanitizers, the judgement
// keeps these promises (each named where it is checked):
//   reason       every verdict but Accept says why;
//   wait         a Retry's wait is never negative nor longer than kLongestRetryAfter;
//   inside       an Accept's body starts at 0 or later and, where the file's size is known,
//                starts and ends inside it;
//   same file    a later answer the job accepts keeps the size the task already knows, and
//                starts no later than the byte asked for (the job skips what lies before);
//   whole        the end is proven only for a later request, where the request began;
//   splittable   only a file of known size is split among connections.

#include "download/answer_verdict.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using tarnis::Verdict;

constexpr std::time_t kNow = 1'800'000'000;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The input read from its start; reads past its end give zeros and empty texts.
class Bytes {
public:
    explicit Bytes(std::string_view input) : m_rest(input) {}

    std::uint8_t byte() {
        if (m_rest.empty())
            return 0;
        const auto value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }
    // Sizes as servers state them: none, small, medium or any 64-bit value.
    std::int64_t number() {
        switch (byte() % 4) {
        case 0:
            return -1;
        case 1:
            return byte();
        case 2:
            return std::int64_t{byte()} << 8 | byte();
        default: {
            std::uint64_t raw = 0;
            for (int i = 0; i < 8; ++i)
                raw = raw << 8 | byte();
            std::int64_t value = 0;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        }
    }
    std::string text() {
        const std::string_view taken = m_rest.substr(0, byte() % 48);
        m_rest.remove_prefix(taken.size());
        return std::string(taken);
    }
    // Validators of both kinds that sometimes match others.
    tarnis::Validators validators() {
        tarnis::Validators validators;
        validators.etag = validator();
        validators.lastModified = validator();
        validators.date = validator();
        return validators;
    }
    std::string validator() {
        switch (byte() % 4) {
        case 0:
            return "";
        case 1:
            return "\"v1\"";
        case 2:
            return "\"v2\"";
        default:
            return text();
        }
    }

private:
    std::string_view m_rest;
};

std::string contentRange(Bytes& bytes) {
    const auto number = [&bytes] {
        const std::int64_t n = bytes.number();
        return n < 0 ? std::string("*") : std::to_string(n);
    };
    switch (bytes.byte() % 3) {
    case 0:
        return "bytes " + number() + "-" + number() + "/" + number();
    case 1:
        return "bytes */" + number();
    default:
        return bytes.text();
    }
}

long status(Bytes& bytes) {
    static const long kStatuses[] = {200, 206, 206, 416, 401, 404, 408, 429, 500, 503, 301};
    const std::uint8_t pick = bytes.byte();
    if (pick < 240)
        return kStatuses[pick % std::size(kStatuses)];
    return 100 + (std::int64_t{bytes.byte()} << 8 | bytes.byte()) % 500;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));

    // A request as the job makes them: a known size is never negative, and the byte asked
    // for lies inside it.
    tarnis::AnswerRequest request;
    const std::uint8_t flags = bytes.byte();
    request.learning = flags & 1;
    request.ranged = flags & 2;
    request.othersCanTakeOver = flags & 4;
    request.file.known = !request.learning;
    request.file.total = std::max<std::int64_t>(bytes.number(), -1);
    request.from = std::max<std::int64_t>(bytes.number(), 0);
    if (request.learning)
        request.from = 0;
    if (request.file.total >= 0)
        request.from = std::min(request.from, request.file.total);
    request.file.validators = bytes.validators();

    tarnis::AnswerHead head;
    head.status = status(bytes);
    head.contentRange = contentRange(bytes);
    head.contentLength = std::max<std::int64_t>(bytes.number(), -1);
    head.validators = bytes.validators();
    head.acceptsRanges = bytes.byte() & 1;
    head.retryAfter = bytes.text();

    const tarnis::AnswerJudgement judgement = tarnis::judgeAnswer(request, head, kNow);
    const bool takesBody = judgement.verdict == Verdict::Accept;

    // reason
    check(judgement.verdict == Verdict::Accept || !judgement.reason.empty());
    // wait
    if (judgement.retryAfter)
        check(judgement.retryAfter->count() >= 0 &&
              *judgement.retryAfter <= tarnis::kLongestRetryAfter);
    if (takesBody) {
        // inside
        check(judgement.total >= -1 && judgement.first >= 0);
        check(judgement.end == -1 || judgement.end >= judgement.first);
        if (judgement.total >= 0)
            check(judgement.first <= judgement.total && judgement.end <= judgement.total);
        // splittable
        check(!judgement.splittable || judgement.total >= 0);
    }
    // same file
    if (judgement.verdict == Verdict::Accept && !request.learning) {
        check(request.file.total < 0 || judgement.total == request.file.total);
        check(judgement.first <= request.from);
    }
    // whole
    if (judgement.verdict == Verdict::Whole)
        check(!request.learning && judgement.wholeSize == request.from);
    return 0;
}

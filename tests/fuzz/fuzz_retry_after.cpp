// Any bytes as a Retry-After value, read at a fixed time: a wait is never negative, never
// longer than kLongestRetryAfter, and becomes the milliseconds the job waits in without
// overflowing.

#include "download/answer_verdict.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::time_t kNow = 1'800'000'000;

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::optional<std::chrono::seconds> wait = tarnis::parseRetryAfter(value, kNow);
    if (!wait)
        return 0;
    check(wait->count() >= 0 && *wait <= tarnis::kLongestRetryAfter);
    const std::chrono::milliseconds inMilliseconds = *wait;
    check(inMilliseconds.count() == wait->count() * 1000);
    return 0;
}

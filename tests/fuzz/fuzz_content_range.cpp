// Any bytes as a Content-Range value: a range that is read starts no later than it ends,
// ends inside the total it states, leaves room for the position after its last byte, and
// reads back the same from its own plain form.

#include "download/content_range.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const std::optional<tarnis::ContentRange> range = tarnis::parseContentRange(value);
    if (!range)
        return 0;
    check(range->first >= 0 && range->first <= range->last);
    // The job asks for last + 1 next.
    check(range->last < std::numeric_limits<std::int64_t>::max());
    check(range->total == -1 || range->last < range->total);

    const std::string plain = "bytes " + std::to_string(range->first) + "-" +
                              std::to_string(range->last) + "/" +
                              (range->total < 0 ? std::string("*") : std::to_string(range->total));
    const std::optional<tarnis::ContentRange> again = tarnis::parseContentRange(plain);
    check(again && again->first == range->first && again->last == range->last &&
          again->total == range->total);
    return 0;
}

// Any bytes as a Content-Disposition value and the last segment of an address (split where
// the first byte says): the name a download gets is one harmless file name inside the target
// folder. It is not empty, is valid UTF-8, holds no separator, control or invisible
// character, is neither "." nor "..", does not start with a dot, and fits a file system's
// 255 bytes even once numbered "(99)". safeFileName on its own keeps the same promises
// whenever it leaves anything.

#include "download/file_naming.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Room below 255 bytes for a "(99)".
constexpr std::size_t kMaxNameBytes = 240;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The code points of valid UTF-8; false for anything else (overlong forms, surrogates,
// truncated sequences).
bool decodeUtf8(std::string_view text, std::u32string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xc2 ? 0
                                   : lead < 0xe0 ? 2
                                   : lead < 0xf0 ? 3
                                   : lead < 0xf5 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3f);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        out += c;
        i += length;
    }
    return true;
}

bool hidesOrBreaks(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == '/' || c == '\\' ||
           (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || c == 0x2060 ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061c || c == 0xfeff;
}

void checkSafe(const std::string& name, std::size_t longest = kMaxNameBytes) {
    std::u32string characters;
    check(decodeUtf8(name, characters));
    for (const char32_t c : characters)
        check(!hidesOrBreaks(c));
    check(name != "." && name != "..");
    check(name.empty() || name.front() != '.');
    check(name.size() <= longest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]);
    if (!input.empty())
        input.remove_prefix(1);
    const std::string_view disposition = input.substr(0, split);
    const std::string_view segment = input.substr(disposition.size());

    const std::string name = tarnis::chooseDownloadName(disposition, segment);
    check(!name.empty());
    checkSafe(name);
    if (const std::optional<std::string> numbered = tarnis::nextNumberedName(name)) {
        checkSafe(*numbered, kMaxNameBytes + 4);
    }
    checkSafe(tarnis::safeFileName(input));
    return 0;
}

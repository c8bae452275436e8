#include "ui/address_lines.h"

#include <algorithm>

namespace tarnis {

bool isAcceptedAddress(std::string_view text) {
    // Byte for byte and case-sensitive, nothing trimmed: 'h' is never a GBK lead byte, so
    // this accepts exactly the texts that begin with the characters "http://" or "https://".
    // The download component fetches both, and a hand-edited list may already hold either.
    if (!text.starts_with("http://") && !text.starts_with("https://"))
        return false;
    // A control character would reach the list file, whose reader ends the whole list at
    // 0x00 or 0x1A. They are below 0x40 or 0x7F, so never the second byte of a character.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool hasLineBreak(std::string_view text) {
    // CR and LF are below 0x40 and so never the second byte of a GBK character.
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::vector<std::string> addressLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace tarnis

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnis {

// Whether a text may join the address list: it begins with exactly "http://" or "https://"
// and holds no control character (0x00 to 0x1F, 0x7F).
bool isAcceptedAddress(std::string_view text);

// Whether a GBK text holds a line break (CR or LF): it was pasted or dropped as a list.
bool hasLineBreak(std::string_view text);

// The lines of a GBK text, each without its CR/LF and otherwise as it stands; empty lines
// are left out.
std::vector<std::string> addressLines(std::string_view text);

} // namespace tarnis

#pragma once

#include <string>
#include <string_view>

namespace tarnis {

// %xx sequences decoded to their bytes; anything that is not a complete sequence is kept as
// it stands. With plusIsBlank, '+' reads as a blank, as in names taken from a path.
std::string percentDecode(std::string_view text, bool plusIsBlank = false);

// Bytes that may not stand in an address (blanks, control characters, non-ASCII) and a '%'
// that does not start a %xx sequence, percent-encoded; everything else kept.
std::string percentEncodeUnsafe(std::string_view text);

} // namespace tarnis

#pragma once

#include <string_view>

namespace tarnis {

// Writes every byte to the open file, going on after interruptions and short writes.
bool writeAll(int fd, std::string_view bytes);

} // namespace tarnis

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnis {

// Adds the bytes at the end of the regular file at the GBK path, creating it when missing,
// readable and writable by its owner alone (a log may tell what was fetched from where); a
// file that exists keeps its mode.
// The bytes go to the file in one write at its end, unbuffered, so what was appended before
// a crash is on record whole and two writers never interleave within one call's bytes.
// False when nothing could be written (no file is waited for: a pipe at the path is left
// alone).
bool appendToFile(const std::string& gbkPath, std::string_view bytes);

// When the file at the GBK path is larger than `limit` bytes, renames it to the path with
// ".1" added, replacing an older one there, so the file starts afresh. True when it did.
bool rotateFileAbove(const std::string& gbkPath, std::int64_t limit);

} // namespace tarnis

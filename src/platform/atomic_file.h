#pragma once

#include <string>
#include <string_view>

namespace tarnis {

// What became of a save: whether it took place and, when not, the system's error number
// for the step that failed.
struct SaveOutcome {
    bool saved = false;
    int error = 0;
    explicit operator bool() const { return saved; }
};

// Replaces the file at the GBK path with `bytes` as one step: the content goes to a new
// file beside it, is flushed to the disk and then renamed over the old one. Whoever reads
// the path, even after a crash or with a full disk, sees the old file or the new one whole,
// never a truncated mix. The new file has the old one's mode from its creation on, so its
// content is never open to more eyes than the old one's. Temporary files that a crash left
// beside the file are removed. Not saved when the file could not be replaced; the old one
// then stays.
SaveOutcome saveFileAtomically(const std::string& gbkPath, std::string_view bytes);

} // namespace tarnis

#pragma once

#include <string>
#include <sys/types.h>

namespace tarnis {

struct FolderCheck {
    bool exists = false; // the folder is there now, found or made
    std::string reason;  // GBK; why it is not, when it is not
    int error = 0;       // the system's error number, when it is not
};

// Makes sure the folder at the GBK path exists (like mkdir -p), creating it and every missing
// folder above it with `mode` (through the umask, as any new folder); the empty path is the
// root. An existing folder is left as it is. When the path cannot be a folder (a part of it is
// a file, or a folder cannot be made there), the reason names the folder and what the system
// said.
FolderCheck ensureFolder(const std::string& gbkPath, mode_t mode = 0777);

} // namespace tarnis

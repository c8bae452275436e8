#pragma once

#include <string>
#include <sys/types.h>

namespace tarnis {

// Makes sure the folder at the GBK path exists, creating it and every missing folder above
// it with `mode` (through the umask, as any new folder). An existing folder is left as it
// is. False when the path cannot be a folder: a part of it is a file, or a folder cannot be
// made there.
bool ensureFolder(const std::string& gbkPath, mode_t mode);

} // namespace tarnis

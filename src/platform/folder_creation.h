#pragma once

#include <string>

namespace tarnis {

struct FolderCheck {
    bool exists = false; // the folder is there now, found or made
    std::string reason;  // GBK; why it is not, when it is not
};

// Makes sure the GBK folder exists, creating it with every missing parent (like mkdir -p).
// A target folder on a removed disk or one deleted since it was chosen would otherwise make
// every download of a batch fail. The reason names the folder and what the system said.
FolderCheck ensureFolderExists(const std::string& gbkFolder);

} // namespace tarnis

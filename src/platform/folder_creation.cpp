#include "platform/folder_creation.h"

#include "platform/gbk_text.h"
#include "platform/native_path.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarnis {
namespace {

bool isFolder(const std::string& path) {
    struct stat entry {};
    return ::stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

FolderCheck cannotCreate(const std::string& gbkPath, int error) {
    // The system's words come in the locale's encoding, which the program takes to be UTF-8
    // as it does for paths.
    return {false, "cannot create the folder " + gbkPath + ": " + utf8ToGbk(std::strerror(error)),
            error};
}

} // namespace

FolderCheck ensureFolder(const std::string& gbkPath, mode_t mode) {
    const std::string path = gbkPath.empty() ? std::string("/") : nativePath(gbkPath);
    if (isFolder(path))
        return {true, {}};
    // Each folder from the top down; one that another process makes meanwhile counts.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), mode) != 0) {
            const int error = errno;
            if (!(error == EEXIST && isFolder(part)))
                return cannotCreate(gbkPath, error == EEXIST ? ENOTDIR : error);
        }
        if (end == std::string::npos || end + 1 == path.size())
            return {true, {}};
    }
}

} // namespace tarnis

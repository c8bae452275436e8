#include "platform/folder_creation.h"

#include "platform/native_path.h"

#include <cerrno>
#include <sys/stat.h>

namespace tarnis {
namespace {

bool isFolder(const std::string& path) {
    struct stat entry {};
    return ::stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

} // namespace

bool ensureFolder(const std::string& gbkPath, mode_t mode) {
    if (gbkPath.empty())
        return isFolder("/");
    const std::string path = nativePath(gbkPath);
    if (isFolder(path))
        return true;
    // Each folder from the top down; one that another process makes meanwhile counts.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), mode) != 0 && !(errno == EEXIST && isFolder(part)))
            return false;
        if (end == std::string::npos)
            return true;
    }
}

} // namespace tarnis

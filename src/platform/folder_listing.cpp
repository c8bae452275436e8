#include "platform/folder_listing.h"

#include "platform/gbk_text.h"
#include "platform/native_path.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarnis {

std::vector<std::string> regularFileNames(const std::string& gbkFolder) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(nativePath(gbkFolder).c_str());
    if (folder == nullptr)
        return names;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the kind out of the listing; ask the entry itself.
            struct stat info {};
            regular = ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(info.st_mode);
        }
        if (regular)
            names.push_back(utf8ToGbk(entry->d_name));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tarnis

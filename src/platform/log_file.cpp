#include "platform/log_file.h"

#include "platform/file_size.h"
#include "platform/native_path.h"
#include "platform/write_all.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnis {

bool appendToFile(const std::string& gbkPath, std::string_view bytes) {
    if (gbkPath.empty())
        return false;
    const int fd = ::open(nativePath(gbkPath).c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat entry {};
    bool ok = ::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode);
    ok = ok && writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool rotateFileAbove(const std::string& gbkPath, std::int64_t limit) {
    if (fileSizeOf(gbkPath) <= limit)
        return false;
    const std::string path = nativePath(gbkPath);
    return std::rename(path.c_str(), (path + ".1").c_str()) == 0;
}

} // namespace tarnis

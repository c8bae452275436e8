#include "platform/atomic_file.h"

#include "platform/native_path.h"
#include "platform/write_all.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnis {
namespace {

// A link at the path stays a link: the file it points at is the one replaced.
std::string resolveLink(const std::string& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

std::string folderOf(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    if (separator == std::string::npos)
        return ".";
    return separator == 0 ? std::string("/") : path.substr(0, separator);
}

std::string nameOf(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string temporaryPrefix(const std::string& target) {
    return "." + nameOf(target) + ".tmp-";
}

// The temporary file is created exclusively, so a stale one from a crashed run or another
// process saving at the same moment is never written into. It is created with its final
// mode (the umask may only narrow it) and locked while it is being written, which tells
// removeLeftovers that it is no leftover.
int createTemporary(const std::string& target, mode_t mode, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target);
    const std::string prefix = (folder == "/" ? folder : folder + "/") + temporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = prefix + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files of the target that a crashed save left behind: those nobody
// holds locked. One that another process is writing right now is locked and stays.
void removeLeftovers(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const std::string path = (folder == "/" ? folder : folder + "/") + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat leftover {};
        if (::fstat(fd, &leftover) == 0 && S_ISREG(leftover.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(entries);
}

SaveOutcome failedWith(int error) {
    return {false, error};
}

// Makes the rename itself survive a power loss; a folder that cannot be flushed does not
// undo a save that has already taken place.
void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SaveOutcome saveFileAtomically(const std::string& gbkPath, std::string_view bytes) {
    if (gbkPath.empty())
        return failedWith(ENOENT);
    const std::string target = resolveLink(nativePath(gbkPath));

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Writing a file in place needs write access to it; a file the user made read-only
    // keeps its content, as it would if we opened it for writing.
    if (exists && !S_ISREG(existing.st_mode))
        return failedWith(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return failedWith(errno);

    removeLeftovers(target);
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666;
    std::string temporaryPath;
    const int fd = createTemporary(target, mode, temporaryPath);
    if (fd < 0)
        return failedWith(errno);
    // The umask narrowed the mode of a file that replaces another: it gets the old one's
    // back before it holds anything.
    int error = 0;
    if (exists && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && !writeAll(fd, bytes))
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporaryPath.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporaryPath.c_str());
        return failedWith(error);
    }
    flushFolder(folderOf(target));
    return {true, 0};
}

} // namespace tarnis

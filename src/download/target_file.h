#pragma once

#include "download/local_file.h"
#include "download/task_file_guard.h"
#include "download/write_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnis {

// The file a task writes into its target folder: made under a safe name that is free (or
// reused, as the caller answers when the name is taken), reserved at its full size so a full
// disk fails at once, written through one buffer per connection, and at the end either kept
// whole with where it came from, or cut to the bytes that reached the disk in order.
class TargetFile {
public:
    enum class Creation {
        Made,
        Declined, // the name is taken and the caller keeps the existing file
        Failed,
    };
    // Asked when the name is taken, with the size of what carries it; answers a
    // FileExistsAnswer.
    using AskWhenTaken = std::function<std::int32_t(std::int64_t existingSize)>;

    // `folder` is UTF-8, `folderGbk` the same as the caller wrote it (ending in '/' unless
    // empty); each connection's buffer holds up to `bufferBytes`.
    TargetFile(std::string folder, std::string folderGbk, std::size_t bufferBytes,
               std::shared_ptr<TaskFileGuard> guard);

    // Makes the file `name` (UTF-8, already made safe) and reserves `size` bytes.
    Creation create(const std::string& name, std::int64_t size, const AskWhenTaken& askWhenTaken);
    // The file is started again for another version: nothing of the old one stays, and
    // `size` bytes are reserved anew.
    bool reserveAgain(std::int64_t size);

    bool write(int connection, const char* data, std::size_t size, std::int64_t offset);
    // Writes what the connection's buffer holds; its bytes then count as on disk.
    bool flush(int connection);
    // Bytes the connection's buffer holds and has not written yet.
    std::size_t pendingBytes(int connection) const;
    // Forgets what the buffers hold, unwritten: bytes of a version that is gone.
    void discardPending();
    // Bytes from the start of the file that are all on disk, for a cut at release.
    void noteKeptBytes(std::int64_t bytes);

    // The file is complete at `size` bytes: it keeps that size and notes where it came from
    // (the freedesktop attributes file managers show).
    void keepWhole(std::int64_t size, const std::string& originUrl, const std::string& referrerUrl);
    // The file could not be completed: it is cut to what is true, so it never looks whole.
    void keepPrefix(std::int64_t bytes);

    bool isMade() const { return m_made; }
    // GBK, once made.
    const std::string& pathGbk() const { return m_pathGbk; }
    const std::string& error() const { return m_error; }

private:
    WriteBuffer& bufferOf(int connection);
    Creation failWith(std::string error);

    std::string m_folder;
    std::string m_folderGbk;
    std::size_t m_bufferBytes;
    std::shared_ptr<TaskFileGuard> m_guard;
    std::unique_ptr<LocalFolder> m_folderHandle;
    LocalFile m_file;
    std::vector<std::unique_ptr<WriteBuffer>> m_buffers; // by connection id, from 1
    bool m_made = false;
    // How far the file reaches: its reservation, or the furthest byte written past it.
    std::int64_t m_extent = 0;
    std::string m_pathGbk;
    std::string m_error;
};

} // namespace tarnis

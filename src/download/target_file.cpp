/*
 * Creates and keeps up a task's output file. create opens the target folder, makes the file under
 * the given name or, as askWhenTaken answers, under a numbered free name or the existing file, and
 * reserves the size; write and flush go through one WriteBuffer per connection, made on first use;
 * keepWhole or keepPrefix end it by cutting and closing. m_extent follows how far the file
 * reaches, so keepWhole only cuts when the final size differs from it, and the shared
 * TaskFileGuard learns the kept byte count through noteKeptBytes.
 */
#include "download/target_file.h"

#include "download/download_event.h"
#include "download/file_naming.h"
#include "platform/gbk_text.h"

#include <algorithm>

namespace tarnis {

// m_guard copies the pointer before it is moved into m_file; this holds because m_guard is
// declared before m_file and members are initialised in that order.
TargetFile::TargetFile(std::string folder, std::string folderGbk, std::size_t bufferBytes,
                       std::shared_ptr<TaskFileGuard> guard)
    : m_folder(std::move(folder)), m_folderGbk(std::move(folderGbk)), m_bufferBytes(bufferBytes),
      m_guard(guard), m_file(std::move(guard)) {}

TargetFile::Creation TargetFile::failWith(std::string error) {
    m_error = std::move(error);
    return Creation::Failed;
}

TargetFile::Creation TargetFile::create(const std::string& name, std::int64_t size,
                                        const AskWhenTaken& askWhenTaken) {
    m_folderHandle = std::make_unique<LocalFolder>(m_folder);
    if (!m_folderHandle->isOpen())
        return failWith("the target folder cannot be opened");
    // Rejects names that would refer to the folder itself or its parent rather than to a new
    // entry.
    if (name.empty() || name == "." || name == "..")
        return failWith("the file name is not usable");

    std::string chosen = name;
    LocalFile::OpenResult opened = m_file.createNew(*m_folderHandle, chosen);
    if (opened == LocalFile::OpenResult::NameTaken) {
        // When the existing entry's size cannot be read, the question is asked with a size of 0.
        const std::int64_t existing = m_folderHandle->entrySize(chosen).value_or(0);
        const std::int32_t answer = askWhenTaken(existing);
        if (answer == static_cast<std::int32_t>(FileExistsAnswer::ChooseFreeName)) {
            // Each failed try asks nextNumberedName for the next candidate from the last one; the
            // loop ends on the first name that opens, or on another failure that the check below
            // reports, and gives up after kMaxNumberedNameTries further names or when no next name
            // exists.
            for (int tries = 0; opened == LocalFile::OpenResult::NameTaken; ++tries) {
                const std::optional<std::string> next = nextNumberedName(chosen);
                if (!next || tries >= kMaxNumberedNameTries)
                    return failWith("no free file name is left");
                chosen = *next;
                opened = m_file.createNew(*m_folderHandle, chosen);
            }
        } else if (answer == static_cast<std::int32_t>(FileExistsAnswer::ReusePath)) {
            opened = m_file.openExisting(*m_folderHandle, chosen);
        } else {
            // Any answer other than the two handled ones, including a value outside
            // FileExistsAnswer, keeps the existing file untouched.
            m_error = "a file of that name exists and is kept";
            return Creation::Declined;
        }
    }
    if (opened != LocalFile::OpenResult::Opened)
        return failWith(m_file.error());
    if (!m_file.allocate(size)) {
        // The error is copied before discardCreated, which could otherwise replace the text
        // error() returns.
        std::string error = m_file.error();
        m_file.discardCreated(*m_folderHandle);
        return failWith(std::move(error));
    }
    m_made = true;
    m_extent = size;
    // Built from the chosen name, so a numbered name shows in the path when one was taken.
    m_pathGbk = m_folderGbk + utf8ToGbk(chosen);
    return Creation::Made;
}

bool TargetFile::reserveAgain(std::int64_t size) {
    // Bytes buffered for the old version are dropped before the new reservation, and the kept
    // count falls to 0 so that a cut at release keeps nothing of the old version.
    discardPending();
    noteKeptBytes(0);
    m_extent = size;
    if (m_file.allocate(size))
        return true;
    m_error = m_file.error();
    return false;
}

WriteBuffer& TargetFile::bufferOf(int connection) {
    // Connection ids index the vector directly: id 3 grows it to four entries, and the slots of
    // ids never used stay empty.
    const auto index = static_cast<std::size_t>(connection);
    if (m_buffers.size() <= index)
        m_buffers.resize(index + 1);
    if (!m_buffers[index])
        m_buffers[index] = std::make_unique<WriteBuffer>(m_bufferBytes);
    return *m_buffers[index];
}

bool TargetFile::write(int connection, const char* data, std::size_t size, std::int64_t offset) {
    // The extent grows with writes past the reservation: 100 reserved and 50 bytes written at 80
    // give an extent of 130.
    m_extent = std::max(m_extent, offset + static_cast<std::int64_t>(size));
    if (bufferOf(connection).append(m_file, data, size, offset))
        return true;
    m_error = m_file.error();
    return false;
}

bool TargetFile::flush(int connection) {
    if (bufferOf(connection).flush(m_file))
        return true;
    m_error = m_file.error();
    return false;
}

std::size_t TargetFile::pendingBytes(int connection) const {
    const auto index = static_cast<std::size_t>(connection);
    // A connection that never wrote has no buffer and counts 0, without one being made, so this
    // stays const.
    return index < m_buffers.size() && m_buffers[index] ? m_buffers[index]->pendingBytes() : 0;
}

void TargetFile::discardPending() {
    for (const auto& buffer : m_buffers) {
        if (buffer)
            buffer->discard();
    }
}

void TargetFile::noteKeptBytes(std::int64_t bytes) {
    // Without a guard the count goes nowhere.
    if (m_guard)
        m_guard->setKeptBytes(bytes);
}

void TargetFile::keepWhole(std::int64_t size, const std::string& originUrl,
                           const std::string& referrerUrl) {
    // Nothing is kept when create never got as far as Made.
    if (!m_made)
        return;
    // A server may have announced more than the file turned out to hold, or an answer written
    // again from the start may have ended short of an earlier one.
    if (size != m_extent)
        m_file.cutTo(size);
    m_file.setAttribute("user.xdg.origin.url", originUrl);
    if (!referrerUrl.empty())
        m_file.setAttribute("user.xdg.referrer.url", referrerUrl);
    m_file.close();
}

void TargetFile::keepPrefix(std::int64_t bytes) {
    if (!m_made)
        return;
    // Unlike keepWhole, the cut is made whatever the extent is.
    m_file.cutTo(bytes);
    m_file.close();
}

} // namespace tarnis

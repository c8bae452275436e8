#include "download/task_file_guard.h"

#include <unistd.h>

namespace tarnis {

void TaskFileGuard::attach(int fd) {
    const std::lock_guard lock(m_mutex);
    m_fd = fd;
}

void TaskFileGuard::detach() {
    const std::lock_guard lock(m_mutex);
    // A thread let go that comes this far (its write came back after all, or it finished
    // while release waited) leaves the file as release cut it.
    if (m_letGo)
        cut();
    m_fd = -1;
}

bool TaskFileGuard::enter() {
    const std::lock_guard lock(m_mutex);
    if (m_letGo)
        return false;
    m_changing = true;
    return true;
}

void TaskFileGuard::leave() {
    {
        const std::lock_guard lock(m_mutex);
        m_changing = false;
    }
    m_changeEnded.notify_all();
}

void TaskFileGuard::letGo(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    m_letGo = true;
    m_changeEnded.wait_for(lock, wait, [this] { return !m_changing; });
    // Even when the thread is stuck in a change to the file, a cut now is better than a
    // file that keeps its reserved size.
    cut();
}

void TaskFileGuard::cut() {
    // The task's thread cannot close the descriptor meanwhile: it would have to detach it
    // first, under the lock held here. A cut that fails leaves the file as it is; nothing
    // more can be done at release.
    if (m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(m_kept.load())) != 0)
        return;
}

} // namespace tarnis

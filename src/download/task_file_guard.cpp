#include "download/task_file_guard.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnis {

TaskFileGuard::~TaskFileGuard() {
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void TaskFileGuard::attach(int fd) {
    const std::lock_guard lock(m_mutex);
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int previous = m_fd.exchange(own);
    if (previous >= 0)
        ::close(previous);
}

void TaskFileGuard::detach() {
    const std::lock_guard lock(m_mutex);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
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
    const int fd = m_fd.load();
    // A cut that fails leaves the file as it is; nothing more can be done at release.
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(m_kept.load())) != 0)
        return;
}

} // namespace tarnis

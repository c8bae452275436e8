/*
 * Tracks one task for the caller's queries. TaskProgress holds the task's counters, local path and
 * stop request under one mutex, written by the task's thread; TaskSlot holds the task a component
 * is running and what the last attached task left at its end, and answers the queries through the
 * current task so that a detached one reads as nothing.
 */
#include "download/task_progress.h"

namespace tarnis {

TaskProgress::TaskProgress(std::string localPath, std::int32_t stopWait)
    : m_stopWait(stopWait), m_localPath(std::move(localPath)) {}

void TaskProgress::addReceived(std::int64_t bytes) {
    const std::lock_guard lock(m_mutex);
    // Each received byte counts both toward the total and toward the speed since the last read.
    m_done += bytes;
    m_sinceSpeedRead += bytes;
}

void TaskProgress::setDoneLength(std::int64_t bytes) {
    const std::lock_guard lock(m_mutex);
    m_done = bytes;
}

void TaskProgress::requestStop() {
    const std::lock_guard lock(m_mutex);
    // Only the first request sets the time, so a repeated call does not push the moment stopping
    // was asked for later.
    if (!m_stopRequested)
        m_stopRequestedAt = std::chrono::steady_clock::now();
    m_stopRequested = true;
    // The wake-up is called under the lock, so setWakeUp cannot replace it mid-call; the callback
    // must not call a locking method of this object, as the mutex is not recursive.
    if (m_wakeUp)
        m_wakeUp();
}

std::chrono::steady_clock::time_point TaskProgress::stopRequestedAt() const {
    const std::lock_guard lock(m_mutex);
    return m_stopRequestedAt;
}

void TaskProgress::setWakeUp(std::function<void()> wakeUp) {
    const std::lock_guard lock(m_mutex);
    m_wakeUp = std::move(wakeUp);
}

void TaskProgress::setLocalPath(std::string path) {
    const std::lock_guard lock(m_mutex);
    m_localPath = std::move(path);
}

std::int64_t TaskProgress::doneLength() const {
    const std::lock_guard lock(m_mutex);
    return m_done;
}

std::string TaskProgress::localPath() const {
    const std::lock_guard lock(m_mutex);
    return m_localPath;
}

std::int64_t TaskProgress::takeSpeed() {
    const std::lock_guard lock(m_mutex);
    const std::int64_t bytes = m_sinceSpeedRead;
    // Reading and zeroing happen under one lock: 5000 bytes since the last read come back as 5000,
    // and bytes added meanwhile fall into the next read instead of being lost.
    m_sinceSpeedRead = 0;
    return bytes;
}

bool TaskSlot::attachIfEmpty(const std::shared_ptr<TaskProgress>& task) {
    const std::lock_guard lock(m_mutex);
    // The slot holds at most one task; a second attach is refused until the first finishes or
    // detaches.
    if (m_current)
        return false;
    m_current = task;
    m_lastAttached = task;
    // What the previous task left is cleared, so endedFile reports nothing until this task
    // finishes.
    m_ended = EndedFile{};
    return true;
}

void TaskSlot::finish(const TaskProgress* task, EndedFile ended) {
    const std::lock_guard lock(m_mutex);
    // Compared by address with the last attached task: an older task finishing after a newer one
    // was attached leaves the newer one's end alone, and an expired last task yields null, which
    // matches no live task.
    if (m_lastAttached.lock().get() == task)
        m_ended = std::move(ended);
    if (m_current.get() == task)
        m_current.reset();
}

EndedFile TaskSlot::endedFile() const {
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

void TaskSlot::detach(const TaskProgress* task) {
    const std::lock_guard lock(m_mutex);
    if (m_current.get() == task)
        m_current.reset();
}

std::shared_ptr<TaskProgress> TaskSlot::current() const {
    const std::lock_guard lock(m_mutex);
    return m_current;
}

std::int64_t TaskSlot::doneLength() const {
    const std::lock_guard lock(m_mutex);
    // Locks nest slot first, then task; no shown TaskProgress method takes the slot's lock, so the
    // order cannot reverse.
    return m_current ? m_current->doneLength() : 0;
}

std::string TaskSlot::localPath() const {
    const std::lock_guard lock(m_mutex);
    return m_current ? m_current->localPath() : std::string();
}

std::int64_t TaskSlot::takeSpeed() {
    const std::lock_guard lock(m_mutex);
    return m_current ? m_current->takeSpeed() : 0;
}

} // namespace tarnis

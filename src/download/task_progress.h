#pragma once

#include "download/download_component.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarnis {

// The counters and the path of one task, written by its thread and read by the caller's
// queries, under one lock so that reading the speed restarts it without losing a byte.
class TaskProgress {
public:
    TaskProgress(std::string localPath, std::int32_t stopWait);

    std::int32_t stopWait() const { return m_stopWait; }

    void addReceived(std::int64_t bytes);
    // The bytes that count as received, when the task starts a changed file again or cuts
    // what it cannot keep; the speed count is not touched.
    void setDoneLength(std::int64_t bytes);
    void setLocalPath(std::string path);

    std::int64_t doneLength() const;
    std::string localPath() const;
    std::int64_t takeSpeed();

    // Stopping is asked for by the caller and seen by the task's thread, which the request
    // wakes when it is waiting for the network.
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }
    // When stopping was first asked for; only meaningful once it was.
    std::chrono::steady_clock::time_point stopRequestedAt() const;
    // Set by the task's thread while it can be woken that way; empty clears it.
    void setWakeUp(std::function<void()> wakeUp);
    // Set by the task's thread once no connection of the task is open any more.
    void markConnectionsEnded() { m_connectionsEnded = true; }
    bool connectionsEnded() const { return m_connectionsEnded; }

private:
    const std::int32_t m_stopWait;
    mutable std::mutex m_mutex;
    std::int64_t m_done = 0;
    std::int64_t m_sinceSpeedRead = 0;
    std::string m_localPath;
    std::function<void()> m_wakeUp;
    std::chrono::steady_clock::time_point m_stopRequestedAt{};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_connectionsEnded{false};
};

// The one task a component object holds, shared with that task's thread, which takes
// itself off before it reports its end.
class TaskSlot {
public:
    bool attachIfEmpty(const std::shared_ptr<TaskProgress>& task);
    void detach(const TaskProgress* task); // only if it is still the attached one
    // The task's end: what it left is kept for endedFile() unless another task was attached
    // since (a stopped task winds up after the next one may have started), and the task is
    // detached.
    void finish(const TaskProgress* task, EndedFile ended);
    std::shared_ptr<TaskProgress> current() const;

    // Read under the slot's lock, so a task that has detached itself answers nothing.
    std::int64_t doneLength() const;
    std::string localPath() const;
    std::int64_t takeSpeed();
    EndedFile endedFile() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<TaskProgress> m_current;
    std::weak_ptr<TaskProgress> m_lastAttached;
    EndedFile m_ended;
};

} // namespace tarnis

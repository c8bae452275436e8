#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarnis {

// What the component may still do to a task's file when it lets the task's thread go at
// release (held in a slow write or in a caller's callback): cut the file to the bytes that
// reached it in order, and keep the thread from changing it afterwards. The program may end
// right after release, and a file left at its reserved size with zeros for a tail would look
// complete.
class TaskFileGuard {
public:
    TaskFileGuard() = default;
    ~TaskFileGuard() = default;
    TaskFileGuard(const TaskFileGuard&) = delete;
    TaskFileGuard& operator=(const TaskFileGuard&) = delete;

    // The task's file is open as `fd`.
    void attach(int fd);
    // The file is about to be closed: called before its descriptor is, and under the same
    // lock a cut at release takes, so a cut never meets a descriptor that was closed or
    // reused.
    void detach();
    // Bytes from the start of the file that are all on disk: what a cut at release keeps.
    void setKeptBytes(std::int64_t bytes) { m_kept = bytes; }

    // Taken by the task's thread around every change to the file. False, and not taken,
    // once the file was let go: the thread must leave the file alone then.
    bool enter();
    void leave();

    // At release: waits up to `wait` for a change in progress, cuts the file to its kept
    // bytes and keeps the task's thread from changing it again. A write that does not come
    // back in time is not waited for: the program's end must not hang on a disk.
    void letGo(std::chrono::milliseconds wait);

private:
    void cut();

    std::mutex m_mutex;
    std::condition_variable m_changeEnded;
    bool m_changing = false; // a change to the file is in progress; under m_mutex
    bool m_letGo = false;    // under m_mutex
    int m_fd = -1;           // under m_mutex
    std::atomic<std::int64_t> m_kept{0};
};

} // namespace tarnis

#pragma once

#include "download/download_component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnis::test {

// A download component whose task runs until the test ends it: no thread, no network. It
// keeps the real one's contract where the program relies on it (a second task is refused
// while one runs, TaskEnded comes once the task has detached itself) and answers whatever
// counters the test sets. The real transfers are tested against real servers.
class FakeDownloadComponent : public DownloadComponent {
public:
    // What the program did with the object, still readable once it has been released.
    struct Lifecycle {
        int destroyCalls = 0;
        int destroyedRunning = 0; // destroy() calls that found a task running
        bool released = false;    // the object itself is gone
    };

    ~FakeDownloadComponent() override;

    bool addTask(const DownloadTask& task) override;
    std::int64_t doneLength() override { return done; }
    // The test's path, or else the running task's savePath, as before its name is settled.
    std::string localFilePath() override;
    std::int64_t speed() override;
    EndedFile endedFile() override { return ended; }
    void destroy() override;

    // The running task ends, having left `ended`, and delivers TaskEnded; nothing happens
    // when no task runs.
    void endTask();
    void endTask(EndedFile leftBehind);
    // The running task announces a file of `bytes`, receives all of it and ends, saved.
    void saveAndEnd(std::int64_t bytes);

    bool busy() const { return m_busy; }
    std::vector<std::string> addedUrls() const;

    std::vector<std::string> refusedUrls; // refused as a real one refuses an unknown scheme
    std::vector<DownloadTask> tasks;      // every accepted task, in order
    std::int64_t done = 0;
    std::string localPath;
    EndedFile ended; // what the last task left; an accepted task forgets it, as the real one
    std::int64_t bytesSinceSpeedCall = 0;
    int speedCalls = 0;
    std::shared_ptr<Lifecycle> lifecycle = std::make_shared<Lifecycle>();

private:
    bool m_busy = false;
};

} // namespace tarnis::test

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnis {

// What the component said about one task, as the result log needs it.
struct TaskFacts {
    std::optional<std::int64_t> totalSize; // from TotalSize; none: no file was made
    std::optional<std::int64_t> endValue;  // from TaskEnded: the bytes the file holds
    std::string lastErrorText;             // GBK; the last status text of the Error level
    bool lastTextWasError = false;         // whether the task's last status text was one
};

// Collects the facts of the running task. The component's threads add to it through the
// event and message callbacks while the GUI thread may read it, so every access takes the
// lock; the callbacks only copy a few values in and return at once.
class TaskReport {
public:
    void clear(); // before a task starts, on the GUI thread

    void recordTotalSize(std::int64_t total);
    void recordEnd(std::int64_t endValue);
    void recordStatusText(std::string_view text, bool isError);

    TaskFacts facts() const;

private:
    mutable std::mutex m_mutex;
    TaskFacts m_facts;
};

} // namespace tarnis

#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tarnis {

// What the component said about one task that the result log needs: the reason it gave
// last for something going wrong. The component's threads add to it through the message
// callback while the GUI thread may read it, so every access takes the lock; the callback
// only copies a text in and returns at once.
class TaskReport {
public:
    void clear(); // before a task starts, on the GUI thread

    void recordStatusText(std::string_view text, bool isError);

    std::string lastErrorText() const; // GBK; empty when the task reported no error

private:
    mutable std::mutex m_mutex;
    std::string m_lastErrorText;
};

} // namespace tarnis

#include "app/task_report.h"

namespace tarnis {

void TaskReport::clear() {
    const std::lock_guard lock(m_mutex);
    m_facts = TaskFacts{};
}

void TaskReport::recordTotalSize(std::int64_t total) {
    const std::lock_guard lock(m_mutex);
    m_facts.totalSize = total;
}

void TaskReport::recordEnd(std::int64_t endValue) {
    const std::lock_guard lock(m_mutex);
    m_facts.endValue = endValue;
}

void TaskReport::recordStatusText(std::string_view text, bool isError) {
    const std::lock_guard lock(m_mutex);
    m_facts.lastTextWasError = isError;
    if (isError)
        m_facts.lastErrorText.assign(text);
}

TaskFacts TaskReport::facts() const {
    const std::lock_guard lock(m_mutex);
    return m_facts;
}

} // namespace tarnis

#include "app/task_report.h"

namespace tarnis {

void TaskReport::clear() {
    const std::lock_guard lock(m_mutex);
    m_lastErrorText.clear();
}

void TaskReport::recordStatusText(std::string_view text, bool isError) {
    const std::lock_guard lock(m_mutex);
    if (isError)
        m_lastErrorText.assign(text);
}

std::string TaskReport::lastErrorText() const {
    const std::lock_guard lock(m_mutex);
    return m_lastErrorText;
}

} // namespace tarnis

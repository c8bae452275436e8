#include "ui/exit_signal_watch.h"

#include "platform/exit_signals.h"

#include <QSocketNotifier>

#include <utility>

namespace tarnis {

ExitSignalWatch::ExitSignalWatch(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    const int pipe = catchExitSignals();
    if (pipe < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipe, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { takeSignals(); });
}

ExitSignalWatch::~ExitSignalWatch() = default;

void ExitSignalWatch::takeSignals() {
    while (const int signal = takeExitSignal()) {
        if (m_firstSignal == 0)
            m_firstSignal = signal;
        m_onSignal(signal);
    }
}

} // namespace tarnis

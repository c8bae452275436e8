#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tarnis {

// Brings SIGTERM, SIGHUP and SIGINT into the event loop: from its construction on, each of
// them that arrives becomes a call of onSignal from the loop (a modal window's too),
// instead of ending the process wherever the signal finds it.
class ExitSignalWatch {
public:
    explicit ExitSignalWatch(std::function<void(int signal)> onSignal);
    ~ExitSignalWatch();

    // The first signal that arrived; 0 while none has.
    int firstSignal() const { return m_firstSignal; }

private:
    void takeSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_firstSignal = 0;
};

} // namespace tarnis

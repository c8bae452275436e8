#pragma once

#include <string>
#include <sys/types.h>

namespace tarnis::test {

// A session bus of the test's own: dbus-daemon with the session configuration, started
// before the application and ended with the test process (even when it is killed).
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The bus's address for DBUS_SESSION_BUS_ADDRESS; empty when it could not be started.
    const std::string& address() const { return m_address; }

private:
    pid_t m_daemon = -1;
    std::string m_address;
};

} // namespace tarnis::test

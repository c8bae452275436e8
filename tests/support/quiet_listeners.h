#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnis::test {

// A port on 127.0.0.1 whose accept queue is full, so a new connection stays unanswered in
// its handshake as behind a firewall that drops packets.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    std::uint16_t port() const { return m_port; }

private:
    // Before the listener: the constructor's listening sets it, and a later initialiser
    // would reset it.
    std::uint16_t m_port = 0;
    int m_listener = -1;
    std::vector<int> m_fillers;
};

// A server on 127.0.0.1 that accepts connections, reads what comes and never answers: a TLS
// handshake or a request sent to it waits for ever.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t port() const { return m_port; }
    int connectionCount() const { return m_accepted; }
    // Waits (a minute at most) until `count` connections have sent their first bytes: a TLS
    // client is then in its handshake, an HTTP client waits for the answer.
    bool waitUntilHeardFrom(int count) const;

private:
    void run();

    std::uint16_t m_port = 0; // before the listener, as above
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_heard;
    int m_heardFrom = 0; // connections that have sent something
    std::thread m_thread;
};

} // namespace tarnis::test

#pragma once

#include <array>
#include <mutex>

typedef void CURLM;
typedef void CURLSH;

namespace tarnis {

// What a component keeps from one task to the next, so a batch of files from one host uses
// one connection and one full TLS handshake: the multi handle, whose cache holds the open
// connections, resolved names and the loaded CA store, and a share handle for TLS sessions.
// One task at a time holds the multi handle; a task that finds it taken (the one before is
// still winding up after a stop) works on a fresh one.
class ConnectionPool {
public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Null only when libcurl cannot make a handle.
    CURLM* checkOut();
    // Takes a multi handle back once it holds no transfer.
    void checkIn(CURLM* multi);

    CURLSH* share() const { return m_share; }

    // For the share handle's lock callbacks: one lock per kind of shared data.
    void lockData(int data);
    void unlockData(int data);

private:
    std::mutex m_mutex;
    CURLM* m_idle = nullptr;
    CURLSH* m_share = nullptr;
    std::array<std::mutex, 8> m_shareLocks;
};

} // namespace tarnis

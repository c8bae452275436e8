#include "quiet_listeners.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarnis::test {
namespace {

int listenOnLoopback(int backlog, std::uint16_t& port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, backlog) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return socket;
}

// Connects without waiting for the handshake to finish.
int startConnecting(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return socket;
}

// Whether the listener's accept queue is full, so that the kernel drops a new handshake. For
// a listening socket the kernel reports the queue's length and its limit in these fields.
bool acceptQueueIsFull(int listener) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           info.tcpi_unacked > info.tcpi_sacked;
}

} // namespace

UnansweredPort::UnansweredPort() : m_listener(listenOnLoopback(0, m_port)) {
    // A backlog of 0 still takes a connection or two; fill it so the next one is dropped.
    for (int i = 0; i < 4; ++i)
        m_fillers.push_back(startConnecting(m_port));
    // The handshakes finish in the kernel's own time; wait for them, a minute at most.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!acceptQueueIsFull(m_listener)) {
        if (std::chrono::steady_clock::now() > bound) {
            for (const int filler : m_fillers)
                ::close(filler);
            ::close(m_listener);
            throw std::runtime_error("the accept queue on 127.0.0.1 did not fill");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

UnansweredPort::~UnansweredPort() {
    for (const int filler : m_fillers)
        ::close(filler);
    ::close(m_listener);
}

SilentServer::SilentServer() : m_listener(listenOnLoopback(16, m_port)) {
    m_thread = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

bool SilentServer::waitUntilHeardFrom(int count) const {
    std::unique_lock lock(m_mutex);
    return m_heard.wait_for(lock, std::chrono::minutes(1), [&] { return m_heardFrom >= count; });
}

void SilentServer::run() {
    std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
    std::vector<bool> spoke{false};
    char buffer[4096];
    while (!m_stopping) {
        if (::poll(watched.data(), watched.size(), 50) <= 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) {
                ++m_accepted;
                watched.push_back({socket, POLLIN, 0});
                spoke.push_back(false);
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (::recv(watched[i].fd, buffer, sizeof buffer, 0) <= 0) {
                    watched[i].events = 0; // the other side went away; keep it quiet
                } else if (!spoke[i]) {
                    spoke[i] = true;
                    const std::lock_guard lock(m_mutex);
                    ++m_heardFrom;
                    m_heard.notify_all();
                }
            }
        }
    }
    for (std::size_t i = 1; i < watched.size(); ++i)
        ::close(watched[i].fd);
}

} // namespace tarnis::test

#include "quiet_listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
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

} // namespace

UnansweredPort::UnansweredPort() : m_listener(listenOnLoopback(0, m_port)) {
    // A backlog of 0 still takes a connection or two; fill it so the next one is dropped.
    for (int i = 0; i < 4; ++i)
        m_fillers.push_back(startConnecting(m_port));
    ::usleep(50 * 1000);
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

void SilentServer::run() {
    std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
    char buffer[4096];
    while (!m_stopping) {
        if (::poll(watched.data(), watched.size(), 50) <= 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) {
                ++m_accepted;
                watched.push_back({socket, POLLIN, 0});
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (::recv(watched[i].fd, buffer, sizeof buffer, 0) <= 0)
                    watched[i].events = 0; // the other side went away; keep it quiet
            }
        }
    }
    for (std::size_t i = 1; i < watched.size(); ++i)
        ::close(watched[i].fd);
}

} // namespace tarnis::test

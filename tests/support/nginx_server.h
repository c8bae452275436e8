#pragma once

#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnis::test {

struct NginxOptions {
    std::string locationConfig; // placed inside "location / { }", e.g. "limit_rate 1m;"
    std::string serverConfig;   // more lines for the server block, e.g. other locations
    // https with this certificate and key (PEM files) when set; HTTP/2 as well if asked.
    std::string certificate;
    std::string key;
    bool http2 = false;
};

// nginx as a real peer: a child process serving `root` on 127.0.0.1 at a free port, with a
// configuration, pid file and logs of its own in a temporary folder. Stopped on destruction.
// Its access log has one line per request: the connection's serial number, whether its TLS
// session was resumed ("r" or "."), the request line and the status.
class NginxServer {
public:
    explicit NginxServer(const std::string& root, const std::string& locationConfig = "");
    NginxServer(const std::string& root, const NginxOptions& options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // False when nginx is not installed or did not come up; the error log tells why.
    bool isRunning() const { return m_pid > 0; }
    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>", or https when it serves TLS
    std::string baseUrl() const;
    std::string errorLog() const;
    std::vector<std::string> accessLog() const;
    // True once the access log holds at least `count` requests (waits a few seconds at most).
    bool waitForRequests(std::size_t count) const;
    // TCP connections and full TLS handshakes that the access log shows.
    int connectionsSeen() const;
    int fullHandshakesSeen() const;

    // The nginx binary: $TARNIS_NGINX, else /usr/sbin/nginx.
    static std::string binary();

private:
    bool start(const std::string& root, const NginxOptions& options);
    void stop();

    TempFolder m_prefix;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    bool m_tls = false;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeLoopbackPort();

} // namespace tarnis::test

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnis::test {

// How the server answers requests for one path. The defaults serve `body` as a plain file
// that honours byte ranges.
struct Route {
    enum class Ranges {
        Honour, // Accept-Ranges: bytes, a Range request gets 206
        Ignore, // claims Accept-Ranges: bytes but always sends the whole body with 200
        None,   // no Accept-Ranges, always 200
    };

    int status = 200;
    std::string body;
    std::vector<std::string> headers; // extra header lines, "Name: value"
    Ranges ranges = Ranges::Honour;
    bool contentLength = true; // false: the body ends when the connection closes
    // Content-Length to claim instead of the true one; with `chunked`, sent beside the chunks.
    std::int64_t announcedLength = -1;
    std::string etag;         // sent as ETag; an If-Range that differs gets the whole body
    std::string lastModified; // sent as Last-Modified; an If-Range may name it instead
    // Each answer carries an ETag of its own ("a0", "a1", ...): a file that changes all the
    // time. An If-Range never matches one of them.
    bool etagPerAnswer = false;
    // The first `cutTimes` answers close the connection after `cutAfter` body bytes.
    std::int64_t cutAfter = -1;
    int cutTimes = 1;
    // The first `stallTimes` answers pause for `stallMs` after `stallAfter` body bytes.
    std::int64_t stallAfter = -1;
    int stallMs = 0;
    int stallTimes = 1;
    // The first `trickleTimes` answers send the body in pieces of `trickleBytes` with
    // `trickleMs` between them.
    std::size_t trickleBytes = 0;
    int trickleMs = 0;
    int trickleTimes = 1 << 30;
    // The first `resetTimes` requests are answered with a TCP reset and nothing else.
    int resetTimes = 0;

    // Answer i (counted from 0) closes after cuts[i] body bytes while there are entries
    // (-1: not cut), and after the last entry's count from then on.
    std::vector<std::int64_t> cuts;
    // A cut ends with a TCP reset instead of a clean close, so that even a body without a
    // length is known to be broken.
    bool cutByReset = false;
    // Answer i has status statuses[i] while there are entries (a short error page, with
    // `retryAfter` as Retry-After when it is set), the route's own after.
    std::vector<int> statuses;
    std::string retryAfter;
    // A ranged answer carries at most this many bytes and a Content-Range that says so, as
    // servers and CDNs that cap their answers do (-1: no cap).
    std::int64_t rangeCap = -1;
    // The body goes in chunks (Transfer-Encoding: chunked), without a Content-Length.
    bool chunked = false;
    // Ranged answers name no total ("bytes 0-99/*"), as some streaming servers do.
    bool totalUnstated = false;
    // A request without a Range is answered 206 all the same, as a part from byte 0.
    bool partialWithoutRange = false;
    // The connection stays open for further requests (HTTP/1.1 keep-alive) instead of
    // closing after this answer.
    bool keepAlive = false;
    // Bytes sent after the body, past its length, `excessDelayMs` later: a broken server
    // that leaves junk on a kept connection.
    std::string excess;
    int excessDelayMs = 20;
    // More answers of the path at one time than this get 503 (0: no limit), as servers that
    // allow one connection per client do.
    int maxConcurrent = 0;

    // A login the path demands: a request without these credentials gets 401 with a
    // challenge for each scheme offered, Digest (RFC 7616: MD5, qop=auth, the answer's hash
    // checked) before Basic. Nothing is demanded while neither scheme is offered.
    struct Login {
        std::string user;
        std::string password;
        bool basic = false;
        bool digest = false;
    };
    Login login;
};

struct RecordedRequest {
    std::chrono::steady_clock::time_point at; // when its head had arrived
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string header(const std::string& lowerName) const;
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, running on threads of its own
// inside the test process, answering every path as scripted. Unknown paths get 404.
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    // baseUrl() + path; the path starts with '/'
    std::string url(const std::string& path) const;

    // Replaces whatever the path served before.
    void addFile(const std::string& path, std::string content);
    void addRoute(const std::string& path, Route route);
    void addRedirect(const std::string& path, const std::string& location, int status = 302);

    int requestCount(const std::string& path) const;
    // TCP connections accepted so far, whatever they asked for.
    int connectionCount() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;

private:
    void acceptLoop();
    void serve(int socket);
    // False when the connection must not serve another request.
    bool answer(int socket, const RecordedRequest& request);
    static RecordedRequest parseRequest(const std::string& head);
    // False when the body was cut or could not be sent.
    bool sendBody(int socket, const Route& route, int index, const char* body, std::int64_t length);
    bool sendAll(int socket, const char* data, std::size_t size);
    bool pause(int ms);
    bool loggedIn(const Route::Login& login, const RecordedRequest& request) const;
    std::string challenges(const Route::Login& login);

    int m_listenSocket = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, Route> m_routes;
    std::map<std::string, std::vector<RecordedRequest>> m_requests;
    std::map<std::string, int> m_answering;
    int m_connectionsAccepted = 0;
    int m_noncesIssued = 0;
    std::vector<std::thread> m_connections;
    std::thread m_acceptThread;
};

} // namespace tarnis::test

#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef void CURL;
typedef void CURLSH;
struct curl_slist;

namespace tarnis {

class HttpConnection;

// What a connection reports while libcurl drives it. Returning false aborts the transfer.
class ConnectionListener {
public:
    virtual bool onResponseHeaders(HttpConnection& connection) = 0;
    virtual bool onBody(HttpConnection& connection, const char* data, std::size_t size) = 0;

protected:
    ~ConnectionListener() = default;
};

struct ConnectionSettings {
    long bufferSize = 20480; // the most bytes one read hands over
    long connectTimeoutMs = 20000;
    std::string proxy; // host:port, empty for a direct connection
    std::int64_t maxReceiveSpeed = 0;
    CURLSH* share = nullptr; // TLS sessions and resolved names kept beyond one task
};

// One request of a connection: bytes [from, to) when ranged (to < 0: to the end), the whole
// resource otherwise; `ifRange` guards a ranged request against a changed file.
struct HttpRequest {
    std::string url;
    bool ranged = false;
    std::int64_t from = 0;
    std::int64_t to = -1;
    std::string ifRange;
    std::string referer;          // empty: none is sent
    bool freshConnection = false; // never on a kept connection
};

// One libcurl easy handle of a task, used only on that task's thread. It keeps the header
// values of the response now arriving and the time of the last byte received. Redirects are
// not followed by libcurl: the task decides about each one.
class HttpConnection {
public:
    using Clock = std::chrono::steady_clock;

    HttpConnection(std::int32_t id, ConnectionListener& listener,
                   const ConnectionSettings& settings);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void prepare(const HttpRequest& request);

    CURL* handle() const { return m_easy; }
    std::int32_t id() const { return m_id; }

    // The value of a header of the current response (name in lower case); empty if absent.
    std::string header(std::string_view lowerName) const;
    long responseCode() const;
    // The reason phrase of the status line; empty when the server sent none (HTTP/2).
    const std::string& reasonPhrase() const { return m_reasonPhrase; }
    // The body's length as libcurl frames the current response: -1 when it has none it can
    // use (chunked, or ended by closing), whatever a Content-Length header claims.
    std::int64_t contentLength() const;
    // Whether the request went out on a connection kept from an earlier one.
    bool reusedConnection() const;
    // Whether a status line of an answer to this request has come.
    bool answerStarted() const { return m_answerStarted; }
    // Whether the 401 now arriving offers a login libcurl answers by itself, within the same
    // transfer, when the address carries a user name and password.
    bool offersAnsweredLogin() const;
    // libcurl's own words for the last failed transfer; empty when it gave none.
    std::string errorDetail() const;

    Clock::time_point lastActivity() const { return m_lastActivity; }
    bool receivedAnything() const { return m_receivedAnything; }

private:
    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* self);
    static int onConnected(void* self, char* primaryIp, char* localIp, int primaryPort,
                           int localPort);
    void noteActivity();

    std::int32_t m_id;
    ConnectionListener& m_listener;
    CURL* m_easy = nullptr;
    curl_slist* m_requestHeaders = nullptr;
    std::string m_url;
    std::string m_range;
    std::string m_referer;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_reasonPhrase;
    bool m_headersComplete = false;
    bool m_answerStarted = false;
    bool m_connected = false;
    bool m_receivedAnything = false;
    Clock::time_point m_lastActivity = Clock::now();
    std::vector<char> m_errorBuffer;
};

} // namespace tarnis

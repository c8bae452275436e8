#include "download/http_connection.h"

#include "download/curl_setup.h"

#include <cctype>
#include <curl/curl.h>

namespace tarnis {
namespace {

constexpr const char* kUserAgent = "Tarnis/1.0";
// The logins libcurl may answer. With more than one allowed, libcurl sends the first request
// without credentials and answers the server's challenge in the strongest way it offers:
// Digest where offered, Basic only once the server has asked for it, so a password never
// goes out in clear unasked. Negotiate and NTLM are left out: they would hand the user's
// system login or weak hashes to any server that asks.
constexpr unsigned long kAnsweredLogins = CURLAUTH_BASIC | CURLAUTH_DIGEST;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"
std::string reasonOf(std::string_view statusLine) {
    statusLine = trimmed(statusLine);
    const std::size_t code = statusLine.find(' ');
    if (code == std::string_view::npos)
        return {};
    const std::size_t reason = statusLine.find(' ', code + 1);
    return reason == std::string_view::npos ? std::string()
                                            : std::string(trimmed(statusLine.substr(reason + 1)));
}

} // namespace

HttpConnection::HttpConnection(std::int32_t id, ConnectionListener& listener,
                               const ConnectionSettings& settings)
    : m_id(id), m_listener(listener), m_easy(curl_easy_init()),
      m_errorBuffer(CURL_ERROR_SIZE + 1, '\0') {
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Stopping must never wait for a name lookup that does not answer.
    curl_easy_setopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, settings.bufferSize);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, kAnsweredLogins);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &HttpConnection::onHeaderLine);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpConnection::onBodyData);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &HttpConnection::onConnected);
    curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
    // Set even when empty: the settings are the only configuration, so a proxy named in the
    // environment (http_proxy, no_proxy) must not apply.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, settings.proxy.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, "");
    if (!settings.proxy.empty())
        curl_easy_setopt(m_easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (settings.maxReceiveSpeed > 0)
        curl_easy_setopt(m_easy, CURLOPT_MAX_RECV_SPEED_LARGE,
                         static_cast<curl_off_t>(settings.maxReceiveSpeed));
    if (settings.share != nullptr)
        curl_easy_setopt(m_easy, CURLOPT_SHARE, settings.share);
    const std::string caBundle = testCaBundle();
    if (!caBundle.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, caBundle.c_str());
}

HttpConnection::~HttpConnection() {
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_requestHeaders);
}

void HttpConnection::prepare(const HttpRequest& request) {
    m_url = request.url;
    curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str());
    m_range.clear();
    if (request.ranged)
        m_range = std::to_string(request.from) + "-" +
                  (request.to < 0 ? std::string() : std::to_string(request.to - 1));
    curl_easy_setopt(m_easy, CURLOPT_RANGE, request.ranged ? m_range.c_str() : nullptr);
    m_referer = request.referer;
    curl_easy_setopt(m_easy, CURLOPT_REFERER, m_referer.empty() ? nullptr : m_referer.c_str());

    curl_slist* headers = nullptr;
    if (request.ranged && !request.ifRange.empty())
        headers = curl_slist_append(headers, ("If-Range: " + request.ifRange).c_str());
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, request.freshConnection ? 1L : 0L);
    curl_slist_free_all(m_requestHeaders);
    m_requestHeaders = headers;

    m_headers.clear();
    m_reasonPhrase.clear();
    m_headersComplete = false;
    m_answerStarted = false;
    m_connected = false;
    m_receivedAnything = false;
    m_errorBuffer[0] = '\0';
    m_lastActivity = Clock::now();
}

std::string HttpConnection::header(std::string_view lowerName) const {
    for (const auto& [name, value] : m_headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

long HttpConnection::responseCode() const {
    long code = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::int64_t HttpConnection::contentLength() const {
    // libcurl knows the framing (RFC 9112 §6.3): with chunks a Content-Length is ignored.
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

bool HttpConnection::reusedConnection() const {
    // A connection that was never made counts no new one either.
    long made = 0;
    return m_connected && curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &made) == CURLE_OK &&
           made == 0;
}

int HttpConnection::onConnected(void* self, char*, char*, int, int) {
    static_cast<HttpConnection*>(self)->m_connected = true;
    return CURL_PREREQFUNC_OK;
}

bool HttpConnection::offersAnsweredLogin() const {
    // libcurl reads each WWW-Authenticate header before handing it on, so the offers of this
    // answer are known by the time its head is complete.
    long offered = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTPAUTH_AVAIL, &offered);
    return (static_cast<unsigned long>(offered) & kAnsweredLogins) != 0;
}

std::string HttpConnection::errorDetail() const {
    return std::string(m_errorBuffer.data());
}

void HttpConnection::noteActivity() {
    m_lastActivity = Clock::now();
    m_receivedAnything = true;
}

std::size_t HttpConnection::onHeaderLine(char* data, std::size_t size, std::size_t count,
                                         void* self) {
    auto& connection = *static_cast<HttpConnection*>(self);
    const std::size_t total = size * count;
    connection.noteActivity();
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // An interim answer (100 Continue) is followed by the real one: start afresh.
        connection.m_headers.clear();
        connection.m_headersComplete = false;
        connection.m_answerStarted = true;
        connection.m_reasonPhrase = reasonOf(line);
        return total;
    }
    if (trimmed(line).empty()) {
        // Trailers of a chunked body end with a blank line too; only the first counts.
        if (connection.m_headersComplete)
            return total;
        connection.m_headersComplete = true;
        return connection.m_listener.onResponseHeaders(connection) ? total : 0;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return total;
    std::string name(trimmed(line.substr(0, colon)));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    connection.m_headers.emplace_back(std::move(name),
                                      std::string(trimmed(line.substr(colon + 1))));
    return total;
}

std::size_t HttpConnection::onBodyData(char* data, std::size_t size, std::size_t count,
                                       void* self) {
    auto& connection = *static_cast<HttpConnection*>(self);
    const std::size_t total = size * count;
    connection.noteActivity();
    return connection.m_listener.onBody(connection, data, total) ? total : 0;
}

} // namespace tarnis

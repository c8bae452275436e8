#include "test_http_server.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnis::test {
namespace {

// Every wait on a socket polls for at most this long, so loops notice m_stopping within about 50
// ms.
constexpr int kPollMs = 50;
// A request head that grows past this many bytes without its blank line ends the connection.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Sent in both challenges and part of the Digest hash; loggedIn requires the client to echo it.
constexpr const char* kRealm = "tarnis tests";

// Only the reason text of the status line; an unlisted code still goes out, with the word
// "Status".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 401:
        return "Unauthorized";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Byte-wise ASCII lowercasing; the unsigned char cast keeps tolower defined for bytes above 127.
std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Drops leading blanks and tabs, and trailing blanks, tabs and carriage returns; all-blank text
// gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "bytes=a-b" or "bytes=a-" within a body of `size` bytes; false when unusable.
bool parseRange(const std::string& value, std::int64_t size, std::int64_t& first,
                std::int64_t& last) {
    // Only a single range is accepted: a list with a comma is refused, as is anything without the
    // bytes= prefix.
    if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos)
        return false;
    const std::string byteRange = value.substr(6);
    const std::size_t dash = byteRange.find('-');
    // A suffix range such as "bytes=-100" has its dash first and is refused here.
    if (dash == std::string::npos || dash == 0)
        return false;
    try {
        first = std::stoll(byteRange.substr(0, dash));
        // An open end runs to the last byte: size 1000 and "bytes=100-" give 100..999.
        last = dash + 1 < byteRange.size() ? std::stoll(byteRange.substr(dash + 1)) : size - 1;
    } catch (const std::exception&) {
        return false;
    }
    // An end past the body is clamped: "bytes=100-5000" on 1000 bytes gives 100..999.
    if (last >= size)
        last = size - 1;
    // Refuses reversed ranges such as "bytes=500-100"; on an empty body last becomes -1, so every
    // range fails.
    return first >= 0 && first <= last;
}

// Whether "bytes=a-..." starts at or past the end of a body of `size` bytes.
bool rangeStartsPastTheEnd(const std::string& value, std::int64_t size) {
    if (value.rfind("bytes=", 0) != 0)
        return false;
    try {
        // stoll stops at the dash, so "bytes=1000-" on a 1000-byte body counts as past the end,
        // while "bytes=-100" parses as negative and does not.
        return std::stoll(value.substr(6)) >= size;
    } catch (const std::exception&) {
        return false;
    }
}

// Lowercase hex of the MD5 digest, two characters per byte, the form the Digest comparisons below
// use.
std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters per three input bytes plus a NUL, hence the extra
    // byte; e.g. 9 bytes need 12 characters in a 13-byte buffer.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // Drops the NUL, leaving only the encoded characters.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The name="value" and name=token pairs of a Digest Authorization header.
std::map<std::string, std::string> digestParameters(const std::string& value) {
    std::map<std::string, std::string> parameters;
    std::size_t i = 0;
    // Each round skips blanks and commas, reads a name up to '=', then a quoted or bare value;
    // text with no further '=' ends the scan.
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ','))
            ++i;
        const std::size_t equals = value.find('=', i);
        if (equals == std::string::npos)
            break;
        // Names are lowercased for lookup; values keep their case.
        const std::string name = lowered(trimmed(value.substr(i, equals - i)));
        std::string parsed;
        i = equals + 1;
        if (i < value.size() && value[i] == '"') {
            // Inside quotes a backslash takes the next character literally: realm="a \"b\"" yields
            // a "b".
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parsed += value[i];
            }
            // Steps past the closing quote; the next round skips the comma after it.
            ++i;
        } else {
            // A bare value ends at the next comma or at the end: nc=01, qop=auth gives nc "01".
            const std::size_t end = std::min(value.find(',', i), value.size());
            parsed = trimmed(value.substr(i, end - i));
            i = end;
        }
        // A repeated name keeps its last value.
        parameters[name] = parsed;
    }
    return parameters;
}

// Linger on with a zero timeout makes the later close send a reset instead of an orderly shutdown;
// the connection thread does that close once serve returns.
void resetConnection(int socket) {
    linger option{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

} // namespace

// Headers are stored under lowercased names, so callers must pass the name lowercased; a missing
// header reads as an empty string.
std::string RecordedRequest::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

TestHttpServer::TestHttpServer() {
    m_listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname reads the choice back, so port() is valid as soon
    // as the constructor returns.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenSocket < 0 ||
        ::bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenSocket, 64) != 0 ||
        ::getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, once the socket and port are in place.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    {
        // Set under the mutex so a pause waiting on m_wake cannot miss it between its check and
        // its wait.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The accept thread is joined first, so m_connections no longer grows while it is walked
    // below.
    m_acceptThread.join();
    // Each connection thread ends within a poll period or a pause once m_stopping is set.
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listenSocket);
}

std::string TestHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string TestHttpServer::url(const std::string& path) const {
    return baseUrl() + path;
}

// A plain 200 file with the route's other defaults.
void TestHttpServer::addFile(const std::string& path, std::string content) {
    Route route;
    route.body = std::move(content);
    addRoute(path, std::move(route));
}

void TestHttpServer::addRoute(const std::string& path, Route route) {
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier route for the path; answer copies the route per request, so the change
    // takes effect from the next request.
    m_routes[path] = std::move(route);
}

void TestHttpServer::addRedirect(const std::string& path, const std::string& location, int status) {
    Route route;
    route.status = status;
    // Redirects neither honour nor announce ranges.
    route.headers.push_back("Location: " + location);
    route.ranges = Route::Ranges::None;
    addRoute(path, std::move(route));
}

// Counts every request recorded for the path, whatever its answer; targets with a query are
// recorded under the part before '?'.
int TestHttpServer::requestCount(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<RecordedRequest> TestHttpServer::requests(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(path);
    // A copy taken under the lock, so it stays valid while connection threads keep recording.
    return it == m_requests.end() ? std::vector<RecordedRequest>() : it->second;
}

int TestHttpServer::connectionCount() const {
    const std::lock_guard lock(m_mutex);
    return m_connectionsAccepted;
}

void TestHttpServer::acceptLoop() {
    // The poll timeout bounds how long a stop waits for this loop.
    while (!m_stopping) {
        pollfd waiting{m_listenSocket, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int socket = ::accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Counting and thread creation share the lock, and m_connections grows only here, under
        // it.
        const std::lock_guard lock(m_mutex);
        ++m_connectionsAccepted;
        // The connection thread owns the socket and closes it after serve returns, for whatever
        // reason.
        m_connections.emplace_back([this, socket] {
            serve(socket);
            ::close(socket);
        });
    }
}

void TestHttpServer::serve(int socket) {
    std::string received;
    char buffer[4096];
    for (;;) {
        // Reads until a whole head is buffered; bytes beyond it stay in received for the next
        // request on a kept-alive connection.
        while (received.find("\r\n\r\n") == std::string::npos) {
            // A stop or an oversized head ends the connection, as do a closed peer and a read
            // error below.
            if (m_stopping || received.size() > kMaxRequestBytes)
                return;
            pollfd waiting{socket, POLLIN, 0};
            if (::poll(&waiting, 1, kPollMs) <= 0)
                continue;
            const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        const std::size_t headEnd = received.find("\r\n\r\n");
        // Only the head is parsed; no request body is read.
        const RecordedRequest request = parseRequest(received.substr(0, headEnd));
        received.erase(0, headEnd + 4);
        // A false answer means close: no keep-alive, a sent error, a cut or a failed send.
        if (!answer(socket, request))
            return;
    }
}

// Method and target are the first two blank-separated words of the request line; the protocol word
// is not kept.
RecordedRequest TestHttpServer::parseRequest(const std::string& head) {
    RecordedRequest request;
    request.at = std::chrono::steady_clock::now();
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t firstBlank = requestLine.find(' ');
    const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
    request.method = requestLine.substr(0, firstBlank);
    request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    // Each later line with a colon becomes a header under its lowercased, trimmed name; lines
    // without one are skipped and a repeated name keeps its last value. The last line runs to the
    // end of the head, where lineEnd is npos.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[lowered(trimmed(line.substr(0, colon)))] =
                trimmed(line.substr(colon + 1));
    }
    return request;
}

bool TestHttpServer::answer(int socket, const RecordedRequest& request) {
    // Routes and records are keyed by the target without its query, so "/f?x=1" counts as "/f".
    const std::string path = request.target.substr(0, request.target.find('?'));
    Route route;
    bool known = false;
    int index = 0;
    int answering = 0;
    {
        const std::lock_guard lock(m_mutex);
        std::vector<RecordedRequest>& seen = m_requests[path];
        // index is this request's zero-based position among all requests to the path; every
        // per-request script is picked by it.
        index = static_cast<int>(seen.size());
        seen.push_back(request);
        const auto it = m_routes.find(path);
        known = it != m_routes.end();
        if (known)
            route = it->second;
        // answering counts answers to this path in progress, this one included, for the
        // maxConcurrent check.
        answering = ++m_answering[path];
    }
    // Lowers the in-progress count on every return path, the early ones included.
    struct Leaving {
        TestHttpServer& server;
        const std::string& path;
        ~Leaving() {
            const std::lock_guard lock(server.m_mutex);
            --server.m_answering[path];
        }
    } leaving{*this, path};

    // An unknown path gets a short 404 page without range support; its request is still recorded.
    if (!known) {
        route.status = 404;
        route.body = "not found";
        route.ranges = Route::Ranges::None;
    }
    // Checked before any scripted failure: a request without a valid login gets a 401 with fresh
    // challenges, and the connection closes.
    if ((route.login.basic || route.login.digest) && !loggedIn(route.login, request)) {
        const std::string page = "a login is required";
        const std::string response = "HTTP/1.1 401 Unauthorized\r\n" + challenges(route.login) +
                                     "Content-Length: " + std::to_string(page.size()) +
                                     "\r\nConnection: close\r\n\r\n" + page;
        sendAll(socket, response.data(), response.size());
        return false;
    }
    // The first resetTimes requests to the path are reset before anything is sent; e.g. resetTimes
    // 2 resets requests 0 and 1 and answers request 2.
    if (index < route.resetTimes) {
        resetConnection(socket);
        return false;
    }
    // A path answering more than maxConcurrent requests at once gets 503; with maxConcurrent 1, a
    // second concurrent request is busy.
    const bool busy = route.maxConcurrent > 0 && answering > route.maxConcurrent;
    if (busy || index < static_cast<int>(route.statuses.size())) {
        // A short error page instead of the file.
        route.status = busy ? 503 : route.statuses[static_cast<std::size_t>(index)];
        // A scripted 200 keeps the route as it is; any other status strips all body shaping so
        // that a short page goes out whole.
        if (route.status != 200) {
            route.body = "try again later";
            route.ranges = Route::Ranges::None;
            route.etag.clear();
            route.chunked = false;
            route.contentLength = true;
            route.announcedLength = -1;
            route.etagPerAnswer = false;
            route.lastModified.clear();
            route.excess.clear();
            route.cuts.clear();
            route.cutAfter = -1;
            route.stallAfter = -1;
            if (!route.retryAfter.empty())
                route.headers.push_back("Retry-After: " + route.retryAfter);
        }
    }

    // Each answer gets its own ETag, "a0", "a1" and so on, and guardHolds ignores ETags then, so
    // an If-Range from an earlier answer never holds.
    if (route.etagPerAnswer)
        route.etag = "\"a" + std::to_string(index) + "\"";
    int status = route.status;
    std::int64_t first = 0;
    std::int64_t last = static_cast<std::int64_t>(route.body.size()) - 1;
    const auto size = static_cast<std::int64_t>(route.body.size());
    const std::string total = route.totalUnstated ? "*" : std::to_string(size);
    std::string head;
    const std::string rangeHeader = request.header("range");
    const std::string ifRange = request.header("if-range");
    // If-Range holds when absent, when it equals a fixed ETag, or when it equals the Last-Modified
    // text; otherwise the whole body goes out with the route's status.
    const bool guardHolds = ifRange.empty() || (!route.etagPerAnswer && ifRange == route.etag) ||
                            (!route.lastModified.empty() && ifRange == route.lastModified);
    // Ranges apply only on routes that honour them, to a 200 answer, and to a request that asks.
    const bool rangeApplies = route.ranges == Route::Ranges::Honour && status == 200 &&
                              !rangeHeader.empty() && guardHolds;
    // Checked before parseRange, whose false cannot tell a start past the end from a malformed
    // value.
    if (rangeApplies && rangeStartsPastTheEnd(rangeHeader, size)) {
        // As real servers do: nothing there, and the size that is.
        const std::string refusal =
            "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
            "\r\nContent-Length: 0\r\n" + (route.keepAlive ? "" : "Connection: close\r\n") + "\r\n";
        // The 416 keeps the connection only when the route keeps alive.
        return sendAll(socket, refusal.data(), refusal.size()) && route.keepAlive;
    }
    // A malformed range falls through to the whole body with the route's status.
    if (rangeApplies && parseRange(rangeHeader, size, first, last)) {
        status = 206;
    } else {
        first = 0;
        last = size - 1;
        // partialWithoutRange answers 206 with the whole body when the request asked no range, for
        // a nonempty body only.
        if (route.partialWithoutRange && status == 200 && rangeHeader.empty() && size > 0)
            status = 206;
    }
    if (status == 206) {
        // rangeCap shortens the part sent: range 0-999 with rangeCap 100 gives 0-99, and
        // Content-Range says so.
        if (route.rangeCap > 0)
            last = std::min(last, first + route.rangeCap - 1);
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                total + "\r\n";
    }
    // Bytes of body to send: the full size for a whole answer, 0 for an empty body.
    const std::int64_t length = last - first + 1;
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    response += head;
    if (route.chunked)
        response += "Transfer-Encoding: chunked\r\n";
    // A chunked answer gets Content-Length only with an announcedLength; that value, when set,
    // replaces the true length, so the header can differ from the bytes sent.
    if (route.contentLength && (!route.chunked || route.announcedLength >= 0))
        response += "Content-Length: " +
                    std::to_string(route.announcedLength >= 0 ? route.announcedLength : length) +
                    "\r\n";
    // Announced whenever the route's ranges are not None, whether or not this answer is partial.
    if (route.ranges != Route::Ranges::None)
        response += "Accept-Ranges: bytes\r\n";
    if (!route.etag.empty())
        response += "ETag: " + route.etag + "\r\n";
    if (!route.lastModified.empty())
        response += "Last-Modified: " + route.lastModified + "\r\n";
    for (const std::string& line : route.headers)
        response += line + "\r\n";
    // Without keepAlive the head says Connection: close, and answer returns false so the
    // connection closes.
    response += route.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    if (!sendAll(socket, response.data(), response.size()))
        return false;
    // HEAD gets the same head, with the length the body would have, and no body.
    if (request.method == "HEAD")
        return route.keepAlive;
    if (!sendBody(socket, route, index, route.body.data() + first, length))
        return false;
    // Extra bytes after the body, following an optional pause, so a client receives more than was
    // announced.
    if (!route.excess.empty() &&
        (!pause(route.excessDelayMs) || !sendAll(socket, route.excess.data(), route.excess.size())))
        return false;
    return route.keepAlive;
}

// Sends length bytes from body in pieces of at most 16 KiB, shaped by the route's script for this
// answer index; returns false when it cut the body short, a send failed or the server stopped.
bool TestHttpServer::sendBody(int socket, const Route& route, int index, const char* body,
                              std::int64_t length) {
    std::int64_t toSend = length;
    // The first cutTimes answers stop after cutAfter bytes.
    if (index < route.cutTimes && route.cutAfter >= 0)
        toSend = std::min(toSend, route.cutAfter);
    if (!route.cuts.empty()) {
        // cuts gives a limit per answer, its last entry standing for all later answers; a negative
        // entry sends everything. With cuts {100, -1}, answer 0 stops at 100 bytes and later
        // answers are whole.
        const std::int64_t cut =
            route.cuts[std::min(static_cast<std::size_t>(index), route.cuts.size() - 1)];
        if (cut >= 0)
            toSend = std::min(toSend, cut);
    }
    // For the first stallTimes answers, a piece ends exactly at stallAfter and the send then
    // pauses stallMs.
    const bool stalls = index < route.stallTimes && route.stallAfter >= 0;
    // For the first trickleTimes answers, pieces are at most trickleBytes, with trickleMs between
    // them.
    const std::size_t trickle = index < route.trickleTimes ? route.trickleBytes : 0;
    std::int64_t sent = 0;
    while (sent < toSend) {
        // 40000 bytes without shaping go as 16384, 16384 and 7232.
        std::int64_t piece = std::min<std::int64_t>(toSend - sent, 16 * 1024);
        if (stalls && sent < route.stallAfter)
            piece = std::min(piece, route.stallAfter - sent);
        if (trickle > 0)
            piece = std::min<std::int64_t>(piece, static_cast<std::int64_t>(trickle));
        // Chunked framing wraps each piece: its size in hex and CRLF before, CRLF after.
        if (route.chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(piece));
            if (!sendAll(socket, size, std::strlen(size)))
                return false;
        }
        if (!sendAll(socket, body + sent, static_cast<std::size_t>(piece)))
            return false;
        if (route.chunked && !sendAll(socket, "\r\n", 2))
            return false;
        sent += piece;
        if (stalls && sent == route.stallAfter && !pause(route.stallMs))
            return false;
        if (trickle > 0 && sent < toSend && !pause(route.trickleMs))
            return false;
    }
    // A cut answer never gets the closing zero chunk, and the false return closes the connection.
    if (toSend < length) {
        if (route.cutByReset) {
            // Let the client read what was sent before the reset throws it away.
            pause(50);
            resetConnection(socket);
        }
        return false;
    }
    // The zero-size chunk and blank line end a chunked body.
    return !route.chunked || sendAll(socket, "0\r\n\r\n", 5);
}

std::string TestHttpServer::challenges(const Route::Login& login) {
    std::string lines;
    // Digest challenge first, then Basic; each Digest challenge issues a new nonce.
    if (login.digest) {
        int serial = 0;
        {
            const std::lock_guard lock(m_mutex);
            // Serials number the nonces issued; loggedIn accepts any of them for the server's
            // whole life.
            serial = m_noncesIssued++;
        }
        // The nonce is the MD5 hex of "<port>:<serial>", distinct per challenge.
        lines += "WWW-Authenticate: Digest realm=\"" + std::string(kRealm) + "\", nonce=\"" +
                 md5Hex(std::to_string(m_port) + ":" + std::to_string(serial)) +
                 "\", qop=\"auth\", algorithm=MD5\r\n";
    }
    if (login.basic)
        lines += "WWW-Authenticate: Basic realm=\"" + std::string(kRealm) + "\"\r\n";
    return lines;
}

bool TestHttpServer::loggedIn(const Route::Login& login, const RecordedRequest& request) const {
    const std::string authorization = request.header("authorization");
    // A Basic header is judged on its own: the base64 of user:password must match exactly.
    if (login.basic && authorization.rfind("Basic ", 0) == 0)
        return authorization.substr(6) == base64(login.user + ":" + login.password);
    // Otherwise only a Digest header on a Digest route can pass.
    if (!login.digest || authorization.rfind("Digest ", 0) != 0)
        return false;
    std::map<std::string, std::string> answer = digestParameters(authorization.substr(7));
    bool issued = false;
    {
        const std::lock_guard lock(m_mutex);
        // A nonce counts only if this server issued it, found by recomputing each issued serial.
        for (int serial = 0; serial < m_noncesIssued && !issued; ++serial)
            issued =
                answer["nonce"] == md5Hex(std::to_string(m_port) + ":" + std::to_string(serial));
    }
    // Username, realm, uri (the full target, query included), qop auth and an MD5 or absent
    // algorithm must match, and nc and cnonce must be present.
    if (!issued || answer["username"] != login.user || answer["realm"] != kRealm ||
        answer["uri"] != request.target || answer["qop"] != "auth" || answer["nc"].empty() ||
        answer["cnonce"].empty() || (!answer["algorithm"].empty() && answer["algorithm"] != "MD5"))
        return false;
    // secret is the MD5 of user:realm:password and target the MD5 of method:uri; the expected
    // response is the MD5 of secret:nonce:nc:cnonce:auth:target.
    const std::string secret = md5Hex(login.user + ":" + kRealm + ":" + login.password);
    const std::string target = md5Hex(request.method + ":" + request.target);
    return answer["response"] == md5Hex(secret + ":" + answer["nonce"] + ":" + answer["nc"] + ":" +
                                        answer["cnonce"] + ":auth:" + target);
}

// Sends everything or returns false; non-blocking sends behind a bounded poll let a stop end a
// send that the peer no longer reads.
bool TestHttpServer::sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        if (m_stopping)
            return false;
        pollfd waiting{socket, POLLOUT, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t count = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Sleeps ms milliseconds unless a stop comes first; returns false when stopped, which callers take
// as a reason to close.
bool TestHttpServer::pause(int ms) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stopping.load(); });
}

} // namespace tarnis::test

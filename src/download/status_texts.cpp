/*
 * Builds the texts a task reports when a server answers with an error status, when libcurl ends a
 * transfer with an error code, and when a login is refused. A status line takes the server's own
 * reason phrase first and a fixed table of standard phrases second, and leaves the phrase out when
 * neither has one.
 */
#include "download/status_texts.h"

#include <curl/curl.h>

namespace tarnis {
namespace {

struct StandardReason {
    long status;
    const char* reason;
};

// Only the statuses listed here get a standard phrase; any other, such as 418 or 299, gets none.
constexpr StandardReason kStandardReasons[] = {
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {511, "Network Authentication Required"},
};

// A linear search over the table; an unlisted status gives the empty string, which httpStatusText
// takes as no phrase at all.
const char* standardReason(long status) {
    for (const StandardReason& known : kStandardReasons) {
        if (known.status == status)
            return known.reason;
    }
    return "";
}

} // namespace

std::string httpStatusText(long status, const std::string& serverReason,
                           const std::string& displayUrl) {
    // Example: status 404 with no server phrase gives "HTTP 404 Not Found from " followed by the
    // display URL; status 299 with none gives "HTTP 299 from " and the URL, with no double blank.
    std::string reason = serverReason.empty() ? standardReason(status) : serverReason;
    std::string text = "HTTP " + std::to_string(status);
    if (!reason.empty())
        text += " " + reason;
    return text + " from " + displayUrl;
}

std::string transferErrorText(int curlCode, const std::string& detail) {
    // libcurl's detail text names the actual cause and so wins when present; otherwise
    // curl_easy_strerror gives the generic message for the code.
    if (!detail.empty())
        return detail;
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

// The status text goes in parentheses after the fixed sentence.
std::string loginRefusedText(const std::string& statusText) {
    return "the server refused the user name and password (" + statusText + ")";
}

} // namespace tarnis

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnis {

// A web address checked and parsed once, and the one source of every text a request derives
// from it: what libcurl is asked for, what a Referer or a status text may show, and the name
// a file falls back to. All texts are UTF-8.
class WebAddress {
public:
    // An empty address, a placeholder until one is parsed.
    WebAddress() = default;

    // An address as a user wrote it: "http://" or "https://" (any letter case), a host, then
    // a '/'. Nothing when it holds control characters or does not parse; blanks, non-ASCII
    // bytes and a '%' that starts no %xx sequence are percent-encoded.
    static std::optional<WebAddress> fromUserText(std::string_view text);
    // Where a Location header sent in answer to this address points: resolved against this
    // address when relative; nothing unless it is an http or https address.
    std::optional<WebAddress> resolve(std::string_view location) const;

    // What libcurl is asked for: the whole address without its fragment, credentials kept.
    const std::string& requestUrl() const { return m_requestUrl; }
    // The address without user name, password and fragment: safe to show or to store.
    const std::string& displayUrl() const { return m_displayUrl; }
    // The address's folder ("scheme://host[:port]/dir/"), sent as Referer when none is given.
    std::string defaultReferer() const;
    // The last segment of the path, %xx decoded and '+' read as a blank; raw bytes.
    std::string lastPathSegment() const;

    // Whether the address names a user (and maybe a password) for its host.
    bool hasCredentials() const { return m_hasCredentials; }
    bool isHttps() const { return m_https; }
    const std::string& host() const { return m_host; }
    // The same address without user name and password: a redirect to another host must not
    // carry them along.
    WebAddress withoutCredentials() const;

private:
    static std::optional<WebAddress> fromParsableText(const std::string& text);

    std::string m_requestUrl;
    std::string m_displayUrl;
    std::string m_origin; // scheme://host[:port]
    std::string m_path;   // percent-encoded, starting with '/'
    std::string m_host;
    bool m_https = false;
    bool m_hasCredentials = false;
};

// "host[:port]" with port 80 when none is given, as libcurl's proxy option wants it.
std::string proxyAddress(std::string_view proxy);

// Whether a text passed on as it is (a Referer) names an https address.
bool isHttpsText(std::string_view text);

} // namespace tarnis

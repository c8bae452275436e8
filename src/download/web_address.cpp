/*
 * Parses and derives the http and https addresses a task uses, through libcurl's URL interface.
 * fromUserText checks and encodes text a user typed, resolve applies a redirect location to the
 * request URL, and both end in fromParsableText, which fills the request URL without fragment, a
 * display URL without user, password or options, and the origin of scheme, host and port. The
 * remaining functions derive a referer, a name from the last path segment, a copy without
 * credentials and a proxy address with a default port.
 */
#include "download/web_address.h"

#include "download/percent_coding.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace tarnis {
namespace {

// Lets each CURLU handle be freed on every return path of the functions below.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text side is lowered, so the prefix must be given in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL are refused; bytes from 0x80 up pass, so UTF-8 text stays usable.
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    // A part the URL lacks gives the empty string, the same as a failed read; callers treat both
    // as absent.
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr)
        return {};
    std::string text(value);
    curl_free(value);
    return text;
}

std::string wholeUrl(CURLU* url) {
    return part(url, CURLUPART_URL);
}

} // namespace

std::optional<WebAddress> WebAddress::fromUserText(std::string_view text) {
    if (hasControlCharacter(text))
        return std::nullopt;
    if (!startsWithNoCase(text, "http://") && !startsWithNoCase(text, "https://"))
        return std::nullopt;
    // The scheme check above guarantees that "://" is found.
    const std::size_t hostStart = text.find("://") + 3;
    const std::size_t slash = text.find('/', hostStart);
    if (slash == std::string_view::npos || slash == hostStart)
        return std::nullopt;
    const std::string_view authority = text.substr(hostStart, slash - hostStart);
    // A query, fragment or blank before the first '/' means there is no path after the host.
    if (authority.find_first_of("?# ") != std::string_view::npos)
        return std::nullopt;
    // The host stays as written (libcurl turns an international name into its ASCII form);
    // only the path and what follows it are encoded.
    return fromParsableText(std::string(text.substr(0, slash)) +
                            percentEncodeUnsafe(text.substr(slash)));
}

std::optional<WebAddress> WebAddress::resolve(std::string_view location) const {
    if (location.empty() || hasControlCharacter(location))
        return std::nullopt;
    const UrlHandle url(curl_url());
    const std::string target = percentEncodeUnsafe(location);
    // The base is set first and the location then applied to it, so libcurl resolves it
    // relatively: a location "b" on a request path "/a/c" gives "/a/b", while an absolute location
    // replaces the whole URL.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, m_requestUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return fromParsableText(wholeUrl(url.get()));
}

std::optional<WebAddress> WebAddress::fromParsableText(const std::string& text) {
    const UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const std::string scheme = part(url.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;

    WebAddress address;
    address.m_https = scheme == "https";
    address.m_host = part(url.get(), CURLUPART_HOST);
    if (address.m_host.empty())
        return std::nullopt;
    address.m_path = part(url.get(), CURLUPART_PATH);
    if (address.m_path.empty())
        address.m_path = "/";

    // The fragment is removed before any URL is read out, so neither the request, display nor
    // origin text carries it.
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    address.m_requestUrl = wholeUrl(url.get());
    // Credentials are noted before they are stripped for the display URL.
    address.m_hasCredentials =
        !part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty();
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    address.m_displayUrl = wholeUrl(url.get());

    // With the query gone and the path set to "/", the whole URL is scheme, credential-free
    // authority and "/", whose trailing slash is then dropped to give the origin.
    curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PATH, "/", 0);
    address.m_origin = wholeUrl(url.get());
    if (address.m_origin.ends_with('/'))
        address.m_origin.pop_back();
    if (address.m_requestUrl.empty() || address.m_origin.empty())
        return std::nullopt;
    return address;
}

std::string WebAddress::defaultReferer() const {
    // Example: the path "/dir/file.zip" gives the origin followed by "/dir/".
    return m_origin + m_path.substr(0, m_path.rfind('/') + 1);
}

std::string WebAddress::lastPathSegment() const {
    // The text after the last '/', percent-decoded; a path ending in '/' gives the empty string.
    return percentDecode(std::string_view(m_path).substr(m_path.rfind('/') + 1), true);
}

WebAddress WebAddress::withoutCredentials() const {
    // Reparsing the display URL gives an address without credentials; if that fails, this address
    // comes back unchanged.
    return fromParsableText(m_displayUrl).value_or(*this);
}

std::string proxyAddress(std::string_view proxy) {
    std::string address(proxy);
    // An IPv6 literal carries colons of its own; its port follows the closing bracket.
    const std::size_t hostEnd = address.starts_with('[') ? address.find(']') : 0;
    const bool hasPort =
        address.find(':', hostEnd == std::string::npos ? 0 : hostEnd) != std::string::npos;
    if (!hasPort)
        address += ":80";
    return address;
}

bool isHttpsText(std::string_view text) {
    // Only the scheme is looked at, in any letter case.
    return startsWithNoCase(text, "https:");
}

} // namespace tarnis

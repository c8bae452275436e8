#pragma once

#include <string>

namespace tarnis {

// "HTTP 404 Not Found from https://host/file": the server's own reason phrase when it sent
// one, the standard one otherwise. `displayUrl` must carry no credentials.
std::string httpStatusText(long status, const std::string& serverReason,
                           const std::string& displayUrl);

// Why a task ends when the server turned down the address's login; `statusText` is the
// httpStatusText of its 401.
std::string loginRefusedText(const std::string& statusText);

// What went wrong with a transfer libcurl ended with an error, in libcurl's most specific
// words ("SSL certificate problem: certificate has expired") when it has them.
std::string transferErrorText(int curlCode, const std::string& detail);

} // namespace tarnis

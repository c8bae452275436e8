#include "download/curl_setup.h"

#include <curl/curl.h>
#include <mutex>

namespace tarnis {
namespace {

std::mutex g_caBundleMutex;
std::string g_caBundle;

} // namespace

void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setTestCaBundle(const std::string& path) {
    const std::lock_guard lock(g_caBundleMutex);
    g_caBundle = path;
}

std::string testCaBundle() {
    const std::lock_guard lock(g_caBundleMutex);
    return g_caBundle;
}

} // namespace tarnis

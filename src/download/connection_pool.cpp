#include "download/connection_pool.h"

#include "download/curl_setup.h"

#include <curl/curl.h>
#include <utility>

namespace tarnis {
namespace {

// The most connections one task opens; the cache keeps as many for the next task.
constexpr long kCachedConnections = 16;

CURLM* makeMulti() {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr)
        return nullptr;
    // Each connection of a task is a TCP connection of its own: streams multiplexed over one
    // HTTP/2 connection would gain nothing from splitting the file.
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kCachedConnections);
    return multi;
}

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
    static_cast<ConnectionPool*>(pool)->lockData(data);
}

void unlockShared(CURL*, curl_lock_data data, void* pool) {
    static_cast<ConnectionPool*>(pool)->unlockData(data);
}

} // namespace

ConnectionPool::ConnectionPool() {
    ensureCurlInitialised();
    m_share = curl_share_init();
    if (m_share != nullptr) {
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &lockShared);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &unlockShared);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

ConnectionPool::~ConnectionPool() {
    if (m_idle != nullptr)
        curl_multi_cleanup(m_idle);
    if (m_share != nullptr)
        curl_share_cleanup(m_share);
}

CURLM* ConnectionPool::checkOut() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle != nullptr)
            return std::exchange(m_idle, nullptr);
    }
    return makeMulti();
}

void ConnectionPool::checkIn(CURLM* multi) {
    if (multi == nullptr)
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle == nullptr) {
            m_idle = multi;
            return;
        }
    }
    curl_multi_cleanup(multi);
}

void ConnectionPool::lockData(int data) {
    m_shareLocks[static_cast<std::size_t>(data) % m_shareLocks.size()].lock();
}

void ConnectionPool::unlockData(int data) {
    m_shareLocks[static_cast<std::size_t>(data) % m_shareLocks.size()].unlock();
}

} // namespace tarnis

#include "fake_download_component.h"

#include "download/download_event.h"

#include <algorithm>

namespace tarnis::test {

FakeDownloadComponent::~FakeDownloadComponent() {
    lifecycle->released = true;
}

bool FakeDownloadComponent::addTask(const DownloadTask& task) {
    if (m_busy || std::find(refusedUrls.begin(), refusedUrls.end(), task.url) != refusedUrls.end())
        return false;
    m_busy = true;
    tasks.push_back(task);
    ended = EndedFile{};
    return true;
}

std::string FakeDownloadComponent::localFilePath() {
    if (!localPath.empty())
        return localPath;
    return m_busy ? tasks.back().savePath : std::string();
}

std::int64_t FakeDownloadComponent::speed() {
    ++speedCalls;
    const std::int64_t bytes = bytesSinceSpeedCall;
    bytesSinceSpeedCall = 0;
    return bytes;
}

void FakeDownloadComponent::destroy() {
    ++lifecycle->destroyCalls;
    if (m_busy)
        ++lifecycle->destroyedRunning;
    endTask();
}

void FakeDownloadComponent::endTask() {
    if (!m_busy)
        return;
    m_busy = false;
    const DownloadTask& task = tasks.back();
    if (task.eventCallback)
        task.eventCallback(static_cast<std::int32_t>(DownloadEvent::TaskEnded), 0, done, 0, 1);
}

void FakeDownloadComponent::endTask(EndedFile leftBehind) {
    ended = std::move(leftBehind);
    endTask();
}

void FakeDownloadComponent::saveAndEnd(std::int64_t bytes) {
    if (!m_busy)
        return;
    const DownloadTask& task = tasks.back();
    if (task.eventCallback)
        task.eventCallback(static_cast<std::int32_t>(DownloadEvent::TotalSize), 1, bytes, 0, 1);
    done = bytes;
    endTask(EndedFile{task.savePath + "file.bin", bytes, true});
}

std::vector<std::string> FakeDownloadComponent::addedUrls() const {
    std::vector<std::string> urls;
    for (const DownloadTask& task : tasks)
        urls.push_back(task.url);
    return urls;
}

} // namespace tarnis::test

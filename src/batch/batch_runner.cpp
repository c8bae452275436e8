#include "batch/batch_runner.h"

#include "app/app_state.h"
#include "batch/address_trim.h"
#include "batch/progress_texts.h"
#include "batch/result_log.h"
#include "download/download_event.h"
#include "platform/folder_creation.h"
#include "platform/gbk_text.h"

#include <ctime>

namespace tarnis {
namespace {

// A task that never reached the component ends at once, failed for the given reason; the
// next tick moves on as after any other end.
void endUnstartedTask(std::string reason) {
    AppState& state = appState();
    state.taskNotStartedReason = std::move(reason);
    state.taskFinished = 1;
}

// True when the end of the batch is on record in the log.
bool logBatchEnd() {
    const AppState& state = appState();
    return logLine(state.resultLogPath,
                   endLine(logTime(std::time(nullptr)), state.savedCount, state.failedCount));
}

// "下载完毕!" alone when every address was saved. A batch with failures must not look like
// one that saved everything: the message then also says how many were saved, and points at
// the log that says why the others were not, when there is one to read.
std::string batchEndMessage(bool loggedAtPath) {
    const AppState& state = appState();
    std::string text = "下载完毕!"_gbk;
    if (state.failedCount == 0)
        return text;
    text += "\r\n共 "_gbk + std::to_string(state.savedCount + state.failedCount) +
            " 个下载地址，已保存 "_gbk + std::to_string(state.savedCount) + " 个，失败 "_gbk +
            std::to_string(state.failedCount) + " 个。"_gbk;
    if (loggedAtPath)
        text += "\r\n失败的原因见 "_gbk + state.resultLogPath;
    return text;
}

// Counts the task that has just ended and puts its line in the result log.
void recordTaskEnd() {
    AppState& state = appState();
    const std::string time = logTime(std::time(nullptr));
    std::string line;
    // Only the component knows whether every byte of the file arrived; a task that never
    // started left nothing of this batch's.
    const EndedFile ended =
        state.taskNotStartedReason.empty() ? state.downloader->endedFile() : EndedFile{};
    if (ended.complete) {
        ++state.savedCount;
        line = savedLine(time, state.currentUrl, ended.path, ended.size);
    } else {
        ++state.failedCount;
        std::string reason = state.taskNotStartedReason;
        if (reason.empty())
            reason = state.taskReport.lastErrorText();
        if (reason.empty())
            reason = "no reason was given";
        line = failedLine(time, state.currentUrl, reason);
    }
    logLine(state.resultLogPath, line);
}

} // namespace

void startBatch(BatchView& view) {
    AppState& state = appState();
    view.ensureAnimationPicture();
    view.setAnimationPlaying(true);
    state.isDownloading = 1;
    view.setTimerPeriods(100, 1000);
    view.setDownloadButtonEnabled(false);
    state.currentIndex = 1;
    state.taskFinished = 0;
    state.savedCount = 0;
    state.failedCount = 0;
    logBatchStart(state.resultLogPath, state.urlList.size());
    startCurrentTask();
}

void startCurrentTask() {
    AppState& state = appState();
    const std::string& entry = state.urlList[static_cast<std::size_t>(state.currentIndex - 1)];
    state.currentUrl = trimAddress(entry);

    DownloadTask& task = state.taskTemplate;
    task.mode = kDownloadMode;
    task.url = state.currentUrl;
    task.speedLimit = 0;
    task.stopWait = 1000;
    task.connectionCount = 1;
    task.savePath = state.saveFolder + "/";
    task.connectTimeout = 5000;
    task.sendTimeout = 5001;
    task.receiveTimeout = 10000;
    task.receiveBlockSize = 10240;
    task.eventCallback = &onDownloadEvent;
    task.messageCallback = &onDownloadMessage;

    state.taskReport.clear();
    state.taskNotStartedReason.clear();
    // A task that is refused or cannot start never delivers TaskEnded; it ends at once so
    // the next tick moves on instead of waiting forever.
    if (state.currentUrl.empty()) {
        endUnstartedTask("the address is empty");
        return;
    }
    // A folder deleted since it was chosen, or on a disk that is gone, is made again rather
    // than failing every address of the batch.
    FolderCheck folder = ensureFolder(task.savePath);
    if (!folder.exists) {
        endUnstartedTask(std::move(folder.reason));
        return;
    }
    if (!state.downloader->addTask(task))
        endUnstartedTask("the address cannot be downloaded");
}

std::int32_t onDownloadEvent(std::int32_t code, std::int32_t, std::int64_t value, std::int64_t,
                             std::int32_t) {
    AppState& state = appState();
    if (code == static_cast<std::int32_t>(DownloadEvent::TotalSize)) {
        state.currentFileSize = static_cast<double>(value);
    } else if (code == static_cast<std::int32_t>(DownloadEvent::TaskEnded)) {
        state.taskFinished = 1;
    }
    return static_cast<std::int32_t>(FileExistsAnswer::ChooseFreeName);
}

void onDownloadMessage(std::int32_t, const char*, const char* message, std::int32_t level,
                       std::int32_t) {
    const bool isError = level == static_cast<std::int32_t>(MessageLevel::Error);
    appState().taskReport.recordStatusText(message != nullptr ? message : "", isError);
}

void onProgressTick(BatchView& view) {
    AppState& state = appState();
    if (!view.isDownloadButtonEnabled())
        refreshProgressTexts(view);
    if (state.taskFinished != 1)
        return;
    recordTaskEnd();

    if (static_cast<std::size_t>(state.currentIndex) < state.urlList.size()) {
        state.taskFinished = 0;
        state.currentIndex += 1;
        startCurrentTask();
        return;
    }

    view.setStatusText("等候指令……"_gbk);
    state.taskFinished = 0;
    view.setTimerPeriods(0, 0);
    state.isDownloading = 0;
    view.ensureAnimationPicture();
    view.setAnimationPlaying(false);
    view.setDownloadButtonEnabled(true);
    const bool logged = logBatchEnd();
    view.noticeBatchEnd(state.savedCount, state.failedCount);
    view.showMessage(batchEndMessage(logged));
}

std::string signalEndedReason(const std::string& signalName) {
    return "the program was ended by " + signalName + " during the download";
}

void recordBatchClosed(const std::string& reason) {
    AppState& state = appState();
    if (state.isDownloading != 1)
        return;
    if (state.taskFinished == 1) {
        recordTaskEnd();
    } else {
        ++state.failedCount;
        logLine(state.resultLogPath,
                failedLine(logTime(std::time(nullptr)), state.currentUrl, reason));
    }
    logBatchEnd();
    // The record is closed; whatever else ends the program now adds nothing to it.
    state.isDownloading = 0;
}

} // namespace tarnis

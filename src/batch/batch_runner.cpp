#include "batch/batch_runner.h"

#include "app/app_state.h"
#include "batch/address_trim.h"
#include "batch/progress_texts.h"
#include "batch/result_log.h"
#include "batch/task_outcome.h"
#include "download/download_event.h"
#include "platform/folder_creation.h"
#include "platform/folder_listing.h"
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

// The component names the task's file once it has settled it; before that it answers with
// the folder (ending in '/'), and once the task has ended with nothing.
void noteLocalPath() {
    AppState& state = appState();
    std::string path = state.downloader->localFilePath();
    if (!path.empty() && !path.ends_with('/'))
        state.taskLocalPath = std::move(path);
}

void logBatchEnd() {
    const AppState& state = appState();
    logLine(state.resultLogPath,
            endLine(logTime(std::time(nullptr)), state.savedCount, state.failedCount));
}

// Counts the task that has just ended and puts its line in the result log.
void recordTaskEnd() {
    AppState& state = appState();
    const std::string time = logTime(std::time(nullptr));
    const TaskFacts facts = state.taskReport.facts();
    std::string line;
    if (state.taskNotStartedReason.empty() && taskSaved(facts)) {
        ++state.savedCount;
        if (state.resultLogPath.empty())
            return;
        std::string file = state.taskLocalPath;
        if (file.empty())
            file = newFileIn(state.taskTemplate.savePath, state.filesBeforeTask, *facts.endValue);
        if (file.empty())
            file = state.taskTemplate.savePath;
        line = savedLine(time, state.currentUrl, file, *facts.endValue);
    } else {
        ++state.failedCount;
        std::string reason = state.taskNotStartedReason;
        if (reason.empty())
            reason = facts.lastErrorText.empty() ? "no reason was given" : facts.lastErrorText;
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
    state.taskLocalPath.clear();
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
    if (!state.resultLogPath.empty())
        state.filesBeforeTask = regularFileNames(task.savePath);
    if (!state.downloader->addTask(task))
        endUnstartedTask("the address cannot be downloaded");
}

std::int32_t onDownloadEvent(std::int32_t code, std::int32_t, std::int64_t value, std::int64_t,
                             std::int32_t) {
    AppState& state = appState();
    if (code == static_cast<std::int32_t>(DownloadEvent::TotalSize)) {
        state.currentFileSize = static_cast<double>(value);
        state.taskReport.recordTotalSize(value);
    } else if (code == static_cast<std::int32_t>(DownloadEvent::TaskEnded)) {
        // Recorded before the flag, so the tick that sees the end sees the report whole.
        state.taskReport.recordEnd(value);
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
    if (state.taskFinished != 1) {
        noteLocalPath();
        return;
    }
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
    logBatchEnd();
    view.noticeBatchEnd(state.savedCount, state.failedCount);
    view.showMessage("下载完毕!"_gbk);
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

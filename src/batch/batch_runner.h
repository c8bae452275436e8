#pragma once

#include "batch/batch_view.h"

#include <cstdint>
#include <string>

namespace tarnis {

// Downloads urlList one task at a time into saveFolder. The runner keeps no state of its
// own: it works on appState() and on the window through BatchView.

// Starts a batch; the caller has checked that urlList and saveFolder are not empty.
void startBatch(BatchView& view);

// Fills the task template for entry currentIndex and hands it to the component.
void startCurrentTask();

// The download component's event callback. Runs on the component's threads; it only
// records (TotalSize, TaskEnded) and always answers 0, so a name clash gets a free name.
std::int32_t onDownloadEvent(std::int32_t code, std::int32_t connection, std::int64_t value,
                             std::int64_t secondValue, std::int32_t task);

// The component's status texts. Runs on the component's threads; it only records the task's
// last error text for the result log.
void onDownloadMessage(std::int32_t connection, const char* dateTime, const char* message,
                       std::int32_t level, std::int32_t task);

// The 100 ms tick: refreshes the display while a batch runs, then moves the batch on.
void onProgressTick(BatchView& view);

// Why the program ended during a batch, as the log gives it for the address cut short: its
// window was closed, a signal ended it, or its display went away with the desktop session.
inline constexpr const char* kWindowClosedReason = "the program was closed during the download";
inline constexpr const char* kSessionEndedReason = "the desktop session ended during the download";
std::string signalEndedReason(const std::string& signalName); // signalName: "SIGTERM"

// The program is closing during a batch: the running address is recorded as failed for the
// given reason (or as whatever it became, if it has just ended) and the log's record of the
// batch is closed. Does nothing when no batch runs, so a second call records nothing.
void recordBatchClosed(const std::string& reason);

} // namespace tarnis

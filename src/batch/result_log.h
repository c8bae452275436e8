#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarnis {

// The record of what each batch did: tarnis.log in the folder that holds the settings.
// Lines of tab-separated fields in the program's GBK (GB18030 for what GBK cannot hold, as
// in a file name), the local time first:
//   2025-06-01 14:03:07  start   3 addresses
//   2025-06-01 14:03:08  saved   http://host/a.zip  /home/user/下载/a.zip  1048576 bytes
//   2025-06-01 14:03:09  failed  http://host/b.zip  HTTP 404 Not Found from http://host/b.zip
//   2025-06-01 14:03:09  end     1 saved, 1 failed
// Each line reaches the file in one write as it happens, so a crash loses at most the line
// being written. A log that cannot be written is passed over: the batch never depends on it.

inline constexpr std::int64_t kResultLogLimit = 1024 * 1024;

std::string logTime(std::time_t when); // "YYYY-MM-DD HH:MM:SS", local time

// Whole lines, newline included. Control characters inside a field (an address from a
// hand-edited list may hold a tab or a lone CR) become '?', so every record is one line.
// Addresses are recorded without the user name and password they may carry.
std::string startLine(const std::string& time, std::size_t addresses);
std::string savedLine(const std::string& time, const std::string& address, const std::string& file,
                      std::int64_t bytes);
std::string failedLine(const std::string& time, const std::string& address,
                       const std::string& reason);
std::string endLine(const std::string& time, std::int32_t saved, std::int32_t failed);

// At a batch's start: a log grown past kResultLogLimit becomes "tarnis.log.1", replacing an
// older one, and the start line opens the new record. An empty path keeps no log.
void logBatchStart(const std::string& logPath, std::size_t addresses);
// Appends one line; an empty path keeps no log. True when the line reached the log.
bool logLine(const std::string& logPath, const std::string& line);

} // namespace tarnis

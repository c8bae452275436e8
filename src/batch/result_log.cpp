#include "batch/result_log.h"

#include "platform/log_file.h"

namespace tarnis {
namespace {

std::string field(const std::string& text) {
    std::string clean = text;
    // A byte below 0x20 is never part of a double-byte GBK character.
    for (char& c : clean) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = '?';
    }
    return clean;
}

std::string record(const std::string& time, const std::string& kind, const std::string& rest) {
    return time + "\t" + kind + "\t" + rest + "\n";
}

} // namespace

std::string logTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string startLine(const std::string& time, std::size_t addresses) {
    return record(time, "start",
                  std::to_string(addresses) + (addresses == 1 ? " address" : " addresses"));
}

std::string savedLine(const std::string& time, const std::string& address, const std::string& file,
                      std::int64_t bytes) {
    return record(time, "saved",
                  field(address) + "\t" + field(file) + "\t" + std::to_string(bytes) + " bytes");
}

std::string failedLine(const std::string& time, const std::string& address,
                       const std::string& reason) {
    return record(time, "failed", field(address) + "\t" + field(reason));
}

std::string endLine(const std::string& time, std::int32_t saved, std::int32_t failed) {
    return record(time, "end",
                  std::to_string(saved) + " saved, " + std::to_string(failed) + " failed");
}

void logBatchStart(const std::string& logPath, std::size_t addresses) {
    if (logPath.empty())
        return;
    rotateFileAbove(logPath, kResultLogLimit);
    appendToFile(logPath, startLine(logTime(std::time(nullptr)), addresses));
}

bool logLine(const std::string& logPath, const std::string& line) {
    return !logPath.empty() && appendToFile(logPath, line);
}

} // namespace tarnis

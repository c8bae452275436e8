#include "batch/result_log.h"

#include "download/web_address.h"
#include "platform/gbk_text.h"
#include "platform/log_file.h"

namespace tarnis {
namespace {

// The address without the user name and password it may carry: everything before the last
// '@' of its host part. That part ends, for an address the downloader takes, at the first
// '/', as libcurl reads it; for any other at a '?' or '#' only, since a password written
// with a '/' in it may have ended the host early. Walks characters, so the second byte of a
// GBK character is never taken for an '@'.
std::string withoutLogin(const std::string& address) {
    const std::size_t scheme = address.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const bool taken = WebAddress::fromUserText(gbkToUtf8(address)).has_value();
    std::size_t at = std::string::npos;
    for (std::size_t pos = start; pos < address.size(); pos = nextCharPos(address, pos)) {
        const char c = address[pos];
        if (taken ? c == '/' : c == '?' || c == '#')
            break;
        if (c == '@')
            at = pos;
    }
    if (at == std::string::npos)
        return address;
    return address.substr(0, start) + address.substr(at + 1);
}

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
                  field(withoutLogin(address)) + "\t" + field(file) + "\t" + std::to_string(bytes) +
                      " bytes");
}

std::string failedLine(const std::string& time, const std::string& address,
                       const std::string& reason) {
    return record(time, "failed", field(withoutLogin(address)) + "\t" + field(reason));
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

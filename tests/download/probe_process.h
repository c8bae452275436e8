#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnis::test {

// How a probe process ended.
struct ProbeRun {
    bool exited = false; // false: killed at the time limit or by a signal
    int exitCode = -1;
    std::string output; // what it printed on stdout
    std::chrono::steady_clock::duration took{};
    std::chrono::steady_clock::time_point ended; // when its end was seen
};

// Runs a probe program (argv[0] is its path) with a shim library preloaded and the given
// extra environment ("NAME=value"), killing it after `limit`. A sanitizer's runtime wants
// to come first among the libraries; the shims only add functions, so that check is off.
ProbeRun runPreloaded(std::vector<std::string> argv, const std::string& shim,
                      std::vector<std::string> extraEnvironment, std::chrono::seconds limit);

} // namespace tarnis::test

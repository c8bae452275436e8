#include "platform/exit_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tarnis {
namespace {

constexpr std::array kExitSignals = {SIGTERM, SIGHUP, SIGINT};

int g_readEnd = -1;
int g_writeEnd = -1;

extern "C" void onExitSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, enough signals are waiting already.
    [[maybe_unused]] const ssize_t written = write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void installHandlers() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = &onExitSignal;
    sigemptyset(&action.sa_mask);
    // Whatever call a signal interrupts on any thread goes on as if it had not come.
    action.sa_flags = SA_RESTART;
    for (const int signal : kExitSignals) {
        if (!ignoredAtStart(signal))
            sigaction(signal, &action, nullptr);
    }
}

} // namespace

int catchExitSignals() {
    static std::once_flag once;
    std::call_once(once, installHandlers);
    return g_readEnd;
}

int takeExitSignal() {
    if (g_readEnd < 0)
        return 0;
    unsigned char byte = 0;
    ssize_t got = 0;
    do {
        got = read(g_readEnd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : 0;
}

std::string exitSignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "signal " + std::to_string(signal);
    }
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A signal whose default is not to end the process (none of ours) ends it this way.
    _exit(128 + signal);
}

} // namespace tarnis

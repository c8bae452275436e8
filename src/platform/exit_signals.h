#pragma once

#include <string>

namespace tarnis {

// SIGTERM, SIGHUP and SIGINT turned into bytes on a pipe, so that a program with an event
// loop ends through its own close (its log, the stop of its work) from that loop instead of
// dying wherever the signal finds it. The handler only writes the signal's number to the
// pipe, which is all a signal handler may safely do.

// Installs the handlers, once for the process, and returns the pipe's reading end
// (non-blocking; readable while a signal waits), or -1 when no pipe could be made, in which
// case the signals keep their default action. A signal that was ignored when the program
// started (nohup, a background job of a script) stays ignored, as its starter asked.
int catchExitSignals();

// The next signal waiting on the pipe, or 0 when none is.
int takeExitSignal();

// "SIGTERM", "SIGHUP", "SIGINT"; "signal N" for any other.
std::string exitSignalName(int signal);

// Ends the process by the signal's default action, so that its parent learns that the
// signal ended it (a shell stops a script after SIGINT only then). Anything that must be
// done before the process ends has been done by then.
[[noreturn]] void endBySignal(int signal);

} // namespace tarnis

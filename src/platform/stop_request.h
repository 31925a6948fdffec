#pragma once
// A request from outside to end the program: SIGTERM, SIGINT or SIGHUP (the desktop's
// logout, `kill`, Ctrl+C in a terminal, the terminal going away).
//
// The signal handler only writes one byte into a pipe, which is never read, so the pipe
// stays readable from then on. The GUI thread acts on it where it can end at once with
// nothing half done: in the window kit's message loops (the program watches the pipe
// there) and in every wait of its own (pollOrStop and sleepOrStop below: the clock's
// sleeps, a port write waiting for the device), so a request is honoured within a
// fraction of a second also while a weighing attempt or the capture tool blocks the
// thread. Other threads never run the stop action; for them these waits are plain waits.

#include <poll.h>

namespace korvalin::platform {

// Installs the handler for the three signals and the action that honours a request. The
// calling thread becomes the one that runs the action; the action does not return (it
// ends the process). Called once, on the GUI thread.
void installStopRequest(void (*onStop)());

// The pipe's read end, readable once a stop was requested; -1 before installing.
int stopRequestFd();

// Whether a stop was requested (the handler ran).
bool stopRequested();

// On the installing thread: runs the stop action when a stop was requested. Elsewhere,
// and when no stop was requested, it returns at once.
void honourStopRequest();

// poll() on fds (which may be empty) for at most timeoutMs milliseconds (-1: no limit),
// except that on the installing thread a stop request ends the wait and runs the stop
// action. The answer and errno are poll's; EINTR is retried with the time that is left.
int pollOrStop(pollfd* fds, nfds_t count, double timeoutMs);

// Sleeps ms milliseconds (nothing for 0 or less) unless a stop request ends the sleep as
// pollOrStop does; a request made already is honoured also when there is nothing to wait.
void sleepOrStop(double ms);

}  // namespace korvalin::platform

#pragma once
// Every thread the program starts begins here, so that each has a signal stack of its own.
//
// The kernel runs a fault's handler on the thread that faulted, and on that thread's own
// signal stack when it has one. A thread without one has no room left for the handler
// after a stack overflow, so the program would die by the signal without "error.log".
// With one, a fault on any thread ends through the fatal-signal handler
// (shell/fatal_signals.h) as a fault on the GUI thread does.

#include <functional>
#include <thread>

namespace korvalin::platform {

// A new thread that runs body on a signal stack of its own, released when body returns.
// Throws std::system_error when no thread can be started, as std::thread does.
std::thread startThread(std::function<void()> body);

// Gives the calling thread a signal stack of its own for the rest of the process (the
// GUI thread, at start). A second call on the same thread changes nothing.
void useOwnSignalStack();

}  // namespace korvalin::platform

#pragma once
// A crash ends as every other unexpected internal failure does: "error.log" in the current
// folder and exit code 1, instead of death by the signal (a vendor library stopped by the
// guard page of its buffer, an abort() inside a library, a fault anywhere in the program).

namespace korvalin::shell {

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT for the rest of the run; called once
// at start. Everything the handler writes is prepared here (the texts in Windows-1252
// for the file and in UTF-8 for standard error, the zone's offset for the date), so that
// the handler itself only formats the date and calls open, write, close and _exit(1). It
// runs on a stack of its own on the calling thread and on every thread started through
// platform::startThread, so a stack overflow is caught there too. A fault inside the
// handler ends the process by the signal.
void installFatalSignalHandler();

}  // namespace korvalin::shell

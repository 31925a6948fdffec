#pragma once
// Unexpected internal failures: no message on screen, a Portuguese description in
// "error.log" in the current folder (replacing an earlier one), exit code 1.
//
// Every place where control comes back from code that may throw (the program's entry,
// the window kit's event handlers and callbacks) catches and calls
// failFromCurrentException(); the terminate handler covers what slips past, and the
// fatal-signal handler (shell/fatal_signals.h) the crashes.

#include <string>
#include <string_view>

#include "platform/internal_error.h"

namespace korvalin::shell {

// Thrown by platform and logic code for a failure that no caller handles; the program's
// handler boundaries turn it into internalFailure().
using platform::InternalError;

// Who besides "error.log" hears of a failure: nobody, or standard error too (for a
// failure the user can mend, such as a missing X display, when no window can say it).
enum class FailureNotice { LogOnly, LogAndStandardError };

// Writes "error.log" with the description (Windows-1252, see shell/error_log.h) and ends
// with exit code 1. A log that cannot be written goes to standard error instead.
[[noreturn]] void internalFailure(std::string_view description,
                                  FailureNotice notice = FailureNotice::LogOnly);

// The Portuguese description of the exception being handled (call inside a catch).
std::string describeCurrentException();

// internalFailure() for the exception being handled (call inside a catch).
[[noreturn]] void failFromCurrentException();

// Makes std::terminate (an exception nobody caught, one thrown through a noexcept
// function or out of a C callback) end in internalFailure() too.
void installTerminateHandler();

}  // namespace korvalin::shell

#pragma once
// Waiting on the window system: window messages run while the wait lasts, and each one
// that arrives wakes it, so nothing is polled and no sleep is too long or too short.

#include <functional>

namespace korvalin::platform {

// Runs window messages until done() holds or the time is up; returns done(). done() is
// asked again after each message.
bool runMessagesUntil(const std::function<bool()>& done, int limitMs);

}  // namespace korvalin::platform

#pragma once
// A piece of a test run in a forked child, so that what it does to the process (dying at a
// file call, changing its user) leaves the test itself untouched.

#include <functional>

namespace korvalin::testing {

// Runs `work` in a child process and waits for it: its exit code (100 when it did not
// return, 101 when it threw), -1 when the child did not end normally.
int runInChild(const std::function<int()>& work);

}  // namespace korvalin::testing

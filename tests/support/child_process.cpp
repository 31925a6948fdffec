/*
 * Forks, runs the callable in the child and exits with its result, while the parent waits for it.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace korvalin::testing {

int runInChild(const std::function<int()>& work) {
    pid_t child = ::fork();
    if (child == 0) {
        int code = 100;
        try {
            code = work();
        } catch (...) {
            code = 101;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korvalin::testing

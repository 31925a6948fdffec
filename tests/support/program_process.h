#pragma once
// The program itself (build/korvalin) as a process of its own, started the way a user's
// desktop starts it: in a given folder, with given arguments and environment.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvalin::testing {

struct ProgramStart {
    std::string folder;              // the current folder it starts in
    std::vector<std::string> args;   // after the program's name
    // Variables set (a value) or removed (nullopt) for the program only.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string standardError;       // a file that receives its standard error; empty: ours
    std::string executable = KORVALIN_BINARY_DIR "/korvalin";
};

class ProgramProcess {
public:
    explicit ProgramProcess(const ProgramStart& start);
    // A process still running is killed.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The exit code once the process has ended within the time (128 + the signal when a
    // signal ended it); nullopt while it runs.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool running() { return !wait(std::chrono::milliseconds(0)); }
    void signal(int s);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> code_;
};

// Polls f until it holds or the time is up; returns whether it held.
bool eventually(const std::function<bool()>& f, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace korvalin::testing

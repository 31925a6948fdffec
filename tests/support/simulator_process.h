#pragma once
// The scale simulator (tools/scale-simulator) as a child process on a pseudo-terminal of
// its own, for the transport tests; stopped when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvalin::testing {

class SimulatorProcess {
public:
    SimulatorProcess(const std::string& executable, std::vector<std::string> args);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The slave side of its pseudo-terminal, as the simulator announced it.
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

}  // namespace korvalin::testing

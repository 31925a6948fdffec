#pragma once
// A pseudo-terminal pair for tests of the real serial path: the code under test opens
// the slave path (through a COM mapping entry), the test plays the far end on the master.

#include <chrono>
#include <string>
#include <string_view>

namespace korvalin::testing {

class PtyPair {
public:
    PtyPair();   // fails the test (ADD_FAILURE) when no pty can be made
    ~PtyPair();  // closes the master if still open
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    void write(std::string_view bytes);
    // Reads from the master until n bytes came or the time limit ran out.
    std::string read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(2));
    // Everything that arrives until `quiet` passes without a byte.
    std::string drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
    void closeMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

// Sets an environment variable for the lifetime of the object, restoring it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string before_;
};

}  // namespace korvalin::testing

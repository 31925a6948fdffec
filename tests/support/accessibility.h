#pragma once
// Reading another program's widgets as assistive technology does: through the
// accessibility tree, on a private accessibility bus of the test's own (a dbus-daemon
// with the at-spi configuration and at-spi2-registryd on it), read by
// accessible_tree.py with Debian's Python bindings of at-spi.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvalin::testing {

struct AccessibleNode {
    int depth = 0;  // 0 for the program itself
    std::string role;  // as the tree names it: "alert", "push button", "label"...
    std::string name;  // UTF-8
    std::string text;  // UTF-8, for objects that hold text
    int x = -1, y = -1, width = -1, height = -1;  // on the screen
};

// The bus, for the programs started while it lives: it sets AT_SPI_BUS_ADDRESS in this
// process's environment (a program started afterwards inherits it) and puts it back when
// it ends.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ready() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

    // The objects of the program with that process id, parents before their children;
    // empty when it shows nothing (yet).
    std::vector<AccessibleNode> tree(pid_t program) const;

private:
    std::string folder_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t registry_ = -1;
    std::string before_;
    bool hadBefore_ = false;
};

}  // namespace korvalin::testing

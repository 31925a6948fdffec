#pragma once
// A terminal whose output queue is full, so that the next write to it waits.

#include <poll.h>
#include <unistd.h>

#include <string>

namespace korvalin::testing {

// Writes until the terminal takes nothing more: its queue moves on to the far end's in
// steps, so a refused write is full only when no room appears for a while.
inline void fillUp(int fd) {
    const std::string block(4096, 'x');
    for (;;) {
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0) return;
    }
}

}  // namespace korvalin::testing

#pragma once
// Baud rates that termios has no Bxxx constant for (14400, 56000, 128000, 256000), set
// through the kernel's termios2 interface. Kept apart because <asm/termbits.h> and
// <termios.h> cannot share a translation unit.

namespace korvalin::platform::serial {

// Sets input and output speed of an already configured tty to `baud`; false when the
// driver refuses it or reports another speed back.
bool setCustomBaudRate(int fd, long baud);

}  // namespace korvalin::platform::serial

#pragma once
// What the X server shows on screen now, read over a connection of our own: lets a test
// check that something is drawn while the program runs no window message.

namespace korvalin::testing {

// Pixels in the screen rectangle whose red, green and blue are all below 100; -1 when
// the display cannot be read.
int darkPixelsOnScreen(int x, int y, int width, int height);

}  // namespace korvalin::testing

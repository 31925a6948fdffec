#pragma once
// What the X server shows on screen now, read over a connection of our own: lets a test
// check that something is drawn while the program runs no window message.

#include <cstdint>
#include <vector>

namespace korvalin::testing {

// Pixels in the screen rectangle whose red, green and blue are all below 100; -1 when
// the display cannot be read.
int darkPixelsOnScreen(int x, int y, int width, int height);

// Which pixels of a screen area are dark (red, green and blue below 100), row by row, as
// the screen shows them now; unlike darkPixelsOnScreen, this process's own drawing is not
// flushed first. Empty when the display cannot be read.
std::vector<bool> darkPixelsAt(int x, int y, int width, int height);
// The window's area on screen: x, y, width, height; false when it cannot be read.
bool windowArea(long window, int& x, int& y, int& width, int& height);
// The screen rectangle's pixels as 0xRRGGBB, row by row; empty when the display cannot be
// read.
std::vector<std::uint32_t> screenPixels(int x, int y, int width, int height);

}  // namespace korvalin::testing

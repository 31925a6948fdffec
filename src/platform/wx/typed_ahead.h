#pragma once
// Keys typed while the GUI thread was blocked.
//
// While the program blocks (a weighing attempt sleeps and reads its port), key presses
// wait in the window system's queue; whatever runs messages next would take them, most
// often the next message box, which would then be answered before the user ever saw it.
// Such keys were typed at the busy window, which does nothing with them.

namespace korvalin::platform {

// Takes every key press and release that has reached the queue by now out of it; every
// other message stays queued, in its order.
void dropTypedAheadKeys();

}  // namespace korvalin::platform

#pragma once
// The seams through which logic reaches the window system, the clock and the keyboard.
//
// Logic code (src/registry, src/weighing and the shell's own logic) never includes the
// window kit. It asks these small interfaces instead; the program installs the real ones
// at start (the wx ones live under src/*/wx/), tests install fakes (tests/support).
// Everything here is used from the GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvalin::platform {

// Modal message boxes owned by the active window. Texts and titles are Windows-1252.
// While a box is open, window messages run.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void information(std::string_view text, std::string_view title) = 0;
    virtual void stop(std::string_view text, std::string_view title) = 0;
    // true for Yes.
    virtual bool question(std::string_view text, std::string_view title) = 0;
};

// Runs every window message waiting in the GUI thread's queue, then returns.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void doEvents() = 0;
};

// One shown busy window. Its text is code page 850 bytes: the window only draws them;
// converting from Windows-1252 is the caller's business.
class BusyWindowView {
public:
    virtual ~BusyWindowView() = default;
    virtual void setText(std::string_view oemText) = 0;
    // false once closed, by close() or by the user's close box.
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

class BusyWindows {
public:
    virtual ~BusyWindows() = default;
    // Builds the window with its line (not yet shown), lets pending messages run, shows it
    // modeless and returns at once.
    virtual std::unique_ptr<BusyWindowView> open(std::string_view oemText) = 0;
};

// Millisecond sleep without message processing, and a monotonic clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleepMs(double ms) = 0;
    virtual std::int64_t nowMs() = 0;
};

// State of a key by its Windows virtual-key code (27 = Esc) as the window system reports
// it now.
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool isDown(int virtualKey) = 0;
};

// Every service the logic may ask for. Pointers are never null once installed.
struct Services {
    MessageBoxes* boxes = nullptr;
    EventPump* events = nullptr;
    BusyWindows* busyWindows = nullptr;
    Clock* clock = nullptr;
    KeyState* keys = nullptr;
};

// The services in force. Before anything is installed, the clock is the real one and the
// others are null.
Services& services();

// Replaces the services in force; returns the earlier ones (tests restore them).
Services install(const Services& s);

// The real monotonic clock with real sleeps; on the GUI thread a stop request
// (platform/stop_request.h) ends the program from inside a sleep.
Clock& systemClock();

// Shorthands for logic code.
inline MessageBoxes& boxes() { return *services().boxes; }
inline EventPump& events() { return *services().events; }
inline Clock& clock() { return *services().clock; }
inline KeyState& keys() { return *services().keys; }

// DOEVENTS and MILLISEC by their system names.
inline void DOEVENTS() { events().doEvents(); }
inline void MILLISEC(double ms) { clock().sleepMs(ms); }

}  // namespace korvalin::platform

#pragma once
// Fakes of the platform services, for logic tests.
//
// FakeServices installs itself for the lifetime of a test and restores the earlier
// services afterwards:
//
//   FakeServices fx;
//   fx.boxes.answers = {true, false};   // Yes, then No
//   ... run the logic ...
//   EXPECT_EQ(fx.boxes.shown.size(), 1u);

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace korvalin::testing {

enum class BoxKind { Information, Stop, Question };

struct ShownBox {
    BoxKind kind;
    std::string text;   // Windows-1252 bytes
    std::string title;
    bool operator==(const ShownBox&) const = default;
};

// Records every box; questions take their answers from `answers` in order (No when the
// script has run out). onShow runs while the box is "open" (window messages run there).
class FakeMessageBoxes final : public platform::MessageBoxes {
public:
    std::vector<ShownBox> shown;
    std::deque<bool> answers;
    std::function<void(const ShownBox&)> onShow;

    void information(std::string_view text, std::string_view title) override;
    void stop(std::string_view text, std::string_view title) override;
    bool question(std::string_view text, std::string_view title) override;

private:
    void record(BoxKind kind, std::string_view text, std::string_view title);
};

class FakeEventPump final : public platform::EventPump {
public:
    int calls = 0;
    std::function<void()> onDoEvents;
    void doEvents() override;
};

// Virtual time: sleeps advance the clock at once.
class FakeClock final : public platform::Clock {
public:
    std::int64_t now = 0;
    double slept = 0;           // total milliseconds slept
    std::vector<double> sleeps; // each sleep, in order
    void sleepMs(double ms) override;
    std::int64_t nowMs() override { return now; }
};

class FakeKeyState final : public platform::KeyState {
public:
    std::function<bool(int)> isDownFn = [](int) { return false; };
    bool isDown(int virtualKey) override { return isDownFn(virtualKey); }
};

// Busy windows as records: every window opened, its texts, whether it was closed.
struct FakeBusyWindowRecord {
    std::vector<std::string> texts;  // OEM bytes, in order
    bool open = true;
    int closeCalls = 0;
};

class FakeBusyWindows final : public platform::BusyWindows {
public:
    std::vector<std::shared_ptr<FakeBusyWindowRecord>> windows;
    std::unique_ptr<platform::BusyWindowView> open(std::string_view oemText) override;
    // The user's close box on the newest window.
    void closeBoxOnNewest();
};

struct FakeServices {
    FakeMessageBoxes boxes;
    FakeEventPump events;
    FakeBusyWindows busyWindows;
    FakeClock clock;
    FakeKeyState keys;

    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

private:
    platform::Services before_;
};

}  // namespace korvalin::testing

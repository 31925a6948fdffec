#include "platform/services.h"

#include <chrono>

#include "platform/stop_request.h"

namespace korvalin::platform {

namespace {

class SteadyClock final : public Clock {
public:
    // A stop request (SIGTERM, SIGINT, SIGHUP) ends the program from inside the sleep.
    void sleepMs(double ms) override { sleepOrStop(ms); }
    std::int64_t nowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

Services& current() {
    static Services s{nullptr, nullptr, nullptr, &systemClock(), nullptr};
    return s;
}

}  // namespace

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

Services& services() { return current(); }

Services install(const Services& s) {
    Services before = current();
    current() = s;
    return before;
}

}  // namespace korvalin::platform

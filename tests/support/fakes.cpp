#include "support/fakes.h"

namespace korvalin::testing {

void FakeMessageBoxes::record(BoxKind kind, std::string_view text, std::string_view title) {
    shown.push_back({kind, std::string(text), std::string(title)});
    if (onShow) onShow(shown.back());
}

void FakeMessageBoxes::information(std::string_view text, std::string_view title) {
    record(BoxKind::Information, text, title);
}

void FakeMessageBoxes::stop(std::string_view text, std::string_view title) {
    record(BoxKind::Stop, text, title);
}

bool FakeMessageBoxes::question(std::string_view text, std::string_view title) {
    record(BoxKind::Question, text, title);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

void FakeEventPump::doEvents() {
    ++calls;
    if (onDoEvents) onDoEvents();
}

void FakeClock::sleepMs(double ms) {
    sleeps.push_back(ms);
    if (ms > 0) {
        slept += ms;
        now += static_cast<std::int64_t>(ms);
    }
}

namespace {

class FakeBusyWindowView final : public platform::BusyWindowView {
public:
    explicit FakeBusyWindowView(std::shared_ptr<FakeBusyWindowRecord> r) : record_(std::move(r)) {}
    void setText(std::string_view oemText) override {
        if (record_->open) record_->texts.emplace_back(oemText);
    }
    bool isOpen() const override { return record_->open; }
    void close() override {
        ++record_->closeCalls;
        record_->open = false;
    }

private:
    std::shared_ptr<FakeBusyWindowRecord> record_;
};

}  // namespace

std::unique_ptr<platform::BusyWindowView> FakeBusyWindows::open(std::string_view oemText) {
    auto r = std::make_shared<FakeBusyWindowRecord>();
    r->texts.emplace_back(oemText);
    windows.push_back(r);
    return std::make_unique<FakeBusyWindowView>(r);
}

void FakeBusyWindows::closeBoxOnNewest() {
    if (!windows.empty()) windows.back()->open = false;
}

FakeServices::FakeServices() {
    before_ = platform::install({&boxes, &events, &busyWindows, &clock, &keys});
}

FakeServices::~FakeServices() { platform::install(before_); }

}  // namespace korvalin::testing

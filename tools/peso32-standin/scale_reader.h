#pragma once
// The stand-in's road to a real scale: the COM port named by the mode string.

#include <cstdint>
#include <string>

namespace peso32 {

class ScaleReader {
public:
    // "COMn:baud,parity,data,stop". 0 when the link is ready, a negative number when not.
    std::int32_t configure(const std::string& mode);
    // The latest complete line the scale sent, or an "ERRO n" text:
    // 1 port cannot be opened, 2 mode string not understood, 3 settings refused,
    // 4 nothing received.
    std::string latestReading();

private:
    std::string error_ = "ERRO 4";
};

}  // namespace peso32

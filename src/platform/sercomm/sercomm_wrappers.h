#pragma once
// The wrapper functions through which the program reaches the serial library
// (sercomm.h): INIT_PORT, ISWORKING, OUTBUFCLR, INBUFSIZE, INCHR, OUTCHR, UNINT_PORT.
//
// Every one but INIT_PORT takes a handle first; given something that is not a handle (an
// empty one) it leaves the library alone and answers as noted below.

#include <optional>
#include <string>
#include <string_view>

#include "platform/sercomm/sercomm.h"

namespace korvalin::platform::sercomm {

// An argument that the caller may give as a number or as a text.
class WrapperValue {
public:
    WrapperValue(int n) : number_(n) {}            // NOLINT: callers pass plain values
    WrapperValue(long n) : number_(static_cast<double>(n)) {}  // NOLINT
    WrapperValue(double n) : number_(n) {}         // NOLINT
    WrapperValue(std::string_view s) : text_(s) {} // NOLINT
    WrapperValue(const char* s) : text_(s) {}      // NOLINT
    WrapperValue(const std::string& s) : text_(s) {}  // NOLINT

    // As the wrapper reads it: the whole part of a number; for a text of exactly one
    // character that character's code, for any other text 0.
    long long number() const;

private:
    std::optional<std::string> text_;
    double number_ = 0;
};

// A new port object set to the device name, opened, then given the baud rate, the low
// 8 bits of the data bits, and the parity and stop bits by their low 8 bits:
//   parity 0, 1, 2, 3 -> Tcomm_SetParity 0, 1, 3, 2; any other number: no parity call;
//   stop bits 0, 1, 2 -> Tcomm_SetStopBits 0, 1, 2; any other number: 0.
// The handle comes back whether or not the opening succeeded; empty only when the
// library could make no port object. The sixth argument is not used.
TcommHandle INIT_PORT(std::string_view deviceName, double baud, double dataBits, const WrapperValue& parity,
                      const WrapperValue& stopBits, const WrapperValue& unused = 11);

// The library's connected flag. Without a handle: false.
bool ISWORKING(const TcommHandle& handle);
// Clears the output queue; the library's answer. Without a handle: false.
bool OUTBUFCLR(const TcommHandle& handle);
// Received bytes waiting to be read. Without a handle: -1.
long INBUFSIZE(const TcommHandle& handle);
// Reads into a buffer of n zero bytes, asking for n bytes, and answers what the library
// answers. When that is 0 or more, `text` becomes the buffer up to its first NUL byte; on
// a negative answer `text` keeps what it held. Without a handle: `text` becomes empty, -1.
long INCHR(const TcommHandle& handle, long n, std::string& text);
// Writes the text with the byte count `count` (the whole part of the number), or with
// the text's length when no count is given. True when the library wrote without a
// failure. Without a handle: false.
bool OUTCHR(const TcommHandle& handle, std::string_view text, std::optional<double> count = std::nullopt);
// Closes the port object's port. Without a handle nothing happens.
void UNINT_PORT(const TcommHandle& handle);

}  // namespace korvalin::platform::sercomm

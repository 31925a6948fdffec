#pragma once
// The stand-in's road to a real scale: the COM port that the mode string names, reached
// through the program's own COM mapping and serial calls.

#include <cstdint>
#include <string>

namespace peso32 {

class ScaleReader {
public:
    ScaleReader();
    ~ScaleReader();

    // "COMn:baud,parity,data,stop": opens and configures the port. 0 when the link is
    // ready, a negative number when not (LePeso then answers the matching "ERRO n").
    std::int32_t configure(const std::string& mode);

    // The latest complete line (ended by CR or LF) that the scale sent, without its line
    // end, waiting up to one second for one. "/" when bytes came but no line end yet,
    // "ERRO 1" the port cannot be opened (or was never configured), "ERRO 2" the mode
    // string is not understood, "ERRO 3" the port refused the settings, "ERRO 4" nothing
    // arrived.
    std::string latestReading();

private:
    void close();

    long handle_ = 0;
    std::string error_ = "ERRO 1";
    std::string pending_;  // bytes after the last line end
};

}  // namespace peso32

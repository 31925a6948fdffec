#include "platform/sercomm/sercomm_wrappers.h"

#include <climits>
#include <cmath>

namespace korvalin::platform::sercomm {

namespace {

// The whole part of a number, 0 for one that no whole number of 64 bits holds.
long long wholePart(double n) {
    if (!std::isfinite(n) || n >= 9.2e18 || n <= -9.2e18) return 0;
    return static_cast<long long>(n);
}

int low8Bits(long long n) { return static_cast<int>(static_cast<unsigned long long>(n) & 0xFFu); }

long toLong(long long n) {
    if (n > LONG_MAX) return LONG_MAX;
    if (n < LONG_MIN) return LONG_MIN;
    return static_cast<long>(n);
}

}  // namespace

long long WrapperValue::number() const {
    if (text_) return text_->size() == 1 ? static_cast<unsigned char>((*text_)[0]) : 0;
    return wholePart(number_);
}

TcommHandle INIT_PORT(std::string_view deviceName, double baud, double dataBits, const WrapperValue& parity,
                      const WrapperValue& stopBits, const WrapperValue&) {
    SerCommLibrary& lib = serComm();
    TcommHandle handle = lib.Tcomm_New();
    if (!handle) return handle;
    TcommPort& port = *handle;
    lib.Tcomm_SetComPort(port, deviceName);
    lib.Tcomm_OpenCommPort(port);
    lib.Tcomm_SetBaudRate(port, toLong(wholePart(baud)));
    lib.Tcomm_SetByteSize(port, low8Bits(wholePart(dataBits)));
    switch (low8Bits(parity.number())) {
        case 0: lib.Tcomm_SetParity(port, 0); break;
        case 1: lib.Tcomm_SetParity(port, 1); break;
        case 2: lib.Tcomm_SetParity(port, 3); break;
        case 3: lib.Tcomm_SetParity(port, 2); break;
        default: break;  // the library keeps the parity it has
    }
    switch (low8Bits(stopBits.number())) {
        case 1: lib.Tcomm_SetStopBits(port, 1); break;
        case 2: lib.Tcomm_SetStopBits(port, 2); break;
        default: lib.Tcomm_SetStopBits(port, 0); break;
    }
    return handle;
}

bool ISWORKING(const TcommHandle& handle) { return handle && serComm().Tcomm_GetConnected(*handle); }

bool OUTBUFCLR(const TcommHandle& handle) { return handle && serComm().Tcomm_PurgeOCommPort(*handle); }

long INBUFSIZE(const TcommHandle& handle) { return handle ? serComm().Tcomm_BytesAvailable(*handle) : -1; }

long INCHR(const TcommHandle& handle, long n, std::string& text) {
    if (!handle) {
        text.clear();
        return -1;
    }
    std::string buffer(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    const long answer = serComm().Tcomm_ReadBytes(*handle, buffer.data(), n);
    if (answer >= 0) text = buffer.substr(0, buffer.find('\0'));
    return answer;
}

bool OUTCHR(const TcommHandle& handle, std::string_view text, std::optional<double> count) {
    if (!handle) return false;
    const long bytes = count ? toLong(wholePart(*count)) : static_cast<long>(text.size());
    return serComm().Tcomm_WriteBuffer(*handle, text, bytes) >= 0;
}

void UNINT_PORT(const TcommHandle& handle) {
    if (handle) serComm().Tcomm_CloseCommPort(*handle);
}

}  // namespace korvalin::platform::sercomm

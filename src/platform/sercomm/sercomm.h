#pragma once
// The serial library "SerCommDll": port objects that the serial-port class DS_PORTAS
// drives through the wrapper functions of sercomm_wrappers.h (INIT_PORT .. UNINT_PORT).
//
// How this library works (its inner choices):
// - A port object is created closed, with 9600 baud, 8 data bits, no parity, 1 stop bit.
//   Opening maps its Windows name through the COM mapping in force and opens the device
//   like every port of the program (exclusively, see PortDevice), then applies the
//   object's settings at once. Each setter stores its value and, on an open port,
//   applies the settings again; a value out of range is refused (answer false, nothing
//   changes).
// - The numbers: Tcomm_SetParity 0 none, 1 odd, 2 mark, 3 even, 4 space (so that the
//   wrapper's own numbers 0-3 read none, odd, even, mark); Tcomm_SetStopBits 0 or 1 one
//   stop bit, 2 two stop bits; Tcomm_SetByteSize 5-8. With no parity call the object
//   keeps none.
// - The object keeps no receive buffer and starts no thread: what arrives waits in the
//   kernel's tty queue (about 4 KiB) until Tcomm_ReadBytes takes it; Tcomm_BytesAvailable
//   is the count that queue holds. Closing drops it.
// - Tcomm_WriteBuffer writes min(count, text length) bytes of the text, the whole text
//   for a negative count, and returns once they have left the port (or a time limit for
//   a stalled device ran out). Tcomm_PurgeOCommPort drops what is still queued for
//   sending, so after a complete write it drops nothing. The write answers the bytes
//   written, -1 on a failure.
// - On an object that is not open (never opened, opening failed, closed): the setters
//   store their value and answer true, Tcomm_GetConnected and Tcomm_PurgeOCommPort answer
//   false, Tcomm_BytesAvailable, Tcomm_ReadBytes and Tcomm_WriteBuffer -1, closing does
//   nothing.
// - A port object lives as long as a handle to it exists: the wrapper offers no call to
//   release one, so the last handle's end releases it, and closes its device if it is
//   still open. A closed object holds no descriptor.
//
// The library in force is the Linux one until a test installs its own, which can answer
// what Linux never does. Used from the GUI thread only.

#include <memory>
#include <string_view>

namespace korvalin::platform::sercomm {

// One port object of the library; each library implementation derives its own.
class TcommPort {
public:
    virtual ~TcommPort() = default;
};

// A handle of a port object; empty is "not a handle".
using TcommHandle = std::shared_ptr<TcommPort>;

class SerCommLibrary {
public:
    virtual ~SerCommLibrary() = default;
    // A new, closed port object; empty when none can be made.
    virtual TcommHandle Tcomm_New() = 0;
    virtual bool Tcomm_SetComPort(TcommPort& port, std::string_view deviceName) = 0;
    virtual bool Tcomm_OpenCommPort(TcommPort& port) = 0;
    virtual bool Tcomm_SetBaudRate(TcommPort& port, long baud) = 0;
    virtual bool Tcomm_SetByteSize(TcommPort& port, int dataBits) = 0;
    virtual bool Tcomm_SetParity(TcommPort& port, int parity) = 0;
    virtual bool Tcomm_SetStopBits(TcommPort& port, int stopBits) = 0;
    virtual bool Tcomm_GetConnected(TcommPort& port) = 0;
    // Drops what was written but has not left the port yet.
    virtual bool Tcomm_PurgeOCommPort(TcommPort& port) = 0;
    virtual long Tcomm_BytesAvailable(TcommPort& port) = 0;
    // Takes at most n waiting bytes into buffer without waiting; their count, or -1.
    virtual long Tcomm_ReadBytes(TcommPort& port, char* buffer, long n) = 0;
    virtual long Tcomm_WriteBuffer(TcommPort& port, std::string_view text, long count) = 0;
    virtual void Tcomm_CloseCommPort(TcommPort& port) = 0;
};

// The real library over the COM mapping and the termios port layer.
SerCommLibrary& linuxSerComm();

// Closes the device of every port object of the real library that still holds one, as
// Tcomm_CloseCommPort does. For the orderly exit, which may come while the remote road
// or the capture tool holds a port.
void closeAllOpenPorts();

// The library in force.
SerCommLibrary& serComm();
// Replaces it; returns the earlier one (tests restore it). nullptr restores the real one.
SerCommLibrary* installSerComm(SerCommLibrary* library);

}  // namespace korvalin::platform::sercomm

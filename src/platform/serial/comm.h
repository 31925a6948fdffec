#pragma once
// The serial-port calls in the classic Windows comm style, as the direct serial
// transport uses them: OPENCOMM, FLUSHCOMM, BUILDCOMMDCB, SETCOMMSTATE, WRITECOMM,
// READCOMM, CLOSECOMM.
//
// They reach the port through the CommPorts interface in force: the real one
// (linuxCommPorts(), over PortDevice, one PortReceiver and one 2048-byte ReceiveBuffer
// per open port) or a test's fake, which can give answers Linux never gives (a failed
// queue reset, a negative write or read count). Called from the GUI thread.

#include <string>
#include <string_view>

#include "platform/serial/port_device.h"

namespace korvalin::platform::serial {

// The device configuration that BUILDCOMMDCB fills and SETCOMMSTATE applies.
struct CommConfig {
    LineSettings line;
    bool operator==(const CommConfig&) const = default;
};

// Parses a serial mode string "COMn:baud,parity,data,stop" strictly: n 1-99 without a
// leading zero (the "COM" in any case); baud one of the standard rates; parity one of
// n, e, o, m, s (any case); data bits 5-8; stop bits 1 or 2, or 0, which means 1 (a model
// whose stop bits were never filled in reads 0, and one stop bit is what such a scale
// almost always uses). Nothing else is accepted: no blanks, no other fields.
bool parseModeString(std::string_view mode, CommConfig& config);

class CommPorts {
public:
    virtual ~CommPorts() = default;
    // A handle above 0, or 0 when the port could not be opened and started receiving.
    virtual long OPENCOMM(std::string_view deviceName, int inQueue, int outQueue) = 0;
    // 0 on success.
    virtual int FLUSHCOMM(long handle, int queue) = 0;
    virtual bool BUILDCOMMDCB(std::string_view mode, CommConfig& config) = 0;
    virtual bool SETCOMMSTATE(long handle, const CommConfig& config) = 0;
    // Bytes written once the write has completed; negative on failure.
    virtual long WRITECOMM(long handle, std::string_view bytes) = 0;
    // Copies the oldest waiting bytes, at most buffer.size(), over the start of buffer
    // (its length stays), removes them from the receive buffer and returns their count.
    virtual long READCOMM(long handle, std::string& buffer) = 0;
    // Ends receiving, closes the device; unread bytes are dropped.
    virtual void CLOSECOMM(long handle) = 0;
};

// The real implementation over the COM mapping in force.
CommPorts& linuxCommPorts();

// Closes every port that the real implementation still holds, as CLOSECOMM does (each
// reader joined, each device released for the next program). For the orderly exit,
// which may come while an attempt holds a port; on the thread that uses the handles.
void closeAllOpenPorts();

// The implementation in force (linuxCommPorts() until something else is installed).
CommPorts& commPorts();
// Replaces it; returns the earlier one (tests restore it). nullptr restores the real one.
CommPorts* installCommPorts(CommPorts* ports);

// The calls by their system names, over commPorts().
inline long OPENCOMM(std::string_view deviceName, int inQueue, int outQueue) {
    return commPorts().OPENCOMM(deviceName, inQueue, outQueue);
}
inline int FLUSHCOMM(long handle, int queue) { return commPorts().FLUSHCOMM(handle, queue); }
inline bool BUILDCOMMDCB(std::string_view mode, CommConfig& config) { return commPorts().BUILDCOMMDCB(mode, config); }
inline bool SETCOMMSTATE(long handle, const CommConfig& config) { return commPorts().SETCOMMSTATE(handle, config); }
inline long WRITECOMM(long handle, std::string_view bytes) { return commPorts().WRITECOMM(handle, bytes); }
inline long READCOMM(long handle, std::string& buffer) { return commPorts().READCOMM(handle, buffer); }
inline void CLOSECOMM(long handle) { commPorts().CLOSECOMM(handle); }

}  // namespace korvalin::platform::serial

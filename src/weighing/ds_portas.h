#pragma once
// DS_PORTAS: the serial-port class of the remote-session transport and the capture tool.
// One object holds the settings of one COM port and opens, reads, writes and closes it
// through the serial library's wrapper functions. It waits, retries and reports nothing
// of its own: that is its callers' business. Used on the GUI thread only.

#include <string>
#include <string_view>

#include "platform/sercomm/sercomm.h"

namespace korvalin::weighing {

class DS_PORTAS {
public:
    static constexpr std::string_view className = "DS_Portas";

    platform::sercomm::TcommHandle nConn;  // the library's port object; empty until AbrirPorta
    double nRecebido = 0;
    std::string cPorta;  // "COM1", or "\\.\COM12" for ports 10-99
    double nBaudios = 0;
    double nBits = 0;
    std::string cParidad;  // as the caller gives it ("N" or "n": the library's own parity)
    double nStops = 0;
    std::string cMsg;  // the message of the last failed opening
    bool lAberto = false;

    DS_PORTAS() = default;
    // The object owns its port object: copies would share one device.
    DS_PORTAS(const DS_PORTAS&) = delete;
    DS_PORTAS& operator=(const DS_PORTAS&) = delete;

    // Stores the settings; opens nothing.
    DS_PORTAS& New(std::string_view cPorta, double nBaudios, double nBits, std::string_view cParidad, double nStops);

    // Asks the library for a new port object and opens it; true when the port is open.
    // An object that holds a port object closes it first (as FecharPorta does), so that
    // the device is free for the new one. A failed opening sets cMsg and leaves lAberto as it was.
    bool AbrirPorta();

    // Everything waiting, trimmed; the empty text when nothing was read. Opens the port
    // first when the object is not open. The length does not limit the read.
    std::string LerPorta(double nLen);

    // Writes the text with nLen as the library's byte count (a negative count writes the
    // whole text).
    void EscreverPorta(double nLen, std::string_view cText);

    // Closes the port; nConn keeps the closed port object. Answers false.
    bool FecharPorta();
};

// The message a failed opening leaves in cMsg.
inline constexpr std::string_view kPortOpenFailure = "Erro Ao Tentar Abrir a Porta Serial";

}  // namespace korvalin::weighing

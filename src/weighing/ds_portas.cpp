#include "weighing/ds_portas.h"

#include "platform/sercomm/sercomm_wrappers.h"
#include "platform/text.h"

namespace korvalin::weighing {

using namespace platform::sercomm;

DS_PORTAS& DS_PORTAS::New(std::string_view port, double baud, double bits, std::string_view parity, double stops) {
    cPorta = std::string(port);
    nBaudios = baud;
    nBits = bits;
    cParidad = std::string(parity);
    nStops = stops;
    nRecebido = 0;
    return *this;
}

bool DS_PORTAS::AbrirPorta() {
    // The port layer holds devices exclusively: an earlier port object left open would
    // keep the new one from opening the same device.
    if (nConn) FecharPorta();
    nConn = INIT_PORT(cPorta, nBaudios, nBits, cParidad, nStops, 11);
    // Only an opening that the library reports as connected counts: every attempt gets a
    // handle back, also for a device that could not be opened.
    if (nConn && ISWORKING(nConn)) {
        lAberto = true;
        return true;
    }
    cMsg = std::string(kPortOpenFailure);
    return false;
}

std::string DS_PORTAS::LerPorta(double) {
    // The length would only size a text of blanks that the trim empties again.
    if (!lAberto) AbrirPorta();
    OUTBUFCLR(nConn);
    std::string received;
    const long count = INBUFSIZE(nConn);
    if (count > 0) {
        received.assign(static_cast<std::size_t>(count), ' ');
        INCHR(nConn, count, received);
    }
    OUTBUFCLR(nConn);
    return text::trimmed(received);
}

void DS_PORTAS::EscreverPorta(double nLen, std::string_view cText) {
    OUTBUFCLR(nConn);
    OUTCHR(nConn, cText, nLen);
}

bool DS_PORTAS::FecharPorta() {
    UNINT_PORT(nConn);
    lAberto = false;
    return false;
}

}  // namespace korvalin::weighing

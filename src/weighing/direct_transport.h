#pragma once
// The direct serial transport: one weighing attempt over the scale's COM port.
//
// Per attempt the port is opened, configured from the serial mode string, sent the
// model's request texts, left alone for the model's MILESEG wait, polled until one read
// delivers a complete reply of TOTALBIT bytes (or "SEM_SINAL" after 30,001 reads), and
// closed again. Every port opened here is closed before the attempt returns. The port
// is reached only through the comm calls of platform/serial/comm.h, the waits only
// through platform::MILLISEC, the messages only through platform::boxes().

#include <string>
#include <string_view>

#include "platform/text.h"
#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// The message after a port that could not be opened for a weighing.
inline constexpr std::string_view kWeighingFailed = "Erro ao Buscar o Peso";

// One attempt. Port and numbers are the selected-scale parameters as copied from the
// table (the port's field width shapes the port number in messages); parity is "n" or
// "e". Writes run.VABRE always, and on its failure path run.VERRO "S", run.VPESO 0 and
// run.LIQ 0. Waits run.scale.VMILESEG milliseconds after opening, also after a failed
// opening. Returns exactly TOTALBIT received bytes, "SEM_SINAL", or "" after a failure
// that it has reported.
std::string BUSCA_PESO_DIRETO(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                              const text::Number& wordbit, const text::Number& stopbit, std::string_view envia1,
                              std::string_view envia2, const text::Number& totalbit, std::string_view parity);

// Opens and configures the port and sends the request texts. The handle of the open
// port (the caller closes it), or 0 after a failure that it has reported (closing the
// busy window first) and after which no port is left open.
long ABRIRPORTA(WeighingRun& run, const text::Number& porta, const text::Number& baud, const text::Number& wordbit,
                const text::Number& stopbit, std::string_view envia1, std::string_view envia2,
                std::string_view parity);

// Polls the open port: exactly TOTALBIT bytes from one read, or "SEM_SINAL". Neither
// opens nor closes the port.
std::string BUSCA_PESO2(long handle, const text::Number& totalbit);

// The pieces, for the other serial users and the tests.

// "COM3" for ports 1-9, "\\.\COM12" for 10-99; other numbers give a name that maps to
// no device ("\\.\COM**", "\\.\COM-5").
std::string portDeviceName(const text::Number& porta);
// "COM3:9600,n,8,1": the port without the "\\.\" prefix, then the trimmed number texts.
std::string serialModeString(const text::Number& porta, const text::Number& baud, std::string_view parity,
                             const text::Number& wordbit, const text::Number& stopbit);
// The bytes a request text is sent as; empty when it is not sent at all.
std::string requestBytes(std::string_view request);

}  // namespace korvalin::weighing

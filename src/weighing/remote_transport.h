#pragma once
// BUSCA_PESO_REMOTO: the transport of a weighing attempt inside a remote-desktop session,
// for every model: a serial-port object (DS_PORTAS) for the scale's port, polled until a
// read delivers a complete reply.

#include <string>
#include <string_view>

#include "platform/text.h"
#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// Polls at most this many times: each poll waits the model's MILESEG, sends the request
// texts and reads everything waiting.
inline constexpr int kRemoteMaxPolls = 30001;

// One attempt. The reply text: everything waiting at the read that brought at least
// `totalbit` characters, trimmed; "SEM_SINAL" when no poll brought as many; the empty
// text (VERRO "S", after a stop box) when the port could not be opened. The port is
// closed on every path.
std::string BUSCA_PESO_REMOTO(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                              const text::Number& wordbit, const text::Number& stopbit,
                              std::string_view envia1, std::string_view envia2,
                              const text::Number& totalbit);

}  // namespace korvalin::weighing

#include "weighing/remote_transport.h"

#include <algorithm>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "shell/notice_titles.h"
#include "weighing/direct_transport.h"
#include "weighing/ds_portas.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

namespace {

constexpr int kPollsPerBurst = 1000;
constexpr double kBurstPauseMs = 100;

void sendRequest(DS_PORTAS& port, std::string_view request) {
    const std::string bytes = requestBytes(request);
    if (bytes.empty()) return;
    // The byte count is that of the request itself, so the whole request goes out.
    port.EscreverPorta(static_cast<double>(bytes.size()), bytes);
}

}  // namespace

std::string BUSCA_PESO_REMOTO(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                              const text::Number& wordbit, const text::Number& stopbit,
                              std::string_view envia1, std::string_view envia2,
                              const text::Number& totalbit) {
    DS_PORTAS port;
    port.New(portDeviceName(porta), baud, wordbit, "N", stopbit);
    port.AbrirPorta();
    if (!port.lAberto) {
        port.FecharPorta();
        run.VERRO = "S";
        // The busy window stays open under the box: the weighing closes it when it ends.
        platform::boxes().stop(
            std::string("Problemas na Inicialização da Porta Serial, Favor Verificar a Porta COM"_w) +
                text::numberText(porta),
            shell::kSystemNotice);
        return {};
    }

    std::string reply;
    int polls = 0;
    int burst = 0;
    for (;;) {
        ++polls;
        ++burst;
        // A negative wait means no wait at all.
        platform::MILLISEC(std::max(0.0, run.scale.VMILESEG.value));
        sendRequest(port, envia1);
        sendRequest(port, envia2);
        reply = port.LerPorta(totalbit);
        if (static_cast<double>(reply.size()) >= totalbit.value) break;
        if (burst == kPollsPerBurst) {
            platform::MILLISEC(kBurstPauseMs);
            burst = 0;
        }
        if (polls >= kRemoteMaxPolls) {
            reply = std::string(kNoSignal);
            break;
        }
    }
    port.FecharPorta();
    return reply;
}

}  // namespace korvalin::weighing

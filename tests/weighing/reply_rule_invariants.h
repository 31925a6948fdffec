#pragma once
// What every reply rule promises for any reply bytes, checked in one place for the
// property test and the fuzz target.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "shell/busy_window.h"
#include "support/fakes.h"
#include "weighing/reply_rules.h"

namespace korvalin::weighing::invariants {

using namespace korvalin::literals;

// The texts a rule may show, spelled here on their own so that a wrong byte in the
// product shows up.
inline constexpr std::string_view kNegative = "Peso Negativo, Favor Verificar"_w;
inline constexpr std::string_view kZeroOnScale = "Peso da Medrova Zerado, Favor Verificar"_w;
inline constexpr std::string_view kZero = "Peso Zerado, Favor Verificar"_w;
inline constexpr std::string_view kNegativeOrZero = "Peso Negativo ou Zerado, Favor Verificar"_w;
inline constexpr std::string_view kOverload = "Peso da Medrova em Sobre Carga, Favor Verificar"_w;
inline constexpr std::string_view kBlocked =
    "Peso da Medrova Bloqueado, Favor Verificar a Posição do Caminhão"_w;
inline constexpr std::string_view kPortBusy =
    "Não foi possível abrir a serial especificada. Ela\testa\tsendo usada por outro "
    "aplicativo ou não\texiste no micro"_w;
inline constexpr std::string_view kPortStructure =
    "Não foi possível montar a estrutura de configuração da serial. Provavelmente os "
    "Parametros estão com valores inválido, Favor Verificar os Parametros"_w;
inline constexpr std::string_view kPortSettings =
    "Não foi possivel Configurar a Porta Serial, Favor Verificar os Parametros"_w;
inline constexpr std::string_view kNoData =
    "Nenhum dado enviado pela Medrova. Isto pode ocorrer\tdevido a instabilidade do peso "
    "(tente ler novamente) ou erro na conexão dos cabos"_w;

inline constexpr std::string_view kRuleMessages[] = {
    kNegative, kZeroOnScale, kZero,      kNegativeOrZero, kOverload,
    kBlocked,  kPortBusy,    kPortStructure, kPortSettings,   kNoData,
};

struct Observed {
    double VPESO = 0;
    std::string VERRO, CPESO, VCARACTER;
    std::vector<testing::ShownBox> boxes;
    bool busyOpen = true;
    bool threw = false;
    bool operator==(const Observed&) const = default;
};

// One rule run on a fresh run state with its busy window open. The reply sits in a buffer
// whose bytes after the text's end are `junk`, so a read past the end shows up as a
// result that depends on the junk.
inline Observed observe(double model, std::string_view reply, double previous, char junk) {
    testing::FakeServices fx;
    SelectedScale scale;
    scale.VNUMERO = model;
    WeighingRun run(scale);
    shell::MSGRUN(run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    run.VPESO = previous;
    run.CPESO.assign(reply.size() + 80, junk);
    run.CPESO.assign(reply);

    Observed o;
    try {
        applyReplyRule(run);
    } catch (...) {
        o.threw = true;
    }
    o.VPESO = run.VPESO;
    o.VERRO = run.VERRO;
    o.CPESO = run.CPESO;
    o.VCARACTER = run.VCARACTER;
    o.boxes = fx.boxes.shown;
    o.busyOpen = fx.busyWindows.windows.at(0)->open;
    return o;
}

// The first promise broken by this (model, reply, previous weight), or "" when none is.
inline std::string brokenPromise(double model, std::string_view reply, double previous) {
    const Observed o = observe(model, reply, previous, 'D');
    if (o.threw) return "threw";
    if (!std::isfinite(o.VPESO)) return "VPESO is not a number";
    if (o.VERRO != "N" && o.VERRO != "S") return "VERRO is neither N nor S";
    if (o.VERRO == "S") {
        if (o.boxes.size() != 1) return "failure without exactly one message";
        const testing::ShownBox& b = o.boxes[0];
        if (b.kind != testing::BoxKind::Information || b.title != "Aviso do sistema")
            return "failure message not an information box titled Aviso do sistema";
        bool known = false;
        for (std::string_view m : kRuleMessages) known = known || b.text == m;
        if (!known) return "failure message with an unknown text";
        if (o.VPESO != 0) return "failure leaves a weight";
    } else {
        if (!o.boxes.empty()) return "message without a failure";
        if (!o.busyOpen) return "busy window closed without a failure";
    }
    // Only models 3 and 18 may change the reply, 3 by one byte after an SOH, 18 reversing it.
    if (model == 3) {
        const bool shortened =
            text::beginsWith(reply, "\x01") && o.CPESO.size() + 1 == reply.size();
        if (!(o.CPESO == reply || shortened)) return "model 3 changed the reply otherwise";
    } else if (model == 18) {
        if (o.CPESO != text::reversed(reply)) return "model 18 did not reverse the reply";
    } else if (o.CPESO != reply) {
        return "the reply changed";
    }
    for (char junk : {'\0', 'E', '1', 'k'})
        if (!(observe(model, reply, previous, junk) == o)) return "read past the reply's end";
    return "";
}

}  // namespace korvalin::weighing::invariants

#include "weighing/reply_rules.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "platform/text.h"
#include "shell/busy_window.h"
#include "shell/notice_titles.h"

namespace korvalin::weighing {

namespace {

using namespace korvalin::literals;
using text::beginsWith;
using text::charAt;
using text::cut;
using text::numericValue;
using text::position;

constexpr std::string_view kSTX = "\x02";
constexpr std::string_view kSOH = "\x01";
constexpr std::string_view kCR = "\r";

// The states of a reply that end the weighing, each with the text the user sees.
enum class Notice {
    Negative,
    ZeroOnScale,
    Zero,
    NegativeOrZero,
    Overload,
    Blocked,
    PortBusy,
    PortStructure,
    PortSettings,
    NoData,
};

std::string_view noticeText(Notice n) {
    switch (n) {
    case Notice::Negative: return "Peso Negativo, Favor Verificar"_w;
    case Notice::ZeroOnScale: return "Peso da Medrova Zerado, Favor Verificar"_w;
    case Notice::Zero: return "Peso Zerado, Favor Verificar"_w;
    case Notice::NegativeOrZero: return "Peso Negativo ou Zerado, Favor Verificar"_w;
    case Notice::Overload: return "Peso da Medrova em Sobre Carga, Favor Verificar"_w;
    case Notice::Blocked:
        return "Peso da Medrova Bloqueado, Favor Verificar a Posição do Caminhão"_w;
    // The TABs belong to these texts: the user sees them where a blank would stand.
    case Notice::PortBusy:
        return "Não foi possível abrir a serial especificada. Ela\testa\tsendo usada por "
               "outro aplicativo ou não\texiste no micro"_w;
    case Notice::PortStructure:
        return "Não foi possível montar a estrutura de configuração da serial. Provavelmente "
               "os Parametros estão com valores inválido, Favor Verificar os Parametros"_w;
    case Notice::PortSettings:
        return "Não foi possivel Configurar a Porta Serial, Favor Verificar os Parametros"_w;
    case Notice::NoData:
        return "Nenhum dado enviado pela Medrova. Isto pode ocorrer\tdevido a instabilidade "
               "do peso (tente ler novamente) ou erro na conexão dos cabos"_w;
    }
    return {};
}

// Some scales report a failure while the run's busy window would still cover the box.
enum class Busy { StaysOpen, ClosedFirst };

// How one branch of a rule ends.
struct Outcome {
    enum class Kind { Weight, NoWeight, PreviousKept, Failure };
    Kind kind = Kind::NoWeight;
    double weight = 0;
    Notice notice = Notice::Negative;
    Busy busy = Busy::StaysOpen;
};

Outcome weight(double value) { return {Outcome::Kind::Weight, value}; }
Outcome noWeight() { return {Outcome::Kind::NoWeight}; }
Outcome previousKept() { return {Outcome::Kind::PreviousKept}; }
Outcome failure(Notice notice, Busy busy = Busy::StaysOpen) {
    return {Outcome::Kind::Failure, 0, notice, busy};
}

void settle(WeighingRun& run, const Outcome& o) {
    switch (o.kind) {
    case Outcome::Kind::Weight: run.VPESO = o.weight; break;
    case Outcome::Kind::NoWeight: run.VPESO = 0; break;
    case Outcome::Kind::PreviousKept: break;
    case Outcome::Kind::Failure:
        if (o.busy == Busy::ClosedFirst) shell::FIM_RUN(run.ODLGHABLA);
        platform::boxes().information(noticeText(o.notice), shell::kSystemNoticeSmallS);
        run.VPESO = 0;
        run.VERRO.assign(1, 'S');  // a literal assignment trips a false -Wrestrict in GCC 12
        break;
    }
}

// A weight text counts only when, trimmed, it has the length its scale always sends;
// a reply cut short or shifted gives no weight instead of a wrong one.
enum class Length { Exactly6, MoreThan5, AtLeast5 };

Outcome lengthTested(std::string_view weightText, Length test) {
    const std::size_t n = text::trimmed(weightText).size();
    const bool passes = test == Length::Exactly6    ? n == 6
                        : test == Length::MoreThan5 ? n > 5
                                                    : n >= 5;
    return passes ? weight(numericValue(weightText)) : noWeight();
}

// A status is compared as the status beginning with the literal, so an empty status
// (a reply too short to hold one) equals no literal.
bool is(std::string_view status, std::string_view literal) { return beginsWith(status, literal); }
bool isAny(std::string_view status, std::initializer_list<std::string_view> literals) {
    return std::any_of(literals.begin(), literals.end(),
                       [&](std::string_view l) { return is(status, l); });
}

// Records the status that a rule examines in the run's VCARACTER and returns it.
const std::string& status(WeighingRun& run, std::string value) {
    run.VCARACTER = std::move(value);
    return run.VCARACTER;
}

Outcome rule1_5_6(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 1));
    if (is(s, "E")) return lengthTested(cut(r, position("E", r) + 2, 7), Length::Exactly6);
    if (isAny(s, {"L", "H"})) return failure(Notice::Negative);
    // Every one of the four takes the weight after the first "@", not after its own letter.
    if (isAny(s, {"@", "A", "B", "C"}))
        return lengthTested(cut(r, position("@", r) + 2, 7), Length::Exactly6);
    if (isAny(s, {"F", "G"})) return failure(Notice::ZeroOnScale);
    return lengthTested(cut(r, position("D", r) + 2, 7), Length::Exactly6);
}

Outcome rule3(WeighingRun& run) {
    const std::string& s = status(run, charAt(run.CPESO, 1));
    if (!is(s, kSOH)) return noWeight();
    // The decimal point goes, so that six digits follow the SOH; without one, the SOH goes.
    const long long point = position(".", run.CPESO);
    run.CPESO.erase(point > 0 ? static_cast<std::size_t>(point - 1) : 0, 1);
    return weight(numericValue(cut(run.CPESO, 2, 6)));
}

Outcome rule4(WeighingRun& run) { return weight(numericValue(cut(run.CPESO, -5, 5))); }

Outcome rule7_19(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, text::upper(text::trimmed(r)));
    if (is(s, "ERRO 1")) return failure(Notice::PortBusy);
    if (is(s, "ERRO 2")) return failure(Notice::PortStructure);
    if (is(s, "ERRO 3")) return failure(Notice::PortSettings);
    if (is(s, "ERRO 4")) return failure(Notice::NoData);
    // The weight comes from the reply as received, not from the trimmed status.
    const double value = numericValue(cut(r, 1, 7));
    if (value <= 0) return failure(Notice::NegativeOrZero);
    return weight(value);
}

Outcome rule8(WeighingRun& run) {
    const std::string& r = run.CPESO;
    return weight(numericValue(cut(r, position("D", r) + 1, 7)));
}

Outcome rule9_10(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 1));
    if (is(s, "E")) return lengthTested(cut(r, position("E", r) + 1, 6), Length::MoreThan5);
    if (isAny(s, {"L", "H"})) return failure(Notice::Negative);
    if (isAny(s, {"@", "A"})) return noWeight();
    if (is(s, "F")) return failure(Notice::ZeroOnScale);
    return lengthTested(cut(r, position("D", r) + 1, 6), Length::MoreThan5);
}

Outcome rule11(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 2));
    if (is(s, "N")) return failure(Notice::Negative, Busy::ClosedFirst);
    if (is(s, "I")) return noWeight();
    if (is(s, "S")) return failure(Notice::Overload, Busy::ClosedFirst);
    return lengthTested(cut(r, position(kSTX, r) + 1, 6), Length::AtLeast5);
}

Outcome rule12(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 9));
    if (isAny(s, {"E", "L"})) return lengthTested(cut(r, 2, 7), Length::MoreThan5);
    if (is(s, "O")) return noWeight();
    if (is(s, "B")) return failure(Notice::Blocked);
    // The character after the CR is the line feed that ends the scale's first line.
    return lengthTested(cut(r, position(kCR, r) + 2, 7), Length::MoreThan5);
}

Outcome rule13(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, cut(r, 1, 3));
    const std::string shout = text::upper(s);
    if (is(shout, "WW-") || is(shout, "WN-")) return failure(Notice::Negative);
    // The marker itself is case-sensitive: the scale sends it all upper or all lower case.
    const std::string marker = cut(r, 1, 2);
    for (std::string_view pair : {"WW", "WN", "ww", "wn"})
        if (marker == pair) return weight(numericValue(cut(r, position(pair, r) + 2, 7)));
    return noWeight();
}

Outcome rule14(WeighingRun& run) {
    const std::string& s = status(run, charAt(run.CPESO, 1));
    if (is(s, kSTX)) return weight(numericValue(cut(run.CPESO, 4, 7)));
    return previousKept();
}

Outcome rule15(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 5));
    if (is(s, "-")) return failure(Notice::Negative, Busy::ClosedFirst);
    const long long kg = position("kg", r);
    if (kg == 15) return weight(numericValue(cut(r, kg - 8, 8)));
    return noWeight();
}

Outcome rule16(WeighingRun& run) {
    const std::string& r = run.CPESO;
    if (r.size() > 9) return weight(10 * numericValue(cut(r, 3, 12)));
    return noWeight();
}

Outcome rule17(WeighingRun& run) {
    const std::string& r = run.CPESO;
    std::string weightText = cut(r, position("kg", r) - 8, 8);
    std::replace(weightText.begin(), weightText.end(), ',', '.');  // decimal comma
    return lengthTested(weightText, Length::AtLeast5);
}

Outcome rule18(WeighingRun& run) {
    // The scale sends its digits last first, with the status at the very end.
    run.CPESO = text::reversed(run.CPESO);
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 1));
    if (isAny(s, {"B", "F"})) {
        const double value = numericValue(cut(r, 2, 7));
        if (value < 0) return failure(Notice::Negative);
        return weight(value);
    }
    if (is(s, "N")) return failure(Notice::Negative);
    if (isAny(s, {"@", "D", "H", "L", "E", "J", "A"})) return noWeight();
    if (isAny(s, {"C", "G"})) return failure(Notice::ZeroOnScale);
    return previousKept();
}

Outcome rule20(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 1));
    if (is(s, "I")) return lengthTested(cut(r, position("I", r) + 1, 7), Length::MoreThan5);
    if (is(s, "A")) return noWeight();
    if (is(s, "K")) return failure(Notice::ZeroOnScale, Busy::ClosedFirst);
    return lengthTested(cut(r, position("I", r) + 1, 7), Length::MoreThan5);
}

// Models 21 and 22 put the status at the end of the reply; 22 ends with one more byte
// (a CR) after it.
Outcome ruleStatusFromEnd(WeighingRun& run, long long fromEnd) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(text::reversed(r), fromEnd));
    if (is(s, "E")) {
        const double value = numericValue(cut(r, 2, 7));
        if (value < 0) return failure(Notice::Negative, Busy::ClosedFirst);
        if (value == 0) return failure(Notice::Zero, Busy::ClosedFirst);
        return weight(value);
    }
    if (is(s, "I")) return noWeight();
    return previousKept();
}

Outcome rule21(WeighingRun& run) { return ruleStatusFromEnd(run, 1); }
Outcome rule22(WeighingRun& run) { return ruleStatusFromEnd(run, 2); }

Outcome rule23(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 3));
    // The status is tested in either case, but the weight is found after a lower-case "p".
    if (is(text::upper(s), "P"))
        return lengthTested(cut(r, position("p", r) + 2, 7), Length::MoreThan5);
    if (isAny(s, {"S", "s"})) return failure(Notice::Negative, Busy::ClosedFirst);
    if (isAny(s, {"R", "r"})) return failure(Notice::Negative, Busy::ClosedFirst);
    return noWeight();
}

Outcome rule24(WeighingRun& run) {
    const std::string& r = run.CPESO;
    const std::string& s = status(run, charAt(r, 1));
    if (is(s, "1")) return noWeight();
    return lengthTested(cut(r, text::lastPosition(",", r) + 2, 7), Length::MoreThan5);
}

Outcome defaultRule(WeighingRun& run) {
    const std::string& r = run.CPESO;
    return weight(numericValue(cut(r, position("D", r) + 2, 6)));
}

struct RuleEntry {
    double number;
    Outcome (*rule)(WeighingRun&);
};

// In the order the model numbers are tried.
constexpr RuleEntry kRules[] = {
    {1, rule1_5_6}, {5, rule1_5_6}, {6, rule1_5_6}, {3, rule3},   {4, rule4},
    {7, rule7_19},  {8, rule8},     {9, rule9_10},  {10, rule9_10}, {11, rule11},
    {12, rule12},   {13, rule13},   {14, rule14},   {15, rule15}, {16, rule16},
    {17, rule17},   {18, rule18},   {19, rule7_19}, {20, rule20}, {21, rule21},
    {22, rule22},   {23, rule23},   {24, rule24},
};

}  // namespace

void applyReplyRule(WeighingRun& run) {
    const double model = run.scale.VNUMERO.value;
    for (const RuleEntry& entry : kRules) {
        if (model == entry.number) {
            settle(run, entry.rule(run));
            return;
        }
    }
    settle(run, defaultRule(run));
}

}  // namespace korvalin::weighing

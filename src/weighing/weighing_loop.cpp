#include "weighing/weighing_loop.h"

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "shell/busy_window.h"
#include "shell/notice_titles.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

namespace {

constexpr int kFirstQuestion = 10;
constexpr int kSecondQuestion = 20;
constexpr int kAttemptLimit = 30;
constexpr double kZeroWeightPauseMs = 100;

// Marks the dialog busy for the lifetime of one run, also when a road throws.
class RunMark {
public:
    explicit RunMark(TestDialogState& d) : dialog_(d) { dialog_.weighing = true; }
    ~RunMark() { dialog_.weighing = false; }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

private:
    TestDialogState& dialog_;
};

bool askToGoOn(int count) {
    std::string_view text =
        count == kFirstQuestion
            ? "O Sistema Já Fez 10 Tentativas de Leitura da Medrova e Não Obteve Sucesso, Deseja Continuar Tentando ?"_w
            : "O Sistema Já Fez 20 Tentativas de Leitura da Medrova e Não Obteve Sucesso, Deseja Continuar Tentando ?"_w;
    return platform::boxes().question(text, shell::kSystemNotice);
}

std::string read(WeighingRun& run, const WeighingRoads& roads) {
    const SelectedScale& s = run.scale;
    if (roads.OS_ISWTSCLIENT())
        return roads.BUSCA_PESO_REMOTO(run, s.VPORTA, s.VBAUD, s.VWORDBIT, s.VSTOPBIT,
                                       s.VENVIA1, s.VENVIA2, s.VTOTALBIT);
    if (s.VNUMERO == 23)
        return roads.BUSCA_PESO_DIRETO(run, s.VPORTA, s.VBAUD, s.VWORDBIT, s.VSTOPBIT,
                                       s.VENVIA1, s.VENVIA2, s.VTOTALBIT, "e");
    if (s.VNUMERO == 7 || s.VNUMERO == 19)
        return roads.PESO_ZORVADI_DLL(run, s.VPORTA, s.VBAUD, s.VWORDBIT, s.VSTOPBIT);
    return roads.BUSCA_PESO_DIRETO(run, s.VPORTA, s.VBAUD, s.VWORDBIT, s.VSTOPBIT, s.VENVIA1,
                                   s.VENVIA2, s.VTOTALBIT, "n");
}

// The attempts of one run; returns when the run has ended.
void attempts(WeighingRun& run, const WeighingRoads& roads) {
    for (;;) {
        ++run.VCONTA;
        if (run.VCONTA == kFirstQuestion || run.VCONTA == kSecondQuestion) {
            if (askToGoOn(run.VCONTA)) continue;
            run.VERRO = "S";
            return;
        }
        if (run.VCONTA > kAttemptLimit) {
            platform::boxes().stop("O sistema Esgotou o Numero de Tentativas de Captura de Peso"_w,
                                   shell::kSystemNotice);
            run.VERRO = "S";
            return;
        }

        run.CPESO = read(run, roads);

        if (text::beginsWith(run.CPESO, kNoSignal)) {
            bool again = platform::boxes().question(
                "Comunicação Sem Sinal com a Medrova, Deseja Tentar Novamente ?"_w,
                shell::kSystemNoticeSmallS);
            run.CPESO.clear();
            run.VPESO = 0;
            run.LIQ = 0;
            if (again) continue;
            run.VERRO = "S";
        }

        if (!text::trimmed(run.CPESO).empty()) {
            roads.replyRule(run);
            run.LIQ = text::divide(run.VPESO, run.scale.VDIVISOR);
        } else {
            run.LIQ = 0;  // VPESO keeps what an earlier attempt left
        }

        if (run.failed()) return;
        if (run.VPESO == 0) {
            platform::MILLISEC(kZeroWeightPauseMs);
            continue;
        }
        if (run.VPESO > 0) return;
        // A negative weight: the next attempt at once.
    }
}

}  // namespace

void BUSCA_PESO(TestDialogState& dialog, const WeighingRoads& roads) {
    if (dialog.weighing) return;
    RunMark mark(dialog);

    if (!completenessCheck(dialog)) return;

    WeighingRun run(dialog.scale);
    shell::MSGRUN(run.ODLGHABLA, "Buscando Peso Eletronico Aguarde..."_w);
    attempts(run, roads);
    shell::FIM_RUN(run.ODLGHABLA);
    dialog.OPESO.SetText(run.LIQ);
    dialog.OPESO.Refresh();
}

}  // namespace korvalin::weighing

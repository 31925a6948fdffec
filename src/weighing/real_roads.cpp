#include "platform/remote_session.h"
#include "weighing/direct_transport.h"
#include "weighing/remote_transport.h"
#include "weighing/reply_rules.h"
#include "weighing/vendor_dll_transport.h"
#include "weighing/weighing_loop.h"

namespace korvalin::weighing {

WeighingRoads realRoads() {
    WeighingRoads roads;
    roads.OS_ISWTSCLIENT = [] { return platform::OS_ISWTSCLIENT(); };
    roads.BUSCA_PESO_REMOTO = [](WeighingRun& run, const text::Number& porta, const text::Number& baud,
                                 const text::Number& wordbit, const text::Number& stopbit,
                                 const std::string& envia1, const std::string& envia2,
                                 const text::Number& totalbit) {
        return BUSCA_PESO_REMOTO(run, porta, baud, wordbit, stopbit, envia1, envia2, totalbit);
    };
    roads.BUSCA_PESO_DIRETO = [](WeighingRun& run, const text::Number& porta,
                                 const text::Number& baud, const text::Number& wordbit,
                                 const text::Number& stopbit, const std::string& envia1,
                                 const std::string& envia2, const text::Number& totalbit,
                                 std::string_view parity) {
        return BUSCA_PESO_DIRETO(run, porta, baud, wordbit, stopbit, envia1, envia2, totalbit,
                                 parity);
    };
    roads.PESO_ZORVADI_DLL = PESO_ZORVADI_DLL;
    roads.replyRule = applyReplyRule;
    return roads;
}

}  // namespace korvalin::weighing

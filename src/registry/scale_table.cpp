#include "registry/scale_table.h"

#include <optional>
#include <string>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "platform/table/table.h"
#include "registry/scale_record.h"
#include "shell/exit.h"
#include "shell/internal_failure.h"
#include "shell/notice_titles.h"

namespace korvalin::registry {

using namespace korvalin::literals;
namespace table = platform::table;

namespace {
constexpr std::string_view kAlias = "MEDROVA";
constexpr auto kMissing =
    "Não foi possivel Localizar o Arquivo de Lista de Medrovas, a Reinstalação do Sistema Resolve o Problema"_w;
constexpr auto kInUse = "Erro ao tentar abrir a tabela: MEDROVA, O sistema não pode iniciar, Favor revisar"_w;
}  // namespace

void ABRE_DBF() {
    table::closeAll();
    if (!table::fileExists("MEDROVA.DBF")) {
        platform::boxes().stop(kMissing, shell::kSystemNotice);
        table::closeAll();
        shell::endProgram(0);
    }
    table::WorkArea* area = nullptr;
    try {
        // The eleven fields are checked as soon as the header is read, before the index.
        area = &table::use(kAlias, kAlias, table::UseOptions{.exclusive = true, .checkFields = scaleRecordFault});
    } catch (const table::TableError& e) {
        if (e.kind() == table::Failure::InUse) {
            platform::boxes().information(kInUse, shell::kSystemNotice);
            shell::SAIR();
        }
        shell::internalFailure(e.what());
    }
    try {
        if (!table::fileExists("MEDROVA.CDX")) area->createTag("1", "MARCA");
        area->openIndex("MEDROVA.CDX");
    } catch (const table::TableError& e) {
        shell::internalFailure(e.what());
    }
}

table::WorkArea& scaleTable() {
    table::WorkArea* area = table::select(kAlias);
    if (!area) throw table::TableError(table::Failure::Usage, std::string("A tabela MEDROVA não está aberta"_w));
    return *area;
}

}  // namespace korvalin::registry

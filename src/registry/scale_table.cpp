#include "registry/scale_table.h"

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "platform/table/table.h"
#include "shell/exit.h"
#include "shell/internal_failure.h"

namespace korvalin::registry {

using namespace korvalin::literals;
namespace table = platform::table;

namespace {
constexpr auto kTitle = "Aviso do Sistema"_w;
constexpr auto kMissing =
    "Não foi possivel Localizar o Arquivo de Lista de Medrovas, a Reinstalação do Sistema Resolve o Problema"_w;
constexpr auto kInUse = "Erro ao tentar abrir a tabela: MEDROVA, O sistema não pode iniciar, Favor revisar"_w;
}  // namespace

void ABRE_DBF() {
    table::closeAll();
    if (!table::fileExists("MEDROVA.DBF")) {
        platform::boxes().stop(kMissing, kTitle);
        table::closeAll();
        shell::endProgram(0);
    }
    table::WorkArea* area = nullptr;
    try {
        area = &table::use("MEDROVA", "MEDROVA", table::UseOptions{.exclusive = true});
    } catch (const table::TableError& e) {
        if (e.kind() == table::Failure::InUse) {
            platform::boxes().information(kInUse, kTitle);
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

}  // namespace korvalin::registry

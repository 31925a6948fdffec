/*
 * Turns kinds of failure into Portuguese descriptions and throws them as TableError. rethrowIo()
 * first maps the file layer's IoFailure to the engine's Failure, so file errors carry the same
 * prefix.
 */
#include "platform/table/engine_failure.h"

#include "platform/cp1252_literal.h"
#include "platform/text.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

namespace {

// Each IoFailure maps to the Failure of the same name; Damaged, Unsupported and Usage never come
// from here.
Failure failureOf(IoFailure k) {
    switch (k) {
    case IoFailure::Missing: return Failure::Missing;
    case IoFailure::InUse: return Failure::InUse;
    case IoFailure::AccessDenied: return Failure::AccessDenied;
    case IoFailure::NoSpace: return Failure::NoSpace;
    case IoFailure::Other: return Failure::Other;
    }
    // Reached only by a value outside the named members, such as one cast from a number.
    return Failure::Other;
}

}  // namespace

std::string describe(Failure k) {
    switch (k) {
    case Failure::Missing: return std::string("Arquivo não encontrado"_w);
    case Failure::InUse: return std::string("Arquivo em uso por outro processo"_w);
    case Failure::AccessDenied: return std::string("Acesso negado"_w);
    case Failure::Damaged: return std::string("Arquivo danificado"_w);
    case Failure::Unsupported: return std::string("Recurso não suportado"_w);
    case Failure::NoSpace: return std::string("Disco cheio"_w);
    case Failure::Usage: return std::string("Operação inválida"_w);
    case Failure::Other: break;
    }
    return std::string("Erro de arquivo"_w);
}

std::string nameOf(const std::filesystem::path& p) { return text::utf8ToCp1252(p.string()); }

// fail(Failure::Missing, "T.DBF") throws "Arquivo não encontrado: T.DBF".
void fail(Failure kind, std::string_view what) { throw TableError(kind, joined(describe(kind), ": ", what)); }
void rethrowIo(const IoError& e) { fail(failureOf(e.kind), e.what); }

}  // namespace korvalin::platform::table

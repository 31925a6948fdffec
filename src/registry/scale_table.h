#pragma once
// The scale table: "MEDROVA.DBF" in the current folder with its index "MEDROVA.CDX",
// open exclusively under the alias MEDROVA from start-up until exit.

#include "platform/table/table.h"

namespace korvalin::registry {

// Opens the scale table exclusively with tag "1" (on MARCA) controlling, creating the
// index when it is missing; the work area MEDROVA is current when it returns. When the
// table cannot be opened it ends the program instead: a missing table with a stop
// message (exit 0, scratch folder kept), a table in use by another process with an
// information message and SAIR, any other failure through error.log (exit 1). A table
// that lacks one of the scale record's fields, or holds one of another kind, is such a
// failure, found as soon as the table's header is read, before its index file is read
// or made.
void ABRE_DBF();

// The work area MEDROVA that ABRE_DBF opened. Throws a TableError when none is open:
// like any engine failure, an unexpected internal failure for its callers.
platform::table::WorkArea& scaleTable();

}  // namespace korvalin::registry

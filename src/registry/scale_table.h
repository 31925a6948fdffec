#pragma once
// The scale table: "MEDROVA.DBF" in the current folder with its index "MEDROVA.CDX",
// open exclusively under the alias MEDROVA from start-up until exit.

namespace korvalin::registry {

// Opens the scale table exclusively with tag "1" (on MARCA) controlling, creating the
// index when it is missing; the work area MEDROVA is current when it returns. When the
// table cannot be opened it ends the program instead: a missing table with a stop
// message (exit 0, scratch folder kept), a table in use by another process with an
// information message and SAIR, any other failure through error.log (exit 1).
void ABRE_DBF();

}  // namespace korvalin::registry

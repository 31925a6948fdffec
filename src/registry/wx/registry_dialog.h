#pragma once
// The registry dialog "Cadastrar / Alterar Medrova": a grid over the work area MEDROVA
// whose highlighted row is the table's current record, with every field editable in
// place, and the buttons "Fe&char", "C&adastrar" and "&Excluir".

#include <functional>
#include <string_view>

namespace korvalin::registry {

// Opens the dialog modally over the active window and returns when it has ended. The
// argument is the callers' mode ("C"); the dialog does not use it.
void PESQ_MDV(std::string_view cMode);

// The about box that F1 in the grid opens (modal over the dialog); the program's entry
// fills it.
std::function<void()>& aboutBox();

}  // namespace korvalin::registry

// script_editor.cpp - the Editor unit's host functions: the editor's menus, maps and the script-
// built dialog.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> EditorFunctions{
#include "editor_table.inc"
};

} // namespace

std::span<const TXBindingEntry> EditorScriptFunctionTable() { return EditorFunctions; }

void RegisterEditorScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, EditorFunctions);
}

// script_gui.cpp - the Gui unit's host functions: the in-game GUI: element tree, looks, text, state
// machine, input and controls.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> GuiFunctions{
#include "gui_table.inc"
};

} // namespace

std::span<const TXBindingEntry> GuiScriptFunctionTable() { return GuiFunctions; }

void RegisterGUIScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GuiFunctions);
}

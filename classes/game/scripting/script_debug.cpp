// script_debug.cpp - the Debug unit's host functions: debug drawing (editor only).
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> DebugFunctions{
#include "debug_table.inc"
};

} // namespace

std::span<const TXBindingEntry> DebugScriptFunctionTable() { return DebugFunctions; }

void RegisterDebugScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, DebugFunctions);
}

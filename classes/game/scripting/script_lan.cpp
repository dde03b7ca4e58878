// script_lan.cpp - the Lan unit's host functions: LAN sessions, the lobby and record
// synchronisation.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> LanFunctions{
#include "lan_table.inc"
};

} // namespace

std::span<const TXBindingEntry> LanScriptFunctionTable() { return LanFunctions; }

void RegisterLanScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, LanFunctions);
}

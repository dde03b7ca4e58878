// script_map.cpp - the Map unit's host functions: the map: its state machine, world grid, path
// finding and settings.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> MapFunctions{
#include "map_table.inc"
};

} // namespace

std::span<const TXBindingEntry> MapScriptFunctionTable() { return MapFunctions; }

void RegisterMapScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, MapFunctions);
}

// script_game_object2.cpp - the GameObject2 unit's host functions: game objects, continued
// (registered by the game-object unit).
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> GameObject2Functions{
#include "game_object2_table.inc"
};

} // namespace

std::span<const TXBindingEntry> GameObject2ScriptFunctionTable() { return GameObject2Functions; }

void RegisterGameObjectScriptFunctions2(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GameObject2Functions);
}

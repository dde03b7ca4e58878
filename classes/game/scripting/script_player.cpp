// script_player.cpp - the Player unit's host functions: players: control, state machine values,
// relations, objects, armies and formations.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> PlayerFunctions{
#include "player_table.inc"
};

} // namespace

std::span<const TXBindingEntry> PlayerScriptFunctionTable() { return PlayerFunctions; }

void RegisterPlayerScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, PlayerFunctions);
}

// script_game_object.cpp - the GameObject unit's host functions: game objects: identity, hierarchy,
// placement, actor, animation, track points, state machine, collision and effects.
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_game_object.h"
#include "game/scripting/script_game_object_effects.h"

namespace {

const std::vector<TXBindingEntry> GameObjectFunctions{
#include "game_object_table.inc"
};

} // namespace

std::span<const TXBindingEntry> GameObjectScriptFunctionTable() { return GameObjectFunctions; }

void RegisterGameObjectScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GameObjectFunctions);
  RegisterGameObjectScriptFunctions2(AHost);
}

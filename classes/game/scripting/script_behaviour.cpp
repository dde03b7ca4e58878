// script_behaviour.cpp - the Behaviour unit's host functions: behaviours, effects, inertia and
// particle managers.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> BehaviourFunctions{
#include "behaviour_table.inc"
};

} // namespace

std::span<const TXBindingEntry> BehaviourScriptFunctionTable() { return BehaviourFunctions; }

void RegisterBehaviourScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, BehaviourFunctions);
}

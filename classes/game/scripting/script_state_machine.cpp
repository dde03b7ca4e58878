// script_state_machine.cpp - the StateMachine unit's host functions: state machines: states,
// variables, arrays and the globals file.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> StateMachineFunctions{
#include "state_machine_table.inc"
};

} // namespace

std::span<const TXBindingEntry> StateMachineScriptFunctionTable() { return StateMachineFunctions; }

void RegisterStateMachineScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, StateMachineFunctions);
}

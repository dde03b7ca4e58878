// script_trigger.cpp - the Trigger unit's host functions: the trigger manager.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> TriggerFunctions{
#include "trigger_table.inc"
};

} // namespace

std::span<const TXBindingEntry> TriggerScriptFunctionTable() { return TriggerFunctions; }

void RegisterTriggerScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, TriggerFunctions);
}

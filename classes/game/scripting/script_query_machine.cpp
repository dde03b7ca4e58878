// script_query_machine.cpp - the QueryMachine unit's host functions: the quest and dialog query
// machine.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> QueryMachineFunctions{
#include "query_machine_table.inc"
};

} // namespace

std::span<const TXBindingEntry> QueryMachineScriptFunctionTable() { return QueryMachineFunctions; }

void RegisterQueryMachineScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, QueryMachineFunctions);
}

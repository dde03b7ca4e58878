// script_group.cpp - the Group unit's host functions: groups: lookup, members, state machines,
// formations, position and relations.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> GroupFunctions{
#include "group_table.inc"
};

} // namespace

std::span<const TXBindingEntry> GroupScriptFunctionTable() { return GroupFunctions; }

void RegisterGroupScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GroupFunctions);
}

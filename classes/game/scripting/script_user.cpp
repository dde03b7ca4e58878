// script_user.cpp - the User unit's host functions: the user and user profiles.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> UserFunctions{
#include "user_table.inc"
};

} // namespace

std::span<const TXBindingEntry> UserScriptFunctionTable() { return UserFunctions; }

void RegisterUserScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, UserFunctions);
}

// script_environment.cpp - the Environment unit's host functions: the environment: time of day,
// calendar, sun and moon, sky, weather, wind, fog and light.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> EnvironmentFunctions{
#include "environment_table.inc"
};

} // namespace

std::span<const TXBindingEntry> EnvironmentScriptFunctionTable() { return EnvironmentFunctions; }

void RegisterEnviromentScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, EnvironmentFunctions);
}

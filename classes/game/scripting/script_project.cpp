// script_project.cpp - the Project unit's host functions: the project: modes, maps, settings, world
// queries, picking and terrain editing.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

#include "game/project/project.h"

namespace {

void ScrCloseQuery()
{
  if (TXProject* P = GetDMScript()->Project())
    P->SetNeededClose(true);
}

const std::vector<TXBindingEntry> ProjectFunctions{
#include "project_table.inc"
};

} // namespace

std::span<const TXBindingEntry> ProjectScriptFunctionTable() { return ProjectFunctions; }

void RegisterProjectScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, ProjectFunctions);
}

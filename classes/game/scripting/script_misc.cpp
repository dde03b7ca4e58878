// script_misc.cpp - the Misc unit's host functions: files, the debug log, text,
// numbers, random numbers, vectors, handle tests and script storage.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

// ---- handle tests

bool ScrIsGameObjectByHandle(Integer AHandle) { return GetDMScript()->CastGameObject(AHandle) != nullptr; }
bool ScrIsGroupByHandle(Integer AHandle) { return GetDMScript()->GroupFromHandle(AHandle) != nullptr; }
bool ScrIsPlayerByHandle(Integer AHandle) { return GetDMScript()->CastPlayer(AHandle) != nullptr; }
String ScrGetObjectClassNameByHandle(Integer AHandle) { return XHandleClassName(AHandle); }

const std::vector<TXBindingEntry> MiscFunctions{
#include "misc_table.inc"
};

} // namespace

std::span<const TXBindingEntry> MiscScriptFunctionTable() { return MiscFunctions; }

void RegisterMiscScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, MiscFunctions);
}

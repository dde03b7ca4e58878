// register_units.h - the binding units: their registration routines, called in a fixed order when
// the host is made, and their tables, for the tools and tests that list or count them. Main thread.
#pragma once

#include <span>

#include "game/script_host/binding_table.h"

struct TXScriptUnit
{
  const char* Name;                            // "Camera", as script-host and the reference pages name it
  const char* DeclFile;                        // "camera.decl", in classes/game/scripting/units/
  std::span<const TXBindingEntry> (*Table)();
  void (*Register)(TXDMScript& AHost);         // nil for a unit another unit's routine registers
  bool EditorOnly;                             // the game does not call the routine
};

// Every unit, in registration order (GameObject2 right after GameObject, which registers it).
std::span<const TXScriptUnit> XScriptUnits();
// Calls the units' registration routines in their order, those of the editor only in the editor:
// the hook the programs install with SetScriptUnitsHook.
void XRegisterScriptUnits(TXDMScript& AHost);

void RegisterCameraScriptFunctions(TXDMScript& AHost);
void RegisterEnviromentScriptFunctions(TXDMScript& AHost);
void RegisterGameObjectScriptFunctions(TXDMScript& AHost);
void RegisterGameObjectScriptFunctions2(TXDMScript& AHost);
void RegisterGroupScriptFunctions(TXDMScript& AHost);
void RegisterGUIScriptFunctions(TXDMScript& AHost);
void RegisterLanScriptFunctions(TXDMScript& AHost);
void RegisterMapScriptFunctions(TXDMScript& AHost);
void RegisterMiscScriptFunctions(TXDMScript& AHost);
void RegisterPlayerScriptFunctions(TXDMScript& AHost);
void RegisterProjectScriptFunctions(TXDMScript& AHost);
void RegisterSoundScriptFunctions(TXDMScript& AHost);
void RegisterStateMachineScriptFunctions(TXDMScript& AHost);
void RegisterTriggerScriptFunctions(TXDMScript& AHost);
void RegisterUserScriptFunctions(TXDMScript& AHost);
void RegisterBehaviourScriptFunctions(TXDMScript& AHost);
void RegisterQueryMachineScriptFunctions(TXDMScript& AHost);
void RegisterParserScriptFunctions(TXDMScript& AHost);
void RegisterEditorScriptFunctions(TXDMScript& AHost);
void RegisterDebugScriptFunctions(TXDMScript& AHost);

std::span<const TXBindingEntry> CameraScriptFunctionTable();
std::span<const TXBindingEntry> EnvironmentScriptFunctionTable();
std::span<const TXBindingEntry> GameObjectScriptFunctionTable();
std::span<const TXBindingEntry> GameObject2ScriptFunctionTable();
std::span<const TXBindingEntry> GroupScriptFunctionTable();
std::span<const TXBindingEntry> GuiScriptFunctionTable();
std::span<const TXBindingEntry> LanScriptFunctionTable();
std::span<const TXBindingEntry> MapScriptFunctionTable();
std::span<const TXBindingEntry> MiscScriptFunctionTable();
std::span<const TXBindingEntry> PlayerScriptFunctionTable();
std::span<const TXBindingEntry> ProjectScriptFunctionTable();
std::span<const TXBindingEntry> SoundScriptFunctionTable();
std::span<const TXBindingEntry> StateMachineScriptFunctionTable();
std::span<const TXBindingEntry> TriggerScriptFunctionTable();
std::span<const TXBindingEntry> UserScriptFunctionTable();
std::span<const TXBindingEntry> BehaviourScriptFunctionTable();
std::span<const TXBindingEntry> QueryMachineScriptFunctionTable();
std::span<const TXBindingEntry> ParserScriptFunctionTable();
std::span<const TXBindingEntry> EditorScriptFunctionTable();
std::span<const TXBindingEntry> DebugScriptFunctionTable();

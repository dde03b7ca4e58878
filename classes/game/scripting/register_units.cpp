/*
 * Holds the fixed table of script function units and offers it in two ways. XScriptUnits exposes
 * every row, whatever the running program is, while XRegisterScriptUnits walks the same rows and
 * calls the registration functions that apply to it. A new unit needs only a row here to be seen
 * by both.
 */
#include "game/scripting/register_units.h"

#include "platform/program.h"

namespace {

// Row order is registration order. A null registration function, as for GameObject2, leaves the
// unit listed but makes no call for it. The last field limits registration to the editor program;
// Debug sets it, whereas the Editor unit does not and so registers in every program.
const TXScriptUnit ScriptUnitList[] = {
  {"Camera", "camera.decl", CameraScriptFunctionTable, RegisterCameraScriptFunctions, false},
  {"Environment", "environment.decl", EnvironmentScriptFunctionTable, RegisterEnviromentScriptFunctions, false},
  {"GameObject", "game_object.decl", GameObjectScriptFunctionTable, RegisterGameObjectScriptFunctions, false},
  {"GameObject2", "game_object2.decl", GameObject2ScriptFunctionTable, nullptr, false},
  {"Group", "group.decl", GroupScriptFunctionTable, RegisterGroupScriptFunctions, false},
  {"Gui", "gui.decl", GuiScriptFunctionTable, RegisterGUIScriptFunctions, false},
  {"Lan", "lan.decl", LanScriptFunctionTable, RegisterLanScriptFunctions, false},
  {"Map", "map.decl", MapScriptFunctionTable, RegisterMapScriptFunctions, false},
  {"Misc", "misc.decl", MiscScriptFunctionTable, RegisterMiscScriptFunctions, false},
  {"Player", "player.decl", PlayerScriptFunctionTable, RegisterPlayerScriptFunctions, false},
  {"Project", "project.decl", ProjectScriptFunctionTable, RegisterProjectScriptFunctions, false},
  {"Sound", "sound.decl", SoundScriptFunctionTable, RegisterSoundScriptFunctions, false},
  {"StateMachine", "state_machine.decl", StateMachineScriptFunctionTable, RegisterStateMachineScriptFunctions, false},
  {"Trigger", "trigger.decl", TriggerScriptFunctionTable, RegisterTriggerScriptFunctions, false},
  {"User", "user.decl", UserScriptFunctionTable, RegisterUserScriptFunctions, false},
  {"Behaviour", "behaviour.decl", BehaviourScriptFunctionTable, RegisterBehaviourScriptFunctions, false},
  {"QueryMachine", "query_machine.decl", QueryMachineScriptFunctionTable, RegisterQueryMachineScriptFunctions, false},
  {"Parser", "parser.decl", ParserScriptFunctionTable, RegisterParserScriptFunctions, false},
  {"Editor", "editor.decl", EditorScriptFunctionTable, RegisterEditorScriptFunctions, false},
  {"Debug", "debug.decl", DebugScriptFunctionTable, RegisterDebugScriptFunctions, true},
};

} // namespace

std::span<const TXScriptUnit> XScriptUnits()
{
  // The span views the static array without copying it, so it stays valid as long as the program
  // runs.
  return ScriptUnitList;
}

void XRegisterScriptUnits(TXDMScript& AHost)
{
  for (const TXScriptUnit& U : ScriptUnitList)
    if (U.Register && (!U.EditorOnly || ProgramKind() == pkEditor))
      U.Register(AHost);
}

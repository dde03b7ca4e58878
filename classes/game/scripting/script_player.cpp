// script_player.cpp - the Player unit's host functions: players, control, state machine values,
// relations, objects, armies and formations. This file holds the registration, the shared decoding,
// and the routines of players, control, machine values, relations, objects and dice;
// script_player_army.cpp and script_player_formation.cpp hold the rest.
#include "game/scripting/script_player.h"

#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/groups.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/overlays.h"
#include "game/render/render.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "platform/program.h"
#include "rtl/strings.h"

// ---- the shared decoding

TXPlayer* XPlayerNamed(const String& AName)
{
  // The host can be without a player list, so this answers nil instead of calling through it.
  // Name-based routines such as ScrGetPlayerEnabled rely on that and test just the returned
  // player.
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->FindPlayerByName(AName) : nullptr;
}

// The index goes to the list as given, with no range check here, so a caller must test the result
// before using it.
TXPlayer* XPlayerAt(Integer AIndex)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->GetPlayer(AIndex) : nullptr;
}

TXStateMachine* XPlayerMachine(Integer AHandle)
{
  // GlobalStateMachineEnabled is not looked at here, so the machine is found even while the flag
  // is off.
  const TXPlayer* P = XPl(AHandle);
  return P ? P->GlobalStateMachine() : nullptr;
}

TXStateMachine* XPlayerMachineEnabled(Integer AHandle)
{
  const TXPlayer* P = XPl(AHandle);
  // Nil has two causes the caller can't tell apart: a handle that names no player, or a player
  // whose flag is off.
  return P && P->GlobalStateMachineEnabled ? P->GlobalStateMachine() : nullptr;
}

TXStateMachine* XPlayerMachineEnabledInEditor(Integer AHandle)
{
  // With the flag off, the same handle gives nil in the editor and the machine in any other
  // program; with the flag on, both give the machine.
  return ProgramKind() == pkEditor ? XPlayerMachineEnabled(AHandle) : XPlayerMachine(AHandle);
}

TXStretchGroupCollection* XPlRows(Integer AHandle)
{
  const TXPlayer* P = XPl(AHandle);
  return P ? P->StretchGroups() : nullptr;
}

TXFormationLogics* XPlLogics()
{
  // The logics hang off the player list and not off one player, which is why no handle is taken.
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->Logics() : nullptr;
}

TXArmies* XPlArmies(const TXPlayer* APlayer, bool AEnemy)
{
  // This test lets XPlArmy pass the result of XPl straight in without checking it first.
  if (!APlayer)
    return nullptr;
  return AEnemy ? APlayer->EnemyArmies() : APlayer->Armies();
}

TXArmy* XPlArmy(Integer AHandle, Integer AIndex, bool AEnemy)
{
  // Handle, player, list and army are resolved in turn, and a nil at any step ends in nil. The
  // range of AIndex is left to GetArmy.
  const TXArmies* A = XPlArmies(XPl(AHandle), AEnemy);
  return A ? A->GetArmy(AIndex) : nullptr;
}

TXStateMachineStack* XPlArmyValues(Integer AHandle, Integer AIndex, bool AEnemy)
{
  const TXArmy* A = XPlArmy(AHandle, AIndex, AEnemy);
  return A ? A->Variables() : nullptr;
}

namespace {

TXControlMode PlControlModeOf(const String& AName)
{
  // Creating a player, setting its mode and searching by mode all decode their text here, so a
  // name means the same mode in each.
  return TXControlMode(EnumIndexOfNameFromFirst(ControlModeNames, AName, cmNone));
}

// Reads the same name table as PlControlModeOf, so a mode fetched as text can be handed back to a
// setter.
String PlControlModeName(TXControlMode AMode) { return EnumValueName(ControlModeNames, int(AMode)); }

TXGameManager* PlGameManager()
{
  const TXProject* Project = GetDMScript()->Project();
  return Project ? Project->GameManager() : nullptr;
}

TXPlayer* PlMyPlayer()
{
  TXDMScript* Host = GetDMScript();
  // IsMyPlayer must be asked before the cast: static_cast checks nothing at run time, and the
  // script's own object need not be a player.
  return Host->IsMyPlayer() ? static_cast<TXPlayer*>(Host->GetMyObject()) : nullptr;
}

Integer PlObjectHandleOf(TXGameObject* AObject) { return AObject ? Integer(AObject->Handle()) : 0; }

TXGameObject* PlCreateObject(TXPlayer* APlayer, const String& ARace, const String& ABase, Single AX, Single AY, Single AZ)
{
  // The four creation routines share this call. A nil player gives a nil object, so they have one
  // result to test for both an unknown player and a failed creation.
  return APlayer ? APlayer->CreateGameObject(ARace, ABase, {AX, AY, AZ}) : nullptr;
}

// The state becomes current (without running) on each object of the player that APick accepts.
template <typename TPick>
void PlSwitchObjects(const String& APlayer, const String& AState, TPick APick)
{
  const TXPlayer* P = XPlayerNamed(APlayer);
  if (!P)
    return;
  // The count is read again on each pass, so the index stays within the list even if a switch
  // changes its length. Empty slots are dropped before APick is called, so a picker may use its
  // object without a nil test.
  for (Integer I = 0; I < P->GetGameObjectCount(); ++I)
    if (TXGameObject* O = P->GetGameObject(I); O && APick(O))
      O->SwitchToState(AState);
}

} // namespace

// ---- lookup and identity

Integer ScrGetCountOfPlayers()
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->GetPlayerCount() : 0;
}

String ScrGetPlayerNameByIndex(Integer APlayerIndex)
{
  const TXPlayer* P = XPlayerAt(APlayerIndex);
  // Empty text stands for a missing player, but a player whose name is empty reads the same.
  return P ? P->Name : String();
}

void ScrSetPlayerNameByIndex(Integer APlayerIndex, const String& ANewPlayerName)
{
  // Goes through SetPlayerName and not the Name field, so that whatever the setter does besides
  // storing the text still happens.
  if (TXPlayer* P = XPlayerAt(APlayerIndex))
    P->SetPlayerName(ANewPlayerName);
}

Integer ScrGetPlayerHandleByIndex(Integer APlayerIndex) { return XPlayerHandleOf(XPlayerAt(APlayerIndex)); }

String ScrGetPlayerControlModeByIndex(Integer APlayerIndex)
{
  const TXPlayer* P = XPlayerAt(APlayerIndex);
  // A missing player gives empty text here, whereas ScrGetPlayerControlMode gives the name of
  // cmNone; scripts can tell the two apart.
  return P ? PlControlModeName(P->ControlMode()) : String();
}

String ScrGetPlayerNameByControlMode(const String& AControlMode)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  if (!Players)
    return String();
  // Decoded once before the loop, so the players are compared by mode value and not by text.
  const TXControlMode Mode = PlControlModeOf(AControlMode);
  // List order decides between several matches: if the second and third players both have the
  // mode, the second one's name is returned.
  for (const TXPlayer* P : Players->Peers())
    if (P->ControlMode() == Mode)
      return P->Name;
  return String();
}

Integer ScrGetPlayerHandleByName(const String& APlayerName) { return XPlayerHandleOf(XPlayerNamed(APlayerName)); }

String ScrGetCurrentPlayerName()
{
  const TXPlayer* P = PlMyPlayer();
  return P ? P->Name : String();
}

Integer ScrGetPlayerCurrentPlHandle() { return XPlayerHandleOf(PlMyPlayer()); }

String ScrGetPlayerNameInterfaceIO()
{
  const TXGameManager* M = PlGameManager();
  // The manager may exist while no player is set in it, so both are tested before the name is
  // read.
  return M && M->Player() ? M->Player()->Name : String();
}

Integer ScrGetPlayerHandleInterfaceIO()
{
  const TXGameManager* M = PlGameManager();
  return M ? XPlayerHandleOf(M->Player()) : 0;
}

void ScrSetPlayerHandleInterfaceIO(Integer APlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  // A handle that names no player leaves the present choice as it is, so this routine can't be
  // used to clear it.
  if (TXGameManager* M = PlGameManager(); M && P)
    M->DirectPlayer(P);
}

String ScrGetPlayerRaceNameByHandle(Integer APlHandle)
{
  const TXPlayer* P = XPl(APlHandle);
  // A player can be without a race, as ScrCreatePlayer leaves one after an unknown race name, so
  // the race is tested as well as the player.
  return P && P->PlayerRace() ? P->PlayerRace()->Name : String();
}

Integer ScrGetPlayerRaceTagByHandle(Integer APlHandle)
{
  const TXPlayer* P = XPl(APlHandle);
  return P && P->PlayerRace() ? P->PlayerRace()->Tag : 0;
}

// ---- creating and deleting players

Integer ScrCreatePlayer(const String& APlayerName, const String& ARaceName, const String& AControlMode)
{
  TXPlayers* Players = GetDMScript()->GetPlayers();
  // The player joins the list first and is filled in afterwards, so its race, name and mode are
  // set on a player that is already listed.
  TXPlayer* P = Players ? Players->AddPlayer() : nullptr;
  if (!P)
    return 0;
  // A name that is no race leaves the new player without one (not with the first race it got).
  if (TXRace* Race = Players->GetRaces() ? Players->GetRaces()->RaceByName(ARaceName) : nullptr)
    P->SetPlayerRace(Race);
  else
    P->ClearPlayerRace();
  // Reached with or without a race: an unknown race name does not fail the call. Nor is a name
  // already in use refused here, and since name lookups give the first match, the returned handle
  // is the sure way to reach the new player.
  P->SetPlayerName(APlayerName);
  P->SetControlMode(PlControlModeOf(AControlMode));
  return XPlayerHandleOf(P);
}

void ScrClearPlayers()
{
  if (TXPlayers* Players = GetDMScript()->GetPlayers())
    Players->ClearPlayers();
}

void ScrDeletePlayerByHandle(Integer APlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  TXPlayers* Players = GetDMScript()->GetPlayers();
  // Both are settled before anything is touched, so a foreign handle leaves the viewer's contents
  // alone.
  if (!P || !Players)
    return;
  const TXProject* Project = GetDMScript()->Project();
  // The viewer is emptied while the player still exists, so it holds nothing of the player once
  // that is deleted. Project, tree and viewer are each optional; without them the deletion still
  // goes ahead.
  if (const TXRenderTree* Tree = Project ? Project->RenderTree() : nullptr; Tree && Tree->GroupDataViewer())
    Tree->GroupDataViewer()->Clear();
  Players->DeletePlayer(P);
}

void ScrFastClearPlayers(bool APathDataThreadSafeClean)
{
  // False makes the whole call do nothing.
  if (!APathDataThreadSafeClean)
    return;
  const TXProject* Project = GetDMScript()->Project();
  const TXWorld* World = Project && Project->Map() ? Project->Map()->World() : nullptr;
  // The one effect is to clear the path data thread's requests; the players stay in the list. If
  // the project, map, world or thread is missing, nothing happens.
  if (TPathDataThread* Thread = World ? World->PathDataThread() : nullptr)
    Thread->ClearRequestsSynchronized();
}

// ---- flags and control mode

bool ScrGetPlayerEnabled(const String& APlayerName)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  // False means either a disabled player or a name that matches none.
  return P && P->Enabled();
}

void ScrSetPlayerEnabled(const String& APlayerName, bool AEnabled)
{
  if (TXPlayer* P = XPlayerNamed(APlayerName))
    P->SetEnabled(AEnabled);
}

bool ScrGetPlayerStatic(const String& APlayerName)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  return P && P->StaticPlayer;
}

void ScrSetPlayerStatic(const String& APlayerName, bool AStatic)
{
  if (TXPlayer* P = XPlayerNamed(APlayerName))
    P->StaticPlayer = AStatic;
}

String ScrGetPlayerControlMode(const String& APlayerName)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  // An unknown player is reported as cmNone, so the result can't show whether the name was found.
  return PlControlModeName(P ? P->ControlMode() : cmNone);
}

void ScrSetPlayerControlMode(const String& APlayerName, const String& AControlMode)
{
  if (TXPlayer* P = XPlayerNamed(APlayerName))
    P->SetControlMode(PlControlModeOf(AControlMode));
}

String ScrGetPlayerControlModeByHandle(Integer APlHandle)
{
  const TXPlayer* P = XPl(APlHandle);
  return PlControlModeName(P ? P->ControlMode() : cmNone);
}

void ScrSetPlayerControlModeIntByHandle(Integer APlHandle, Integer AControlMode)
{
  TXPlayer* P = XPl(APlHandle);
  // The script passes a plain number, so it is checked before the cast: cmNone and cmPlayer are
  // the two accepted ends, and a number one above cmPlayer is dropped, leaving the mode unchanged.
  if (P && AControlMode >= cmNone && AControlMode <= cmPlayer)
    P->SetControlMode(TXControlMode(AControlMode));
}

// ---- the global machine

void ScrPlayerExecuteStateByHandle(Integer APlHandle, const String& AState)
{
  const String State = AState;   // the run may change the caller's text
  // XPlayerMachine is used and not the enabled variant, so the state runs even when the player's
  // GlobalStateMachineEnabled is off.
  if (TXStateMachine* M = XPlayerMachine(APlHandle))
    M->ExecuteState(State);
}

// ---- friends and enemies

namespace {

bool PlRelated(const TXPlayer* A, const TXPlayer* B, bool AEnemy)
{
  // A missing player is neither enemy nor friend, so False to one question does not mean True to
  // the other.
  if (!A || !B)
    return false;
  // A is asked about B and B is not consulted, so the order of the arguments matters wherever the
  // two sides hold different relations.
  return AEnemy ? A->IsEnemyPlayer(B) : A->IsFriendPlayer(B);
}

} // namespace

bool ScrGetIsEnemyPlayers(const String& APlayerName1, const String& APlayerName2)
{
  return PlRelated(XPlayerNamed(APlayerName1), XPlayerNamed(APlayerName2), true);
}

bool ScrGetIsFriendPlayers(const String& APlayerName1, const String& APlayerName2)
{
  return PlRelated(XPlayerNamed(APlayerName1), XPlayerNamed(APlayerName2), false);
}

bool ScrGetIsEnemyPlayersByHandle(Integer APlayerHandle1, Integer APlayerHandle2)
{
  return PlRelated(XPl(APlayerHandle1), XPl(APlayerHandle2), true);
}

bool ScrGetIsFriendPlayersByHandle(Integer APlayerHandle1, Integer APlayerHandle2)
{
  return PlRelated(XPl(APlayerHandle1), XPl(APlayerHandle2), false);
}

Integer ScrGetPlayerCountOfEnemyPlayers(const String& APlayerName)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  return P ? P->GetEnemyPlayerCount() : 0;
}

String ScrGetEnemyPlayerNameByIndex(const String& APlayerName, Integer AIndex)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  // AIndex counts within this player's enemies, not within the project's player list.
  const TXPlayer* E = P ? P->GetEnemyPlayer(AIndex) : nullptr;
  return E ? E->Name : String();
}

// The first player of the listed player's name (of a repeated name, maybe not the listed one).
Integer ScrGetEnemyPlayerHandleByIndex(Integer APlayerHandle, Integer AIndex)
{
  const TXPlayer* P = XPl(APlayerHandle);
  const TXPlayer* E = P ? P->GetEnemyPlayer(AIndex) : nullptr;
  return E ? XPlayerHandleOf(XPlayerNamed(E->Name)) : 0;
}

Integer ScrGetFriendPlayerHandleByIndex(Integer APlayerHandle, Integer AIndex)
{
  const TXPlayer* P = XPl(APlayerHandle);
  const TXPlayer* F = P ? P->GetFriendPlayer(AIndex) : nullptr;
  // Resolved by name like the enemy version: if the first and fourth players share a name and the
  // fourth is the friend, the first one's handle is returned.
  return F ? XPlayerHandleOf(XPlayerNamed(F->Name)) : 0;
}

void ScrAddPlayerEnemyPlayerByHandle(Integer APlHandle, Integer AEnemyPlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  // Called on P alone; nothing here makes the matching call on E, so a script that wants both
  // directions to be stated calls twice with the handles swapped.
  if (TXPlayer* E = XPl(AEnemyPlHandle); P && E)
    P->AddEnemyPlayer(E);
}

void ScrAddPlayerFriendPlayerByHandle(Integer APlHandle, Integer AFriendPlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  if (TXPlayer* F = XPl(AFriendPlHandle); P && F)
    P->AddFriendPlayer(F);
}

void ScrDeletePlayerEnemyPlayerByHandle(Integer APlHandle, Integer AEnemyPlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  // Both handles must resolve, so a foreign one on either side leaves the relations unchanged.
  if (const TXPlayer* E = XPl(AEnemyPlHandle); P && E)
    P->RemoveEnemyPlayer(E);
}

void ScrDeletePlayerFriendPlayerByHandle(Integer APlHandle, Integer AFriendPlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  if (const TXPlayer* F = XPl(AFriendPlHandle); P && F)
    P->RemoveFriendPlayer(F);
}

// ---- game objects and groups

Integer ScrGetPlayerCountOfGameObjects(const String& APlayerName)
{
  const TXPlayer* P = XPlayerNamed(APlayerName);
  return P ? P->GetGameObjectCount() : 0;
}

void ScrPlayerGameObjectsSwitchToState(const String& APlayerName, const String& AStateName)
{
  // The picker accepts everything, so just the nil slots are left out.
  PlSwitchObjects(APlayerName, AStateName, [](const TXGameObject*) { return true; });
}

void ScrPlayerGameObjectByBaseNameSwitchToState(const String& APlayerName, const String& ABaseName, const String& AStateName)
{
  // SameText ignores case, so "Tower" also matches "TOWER". Capturing by reference is enough
  // because the picker is used up before this call returns.
  PlSwitchObjects(APlayerName, AStateName, [&](const TXGameObject* O) { return SameText(O->GetBaseName(), ABaseName); });
}

String ScrCreatePlayerGameObject(const String& APlayerName, const String& ARaceName, const String& ABaseName, Single APositionX,
                                 Single APositionY, Single APositionZ)
{
  TXGameObject* O = PlCreateObject(XPlayerNamed(APlayerName), ARaceName, ABaseName, APositionX, APositionY, APositionZ);
  return O ? O->GetCustomName() : String();
}

String ScrCreatePlayerGameObject2(const String& APlayerName, const String& ARaceName, const String& ABaseName,
                                  const String& AMeshName, const String& AMaterialName, Single APositionX, Single APositionY,
                                  Single APositionZ)
{
  TXGameObject* O = PlCreateObject(XPlayerNamed(APlayerName), ARaceName, ABaseName, APositionX, APositionY, APositionZ);
  if (!O)
    return String();
  // The name is read before the actor and material are set, so the script gets the name the object
  // had on creation.
  const String Name = O->GetCustomName();
  O->SetActorName(AMeshName);
  O->SetMaterialName(AMaterialName);
  return Name;
}

Integer ScrCreatePlayerGameObjectHandle(const String& APlayerName, const String& ARaceName, const String& ABaseName,
                                        Single APositionX, Single APositionY, Single APositionZ)
{
  return PlObjectHandleOf(PlCreateObject(XPlayerNamed(APlayerName), ARaceName, ABaseName, APositionX, APositionY, APositionZ));
}

Integer ScrCreatePlayerGameObjectHandleByHandle(Integer APlayerHandle, const String& ARaceName, const String& ABaseName,
                                                Single APositionX, Single APositionY, Single APositionZ)
{
  return PlObjectHandleOf(PlCreateObject(XPl(APlayerHandle), ARaceName, ABaseName, APositionX, APositionY, APositionZ));
}

bool ScrIsExistsGameObjectProperty(const String& ARaceName, const String& ABaseName)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  const TXRace* Race = Players && Players->GetRaces() ? Players->GetRaces()->RaceByName(ARaceName) : nullptr;
  // Both the race and an object of that base name must be found. No player is asked, just the race
  // list.
  return Race && Race->FindObjectByBaseName(ABaseName);
}

Integer ScrGetPlayerGrHandle(const String& APlayerName, const String& AGroupName)
{
  return XGroupScriptHandle(GetDMScript()->FindGroup(APlayerName, AGroupName));
}

Integer ScrGetPlayerGrHandleByHandle(Integer APlayerHandle, const String& AGroupName)
{
  const TXPlayer* P = XPl(APlayerHandle);
  return P ? XGroupScriptHandle(P->FindGroupByName(AGroupName)) : 0;
}

Integer ScrGetPlayerCountOfGroupsByName(const String& APlName)
{
  const TXPlayer* P = XPlayerNamed(APlName);
  return P ? P->GroupCount() : 0;
}

void ScrPlayerMoveToPlayerByHandle(Integer APlHandle, Integer AToPlHandle)
{
  TXPlayer* From = XPl(APlHandle);
  TXPlayer* To = XPl(AToPlHandle);
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  // Moving a player onto itself is turned away before anything changes.
  if (!From || !To || From == To)
    return;
  // The move comes before the test of the list: it needs the two players alone, while the list
  // serves the refresh below.
  From->MoveAllToPlayer(To);
  if (!Players)
    return;
  // Whoever counts either side as an enemy sees the enemy groups anew.
  for (const TXPlayer* P : Players->Peers()) {
    // Both sides count, since From has lost groups and To has gained them: a player hostile to To
    // alone must see the arrivals, and one hostile to From alone must lose the departed.
    if (!P->IsEnemyPlayer(From) && !P->IsEnemyPlayer(To))
      continue;
    TXArmies* Enemy = P->EnemyArmies();
    // The order matters: groups are sorted into armies first, rectangles are worked out from that,
    // and the saved copy is taken last so that it holds the new ones.
    Enemy->CalcGroupsInArmies();
    Enemy->CalcRectanglesInArmies(false);
    Enemy->SaveCurrentRectangles();
  }
}

// ---- registration

namespace {

const std::vector<TXBindingEntry> PlayerFunctions{
#include "player_table.inc"
};

} // namespace

// The span copies nothing; it views the table above, which lives as long as the program.
std::span<const TXBindingEntry> PlayerScriptFunctionTable() { return PlayerFunctions; }

void RegisterPlayerScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, PlayerFunctions);
}

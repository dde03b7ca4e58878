// script_player.h - what the Player unit's sources share: the decoding of player handles, names and
// indices, the player's machine as the value functions see it in each program, its stretch rows and
// armies, and the routines the unit's table (player.decl) names, defined in script_player.cpp
// (players, control, machine values, relations, objects and dice), script_player_army.cpp (armies)
// and script_player_formation.cpp (stretch rows, formation logics and castle queries). Main thread.
#pragma once

#include "game/players/armies.h"
#include "game/players/formation_logic.h"
#include "game/players/player.h"
#include "game/players/stretch_rows.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/families.h"
#include "script/sandbox/host_routine.h"

// A forward name is enough for XPlLogics, which just returns a pointer.
class TXFormationLogics;

// The player a handle names; nil for a foreign handle.
inline TXPlayer* XPl(Integer AHandle) { return GetDMScript()->CastPlayer(AHandle); }
// The first player of the project's list of that name in any case, and the player at an index of the
// list; nil without a project or match.
TXPlayer* XPlayerNamed(const String& AName);
TXPlayer* XPlayerAt(Integer AIndex);
// The scripts' handle of a player; 0 for nil.
inline Integer XPlayerHandleOf(TXPlayer* APlayer) { return APlayer ? Integer(APlayer->Handle()) : 0; }

// The player's global machine for the value functions: always, only while the player's
// GlobalStateMachineEnabled is set, or only while it is set in the editor (the game's getters read
// it either way). Nil for a foreign handle or when the flag bars it.
TXStateMachine* XPlayerMachine(Integer AHandle);
TXStateMachine* XPlayerMachineEnabled(Integer AHandle);
TXStateMachine* XPlayerMachineEnabledInEditor(Integer AHandle);

// The player's stretch rows; nil for a foreign handle.
TXStretchGroupCollection* XPlRows(Integer AHandle);
// The shared logics of the project's players; nil without a project.
TXFormationLogics* XPlLogics();

// A layout of the player's stretch rows by the shared logic of that kind, at the target clamped by
// the rows; the rows' Completed, False for a foreign handle.
bool XPlLayOut(TXFormationKind AKind, Integer APlHandle, Single AX, Single AZ, bool AUseDirection, Single ADirX,
               Single ADirZ);
// The kind is a template argument, so each kind gives a separate function of the same plain
// signature. The script's second coordinate is handed on as Z: APosY becomes AZ and ADirY becomes
// ADirZ.
template <TXFormationKind AKind>
bool XPlFormation(Integer APlHandle, Single APosX, Single APosY, bool AUseDirection, Single ADirX, Single ADirY)
{
  return XPlLayOut(AKind, APlHandle, APosX, APosY, AUseDirection, ADirX, ADirY);
}

// The player's own armies or its picture of the enemy's; nil for nil.
TXArmies* XPlArmies(const TXPlayer* APlayer, bool AEnemy);
// The army at the index of the chosen list; nil for a foreign handle or an index outside the list.
TXArmy* XPlArmy(Integer AHandle, Integer AIndex, bool AEnemy);
// Its keyed values.
TXStateMachineStack* XPlArmyValues(Integer AHandle, Integer AIndex, bool AEnemy);

// ---- players, control, machine values, relations, objects and dice (script_player.cpp)
bool ScrGetPlayerEnabled(const String& APlayerName);
// An unknown name is ignored without any sign to the script.
void ScrSetPlayerEnabled(const String& APlayerName, bool AEnabled);
bool ScrGetPlayerStatic(const String& APlayerName);
// Writes the player's field directly, while the enabled flag goes through a setter.
void ScrSetPlayerStatic(const String& APlayerName, bool AStatic);
// Takes a copy of the state's name before running it, so the caller's string may change during the
// run.
void ScrPlayerExecuteStateByHandle(Integer APlHandle, const String& AState);
String ScrGetPlayerControlMode(const String& APlayerName);
// Accepts the names that ScrGetPlayerControlMode returns.
void ScrSetPlayerControlMode(const String& APlayerName, const String& AControlMode);
String ScrGetPlayerControlModeByHandle(Integer APlHandle);
// The numeric counterpart of the text setter; numbers outside cmNone to cmPlayer change nothing.
void ScrSetPlayerControlModeIntByHandle(Integer APlHandle, Integer AControlMode);
// Makes the state current on the player's objects without running it.
// ScrPlayerExecuteStateByHandle differs on both counts: it runs the state, and on the player's
// machine.
void ScrPlayerGameObjectsSwitchToState(const String& APlayerName, const String& AStateName);
// Narrows the same switch to objects of one base name, compared without regard to case.
void ScrPlayerGameObjectByBaseNameSwitchToState(const String& APlayerName, const String& ABaseName, const String& AStateName);
// 0 stands for an unknown player as well as for one with no objects.
Integer ScrGetPlayerCountOfGameObjects(const String& APlayerName);
// Returns the new object's custom name, or empty text if the player is unknown or nothing was
// created.
String ScrCreatePlayerGameObject(const String& APlayerName, const String& ARaceName, const String& ABaseName, Single APositionX, Single APositionY, Single APositionZ);
String ScrGetPlayerNameByIndex(Integer APlayerIndex);
// The index refers to the player's place in the list and not to a handle; no match means no
// change.
void ScrSetPlayerNameByIndex(Integer APlayerIndex, const String& ANewPlayerName);
Integer ScrGetPlayerHandleByIndex(Integer APlayerIndex);
String ScrGetPlayerControlModeByIndex(Integer APlayerIndex);
// Gives 0 without a project, so a script's loop over the indices then simply doesn't run.
Integer ScrGetCountOfPlayers();
// Returns just the first player in list order with that mode, and empty text if there is none.
String ScrGetPlayerNameByControlMode(const String& AControlMode);
String ScrGetPlayerNameInterfaceIO();
// The player held by the project's game manager, which is a different source from
// ScrGetPlayerCurrentPlHandle; 0 if there is no project, manager or player.
Integer ScrGetPlayerHandleInterfaceIO();
// Passes the player to the game manager, from which the two getters above read it back.
void ScrSetPlayerHandleInterfaceIO(Integer APlHandle);
// Returns the new player's handle, or 0 if none could be added. An unknown race name still yields
// a player, but one without a race.
Integer ScrCreatePlayer(const String& APlayerName, const String& ARaceName, const String& AControlMode);
// Sets the mesh and material on the object after it is made; with no object, they are not used and
// the result is empty text.
String ScrCreatePlayerGameObject2(const String& APlayerName, const String& ARaceName, const String& ABaseName, const String& AMeshName, const String& AMaterialName, Single APositionX, Single APositionY, Single APositionZ);
void ScrClearPlayers();
// Asks whether the first player holds the second as an enemy; an unknown name on either side gives
// False.
bool ScrGetIsEnemyPlayers(const String& APlayerName1, const String& APlayerName2);
bool ScrGetIsFriendPlayers(const String& APlayerName1, const String& APlayerName2);
bool ScrGetIsFriendPlayersByHandle(Integer APlayerHandle1, Integer APlayerHandle2);
bool ScrGetIsEnemyPlayersByHandle(Integer APlayerHandle1, Integer APlayerHandle2);
// Returns a handle where ScrCreatePlayerGameObject returns a name; 0 means that no object was
// made.
Integer ScrCreatePlayerGameObjectHandle(const String& APlayerName, const String& ARaceName, const String& ABaseName, Single APositionX, Single APositionY, Single APositionZ);
// Reaches the player by handle, so it picks the right one even where several players share a name.
Integer ScrCreatePlayerGameObjectHandleByHandle(Integer APlayerHandle, const String& ARaceName, const String& ABaseName, Single APositionX, Single APositionY, Single APositionZ);
// The player the running script belongs to; empty text when the script's own object is not a
// player.
String ScrGetCurrentPlayerName();
// Gives the number of entries ScrGetEnemyPlayerNameByIndex can be asked for, 0 for an unknown
// player.
Integer ScrGetPlayerCountOfEnemyPlayers(const String& APlayerName);
String ScrGetEnemyPlayerNameByIndex(const String& APlayerName, Integer AIndex);
// Takes the player by handle but finds the enemy's handle through its name; 0 if either is
// missing.
Integer ScrGetEnemyPlayerHandleByIndex(Integer APlayerHandle, Integer AIndex);
Integer ScrGetFriendPlayerHandleByIndex(Integer APlayerHandle, Integer AIndex);
Integer ScrGetPlayerHandleByName(const String& APlayerName);
Integer ScrGetPlayerCurrentPlHandle();
// The host looks the group up from both names; the version below resolves the player first and
// searches that player's groups.
Integer ScrGetPlayerGrHandle(const String& APlayerName, const String& AGroupName);
Integer ScrGetPlayerGrHandleByHandle(Integer APlayerHandle, const String& AGroupName);
// Also clears the render tree's group data viewer, if there is one, before the player goes.
void ScrDeletePlayerByHandle(Integer APlHandle);
void ScrAddPlayerEnemyPlayerByHandle(Integer APlHandle, Integer AEnemyPlHandle);
void ScrAddPlayerFriendPlayerByHandle(Integer APlHandle, Integer AFriendPlHandle);
// The counterpart of adding an enemy, again on the first player's side; with a foreign handle it
// does nothing.
void ScrDeletePlayerEnemyPlayerByHandle(Integer APlHandle, Integer AEnemyPlHandle);
void ScrDeletePlayerFriendPlayerByHandle(Integer APlHandle, Integer AFriendPlHandle);
String ScrGetPlayerRaceNameByHandle(Integer APlHandle);
// 0 covers a foreign handle and a player without a race, so a race whose own tag is 0 can't be
// told from these.
Integer ScrGetPlayerRaceTagByHandle(Integer APlHandle);
// Moves everything of the first player to the second, then rebuilds the enemy armies of the
// players hostile to either. The same handle twice does nothing.
void ScrPlayerMoveToPlayerByHandle(Integer APlHandle, Integer AToPlHandle);
Integer ScrGetPlayerCountOfGroupsByName(const String& APlName);
// Removes no players: True clears the path data thread's requests, False does nothing.
void ScrFastClearPlayers(bool APathDataThreadSafeClean);
// Tells whether a race has an object of that base name, which a script can ask before it creates
// one.
bool ScrIsExistsGameObjectProperty(const String& ARaceName, const String& ABaseName);

// ---- armies (script_player_army.cpp)
void ScrPlayerCalcGroupsInArmiesByHandle(Integer APlHandle, bool AEnemyArmies);
// A script that takes these steps itself can follow the order of ScrPlayerMoveToPlayerByHandle:
// groups first, then rectangles, then the saved copy.
void ScrPlayerCalcRectanglesInArmiesByHandle(Integer APlHandle, bool AEnemyArmies);
void ScrPlayerCalcRectangleInArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
void ScrPlayerCalcRectanglesInArmiesExtByHandle(Integer APlHandle, bool AEnemyArmies, bool AUseDirection);
void ScrPlayerCalcRectangleInArmyExtByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, bool AUseDirection);
// Each army is named by a player handle and an index, so the two may belong to different players;
// there is no flag for choosing an enemy list.
Single ScrGetPlayerArmyDistanceByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex);
Integer ScrGetPlayerArmyRelativeQuarterByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex, Single AFOV);
// The target is a group's handle, not an index within an army, and AEnemyArmy says which list
// AArmyIndex refers to.
Integer ScrGetPlayerArmyRelativeQuarterToGroupByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToGRHandle, Single AFOV, bool AEnemyArmy);
// An army's index has meaning just together with AEnemyArmy: index 0 of the player's own list and
// index 0 of its enemy list are separate entries.
Integer ScrGetPlayerArmyIndexOfNameByHandle(Integer APlHandle, const String& AName, bool AEnemyArmy);
String ScrGetPlayerArmyNameOfIndex(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
Integer ScrGetPlayerArmiesCountByHandle(Integer APlHandle, bool AEnemyArmies);
Integer ScrGetPlayerGroupsCountInArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
// Two indices are needed, the army within the chosen list and then the group within that army; the
// result is a handle for the group functions.
Integer ScrGetPlayerGRHandleInArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AGroupIndex, bool AEnemyArmy);
void ScrPlayerRemoveGroupFromArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AGroupIndex, bool AEnemyArmy);
// With no return value, the direction and angle go back to the script through the TDSVar
// parameters.
void ScrGetPlayerArmyDirectionToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle);
void ScrGetPlayerArmyDirectionToGroupByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToGRHandle, bool AEnemyArmy, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle);
void ScrGetPlayerArmyPositionByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX, TDSVar<Single> APosY);
Single ScrGetPlayerArmyWidthByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
Single ScrGetPlayerArmyHeightByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
void ScrGetPlayerArmyDirectionByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> ADirX, TDSVar<Single> ADirY);
bool ScrGetPlayerArmyDirectPathToArmy(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex);
// This setting and the one below take no player handle, so a script can't give them a value for
// one player alone.
Single ScrGetPlayersInitialArmyDist();
void ScrSetPlayersInitialArmyDist(Single AValue);
Single ScrGetPlayersDistKoef();
void ScrSetPlayersDistKoef(Single AValue);
// The last of the three steps ScrPlayerMoveToPlayerByHandle takes for enemy armies; saving before
// the rectangles are worked out would keep the old ones.
void ScrPlayerSaveCurrentArmiesRectanglesByHandle(Integer APlHandle, bool AEnemyArmies);
bool ScrGetPlayerArmiesCalcNeededByHandle(Integer APlHandle, bool AEnemyArmies);
Single ScrGetPlayerArmyFrontCenterDistToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex);
void ScrGetPlayerArmyFrontCenterByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX, TDSVar<Single> APosZ);
void ScrGetPlayerArmyFrontCenterDirToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle);
void ScrPlayerRemoveArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
Integer ScrPlayerAddArmyByHandle(Integer APlHandle, bool AEnemyArmy);
// Adding takes the group's handle, and takes it last, whereas ScrPlayerRemoveGroupFromArmyByHandle
// takes the group's index within the army.
Integer ScrPlayerAddGroupToArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AGroupHandle);
void ScrPlayerArmySetNameByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& AName);
void ScrGetPlayerArmyDistAndDirToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY);
// The EnemyArmy variants take a single player handle: the second army is given by AEnemyArmyIndex
// alone and not by another player's handle and index.
Single ScrGetPlayerArmyDistToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex);
Integer ScrGetPlayerArmyRelativeQuarterToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, Single AFOV);
void ScrGetPlayerArmyDirectionToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle);
bool ScrGetPlayerArmyDirectPathToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex);
Single ScrGetPlayerArmyFrontCenterDistToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex);
void ScrGetPlayerArmyFrontCenterDirToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle);
void ScrGetPlayerArmyDistAndDirToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY);
void ScrSetPlayerArmyStretchPosByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single APosX, Single APosZ);
void ScrGetPlayerArmyStretchPosByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX, TDSVar<Single> APosZ);
void ScrGetPlayerArmyStretchPosDistAndDirToArmy(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY);
void ScrGetPlayerArmyStretchPosDistAndDirToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY);
bool ScrPlayerArmyCheckLineToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex);
bool ScrPlayerArmyCheckLineToPoint(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX, Single AY);
bool ScrPlayerArmyCheckLinePointToPoint(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX1, Single AY1, Single AX2, Single AY2);
// The Test variants add AResX and AResY to the Boolean answer, which the Check variants above do
// without.
bool ScrPlayerArmyTestLineToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> AResX, TDSVar<Single> AResY);
// Has no AEnemyArmy flag, unlike ScrPlayerArmyCheckLineToPoint, so the two argument lists can't be
// swapped for one another.
bool ScrPlayerArmyTestLineToPoint(Integer APlHandle, Integer AArmyIndex, Single AX, Single AY, TDSVar<Single> AResX, TDSVar<Single> AResY);
Integer ScrPlayerArmyGroupSideLeftRight(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AGroupIndex);
Single ScrGetPlayerArmyDistanceToPointByHandle(Integer APlHandle, Integer AArmyIndex, Single APx, Single APz);
// This and the function above share one argument list; the choice of list lies in the function
// called and not in a flag.
Single ScrGetPlayerEnemyArmyDistanceToPointByHandle(Integer APlHandle, Integer AArmyIndex, Single APx, Single APz);
// Asks by position, and the next function by key.
bool ScrGetPlayerArmyValueIndExistedByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AIndex);
bool ScrGetPlayerArmyValueKeyExistedByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& AKey);
Single ScrPlayerGetArmySegmentDistanceByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX1, Single AZ1, Single AX2, Single AZ2);
// An army's tag is text, whereas the race tag of ScrGetPlayerRaceTagByHandle is a number.
void ScrSetPlayerArmyTagByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& ACTag);
String ScrGetPlayerArmyTagByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
Integer ScrGetPlayerArmyStackCountByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy);
// Key and value come back together through the last two parameters for one AStackIndex.
void ScrGetPlayerArmyStackKeyValueByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AStackIndex, TDSVar<String> AKey, TDSVar<String> AValue);

// ---- stretch rows, formation logics and castle queries (script_player_formation.cpp)
void ScrAddPlayerStretchBrushGroupHandle(Integer AGRHandle);
// Takes a group handle and no player handle, unlike ScrApplyPlayerStretchBrush, which works on a
// player.
void ScrSetPlayerStretchBrushGroupHandle(Integer AGRHandle);
void ScrApplyPlayerStretchBrush(Integer APlHandle);
void ScrPlayerStretchBrushRayTrace(Integer APlHandle);
Integer ScrGetPlayerStretchBrushGroupHandleByIndex(Integer APlHandle, Integer AIndex);
Single ScrGetPlayerStretchBrushGroupTargetPositionX(Integer AGRHandle);
Single ScrGetPlayerStretchBrushGroupTargetPositionY(Integer AGRHandle);
void ScrSetPlayerStretchBrushGroupTargetAngle(Integer AGRHandle, Single AAngle);
// The target is given as X and Z, while the two getters above call the second coordinate Y.
void ScrSetPlayerStretchBrushGroupTargetPosition(Integer AGRHandle, Single AX, Single AZ);
bool ScrProcessPlayerSLogicFrmPointDot(Integer APlHandle, Single APosX, Single APosY);
bool ScrProcessPlayerSLogicFrmAntiCover(Integer APlHandle);
// Takes two points, the ends From and To, where the point formation above takes one position.
bool ScrProcessPlayerStretchBrushLogicLines(Integer APlHandle, Single AFromX, Single AFromY, Single AToX, Single AToY);
// Named for all players and given no handle, so the distance can't be set for one of them.
void ScrSetPlayersStretchBrushesMinDistance(Single AMinDistance);
Single ScrGetPlayersLogicPointMaxDistance();
void ScrSetPlayersLogicPointMaxDistance(Single AAMaxDistance);
Single ScrGetPlayersLogicPointMaxAngle();
void ScrSetPlayersLogicPointMaxAngle(Single AAMaxAngle);
void ScrSetPlayerStretchBrushRestrictLTPoint(Integer APlHandle, Single ALTPointX, Single ALTPointY);
// Together with the LT point this makes a pair of corners, each set by its own call and read back
// by its own getter.
void ScrSetPlayerStretchBrushRestrictRBPoint(Integer APlHandle, Single ARBPointX, Single ARBPointY);
void ScrGetPlayerStretchBrushRestrictLTPoint(Integer APlHandle, TDSVar<Single> ALTPointX, TDSVar<Single> ALTPointY);
void ScrGetPlayerStretchBrushRestrictRBPoint(Integer APlHandle, TDSVar<Single> ARBPointX, TDSVar<Single> ARBPointY);
// Sets in one call the three values that the next function reads back in the same order.
void ScrSetPlayersSLogicFrmPoint(Single AMinDistance, Single AMaxDistance, Single AMaxAngle);
void ScrGetPlayersSLogicFrmPoint(TDSVar<Single> AMinDistance, TDSVar<Single> AMaxDistance, TDSVar<Single> AMaxAngle);
void ScrSetPlayerStretchBrushUseOffset(Integer APlHandle, bool AUseOffset, Single AOffsetX, Single AOffsetY, Single AOffsetZ);
// Mirrors the setter's argument order, with the flag first and then the X, Y and Z offsets.
void ScrGetPlayerStretchBrushUseOffset(Integer APlHandle, TDSVar<bool> AUseOffset, TDSVar<Single> AOffsetX, TDSVar<Single> AOffsetY, TDSVar<Single> AOffsetZ);
Single ScrGetSLogicFrmMaxWidth();
void ScrSetAllFormationLogicsMaxWidth(Single ACMaxWidth);
Single ScrGetSLogicTestLineDistance(Single AVStartX, Single AVStartZ, Single AVDirX, Single AVDirZ);
// The order is minimum and maximum X, then minimum and maximum Y, not one corner and then the
// other.
void ScrGetCastlePlayerBounds(Integer APlHandle, TDSVar<Single> AMinX, TDSVar<Single> AMaxX, TDSVar<Single> AMinY, TDSVar<Single> AMaxY);
Integer ScrGetCastlePlayerOuterBarbakanHandle(Integer APlHandle);
Integer ScrGetPlayerStretchLogicLinesGO(Integer APlHandle);
// Takes the object by handle, as the getter above returns it.
void ScrSetPlayerStretchLogicLinesGO(Integer APlHandle, Integer AGoHandle);
bool ScrGetPlayersStretchLogicLinesWallMode();
void ScrSetPlayersStretchLogicLinesWallMode(bool AAWallMode);
Single ScrGetPlayersStretchTransferDist();
void ScrSetPlayersStretchTransferDist(Single AADist);
bool ScrSLogicFrmPointGetPath(Single AStartX, Single AStartY, Single AEndX, Single AEndY);
Integer ScrSLogicGetTrackPointsCount();
// AInd picks one point, whose coordinates come back through the two TDSVar parameters;
// ScrSLogicGetTrackPointsCount gives the number of points.
void ScrSLogicGetTrackPointByIndex(Integer AInd, TDSVar<Single> APosX, TDSVar<Single> APosY);

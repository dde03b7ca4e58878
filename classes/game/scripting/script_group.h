// script_group.h - what the Group unit's sources share: the handle decoding, the walk over a group's
// members that survives the states it runs, and the routines the unit's table (group.decl) names,
// defined in script_group.cpp (lookup, members, machines, broadcasts, actions),
// script_group_formation.cpp (settings and the member grid) and script_group_geometry.cpp
// (position, geometry and relations). Main thread.
#pragma once

#include <functional>
#include <vector>

#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/families.h"
#include "script/sandbox/host_routine.h"

class TXGameObject;

// The group a packed handle names now; nil for a foreign handle.
inline TXGroup* XGr(Integer AHandle) { return GetDMScript()->GroupFromHandle(AHandle); }
// Its machine and its member grid; nil for a foreign handle.
TXStateMachine* XGroupMachine(Integer AHandle);
TXGameObjectsGrid* XGroupGrid(Integer AHandle);
// The scripts' handle of a group or a game object; 0 for nil.
Integer XGroupHandleOf(const TXGroup* AGroup);
Integer XObjectHandleOf(TXGameObject* AObject);

// Runs AOperation on the members in the order given (a snapshot of their weak handles). A state run
// on one member may free others, take them out of the group or delete the group: each member is
// looked up again before its turn and skipped when it is gone or no longer a member, and the walk
// ends when the group is gone.
void XForEachMemberOf(TXGroup* AGroup, const std::vector<TXGameObject*>& AOrder,
                      const std::function<void(TXGameObject*)>& AOperation);
// The same over every member, the last first.
void XForEachMember(TXGroup* AGroup, const std::function<void(TXGameObject*)>& AOperation);

// One state name looked up by index across many members whose machines are mostly copies of one
// type: the index found for the last member is tried first.
class TXStateIndexCache
{
public:
  explicit TXStateIndexCache(const String& AName) : FName(AName) {}
  // The state's index in the member's machine; -1 when it has no such state.
  Integer IndexFor(const TXGameObject* AMember);

private:
  String FName;
  Integer FIndex = -1;
};

// ---- component getters of a group's vectors: AVector gives the vector, AAxis picks X, Y or Z
template <TVector3f (*AVector)(TXGroup*), int AAxis, auto... AFailure>
Single XGrAxis(Integer AHandle)
{
  if (TXGroup* G = XGr(AHandle))
    return AVector(G)[AAxis];
  return XFailureValue<Single, AFailure...>();
}

// ---- searches of the enemy and friend data within a distance (and a relative quarter, 0 to 3);
// AFailure for a foreign handle
template <typename R, auto AMethod, R AFailure>
R XGrInDist(Integer AHandle, Single ADist)
{
  TXGroup* G = XGr(AHandle);
  return G ? R(std::invoke(AMethod, G, ADist)) : AFailure;
}
template <typename R, auto AMethod, R AFailure>
R XGrInQuarter(Integer AHandle, Single ADist, Integer AQuarter)
{
  TXGroup* G = XGr(AHandle);
  return G ? R(std::invoke(AMethod, G, TXRelativeQuarter(Byte(AQuarter)), ADist)) : AFailure;
}

// ---- lookup, creation and identity
Integer ScrCreateGroup(const String& APlayerName, const String& AGroupName);
Integer ScrCreateGroupByPlHandle(Integer APlayer, const String& AGroupName);
void ScrRemoveGroupByHandle(Integer AHandle);
Integer ScrCountGroup(const String& APlayerName);
Integer ScrCountGroupByHandle(Integer APlayer);
String ScrGetGroupNameByIndex(const String& APlayerName, Integer AIndex);
Integer ScrGetGRHandleByIndex(const String& APlayerName, Integer AIndex);
Integer ScrGetGRHandleByPlayerHandleByIndex(Integer APlayer, Integer AIndex);
String ScrGetGroupCurrentPlayerName();
String ScrGetGroupCurrentGroupName();
Integer ScrGetGroupCurrentGRHandle();
Integer ScrGetGroupIndexByHandle(Integer AHandle);
Integer ScrGetGroupPlayerHandleByHandle(Integer AHandle);
Integer ScrGetGroupControlModeIntByHandle(Integer AHandle);
bool ScrGroupGetIsEnemyByHandle(Integer AHandle, Integer AEnemy);
void ScrGetGroupsListInArea(Single AX, Single AY, Single AWidth, Single AHeight);
Integer ScrGetGroupsListCount();
Integer ScrGetGroupsListGroupHandleByIndex(Integer AIndex);
// ---- members and nearby objects
void ScrGroupAddGameObjectByHandle(Integer AHandle, Integer AObject);
void ScrGroupRemoveGameObjectByHandle(Integer AHandle, Integer AObject);
void ScrGroupClearGameObjectsByHandle(Integer AHandle);
Integer ScrGetGroupGOHandleByGOIndexByHandle(Integer AHandle, Integer AIndex);
bool ScrGetGroupGameObjectExistsByHandle(Integer AHandle, const String& ABaseName);
Integer ScrGetGroupNearestGameObjectByHandle(Integer AObject, Integer AHandle);
Integer ScrGetGroupNearestObjectsByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupEnemyGRHandleInAreaByHandle(Integer AHandle, Single AX, Single AY, Single AWidth, Single AHeight);
Integer ScrGetGroupFriendGRHandleInAreaByHandle(Integer AHandle, Single AX, Single AY, Single AWidth, Single AHeight);
// ---- the group's machine and its variables
String ScrGetGroupDelayExecuteStateNameByHandle(Integer AHandle);
void ScrGroupDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single ATime);
String ScrGetGroupKeyNameIndByHandle(Integer AHandle, Integer AIndex);
void ScrSetGroupVarsCountByHandle(Integer AHandle, Integer ACount);
// ---- operations on every member
void ScrSetGroupCollidedStateNameByHandle(Integer AHandle, const String& AState);
void ScrSetGroupUncollidedStateNameByHandle(Integer AHandle, const String& AState);
void ScrSetGroupCollisionStateNamesByHandle(Integer AHandle, const String& ACollided, const String& AUncollided);
void ScrSetGroupGameObjectsCurrentPointByHandle(Integer AHandle, Integer AIndex);
void ScrSetGroupGameObjectsExecuteStateByHandle(Integer AHandle, const String& AState);
void ScrSetGroupGameObjectsExecuteStateByCollideTagByHandle(Integer AHandle, Integer ATag, const String& AState);
void ScrSetGroupGameObjectsDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single AOffset,
                                                     Single ANoise, Single AInc);
void ScrSetGroupGameObjectsTrackPointClearByHandle(Integer AHandle);
void ScrSetGroupGameObjectsSwitchToStateByHandle(Integer AHandle, const String& AState);
void ScrSetGroupGameObjectsExecuteStateResetTrackPointByHandle(Integer AHandle, const String& AState);
void ScrSetGroupCollisionDetectionByHandle(Integer AHandle, bool AValue);
void ScrGroupExecuteStateForCirclesByHandle(Integer AHandle, const String& AState);
void ScrDoGroupProcLogic0(Integer AHandle, Integer AAttackers, const String& AState);
Integer ScrGetGroupEndPointsCount(Integer AHandle);
void ScrCalcGroupUnitsMinMaxDistanceByHandle(Integer AHandle, TDSVar<Single> AMin, TDSVar<Single> AMax);
bool ScrGetGroupUnitsMinMaxDistanceByHandle(Integer AHandle, TDSVar<Single> AMin, TDSVar<Single> AMax);

// The members' machine variables: one value under a key or at an index in every member's machine
// (members whose machine is not enabled are skipped).
template <typename T> void XSetMembersValue(Integer AHandle, const String& AKey, typename TXScriptKind<T>::Param AValue);
template <typename T> void XSetMembersValueInd(Integer AHandle, Integer AIndex, typename TXScriptKind<T>::Param AValue);

// ---- actions
String ScrGetGroupActionValueByName(Integer AHandle, Integer AAction, const String& AName);
Integer ScrGetGroupActionIntValueByName(Integer AHandle, Integer AAction, const String& AName);
bool ScrGetGroupActionBoolValueByName(Integer AHandle, Integer AAction, const String& AName);
Single ScrGetGroupActionFloatValueByName(Integer AHandle, Integer AAction, const String& AName);
void ScrSetGroupActionValueByName(Integer AHandle, Integer AAction, const String& AName, const String& AValue);
void ScrSetGroupActionIntValueByName(Integer AHandle, Integer AAction, const String& AName, Integer AValue);
void ScrSetGroupActionBoolValueByName(Integer AHandle, Integer AAction, const String& AName, bool AValue);
void ScrSetGroupActionFloatValueByName(Integer AHandle, Integer AAction, const String& AName, Single AValue);

// ---- formation settings (script_group_formation.cpp)
Integer ScrGetGroupCollisionPriorityByHandle(Integer AHandle);
void ScrSetGroupCollisionPriorityByHandle(Integer AHandle, Integer AValue);
void ScrSetGroupPriorityByHandle(Integer APriority, Integer AHandle);
void ScrGroupSetPickedByHandle(Integer AHandle, bool AValue);
void ScrSetGroupFlagmanHandleByHandle(Integer AHandle, Integer AObject);
Integer ScrGetGroupFlagmanHandleByHandle(Integer AHandle);
void ScrSetGroupStretchBrushMatName(Integer AHandle, const String& AName);
String ScrGetGroupStretchBrushMatName(Integer AHandle);
void ScrSetGroupStateTargetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
TVector3f XGroupStateTargetPosition(TXGroup* AGroup);
void ScrSetGroupSTOHandleByHandle(Integer AHandle, Integer ATarget);
Integer ScrGetGroupSTOHandleByHandle(Integer AHandle);
Integer ScrGetGroupSTOTypeByHandle(Integer AHandle);
// ---- the member grid
void ScrSetMinMaxGridCols(Integer AHandle, Integer AMin, Integer AMax);
void ScrGetMinMaxGridCols(Integer AHandle, TDSVar<Integer> AMin, TDSVar<Integer> AMax);
template <TXGridDefragMode AMode> void XSetDefragMode(Integer AHandle, bool AOn);
void ScrGetGroupDefragHoleModes(Integer AHandle, TDSVar<bool> AH, TDSVar<bool> AV);
void ScrGetGroupDefragBalanceModes(Integer AHandle, TDSVar<bool> AH, TDSVar<bool> AV);
Integer ScrGroupGameObjectsGridGetCountNullCellsHandle(Integer AHandle);
Integer ScrGetGroupGameObjectHandleByGridColRow(Integer AHandle, Integer ACol, Integer ARow);
Integer ScrGetGroupGameObjectHandleByGridColRowNearest(Integer AHandle, Integer ACol, Integer ARow, bool AColNearest,
                                                        bool ARowNearest);
bool ScrGetGroupGameObjectsGridIsGameObjectInRowByHandle(Integer AHandle, Integer AObject, Integer AIndex);
bool ScrGetGroupGameObjectsGridIsGameObjectInColByHandle(Integer AHandle, Integer AObject, Integer AIndex);
bool ScrGroupGameObjectsGridGetGameObjectHandlePosition(Integer AObject, TDSVar<Integer> ACol, TDSVar<Integer> ARow);

// ---- position, direction and layout (script_group_geometry.cpp)
void ScrGroupSetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGroupSetPositionTrackNodesByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGroupSetDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGroupSetDirectionViaAngleByHandle(Integer AHandle, Single AAngle);
void ScrGroupSetObjectsDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGetGroupCenterDirectionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
TVector3f XGroupPosition(TXGroup* AGroup);
TVector3f XGroupDirection(TXGroup* AGroup);
TVector3f XGroupCentralPosition(TXGroup* AGroup);
TVector3f XGroupTopLeft(TXGroup* AGroup);
TVector3f XGroupTopRight(TXGroup* AGroup);
TVector3f XGroupBottomLeft(TXGroup* AGroup);
TVector3f XGroupBottomRight(TXGroup* AGroup);
TVector3f XGroupFirstRowCenter(TXGroup* AGroup);
TVector3f XGroupLastRowCenter(TXGroup* AGroup);
void ScrGroupGetCenterFirstRowByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ);
void ScrGroupGetCenterLastRowByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ);
void ScrGroupGetCenterFirstColByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ);
void ScrGroupGetCenterLastColByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ);
// ---- track positions
void ScrGroupAddTrackPosition(Integer AHandle);
bool ScrGetGroupIsTrackMode(Integer AHandle);
bool ScrGroupGetTrackPositionByIndex(Integer AHandle, Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AZ);
bool ScrGroupGetTrackAngleByIndex(Integer AHandle, Integer AIndex, TDSVar<Single> AAngle);
bool ScrGroupGetTrackColsByIndex(Integer AHandle, Integer AIndex, TDSVar<Integer> ACols);
void ScrGetGroupTrackTargetProp(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ, TDSVar<Single> AAngle,
                                TDSVar<Integer> ACols);
// ---- relations to other groups
Single ScrGroupGetDistanceByHandle(Integer AHandle, Integer AOther);
Single ScrGetGroupFastDistanceToGroupByHandle(Integer AHandle, Integer AOther);
Single ScrGroupGetAngleToGroup(Integer AHandle, Integer AOther);
void ScrGroupTurnToGroupByHandle(Integer AHandle, Integer AOther);
void ScrGroupTurnPositionToGroupByHandle(Integer AHandle, Integer AOther, Single ASpeed, Single ATime,
                                         TDSVar<Single> AX, TDSVar<Single> AZ);
void ScrGroupInvertTurnPositionToGroupByHandle(Integer AHandle, Integer AOther, Single ASpeed, Single ATime,
                                               TDSVar<Single> AX, TDSVar<Single> AZ);
bool ScrGetGroupDirectPathToGroup(Integer AHandle, Integer AOther);
bool ScrGetGroupCheckLineToGroup(Integer AHandle, Integer AOther, Integer APriority);
bool ScrGetGroupDirectVisibleGroupByHandle(Integer AHandle, Integer AOther, Single AOffset, Integer APriority);
bool ScrGetGroupInFrontOfGroupByHandle(Integer AHandle, Integer AOther);
Integer ScrGetGroupRelativeQuarterExtByHandle(Integer AHandle, Integer AOther, Single AFov);
Integer ScrGetGroupRelativeQuarterPointExtByHandle(Integer AHandle, Single AX, Single AY, Single AFov);
Integer ScrGetGroupEnemyGroupDataHandleByHandle(Integer AHandle, Integer AIndex);
Single ScrGetGroupEnemyGroupDataDistByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupEnemyGroupDataMyRQByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupEnemyGroupDataHisRQByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupFriendGroupDataHandleByHandle(Integer AHandle, Integer AIndex);
Single ScrGetGroupFriendGroupDataDistByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupFriendGroupDataMyRQByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupFriendGroupDataHisRQByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGroupMinDistHandleToEnemyGroupByHandle(Integer AHandle);
Integer ScrGetGroupMinDistHandleToFriendGroupByHandle(Integer AHandle);
Integer ScrGetGroupFriendGroupBetweenGroupByHandle(Integer AHandle, Integer AOther);
Integer ScrGetGroupFriendGroupBetweenGroupLineByHandle(Integer AHandle, Integer AOther);
Integer ScrGetGroupFriendGroupBetweenGroupInMyFOVByHandle(Integer AHandle, Integer AOther, Single AFov);
Integer ScrGetEnemyGroupBetweenGroupByHandle(Integer AHandle, Integer AOther);
Integer ScrGetEnemyGroupBetweenGroupLineByHandle(Integer AHandle, Integer AOther);
Integer ScrGetEnemyGroupBetweenGroupInMyFOVByHandle(Integer AHandle, Integer AOther, Single AFov);
Integer ScrGetGroupBetweenCoordsHandle(Integer AHandle, Single AStartX, Single AStartZ, Single AEndX, Single AEndZ);
void ScrGetGroupComeToGroupByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX, TDSVar<Single> AZ);
void ScrGetGroupComeToGroupNoTestByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX,
                                          TDSVar<Single> AZ);
void ScrGetGroupEvadeFromGroupByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX,
                                       TDSVar<Single> AZ);
void ScrGetGroupRetreatVector(Integer AHandle, Single ARadius, Single ADistance, TDSVar<Single> AX, TDSVar<Single> AY,
                              TDSVar<Single> AZ);

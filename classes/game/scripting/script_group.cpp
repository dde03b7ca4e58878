// script_group.cpp - the Group unit's host functions: groups: lookup, members, state machines,
// formations, position and relations. This file holds the registration, the shared walks, and the
// lookup, member, machine, broadcast and action routines; script_group_formation.cpp and
// script_group_geometry.cpp hold the rest.
#include "game/scripting/script_group.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/track_point.h"
#include "game/players/groups.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/script_host/binding_table.h"
#include "game/script_host/registers.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_game_object.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// ---- the shared helpers

TXStateMachine* XGroupMachine(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  // Null stands for an unknown group; callers test the machine pointer alone.
  return G ? G->StateMachine() : nullptr;
}

TXGameObjectsGrid* XGroupGrid(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  return G ? G->GameObjectsGrid() : nullptr;
}

// 0 is the handle scripts get for "none", so lookups can pass a null result straight through this
// pair of helpers.
Integer XGroupHandleOf(const TXGroup* AGroup) { return AGroup ? XGroupScriptHandle(AGroup) : 0; }
Integer XObjectHandleOf(TXGameObject* AObject) { return AObject ? Integer(AObject->Handle()) : 0; }

namespace {

// The group is still in its player's list: a deleted group may live on until the step ends.
bool GrGroupAlive(TXGroup* AGroup, Cardinal AWeak)
{
  // The order of the two tests matters. If the group has been freed, its handle no longer resolves
  // to this pointer, and the pointer is not followed to ask for its collection.
  return XHandles().Resolve(AWeak, &XHandleClassGroup) == AGroup && AGroup->Collection();
}

} // namespace

// Calls AOperation on the listed objects that are still members when their turn comes. The
// operation may run script states that delete objects, move them to other groups or delete the
// group, so the walk holds handles and looks each one up again. The pointers in AOrder must be
// non-null and alive when the walk starts.
void XForEachMemberOf(TXGroup* AGroup, const std::vector<TXGameObject*>& AOrder,
                      const std::function<void(TXGameObject*)>& AOperation)
{
  std::vector<Cardinal> Members;
  Members.reserve(AOrder.size());
  for (TXGameObject* O : AOrder)
    Members.push_back(O->Handle());
  // Taken before the first operation, because afterwards the group may no longer be there to ask.
  const Cardinal Self = AGroup->Handle();
  for (Cardinal H : Members) {
    // Once the group has gone the whole walk ends; a single lost member is merely skipped.
    if (!GrGroupAlive(AGroup, Self))
      return;
    auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject));
    // An object that an earlier operation moved to another group is passed over, even though it
    // still exists.
    if (O && O->Group() == AGroup)
      AOperation(O);
  }
}

// Visits the members from last to first, over a copy of the list. Members added during the walk
// are not visited.
void XForEachMember(TXGroup* AGroup, const std::function<void(TXGameObject*)>& AOperation)
{
  std::vector<TXGameObject*> Order(AGroup->GameObjects().rbegin(), AGroup->GameObjects().rend());
  XForEachMemberOf(AGroup, Order, AOperation);
}

// Finds the state's index in this member's machine, trying the index that fitted the previous
// member first. Members whose machines are laid out alike then cost one name comparison each
// instead of a search.
Integer TXStateIndexCache::IndexFor(const TXGameObject* AMember)
{
  TXStateMachine* M = AMember->GetStateMachine();
  // Without a machine the answer is -1, and the remembered index is reset to -1 along with it.
  if (!M)
    return FIndex = -1;
  // The index is checked by name for each member, since machines of different kinds may hold the
  // state at different places, or not at all.
  if (!SameText(M->GetStateName(FIndex), FName))
    FIndex = M->IndexOfState(FName);
  return FIndex;
}

namespace {

// Null covers both a host without a player list and a name that is not found.
TXPlayer* GrPlayerByName(const String& AName)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->FindPlayerByName(AName) : nullptr;
}

TXGroup* GrGroupOfPlayerAt(const TXPlayer* APlayer, Integer AIndex)
{
  const TXGroups* Groups = APlayer ? APlayer->Groups() : nullptr;
  // Indices run from 0 to the group count less one; anything else gives null, which callers turn
  // into 0 or an empty string.
  return Groups && AIndex >= 0 && AIndex < Groups->GetGroupCount() ? Groups->GetGroup(AIndex) : nullptr;
}

// Returns 0 when there is no player or no group was added. The name is set as given, with no test
// here for one already in use.
Integer GrNewGroupOf(TXPlayer* APlayer, const String& AName)
{
  TXGroup* G = APlayer ? APlayer->AddGroup() : nullptr;
  if (!G)
    return 0;
  G->Name = AName;
  return XGroupHandleOf(G);
}

TXGroup* GrMyGroup()
{
  TXDMScript* Host = GetDMScript();
  // IsMyGroup has to be asked first: the host's current object may be of another kind, and the
  // static_cast makes no check.
  return Host->IsMyGroup() ? static_cast<TXGroup*>(Host->GetMyObject()) : nullptr;
}

TXSpacePartition* GrProjectPartition()
{
  const TXProject* Project = GetDMScript()->Project();
  // The partition belongs to the render tree, so it is missing while there is no project or no
  // tree.
  return Project && Project->RenderTree() ? Project->RenderTree()->SpacePartition() : nullptr;
}

// The group of the first nearby object that is a member of a group passing ATest.
Integer GrFirstGroupInArea(TXGroup* AGroup, Single AX, Single AY, Single AWidth, Single AHeight,
                         bool (*ATest)(const TXGroup* AOwn, const TXGroup* AOther))
{
  // The hits go into the group's own nearest-object list. Both area searches therefore also change
  // what ScrGetGroupNearestObjectsByHandle reads.
  AGroup->FindNearestObjectsInArea(AX, AY, AWidth, AHeight);
  for (Integer I = 0; I < AGroup->GetNearestObjectCount(); ++I) {
    const TXGroup* Other = AGroup->GetNearestObject(I)->Group();
    if (Other && ATest(AGroup, Other))
      return XGroupHandleOf(Other);
  }
  return 0;
}

} // namespace

// ---- lookup, creation and identity

Integer ScrCreateGroup(const String& APlayerName, const String& AGroupName)
{
  return GrNewGroupOf(GrPlayerByName(APlayerName), AGroupName);
}

Integer ScrCreateGroupByPlHandle(Integer APlayer, const String& AGroupName)
{
  return GrNewGroupOf(GetDMScript()->CastPlayer(APlayer), AGroupName);
}

void ScrRemoveGroupByHandle(Integer AHandle)
{
  // The group is deleted through the list that holds it. It may live on until the step ends, which
  // is what GrGroupAlive allows for.
  if (TXGroup* G = XGr(AHandle))
    G->Groups()->DeleteGroup(G);
}

Integer ScrCountGroup(const String& APlayerName)
{
  const TXPlayer* P = GrPlayerByName(APlayerName);
  // An unknown player gives 0, the same as a player without groups.
  return P ? P->GroupCount() : 0;
}

Integer ScrCountGroupByHandle(Integer APlayer)
{
  const TXPlayer* P = GetDMScript()->CastPlayer(APlayer);
  return P ? P->GroupCount() : 0;
}

String ScrGetGroupNameByIndex(const String& APlayerName, Integer AIndex)
{
  const TXGroup* G = GrGroupOfPlayerAt(GrPlayerByName(APlayerName), AIndex);
  return G ? G->Name : String();
}

Integer ScrGetGRHandleByIndex(const String& APlayerName, Integer AIndex)
{
  return XGroupHandleOf(GrGroupOfPlayerAt(GrPlayerByName(APlayerName), AIndex));
}

Integer ScrGetGRHandleByPlayerHandleByIndex(Integer APlayer, Integer AIndex)
{
  return XGroupHandleOf(GrGroupOfPlayerAt(GetDMScript()->CastPlayer(APlayer), AIndex));
}

String ScrGetGroupCurrentPlayerName()
{
  // Empty when the script runs for something other than a group.
  const TXGroup* G = GrMyGroup();
  return G ? G->GetPlayerName() : String();
}

String ScrGetGroupCurrentGroupName()
{
  const TXGroup* G = GrMyGroup();
  return G ? G->Name : String();
}

Integer ScrGetGroupCurrentGRHandle() { return XGroupHandleOf(GrMyGroup()); }

Integer ScrGetGroupIndexByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  return G ? G->Index() : 0;
}

Integer ScrGetGroupPlayerHandleByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  TXPlayer* P = G ? G->Player() : nullptr;
  // 0 stands for an unknown group and for a group without a player.
  return P ? Integer(P->Handle()) : 0;
}

Integer ScrGetGroupControlModeIntByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  const TXPlayer* P = G ? G->Player() : nullptr;
  return P ? Integer(P->ControlMode()) : 0;
}

bool ScrGroupGetIsEnemyByHandle(Integer AHandle, Integer AEnemy)
{
  const TXGroup* G = XGr(AHandle);
  const TXGroup* E = XGr(AEnemy);
  // The question is put to AHandle's player about AEnemy's, not the other way round. An unknown
  // group on either side gives false.
  return G && E && G->Player() && G->Player()->IsEnemyPlayer(E->Player());
}

// Fills the host's one shared list, which the count and index routines below read. Each call
// replaces the result of the one before.
void ScrGetGroupsListInArea(Single AX, Single AY, Single AWidth, Single AHeight)
{
  std::vector<Cardinal>& List = GetDMScript()->GroupList();
  // Emptied before the partition is looked for, so a call that can't search leaves an empty list
  // and not the old one.
  List.clear();
  TXSpacePartition* Partition = GrProjectPartition();
  if (!Partition)
    return;
  std::vector<TXGroup*> Found;
  // AX and AY are the centre and the sizes are full widths: AX 100 with AWidth 40 covers 80 to
  // 120.
  Partition->CollectGroupsInRect(&Found, nullptr, AX - AWidth / 2, AY - AHeight / 2, AX + AWidth / 2, AY + AHeight / 2);
  for (TXGroup* G : Found)
    List.push_back(G->Handle());
}

Integer ScrGetGroupsListCount() { return Integer(GetDMScript()->GroupList().size()); }

Integer ScrGetGroupsListGroupHandleByIndex(Integer AIndex)
{
  const std::vector<Cardinal>& List = GetDMScript()->GroupList();
  if (AIndex < 0 || AIndex >= Integer(List.size()))
    return 0;
  // A group deleted since the search gives 0 here, though ScrGetGroupsListCount still counts its
  // entry.
  return XGroupHandleOf(static_cast<TXGroup*>(XHandles().Resolve(List[size_t(AIndex)], &XHandleClassGroup)));
}

// ---- members and nearby objects

void ScrGroupAddGameObjectByHandle(Integer AHandle, Integer AObject)
{
  TXGroup* G = XGr(AHandle);
  TXGameObject* O = XGo(AObject);
  if (G && O)
    G->AddGameObject(O);
}

void ScrGroupRemoveGameObjectByHandle(Integer AHandle, Integer AObject)
{
  TXGroup* G = XGr(AHandle);
  TXGameObject* O = XGo(AObject);
  if (G && O)
    G->RemoveMember(O);
}

void ScrGroupClearGameObjectsByHandle(Integer AHandle)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  G->ClearGameObjects();
  // The grid's cells hold pointers to the members as well, so it is emptied together with the
  // list.
  G->GameObjectsGrid()->Clear();
}

Integer ScrGetGroupGOHandleByGOIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TXGroup* G = XGr(AHandle);
  return G ? XObjectHandleOf(G->GetGameObject(AIndex)) : 0;
}

bool ScrGetGroupGameObjectExistsByHandle(Integer AHandle, const String& ABaseName)
{
  const TXGroup* G = XGr(AHandle);
  return G && G->GameObjectExists(ABaseName);
}

// The object comes first and the group second, the reverse of the other member routines; both are
// Integer, so a swap compiles.
Integer ScrGetGroupNearestGameObjectByHandle(Integer AObject, Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  TXGameObject* O = XGo(AObject);
  return G && O ? XObjectHandleOf(G->GetNearestGameObject(O)) : 0;
}

Integer ScrGetGroupNearestObjectsByHandle(Integer AHandle, Integer AIndex)
{
  const TXGroup* G = XGr(AHandle);
  // Reads the list left by the group's last area search and does no search itself.
  return G ? XObjectHandleOf(G->GetNearestObject(AIndex)) : 0;
}

Integer ScrGetGroupEnemyGRHandleInAreaByHandle(Integer AHandle, Single AX, Single AY, Single AWidth, Single AHeight)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return 0;
  return GrFirstGroupInArea(G, AX, AY, AWidth, AHeight, [](const TXGroup* AOwn, const TXGroup* AOther) {
    // Disabled groups are passed over. A group without a player has no enemies.
    return AOther->Enabled && AOwn->Player() && AOwn->Player()->IsEnemyPlayer(AOther->Player());
  });
}

Integer ScrGetGroupFriendGRHandleInAreaByHandle(Integer AHandle, Single AX, Single AY, Single AWidth, Single AHeight)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return 0;
  return GrFirstGroupInArea(G, AX, AY, AWidth, AHeight, [](const TXGroup* AOwn, const TXGroup* AOther) {
    const TXPlayer* Own = AOwn->Player();
    // Groups of the same player count as friends without asking IsFriendPlayer. Enabled is not
    // looked at here, unlike in the enemy search.
    return Own && (AOther->Player() == Own || Own->IsFriendPlayer(AOther->Player()));
  });
}

// ---- the group's state machine

String ScrGetGroupDelayExecuteStateNameByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  // A negative state number means that nothing is pending, and gives an empty name.
  return G && G->DirectDelayExecuteState >= 0 ? G->StateMachine()->GetStateName(G->DirectDelayExecuteState) : String();
}

void ScrGroupDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single ATime)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  // A state that is already waiting is not restarted: a call with delay 5 followed by one with
  // delay 2 for the same name still runs after the first 5. Another name goes on to
  // DelayExecuteState.
  if (G->DirectDelayExecuteTime >= 0 && SameText(G->StateMachine()->GetStateName(G->DirectDelayExecuteState), AState))
    return;                                    // already pending: its delay keeps running
  G->DelayExecuteState(AState, ATime);
}

// ---- variables beside the family

String ScrGetGroupKeyNameIndByHandle(Integer AHandle, Integer AIndex)
{
  const TXStateMachine* M = XGroupMachine(AHandle);
  return M ? M->GetKeyNameInd(AIndex) : String();
}

void ScrSetGroupVarsCountByHandle(Integer AHandle, Integer ACount)
{
  TXStateMachine* M = XGroupMachine(AHandle);
  if (!M)
    return;
  // Why: the stack's saved form counts its entries in 16 bits; a save of more would fail and lose them.
  if (ACount > cStackMaxEntries) {
    DebugErrorLog(Format("SetGroupVarsCountByHandle: %d variables refused (at most %d)", ACount, cStackMaxEntries));
    // A refused call leaves the present variables as they are; a count equal to cStackMaxEntries
    // is still accepted.
    return;
  }
  M->SetValueCount(ACount);
}

// ---- operations on every member

void ScrSetGroupCollidedStateNameByHandle(Integer AHandle, const String& AState)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) { O->SetCollidedStateName(AState); });
}

void ScrSetGroupUncollidedStateNameByHandle(Integer AHandle, const String& AState)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) { O->SetUncollidedStateName(AState); });
}

void ScrSetGroupCollisionStateNamesByHandle(Integer AHandle, const String& ACollided, const String& AUncollided)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) {
      O->SetCollidedStateName(ACollided);
      O->SetUncollidedStateName(AUncollided);
    });
}

// Why each member's own track point: the shared default would move (or clear) for every object.
void ScrSetGroupGameObjectsCurrentPointByHandle(Integer AHandle, Integer AIndex)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) { O->GetOwnTrackPoint()->SetCurrentPointIndex(AIndex); });
}

namespace {

// Runs AState on the members ATest accepts, the last first, through the state-index cache.
void GrRunOnMembers(Integer AHandle, const String& AState, const std::function<bool(const TXGameObject*)>& ATest)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  // One cache serves the whole walk, so the name is searched for again only when a member's
  // machine differs from the last one.
  TXStateIndexCache Cache(AState);
  XForEachMember(G, [&](TXGameObject* O) {
    // An empty ATest accepts every member.
    if (!ATest || ATest(O))
      O->ExecuteStateIndex(Cache.IndexFor(O));
  });
}

} // namespace

void ScrSetGroupGameObjectsExecuteStateByHandle(Integer AHandle, const String& AState)
{
  GrRunOnMembers(AHandle, AState, nullptr);
}

void ScrSetGroupGameObjectsExecuteStateByCollideTagByHandle(Integer AHandle, Integer ATag, const String& AState)
{
  // The tag is read just before each member's turn, so a state run on an earlier member can still
  // change who is chosen.
  GrRunOnMembers(AHandle, AState, [ATag](const TXGameObject* O) { return O->CollidedTag == ATag; });
}

// Gives each member a delay before AState runs. In a grid formation the delay depends on the row,
// so the state passes through the group as a wave; a circular formation gets random delays alone.
// All delays are worked out before the first is given.
void ScrSetGroupGameObjectsDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single AOffset,
                                                     Single ANoise, Single AInc)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  TXPlayer* P = G->Player();
  // Moves the player's random sequence on one step and reads it. Without a player the noise part
  // is 0.
  auto Draw = [P] { return P ? (P->NextRandom(), P->GetRandomValue()) : 0.0f; };
  // The members in the order they are given their delays, with the delays.
  std::vector<TXGameObject*> Order;
  // Runs in step with Order: Delays[I] belongs to Order[I], so the two must be added to together.
  std::vector<Single> Delays;
  if (G->CircularBuilded) {
    for (auto I = G->GameObjects().rbegin(); I != G->GameObjects().rend(); ++I) {
      Order.push_back(*I);
      // A circle has no rows, so AOffset and AInc play no part in this branch.
      Delays.push_back(Draw() * ANoise);
    }
  } else {
    const TXGameObjectsGrid* Grid = G->GameObjectsGrid();
    const Integer Rows = Grid->GridRows(), Cols = Grid->GridCols();
    // Starts at the longest delay and falls by AInc with each row. With 3 rows, AInc 0.5 and
    // AOffset 1 the rows get 2, 1.5 and 1.
    Single T = Single(Rows - 1) * AInc + AOffset;
    for (Integer K = 0; K < Rows; ++K) {
      // Without FinalReflect the last row comes first and waits longest, and row 0 gets AOffset;
      // with it the rows run the other way. The columns turn round too, which changes the order of
      // the random draws.
      const Integer Row = G->FinalReflect() ? K : Rows - 1 - K;
      for (Integer C = 0; C < Cols; ++C) {
        TXGameObject* O = Grid->GetCell(Row, G->FinalReflect() ? C : Cols - 1 - C);
        // An empty cell takes neither a delay nor a random number.
        if (!O)
          continue;
        Order.push_back(O);
        // Half the noise is taken off to move its range down around the row's delay: with ANoise
        // 0.4, a draw of 0.25 gives T + 0.1 - 0.2.
        Delays.push_back(T + Draw() * ANoise - ANoise / 2);
      }
      // Falls after each row, including one without members, so gaps in the formation keep their
      // place in the wave.
      T -= AInc;
    }
  }
  TXStateIndexCache Cache(AState);
  size_t Next = 0;
  std::vector<Single> Given;
  XForEachMemberOf(G, Order, [&](TXGameObject* O) {
    // The walk skips members that went; find this one's delay by its place in the order.
    while (Next < Order.size() && Order[Next] != O)
      ++Next;
    const Single Delay = Next < Delays.size() ? Delays[Next] : 0;
    const Integer Index = Cache.IndexFor(O);
    // DelayedStateNumber is the index plus one, so index 4 is pending as 5. A member already
    // waiting for this state keeps its running delay.
    if (!(O->DelayExecuteTime > 0 && O->DelayedStateNumber == Index + 1))
      O->DelayExecuteStateIndex(Index, Delay);
  });
}

void ScrSetGroupGameObjectsTrackPointClearByHandle(Integer AHandle)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [](TXGameObject* O) { O->GetOwnTrackPoint()->ClearPoints(); });
}

void ScrSetGroupGameObjectsSwitchToStateByHandle(Integer AHandle, const String& AState)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) { O->SwitchToState(AState); });
}

// TXVariableAccess<T>::Set is a pointer to the state machine's setter for type T, so one walk
// serves each variable type. Members whose state machine is not enabled are skipped, and their
// machine pointer is not used.
template <typename T>
void XSetMembersValue(Integer AHandle, const String& AKey, typename TXScriptKind<T>::Param AValue)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) {
      if (O->GetStateMachineEnabled())
        (O->GetStateMachine()->*TXVariableAccess<T>::Set)(AKey, AValue);
    });
}

// The same walk by variable index. The index goes to the setter unchecked, and it means the same
// variable only in machines laid out alike.
template <typename T>
void XSetMembersValueInd(Integer AHandle, Integer AIndex, typename TXScriptKind<T>::Param AValue)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [&](TXGameObject* O) {
      if (O->GetStateMachineEnabled())
        (O->GetStateMachine()->*TXVariableAccess<T>::SetInd)(AIndex, AValue);
    });
}

void ScrSetGroupGameObjectsExecuteStateResetTrackPointByHandle(Integer AHandle, const String& AState)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  // The order counts: the state runs with the old points still there and the index back at 0, and
  // the points go afterwards, along with any the state added to that track point.
  XForEachMember(G, [&](TXGameObject* O) {
    // Taken first, because each step below may run script code that deletes the member.
    const Cardinal Self = O->Handle();
    O->GetOwnTrackPoint()->SetCurrentPointIndex(0);
    // The handle is looked up again after each step that can run a state; following O without that
    // could touch a freed object.
    if (XHandles().Resolve(Self, &XHandleClassGameObject) == O)
      O->ExecuteState(AState);
    if (XHandles().Resolve(Self, &XHandleClassGameObject) == O)
      O->GetOwnTrackPoint()->ClearPoints();
  });
}

void ScrSetGroupCollisionDetectionByHandle(Integer AHandle, bool AValue)
{
  if (TXGroup* G = XGr(AHandle))
    XForEachMember(G, [AValue](TXGameObject* O) {
      // A member without a space child has no such setting and is skipped.
      if (TXSpaceChild* C = O->SpaceChild())
        C->SetGroupCollisionDetection(AValue);
    });
}

// Runs AState on the members of a circular formation that stand in the outer rings, judged by
// their real distance from the centre and not by an assigned place.
void ScrGroupExecuteStateForCirclesByHandle(Integer AHandle, const String& AState)
{
  TXGroup* G = XGr(AHandle);
  // A ring step of 0 or less gives no rings to count (the ring count divides by it).
  if (!G || !G->CircularBuilded || !(G->MinY() > 0))
    return;
  const Single Step = G->MinY();
  // The ring count, rounded to a whole number: a radius of 10 with a step of 2 gives 5.
  const Integer Outer = Integer(std::nearbyint(G->GetCircularRadius() / Step));
  // Copied before the walk, as are the step and the ring count, so each member is measured against
  // the same circle even if a state moves the group's target.
  const TVector3f Centre = G->TargetPosition;
  TXStateIndexCache Cache(AState);
  XForEachMember(G, [&](TXGameObject* O) {
    const TVector4f P = XGoPosition(O);
    const Integer Ring = Integer(std::nearbyint(std::hypot(P[0] - Centre.X, P[2] - Centre.Z) / Step));
    // Takes the ring before the last and everything beyond. With a count of 5 and a step of 2, a
    // member at distance 7.2 is in ring 4 and runs; one at 6.8 is in ring 3 and does not.
    if (Ring >= Outer - 1)
      O->ExecuteStateIndex(Cache.IndexFor(O));
  });
}

// Pairs each member with one of AAttackers' members and runs AState on it with the opponent's
// handle in integer register 0. The members go first to last here, unlike in XForEachMember.
void ScrDoGroupProcLogic0(Integer AHandle, Integer AAttackers, const String& AState)
{
  TXGroup* G = XGr(AHandle);
  TXGroup* A = XGr(AAttackers);
  // An empty attacker group has to stop here, since the pairing takes a remainder by its size.
  if (!G || !A || A->GetCountGameObjects() == 0)
    return;
  // The pairs are made up front from the members there now; each is checked again before its run.
  std::vector<TXGameObject*> Order = G->GameObjects();
  std::vector<Cardinal> Opponents;
  const Integer N = A->GetCountGameObjects();
  // Attackers are shared out in turn: 5 members against 2 attackers get 0, 1, 0, 1, 0.
  for (size_t I = 0; I < Order.size(); ++I)
    Opponents.push_back(A->GameObjects()[I % size_t(N)]->Handle());
  TXStateIndexCache Cache(AState);
  size_t Next = 0;
  XForEachMemberOf(G, Order, [&](TXGameObject* O) {
    // The walk may have skipped members, so Next moves on to this member's place; the callback's
    // own count would give it another's opponent.
    while (Next < Order.size() && Order[Next] != O)
      ++Next;
    // A member whose opponent has gone is left out and gets no new one.
    if (!XHandles().Resolve(Opponents[Next], &XHandleClassGameObject))
      return;
    // Set right before each run, because the state of the member before may have changed the
    // register.
    XSetIntRegister0(Integer(Opponents[Next]));
    O->ExecuteStateIndex(Cache.IndexFor(O));
  });
}

Integer ScrGetGroupEndPointsCount(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  if (!G)
    return 0;
  return Integer(std::count_if(G->GameObjects().begin(), G->GameObjects().end(), [](TXGameObject* O) {
    const TXTrackPoint* T = O->TrackPoint();
    // Counts a member only if it has both stopped and stands at its end point; one still moving
    // towards that point is left out.
    return T && T->GetMovementMode() == mmNone && XGoIsEndPointIndex(O);
  }));
}

namespace {

// A null member gives 0, so the callers can pass a minimum or maximum that was not found.
Single GrAlignKey(TXGameObject* AMember)
{
  return AMember && AMember->TrackPoint() ? XGoMoveDistanceToAlign(AMember) : 0;
}

} // namespace

void ScrCalcGroupUnitsMinMaxDistanceByHandle(Integer AHandle, TDSVar<Single> AMin, TDSVar<Single> AMax)
{
  TXGroup* G = XGr(AHandle);
  if (!G) {
    AMin.Set(0);
    AMax.Set(0);
    return;
  }
  // The search starts from the members stored last time, and the comparisons below are strict. On
  // equal distances the earlier choice therefore stays, and the pair does not flip between calls.
  TXGameObject* Min = G->UnitMinAlign();
  TXGameObject* Max = G->UnitMaxAlign();
  for (auto I = G->GameObjects().rbegin(); I != G->GameObjects().rend(); ++I) {
    const Single Key = GrAlignKey(*I);
    if (!Min || GrAlignKey(Min) > Key)
      Min = *I;
    if (!Max || GrAlignKey(Max) < Key)
      Max = *I;
  }
  // Stored for ScrGetGroupUnitsMinMaxDistanceByHandle, which reads this pair without searching.
  // With no members and nothing stored both are null and the distances 0.
  G->SetAlignMembers(Min, GrAlignKey(Min), Max, GrAlignKey(Max));
  AMin.Set(GrAlignKey(Min));
  AMax.Set(GrAlignKey(Max));
}

// Uses the members chosen by the last calculation but reads their distances afresh, so the values
// move on while the choice stays.
bool ScrGetGroupUnitsMinMaxDistanceByHandle(Integer AHandle, TDSVar<Single> AMin, TDSVar<Single> AMax)
{
  const TXGroup* G = XGr(AHandle);
  TXGameObject* Min = G ? G->UnitMinAlign() : nullptr;
  TXGameObject* Max = G ? G->UnitMaxAlign() : nullptr;
  // With just one of the two present both outputs are 0 and the result is false.
  const bool Both = Min && Max;
  AMin.Set(Both ? GrAlignKey(Min) : 0);
  AMax.Set(Both ? GrAlignKey(Max) : 0);
  return Both;
}

// ---- actions

namespace {

// Null covers an unknown group as well as an action the group does not give a stack for.
TXStateMachineStack* GrActionOf(Integer AHandle, Integer AAction)
{
  const TXGroup* G = XGr(AHandle);
  return G ? G->GetActionValueStack(AAction) : nullptr;
}

// Action values are read as text and the typed getters convert it. A missing action gives an empty
// string, which they turn into their default.
String GrActionValue(Integer AHandle, Integer AAction, const String& AName)
{
  const TXStateMachineStack* S = GrActionOf(AHandle, AAction);
  return S ? S->GetValue(AName) : String();
}

void GrSetActionValue(Integer AHandle, Integer AAction, const String& AName, const String& AValue)
{
  // Setting a value on a missing action is dropped silently; no action is made for it.
  if (TXStateMachineStack* S = GrActionOf(AHandle, AAction))
    S->SetValue(AName, AValue);
}

} // namespace

String ScrGetGroupActionValueByName(Integer AHandle, Integer AAction, const String& AName)
{
  return GrActionValue(AHandle, AAction, AName);
}

Integer ScrGetGroupActionIntValueByName(Integer AHandle, Integer AAction, const String& AName)
{
  // Text that is not a whole number reads as 0.
  return StrToIntDef(GrActionValue(AHandle, AAction, AName), 0);
}

bool ScrGetGroupActionBoolValueByName(Integer AHandle, Integer AAction, const String& AName)
{
  bool B = false;
  // Text that can't be read as a truth value counts as false, the same as a stored false.
  return TryStrToBool(GrActionValue(AHandle, AAction, AName), B) && B;
}

Single ScrGetGroupActionFloatValueByName(Integer AHandle, Integer AAction, const String& AName)
{
  return Single(TextToFloatDef(GrActionValue(AHandle, AAction, AName), 0));
}

void ScrSetGroupActionValueByName(Integer AHandle, Integer AAction, const String& AName, const String& AValue)
{
  GrSetActionValue(AHandle, AAction, AName, AValue);
}

void ScrSetGroupActionIntValueByName(Integer AHandle, Integer AAction, const String& AName, Integer AValue)
{
  GrSetActionValue(AHandle, AAction, AName, IntToStr(AValue));
}

void ScrSetGroupActionBoolValueByName(Integer AHandle, Integer AAction, const String& AName, bool AValue)
{
  GrSetActionValue(AHandle, AAction, AName, BoolToStr(AValue));
}

void ScrSetGroupActionFloatValueByName(Integer AHandle, Integer AAction, const String& AName, Single AValue)
{
  GrSetActionValue(AHandle, AAction, AName, FloatToTextDot(AValue));
}

// ---- registration

namespace {

// Filled at program start, before main. Other static initialisers must not ask for the table,
// because their order against this one is not fixed.
const std::vector<TXBindingEntry> GroupFunctions{
#include "group_table.inc"
};

} // namespace

// A view of the table, not a copy; it stays valid as long as the program runs.
std::span<const TXBindingEntry> GroupScriptFunctionTable() { return GroupFunctions; }

void RegisterGroupScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GroupFunctions);
}

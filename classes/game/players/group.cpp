// group.cpp - a group: members, state machine and tick, delayed state, collecting and align points,
// actions, track positions and nearby objects.
#include "game/players/group.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/objects/cmds.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/space_partition_render.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/track_point.h"
#include "game/players/ai_regions.h"
#include "game/players/group_grid.h"
#include "game/players/players.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// Resolves a handle to its object. A handle that no longer resolves and an object already being
// destroyed both give null, so callers need one test for both.
TXGameObject* GroupLiveObject(Cardinal AHandle)
{
  auto* G = static_cast<TXGameObject*>(XHandles().Resolve(AHandle, &XHandleClassGameObject));
  return G && !G->Destroying() ? G : nullptr;
}

// Null when the group has no player or its player has no players list, so callers must test the
// result even in normal running.
TXPlayersServices* GroupServices(const TXGroup* AGroup)
{
  const TXPlayer* P = AGroup->GetPlayer();
  return P && P->Players() ? P->Players()->Services : nullptr;
}

TXAIRegionManager* GroupRegions(const TXGroup* AGroup)
{
  const TXPlayer* P = AGroup->GetPlayer();
  return P && P->Players() ? P->Players()->AIRegionManager : nullptr;
}

// The member's track point is walking (its own, with a movement mode).
bool GroupMemberMoving(const TXGameObject* AObject)
{
  return AObject->HasOwnTrackPoint() && AObject->TrackPoint()->MovementMode != mmNone;
}

}  // namespace

// ---- creation and destruction

TXGroup::TXGroup(TCollection* ACollection) : TCollectionItem(ACollection)
{
  const TXGroups* Owner = Groups();
  Name = Format("Group%d", Owner ? Owner->Count() : 1);
  if (Owner)
    Interval = Owner->Interval();
  // Each group runs its own machine, so its current state is its own. The owner's machine is used
  // just as the template that SetStateMachine copies from.
  FStateMachine = std::make_unique<TXStateMachine>();
  if (const TXStateMachine* M = Owner ? Owner->StateMachine() : nullptr)
    SetStateMachine(M);
  else
    FStateMachine->SetOwner(this, &XHandleClassGroup);
  FStateTargetPosition = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csFree);
  FCmds = std::make_unique<TXCmds>();
  // A 1 x 1 footprint that only tests the cells (it is never written onto the world).
  FCollisionMask = std::make_unique<TXCollisionMask>(1, 1);
  FCollisionMask->SetValue(0, 0, 1);
  FCollisionInterface = std::make_unique<TXCollisionInterface>();
  FCollisionInterface->SetMask(FCollisionMask.get());
  FCollisionInterface->SetOptions(TXCollisionOptions{coTest});
  FCollisionInterface->SetTestTypeOption(cttoPriority);
  FCollisionInterface->SetPriority(90);
  FGrid = std::make_unique<TXGameObjectsGrid>(this);
  FCollisionInterface->SetTestPriorityOption(ctpoGreater);
  if (const TXPlayer* P = GetPlayer())
    FCollisionInterface->SetWorld(P->GetWorld());
}

// The order matters. Callbacks, services, regions and player are told first, while the members are
// still in the list. The members leave next, and the parts their removal uses are freed last.
TXGroup::~TXGroup()
{
  OnDestroy.RunAll();
  if (TXPlayersServices* S = GroupServices(this))
    S->GroupDeleting(this);
  if (TXAIRegionManager* M = GroupRegions(this))
    M->GroupDeleting(this);
  if (TXPlayer* P = GetPlayer())
    P->ForgetStretchGroup(this);
  // A state still waiting in the player would otherwise come due for a group that is gone.
  CancelDelayExecuteState();
  ClearActions();
  // Must come before the members leave, because SetPicked clears the flag on the objects that are
  // still in the list.
  if (FPicked)
    SetPicked(false);
  MakeCollectingPoints = false;                // no collecting state runs while the members leave
  ClearGameObjects();
  FGrid.reset();
  // The interface was given a plain pointer to the mask in the constructor, so it goes before the
  // mask does.
  FCollisionInterface.reset();
  FCollisionMask.reset();
}

const TMetaClass& TXGroup::StaticClass()
{
  static const TMetaClass M("TXGroup", &TCollectionItem::StaticClass(), FactoryOf<TXGroup>());
  return M;
}

// Takes over the source's members as well as its settings, so the source group is left empty. A
// source that is not a group goes to the base class, and assigning a group to itself does nothing.
void TXGroup::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXGroup*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  Name = S->Name;
  ClearGameObjects();
  // The members move: an object belongs to one group at a time.
  const std::vector<TXGameObject*> Members = S->FGameObjects;
  // Walks the copy, because AddGameObject takes each object out of the source group and so shrinks
  // the source's own list during the loop.
  for (TXGameObject* O : Members)
    AddGameObject(O);
  SetStateMachine(S->StateMachine());
  Priority = S->Priority;
  Interval = S->Interval;
  DeltaTime = S->DeltaTime;
  Enabled = S->Enabled;
  FStateTargetHandle = S->FStateTargetHandle;
  FStateTargetPosition->SetAsVector(S->FStateTargetPosition->AsVector());
  TagControl = S->TagControl;
  FMinX = S->FMinX;
  FMinY = S->FMinY;
  StoredValue1 = S->StoredValue1;
  StoredValue2 = S->StoredValue2;
  Angle = S->Angle;
  FOffsetX = S->FOffsetX;
  FOffsetY = S->FOffsetY;
  MovementMode = S->MovementMode;
  SmoothPointsStart = S->SmoothPointsStart;
  SmoothPointsEnd = S->SmoothPointsEnd;
  MakeCollectingPoints = S->MakeCollectingPoints;
  UseArrowAngle = S->UseArrowAngle;
  StretchFactor = S->StretchFactor;
  CollectingPointsMinAngle = S->CollectingPointsMinAngle;
  SetPicked(S->FPicked);
  FCmds->Assign(S->FCmds.get());
  ExtPointsBuild = S->ExtPointsBuild;
  ExtPointsMinDist = S->ExtPointsMinDist;
  ExtPointsMaxDist = S->ExtPointsMaxDist;
  ExtPointsAngle = S->ExtPointsAngle;
  FVisible = S->FVisible;
  DirectDelayExecuteTime = S->DirectDelayExecuteTime;
  DirectDelayExecuteState = S->DirectDelayExecuteState;
}

String TXGroup::DisplayName() const
{
  return Format("%d - %s - %s", Index(), Name.c_str(), GetPlayerName().c_str());
}

TXGroups* TXGroup::Groups() const
{
  return dynamic_cast<TXGroups*>(Collection());
}

TXPlayer* TXGroup::GetPlayer() const
{
  const TXGroups* G = Groups();
  return G ? G->Player() : nullptr;
}

String TXGroup::GetPlayerName() const
{
  const TXPlayer* P = GetPlayer();
  return P ? P->Name : String();
}

// Packs the group's and the player's list positions into one number, unlike Handle(), which gives
// the registry handle. It follows the positions, so it changes when groups or players before this
// one go. Null gives 0.
Cardinal TXGroup::GetHandle(const TXGroup* AGroup)
{
  if (!AGroup)
    return 0;
  const TXPlayer* P = AGroup->GetPlayer();
  const Cardinal PlayerIndex = P ? Cardinal(P->GetPlayerIndex()) : 0;
  const Cardinal GroupIndex = Cardinal(AGroup->GroupIndex());
  // Each half carries the mark bit 0x8000, so the result for a group is not 0. Group 3 of player 1
  // gives 0x80038001. Positions stay distinct below 0x8000.
  return ((GroupIndex | 0x8000u) << 16) | ((PlayerIndex & 0xFFFFu) | 0x8000u);
}

// Tries the position found last time before asking Index() again. The hint is checked against the
// collection on each call, so a list that has shifted merely costs a new lookup.
Integer TXGroup::GroupIndex() const
{
  const TCollection* C = Collection();
  if (C && FIndexHint < C->Count() && C->Items(FIndexHint) == this)
    return FIndexHint;
  const Integer I = Index();
  // The hint is kept at 0 or above so that it can be passed to Items next time, while the caller
  // still gets the real result, -1 included.
  FIndexHint = std::max(I, 0);
  return I;
}

TXDateTimeManager* TXGroup::GetDateTimeManager() const
{
  const TXGroups* G = Groups();
  return G ? G->DateTimeManager() : nullptr;
}

Double TXGroup::ProjectTime() const
{
  const TXPlayer* P = GetPlayer();
  return P ? P->GetNewTime() : 0;
}

// ---- members

void TXGroup::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  // Leaving the old group comes first, so an object is in one list at a time. An object added
  // again to its own group is taken out and moves to the end.
  if (TXGroup* Previous = AObject->Group())
    Previous->RemoveGameObject(AObject);
  FGameObjects.push_back(AObject);
  AObject->SetGroup(this);
  if (GroupMemberMoving(AObject))
    ++FMovementGameObjects;
  // A newcomer counts as already arrived, so the number still awaited does not change: with 1 of 4
  // arrived, 3 are missing, and after the addition it is 2 of 5, again 3.
  ++FCollectingCount;
  BVRayCastIntersected += AObject->BVRayCastIntersectCount;
  RebuildCmds();
}

void TXGroup::AddGameObjects(const std::vector<TXGameObject*>* AList)
{
  // The list must not be the member list of a group, because adding takes objects out of that list
  // while it is being walked. Assign makes a copy for this reason.
  if (AList)
    for (TXGameObject* O : *AList)
      AddGameObject(O);
  RebuildCmds();
}

void TXGroup::RemoveGameObject(TXGameObject* AObject)
{
  if (IndexOfGameObject(AObject) < 0)
    return;
  RemoveMember(AObject);
  RebuildCmds();
}

// Takes one object out without rebuilding the commands, which RemoveGameObject does afterwards. An
// object that is not a member is ignored.
void TXGroup::RemoveMember(TXGameObject* AObject)
{
  if (IndexOfGameObject(AObject) < 0)
    return;
  const Cardinal H = AObject->Handle();
  // The flagman and the two align holders must be members, so their handles are dropped before the
  // object leaves.
  if (FFlagman == H)
    FFlagman = 0;
  if (FUnitMinAlign == H)
    FUnitMinAlign = 0;
  if (FUnitMaxAlign == H)
    FUnitMaxAlign = 0;
  if (TXAIRegionManager* M = GroupRegions(this))
    M->GroupMemberRemoved(this, AObject);
  // The regions' exclude states run scripts, which may already have taken the object out of the
  // group (moved it, deleted it or the group): then there is nothing left to remove.
  const Integer Index = IndexOfGameObject(AObject);
  if (Index < 0)
    return;
  if (FGrid)
    FGrid->RemoveGameObject(AObject);
  FGameObjects.erase(FGameObjects.begin() + Index);
  AObject->SetGroup(nullptr);
  BVRayCastIntersected = std::max(0, BVRayCastIntersected - AObject->BVRayCastIntersectCount);
  // The member's track point is untouched by leaving, so it still tells whether the member was
  // counted as walking. If it was the last one walking, the group counts as having stopped now.
  if (FMovementGameObjects > 0 && GroupMemberMoving(AObject) && --FMovementGameObjects == 0)
    FLastMovementTime = Single(ProjectTime());
  // Comes after the erase, because the check inside compares the arrivals with the number of
  // members that remain.
  MemberLeftCollecting(AObject);
}

void TXGroup::ClearGameObjects()
{
  // Takes the front member again each time instead of iterating, since the scripts run by a
  // removal can change the list.
  while (!FGameObjects.empty())
    RemoveGameObject(FGameObjects.front());
}

TXGameObject* TXGroup::GetGameObject(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCountGameObjects() ? FGameObjects[size_t(AIndex)] : nullptr;
}

Integer TXGroup::IndexOfGameObject(const TXGameObject* AObject) const
{
  const auto It = std::find(FGameObjects.begin(), FGameObjects.end(), AObject);
  return AObject && It != FGameObjects.end() ? Integer(It - FGameObjects.begin()) : -1;
}

bool TXGroup::GameObjectExists(const String& AName) const
{
  return std::any_of(FGameObjects.begin(), FGameObjects.end(),
                     [&](const TXGameObject* O) { return SameText(O->GetBaseName(), AName); });
}

// Compares every member's distance and keeps the smallest. On a tie the earlier member stays, and
// an empty group gives null.
TXGameObject* TXGroup::GetNearestGameObject(TQVRBaseSceneObject* AObject) const
{
  if (!AObject)
    return nullptr;
  TXGameObject* Best = nullptr;
  Single BestDistance = 0;
  for (TXGameObject* O : FGameObjects)
    if (const Single D = O->DistanceTo(AObject); !Best || D < BestDistance) {
      Best = O;
      BestDistance = D;
    }
  return Best;
}

// The group's commands are merged from all members, so one member's share cannot simply be
// subtracted when it leaves. The set is cleared and merged anew, skipping members that have none.
void TXGroup::RebuildCmds()
{
  FCmds->Clear();
  for (const TXGameObject* O : FGameObjects)
    if (const TXCmds* C = O->GetCmds())
      FCmds->MergeFrom(C);
}

// ---- state machine

void TXGroup::SetStateMachine(const TXStateMachine* AMachine)
{
  if (!FStateMachine)
    FStateMachine = std::make_unique<TXStateMachine>();
  FStateMachine->Assign(AMachine);
  // Binding comes after the copy, so the machine acts for this group whatever the source machine
  // was bound to.
  FStateMachine->SetOwner(this, &XHandleClassGroup);
}

void TXGroup::Advance(const TQVRProgressTimes& ATimes)
{
  const TXDateTimeManager* Clock = GetDateTimeManager();
  // Why the interval test: Interval is a divisor that scripts and the editor may set to 0.
  if (!Enabled || !Clock || !FStateMachine || Interval < 1)
    return;
  // DeltaTime holds the elapsed fraction of an interval. With factor 1, Interval 200 and frames of
  // 0.05, each frame adds 50 / 200 = 0.25. The fifth frame reaches 1.25, runs the machine and
  // leaves 0.25.
  DeltaTime += Double(Clock->GetCurrentIntervalFactor()) * (ATimes.DeltaTime * 1000) / Interval;
  if (DeltaTime > 1.0) {
    // Whole intervals beyond the first are dropped: a long frame that reaches 3.4 runs the machine
    // once and keeps 0.4.
    DeltaTime = Single(Frac(DeltaTime));
    RunStateMachine();
  }
}

void TXGroup::RunStateMachine()
{
  if (!FStateMachine)
    return;
  FStateMachine->SetOwner(this, &XHandleClassGroup);
  FStateMachine->ExecuteCurrentState();
}

void TXGroup::SetCurrentState(const String& AName)
{
  if (FStateMachine)
    FStateMachine->SwitchTo(AName);
}

// Accepts 0 for no target, a registry handle of a game object or group, or a packed handle from
// GetHandle. Any other target is refused before anything is changed. The state is switched here
// but not run; that is left to the next run of the machine.
bool TXGroup::SetStateTargetAndSwitch(const String& AName, Cardinal ATarget, const TVector3f& APosition)
{
  const TXHandleClass* Class = ATarget ? XHandles().ClassOf(ATarget) : nullptr;
  const TXPlayer* P = GetPlayer();
  // The packed form is tried when the registry does not know the number.
  const TXGroup* Packed = ATarget && !Class && P && P->Players() ? P->Players()->FindGroupByHandle(ATarget) : nullptr;
  const bool TargetKnown = !ATarget || Packed ||
                           (Class && (XHandleClassInherits(Class, &XHandleClassGameObject) ||
                                      XHandleClassInherits(Class, &XHandleClassGroup)));
  // Why: the target arrives as a registry handle, so the class check stands in for the object type.
  if (!TargetKnown) {
    DebugErrorLog(Format("Group %s: state switch to \"%s\" with target %u refused", Name.c_str(), AName.c_str(),
                         ATarget));
    return false;
  }
  // A packed handle is turned into the registry handle here, because StateTargetGroup looks the
  // stored value up in the registry.
  FStateTargetHandle = Packed ? const_cast<TXGroup*>(Packed)->Handle() : ATarget;
  SetStateTargetPosition(APosition);
  SetCurrentState(AName);
  return true;
}

// While a scenario is being recorded, the run is bracketed so that what the state does belongs to
// one recorded action. The services are fetched before the run and closing the action needs
// nothing from the group.
void TXGroup::RunSwitchedState()
{
  TXPlayersServices* S = GroupServices(this);
  if (S && S->ScenarioProgressMode() == TXScenarioProgressMode::spmRecording) {
    S->RecordGroupAction(this);
    RunStateMachine();
    S->EndGroupAction();
  } else
    RunStateMachine();
}

// Switches and runs at once, where SetCurrentState leaves the new state to the next tick.
void TXGroup::ExecuteState(const String& AName)
{
  SetCurrentState(AName);
  RunSwitchedState();
}

void TXGroup::ExecuteStateByIndex(Integer AIndex)
{
  if (!FStateMachine)
    return;
  FStateMachine->SwitchToIndex(AIndex);
  RunSwitchedState();
}

// Holds one waiting state at a time. If one is waiting, it is run now rather than lost: with A due
// later, asking for B in 5 runs A at once and sets B to wait 5.
void TXGroup::DelayExecuteState(const String& AName, Single ADelay)
{
  TXPlayer* P = GetPlayer();
  // Taken before any state runs, because afterwards no field may be read until the registry
  // confirms that this group still exists.
  const Cardinal Self = Handle();
  if (DirectDelayExecuteTime > 0) {
    // Read before the cancel, which resets the field.
    const Integer Pending = DirectDelayExecuteState;
    if (P)
      P->CancelGroupDelayedState(this);
    else
      DirectDelayExecuteTime = -1, DirectDelayExecuteState = -1;
    ExecuteStateByIndex(Pending);
    // The state may have deleted the group.
    if (XHandles().Resolve(Self, &XHandleClassGroup) != this || FDoomed)
      return;
  }
  // Looked up after the waiting state has run, since that state may have changed the machine. An
  // unknown name schedules nothing, though the earlier state has run by then.
  const Integer Index = FStateMachine ? FStateMachine->IndexOfState(AName) : -1;
  if (Index < 0)
    return;
  // With a delay of zero or less, or with no player to keep the time, the state runs immediately.
  if (ADelay > 0 && P)
    P->SetGroupDelayedState(this, Index, ADelay);
  else
    ExecuteStateByIndex(Index);
}

void TXGroup::CancelDelayExecuteState()
{
  // A time above 0 marks a waiting state; -1 in both fields means there is none.
  if (DirectDelayExecuteTime <= 0)
    return;
  if (TXPlayer* P = GetPlayer())
    P->CancelGroupDelayedState(this);
  else
    DirectDelayExecuteTime = -1, DirectDelayExecuteState = -1;
}

// ---- state target

TXGameObject* TXGroup::StateTargetGameObject() const
{
  // Shares one stored handle with StateTargetGroup, so setting an object replaces a group target
  // and the other way round.
  return GroupLiveObject(FStateTargetHandle);
}

TXGroup* TXGroup::StateTargetGroup() const
{
  return static_cast<TXGroup*>(XHandles().Resolve(FStateTargetHandle, &XHandleClassGroup));
}

void TXGroup::SetStateTargetObject(TXGameObject* AObject)
{
  FStateTargetHandle = AObject ? AObject->Handle() : 0;
}

void TXGroup::SetStateTargetObject(TXGroup* AGroup)
{
  FStateTargetHandle = AGroup ? AGroup->Handle() : 0;
}

void TXGroup::SetStateTargetPosition(const TQVRCoordinates* AValue)
{
  if (AValue)
    FStateTargetPosition->SetAsVector(AValue->AsVector());
}

void TXGroup::SetStateTargetPosition(const TVector3f& AValue)
{
  FStateTargetPosition->SetAsAffineVector(AValue);
}

// ---- member callbacks

void TXGroup::MemberMovingChanged(TXGameObject* AMember, bool AMoving)
{
  // Reads the old condition from the track point itself, so this must be called before the
  // movement mode changes. Called afterwards, old and new would look the same and the count would
  // drift.
  const bool Was = AMember && GroupMemberMoving(AMember);
  if (Was && !AMoving) {
    if (FMovementGameObjects > 0 && --FMovementGameObjects == 0)
      FLastMovementTime = Single(ProjectTime());
  } else if (!Was && AMoving)
    ++FMovementGameObjects;
}

void TXGroup::SetAlignIndex(Integer AValue)
{
  if (AValue == FAlignIndex)
    return;
  FUnitMinAlign = FUnitMaxAlign = 0;
  FAlignIndex = AValue;
}

void TXGroup::MemberReachedAlignPoint(TXGameObject* AMember, Integer AIndex)
{
  (void)AMember;
  // Reports for another point are ignored and do not raise the count. In a group of 3, the first
  // two reports return here with counts 1 and 2, and the third moves the group on to the next
  // point.
  if (AIndex != FAlignIndex || ++FAlignCount < GetCountGameObjects())
    return;
  ++FAlignIndex;
  FAlignCount = 0;
  FUnitMinAlign = FUnitMaxAlign = 0;
}

void TXGroup::MemberReachedCollectingPoint(TXGameObject* AMember, Integer ANumber)
{
  (void)AMember;
  if (!MakeCollectingPoints || ++FCollectingCount < GetCountGameObjects())
    return;
  SetCollectingIndex(FCollectingIndex + 1);
  // The align points go on from the collecting point just reached, and the distance holders of the
  // old stretch no longer apply.
  FAlignIndex = FCollectingIndex;
  FUnitMinAlign = FUnitMaxAlign = 0;
  // The members go on from the point together. A member reports the point once it walks on to the
  // point after it; one still at or before the point is put there too (sent back, one already past
  // it would count in again). By handle: a point-changed state run below may free a member.
  std::vector<Cardinal> Members;
  Members.reserve(FGameObjects.size());
  for (TXGameObject* O : FGameObjects)
    Members.push_back(O->Handle());
  for (Cardinal H : Members)
    if (TXGameObject* O = GroupLiveObject(H); O && O->Group() == this && O->HasOwnTrackPoint()) {
      TXTrackPoint* T = O->TrackPoint();
      // With the collecting point at index 4, members at 3 or 4 are set to 5 and one at 6 is left
      // alone. A track without this point gives a negative index and is not touched.
      if (const Integer I = T->FindGreenPoint(ANumber); I >= 0 && T->CurrentPointIndex() <= I)
        T->SetCurrentPointIndex(I + 1);
    }
  CollectingPointReached(ANumber);
}

void TXGroup::MemberLeftCollecting(TXGameObject* AMember)
{
  if (!MakeCollectingPoints || !AMember || !AMember->HasOwnTrackPoint() || FCollectingCount <= 0)
    return;
  const TXTrackPoint* T = AMember->TrackPoint();
  if (!T->IsGreenPointIndex())
    return;
  --FCollectingCount;
  // The arrival being counted is for the point before the current one, because a member reports a
  // point once it is walking to the next.
  if (FCollectingCount >= GetCountGameObjects())
    CollectingPointReached(T->Points[size_t(T->CurrentPointIndex() - 1)].GreenIndex);
}

void TXGroup::CollectingPointReached(Integer ANumber)
{
  (void)ANumber;
  // Reset before the state runs, so that arrivals during the state count towards the next point
  // and a CancelCollecting from the script finds nothing left to finish.
  FCollectingCount = 0;
  ExecuteState(StateCollectingPointReached);
}

void TXGroup::CancelCollecting()
{
  // If some members have arrived, cancelling finishes the collecting by running the reached state,
  // so they are not left waiting. The flag is cleared first, so reports made during that state are
  // ignored.
  if (MakeCollectingPoints && FCollectingCount > 0) {
    MakeCollectingPoints = false;
    CollectingPointReached(0);
  } else {
    MakeCollectingPoints = false;
    FCollectingCount = 0;
  }
}

TXGameObject* TXGroup::UnitMinAlign() const { return GroupLiveObject(FUnitMinAlign); }
TXGameObject* TXGroup::UnitMaxAlign() const { return GroupLiveObject(FUnitMaxAlign); }

// Keeps the members with the smallest and the largest offered distance. The first offer fills both
// places, and a holder that no longer resolves is replaced by the next offer.
void TXGroup::OfferAlignDistance(TXGameObject* AMember, Single ADistance)
{
  if (!AMember)
    return;
  // The holder's own offer is taken even when it is worse, so the stored value stays current. If
  // the holder at 5 now offers 8, the minimum becomes 8 and a member at 6 takes over with its next
  // offer.
  if (!UnitMinAlign() || ADistance < FMinAlign || UnitMinAlign() == AMember) {
    FUnitMinAlign = AMember->Handle();
    FMinAlign = ADistance;
  }
  if (!UnitMaxAlign() || ADistance > FMaxAlign || UnitMaxAlign() == AMember) {
    FUnitMaxAlign = AMember->Handle();
    FMaxAlign = ADistance;
  }
}

void TXGroup::SetAlignMembers(TXGameObject* AMin, Single AMinDistance, TXGameObject* AMax, Single AMaxDistance)
{
  FUnitMinAlign = AMin ? AMin->Handle() : 0;
  FMinAlign = AMinDistance;
  FUnitMaxAlign = AMax ? AMax->Handle() : 0;
  FMaxAlign = AMaxDistance;
}

// ---- actions

TXStateMachineStack* TXGroup::AddAction()
{
  // The group owns the stack. The returned pointer stays valid while further actions are added,
  // because the list holds pointers and not the stacks themselves, but it ends with
  // RemoveActionByIndex or ClearActions.
  return FActions.emplace_back(std::make_unique<TXStateMachineStack>()).get();
}

TXStateMachineStack* TXGroup::GetActionValueStack(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetActionsCount() ? FActions[size_t(AIndex)].get() : nullptr;
}

void TXGroup::RemoveActionByIndex(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetActionsCount())
    FActions.erase(FActions.begin() + AIndex);
}

void TXGroup::ClearActions()
{
  FActions.clear();
}

// ---- track positions

void TXGroup::AddTrackPosition()
{
  // Stored as X, Z, angle and columns, the order the three getters below rely on. The recording
  // hook may refuse the change, and then nothing is added.
  if (RecordManagerAllows(grhAddTrackPosition))
    FTrackPositions.push_back({StretchBrushTrgPos.X, StretchBrushTrgPos.Z, StretchBrushTrgAngle, Single(StretchBrushCols)});
}

void TXGroup::ClearTrackPositions()
{
  if (RecordManagerAllows(grhClearTrackPositions))
    FTrackPositions.clear();
}

void TXGroup::DeleteTrackPosition(Integer AIndex)
{
  // The hook is asked before the index is checked, so it also hears of a deletion whose index is
  // out of range.
  if (RecordManagerAllows(grhDeleteTrackPosition, {0, 0, 0}, AIndex) && AIndex >= 0 && AIndex < GetTrackPositionCount())
    FTrackPositions.erase(FTrackPositions.begin() + AIndex);
}

bool TXGroup::GetTrackPosition(Integer AIndex, TVector3f& APoint) const
{
  const bool Valid = AIndex >= 0 && AIndex < GetTrackPositionCount();
  // Height is not stored, so Y comes back as 0. A bad index also writes a zero point, and the
  // return value is what tells the two apart.
  APoint = Valid ? TVector3f{FTrackPositions[size_t(AIndex)][0], 0, FTrackPositions[size_t(AIndex)][1]}
                 : TVector3f{0, 0, 0};
  return Valid;
}

bool TXGroup::GetTrackAngle(Integer AIndex, Single& AAngle) const
{
  const bool Valid = AIndex >= 0 && AIndex < GetTrackPositionCount();
  AAngle = Valid ? FTrackPositions[size_t(AIndex)][2] : 0;
  return Valid;
}

bool TXGroup::GetTrackCols(Integer AIndex, Integer& ACols) const
{
  const bool Valid = AIndex >= 0 && AIndex < GetTrackPositionCount();
  // The column count was stored as a Single beside the coordinates, so it is rounded back to a
  // whole number.
  ACols = Valid ? Integer(Round(FTrackPositions[size_t(AIndex)][3])) : 0;
  return Valid;
}

// ---- nearby objects

void TXGroup::FindNearestObjectsInArea(Single AX, Single AZ, Single AWidth, Single AHeight)
{
  // Emptied before the partition is looked for, so a failed search leaves no results from the one
  // before.
  FNearestObjects.clear();
  const TXPlayer* P = GetPlayer();
  TXSpacePartition* Partition = P ? P->GetSpacePartition() : nullptr;
  if (!Partition)
    return;
  TXObjectList Found;
  // The point is the centre of the area: AX 100 with AWidth 40 searches from 80 to 120. The
  // results keep the order in which the partition gives them and are not sorted by distance.
  Partition->CollectObjectsInRect(&Found, AX - AWidth / 2, AZ - AHeight / 2, AX + AWidth / 2, AZ + AHeight / 2);
  for (TQVRBaseSceneObject* O : Found)
    if (auto* G = dynamic_cast<TXGameObject*>(O))
      FNearestObjects.push_back(G);
}

TXGameObject* TXGroup::GetNearestObject(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetNearestObjectCount() ? FNearestObjects[size_t(AIndex)] : nullptr;
}

// ---- stored positions

void TXGroup::SetPositionAndDirection(const TVector3f& APosition, const TVector3f& ADirection)
{
  TargetPosition = APosition;
  TargetDirection = ADirection;
}

void TXGroup::SetCentralPositionAndDirection(const TVector3f& APosition, const TVector3f& ADirection)
{
  CentralPosition = APosition;
  CentralDirection = ADirection;
  // The time is stored with the centre so that its age can be told later.
  LastFastCentreTime = ProjectTime();
}

// ---- formation settings

namespace {

template <class T>
void GroupSetFormationValue(T& AField, T AValue, bool& AChanged)
{
  // An equal value leaves the flag as it is rather than clearing it, so a change made by an
  // earlier setter is not lost.
  if (AValue != AField)
    AChanged = true;
  AField = AValue;
}

}  // namespace

void TXGroup::SetMinX(Single AValue) { GroupSetFormationValue(FMinX, AValue, FormationChanged); }
void TXGroup::SetMinY(Single AValue) { GroupSetFormationValue(FMinY, AValue, FormationChanged); }
void TXGroup::SetOffsetX(Single AValue) { GroupSetFormationValue(FOffsetX, AValue, FormationChanged); }
void TXGroup::SetOffsetY(Single AValue) { GroupSetFormationValue(FOffsetY, AValue, FormationChanged); }
void TXGroup::SetRandomOffset(bool AValue) { GroupSetFormationValue(FRandomOffset, AValue, FormationChanged); }

// Copies the formation settings into a plain record, including those held by the grid and the
// stretch brush. ApplySettings is the counterpart, so a field added here must be added there too.
TXGroupSettings TXGroup::GetSettings() const
{
  TXGroupSettings S;
  S.StateTargetPosition = FStateTargetPosition->AsVector();
  S.StateTargetArrowAngle = FStateTargetArrowAngle;
  S.MinX = FMinX;
  S.MinY = FMinY;
  S.OffsetX = FOffsetX;
  S.OffsetY = FOffsetY;
  S.RandomOffset = FRandomOffset;
  S.Angle = Angle;
  S.PermitWidthReflection = PermitWidthReflection;
  S.PermitHeightReflection = PermitHeightReflection;
  S.MakeCollectingPoints = MakeCollectingPoints;
  S.SmoothPointsEnd = SmoothPointsEnd;
  S.SmoothPointsStart = SmoothPointsStart;
  S.UseArrowAngle = UseArrowAngle;
  S.StretchFactor = StretchFactor;
  S.GridCols = FGrid->GridCols();
  S.NeedDefragmentation = FGrid->NeedDefragmentation;
  S.GridFormat = FGrid->GridFormat();
  S.MinCols = FGrid->MinCols;
  S.MaxCols = FGrid->MaxCols;
  S.StretchBrushCols = StretchBrushCols;
  S.StretchBrushTrgPos = StretchBrushTrgPos;
  S.StretchBrushTrgAngle = StretchBrushTrgAngle;
  S.StretchBrushHDir = StretchBrushHDir;
  S.StretchBrushTag = StretchBrushTag;
  return S;
}

void TXGroup::ApplySettings(const TXGroupSettings& ASettings)
{
  FStateTargetPosition->SetAsVector(ASettings.StateTargetPosition);
  SetStateTargetArrowAngle(ASettings.StateTargetArrowAngle);
  // The setters are used here instead of the fields, so that FormationChanged is raised when a
  // restored value differs.
  SetMinX(ASettings.MinX);
  SetMinY(ASettings.MinY);
  SetOffsetX(ASettings.OffsetX);
  SetOffsetY(ASettings.OffsetY);
  SetRandomOffset(ASettings.RandomOffset);
  SetAngle(ASettings.Angle);
  PermitWidthReflection = ASettings.PermitWidthReflection;
  PermitHeightReflection = ASettings.PermitHeightReflection;
  MakeCollectingPoints = ASettings.MakeCollectingPoints;
  SmoothPointsEnd = ASettings.SmoothPointsEnd;
  SmoothPointsStart = ASettings.SmoothPointsStart;
  UseArrowAngle = ASettings.UseArrowAngle;
  StretchFactor = ASettings.StretchFactor;
  FGrid->SetGridCols(ASettings.GridCols);
  FGrid->NeedDefragmentation = ASettings.NeedDefragmentation;
  // The record holds the format as a plain value, so one beyond the last known format falls back
  // to gfNone.
  FGrid->SetGridFormat(ASettings.GridFormat <= gfChess ? TXGridFormat(ASettings.GridFormat) : gfNone);
  FGrid->MinCols = ASettings.MinCols;
  FGrid->MaxCols = ASettings.MaxCols;
  StretchBrushCols = ASettings.StretchBrushCols;
  StretchBrushTrgPos = ASettings.StretchBrushTrgPos;
  StretchBrushTrgAngle = ASettings.StretchBrushTrgAngle;
  StretchBrushHDir = ASettings.StretchBrushHDir;
  StretchBrushTag = ASettings.StretchBrushTag;
}

// Answers whether a recorded operation may go ahead. Without services everything is allowed.
bool TXGroup::RecordManagerAllows(TXGroupRecordHook AHook, const TVector3f& ATarget, Integer AIndex)
{
  // Once any enclosing action has been asked about, the operations it carries out itself pass
  // without a new question. An action that calls ClearTrackPositions is therefore recorded once,
  // as the outer action.
  for (const TActionScope* A = FActionScope; A; A = A->Outer)
    if (A->Asked)
      return true;
  // Set before the services are called, so it holds during that call too. A hook other than the
  // one the innermost scope was opened for leaves the mark unset.
  if (FActionScope && FActionScope->Hook == AHook)
    FActionScope->Asked = true;
  TXPlayersServices* S = GroupServices(this);
  return !S || S->RecordGroupHook(this, AHook, ATarget, AIndex);
}

void TXGroup::RecordMemberTrackPointMove(TXGameObject* AMember)
{
  // A move made inside an action already asked about is part of that action and is not recorded
  // separately.
  for (const TActionScope* A = FActionScope; A; A = A->Outer)
    if (A->Asked)
      return;
  if (TXPlayersServices* S = GroupServices(this))
    S->RecordTrackPointMove(AMember);
}

// ---- selection, visibility, flagman

void TXGroup::SetPicked(bool AValue)
{
  // Members are written to just when the group's value changes, so a member that differs from the
  // group is not corrected by setting the same value again.
  if (AValue == FPicked)
    return;
  FPicked = AValue;
  for (TXGameObject* O : FGameObjects)
    O->Picked = AValue;
}

void TXGroup::SetVisible(bool AValue)
{
  if (AValue == FVisible)
    return;
  FVisible = AValue;
  for (TXGameObject* O : FGameObjects)
    O->SetVisible(AValue);
}

TXGameObject* TXGroup::Flagman() const
{
  return GroupLiveObject(FFlagman);
}

void TXGroup::SetFlagman(TXGameObject* AObject)
{
  // The flagman must be a member of this group; an outsider is ignored and the old one stays. Null
  // clears the post.
  if (AObject == Flagman() || (AObject && IndexOfGameObject(AObject) < 0))
    return;
  FFlagman = AObject ? AObject->Handle() : 0;
}

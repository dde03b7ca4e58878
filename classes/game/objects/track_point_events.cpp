// track_point_events.cpp - the track point's point queries (start, end and collecting points, the
// walking directions, the quarter of the target), the state indices cached by name, the starts and
// stops of a movement and of a turn with the animations they play, and the turn queries.
#include <algorithm>
#include <cmath>

#include "game/environment/track_point_preset.h"
#include "game/objects/animation_controller.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/players/player.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// Also unit length, so callers of the direction queries can use the result without testing for a
// zero vector.
constexpr TVector3f cDefaultHeading{1, 0, 0};
constexpr Single cWallCellCapture = 0.2f;
constexpr Single cDegreesPerRadian = 57.29578f;

// From A to B on the ground, unit length; the default heading for points too close together.
TVector3f GroundDirection(const TVector3f& A, const TVector3f& B)
{
  // Height is left out: from (0, 0, 0) to (3, 5, 4) L is 5 and the result is (0.6, 0, 0.8).
  const Single X = B.X - A.X, Z = B.Z - A.Z;
  const Single L = std::hypot(X, Z);
  return L > 1e-6f ? TVector3f{X / L, 0, Z / L} : cDefaultHeading;
}

// The owner's animation by name: its index in the actor, -1 when missing.
Integer OwnerAnimationIndex(const TXGameObject* AOwner, const String& AName)
{
  const TXLODActor* A = AOwner ? AOwner->LODProxyActor()->Master() : nullptr;
  return A && !AName.empty() && A->Animations() ? A->Animations()->IndexOfName(AName) : -1;
}

} // namespace

// ---- points

bool TXTrackPoint::IsStartPointIndex() const
{
  // The point count is tested before Points[0] is read, so an empty track answers false.
  return FOwner && GetPointCount() > 0 && FCurrentPointIndex == 0 &&
         XGroundDistance(XObjectPosition(FOwner), Points[0].Position) < EpsilonDistance;
}

// While the extra point is enabled the end is never reported. In a formation only the distance to
// TargetPoint counts, and the point list is not consulted.
bool TXTrackPoint::IsEndPointIndex() const
{
  if (ExtPointEnabled || !FOwner)
    return false;
  const TVector3f P = XObjectPosition(FOwner);
  if (FollowTheFlagmanPointIndex >= 0)
    return XGroundDistance(P, TargetPoint) < EpsilonDistance;
  const Integer Last = GetPointCount() - 1;
  // Covers the empty track too: Last is then -1, so index 0 is already past it and Points is not
  // read below.
  if (FCurrentPointIndex > Last)
    return true;
  if (FCurrentPointIndex != Last)
    return false;
  // A group with random offsets keeps its members beside the exact point, so the reach grows by
  // the length of the offset: offsets of 3 and 4 add 5.
  Single Reach = EpsilonDistance;
  if (const TXGroup* G = FOwner->Group(); G && G->RandomOffset())
    Reach += std::hypot(G->OffsetX(), G->OffsetY());
  return XGroundDistance(P, Points[size_t(Last)].Position) < Reach;
}

// Looks at the point before the current one, because the index has already moved on once a point
// is reached. An index equal to the point count is therefore allowed, as only index - 1 is read.
bool TXTrackPoint::IsGreenPointIndex() const
{
  if (FollowTheFlagmanPointIndex >= 0 || ExtPointEnabled || !FOwner || FCurrentPointIndex <= 0 ||
      FCurrentPointIndex > GetPointCount())
    return false;
  const TXTrackPointPointInfo& Before = Points[size_t(FCurrentPointIndex - 1)];
  return Before.GreenIndex > 0 && XGroundDistance(XObjectPosition(FOwner), Before.Position) < EpsilonDistance;
}

Byte TXTrackPoint::GetMoveRelativeQuarter() const
{
  return FOwner ? FOwner->GetRelativeQuarterToPoint(90.0f, TargetPoint) : 0;
}

// Direction of the segment that leads to the current point. Index 0 has no segment before it and
// gets the default heading.
TVector3f TXTrackPoint::GetCurrentPointDirection() const
{
  const Integer I = FCurrentPointIndex;
  return I > 0 && I < GetPointCount() ? GroundDirection(Points[size_t(I - 1)].Position, Points[size_t(I)].Position)
                                      : cDefaultHeading;
}

// Chooses a pair of points by movement mode and returns the direction between them. With four
// points and index 3, a single walk gives 2 to 3, a loop 3 to 0 and a forward bounce 3 to 2.
TVector3f TXTrackPoint::GetPointDirection(Integer AIndex) const
{
  const Integer Last = GetPointCount() - 1;
  if (AIndex < 0 || AIndex > Last)
    return cDefaultHeading;
  // An equal pair means that there is no segment, which ends in the default heading;
  // mmDoTrackPosition leaves it that way.
  Integer From = AIndex, To = AIndex;
  switch (GetMovementMode()) {
  case mmNone:
  case mmDoTrackOnce:
    if (AIndex < Last)
      To = AIndex + 1;
    else if (Last > 0)
      From = Last - 1;   // past the end: the last segment
    break;
  case mmDoTrackListLoop:
    To = AIndex < Last ? AIndex + 1 : 0;
    break;
  // A bounce turns back at its ends.
  case mmDoTrackListBounceForward:
    // On a track of one point Last - 1 is -1; the check after the switch turns that into an equal
    // pair before Points is indexed.
    To = AIndex < Last ? AIndex + 1 : Last - 1;
    break;
  case mmDoTrackListBounceBackward:
    To = AIndex > 0 ? AIndex - 1 : std::min(1, Last);
    break;
  case mmDoTrackPosition:
    break;
  }
  if (To < 0)
    To = From;
  return From != To ? GroundDirection(Points[size_t(From)].Position, Points[size_t(To)].Position) : cDefaultHeading;
}

// The index finally stored is the one GetNextPointIndex returns, not AIndex itself. The states run
// only when that differs from the index held before the call, and they run before the target point
// is refreshed.
void TXTrackPoint::SetCurrentPointIndexClamped(Integer AIndex)
{
  const Integer Old = FCurrentPointIndex;
  FCurrentPointIndex = std::clamp(AIndex, 0, std::max(0, GetPointCount() - 1));
  FCurrentPointIndex = GetNextPointIndex();
  if (FCurrentPointIndex == Old)
    return;
  RunState(OnStatePointChanged);
  if (FCurrentPointIndex == 0)
    RunState(OnStateStartPointReached);
  UpdateTargetPoint();
}

// The value is also written through to the point being walked to, so it changes the stored track
// unless the extra point is enabled. The clamp covers an index past the list: index 5 with three
// points writes Points[2].
void TXTrackPoint::SetTargetPoint(const TVector3f& AValue)
{
  TargetPoint = AValue;
  if (ExtPointEnabled)
    ExtPoint = AValue;
  else if (!Points.empty())
    Points[size_t(std::clamp(FCurrentPointIndex, 0, GetPointCount() - 1))].Position = AValue;
}

// ---- states

void TXTrackPoint::RunStateIndex(Integer AIndex)
{
  // A lookup that found no state gives -1, which runs nothing.
  if (AIndex >= 0 && FOwner)
    FOwner->ExecuteStateIndex(AIndex);
}

void TXTrackPoint::SetOnStateEndPointReached(const String& AName)
{
  OnStateEndPointReached = AName;
  // Forces a fresh lookup even when the same name is set again, which the name comparison in
  // CachedStateIndex would not notice.
  FEndPointStateIndex = -1;
}

void TXTrackPoint::SetOnStateCollectingPointReached(const String& AName)
{
  OnStateCollectingPointReached = AName;
  FCollectingPointStateIndex = -1;
}

// AIndex and ACachedName are the caller's cache fields and are updated in place. A found index is
// kept until the name changes or a setter resets it; a miss stays -1 and is looked up again on the
// next call, so a state added later is still found.
Integer TXTrackPoint::CachedStateIndex(const String& AName, Integer& AIndex, String& ACachedName)
{
  // Why the name is kept: scripts and loading write the state names directly.
  if (ACachedName != AName) {
    ACachedName = AName;
    AIndex = -1;
  }
  if (AIndex < 0 && !AName.empty())
    if (TXStateMachine* M = FOwner ? FOwner->GetStateMachine() : nullptr)
      AIndex = M->IndexOfState(AName);
  return AIndex;
}

Integer TXTrackPoint::GetEndPointStateIndex()
{
  return CachedStateIndex(OnStateEndPointReached, FEndPointStateIndex, FEndPointStateName);
}

Integer TXTrackPoint::GetCollectingPointStateIndex()
{
  return CachedStateIndex(OnStateCollectingPointReached, FCollectingPointStateIndex, FCollectingPointStateName);
}

String TXTrackPoint::GetOwnerInfoText() const { return FOwner ? FOwner->GetInfoText() : String(); }

// ---- animations

String TXTrackPoint::GetCurrentAnimationName() const
{
  if (!FOwner)
    return {};
  if (UseAnimationCycles && FOwner->AnimationController())
    return FOwner->AnimationController()->GetCycleName();
  return FOwner->LODProxyActor()->GetAnimationName();
}

// Runs AStart, which does the actual switch, with the blend set up around it when a preset is
// active. FOwner must not be null; the callers check it. AController says that the switch goes
// through the animation controller, in which case the blend frames read before the set-up are put
// back after it.
void TXTrackPoint::StartAnimated(const std::function<void()>& AStart, bool AController)
{
  TXLODProxyActor* P = FOwner->LODProxyActor();
  if (!CurrentPreset) {
    AStart();
    return;
  }
  // With a preset the new animation blends in from the running one.
  Integer C = -1, S = -1, E = -1;
  if (AController)
    P->GetBlendFrames(C, S, E);
  // The flag is off only while the blend is set up and is restored before AStart, so the switch
  // itself sees the caller's value.
  const bool Queue = P->QueueFlag;
  P->QueueFlag = false;
  P->SetupFrameBlendIfPlaying();
  P->QueueFlag = Queue;
  AStart();
  if (AController)
    P->SetBlendFrames(C, S, E);
}

void TXTrackPoint::StartAnimation(const String& AName)
{
  if (!FOwner || AName.empty())
    return;
  if (UseAnimationCycles) {
    TXAnimationController* C = FOwner->AnimationController();
    StartAnimated([&] { C->SwitchToAnimationCycles(AName, acsaDefault, acsaDefault); }, true);
  } else
    StartOwnerFrameAnimation(OwnerAnimationIndex(FOwner, AName), false);
}

void TXTrackPoint::StartOwnerFrameAnimation(Integer AIndex, bool AOption)
{
  if (!FOwner || AIndex < 0)
    return;
  StartAnimated([&] { FOwner->SetFrameAnimationIndex(AIndex, AOption); }, false);
  // Without a preset the animation starts from its first frame, also when it was running.
  if (!CurrentPreset && FOwner->GetFrameAnimationIndex() == AIndex)
    FOwner->SetCurrentFrame(FOwner->GetStartFrame());
}

void TXTrackPoint::StartAnimationIndex(Integer AIndex, bool AOption) { SwitchFrameAnimationIndex(AIndex, AOption); }

// Differs from StartAnimation only when animation cycles are in use: the controller then plays a
// single frame animation instead of switching to the named cycles.
void TXTrackPoint::SwitchFrameAnimation(const String& AName, bool AOption)
{
  if (!FOwner || AName.empty())
    return;
  if (UseAnimationCycles) {
    TXAnimationController* C = FOwner->AnimationController();
    StartAnimated([&] { C->SwitchToFrameAnimation(AName, false, AOption); }, true);
  } else
    StartOwnerFrameAnimation(OwnerAnimationIndex(FOwner, AName), AOption);
}

void TXTrackPoint::SwitchFrameAnimationIndex(Integer AIndex, bool AOption)
{
  if (!FOwner || AIndex < 0)
    return;
  if (UseAnimationCycles) {
    TXAnimationController* C = FOwner->AnimationController();
    StartAnimated([&] { C->SwitchToFrameAnimationIndex(AIndex, false, AOption); }, true);
  } else
    StartOwnerFrameAnimation(AIndex, AOption);
}

// ---- movement mode

void TXTrackPoint::ReleaseWallCell()
{
  // The cell is emptied only if it still holds this owner; an object that has taken it since keeps
  // it. The link from this side is dropped in either case.
  if (FWallCell && FOwner && FWallCell->GetObject() == FOwner)
    FWallCell->SetObject(nullptr);
  RelinkWallCell(FWallCell, nullptr);
}

// Starts or stops a walk. Setting the mode already in force does nothing, so animations and steps
// are not restarted. The group hears of the change before the mode is stored and records the move
// after it.
void TXTrackPoint::SetMovementMode(TXMovementMode AMode)
{
  if (AMode == MovementMode)
    return;
  CorrectInterval = true;
  if (FOwner) {
    FOwner->LODProxyActor()->Speed = 1.0f;
    if (TXGroup* G = FOwner->Group())
      G->MemberMovingChanged(FOwner, AMode != mmNone);
  }
  // Taken before the step fields are cleared below; a stop needs it to know whether a walk or
  // strafe was really running.
  const bool StepRuns = StepPhase == 1 && RequestedStepKind == StepKind && StepKind >= 1 && StepKind <= 5;
  MovementMode = AMode;
  if (FOwner)
    if (TXGroup* G = FOwner->Group())
      G->RecordMemberTrackPointMove(FOwner);
  if (!FOwner)
    return;
  const bool InFormation = FollowTheFlagmanPointIndex >= 0;
  if (AMode != mmNone) {
    ReleaseWallCell();
    UpdateTargetPoint();
    // Must come before StartPresetStep, which forces a new step only when the kind left here is
    // not 5.
    StepKind = StepPhase = RequestedStepKind = 0;
    Speed = 0;
    // The walk counts from now, not from the owner's last update (standing time is not carried).
    CarriedTime = -((FOwner->Player() ? FOwner->Player()->GetNewTime() : 0) - FOwner->LastProgressTime);
    // The new mode is already stored, so this ends a turn without starting the stand animation
    // just ahead of the move animation.
    SetTargetRotatingMode(0);
    if (InFormation)
      AnimationNameMove = FollowAnimMove;
    if (!AnimationNameMove.empty())
      StartAnimation(AnimationNameMove);
    // Setting the same preset again drops a waiting one, brings MoveStep into its range and turns
    // the preset events on, since the mode is no longer mmNone.
    SetPreset(CurrentPreset);
    StartPresetStep();
    return;
  }
  if (FWantWallCell && XGroundDistance(XObjectPosition(FOwner), FWantWallCell->GetCellPosition()) < cWallCellCapture) {
    TXWallCellLink* Cell = FWantWallCell;
    SetWallCell(Cell);
    Cell->SetObject(FOwner);
  }
  FPresetEvents = false;
  // The name is resolved here but queued only at the end, after the stand animation has been
  // started.
  const Integer IdleStop = CurrentPreset && StepRuns ? OwnerAnimationIndex(FOwner, CurrentPreset->AnimIdleStop) : -1;
  StepKind = StepPhase = RequestedStepKind = 0;
  SetPreset(CurrentPreset);
  if (InFormation)
    AnimationNameStand = FollowAnimStand;
  // A turn stores its rotating mode before it stops the walk, so no stand animation gets in the
  // way of the one the turn plays.
  if (!AnimationNameStand.empty() && TargetRotatingMode == 0)
    StartAnimation(AnimationNameStand);
  if (IdleStop >= 0)
    FOwner->AnimationController()->SetQueuedAnimation(IdleStop);
}

// ---- turning on the spot

TVector3f TXTrackPoint::RotatingDirection(Byte AMode) const
{
  // The heading is the answer whenever no target can be found. The angle left then has a cosine of
  // 1, so a turn without a target counts as finished.
  const TVector3f H = Heading();
  if (!FOwner)
    return H;
  const TVector3f P = XObjectPosition(FOwner);
  TVector3f D = H;
  if (AMode == 1) {
    auto* Target = TargetObject ? static_cast<TXGameObject*>(XHandles().Resolve(TargetObject, &XHandleClassGameObject)) : nullptr;
    if (Target) {
      const TVector3f Q = XObjectPosition(Target);
      D = {Q.X - P.X, 0, Q.Z - P.Z};
    }
  } else if (AMode == 2)
    D = {RotatingTargetCoords.X - P.X, 0, RotatingTargetCoords.Z - P.Z};
  else if (AMode == 3)
    D = {RotatingTargetVector.X, 0, RotatingTargetVector.Z};
  if (std::fabs(D.X) < 0.00001f && std::fabs(D.Z) < 0.00001f)
    return H;
  const Single L = std::hypot(D.X, D.Z);
  return {D.X / L, 0, D.Z / L};
}

Single TXTrackPoint::GetRotatingAngleLeft(Byte AMode) const
{
  const TVector3f H = Heading(), D = RotatingDirection(AMode);
  // This is the cosine of the angle, 1 when facing the target and -1 when facing away. The clamp
  // keeps rounding from pushing it outside the range std::acos accepts.
  return std::clamp(H.X * D.X + H.Z * D.Z, -1.0f, 1.0f);
}

bool TXTrackPoint::GetRotatingEndReached(Byte AMode) const
{
  // Only the side of the target is tested: with heading (1, 0, 0), a target towards -Z gives -1
  // and true, one towards +Z gives 1 and false. Exact alignment gives 0 and false.
  const TVector3f H = Heading(), D = RotatingDirection(AMode);
  // The y of (target direction x heading).
  return D.Z * H.X - D.X * H.Z < 0;
}

bool TXTrackPoint::IsObservationRotatingEnd() const { return GetRotatingAngleLeft(TargetRotatingMode) >= EpsilonAngle; }

// A turn and a walk exclude each other: starting a turn here stops the walk, and SetMovementMode
// ends a turn when a walk starts. Modes above 3 count as 0, no turn.
void TXTrackPoint::SetTargetRotatingMode(Byte AMode)
{
  AMode = AMode <= 3 ? AMode : 0;
  if (AMode == TargetRotatingMode)
    return;
  TargetRotatingMode = AMode;
  CorrectInterval = true;
  if (FOwner)
    FOwner->LODProxyActor()->Speed = 1.0f;
  TurnCounter = std::max(TurnCounter, 1);
  if (AMode == 0) {
    TurnCounter = 1;
    if (FOwner && !AnimationNameStand.empty() && GetMovementMode() == mmNone) {
      if (OnStatePresetSwitchReached.empty())
        FOwner->SetCurrentFrame(FOwner->GetStartFrame());
      StartAnimation(AnimationNameStand);
    }
    return;
  }
  // The rotating mode must be stored before this call, because SetMovementMode reads it to leave
  // out the stand animation.
  SetMovementMode(mmNone);
  if (!AnimationNameMove.empty())
    StartAnimation(AnimationNameMove);
  // In degrees: a target at a right angle has cosine 0 and gives 90.
  RotatingAngle = std::acos(GetRotatingAngleLeft(AMode)) * cDegreesPerRadian;
  if (!AnimationNameMove.empty()) {
    CorrectInterval = false;
    if (FOwner)
      FOwner->LODProxyActor()->Speed = 1.0f;
  }
}

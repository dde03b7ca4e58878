// track_point_preset.cpp - the track point's preset movement: steps chosen at animation events,
// acceleration and braking, idle turns, strafes and the animation speed that matches the steps.
#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// Shared lower limit for distances, angles, speeds and times; anything not above it counts as
// zero.
constexpr Single cPresetEps = 0.00001f;
constexpr Single cPresetPi = 3.14159265358979f;

// The owner's animation by name: its index in the actor, -1 when missing.
Integer AnimationIndexOf(const TXGameObject* AOwner, const String& AName)
{
  const TXLODActor* A = AOwner ? AOwner->LODProxyActor()->Master() : nullptr;
  if (!A || AName.empty())
    return -1;
  return A->Animations() ? A->Animations()->IndexOfName(AName) : -1;
}

// Milliseconds a frame of the owner's actor at normal speed.
Single OriginInterval(const TXGameObject* AOwner)
{
  // Why 40 ms without an actor or its interval: the strafe's animation speed divides by this time.
  const TXLODActor* A = AOwner->LODProxyActor()->Master();
  return A && A->OrignInterval() > 0 ? Single(A->OrignInterval()) : 40.0f;
}

} // namespace

// ---- settings

const TXTrackPointMoveInfo* TXTrackPoint::CurrentMoveInfo() const
{
  // Null without a preset, with FInfo at -1 or with an index past the items, so callers test the
  // result. It points into the preset's own list.
  return CurrentPreset && FInfo >= 0 && FInfo < Integer(CurrentPreset->Items.size()) ? &CurrentPreset->Items[size_t(FInfo)]
                                                                                     : nullptr;
}

bool TXTrackPoint::PresetWalks() const
{
  return CurrentPreset && !CurrentPreset->Items.empty() && FollowTheFlagmanPointIndex < 0;
}

// A change during a running step waits in NewPreset until the next animation event, where
// OwnerAnimationEvent takes it over. A null request only clears a waiting preset. In a formation
// the call is ignored.
void TXTrackPoint::SetNewPreset(const TXTrackPointPreset* APreset)
{
  if (APreset == CurrentPreset || FollowTheFlagmanPointIndex >= 0)
    return;
  if (!APreset || (CurrentPreset && MovementMode != mmNone && StepKind != 0))
    NewPreset = APreset;
  else
    SetPreset(APreset);
}

String TXTrackPoint::GetPresetName() const { return CurrentPreset ? CurrentPreset->Name : String(); }

void TXTrackPoint::SetPreset(const TXTrackPointPreset* APreset)
{
  NewPreset = nullptr;
  if (FollowTheFlagmanPointIndex >= 0)
    return;
  // The speed range keeps its number across presets where it exists: range 3 carried into a preset
  // with two items becomes 0, and -1 if the new preset has none.
  if (APreset && CurrentPreset && APreset != CurrentPreset)
    FInfo = FInfo >= 0 && FInfo < Integer(APreset->Items.size()) ? FInfo : (APreset->Items.empty() ? -1 : 0);
  CurrentPreset = APreset;
  if (APreset) {
    // std::clamp needs its lower bound not above the upper one, hence the inner std::min: a
    // minimum of 5 with a maximum of 3 gives 3.
    MoveStep = std::clamp(MoveStep, std::min(APreset->MinMoveStep, APreset->MaxMoveStep), APreset->MaxMoveStep);
    if (!CurrentMoveInfo())
      SelectMoveInfo(TargetSpeed);
  }
  // Depends on MovementMode, so the mode has to be stored before a preset is set.
  FPresetEvents = APreset && MovementMode != mmNone;
}

// Stores the target speed and picks the last item whose MoveStep is not above it. With items at 1,
// 2.5 and 4, a value of 3 picks item 1, and 0.5 falls back to item 0. The items need to be in
// rising order for this.
void TXTrackPoint::SelectMoveInfo(Single AValue)
{
  TargetSpeed = AValue;
  // While CorrectInterval is off the range in use is kept and only the target speed changes;
  // callers that want a new range set the flag first.
  if (!CorrectInterval && CurrentMoveInfo())
    return;
  if (!CurrentPreset || CurrentPreset->Items.empty()) {
    FInfo = -1;
    return;
  }
  FInfo = 0;
  for (size_t I = 0; I < CurrentPreset->Items.size(); ++I)
    if (CurrentPreset->Items[I].MoveStep <= AValue)
      FInfo = Integer(I);
}

// MoveStep is the wanted speed, TargetSpeed the one the walk heads for now. With items at 1 and 3
// and range 0 in use, 2.5 is taken at once, while 3.5 only changes MoveStep. The difference left
// between the two makes PresetStepHandler change the range at animation events.
void TXTrackPoint::SetSpeedClamped(Single AValue)
{
  if (CurrentPreset)
    AValue = std::clamp(AValue, std::min(CurrentPreset->MinMoveStep, CurrentPreset->MaxMoveStep), CurrentPreset->MaxMoveStep);
  MoveStep = AValue;
  if (const TXTrackPointMoveInfo* I = CurrentMoveInfo()) {
    const bool HasNext = FInfo + 1 < Integer(CurrentPreset->Items.size());
    if (I->MoveStep <= AValue && (!HasNext || AValue < CurrentPreset->Items[size_t(FInfo + 1)].MoveStep))
      TargetSpeed = AValue;
  }
}

void TXTrackPoint::StartPresetStep()
{
  if (MovementMode == mmNone || !CurrentPreset || FollowTheFlagmanPointIndex >= 0)
    return;
  UpdateMoveDistances();
  CorrectInterval = true;
  const Single Start = CurrentPreset->ZeroStart && !CurrentPreset->Items.empty() ? CurrentPreset->Items[0].MoveStep : MoveStep;
  // A walk that is starting or running only takes the new speed. Another kind of step, or a walk
  // already playing its stop, is cleared so that the next step is chosen afresh.
  if (StepKind != 5 || StepPhase == 2) {
    // Read before StepKind is cleared. A stopping walk is not forced, so it goes on at its next
    // animation event.
    const bool Force = StepKind != 5;
    SpeedAdapted = false;
    SelectMoveInfo(Start);
    StepKind = RequestedStepKind = StepPhase = 0;
    if (Force)
      PresetForceUpdate();
  } else
    SelectMoveInfo(MoveStep);
}

// Adds up the way left: the rest to the target plus the segments after the current point. With
// points at x = 0, 10 and 25, index 1 and the owner at 4, that is 6 + 15 = 21. The step choice,
// braking and group speed all work from these values, so they are refreshed after each move.
void TXTrackPoint::UpdateMoveDistances()
{
  MoveDistanceToEnd = MoveDistanceToAlign = 0;
  if (!FOwner)
    return;
  const TVector3f P = XObjectPosition(FOwner);
  const TXGroup* G = FOwner->Group();
  if (FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount()) {
    // In a group the walk ends at the next collecting point, the align distance at the align point.
    bool Align = true;
    for (Integer I = FCurrentPointIndex; I + 1 < GetPointCount(); ++I) {
      const Integer Green = Points[size_t(I)].GreenIndex;
      if (Green > 0 && G) {
        if (Green >= G->AlignIndex())
          Align = false;
        // The collecting point itself ends the sum. A point with a higher index drops the segments
        // added so far, leaving only the rest to the current target.
        if (Green >= G->CollectingIndex()) {
          if (Green > G->CollectingIndex())
            MoveDistanceToEnd = 0;
          break;
        }
      }
      const Single D = XGroundDistance(Points[size_t(I)].Position, Points[size_t(I + 1)].Position);
      MoveDistanceToEnd += D;
      if (Align)
        MoveDistanceToAlign += D;
    }
    Single Rest = XGroundDistance(P, TargetPoint);
    // The target is then the extra point, so the way from there back to the current track point is
    // added.
    if (ExtPointEnabled)
      Rest += XGroundDistance(ExtPoint, Points[size_t(FCurrentPointIndex)].Position);
    MoveDistanceToEnd += Rest;
    MoveDistanceToAlign += Rest;
  } else if (ExtPointEnabled) {
    MoveDistanceToEnd = MoveDistanceToAlign = XGroundDistance(ExtPoint, P);
  }
}

// ---- animation events

bool TXTrackPoint::HasAnimation(const String& AName) const
{
  return AnimationIndexOf(FOwner, AName) >= 0;
}

bool TXTrackPoint::IsCurrentAnimation(const String& AName) const
{
  const Integer I = AnimationIndexOf(FOwner, AName);
  // The test for 0 or more keeps a missing animation, index -1, from matching an actor whose own
  // index is -1.
  return I >= 0 && I == FOwner->LODProxyActor()->AnimationIndex();
}

// A missing animation changes nothing, and one already playing is not switched again, so a
// repeated cycle runs on without a new blend.
void TXTrackPoint::SwitchPresetAnimation(const String& AName)
{
  if (HasAnimation(AName) && !IsCurrentAnimation(AName))
    SwitchFrameAnimationIndex(AnimationIndexOf(FOwner, AName), UpdatePath);
}

// Called at an animation event; true means that the next animation was settled here. A waiting
// preset comes first, then a queued single animation, then the step logic.
bool TXTrackPoint::OwnerAnimationEvent()
{
  if (!FOwner || !CurrentPreset)
    return false;
  if (NewPreset) {
    // The queued animation is dropped with the old preset, or the check below would still play it.
    PresetFBAnimation.clear();
    RunState(OnStatePresetSwitchReached);
    SetPreset(NewPreset);
  }
  if (!PresetFBAnimation.empty()) {
    // Copied because the member is cleared before the switch, so the animation plays once.
    const String Name = PresetFBAnimation;
    PresetFBAnimation.clear();
    SwitchFrameAnimation(Name, UpdatePath);
    return true;
  }
  bool Handled = false;
  PresetStepHandler(Handled, 0);
  return Handled;
}

// Moves the step on at an animation event. StepKind is the step in progress and RequestedStepKind
// the one wanted: 1 to 4 strafe left, right, forward and back, 5 walks, 6 and 7 turn on the spot.
// StepPhase is 0 while starting, 1 while moving and 2 while stopping. The progress methods clear
// the request when a step is done, and the next event then falls through to the choice at the end.
void TXTrackPoint::PresetStepHandler(bool& AHandled, Integer ADepth)
{
  AHandled = false;
  // Why bounded: a chosen step that hands straight back to the choice must not recurse for ever.
  if (!CurrentPreset || ADepth > 8)
    return;
  const TXTrackPointPreset& Pr = *CurrentPreset;
  // Keeps the range just used, so that the next event can tell whether to play a speed-up or a
  // slow-down animation.
  auto Previous = [this] { FPrevInfo = FInfo; FPrevPreset = CurrentPreset; };
  if (StepKind == 5) {
    if (RequestedStepKind == 5) {
      // The range moves by at most one item an event, and not before the walk has reached the
      // preset's lowest speed, so each change gets its own transition animation.
      if (TargetSpeed != MoveStep) {
        if (!CurrentMoveInfo())
          SelectMoveInfo(MoveStep);
        else if (Speed >= Pr.MinMoveStep) {
          const Integer Count = Integer(Pr.Items.size());
          const Single Low = Pr.Items[size_t(FInfo)].MoveStep;
          const Single High = FInfo + 1 < Count ? Pr.Items[size_t(FInfo + 1)].MoveStep : 1e30f;
          if (MoveStep >= Low && MoveStep < High)
            TargetSpeed = MoveStep;
          else if (MoveStep >= High) {
            // As on the way down, the target is the speed of the range left.
            const bool HasNext = FInfo + 1 < Count;
            // With items at 1, 3 and 5, range 0 and a wanted speed of 6, the targets at successive
            // events are 1, 3 and then 6, while the range goes to 1, then 2, and stays there.
            TargetSpeed = HasNext ? Low : MoveStep;
            FInfo += HasNext ? 1 : 0;
          } else if (FInfo > 0) {
            // From range 2 of the same items down to 1.5, the targets are 5, 3 and then 1.5.
            --FInfo;
            TargetSpeed = Pr.Items[size_t(FInfo + 1)].MoveStep;
          } else
            TargetSpeed = MoveStep;
        }
      }
      AHandled = true;
      StepPhase = 1;
      const TXTrackPointMoveInfo* I = CurrentMoveInfo();
      String A;
      // At the end of the way the stop animation is played and the request cleared. Phase 2 keeps
      // ProgressPresetMovement from moving the owner meanwhile.
      if (MoveDistanceToEnd < cPresetEps && I) {
        A = I->AnimStop;
        StepPhase = 2;
        RequestedStepKind = 0;
      } else if (I && I->MaxTurnAngle > cPresetEps) {
        Single Cos, Sign;
        AngleTo(TargetPoint, Cos, Sign);
        if (std::acos(Cos) * 180.0f / cPresetPi > I->MaxTurnAngle)
          A = TargetCrossY() >= 0 ? I->AnimTRight : I->AnimTLeft;
      }
      // Reached when no stop or turn animation was chosen or the actor lacks it. A range changed
      // within the same preset gets its transition, anything else the plain cycle.
      if (!HasAnimation(A) && I) {
        const TXTrackPointMoveInfo* P =
            FPrevPreset == CurrentPreset && FPrevInfo >= 0 && FPrevInfo < Integer(Pr.Items.size()) && FPrevInfo != FInfo
                ? &Pr.Items[size_t(FPrevInfo)]
                : nullptr;
        A = P ? (P->MoveStep > I->MoveStep ? P->AnimDec : P->AnimInc) : I->AnimCycle;
      }
      // Only after the choice above, which still needs the range of the event before.
      Previous();
      SwitchPresetAnimation(A);
      return;
    }
    CorrectInterval = true;
    const TXTrackPointMoveInfo* I = CurrentMoveInfo();
    // The walk was called off while moving: the stop animation gets one event of its own, and the
    // event after it finds phase 2 and goes on to choose a new step.
    if (StepPhase == 1 && I && !IsCurrentAnimation(I->AnimStop)) {
      AHandled = true;
      StepPhase = 2;
      RequestedStepKind = 0;
      Previous();
      SwitchPresetAnimation(I->AnimStop);
      return;
    }
    StepKind = StepPhase = 0;
  } else if (StepKind == 6 || StepKind == 7) {
    if (RequestedStepKind == 6 || RequestedStepKind == 7) {
      AHandled = true;
      StepPhase = 1;
      // Left and right may change places here without going back through the choice of a step.
      StepKind = RequestedStepKind;
      Previous();
      SwitchPresetAnimation(StepKind == 6 ? Pr.AnimIdleTurnLeft : Pr.AnimIdleTurnRight);
      return;
    }
    StepKind = StepPhase = 0;
  } else if (StepKind >= 1 && StepKind <= 4) {
    AHandled = true;
    if (RequestedStepKind >= 1 && RequestedStepKind <= 4) {
      if (TargetSpeed != MoveStep)
        SelectMoveInfo(MoveStep);
      StepKind = RequestedStepKind;
      StepPhase = 1;
      // With no way left the idle animation replaces the strafe's own.
      const String& A = MoveDistanceToEnd <= EpsilonDistance ? Pr.AnimIdle
                        : StepKind == 1                      ? Pr.AnimLeft
                        : StepKind == 2                      ? Pr.AnimRight
                        : StepKind == 4                      ? Pr.AnimBackward
                                                             : Pr.AnimForward;
      SwitchPresetAnimation(A);
      Previous();
      return;
    }
    StepKind = StepPhase = 0;
  }
  // Kind 0.
  CorrectInterval = true;
  // Starts a walk: phase 0 plays the start animation while the owner stays in place, and the next
  // event sets phase 1, which lets it move.
  if (RequestedStepKind == 5) {
    AHandled = true;
    StepPhase = 0;
    StepKind = 5;
    SpeedAdapted = false;
    SelectMoveInfo(Pr.ZeroStart && !Pr.Items.empty() ? Pr.Items[0].MoveStep : MoveStep);
    Previous();
    if (const TXTrackPointMoveInfo* I = CurrentMoveInfo())
      SwitchPresetAnimation(I->AnimStart);
    return;
  }
  // Takes over the wanted kind and runs the handler again, so that its animation starts at this
  // event and not at the next.
  if (RequestedStepKind != 0) {
    StepKind = RequestedStepKind;
    StepPhase = 0;
    PresetStepHandler(AHandled, ADepth + 1);
    return;
  }
  if (ChooseNextStep())
    PresetStepHandler(AHandled, ADepth + 1);
}

// Chooses what to do next, in this order: a strafe when close to the last point, a turn on the
// spot when the target lies too far aside, otherwise a walk. A request already present is kept.
// False means that the walk has ended or the owner is being destroyed. The owner and the preset
// must be set.
bool TXTrackPoint::ChooseNextStep()
{
  UpdateMoveDistances();
  if (MoveDistanceToEnd <= EpsilonDistance) {
    AdvancePresetPoint();
    // The states run on reaching a point may have stopped the walk or destroyed the owner.
    if (GetMovementMode() == mmNone || FOwner->Destroying())
      return false;
    UpdateMoveDistances();
  }
  const TXTrackPointPreset& Pr = *CurrentPreset;
  // Only the last point is approached sideways or backwards, and only from within MaxStrafeDist.
  if (RequestedStepKind == 0 && Pr.StrafeMoveStep > cPresetEps && FCurrentPointIndex == GetPointCount() - 1 &&
      MoveDistanceToEnd < Pr.MaxStrafeDist) {
    static const Byte ByQuarter[4] = {4, 1, 3, 2};   // back, left, front, right
    RequestedStepKind = ByQuarter[FOwner->GetRelativeQuarterToPoint(90, TargetPoint) & 3];
  }
  if (RequestedStepKind == 0 && Pr.MaxTurnAngle > cPresetEps) {
    Single Cos, Sign;
    AngleTo(TargetPoint, Cos, Sign);
    if (std::acos(Cos) * 180.0f / cPresetPi > Pr.MaxTurnAngle) {
      RotatingAngle = Cos;
      // A positive sign means a turn to the left.
      RequestedStepKind = Sign > 0 ? 6 : 7;
    }
  }
  if (RequestedStepKind == 0)
    RequestedStepKind = 5;
  return true;
}

void TXTrackPoint::AdvancePresetPoint()
{
  // Reaching the extra point only returns the owner to its track; the point index stays as it is.
  if (ExtPointEnabled) {
    SetExtPointEnabled(false);
    RunState(OnStateExtPointReached);
    return;
  }
  const Integer Last = GetPointCount() - 1;
  if (MovementMode == mmDoTrackOnce && FCurrentPointIndex >= Last) {
    // The walk is stopped before the end state runs, so a movement which that state starts is not
    // cancelled here.
    SetMovementMode(mmNone);
    RunStateIndex(GetEndPointStateIndex());
    return;
  }
  // The bounce is turned round before the next index is asked for below.
  if (MovementMode == mmDoTrackListBounceForward && FCurrentPointIndex == Last)
    SetMovementMode(mmDoTrackListBounceBackward);
  else if (MovementMode == mmDoTrackListBounceBackward && FCurrentPointIndex == 0)
    SetMovementMode(mmDoTrackListBounceForward);
  if (FCurrentPointIndex < 0 || FCurrentPointIndex > Last)
    return;
  // Read before the index moves on and the point states run, since the group is told about the
  // point just reached.
  const Integer Green = Points[size_t(FCurrentPointIndex)].GreenIndex;
  SetCurrentPointIndex(GetNextPointIndex());
  TXGroup* G = FOwner->Group();
  // The point states may have freed the object or taken it out of the group.
  auto InGroup = [&] { return G && !FOwner->Destroying() && FOwner->Group() == G; };
  if (Green >= 1 && InGroup()) {
    if (Green == G->AlignIndex())
      G->MemberReachedAlignPoint(FOwner, Green);
    // Reaching a group point ends any speed adaptation and returns to the basic pace.
    SetSpeedClamped(BaseMoveStep);
    UpdateMoveDistances();
    if (Green == G->CollectingIndex()) {
      RunStateIndex(GetCollectingPointStateIndex());
      // Checked again because the collecting state that has just run may also have destroyed the
      // owner or changed its group.
      if (InGroup())
        G->MemberReachedCollectingPoint(FOwner, Green);
    }
  }
  if (InGroup())
    G->RecordMemberTrackPointMove(FOwner);
}

// ---- the steps

void TXTrackPoint::ProgressPresetMovement(Double ADeltaTime)
{
  // Uses up the given time in passes: each moves the owner by the running step, refreshes the
  // distances and goes on to the next point when the target is reached. The owner must be set; the
  // time is in seconds.
  TXLODProxyActor* Proxy = FOwner->LODProxyActor();
  if (CorrectInterval)
    Proxy->Speed = 1.0f;
  Double T = ADeltaTime + CarriedTime;
  CarriedTime = 0;
  bool Moved = false;
  if (MovementMode != mmNone && StepKind == 5 && RequestedStepKind == 5 && TargetSpeed != MoveStep) {
    // Only to the end of the animation cycle: the speed range may change there.
    const TXLODActor* Actor = Proxy->Master();
    // Time left in the animation cycle, in seconds: an interval of 40 ms with 5 frames to go gives
    // 0.2.
    const Double C = (Actor ? Actor->Interval() : OriginInterval(FOwner)) / 1000.0 * (Proxy->EndFrame() - Proxy->CurrentFrame());
    if (C < T) {
      CarriedTime = C - T;
      T = C;
    }
  }
  // Why the owner's destruction ends it: a state run at a point may destroy the owner it moves.
  Integer Passes = 0;
  // Time left over after a point is spent on the way to the next one. The pass limit ends the loop
  // should points lie so close together that passes use up no time.
  while (GetMovementMode() != mmNone && T > cPresetEps && !FOwner->Destroying() &&
         ((FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount()) || ExtPointEnabled) && ++Passes < 10000) {
    if (StepPhase == 1 && StepKind == RequestedStepKind) {
      if (StepKind >= 1 && StepKind <= 4)
        PresetStrafeStep(T);
      else if (StepKind == 5)
        PresetMoveStep(T);
      else if (StepKind == 6 || StepKind == 7)
        PresetIdleTurnStep(T);
      else
        T = 0;
    } else
      T = 0;   // waits for the next animation event
    Moved = true;
    UpdateMoveDistances();
    const Single D = XGroundDistance(XObjectPosition(FOwner), TargetPoint);
    const TXCollisionInertia* CI = FOwner->CollisionInertia();
    const TXGroup* G = FOwner->Group();
    const Integer Last = GetPointCount() - 1;
    const bool Inside = FCurrentPointIndex >= 0 && FCurrentPointIndex <= Last;
    const bool AtCollecting = G && Inside && Points[size_t(FCurrentPointIndex)].GreenIndex == G->CollectingIndex();
    // How near counts as reached. A pushed owner may stop at its collision radius, and a group
    // member may cut ordinary points by EpsilonDistance, but must get close to the collecting
    // point and the last one.
    const Single Reach = FOwner->CollisionInertiaEnabled && FOwner->PushedByCollision && CI ? CI->IntersectRadius + cPresetEps
                         : G ? (AtCollecting || FCurrentPointIndex >= Last ? cPresetEps : EpsilonDistance)
                             : cPresetEps;
    if (D >= Reach)
      continue;
    // A member waits at the collecting point and at the end of its walk for the group.
    if (G && !ExtPointEnabled && (!Inside || AtCollecting || FCurrentPointIndex == Last))
      continue;
    AdvancePresetPoint();
  }
  if (Moved) {
    // Time not used is added to the next call, so no distance is lost between updates.
    CarriedTime = T;
    if (CurrentPreset)
      AdaptSpeedToGroup();
  }
  FinishStep(Moved);
  if (TXGroup* G = FOwner->Destroying() ? nullptr : FOwner->Group())
    G->OfferAlignDistance(FOwner, MoveDistanceToAlign);
}

// Sets the wanted speed from the member's part in the group. The leader walks at its basic pace
// and slows to the first item's speed near the end; the others follow it only if they or the group
// ask for alignment.
void TXTrackPoint::AdaptSpeedToGroup()
{
  const TXGroup* G = FOwner->Group();
  TXGameObject* Leader = G ? G->Flagman() : nullptr;
  if (!Leader || Leader->Destroying())
    return;
  const TXTrackPointPreset& Pr = *CurrentPreset;
  if (Leader == FOwner) {
    const bool Slow = Pr.SlowSpeedDist > cPresetEps && MoveDistanceToEnd <= Pr.SlowSpeedDist && !Pr.Items.empty();
    SetSpeedClamped(Slow ? Pr.Items[0].MoveStep : BaseMoveStep);
    return;
  }
  if (!AlignToFlagman && !G->EnabledAlignToFlagman) {
    // The basic speed is restored once, when alignment is switched off after having changed it.
    if (SpeedAdapted) {
      SetSpeedClamped(BaseMoveStep);
      SpeedAdapted = false;
    }
    return;
  }
  const TXTrackPoint* L = Leader->HasOwnTrackPoint() ? Leader->TrackPoint() : nullptr;
  if (!L || L->GetMovementMode() == mmNone) {
    // The leader stands: hurry to the align point, or walk on at the own pace near it.
    SpeedAdapted = MoveDistanceToAlign > Pr.SlowSpeedDist;
    SetSpeedClamped(SpeedAdapted ? Pr.MaxMoveStep : BaseMoveStep);
    return;
  }
  // Both walking: the member's speed scales with the share of the leader's distance it has left.
  if (L->MoveDistanceToAlign > G->MinY() && MoveDistanceToAlign > G->MinY() && L->TargetSpeed > cPresetEps) {
    SpeedAdapted = true;
    // Lets both arrive together: with 12 left for the member and 8 for a leader at speed 2, the
    // member gets 3. SetSpeedClamped then keeps it within the preset's limits.
    SetSpeedClamped(MoveDistanceToAlign * L->TargetSpeed / L->MoveDistanceToAlign);
  }
}

// Moves the walk forward with constant acceleration and braking, turns the owner towards the
// target and fits the animation speed. Only the time really used is taken from ATime, so the
// caller's loop can spend the rest.
void TXTrackPoint::PresetMoveStep(Double& ATime)
{
  const TXTrackPointMoveInfo* I = CurrentMoveInfo();
  if (!I || MoveStepInterval <= 0) {
    ATime = 0;
    return;
  }
  const TXDateTimeManager* Clock = FOwner->GetDateTimeManager();
  const Double F = Clock ? Clock->GetCurrentIntervalFactor() : 1.0;
  // Movement steps a second: an interval of 20 ms at factor 1 gives 50, so 0.1 seconds are N = 5
  // steps. Speeds are distances a step.
  const Double K = F * 1000.0 / MoveStepInterval;
  Double N = K * ATime;
  // Why guarded: rates of 0 would divide by zero; such a walk changes its speed at once.
  const Double A = std::max(Double(I->AccelStart), 1e-6), B = std::max(Double(I->AccelStop), 1e-6);
  const Double V = std::max(Double(TargetSpeed), 0.0), V0 = Speed;
  const Double S = MoveDistanceToEnd;
  const Double SAcc = (V * V - V0 * V0) / (2 * A);
  Double SDec = V * V / (2 * B);
  Double Remaining;
  // The way is too short to reach full speed and still brake, so U is the peak that fits. From
  // rest with S = 3, A = 0.5 and B = 1, U is about 1.41: 2 units to speed up and 1 to brake.
  if (S <= SAcc + SDec) {
    const Double U = std::sqrt(std::max(0.0, (B * V0 * V0 + 2 * S * A * B) / (A + B)));
    SDec = U * U / (2 * B);
    Remaining = (U - V0) / A + U / B;
  } else
    Remaining = (V - V0) / A + (V > 1e-6 ? (S - SAcc - SDec) / V : 0) + V / B;
  Double X;
  // There is still room to brake, so the speed may move towards the target speed.
  if (SDec < S) {
    if (V > V0) {
      Double Next = V0 + A * N;
      // N is cut to the steps needed to reach the target speed. From 0 to 2 at 0.5 a step, 5 steps
      // become 4 and cover 4 units; the next pass uses the remaining step at full speed.
      if (Next > V) {
        N = (V - V0) / A;
        Next = V;
      }
      Speed = Single(Next);
      X = A / 2 * N * N + V0 * N;
    } else if (V < V0) {
      Double Next = V0 - A * N;
      if (Next < V) {
        N = (V0 - V) / A;
        Next = V;
      }
      Speed = Single(Next);
      X = V0 * N - A / 2 * N * N;
    } else
      X = V * N;
  } else {
    Double Next = V0 - B * N;
    if (Next < 0) {
      N = V0 / B;
      Next = 0;
      // The walk has come to rest. With the request cleared the caller stops moving the owner, and
      // the next animation event plays the stop.
      RequestedStepKind = 0;
    }
    Speed = Single(Next);
    X = V0 * N - B / 2 * N * N;
  }
  ATime -= N / K;
  const TVector3f P = XObjectPosition(FOwner);
  TVector3f W{TargetPoint.X - P.X, 0, TargetPoint.Z - P.Z};
  const Single L = std::hypot(W.X, W.Z);
  // Why no turn for a target at the position: the heading standing in would walk up to a unit past it.
  if (L > I->TurnRadius && L > cPresetEps) {
    Single Cos, Sign;
    AngleTo(TargetPoint, Cos, Sign);
    const Single Alpha = std::acos(Cos) * 180.0f / cPresetPi;
    // Never turns further than the angle left. The closer the target is compared with the turn
    // radius, the larger the value given to AngleFor: radius 1 at distance 2 gives a factor of
    // 1.5.
    RotateBy(Sign * std::min(Alpha, AngleFor((I->TurnRadius / L + 1) * N / K)));
  }
  // Why: a distance that is not finite would write a position that is not finite.
  if (!std::isfinite(X))
    return;
  // A move as long as the rest or longer ends exactly on the target, so the owner does not
  // overshoot. The height is kept in both cases.
  if (X < L) {
    const TXCollisionInertia* CI = FOwner->CollisionInertia();
    // Inside the turn radius the owner goes straight for the target, since following its heading
    // could circle the point without reaching it.
    const bool Straight = (FOwner->CollisionInertiaEnabled && FOwner->PushedByCollision && CI && L < CI->IntersectRadius + cPresetEps) ||
                          UpdatePath || L < I->TurnRadius;
    const TVector3f H = Straight ? TVector3f{W.X / L, 0, W.Z / L} : Heading();
    FOwner->Position()->SetAffineNoNotify({P.X + H.X * Single(X), P.Y, P.Z + H.Z * Single(X)});
  } else
    FOwner->Position()->SetAffineNoNotify({TargetPoint.X, P.Y, TargetPoint.Z});
  // The animation speed that makes the steps match the distance.
  TXLODProxyActor* Proxy = FOwner->LODProxyActor();
  const Integer Span = Proxy->EndFrame() - Proxy->StartFrame();
  const Double Orig = OriginInterval(FOwner);
  if (Span * 2 * Orig / 1000 <= Remaining)
    CorrectInterval = true;
  if (CorrectInterval && Span > 0) {
    Integer R = Proxy->EndFrame() - Proxy->CurrentFrame();
    // With half a cycle or less to go the following cycle is counted as well: 8 frames left of a
    // span of 20 become 28.
    if (R <= Span / 2)
      R += Span;
    const Double Q = Orig * R / 1000;
    if (Remaining < Q || Remaining > 1.6 * Span * Orig / 1000)
      Proxy->Speed = std::clamp(Single(Speed / std::max(I->MoveStep, cPresetEps)), I->IntervalMin, I->IntervalMax);
    else {
      Proxy->Speed = Single(Q / std::max(Remaining, 1e-6));
      CorrectInterval = false;
    }
  }
}

// Slides straight to the target at the preset's constant strafe speed, without acceleration and
// without turning the owner. It takes all the time given, so a strafe gets one pass an update.
void TXTrackPoint::PresetStrafeStep(Double& ATime)
{
  const TXTrackPointPreset& Pr = *CurrentPreset;
  const TXDateTimeManager* Clock = FOwner->GetDateTimeManager();
  const Double K = (Clock ? Clock->GetCurrentIntervalFactor() : 1.0) * 1000.0 / std::max(MoveStepInterval, 1);
  Speed = Pr.StrafeMoveStep;
  const Double M = Pr.StrafeMoveStep > cPresetEps ? MoveDistanceToEnd / Pr.StrafeMoveStep : 0;
  const Single X = Single(std::min(Double(Speed) * K * ATime, Double(MoveDistanceToEnd)));
  ATime = 0;
  const TVector3f P = XObjectPosition(FOwner);
  const Single D = XGroundDistance(P, TargetPoint);
  if (D > X && D > cPresetEps)
    FOwner->Position()->SetAffineNoNotify({P.X + (TargetPoint.X - P.X) / D * X, P.Y, P.Z + (TargetPoint.Z - P.Z) / D * X});
  else {
    // On arrival the request is cleared, and the next animation event chooses a new step.
    RequestedStepKind = 0;
    FOwner->Position()->SetAffineNoNotify({TargetPoint.X, P.Y, TargetPoint.Z});
  }
  TXLODProxyActor* Proxy = FOwner->LODProxyActor();
  // Why only for M above 0 (a strafe of some length): the speed factor divides by M.
  if (CorrectInterval && M > 0) {
    const Double O = OriginInterval(FOwner) * (Proxy->EndFrame() - Proxy->StartFrame()) / 1000;
    if (O > 0)
      Proxy->Speed = Single((std::trunc(M / (1.5 * O)) + 1) * O / M);
    // The factor is worked out once and then holds for the strafe, until CorrectInterval is set
    // again.
    CorrectInterval = false;
  }
}

// Turns the owner on the spot towards the target and takes all the time given, so its position
// does not change during the update.
void TXTrackPoint::PresetIdleTurnStep(Double& ATime)
{
  const TVector3f P = XObjectPosition(FOwner);
  const bool Turning = TurnTowardsVector({TargetPoint.X - P.X, 0, TargetPoint.Z - P.Z}, ATime);
  FOwner->OrientationChanged = true;
  FOwner->MarkTransformationChanged();
  ATime = 0;
  TXLODProxyActor* Proxy = FOwner->LODProxyActor();
  Proxy->Speed = 1.0f;
  if (Turning) {
    // While the turn goes on the animation keeps its normal speed.
    CorrectInterval = false;
    return;
  }
  Speed = 0;
  // The turn is complete; with no request left, the next animation event chooses what follows,
  // usually the walk the turn prepared.
  RequestedStepKind = 0;
  CorrectInterval = true;
  FOwner->SetFramePosition(1);
}

// track_point.cpp - the movement controller of a game object.
#include "game/objects/track_point.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/game_object.h"
#include "game/objects/wall_cell_link.h"
#include "game/players/player.h"
#include "game/terrain/terrain.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/core/base_classes.h"
#include "rtl/random.h"

namespace {

constexpr Double cTimeEpsilon = 0.00001;
constexpr Single cGravity = 9.8f;
constexpr Single cTrackPi = 3.14159265358979f;

// The group's leader when it is another live object.
TXGameObject* OtherLeader(const TXGameObject* AOwner)
{
  const TXGroup* G = AOwner ? AOwner->Group() : nullptr;
  TXGameObject* L = G ? G->Flagman() : nullptr;
  return L != AOwner ? L : nullptr;
}

} // namespace

Single XGroundDistance(const TVector3f& A, const TVector3f& B)
{
  return std::hypot(A.X - B.X, A.Z - B.Z);
}

TVector3f XObjectPosition(const TXGameObject* AObject)
{
  const TVector4f& P = AObject->Position()->AsVector();
  return {P.X, P.Y, P.Z};
}

// ---- castle wall cells

const TXHandleClass XHandleClassWallCell{"TXCastleWallCell"};

TXWallCellLink::~TXWallCellLink()
{
  // Walks a copy, since ForgetWallCell takes the watcher out of FWatchers while the loop runs.
  for (TXTrackPoint* T : std::vector<TXTrackPoint*>(FWatchers))
    T->ForgetWallCell(this);
}

TXTrackPoint::~TXTrackPoint()
{
  ReleaseWallCell();
  if (TXGroup* G = MovementMode != mmNone && FOwner ? FOwner->Group() : nullptr) {
    G->MemberMovingChanged(FOwner, false);
    MovementMode = mmNone;
  }
  RelinkWallCell(FWantWallCell, nullptr);
  RelinkWallCell(FFormationWallCell, nullptr);
}

// ARef must be one of the three cell fields. It is changed before the last test, which then sees
// whether another field still names the old cell: a cell both wanted and held in formation keeps
// its single watcher entry until the second reference goes.
void TXTrackPoint::RelinkWallCell(TXWallCellLink*& ARef, TXWallCellLink* ACell)
{
  TXWallCellLink* Old = ARef;
  if (Old == ACell)
    return;
  ARef = ACell;
  if (ACell && std::find(ACell->FWatchers.begin(), ACell->FWatchers.end(), this) == ACell->FWatchers.end())
    ACell->FWatchers.push_back(this);
  if (Old && Old != FWallCell && Old != FWantWallCell && Old != FFormationWallCell)
    std::erase(Old->FWatchers, this);
}

void TXTrackPoint::SetWallCell(TXWallCellLink* ACell)
{
  RelinkWallCell(FWallCell, ACell);
}

void TXTrackPoint::SetWantWallCell(TXWallCellLink* ACell)
{
  // Wanting a cell gives up the one stood on, and that cell must be emptied while FWallCell still
  // points to it. A nullptr wish leaves the present cell alone.
  if (FWallCell && ACell) {
    FWallCell->SetObject(nullptr);
    RelinkWallCell(FWallCell, nullptr);
  }
  RelinkWallCell(FWantWallCell, ACell);
}

void TXTrackPoint::SetFormationWallCell(TXWallCellLink* ACell)
{
  RelinkWallCell(FFormationWallCell, ACell);
}

void TXTrackPoint::ForgetWallCell(const TXWallCellLink* ACell)
{
  if (!ACell)
    return;
  if (FWallCell == ACell)
    RelinkWallCell(FWallCell, nullptr);
  if (FWantWallCell == ACell)
    RelinkWallCell(FWantWallCell, nullptr);
  if (FFormationWallCell == ACell)
    RelinkWallCell(FFormationWallCell, nullptr);
}

// Copies path, movement, arrow and script settings straight into the fields, so no state runs and
// no group is told of the new mode. The owner, the wall cells, the follow points and CarriedTime
// stay as they are; a cell could not be copied this way, as it needs its watcher entry.
void TXTrackPoint::Assign(const TXTrackPoint& ASource)
{
  Points = ASource.Points;
  ExtPoint = ASource.ExtPoint;
  ExtPointEnabled = ASource.ExtPointEnabled;
  MoveStepInterval = ASource.MoveStepInterval;
  MoveStep = ASource.MoveStep;
  TurnStepInterval = ASource.TurnStepInterval;
  TurnStep = ASource.TurnStep;
  EpsilonDistance = ASource.EpsilonDistance;
  EpsilonAngle = ASource.EpsilonAngle;
  FCurrentPointIndex = ASource.FCurrentPointIndex;
  MovementMode = ASource.MovementMode;
  DistanceToPoint = ASource.DistanceToPoint;
  OnStatePointChanged = ASource.OnStatePointChanged;
  OnStateEndPointReached = ASource.OnStateEndPointReached;
  OnStateStartPointReached = ASource.OnStateStartPointReached;
  OnStateDistanceToPoint = ASource.OnStateDistanceToPoint;
  OnStateExtPointReached = ASource.OnStateExtPointReached;
  OnStateCollectingPointReached = ASource.OnStateCollectingPointReached;
  ShowTrackPoints = ASource.ShowTrackPoints;
  AnimationNameMove = ASource.AnimationNameMove;
  AnimationNameStand = ASource.AnimationNameStand;
  UseAnimationCycles = ASource.UseAnimationCycles;
  RaycastArrow = ASource.RaycastArrow;
  OtherFlags = ASource.OtherFlags;
  TargetObject = ASource.TargetObject;
  TargetRotatingMode = ASource.TargetRotatingMode;
  RotatingTargetVector = ASource.RotatingTargetVector;
  RotatingTargetCoords = ASource.RotatingTargetCoords;
  OnStateDirectionReached = ASource.OnStateDirectionReached;
  PathTag = ASource.PathTag;
  Fly = ASource.Fly;
  ArrowStartPosition = ASource.ArrowStartPosition;
  ArrowTargetPosition = ASource.ArrowTargetPosition;
  ArrowDirection = ASource.ArrowDirection;
  ArrowAngle = ASource.ArrowAngle;
  ArrowSpeed = ASource.ArrowSpeed;
  ArrowSpeedFactor = ASource.ArrowSpeedFactor;
  ArrowScriptValue = ASource.ArrowScriptValue;
  ArrowTime = ASource.ArrowTime;
  ArrowTargetEpsilonDistance = ASource.ArrowTargetEpsilonDistance;
  OnStateArrowTargetReached = ASource.OnStateArrowTargetReached;
  FollowTheFlagmanPointIndex = ASource.FollowTheFlagmanPointIndex;
  FEndPointStateIndex = ASource.FEndPointStateIndex;
  FEndPointStateName = ASource.FEndPointStateName;
  FCollectingPointStateIndex = ASource.FCollectingPointStateIndex;
  FCollectingPointStateName = ASource.FCollectingPointStateName;
}

void TXTrackPoint::InsertPoint(Integer AIndex, const TVector3f& APosition)
{
  // An index equal to the count appends. Neither this nor DeletePoint touches FCurrentPointIndex
  // or TargetPoint, so after a change before the current point that index names another point.
  if (AIndex < 0 || AIndex > GetPointCount())
    return;
  Points.insert(Points.begin() + AIndex, {APosition, 0});
}

void TXTrackPoint::DeletePoint(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetPointCount())
    Points.erase(Points.begin() + AIndex);
}

TVector3f TXTrackPoint::GetPoint(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetPointCount() ? Points[size_t(AIndex)].Position : TVector3f{0, 0, 0};
}

Integer TXTrackPoint::FindGreenPoint(Integer AN) const
{
  for (Integer I = 0; I < GetPointCount(); ++I)
    if (Points[size_t(I)].GreenIndex > 0 && Points[size_t(I)].GreenIndex == AN)
      return I;
  return -1;
}

void TXTrackPoint::RunState(const String& AName)
{
  if (!AName.empty() && FOwner)
    FOwner->ExecuteState(AName);
}

void TXTrackPoint::SetCurrentPointIndex(Integer AIndex)
{
  if (AIndex == FCurrentPointIndex)
    return;
  // With no points the index becomes 0. The target is worked out last, after the states, so that
  // it fits whatever index or points they left behind.
  FCurrentPointIndex = std::clamp(AIndex, 0, std::max(0, GetPointCount() - 1));
  RunState(OnStatePointChanged);
  if (FCurrentPointIndex == 0)
    RunState(OnStateStartPointReached);
  UpdateTargetPoint();
}

bool TXTrackPoint::InSlot() const
{
  return FollowTheFlagmanPointIndex >= 0 && FOwner && FOwner->Group();
}

TVector3f TXTrackPoint::GetFollowPoint(Integer AIndex) const
{
  const TVector3f O = AIndex >= 0 && AIndex < Integer(FollowPoints.size()) ? FollowPoints[size_t(AIndex)] : TVector3f{0, 0, 0};
  return FOwner ? FOwner->LocalToWorldAffine(O) : O;
}

void TXTrackPoint::UpdateTargetPoint()
{
  GetCurrentTarget(TargetPoint);
}

// An enabled ext point beats the group slot, and the slot beats the path. On false ATarget is not
// written, so UpdateTargetPoint keeps the former target. In a slot without another leader the
// object aims at itself, and a slot the leader has no follow point for aims at the leader.
bool TXTrackPoint::GetCurrentTarget(TVector3f& ATarget) const
{
  if (ExtPointEnabled)
    ATarget = ExtPoint;
  else if (InSlot()) {
    if (const TXGameObject* L = OtherLeader(FOwner)) {
      const TXTrackPoint* LT = L->TrackPoint();
      ATarget = FollowTheFlagmanPointIndex < Integer(LT->FollowPoints.size()) ? LT->GetFollowPoint(FollowTheFlagmanPointIndex)
                                                                             : XObjectPosition(L);
    } else
      ATarget = XObjectPosition(FOwner);
  } else if (FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount())
    ATarget = Points[size_t(FCurrentPointIndex)].Position;
  else
    return false;
  return true;
}

TXMovementMode TXTrackPoint::GetMovementMode() const
{
  // A path whose index lies past its points counts as standing, as an empty path does with index
  // 0, though the MovementMode field keeps its value.
  if (!ExtPointEnabled && FollowTheFlagmanPointIndex < 0 && FCurrentPointIndex >= GetPointCount())
    return mmNone;
  return MovementMode;
}

// With four points, index 3 stays 3 when walking once and becomes 0 in a loop. The bounce modes
// would wrap as well, but ProgressPointMovement flips the direction at the end first, so index 3
// leads to 2.
Integer TXTrackPoint::GetNextPointIndex() const
{
  const Integer Last = GetPointCount() - 1;
  switch (GetMovementMode()) {
  case mmNone:
  case mmDoTrackOnce:
    return std::min(FCurrentPointIndex + 1, std::max(Last, 0));
  case mmDoTrackListLoop:
  case mmDoTrackListBounceForward:
    return FCurrentPointIndex + 1 > Last ? 0 : FCurrentPointIndex + 1;
  case mmDoTrackListBounceBackward:
    return FCurrentPointIndex - 1 < 0 ? std::max(Last, 0) : FCurrentPointIndex - 1;
  case mmDoTrackPosition:
    return FCurrentPointIndex;
  }
  return FCurrentPointIndex;
}

void TXTrackPoint::SetExtPointEnabled(bool AValue)
{
  ExtPointEnabled = AValue;
  UpdateTargetPoint();
}

void TXTrackPoint::SetExtPoint(const TVector3f& AValue)
{
  ExtPoint = AValue;
  UpdateTargetPoint();
}

Single TXTrackPoint::DistanceFor(Double ASeconds) const
{
  // Why guarded: a zero interval is a type that does not move, not an infinite step.
  if (MoveStepInterval <= 0)
    return 0;
  const TXDateTimeManager* Clock = FOwner ? FOwner->GetDateTimeManager() : nullptr;
  const Double Factor = Clock ? Clock->GetCurrentIntervalFactor() : 1.0;
  // The interval is in milliseconds: a MoveStep of 0.5 every 20 over 0.1 seconds gives 100 / 20 *
  // 0.5 = 2.5, before the clock's factor.
  return Single(Factor * ASeconds * 1000.0 * MoveStep / MoveStepInterval);
}

Single TXTrackPoint::AngleFor(Double ASeconds) const
{
  if (TurnStepInterval <= 0)
    return 0;
  const TXDateTimeManager* Clock = FOwner ? FOwner->GetDateTimeManager() : nullptr;
  const Double Factor = Clock ? Clock->GetCurrentIntervalFactor() : 1.0;
  return Single(Factor * ASeconds * 1000.0 * TurnStep / TurnStepInterval);
}

Single TXTrackPoint::TurnRadius() const
{
  if (MoveStepInterval <= 0 || TurnStepInterval <= 0 || TurnStep == 0)
    return 0;
  // Speed over turn rate in radians: 0.1 per 20 ms with 1.8 degrees per 20 ms gives a radius of
  // about 3.18. The clock factor would scale both rates and cancels out.
  return (MoveStep / Single(MoveStepInterval)) / ((TurnStep * cTrackPi / 180.0f) / Single(TurnStepInterval));
}

TVector3f TXTrackPoint::Heading() const
{
  if (!FOwner)
    return {1, 0, 0};
  const TVector3f D = FOwner->GetTransformedVirtualDirection();
  const Single L = std::hypot(D.X, D.Z);
  // Callers count on a level vector of length 1, so a heading that points straight up or down
  // becomes +X.
  return L > 1e-6f ? TVector3f{D.X / L, 0, D.Z / L} : TVector3f{1, 0, 0};
}

void TXTrackPoint::RotateBy(Single AAngle)
{
  if (!FOwner || AAngle == 0)
    return;
  FOwner->TurnHeading(AAngle);
  // The roll angle the owner reports follows its right vector.
  const TVector4f R = FOwner->GetRightVector();
  Single A = -std::atan2(std::sqrt(R.X * R.X + R.Z * R.Z), R.Y) * 180.0f / cTrackPi;
  if (R.X < 0)
    A = R.Y >= 0 ? -180 - A : 180 - A;
  FOwner->StoreRollAngle(A);
}

void TXTrackPoint::AngleTo(const TVector3f& ATarget, Single& ACos, Single& ASign) const
{
  const TVector3f H = Heading();
  const TVector3f P = XObjectPosition(FOwner);
  TVector3f T{ATarget.X - P.X, 0, ATarget.Z - P.Z};
  // A target underfoot counts as dead ahead, which also keeps L from being 0.
  if (std::fabs(T.X) < 0.00001f && std::fabs(T.Z) < 0.00001f)
    T = H;
  const Single L = std::hypot(T.X, T.Z);
  ACos = std::clamp((H.X * T.X + H.Z * T.Z) / L, -1.0f, 1.0f);
  // The y of (target x heading).
  ASign = T.Z * H.X - T.X * H.Z > 0 ? 1.0f : -1.0f;
}

Single TXTrackPoint::TargetCrossY() const
{
  const TVector3f H = Heading();
  const TVector3f P = XObjectPosition(FOwner);
  const Single X = TargetPoint.X - P.X, Z = TargetPoint.Z - P.Z;
  if (std::fabs(X) < 0.00001f && std::fabs(Z) < 0.00001f)
    return 0;
  return Z * H.X - X * H.Z;
}

void TXTrackPoint::StepForward(Double& ATime)
{
  const Single A = DistanceFor(ATime);
  const TVector3f P = XObjectPosition(FOwner);
  const Single B = XGroundDistance(P, TargetPoint);
  // The step goes along the heading, not at the target, so TurnForStep has to come first. A reach
  // of 0 uses up the time, which lets the caller's loop end.
  if (B >= A || A <= 0) {
    const TVector3f H = Heading();
    FOwner->Position()->SetAffineNoNotify({P.X + H.X * A, P.Y, P.Z + H.Z * A});
    ATime = 0;
    return;
  }
  ATime = (1.0 - B / A) * ATime;
  // The height comes from the owner's placement when it is told of the move.
  FOwner->Position()->SetAffineNoNotify({TargetPoint.X, 0, TargetPoint.Z});
}

void TXTrackPoint::TurnForStep(Double ATime)
{
  Single Cos, Sign;
  AngleTo(TargetPoint, Cos, Sign);
  const Single R = TurnRadius();
  const TVector3f H = Heading();
  const TVector3f P = XObjectPosition(FOwner);
  // Offset to the centres of the two turning circles, one on each side. A target inside one cannot
  // be reached by walking the curve: heading +X with R 3, the centres lie at Z 3 and -3, and a
  // target at Z 4 is 1 from the first, so the object faces it at once.
  const TVector3f Side{-H.Z * R, 0, H.X * R};
  const Single Dl = XGroundDistance(TargetPoint, {P.X + Side.X, 0, P.Z + Side.Z}) - EpsilonDistance;
  const Single Dr = XGroundDistance(TargetPoint, {P.X - Side.X, 0, P.Z - Side.Z}) - EpsilonDistance;
  const Single Alpha = std::acos(Cos) * 180.0f / cTrackPi;
  if (Dl < R || Dr < R || Cos >= EpsilonAngle)
    RotateBy(Sign * Alpha);
  else {
    // Turning at the turn rate while stepping on: the object walks its turning circle.
    RotateBy(Sign * std::min(AngleFor(ATime), Alpha));
  }
}

bool TXTrackPoint::TurnTowardsVector(const TVector3f& ADirection, Double ATime)
{
  const TVector3f P = XObjectPosition(FOwner);
  Single Cos, Sign;
  AngleTo({P.X + ADirection.X, P.Y, P.Z + ADirection.Z}, Cos, Sign);
  const Single Alpha = std::acos(Cos) * 180.0f / cTrackPi;
  const Single Turn = AngleFor(ATime);
  if (Turn < Alpha) {
    RotateBy(Sign * Turn);
    return true;
  }
  RotateBy(Sign * Alpha);
  return false;
}

// StepForward places the object without notice, so however many steps a frame took, the owner is
// told of the move once, here.
void TXTrackPoint::FinishStep(bool AMoved)
{
  // A push by collision inertia moved the object without notice: the step reports it now.
  if ((AMoved || FOwner->PushedByCollision || FOwner->MovedWithoutNotice) && !FOwner->Destroying()) {
    if (FOwner->CollisionInertiaEnabled && FOwner->CollisionInertia())
      FOwner->CollisionInertia()->ClearPushed();
    FOwner->MovedWithoutNotice = false;
    FOwner->TrackPointMoved();
  }
}

void TXTrackPoint::ProgressMovement(Double ADeltaTime)
{
  if (!FOwner)
    return;
  if (InSlot())
    ProgressGroupSlot(ADeltaTime);
  else if (PresetWalks())
    ProgressPresetMovement(ADeltaTime);
  else
    ProgressPointMovement(ADeltaTime);
}

void TXTrackPoint::ProgressPointMovement(Double ADeltaTime)
{
  // Time left when a state stopped the walk is carried into the next frame, so the object does not
  // lose ground at each scripted point.
  Double T = ADeltaTime + CarriedTime;
  CarriedTime = 0;
  bool Stop = false, Moved = false;
  // Why bounded: states run on point events may keep the walk going forever with zero distances.
  Integer Passes = 0;
  while (GetMovementMode() != mmNone && T > cTimeEpsilon && !Stop && !FOwner->Destroying() &&
         ((FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount()) || ExtPointEnabled) && ++Passes < 10000) {
    Moved = true;
    const Single D0 = XGroundDistance(XObjectPosition(FOwner), TargetPoint);
    TurnForStep(T);
    StepForward(T);
    const Single D1 = XGroundDistance(XObjectPosition(FOwner), TargetPoint);
    // Fires on the step that crosses from outside DistanceToPoint to inside, and then only for the
    // last point or one with a GreenIndex above 0.
    if (D0 > DistanceToPoint && DistanceToPoint >= D1 && !ExtPointEnabled && !OnStateDistanceToPoint.empty()) {
      const TVector3f P = XObjectPosition(FOwner);
      const Integer Last = GetPointCount() - 1;
      if ((FCurrentPointIndex == Last && XGroundDistance(P, Points[size_t(Last)].Position) < DistanceToPoint) ||
          (Points[size_t(FCurrentPointIndex)].GreenIndex > 0 && XGroundDistance(P, TargetPoint) < DistanceToPoint))
        RunState(OnStateDistanceToPoint);
    }
    if (D1 > EpsilonDistance)
      continue;
    if (ExtPointEnabled) {
      SetExtPointEnabled(false);
      if (!OnStateExtPointReached.empty()) {
        RunState(OnStateExtPointReached);
        Stop = true;
      }
      continue;
    }
    // Already at its point when the step began, the object is holding position. Steps of no length
    // use no time, so without this the loop would run to its pass limit and the time would pile up
    // in CarriedTime.
    if (D0 <= EpsilonDistance && MovementMode == mmDoTrackPosition) {
      T = 0;
      break;
    }
    const Integer Last = GetPointCount() - 1;
    // Read now because the states and the index change below can make the index name another
    // point, while the group is still to hear of this one.
    const Integer Green = Points[size_t(FCurrentPointIndex)].GreenIndex;
    if (Green != 0 && !OnStateCollectingPointReached.empty()) {
      RunStateIndex(GetCollectingPointStateIndex());
      Stop = true;
    }
    if (MovementMode == mmDoTrackOnce && FCurrentPointIndex == Last) {
      SetMovementMode(mmNone);
      RunStateIndex(GetEndPointStateIndex());
    } else if (MovementMode == mmDoTrackListBounceForward && FCurrentPointIndex == Last)
      SetMovementMode(mmDoTrackListBounceBackward);
    else if (MovementMode == mmDoTrackListBounceBackward && FCurrentPointIndex == 0)
      SetMovementMode(mmDoTrackListBounceForward);
    SetCurrentPointIndex(GetNextPointIndex());
    if (TXGroup* G = Green != 0 && !FOwner->Destroying() ? FOwner->Group() : nullptr)
      G->MemberReachedCollectingPoint(FOwner, Green);
    if (TXGroup* G = !FOwner->Destroying() ? FOwner->Group() : nullptr)
      G->RecordMemberTrackPointMove(FOwner);
  }
  FinishStep(Moved);
  CarriedTime = T;
}

void TXTrackPoint::ProgressGroupSlot(Double ADeltaTime)
{
  // The slot moves with the leader, so the target is taken afresh each frame; unlike on a path,
  // time left over is not carried on.
  UpdateTargetPoint();
  Double T = ADeltaTime;
  Single D = XGroundDistance(XObjectPosition(FOwner), TargetPoint);
  // Starting takes more than twice the EpsilonDistance at which following ends, so a follower does
  // not start and stop over small moves of the leader.
  if (MovementMode == mmNone && FollowAutoMovement && D > 2 * EpsilonDistance && !OnStateFollowStart.empty()) {
    FollowStarted = true;
    RunState(OnStateFollowStart);
  }
  bool Stop = false, Moved = false;
  Integer Passes = 0;
  while (MovementMode != mmNone && T > cTimeEpsilon && !Stop && !FOwner->Destroying() && ++Passes < 10000) {
    FollowStarted = false;
    // Why guarded: a range of 0 would divide by zero; the follower then keeps its top speed.
    const Single Q = FollowMoveMaxRange > 0 ? (D / FollowMoveMaxRange) * (D / FollowMoveMaxRange) : FollowMaxMoveStep;
    SetMoveStep(std::clamp(Q, std::min(FollowMinMoveStep, FollowMaxMoveStep), std::max(FollowMinMoveStep, FollowMaxMoveStep)));
    TurnStep = std::clamp(Q, std::min(FollowMinTurnStep, FollowMaxTurnStep), std::max(FollowMinTurnStep, FollowMaxTurnStep));
    Moved = true;
    TurnForStep(T);
    StepForward(T);
    D = XGroundDistance(XObjectPosition(FOwner), TargetPoint);
    if (D > EpsilonDistance) {
      // A step that cannot move (no move step) waits for the next frame.
      if (DistanceFor(1.0) <= 0)
        break;
      continue;
    }
    if (ExtPointEnabled) {
      SetExtPointEnabled(false);
      RunState(OnStateExtPointReached);
      continue;
    }
    const TXGameObject* L = OtherLeader(FOwner);
    // In place while the leader walks on, the follower keeps its mode and only ends this frame;
    // the mode is cleared when the leader stands or is missing.
    if (!L || L->TrackPoint()->GetMovementMode() == mmNone) {
      SetMovementMode(mmNone);
      RunState(OnStateEndPointReached);
    }
    Stop = true;
  }
  FinishStep(Moved);
}

void TXTrackPoint::ProgressRotation(Double ADeltaTime)
{
  if (!FOwner || TargetRotatingMode == 0)
    return;
  const TVector3f P = XObjectPosition(FOwner);
  TVector3f D;
  if (TargetRotatingMode == 1) {
    // Resolved on each call because the target may be gone by now; then the heading itself is the
    // goal, so the turn ends and the mode is reset.
    auto* Target = TargetObject ? static_cast<TXGameObject*>(XHandles().Resolve(TargetObject, &XHandleClassGameObject)) : nullptr;
    const TVector3f Q = Target ? XObjectPosition(Target) : TVector3f{P.X + Heading().X, P.Y, P.Z + Heading().Z};
    D = {Q.X - P.X, 0, Q.Z - P.Z};
  } else if (TargetRotatingMode == 2)
    D = {RotatingTargetCoords.X - P.X, 0, RotatingTargetCoords.Z - P.Z};
  else
    D = {RotatingTargetVector.X, 0, RotatingTargetVector.Z};
  const bool Turning = TurnTowardsVector(D, ADeltaTime);
  FOwner->OrientationChanged = true;
  FOwner->MarkTransformationChanged();
  if (Turning && TurnStep >= 1e-5f) {
    if (!AnimationNameMove.empty()) {
      CorrectInterval = false;
      FOwner->LODProxyActor()->Speed = 1.0f;
    }
    return;
  }
  // Cleared before the state runs, so that the state can order a new rotation.
  SetTargetRotatingMode(0);
  RunState(OnStateDirectionReached);
}

void TXTrackPoint::ProgressFly(Double ADeltaTime)
{
  if (!FOwner || !Fly)
    return;
  const TXDateTimeManager* Clock = FOwner->GetDateTimeManager();
  const Double Factor = Clock ? Clock->GetCurrentIntervalFactor() : 1.0;
  // ArrowTime can start below 0, which holds the shot back until it passes 0.
  ArrowTime += Single(Factor * ADeltaTime) * ArrowSpeedFactor;
  if (ArrowTime <= 0)
    return;
  const Single A = ArrowAngle * cTrackPi / 180.0f;
  // The level part of the speed: 20 at 60 degrees gives 10, so a target 50 away is reached in 5
  // seconds.
  const Single H = std::cos(A) * ArrowSpeed;
  // Why guarded: a shot without horizontal speed would fly for ever (a division by zero); it lands
  // at once instead.
  const Single Duration = H > 1e-5f ? XGroundDistance(ArrowStartPosition, ArrowTargetPosition) / H : 0.0f;
  if (Duration >= ArrowTime && H > 1e-5f) {
    const Single Tau = ArrowTime;
    // Height is start plus climb less fall: in that shot after 1 second, 17.32 - 4.9 = 12.42 above
    // the start. X and Z of ArrowDirection must have length 1 together, or the shot is not at the
    // target when Duration runs out.
    const TVector3f N{ArrowStartPosition.X + H * Tau * ArrowDirection.X,
                      ArrowStartPosition.Y + std::sin(A) * ArrowSpeed * Tau - cGravity * Tau * Tau / 2,
                      ArrowStartPosition.Z + H * Tau * ArrowDirection.Z};
    if (!std::isfinite(N.X) || !std::isfinite(N.Y) || !std::isfinite(N.Z))
      return;
    FOwner->Position()->SetAffineNoNotify(N);
    if (AutoChangeDirection) {
      // The slope of the path, climb rate over level speed: (17.32 - 9.8) / 10 = 0.75 at 1 second.
      // X and Z are left alone because the next position is computed from them.
      ArrowDirection.Y = (std::sin(A) * ArrowSpeed - Tau * cGravity) / H;
      FOwner->Direction()->SetVector4NoNotify({ArrowDirection.X, ArrowDirection.Y, ArrowDirection.Z, 0});
    }
    FOwner->ApplyPositionFollowUps();
    FOwner->OrientationChanged = true;
    FOwner->TrackPointMoved();
    return;
  }
  // Cleared before the state at the end, which can then launch the object again.
  Fly = false;
  ArrowTime = Duration;
  Single Y = ArrowTargetPosition.Y;
  if (RaycastArrow)
    if (const TXTerrain* Terrain = FOwner->Player() ? FOwner->Player()->GetTerrain() : nullptr)
      Y = Terrain->GetHeightAt(ArrowTargetPosition.X, -ArrowTargetPosition.Z);
  FOwner->Position()->SetAffineNoNotify({ArrowTargetPosition.X, Y, ArrowTargetPosition.Z});
  ArrowDirection.Y -= Single(Random()) + 0.1f;
  const Single L = std::sqrt(ArrowDirection.X * ArrowDirection.X + ArrowDirection.Y * ArrowDirection.Y +
                             ArrowDirection.Z * ArrowDirection.Z);
  if (L > 1e-6f)
    ArrowDirection = {ArrowDirection.X / L, ArrowDirection.Y / L, ArrowDirection.Z / L};
  FOwner->Direction()->SetVector4NoNotify({ArrowDirection.X, ArrowDirection.Y, ArrowDirection.Z, 0});
  FOwner->ApplyPositionFollowUps();
  FOwner->OrientationChanged = true;
  FOwner->TrackPointMoved();
  RunState(OnStateArrowTargetReached);
}

void TXTrackPoint::SlideTargetAlongWall(const TVector3f& AP0, const TVector3f& AP1, const TVector3f& AN, const TVector3f& AHit)
{
  if (GetMovementMode() == mmNone || std::fabs(AN.Y) > 0.34f)
    return;
  const Single MX = AP1.X - AP0.X, MZ = AP1.Z - AP0.Z;
  if (MX * MX + MZ * MZ < 1e-5f)
    return;
  // Positive means the target lies on the open side of the wall, seen from AP0, so the way to it
  // leads off and no slide is needed.
  if ((TargetPoint.X - AP0.X) * AN.X + (TargetPoint.Z - AP0.Z) * AN.Z > 0)
    return;
  // K is the part of the move beyond the hit: a move of 5 that hits after 3 gives 2, and the
  // target shifts 2 along the normal. The path points stay as they are, so the next
  // UpdateTargetPoint undoes the shift.
  const Single K = std::hypot(MX, MZ) - std::hypot(AHit.X - AP0.X, AHit.Z - AP0.Z);
  TargetPoint.X += AN.X * K;
  TargetPoint.Z += AN.Z * K;
}

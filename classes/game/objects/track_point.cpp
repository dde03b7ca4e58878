// track_point.cpp - the movement controller of a game object.
#include "game/objects/track_point.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/game_object.h"
#include "qvrbase/core/base_classes.h"

namespace {

constexpr Double cTimeEpsilon = 1e-6;
constexpr Single cTrackPi = 3.14159265358979f;

Single GroundDistance(const TVector3f& A, const TVector3f& B)
{
  return std::hypot(A.X - B.X, A.Z - B.Z);
}

TVector3f PositionOf(const TXGameObject* AObject)
{
  const TVector4f& P = AObject->Position()->AsVector();
  return {P.X, P.Y, P.Z};
}

} // namespace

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
}

void TXTrackPoint::InsertPoint(Integer AIndex, const TVector3f& APosition)
{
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
  FCurrentPointIndex = std::clamp(AIndex, 0, std::max(0, GetPointCount() - 1));
  RunState(OnStatePointChanged);
  if (FCurrentPointIndex == 0)
    RunState(OnStateStartPointReached);
  UpdateTargetPoint();
}

void TXTrackPoint::UpdateTargetPoint()
{
  if (ExtPointEnabled)
    TargetPoint = ExtPoint;
  else if (FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount())
    TargetPoint = Points[size_t(FCurrentPointIndex)].Position;
}

TXMovementMode TXTrackPoint::GetMovementMode() const
{
  if (!ExtPointEnabled && FCurrentPointIndex >= GetPointCount())
    return mmNone;
  return MovementMode;
}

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
  return (MoveStep / Single(MoveStepInterval)) / ((TurnStep * cTrackPi / 180.0f) / Single(TurnStepInterval));
}

TVector3f TXTrackPoint::Heading() const
{
  if (!FOwner)
    return {1, 0, 0};
  const TVector3f D = FOwner->GetTransformedVirtualDirection();
  const Single L = std::hypot(D.X, D.Z);
  return L > 1e-6f ? TVector3f{D.X / L, 0, D.Z / L} : TVector3f{1, 0, 0};
}

void TXTrackPoint::RotateBy(Single AAngle)
{
  if (FOwner && AAngle != 0)
    FOwner->TurnHeading(AAngle);
}

void TXTrackPoint::AngleTo(const TVector3f& ATarget, Single& ACos, Single& ASign) const
{
  const TVector3f H = Heading();
  const TVector3f P = PositionOf(FOwner);
  TVector3f T{ATarget.X - P.X, 0, ATarget.Z - P.Z};
  if (std::fabs(T.X) < 0.00001f && std::fabs(T.Z) < 0.00001f)
    T = H;
  const Single L = std::hypot(T.X, T.Z);
  ACos = std::clamp((H.X * T.X + H.Z * T.Z) / L, -1.0f, 1.0f);
  // The y of (target x heading).
  ASign = T.Z * H.X - T.X * H.Z > 0 ? 1.0f : -1.0f;
}

void TXTrackPoint::StepForward(Double& ATime)
{
  const Single A = DistanceFor(ATime);
  const TVector3f P = PositionOf(FOwner);
  const Single B = GroundDistance(P, TargetPoint);
  if (B >= A || A <= 0) {
    const TVector3f H = Heading();
    FOwner->Position()->SetAffineNoNotify({P.X + H.X * A, P.Y, P.Z + H.Z * A});
    ATime = 0;
    return;
  }
  ATime = (1.0 - B / A) * ATime;
  FOwner->Position()->SetAffineNoNotify({TargetPoint.X, P.Y, TargetPoint.Z});
}

void TXTrackPoint::ProgressMovement(Double ADeltaTime)
{
  if (!FOwner)
    return;
  Double T = ADeltaTime + CarriedTime;
  CarriedTime = 0;
  bool Stop = false, Moved = false;
  // Why bounded: states run on point events may keep the walk going forever with zero distances.
  Integer Passes = 0;
  while (GetMovementMode() != mmNone && T > cTimeEpsilon && !Stop && !FOwner->Destroying() &&
         ((FCurrentPointIndex >= 0 && FCurrentPointIndex < GetPointCount()) || ExtPointEnabled) && ++Passes < 10000) {
    Moved = true;
    UpdateTargetPoint();
    const Single D0 = GroundDistance(PositionOf(FOwner), TargetPoint);
    Single Cos, Sign;
    AngleTo(TargetPoint, Cos, Sign);
    const Single R = TurnRadius();
    const TVector3f H = Heading();
    const TVector3f P = PositionOf(FOwner);
    const TVector3f Side{-H.Z * R, 0, H.X * R};
    const Single Dl = GroundDistance(TargetPoint, {P.X + Side.X, 0, P.Z + Side.Z}) - EpsilonDistance;
    const Single Dr = GroundDistance(TargetPoint, {P.X - Side.X, 0, P.Z - Side.Z}) - EpsilonDistance;
    const Single Alpha = std::acos(Cos) * 180.0f / cTrackPi;
    if (Dl < R || Dr < R || Cos >= EpsilonAngle)
      RotateBy(Sign * Alpha);
    else {
      // Turning at the turn rate while stepping on: the object walks its turning circle.
      RotateBy(Sign * std::min(AngleFor(T), Alpha));
    }
    StepForward(T);
    const Single D1 = GroundDistance(PositionOf(FOwner), TargetPoint);
    if (D0 > DistanceToPoint && DistanceToPoint >= D1 && !ExtPointEnabled && !OnStateDistanceToPoint.empty())
      RunState(OnStateDistanceToPoint);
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
    if (D0 <= EpsilonDistance && MovementMode == mmDoTrackPosition) {
      T = 0;
      break;
    }
    const Integer Last = GetPointCount() - 1;
    const Integer Green = Points[size_t(FCurrentPointIndex)].GreenIndex;
    if (Green != 0 && !OnStateCollectingPointReached.empty()) {
      RunState(OnStateCollectingPointReached);
      Stop = true;
    }
    if (MovementMode == mmDoTrackOnce && FCurrentPointIndex == Last) {
      SetMovementMode(mmNone);
      RunState(OnStateEndPointReached);
      break;
    }
    if (MovementMode == mmDoTrackListBounceForward && FCurrentPointIndex == Last)
      SetMovementMode(mmDoTrackListBounceBackward);
    else if (MovementMode == mmDoTrackListBounceBackward && FCurrentPointIndex == 0)
      SetMovementMode(mmDoTrackListBounceForward);
    SetCurrentPointIndex(GetNextPointIndex());
  }
  // A push by collision inertia moved the object without notice: the step reports it now.
  if ((Moved || FOwner->PushedByCollision) && !FOwner->Destroying()) {
    if (FOwner->CollisionInertiaEnabled && FOwner->CollisionInertia())
      FOwner->CollisionInertia()->ClearPushed();
    FOwner->TrackPointMoved();
  }
  CarriedTime = T;
}

void TXTrackPoint::ProgressRotation(Double ADeltaTime)
{
  (void)ADeltaTime;
}

void TXTrackPoint::ProgressFly(Double ADeltaTime)
{
  (void)ADeltaTime;
}

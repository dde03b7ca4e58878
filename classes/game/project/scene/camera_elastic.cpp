// camera_elastic.cpp - the elastic camera of TXCamera: the player's gliding, turning and zooming
// camera with its height profile, bounds and the polygon around the player's groups.
#include <algorithm>
#include <cmath>

#include "game/project/scene/camera_list.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_geometry.h"

namespace {

// Moves a camera smoothly by changing two vectors a little each frame: TargetPoint, the point
// looked at, and EyeOffset, the eye relative to it. Setters record wanted values and switch on
// mode flags; the two progress methods then spend the frame time through step timers and switch a
// flag off once its goal is reached. ProgressElastic keeps the eye on a height profile over the
// ground, while ProgressElasticFree treats the target as almost the eye itself and adds pitch. Map
// limits come after the movement, and last comes a polygon grown around a set of group centres,
// used when the camera is bounded and follows no object.
constexpr Single ElasticPi = 3.14159265358979f;

Single ElasticHorizontalLength(const TVector3f& AV) { return std::sqrt(AV.X * AV.X + AV.Z * AV.Z); }

// Fires when the accumulator passes the step; AConsumed is the whole steps taken from it.
bool ElasticStepTimer(Single AStep, Single ADt, Double& AAccumulator, Single& AConsumed)
{
  // A step of about zero switches the timer off: it does not fire, and AConsumed keeps the
  // caller's value.
  if (AStep <= 1e-6f)
    return false;
  AAccumulator += ADt;
  if (AAccumulator <= AStep)
    return false;
  // With a step of 10 and 25 accumulated, AConsumed is 20 and 5 stay for the next frame. It is an
  // amount of time and not a count of steps. Exactly 10 does not fire yet, because the test above
  // wants more than one step.
  AConsumed = AStep * std::trunc(static_cast<Single>(AAccumulator / AStep));
  AAccumulator -= AConsumed;
  return true;
}

// Turns AV about the Y axis by AAngle radians.
void ElasticRotateY(TVector3f& AV, Single AAngle)
{
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  // Both results need the old X and Z, so neither is written back before both are known. A quarter
  // turn takes (0,0,1) to (1,0,0).
  const Single X = C * AV.X + S * AV.Z, Z = C * AV.Z - S * AV.X;
  AV.X = X;
  AV.Z = Z;
}

// The point of segment A-B nearest to P in X-Z.
TVector3f ElasticNearestOnSegment(const TVector3f& A, const TVector3f& B, const TVector3f& P)
{
  const Single DX = B.X - A.X, DZ = B.Z - A.Z;
  const Single L = DX * DX + DZ * DZ;
  // A segment without length gives T = 0, so the answer is A. The clamp keeps the point between
  // the ends.
  const Single T = L > 0 ? std::clamp(((P.X - A.X) * DX + (P.Z - A.Z) * DZ) / L, 0.f, 1.f) : 0.f;
  return {A.X + DX * T, 0, A.Z + DZ * T};
}

// The unit direction AT of the way along the arc from AFrom to ATo (both of unit length).
TVector3f ElasticTurnToward(const TVector3f& AFrom, const TVector3f& ATo, Single AT)
{
  const Single Dot = std::clamp(Vec3Dot(AFrom, ATo), -1.f, 1.f);
  const Single Angle = std::acos(Dot);
  TVector3f R;
  // For nearly equal or nearly opposite directions the sine is close to zero and cannot be divided
  // by, so a straight blend is used.
  if (Angle < 1e-4f || std::abs(std::sin(Angle)) < 1e-4f)
    R = {AFrom.X + (ATo.X - AFrom.X) * AT, AFrom.Y + (ATo.Y - AFrom.Y) * AT, AFrom.Z + (ATo.Z - AFrom.Z) * AT};
  else {
    const Single A = std::sin((1 - AT) * Angle) / std::sin(Angle), B = std::sin(AT * Angle) / std::sin(Angle);
    R = {AFrom.X * A + ATo.X * B, AFrom.Y * A + ATo.Y * B, AFrom.Z * A + ATo.Z * B};
  }
  const Single L = std::sqrt(Vec3LengthSquared(R));
  // Halfway between opposite directions the blend cancels to zero; the goal itself is returned
  // then, so the result still has a length.
  return L > 1e-6f ? TVector3f{R.X / L, R.Y / L, R.Z / L} : ATo;
}

Single ElasticDistanceXZ(const TVector3f& A, const TVector3f& B) { return std::hypot(A.X - B.X, A.Z - B.Z); }

Single ElasticRadToDeg(Single A) { return A * 180 / ElasticPi; }
Single ElasticDegToRad(Single A) { return A * ElasticPi / 180; }

// Eases AV toward AGoal by AFactor; true once they are equal (within 1e-5).
bool ElasticEaseToward(TVector3f& AV, const TVector3f& AGoal, Single AFactor)
{
  AV.X += (AGoal.X - AV.X) * AFactor;
  AV.Y += (AGoal.Y - AV.Y) * AFactor;
  AV.Z += (AGoal.Z - AV.Z) * AFactor;
  // Tested after the step, so a factor of 1 reports success in the same call. Callers use the
  // result to switch off the flag that started the easing.
  return std::abs(AGoal.X - AV.X) <= 1e-5f && std::abs(AGoal.Y - AV.Y) <= 1e-5f && std::abs(AGoal.Z - AV.Z) <= 1e-5f;
}

} // namespace

void TXCamera::SetAllowElasticMode(bool AValue)
{
  if (AValue == FAllowElasticMode)
    return;
  // The wanted offset starts from where the eye is now, so that a later easing has no old goal to
  // run to.
  WantedEyeOffset = Position()->GetAsAffineVector();
  FAllowElasticMode = AValue;
  if (AValue) {
    ResyncElastic();
    ExcludeElastic(emTargetObjRotate);
    // Looks like a no-op, but the conversion to the free form is skipped while elastic mode is
    // off. A free rotation mode chosen earlier takes effect here, which is why FAllowElasticMode
    // is set first.
    SetFreeRotationMode(FFreeRotationMode);
  }
}

void TXCamera::ResyncElastic()
{
  ModeDriven = false;
  CurrentTargetOffset = CurrentCameraOffset = 0;
  // The zoom goal becomes the present horizontal distance.
  FElasticCameraDist = ElasticHorizontalLength(Position()->GetAsAffineVector());
}

// Starting from rest takes the wanted direction at once with speed 0. Starting again while slowing
// down keeps speed and direction, so the motion picks up without a jerk. A start while already
// moving, or a stop while already stopping, changes nothing.
void TXCamera::SetElasticMoveMode(bool AValue)
{
  if (AValue) {
    if (!HasElastic(emMovement)) {
      FMoveSpeed = 0;
      FMoveDirection = WantedMoveDirection;
    } else if (HasElastic(emMoveDeceleration))
      ExcludeElastic(emMoveDeceleration);
    else
      return;
    IncludeElastic(emMovement);
    // With no acceleration step the timer would not fire and the speed would stay at 0, so full
    // speed is set directly.
    if (Elastic.StepTimeMoveAccel < 1e-6f)
      FMoveSpeed = Elastic.MoveVelocity;
    else
      IncludeElastic(emMoveAcceleration);
    CurrentTargetOffset = Elastic.TargetOffset;
    CurrentCameraOffset = Elastic.CameraOffset;
  } else if (HasElastic(emMovement) && !HasElastic(emMoveDeceleration)) {
    ExcludeElastic(emMoveAcceleration);
    // emMovement stays on while the camera glides to rest; StepElasticMovement clears both flags
    // when the speed reaches 0.
    IncludeElastic(emMoveDeceleration);
    CurrentTargetOffset = CurrentCameraOffset = 0;
  }
}

void TXCamera::SetElasticRotateMode(bool AValue)
{
  if (AValue)
    IncludeElastic(emRotation);
  else
    ExcludeElastic(emRotation);
}

void TXCamera::SetElasticMoveDirection(const TVector3f& AValue)
{
  const Single L2 = Vec3LengthSquared(AValue);
  // A vector too short to give a direction leaves the last wanted one in force.
  if (L2 < 1e-6f)
    return;
  const Single L = std::sqrt(L2);
  WantedMoveDirection = {AValue.X / L, AValue.Y / L, AValue.Z / L};
}

void TXCamera::StepElasticMovement(Single ADt, bool AMoveTarget)
{
  Single M = 0;
  if (ElasticStepTimer(Elastic.StepTimeMoveDirection, ADt, FDirectionAccumulator, M)) {
    // Why: the direction turns toward the wanted one along the arc between them, so a direction
    // that is already the wanted one stays as it is.
    FMoveDirection = ElasticTurnToward(FMoveDirection, WantedMoveDirection, std::min(M, 1.f));
  }
  if (HasElastic(emMoveAcceleration)) {
    if (ElasticStepTimer(Elastic.StepTimeMoveAccel, ADt, FAccelAccumulator, M)) {
      // The consumed time itself is added to the speed. With MoveVelocity 25 and 10 consumed each
      // time, the speed goes 10, 20, 25, and the third step ends the acceleration.
      FMoveSpeed += M;
      if (FMoveSpeed > Elastic.MoveVelocity) {
        FMoveSpeed = Elastic.MoveVelocity;
        ExcludeElastic(emMoveAcceleration);
      }
    }
  } else if (HasElastic(emMoveDeceleration) && ElasticStepTimer(Elastic.StepTimeMoveDecel, ADt, FDecelAccumulator, M)) {
    FMoveSpeed -= M;
    if (FMoveSpeed <= 0) {
      FMoveSpeed = 0;
      ExcludeElastic(emMoveDeceleration);
      ExcludeElastic(emMovement);
    }
  }
  // AMoveTarget comes first in the condition, so while it is false no time collects in
  // FMoveAccumulator and the target does not leap when input returns. Speed and direction above go
  // on changing meanwhile.
  if (AMoveTarget && ElasticStepTimer(Elastic.StepTimeMove, ADt, FMoveAccumulator, M)) {
    const Single EyeGround = GroundHeight(TargetPoint.X + EyeOffset.X, TargetPoint.Z + EyeOffset.Z);
    const Single H = std::clamp(TargetPoint.Y + EyeOffset.Y - EyeGround, Restrict.SphereHeightMin,
                                std::max(Restrict.SphereHeightMin, Restrict.SphereHeight));
    const Single Span = Restrict.SphereHeight - Restrict.SphereHeightMin;
    // The higher the eye over the ground, the faster the move. With heights from 10 to 60 and the
    // eye at 35, W is 0.5, so half of HeightVelocityFactor is added to the speed. Equal limits
    // give no addition.
    const Single W = Span > 1e-6f ? (H - Restrict.SphereHeightMin) / Span : 0;
    const Single Step = (Elastic.HeightVelocityFactor * W + FMoveSpeed) * M * MoveFactor;
    TargetPoint.X += FMoveDirection.X * Step;
    TargetPoint.Y += FMoveDirection.Y * Step;
    TargetPoint.Z += FMoveDirection.Z * Step;
  }
}

// How far the eye must rise to be one unit above the object under it. With a top at 5, an eye at
// 4.5 needs 1.5 and an eye at 6 needs 0.
Single TXCamera::ObjectClearance(const TVector3f& AEye) const
{
  Single Top = 0;
  return RayCastObjectsTop(AEye.X, AEye.Z, Top) && AEye.Y < Top + 1 ? Top + 1 - AEye.Y : 0.f;
}

void TXCamera::ProgressElastic(bool AInput, Single ADelta)
{
  if (AInput)
    FollowElasticTarget(ADelta);
  const Single Dt = ElasticDt(ADelta);
  Single M = 0;
  bool Moved = false;
  // A followed object takes the place of the player's own movement. Moved is remembered because
  // the polygon correction at the end treats a moving camera differently.
  if (HasElastic(emMovement) && AInput && !FElasticTargetObject) {
    Moved = true;
    StepElasticMovement(Dt, true);
  }
  if (HasElastic(emRotation) && AInput && ElasticStepTimer(Elastic.StepTimeRotation, Dt, FRotationAccumulator, M))
    ElasticRotateY(EyeOffset, RotateFactor * M * Elastic.RotationVelocity);
  if (HasElastic(emDistance) && AInput &&
      ElasticStepTimer(Elastic.StepTimeCameraDistance, Dt, FDistanceAccumulator, M)) {
    const Single O = ElasticHorizontalLength(EyeOffset);
    Single D;
    if (std::abs(O - FElasticCameraDist) <= 1e-6f) {
      ExcludeElastic(emDistance);
      D = FElasticCameraDist;
    } else
      D = O + (FElasticCameraDist - O) * std::min(M, 1.f);
    if (O > 1e-6f) {
      EyeOffset.X *= D / O;
      EyeOffset.Z *= D / O;
    }
  }
  if (AInput) {
    const Single O = ElasticHorizontalLength(EyeOffset);
    // An eye straight above the target has no bearing to scale, so it is set at the least distance
    // along +Z.
    if (O < 1e-6f) {
      EyeOffset.X = 0;
      EyeOffset.Z = Restrict.SphereLengthMin;
    } else if (O < Restrict.SphereLengthMin) {
      EyeOffset.X *= Restrict.SphereLengthMin / O;
      EyeOffset.Z *= Restrict.SphereLengthMin / O;
    }
  }
  if (HasElastic(emCameraRestrict)) {
    // The max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow.
    TargetPoint.X = std::clamp(TargetPoint.X, Restrict.LeftX, std::max(Restrict.LeftX, Restrict.RightX));
    TargetPoint.Z = std::clamp(TargetPoint.Z, Restrict.ForwardY, std::max(Restrict.ForwardY, Restrict.BackwardY));
  }
  if (HasElastic(emTargetRaycast) && !ScenarioMode) {
    const Single G = GroundHeight(TargetPoint.X, TargetPoint.Z);
    const Single V = G + FHeightTarget + CurrentTargetOffset;
    // While zooming, the target sits directly at its height over the ground, without the movement
    // offset; otherwise it eases there with the timer. The minimum below holds in both cases.
    if (HasElastic(emDistance))
      TargetPoint.Y = G + FHeightTarget;
    else if (ElasticStepTimer(Elastic.StepTimeTargetRaycast, Dt, FTargetRayAccumulator, M))
      TargetPoint.Y += (V - TargetPoint.Y) * std::min(M, 1.f);
    TargetPoint.Y = std::max(TargetPoint.Y, G + Restrict.HeightTargetMin);
  }
  // Read after zoom and minimum distance, so that the profile height belongs to the distance of
  // this frame.
  const Single S = GetElasticHeight(ElasticHorizontalLength(EyeOffset));
  if (HasElastic(emCameraRaycast) && !ScenarioMode) {
    // Ground under the eye, measured from the target because EyeOffset is relative to it. With
    // ground at 12 and the target at 10, GC is 2, and a profile height of 30 puts EyeOffset.Y at
    // 32.
    const Single GC = GroundHeight(TargetPoint.X + EyeOffset.X, TargetPoint.Z + EyeOffset.Z) - TargetPoint.Y;
    const Single V = GC + S + CurrentCameraOffset;
    if (HasElastic(emDistance))
      EyeOffset.Y = GC + S;
    else if (ElasticStepTimer(Elastic.StepTimeCameraRaycast, Dt, FCameraRayAccumulator, M))
      EyeOffset.Y += (V - EyeOffset.Y) * std::min(M, 1.f);
    EyeOffset.Y = std::clamp(EyeOffset.Y, GC + Restrict.SphereHeightMin,
                             std::max(GC + Restrict.SphereHeightMin, GC + Restrict.SphereHeight));
    // Comes after the clamp, so clearing an object can lift the eye above the usual maximum.
    EyeOffset.Y += ObjectClearance({TargetPoint.X + EyeOffset.X, TargetPoint.Y + EyeOffset.Y, TargetPoint.Z + EyeOffset.Z});
  } else if (!HasElastic(emCameraRaycast) && AInput)
    EyeOffset.Y = S;
  if (!AInput || !Bounded || FElasticTargetObject)
    return;
  CorrectIntoRestrictPolygon(Moved);
}

// A moving camera is set on the nearest inside point at once, so it slides along the border. A
// resting one gets a guided move instead, which ends StepForward deeper inside.
void TXCamera::CorrectIntoRestrictPolygon(bool AMoved)
{
  const TVector3f Q = NearestPointInRestrictPolygon(TargetPoint);
  if (ElasticDistanceXZ(Q, TargetPoint) <= 1e-6f)
    return;
  if (AMoved) {
    TargetPoint.X = Q.X;
    TargetPoint.Z = Q.Z;
    return;
  }
  // A correcting move to a point StepForward inside the nearest edge.
  TVector3f In{Q.X - TargetPoint.X, 0, Q.Z - TargetPoint.Z};
  const Single L = ElasticHorizontalLength(In);
  // The vector cannot be zero here, since a distance of up to 1e-6 returned above. MoveToTargetY
  // holds a world Z.
  MoveToTargetX = Q.X + In.X / L * StepForward;
  MoveToTargetY = Q.Z + In.Z / L * StepForward;
  // The scene's target object is brought to TargetPoint before the guided move is switched on.
  if (TargetObject())
    TargetObject()->Position()->SetPoint(TargetPoint.X, TargetPoint.Y, TargetPoint.Z);
  SetMoveToTarget(true);
}

bool TXCamera::PolygonContains(const TVector3f& APoint) const
{
  // Crossings of a ray along +X with the edges.
  bool Inside = false;
  const size_t N = FRestrictPolygon.size();
  // With no points J wraps around, but the loop body does not run and the answer is false.
  for (size_t I = 0, J = N - 1; I < N; J = I++) {
    const TVector3f& A = FRestrictPolygon[I];
    const TVector3f& B = FRestrictPolygon[J];
    // An edge counts when just one of its ends lies above the point's Z. That counts a shared
    // corner once and leaves out edges of constant Z, whose division would be by zero.
    if ((A.Z > APoint.Z) != (B.Z > APoint.Z) && APoint.X < (B.X - A.X) * (APoint.Z - A.Z) / (B.Z - A.Z) + A.X)
      Inside = !Inside;
  }
  return Inside;
}

void TXCamera::RebuildRestrictPolygon(const std::vector<TVector3f>& AGroupCentres)
{
  FRestrictPolygon.clear();
  // An empty polygon means no limit: the nearest-point and clipping methods return their input
  // unchanged.
  if (AGroupCentres.empty())
    return;
  // Gift wrapping from the least X, turning from the reference direction (0, 0, 1).
  size_t Start = 0;
  for (size_t I = 1; I < AGroupCentres.size(); ++I)
    if (AGroupCentres[I].X < AGroupCentres[Start].X)
      Start = I;
  std::vector<TVector3f> Hull;
  size_t Current = Start;
  // No centre lies left of the start, so a line along +Z touches the whole set there. The walk
  // leaves the start on its +Z side, and ExpandRestrictPolygon depends on this sense of turning.
  TVector3f Reference{0, 0, 1};
  // Limits the walk to one round more than there are centres, so that it ends even if coinciding
  // points keep it from meeting the start.
  for (size_t Guard = 0; Guard <= AGroupCentres.size(); ++Guard) {
    const TVector3f& P = AGroupCentres[Current];
    Hull.push_back({P.X, 0, P.Z});
    size_t Best = Current;
    // Both values lie below anything possible, so the first candidate is taken.
    Single BestCos = -2, BestDistance = -1;
    for (size_t I = 0; I < AGroupCentres.size(); ++I) {
      if (I == Current)
        continue;
      const Single DX = AGroupCentres[I].X - P.X, DZ = AGroupCentres[I].Z - P.Z;
      const Single Distance = std::hypot(DX, DZ);
      const Single Cos = Distance > 1e-6f ? (DX * Reference.X + DZ * Reference.Z) / Distance : 0;
      if (Cos < BestCos - 1e-6f)
        continue;
      // Among centres in the same direction the farthest wins, which drops those lying in the
      // middle of an edge.
      if (Cos > BestCos + 1e-6f || Distance > BestDistance) {
        Best = I;
        BestCos = Cos;
        BestDistance = Distance;
      }
    }
    // Either there is no other centre, which leaves a hull of one point, or the walk is back at
    // its start.
    if (Best == Current || Best == Start)
      break;
    const Single DX = AGroupCentres[Best].X - P.X, DZ = AGroupCentres[Best].Z - P.Z;
    const Single L = std::hypot(DX, DZ);
    Reference = L > 1e-6f ? TVector3f{DX / L, 0, DZ / L} : TVector3f{1, 0, 0};
    Current = Best;
  }
  ExpandRestrictPolygon(Hull);
}

void TXCamera::ExpandRestrictPolygon(const std::vector<TVector3f>& AHull)
{
  const Single R = DistToGroups;
  FRestrictPolygon.clear();
  // One group gives a square with sides of twice DistToGroups around it.
  if (AHull.size() == 1) {
    const TVector3f& P = AHull[0];
    FRestrictPolygon = {{P.X - R, 0, P.Z - R}, {P.X + R, 0, P.Z - R}, {P.X + R, 0, P.Z + R}, {P.X - R, 0, P.Z + R}};
    return;
  }
  if (AHull.size() == 2) {
    const TVector3f &A = AHull[0], &B = AHull[1];
    const Single L = std::max(ElasticDistanceXZ(A, B), 1e-6f);
    const TVector3f Along{(B.X - A.X) / L, 0, (B.Z - A.Z) / L};
    const TVector3f Across{-Along.Z, 0, Along.X};
    const TVector3f Mid{(A.X + B.X) / 2, 0, (A.Z + B.Z) / 2};
    // Two groups give a rectangle along the line between them. For (0,0) and (10,0) with R = 5 it
    // reaches from -5 to 15 in X and from -5 to 5 in Z.
    const Single HalfLength = L / 2 + R;
    for (const auto& [SA, SC] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
      FRestrictPolygon.push_back({Mid.X + Along.X * HalfLength * SA + Across.X * R * SC, 0,
                                  Mid.Z + Along.Z * HalfLength * SA + Across.Z * R * SC});
    return;
  }
  // Each edge moved outward; consecutive moved edges meet at the new corners, a sharp turn is cut.
  const size_t N = AHull.size();
  struct TEdge { TVector3f A, B, Dir; };
  std::vector<TEdge> Edges;
  for (size_t I = 0; I < N; ++I) {
    const TVector3f &A = AHull[I], &B = AHull[(I + 1) % N];
    const Single L = std::max(ElasticDistanceXZ(A, B), 1e-6f);
    const TVector3f Dir{(B.X - A.X) / L, 0, (B.Z - A.Z) / L};
    TVector3f Out = Dir;
    // For an edge along +Z this gives -X, which is outside in the order RebuildRestrictPolygon
    // walks the hull. A hull in the other order would be shrunk.
    ElasticRotateY(Out, -ElasticPi / 2);
    Edges.push_back({{A.X + Out.X * R, 0, A.Z + Out.Z * R}, {B.X + Out.X * R, 0, B.Z + Out.Z * R}, Dir});
  }
  for (size_t I = 0; I < N; ++I) {
    const TEdge& E1 = Edges[I];
    const TEdge& E2 = Edges[(I + 1) % N];
    const TVector3f& Vertex = AHull[(I + 1) % N];
    // Turns of less than 90 degrees keep their corner where the two moved edges meet; if they do
    // not meet, the end of the first serves.
    if (E1.Dir.X * E2.Dir.X + E1.Dir.Z * E2.Dir.Z > 0) {
      Single X, Z;
      if (LineIntersect2D(X, Z, E1.A.X, E1.A.Z, E1.B.X, E1.B.Z, E2.A.X, E2.A.Z, E2.B.X, E2.B.Z))
        FRestrictPolygon.push_back({X, 0, Z});
      else
        FRestrictPolygon.push_back(E1.B);
      continue;
    }
    // The cut: a line across the bisector at DistToGroups from the vertex.
    TVector3f Bisector{E1.Dir.X - E2.Dir.X, 0, E1.Dir.Z - E2.Dir.Z};
    const Single BL = ElasticHorizontalLength(Bisector);
    // The directions differ by at least 1.41 here when both have unit length, so this branch is
    // for edges with next to no length.
    if (BL < 1e-6f) {
      FRestrictPolygon.push_back(E1.B);
      FRestrictPolygon.push_back(E2.A);
      continue;
    }
    Bisector = {Bisector.X / BL, 0, Bisector.Z / BL};
    // With hull corners (0,0), (0,10), (10,10), (10,0) and R = 5, the corner at (0,10) has C at
    // about (-3.5, 13.5). The cut meets the moved edges at about (-5, 12.1) and (-2.1, 15) instead
    // of running out to (-5, 15).
    const TVector3f C{Vertex.X + Bisector.X * R, 0, Vertex.Z + Bisector.Z * R};
    const TVector3f CutEnd{C.X - Bisector.Z, 0, C.Z + Bisector.X};
    // The first edge comes first, so that the two new points follow the order of the polygon.
    for (const TEdge* E : {&E1, &E2}) {
      Single X, Z;
      if (LineIntersect2D(X, Z, E->A.X, E->A.Z, E->B.X, E->B.Z, C.X, C.Z, CutEnd.X, CutEnd.Z))
        FRestrictPolygon.push_back({X, 0, Z});
    }
  }
}

// The sign of the shoelace area tells the order of the corners. It is needed because both orders
// occur: the shapes for one and two groups give 1, while one grown from a larger hull gives -1.
Single TXCamera::PolygonWinding() const
{
  Double Area = 0;
  const size_t N = FRestrictPolygon.size();
  for (size_t I = 0; I < N; ++I) {
    const TVector3f& A = FRestrictPolygon[I];
    const TVector3f& B = FRestrictPolygon[(I + 1) % N];
    Area += Double(A.X) * B.Z - Double(B.X) * A.Z;
  }
  return Area < 0 ? -1.f : 1.f;
}

TVector3f TXCamera::NearestPointInRestrictPolygon(const TVector3f& APoint) const
{
  if (FRestrictPolygon.empty() || PolygonContains(APoint))
    return APoint;
  TVector3f Best = APoint;
  size_t Edge = 0;
  Single BestDistance = -1;
  const size_t N = FRestrictPolygon.size();
  for (size_t I = 0; I < N; ++I) {
    const TVector3f Q = ElasticNearestOnSegment(FRestrictPolygon[I], FRestrictPolygon[(I + 1) % N], APoint);
    const Single D = ElasticDistanceXZ(Q, APoint);
    // On a tie the earlier edge is kept. The edge index matters as well as the point, because the
    // inward shift depends on it.
    if (BestDistance < 0 || D < BestDistance) {
      Best = Q;
      Edge = I;
      BestDistance = D;
    }
  }
  // Inward, perpendicular to the nearest edge: its direction turned toward the polygon's inside.
  const TVector3f &A = FRestrictPolygon[Edge], &B = FRestrictPolygon[(Edge + 1) % N];
  const Single L = ElasticDistanceXZ(A, B);
  if (L > 1e-9f) {
    const Single W = PolygonWinding();
    // Steps off the edge to the inside, since on the border itself PolygonContains can go either
    // way. For the edge from (-1,-1) to (1,-1) with winding 1 the shift is along +Z.
    Best.X += -(B.Z - A.Z) / L * W * ShiftEpsilon;
    Best.Z += (B.X - A.X) / L * W * ShiftEpsilon;
  }
  return {Best.X, APoint.Y, Best.Z};
}

namespace {

// The point of edge A-B nearest to the segment S-E in X-Z (a crossing when they cross), and the
// distance between the two.
TVector3f ElasticEdgePointNearestSegment(const TVector3f& A, const TVector3f& B, const TVector3f& S, const TVector3f& E,
                                         Single& ADistance)
{
  Single X, Z;
  // A crossing is the closest a pair can be, so no end points need checking.
  if (SegmentIntersect2D(X, Z, S.X, S.Z, E.X, E.Z, A.X, A.Z, B.X, B.Z)) {
    ADistance = 0;
    return {X, 0, Z};
  }
  // Otherwise the closest pair has an end point of one of the two segments.
  const TVector3f Candidates[4] = {ElasticNearestOnSegment(A, B, S), ElasticNearestOnSegment(A, B, E), A, B};
  const Single Distances[4] = {ElasticDistanceXZ(Candidates[0], S), ElasticDistanceXZ(Candidates[1], E),
                               ElasticDistanceXZ(ElasticNearestOnSegment(S, E, A), A),
                               ElasticDistanceXZ(ElasticNearestOnSegment(S, E, B), B)};
  size_t Best = 0;
  for (size_t I = 1; I < 4; ++I)
    if (Distances[I] < Distances[Best])
      Best = I;
  ADistance = Distances[Best];
  return Candidates[Best];
}

} // namespace

// Shortens a move so that it ends inside or on the border; only X and Z of ATo change. A goal
// already inside, or an empty polygon, leaves it alone.
void TXCamera::ClipToRestrictPolygon(const TVector3f& AFrom, TVector3f& ATo) const
{
  if (FRestrictPolygon.empty() || PolygonContains(ATo))
    return;
  const size_t N = FRestrictPolygon.size();
  if (PolygonContains(AFrom)) {
    for (size_t I = 0; I < N; ++I) {
      const TVector3f &A = FRestrictPolygon[I], &B = FRestrictPolygon[(I + 1) % N];
      Single X, Z;
      if (SegmentIntersect2D(X, Z, AFrom.X, AFrom.Z, ATo.X, ATo.Z, A.X, A.Z, B.X, B.Z)) {
        // Moved inward, toward the start of the segment.
        const Single L = std::max(ElasticDistanceXZ(AFrom, ATo), 1e-6f);
        // Stops a little before the crossing so that the new end point is inside. L was taken
        // before ATo changes, and each line reads only its own coordinate, so the order of the two
        // does no harm.
        ATo.X = X + (AFrom.X - ATo.X) / L * ShiftEpsilon;
        ATo.Z = Z + (AFrom.Z - ATo.Z) / L * ShiftEpsilon;
        return;
      }
    }
    return;
  }
  // From outside: the point of the edge nearest to the segment.
  TVector3f Best = ATo;
  Single BestDistance = -1;
  for (size_t I = 0; I < N; ++I) {
    Single D = 0;
    const TVector3f Q = ElasticEdgePointNearestSegment(FRestrictPolygon[I], FRestrictPolygon[(I + 1) % N], AFrom, ATo, D);
    if (BestDistance < 0 || D < BestDistance) {
      Best = Q;
      BestDistance = D;
    }
  }
  ATo.X = Best.X;
  ATo.Z = Best.Z;
}

void TXCamera::TurnAroundTarget(Single ADegrees)
{
  // A guided move or mark mode has control of the camera, and a turn would work against it.
  if (FMoveToTarget || FMoveToPosition || MarkModeOn())
    return;
  const TVector3f Old = Position()->GetAsAffineVector();
  const Single Length = std::sqrt(Vec3LengthSquared(Old));
  if (Length < 1e-6f)
    return;
  const TVector3f P{Old.X / Length, Old.Y / Length, Old.Z / Length};
  TVector3f UpV = Up()->GetAsAffineVector();
  const Single UL = std::sqrt(Vec3LengthSquared(UpV));
  if (UL < 1e-6f)
    return;
  UpV = {UpV.X / UL, UpV.Y / UL, UpV.Z / UL};
  TVector3f Axis;
  Vec3Cross(UpV, P, Axis);
  const Single AL2 = Vec3LengthSquared(Axis);
  // An eye straight above or below the target has no defined side axis, so X is used.
  if (AL2 < 1e-6f)
    Axis = {1, 0, 0};
  else {
    const Single AL = std::sqrt(AL2);
    Axis = {Axis.X / AL, Axis.Y / AL, Axis.Z / AL};
  }
  // The angle between up and the eye stays 0.025 radians away from both poles, where the turn
  // would lose its axis. The eye is then rebuilt from the up vector by this pitch and the turn,
  // and scaled back to its old distance.
  const Single Pitch = std::clamp(std::acos(std::clamp(Vec3Dot(UpV, P), -1.f, 1.f)), 0.025f, 3.1165926f);
  TVector3f Q;
  Vec3RotateAroundAxis(UpV, Axis, Q, -Pitch);
  Vec3RotateAroundAxisInPlace(Q, UpV, -ADegrees * ElasticPi / 180);
  Position()->SetPoint(Q.X * Length, Q.Y * Length, Q.Z * Length);
  if (FElasticTargetObject)
    WantedEyeOffset = Position()->GetAsAffineVector();
  ResyncElastic();
}

Single TXCamera::GetElasticTargetAngle() const
{
  const Single L = std::hypot(Position()->X(), Position()->Z());
  // In radians from 0 to pi. The sign of Z is lost, so offsets mirrored in the X axis give the
  // same angle.
  return L > 1e-6f ? std::acos(std::clamp(Position()->X() / L, -1.f, 1.f)) : 0.f;
}

Single TXCamera::GetElasticTargetDistance() const { return std::hypot(Position()->X(), Position()->Z()); }

void TXCamera::SetElasticTargetAngle(Single AAngle)
{
  const Single L = ElasticHorizontalLength(WantedEyeOffset);
  TVector3f V{1, 0, 0};
  ElasticRotateY(V, AAngle);
  // Keeps the horizontal distance and takes the height from the profile. The camera does not jump:
  // the flag set next asks the follow methods to ease EyeOffset there.
  WantedEyeOffset = {V.X * L, GetElasticHeight(L), V.Z * L};
  IncludeElastic(emTargetObjRotate);
}

void TXCamera::SetElasticTargetDistance(Single ADistance)
{
  const Single L = ElasticHorizontalLength(WantedEyeOffset);
  // Keeps the present bearing; an offset without one uses +Z.
  const TVector3f V = L > 1e-6f ? TVector3f{WantedEyeOffset.X / L, 0, WantedEyeOffset.Z / L} : TVector3f{0, 0, 1};
  WantedEyeOffset = {V.X * ADistance, GetElasticHeight(ADistance), V.Z * ADistance};
  IncludeElastic(emTargetObjRotate);
}

void TXCamera::RestrictToMap(Integer AWidth, Integer AHeight)
{
  TXCameraRestrictInfo Info = Restrict;
  // The map is centred on the origin and the limits stay one unit inside its edge: 100 by 60 gives
  // X from -49 to 49 and Z from -29 to 29. The other limits are kept from the copied Restrict.
  const Single W = Single(AWidth) / 2 - 1, H = Single(AHeight) / 2 - 1;
  Info.LeftX = -W;
  Info.RightX = W;
  Info.ForwardY = -H;
  Info.BackwardY = H;
  SetRestrictInfo(Info);
}

void TXCamera::SetElasticTargetObject(TQVRBaseSceneObject* AObject)
{
  if (AObject == FElasticTargetObject)
    return;
  // A bounded camera may be refused a new object, and it then stays with the old one. Letting go
  // with null cannot be refused.
  if (AObject && Bounded && OnRefuseElasticTarget && OnRefuseElasticTarget(AObject))
    return;
  SetMoveToTarget(false);
  SetMoveToPosition(false);
  // Cancels the notification of the old object before the pointer is replaced. The new one is
  // registered just below, so each FreeNotification has its RemoveFreeNotification.
  DropElasticTarget();
  FElasticTargetObject = AObject;
  if (AObject) {
    AObject->FreeNotification(this);
    WantedEyeOffset = Position()->GetAsAffineVector();
  } else if (Bounded) {
    // Letting go of an object may leave the view outside the polygon, so the present target is
    // taken over and guided back in.
    TargetPoint = TargetPosition();
    CorrectIntoRestrictPolygon(false);
  }
}

void TXCamera::DropElasticTarget()
{
  if (FElasticTargetObject)
    FElasticTargetObject->RemoveFreeNotification(this);
  FElasticTargetObject = nullptr;
}

TQVRBaseSceneObject* TXCamera::FollowableElasticTarget()
{
  TQVRBaseSceneObject* Object = FElasticTargetObject;
  if (Object && OnElasticTargetFollowable && !OnElasticTargetFollowable(Object)) {
    DropElasticTarget();
    // Marks the distance as unknown, so that FollowElasticTargetFree does not shift the view by an
    // old difference when it follows again.
    TargetObjectDistance = -1;
    return nullptr;
  }
  return Object;
}

void TXCamera::FollowElasticTarget(Single ADelta)
{
  TQVRBaseSceneObject* Object = FollowableElasticTarget();
  if (!Object)
    return;
  // Share of the remaining way covered this frame: an ADelta of 0.02 with an IntervalTime of 100
  // gives 0.2. Without an interval the target jumps straight to the object.
  const Single C = Elastic.IntervalTime > 0 ? std::min(ADelta * 1000 / Single(Elastic.IntervalTime), 1.f) : 1.f;
  const TVector3f P = Object->Position()->GetAsAffineVector();
  TargetPoint.X += (P.X - TargetPoint.X) * C;
  TargetPoint.Z += (P.Z - TargetPoint.Z) * C;
  // In elastic mode the height is left to the ground following in ProgressElastic.
  if (!FAllowElasticMode)
    TargetPoint.Y += (P.Y - TargetPoint.Y) * C;
  if (HasElastic(emTargetObjRotate) && !FAllowElasticMode && ElasticEaseToward(EyeOffset, WantedEyeOffset, C * Elastic.RotationVelocity))
    ExcludeElastic(emTargetObjRotate);
}

// ---------------------------------------------------------------------------------------------
// Free rotation

namespace {

// The view's horizontal left for an eye offset (the view looks along -AOffset); nullopt-like
// (false) when the view is vertical.
bool FreeLeftAxis(const TVector3f& AOffset, TVector3f& AAxis)
{
  const Single L = std::hypot(AOffset.X, AOffset.Z);
  // Looking straight up or down gives no horizontal left, and callers then skip the pitch turn.
  if (L < 1e-9f)
    return false;
  AAxis = {-AOffset.Z / L, 0, AOffset.X / L};
  return true;
}

// Turns the offset about the view's horizontal left: a positive angle (radians) raises the view.
void FreePitchOffset(TVector3f& AOffset, const TVector3f& AAxis, Single AAngle)
{
  Vec3RotateAroundAxisInPlace(AOffset, AAxis, AAngle);
}

} // namespace

// Keeps the eye in place and pulls the target to 0.1 in front of it. Target (0,0,0) with offset
// (0,30,40) becomes offset (0, 0.06, 0.08) and target (0, 29.94, 39.92). From then on, moving or
// lifting the target moves the eye almost exactly alike.
void TXCamera::ToFreeRotationForm(TVector3f& ATarget, TVector3f& AOffset)
{
  const TVector3f Eye{ATarget.X + AOffset.X, ATarget.Y + AOffset.Y, ATarget.Z + AOffset.Z};
  const Single L = std::sqrt(Vec3LengthSquared(AOffset));
  // An eye on its target looks straight down.
  AOffset = L > 1e-6f ? TVector3f{AOffset.X / L * 0.1f, AOffset.Y / L * 0.1f, AOffset.Z / L * 0.1f}
                      : TVector3f{0, 0.1f, 0};
  ATarget = {Eye.X - AOffset.X, Eye.Y - AOffset.Y, Eye.Z - AOffset.Z};
}

Single TXCamera::CalcPitchAngle(const TVector3f& AOffset)
{
  const Single Horizontal = std::hypot(AOffset.X, AOffset.Z);
  if (Horizontal < 1e-9f && std::abs(AOffset.Y) < 1e-9f)
    return 0;
  // In degrees, negative when looking down: an eye at offset (0,1,1) gives -45.
  return ElasticRadToDeg(std::atan2(-AOffset.Y, Horizontal));
}

void TXCamera::UpdatePitchLimits()
{
  // The pitch limits blend from the low to the high setting, bent by a power. With HeightFactor
  // 0.5 and power 2, V is 0.25, so a minimum going from -10 to -50 is -20.
  const Single V = std::pow(std::clamp(HeightFactor, 0.f, 1.f), FreeRotation.AngleLerpPower);
  MinAngle = FreeRotation.MinHeightMinAngle + (FreeRotation.MaxHeightMinAngle - FreeRotation.MinHeightMinAngle) * V;
  MaxAngle = FreeRotation.MinHeightMaxAngle + (FreeRotation.MaxHeightMaxAngle - FreeRotation.MinHeightMaxAngle) * V;
}

// Expects PitchAngle to belong to AOffset already. A pitch of 15 against a maximum of 10 turns the
// offset back by 5 degrees; without a left axis only the stored number is corrected.
void TXCamera::ClampPitch(TVector3f& AOffset)
{
  TVector3f Axis;
  const bool HasAxis = FreeLeftAxis(AOffset, Axis);
  if (PitchAngle > MaxAngle) {
    if (HasAxis)
      FreePitchOffset(AOffset, Axis, -ElasticDegToRad(PitchAngle - MaxAngle));
    PitchAngle = MaxAngle;
  } else if (PitchAngle < MinAngle) {
    if (HasAxis)
      FreePitchOffset(AOffset, Axis, ElasticDegToRad(MinAngle - PitchAngle));
    PitchAngle = MinAngle;
  }
}

Single TXCamera::CalcHeightFactor(const TVector3f& APoint) const
{
  if (APoint.Y > DTimeMaxHeight)
    return 1;
  const Single G = GroundHeight(APoint.X, APoint.Z);
  // The factor is 0 at SphereLengthMin above the ground and 1 at the ceiling. With a ceiling of
  // 110, ground at 10 and a minimum of 20, the span is 80, so Y = 70 gives 0.5.
  const Single Span = DTimeMaxHeight - Restrict.SphereLengthMin - G;
  if (Span <= 1e-6f)
    return APoint.Y - G > Restrict.SphereLengthMin ? 1.f : 0.f;
  return std::clamp((APoint.Y - G - Restrict.SphereLengthMin) / Span, 0.f, 1.f);
}

void TXCamera::SetFreeRotationMode(bool AValue)
{
  // The choice is stored even while elastic mode is off; SetAllowElasticMode calls back here later
  // to apply it.
  FFreeRotationMode = AValue;
  if (!FAllowElasticMode || !AValue)
    return;
  TVector3f Target = TargetPosition(), Offset = Position()->GetAsAffineVector();
  ToFreeRotationForm(Target, Offset);
  const Single Ground = GroundHeight(Target.X + Offset.X, Target.Z + Offset.Z);
  // The order matters from here on: the ceiling feeds the height factor, the factor feeds the
  // pitch limits, and the limits must be ready before ClampPitch.
  MaxHeight = DTimeMaxHeight = Ground + Restrict.SphereLength;
  HeightFactor = CalcHeightFactor(Target);
  UpdatePitchLimits();
  FElasticCameraDist = Target.Y - Ground;
  PitchAngle = CalcPitchAngle(Offset);
  ClampPitch(Offset);
  ExcludeElastic(emDistance);
  // The result goes both to the scene objects and to TargetPoint and EyeOffset, so the next
  // progress step starts from the same view.
  if (TargetObject())
    TargetObject()->Position()->SetPoint(Target.X, Target.Y, Target.Z);
  Position()->SetPoint(Offset.X, Offset.Y, Offset.Z);
  TargetPoint = Target;
  EyeOffset = Offset;
}

void TXCamera::ResyncFreeRotation()
{
  if (FFreeRotationMode)
    ModeDriven = false;
}

// While following an object its height is the floor, not the ground, so the height range goes up
// and down with it.
Single TXCamera::FreeFloor() const
{
  if (!HasElastic(emTargetRaycast))
    return 0;
  return FElasticTargetObject ? FElasticTargetObject->Position()->Y() : GroundHeight(TargetPoint.X, TargetPoint.Z);
}

void TXCamera::ProgressElasticFree(bool AInput, Single ADelta)
{
  const Single Dt = ElasticDt(ADelta);
  Single M = 0;
  bool Moved = false;
  if (HasElastic(emMovement) && !FElasticTargetObject) {
    Moved = AInput;
    // Without input the speed and direction still change, but the target does not move.
    StepElasticMovement(Dt, AInput);
  }
  // The ceiling over the floor: a lower one eases down on a target above it, a higher one is taken.
  const Single B = FreeFloor();
  MaxHeight = B + Restrict.SphereLength;
  if (std::abs(MaxHeight - DTimeMaxHeight) <= 0.01f)
    DTimeMaxHeight = MaxHeight;
  else {
    // Takes effect only while the target is at or above the new ceiling. From 100 down to 60 with
    // a factor of 0.5 the ceiling is 80: a target at 90 is pressed to 80, while one at 70 brings
    // the ceiling down to 70.
    DTimeMaxHeight += (MaxHeight - DTimeMaxHeight) * std::min(Dt * FreeRotation.MaxHeightLerpFactor, 1.f);
    if (TargetPoint.Y >= MaxHeight) {
      if (TargetPoint.Y > DTimeMaxHeight)
        TargetPoint.Y = DTimeMaxHeight;
      else
        DTimeMaxHeight = TargetPoint.Y;
    } else
      DTimeMaxHeight = MaxHeight;
  }
  if (HasElastic(emRotation) && AInput && ElasticStepTimer(Elastic.StepTimeRotation, Dt, FRotationAccumulator, M))
    ElasticRotateY(EyeOffset, RotateFactor * M * Elastic.RotationVelocity);
  if (HasElastic(emVRotation) && AInput && ElasticStepTimer(Elastic.StepTimeRotation, Dt, FRotationAccumulator, M)) {
    const Single Alpha = VRotateFactor * M * Elastic.RotationVelocity;
    TVector3f Axis;
    if (FreeLeftAxis(EyeOffset, Axis))
      FreePitchOffset(EyeOffset, Axis, Alpha);
    // The stored pitch has to change together with the offset, because ClampPitch works out the
    // excess from the number alone.
    PitchAngle += ElasticRadToDeg(Alpha);
    ClampPitch(EyeOffset);
  }
  if (HasElastic(emDistance) && AInput &&
      ElasticStepTimer(Elastic.StepTimeCameraDistance, Dt, FDistanceAccumulator, M)) {
    // Zooming in this mode changes height instead of distance. The goal is raised to the least
    // height above the ground or the floor, whichever is higher, so the easing can reach it.
    const Single Floor = std::max(GroundHeight(TargetPoint.X, TargetPoint.Z), B) + Restrict.SphereLengthMin;
    AbsoluteElasticHeight = std::max(AbsoluteElasticHeight, Floor);
    if (std::abs(TargetPoint.Y - AbsoluteElasticHeight) <= 1e-6f) {
      TargetPoint.Y = AbsoluteElasticHeight;
      ExcludeElastic(emDistance);
    } else
      TargetPoint.Y += (AbsoluteElasticHeight - TargetPoint.Y) * std::min(M, 1.f);
  }
  const Single Span = DTimeMaxHeight - Restrict.SphereLengthMin - B;
  HeightFactor = Span > 1e-6f ? std::clamp((TargetPoint.Y - Restrict.SphereLengthMin - B) / Span, 0.f, 1.f) : 1.f;
  UpdatePitchLimits();
  // Clamped again because zoom and ceiling may have changed the height, and with it the allowed
  // pitch.
  ClampPitch(EyeOffset);
  if (AInput)
    FollowElasticTargetFree(std::min(Dt, 1.f));
  if (HasElastic(emCameraRestrict)) {
    TargetPoint.X = std::clamp(TargetPoint.X, Restrict.LeftX, std::max(Restrict.LeftX, Restrict.RightX));
    TargetPoint.Z = std::clamp(TargetPoint.Z, Restrict.ForwardY, std::max(Restrict.ForwardY, Restrict.BackwardY));
  }
  if (HasElastic(emTargetRaycast)) {
    TargetPoint.Y = std::clamp(TargetPoint.Y, B + Restrict.SphereLengthMin, std::max(B + Restrict.SphereLengthMin, DTimeMaxHeight));
    // Added after the height limits, so the way over an object can lead above the ceiling.
    TargetPoint.Y += ObjectClearance({TargetPoint.X + EyeOffset.X, TargetPoint.Y + EyeOffset.Y, TargetPoint.Z + EyeOffset.Z});
  }
  // Outside a zoom the stored distance follows the real height over the floor.
  if (!HasElastic(emDistance))
    FElasticCameraDist = std::clamp(TargetPoint.Y - B, Restrict.SphereLengthMin,
                                    std::max(Restrict.SphereLengthMin, Restrict.SphereLength));
  if (!AInput || !Bounded || FElasticTargetObject)
    return;
  CorrectIntoRestrictPolygon(Moved);
}

void TXCamera::FollowElasticTargetFree(Single AFactor)
{
  TQVRBaseSceneObject* Object = FollowableElasticTarget();
  if (!Object)
    return;
  const Single L = ElasticHorizontalLength(EyeOffset);
  const TVector3f D = L > 1e-9f ? TVector3f{EyeOffset.X / L, 0, EyeOffset.Z / L} : TVector3f{0, 0, 1};
  // The distance of the object ahead of the eye grows with the height; the pivot stays put.
  const Single Wanted = FreeRotation.MinDistToTargetObject +
                        (FreeRotation.MaxDistToTargetObject - FreeRotation.MinDistToTargetObject) * HeightFactor;
  if (TargetObjectDistance > 0) {
    // Offsets the change in distance so that the point ahead of the eye stays still. Going from 10
    // to 12 moves the target 2 back along D, and 12 ahead of it is the same pivot as before. A
    // distance of 0 or less means there is no earlier pivot to keep.
    TargetPoint.X += D.X * (Wanted - TargetObjectDistance);
    TargetPoint.Z += D.Z * (Wanted - TargetObjectDistance);
  }
  TargetObjectDistance = Wanted;
  TVector3f Pivot{TargetPoint.X - D.X * TargetObjectDistance, TargetPoint.Y, TargetPoint.Z - D.Z * TargetObjectDistance};
  const TVector3f P = Object->Position()->GetAsAffineVector();
  Pivot.X += (P.X - Pivot.X) * AFactor;
  Pivot.Z += (P.Z - Pivot.Z) * AFactor;
  if (HasElastic(emTargetObjRotate) && !FAllowElasticMode && ElasticEaseToward(EyeOffset, WantedEyeOffset, AFactor * Elastic.RotationVelocity))
    ExcludeElastic(emTargetObjRotate);
  // The target is rebuilt from the pivot, which has moved toward the object in X and Z; the height
  // stays the same.
  TargetPoint = {Pivot.X + D.X * TargetObjectDistance, Pivot.Y, Pivot.Z + D.Z * TargetObjectDistance};
}

void TXCamera::RotateFree(Single ATurn, Single APitch)
{
  TVector3f Offset = Position()->GetAsAffineVector();
  const auto Unit = [](const TVector3f& AV) {
    const Single L = std::sqrt(Vec3LengthSquared(AV));
    return L > 1e-9f ? TVector3f{AV.X / L, AV.Y / L, AV.Z / L} : TVector3f{0, 1, 0};
  };
  const bool AroundObject = FElasticTargetObject != nullptr;
  TVector3f Pivot{};
  if (AroundObject) {
    const TVector3f T = TargetPosition(), U = Unit(Offset);
    // The point TargetObjectDistance ahead along the view. It is taken before the turn and used
    // afterwards to put the target back, so the camera circles the object instead of turning on
    // the spot.
    Pivot = {T.X - U.X * TargetObjectDistance, T.Y - U.Y * TargetObjectDistance, T.Z - U.Z * TargetObjectDistance};
  }
  // Why: the sphere's first angle is its pitch and the second its turn, so the view turns with the
  // turn and pitches with the pitch.
  RotateOnSphere(APitch, ATurn);
  Offset = Position()->GetAsAffineVector();
  // RotateOnSphere works on Position, so the pitch is measured anew from there before it is
  // clamped.
  PitchAngle = CalcPitchAngle(Offset);
  ClampPitch(Offset);
  Position()->SetPoint(Offset.X, Offset.Y, Offset.Z);
  if (AroundObject && TargetObject()) {
    const TVector3f U = Unit(Offset);
    TargetObject()->Position()->SetPoint(Pivot.X + U.X * TargetObjectDistance, Pivot.Y + U.Y * TargetObjectDistance,
                                         Pivot.Z + U.Z * TargetObjectDistance);
  }
}

// Computes where ProgressElastic would settle and writes it to AInfo without easing and without
// touching the camera.
bool TXCamera::NormalizeInfoToElastic(TXCameraInfo* AInfo) const
{
  if (!AInfo)
    return false;
  TVector3f T{AInfo->TargetX, AInfo->TargetY, AInfo->TargetZ}, P{AInfo->PosX, AInfo->PosY, AInfo->PosZ};
  if (HasElastic(emCameraRestrict)) {
    // The bounds are shifted by the eye offset, so here it is the eye, T + P, that stays within
    // the map limits.
    T.X = std::clamp(T.X, Restrict.LeftX - P.X, std::max(Restrict.LeftX, Restrict.RightX) - P.X);
    T.Z = std::clamp(T.Z, Restrict.ForwardY - P.Z, std::max(Restrict.ForwardY, Restrict.BackwardY) - P.Z);
  }
  if (HasElastic(emTargetRaycast)) {
    const Single G = GroundHeight(T.X, T.Z);
    T.Y = std::max(G + FHeightTarget + CurrentTargetOffset, G + Restrict.HeightTargetMin);
  }
  const Single S = GetElasticHeight(ElasticHorizontalLength(P));
  if (HasElastic(emCameraRaycast)) {
    // Needs the final T, since the ground under the eye is measured from the target's height.
    const Single GC = GroundHeight(T.X + P.X, T.Z + P.Z) - T.Y;
    P.Y = std::clamp(GC + S + CurrentCameraOffset, GC + Restrict.SphereHeightMin,
                     std::max(GC + Restrict.SphereHeightMin, GC + Restrict.SphereHeight));
    P.Y += ObjectClearance({T.X + P.X, T.Y + P.Y, T.Z + P.Z});
  } else
    P.Y = S;
  AInfo->TargetX = T.X, AInfo->TargetY = T.Y, AInfo->TargetZ = T.Z;
  AInfo->PosX = P.X, AInfo->PosY = P.Y, AInfo->PosZ = P.Z;
  return true;
}

bool TXCamera::NormalizeInfoToFreeRotation(TXCameraInfo* AInfo) const
{
  if (!AInfo)
    return false;
  TVector3f T{AInfo->TargetX, AInfo->TargetY, AInfo->TargetZ}, P{AInfo->PosX, AInfo->PosY, AInfo->PosZ};
  // The conversion comes first, so the limits below apply to a target that is almost the eye
  // position.
  ToFreeRotationForm(T, P);
  if (HasElastic(emCameraRestrict)) {
    T.X = std::clamp(T.X, Restrict.LeftX - P.X, std::max(Restrict.LeftX, Restrict.RightX) - P.X);
    T.Z = std::clamp(T.Z, Restrict.ForwardY - P.Z, std::max(Restrict.ForwardY, Restrict.BackwardY) - P.Z);
  }
  // Only lifts a target that is too low; a higher one keeps its height.
  if (HasElastic(emTargetRaycast))
    T.Y = std::max(T.Y, GroundHeight(T.X, T.Z) + Restrict.HeightTargetMin);
  AInfo->TargetX = T.X, AInfo->TargetY = T.Y, AInfo->TargetZ = T.Z;
  AInfo->PosX = P.X, AInfo->PosY = P.Y, AInfo->PosZ = P.Z;
  return true;
}

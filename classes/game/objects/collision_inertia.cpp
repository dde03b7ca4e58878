// collision_inertia.cpp - pushing, sidestepping and detouring of touching objects.
#include "game/objects/collision_inertia.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "qvrbase/core/vector_geometry.h"

namespace {

// Doubles as the gap Separate leaves: a full push ends just beyond touching distance, so Contact's
// distance test then reads no contact.
constexpr Single cInertiaEps = 1e-5f;
constexpr Single cInertiaDegToRad = 3.14159265358979f / 180.0f;

// Drops the fourth component: the tests here work on x and z, and y is carried along so a shift or
// detour keeps the height.
TVector3f PosOf(const TXGameObject* AObject)
{
  const TVector4f& P = AObject->Position()->AsVector();
  return {P.X, P.Y, P.Z};
}

Single DistXZ(const TVector3f& A, const TVector3f& B)
{
  return std::hypot(A.X - B.X, A.Z - B.Z);
}

// The unit ground direction from A to B; the x axis when they nearly coincide.
TVector3f UnitXZ(const TVector3f& A, const TVector3f& B)
{
  const Single L = DistXZ(A, B);
  return L < cInertiaEps ? TVector3f{1, 0, 0} : TVector3f{(B.X - A.X) / L, 0, (B.Z - A.Z) / L};
}

Single DotXZ(const TVector3f& A, const TVector3f& B)
{
  return A.X * B.X + A.Z * B.Z;
}

// Within the angle (degrees) of each other, for two unit ground directions.
bool WithinAngle(const TVector3f& A, const TVector3f& B, Single ADegrees)
{
  return DotXZ(A, B) >= std::cos(ADegrees * cInertiaDegToRad);
}

// V turned about the vertical by degrees, as the engine turns vectors about Y.
TVector3f TurnY(const TVector3f& V, Single ADegrees)
{
  TVector3f Out;
  Vec3RotateAroundY(V, Out, ADegrees * cInertiaDegToRad);
  return Out;
}

// Handle 0 means no object. Links between objects are kept as handles and resolved at each use, so
// callers must test the result for nullptr.
TXGameObject* Resolve(Cardinal AHandle)
{
  return AHandle ? static_cast<TXGameObject*>(XHandles().Resolve(AHandle, &XHandleClassGameObject)) : nullptr;
}

// An object already being destroyed gives 0, so no new link to it is made.
Cardinal HandleOf(TXGameObject* AObject)
{
  return AObject && !AObject->Destroying() ? AObject->Handle() : 0;
}

bool Moving(const TXGameObject* AObject)
{
  return AObject->HasOwnTrackPoint() && AObject->TrackPoint()->GetMovementMode() != mmNone;
}

// The point the object walks to now: its external point when enabled, else its slot in the group's
// formation, else its current point; its own place past the points.
TVector3f TargetOf(const TXGameObject* AObject)
{
  TVector3f Target = PosOf(AObject);
  AObject->TrackPoint()->GetCurrentTarget(Target);
  return Target;
}

// False as well when the index has run past the last point. Callers rely on it before they read
// GetPoint or use the track point as the object's own.
bool HasCurrentPoint(const TXGameObject* AObject)
{
  const TXTrackPoint* T = AObject->TrackPoint();
  return AObject->HasOwnTrackPoint() && T->CurrentPointIndex() >= 0 && T->CurrentPointIndex() < T->GetPointCount();
}

// Moves the object on the ground without notification; its next track-point step reports it.
void Shift(TXGameObject* AObject, Single ADX, Single ADZ)
{
  const TVector4f& P = AObject->Position()->AsVector();
  // A sum that is not finite drops the whole move, flags included, so a bad push cannot spoil the
  // stored position.
  if (!std::isfinite(P.X + ADX) || !std::isfinite(P.Z + ADZ))
    return;
  AObject->Position()->SetAffineNoNotify({P.X + ADX, P.Y, P.Z + ADZ});
  AObject->MarkTransformationChanged();
  AObject->PushedByCollision = true;
  AObject->MovedWithoutNotice = true;
}

// An object without inertia counts as a point.
Single RadiusOf(const TXGameObject* AObject)
{
  const TXCollisionInertia* I = AObject->CollisionInertia();
  return I ? I->IntersectRadius : 0;
}

} // namespace

// Copies the tuning only. Contact state, stuck counts and links to other objects stay as they are.
void TXCollisionInertia::Assign(const TXCollisionInertia* ASource)
{
  if (!ASource)
    return;
  Movable = ASource->Movable;
  Mass = ASource->Mass;
  IntersectRadius = ASource->IntersectRadius;
  MaxDistKoef = ASource->MaxDistKoef;
  DeltaStep = ASource->DeltaStep;
  RotationSpeed = ASource->RotationSpeed;
  StuckAngle = ASource->StuckAngle;
  EpsilonAngle = ASource->EpsilonAngle;
  EpsilonShift = ASource->EpsilonShift;
  EpsilonMove = ASource->EpsilonMove;
  DistExtPointEpsilon = ASource->DistExtPointEpsilon;
  AvoidPointMaxAngle = ASource->AvoidPointMaxAngle;
  MaxCollideCounter = ASource->MaxCollideCounter;
  BuildExtPoints = ASource->BuildExtPoints;
}

// The same settings as Assign except BuildExtPoints, which keeps its value because the property is
// not asked for it.
void TXCollisionInertia::LoadSettings(const TXCollisionMeshProperty& AProperty)
{
  Movable = AProperty.CIMovable;
  Mass = AProperty.CIMass;
  IntersectRadius = AProperty.CIIntersectRadius;
  MaxDistKoef = AProperty.CIMaxDistKoef;
  DeltaStep = AProperty.CIDeltaStep;
  RotationSpeed = AProperty.CIRotationSpeed;
  StuckAngle = AProperty.CIStuckAngle;
  EpsilonAngle = AProperty.CIEpsilonAngle;
  EpsilonShift = AProperty.CIEpsilonShift;
  EpsilonMove = AProperty.CIEpsilonMove;
  DistExtPointEpsilon = AProperty.CIDistExtPointEpsilon;
  AvoidPointMaxAngle = AProperty.CIAvoidPointMaxAngle;
  MaxCollideCounter = AProperty.CIMaxCollideCounter;
}

// Links are saved as unique ids, 0 for an object that no longer resolves, and RestoreState turns
// them back into handles. The returned list is positional, so its order must match the fields of
// TXCollisionInertiaState.
TXCollisionInertiaState TXCollisionInertia::SavedState() const
{
  const auto Id = [](Cardinal AHandle) {
    const TXGameObject* O = Resolve(AHandle);
    return O ? O->UniqId : 0;
  };
  return {MoveDirection, FLastPosition, FPrevPosition, FLastFacing, FLastStuckPoint, FReportedPosition,
          StuckCount, FContactCount, DetourTurn, BlockedByImmovable, DetourSet, FHasReportedPosition,
          FFrameOpen, FPusherTouching, FTouchedImmovable, Id(FBlocker), Id(FPrevBlocker), Id(FAvoided),
          Id(FPusher), Id(FStuck1), Id(FStuck2)};
}

// The linked objects must already be found by id in the partition when this runs. One that is
// missing or being destroyed becomes handle 0, that is, no link.
void TXCollisionInertia::RestoreState(const TXCollisionInertiaState& AState, const TXSpacePartition& APartition)
{
  const auto Handle = [&APartition](Integer AId) { return HandleOf(APartition.GetObjectByUniqId(AId)); };
  MoveDirection = AState.MoveDirection;
  FLastPosition = AState.LastPosition;
  FPrevPosition = AState.PrevPosition;
  FLastFacing = AState.LastFacing;
  FLastStuckPoint = AState.LastStuckPoint;
  FReportedPosition = AState.ReportedPosition;
  StuckCount = AState.StuckCount;
  FContactCount = AState.ContactCount;
  DetourTurn = AState.DetourTurn;
  BlockedByImmovable = AState.BlockedByImmovable;
  DetourSet = AState.DetourSet;
  FHasReportedPosition = AState.HasReportedPosition;
  FFrameOpen = AState.FrameOpen;
  FPusherTouching = AState.PusherTouching;
  FTouchedImmovable = AState.TouchedImmovable;
  FBlocker = Handle(AState.Blocker);
  FPrevBlocker = Handle(AState.PrevBlocker);
  FAvoided = Handle(AState.Avoided);
  FPusher = Handle(AState.Pusher);
  FStuck1 = Handle(AState.Stuck1);
  FStuck2 = Handle(AState.Stuck2);
}

TXGameObject* TXCollisionInertia::Pusher() const { return Resolve(FPusher); }
TXGameObject* TXCollisionInertia::Avoided() const { return Resolve(FAvoided); }
TXGameObject* TXCollisionInertia::Blocker() const { return Resolve(FBlocker); }

// Takes the direction from the place of the previous call to the present one. The first call has
// nothing to compare with, so it only records the place.
void TXCollisionInertia::UpdateMoveDirection()
{
  const TVector3f P = PosOf(FOwner);
  if (FHasReportedPosition)
    MoveDirection = UnitXZ(FReportedPosition, P);
  FReportedPosition = P;
  FHasReportedPosition = true;
}

void TXCollisionInertia::ClearPushed()
{
  FPusher = 0;
  FOwner->PushedByCollision = false;
}

// Moves only AB, straight away from the owner, and leaves the owner where it is. With radii 2 and
// 1 at distance 2.5 the overlap is 0.5; unlimited, AB moves 0.5 plus the epsilon, while limited
// with a DeltaStep of 0.2 it moves 0.2 and the rest is left for later contacts.
void TXCollisionInertia::Separate(TXGameObject* AB, bool ALimited)
{
  const TVector3f PA = PosOf(FOwner), PB = PosOf(AB);
  const TVector3f D = UnitXZ(PA, PB);
  Single S = IntersectRadius + RadiusOf(AB) + cInertiaEps - DistXZ(PA, PB);
  if (ALimited)
    S = std::min(S, DeltaStep);
  if (S > 0)
    Shift(AB, D.X * S, D.Z * S);
}

// Splits the push between both objects, unlike Separate, and adds no gap. An AB without inertia
// weighs 1.
void TXCollisionInertia::SeparateByMass(TXGameObject* AB, bool ALimited)
{
  const TXCollisionInertia* IB = AB->CollisionInertia();
  const TVector3f PA = PosOf(FOwner), PB = PosOf(AB);
  const TVector3f D = UnitXZ(PA, PB);
  Single S = IntersectRadius + RadiusOf(AB) - DistXZ(PA, PB);
  // Beyond DeltaStep only a tenth of the excess counts: an overlap of 0.5 with a DeltaStep of 0.2
  // gives 0.2 + 0.03 = 0.23.
  if (ALimited && S > DeltaStep)
    S = DeltaStep + (S - DeltaStep) * 0.1f;
  if (S <= 0)
    return;
  // Why guarded: masses of 0 (or below) would divide by zero; such a pair shares the push evenly.
  const Single MA = std::max(Mass, 0.0f), MB = std::max(IB ? IB->Mass : 1.0f, 0.0f);
  const Single Sum = MA + MB;
  // Each takes the other's share of the mass, so the lighter moves more: with masses 3 and 1, AB
  // moves 0.75 of the push and the owner 0.25.
  const Single ShareB = Sum > cInertiaEps ? MA / Sum : 0.5f, ShareA = Sum > cInertiaEps ? MB / Sum : 0.5f;
  Shift(AB, D.X * S * ShareB, D.Z * S * ShareB);
  Shift(FOwner, -D.X * S * ShareA, -D.Z * S * ShareA);
}

// Makes the object count as arrived by bringing the target to it. An enabled external point takes
// precedence; otherwise the current track point itself is overwritten.
void TXCollisionInertia::SetTargetToPosition()
{
  TXTrackPoint* T = FOwner->TrackPoint();
  if (!FOwner->HasOwnTrackPoint())
    return;
  const TVector3f P = PosOf(FOwner);
  // A formation slot is left as it is: each step takes it from the leader afresh.
  const bool InSlot = T->FollowTheFlagmanPointIndex >= 0 && FOwner->Group();
  if (T->ExtPointEnabled)
    T->SetExtPoint(P);
  else if (!InSlot && T->CurrentPointIndex() >= 0 && T->CurrentPointIndex() < T->GetPointCount()) {
    T->Points[size_t(T->CurrentPointIndex())].Position = P;
    T->UpdateTargetPoint();
  }
}

// Drops a detour that has served its purpose, then clears the per-frame marks that Contact fills
// and EndContacts reads. Contact calls it when the frame is not open yet; EndContacts closes the
// frame. An external point that is neither tied to an avoided object nor marked by DetourSet is
// left enabled.
void TXCollisionInertia::OpenFrame()
{
  TXTrackPoint* T = FOwner->TrackPoint();
  const TVector3f P = PosOf(FOwner);
  if (FOwner->HasOwnTrackPoint() && T->ExtPointEnabled) {
    const TVector3f E = T->ExtPoint;
    if (TXGameObject* A = Resolve(FAvoided)) {
      const TVector3f Q = PosOf(A);
      // The sign tells on which side of the line from the avoided object to the detour point V
      // lies. With the object at the origin and the point at x = 2, z going from -1 to 1 turns the
      // value from -2 to 2: the line was crossed and the obstacle passed.
      auto CrossY = [&](const TVector3f& V) { return (E.X - Q.X) * (V.Z - Q.Z) - (E.Z - Q.Z) * (V.X - Q.X); };
      const bool Passed = (CrossY(FLastPosition) > 0) != (CrossY(FPrevPosition) > 0);
      const bool Far = Moving(A) && DistXZ(Q, E) > (IntersectRadius + RadiusOf(A)) * MaxDistKoef;
      if (FOwner->GetCollidedObjectCount() == 0 || Far || Passed) {
        T->SetExtPointEnabled(false);
        FAvoided = FBlocker = FPrevBlocker = 0;
      }
    } else if (FAvoided) {
      // The avoided object is gone: so is the detour round it.
      T->SetExtPointEnabled(false);
      FAvoided = FBlocker = FPrevBlocker = 0;
    } else if (DetourSet && HasCurrentPoint(FOwner)) {
      const TVector3f C = T->GetPoint(T->CurrentPointIndex());
      // A negative product means that the detour point and the current point lie in opposite
      // directions from the object, so going on to the detour would lead it back.
      if ((C.X - P.X) * (E.X - P.X) + (C.Z - P.Z) * (E.Z - P.Z) < 0) {
        T->SetExtPointEnabled(false);
        DetourSet = false;
      }
    }
  } else {
    FAvoided = 0;
    DetourTurn = 0;
    DetourSet = false;
  }
  FContactCount = 0;
  FStuck1 = FStuck2 = 0;
  FPusherTouching = FTouchedImmovable = false;
  FFrameOpen = true;
}

// Handles one touching pair from the owner's side: notes what EndContacts needs, pushes the two
// apart, then settles or sidesteps the owner. Null, the owner itself and objects without inertia
// are ignored. It may also move the other object and set its pusher or target.
void TXCollisionInertia::Contact(TXGameObject* AOther)
{
  TXCollisionInertia* O = AOther && AOther != FOwner ? AOther->CollisionInertia() : nullptr;
  if (!O)
    return;
  if (!FFrameOpen)
    OpenFrame();
  const Single RSum = IntersectRadius + O->IntersectRadius;
  if (DistXZ(PosOf(FOwner), PosOf(AOther)) >= RSum)
    return;
  TXGameObject* Pusher = Resolve(FPusher);
  if (AOther == Pusher)
    FPusherTouching = true;
  // Only immovable or stuck neighbours are counted. EndContacts takes a count of 0 as progress, so
  // freely moving neighbours alone never make the owner stuck.
  if (!O->Movable || O->StuckCount > 0)
    ++FContactCount;

  // Gathering starts just before the limit: with MaxCollideCounter 5, from a StuckCount of 4,
  // while EndContacts acts once the count reaches 6. OpenFrame clears the pair, so it describes
  // the present frame only.
  if (StuckCount >= MaxCollideCounter - 1 && (!O->Movable || O->BlockedByImmovable)) {
    TXGameObject* S1 = Resolve(FStuck1);
    TXGameObject* S2 = Resolve(FStuck2);
    TXGameObject* Current = Resolve(FBlocker);
    if (S1 && S2) {
      // The second object stays as the anchor and the first is replaced by one farther from it, so
      // the pair spans the obstruction as widely as the contacts allow.
      if (DistXZ(PosOf(AOther), PosOf(S2)) > DistXZ(PosOf(S1), PosOf(S2)))
        FStuck1 = HandleOf(AOther);
    } else if (AOther != Current) {
      // A known blocker becomes the anchor of the pair; without one the two places fill in order
      // of contact.
      if (Current) {
        FStuck2 = HandleOf(Current);
        FStuck1 = HandleOf(AOther);
      } else if (!S1)
        FStuck1 = HandleOf(AOther);
      else if (!S2)
        FStuck2 = HandleOf(AOther);
    }
  }

  // The pusher moves the owner, and returning here keeps the owner from pushing back. A heavier
  // owner shares the move by mass, a lighter or equal one takes all of it, and an immovable owner
  // stays put.
  if (AOther == Pusher) {
    if (Movable) {
      if (Mass > O->Mass)
        O->SeparateByMass(FOwner, true);
      else
        O->Separate(FOwner, true);
    }
    return;
  }

  if (O->Movable) {
    // The heavier other pushes by mass; an owner held by an immovable object gives way.
    const bool ByMass = O->Mass > Mass;
    // Pushing an object that is held against something immovable would only press it in, so the
    // free owner moves instead. Whoever pushes is recorded as the other's pusher, unless that one
    // already has a pusher, so the reverse contact keeps the same direction.
    if (!BlockedByImmovable && O->BlockedByImmovable) {
      if (ByMass)
        O->SeparateByMass(FOwner, true);
      else
        O->Separate(FOwner, true);
      if (!FPusher)
        FPusher = HandleOf(AOther);
    } else {
      if (ByMass)
        SeparateByMass(AOther, true);
      else
        Separate(AOther, true);
      if (!O->FPusher)
        O->FPusher = HandleOf(FOwner);
    }
  } else {
    // Unlimited: the owner leaves the immovable object in one step, whatever DeltaStep is. Shift
    // sets PushedByCollision on the way, which is why the flag is cleared afterwards.
    O->Separate(FOwner, false);
    FTouchedImmovable = BlockedByImmovable = true;
    FOwner->PushedByCollision = false;
  }

  const bool OwnerMoving = Moving(FOwner), OtherMoving = Moving(AOther);
  // Read only now, because the pushes above may have moved either object.
  const TVector3f P = PosOf(FOwner), Q = PosOf(AOther);
  TXTrackPoint* T = FOwner->TrackPoint();
  if (OwnerMoving && OtherMoving) {
    const TVector3f Target = TargetOf(FOwner), OtherTarget = TargetOf(AOther);
    if (!T->ExtPointEnabled && !AOther->TrackPoint()->ExtPointEnabled && DistXZ(P, Target) < IntersectRadius + DeltaStep) {
      if (DistXZ(Q, OtherTarget) < O->IntersectRadius + O->DeltaStep) {
        // Both count as arrived: each target becomes its object's place.
        SetTargetToPosition();
        O->SetTargetToPosition();
        return;
      }
      // Both were farther from their targets at the last recorded place than at the one before, so
      // they are being forced away; the owner settles where it is.
      if (DistXZ(FLastPosition, Target) > DistXZ(FPrevPosition, Target) &&
          DistXZ(O->FLastPosition, OtherTarget) > DistXZ(O->FPrevPosition, OtherTarget)) {
        SetTargetToPosition();
        return;
      }
    }
    // A head-on meeting: step aside.
    const TVector3f D = DistXZ(P, Q) < cInertiaEps ? MoveDirection : UnitXZ(P, Q);
    if (!WithinAngle(MoveDirection, D, EpsilonAngle))
      return;
    // With radii summing to 3 and an EpsilonDistance of 0.5, a detour point nearer than 2.5 is
    // given up.
    if (T->ExtPointEnabled && DistXZ(P, T->ExtPoint) + T->EpsilonDistance < RSum) {
      T->SetExtPointEnabled(false);
      DetourSet = false;
    }
    // Sideways to the line between them. For D along +x the shift is towards -z; the other, seeing
    // D along -x, shifts towards +z, so two that meet head-on part to opposite sides.
    Shift(FOwner, D.Z * EpsilonShift, -D.X * EpsilonShift);
  } else if (OwnerMoving && !O->Movable) {
    const TVector3f Target = TargetOf(FOwner);
    const Single Reach = IntersectRadius + DeltaStep + O->IntersectRadius + O->DeltaStep;
    if (DistXZ(P, Target) <= Reach && DistXZ(Q, Target) <= Reach)
      SetTargetToPosition();   // the place is taken
  }
}

// Closes the frame after its contacts: releases marks that no contact renewed, updates StuckCount
// and, past the limit, looks for a way round. It must run after the frame's Contact calls, since
// it judges by what they gathered.
void TXCollisionInertia::EndContacts()
{
  if (!FTouchedImmovable)
    BlockedByImmovable = false;
  if (!FPusherTouching)
    FPusher = 0;
  if (FContactCount == 0)
    FBlocker = FPrevBlocker = 0;

  const TVector3f P = PosOf(FOwner);
  const TVector3f Facing = FOwner->GetTransformedVirtualDirection();
  const Single Dot = Facing.X * FLastFacing.X + Facing.Y * FLastFacing.Y + Facing.Z * FLastFacing.Z;
  // FPrevPosition is still the place recorded two closings ago, so the movement is measured over
  // two frames. Turning by StuckAngle or more also counts as progress. A stuck owner is therefore
  // a moving one, which TargetOf below needs.
  const bool Progress = !Moving(FOwner) || FContactCount == 0 || DistXZ(P, FPrevPosition) >= EpsilonMove ||
                        Dot <= std::cos(StuckAngle * cInertiaDegToRad);
  StuckCount = Progress ? 0 : StuckCount + 1;

  if (StuckCount > MaxCollideCounter) {
    TXGameObject* S1 = Resolve(FStuck1);
    TXGameObject* S2 = Resolve(FStuck2);
    TXTrackPoint* T = FOwner->TrackPoint();
    if (S1) {
      // Alternates between the ends of the obstruction: if the first object was the blocker
      // before, the second is tried; otherwise the present blocker is remembered and the first
      // takes its place.
      if (S1 == Resolve(FPrevBlocker))
        FBlocker = FStuck2;
      else {
        FPrevBlocker = FBlocker;
        FBlocker = FStuck1;
      }
      TXGameObject* Current = Resolve(FBlocker);
      if (S2 && Current && FOwner->HasOwnTrackPoint()) {
        // Points outwards past the chosen end of the pair, at touching distance. With S2 at x = 0,
        // S1 at x = 4 and both radii 1, the detour lies at x = 6 when the blocker is S1 and at x =
        // -2 when it is S2.
        TVector3f Dir = UnitXZ(PosOf(S2), PosOf(S1));
        if (Current == S2)
          Dir = {-Dir.X, 0, -Dir.Z};
        const TVector3f C = PosOf(Current);
        const Single H = IntersectRadius + RadiusOf(Current);
        TVector3f E{C.X + Dir.X * H, P.Y, C.Z + Dir.Z * H};
        const TVector3f Off = TurnY({E.X - P.X, 0, E.Z - P.Z}, DetourTurn);
        E = {P.X + Off.X, P.Y, P.Z + Off.Z};
        // With a RotationSpeed of 15, a detour that repeats is turned by 15 degrees, then 30, and
        // so on, until the point differs enough from the last one.
        if (DistXZ(E, FLastStuckPoint) < DistExtPointEpsilon) {
          // The same detour point as last time: turn it further.
          DetourTurn += RotationSpeed;
          const TVector3f More = TurnY({E.X - P.X, 0, E.Z - P.Z}, RotationSpeed);
          E = {P.X + More.X, P.Y, P.Z + More.Z};
        } else
          DetourTurn = 0;
        T->SetExtPoint(E);
        T->SetExtPointEnabled(true);
        FAvoided = HandleOf(Current);
        FLastStuckPoint = E;
      }
      // Counting starts afresh, which gives the owner time to follow the detour before another is
      // tried.
      StuckCount = 0;
    } else if (TXGameObject* Current = Resolve(FBlocker)) {
      const TVector3f Way = UnitXZ(P, TargetOf(FOwner));
      const TXCollisionInertia* CI = Current->CollisionInertia();
      // A walking blocker is judged by where it is heading, a standing one by where it lies from
      // the owner.
      const TVector3f Ref = Moving(Current) && CI ? CI->MoveDirection : UnitXZ(P, PosOf(Current));
      if (WithinAngle(Ref, Way, EpsilonAngle) && FOwner->HasOwnTrackPoint()) {
        // The old detour is dropped first because Avoid may return without setting a new one.
        T->SetExtPointEnabled(false);
        DetourSet = false;
        Avoid(Current);
      }
      StuckCount = 0;
    }
  }

  // The order matters: the older place must be taken over before the newer one is overwritten.
  FPrevPosition = FLastPosition;
  FLastPosition = P;
  FLastFacing = Facing;
  FFrameOpen = false;
}

// Refuses a point the object has already reached within ARadius, or one too far off its way, and
// then leaves the track point untouched. AObject must have a track point of its own; Avoid checks
// this with HasCurrentPoint.
bool TXCollisionInertia::TrySetDetour(TXGameObject* AObject, TXCollisionInertia* AInertia, const TVector3f& APoint,
                                      Single ARadius, const TVector3f& AWay)
{
  const TVector3f P = PosOf(AObject);
  if (DistXZ(P, APoint) <= ARadius || !WithinAngle(UnitXZ(P, APoint), AWay, AInertia->AvoidPointMaxAngle))
    return false;
  TXTrackPoint* T = AObject->TrackPoint();
  T->SetExtPoint({APoint.X, P.Y, APoint.Z});
  T->SetExtPointEnabled(true);
  AInertia->DetourSet = true;
  return true;
}

// Plans a detour round one object in the way to the current track point. A movable other is
// avoided only with BuildExtPoints set. The early returns leave any existing external point as it
// is.
void TXCollisionInertia::Avoid(TXGameObject* AOther)
{
  TXCollisionInertia* O = AOther ? AOther->CollisionInertia() : nullptr;
  if (!O || !(BuildExtPoints || !O->Movable) || !HasCurrentPoint(FOwner))
    return;
  TXTrackPoint* T = FOwner->TrackPoint();
  const TVector3f P = PosOf(FOwner), Q = PosOf(AOther);
  const TVector3f C = T->GetPoint(T->CurrentPointIndex());
  const Single R = IntersectRadius, R2 = O->IntersectRadius;
  // The current point comes before the other object, so nothing needs to be passed.
  if (DistXZ(P, C) < DistXZ(P, Q))
    return;
  const TVector3f Way = UnitXZ(P, C);
  // The distance of the other from the line from P towards C.
  const Single Off = std::fabs(Way.X * (Q.Z - P.Z) - Way.Z * (Q.X - P.X));
  if (Off > R + R2 + cInertiaEps)
    return;
  const bool OtherMoving = Moving(AOther);
  // An object facing the same way, or square to the owner's movement, gets no detour; only an
  // oncoming one does.
  if (OtherMoving && DotXZ(AOther->GetTransformedVirtualDirection(), MoveDirection) >= 0)
    return;
  if (DotXZ(UnitXZ(P, Q), Way) <= std::cos(45.0f * cInertiaDegToRad))
    return;
  const TVector3f N{-Way.Z, 0, Way.X};
  if (OtherMoving) {
    // Both pass the midpoint, each displaced by its own radius. With P at (0, 0), Q at (4, 0) and
    // R 1, the owner goes by (2, 1). The other, heading back along x, has its normal reversed, so
    // the same Side sends it to z = -R2, the opposite side.
    const TVector3f M{(P.X + Q.X) / 2, P.Y, (P.Z + Q.Z) / 2};
    const TVector3f A1{M.X + N.X * R, M.Y, M.Z + N.Z * R}, A2{M.X - N.X * R, M.Y, M.Z - N.Z * R};
    const Single Side = DistXZ(P, A1) <= DistXZ(P, A2) ? 1.0f : -1.0f;
    TrySetDetour(FOwner, this, Side > 0 ? A1 : A2, R, MoveDirection);
    if (HasCurrentPoint(AOther)) {
      const TXTrackPoint* OT = AOther->TrackPoint();
      const TVector3f OWay = UnitXZ(Q, OT->GetPoint(OT->CurrentPointIndex()));
      const TVector3f ON{-OWay.Z, 0, OWay.X};
      const TVector3f B{M.X + Side * ON.X * R2, Q.Y, M.Z + Side * ON.Z * R2};
      TrySetDetour(AOther, O, B, R2, AOther->GetTransformedVirtualDirection());
    }
    return;
  }
  // The other stands still, so the detour point lies beside its centre at touching distance plus
  // the epsilon, on the side nearer to the owner.
  const Single H = R + R2 + cInertiaEps;
  const TVector3f A1{Q.X + N.X * H, P.Y, Q.Z + N.Z * H}, A2{Q.X - N.X * H, P.Y, Q.Z - N.Z * H};
  const TVector3f X = DistXZ(P, A1) <= DistXZ(P, A2) ? A1 : A2;
  // A detour farther away than the current point, or too far off the present movement, is not
  // worth taking; any external point still enabled is then switched off.
  if (DistXZ(P, C) > DistXZ(P, X) && WithinAngle(UnitXZ(P, X), MoveDirection, AvoidPointMaxAngle)) {
    T->SetExtPoint(X);
    T->SetExtPointEnabled(true);
    DetourSet = true;
  } else
    T->SetExtPointEnabled(false);
}

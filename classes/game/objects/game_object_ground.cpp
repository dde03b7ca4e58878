// game_object_ground.cpp - how a game object stands on the ground: the terrain height under it,
// raised by downward rays onto the contacts it may stand on (through their transformation frames
// where they animate by them), or a sphere swept against the contacts that block and carry it;
// alignment with the slope, the plateau under a building, the turn towards the map's centre, and
// the water and the tile under the object.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "game/script_host/registers.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

constexpr Single cWallGap = 0.01f;

TVector3f Add(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3f Sub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVector3f Mul(const TVector3f& A, Single F) { return {A.X * F, A.Y * F, A.Z * F}; }
TVector3f Cross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
Single Len(const TVector3f& A) { return std::sqrt(Vec3Dot(A, A)); }
// Unit length; AElse for a vector too short to turn into one.
TVector3f Unit(const TVector3f& A, const TVector3f& AElse = {0, 0, 0})
{
  const Single L = Len(A);
  return L > 1e-9f ? Mul(A, 1 / L) : AElse;
}
TVector4f Point4(const TVector3f& A) { return {A.X, A.Y, A.Z, 1}; }
TVector3f Xyz(const TVector4f& A) { return {A.X, A.Y, A.Z}; }
bool Finite(const TVector3f& A) { return std::isfinite(A.X) && std::isfinite(A.Y) && std::isfinite(A.Z); }

TXTerrain* TerrainOf(const TXGameObject* AObject)
{
  return AObject->Player() ? AObject->Player()->GetTerrain() : nullptr;
}

// The terrain height under a scene point; 0 without a terrain.
Single GroundHeight(const TXTerrain* ATerrain, const TVector3f& AAt)
{
  return ATerrain ? ATerrain->GetHeightAt(AAt.X, -AAt.Z) : 0.0f;
}

// The object's actor stands by the transformation frames of its animation.
bool StandsByFrames(const TXGameObject* AObject)
{
  TXLODActor* A = AObject->GetLODActor();
  return AObject->GetRayCastUsingTLF() && A && A->Reference() == aarTransform &&
         A->TransformationFrameList().GetTransformCount() > 0;
}

// The offset property when its height offset holds the object: a top-level object not in flight.
const TXOffsetProperty* HeldOffset(const TXGameObject* AObject)
{
  const TXOffsetProperty* O = AObject->Properties() ? AObject->Properties()->OffsetProperty() : nullptr;
  return AObject->TopLevel() && TXProperties::IsPropertyEnabled(O) && O->AutoOffset && !AObject->TrackPoint()->Flying()
             ? O
             : nullptr;
}

// A ray (or a sphere of ARadius) from AStart towards AEnd against the target's actor, placed by the
// transformation frame of its current frame when the target stands by them. World space.
bool CastTarget(TXGameObject* ATarget, const TVector3f& AStart, const TVector3f& AEnd, bool ASweep, Single ARadius,
                TVector3f& APoint, TVector3f& ANormal)
{
  TXLODProxyActor* Proxy = ATarget->LODProxyActor();
  if (!Proxy || !ATarget->GetLODActor())
    return false;
  const TVector4f S = Point4(AStart), E = Point4(AEnd);
  const Single Length = Len(Sub(AEnd, AStart));
  TVector4f P{}, N{};
  bool Hit;
  if (StandsByFrames(ATarget)) {
    const TMatrix4f Back = ATarget->GetLODActor()->GetTLFMatrix(Proxy->CurrentFrame());
    TMatrix4f Forward = Back;
    Mat4InvertInPlace(Forward);
    Hit = ASweep ? Proxy->OctreeSphereSweepMatrix(Back, Forward, S, E, &N, &P, Length, ARadius)
                 : Proxy->OctreeRayCastMatrix(Back, Forward, S, E, &N, &P);
  } else
    Hit = ASweep ? Proxy->OctreeSphereSweep(S, E, &N, &P, Length, ARadius) : Proxy->OctreeRayCastPoint(S, E, &N, &P);
  if (!Hit)
    return false;
  APoint = Xyz(P);
  ANormal = Unit(Xyz(N), {0, 1, 0});
  return Finite(APoint);
}

// The visible child objects of an object, depth first.
template <class F> void ForVisibleChildren(TXGameObject* AObject, const F& AVisit)
{
  for (Integer I = 0; I < AObject->GetChildCount(); ++I)
    if (TXGameObject* C = AObject->GetChild(I); C && C->Visible()) {
      AVisit(C);
      ForVisibleChildren(C, AVisit);
    }
}

// Every child object of an object, shown or hidden, depth first.
template <class F> void ForAllChildren(TXGameObject* AObject, const F& AVisit)
{
  for (Integer I = 0; I < AObject->GetChildCount(); ++I)
    if (TXGameObject* C = AObject->GetChild(I)) {
      AVisit(C);
      ForAllChildren(C, AVisit);
    }
}

} // namespace

// ---- settings of the collision mesh

bool TXGameObject::GetRayCastUsingTLF() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P && P->RayCastUsingTLF;
}

String TXGameObject::GetRayCastNotifyState() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P ? P->RayCastNotifyState : String();
}

bool TXGameObject::GetBVTestEnabled() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P && P->BVTestEnabled;
}

void TXGameObject::SetBVTestEnabled(bool AValue)
{
  if (TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr; P && FProperties->Owns(P))
    P->BVTestEnabled = AValue;
}

Single TXGameObject::GetBVTestShpereRadius() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P ? P->BVTestShpereRadius : 0.0f;
}

void TXGameObject::SetBVTestShpereRadius(Single ARadius)
{
  if (TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr; P && FProperties->Owns(P))
    P->BVTestShpereRadius = ARadius;
}

void TXGameObject::RePlaceStandingObjects()
{
  TXGameObject* Top = FTopLevel ? this : GetTopParent();
  if (!StandsByFrames(this) || FProxy->AnimationMode() == aamNone)
    return;
  for (Integer I = 0; I < Top->GetCollidedObjectCount(); ++I)
    if (TXGameObject* G = Top->GetCollidedObject(I); G && !G->GetRayCastIntersect())
      G->TerrainRayCastDone = false;
}

// ---- ray casts

bool TXGameObject::RayCastActor(const TVector4f& AOrigin, const TVector4f& ADirection, TVector4f* AHitNormal,
                                TVector4f* AHitPoint)
{
  return FProxy->IntersectRay(AOrigin, ADirection, AHitPoint, AHitNormal);
}

bool TXGameObject::OctreeRayCastIntersectChildren(const TVector4f& AOrigin, const TVector4f& ADirection,
                                                  TVector4f* AHitNormal, TVector4f* AHitPoint)
{
  Single Best = std::numeric_limits<Single>::infinity();
  TVector4f BestPoint{}, BestNormal{};
  auto Try = [&](TXGameObject* AObject) {
    TVector4f P{}, N{};
    if (!AObject->RayCastActor(AOrigin, ADirection, &N, &P))
      return;
    const Single D = Len(Sub(Xyz(P), Xyz(AOrigin)));
    if (D < Best) {
      Best = D;
      BestPoint = P;
      BestNormal = N;
    }
  };
  Try(this);
  ForVisibleChildren(this, Try);
  if (!std::isfinite(Best))
    return false;
  if (AHitPoint)
    *AHitPoint = BestPoint;
  if (AHitNormal) {
    const TVector3f N = Unit(Xyz(BestNormal), {0, 1, 0});
    *AHitNormal = {N.X, N.Y, N.Z, 0};
  }
  return true;
}

bool TXGameObject::RayCastContacts(const TVector3f& AProbe, Single& AHeight, bool ANotify, TVector3f* ANormal)
{
  // Downwards from just above the probe. The contacts are taken first: a notify state may move
  // objects and so change the list.
  const TVector3f Start{AProbe.X, AProbe.Y + 0.2f, AProbe.Z}, End{AProbe.X, AProbe.Y - 1.0f, AProbe.Z};
  std::vector<TXGameObject*> Contacts;
  for (Integer I = 0; I < GetCollidedObjectCount(); ++I)
    if (TXGameObject* G = GetCollidedObject(I); G && G->GetRayCastIntersect())
      Contacts.push_back(G);
  const Single Offset = GetOffsetY();
  bool Raised = false;
  auto Notify = [&](TXGameObject* ATarget, TXGameObject* ARunner) {
    const String State = ATarget->GetRayCastNotifyState();
    if (!ANotify || State.empty() || ARunner->Destroying())
      return;
    XRayCastHitObject = ATarget->Handle();
    XRayCastSourceObject = FDestroying ? 0 : Handle();
    // The state reads the object under it and the one on top from the first two registers.
    XSetIntRegister(0, Integer(XRayCastHitObject));
    XSetIntRegister(1, Integer(XRayCastSourceObject));
    ARunner->ExecuteStateDirect(State);
  };
  for (TXGameObject* G : Contacts) {
    if (G->Destroying())
      continue;
    TVector3f Hit, N;
    if (CastTarget(G, Start, End, false, 0, Hit, N) && Hit.Y + Offset > AHeight) {
      AHeight = Hit.Y + Offset;
      Raised = true;
      if (ANormal)
        *ANormal = N;
      Notify(G, G);
    }
    ForVisibleChildren(G, [&](TXGameObject* AChild) {
      if (!AChild->GetRayCastIntersect() || !CastTarget(AChild, Start, End, false, 0, Hit, N))
        return;
      if (Hit.Y + Offset > AHeight) {
        AHeight = Hit.Y + Offset;
        Raised = true;
        if (ANormal)
          *ANormal = N;
      }
      if (auto* Parent = dynamic_cast<TXGameObject*>(AChild->Parent()))
        Notify(AChild, Parent);
    });
  }
  return Raised;
}

// ---- sweeps

bool TXGameObject::SweepAgainstContacts(const TVector3f& AStart, const TVector3f& ATarget, Single ARadius,
                                        TVector3f& ACentre, TVector3f& AContact)
{
  const TVector3f Path = Sub(ATarget, AStart);
  const Single Length = Len(Path);
  if (ARadius < 1e-6f || !(Length > 1e-9f))
    return false;
  const TVector3f D = Mul(Path, 1 / Length);
  Single Best = std::numeric_limits<Single>::infinity();
  auto Try = [&](TXGameObject* AObject) {
    if (!AObject->GetRayCastIntersect() || !AObject->GetBVRayCastIntersectEnabled())
      return false;
    TVector3f Contact, N;
    if (!CastTarget(AObject, AStart, ATarget, true, ARadius, Contact, N))
      return true;
    // Where along the path the sphere first touches the contact point.
    const TVector3f G = Sub(Contact, AStart);
    const Single B = Vec3Dot(D, G), C = Vec3Dot(G, G) - ARadius * ARadius, Disc = B * B - C;
    const Single T = std::clamp(Disc >= 0 ? B - std::sqrt(Disc) : B, 0.0f, Length);
    if (T < Best) {
      Best = T;
      AContact = Contact;
    }
    return true;
  };
  for (Integer I = 0; I < GetCollidedObjectCount(); ++I)
    if (TXGameObject* G = GetCollidedObject(I); G && !G->Destroying() && Try(G))
      ForAllChildren(G, Try);   // a hidden part blocks as a shown one does
  if (!std::isfinite(Best))
    return false;
  ACentre = Add(AStart, Mul(D, Best));
  return true;
}

bool TXGameObject::BoundingSphereSweep(const TVector3f& AFrom, const TVector3f& ATo, TVector3f& AEnd,
                                       TVector3f& ANormal)
{
  const Single R = GetBVTestShpereRadius();
  AEnd = ATo;
  ANormal = {0, 0, 0};
  if (R < 1e-6f)
    return false;
  const TVector3f Lift = Mul(Unit(VirtualUp, {0, 1, 0}), R);
  TVector3f Start = Add(AFrom, Lift), Target = Add(ATo, Lift);
  bool Blocked = false, HaveNormal = false;
  AEnd = Target;
  for (Integer Step = 1; Step <= 4; ++Step) {
    TVector3f Centre, Contact;
    if (!SweepAgainstContacts(Start, Target, R, Centre, Contact)) {
      AEnd = Target;
      break;
    }
    Blocked = true;
    const TVector3f N = Unit(Sub(Centre, Contact), {0, 1, 0});
    if (Len(Sub(Centre, Target)) < 1e-6f || Step == 4) {
      // Kept a hair off the wall, so that the sweep down from here does not start touching it.
      AEnd = Add(Centre, Mul(N, cWallGap));
      break;
    }
    // Slide along the wall met: the most upright-facing normal is the result's.
    if (!HaveNormal || std::fabs(N.Y) < std::fabs(ANormal.Y)) {
      ANormal = N;
      HaveNormal = true;
    }
    Target = Add(Target, Mul(N, Vec3Dot(Sub(Centre, Target), N)));
    Start = Centre;
    const TVector3f Nudge = Mul(N, 1e-6f);
    Start = Add(Start, Nudge);
    Target = Add(Target, Nudge);
    AEnd = Centre;
  }
  AEnd = Sub(AEnd, Lift);
  ANormal = Unit(ANormal);
  return Blocked;
}

void TXGameObject::SweepPlacement(Single ARadius, bool ANotify)
{
  const TXTerrain* Terrain = TerrainOf(this);
  const TVector4f P = Position()->AsVector();
  const TVector3f To{P.X, P.Y, P.Z};
  const TVector3f From = FPlaced ? FPlacedPosition : To;
  // Across at the height the object stood at, then down onto what carries it.
  TVector3f End, Wall;
  const bool Blocked = BoundingSphereSweep(From, {To.X, From.Y, To.Z}, End, Wall);
  if (Blocked && HasOwnTrackPoint())
    FTrackPoint->SlideTargetAlongWall(From, {To.X, From.Y, To.Z}, Wall, End);
  const TVector3f Lift = Mul(Unit(VirtualUp, {0, 1, 0}), ARadius);
  const TVector3f Start = Add(End, Lift);
  const TVector3f Down = Add({End.X + 0.001f, GroundHeight(Terrain, End) + GetOffsetY(), End.Z}, Lift);
  TVector3f Centre, Contact;
  const bool Carried = SweepAgainstContacts(Start, Down, ARadius, Centre, Contact);
  // Nothing under the sphere: the ground holds the object where it got to.
  const TVector3f Reached = Blocked ? End : To;
  const TVector3f Placed = Carried ? Sub(Centre, Lift)
                                   : TVector3f{Reached.X, GroundHeight(Terrain, Reached) + GetOffsetY(), Reached.Z};
  if (!Finite(Placed))
    return;
  FPlacedPosition = Placed;
  FPlaced = true;
  if (Placed.X == To.X && Placed.Y == To.Y && Placed.Z == To.Z)
    return;
  Position()->SetAffineNoNotify(Placed);
  if (ANotify)
    MarkTransformationChanged();
}

// ---- placement

Single TXGameObject::GetOffsetY() const
{
  const TXOffsetProperty* O = HeldOffset(this);
  return O ? O->Offset.Y : 0.0f;
}

void TXGameObject::DoRayCastTerrain(bool ANotify)
{
  if (TerrainRayCastDone)
    return;
  TerrainRayCastDone = true;
  if (BVRayCastIntersectCount > 0 && GetBVTestEnabled()) {
    SweepPlacement(GetBVTestShpereRadius(), ANotify);
    return;
  }
  const TVector4f P = Position()->AsVector();
  const TVector3f At{P.X, P.Y, P.Z};
  Single H = GroundHeight(TerrainOf(this), At) + GetOffsetY();
  if (RayCastIntersectCount > 0)
    RayCastContacts(At, H, true, nullptr);
  if (!std::isfinite(H))
    return;
  FPlacedPosition = {P.X, H, P.Z};
  FPlaced = true;
  if (H == P.Y)
    return;
  Position()->SetAffineNoNotify({P.X, H, P.Z});
  if (ANotify)
    MarkTransformationChanged();
}

void TXGameObject::SetPositionNoRayCast(const TVector3f& APosition)
{
  TerrainRayCastDone = true;
  Position()->SetAffineNoNotify(APosition);
  FPlacedPosition = APosition;
  FPlaced = true;
  TrackPointMoved();
  TerrainRayCastDone = false;
}

void TXGameObject::ApplyPositionFollowUps()
{
  if (!FTopLevel)
    return;
  UpdateDecalPosition();
  const TXOffsetProperty* O = FProperties ? FProperties->OffsetProperty() : nullptr;
  if (!TXProperties::IsPropertyEnabled(O))
    return;
  // Whether this move may place the object: the plateau places it again on the ground it made.
  const bool MayPlace = !TerrainRayCastDone;
  if (HeldOffset(this))
    DoRayCastTerrain(false);
  if (!O->AutoExt)
    return;
  if (O->AutoPlateauTerrain) {
    if (MayPlace)
      TerrainRayCastDone = false;
    PlateauTerrain(false);
  }
  if (O->AutoNormalizeTerrain)
    DoRayCastNormalize(0, false);
  if (O->AutoDirectToCenter)
    TurnToMapCentre();
}

void TXGameObject::DoRayCastNormalize(Integer AFrame, bool AUseFrame)
{
  const TMatrix4f& World = *WorldMatrixPtr();
  TVector3f Probe = Xyz(World[3]);
  if (AUseFrame)
    if (TXLODActor* A = GetLODActor(); A && FProxy->ActorIndex() >= 0 && FProxy->ActorIndex() < A->ActorCount()) {
      TVector3f Min, Max;
      A->GetActor(FProxy->ActorIndex())->GetFrameExtents(AFrame, Min, Max);
      const TVector3f C = Mul(Add(Min, Max), 0.5f);
      TVector3f Turned;
      Vec3TransformDirection(C, World, Turned);
      Probe = Add(Probe, Turned);
    }
  // The ground's normal under the probe: a contact carrying the object, else the terrain.
  const TXTerrain* Terrain = TerrainOf(this);
  TVector3f N;
  Single H = GroundHeight(Terrain, Probe) + GetOffsetY();
  const bool OnContact = RayCastIntersectCount > 0 && RayCastContacts(Probe, H, false, &N);
  if (!OnContact) {
    if (!Terrain)
      return;
    TVector3f P1, P2, P3;
    Terrain->GetTriangleAt(Probe, P1, P2, P3);
    N = Unit(Cross(Sub(P2, P1), Sub(P3, P1)));
  }
  if (N.Y < 0)
    N = Mul(N, -1);
  if (Len(N) < 0.5f)
    return;
  // A child works in its parent's space: the vectors go to the world and back.
  TMatrix4f L = IdentityMatrix4f;
  if (!FTopLevel && Parent())
    L = Parent()->GetWorldMatrix();
  L[3] = {0, 0, 0, 1};
  TMatrix4f Inverse = L;
  Mat4InvertInPlace(Inverse);
  auto Turn = [](const TVector3f& AV, const TMatrix4f& AM) {
    TVector3f Out;
    Vec3TransformDirection(AV, AM, Out);
    return Out;
  };
  TVector3f AxisUp = Turn(Xyz(Up()->AsVector()), L), AxisDir = Turn(Xyz(Direction()->AsVector()), L);
  // The axis the object calls its up follows the ground; the other keeps its heading.
  const TVector3f V = VirtualUp;
  if (std::fabs(V.Z) > std::fabs(V.Y)) {
    AxisDir = N;
    AxisUp = Unit(Cross(AxisDir, Cross(AxisUp, AxisDir)), Unit(Cross(AxisDir, {1, 0, 0}), {0, 0, 1}));
  } else {
    AxisUp = N;
    AxisDir = Unit(Cross(Cross(AxisUp, AxisDir), AxisUp), Unit(Cross({1, 0, 0}, AxisUp), {0, 0, 1}));
  }
  const TVector3f Right = Cross(AxisUp, AxisDir);
  const TVector4f S = Scale()->AsVector();
  TMatrix4f M = GetLocalMatrix();
  const TVector3f Axes[3] = {Unit(Turn(Right, Inverse)), Unit(Turn(AxisUp, Inverse)), Unit(Turn(AxisDir, Inverse))};
  const Single Scales[3] = {S.X, S.Y, S.Z};
  for (int I = 0; I < 3; ++I) {
    if (!Finite(Axes[I]) || Len(Axes[I]) < 0.5f)
      return;
    M[I] = {Axes[I].X * Scales[I], Axes[I].Y * Scales[I], Axes[I].Z * Scales[I], 0};
  }
  if (!FTopLevel) {
    // A turned child no longer shares its parent's matrix.
    GetTopParent()->SetChildrenIgnoreTransform(false);
    SetShareParentMatrix(false);
  }
  SetLocalMatrix(M);
  OrientationChanged = true;
  TerrainRayCastDone = true;
}

void TXGameObject::PlateauTerrain(bool ANotify)
{
  TXTerrain* Terrain = TerrainOf(this);
  const TXOffsetProperty* O = FProperties ? FProperties->OffsetProperty() : nullptr;
  if (!Terrain)
    return;
  const bool Applies = TXProperties::IsPropertyEnabled(O) && O->AutoPlateauTerrain;
  const Integer R = Applies ? std::clamp(Integer(std::lround(O->AutoPlateauTerrainRadius)), 0, 127) : 0;
  const TVector4f& P = Position()->AsVector();
  // Without a radius the ground stays as it is (a smoothing of the one vertex would still dent it);
  // the object is placed on it all the same.
  if (R > 0 && std::isfinite(P.X) && std::isfinite(P.Z)) {
    const Integer X = Integer(std::lround(P.X)), Y = -Integer(std::lround(P.Z));
    // Pick the height at the object's vertex, level the disc to it, then soften the rim.
    Terrain->PlateauBrush(X, Y, false, Byte(R), true);
    Terrain->PlateauBrush(X, Y, true, Byte(R), true);
    for (Integer I = 0; I < 10; ++I)
      Terrain->SmoothBrush(X, Y, Byte(2 * R), true);
  }
  if (HeldOffset(this))
    DoRayCastTerrain(ANotify);
}

void TXGameObject::TurnToMapCentre()
{
  const TVector4f& P = Position()->AsVector();
  TVector3f D = GetTransformedVirtualDirection();
  D = Unit({D.X, 0, D.Z});
  if (Len(D) < 0.5f)
    return;
  TVector3f V = Unit({-P.X, 0, -P.Z}, D);
  const Single Angle = std::acos(std::clamp(Vec3Dot(V, D), -1.0f, 1.0f)) * 180.0f / 3.14159265358979f;
  if (!(Angle > 1e-4f))
    return;
  TurnHeading(Cross(V, D).Y > 0 ? Angle : -Angle);
  OrientationChanged = true;
}

// ---- water and tiles

bool TXGameObject::WaterLevel(Single& ALevel) const
{
  const TVector4f& P = Position()->AsVector();
  if (!std::isfinite(P.X) || !std::isfinite(P.Z))
    return false;
  if (const TXTerrain* Terrain = TerrainOf(this)) {
    const TXTerrainData* D = Terrain->TerrainData();
    const Integer CX = FloatFloor(P.X) + D->Width() / 2, CY = FloatFloor(P.Z) + D->Height() / 2;
    if (const TXWaterProxy* W = D->GetWaterProxy(CX, CY)) {
      ALevel = W->WaterOffset() + W->Position()->Y();
      return true;
    }
  }
  const TXSpacePartition* Partition = GetSpacePartition();
  const TXSpaceSector* Sector = Partition && Partition->HasGrid() ? Partition->GetSectorAt(P.X, P.Z) : nullptr;
  if (!Sector)
    return false;
  bool Found = false;
  for (const TXSpaceChild* C : Sector->Children)
    if (const auto* S = dynamic_cast<const TXWaterSurface*>(C->Object())) {
      Single L = 0;
      if (S->WaterLevelAt(P.X, P.Z, L) && (!Found || L > ALevel)) {
        ALevel = L;
        Found = true;
      }
    }
  return Found;
}

TVector3f TXGameObject::GetMoveDirection()
{
  if (const TXTrackPoint* T = FTrackPoint; T && T->GetPointCount() > 1 && !T->IsEndPointIndex()) {
    const Integer I = std::min(std::max(T->PathStartIndex, T->CurrentPointIndex()), T->GetPointCount() - 1);
    if (I > 0) {
      const TVector3f A = T->GetPoint(I - 1), B = T->GetPoint(I);
      TVector3f D{B.X - A.X, 0, B.Z - A.Z};
      const Single L = std::sqrt(D.X * D.X + D.Z * D.Z);
      if (L >= 0.1f)
        D = {D.X / L, 0, D.Z / L};
      return D;
    }
  }
  return GetTransformedVirtualDirection();
}

Single TXGameObject::GetDepthUnderWater()
{
  Single Level = 0;
  return WaterLevel(Level) ? Level - Position()->Y() : -1.0f;
}

bool TXGameObject::IsPositionInWater()
{
  Single Level = 0;
  return WaterLevel(Level) && Level > Position()->Y();
}

TXTileBlock* TXGameObject::GetTileInPosition() const
{
  const TXTerrain* Terrain = TerrainOf(this);
  const TVector4f& P = Position()->AsVector();
  if (!Terrain || !Terrain->HeightField() || !std::isfinite(P.X) || !std::isfinite(P.Z))
    return nullptr;
  return Terrain->HeightField()->GetDominantTile(P.X, P.Z);
}

Cardinal XRayCastHitObject = 0, XRayCastSourceObject = 0;

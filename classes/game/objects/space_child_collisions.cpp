// space_child_collisions.cpp - the contacts of the partition's children: shapes, the pair test, the
// collision update and the settings record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/objects/collision_inertia.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/world.h"
#include "qvrbase/core/game_geometry.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// A child's shape in the world: a box (corners) or a sphere (centre and radius).
struct TXSpaceChild::TShape
{
  // Tells which half of the struct Shape() filled in: Min and Max for a box, Centre and Radius for
  // a sphere. The pair test must look at this flag before it reads either half.
  bool Sphere = false;
  bool Absolute = false;
  TVector3f Min, Max;                          // the box
  TVector3f Centre;                            // the sphere
  Single Radius = 0;
};

// Builds the shape anew from the object's current position at each call, so a result kept by the
// caller goes stale once the object moves. Box corners are offsets from the position: at X = 10, a
// box from -2 to 2 spans 8 to 12 in the world.
TXSpaceChild::TShape TXSpaceChild::Shape()
{
  TShape S;
  const TVector4f& P = FObject->Position()->AsVector();
  S.Absolute = FBoundingSpace == cbsAbs;
  if (FBoundingMode == cbmSphere) {
    S.Sphere = true;
    S.Centre = {P.X, P.Y, P.Z};
    S.Radius = FBoundingData == cbdCustom ? FCustomSphere : FObject->GetBoundingSphereRadius();
    return S;
  }
  const TAABB Box = FBoundingData == cbdCustom ? FCustomBox : FObject->GetAxisAlignedBox();
  S.Min = {P.X + Box.Min.X, P.Y + Box.Min.Y, P.Z + Box.Min.Z};
  S.Max = {P.X + Box.Max.X, P.Y + Box.Max.Y, P.Z + Box.Max.Z};
  return S;
}

namespace {

// On the partition's ground axes (the component indices AX and AZ).
TGameRect GroundRect(const TVector3f& AMin, const TVector3f& AMax, Byte AX, Byte AZ)
{
  // Sorting each axis lets a box with swapped corners still give a proper rectangle.
  return {std::min(AMin[AX], AMax[AX]), std::min(AMin[AZ], AMax[AZ]), std::max(AMin[AX], AMax[AX]),
          std::max(AMin[AZ], AMax[AZ])};
}

// The squared distance from the point to the nearest point of the box.
Single BoxDistanceSq(const TVector3f& AMin, const TVector3f& AMax, const TVector3f& AP)
{
  // Gives the gap along one axis, and zero while the point lies between the two ends. For a box
  // from 0 to 2 on each axis and the point (5, 1, 6) the gaps are 3, 0 and 4, so the result is 25.
  auto Axis = [](Single AV, Single A0, Single A1) {
    const Single Lo = std::min(A0, A1), Hi = std::max(A0, A1);
    return AV < Lo ? Lo - AV : AV > Hi ? AV - Hi : 0.0f;
  };
  const Single X = Axis(AP.X, AMin.X, AMax.X), Y = Axis(AP.Y, AMin.Y, AMax.Y), Z = Axis(AP.Z, AMin.Z, AMax.Z);
  return X * X + Y * Y + Z * Z;
}

bool BoxesOverlap(const TVector3f& A0, const TVector3f& A1, const TVector3f& B0, const TVector3f& B1)
{
  // The boxes are apart as soon as one axis separates them. Faces that just meet count as overlap,
  // because the comparisons are strict.
  return !(A1.X < B0.X || B1.X < A0.X || A1.Y < B0.Y || B1.Y < A0.Y || A1.Z < B0.Z || B1.Z < A0.Z);
}

} // namespace

bool TXSpaceChild::Touches(TXSpaceChild& AOther, bool AExisting)
{
  // Takes this child's shape for a single test. UpdateCollisions uses the other overload with a
  // shape it keeps, so that it is not rebuilt for each partner.
  return Touches(Shape(), AOther, AExisting);
}

bool TXSpaceChild::Touches(const TShape& A, TXSpaceChild& AOther, bool AExisting)
{
  const TShape B = AOther.Shape();
  // The margin applies only to a contact that already exists, so a pair at the edge does not
  // flicker. Two spheres of radius 1 with deltas of 0.1 each come into contact at distance 2 and
  // part only beyond 2.2.
  const Single Delta = AExisting ? CollisionUncollideDelta + AOther.CollisionUncollideDelta : 0.0f;
  // One absolute child is enough to have the pair tested in all three dimensions.
  if (A.Absolute || B.Absolute) {
    if (!A.Sphere && !B.Sphere)
      return BoxesOverlap(A.Min, A.Max, B.Min, B.Max);
    if (A.Sphere && B.Sphere) {
      const Single DX = A.Centre.X - B.Centre.X, DY = A.Centre.Y - B.Centre.Y, DZ = A.Centre.Z - B.Centre.Z;
      const Single R = A.Radius + B.Radius + Delta;
      return DX * DX + DY * DY + DZ * DZ <= R * R;
    }
    // Why the true distance both ways: testing the cube round the sphere when the box moves and the
    // distance when the sphere moves made a contact flip on and off every frame.
    const TShape& Box = A.Sphere ? B : A;
    const TShape& Ball = A.Sphere ? A : B;
    return BoxDistanceSq(Box.Min, Box.Max, Ball.Centre) < Ball.Radius * Ball.Radius;
  }
  // From here on only the two ground axes count, so two objects at different heights touch if
  // their ground outlines do.
  const Byte AX = FPartition->AxisX(), AZ = FPartition->AxisZ();
  if (!A.Sphere && !B.Sphere)
    return RectsOverlap(GroundRect(A.Min, A.Max, AX, AZ), GroundRect(B.Min, B.Max, AX, AZ));
  if (A.Sphere && B.Sphere) {
    const Single DX = A.Centre[AX] - B.Centre[AX], DZ = A.Centre[AZ] - B.Centre[AZ];
    const Single R = A.Radius + Delta + B.Radius;
    return DX * DX + DZ * DZ <= R * R;
  }
  const TShape& Box = A.Sphere ? B : A;
  const TShape& Ball = A.Sphere ? A : B;
  return CircleTouchesRectXZ(GroundRect(Box.Min, Box.Max, AX, AZ), Ball.Centre[AX], Ball.Centre[AZ], Ball.Radius + Delta);
}

TXSpaceChild* TXSpaceChild::GetCollided(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCollidedCount() ? FCollided[size_t(AIndex)] : nullptr;
}

bool TXSpaceChild::IsCollidedWith(const TXSpaceChild* AOther) const
{
  return std::find(FCollided.begin(), FCollided.end(), AOther) != FCollided.end();
}

void TXSpaceChild::RemoveCollided(TXSpaceChild* AOther)
{
  // Clears one side of the contact only. The caller takes the entry out of the other child's list,
  // and a missing entry is no error.
  const auto It = std::find(FCollided.begin(), FCollided.end(), AOther);
  if (It != FCollided.end())
    FCollided.erase(It);
}

void TXSpaceChild::FireEvent(TXSpaceChild* AOther, bool ACollided)
{
  // One event goes out per pair, to the object of the child with the higher priority; on a tie it
  // goes to this child's object. With priority 1 here and 3 there, the other object receives the
  // call with ours as its argument.
  TXGameObject* First = FGameObject;
  TXGameObject* Second = AOther->FGameObject;
  if (AOther->CollisionPriority > CollisionPriority)
    std::swap(First, Second);
  if (!First || !Second)
    return;
  if (ACollided)
    First->OnCollided(Second);
  else
    First->OnUncollided(Second);
}

void TXSpaceChild::UncollideAll()
{
  // By index: the events may end other contacts of this child.
  for (size_t I = FCollided.size(); I-- > 0;) {
    // An event fired in an earlier round may have shortened the list below this index.
    if (I >= FCollided.size())
      continue;
    TXSpaceChild* B = FCollided[I];
    // Both lists drop the contact before the event runs, so a handler already sees it as ended and
    // a nested call cannot end it a second time.
    FCollided.erase(FCollided.begin() + Integer(I));
    B->RemoveCollided(this);
    FireEvent(B, false);
  }
}

void TXSpaceChild::UpdateCollisions()
{
  // The number marks partners already handled in this update. It stays local, because an event may
  // start a nested update that raises the partition's counter.
  const Integer Pass = ++FPartition->CollisionPass;
  // The events of this update may move the child: the shape is taken again after each one.
  TShape Mine = Shape();
  // Existing contacts are tested first, with their margin. Their stamp then keeps the sector loop
  // from testing them again without it, or from renewing a contact just ended.
  for (size_t I = FCollided.size(); I-- > 0;) {
    if (I >= FCollided.size())
      continue;
    TXSpaceChild* B = FCollided[I];
    B->CollisionStamp = Pass;
    if (Touches(Mine, *B, true)) {
      if (CollisionInertia && B->CollisionInertia && !FPartition->HoldPushes)
        CollisionInertia->Contact(B->FGameObject);
      continue;
    }
    FCollided.erase(FCollided.begin() + Integer(I));
    B->RemoveCollided(this);
    FireEvent(B, false);
    Mine = Shape();
  }
  // By index as well: an event may move this child into other sectors or file others here.
  for (size_t SI = 0; SI < FSectors.size(); ++SI) {
    TXSpaceSector* S = FSectors[SI];
    // The count includes this child, so at 1 there is no partner to find here.
    if (S->CollisionCount <= 1)
      continue;
    for (size_t J = S->Children.size(); J-- > 0;) {
      if (J >= S->Children.size())
        continue;
      TXSpaceChild* B = S->Children[J];
      if (!B->FCollisionDetection || B == this || B->CollisionStamp == Pass)
        continue;
      // Stamped before the test, so a partner that shares several sectors with this child is
      // tested once, whether it touches or not.
      B->CollisionStamp = Pass;
      // A nested update may have made this contact already; the second check prevents a double
      // entry.
      if (!Touches(Mine, *B, false) || IsCollidedWith(B))
        continue;
      FCollided.push_back(B);
      B->FCollided.push_back(this);
      FireEvent(B, true);
      Mine = Shape();
      // The event may have ended the contact again, hence the new look into the list before the
      // push is reported.
      if (CollisionInertia && B->CollisionInertia && !FPartition->HoldPushes && IsCollidedWith(B))
        CollisionInertia->Contact(B->FGameObject);
      // The event may have filed this child elsewhere. Once this place in the list no longer holds
      // S, its children are left alone.
      if (SI >= FSectors.size() || FSectors[SI] != S)
        break;
    }
  }
  if (CollisionInertia && CollisionInertia->FrameOpen())
    CollisionInertia->EndContacts();
}

void TXSpaceChild::AdjustSectorCounts(bool AOn)
{
  // A sector's count must match the flags of the children filed in it, since TXSpaceSector::Remove
  // lowers it by the child's flag. Callers therefore change count and flag together.
  for (TXSpaceSector* S : FSectors)
    if (AOn)
      ++S->CollisionCount;
    else if (S->CollisionCount > 0)
      --S->CollisionCount;
}

void TXSpaceChild::SetCollisionDetection(bool AValue)
{
  if (AValue == FCollisionDetection)
    return;
  UncollideAll();
  // The counts go up before the contact test, which skips sectors with a count of 1 or less. With
  // one detecting neighbour the count rises from 1 to 2, and the neighbour is found.
  AdjustSectorCounts(AValue);
  FCollisionDetection = AValue;
  if (AValue)
    UpdateCollisions();
}

void TXSpaceChild::SetGroupCollisionDetection(bool AValue)
{
  // Unlike SetCollisionDetection, switching on tests nothing here; contacts begin with the next
  // UpdateCollisions.
  if (AValue == FCollisionDetection)
    return;
  if (!AValue)
    UncollideAll();
  AdjustSectorCounts(AValue);
  FCollisionDetection = AValue;
}

void TXSpaceChild::ShapeChanged(bool ATest)
{
  if (ATest && FCollisionDetection)
    UpdateCollisions();
}

void TXSpaceChild::SetCollisionBoundingMode(TXCollisionBoundingMode AValue)
{
  if (AValue == FBoundingMode)
    return;
  // Contacts made with the old shape end first, with their events. A pair that still touches in
  // the new shape then gets a fresh collided event from the test.
  UncollideAll();
  FBoundingMode = AValue;
  ShapeChanged(true);
}

void TXSpaceChild::SetCollisionBoundingData(TXCollisionBoundingData AValue)
{
  if (AValue == FBoundingData)
    return;
  UncollideAll();
  FBoundingData = AValue;
  ShapeChanged(true);
}

void TXSpaceChild::SetCollisionBoundingSpace(TXCollisionBoundingSpace AValue)
{
  if (AValue == FBoundingSpace)
    return;
  UncollideAll();
  FBoundingSpace = AValue;
  ShapeChanged(true);
}

void TXSpaceChild::SetCollisionCustomBox(const TVector3f& AMin, const TVector3f& AMax)
{
  // Compares the bytes, so 0.0 and -0.0 count as different boxes.
  if (std::memcmp(&AMin, &FCustomBox.Min, sizeof(AMin)) == 0 && std::memcmp(&AMax, &FCustomBox.Max, sizeof(AMax)) == 0)
    return;
  UncollideAll();
  FCustomBox = {AMin, AMax};
  ShapeChanged(FBoundingData == cbdCustom && FBoundingMode == cbmAABB);
}

void TXSpaceChild::SetCollisionCustomBoundingSphere(Single AValue)
{
  if (AValue == FCustomSphere)
    return;
  UncollideAll();
  FCustomSphere = AValue;
  ShapeChanged(FBoundingData == cbdCustom && FBoundingMode == cbmSphere);
}

void TXSpaceChild::SetCollisionUseCustAABBinSP(bool AValue)
{
  if (AValue == FUseCustAABBinSP)
    return;
  FUseCustAABBinSP = AValue;
  // This flag picks the box used for filing into sectors, not the one for the pair test. Detaching
  // empties the index range, so UpdateSectors enters each sector anew.
  Detach();
  UpdateSectors();
}

void TXSpaceChild::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The fields are packed without gaps: four bytes of switches, the box at 4, the sphere at 28,
  // two flags at 32 and 33, the delta at 34 and the priority at 38. Reader and writer must keep
  // the same offsets.
  Byte B[cSpaceChildCollisionRecordSize] = {};
  B[0] = FCollisionDetection ? 1 : 0;
  B[1] = Byte(FBoundingMode);
  B[2] = Byte(FBoundingData);
  B[3] = Byte(FBoundingSpace);
  const Single Box[6] = {FCustomBox.Min.X, FCustomBox.Min.Y, FCustomBox.Min.Z,
                         FCustomBox.Max.X, FCustomBox.Max.Y, FCustomBox.Max.Z};
  std::memcpy(B + 4, Box, 24);
  std::memcpy(B + 28, &FCustomSphere, 4);
  B[32] = FUseCustAABBinSP ? 1 : 0;
  B[33] = CollisionUseCameraColl ? 1 : 0;
  std::memcpy(B + 34, &CollisionUncollideDelta, 4);
  std::memcpy(B + 38, &CollisionPriority, 4);
  AStream->WriteBuffer(B, cSpaceChildCollisionRecordSize);
}

void TXSpaceChild::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  const Int64 Left = AStream->BytesLeft();
  // A short stream throws before anything is read, so the child keeps its settings.
  if (Left < cSpaceChildCollisionRecordSize)
    throw ECollisionData(Format("Space child collision record: %d bytes left, %d expected", Integer(Left),
                                cSpaceChildCollisionRecordSize));
  Byte B[cSpaceChildCollisionRecordSize];
  AStream->ReadBuffer(B, cSpaceChildCollisionRecordSize);
  // The shape bytes are checked before the first field is assigned; a mode of 2 throws and leaves
  // the child as it was, though the record has been consumed.
  if (B[1] > cbmSphere || B[2] > cbdCustom || B[3] > cbsAbs)
    throw ECollisionData(Format("Space child collision record: shape %d, %d, %d (at most 1, 1, 1 expected)", B[1],
                                B[2], B[3]));
  FBoundingMode = TXCollisionBoundingMode(B[1]);
  FBoundingData = TXCollisionBoundingData(B[2]);
  FBoundingSpace = TXCollisionBoundingSpace(B[3]);
  Single Box[6];
  std::memcpy(Box, B + 4, 24);
  FCustomBox = {{Box[0], Box[1], Box[2]}, {Box[3], Box[4], Box[5]}};
  std::memcpy(&FCustomSphere, B + 28, 4);
  FUseCustAABBinSP = B[32] != 0;
  CollisionUseCameraColl = B[33] != 0;
  std::memcpy(&CollisionUncollideDelta, B + 34, 4);
  std::memcpy(&CollisionPriority, B + 38, 4);
  // Comes last because switching detection on tests contacts at once, and that test needs the
  // restored shape, delta and priority.
  SetCollisionDetection(B[0] != 0);
}

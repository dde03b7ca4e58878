// space_partition_queries.cpp - the partition's spatial questions: objects in a rectangle, a circle,
// at or near a point, in an AI region; groups in a rectangle or a dragged quadrilateral; whether an
// object of a kind stands in a circle; the objects along a ray. Each visits only the sectors the
// shape covers and reads the sector lists as they stand; none changes the partition.
#include "game/objects/space_partition.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/view_frustum.h"
#include "game/players/player.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/octree.h"
#include "rtl/strings.h"

namespace {

// Keeps the first occurrence and the order of arrival. A child whose ground rectangle spans
// several sectors is listed in each of them, so the queries meet it repeatedly and rely on this
// check. Items the caller already had in the list are not added again either. The search is
// linear, so the cost grows with the length of the list.
template <class T> void SpqAppendOnce(std::vector<T*>& AList, T* AItem)
{
  if (std::find(AList.begin(), AList.end(), AItem) == AList.end())
    AList.push_back(AItem);
}

// Accepts two opposite corners in any order: (10, 5) and (-2, 8) become X1 -2, Y1 5, X2 10, Y2 8.
// The sector loops run from the low index to the high one, so swapped corners would otherwise
// visit nothing. The rectangle's Y fields hold world z.
TGameRect SpqNormalised(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  return {std::min(AX1, AX2), std::min(AZ1, AZ2), std::max(AX1, AX2), std::max(AZ1, AZ2)};
}

TVector3f SpqXYZ(const TVector4f& V) { return {V.X, V.Y, V.Z}; }

// Returns the distance from AP to the nearest point of the segment and, when ANearest is given,
// hands that point back so that callers can also measure how far along the ray it lies.
Single SpqSegmentDistance(const TVector3f& AP, const TVector3f& A, const TVector3f& B, TVector3f* ANearest = nullptr)
{
  TVector3f Q;
  ClosestPointOnSegment(A, B, AP, Q);
  if (ANearest)
    *ANearest = Q;
  const Single X = AP.X - Q.X, Y = AP.Y - Q.Y, Z = AP.Z - Q.Z;
  return std::sqrt(X * X + Y * Y + Z * Z);
}

Single SpqDistance(const TVector3f& A, const TVector3f& B)
{
  const Single X = A.X - B.X, Y = A.Y - B.Y, Z = A.Z - B.Z;
  return std::sqrt(X * X + Y * Y + Z * Z);
}

// Whether the segment meets the box of the object's unscaled corners (children included) in world space.
bool SpqSegmentHitsObjectBox(TQVRBaseSceneObject* AObject, const TVector3f& AStart, const TVector3f& AEnd)
{
  // The test runs in the object's own space, where the box is aligned to the axes; a turned object
  // would need an oriented box in world space.
  const TAABB Box = AObject->GetUnscaledAxisAlignedBox();
  const TMatrix4f Inv = AObject->GetInvWorldMatrix();
  auto ToLocal = [&Inv](const TVector3f& P) {
    TVector3f L;
    // Points are row vectors here: row 3 of the matrix holds the translation, and it is added once
    // per component.
    for (int I = 0; I < 3; ++I)
      L[I] = P.X * Inv[0][I] + P.Y * Inv[1][I] + P.Z * Inv[2][I] + Inv[3][I];
    return L;
  };
  const TVector3f S = ToLocal(AStart), E = ToLocal(AEnd);
  // An end inside the box settles it, which also covers a segment lying wholly within the box and
  // crossing no face.
  if (PointInBoxInclusive(Box.Min, Box.Max, S) || PointInBoxInclusive(Box.Min, Box.Max, E))
    return true;
  const TVector3f D = {E.X - S.X, E.Y - S.Y, E.Z - S.Z};
  TVector3f Hit;
  if (!RayBoxIntersect(Box.Min, Box.Max, S, D, &Hit))
    return false;
  // RayBoxIntersect knows no end of the ray, so the hit is checked against the segment. D is not
  // normalised, hence T runs from 0 at S to the squared length at E. With S at the origin and D =
  // (4, 0, 0), a hit at x = 3 gives 12 <= 16 and counts, while x = 5 gives 20 and does not.
  const Single Length2 = D.X * D.X + D.Y * D.Y + D.Z * D.Z;
  const Single T = (Hit.X - S.X) * D.X + (Hit.Y - S.Y) * D.Y + (Hit.Z - S.Z) * D.Z;
  return T >= 0 && T <= Length2;
}

bool SpqPlayable(TXGameObject* AObject)
{
  return AObject->GetPlayableObject();
}

// Objects without properties or without a collision mesh property answer false, so
// CollectObjectsOnRay tests them by their box.
bool SpqSphereBounded(TXGameObject* AObject)
{
  TXProperties* P = AObject->Properties();
  TXCollisionMeshProperty* M = P ? P->CollisionMeshProperty() : nullptr;
  return M && M->BoundingMode == cbmSphere;
}

}  // namespace

// ---- sector collections

void TXSpaceSector::CollectChildren(std::vector<TXSpaceChild*>& AList, bool ACollisionOnly, bool AGameObjectsOnly,
                                    const TXPlayer* APlayer) const
{
  // Appends without looking for duplicates: a child listed in several sectors arrives once per
  // sector, and the callers drop the repeats when they build their result.
  for (TXSpaceChild* C : Children) {
    if (ACollisionOnly && !C->CollisionDetection())
      continue;
    // APlayer is looked at only inside this branch; with AGameObjectsOnly false the owner does not
    // matter. A null APlayer accepts any owner.
    if (AGameObjectsOnly) {
      auto* G = dynamic_cast<TXGameObject*>(C->Object());
      if (!G || (APlayer && G->Player() != APlayer))
        continue;
    }
    AList.push_back(C);
  }
}

// Works on the sector as a whole: one visible member anywhere in it brings in its group, with no
// test of the member's position. A null APlayer accepts any owner.
void TXSpaceSector::CollectGroups(std::vector<TXGroup*>& AList, const TXPlayer* APlayer) const
{
  for (TXSpaceChild* C : Children) {
    auto* G = dynamic_cast<TXGameObject*>(C->Object());
    if (!G || !G->Visible() || !G->Group() || (APlayer && G->Player() != APlayer))
      continue;
    SpqAppendOnce(AList, G->Group());
  }
}

// ---- objects by area

void TXSpacePartition::ScratchSectors(Single AX1, Single AZ1, Single AX2, Single AZ2,
                                      const std::function<bool(const TXSpaceSector*)>& AFilter)
{
  // FScratch is one buffer shared by the collecting queries, so its content must be used up before
  // another of them runs. It holds copies of the child pointers, repeats included.
  FScratch.clear();
  // The corners must come in ascending order, since the loops below are empty when the first index
  // exceeds the last. An empty AFilter lets every sector through.
  const Integer C0 = GetSectorColumn(AX1), C1 = GetSectorColumn(AX2), R0 = GetSectorRow(AZ1), R1 = GetSectorRow(AZ2);
  for (Integer R = R0; R <= R1; ++R)
    for (Integer C = C0; C <= C1; ++C) {
      const TXSpaceSector* S = GetSector(C, R);
      if (S && (!AFilter || AFilter(S)))
        FScratch.insert(FScratch.end(), S->Children.begin(), S->Children.end());
    }
}

// Adds to what AList already holds. The sector filter is only a coarse choice; the ground
// rectangle of each visible child decides.
void TXSpacePartition::CollectObjectsInRect(TXObjectList* AList, Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  if (!AList)
    return;
  const TGameRect Rect = SpqNormalised(AX1, AZ1, AX2, AZ2);
  ScratchSectors(Rect.X1, Rect.Y1, Rect.X2, Rect.Y2, [this, &Rect](const TXSpaceSector* S) {
    // Sectors on the rim are compared by bounds widened by BorderWidth, so a rectangle lying in
    // the strip beyond the grid can still pass the filter there.
    const bool Inner = S->Column > 0 && S->Row > 0 && S->Column < FColumns - 1 && S->Row < FRows - 1;
    return RectsOverlap(Inner ? SectorBounds(S) : ExtendedSectorBounds(S), Rect);
  });
  // The backward walk puts the children of the sectors visited last at the front of the result;
  // callers that need an order by distance have SortByDistance.
  for (auto It = FScratch.rbegin(); It != FScratch.rend(); ++It)
    if ((*It)->Object()->Visible() && RectsOverlap((*It)->GetGroundRect(), Rect))
      SpqAppendOnce(*AList, (*It)->Object());
}

void TXSpacePartition::CollectObjectsInRadius(TXObjectList* AList, Single AX, Single AZ, Single ARadius)
{
  if (!AList)
    return;
  // The sectors are those of the circle's bounding square, without a filter. Sectors at the
  // square's corners may miss the circle, which the test on the ground rectangle below sorts out.
  ScratchSectors(AX - ARadius, AZ - ARadius, AX + ARadius, AZ + ARadius, nullptr);
  for (auto It = FScratch.rbegin(); It != FScratch.rend(); ++It)
    if ((*It)->Object()->Visible() && CircleTouchesRectXZ((*It)->GetGroundRect(), AX, AZ, ARadius))
      SpqAppendOnce(*AList, (*It)->Object());
}

void TXSpacePartition::CollectObjectsAtPoint(TXObjectList* AList, Single AX, Single AZ)
{
  if (!AList)
    return;
  // One sector is enough for a point, provided a child is listed in every sector its ground
  // rectangle reaches. A point without a sector adds nothing.
  const TXSpaceSector* S = GetSectorAt(AX, AZ);
  if (!S)
    return;
  for (auto It = S->Children.rbegin(); It != S->Children.rend(); ++It)
    if ((*It)->Object()->Visible() && PointInRect((*It)->GetGroundRect(), AX, AZ))
      SpqAppendOnce(*AList, (*It)->Object());
}

void TXSpacePartition::CollectObjectsInRadiusFiltered(TXObjectList* AList, const TXRadiusFilter& AFilter, Single AX,
                                                      Single AZ, Single ARadius)
{
  if (!AList)
    return;
  // The collision and owner conditions are applied while gathering, the others in the loop below.
  // Passing true for AGameObjectsOnly is what makes the static cast there valid.
  FScratch.clear();
  const Integer C0 = GetSectorColumn(AX - ARadius), C1 = GetSectorColumn(AX + ARadius);
  const Integer R0 = GetSectorRow(AZ - ARadius), R1 = GetSectorRow(AZ + ARadius);
  for (Integer R = R0; R <= R1; ++R)
    for (Integer C = C0; C <= C1; ++C)
      if (const TXSpaceSector* S = GetSector(C, R))
        S->CollectChildren(FScratch, AFilter.JustCollision, true, AFilter.JustPlayer);
  const TXPlayer* Src = AFilter.JustSrcPlayer;
  for (auto It = FScratch.rbegin(); It != FScratch.rend(); ++It) {
    auto* O = static_cast<TXGameObject*>((*It)->Object());
    // Hidden objects are kept unless JustVisible is set, unlike in CollectObjectsInRadius, which
    // always drops them.
    if (AFilter.JustVisible && !O->Visible())
      continue;
    // -1 stands for no condition on the race. With any other tag, an object that has no race is
    // rejected.
    if (AFilter.JustRaceTag != -1) {
      const TXRace* Race = O->GetRace();
      if (!Race || Race->Tag != AFilter.JustRaceTag)
        continue;
    }
    // The friend, enemy and neutral flags have an effect only when JustSrcPlayer names the player
    // whose view counts.
    if (Src) {
      const TXPlayer* P = O->Player();
      // Neutral means neither enemy nor friend. Each flag can only reject, so the flags combine as
      // a conjunction: JustNotEnemy leaves friends and neutrals, while JustEnemy with JustNeutral
      // leaves nothing.
      const bool Enemy = Src->IsEnemyPlayer(P), Friend = Src->IsFriendPlayer(P), Neutral = !Enemy && !Friend;
      if ((AFilter.JustEnemy && !Enemy) || (AFilter.JustFriend && !Friend) || (AFilter.JustNeutral && !Neutral) ||
          (AFilter.JustNotEnemy && Enemy) || (AFilter.JustNotFriend && Friend) || (AFilter.JustNotNeutral && Neutral))
        continue;
    }
    if (CircleTouchesRectXZ((*It)->GetGroundRect(), AX, AZ, ARadius))
      SpqAppendOnce(*AList, static_cast<TQVRBaseSceneObject*>(O));
  }
}

void TXSpacePartition::CollectObjectsNearPoint(std::vector<TXSpaceChild*>* AList, Single AX, Single AZ, Single AMargin)
{
  if (!AList)
    return;
  const TXSpaceSector* S = GetSectorAt(AX, AZ);
  if (!S)
    return;
  AList->insert(AList->end(), S->Children.begin(), S->Children.end());
  // Runs from the back because erase shifts the later entries down; going forward would skip the
  // one after each removal.
  for (size_t I = AList->size(); I-- > 0;) {
    TXSpaceChild* C = (*AList)[I];
    if (!C->Object()->Visible())
      continue;
    // The margin widens the child's rectangle, not the search, which stays in the point's own
    // sector. A rectangle from 4 to 6 with a margin of 2 accepts coordinates from 2 to 8.
    TGameRect R = C->GetGroundRect();
    R.X1 -= AMargin;
    R.Y1 -= AMargin;
    R.X2 += AMargin;
    R.Y2 += AMargin;
    if (!PointInRect(R, AX, AZ))
      AList->erase(AList->begin() + std::ptrdiff_t(I));
  }
}

void TXSpacePartition::CollectObjectsForAIRegion(TXObjectList* AList, bool ACollisionOnly, Single AX1, Single AZ1,
                                                 Single AX2, Single AZ2, bool AGameObjectsOnly, const TXPlayer* APlayer)
{
  if (!AList)
    return;
  // Differs from CollectObjectsInRect in two ways: CollectChildren applies the collision, type and
  // owner conditions, and rim sectors are compared by their plain bounds, without the border
  // strip.
  const TGameRect Rect = SpqNormalised(AX1, AZ1, AX2, AZ2);
  FScratch.clear();
  for (Integer R = GetSectorRow(Rect.Y1); R <= GetSectorRow(Rect.Y2); ++R)
    for (Integer C = GetSectorColumn(Rect.X1); C <= GetSectorColumn(Rect.X2); ++C)
      if (const TXSpaceSector* S = GetSector(C, R); S && RectsOverlap(SectorBounds(S), Rect))
        S->CollectChildren(FScratch, ACollisionOnly, AGameObjectsOnly, APlayer);
  for (auto It = FScratch.rbegin(); It != FScratch.rend(); ++It)
    if ((*It)->Object()->Visible() && RectsOverlap((*It)->GetGroundRect(), Rect))
      SpqAppendOnce(*AList, (*It)->Object());
}

void TXSpacePartition::CollectObjectsInCircle(TXObjectList* AList, bool ACollisionOnly, Single AX, Single AZ,
                                              Single ARadius, bool AGameObjectsOnly, const TXPlayer* APlayer)
{
  if (!AList)
    return;
  // The same search as CollectObjectsInRadius, but gathered through CollectChildren, so APlayer
  // counts only together with AGameObjectsOnly.
  FScratch.clear();
  for (Integer R = GetSectorRow(AZ - ARadius); R <= GetSectorRow(AZ + ARadius); ++R)
    for (Integer C = GetSectorColumn(AX - ARadius); C <= GetSectorColumn(AX + ARadius); ++C)
      if (const TXSpaceSector* S = GetSector(C, R))
        S->CollectChildren(FScratch, ACollisionOnly, AGameObjectsOnly, APlayer);
  for (auto It = FScratch.rbegin(); It != FScratch.rend(); ++It)
    if ((*It)->Object()->Visible() && CircleTouchesRectXZ((*It)->GetGroundRect(), AX, AZ, ARadius))
      SpqAppendOnce(*AList, (*It)->Object());
}

// ---- groups

void TXSpacePartition::CollectGroupsInRect(std::vector<TXGroup*>* AList, const TXPlayer* APlayer, Single AX1,
                                           Single AZ1, Single AX2, Single AZ2)
{
  if (!AList)
    return;
  // The answer is as fine as one sector: a group is reported when a visible member is listed in a
  // sector that overlaps the rectangle, even if that member stands outside the rectangle.
  const TGameRect Rect = SpqNormalised(AX1, AZ1, AX2, AZ2);
  for (Integer R = GetSectorRow(Rect.Y1); R <= GetSectorRow(Rect.Y2); ++R)
    for (Integer C = GetSectorColumn(Rect.X1); C <= GetSectorColumn(Rect.X2); ++C)
      if (const TXSpaceSector* S = GetSector(C, R); S && RectsOverlap(SectorBounds(S), Rect))
        S->CollectGroups(*AList, APlayer);
}

void TXSpacePartition::CollectObjectsInBox(const TQuadXZ& AQuad, std::vector<TXGroup*>* AList, const TXPlayer* APlayer)
{
  if (!AList)
    return;
  // The quadrilateral's bounding box only fixes the range of sectors; for a slanted quadrilateral
  // many of them lie outside it and are dropped by the contact test.
  const TXFootprintBox B = BoundingBoxOfPoints(AQuad);
  for (Integer R = GetSectorRow(B.Min.Z); R <= GetSectorRow(B.Max.Z); ++R)
    for (Integer C = GetSectorColumn(B.Min.X); C <= GetSectorColumn(B.Max.X); ++C) {
      const TXSpaceSector* S = GetSector(C, R);
      if (!S)
        continue;
      const TXQuadRectContact Contact = QuadMeetsRect(AQuad, SectorBounds(S));
      if (!Contact.Meets)
        continue;
      // A sector wholly inside the quadrilateral needs no test per object. Only sectors cut by its
      // outline go on to compare the ground rectangles.
      if (Contact.Inside) {
        S->CollectGroups(*AList, APlayer);
        continue;
      }
      for (auto It = S->Children.rbegin(); It != S->Children.rend(); ++It) {
        auto* G = dynamic_cast<TXGameObject*>((*It)->Object());
        if (!G || !G->Visible() || !G->Group() || (APlayer && G->Player() != APlayer))
          continue;
        // Checked before the geometry, so further members of a group already found cost no
        // quadrilateral test.
        if (std::find(AList->begin(), AList->end(), G->Group()) != AList->end())
          continue;
        if (QuadMeetsRect(AQuad, (*It)->GetGroundRect()).Meets)
          AList->push_back(G->Group());
      }
    }
}

namespace {

// Whether a child of the sectors under the circle that AAccepts (of type T) has its ground rectangle
// touch the circle.
template <class T, class TAccept>
bool PartitionChildInCircle(const TXSpacePartition& APartition, Single AX, Single AZ, Single ARadius, TAccept AAccepts)
{
  // Stops at the first match, so it needs neither FScratch nor a check for repeats, and can
  // therefore serve the const queries.
  for (Integer R = APartition.GetSectorRow(AZ - ARadius); R <= APartition.GetSectorRow(AZ + ARadius); ++R)
    for (Integer C = APartition.GetSectorColumn(AX - ARadius); C <= APartition.GetSectorColumn(AX + ARadius); ++C) {
      const TXSpaceSector* S = APartition.GetSector(C, R);
      if (!S)
        continue;
      for (TXSpaceChild* Child : S->Children) {
        auto* O = dynamic_cast<T*>(Child->Object());
        if (O && O->Visible() && AAccepts(*O) && CircleTouchesRectXZ(Child->GetGroundRect(), AX, AZ, ARadius))
          return true;
      }
    }
  return false;
}

}  // namespace

bool TXSpacePartition::IsChildInCircle(const TXPlayer* APlayer, const String& ABaseName, Single AX, Single AZ,
                                       Single ARadius) const
{
  // A null player and an empty name each drop their condition; with both, any visible game object
  // touching the circle is enough.
  return PartitionChildInCircle<TXGameObject>(*this, AX, AZ, ARadius, [&](const TXGameObject& G) {
    return (!APlayer || G.Player() == APlayer) && (ABaseName.empty() || SameText(G.GetBaseName(), ABaseName));
  });
}

bool TXSpacePartition::IsDecalInCircle(const String& AMaterialName, Single AX, Single AZ, Single ARadius) const
{
  // An empty material name accepts any visible decal.
  return PartitionChildInCircle<TXDecal>(*this, AX, AZ, ARadius, [&](const TXDecal& D) {
    return AMaterialName.empty() || SameText(D.GetSeasonLibMaterialName(), AMaterialName);
  });
}

void TXSpacePartition::SortByDistance(TXObjectList* AList, const TVector3f& APoint)
{
  if (!AList)
    return;
  TXObjectList& L = *AList;
  for (size_t I = 0; I < L.size(); ++I)
    for (size_t J = 0; J < I; ++J)
      if (SpqDistance(SpqXYZ(L[J]->GetWorldPosition()), APoint) > SpqDistance(SpqXYZ(L[I]->GetWorldPosition()), APoint))
        std::swap(L[I], L[J]);
}

// ---- rays

void TXSpacePartition::MarchRay(const TVector3f& AStart, const TVector3f& AEnd,
                                const std::function<void(const TXSpaceSector*)>& AVisit) const
{
  TVector3f D = {AEnd.X - AStart.X, AEnd.Y - AStart.Y, AEnd.Z - AStart.Z};
  const Single Length = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
  // A segment of zero length gets an arbitrary direction to avoid dividing by zero. The loop
  // condition is then false at once and AVisit is not called.
  if (Length > 0)
    D = {D.X / Length, D.Y / Length, D.Z / Length};
  else
    D = {1, 0, 0};
  // The ray is sampled every 0.1 units, so a sector whose corner it cuts for less than one step
  // can be passed over. The grid is centred on the origin, hence the half extents.
  const Single Step = 0.1f, HalfW = FWidth / 2, HalfH = FHeight / 2;
  auto Inside = [HalfW, HalfH](const TVector3f& P) { return P.X >= -HalfW && P.X <= HalfW && P.Z >= -HalfH && P.Z <= HalfH; };
  TVector3f P = AStart;
  while (Length > SpqDistance(AStart, P)) {
    const TXSpaceSector* S = GetSectorAt(P.X, P.Z);
    if (!S)
      return;
    AVisit(S);
    TVector3f N = P;
    const Integer Column = GetSectorColumn(P.X), Row = GetSectorRow(P.Z);
    // Why bounded: a ray with no ground component never leaves its sector.
    for (Integer Guard = 0; Guard < 1 << 24; ++Guard) {
      // Walks on until the sample changes sector, leaves the map or passes the end of the segment.
      // The outer loop thus calls AVisit once on entering a sector, not once per sample.
      N = {N.X + D.X * Step, N.Y + D.Y * Step, N.Z + D.Z * Step};
      if (!(GetSectorColumn(N.X) == Column && GetSectorRow(N.Z) == Row && Inside(N)) || SpqDistance(AStart, N) > Length)
        break;
    }
    P = N;
    if (!Inside(P))
      return;
  }
}

void TXSpacePartition::CollectObjectsOnRay(TXObjectList* AList, const TVector3f& AStart, const TVector3f& AEnd)
{
  if (!AList)
    return;
  // First stage: gathers candidates by exact shape, a sphere or the object's box depending on its
  // collision mesh. The second stage below thins them out by their distance from the line.
  MarchRay(AStart, AEnd, [&](const TXSpaceSector* S) {
    for (auto It = S->Children.rbegin(); It != S->Children.rend(); ++It) {
      auto* O = dynamic_cast<TXGameObject*>((*It)->Object());
      if (!O || !O->Visible() || !SpqPlayable(O))
        continue;
      bool Hit;
      if (SpqSphereBounded(O))
        Hit = O->GetBoundingSphereRadius() > SpqSegmentDistance(SpqXYZ(O->GetWorldPosition()), AStart, AEnd);
      else
        Hit = SpqSegmentHitsObjectBox(O, AStart, AEnd);
      if (Hit)
        SpqAppendOnce(*AList, static_cast<TQVRBaseSceneObject*>(O));
    }
  });
  // The thinning covers the whole list, including entries that were in it before the call.
  TXObjectList& L = *AList;
  for (size_t I = L.size(); I-- > 0;) {
    TVector3f Q;
    const TVector3f P = SpqXYZ(L[I]->GetWorldPosition());
    const Single Dist = SpqSegmentDistance(P, AStart, AEnd, &Q);
    const Single T = SpqDistance(Q, AStart);
    Single Radius = L[I]->GetBoundingSphereRadius();
    // Within 10 units of the start the radius shrinks in proportion, so objects beside the ray's
    // origin must lie close to the line. A radius of 3 at T = 4 counts as 1.2.
    if (T < 10)
      Radius = Radius * T / 10;
    if (Dist <= Radius)
      continue;
    auto* G = dynamic_cast<TXGameObject*>(L[I]);
    // The count includes the object itself and only members still in the list at this moment.
    Integer Shared = 0;
    if (G && G->Group())
      for (TQVRBaseSceneObject* Other : L)
        if (auto* OG = dynamic_cast<TXGameObject*>(Other); OG && OG->Group() == G->Group())
          ++Shared;
    // An object too far from the line stays only if its group has at least three entries in the
    // list, that is, itself and two others.
    if (Shared < 3)
      L.erase(L.begin() + std::ptrdiff_t(I));
  }
}

void TXSpacePartition::RayCastObjects(TXObjectList* AList, const TVector3f& AStart, const TVector3f& AEnd)
{
  if (!AList)
    return;
  // Coarser than CollectObjectsOnRay: the sphere of GetBoundingSphereRadiusSum alone decides,
  // objects that are not playable count too, and nothing is thinned out afterwards.
  auto Test = [&](const TXSpaceSector* S) {
    for (auto It = S->Children.rbegin(); It != S->Children.rend(); ++It) {
      auto* O = dynamic_cast<TXGameObject*>((*It)->Object());
      if (O && O->Visible() &&
          O->GetBoundingSphereRadiusSum() > SpqSegmentDistance(SpqXYZ(O->GetWorldPosition()), AStart, AEnd))
        SpqAppendOnce(*AList, static_cast<TQVRBaseSceneObject*>(O));
    }
  };
  // A ray without ground extent stays in one sector, so no march is needed. This also serves a
  // segment of zero length, for which MarchRay would visit nothing.
  if (std::fabs(AEnd.X - AStart.X) <= 1e-5f && std::fabs(AEnd.Z - AStart.Z) <= 1e-5f) {
    if (const TXSpaceSector* S = GetSectorAt(AStart.X, AStart.Z))
      Test(S);
    return;
  }
  MarchRay(AStart, AEnd, Test);
}

TQVRBaseSceneObject* TXSpacePartition::NearestOnRay(const TVector3f& AStart, const TVector3f& AEnd)
{
  TXObjectList Found;
  RayCastObjects(&Found, AStart, AEnd);
  TQVRBaseSceneObject* Best = nullptr;
  Single BestT = cXFootprintExtreme;
  // Nearest is meant along the ray: the point of the segment closest to the object's position is
  // measured from AStart, not the object's distance from the line. On a tie the earlier find
  // stays, and an empty result gives null.
  for (TQVRBaseSceneObject* O : Found) {
    TVector3f Q;
    SpqSegmentDistance(SpqXYZ(O->GetWorldPosition()), AStart, AEnd, &Q);
    const Single T = SpqDistance(Q, AStart);
    if (T < BestT) {
      BestT = T;
      Best = O;
    }
  }
  return Best;
}

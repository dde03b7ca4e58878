// group_layout.cpp - the group's formation layout: rows, rings and wall cells at the target, the
// member turn, the stretch brush's result, the start points of the formation logic and the footprint
// tests of the formations.
#include "game/players/group.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"

using namespace group_math;

namespace {

// The ring walks give up past this ring: no formation has that many members.
constexpr Integer cMaxRings = 4096;

bool IsLeader(const TXGameObject* AObject) { return AObject->GetPriority() >= 500; }

// Leaves the track with no points, both indices at 0 and no movement, so the point a caller adds
// next is its only one. Old way points would otherwise lead on from a place the member has already
// left.
void ResetTrack(TXTrackPoint* T)
{
  T->ClearPoints();
  T->SetCurrentPointIndex(0);
  T->PathStartIndex = 0;
  T->SetMovementMode(mmNone);
}

// Design time: the member stands at (x, z) at once, its height kept until the terrain ray cast runs.
void MoveMemberNow(TXGameObject* AMember, Single AX, Single AZ)
{
  const TVector3f P = XObjectPosition(AMember);
  AMember->SetPositionNoRayCast({AX, P.Y, AZ});
  AMember->TerrainRayCastDone = false;
  AMember->HandleCoordinateChange(AMember->Position());
}

}  // namespace

// Shifts a place by (draw - 0.5) * 2 * offset on each ground axis: a draw of 0.5 changes nothing,
// and 0.75 with FOffsetX 4 gives +2 in X. Without FRandomOffset or a player the place comes back
// as it is and no number is drawn.
TVector3f TXGroup::Jitter(const TVector3f& APlace)
{
  TXPlayer* P = GetPlayer();
  if (!FRandomOffset || !P)
    return APlace;
  // Both draws come from the player's sequence, X first, so adding, dropping or reordering draws
  // changes the numbers later callers get.
  const Single R1 = P->NextRandom();
  const Single R2 = P->NextRandom();
  return {APlace.X + (R1 - 0.5f) * 2 * FOffsetX, APlace.Y, APlace.Z + (R2 - 0.5f) * 2 * FOffsetY};
}

// Turns a place into a track point on the ground plane, with Y 0. Appending keeps the present
// points and adds one behind them. Otherwise the new point takes the place of the last one, and at
// design time the member also moves there and loses its old track.
void TXGroup::PlaceMember(TXGameObject* AMember, const TVector3f& APlace, bool AAppend)
{
  TXTrackPoint* T = AMember->GetOwnTrackPoint();
  if (AAppend) {
    T->AddPoint({APlace.X, 0, APlace.Z});
    return;
  }
  if (DesignTime) {
    MoveMemberNow(AMember, APlace.X, APlace.Z);
    ResetTrack(T);
  } else if (T->GetPointCount() > 0) {
    // Just the destination is exchanged; earlier way points stay, so a member under way keeps its
    // route up to that point.
    T->DeletePoint(T->GetPointCount() - 1);
  }
  T->AddPoint({APlace.X, 0, APlace.Z});
  T->UpdateTargetPoint();
}

// Divides the circumference of a ring of radius ARing * FMinY by the member spacing FMinX and
// rounds down. With both spacings 1, ring 1 holds 6 members and ring 2 holds 12 (12.57 cut down).
Integer TXGroup::RingCapacity(Integer ARing) const
{
  // The negated form also catches NaN. The 0 returned here makes RingFits fall back to rows.
  if (!(FMinX > 0) || !(FMinY > 0))
    return 0;
  const Single C = 2 * cGroupPi * Single(ARing) * FMinY / FMinX;
  // Converting a float that is too large for Integer is undefined, so such counts become 0 as
  // well.
  return std::isfinite(C) && C < 1e9f ? Integer(C) : 0;
}

// Walks the rings as LayoutRings does for a group with a leader at its centre and returns the
// radius of the last ring reached. Ten members at spacing 1 give M = 8, which ring 2 with its 12
// places covers, so the radius is 2 * FMinY. A group of one, or an empty one, gets FMinY.
Single TXGroup::GetCircularRadius() const
{
  Integer M = GetCountGameObjects() - 1;
  if (M >= 1)
    M -= 1;
  Integer K = 1, Sum = 0;
  while (Sum < M && K < cMaxRings) {
    ++K;
    Sum += RingCapacity(K);
  }
  return Single(K) * FMinY;
}

// Finds the ring at which the running total covers the whole group, then checks the straight line
// from the target to each place on that ring. One refused line is enough to make the callers use
// rows. The outermost ring stands for the inner ones, which are not checked separately.
bool TXGroup::RingFits()
{
  Integer K = 1, Sum = 0;
  while (Sum < GetCountGameObjects() && K < cMaxRings) {
    ++K;
    Sum += RingCapacity(K);
  }
  const Integer C = RingCapacity(K);
  if (Sum < GetCountGameObjects() || C < 1)
    return false;                              // spacing that gives no ring: rows instead
  for (Integer J = 0; J < C; ++J) {
    const TVector3f Place = AddScaled(TargetPosition, Turn(TargetDirection, Single(J) * 2 * cGroupPi / Single(C)),
                                      Single(K) * FMinY);
    if (!CheckLine(TargetPosition, Place, 0.5f))
      return false;
  }
  return true;
}

// Sorts a copy of the members, then fills the rings from the inside out, taking members from the
// end of the sorted list. Those sorted last therefore stand nearest the target.
void TXGroup::LayoutRings(bool AAppend)
{
  OrderedMembers = FGameObjects;
  std::vector<TXGameObject*>& O = OrderedMembers;
  const Integer Count = Integer(O.size());
  if (Count == 0)
    return;
  // Puts members below priority 500 first, highest to lowest, then the leaders, lowest to highest.
  // Priorities 500, 10, 30, 700 become 30, 10, 500, 700: 700 takes the centre, 500 starts ring 1,
  // and 30 is placed last.
  for (Integer I = 0; I + 1 < Count; ++I)
    for (Integer J = I + 1; J < Count; ++J) {
      const Integer PI = O[size_t(I)]->GetPriority(), PJ = O[size_t(J)]->GetPriority();
      if (PI >= 500 ? PJ < PI : (PJ < 500 && PJ > PI))
        std::swap(O[size_t(I)], O[size_t(J)]);
    }
  const bool Flat = AAppend || !DesignTime;
  const auto Place = [&](TXGameObject* AMember, TVector3f AAt) {
    if (Flat)
      AAt.Y = 0;
    PlaceMember(AMember, Jitter(AAt), AAppend);
  };
  Integer D = Count - 1;
  // A leader at the end of the list gets the target point itself, so the ring fill starts one
  // member earlier.
  if (D >= 1 && IsLeader(O[size_t(D)]))
    --D;
  // K limits the fill below. The sum begins with ring 2, so ring 1, which is filled first, is
  // extra room.
  Integer K = 1, Sum = 0;
  while (Sum < D && K < cMaxRings) {
    ++K;
    Sum += RingCapacity(K);
  }
  Integer N = D;
  for (Integer R = 1; R <= K && N >= 0; ++R) {
    const Integer C = RingCapacity(R);
    // The angle step follows the ring's full capacity even when few members are left: three
    // members on a ring of 12 stand at 0, 30 and 60 degrees from the heading, not spread around
    // it.
    for (Integer J = 0; J < C && N >= 0; ++J, --N)
      Place(O[size_t(N)], AddScaled(TargetPosition, Turn(TargetDirection, Single(J) * 2 * cGroupPi / Single(C)),
                                    Single(R) * FMinY));
  }
  if (IsLeader(O.back()))
    Place(O.back(), TargetPosition);
}

// Sends the members to wall cells, rings or rows at TargetPosition. At design time they are moved
// there at once; at run time just their track points change. The rows here are not fitted to the
// free room, as ApplyFormationExt does.
void TXGroup::ApplyFormation()
{
  const TActionScope Scope(this, grhApplyFormation);
  if (!RecordManagerAllows(grhApplyFormation))
    return;
  FCollectingCount = 0;
  // Why: the grid is built when the group positions its members; a changed one holds stale cells and extents.
  FGrid->Rebuild();
  if (StretchWallMode) {
    for (TXGameObject* M : FGameObjects) {
      TXTrackPoint* T = M->GetOwnTrackPoint();
      // Why: a member without a wanted wall cell has no position to take.
      if (!T->WantWallCell())
        continue;
      const TVector3f P = T->WantWallCell()->GetCellPosition();
      if (DesignTime) {
        M->SetPositionNoRayCast(P);
        ResetTrack(T);
        T->AddPoint(P);
        M->TerrainRayCastDone = false;
        M->HandleCoordinateChange(M->Position());
      } else if (T->GetPointCount() > 0) {
        // At run time the cell replaces the end of an existing route; a member without points gets
        // none here.
        T->Points.back().Position = P;
      }
      T->UpdateTargetPoint();
    }
    if (DesignTime)
      SetObjectsDirection(TargetDirection);
  } else {
    // The outcome is stored because FootprintsIntersect later chooses circle or rectangle by it,
    // not by the Circular setting.
    CircularBuilded = Circular && RingFits();
    if (CircularBuilded) {
      LayoutRings(false);
    } else {
      if (UseArrowAngle)
        TargetDirection = HeadingFromAngle(Angle);
      // HeadingAngle takes the arc cosine of a plain dot product, so it needs a unit vector.
      TargetDirection = Unit(TargetDirection);
      const Single Theta = HeadingAngle(TargetDirection);
      const Single C = std::cos(Theta), S = std::sin(Theta);
      const TXGameObjectsGrid& G = *FGrid;
      // The middle of the used columns lies on the target's axis: with columns 0 to 4, Half is 2
      // and column 0 stands 2 * FMinX to one side.
      const Single Half = Single(G.UsedLeftColIndex + G.UsedRightColIndex) * 0.5f;
      for (Integer Row = G.UsedTopRowIndex; Row <= G.UsedBottomRowIndex; ++Row)
        for (Integer Col = G.UsedLeftColIndex; Col <= G.UsedRightColIndex; ++Col) {
          TXGameObject* M = G.GetCell(Row, Col);
          if (!M)
            continue;
          // Rows grow towards the rear. Facing -Z the turn is 0, so row 2 stands 2 * FMinY further
          // along +Z than the target.
          const TVector3f L = Jitter({(Single(Col) - Half) * FMinX, 0, Single(Row) * FMinY});
          const Single X = C * L.X + S * L.Z + TargetPosition.X;
          const Single Z = C * L.Z - S * L.X + TargetPosition.Z;
          TXTrackPoint* T = M->GetOwnTrackPoint();
          if (DesignTime) {
            MoveMemberNow(M, X, Z);
            ResetTrack(T);
          } else {
            if (T->GetPointCount() > 0)
              T->DeletePoint(T->GetPointCount() - 1);
          }
          T->AddPoint({X, 0, Z});
          // A member at rest starts again from its path start; one already moving keeps its
          // current point.
          if (!DesignTime && T->GetMovementMode() == mmNone)
            T->SetCurrentPointIndex(T->PathStartIndex);
          T->UpdateTargetPoint();
        }
      if (DesignTime)
        SetObjectsDirection(TargetDirection);
    }
  }
  // Runs after the grid placement because follow points come from the flagman's track, which must
  // already be at the new place. The followers' grid places are overwritten.
  if (DesignTime)
    if (TXGameObject* F = Flagman())
      for (TXGameObject* M : FGameObjects) {
        const Integer Slot = M->TrackPoint() ? M->TrackPoint()->FollowTheFlagmanPointIndex : -1;
        // Why: the flagman would go to its own follow point, and one without its own track point has none.
        if (M == F || Slot < 0 || !F->HasOwnTrackPoint())
          continue;
        M->SetPositionNoRayCast(F->TrackPoint()->GetFollowPoint(Slot));
        M->TerrainRayCastDone = false;
        M->DoRayCastTerrain(true);
      }
  FinishLayout();
}

void TXGroup::FinishLayout()
{
  // Without this reset, CalcCentralPositionFast would keep a centre already worked out at this
  // project time, although the layout has just changed.
  LastFastCentreTime = -1;
  CalcCentralPositionFast();
}

// Lays out rings or rows as track points only, and fits the rows to the room that WalkLine finds:
// it shifts or compresses the depth and narrows single rows. FPosCorrected tells whether the depth
// had to be changed.
void TXGroup::ApplyFormationExt()
{
  const TActionScope Scope(this, grhApplyFormationExt);
  if (!RecordManagerAllows(grhApplyFormationExt))
    return;
  FCollectingCount = 0;
  FPosCorrected = false;
  // Why: the grid is built when the group positions its members; a changed one holds stale cells and extents.
  FGrid->Rebuild();
  const bool SavedDesign = DesignTime;
  DesignTime = false;                          // run-time placement only
  CircularBuilded = Circular && RingFits();
  if (CircularBuilded) {
    LayoutRings(false);
  } else {
    if (UseArrowAngle)
      TargetDirection = HeadingFromAngle(Angle);
    const TVector3f H = Unit(TargetDirection);
    const TVector3f SPlus = SidePlus(H), SMinus = SideMinus(H);
    const TXGameObjectsGrid& G = *FGrid;
    const Integer L = G.UsedLeftColIndex, R = G.UsedRightColIndex, T = G.UsedTopRowIndex, B = G.UsedBottomRowIndex;
    // Why: an empty grid has no rows, and the row spacing divides by their count.
    const Integer N = std::max(1, B - T + 1);
    Single Depth = Single(N) * FMinY;
    const Single Half = Single(L + R) * 0.5f;
    TVector3f Base = TargetPosition;
    TVector3f Back, Front;
    WalkLine(TargetPosition, Scale(H, -1), Back, 0.5f, 2 * Depth);
    WalkLine(TargetPosition, H, Front, 0.5f, 2 * Depth);
    const Single BackRoom = DistXZ(Back, TargetPosition), FrontRoom = DistXZ(Front, TargetPosition);
    // With 4 rows at spacing 2 the depth is 8. If 3 is free behind and 10 ahead, the base moves 8
    // - 3 - 0.5 = 4.5 forward. If just 2 is free ahead, the depth shrinks to 5, the base goes to
    // the front end and the rows stand 1.25 apart.
    if (BackRoom <= Depth) {
      if (FrontRoom + BackRoom > Depth) {
        Base = AddScaled(TargetPosition, H, Depth - BackRoom - 0.5f);
      } else {
        Depth = FrontRoom + BackRoom;
        Base = Front;
      }
      FPosCorrected = true;
    }
    const Single Spacing = Depth / Single(N);
    const Single W = Half * FMinX;
    for (Integer Row = T; Row <= B; ++Row) {
      const TVector3f Centre = AddScaled(Base, H, -Single(Row) * Spacing);
      TVector3f EndPlus = AddScaled(Centre, SPlus, W), EndMinus = AddScaled(Centre, SMinus, W);
      // Each side is walked on its own, so a row beside an obstacle can be shorter on one side.
      // Its members then close up between the two ends.
      if (W > 0.5f) {
        WalkLine(Centre, SPlus, EndPlus, 0.5f, W);
        WalkLine(Centre, SMinus, EndMinus, 0.5f, W);
      }
      for (Integer Col = L; Col <= R; ++Col) {
        TXGameObject* M = G.GetCell(Row, Col);
        if (!M)
          continue;
        // The lowest used column stands at EndPlus and the highest at EndMinus, the same sides as
        // in ApplyFormation. A single column takes the midpoint, as R - L would divide by zero.
        TVector3f P = L == R ? Lerp(EndMinus, EndPlus, 0.5f)
                             : Lerp(EndMinus, EndPlus, Single(R - Col) / Single(R - L));
        P.Y = 0;
        PlaceMember(M, Jitter(P), false);
      }
    }
  }
  // The flag must be restored on each way out; a return added above this line would leave the
  // group in run-time mode.
  DesignTime = SavedDesign;
  FinishLayout();
}

// Design time turns the members at once by the signed angle between their facing and the wanted
// direction. Run time hands the direction to their track points, which carry out the turn.
void TXGroup::SetObjectsDirection(const TVector3f& ADirection)
{
  const TVector3f D = Flat(ADirection);
  for (TXGameObject* M : FGameObjects) {
    if (DesignTime) {
      const TVector3f F = Flat(M->GetTransformedVirtualDirection());
      // Rounding can push the cosine slightly beyond 1, where acos gives NaN.
      const Single Angle = std::acos(std::clamp(Cosine(F, D), -1.0f, 1.0f)) * 180 / cGroupPi;
      M->VirtualTurn(CrossY(D, F) > 0 ? Angle : -Angle);
    } else {
      TXTrackPoint* T = M->GetOwnTrackPoint();
      T->RotatingTargetVector = ADirection;
      T->SetTargetRotatingMode(3);
    }
  }
  ObjectsDirection = ADirection;
}

// Takes over the brush's target, angle, column count and wall cells and rebuilds the grid, but
// places nobody. ApplyFormation does that from this state.
void TXGroup::ApplyStretchBrush()
{
  SetStateTargetPosition(StretchBrushTrgPos);
  SetStateTargetArrowAngle(StretchBrushTrgAngle);
  const TActionScope Scope(this, grhStretchBrush);
  if (!RecordManagerAllows(grhStretchBrush))
    return;
  for (TXGameObject* M : FGameObjects) {
    TXTrackPoint* T = M->GetOwnTrackPoint();
    // Outside wall mode the wanted cell is cleared, so no old one remains for a later wall layout.
    T->SetWantWallCell(StretchWallMode ? T->FormationWallCell() : nullptr);
  }
  FGrid->SetGridCols(StretchBrushCols);
  FGrid->Rebuild();
}

Integer TXGroup::GetStretchRowCount() const { return FGrid->GetRowCountForCols(StretchBrushCols); }

// The brush direction runs along the row, so forward is a quarter turn from it: +X gives +Z.
TVector3f TXGroup::GetStretchForward() const { return Turn(StretchBrushHDir, -cGroupPi / 2); }

TVector3f TXGroup::GetStretchStartPoint(bool AAdditive) const
{
  TVector3f P;
  if (AAdditive && GetTrackPosition(GetTrackPositionCount() - 1, P))
    return P;
  return TargetPosition;
}

// An additive order starts where the present route ends, any other at the front row of the group
// as it stands now.
TVector3f TXGroup::GetStartPoint(bool AAdditive)
{
  if (!AAdditive)
    return GetFirstRowCenter();
  return GetStretchStartPoint(true);
}

namespace {

// The heading of the last track position turned about (its angle + 180 degrees), else AFallback.
TVector3f LastTrackDirection(const TXGroup& AGroup, bool AAdditive, const TVector3f& AFallback)
{
  Single A = 0;
  if (!AAdditive || !AGroup.GetTrackAngle(AGroup.GetTrackPositionCount() - 1, A))
    return AFallback;
  TVector3f D;
  Vec3FromHeadingDeg(D, A + 180);
  return D;
}

}  // namespace

TVector3f TXGroup::GetStretchStartDirection(bool AAdditive) const
{
  return LastTrackDirection(*this, AAdditive, TargetDirection);
}

// Falls back to the direction the group has now, whereas GetStretchStartDirection falls back to
// the one at the target.
TVector3f TXGroup::GetStartDirection(bool AAdditive) const
{
  return LastTrackDirection(*this, AAdditive, CentralDirection);
}

// ---- footprints at the target

namespace {

struct TTargetFrame
{
  TVector3f Top, Bottom, SPlus, SMinus;
  Single Across;
};

// Builds a frame centred on TargetPosition through the outermost members. With rows 0 to 3, Top
// and Bottom lie 1.5 * MinY ahead and behind.
TTargetFrame TargetFrame(const TXGroup& AGroup)
{
  const TXGameObjectsGrid& G = *AGroup.GameObjectsGrid();
  const TVector3f H = Unit(AGroup.TargetDirection);
  const Single R = Single(G.UsedTopRowIndex + G.UsedBottomRowIndex) / 2;
  const Single C = Single(G.UsedLeftColIndex + G.UsedRightColIndex) / 2;
  return {AddScaled(AGroup.TargetPosition, H, R * AGroup.MinY()), AddScaled(AGroup.TargetPosition, H, -R * AGroup.MinY()),
          SidePlus(H), SideMinus(H), C * AGroup.MinX()};
}

TQuadXZ TargetQuad(const TXGroup& AGroup)
{
  // The corners go around the outline, since QuadsEdgeDistance joins neighbouring entries to form
  // edges.
  return {AGroup.GetTargetTopLeftCorner(), AGroup.GetTargetTopRightCorner(), AGroup.GetTargetBottomRightCorner(),
          AGroup.GetTargetBottomLeftCorner()};
}

}  // namespace

TVector3f TXGroup::GetTargetTopLeftCorner() const
{
  const TTargetFrame F = TargetFrame(*this);
  return AddScaled(F.Top, F.SPlus, F.Across);
}

TVector3f TXGroup::GetTargetTopRightCorner() const
{
  const TTargetFrame F = TargetFrame(*this);
  return AddScaled(F.Top, F.SMinus, F.Across);
}

TVector3f TXGroup::GetTargetBottomLeftCorner() const
{
  const TTargetFrame F = TargetFrame(*this);
  return AddScaled(F.Bottom, F.SPlus, F.Across);
}

TVector3f TXGroup::GetTargetBottomRightCorner() const
{
  const TTargetFrame F = TargetFrame(*this);
  return AddScaled(F.Bottom, F.SMinus, F.Across);
}

Single TXGroup::GetTargetFootprintDistance(const TXGroup* A, const TXGroup* B)
{
  if (!A || !B)
    return cFar;
  return QuadsEdgeDistance(TargetQuad(*A), TargetQuad(*B));
}

namespace {

// The rectangle of a group at P facing D (P the middle of its front edge), shrunk by its factor.
TQuadXZ ShrunkRectangle(const TXGroup& AGroup, const TVector3f& P, const TVector3f& D)
{
  // D must have unit length, because the side vector and the depth steps scale with it.
  const TVector3f U = Turn(D, cGroupPi / 2);
  const Single W = Single(AGroup.GameObjectsGrid()->GridCols()) * AGroup.MinX();
  const Single Depth = Single(AGroup.GameObjectsGrid()->GridRows()) * AGroup.MinY();
  TQuadXZ Q;
  Q[0] = AddScaled(P, U, W / 2);
  Q[1] = AddScaled(Q[0], D, -Depth);
  Q[2] = AddScaled(Q[1], U, -W);
  Q[3] = AddScaled(Q[2], D, Depth);
  const TVector3f Centre = Scale(Add(Q[0], Q[2]), 0.5f);
  // Scaling about the centre keeps the rectangle in place: a width of 10 with a factor of 0.8
  // becomes 8.
  for (TVector3f& C : Q)
    C = AddScaled(Centre, Sub(C, Centre), AGroup.IntersectionKoef);
  return Q;
}

bool CircleMeetsQuad(const TVector3f& ACentre, Single ARadius, const TQuadXZ& Q)
{
  // A small circle well inside the rectangle is near no edge, so its centre is tested first.
  if (PointInQuadXZ(Q[0], Q[1], Q[2], Q[3], ACentre.X, ACentre.Z) == 1)
    return true;
  for (Integer I = 0; I < 4; ++I)
    if (PointSegmentDistance(ACentre, Q[size_t(I)], Q[size_t((I + 1) % 4)]) < ARadius)
      return true;
  return false;
}

}  // namespace

// Tests the two footprints at the given places, not where the groups stand. A position is the
// centre for a group in rings, but the middle of the front edge for one in rows.
bool TXGroup::FootprintsIntersect(const TVector3f& APosA, const TVector3f& APosB, const TVector3f& ADirA,
                                  const TVector3f& ADirB, const TXGroup* AOther) const
{
  if (!AOther)
    return false;
  const bool CircleA = CircularBuilded, CircleB = AOther->CircularBuilded;
  const Single RA = GetCircularRadius() * IntersectionKoef, RB = AOther->GetCircularRadius() * AOther->IntersectionKoef;
  if (CircleA && CircleB)
    return DistXZ(APosA, APosB) < RA + RB;
  if (CircleA)
    return CircleMeetsQuad(APosA, RA, ShrunkRectangle(*AOther, APosB, ADirB));
  if (CircleB)
    return CircleMeetsQuad(APosB, RB, ShrunkRectangle(*this, APosA, ADirA));
  return QuadDistance(ShrunkRectangle(*this, APosA, ADirA), ShrunkRectangle(*AOther, APosB, ADirB)) < 1e-5f;
}

// group_queries.cpp - the group's spatial queries: its centre and direction (the fast centre from
// the grid's corner members), footprint points, distances, angles and quarters towards other groups,
// the cached neighbour lists and their filters, groups between, lines of sight and movement targets.
#include "game/players/group.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "game/terrain/terrain.h"

using namespace group_math;

namespace {

// The member's ground direction of its current track leg while it walks one, else its facing.
TVector3f MemberMovementDirection(TXGameObject* AMember)
{
  return UnitXZ(AMember->GetMoveDirection());
}

// Walks from a cell along its row by ADCol, wrapping to the next row by ADRow, to the first occupied
// cell; nil when the walk leaves the grid.
TXGameObject* FindGridCorner(const TXGameObjectsGrid& G, Integer ARow, Integer ACol, Integer ADCol, Integer ADRow,
                             Integer AColumns, Integer ARows)
{
  const Integer StartCol = ACol;
  while (ARow >= 0 && ARow < ARows) {
    // The column goes back to its start and the row moves on, so the walk ends even when the grid
    // has no columns.
    if (ACol < 0 || ACol >= AColumns) {
      ACol = StartCol;
      ARow += ADRow;
      continue;
    }
    if (TXGameObject* O = G.GetCell(ARow, ACol))
      return O;
    ACol += ADCol;
  }
  return nullptr;
}

// The neighbour lists keep handles instead of pointers, so an entry is resolved again at each use.
// Callers skip an entry that resolves to null.
TXGroup* LiveGroup(Cardinal AHandle)
{
  return static_cast<TXGroup*>(XHandles().Resolve(AHandle, &XHandleClassGroup));
}

}  // namespace

// ---- centre and direction

void TXGroup::CalcCentralPosition()
{
  // An empty group keeps its last centre, and the division by the member count below is avoided.
  if (FGameObjects.empty())
    return;
  TVector3f Sum{};
  for (const TXGameObject* O : FGameObjects)
    Sum = Add(Sum, Flat(XObjectPosition(O)));
  CentralPosition = Scale(Sum, 1 / Single(FGameObjects.size()));
}

// Adds up the members' unit directions, so a fast member weighs no more than a slow one. When they
// cancel out, as with two members walking towards each other, TargetDirection is used.
void TXGroup::CalcCentralDirection()
{
  if (FGameObjects.empty())
    return;
  TVector3f Sum{};
  for (TXGameObject* O : FGameObjects)
    Sum = Add(Sum, Flat(MemberMovementDirection(O)));
  CentralDirection = NearlyEqual(Sum, {}) ? TargetDirection : Unit(Sum);
}

void TXGroup::CalcCentralPositionAndDirection()
{
  if (FGameObjects.empty())
    return;
  CalcCentralPosition();
  CalcCentralDirection();
  // The stamp makes CalcCentralPositionFast keep this exact result for the rest of the current
  // project time.
  LastFastCentreTime = ProjectTime();
}

// Estimates centre and direction from up to four members found near the grid's corners, so the
// cost does not grow with a full grid's size. The time stamp limits the work to once per project
// time, which lets the queries below call it freely.
void TXGroup::CalcCentralPositionFast()
{
  const TXGameObjectsGrid& G = *FGrid;
  if (G.BuildedGameObjectsCount() <= 0 || LastFastCentreTime == ProjectTime())
    return;
  CentralPosition = {};
  const Integer C = G.GridCols(), Rw = G.GridRows();
  // With more than two rows the search starts one row in from the front and the back: in a grid of
  // 5 rows at rows 1 and 3. From there it goes on towards the opposite end until it finds a
  // member.
  const Integer E = Rw > 2 ? 1 : 0;
  TXGameObject* Found[4] = {FindGridCorner(G, E, 0, 1, 1, C, Rw), FindGridCorner(G, Rw - E - 1, 0, 1, -1, C, Rw),
                            FindGridCorner(G, E, C - 1, -1, 1, C, Rw),
                            FindGridCorner(G, Rw - E - 1, C - 1, -1, -1, C, Rw)};
  // At most the four corners, each once.
  TXGameObject* Distinct[4] = {};
  // Two searches can end at the same member, for example in a single column. Counted twice, it
  // would pull the average towards itself.
  size_t Count = 0;
  for (TXGameObject* O : Found)
    if (O && std::find(Distinct, Distinct + Count, O) == Distinct + Count)
      Distinct[Count++] = O;
  const std::span<TXGameObject*> Corners(Distinct, Count);
  if (Corners.empty()) {
    CalcCentralPositionAndDirection();
    return;
  }
  // With one corner missing, a plain average would lean to the fuller side. The longest of the
  // three sides is the rectangle's diagonal, and its midpoint is the centre: (0,0), (4,0), (0,3)
  // have sides 4, 5 and 3, which gives (2, 1.5).
  if (Corners.size() == 3) {
    Integer Best = 0;
    Single BestDistance = -1;
    for (Integer I = 0; I < 3; ++I) {
      const Single D = DistXZ(XObjectPosition(Corners[size_t(I)]), XObjectPosition(Corners[size_t((I + 1) % 3)]));
      if (D > BestDistance) {
        Best = I;
        BestDistance = D;
      }
    }
    CentralPosition = Flat(Lerp(XObjectPosition(Corners[size_t(Best)]),
                                XObjectPosition(Corners[size_t((Best + 1) % 3)]), 0.5f));
  } else {
    TVector3f Sum{};
    for (const TXGameObject* O : Corners)
      Sum = Add(Sum, Flat(XObjectPosition(O)));
    CentralPosition = Scale(Sum, 1 / Single(Corners.size()));
  }
  TVector3f Sum{};
  for (TXGameObject* O : Corners)
    Sum = Add(Sum, Flat(MemberMovementDirection(O)));
  CentralDirection = NearlyEqual(Sum, {}) ? TargetDirection : Unit(Sum);
  LastFastCentreTime = ProjectTime();
}

// ---- footprint points

namespace {

// A group's centre, heading and side vectors, with half its extent in rows (HR) and columns (HC).
// Callers multiply these by the spacings to get distances.
struct TFrame
{
  TVector3f P, H, SPlus, SMinus;
  Single HR, HC;
};

TFrame GroupFrame(const TXGroup& AGroup, const TVector3f& ADirection)
{
  const TXGameObjectsGrid& G = *AGroup.GameObjectsGrid();
  const TVector3f H = Unit(ADirection);
  return {AGroup.CentralPosition, H, SidePlus(H), SideMinus(H),
          Single(G.UsedTopRowIndex + G.UsedBottomRowIndex) / 2, Single(G.UsedLeftColIndex + G.UsedRightColIndex) / 2};
}

TVector3f CornerDirection(const TXGroup& AGroup)
{
  // A group with no moving members is measured along its target direction, as the central
  // direction describes movement.
  return AGroup.MovementGameObjects() < 1 ? AGroup.TargetDirection : AGroup.CentralDirection;
}

TVector3f Corner(const TXGroup& AGroup, Single AForward, bool APlusSide)
{
  // AForward is 1 for the front edge and -1 for the back edge. The corner lies on the outermost
  // members, with no margin around them.
  const TFrame F = GroupFrame(AGroup, CornerDirection(AGroup));
  return AddScaled(AddScaled(F.P, F.H, AForward * F.HR * AGroup.MinY()), APlusSide ? F.SPlus : F.SMinus,
                   F.HC * AGroup.MinX());
}

TQuadXZ GroupQuad(const TXGroup& AGroup)
{
  return {AGroup.GetTopLeftCorner(), AGroup.GetTopRightCorner(), AGroup.GetBottomRightCorner(),
          AGroup.GetBottomLeftCorner()};
}

}  // namespace

// Steps from the centre by half the row extent: with rows 0 to 3 and a spacing of 2 the front row
// is 3 ahead. It uses the stored centre and does not refresh it.
TVector3f TXGroup::GetFirstRowCenter() const
{
  const TFrame F = GroupFrame(*this, CentralDirection);
  return AddScaled(F.P, F.H, F.HR * FMinY);
}

TVector3f TXGroup::GetLastRowCenter() const
{
  const TFrame F = GroupFrame(*this, CentralDirection);
  return AddScaled(F.P, F.H, -F.HR * FMinY);
}

TVector3f TXGroup::GetFirstColCenter() const
{
  const TFrame F = GroupFrame(*this, CentralDirection);
  return AddScaled(F.P, F.SMinus, F.HC * FMinX);
}

TVector3f TXGroup::GetLastColCenter() const
{
  const TFrame F = GroupFrame(*this, CentralDirection);
  return AddScaled(F.P, F.SPlus, F.HC * FMinX);
}

TVector3f TXGroup::GetTopLeftCorner() const { return Corner(*this, 1, true); }
TVector3f TXGroup::GetTopRightCorner() const { return Corner(*this, 1, false); }
TVector3f TXGroup::GetBottomLeftCorner() const { return Corner(*this, -1, true); }
TVector3f TXGroup::GetBottomRightCorner() const { return Corner(*this, -1, false); }

// Gives the outline with extra room in front and behind but none at the sides. With rows 0 to 3
// and a spacing of 2, the front edge lies 5.2 ahead of the centre and the back edge 5 behind. The
// corners go around the outline, which BetweenGroupLine relies on.
void TXGroup::GetFootprintCorners(TVector3f& A1, TVector3f& A2, TVector3f& A3, TVector3f& A4) const
{
  const TFrame F = GroupFrame(*this, CentralDirection);
  const TVector3f Front = AddScaled(F.P, F.H, (F.HR + 1.1f) * FMinY);
  const TVector3f Back = AddScaled(F.P, F.H, -(F.HR + 1) * FMinY);
  const Single W = F.HC * FMinX;
  A1 = AddScaled(Front, F.SPlus, W);
  A2 = AddScaled(Front, F.SMinus, W);
  A3 = AddScaled(Back, F.SMinus, W);
  A4 = AddScaled(Back, F.SPlus, W);
}

// Counts both end rows, so rows 0 to 3 measure 4 * FMinY, while the corner points of the same
// group are 3 * FMinY apart.
Single TXGroup::GetAbsoluteHeight() const
{
  return Single(FGrid->UsedBottomRowIndex - FGrid->UsedTopRowIndex + 1) * FMinY;
}

Single TXGroup::GetAbsoluteWidth() const
{
  return Single(FGrid->UsedRightColIndex - FGrid->UsedLeftColIndex + 1) * FMinX;
}

// Half the diagonal of the corner rectangle: a front of 6 and a depth of 8 give 3 and 4, so a
// radius of 5.
Single TXGroup::GetRadius() const
{
  const TVector3f TL = GetTopLeftCorner(), TR = GetTopRightCorner(), BL = GetBottomLeftCorner();
  const Single A = Length(Sub(TL, TR)) / 2, B = Length(Sub(TL, BL)) / 2;
  return std::sqrt(A * A + B * B);
}

// ---- distances and angles

Single TXGroup::GetFastDistanceToGroup(TXGroup* AOther)
{
  // A missing group counts as infinitely far, so comparisons for the nearest one pass over it.
  if (!AOther)
    return cFar;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  return DistXZ(CentralPosition, AOther->CentralPosition);
}

// Measures between the outlines, not the centres: 0 when the first corner of one lies inside the
// other, else the shortest gap between their edges. Both centres are refreshed first because the
// corners are built from them.
Single TXGroup::GetDistance(TXGroup* AOther)
{
  if (!AOther)
    return cFar;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  return QuadsEdgeDistance(GroupQuad(*this), GroupQuad(*AOther));
}

// Angles run from 0 to below 360 degrees, with 0 facing -Z.
Single TXGroup::GetAngleViaDirection() const { return HeadingDegrees(TargetDirection); }
Single TXGroup::GetInvertAngleViaDirection() const { return HeadingDegrees(Scale(TargetDirection, -1)); }
Single TXGroup::GetAngleViaCentralDirection() const { return HeadingDegrees(CentralDirection); }

// The bearing from this centre to the other one. A missing group gives 0, the same as a bearing
// along -Z; two centres at the same place give 90, because the cosine with a zero vector is 0.
Single TXGroup::GetAngleToGroup(TXGroup* AOther)
{
  if (!AOther)
    return 0;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  return HeadingDegrees(UnitXZ(Sub(AOther->CentralPosition, CentralPosition)));
}

bool TXGroup::GetDirectPathToGroup(TXGroup* AOther)
{
  if (!AOther)
    return false;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  return CheckLine(CentralPosition, AOther->CentralPosition, 1);
}

bool TXGroup::CheckLineToGroup(TXGroup* AOther, Integer APriority)
{
  // Priority 0 fails here, while GetDirectVisibleGroup takes it as a request to leave the line
  // test out.
  if (!AOther || APriority == 0)
    return false;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  return CheckLineWithPriority(CentralPosition, AOther->CentralPosition, 1, APriority);
}

// Two conditions must hold: the line test for the priority, unless that is 0, and a sight line
// above the terrain from one centre to the other.
bool TXGroup::GetDirectVisibleGroup(TXGroup* AOther, Integer APriority, Single AHeightOffset)
{
  if (!AOther)
    return false;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  const TVector3f A = CentralPosition, B = AOther->CentralPosition;
  if (APriority != 0 && !CheckLineWithPriority(A, B, 1, APriority))
    return false;
  // Takes about one sample per unit of distance. Centres closer than half a unit give N = 0 and
  // count as visible, which also avoids the division by N below.
  const Integer N = Integer(std::lround(DistXZ(A, B) / 1.0f));
  if (N == 0)
    return true;
  const TXPlayer* P = GetPlayer();
  const TXTerrain* Terrain = P ? P->GetTerrain() : nullptr;
  // Why: without a terrain there are no heights to block the view; the line test has passed.
  if (!Terrain)
    return true;
  // The eyes stand on the ground; the samples between take the cells' steps (levels and cliffs).
  const Single HA = Terrain->GetHeightAt(A.X, -A.Z) + AHeightOffset;
  const Single HB = Terrain->GetHeightAt(B.X, -B.Z) + AHeightOffset;
  for (Integer M = 0; M <= N; ++M) {
    const Single T = Single(M) / Single(N);
    const TVector3f X = Lerp(A, B, T);
    // The sight line's height is interpolated between the two eyes: with eyes at 2 and 6, a cell
    // halfway blocks the view when it is higher than 4.
    if (Terrain->GetCellHeightAt(X.X, -X.Z) > HA + (HB - HA) * T)
      return false;
  }
  return true;
}

// Tells whether this group stands ahead of AOther's front edge, within the strip as wide as that
// edge. Both outlines are widened by one row and one column spacing. First the strip is tested,
// then whether a corner lies ahead of the edge.
bool TXGroup::InFrontOfGroup(TXGroup* AOther)
{
  if (!AOther)
    return false;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  const TFrame A = GroupFrame(*this, CentralDirection);
  const Single Along = (A.HR + 1) * FMinY, Across = (A.HC + 1) * FMinX;
  const TVector3f Box[4] = {AddScaled(AddScaled(A.P, A.H, Along), A.SPlus, Across),
                            AddScaled(AddScaled(A.P, A.H, Along), A.SMinus, Across),
                            AddScaled(AddScaled(A.P, A.H, -Along), A.SPlus, Across),
                            AddScaled(AddScaled(A.P, A.H, -Along), A.SMinus, Across)};
  const TFrame B = GroupFrame(*AOther, AOther->CentralDirection);
  const TVector3f Edge = AddScaled(B.P, B.H, (B.HR + 1) * AOther->MinY());
  const TVector3f F1 = AddScaled(Edge, B.SPlus, (B.HC + 1) * AOther->MinX());
  const TVector3f F2 = AddScaled(Edge, B.SMinus, (B.HC + 1) * AOther->MinX());
  // The cross product's sign tells on which side of a line along B.H a point lies. The first box
  // corner against the strip's F1 border serves as the reference.
  const Single Ref = CrossY(Sub(F1, Box[0]), B.H);
  bool Across2 = false;
  for (const TVector3f& C : Box)
    if (CrossY(Sub(F1, C), B.H) * Ref < 0 || CrossY(Sub(F2, C), B.H) * Ref < 0)
      Across2 = true;
  if (!Across2)
    return false;
  for (const TVector3f& C : Box)
    if (Dot(Sub(C, F1), B.H) > 0)
      return true;
  return false;
}

// Tells in which quarter of this group the other's centre lies. The side cones are tested first
// and win over front and back; what is outside them is split by the sign of the cosine with the
// heading.
TXRelativeQuarter TXGroup::GetRelativeQuarterExt(TXGroup* AOther, Single AFov)
{
  if (!AOther)
    return rqFront;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  const TFrame F = GroupFrame(*this, CentralDirection);
  const Single W = F.HC * FMinX;
  const TVector3f Q = AOther->CentralPosition;
  // The cones start at the outer columns instead of the centre, so in a wide group a point ahead
  // of its own wing does not count as beside it.
  if (PointInConeDeg(AddScaled(F.P, F.SMinus, W), F.SMinus, Q, AFov))
    return rqLeft;
  if (PointInConeDeg(AddScaled(F.P, F.SPlus, W), F.SPlus, Q, AFov))
    return rqRight;
  return Cosine(F.H, Sub(Q, F.P)) < 0 ? rqBack : rqFront;
}

TXRelativeQuarter TXGroup::GetRelativeQuarterPointExt(Single AX, Single AZ, Single AFov) const
{
  const TVector3f P = Flat(CentralPosition);
  const TVector3f H = Unit(CentralDirection);
  const TVector3f V = Unit(Sub(TVector3f{AX, 0, AZ}, P));
  const Single C = Dot(H, V);
  // The front and back cones are at most 90 degrees wide, so they cannot meet. An AFov of 120 is
  // cut to 90, half of it is 45, and a point is in front when its cosine is above 0.707 and behind
  // when it is below -0.707.
  const Single B = std::min(AFov, 90.0f) / 2 * cGroupPi / 180;
  if (C > std::cos(B))
    return rqFront;
  if (C < std::cos(cGroupPi - B))
    return rqBack;
  return CrossY(H, V) >= 0 ? rqLeft : rqRight;
}

// ---- neighbour data

void TXGroup::CalcNeighbourData(bool AEnemies, Single AMaxDistance)
{
  // A list is built once per project time. A second call at the same time keeps the first list,
  // even if it asks for another AMaxDistance.
  Double& Stamp = AEnemies ? EnemyGroupDataTime : FriendGroupDataTime;
  const Double Now = ProjectTime();
  if (Stamp == Now)
    return;
  std::vector<TNeighbourEntry>& Data = AEnemies ? FEnemyGroupData : FFriendGroupData;
  // The index is not reset when no neighbour is found. The list is then empty, so the accessors'
  // range checks answer with null or cFar.
  Integer& Nearest = AEnemies ? FMinDistIndexToEnemyGroup : FMinDistIndexToFriendGroup;
  Data.clear();
  Single Least = cFar;
  const auto Take = [&](TXPlayer* APlayer) {
    for (Integer I = 0; APlayer && I < APlayer->GroupCount(); ++I) {
      TXGroup* G = APlayer->GetGroup(I);
      // The group itself, groups without members and disabled ones never enter a list.
      if (!G || G == this || G->GetCountGameObjects() == 0 || !G->Enabled)
        continue;
      const Single D = GetDistance(G);
      if (D > AMaxDistance)
        continue;
      // Stores both views: where the neighbour lies seen from this group, then where this group
      // lies seen from the neighbour.
      Data.push_back({G->Handle(), D, GetRelativeQuarterExt(G, RQFOV), G->GetRelativeQuarterExt(this, RQFOV)});
      if (D < Least) {
        Least = D;
        Nearest = Integer(Data.size()) - 1;
      }
    }
  };
  TXPlayer* Own = GetPlayer();
  if (Own) {
    if (AEnemies) {
      for (Integer I = 0; I < Own->GetEnemyPlayerCount(); ++I)
        Take(Own->GetEnemyPlayer(I));
    } else {
      Take(Own);
      // The own player has been handled just above; taking it again from the friend list would
      // enter its groups twice.
      for (Integer I = 0; I < Own->GetFriendPlayerCount(); ++I)
        if (Own->GetFriendPlayer(I) != Own)
          Take(Own->GetFriendPlayer(I));
    }
  }
  Stamp = Now;
}

void TXGroup::CalcEnemyGroupData(Single AMaxDistance) { CalcNeighbourData(true, AMaxDistance); }
void TXGroup::CalcFriendGroupData(Single AMaxDistance) { CalcNeighbourData(false, AMaxDistance); }

// Null means either an index outside the list or a group whose handle no longer resolves.
TXGroup* TXGroup::EntryGroup(const std::vector<TNeighbourEntry>& AData, Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Integer(AData.size()) ? LiveGroup(AData[size_t(AIndex)].Group) : nullptr;
}

namespace {

template <class TData> Single EntryDistance(const TData& AData, Integer AIndex)
{
  // A bad index reads as infinitely far, so the result can be compared without a separate check.
  return AIndex >= 0 && AIndex < Integer(AData.size()) ? AData[size_t(AIndex)].Distance : cFar;
}

template <class TData> TXRelativeQuarter EntryQuarter(const TData& AData, Integer AIndex, bool AMine)
{
  if (AIndex < 0 || AIndex >= Integer(AData.size()))
    return rqBack;
  return AMine ? AData[size_t(AIndex)].MyRQ : AData[size_t(AIndex)].HisRQ;
}

}  // namespace

// These accessors read the list of the last CalcEnemyGroupData or CalcFriendGroupData call and
// refresh nothing, so distances and quarters are as old as that call.
TXGroup* TXGroup::GetEnemyGroupDataGroup(Integer AIndex) const { return EntryGroup(FEnemyGroupData, AIndex); }
Single TXGroup::GetEnemyGroupDataDist(Integer AIndex) const { return EntryDistance(FEnemyGroupData, AIndex); }
TXRelativeQuarter TXGroup::GetEnemyGroupDataMyRQ(Integer AIndex) const { return EntryQuarter(FEnemyGroupData, AIndex, true); }
TXRelativeQuarter TXGroup::GetEnemyGroupDataHisRQ(Integer AIndex) const { return EntryQuarter(FEnemyGroupData, AIndex, false); }
TXGroup* TXGroup::GetFriendGroupDataGroup(Integer AIndex) const { return EntryGroup(FFriendGroupData, AIndex); }
Single TXGroup::GetFriendGroupDataDist(Integer AIndex) const { return EntryDistance(FFriendGroupData, AIndex); }
TXRelativeQuarter TXGroup::GetFriendGroupDataMyRQ(Integer AIndex) const { return EntryQuarter(FFriendGroupData, AIndex, true); }
TXRelativeQuarter TXGroup::GetFriendGroupDataHisRQ(Integer AIndex) const { return EntryQuarter(FFriendGroupData, AIndex, false); }
Single TXGroup::GetMinDistToEnemyGroup() const { return EntryDistance(FEnemyGroupData, FMinDistIndexToEnemyGroup); }
Single TXGroup::GetMinDistToFriendGroup() const { return EntryDistance(FFriendGroupData, FMinDistIndexToFriendGroup); }
TXGroup* TXGroup::GetNearestEnemyGroup() const { return EntryGroup(FEnemyGroupData, FMinDistIndexToEnemyGroup); }
TXGroup* TXGroup::GetNearestFriendGroup() const { return EntryGroup(FFriendGroupData, FMinDistIndexToFriendGroup); }

// The nearest entry within AMaxDistance (of quarter AQuarter when it is 0 or more); -1 when none.
Integer TXGroup::NearestIndex(const std::vector<TNeighbourEntry>& AData, Single AMaxDistance, Integer AQuarter) const
{
  Integer Best = -1;
  for (Integer I = 0; I < Integer(AData.size()); ++I) {
    const TNeighbourEntry& E = AData[size_t(I)];
    // The limit itself is included. Of two entries at the same distance the earlier one stays, as
    // the comparison is strict.
    if (E.Distance <= AMaxDistance && (AQuarter < 0 || E.MyRQ == AQuarter) &&
        (Best < 0 || E.Distance < AData[size_t(Best)].Distance))
      Best = I;
  }
  return Best;
}

Integer TXGroup::GetEnemyCountInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  // Counts by the stored entries and does not resolve the handles, so a group that has gone since
  // then is still counted until the next rebuild.
  return Integer(std::count_if(FEnemyGroupData.begin(), FEnemyGroupData.end(), [&](const TNeighbourEntry& E) {
    return E.Distance <= AMaxDistance && E.MyRQ == AQuarter;
  }));
}

Integer TXGroup::GetFriendCountInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  return Integer(std::count_if(FFriendGroupData.begin(), FFriendGroupData.end(), [&](const TNeighbourEntry& E) {
    return E.Distance <= AMaxDistance && E.MyRQ == AQuarter;
  }));
}

Integer TXGroup::GetNearestEnemyIndexInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  return NearestIndex(FEnemyGroupData, AMaxDistance, AQuarter);
}

Integer TXGroup::GetNearestFriendIndexInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  return NearestIndex(FFriendGroupData, AMaxDistance, AQuarter);
}

Integer TXGroup::GetNearestEnemyIndexInDist(Single AMaxDistance) const { return NearestIndex(FEnemyGroupData, AMaxDistance, -1); }
Integer TXGroup::GetNearestFriendIndexInDist(Single AMaxDistance) const { return NearestIndex(FFriendGroupData, AMaxDistance, -1); }

bool TXGroup::ExistEnemyInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  return NearestIndex(FEnemyGroupData, AMaxDistance, AQuarter) >= 0;
}

bool TXGroup::ExistFriendInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const
{
  return NearestIndex(FFriendGroupData, AMaxDistance, AQuarter) >= 0;
}

// Finds the nearest enemy that has this group in front of it; GetNearestEnemyIndexInMyFront asks
// the reverse.
Integer TXGroup::GetNearestEnemyIndexInFront(Single AMaxDistance)
{
  Integer Best = -1;
  for (Integer I = 0; I < GetEnemyGroupCount(); ++I) {
    TXGroup* G = GetEnemyGroupDataGroup(I);
    const Single D = FEnemyGroupData[size_t(I)].Distance;
    // The geometric test comes last, so it runs just for entries that would improve the result.
    if (G && D <= AMaxDistance && (Best < 0 || D < FEnemyGroupData[size_t(Best)].Distance) && InFrontOfGroup(G))
      Best = I;
  }
  return Best;
}

Integer TXGroup::GetNearestEnemyIndexInMyFront(Single AMaxDistance)
{
  Integer Best = -1;
  for (Integer I = 0; I < GetEnemyGroupCount(); ++I) {
    TXGroup* G = GetEnemyGroupDataGroup(I);
    const Single D = FEnemyGroupData[size_t(I)].Distance;
    // The roles are swapped against the method above: here the enemy must stand ahead of this
    // group's front edge.
    if (G && D <= AMaxDistance && (Best < 0 || D < FEnemyGroupData[size_t(Best)].Distance) && G->InFrontOfGroup(this))
      Best = I;
  }
  return Best;
}

// ---- groups between

TXGroup* TXGroup::BetweenGroup(const std::vector<TNeighbourEntry>& AData, TXGroup* AOther)
{
  if (!AOther)
    return nullptr;
  // A group counts as between when it is closer to AOther than this group is and lies in AOther's
  // front quarter. The first match in list order is returned, which need not be the nearest.
  const Single D = GetFastDistanceToGroup(AOther);
  for (const TNeighbourEntry& E : AData)
    if (TXGroup* G = LiveGroup(E.Group);
        G && G->GetFastDistanceToGroup(AOther) < D && AOther->GetRelativeQuarterExt(G, RQFOV) == rqFront)
      return G;
  return nullptr;
}

// Returns the first listed group whose footprint outline is crossed by the segment from AStart to
// AEnd. The footprints are built from stored centres, which are not refreshed here.
TXGroup* TXGroup::BetweenGroupLine(const std::vector<TNeighbourEntry>& AData, const TVector3f& AStart,
                                   const TVector3f& AEnd)
{
  for (const TNeighbourEntry& E : AData) {
    TXGroup* G = LiveGroup(E.Group);
    if (!G)
      continue;
    TVector3f C[4];
    G->GetFootprintCorners(C[0], C[1], C[2], C[3]);
    for (Integer I = 0; I < 4; ++I) {
      Single X, Z;
      const TVector3f& A = C[I];
      const TVector3f& B = C[(I + 1) % 4];
      if (SegmentIntersect2D(X, Z, A.X, A.Z, B.X, B.Z, AStart.X, AStart.Z, AEnd.X, AEnd.Z))
        return G;
    }
  }
  return nullptr;
}

// Looks from this group's centre towards AOther and returns the first listed group that is nearer
// and has its centre or one of its four corners in the cone.
TXGroup* TXGroup::BetweenGroupInFOV(const std::vector<TNeighbourEntry>& AData, TXGroup* AOther, Single AFov)
{
  if (!AOther)
    return nullptr;
  const Single D = GetFastDistanceToGroup(AOther);
  TVector3f V = Sub(AOther->CentralPosition, CentralPosition);
  // Two centres at the same place give no direction, so +X stands in to keep the cone defined.
  V = Length(V) < 1e-5f ? TVector3f{1, 0, 0} : Unit(V);
  for (const TNeighbourEntry& E : AData) {
    TXGroup* G = LiveGroup(E.Group);
    // The comparison also drops AOther itself when it is in the list, since its distance equals D.
    if (!G || GetFastDistanceToGroup(G) >= D)
      continue;
    const TXGameObjectsGrid& GG = *G->GameObjectsGrid();
    const TVector3f H = Unit(G->CentralDirection), S = SidePlus(H);
    // The half extents come from index differences, so the corners lie on the outermost members:
    // columns 0 to 4 give 2 * MinX.
    const Single HalfWidth = Single(GG.UsedRightColIndex - GG.UsedLeftColIndex) * G->MinX() / 2;
    const Single HalfDepth = Single(GG.UsedBottomRowIndex - GG.UsedTopRowIndex) * G->MinY() / 2;
    const TVector3f P = G->CentralPosition;
    const TVector3f Points[5] = {P, AddScaled(AddScaled(P, H, HalfDepth), S, HalfWidth),
                                 AddScaled(AddScaled(P, H, HalfDepth), S, -HalfWidth),
                                 AddScaled(AddScaled(P, H, -HalfDepth), S, -HalfWidth),
                                 AddScaled(AddScaled(P, H, -HalfDepth), S, HalfWidth)};
    for (const TVector3f& X : Points)
      if (PointInConeDeg(CentralPosition, V, X, AFov))
        return G;
  }
  return nullptr;
}

TXGroup* TXGroup::GetEnemyGroupBetweenGroup(TXGroup* AOther) { return BetweenGroup(FEnemyGroupData, AOther); }
TXGroup* TXGroup::GetFriendGroupBetweenGroup(TXGroup* AOther) { return BetweenGroup(FFriendGroupData, AOther); }

TXGroup* TXGroup::GetEnemyGroupBetweenGroupLine(TXGroup* AOther)
{
  // Uses both stored centres without refreshing them, unlike the variants that go through
  // BetweenGroup.
  return AOther ? BetweenGroupLine(FEnemyGroupData, CentralPosition, AOther->CentralPosition) : nullptr;
}

TXGroup* TXGroup::GetFriendGroupBetweenGroupLine(TXGroup* AOther)
{
  return AOther ? BetweenGroupLine(FFriendGroupData, CentralPosition, AOther->CentralPosition) : nullptr;
}

TXGroup* TXGroup::GetEnemyGroupBetweenGroupInMyFOV(TXGroup* AOther, Single AFov)
{
  return BetweenGroupInFOV(FEnemyGroupData, AOther, AFov);
}

TXGroup* TXGroup::GetFriendGroupBetweenGroupInMyFOV(TXGroup* AOther, Single AFov)
{
  return BetweenGroupInFOV(FFriendGroupData, AOther, AFov);
}

TXGroup* TXGroup::GetGroupBetweenPoints(const TVector3f& AStart, const TVector3f& AEnd)
{
  // Enemies are searched first, so an enemy on the line hides a friend that is also on it.
  if (TXGroup* G = BetweenGroupLine(FEnemyGroupData, AStart, AEnd))
    return G;
  return BetweenGroupLine(FFriendGroupData, AStart, AEnd);
}

// ---- movement targets

// Why from the other group towards this one: the point lies on the near side of the other group,
// ADistance short of it, where this group stops when it comes to it.
void TXGroup::ComeToGroupNoTest(TXGroup* AOther, Single ADistance, TVector3f& AOut)
{
  if (!AOther)
    return;
  // If both centres coincide the direction is zero and AOut becomes the other group's centre.
  // Without a group AOut is not written.
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  AOut = AddScaled(AOther->CentralPosition, Unit(Sub(CentralPosition, AOther->CentralPosition)), ADistance);
}

void TXGroup::ComeToGroup(TXGroup* AOther, Single ADistance, TVector3f& AOut)
{
  if (!AOther)
    return;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  // Walks from the other group's centre towards this one, so the point can end up less than
  // ADistance away where the walk stops early. ComeToGroupNoTest gives the point without this
  // walk.
  WalkLine(AOther->CentralPosition, Sub(CentralPosition, AOther->CentralPosition), AOut, 1, ADistance);
}

void TXGroup::EvadeFromGroup(TXGroup* AOther, Single ADistance, TVector3f& AOut)
{
  if (!AOther)
    return;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  // The same direction as in ComeToGroup, but starting at this group's centre, so the walk leads
  // away from the other group.
  WalkLine(CentralPosition, Sub(CentralPosition, AOther->CentralPosition), AOut, 1, ADistance);
}

void TXGroup::TurnPositionToGroup(const TVector3f& ADirection, TVector3f& AOut, Single ASpeed, Single ATime)
{
  CalcCentralPositionFast();
  // The length of the walk is the distance covered in ATime: speed 3 for a time of 4 gives up to
  // 12.
  WalkLine(CentralPosition, ADirection, AOut, 1, ASpeed * ATime);
}

// Points the target direction at the other group and lays the formation out again through
// ApplyFormationExt. TargetPosition stays, so the members regroup around the same target.
void TXGroup::TurnToGroup(TXGroup* AOther)
{
  if (!AOther)
    return;
  CalcCentralPositionFast();
  AOther->CalcCentralPositionFast();
  TargetDirection = Unit(Sub(AOther->CentralPosition, CentralPosition));
  ApplyFormationExt();
}

// Picks a point away from the listed enemies within ARadius. It reads the list from
// CalcEnemyGroupData, so that must have run before.
void TXGroup::GetRetreatVector(TVector3f& AOut, Single ARadius, Single ARetreatDistance)
{
  CalcCentralPositionFast();
  const TVector3f P = CentralPosition;
  AOut = P;
  TVector3f V{};
  Integer Count = 0;
  for (const TNeighbourEntry& E : FEnemyGroupData) {
    TXGroup* G = LiveGroup(E.Group);
    if (!G || E.Distance > ARadius || G->TagControl == 8)
      continue;
    // Unit vectors give each enemy the same weight, however near it is. Enemies on exactly
    // opposite sides cancel out and leave the group's own centre as the goal.
    V = Add(V, Unit(Sub(P, G->CentralPosition)));
    ++Count;
  }
  // With no enemy counted, the group retreats straight back against its central direction.
  V = Count > 0 ? Unit(Scale(V, 1 / Single(Count))) : Scale(CentralDirection, -1);
  const TVector3f Q = AddScaled(P, V, ARetreatDistance);
  if (CheckLine(P, Q, 1)) {
    AOut = Q;
    return;
  }
  // The direct way is refused, so three directions are walked: straight and 45 degrees to either
  // side. The one that gets farthest wins, and on a tie the straight one is preferred.
  TVector3f P0, P1, P2;
  WalkLine(P, V, P0, 1, ARetreatDistance);
  WalkLine(P, Turn(V, cGroupPi / 4), P1, 1, ARetreatDistance);
  WalkLine(P, Turn(V, -cGroupPi / 4), P2, 1, ARetreatDistance);
  const Single D0 = DistXZ(P0, P), D1 = DistXZ(P1, P), D2 = DistXZ(P2, P);
  AOut = D0 >= D1 && D0 >= D2 ? P0 : (D1 >= D0 && D1 >= D2 ? P1 : P2);
}

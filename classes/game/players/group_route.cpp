// group_route.cpp - the group's line tests over the world grid and its route planner: one route for
// the body (straight, A* or track nodes), widened into a corridor of cross-sections that fit between
// obstacles, and every member's own track points along it with collecting points where the corridor
// is wide, ending in the formation at the target. The planner works in the world's eleven working
// lists and allocates nothing per call besides the members' track points.
#include "game/players/group.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path.h"
#include "game/objects/track_node_set.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/objects/world.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/polyline.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"

using namespace group_math;

namespace {

// A route is being planned: the world's working lists are in use.
bool GRoutePlanning = false;
// The members of the route being planned, by weak handle (reused: planning allocates nothing).
std::vector<Cardinal> GRouteMembers;

// Round half to even, as the planner's step counts are taken.
Integer RoundSteps(Single AValue)
{
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. A value that is not finite or is
  // too large for the cast gives 0, which the line walks treat as a line too short to step along.
  return std::isfinite(AValue) && std::fabs(AValue) < 1e8f ? Integer(std::nearbyint(AValue)) : 0;
}

// Spreads columns AL to AR evenly from A to B: with AL 2 and AR 6, column 3 lies a quarter of the
// way. A single column takes the middle, which also avoids dividing by zero.
TVector3f PointOnCross(const TVector3f& A, const TVector3f& B, Integer ACol, Integer AL, Integer AR)
{
  TVector3f P = AL == AR ? Lerp(A, B, 0.5f) : Lerp(A, B, Single(ACol - AL) / Single(AR - AL));
  P.Y = 0;
  return P;
}

// Pulls two cross-section ends together to at most AWidth apart (95 % of the excess each way).
void Squeeze(TVector3f& A, TVector3f& B, Single AWidth)
{
  const Single D = DistXZ(A, B);
  if (D <= AWidth)
    return;
  // With ends 10 apart and a width of 6, each end moves 4 * 0.5 * 0.95 = 1.9, leaving 6.2. Each
  // pull is less than half the distance, so the ends cannot pass each other and B's direction may
  // be taken from the moved A.
  const Single Pull = (D - AWidth) * 0.5f * 0.95f;
  A = AddScaled(A, UnitXZ(Sub(B, A)), Pull);
  B = AddScaled(B, UnitXZ(Sub(A, B)), Pull);
}

// Callers often pass a point and that point plus a direction, so the crossing may lie beyond the
// given points; those who care test where it falls. On failure AOut keeps its value.
bool Cross(const TVector3f& A1, const TVector3f& A2, const TVector3f& B1, const TVector3f& B2, TVector3f& AOut)
{
  Single X = 0, Z = 0;
  if (!LineIntersect2D(X, Z, A1.X, A1.Z, A2.X, A2.Z, B1.X, B1.Z, B2.X, B2.Z) || !std::isfinite(X) || !std::isfinite(Z))
    return false;
  AOut = {X, 0, Z};
  return true;
}

// The route planner's own cells for the target and the start: k cells per world unit, k from the
// map's WorldResolution (2, the world grid's own, without a map), and the map's size for the clamp.
struct TRouteCells
{
  Integer Columns = 0, Rows = 0, K = 2;
  Single HalfWidth = 0, HalfHeight = 0;

  // The local K shadows the member, which is replaced only when the map reports a positive
  // resolution. Otherwise K stays 2 and the size follows from the grid: 100 columns make 50 units.
  TRouteCells(const TXGroup* AGroup, const TXWorld& AWorld) : Columns(AWorld.ColumnCount()), Rows(AWorld.RowCount())
  {
    const TXPlayer* P = AGroup->GetPlayer();
    const TXPlayersServices* S = P && P->Players() ? P->Players()->Services : nullptr;
    Integer Width = 0, Height = 0, K = 0;
    if (S && S->MapGeometry(Width, Height, K) && K > 0) {
      this->K = K;
    } else {
      Width = Columns / 2;
      Height = Rows / 2;
    }
    HalfWidth = Single(Width / 2);
    HalfHeight = Single(Height / 2);
  }
  TXCellPoint CellOf(const TVector3f& APoint) const
  {
    // Floor keeps negative coordinates in the right cell: with K 2 and 100 columns, X -0.3 becomes
    // floor(-0.6) + 50 = 49. The negated comparisons also catch NaN, so the casts get values that
    // fit an Integer.
    const Double X = std::floor(Double(K) * APoint.X) + Columns / 2, Z = std::floor(Double(K) * APoint.Z) + Rows / 2;
    if (!(std::fabs(X) < 1e9) || !(std::fabs(Z) < 1e9))
      return {-1, -1};
    return {Integer(X), Integer(Z)};
  }
  TVector3f Centre(Integer AColumn, Integer ARow) const
  {
    // K is taken as a Double so that the division keeps its fraction. Column 49 of 100 at K 2
    // gives 24.5 - 25 + 0.25 = -0.25, the middle of the cell from -0.5 to 0.
    const Double K = this->K;
    return {Single(AColumn / K - (Columns / 2) / K + 0.5 / K), 0, Single(ARow / K - (Rows / 2) / K + 0.5 / K)};
  }
};

// The group's route walker over the track nodes: grid paths through the group's path finder and
// its line walk.
class TGroupRouteWalker : public TXTrackRouteWalker
{
public:
  explicit TGroupRouteWalker(TXGroup* AGroup) : FGroup(AGroup) {}
  void GridPath(const TVector3f& AFrom, const TVector3f& ATo, TAffineVectorList& APoints) override
  {
    // Emptied first, so a missing world, a missing path finder or a failed search all hand back an
    // empty list.
    APoints.Empty();
    TXCollisionInterface* I = FGroup->CollisionInterface();
    TXWorld* W = I->World();
    if (!W || !I->Path())
      return;
    I->Path()->SetStartCell(W->WorldToCell(AFrom));
    I->Path()->SetGoalCell(W->WorldToCell(ATo));
    if (I->Path()->FindPath())
      I->Path()->GetPathPoints(&APoints);
  }
  // Gives the last free point of the walk, or AStart itself if the very first sample is blocked.
  TVector3f ProbeLine(const TVector3f& AStart, const TVector3f& ADirection, Single AStep, Single ALength) override
  {
    TVector3f Out;
    FGroup->WalkLine(AStart, ADirection, Out, AStep, ALength);
    return Out;
  }

private:
  TXGroup* FGroup;
};

}  // namespace

// ---- line tests

bool TXGroup::CellPassable(const TVector3f& APoint) const
{
  const TXWorld* W = FCollisionInterface->World();
  // Without a world a single point is not passable, whereas CheckLine calls a whole line free;
  // callers that depend on one answer cannot swap in the other.
  if (!W)
    return false;
  const TXCellPoint C = W->WorldToCell(APoint);
  return FCollisionInterface->IsCellPassable(C.X, C.Y);
}

// Samples the line about every AStep and fails at the first blocked cell. Both ends are drawn in
// by a tenth of a step, so an end lying exactly on a cell border is judged by the cell on the
// line's own side.
bool TXGroup::CheckLine(const TVector3f& AStart, const TVector3f& AEnd, Single AStep) const
{
  if (NearlyEqual(AStart, AEnd))
    return CellPassable(AStart);
  const TXWorld* W = FCollisionInterface->World();
  if (!W || !(AStep > 0))
    return true;                               // no world: every walk leaves it at once
  const TVector3f P = AddScaled(AStart, Unit(Sub(AEnd, AStart)), AStep / 10);
  const TVector3f Q = AddScaled(AEnd, Unit(Sub(AStart, AEnd)), AStep / 10);
  // A line of 3 units at step 0.5 is 2.9 long after the inset; 5.8 rounds to 6 steps, hence 7
  // samples. N is 0 for lines under about half a step, which are judged by their middle, as the
  // division by N below would fail.
  const Integer N = RoundSteps(DistXZ(P, Q) / AStep);
  if (N == 0)
    return CellPassable(Lerp(P, Q, 0.5f));
  TXCellPoint Last{-1, -1};
  for (Integer M = 0; M <= N; ++M) {
    const TXCellPoint C = W->WorldToCell(Lerp(P, Q, Single(M) / Single(N)));
    if (!W->Cells().Contains(C.X, C.Y))
      return true;                             // a walk that leaves the world counts as free
    // Neighbouring samples often share a cell, which needs no second test. M > 0 keeps the first
    // sample from being mistaken for the starting value of Last.
    if (M > 0 && C == Last)
      continue;
    Last = C;
    if (!FCollisionInterface->IsCellPassable(C.X, C.Y))
      return false;
  }
  return true;
}

// Runs CheckLine with another priority set on the collision interface. The old one has to be put
// back before returning, since later cell tests of this group use the same interface.
bool TXGroup::CheckLineWithPriority(const TVector3f& AStart, const TVector3f& AEnd, Single AStep, Integer APriority)
{
  const Integer Saved = FCollisionInterface->Priority();
  FCollisionInterface->SetPriority(APriority);
  const bool Free = CheckLine(AStart, AEnd, AStep);
  FCollisionInterface->SetPriority(Saved);
  return Free;
}

// Unlike CheckLine, this looks past an obstacle: it returns true if the line is free, with AOut at
// its end, or if it becomes free again, with AOut at the first free sample behind the obstacle. It
// returns false when the line is still blocked at its end.
bool TXGroup::TestLine(const TVector3f& AStart, const TVector3f& AEnd, Single AStep, TVector3f& AOut) const
{
  if (NearlyEqual(AStart, AEnd)) {
    AOut = AEnd;
    return CellPassable(AStart);
  }
  const TXWorld* W = FCollisionInterface->World();
  const TVector3f P = AddScaled(AStart, Unit(Sub(AEnd, AStart)), AStep / 10);
  const TVector3f Q = AddScaled(AEnd, Unit(Sub(AStart, AEnd)), AStep / 10);
  const Integer N = AStep > 0 ? RoundSteps(DistXZ(P, Q) / AStep) : 0;
  // A line too short for steps is judged by its middle; AOut is written here only when that is
  // blocked.
  if (N == 0 || !W) {
    const TVector3f Mid = Lerp(P, Q, 0.5f);
    if (CellPassable(Mid))
      return true;
    AOut = Mid;
    return false;
  }
  TXCellPoint Last{-1, -1};
  bool Blocked = false;
  for (Integer M = 0; M <= N; ++M) {
    const TVector3f X = Lerp(P, Q, Single(M) / Single(N));
    // Set before the same-cell skip, so AOut follows every sample and not just the changes of
    // cell.
    AOut = X;
    const TXCellPoint C = W->WorldToCell(X);
    if (M > 0 && C == Last)
      continue;
    Last = C;
    const bool Free = FCollisionInterface->IsCellPassable(C.X, C.Y);
    if (!Blocked && !Free)
      Blocked = true;
    else if (Blocked && Free)
      return true;
  }
  AOut = Q;
  return !Blocked;
}

// Walks from AStart and leaves AOut at the last sample before the first blocked cell. ADirection
// may have any length. The walk starts a tenth of a step ahead, so at step 0.5 and distance 10 a
// free walk ends 10.05 from the start; callers that compare the result with a target need a
// tolerance.
void TXGroup::WalkLine(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AOut, Single AStep,
                       Single ADistance) const
{
  const TVector3f U = Unit(ADirection);
  const TVector3f P = AddScaled(AStart, U, AStep / 10);
  const TVector3f Q = AddScaled(P, U, ADistance);
  const Integer N = AStep > 0 ? RoundSteps(DistXZ(P, Q) / AStep) : 0;
  // Stands as the result when the first sample is already blocked.
  AOut = AStart;
  const TXWorld* W = FCollisionInterface->World();
  if (N == 0 || !W) {
    const TVector3f Mid = Lerp(P, Q, 0.5f);
    if (CellPassable(Mid))
      AOut = Mid;
    return;
  }
  TXCellPoint Last{-1, -1};
  for (Integer M = 0; M <= N; ++M) {
    const TVector3f X = Lerp(P, Q, Single(M) / Single(N));
    const TXCellPoint C = W->WorldToCell(X);
    // A sample in the same cell as the last one is not tested again but still moves AOut forward,
    // so the result is as fine as the step and not as the cell.
    if ((M == 0 || !(C == Last)) && !FCollisionInterface->IsCellPassable(C.X, C.Y))
      return;
    Last = C;
    AOut = X;
  }
}

// Returns 0 when the target is reached, 1 when the line leaves the world and 2 when it is blocked.
// AOut is then the target, or the last crossing point before the stop. Instead of sampling, it
// jumps from cell edge to cell edge, and over a whole block at once if the block has no blocked
// cell.
Integer TXGroup::TraceLineToTarget(const TVector3f& AStart, const TVector3f& ATarget, TVector3f& AOut) const
{
  const TXWorld* W = FCollisionInterface->World();
  // Without a world every point is outside. This test has to come before NearlyPassable, which
  // uses W unchecked.
  const auto Outside = [&](const TVector3f& P) {
    if (!W)
      return true;
    const TXCellPoint C = W->WorldToCell(P);
    return !W->Cells().Contains(C.X, C.Y);
  };
  // A blocked cell still counts as passable if it has a free neighbour in X and another in Z, so a
  // line that clips the corner of an obstacle is not stopped.
  const auto NearlyPassable = [&](const TVector3f& P) {
    const TXCellPoint C = W->WorldToCell(P);
    const TXCollisionInterface& I = *FCollisionInterface;
    return I.IsCellPassable(C.X, C.Y) || ((I.IsCellPassable(C.X - 1, C.Y) || I.IsCellPassable(C.X + 1, C.Y)) &&
                                          (I.IsCellPassable(C.X, C.Y - 1) || I.IsCellPassable(C.X, C.Y + 1)));
  };
  const TVector3f V = Flat(Sub(ATarget, AStart));
  const Single Len = Length(V);
  if (Len < 1e-5f || DistXZ(AStart, ATarget) < 1e-5f) {
    AOut = AStart;
    return Outside(AStart) ? 1 : (NearlyPassable(AStart) ? 0 : 2);
  }
  const TVector3f U = Scale(V, 1 / Len);
  const Single SX = U.X >= 0 ? 1 : -1, SZ = U.Z >= 0 ? 1 : -1;
  // Three corners of a cell half a unit wide, turned by the signs of the direction: the first two
  // bound the edge ahead in Z, the last two the edge ahead in X. The line can leave a cell only
  // through one of these.
  const TVector3f Offsets[3] = {{-0.25f * SX, 0, 0.25f * SZ}, {0.25f * SX, 0, 0.25f * SZ}, {0.25f * SX, 0, -0.25f * SZ}};
  const Integer BlockSize = W ? W->BlockSize() : 16;
  TVector3f Cur = AStart, Last = AStart;
  // Why bounded: each pass leaves one cell or block; a line crosses no more than the grid's sides.
  const Integer MaxPasses = W ? 4 * (W->ColumnCount() + W->RowCount()) + 16 : 1;
  for (Integer Pass = 0; DistXZSquared(Last, AStart) < Len * Len && Pass < MaxPasses; ++Pass) {
    TVector3f O = Cur;
    // Cell borders lie at multiples of 0.5, where the cell would be ambiguous. X 1.5 becomes 1.55
    // when moving to +X and 1.45 when moving to -X, so the cell ahead is looked up.
    if (std::fabs(2 * O.X - std::round(2 * O.X)) < 1e-5f)
      O.X += 0.05f * SX;
    if (std::fabs(2 * O.Z - std::round(2 * O.Z)) < 1e-5f)
      O.Z += 0.05f * SZ;
    if (Outside(O)) {
      AOut = Last;
      return 1;
    }
    if (!NearlyPassable(O)) {
      AOut = Last;
      return 2;
    }
    const TXCellPoint C = W->WorldToCell(O);
    TVector3f Centre;
    Single Size = 1;
    // The block tests and conversions take row before column. With blocks of 16, column 37 lies in
    // columns 32 to 47: 37 / 16 * 16 + 8 = 40, and half a cell back from there is the block's
    // middle. Size 16 then scales the corner offsets to 4 units.
    if (W->GetBlockHasBlocked(C.Y, C.X)) {
      Centre = W->CellPointToWorld(C);
    } else {
      Centre = W->CellToWorld(C.Y / BlockSize * BlockSize + BlockSize / 2, C.X / BlockSize * BlockSize + BlockSize / 2);
      Centre = {Centre.X - 0.25f, 0, Centre.Z - 0.25f};
      Size = Single(BlockSize);
    }
    const TVector3f K0 = AddScaled(Centre, Offsets[0], Size), K1 = AddScaled(Centre, Offsets[1], Size),
                    K2 = AddScaled(Centre, Offsets[2], Size);
    Single X1 = 0, Z1 = 0, X2 = 0, Z2 = 0;
    const bool H1 = LineIntersect2DEps(X1, Z1, AStart.X, AStart.Z, ATarget.X, ATarget.Z, K0.X, K0.Z, K1.X, K1.Z);
    const bool H2 = LineIntersect2DEps(X2, Z2, AStart.X, AStart.Z, ATarget.X, ATarget.Z, K1.X, K1.Z, K2.X, K2.Z);
    const TVector3f A{X1, 0, Z1}, B{X2, 0, Z2};
    // Both edge lines may be met; the crossing nearer to the start is where the line leaves the
    // cell. If neither is met, the nudge below still moves the walk on.
    if (H1 && H2)
      Last = DistXZSquared(A, AStart) <= DistXZSquared(B, AStart) ? A : B;
    else if (H1)
      Last = A;
    else if (H2)
      Last = B;
    else
      Last = Cur;
    // The next crossing lies beyond the target, so the target is inside the cell just tested and
    // counts as reached.
    if (DistXZSquared(Last, AStart) >= Len * Len)
      break;
    Cur = AddScaled(Last, U, 0.05f);
  }
  AOut = Flat(ATarget);
  return 0;
}

// ---- the route planner

void TXGroup::SetPositionTrackNodes(const TVector3f& ATarget, TXTrackNodeList* AList)
{
  TXWorld* W = FCollisionInterface->World();
  // A null list stands for the world's active one; if there is none either, the call changes
  // nothing.
  if (!AList && W && W->TrackNodeSet())
    AList = W->TrackNodeSet()->GetActiveList();
  if (!AList)
    return;
  // Cleared here because PlanRoute leaves both flags alone when it is given a prebuilt route, and
  // FDirectPath set below has to survive it.
  FFindPath = false;
  FDirectPath = false;
  // Points at the list's own track points, so the edits below change the list itself. PlanRoute
  // copies them into its working list.
  PrebuiltRoute = AList->TrackPoints();
  if (CheckLine(CentralPosition, ATarget, 0.5f)) {
    PrebuiltRoute->Empty();
    PrebuiltRoute->Add(CentralPosition);
    PrebuiltRoute->Add(ATarget);
    FDirectPath = true;
    if (DirectPathColPointCancel)
      MakeCollectingPoints = false;
  } else {
    TGroupRouteWalker Walker(this);
    AList->BuildGroupPath(&Walker, CentralPosition, ATarget);
  }
  // SetPosition runs while PrebuiltRoute is set and uses it in place of its own search. The
  // pointer must be cleared afterwards, or the next plain SetPosition would follow this old route.
  if (PrebuiltRoute->Count() >= 1) {
    FFindPath = true;
    SetPosition(ATarget);
  }
  PrebuiltRoute = nullptr;
}

void TXGroup::SetPosition(const TVector3f& ATarget)
{
  // Why: both plans would write the world's shared working lists and corrupt the first route.
  if (GRoutePlanning) {
    DebugErrorLog(Format("Group %s: a route was asked for while another is planned; refused", Name.c_str()));
    return;
  }
  // Raised and lowered here, around the call, so that PlanRoute's many early returns cannot leave
  // the planner marked as busy.
  GRoutePlanning = true;
  const TActionScope Scope(this, grhMove);
  PlanRoute(ATarget);
  GRoutePlanning = false;
}

// Works in stages that build on each other: correct the target and start, find a centre line, turn
// it into cross-sections, widen and thin these, then give every member one point per
// cross-section, extra collecting points and a place at the destination. Cross-sections are kept
// in pairs of ends, plus and minus, from which column L to column R is spread. Members' tracks are
// cleared only once a usable route exists and the record manager agrees, so a failed search leaves
// the old tracks.
void TXGroup::PlanRoute(const TVector3f& ATarget)
{
  TXWorld* W = FCollisionInterface->World();
  TXGameObjectsGrid& G = *FGrid;
  // The members by weak handle: a state that runs from a track point may free one.
  std::vector<Cardinal>& Members = GRouteMembers;
  // RouteBlockedMembers refills this same list, which is why it is called last on each way out,
  // after the final ForEachMember.
  Members.clear();
  for (TXGameObject* O : FGameObjects)
    Members.push_back(O->Handle());
  // Resolves each handle anew at every visit and passes over members that are gone, being
  // destroyed or in another group; once the group is doomed, the rest are skipped too.
  const auto ForEachMember = [&](auto AVisit) {
    for (const Cardinal H : Members) {
      auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject));
      if (O && !O->Destroying() && O->Group() == this && !FDoomed)
        AVisit(O);
    }
  };
  const auto ResetMemberTracks = [&] {
    ForEachMember([](TXGameObject* O) {
      TXTrackPoint* T = O->GetOwnTrackPoint();
      T->ClearPoints();
      T->SetCurrentPointIndex(0);
      T->PathStartIndex = 0;
      T->SetExtPointEnabled(false);
    });
  };

  // Preparation
  if (!PrebuiltRoute) {
    FFindPath = false;
    FDirectPath = false;
  }
  FCollectingIndex = 1;
  FAlignIndex = 1;
  TVector3f P = ATarget;
  if (W) {
    const TRouteCells Cells(this, *W);
    P.X = std::clamp(P.X, -Cells.HalfWidth, Cells.HalfWidth);
    P.Z = std::clamp(P.Z, -Cells.HalfHeight, Cells.HalfHeight);
    const TXCellPoint C = Cells.CellOf(P);
    // The target moves to a cell's centre only if the free cell found is a different one; in a
    // free cell the exact point is kept.
    Integer FC = -1, FR = -1;
    if (FCollisionInterface->Path() && FCollisionInterface->Path()->FindFreeCell(C.Y, C.X, FC, FR, 10) &&
        !(TXCellPoint{FC, FR} == C))
      P = Cells.Centre(FC, FR);
  }
  // At design time the formation is applied at the target at once, with no route and without
  // asking the record manager. The direction has to be set before ApplyFormation.
  if (DesignTime) {
    TargetPosition = P;
    if (UseArrowAngle)
      TargetDirection = HeadingFromAngle(Angle);
    TargetDirection = Unit(TargetDirection);
    ApplyFormation();
    FFindPath = FDirectPath = true;
    if (DirectPathColPointCancel)
      MakeCollectingPoints = false;
    FCollectingCount = 0;
    return;
  }
  if (!W) {
    DebugErrorLog(Format("Group %s: no world to plan a route in", Name.c_str()));
    return;
  }
  // Why: the grid is built when the group positions its members; a changed one holds stale cells and extents.
  G.Rebuild();
  CalcCentralPositionFast();
  // The used part of the grid: columns L to R, rows T to B, with T as the front row. HC and HR are
  // the middle indexes, which serve as half extents: columns 0 to 4 give HC 2.
  const Integer L = G.UsedLeftColIndex, R = G.UsedRightColIndex, T = G.UsedTopRowIndex, B = G.UsedBottomRowIndex;
  const Single HC = Single(L + R) * 0.5f, HR = Single(T + B) * 0.5f;
  TVector3f S;
  // A route being added starts where the previous one ends, so the members' existing points are
  // kept and new ones are appended.
  if (AdditingMode) {
    S = TargetPosition;
  } else {
    const TVector3f Heading = CCDirToPos ? CentralDirection : TargetDirection;
    // A heading of zero length gives no direction, so the previous TargetDirection is kept.
    if (!NearlyEqual(Heading, {}))
      TargetDirection = Heading;
    S = CentralPosition;
    const TRouteCells Cells(this, *W);
    const TXCellPoint SC = Cells.CellOf(S);
    if (!FCollisionInterface->IsCellPassable(SC.X, SC.Y)) {
      // A centre inside a building or a wall: the object standing there says where to step out.
      TXGameObject* Hit = nullptr;
      if (PickVertical(S, Hit)) {
        S = XObjectPosition(Hit);
        const TXCellPoint HitCell = Cells.CellOf(S);
        if (!FCollisionInterface->IsCellPassable(HitCell.X, HitCell.Y)) {
          TVector3f Far, Near;
          // If the object's own place is blocked too, the start is sought along the line behind
          // it, opposite to its direction.
          FCollisionInterface->TestLineDistance(S, Scale(Hit->GetTransformedVirtualDirection(), -1), Far, Near, 100);
          S = Far;
        }
      } else {
        Integer FC = -1, FR = -1;
        if (FCollisionInterface->Path() && FCollisionInterface->Path()->FindFreeCell(SC.Y, SC.X, FC, FR, 10))
          S = Cells.Centre(FC, FR);
      }
    }
  }

  // A move in place. Why X-Z only: a target with a height would make a route of no length, without direction.
  if (NearlyEqual(Flat(S), Flat(P))) {
    // Asked before the target or any track is changed, so a refusal leaves the tracks alone.
    if (!RecordManagerAllows(grhMove, P))
      return;
    TargetPosition = P;
    if (!AdditingMode)
      ResetMemberTracks();
    ApplyFormationExt();
    if (!AdditingMode)
      ForEachMember([](TXGameObject* O) { O->GetOwnTrackPoint()->SetCurrentPointIndex(0); });
    FCollectingCount = 0;
    FFindPath = FDirectPath = true;
    if (DirectPathColPointCancel)
      MakeCollectingPoints = false;
    RouteBlockedMembers();
    return;
  }

  // Route
  TAffineVectorList& Route = *W->VectorList(0);
  TAffineVectorList& OPlus = *W->VectorList(1);
  TAffineVectorList& OMinus = *W->VectorList(2);
  TAffineVectorList& OrderedPlus = *W->VectorList(3);
  TAffineVectorList& OrderedMinus = *W->VectorList(4);
  TAffineVectorList& RawPlus = *W->VectorList(5);
  TAffineVectorList& RawMinus = *W->VectorList(6);
  TAffineVectorList& CPlus = *W->VectorList(7);
  TAffineVectorList& CMinus = *W->VectorList(8);
  TSingleList& Keys = *W->SingleList();
  TIntegerList& Segments = *W->IntegerList();
  Route.Empty();
  if (PrebuiltRoute) {
    for (Integer I = 0; I < PrebuiltRoute->Count(); ++I)
      Route.Add((*PrebuiltRoute)[I]);
  } else if (CheckLine(S, P, 0.5f)) {
    Route.Add(S);
    Route.Add(P);
    FDirectPath = true;
    if (DirectPathColPointCancel)
      MakeCollectingPoints = false;
  } else if (TXPath* Path = FCollisionInterface->Path()) {
    Path->SetStartCell(W->WorldToCell(S));
    Path->SetGoalCell(W->WorldToCell(P));
    // A blocked start moves to a free cell nearby and has to be set again as the start cell before
    // the search.
    if (!CellPassable(S)) {
      const TXCellPoint C = W->WorldToCell(S);
      Integer FC = -1, FR = -1;
      if (Path->FindFreeCell(C.Y, C.X, FC, FR, 10))
        S = W->CellToWorld(FR, FC);
      Path->SetStartCell(W->WorldToCell(S));
    }
    if (CellPassable(P) && Path->FindPath())
      Path->GetPathPoints(&Route);
  }
  // A route needs two points to have a direction; the code below indexes Count - 2 without a
  // further test.
  if (Route.Count() < 2) {
    FFindPath = FDirectPath = false;
    RouteBlockedMembers();
    return;
  }
  if (!RecordManagerAllows(grhMove, P))
    return;
  FCollectingCount = 0;
  if (!AdditingMode)
    ResetMemberTracks();
  FFindPath = true;
  // Route is left out because it is already filled. The other lists still hold the last plan's
  // points, perhaps another group's.
  for (TBaseList* List : std::initializer_list<TBaseList*>{&OPlus, &OMinus, &OrderedPlus, &OrderedMinus, &RawPlus,
                                                           &RawMinus, &CPlus, &CMinus, &Keys, &Segments})
    List->Empty();

  // A narrow formation is probed in finer steps. HW is half the corridor's width: HC 2 with FMinX
  // 2 gives 4, a corridor of 8. A single column would give 0, so it gets two steps, 0.2, instead.
  const Single Step = HC * FMinX < 0.5f ? 0.1f : 0.5f;
  const Single HW = HC == 0 ? Step * 2 : HC * FMinX;

  // Thinning: a point goes while the walk past it reaches the next
  if (!PrebuiltRoute)
    for (Integer I = 0; I < Route.Count() - 1; ++I)
      for (Integer J = I + 2; J < Route.Count();) {
        TVector3f Out;
        WalkLine(Route[I], Sub(Route[J], Route[I]), Out, Step, DistXZ(Route[I], Route[J]));
        if (DistXZSquared(Out, Route[J]) >= Step)
          break;
        Route.Delete(J - 1);
      }

  // Corridor: offset lines, repaired where they cross
  const Integer NR = Route.Count();
  OPlus.SetCount(NR);
  OMinus.SetCount(NR);
  for (Integer I = 0; I < NR; ++I) {
    // The last point has no leg of its own and takes the direction of the one before.
    const Integer Seg = std::min(I, NR - 2);
    const TVector3f D = UnitXZ(Sub(Route[Seg + 1], Route[Seg]));
    OPlus[I] = AddScaled(Route[I], SidePlus(D), HW);
    OMinus[I] = AddScaled(Route[I], SideMinus(D), HW);
  }
  for (TAffineVectorList* O : {&OPlus, &OMinus})
    for (Integer I = 0; I + 1 < NR; ++I) {
      Single X = 0, Z = 0;
      // On the inside of a sharp bend the offsets of two neighbouring points cross each other.
      // Both then move to the crossing, so the edge does not run backwards.
      if (SegmentIntersect2D(X, Z, (*O)[I].X, (*O)[I].Z, Route[I].X, Route[I].Z, (*O)[I + 1].X, (*O)[I + 1].Z,
                             Route[I + 1].X, Route[I + 1].Z))
        (*O)[I] = (*O)[I + 1] = {X, 0, Z};
    }
  TVector3f LastDirection = TargetDirection;
  for (Integer I = 0; I + 1 < NR; ++I) {
    const TVector3f D = UnitXZ(Sub(Route[I + 1], Route[I]));
    const Single Len = DistXZ(Route[I], Route[I + 1]);
    // Measures one side of a leg: it walks sideways from points along the leg and records where
    // each walk stops, at most at the offset edge.
    const auto Sample = [&](TAffineVectorList& AOffsets, const TVector3f& ASide, TAffineVectorList& ARaw) {
      ARaw.Empty();
      // E is how far along the leg the offset edge reaches; on the inside of a bend that is less
      // than the leg, so the sampling ends sooner. Off0 and Off1 are the side distances at both
      // ends, with the samples in between interpolated.
      const Single E = PointLineDistance(AOffsets[I + 1], Route[I], ASide);
      const TVector3f A = Route[I];
      const TVector3f Bp = E > Len ? Route[I + 1] : AddScaled(Route[I], D, E);
      const Single Off0 = DistXZ(Route[I], AOffsets[I]);
      const Single Off1 = NearlyEqual(AOffsets[I + 1], AOffsets[I])
                              ? Off0
                              : PointLineDistance(Bp, AOffsets[I], Unit(Sub(AOffsets[I + 1], AOffsets[I])));
      const Single Count = DistXZ(A, Bp) / Step;
      const Integer N = std::isfinite(Count) && Count < 1e6f ? Integer(Count) : 0;
      TVector3f Out;
      // A stretch shorter than one step still yields one sample, since the code after both calls
      // reads the first point of each ordered list.
      if (N < 1) {
        WalkLine(A, ASide, Out, Step, Off0);
        ARaw.Add(Out);
        return;
      }
      for (Integer M = 0; M <= N; ++M) {
        const Single F = Single(M) / Single(N);
        WalkLine(Lerp(A, Bp, F), ASide, Out, Step, Off0 + (Off1 - Off0) * F);
        ARaw.Add(Out);
      }
    };
    const TVector3f SP = SidePlus(D), SM = SideMinus(D);
    Sample(OPlus, SP, RawPlus);
    Sample(OMinus, SM, RawMinus);
    OrderPointsAlongDirection(&RawPlus, SM, &OrderedPlus);
    OrderPointsAlongDirection(&RawMinus, SP, &OrderedMinus);
    const TVector3f XAxis{1, 0, 0};
    // The angle that turns the leg onto the X axis, signed by the side D lies on. The clamp keeps
    // a rounding error just above 1 from turning acos into NaN.
    Single Angle = std::acos(std::clamp(Cosine(D, XAxis), -1.0f, 1.0f));
    if (CrossY(D, XAxis) < 0)
      Angle = -Angle;
    // Saved before the lists are shifted to the origin and turned. The loop below undoes both
    // steps in reverse: it turns by -Angle, then adds these points back.
    const TVector3f FirstPlus = OrderedPlus[0], FirstMinus = OrderedMinus[0];
    OrderedPlus.Translate(Scale(FirstPlus, -1));
    OrderedMinus.Translate(Scale(FirstMinus, -1));
    RotatePointsAroundY(&OrderedPlus, &OrderedPlus, Angle);
    RotatePointsAroundY(&OrderedMinus, &OrderedMinus, Angle);
    MergeBoundaryKeys(&OrderedPlus, &OrderedMinus, &Keys);
    for (Integer K = 0; K < Keys.Count(); ++K) {
      TVector3f A, Bp;
      // Both edges are read at the same key, so every cross-section gets its two ends together
      // even where the sides were sampled at different places.
      InterpolateBoundaryPair(&OrderedPlus, &OrderedMinus, A, Bp, Keys[K]);
      CPlus.Add(Flat(Add(Turn(A, -Angle), FirstPlus)));
      CMinus.Add(Flat(Add(Turn(Bp, -Angle), FirstMinus)));
      Segments.Add(I);
    }
    LastDirection = D;
  }

  if (OnRouteStage)
    OnRouteStage(0);

  // Widening: each cross-section grows on both sides until it is 2 hw wide or meets an obstacle
  const auto Widen = [&](bool AFromEnds) {
    const Integer M = CPlus.Count();
    for (Integer C = 0; C + 1 < M; ++C) {
      // Ends that coincide give no direction, so the X axis stands in.
      const TVector3f Across = DistXZ(CMinus[C], CPlus[C]) > 1e-5f ? UnitXZ(Sub(CPlus[C], CMinus[C])) : TVector3f{1, 0, 0};
      const TVector3f Back = Scale(Across, -1);
      TVector3f EPlus, EMinus;
      if (AFromEnds) {
        EPlus = AddScaled(CPlus[C], Across, Step / 10);
        EMinus = AddScaled(CMinus[C], Back, Step / 10);
      } else {
        TVector3f Centre;
        const Integer Seg = Segments[C];
        if (!Cross(CPlus[C], CMinus[C], Route[Seg], Route[Seg + 1], Centre))
          Centre = Flat(Lerp(CPlus[C], CMinus[C], 0.5f));
        EPlus = EMinus = Centre;
      }
      bool Crossing = false;
      TVector3f X;
      // Looks for the first later cross-section that this one would cross close by. Growing past
      // that point would swap the order of the members' points, so it becomes a limit for the
      // growth.
      for (Integer J = C + 1; J + 1 < M && !Crossing; ++J)
        Crossing = Cross(CPlus[C], CMinus[C], CPlus[J], CMinus[J], X) && DistXZ(X, CMinus[C]) <= 4 * HW;
      bool GrowPlus = true, GrowMinus = true;
      // Stores the current end, then moves one step on and checks that the new end has a free line
      // to the same side of both neighbours. If not, the side stops with the stored end as its
      // result.
      const auto TurnSide = [&](TAffineVectorList& ACross, TVector3f& AEnd, const TVector3f& ADir, bool& AGrow) {
        if (!AGrow)
          return;
        // A negative cosine means the crossing lies between the stored end and the new one, so the
        // side is cut off exactly there.
        if (Crossing && Cosine(Sub(ACross[C], X), Sub(AEnd, X)) < 0) {
          AGrow = false;
          ACross[C] = X;
        } else {
          ACross[C] = AEnd;
        }
        AEnd = AddScaled(AEnd, ADir, Step);
        if (AGrow && C < M - 1 && !CheckLine(AEnd, ACross[C + 1], Step))
          AGrow = false;
        if (AGrow && C >= 1 && !CheckLine(AEnd, ACross[C - 1], Step))
          AGrow = false;
      };
      // Both sides share one width: when one is stopped by an obstacle, the other goes on until
      // the total exceeds 2 * HW.
      while (DistXZ(EPlus, EMinus) <= 2 * HW && (GrowPlus || GrowMinus)) {
        TurnSide(CPlus, EPlus, Across, GrowPlus);
        TurnSide(CMinus, EMinus, Back, GrowMinus);
      }
    }
  };
  Widen(false);
  if (!PrebuiltRoute)
    for (Integer I = 0; I < CPlus.Count() - 1; ++I)
      for (Integer J = I + 2; J < CPlus.Count();) {
        bool Free = true;
        // A cross-section may go only if every column has a free straight line past it, not just
        // the centre. With columns 0 to 4 the lines run at 0, 0.25, 0.5, 0.75 and 1 of the width.
        for (Integer Col = L; Col <= R && Free; ++Col) {
          const Single F = L == R ? 0.5f : Single(Col - L) / Single(R - L);
          Free = CheckLine(Lerp(CPlus[I], CMinus[I], F), Lerp(CPlus[J], CMinus[J], F), Step);
        }
        if (!Free)
          break;
        // The three lists must shrink together, or Segments would name the wrong leg.
        CPlus.Delete(J - 1);
        CMinus.Delete(J - 1);
        Segments.Delete(J - 1);
      }
  Widen(true);
  const Integer M = CPlus.Count();
  if (OnRouteStage)
    OnRouteStage(1);

  // Heading and reflection
  FBaseReflect = FFinalReflect = false;
  // Compares the old heading with the first leg, so it has to come before TargetDirection is
  // replaced. A negative cosine means a turn of more than 90 degrees.
  if (Route.Count() >= 2 && Cosine(TargetDirection, Sub(Route[1], S)) < 0)
    FBaseReflect = true;
  // The target becomes the middle of the last cross-section, which may lie beside the requested
  // point.
  TargetPosition = M > 0 ? Flat(Lerp(CPlus[M - 1], CMinus[M - 1], 0.5f)) : P;
  TargetDirection = UseArrowAngle ? HeadingFromAngle(Angle) : LastDirection;
  TargetDirection = Unit(TargetDirection);
  const TVector3f LastLeg = Sub(Route[Route.Count() - 1], Route[Route.Count() - 2]);
  if (Length(LastLeg) > 0 && Cosine(TargetDirection, LastLeg) < 0)
    FFinalReflect = true;
  // Mirrors the grid so that after a reversal the members keep to their side instead of crossing
  // over. With both flags set it runs twice, before the route points and again before the
  // destination, which brings back the first arrangement.
  const auto Mirror = [&] {
    if (PermitWidthReflection)
      G.MirrorColumns();
    if (PermitHeightReflection)
      G.MirrorRows();
  };
  if (FBaseReflect)
    Mirror();

  // The members' points along the corridor, with collecting points where it is wide
  TXPlayer* Owner = GetPlayer();
  const auto Draw = [&] { return Owner && FRandomOffset ? Owner->NextRandom() : 0.5f; };
  Integer Collecting = 0;
  for (Integer C = 0; C < M; ++C) {
    TVector3f A = CPlus[C], Bc = CMinus[C];
    // Only the copies are squeezed; the width tests for collecting points below need the real
    // ends.
    Squeeze(A, Bc, 2 * HW);
    // All rows of a column get the same point here, so the members of a column follow each other.
    for (Integer Row = B; Row >= T; --Row)
      for (Integer Col = L; Col <= R; ++Col)
        if (TXGameObject* O = G.GetCell(Row, Col))
          O->GetOwnTrackPoint()->AddPoint(PointOnCross(A, Bc, Col, L, R));
    if (!MakeCollectingPoints || C >= M - 1)
      continue;
    // Both this cross-section and the next have to be wide enough: with HW 4 and a StretchFactor
    // of 0.8, each must exceed 6.4.
    const Single W0 = DistXZ(CPlus[C], CMinus[C]), W1 = DistXZ(CPlus[C + 1], CMinus[C + 1]);
    if (!(W0 > StretchFactor * HW * 2 && W1 > StretchFactor * HW * 2))
      continue;
    const TVector3f C0 = Flat(Lerp(CPlus[C], CMinus[C], 0.5f)), C1 = Flat(Lerp(CPlus[C + 1], CMinus[C + 1], 0.5f));
    TVector3f Axis;
    // The axis normally joins the two centres. If these coincide, it comes from the plus side, or
    // from the cross-section turned by a right angle if that side does not move either.
    if (!NearlyEqual(C0, C1))
      Axis = UnitXZ(Sub(C1, C0));
    else if (NearlyEqual(CPlus[C + 1], CPlus[C]))
      Axis = Turn(UnitXZ(Sub(CMinus[C], CPlus[C])), cGroupPi / 2);
    else
      Axis = UnitXZ(Sub(CPlus[C + 1], CPlus[C]));
    const TVector3f S1 = Turn(Axis, cGroupPi / 2), S2 = Turn(Axis, -cGroupPi / 2);
    const TVector3f Along = Sub(C1, C0);
    TVector3f Ap;
    // Ap and Bp bound the part of the centre line where the formation has room on both sides. An
    // end is projected straight onto the line and accepted only if it does not fall outside C0 to
    // C1; the plus end is tried first, then the minus end, then the centre itself.
    if (!(Cross(C0, C1, CPlus[C], Add(CPlus[C], S2), Ap) && Cosine(Along, Sub(Ap, C0)) >= 0) &&
        !(Cross(C0, C1, CMinus[C], Add(CMinus[C], S1), Ap) && Cosine(Along, Sub(Ap, C0)) >= 0))
      Ap = C0;
    TVector3f Bp;
    if (!(Cross(C0, C1, CPlus[C + 1], Add(CPlus[C + 1], S2), Bp) && Cosine(Along, Sub(C1, Bp)) >= 0) &&
        !(Cross(C0, C1, CMinus[C + 1], Add(CMinus[C + 1], S1), Bp) && Cosine(Along, Sub(C1, Bp)) >= 0))
      Bp = C1;
    // On the first stretch the group still stands in its place. The corners of its formation are
    // projected onto the line and the one nearest to C1 becomes Ap, so the members gather ahead of
    // where they are.
    if (C == 0) {
      const TVector3f Front = AddScaled(S, Axis, (HR + 1.1f) * FMinY), Rear = AddScaled(S, Axis, -(HR + 1) * FMinY);
      const TVector3f Corners[4] = {AddScaled(Front, S1, HC * FMinX), AddScaled(Front, S2, HC * FMinX),
                                    AddScaled(Rear, S1, HC * FMinX), AddScaled(Rear, S2, HC * FMinX)};
      bool First = true;
      for (const TVector3f& K : Corners) {
        TVector3f Proj;
        if (Cross(C0, C1, K, Add(K, S1), Proj) && (First || DistXZ(Proj, C1) < DistXZ(Ap, C1))) {
          Ap = Proj;
          First = false;
        }
      }
    }
    // The stretch has to run forward and be longer than the formation is deep: four rows at FMinY
    // 2 need more than 8 units.
    if (!(Cosine(Axis, Sub(Bp, Ap)) > 0 && DistXZ(Ap, Bp) > Single(B - T + 1) * FMinY))
      continue;
    ++Collecting;
    for (Integer Row = B; Row >= T; --Row) {
      // The last row B gathers at Ap and each row before it one FMinY further on, so the front row
      // T stands farthest ahead.
      const TVector3f Q = AddScaled(Ap, Axis, Single(B - Row) * FMinY);
      TVector3f E1, E2;
      if (!Cross(Q, Add(Q, S1), CPlus[C], CPlus[C + 1], E1))
        E1 = CPlus[C];
      if (!Cross(Q, Add(Q, S1), CMinus[C], CMinus[C + 1], E2))
        E2 = CMinus[C];
      Squeeze(E1, E2, 2 * HW);
      for (Integer Col = L; Col <= R; ++Col) {
        TXGameObject* O = G.GetCell(Row, Col);
        if (!O)
          continue;
        TVector3f Pt = PointOnCross(E1, E2, Col, L, R);
        // Row B is shifted only along the axis, the other rows around their slots, where a draw of
        // 0.5 means no shift. The draws come from the player's own sequence, so their number and
        // order affect its later draws.
        if (FRandomOffset) {
          const Single R1 = Draw(), R2 = Draw();
          if (Row == B)
            Pt = {Pt.X + R1 * Axis.X * 0.5f * FOffsetX, 0, Pt.Z + R2 * Axis.Z * 0.5f * FOffsetY};
          else
            Pt = {Pt.X + (R1 - 0.5f) * 2 * FOffsetX, 0, Pt.Z + (R2 - 0.5f) * 2 * FOffsetY};
        }
        TXTrackPoint* TP = O->GetOwnTrackPoint();
        TP->AddPoint(Pt);
        // Marks the point just added with the number of its collecting stop, counted from 1;
        // ordinary points have 0. Smoothing below relies on this to leave such stops in the track.
        TP->Points.back().GreenIndex = Collecting;
      }
    }
  }
  if (FFinalReflect)
    Mirror();

  // Destination
  CircularBuilded = Circular && GetCountGameObjects() >= 3;
  FPosCorrected = false;
  if (StretchWallMode) {
    // In wall mode a member that wants a wall cell ends exactly at that cell, in place of its last
    // route point.
    ForEachMember([](TXGameObject* O) {
      TXTrackPoint* TP = O->GetOwnTrackPoint();
      if (TP->WantWallCell() && TP->GetPointCount() > 0)
        TP->Points.back().Position = TP->WantWallCell()->GetCellPosition();
    });
  } else if (CircularBuilded) {
    LayoutRings(true);
  } else {
    const TVector3f SP = SidePlus(TargetDirection), SM = SideMinus(TargetDirection);
    const Single Depth = Single(B - T + 1) * FMinY;
    TVector3f Base = TargetPosition, BackPoint;
    // Probes how much room the rows have behind the target. Four rows at FMinY 2 need 6; with only
    // 3 free, the front row is moved up to 8 - 3 = 5 forward, as far as the way is clear.
    WalkLine(TargetPosition, Scale(TargetDirection, -1), BackPoint, Step, Depth);
    if (const Single Room = DistXZ(BackPoint, TargetPosition); Room < Single(B - T) * FMinY) {
      WalkLine(TargetPosition, TargetDirection, Base, Step, Depth - Room);
      FPosCorrected = true;
    }
    const TVector3f LastPlus = M > 0 ? CPlus[M - 1] : TargetPosition, LastMinus = M > 0 ? CMinus[M - 1] : TargetPosition;
    const Single Tolerance = 2 * std::max(FMinX, FMinY);
    for (Integer Row = T; Row <= B; ++Row) {
      const TVector3f Centre = AddScaled(Base, TargetDirection, -Single(Row - T) * FMinY);
      TVector3f EPlus = Centre, EMinus = Centre, KPlus = Centre, KMinus = Centre;
      bool GrowPlus = true, GrowMinus = true;
      // The E points probe outward and the K points keep the last accepted place. An end is
      // accepted only with a free line to the last cross-section, so no slot is laid behind an
      // obstacle the route does not pass.
      while (DistXZ(EPlus, EMinus) < 2 * HW && (GrowPlus || GrowMinus)) {
        if (GrowPlus) {
          EPlus = AddScaled(EPlus, SP, Step);
          GrowPlus = CheckLine(EPlus, LastPlus, Step);
          if (GrowPlus && DistXZ(EPlus, EMinus) <= 2 * HW)
            KPlus = EPlus;
        }
        if (GrowMinus) {
          EMinus = AddScaled(EMinus, SM, Step);
          GrowMinus = CheckLine(EMinus, LastMinus, Step);
          if (GrowMinus && DistXZ(EPlus, EMinus) <= 2 * HW)
            KMinus = EMinus;
        }
      }
      // A row that came out much narrower than the corridor, or off its centre, by more than two
      // slots is reported as corrected.
      if (std::fabs(2 * HW - DistXZ(KPlus, KMinus)) > Tolerance || DistXZ(Lerp(KPlus, KMinus, 0.5f), Centre) > Tolerance)
        FPosCorrected = true;
      for (Integer Col = L; Col <= R; ++Col)
        if (TXGameObject* O = G.GetCell(Row, Col))
          O->GetOwnTrackPoint()->AddPoint(Flat(Jitter(PointOnCross(KPlus, KMinus, Col, L, R))));
    }
  }

  // Finishing the members' tracks
  if (SmoothPointsEnd)
    ForEachMember([&](TXGameObject* O) {
      TXTrackPoint* TP = O->GetOwnTrackPoint();
      // Works back from the end: while the last point has a free line to the third from last, the
      // one between them goes. A collecting point stops it.
      for (Integer N = TP->GetPointCount(); N >= 3; N = TP->GetPointCount()) {
        if (!CheckLine(TP->GetPoint(N - 1), Flat(TP->GetPoint(N - 3)), Step) || TP->Points[size_t(N - 2)].GreenIndex >= 1)
          break;
        TP->DeletePoint(N - 2);
      }
    });
  if (SmoothPointsStart)
    ForEachMember([&](TXGameObject* O) {
      TXTrackPoint* TP = O->GetOwnTrackPoint();
      const Integer N = TP->GetPointCount();
      Integer K = 0;
      if (N >= 2) {
        const TVector3f Here = XObjectPosition(O);
        // Moves the start to the farthest point in an unbroken run of visible ones, without
        // passing a collecting point. The skipped points stay in the track; only the indexes move.
        while (K < N - 1 && TP->Points[size_t(K)].GreenIndex == 0 && CheckLine(Here, TP->GetPoint(K + 1), Step))
          ++K;
      }
      if (N >= 1) {
        TP->SetCurrentPointIndex(K);
        TP->PathStartIndex = K;
      }
    });
  ForEachMember([](TXGameObject* O) { O->GetOwnTrackPoint()->UpdateTargetPoint(); });
  if (NearestPoint)
    ForEachMember([&](TXGameObject* O) {
      TXTrackPoint* TP = O->GetOwnTrackPoint();
      const TVector3f Here = XObjectPosition(O);
      // Compares against the current point as it changes, so the scan ends on the nearest later
      // point; on a tie the earlier one stays.
      for (Integer I = TP->CurrentPointIndex() + 1; I < TP->GetPointCount(); ++I)
        if (DistXZSquared(Here, TP->GetPoint(TP->CurrentPointIndex())) > DistXZSquared(Here, TP->GetPoint(I))) {
          TP->SetCurrentPointIndex(I);
          TP->PathStartIndex = I;
        }
      // With extension points the preset step is started further down, once these are set, so that
      // it runs once per member.
      if (!ExtPointsBuild)
        TP->StartPresetStep();
    });
  if (ExtPointsBuild) {
    // The distance shrinks row by row: three rows at a minimum of 2 get 6, 4 and 2. The row
    // handled first, the front one after a final reflection and otherwise the last, goes farthest
    // out.
    Single E0 = Single(B - T + 1) * ExtPointsMinDist;
    for (Integer K = 0; K <= B - T; ++K) {
      const Integer Row = FFinalReflect ? T + K : B - K;
      for (Integer J = 0; J <= R - L; ++J) {
        TXGameObject* O = G.GetCell(Row, FFinalReflect ? L + J : R - J);
        // FDoomed is looked at for each member because a step started for an earlier one can run a
        // state that ends the group.
        if (!O || FDoomed)
          continue;
        TXTrackPoint* TP = O->GetOwnTrackPoint();
        const TVector3f MD = Flat(O->GetMoveDirection());
        const TVector3f FD = UnitXZ(O->GetTransformedVirtualDirection());
        // Only members whose way leads off their facing by more than ExtPointsAngle, in radians,
        // get a point straight ahead to pass first.
        if (std::acos(std::clamp(Cosine(MD, FD), -1.0f, 1.0f)) > ExtPointsAngle) {
          // The draw varies the distance around E0: with a maximum of 4, a draw of 0 gives E0 - 2
          // and 0.5 gives E0. Results under half the minimum distance are dropped.
          const Single E = (Owner ? Owner->NextRandom() : 0.5f) * ExtPointsMaxDist - ExtPointsMaxDist * 0.5f + E0;
          if (E >= ExtPointsMinDist * 0.5f) {
            TP->SetExtPointEnabled(true);
            TP->SetExtPoint(AddScaled(XObjectPosition(O), FD, E));
          }
        }
        TP->StartPresetStep();
      }
      E0 -= ExtPointsMinDist;
    }
  } else if (!NearestPoint) {
    ForEachMember([](TXGameObject* O) { O->GetOwnTrackPoint()->StartPresetStep(); });
  }
  RouteBlockedMembers();
}

// Casts a ray straight down, from 50 above the point to 10 below it. It is true only if an object
// was hit, so callers may use AObject without a test; without a player or services it is false.
bool TXGroup::PickVertical(const TVector3f& APoint, TXGameObject*& AObject) const
{
  AObject = nullptr;
  const TXPlayer* P = GetPlayer();
  TXPlayersServices* S = P && P->Players() ? P->Players()->Services : nullptr;
  TVector3f HitPoint;
  return S && S->PickGameObject({APoint.X, APoint.Y + 50, APoint.Z}, {APoint.X, APoint.Y - 10, APoint.Z}, AObject, HitPoint) &&
         AObject;
}

// Gives each member whose straight way to its current point is blocked, or leaves the world, a
// route of its own over the track nodes, put in front of that point. Members with a free way,
// without points or without a node route keep their track.
void TXGroup::RouteBlockedMembers()
{
  if (DesignTime || BVRayCastIntersected < 1)
    return;
  TXWorld* W = FCollisionInterface->World();
  TXTrackNodeList* Nodes = W && W->TrackNodeSet() ? W->TrackNodeSet()->GetActiveList() : nullptr;
  const TXPlayer* Owner = GetPlayer();
  const TXTerrain* Terrain = Owner ? Owner->GetTerrain() : nullptr;
  // The terrain is asked with Z negated, and the height is 0 without a terrain.
  const auto Height = [&](const TVector3f& A) { return Terrain ? Terrain->GetHeightAt(A.X, -A.Z) : 0.0f; };
  std::vector<Cardinal>& Members = GRouteMembers;
  Members.clear();
  for (TXGameObject* O : FGameObjects)
    Members.push_back(O->Handle());
  for (const Cardinal H : Members) {
    auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject));
    if (!O || O->Destroying() || O->Group() != this || FDoomed)
      continue;
    TXTrackPoint* TP = O->GetOwnTrackPoint();
    if (TP->GetPointCount() == 0)
      continue;
    const Integer Current = std::max(TP->CurrentPointIndex(), 0);
    const TVector3f Here = XObjectPosition(O);
    // The index is held within the track, since the current point may lie past the last one.
    TVector3f Target = TP->GetPoint(std::min(Current, TP->GetPointCount() - 1)), Out;
    const Integer Trace = TraceLineToTarget(Here, Target, Out);
    if (Trace != 1 && Trace != 2)
      continue;
    const bool Far = std::fabs(Height(Here) - Here.Y) >= 1.0f;
    Target.Y = Height(Target);
    TXGameObject* Hit = nullptr;
    const bool OnObject = PickVertical(Target, Hit);
    // The layers: 1 for an end off the ground (a member standing above the terrain, a target on an
    // object), 0 for an end on it; the route ends at the member's point.
    if (!Nodes || !Nodes->FindRoute(Here, Target, true, Far ? 1 : 0, OnObject ? 1 : 0))
      continue;
    // Deletes from the back so that the remaining indexes stay valid. With the current point at 2,
    // points 1 and 0 go; a route of three points then takes places 0 to 2 and the old current
    // point becomes 3.
    for (Integer I = std::min(Current, TP->GetPointCount()) - 1; I >= 0; --I)
      TP->DeletePoint(I);
    const TAffineVectorList& Route = *Nodes->TrackPoints();
    for (Integer I = 0; I < Route.Count(); ++I)
      TP->InsertPoint(I, Route[I]);
    // The track now begins with the inserted route, so the member starts at its first point, and
    // the target is refreshed after the index is set.
    TP->SetCurrentPointIndex(0);
    TP->UpdateTargetPoint();
  }
}

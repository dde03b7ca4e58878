// point_formations.cpp - the block move to a point, and every group to the point.
#include "game/players/point_formations.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"

using namespace group_math;
using namespace formation_math;

namespace {

// The heading in degrees from -Z, 360 minus the angle when the Y of V x (-Z) is not negative.
Single HeadingFromMinusZ(const TVector3f& V)
{
  // The Y of V x (-Z) is V.X, so V along +X turns 90 into 270 while V along -X stays 90. V along
  // -Z itself gives 360, not 0, so two headings are compared through WrapDegrees.
  const TVector3f Ref{0, 0, -1};
  const Single A = std::acos(std::clamp(Cosine(V, Ref), -1.0f, 1.0f)) * 180 / cGroupPi;
  return CrossY(V, Ref) >= 0 ? 360 - A : A;
}

// A row as the path finder's formation test reads it: the group at its stretch target.
class TFormationRow : public TXFormationGroup
{
public:
  explicit TFormationRow(const TXGroup* AGroup) : G(AGroup) {}
  TVector3f FormationPosition() const override { return G->StretchBrushTrgPos; }
  TVector3f FormationDirection() const override { return UnitXZ(G->StretchBrushHDir); }
  TVector3f FormationDepthDirection() const override { return UnitXZ(Turn(G->StretchBrushHDir, -cGroupPi / 2)); }
  Integer MemberColumns() const override { return G->StretchBrushCols; }
  Single ColumnSpacing() const override { return G->MinX(); }
  Integer GetStretchRowCount() const override { return G->GetStretchRowCount(); }
  Single RowSpacing() const override { return G->MinY(); }
  Single FormationScale() const override { return G->IntersectionKoef; }
  Single OverlapValue() const override { return G->TagFloat; }

private:
  // Not a copy: the path finder reads the group as it stands at the call, so a target or TagFloat
  // written after the list was built is seen by the next test.
  const TXGroup* G;
};

class TFormationRows : public TXFormationGroupList
{
public:
  explicit TFormationRows(const TXStretchGroupCollection* ARows)
  {
    for (const TXStretchGroupInfo& R : ARows->Rows)
      FRows.emplace_back(R.Group);
  }
  Integer GetCount() const override { return Integer(FRows.size()); }
  const TXFormationGroup* GetGroup(Integer AIndex) const override
  {
    return AIndex >= 0 && AIndex < GetCount() ? &FRows[size_t(AIndex)] : nullptr;
  }

private:
  std::vector<TFormationRow> FRows;
};

// The cells of a group's footprint at its stretch target into the bounds.
void AddFootprint(const TXWorld* AWorld, const TXGroup* AGroup, TXCellRect& ABounds)
{
  // The corners are the target plus and minus half the width, and the same two moved by the depth.
  // A corner whose cell has a negative X is left out while the others still count.
  const TVector3f P = AGroup->StretchBrushTrgPos;
  const TVector3f H = Scale(UnitXZ(AGroup->StretchBrushHDir), GroupStretchWidth(AGroup) / 2);
  const TVector3f D = Scale(UnitXZ(AGroup->GetStretchForward()), GroupStretchDepth(AGroup));
  for (const TVector3f& C : {Add(P, H), Sub(P, H), Add(Add(P, H), D), Add(Sub(P, H), D)}) {
    const TXCellPoint Cell = AWorld->WorldToCell(C);
    if (Cell.X >= 0)
      ABounds.Extend(Cell.X, Cell.Y);
  }
}

}  // namespace

// ---- point

bool TXFormationLogicPoint::IsSpread() const
{
  const TXStretchGroupCollection* R = Collection;
  const Integer N = R ? R->GetCount() : 0;
  if (N < 2)
    return false;
  // A larger angle has a smaller cosine: MaxAngle 10 gives a limit of about 0.985. Each pair is
  // compared, not just neighbours, since headings 0, 8 and 16 differ by 8 step to step but by 16
  // at the ends.
  const Single C = std::cos(MaxAngle * cGroupPi / 180);
  for (Integer I = 0; I < N; ++I)
    for (Integer J = 0; J < N; ++J)
      if (I != J && Cosine(R->Rows[size_t(I)].Group->TargetDirection, R->Rows[size_t(J)].Group->TargetDirection) < C)
        return true;
  // Chained greedily: each step the remaining group nearest to the chain.
  std::vector<const TXGroup*> Chain{R->Rows[0].Group}, Rest;
  for (Integer I = 1; I < N; ++I)
    Rest.push_back(R->Rows[size_t(I)].Group);
  // Each group is measured to its nearest chain member, so three in a row with gaps of 2 stay
  // within a MaxDistance of 3 though the outer two are farther apart.
  while (!Rest.empty()) {
    Single Best = cFar;
    size_t BestIndex = 0;
    for (size_t K = 0; K < Rest.size(); ++K)
      for (const TXGroup* G : Chain) {
        const Single D = TXGroup::GetTargetFootprintDistance(G, Rest[K]);
        if (D < Best) {
          Best = D;
          BestIndex = K;
        }
      }
    if (Best > MaxDistance || Best <= MinDistance)
      return true;
    Chain.push_back(Rest[BestIndex]);
    Rest.erase(Rest.begin() + std::ptrdiff_t(BestIndex));
  }
  return false;
}

void TXFormationLogicPoint::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  BeginRun(ARows, true);
  if (IsSpread() && ClassicAttack) {
    // UseDirection is put back after the run because the instance belongs to the players;
    // TargetPoint stays as set here. With no ClassicAttack even spread groups move as a block.
    ClassicAttack->TargetPoint = TargetPoint;
    const bool Saved = ClassicAttack->UseDirection;
    ClassicAttack->UseDirection = false;
    ClassicAttack->Process(ARows);
    ClassicAttack->UseDirection = Saved;
    return;
  }
  MoveBlock(ARows);
}

// Averages over the rows give one heading and one travel direction; each row then gets a target,
// and rows that do not fit there search for a free place. Completed is set only on arrival or
// success; other exits leave it as BeginRun left it.
void TXFormationLogicPoint::MoveBlock(TXStretchGroupCollection* ARows)
{
  BindWorld(ARows);
  TXWorld* W = World();
  if (!W || !stretch_world::Inside(W, TargetPoint))
    return;
  DropEmptyRows(ARows);
  const Integer N = ARows->GetCount();
  if (N == 0)
    return;
  Integer Priority = 0;
  for (const TXStretchGroupInfo& R : ARows->Rows)
    Priority = std::max(Priority, R.Group->CollisionInterface()->Priority());
  CollisionInterface()->SetPriority(Priority);

  const bool Additive = ARows->AdditiveMode;
  TVector3f B{};
  for (const TXStretchGroupInfo& R : ARows->Rows)
    B = Add(B, Flat(R.Group->GetStartPoint(Additive)));
  // Already there: nothing moves or changes, and that is a success.
  if (Length(Flat(Sub(TargetPoint, Scale(B, 1 / Single(N))))) < 1e-5f) {
    ARows->Completed = true;
    return;
  }
  B = {};
  // Wm is the mean stretch start, the origin of the rows' offsets; B the mean start, from which
  // the travel is measured; C the mean centre, from which the way is traced. S and F sum unit
  // directions.
  TVector3f Wm{}, C{}, S{}, F{};
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    TXGroup* G = R.Group;
    InitGroupStretchValues(G);
    G->StretchBrushCols = G->GameObjectsGrid()->GridCols();
    G->CalcCentralPositionFast();
    // Holds the start position for now: the target loop reads it for the row's offset from Wm
    // before overwriting it.
    G->StretchBrushTrgPos = Flat(G->GetStretchStartPoint(Additive));
    Wm = Add(Wm, G->StretchBrushTrgPos);
    B = Add(B, Flat(G->GetStartPoint(Additive)));
    C = Add(C, Flat(G->CentralPosition));
    S = Add(S, UnitXZ(G->GetStretchStartDirection(Additive)));
    F = Add(F, UnitXZ(G->GetStartDirection(Additive)));
  }
  const Single Inv = 1 / Single(N);
  Wm = Scale(Wm, Inv);
  B = Scale(B, Inv);
  C = Scale(C, Inv);
  S = UnitXZ(S);
  F = UnitXZ(F);
  const Single J = HeadingFromMinusZ(S);

  TVector3f Travel = Flat(Sub(TargetPoint, B));
  const Single R = FormationRadius(B);
  // The clamped copies are only a test and are not used again; the layout goes on with TargetPoint
  // itself.
  TVector3f T = TargetPoint, BC = B, CC = C;
  if (!ClampTargetToWorld(T) || !ClampTargetToWorld(BC) || !ClampTargetToWorld(CC)) {
    Direction = {0, 1, 0};
    return;
  }
  // A route changes only Travel, and through it the headings: targets are still laid out around
  // TargetPoint and Dist stays the straight distance. If no corner's trace answers 0, the direct
  // Travel is kept.
  if (TraceTowardFree(C, TargetPoint)) {
    TXPath* Path = CollisionInterface()->Path();
    const TXCellPoint From = W->WorldToCell(C), To = W->WorldToCell(TargetPoint);
    if (!CollisionInterface()->CanPlaceAt(From.X, From.Y) || !CollisionInterface()->CanPlaceAt(To.X, To.Y))
      return;
    Path->SetStartCell(From);
    Path->SetGoalCell(To);
    if (!Path->FindPath())
      return;
    const std::vector<TVector3f> Points = Path->CornerPoints();
    if (Points.empty())
      return;
    const TXGroup* First = ARows->Rows[0].Group;
    for (size_t K = Points.size(); K-- > 0;) {
      TVector3f Out;
      if (First->TraceLineToTarget(Points[K], TargetPoint, Out) == 0) {
        Travel = Flat(Sub(Points.back(), Points[K]));
        break;
      }
    }
    if (Length(Travel) < 1e-5f) {
      ARows->Completed = true;
      return;
    }
  }

  const Single Dist = DistXZ(TargetPoint, B);
  const Single L = HeadingFromMinusZ(Travel);
  bool Reversed = std::fabs(WrapDegrees(J - L)) > 90;
  // -1 marks a row still without a place and 0 a placed one; the second loop searches only for
  // rows left at -1, and the path finder reads the mark as OverlapValue.
  for (const TXStretchGroupInfo& Row : ARows->Rows)
    Row.Group->TagFloat = -1;
  TXCellRect Bounds;
  TFormationRows List(ARows);
  TVector3f LastFacing = UnitXZ(Travel);
  for (Integer I = 0; I < N; ++I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    TVector3f Target, Facing;
    if (ARows->UseOffset) {
      Facing = UnitXZ(G->GetStretchStartDirection(Additive));
      Reversed = std::fabs(WrapDegrees(J - HeadingFromMinusZ(Facing))) > 90;
      G->StretchBrushTrgAngle = L;
      Target = Add(G->GetStretchStartPoint(Additive), ARows->Offset);
    } else {
      TVector3f O = Sub(G->StretchBrushTrgPos, Wm);
      Single Heading = L;
      if (Dist > R || R <= 0)
        Facing = UnitXZ(Travel);
      else {
        const TVector3f FF = Reversed ? Scale(F, -1) : F;
        // Inside the radius the old facing gains weight as the move gets shorter. Travel is not a
        // unit vector: going straight 2.5 with R 10, it counts 2.5 * 0.25 = 0.625 against 0.75 for
        // FF. Opposed parts can cancel out, which the next check catches.
        Facing = UnitXZ(Add(Scale(Travel, Dist / R), Scale(FF, 1 - Dist / R)));
        if (Length(Facing) < 1e-6f)
          Facing = UnitXZ(Travel);
        Heading = HeadingFromMinusZ(Facing);
      }
      G->StretchBrushTrgAngle = Heading;
      O = Turn(O, (J - Heading) * cGroupPi / 180);
      // A plain half turn would swap left and right, so a reversed block is also mirrored. With J
      // 360 and Heading 180, an offset at 90 is turned to 270 and brought back to 90, while one
      // straight ahead at 360 goes to 180 and stays there.
      if (Reversed)
        O = Turn(O, -2 * (J - HeadingFromMinusZ(O)) * cGroupPi / 180);
      Target = Add(TargetPoint, O);
    }
    // Direction and target must be written before the test below, which reads them from the group
    // through List.
    G->StretchBrushHDir = Turn(Facing, -cGroupPi / 2);
    G->StretchBrushTrgPos = Flat(Target);
    LastFacing = Facing;
    const TXCellPoint Cell = W->WorldToCell(Target);
    if (Cell.X >= 0 && G->CollisionInterface()->CanPlaceAt(Cell.X, Cell.Y) &&
        !CollisionInterface()->Path()->TestFormationPlace(&List, List.GetGroup(I), I, Cell.X, Cell.Y)) {
      G->TagFloat = 0;
      AddFootprint(W, G, Bounds);
    }
  }
  // The rest find the nearest free place around the target.
  TXPath* Path = CollisionInterface()->Path();
  const TXCellPoint Start = W->WorldToCell(TargetPoint);
  for (Integer I = 0; I < N; ++I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    if (G->TagFloat != -1)
      continue;
    Integer Ring = 1, PC = -1, PR = -1;
    TXCellRect Touched;
    Path->FindFormationPlace(Start.Y, Start.X, &List, List.GetGroup(I), I, 2, 60, Ring, PC, PR, Touched);
    if (!Touched.Empty())
      Path->PrepareCells(Touched.Top, Touched.Left, Touched.Bottom, Touched.Right);
    // One row without a place ends the run without setting Completed, though rows handled before
    // it keep their new targets.
    if (PC < 0) {
      if (!Bounds.Empty())
        Path->PrepareCells(Bounds.Top, Bounds.Left, Bounds.Bottom, Bounds.Right);
      return;
    }
    G->StretchBrushTrgPos = W->CellToWorld(PR, PC);
    G->TagFloat = 0;
    AddFootprint(W, G, Bounds);
  }
  // Straightening: nearly in line becomes in line.
  const TVector3f D = Turn(LastFacing, cGroupPi / 2);
  for (Integer I = 0; I + 1 < N; ++I) {
    const TXGroup* A = ARows->Rows[size_t(I)].Group;
    TXGroup* G = ARows->Rows[size_t(I + 1)].Group;
    const TVector3f Off = Sub(G->StretchBrushTrgPos, A->StretchBrushTrgPos);
    // D has length 1, so this is the distance off the line: a row 8 along and 0.3 across moves to
    // 8 and 0. Going in order, each row is lined up with a neighbour that has already been
    // straightened.
    const Single Across = CrossY(Off, D);
    if (std::fabs(Across) < 0.4f) {
      const TVector3f OnLine = AddScaled(A->StretchBrushTrgPos, D, Dot(Off, D));
      if (CanStandAt(G, OnLine))
        G->StretchBrushTrgPos = Flat(OnLine);
    }
  }
  ARows->Completed = true;
  if (!Bounds.Empty())
    Path->PrepareCells(Bounds.Top, Bounds.Left, Bounds.Bottom, Bounds.Right);
  for (const TXStretchGroupInfo& Row : ARows->Rows)
    Row.Group->StretchBrushAdditive = Additive;
}

// ---- point-dot

void TXFormationLogicPointDot::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  BeginRun(ARows, true);
  if (ARows->GetCount() == 0)
    return;
  // From the back, so that deleting a row does not shift those still to be visited.
  for (Integer I = ARows->GetCount() - 1; I >= 0; --I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    if (G->GetCountGameObjects() == 0) {
      ARows->DeleteRow(I);
      continue;
    }
    InitGroupStretchValues(G);
    G->StretchBrushCols = G->GameObjectsGrid()->GridCols();
    G->StretchBrushTrgPos = Flat(TargetPoint);
    G->CalcCentralPositionFast();
    const TVector3f V = UnitXZ(Sub(G->CentralPosition, TargetPoint));
    G->StretchBrushTrgAngle = Vec3HeadingDeg(V);
    // V points from the target to the group. A positive quarter turn of it equals a negative
    // quarter turn of the facing toward the target, the same rule as in MoveBlock.
    G->StretchBrushHDir = Turn(V, cGroupPi / 2);
    G->StretchBrushAdditive = ARows->AdditiveMode;
  }
  ARows->Completed = ARows->GetCount() > 0;
}

// formations.cpp - the line formations, the spreading formation and the players' set of logics.
#include "game/players/formations.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/groups.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/point_formations.h"

using namespace group_math;

namespace {

// The table below is indexed straight by FKind, so its rows must stay in the order of the first
// eight values of TXFormationKind. A kind inserted among them would shift every later layout.
struct TLinesLayout
{
  // Deep stacks all four classes one behind another. Otherwise only the first two entries of
  // Classes are read, class 3 always forms the third line and class 1 goes to the flanks.
  bool Deep;
  Integer Classes[4];                          // front line first; Deep: four lines
  enum TFlanks : Byte { fBoth, fRight, fLeft, fNone } Flanks;
};

// By TXFormationKind, the eight line layouts.
constexpr TLinesLayout cLayouts[8] = {
    {false, {2, 0, 3, -1}, TLinesLayout::fBoth},   // ClassicDefence
    {false, {0, 2, 3, -1}, TLinesLayout::fBoth},   // ClassicAttack
    {true, {2, 0, 1, 3}, TLinesLayout::fNone},     // DeepDefence
    {true, {1, 0, 2, 3}, TLinesLayout::fNone},     // DeepAttack
    {false, {2, 0, 3, -1}, TLinesLayout::fRight},  // RightFlankDefence
    {false, {0, 2, 3, -1}, TLinesLayout::fRight},  // RightFlankAttack
    {false, {2, 0, 3, -1}, TLinesLayout::fLeft},   // LeftFlankDefence
    {false, {0, 2, 3, -1}, TLinesLayout::fLeft},   // LeftFlankAttack
};

// The angle of V from +X in degrees, negative when V's z is negative.
Single AngleFromX(const TVector3f& V)
{
  // Rounding can leave a unit component slightly beyond 1, where acos gives NaN, hence the clamp.
  // The sign comes from Z because acos alone covers only 0..180: (0, 0, 1) gives 90 and (0, 0, -1)
  // gives -90.
  const TVector3f U = UnitXZ(V);
  const Single A = std::acos(std::clamp(U.X, -1.0f, 1.0f)) * 180 / cGroupPi;
  return U.Z < 0 ? -A : A;
}

}  // namespace

// ---- the eight line layouts

void TXFormationLogicLines::Process(TXStretchGroupCollection* ARows)
{
  // The order matters: Prepare clamps the target and sets up the collection, and only then can the
  // target be tested. An early return does not set Completed, which is what ProcessFormation
  // reports.
  if (!ARows || !Prepare(ARows) || IsTargetBlocked())
    return;
  ARows->Completed = true;
  LayOut(Turn(Direction, -cGroupPi / 2));
  SetRowFacing();
  ARows->Completed = true;
}

// L is the lateral direction, a quarter turn from Direction. Each line starts at the rear point of
// the one before it, and an empty class hands its origin on, so a missing class leaves no gap.
void TXFormationLogicLines::LayOut(const TVector3f& L)
{
  const TLinesLayout& Y = cLayouts[FKind];
  const TVector3f T = TargetPoint;
  if (Y.Deep) {
    TVector3f P = T;
    // DeepDefence, for example, lays class 2 at the target, then 0, 1 and 3, each behind the last.
    // There are no flanks, so every line may take the full MaxWidth.
    for (const Integer K : Y.Classes) {
      PlaceClassCentered(P, L, MaxWidth, K);
      P = ClassRearPoint(P, L, K);
    }
    return;
  }
  // With nothing but class 1 there is no line whose flanks it could take, so it becomes the centre
  // line itself and gets MaxWidth instead of MainWidth.
  if (CountClass(1) > 0 && CountClass(0) + CountClass(2) + CountClass(3) == 0) {
    PlaceClassCentered(T, L, MaxWidth, 1);
    return;
  }
  const Integer F = Y.Classes[0], S = Y.Classes[1];
  PlaceClassCentered(T, L, MainWidth, F);
  const TVector3f A = ClassRearPoint(T, L, F);
  PlaceClassCentered(A, L, MainWidth, S);
  const TVector3f B = ClassRearPoint(A, L, S);
  PlaceClassCentered(B, L, MainWidth, 3);
  // The flanks are measured from the origin of the rearmost occupied line among the first two. If
  // the second line is empty that is the target, otherwise A. With classes 0 and 2 both missing it
  // is B, which then equals the target because empty classes pass their origin through.
  const TVector3f R = CountClass(0) == 0 && CountClass(2) == 0 ? B : CountClass(S) == 0 ? T : A;
  PlaceFlanks(R, L);
}

void TXFormationLogicLines::PlaceFlanks(const TVector3f& R, const TVector3f& L)
{
  TVector3f PPlus, PMinus;
  // The ends span classes 0, 2 and 3 together, so class 1 starts beyond the widest of these lines
  // and not merely beside the front one. All three must be placed before this call.
  FarthestEnds(R, L, {0, 2, 3}, PPlus, PMinus);
  switch (cLayouts[FKind].Flanks) {
  case TLinesLayout::fBoth:
    PlaceClassOnBothFlanks(PMinus, PPlus, 1, L);
    break;
  // The right flank grows from the minus end of the lateral line and the left flank from the plus
  // end. Swapping the two would lay class 1 across the lines already placed.
  case TLinesLayout::fRight:
    PlaceClassOnRightFlank(PMinus, L, 1);
    break;
  case TLinesLayout::fLeft:
    PlaceClassOnLeftFlank(PPlus, L, 1);
    break;
  // Not reached from LayOut, since the deep layouts that carry fNone return before the flanks are
  // placed.
  case TLinesLayout::fNone:
    break;
  }
}

// ---- one line

void TXFormationLogicLine::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows || !Prepare(ARows) || IsTargetBlocked())
    return;
  ARows->Completed = true;
  const TVector3f L = Turn(Direction, -cGroupPi / 2);
  const TVector3f T = TargetPoint;
  // Along the front, nearest first, then class 1 behind all others.
  for (Integer I = 0; I < RowCount(); ++I)
    RowGroup(I)->TagFloat = std::fabs(Dot(Sub(RowGroup(I)->StretchBrushTrgPos, T), L));
  // An exchange sort that steps back after each swap: offsets 5, 3, 1 become 3, 5, 1, then 3, 1,
  // 5, then 1, 3, 5. The comparison must stay strict, because swapping equal offsets would make it
  // run back and forth forever.
  for (Integer I = 0; I + 1 < RowCount();) {
    if (RowGroup(I + 1)->TagFloat < RowGroup(I)->TagFloat) {
      std::swap(Collection->Rows[size_t(I)], Collection->Rows[size_t(I + 1)]);
      if (I > 0) {
        --I;
        continue;
      }
    }
    ++I;
  }
  // The partition has to be stable to keep the nearest-first order just made. It also gathers
  // class 1 at the end, so the other rows form one unbroken range for PlaceRun.
  std::stable_partition(Collection->Rows.begin(), Collection->Rows.end(),
                        [](const TXStretchGroupInfo& R) { return PriorityClass(R.Group) != 1; });
  const Integer N = FirstOfClass(1) < 0 ? RowCount() : FirstOfClass(1);
  // The two halves run outward from the target in opposite directions, each with half of
  // MainWidth. With N = 5, H is 2: rows 0..1 go toward minus L and rows 2..4 toward plus L.
  // PlaceRun takes the last index before the first.
  const Integer H = N / 2;
  if (H > 0)
    PlaceRun(T, Scale(L, -1), MainWidth / 2, H - 1, 0);
  if (N > H)
    PlaceRun(T, L, MainWidth / 2, N - 1, H);
  if (CountClass(0) + CountClass(2) > 0) {
    TVector3f PPlus, PMinus;
    FarthestEnds(T, L, {0, 2}, PPlus, PMinus);
    PlaceClassOnBothFlanks(PMinus, PPlus, 1, L);
  } else
    PlaceClassCentered(T, L, MaxWidth, 1);
  SetRowFacing();
}

// ---- spreading

TXFormationLogicAntiCover::TXFormationLogicAntiCover() : FGroups(std::make_unique<TXStretchGroupCollection>()) {}

TXFormationLogicAntiCover::~TXFormationLogicAntiCover() = default;

// Gives the point that the overlap tests use as a group's place. A circular group is tested at its
// stretch start point, any other at its brush target, so both sides of a comparison must come
// through here.
TVector3f TXFormationLogicAntiCover::FootprintPlace(const TXGroup* AGroup) const
{
  return AGroup->CircularBuilded ? AGroup->GetStretchStartPoint(AGroup->StretchBrushAdditive) : AGroup->StretchBrushTrgPos;
}

namespace {

TVector3f FacingOf(const TXGroup* AGroup)
{
  const Single A = AGroup->StretchBrushTrgAngle * cGroupPi / 180;
  return {-std::sin(A), 0, -std::cos(A)};
}

}  // namespace

// Widens the shared cell box by the four corners of the group's footprint. The box only grows
// during a run, and Process hands it to the path at the end. Without a world it stays as it was.
void TXFormationLogicAntiCover::AddFootprintBounds(const TXGroup* AGroup)
{
  const TXWorld* W = World();
  if (!W)
    return;
  const TVector3f P = AGroup->StretchBrushTrgPos;
  const TVector3f H = Scale(AGroup->StretchBrushHDir, GroupStretchWidth(AGroup) / 2);
  const TVector3f D = Scale(Turn(AGroup->StretchBrushHDir, -cGroupPi / 2), GroupStretchDepth(AGroup));
  for (const TVector3f& C : {Add(P, H), Sub(P, H), Add(Add(P, H), D), Add(Sub(P, H), D)}) {
    const TXCellPoint Cell = W->WorldToCell(C);
    // A corner with no valid cell is left out, so a footprint hanging over the edge cannot drag
    // the box to negative cells.
    if (Cell.X < 0)
      continue;
    xMin = std::min(xMin, Cell.X);
    xMax = std::max(xMax, Cell.X);
    yMin = std::min(yMin, Cell.Y);
    yMax = std::max(yMax, Cell.Y);
  }
}

// AWay is set only when another group's footprint is the obstacle. Ground, game objects and walls
// refuse the place with AWay null, which tells ResolveOverlap that there is no group to go around.
bool TXFormationLogicAntiCover::TestFootprint(const TVector3f& APlace, const TVector3f& AFacing, TXGroup* AGroup, TXGroup*& AWay)
{
  AWay = nullptr;
  if (!CanStandAt(nullptr, APlace))
    return false;
  for (const TXStretchGroupInfo& R : FGroups->Rows) {
    TXGroup* O = R.Group;
    // A group still tagged -1 and not position-corrected has yet to be settled and may move
    // itself, so it does not block. Corrected groups and those tagged 0 or 1 do.
    if (O == AGroup || O->GetCountGameObjects() == 0 || (!O->PosCorrected() && O->Tag < 0))
      continue;
    if (AGroup->FootprintsIntersect(APlace, FootprintPlace(O), AFacing, FacingOf(O), O)) {
      AWay = O;
      return false;
    }
  }
  TXPlayer* P = AGroup->GetPlayer();
  TXPlayersServices* S = P && P->Players() ? P->Players()->Services : nullptr;
  TXGameObject* Hit = nullptr;
  TVector3f HitPoint;
  // The pick runs straight down from 100 units above the place, so any game object standing there
  // rules it out.
  if (S && S->PickGameObject({APlace.X, APlace.Y + 100.0f, APlace.Z}, APlace, Hit, HitPoint) && Hit)
    return false;
  // The straight segment from the group's present target position to the place must not cross a
  // wall, otherwise the group would be moved to the other side of it.
  if (Walls && Walls->SegmentCrossesWalls(AGroup->TargetPosition, APlace))
    return false;
  return true;
}

// Moves K beside M, facing as M does. It first tries the four places around M, and if all fail it
// takes each place that another group blocks and tries to go around that group, one level deeper.
bool TXFormationLogicAntiCover::ResolveOverlap(TXGroup* K, TXGroup* M, Integer ADepth, const TVector3f& AFacing)
{
  const TVector3f E = UnitXZ(AFacing);
  const TVector3f Q = Turn(E, cGroupPi / 2);
  const auto Size = [](const TXGroup* G, Single& AW, Single& AD) {
    if (G->CircularBuilded)
      AW = AD = 2 * G->GetCircularRadius();
    else {
      AW = GroupStretchWidth(G);
      AD = GroupStretchDepth(G);
    }
  };
  Single WM = 0, DM = 0, WK = 0, DK = 0;
  Size(M, WM, DM);
  Size(K, WK, DK);
  const TVector3f MT = M->StretchBrushTrgPos;
  // Place 0 is behind M, 2 ahead, and 1 and 3 at its sides. Behind must clear M's depth, ahead
  // must leave room for K's own. With widths 10 and 6 and a spacing of 2, the side places lie 2 +
  // 5 + 3 = 10 from M's point.
  const TVector3f Places[4] = {AddScaled(MT, E, -(DM + GroupSpacing)), AddScaled(MT, Q, -(GroupSpacing + WM / 2 + WK / 2)),
                               AddScaled(MT, E, GroupSpacing + DK), AddScaled(MT, Q, GroupSpacing + WM / 2 + WK / 2)};
  // Row q begins with place q, the side of M on which K already stands, then tries the opposite
  // side and last the two others. The quarter indexes the table unchecked, so it must be 0..3.
  static constexpr Integer cOrders[4][4] = {{0, 2, 1, 3}, {1, 3, 2, 0}, {2, 0, 1, 3}, {3, 1, 2, 0}};
  const Integer Quarter = M->GetRelativeQuarterPointExt(K->CentralPosition.X, K->CentralPosition.Z, 30);
  const auto Settle = [&](const TVector3f& APlace) {
    K->StretchBrushTrgPos = APlace;
    K->StretchBrushTrgAngle = AngleFromX(Scale(E, -1));
    K->StretchBrushHDir = Q;
    AddFootprintBounds(K);
    K->TagFloat = 0;
  };
  TXGroup* Way = nullptr;
  for (const Integer P : cOrders[Quarter])
    if (TestFootprint(Places[P], E, K, Way)) {
      Settle(Places[P]);
      return true;
    }
  // Every level may branch into four more searches, so the depth limit bounds the cost as well as
  // stopping two groups from sending K back and forth.
  if (ADepth >= cMaxDepth)
    return false;
  for (const Integer P : cOrders[Quarter]) {
    K->StretchBrushTrgPos = Places[P];
    // The place is tested again because Way holds only the obstacle of the latest test, and the
    // recursion needs the one that blocks this very place.
    if (!TestFootprint(Places[P], E, K, Way) && Way && ResolveOverlap(K, Way, ADepth + 1, FacingOf(Way)))
      return true;
  }
  return false;
}

// Tag drives the run: -1 is untouched, 0 is settled but its neighbours are still to be checked, 1
// is finished. Groups overlapping a settled one are moved around it and then become centres
// themselves, so the spreading works outward.
void TXFormationLogicAntiCover::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    R.Group->PositionChanged = false;
    R.Group->StretchWallMode = false;
    R.Group->CalcFriendGroupData(cFar);
  }
  Collection = ARows;
  ARows->Completed = false;
  if (ARows->GetCount() == 0)
    return;
  BindWorld(ARows);
  // The box starts inverted, so the first corner sets all four limits. If no corner is ever added
  // it stays inverted, and the check at the end skips preparing cells.
  xMin = yMin = 0x7FFFFFFF;
  xMax = yMax = -0x7FFFFFFF;
  Wave = 1;
  FGroups->ClearGroups();
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    FGroups->AppendGroup(R.Group);
    R.Group->Tag = -1;
  }
  // When every group already has a corrected position there is nothing to spread. Completed is
  // still false here, so ProcessFormation returns False.
  if (std::all_of(ARows->Rows.begin(), ARows->Rows.end(), [](const TXStretchGroupInfo& R) { return R.Group->PosCorrected(); }))
    return;
  std::stable_sort(FGroups->Rows.begin(), FGroups->Rows.end(), [](const TXStretchGroupInfo& A, const TXStretchGroupInfo& B) {
    return A.Group->LastMovementTime() > B.Group->LastMovementTime();
  });
  // Corrected groups come first, and within both parts the latest mover stays in front. The
  // searches below take the first match and rely on this order.
  std::stable_partition(FGroups->Rows.begin(), FGroups->Rows.end(), [](const TXStretchGroupInfo& R) { return R.Group->PosCorrected(); });
  for (const TXStretchGroupInfo& R : FGroups->Rows) {
    TXGroup* G = R.Group;
    G->CalcCentralPositionFast();
    InitGroupStretchValues(G);
    G->StretchBrushTrgAngle = AngleFromX(Scale(G->TargetDirection, -1));
    // Each brush starts from where the group stands now, not from an ordered target, so a group
    // that overlaps nobody keeps its place.
    G->StretchBrushTrgPos = Flat(G->CircularBuilded ? G->GetStretchStartPoint(ARows->AdditiveMode) : G->GetStartPoint(ARows->AdditiveMode));
    G->StretchBrushHDir = Turn(UnitXZ(G->TargetDirection), cGroupPi / 2);
    G->StretchBrushCols = G->GameObjectsGrid()->GridCols();
  }
  // The player's other groups at rest stand in the way.
  const Integer Own = FGroups->GetCount();
  if (TXPlayer* P = ARows->Player() ? ARows->Player() : RowGroup(0)->GetPlayer())
    for (Integer I = 0; I < P->GroupCount(); ++I) {
      TXGroup* G = P->GetGroup(I);
      // Moving groups are passed over, as they will not stay where they are. The index check keeps
      // a row's own group from being added twice and tagged 1, which would exclude it from
      // settling.
      if (G && G->MovementGameObjects() == 0 && FGroups->IndexOfGroup(G) < 0) {
        FGroups->AppendGroup(G);
        G->Tag = 1;
        G->CalcCentralPositionFast();
      }
    }
  FGroups->ReadAll();

  const auto Group = [&](Integer I) { return FGroups->Rows[size_t(I)].Group; };
  TXGroup* C = nullptr;
  for (Integer I = 0; I < Own && !C; ++I)
    if (Group(I)->PosCorrected() && Group(I)->Tag == -1)
      C = Group(I);
  for (Integer I = 0; I < Own && !C; ++I)
    if (Group(I)->Tag == -1)
      C = Group(I);   // the latest mover: the collection is sorted so
  if (!C)
    return;
  TVector3f E = UnitXZ(C->TargetDirection);
  // The first centre keeps its position, and the others make way for it.
  C->Tag = 0;
  C->StretchBrushTrgAngle = AngleFromX(Scale(E, -1));
  C->StretchBrushHDir = Turn(E, cGroupPi / 2);
  AddFootprintBounds(C);

  // Each pass settles one group; the passes end.
  for (Integer Pass = 0; Pass <= FGroups->GetCount(); ++Pass) {
    TXGroup* M = nullptr;
    for (Integer I = 0; I < Own && !M; ++I)
      if (Group(I)->Tag == 0)
        M = Group(I);
    if (!M) {
      for (Integer I = 0; I < Own && !M; ++I)
        if (Group(I)->PosCorrected() && Group(I)->Tag == -1)
          M = Group(I);
      for (Integer I = 0; I < Own && !M; ++I)
        if (Group(I)->Tag == -1 && !Group(I)->PosCorrected())
          M = Group(I);
      // Only a fresh start takes a new direction. While centres come from Tag 0, E is kept, so a
      // whole cluster of overlapping groups lines up with the group it began from.
      if (M)
        E = UnitXZ(M->TargetDirection);
    }
    if (!M || M->GetCountGameObjects() == 0)
      break;
    for (Integer I = 0; I < Own; ++I) {
      TXGroup* K = Group(I);
      if (K == M || K->GetCountGameObjects() == 0 || K->Tag != -1 || K->PosCorrected())
        continue;
      if (!K->FootprintsIntersect(FootprintPlace(K), FootprintPlace(M), FacingOf(K), FacingOf(M), M))
        continue;
      if (ResolveOverlap(K, M, 0, E))
        K->PositionChanged = true;
      // Set even when no place was found: K is not tried again, but its own neighbours are still
      // checked against it in a later pass.
      K->Tag = 0;
    }
    M->Tag = 1;
  }
  ARows->Completed = true;
  for (Integer I = Own; I < FGroups->GetCount(); ++I)
    WriteStretchGroupInfo(FGroups->Rows[size_t(I)]);
  // PrepareCells is given Y before X, for the minimum as for the maximum.
  if (xMin <= xMax && yMin <= yMax)
    CollisionInterface()->Path()->PrepareCells(yMin, xMin, yMax, xMax);
}

// ---- the players' logics

TXFormationLogics::TXFormationLogics() : FLines(std::make_unique<TXStretchLogicLinesCollection>())
{
  // Every kind gets its logic here, in the slot of its own enum value. The setters and casts below
  // use the slots without a null check, so a new kind must be added here too.
  FLogics[fkClassicDefence] = std::make_unique<TXFormationLogicClassicDefence>();
  FLogics[fkClassicAttack] = std::make_unique<TXFormationLogicClassicAttack>();
  FLogics[fkDeepDefence] = std::make_unique<TXFormationLogicDeepDefence>();
  FLogics[fkDeepAttack] = std::make_unique<TXFormationLogicDeepAttack>();
  FLogics[fkRightFlankDefence] = std::make_unique<TXFormationLogicRightFlankDefence>();
  FLogics[fkRightFlankAttack] = std::make_unique<TXFormationLogicRightFlankAttack>();
  FLogics[fkLeftFlankDefence] = std::make_unique<TXFormationLogicLeftFlankDefence>();
  FLogics[fkLeftFlankAttack] = std::make_unique<TXFormationLogicLeftFlankAttack>();
  FLogics[fkAntiCover] = std::make_unique<TXFormationLogicAntiCover>();
  FLogics[fkLine] = std::make_unique<TXFormationLogicLine>();
  auto Point = std::make_unique<TXFormationLogicPoint>();
  // The point formation borrows the classic attack logic from this set, so that slot has to be
  // filled first. The two share its settings: SetMaxWidth, for instance, changes it for both.
  Point->ClassicAttack = FLogics[fkClassicAttack].get();
  FLogics[fkPoint] = std::move(Point);
  FLogics[fkPointDot] = std::make_unique<TXFormationLogicPointDot>();
}

TXFormationLogics::~TXFormationLogics() = default;

// The cast is unchecked and holds because the constructor puts exactly this type into the slot.
TXFormationLogicPoint* TXFormationLogics::Point() const { return static_cast<TXFormationLogicPoint*>(FLogics[fkPoint].get()); }

TXFormationLogicPointDot* TXFormationLogics::PointDot() const
{
  return static_cast<TXFormationLogicPointDot*>(FLogics[fkPointDot].get());
}

void TXFormationLogics::SetMinDistance(Single AValue)
{
  FLines->GroupSpacing = AValue;
  // The loop relies on the enum order, with fkPoint and fkPointDot after fkLine. Those two are set
  // apart because the point logic takes the value as MinDistance instead of GroupSpacing.
  for (Integer K = fkClassicDefence; K <= fkLine; ++K)
    FLogics[size_t(K)]->GroupSpacing = AValue;
  Point()->MinDistance = AValue;
  PointDot()->GroupSpacing = AValue;
}

// Reaches only the eight line layouts; the single line, the spreading and the point formations
// keep their own MaxWidth.
void TXFormationLogics::SetMaxWidth(Single AValue)
{
  for (Integer K = fkClassicDefence; K <= fkLeftFlankAttack; ++K)
    FLogics[size_t(K)]->MaxWidth = AValue;
}

void TXFormationLogics::SetWalls(TXStretchWallSource* AWalls)
{
  FLines->Walls = AWalls;
  static_cast<TXFormationLogicAntiCover*>(FLogics[fkAntiCover].get())->Walls = AWalls;
}

namespace {

// The scripts' formation numbers 1..10.
constexpr TXFormationKind cFormationNumbers[] = {fkRightFlankDefence, fkLeftFlankDefence, fkClassicDefence, fkDeepDefence,
                                                 fkRightFlankAttack, fkLeftFlankAttack, fkClassicAttack, fkDeepAttack,
                                                 fkLine, fkPointDot};

}  // namespace

// A number outside the table, such as 0 or 11, yields the point formation rather than null; 3
// yields the classic defence.
TXFormationLogicBase* TXFormationLogics::ByNumber(Integer ANumber) const
{
  const bool Known = ANumber >= 1 && ANumber <= Integer(std::size(cFormationNumbers));
  return Get(Known ? cFormationNumbers[ANumber - 1] : fkPoint);
}

// The inverse of ByNumber. It gives 0 for null and for the two kinds without a number, the point
// and the spreading formation, so a spreading logic does not survive the round trip.
Integer TXFormationLogics::NumberOf(const TXFormationLogicBase* ALogic)
{
  for (Integer I = 0; ALogic && I < Integer(std::size(cFormationNumbers)); ++I)
    if (cFormationNumbers[I] == ALogic->Kind())
      return I + 1;
  return 0;
}

// These collections keep group pointers between runs, so a group must be dropped from them before
// it is destroyed.
void TXFormationLogics::ForgetGroup(const TXGroup* AGroup)
{
  const auto Forget = [&](TXStretchGroupCollection* C) {
    // Searched afresh after each deletion, because the rows shift, and until none is left, so
    // duplicates go too.
    for (Integer I = C ? C->IndexOfGroup(AGroup) : -1; I >= 0; I = C->IndexOfGroup(AGroup))
      C->DeleteRow(I);
  };
  for (Integer L = 0; FLines->LineCollection(L); ++L)
    Forget(FLines->LineCollection(L));
  Forget(static_cast<TXFormationLogicAntiCover*>(FLogics[fkAntiCover].get())->Groups());
}

bool ProcessFormation(TXFormationLogicBase* ALogic, TXStretchGroupCollection* ARows, Single AX, Single AZ, bool AUseDirection,
                      Single ADirX, Single ADirZ)
{
  if (!ALogic || !ARows)
    return false;
  // The dot and the spreading formation take no direction, so theirs is neither checked nor
  // stored. The point is checked for every kind, even for spreading, which does not use it.
  const bool Directed = ALogic->Kind() != fkPointDot && ALogic->Kind() != fkAntiCover;
  // Why: a point or direction that is no number would send every slot of the layout to no place.
  if (!std::isfinite(AX) || !std::isfinite(AZ) || (Directed && (!std::isfinite(ADirX) || !std::isfinite(ADirZ)))) {
    ARows->Completed = false;   // refused before any walk
    return false;
  }
  if (ALogic->Kind() != fkAntiCover)
    ALogic->TargetPoint = {ARows->ClampX(AX), 0, ARows->ClampY(AZ)};
  // Why a unit vector: Process scales every offset by it, so a longer one would stretch the layout
  // and a zero one collapse it.
  if (Directed)
    ALogic->Direction = ADirX == 0 && ADirZ == 0 ? TVector3f{0, 0, 1} : UnitXZ({ADirX, 0, ADirZ});
  // The logic objects are shared between calls, so UseDirection applies to this run only and is
  // put back. TargetPoint and Direction keep their new values.
  const bool Saved = ALogic->UseDirection;
  ALogic->UseDirection = AUseDirection;
  ALogic->Process(ARows);
  ALogic->UseDirection = Saved;
  return ARows->Completed;
}

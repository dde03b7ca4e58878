// stretch_logic.cpp - the drag line: lines of groups between two points, widened to fill them, and
// the wall mode.
#include "game/players/stretch_logic.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/players/formation_logic.h"
#include "game/players/group.h"
#include "game/players/group_math.h"

using namespace group_math;

namespace {

// A cell is half a unit wide and the map is centred on the origin, so half of its extent is cells
// / 4: 200 columns reach from -50 to 50.
Single HalfSpan(Integer ACells) { return Single(ACells) / 4; }

}  // namespace

// ---- the world of the logics

bool stretch_world::Inside(const TXWorld* AWorld, const TVector3f& APoint)
{
  // Without a world no point counts as inside, while ClampInside then hands its point back
  // unchanged.
  if (!AWorld)
    return false;
  const Single HX = HalfSpan(AWorld->ColumnCount()), HZ = HalfSpan(AWorld->RowCount());
  return APoint.X >= -HX && APoint.X <= HX && APoint.Z >= -HZ && APoint.Z <= HZ;
}

// Only a coordinate beyond the border is moved, and it lands half a cell inside: with 200 columns
// X = 53 becomes 49.75, while X = 50 stays. X and Z are handled separately and Y is left alone.
TVector3f stretch_world::ClampInside(const TXWorld* AWorld, const TVector3f& APoint)
{
  if (!AWorld)
    return APoint;
  constexpr Single D = 0.25f;   // half a cell
  const Single HX = HalfSpan(AWorld->ColumnCount()), HZ = HalfSpan(AWorld->RowCount());
  TVector3f P = APoint;
  if (P.X < -HX)
    P.X = -HX + D;
  else if (P.X > HX)
    P.X = HX - D;
  if (P.Z < -HZ)
    P.Z = -HZ + D;
  else if (P.Z > HZ)
    P.Z = HZ - D;
  return P;
}

// A NaN or an infinity in one component is enough to refuse the point.
bool stretch_world::Finite(const TVector3f& APoint)
{
  return std::isfinite(APoint.X) && std::isfinite(APoint.Y) && std::isfinite(APoint.Z);
}

// ---- base

void TXStretchLogicBase::AssignSettings(const TXStretchLogicBase* ASource)
{
  // Only the tuning values are copied. Start, End and the results of a run stay with the line, so
  // the lines' Process can call this before every run.
  if (!ASource)
    return;
  GroupSpacing = ASource->GroupSpacing;
  SearchDistance = ASource->SearchDistance;
  MaxSpreadDistance = ASource->MaxSpreadDistance;
  Direction = ASource->Direction;
  UseDirection = ASource->UseDirection;
  LimitSpread = ASource->LimitSpread;
}

// ---- one line

Single TXStretchLogicLine::Along(const TVector3f& APoint) const { return Dot(Flat(Sub(APoint, Start)), LineDir); }

// Walks from AFrom along LineDir to the first cell that takes the group. AEdge = true means the
// walk found no free place: the result is then a point pulled back into the map or the restricted
// area, or the last point tried. Callers must look at AEdge before they rely on the result.
// Without a world AFrom itself comes back and counts as free.
TVector3f TXStretchLogicLine::FindFreeAlong(const TXGroup* AGroup, const TVector3f& AFrom, bool& AEdge) const
{
  AEdge = false;
  const TXCollisionInterface* CI = AGroup->CollisionInterface();
  const TXWorld* W = CI ? CI->World() : nullptr;
  if (!W)
    return AFrom;
  // The walk ends on a free place or where it leaves the map; the map's diagonal over the step
  // bounds it (W/4 and H/4 are the half extents), so a walk along a long wall still finds its end.
  const Single Diagonal = std::hypot(Single(W->ColumnCount()), Single(W->RowCount())) / 2;
  // For 200 x 200 cells the diagonal is 283 / 2 = 141 units, divided here by the step length. The
  // lower bound of 1 keeps a tiny map from getting no steps.
  const Integer MaxSteps = Integer(std::ceil(std::max(Diagonal, 1.0f) / stretch_world::cBlockedStep)) + 1;
  TVector3f P = Flat(AFrom);
  for (Integer Step = 0; Step <= MaxSteps;) {
    if (!stretch_world::Inside(W, P)) {
      AEdge = true;
      return stretch_world::ClampInside(W, P);
    }
    // A coordinate changed by the clamp means the walk has left the restricted area, which ends it
    // just as the map border does.
    if (Collection && Collection->RestrictMode) {
      const TVector3f C{Collection->ClampX(P.X), 0, Collection->ClampY(P.Z)};
      if (C.X != P.X || C.Z != P.Z) {
        AEdge = true;
        return C;
      }
    }
    const TXCellPoint Cell = W->WorldToCell(P);
    if (CI->CanPlaceAt(Cell.X, Cell.Y))
      return P;
    // Past the blocked cell in the walk's steps; a cell is tested once.
    do {
      P = AddScaled(P, LineDir, stretch_world::cBlockedStep);
      ++Step;
    } while (Step <= MaxSteps && W->WorldToCell(P) == Cell);
  }
  // The step budget ran out on blocked ground, so this is reported like an edge.
  AEdge = true;
  return P;
}

// Gives row AIndex its first target, next to the row before it or, if that is too far off, at the
// start of a new line behind all rows placed so far. The earlier rows must already have their
// targets. On False the row's target is not written and the caller gives up the whole line.
bool TXStretchLogicLine::PlaceOnLine(Integer AIndex, bool& ANewLine)
{
  ANewLine = false;
  TXGroup* G = RowGroup(AIndex);
  const Single W = GroupStretchWidth(G);
  TVector3f Slot = Start;
  if (AIndex > 0) {
    const TXGroup* P = RowGroup(AIndex - 1);
    // Targets are footprint centres across the line, so the slot starts at the previous row's far
    // side plus the spacing. Previous centre at 3, width 4 and spacing 1 give a slot at 6; a row
    // of width 2 then asks for its centre at 7.
    Slot = AddScaled(P->StretchBrushTrgPos, LineDir, GroupStretchWidth(P) / 2 + GroupSpacing);
  }
  TVector3f Candidate = AddScaled(Slot, LineDir, W / 2);
  bool Edge = false;
  TVector3f Place = FindFreeAlong(G, Candidate, Edge);
  if (Edge && Along(Candidate) < 0)
    return false;
  // A place more than TransferDist away would tear the line apart, so the row wraps instead. The
  // first row has nothing to wrap behind and keeps whatever place the walk returned.
  if ((Edge || DistXZ(Place, Candidate) > TransferDist) && AIndex > 0) {
    ANewLine = true;
    // The deepest rear of all earlier rows, measured from Start along BackDir, earlier wrapped
    // segments included. A row at 0 with depth 3 and spacing 1 gives 4; a wrapped one at 4 with
    // depth 2 raises it to 7.
    Single Rear = 0;
    for (Integer J = 0; J < AIndex; ++J) {
      const TXGroup* R = RowGroup(J);
      Rear = std::max(Rear, Dot(Sub(AddScaled(R->StretchBrushTrgPos, BackDir, GroupStretchDepth(R) + GroupSpacing), Start), BackDir));
    }
    Candidate = AddScaled(AddScaled(Start, BackDir, Rear), LineDir, W / 2);
    Place = FindFreeAlong(G, Candidate, Edge);
    if (Edge || DistXZ(Place, Candidate) > TransferDist)
      return false;
  }
  G->StretchBrushTrgPos = Place;
  return true;
}

// Without a collision world every span is free. Any answer other than cLineFree refuses the span,
// which is stricter than Pack in FitPass, where only cLineBlocked moves a row on.
bool TXStretchLogicLine::SpanFree(const TXGroup* AGroup, const TVector3f& AFrom, Single ALength) const
{
  const TXCollisionInterface* CI = AGroup->CollisionInterface();
  if (!CI || !CI->World())
    return true;
  TVector3f Far, Near;
  return CI->TestFormationLine(AFrom, LineDir, Far, Near, ALength) == cLineFree;
}

// One pass over the segment: each row is packed behind its neighbour and may grow by a single
// column, so the rows widen evenly over repeated passes. True means a row ran over the end of the
// line and fitting is finished; False means all rows fitted, and AWidened tells FitSegment whether
// another pass can gain something.
bool TXStretchLogicLine::FitPass(Integer AFirst, Integer ALast, bool& AWidened)
{
  AWidened = false;
  Integer LastWidened = -1;
  // The next row right after the previous one, its footprint moved on to the first free span.
  const auto Pack = [&](Integer R) {
    TXGroup* G = RowGroup(R);
    const TXGroup* P = RowGroup(R - 1);
    const Single W = GroupStretchWidth(G);
    TVector3f Near = AddScaled(P->StretchBrushTrgPos, LineDir, GroupStretchWidth(P) / 2 + GroupSpacing);
    const TXWorld* World = G->CollisionInterface() ? G->CollisionInterface()->World() : nullptr;
    const Single Cells = World ? std::hypot(Single(World->ColumnCount()), Single(World->RowCount())) : 1;
    const Integer Tries = Integer(std::ceil(Cells)) + 2;   // at most a blockage a cell of the map
    // Each try moves the near edge to a free cell and tests the full width from there. If
    // something blocks the span, the next try starts just past its far end. On an edge, without a
    // world or after the last try, the row is set at the near edge reached so far.
    for (Integer Try = 0; Try < Tries; ++Try) {
      bool Edge = false;
      Near = FindFreeAlong(G, Near, Edge);
      TVector3f Far, Stop;
      const TXCollisionInterface* CI = G->CollisionInterface();
      if (Edge || !CI || !CI->World() || CI->TestFormationLine(Near, LineDir, Far, Stop, W) != cLineBlocked)
        break;
      Near = AddScaled(Far, LineDir, stretch_world::cBlockedStep);
    }
    G->StretchBrushTrgPos = AddScaled(Near, LineDir, W / 2);
  };
  // The first row keeps its place from PlaceOnLine. The others are packed anew in each pass,
  // because a row before them may have grown.
  for (Integer R = AFirst; R <= ALast; ++R) {
    TXGroup* G = RowGroup(R);
    if (R > AFirst)
      Pack(R);
    const Single Near = Along(G->StretchBrushTrgPos) - GroupStretchWidth(G) / 2;
    // Why SpanFree: a column grown into a blocked cell would put members on it.
    if (CanGroupWiden(G) && Near + GroupStretchWidth(G, 1) <= LineLength &&
        SpanFree(G, AddScaled(G->StretchBrushTrgPos, LineDir, -GroupStretchWidth(G) / 2), GroupStretchWidth(G, 1))) {
      ++G->StretchBrushCols;
      // Half a column of shift keeps the near edge where it was, so Near stays valid for the
      // overflow test below. Near edge 2, width 4 and centre 4 become width 5 and centre 4.5 with
      // a MinX of 1.
      G->StretchBrushTrgPos = AddScaled(G->StretchBrushTrgPos, LineDir, G->MinX() / 2);
      AWidened = true;
      LastWidened = R;
    }
    // The pass's last widening is taken back and the rows behind it are packed again. On a length
    // of 10 with spacing 1, rows of width 4 and 5 fit exactly; growing the first to 5 puts the
    // second at 6 to 11, so the first returns to 4. If this pass widened nothing, the rows simply
    // stay longer than the line. The small tolerance absorbs rounding.
    if (Near + GroupStretchWidth(G) > LineLength + 1e-4f) {
      if (LastWidened >= 0) {
        TXGroup* U = RowGroup(LastWidened);
        --U->StretchBrushCols;
        U->StretchBrushTrgPos = AddScaled(U->StretchBrushTrgPos, LineDir, -U->MinX() / 2);
        for (Integer K = LastWidened + 1; K <= ALast; ++K)
          Pack(K);
      }
      return true;
    }
  }
  return false;
}

void TXStretchLogicLine::FitSegment(Integer AFirst, Integer ALast)
{
  // Every pass that goes on widens some row, and no row widens past its places: the passes end.
  for (Integer Pass = 0; Pass < 100000; ++Pass) {
    bool Widened = false;
    if (FitPass(AFirst, ALast, Widened) || !Widened)
      return;
  }
}

// Uses up the room FitSegment left. The segment is cut into stretches that end at a blockage or at
// the end of the line; in each, the free length goes first into extra columns and the remainder
// into equal gaps.
void TXStretchLogicLine::FillSegment(Integer AFirst, Integer ALast)
{
  Integer S = AFirst;
  while (S <= ALast) {
    TXGroup* SG = RowGroup(S);
    // A row whose centre is already at or past the end has no room to share and keeps its target.
    if (Along(SG->StretchBrushTrgPos) >= LineLength) {
      ++S;
      continue;
    }
    // Taken before any widening: the stretch is laid out again from this edge once the widths are
    // final.
    const TVector3f NearS = AddScaled(SG->StretchBrushTrgPos, LineDir, -GroupStretchWidth(SG) / 2);
    // The stretch runs to the first blockage along the line, or to its end.
    Single EndAlong = LineLength;
    TVector3f Far, NearPoint;
    const Single Rest = LineLength - Along(SG->StretchBrushTrgPos);
    if (SG->CollisionInterface() && SG->CollisionInterface()->World() &&
        SG->CollisionInterface()->TestFormationLine(SG->StretchBrushTrgPos, LineDir, Far, NearPoint, Rest) == cLineBlocked)
      EndAlong = Along(NearPoint);
    Integer E = S;
    // A row belongs to the stretch if its centre lies before the blockage. Row S always belongs,
    // so the outer loop moves on even when E stays at S.
    while (E + 1 <= ALast && Along(RowGroup(E + 1)->StretchBrushTrgPos) < EndAlong)
      ++E;
    const auto Used = [&] {
      Single U = GroupSpacing * Single(E - S);
      for (Integer J = S; J <= E; ++J)
        U += GroupStretchWidth(RowGroup(J));
      return U;
    };
    Single Free = EndAlong - Along(NearS) - Used();
    // Columns are dealt out one per row and round, so no row takes all the room. End 20, near edge
    // 0, three rows of width 4 and spacing 1 leave 6; with a MinX of 2.5 the first two rows grow
    // and 1 is left. The test for a positive MinX matters: a column of no width would never use up
    // Free.
    for (bool Any = true; Any && Free > 0;) {
      Any = false;
      for (Integer J = S; J <= E; ++J) {
        TXGroup* G = RowGroup(J);
        if (G->MinX() > 0 && G->MinX() <= Free + 1e-5f && CanGroupWiden(G)) {
          ++G->StretchBrushCols;
          Free -= G->MinX();
          Any = true;
        }
      }
    }
    const Integer N = E - S + 1;
    // The remainder is shared by the N - 1 gaps: 1 left between three rows makes each gap 0.5
    // wider than GroupSpacing. The max covers a Free below zero, when the rows already fill the
    // stretch or more. With one row the gap is not used.
    const Single Gap = N > 1 ? std::max(Free, 0.0f) / Single(N - 1) + GroupSpacing : GroupSpacing;
    SG->StretchBrushTrgPos = AddScaled(NearS, LineDir, GroupStretchWidth(SG) / 2);
    for (Integer J = S + 1; J <= E; ++J) {
      const TXGroup* P = RowGroup(J - 1);
      TXGroup* G = RowGroup(J);
      G->StretchBrushTrgPos = AddScaled(P->StretchBrushTrgPos, LineDir, GroupStretchWidth(P) / 2 + Gap + GroupStretchWidth(G) / 2);
    }
    S = E + 1;
  }
}

// Places one line of groups from Start to End: sorts the rows along the line, places them one by
// one and widens each segment once it is closed. Completed turns true only when every row got a
// place; after an early return some groups may already carry new targets, so callers must check
// it.
void TXStretchLogicLine::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  for (const TXStretchGroupInfo& R : ARows->Rows)
    R.Group->PositionChanged = true;
  // FindFreeAlong reads the restricted area from here, so this must be set before the first row is
  // placed.
  Collection = ARows;
  ARows->Completed = false;
  LineDepth = 0;
  // Counting down keeps the remaining indexes valid while rows are deleted.
  for (Integer I = ARows->GetCount() - 1; I >= 0; --I)
    if (ARows->Rows[size_t(I)].Group->GetCountGameObjects() == 0)
      ARows->DeleteRow(I);
  const Integer N = ARows->GetCount();
  if (N == 0)
    return;

  LineDir = Flat(Sub(End, Start));
  LineLength = Length(LineDir);
  if (LineLength < 1e-6f) {
    // A click without a drag has no direction, so the line runs along Z with a length of 1. This
    // also avoids dividing by a zero length.
    LineDir = {0, 0, 1};
    LineLength = 1;
  } else
    LineDir = Scale(LineDir, 1 / LineLength);
  BackDir = Turn(LineDir, -cGroupPi / 2);
  LineAngle = Vec3HeadingDeg(BackDir);

  // Rows by their place along the line (within one priority while imitating a formation).
  const bool ByPriority = Formation && Formation->Kind() != fkPoint;
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    R.Group->CalcCentralPositionFast();
    R.Group->TagFloat = Along(R.Group->CentralPosition);
  }
  // With a formation, only rows of equal priority trade places, so the pattern of priorities made
  // by AssignLinesByFormation survives. Priorities 1, 0, 0 at 5, 3, 2 along the line become 1, 0,
  // 0 at 5, 2, 3.
  for (Integer I = 0; I < N - 1; ++I)
    for (Integer J = I + 1; J < N; ++J) {
      TXGroup* A = RowGroup(I);
      TXGroup* B = RowGroup(J);
      if (B->TagFloat < A->TagFloat && (!ByPriority || A->Priority == B->Priority))
        std::swap(ARows->Rows[size_t(I)], ARows->Rows[size_t(J)]);
    }

  Integer SegmentStart = 0;
  for (Integer I = 0; I < N; ++I) {
    TXGroup* G = RowGroup(I);
    InitGroupStretchValues(G);
    G->StretchBrushHDir = LineDir;
    bool NewLine = false;
    if (!PlaceOnLine(I, NewLine))
      return;
    if (NewLine) {
      // The finished segment keeps its targets; the new one starts at this row.
      const TVector3f Keep = G->StretchBrushTrgPos;
      FitSegment(SegmentStart, I - 1);
      FillSegment(SegmentStart, I - 1);
      G->StretchBrushTrgPos = Keep;
      SegmentStart = I;
    }
  }
  FitSegment(SegmentStart, N - 1);
  FillSegment(SegmentStart, N - 1);

  // Runs after the widening because the depth depends on the final column count. LineDepth is the
  // deepest rear of all segments, spacing included, and tells the lines' Process where the next
  // line starts.
  for (Integer I = 0; I < N; ++I) {
    TXGroup* G = RowGroup(I);
    G->StretchBrushTrgAngle = LineAngle;
    const TVector3f Rear = AddScaled(G->StretchBrushTrgPos, BackDir, GroupStretchDepth(G) + GroupSpacing);
    LineDepth = std::max(LineDepth, Dot(Sub(Flat(Rear), Flat(Start)), BackDir));
    G->StretchBrushAdditive = ARows->AdditiveMode;
  }
  ARows->Completed = true;
}

// ---- the lines

TXStretchLogicLinesCollection::TXStretchLogicLinesCollection() : FLine(std::make_unique<TXStretchLogicLine>()) {}

TXStretchLogicLinesCollection::~TXStretchLogicLinesCollection() = default;

// The line needs the formation too, as it decides there whether sorting may cross priorities. Null
// means no formation.
void TXStretchLogicLinesCollection::SetFormation(TXFormationLogicBase* AFormation)
{
  FFormation = AFormation;
  FLine->Formation = AFormation;
}

// An index out of range gives null. The list keeps its collections when a later run uses fewer
// lines, and only the active ones are cleared, so an index from FActiveLines up can still hold
// groups of an earlier run.
TXStretchGroupCollection* TXStretchLogicLinesCollection::LineCollection(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Integer(FLines.size()) ? FLines[size_t(AIndex)].get() : nullptr;
}

namespace {

// The sort must be stable: groups with the same line number keep the order they had.
void SortByLineNumber(TXStretchGroupCollection* ARows)
{
  std::stable_sort(ARows->Rows.begin(), ARows->Rows.end(), [](const TXStretchGroupInfo& A, const TXStretchGroupInfo& B) {
    return A.Group->StretchBrushTag < B.Group->StretchBrushTag;
  });
}

}  // namespace

// Replaces the even split with line numbers taken from each group's priority. It needs a formation
// set and runs after Process has numbered the groups, since some of those numbers may remain.
void TXStretchLogicLinesCollection::AssignLinesByFormation(TXStretchGroupCollection* ARows)
{
  const TXFormationKind K = FFormation->Kind();
  if (K == fkDeepDefence || K == fkDeepAttack) {
    const Integer F = K == fkDeepDefence ? 2 : 1, T = K == fkDeepDefence ? 1 : 2;
    for (TXStretchGroupInfo& R : ARows->Rows) {
      const Integer P = R.Group->Priority;
      R.Group->StretchBrushTag = P == F ? 0 : P == 0 ? 1 : P == T ? 2 : 3;
    }
    SortByLineNumber(ARows);
    return;
  }
  const bool Defence = K == fkClassicDefence || K == fkRightFlankDefence || K == fkLeftFlankDefence;
  const bool Classic = K == fkClassicDefence || K == fkClassicAttack;
  const bool Right = K == fkRightFlankDefence || K == fkRightFlankAttack;
  const bool Left = K == fkLeftFlankDefence || K == fkLeftFlankAttack;
  // Other kinds keep the even split made in Process.
  if (!Classic && !Right && !Left)
    return;
  const Integer F = Defence ? 2 : 0, S = Defence ? 0 : 2;
  for (TXStretchGroupInfo& R : ARows->Rows) {
    TXGroup* G = R.Group;
    if (G->Priority == F)
      G->StretchBrushTag = 0;
    else if (G->Priority == S || G->Priority == 1)
      G->StretchBrushTag = 1;
    else if (G->Priority == 3)
      G->StretchBrushTag = 2;
  }
  SortByLineNumber(ARows);
  // Class 1 inside line 1: the flanks of the line.
  auto First = std::find_if(ARows->Rows.begin(), ARows->Rows.end(), [](const TXStretchGroupInfo& R) { return R.Group->StretchBrushTag == 1; });
  auto Last = std::find_if(First, ARows->Rows.end(), [](const TXStretchGroupInfo& R) { return R.Group->StretchBrushTag != 1; });
  const auto IsFlank = [](const TXStretchGroupInfo& R) { return R.Group->Priority == 1; };
  if (Right || Classic)
    std::stable_partition(First, Last, IsFlank);
  else
    std::stable_partition(First, Last, [&](const TXStretchGroupInfo& R) { return !IsFlank(R); });
  // The partition has put all flank groups first. With flanks a, b, c and others x, y the halving
  // gives 1, so a, b, c, x, y becomes a, x, y, b, c: the odd one goes to the end.
  if (Classic) {
    const auto Flanks = std::count_if(First, Last, IsFlank);
    // The second half of them goes to the end of the line.
    std::rotate(First + Flanks / 2, First + Flanks, Last);
  }
}

// Spreads the groups over the lines, by even split or by formation, then either hands them to the
// wall or runs the single line logic once per line, each behind the last. ARows is Completed only
// if the wall placement or every line that has groups succeeded.
void TXStretchLogicLinesCollection::Process(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  FLine->AssignSettings(this);
  ARows->Completed = false;
  if (FFormation && FFormation->Kind() != fkPoint && FFormation->Kind() != fkPointDot)
    ARows->SetRowsCount(FFormation->Kind() == fkDeepDefence || FFormation->Kind() == fkDeepAttack ? 4 : 3);
  const Integer Lines = std::min(ARows->GetRowsCount(), cMaxStretchLines);
  while (Integer(FLines.size()) < Lines)
    FLines.push_back(std::make_unique<TXStretchGroupCollection>());
  FActiveLines = Lines;
  for (Integer L = 0; L < Lines; ++L)
    FLines[size_t(L)]->ClearGroups();

  for (Integer I = ARows->GetCount() - 1; I >= 0; --I)
    if (ARows->Rows[size_t(I)].Group->GetCountGameObjects() == 0)
      ARows->DeleteRow(I);
  const Integer N = ARows->GetCount();
  // The first M lines take one group more: 7 groups on 3 lines give Q = 2 and M = 1, so the
  // numbers are 0, 0, 0, 1, 1, 2, 2. With fewer groups than lines Q is 0, but then every index is
  // below M and the division by Q is never reached.
  const Integer Q = N / Lines, M = N % Lines;
  for (Integer I = 0; I < N; ++I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    G->StretchWallMode = false;
    G->StretchBrushTag = I < M * (Q + 1) ? I / (Q + 1) : M + (I - M * (Q + 1)) / Q;
  }
  SortByLineNumber(ARows);
  if (FFormation && FFormation->Kind() != fkPoint)
    AssignLinesByFormation(ARows);
  for (Integer I = N - 1; I >= 0; --I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    // A formation can number more lines than cMaxStretchLines allows; the surplus joins the last
    // line.
    FLines[size_t(std::clamp(G->StretchBrushTag, 0, Lines - 1))]->AppendGroup(G);
  }
  if (WallMode) {
    PlaceOnWall(ARows);
    return;
  }
  if (N == 0)
    return;
  TVector3f S = Flat(From);
  const TVector3f D = Flat(Sub(To, From));
  for (Integer L = 0; L < Lines; ++L) {
    TXStretchGroupCollection* C = FLines[size_t(L)].get();
    // The line logic sees only its own collection, so the mode and the restricted area must be
    // passed on for each line.
    C->AdditiveMode = ARows->AdditiveMode;
    C->RestrictMode = ARows->RestrictMode;
    C->RestrictLTPoint = ARows->RestrictLTPoint;
    C->RestrictRBPoint = ARows->RestrictRBPoint;
    // An empty line takes up no depth. Processing it would leave it not Completed and so fail the
    // whole drag.
    if (C->GetCount() == 0)
      continue;
    FLine->Start = S;
    FLine->End = Add(S, D);
    FLine->Process(C);
    if (!C->Completed)
      return;
    S = AddScaled(S, FLine->BackDir, FLine->LineDepth);
  }
  ARows->Completed = true;
}

// ---- wall mode

TXStretchWall* TXStretchLogicLinesCollection::FindWall()
{
  if (!Walls)
    return nullptr;
  const TVector3f A = Flat(From), B = Flat(To);
  const TVector3f D = Sub(B, A);
  const Single Len = Length(D);
  // A click has no direction to compare with, so the wall comes from the object under it, if there
  // is one.
  if (Len < 1e-6f)
    return WallObject ? Walls->WallOfObject(WallObject) : nullptr;
  const TVector3f Dir = Scale(D, 1 / Len);
  const void* Best = nullptr;
  Single BestDist = 2.0f;
  bool BestOnLine = false;
  for (const TXStretchWallSource::TBlock& K : Walls->MainWallBlocks()) {
    // The absolute cosine accepts a drag either way along the block, up to about 30.7 degrees off
    // its facing.
    if (K.Excluded || std::fabs(Cosine(Flat(K.Facing), Dir)) < 0.86f)
      continue;
    const TVector3f P = Flat(K.Position);
    const Single T = Dot(Sub(P, A), Dir);
    if (T >= 0 && T <= Len) {
      const Single Dist = std::fabs(CrossY(Sub(P, A), Dir));
      // A block beside the drag, less than 2 away, beats any block beyond its ends, however near:
      // one at 1.8 beside it replaces one at 0.5 past the end. Among blocks beside the drag the
      // nearest wins.
      if (Dist < 2.0f && (!BestOnLine || Dist < BestDist)) {
        Best = K.Key;
        BestDist = Dist;
        BestOnLine = true;
      }
    } else if (!BestOnLine) {
      const Single Dist = std::min(DistXZ(P, A), DistXZ(P, B));
      if (Dist < BestDist) {
        Best = K.Key;
        BestDist = Dist;
      }
    }
  }
  return Best ? Walls->WallOf(Best) : nullptr;
}

// Gives each member a wall cell, starting with the dragged positions. The groups must have
// members, which Process ensures by dropping empty ones first.
void TXStretchLogicLinesCollection::PlaceOnWall(TXStretchGroupCollection* ARows)
{
  TXStretchWall* W = FindWall();
  if (!W || W->GetRowCount() <= 0 || W->GetColCount() <= 0)
    return;
  const Integer Rows = W->GetRowCount(), Cols = W->GetColCount();
  Integer C = std::max(0, W->GetRowAt(From)), D = std::max(0, W->GetRowAt(To));
  if (C > D)
    std::swap(C, D);
  std::set<const TXGroup*> Ours;
  for (const TXStretchGroupInfo& R : ARows->Rows)
    Ours.insert(R.Group);
  // The order of the cells: the drag's positions, then widening by one position on each side, each
  // skipping a cell held by a stranger's member; then every cell.
  std::vector<std::pair<TXWallCellLink*, bool>> Order;   // cell, may skip
  const auto AddPosition = [&](Integer I) {
    for (Integer J = 0; J < Cols; ++J)
      Order.push_back({W->GetCell(I, J), true});
  };
  for (Integer J = 0; J < Cols; ++J)
    for (Integer I = C; I <= D; ++I)
      Order.push_back({W->GetCell(I, J), true});
  // Widening alternates between the sides: a drag over positions 3 to 4 of 6 adds 2, 5, 1, 0.
  for (Integer K = 1; C - K >= 0 || D + K < Rows; ++K) {
    if (C - K >= 0)
      AddPosition(C - K);
    if (D + K < Rows)
      AddPosition(D + K);
  }
  // The fallback lists every cell again, now without skipping those held by strangers; cells
  // already given out are filtered by Taken.
  for (Integer J = 0; J < Cols; ++J)
    for (Integer I = 0; I < Rows; ++I)
      Order.push_back({W->GetCell(I, J), false});

  std::set<const TXWallCellLink*> Taken;
  // Shared by all groups, so each one continues where the previous stopped and no cell is searched
  // twice.
  size_t Next = 0;
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    TXGroup* G = R.Group;
    TVector3f Lo{cFar, 0, cFar}, Hi{-cFar, 0, -cFar};
    for (TXGameObject* M : G->GameObjects()) {
      TXWallCellLink* Cell = nullptr;
      while (Next < Order.size() && !Cell) {
        auto [L, MaySkip] = Order[Next++];
        if (!L || Taken.count(L))
          continue;
        const TXGameObject* Holder = L->GetObject();
        if (MaySkip && Holder && Holder->Group() && !Ours.count(Holder->Group()))
          continue;
        Cell = L;
      }
      if (!Cell)
        return;   // the wall is full
      Taken.insert(Cell);
      M->GetOwnTrackPoint()->SetFormationWallCell(Cell);
      const TVector3f P = Cell->GetCellPosition();
      Lo = {std::min(Lo.X, P.X), 0, std::min(Lo.Z, P.Z)};
      Hi = {std::max(Hi.X, P.X), 0, std::max(Hi.Z, P.Z)};
    }
    // The middle of the box around the cells, not their average: cells at X 0, 0 and 3 give 1.5.
    G->StretchBrushTrgPos = Scale(Add(Lo, Hi), 0.5f);
  }
  const Single Angle = Vec3HeadingDeg(W->GetDirection()) - 180;
  // Wall mode is switched on only after every member has a cell, so a full wall leaves the groups
  // out of it.
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    R.Group->StretchWallMode = true;
    R.Group->StretchBrushTrgAngle = Angle;
  }
  ARows->Completed = true;
}

bool ProcessStretchLogicLines(TXStretchLogicLinesCollection* ALogic, TXStretchGroupCollection* ARows, Single AFromX,
                              Single AFromZ, Single AToX, Single AToZ)
{
  if (!ALogic || !ARows)
    return false;
  // Why: a NaN corner would run every walk on NaN points.
  if (!std::isfinite(AFromX) || !std::isfinite(AFromZ) || !std::isfinite(AToX) || !std::isfinite(AToZ)) {
    ARows->Completed = false;   // refused before any walk: nothing is arranged
    return false;
  }
  // Both corners are clamped by the collection first; Completed then reports whether the
  // arrangement worked.
  ALogic->From = {ARows->ClampX(AFromX), 0, ARows->ClampY(AFromZ)};
  ALogic->To = {ARows->ClampX(AToX), 0, ARows->ClampY(AToZ)};
  ALogic->Process(ARows);
  return ARows->Completed;
}

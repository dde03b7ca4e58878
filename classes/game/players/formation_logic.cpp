// formation_logic.cpp - the common preparation of the formations and their placement primitives.
#include "game/players/formation_logic.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "rtl/strings.h"

using namespace group_math;
using namespace formation_math;

namespace {

// Prepares the rows of a group collection for a formation and gives each group a target place on
// the ground. Prepare binds the world, drops empty rows, settles Direction and sorts the rows so
// that each priority class is one unbroken block. The placing methods rely on that block, because
// they address a class by its first index and its count, and they lay it out through PlaceRun or
// PlaceSingleGroup. Direction, TargetPoint, the widths and Collection are shared state, so Prepare
// has to run before any placing. A run that cannot be finished leaves Completed False.
constexpr const char* cKindNames[cFormationKindCount] = {
    "ClassicDefence", "ClassicAttack", "DeepDefence", "DeepAttack", "RightFlankDefence", "RightFlankAttack",
    "LeftFlankDefence", "LeftFlankAttack", "AntiCover", "Line", "Point", "PointDot"};

// Wraps a run may make for one row before it gives up on the row.
constexpr Integer cMaxWraps = 32;

}  // namespace

// The kind itself is the index, so the table must stay in the order of the enum and AKind must be
// a valid kind.
const char* FormationKindName(TXFormationKind AKind) { return cKindNames[AKind]; }

// Matches by SameText, so letter case does not matter; AKind is left untouched when no name fits.
bool FormationKindByName(const String& AName, TXFormationKind& AKind)
{
  for (Integer I = 0; I < cFormationKindCount; ++I)
    if (SameText(AName, cKindNames[I])) {
      AKind = TXFormationKind(I);
      return true;
    }
  return false;
}

// Degrees from the X axis, above 0 up to 360: (0, 0, -1) gives 90, (-1, 0, 0) gives 180, (0, 0, 1)
// gives 270, and +X itself gives 360, not 0, because Z = 0 takes the first branch.
Single formation_math::HeadingFromX(const TVector3f& V)
{
  // Rounding can push the cosine just past 1, where acos would return NaN, hence the clamp.
  const Single A = std::acos(std::clamp(Cosine(V, {1, 0, 0}), -1.0f, 1.0f)) * 180 / cGroupPi;
  return V.Z >= 0 ? 360 - A : A;
}

// Brings an angle into -180 to 180, both ends included: 350 becomes -10 and -190 becomes 170. fmod
// keeps the sign, so one correction by 360 is enough.
Single formation_math::WrapDegrees(Single A)
{
  A = std::fmod(A, 360.0f);
  if (A > 180)
    A -= 360;
  else if (A < -180)
    A += 360;
  return A;
}

// ---- the logic

TXFormationLogicBase::TXFormationLogicBase()
    : FMask(std::make_unique<TXCollisionMask>(1, 1)), FCollisionInterface(std::make_unique<TXCollisionInterface>())
{
  // The logic's own probe is a single filled cell. CanStandAt falls back to it for a group without
  // a world, and the path and line tests of the whole formation use it.
  FMask->SetValue(0, 0, 1);
  FCollisionInterface->SetMask(FMask.get());
  TXCollisionOptions O;
  O.Include(coTest);
  FCollisionInterface->SetOptions(O);
  FCollisionInterface->SetPriority(90);
  FCollisionInterface->SetTestTypeOption(cttoPriority);
  FCollisionInterface->SetTestPriorityOption(ctpoGreater);
}

TXFormationLogicBase::~TXFormationLogicBase() = default;

TXWorld* TXFormationLogicBase::World() const { return FCollisionInterface->World(); }

// Any priority outside 0 to 3 counts as class 0, so every row belongs to exactly one of the four
// classes.
Integer TXFormationLogicBase::PriorityClass(const TXGroup* AGroup)
{
  return AGroup->Priority >= 0 && AGroup->Priority <= 3 ? AGroup->Priority : 0;
}

// Takes the collection's world, else the first one found through a row's player. When neither
// gives one, the earlier binding stays.
void TXFormationLogicBase::BindWorld(TXStretchGroupCollection* ARows)
{
  TXWorld* W = ARows ? ARows->World() : nullptr;
  if (!W && ARows)
    for (const TXStretchGroupInfo& R : ARows->Rows)
      if (R.Group->GetPlayer() && (W = R.Group->GetPlayer()->GetWorld()))
        break;
  if (W && W != FCollisionInterface->World())
    FCollisionInterface->SetWorld(W);
}

void TXFormationLogicBase::DropEmptyRows(TXStretchGroupCollection* ARows)
{
  // Runs backwards so that a deletion shifts only rows already visited.
  for (Integer I = ARows->GetCount() - 1; I >= 0; --I)
    if (ARows->Rows[size_t(I)].Group->GetCountGameObjects() == 0)
      ARows->DeleteRow(I);
}

bool TXFormationLogicBase::CanStandAt(const TXGroup* AGroup, const TVector3f& APoint) const
{
  // The group's interface when it has a world, else the logic's own.
  const TXCollisionInterface* CI =
      AGroup && AGroup->CollisionInterface()->World() ? AGroup->CollisionInterface() : FCollisionInterface.get();
  const TXWorld* W = CI->World();
  if (!W || !stretch_world::Inside(W, APoint))
    return false;
  const TXCellPoint C = W->WorldToCell(APoint);
  return CI->CanPlaceAt(C.X, C.Y);
}

// Moves APoint to the nearest place found free within the map. False means no world or no free
// cell; in the second case APoint has already been clamped and flattened.
bool TXFormationLogicBase::ClampTargetToWorld(TVector3f& APoint)
{
  TXWorld* W = World();
  if (!W)
    return false;
  APoint = stretch_world::ClampInside(W, Flat(APoint));
  const TXCellPoint C = W->WorldToCell(APoint);
  Integer FC = -1, FR = -1;
  if (!FCollisionInterface->Path()->FindFreeCell(C.Y, C.X, FC, FR, 14))
    return false;
  // A point whose own cell is free keeps its exact position; otherwise it goes to the middle of
  // the found cell. Cells are half a unit wide and the map is centred on 0: with 100 columns,
  // column 60 gives 30 - 25 + 0.25 = 5.25.
  if (FC != C.X || FR != C.Y) {
    constexpr Single D = 0.25f;
    APoint = {Single(FC) / 2 - Single(W->ColumnCount() / 2) / 2 + D, 0, Single(FR) / 2 - Single(W->RowCount() / 2) / 2 + D};
  }
  return true;
}

// True means that the straight line is blocked, which is what sends ComputeDirection to the path
// search. Without a world the answer is False.
bool TXFormationLogicBase::TraceTowardFree(const TVector3f& AFrom, const TVector3f& ATo) const
{
  if (!World())
    return false;
  TVector3f Stop;
  return FCollisionInterface->CheckLine(Flat(AFrom), Flat(ATo), Stop) == cLineBlocked;
}

// The largest distance from APoint to any row's centre or either end of its front, so
// StretchBrushTrgPos and StretchBrushHDir must be set before. Without rows it is 0.
Single TXFormationLogicBase::FormationRadius(const TVector3f& APoint) const
{
  Single R = 0;
  for (Integer I = 0; I < RowCount(); ++I) {
    const TXGroup* G = RowGroup(I);
    const TVector3f H = Scale(G->StretchBrushHDir, GroupStretchWidth(G) / 2);
    for (const TVector3f& P : {G->StretchBrushTrgPos, Add(G->StretchBrushTrgPos, H), Sub(G->StretchBrushTrgPos, H)})
      R = std::max(R, DistXZ(APoint, P));
  }
  return R;
}

// ---- the common preparation

void TXFormationLogicBase::BeginRun(TXStretchGroupCollection* ARows, bool APositionChanged)
{
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    R.Group->PositionChanged = APositionChanged;
    R.Group->StretchBrushAdditive = ARows->AdditiveMode;
    R.Group->StretchWallMode = false;
  }
  Collection = ARows;
  ARows->Completed = false;
}

// Returns False when no row with members is left, and then nothing may be placed. The order of the
// steps matters: the target is clamped before the direction is measured to it, and the classes are
// sorted before they are ordered inside.
bool TXFormationLogicBase::Prepare(TXStretchGroupCollection* ARows)
{
  BeginRun(ARows, true);
  BindWorld(ARows);

  MainWidth = FlankWidth = 0;
  // Shares MaxWidth between class 1 (FlankWidth) and the rest (MainWidth) by ground area: with
  // MaxWidth 60 and areas of 200 and 100 they get 40 and 20. Without a limit both stay 0, which
  // PlaceRun takes as unlimited.
  if (MaxWidth > 0) {
    Single A = 0, B = 0;
    for (const TXStretchGroupInfo& R : ARows->Rows) {
      const TXGroup* G = R.Group;
      const TXGameObjectsGrid& Grid = *G->GameObjectsGrid();
      const Single Area = Single(Grid.GridCols()) * G->MinX() * G->MinY() * Single(Grid.GetRowCountForCols(Grid.GridCols()));
      (G->Priority == 1 ? B : A) += Area;
    }
    if (A + B > 0) {
      MainWidth = A * MaxWidth / (A + B);
      FlankWidth = B * MaxWidth / (A + B);
    }
  }
  if (ARows->GetCount() == 0)
    return false;
  for (Integer I = ARows->GetCount() - 1; I >= 0; --I) {
    TXGroup* G = ARows->Rows[size_t(I)].Group;
    // Writes the normalised class back into the group, so later direct reads of Priority agree
    // with PriorityClass.
    G->Priority = PriorityClass(G);
    if (G->GetCountGameObjects() == 0)
      ARows->DeleteRow(I);
  }
  if (ARows->GetCount() == 0)
    return false;
  for (const TXStretchGroupInfo& R : ARows->Rows) {
    InitGroupStretchValues(R.Group);
    R.Group->StretchBrushCols = R.Group->GameObjectsGrid()->GridCols();
  }
  ClampTargetToWorld(TargetPoint);
  // With a given direction only the start places are needed; ComputeDirection otherwise sets them
  // itself while it gathers the centre.
  if (UseDirection)
    for (const TXStretchGroupInfo& R : ARows->Rows)
      R.Group->StretchBrushTrgPos = Flat(R.Group->GetStartPoint(R.Group->StretchBrushAdditive));
  else
    ComputeDirection();
  const TVector3f Lateral = Turn(Direction, -cGroupPi / 2);
  SortRowsByPriority();
  OrderClasses(Lateral);
  // The heading lies above 0 and up to 360, so the angle comes out above -180 and up to 180.
  const Single Angle = HeadingFromX(Lateral) - 180;
  for (const TXStretchGroupInfo& R : ARows->Rows)
    R.Group->StretchBrushTrgAngle = Angle;
  return true;
}

// Blends the way to go with the way the groups face, so that a short move does not swing the whole
// formation round. The shorter the travel against the radius, the more the facing counts.
void TXFormationLogicBase::DirectionFromTravel(const TVector3f& ATravel, Single AMeanHeading, const TVector3f& AFacing,
                                               Single ARadius)
{
  const Single T = Length(ATravel);
  if (T < 1e-5f) {
    Direction = {0, 1, 0};
    return;
  }
  const TVector3f U = Scale(ATravel, 1 / T);
  // Groups facing more than 90 degrees away from the travel count as reversed; their facing is
  // negated below, so that it supports the travel instead of cancelling it.
  FacingReversed = std::fabs(WrapDegrees(AMeanHeading - Vec3HeadingDeg(ATravel))) > 90;
  if (T > ARadius || ARadius <= 0) {
    Direction = U;
    return;
  }
  const TVector3f F = FacingReversed ? Scale(AFacing, -1) : AFacing;
  // With radius 10 and travel 4 the mix is 0.4 of the travel and 0.6 of the facing. At a travel
  // equal to the radius the facing weighs nothing, so the result joins smoothly with the branch
  // above.
  const TVector3f Mix = Add(Scale(U, T / ARadius), Scale(F, 1 - T / ARadius));
  Direction = Length(Mix) > 1e-6f ? Unit(Mix) : U;
}

// Derives Direction from the way between the rows' mean start place and the target. On each early
// return Direction keeps its previous value.
void TXFormationLogicBase::ComputeDirection()
{
  if (UseDirection || !stretch_world::Inside(World(), TargetPoint) || RowCount() == 0)
    return;
  Single HeadingSum = 0;
  TVector3f C{}, Facing{};
  for (Integer I = 0; I < RowCount(); ++I) {
    TXGroup* G = RowGroup(I);
    InitGroupStretchValues(G);
    G->StretchBrushCols = G->GameObjectsGrid()->GridCols();
    HeadingSum += Vec3HeadingDeg(G->TargetDirection);
    G->StretchBrushTrgPos = Flat(G->GetStartPoint(G->StretchBrushAdditive));
    C = Add(C, G->StretchBrushTrgPos);
    Facing = Add(Facing, G->CentralDirection);
  }
  const Single N = Single(RowCount());
  C = Scale(C, 1 / N);
  Facing = UnitXZ(Facing);
  TVector3f Travel = Flat(Sub(TargetPoint, C));
  if (Length(Travel) < 1e-6f)
    Travel = {0, 1, 0};
  const Single R = FormationRadius(C);
  // Only these copies are moved to free cells for the line and path tests; TargetPoint and the
  // centre used for Travel stay as they are.
  TVector3f T = TargetPoint, From = C;
  if (!ClampTargetToWorld(T) || !ClampTargetToWorld(From))
    return;
  if (!TraceTowardFree(From, T)) {
    DirectionFromTravel(Travel, HeadingSum / N, Facing, R);
    return;
  }
  // Blocked: the last leg of the planned path gives the direction.
  TXPath* Path = FCollisionInterface->Path();
  const TXWorld* W = World();
  Path->SetStartCell(W->WorldToCell(From));
  Path->SetGoalCell(W->WorldToCell(T));
  if (!Path->FindPath())
    return;
  // The last two corners give the direction in which the formation arrives, and the length of that
  // leg, not of the whole way, is weighed against the radius.
  const std::vector<TVector3f> Corners = Path->CornerPoints();
  if (Corners.size() >= 2)
    DirectionFromTravel(Flat(Sub(Corners.back(), Corners[Corners.size() - 2])), HeadingSum / N, Facing, R);
}

// An exchange sort that steps back after each swap, so 2, 0, 1 becomes 0, 2, 1 and then 0, 1, 2.
// Only a strictly smaller class swaps, so rows of equal class keep their order.
void TXFormationLogicBase::SortRowsByPriority()
{
  for (Integer I = 0; I + 1 < RowCount();) {
    if (PriorityClass(RowGroup(I + 1)) < PriorityClass(RowGroup(I))) {
      std::swap(Collection->Rows[size_t(I)], Collection->Rows[size_t(I + 1)]);
      if (I > 0) {
        --I;
        continue;
      }
    }
    ++I;
  }
}

// Needs the rows already sorted by class, since first index plus count is taken as the class's
// range.
void TXFormationLogicBase::OrderClasses(const TVector3f& ALateral)
{
  for (Integer K : {0, 2, 1, 3}) {
    const Integer F = FirstOfClass(K);
    if (F >= 0)
      OrderClassByPosition(F, F + CountClass(K) - 1, ALateral);
  }
}

// Orders one class by where its groups stand: first across their mean facing, which splits them
// into two halves, then front to back inside each half. The axes come from the rows' own
// TargetDirection, not from ALateral.
void TXFormationLogicBase::OrderClassByPosition(Integer AFirst, Integer ALast, const TVector3f& ALateral)
{
  (void)ALateral;
  TVector3f F{};
  for (Integer I = AFirst; I <= ALast; ++I)
    F = Add(F, RowGroup(I)->TargetDirection);
  F = Length(F) <= 1e-6f ? TVector3f{0, 1, 0} : Unit(F);
  const TVector3f A = Turn(F, -cGroupPi / 2);
  // Stores each row's distance along the axis in TagFloat, which both sorts read as their key,
  // largest first. The second call overwrites the first one's keys.
  const auto Keys = [&](const TVector3f& AAxis) {
    for (Integer I = AFirst; I <= ALast; ++I)
      RowGroup(I)->TagFloat = Dot(Sub(RowGroup(I)->TargetPosition, TargetPoint), AAxis);
  };
  Keys(A);
  for (Integer I = AFirst; I < ALast; ++I)
    for (Integer J = I + 1; J <= ALast; ++J)
      if (RowGroup(J)->TagFloat > RowGroup(I)->TagFloat)
        std::swap(Collection->Rows[size_t(I)], Collection->Rows[size_t(J)]);
  // The first half ends at M: rows 0 to 4 split into 0 to 2 and 3 to 4. The placing methods
  // compute the same middle from the count, so the two formulas must change together.
  const Integer M = (AFirst + ALast) / 2;
  Keys(F);
  for (Integer I = AFirst; I < ALast; ++I)
    for (Integer J = I + 1; J <= ALast; ++J)
      if (((I < M && J < M) || (I > M && J > M) || J == M) && RowGroup(J)->TagFloat > RowGroup(I)->TagFloat)
        std::swap(Collection->Rows[size_t(I)], Collection->Rows[size_t(J)]);
  // Runs of rows side by side share a tag.
  const Single Cos85 = std::cos(85 * cGroupPi / 180);
  const auto TagRun = [&](Integer AFrom, Integer ATo) {
    if (AFrom > ATo)
      return;
    RowGroup(AFrom)->StretchBrushTag = 0;
    for (Integer I = AFrom + 1; I <= ATo; ++I) {
      const TXGroup* P = RowGroup(I - 1);
      TXGroup* G = RowGroup(I);
      // A cosine below that of 85 degrees means that the step from the previous row is within 5
      // degrees of square to the facing, so the two stand side by side. Otherwise the next tag
      // starts.
      G->StretchBrushTag = std::fabs(Cosine(Sub(G->TargetPosition, P->TargetPosition), G->TargetDirection)) < Cos85
                               ? P->StretchBrushTag
                               : P->StretchBrushTag + 1;
    }
  };
  TagRun(AFirst, M);
  TagRun(M + 1, ALast);
}

// Reverses the rows inside each run of equal tags but keeps the runs in order: a, b, c, d, e with
// tags 0, 0, 1, 1, 1 become b, a, e, d, c.
void TXFormationLogicBase::ReverseTagRuns(Integer AFrom, Integer ATo)
{
  for (Integer I = AFrom; I <= ATo;) {
    Integer J = I;
    while (J + 1 <= ATo && RowGroup(J + 1)->StretchBrushTag == RowGroup(I)->StretchBrushTag)
      ++J;
    std::reverse(Collection->Rows.begin() + I, Collection->Rows.begin() + J + 1);
    I = J + 1;
  }
}

// ---- classes

Integer TXFormationLogicBase::CountClass(Integer AClass) const
{
  Integer N = 0;
  for (Integer I = 0; I < RowCount(); ++I)
    N += PriorityClass(RowGroup(I)) == AClass;
  return N;
}

// Returns -1 for a class without rows, so callers check this or the count before they use the
// index.
Integer TXFormationLogicBase::FirstOfClass(Integer AClass) const
{
  for (Integer I = 0; I < RowCount(); ++I)
    if (PriorityClass(RowGroup(I)) == AClass)
      return I;
  return -1;
}

// The point straight behind AOrigin, one GroupSpacing past the rearmost row of the class: with
// fronts on the origin, depths 4 and 6 and spacing 2 it lies 8 back. It also sets RearDistance,
// which PlaceRun reads. A class without rows gives AOrigin and 0.
TVector3f TXFormationLogicBase::ClassRearPoint(const TVector3f& AOrigin, const TVector3f& ALateral, Integer AClass)
{
  (void)ALateral;
  const TVector3f Back = Scale(Direction, -1);
  Single Far = -cFar;
  for (Integer I = 0; I < RowCount(); ++I) {
    const TXGroup* G = RowGroup(I);
    if (PriorityClass(G) != AClass)
      continue;
    const TVector3f Rear = AddScaled(G->StretchBrushTrgPos, Direction, -GroupStretchDepth(G));
    Far = std::max(Far, Dot(Sub(Rear, AOrigin), Back));
  }
  TVector3f R = AOrigin;
  if (Far > -cFar)
    R = AddScaled(AOrigin, Back, Far + GroupSpacing);
  RearDistance = DistXZ(AOrigin, R);
  return R;
}

// Projects both ends of every row onto the lateral line through AOrigin and keeps the extremes. A
// single row of width 6 centred 10 along it gives 13 and 7, so both ends can lie on one side.
// Without rows both are AOrigin.
void TXFormationLogicBase::ClassEnds(const TVector3f& AOrigin, const TVector3f& ALateral, Integer AClass, TVector3f& APlus,
                                     TVector3f& AMinus) const
{
  APlus = AMinus = AOrigin;
  Single Hi = -cFar, Lo = cFar;
  for (Integer I = 0; I < RowCount(); ++I) {
    const TXGroup* G = RowGroup(I);
    if (PriorityClass(G) != AClass)
      continue;
    for (const Single Side : {0.5f, -0.5f}) {
      const Single S = Dot(Sub(AddScaled(G->StretchBrushTrgPos, ALateral, Side * GroupStretchWidth(G)), AOrigin), ALateral);
      if (S > Hi) {
        Hi = S;
        APlus = AddScaled(AOrigin, ALateral, S);
      }
      if (S < Lo) {
        Lo = S;
        AMinus = AddScaled(AOrigin, ALateral, S);
      }
    }
  }
}

void TXFormationLogicBase::FarthestEnds(const TVector3f& AOrigin, const TVector3f& ALateral,
                                        std::initializer_list<Integer> AClasses, TVector3f& APlus, TVector3f& AMinus) const
{
  APlus = AMinus = AOrigin;
  // Distances are never negative, so starting at -1 lets the first class set both ends even when
  // it has no rows and returns AOrigin.
  Single FarPlus = -1, FarMinus = -1;
  for (const Integer K : AClasses) {
    TVector3f Plus, Minus;
    ClassEnds(AOrigin, ALateral, K, Plus, Minus);
    if (DistXZ(Plus, AOrigin) > FarPlus) {
      FarPlus = DistXZ(Plus, AOrigin);
      APlus = Plus;
    }
    if (DistXZ(Minus, AOrigin) > FarMinus) {
      FarMinus = DistXZ(Minus, AOrigin);
      AMinus = Minus;
    }
  }
}

// A formation without rows counts as blocked too. The nil group makes CanStandAt use the logic's
// own one-cell probe.
bool TXFormationLogicBase::IsTargetBlocked() const
{
  return RowCount() == 0 || !stretch_world::Inside(World(), TargetPoint) || !CanStandAt(nullptr, TargetPoint);
}

void TXFormationLogicBase::SetRowFacing()
{
  const Single Angle = Vec3HeadingDeg(Direction) - 180;
  const TVector3f H = Turn(Direction, cGroupPi / 2);
  for (Integer I = 0; I < RowCount(); ++I) {
    RowGroup(I)->StretchBrushTrgAngle = Angle;
    RowGroup(I)->StretchBrushHDir = H;
  }
}

// ---- placing

Integer TXFormationLogicBase::SlideToFreePlace(const TXGroup* AGroup, const TVector3f& AStart, TVector3f& AOut, Single ALength,
                                               const TVector3f& ADir) const
{
  const TXCollisionInterface* CI = AGroup->CollisionInterface();
  const TXWorld* W = CI->World();
  AOut = AStart;
  if (!W)
    return 2;
  // Bounded by the length over the step, and by the map's border: a slide cannot loop.
  const Integer MaxRestarts = Integer(std::ceil(std::max(ALength, 1.0f) / stretch_world::cBlockedStep)) + 1;
  TVector3f P = Flat(AStart);
  // Restrict mode limits the returned place to the collection's bounds; the search itself goes on
  // unrestricted.
  const auto Restrict = [&](TVector3f Q) {
    if (Collection && Collection->RestrictMode)
      Q = {Collection->ClampX(Q.X), 0, Collection->ClampY(Q.Z)};
    return Q;
  };
  for (Integer Restart = 0; Restart < MaxRestarts; ++Restart) {
    if (!stretch_world::Inside(W, P)) {
      AOut = Restrict(stretch_world::ClampInside(W, P));
      return 1;
    }
    TVector3f Far, Near;
    const Byte R = CI->TestFormationLine(P, ADir, Far, Near, ALength);
    if (R == cLineFree) {
      AOut = Restrict(P);
      return 0;
    }
    if (R == cLineLeftWorld) {
      AOut = Restrict(stretch_world::ClampInside(W, Far));
      return 1;
    }
    // Resumes one step beyond the far end of the obstacle. When that would not lie ahead of P, it
    // steps on from P instead, so each restart makes progress.
    const TVector3f Next = AddScaled(Flat(Far), ADir, stretch_world::cBlockedStep);
    P = Dot(Sub(Next, P), ADir) > 0 ? Next : AddScaled(P, ADir, stretch_world::cBlockedStep);
  }
  return 2;
}

// Takes the point itself when it is free, else the nearer of the free places to either side, the
// minus side on a tie. Border results do not count, and when both slides fail the group keeps its
// earlier target.
void TXFormationLogicBase::PlaceSingleGroup(TXGroup* AGroup, const TVector3f& APoint, const TVector3f& ALateral)
{
  if (CanStandAt(AGroup, APoint)) {
    AGroup->StretchBrushTrgPos = Flat(APoint);
    return;
  }
  TVector3f Plus, Minus;
  const bool P = SlideToFreePlace(AGroup, APoint, Plus, SearchDistance, ALateral) == 0;
  const bool M = SlideToFreePlace(AGroup, APoint, Minus, SearchDistance, Scale(ALateral, -1)) == 0;
  if (P && M)
    AGroup->StretchBrushTrgPos = DistXZ(Plus, APoint) < DistXZ(Minus, APoint) ? Plus : Minus;
  else if (P || M)
    AGroup->StretchBrushTrgPos = P ? Plus : Minus;
}

// Lays rows AFirst to ALast (note the parameter order) side by side along ADir and starts new
// lines behind when the width or the ground runs out. With spacing 2 and widths 10 and 6, the
// centres fall at 6 and 16, leaving a gap of 2 between them.
void TXFormationLogicBase::PlaceRun(const TVector3f& AOrigin, const TVector3f& ADir, Single AMaxWidth, Integer ALast,
                                    Integer AFirst)
{
  const TXWorld* W = World();
  TVector3f Origin = Flat(AOrigin);
  TVector3f Cursor = Origin, LineStart = Origin, FirstWrapped{};
  Single LineDepth = 0;
  bool Wrapped = false, OriginMoved = false;
  // Starts a new line behind this one; True when it lies too far from the first wrapped line.
  const auto Wrap = [&](Single AW, TVector3f& ACandidate) {
    // The new line clears the deepest row placed in the old one. An empty line has depth 0, so
    // repeated failures move back by GroupSpacing alone.
    LineStart = AddScaled(LineStart, Direction, -(LineDepth + GroupSpacing));
    if (!Wrapped) {
      FirstWrapped = LineStart;
      Wrapped = true;
    }
    ACandidate = AddScaled(LineStart, ADir, AW / 2 + GroupSpacing / 2);
    Cursor = AddScaled(ACandidate, ADir, -AW / 2);
    LineDepth = 0;
    return LimitSpread && DistXZ(LineStart, FirstWrapped) > MaxSpreadDistance;
  };
  for (Integer I = AFirst; I <= ALast; ++I) {
    TXGroup* G = RowGroup(I);
    const Single GW = GroupStretchWidth(G), GD = GroupStretchDepth(G);
    TVector3f Candidate = AddScaled(Cursor, ADir, GW / 2 + GroupSpacing / 2);
    // The first row of a run is exempt, so a row wider than the limit is still placed. With a
    // limit of 30, a cursor at 24 and a row of 10, 34 exceeds it and the row wraps. Wrap stands
    // last because it changes the line state and must run only on overflow.
    if (AMaxWidth > 0 && I > AFirst && DistXZ(LineStart, Cursor) + GW > AMaxWidth && Wrap(GW, Candidate)) {
      G->StretchBrushTrgPos = TargetPoint;   // spread too far: it joins the point
      continue;
    }
    bool Placed = false;
    for (Integer Try = 0; Try < cMaxWraps && !Placed; ++Try) {
      if (CanStandAt(G, Candidate)) {
        G->StretchBrushTrgPos = Candidate;
        Cursor = AddScaled(Cursor, ADir, GW + GroupSpacing);
        LineDepth = std::max(LineDepth, GD);
        Placed = true;
        break;
      }
      TVector3f Free;
      // A free place counts only near the start of the line; farther off, the row goes on to a new
      // line instead.
      if (SlideToFreePlace(G, Candidate, Free, SearchDistance, ADir) == 0 && stretch_world::Inside(W, Free) &&
          DistXZ(Free, LineStart) < SearchDistance - GroupSpacing) {
        // The free place is the near edge; the centre goes half the width on, as far as it is free.
        TVector3f Centre = AddScaled(Free, ADir, GW / 2), Far, Near;
        if (G->CollisionInterface()->TestFormationLine(Free, ADir, Far, Near, GW / 2) == cLineBlocked)
          Centre = Flat(Near);
        G->StretchBrushTrgPos = Centre;
        Cursor = AddScaled(Centre, ADir, GW / 2 + GroupSpacing);
        LineDepth = std::max(LineDepth, GD);
        Placed = true;
        break;
      }
      if (I == AFirst && Try == 0 && !OriginMoved) {
        // The run's first row finds nothing: the origin moves behind the neighbouring classes.
        OriginMoved = true;
        const Integer K = PriorityClass(G);
        // The two classes to get behind: 2 and 1 for class 0, 0 and 2 for class 1, 0 and 1 for the
        // others.
        const Integer N1 = K == 0 ? 2 : 0, N2 = K == 1 ? 2 : 1;
        Single Best = 0;
        for (const Integer Other : {N1, N2}) {
          const TVector3f Rear = ClassRearPoint(Origin, ADir, Other);
          // The cross product with ADir measures how far the rear lies from the line through
          // TargetPoint, ignoring any sideways offset.
          Best = std::max(Best, std::fabs(CrossY(Sub(Rear, TargetPoint), ADir)));
        }
        if (Best < 1e-6f) {
          // Called for RearDistance alone; the returned point is not needed.
          ClassRearPoint(Origin, ADir, K);
          Best = RearDistance;
        }
        const TVector3f Moved = AddScaled(Origin, Direction, -Best);
        // With no distance to move, or a new origin off the map, the whole run is given up before
        // any of its rows is placed.
        if (!(Best > 0) || !stretch_world::Inside(W, Moved)) {
          Collection->Completed = false;
          return;
        }
        // Cursor and line start move together with the origin, because widths are measured from
        // LineStart. This uses up one try and happens at most once in a run.
        Origin = Cursor = LineStart = Moved;
        Candidate = AddScaled(Cursor, ADir, GW / 2 + GroupSpacing / 2);
        continue;
      }
      if (Wrap(GW, Candidate)) {
        G->StretchBrushTrgPos = TargetPoint;
        Placed = true;
      }
    }
    // After cMaxWraps tries the run stops here; the rows after this one keep whatever target they
    // had.
    if (!Placed) {
      Collection->Completed = false;
      return;
    }
  }
}

// Splits the class at its middle and lays the halves outwards from AOrigin, each with half the
// width: of 5 rows, 3 go against ALateral and 2 along it. Each side first checks that its starting
// place is on the map.
void TXFormationLogicBase::PlaceClassCentered(const TVector3f& AOrigin, const TVector3f& ALateral, Single AWidth, Integer AClass)
{
  const Integer N = CountClass(AClass), F = FirstOfClass(AClass);
  if (!stretch_world::Inside(World(), TargetPoint) || N == 0)
    return;
  if (N == 1) {
    PlaceSingleGroup(RowGroup(F), AOrigin, ALateral);
    return;
  }
  const Integer M = F + (N + 1) / 2 - 1;
  TVector3f Dir = Scale(ALateral, -1);
  if (!stretch_world::Inside(World(), AddScaled(AOrigin, Dir, GroupStretchWidth(RowGroup(F)) / 2 + GroupSpacing / 2))) {
    Collection->Completed = false;
    return;
  }
  ReverseTagRuns(F, M);
  PlaceRun(AOrigin, Dir, AWidth / 2, M, F);
  Dir = ALateral;
  if (!stretch_world::Inside(World(), AddScaled(AOrigin, Dir, GroupStretchWidth(RowGroup(M + 1)) / 2 + GroupSpacing / 2))) {
    Collection->Completed = false;
    return;
  }
  PlaceRun(AOrigin, Dir, AWidth / 2, F + N - 1, M + 1);
}

// The first half runs outwards from AEndA against ALateral, the second from AEndB along it, each
// with half of FlankWidth. An odd row goes to AEndA, so a single row leaves AEndB empty.
void TXFormationLogicBase::PlaceClassOnBothFlanks(const TVector3f& AEndA, const TVector3f& AEndB, Integer AClass,
                                                  const TVector3f& ALateral)
{
  const Integer N = CountClass(AClass), F = FirstOfClass(AClass);
  if (N == 0)
    return;
  const Integer M = F + (N + 1) / 2 - 1;
  ReverseTagRuns(F, M);
  PlaceRun(AEndA, Scale(ALateral, -1), FlankWidth / 2, M, F);
  if (M + 1 <= F + N - 1)
    PlaceRun(AEndB, ALateral, FlankWidth / 2, F + N - 1, M + 1);
}

// The whole class runs against ALateral with the full FlankWidth; the tag runs are reversed first,
// as for the first half in the other methods.
void TXFormationLogicBase::PlaceClassOnRightFlank(const TVector3f& AFrom, const TVector3f& ALateral, Integer AClass)
{
  const Integer N = CountClass(AClass), F = FirstOfClass(AClass);
  if (N == 0)
    return;
  ReverseTagRuns(F, F + N - 1);
  PlaceRun(AFrom, Scale(ALateral, -1), FlankWidth, F + N - 1, F);
}

// The counterpart along ALateral, where the rows keep their order, as the second halves do.
void TXFormationLogicBase::PlaceClassOnLeftFlank(const TVector3f& AFrom, const TVector3f& ALateral, Integer AClass)
{
  const Integer N = CountClass(AClass), F = FirstOfClass(AClass);
  if (N == 0)
    return;
  PlaceRun(AFrom, ALateral, FlankWidth, F + N - 1, F);
}

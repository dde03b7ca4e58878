// armies.cpp - armies: clustering groups by distance, rectangles and directions, the geometric
// queries and the armies record.
#include "game/players/armies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/objects/object_records.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/group.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "qvrbase/core/file_io.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

using namespace group_math;

namespace {

constexpr Single cArmyEps = 1e-6f;
// The order of the values matters: BuildArmies takes a tag of cArmyTagCandidate or more as still
// open, so cArmyTagDone has to stay the lowest. The tag is stored in the group itself, so each
// build sets it afresh before it clusters.
constexpr Integer cArmyTagDone = -2, cArmyTagCandidate = -1, cArmyTagFound = 0, cArmyTagExpanded = 1;

// An army keeps registry handles instead of pointers. A handle that no longer resolves gives nil,
// which Groups() leaves out.
TXGroup* ArmyLiveGroup(Cardinal AHandle) { return static_cast<TXGroup*>(XHandles().Resolve(AHandle, &XHandleClassGroup)); }

bool ArmyHasMembers(const TXGroup* G) { return G && G->GetCountGameObjects() > 0; }

bool ArmyContains(const std::vector<TXGroup*>& AList, const TXGroup* AGroup)
{
  return std::find(AList.begin(), AList.end(), AGroup) != AList.end();
}

// The first-row centre after the group's fast refresh for this time stamp.
TVector3f ArmyFrontOf(TXGroup* G)
{
  G->CalcCentralPositionFast();
  return G->GetFirstRowCenter();
}

// The crossing of the lines (P, P + U) and (Q, Q + V) in X-Z, Y 0; P when they are parallel.
TVector3f ArmyCrossLines(const TVector3f& P, const TVector3f& U, const TVector3f& Q, const TVector3f& V)
{
  // Preloaded with P, the answer that stands when the lines do not cross.
  Single X = P.X, Z = P.Z;
  LineIntersect2D(X, Z, P.X, P.Z, P.X + U.X, P.Z + U.Z, Q.X, Q.Z, Q.X + V.X, Q.Z + V.Z);
  return {X, 0, Z};
}

// Corners 1 and 3 swapped when the rectangle winds the other way.
void ArmyFixWinding(TQuadXZ& R)
{
  // The swap reverses the winding while corners 0 and 2 stay in place, so the centre taken from
  // that diagonal does not move. ArmyChooseDirection needs one winding for every rectangle,
  // because it turns each edge the same way to get its outward normal.
  if (CrossY(Sub(R[1], R[0]), Sub(R[2], R[1])) < 0)
    std::swap(R[1], R[3]);
}

TQuadXZ ArmyFlatQuad(const TQuadXZ& R) { return {Flat(R[0]), Flat(R[1]), Flat(R[2]), Flat(R[3])}; }

} // namespace

// ---- TXArmy

TXArmy::TXArmy() : FVariables(std::make_unique<TXStateMachineStack>()) {}

// Defined here, where TXStateMachineStack is a complete type, as the deletion of FVariables
// requires.
TXArmy::~TXArmy() = default;

// Builds a new list of the live groups at each call, so a caller may change FGroups while it walks
// the result. Indexes count live groups only: when a group is freed, those behind it move down by
// one.
std::vector<TXGroup*> TXArmy::Groups() const
{
  std::vector<TXGroup*> Out;
  for (Cardinal H : FGroups)
    if (TXGroup* G = ArmyLiveGroup(H))
      Out.push_back(G);
  return Out;
}

// Goes through AddGroup, so nil entries and duplicates are dropped and the given order is kept.
// The groups' ArmyIndex is not touched.
void TXArmy::SetGroups(const std::vector<TXGroup*>& AGroups)
{
  FGroups.clear();
  for (TXGroup* G : AGroups)
    AddGroup(G);
}

Integer TXArmy::GetGroupCount() const { return Integer(Groups().size()); }

TXGroup* TXArmy::GetGroup(Integer AIndex) const
{
  const std::vector<TXGroup*> L = Groups();
  return AIndex >= 0 && AIndex < Integer(L.size()) ? L[size_t(AIndex)] : nullptr;
}

Integer TXArmy::IndexOfGroup(const TXGroup* AGroup) const
{
  const std::vector<TXGroup*> L = Groups();
  const auto It = std::find(L.begin(), L.end(), AGroup);
  return It == L.end() ? -1 : Integer(It - L.begin());
}

void TXArmy::AddGroup(TXGroup* AGroup)
{
  if (AGroup && IndexOfGroup(AGroup) < 0)
    FGroups.push_back(AGroup->Handle());
}

void TXArmy::RemoveGroup(const TXGroup* AGroup)
{
  // Compares resolved groups, not handle values. With a nil AGroup this removes the handles that
  // no longer resolve.
  std::erase_if(FGroups, [&](Cardinal H) { return ArmyLiveGroup(H) == AGroup; });
}

void TXArmy::SetGroupsArmyIndex(Integer AIndex) const
{
  for (TXGroup* G : Groups())
    G->ArmyIndex = AIndex;
}

// Moves the army, with its ownership, to the end of AArmies. An army that has no collection yet
// must have been created with new and have no other owner, because AArmies takes it over from the
// bare pointer.
void TXArmy::SetArmies(TXArmies* AArmies)
{
  if (!AArmies || AArmies == FArmies)
    return;
  std::unique_ptr<TXArmy> Self;
  if (TXArmies* Old = FArmies) {
    for (auto It = Old->FArmies.begin(); It != Old->FArmies.end(); ++It)
      if (It->get() == this) {
        // Ownership is taken out before the erase; otherwise erasing the entry would free the army
        // while its own method runs.
        Self = std::move(*It);
        Old->FArmies.erase(It);
        break;
      }
    // The armies behind the gap have moved down by one, so their groups get the new indexes. This
    // runs before the moved army numbers its own groups, so a group listed in both ends up with
    // the index in AArmies.
    for (Integer I = 0; I < Old->GetArmyCount(); ++I)
      Old->GetArmy(I)->SetGroupsArmyIndex(I);
  }
  AArmies->FArmies.push_back(Self ? std::move(Self) : std::unique_ptr<TXArmy>(this));
  FArmies = AArmies;
  SetGroupsArmyIndex(AArmies->GetArmyCount() - 1);
}

// Stores and returns the mean of the groups' first-row centres with Y set to 0: fronts (2, 0, 4)
// and (6, 5, 8) give (4, 0, 6). An army without live groups, or one whose mean falls on the
// origin, gets (1, 0, 0) instead.
TVector3f TXArmy::CalcGroupsGeometry()
{
  const std::vector<TXGroup*> L = Groups();
  TVector3f Sum{0, 0, 0};
  for (TXGroup* G : L)
    Sum = Add(Sum, ArmyFrontOf(G));
  if (!L.empty())
    Sum = Scale(Sum, 1.0f / Single(L.size()));
  Sum.Y = 0;
  Centre = Length(Sum) < cArmyEps ? TVector3f{1, 0, 0} : Sum;
  return Centre;
}

// Groups are written by name, since LoadFromStream finds them again through the player. The count
// comes from the same live list as the names, so a freed group cannot put the two out of step.
void TXArmy::SaveToStream(TStream* AStream) const
{
  const TXRecordWriter W{AStream};
  W.Str(Name);
  const std::vector<TXGroup*> L = Groups();
  W.Int(Integer(L.size()));
  for (TXGroup* G : L)
    W.Str(G->Name);
  FVariables->WriteToStream(AStream);
  for (const TVector3f& C : Rectangle)
    W.Vec(C);
  // The four corners and this direction are the 60 bytes of geometry that the minimum army size in
  // TXArmies::LoadFromStream counts on, 12 bytes a vector.
  W.Vec(Direction);
  // Two reserved integers, the 8 bytes that LoadFromStream skips.
  W.Int(0);
  W.Int(0);
}

void TXArmy::LoadFromStream(TXRecordReader& R)
{
  Name = R.Str("army name");
  FGroups.clear();
  // Each name takes at least the 4 bytes of its length, which lets the reader check the count
  // against the bytes left.
  const Integer Count = R.Count("army group count", 4, std::numeric_limits<Integer>::max());
  TXPlayer* Player = FArmies ? FArmies->Player() : nullptr;
  // The index is that of this army in its collection, so the army must have been added before it
  // is loaded, as AddArmy()->LoadFromStream does.
  const Integer Index = FArmies ? FArmies->IndexOfArmy(this) : -1;
  for (Integer I = 0; I < Count; ++I) {
    // The name is read even when there is no player or no such group; the entry is then skipped
    // and the stream stays in step.
    const String GroupName = R.Str("army group name");
    if (TXGroup* G = Player ? Player->FindGroupByName(GroupName) : nullptr) {
      AddGroup(G);
      G->ArmyIndex = Index;
    }
  }
  R.Embedded("army variables", [&] { FVariables->ReadFromStream(R.Stream()); });
  for (TVector3f& C : Rectangle)
    C = R.Vec("army rectangle");
  Direction = R.Vec("army direction");
  // The check comes before the seek, because a seek by itself does not prove that the 8 bytes are
  // there.
  R.Need(8, "army reserved");
  R.Stream()->Seek(8, soCurrent);
}

// ---- TXArmies

TXArmies::TXArmies(TXPlayer* APlayer) : FPlayer(APlayer) {}

// The handlers run in the destructor's body, before the members are destroyed, so they can still
// reach the armies.
TXArmies::~TXArmies() { OnDestroy.RunAll(); }

// Two groups closer than this join one army at the start of a fill; 8 applies without a player or
// its players.
Single TXArmies::InitialArmyDist() const
{
  return FPlayer && FPlayer->Players() ? FPlayer->Players()->InitialArmyDist : 8.0f;
}

// Share of an army's spread that becomes its joining distance once that exceeds InitialArmyDist;
// 0.2 applies without a player or its players.
Single TXArmies::ArmyDistKoef() const { return FPlayer && FPlayer->Players() ? FPlayer->Players()->ArmyDistKoef : 0.2f; }

TXArmy* TXArmies::GetArmy(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetArmyCount() ? FArmies[size_t(AIndex)].get() : nullptr;
}

// Frees the armies but leaves ArmyIndex in their groups as it was; CalcGroupsInArmiesByDistance
// resets it itself.
void TXArmies::ClearArmies() { FArmies.clear(); }

Integer TXArmies::IndexOfArmy(const TXArmy* AArmy) const
{
  for (Integer I = 0; I < GetArmyCount(); ++I)
    if (FArmies[size_t(I)].get() == AArmy)
      return I;
  return -1;
}

Integer TXArmies::IndexOfArmyName(const String& AName) const
{
  for (Integer I = 0; I < GetArmyCount(); ++I)
    if (SameText(FArmies[size_t(I)]->Name, AName))
      return I;
  return -1;
}

Integer TXArmies::GetGroupCountInArmy(Integer AArmy) const
{
  const TXArmy* A = GetArmy(AArmy);
  return A ? A->GetGroupCount() : 0;
}

TXGroup* TXArmies::GetGroupInArmy(Integer AArmy, Integer AGroup) const
{
  const TXArmy* A = GetArmy(AArmy);
  return A ? A->GetGroup(AGroup) : nullptr;
}

TXArmy* TXArmies::AddArmy()
{
  FArmies.push_back(std::make_unique<TXArmy>());
  TXArmy* A = FArmies.back().get();
  A->FArmies = this;
  // The count already includes the new army, so the army at index 0 is named "Army1".
  A->Name = Format("Army%d", GetArmyCount());
  return A;
}

void TXArmies::DeleteArmy(Integer AIndex)
{
  if (!GetArmy(AIndex))
    return;
  // Why: after the renumbering the old index names another army.
  FArmies[size_t(AIndex)]->SetGroupsArmyIndex(-1);
  FArmies.erase(FArmies.begin() + AIndex);
  // Deleting army 1 of four moves armies 2 and 3 to 1 and 2, so their groups must be renumbered.
  for (Integer I = 0; I < GetArmyCount(); ++I)
    FArmies[size_t(I)]->SetGroupsArmyIndex(I);
}

// ---- building

void TXArmies::FillArmy(TXArmy* AArmy, const std::vector<TXGroup*>& ACandidates, bool AEnemy)
{
  // Grows one army from the first open candidate. Groups near a member join, and the joining
  // distance E widens with the army: it is the larger of D and K times the greatest fast distance
  // between two groups in the work list. With D 8 and K 0.2, E stays 8 up to a spread of 40 and is
  // 12 at a spread of 60.
  const Single D = InitialArmyDist(), K = ArmyDistKoef();
  const auto FirstWithTag = [&](Integer ATag) -> TXGroup* {
    for (TXGroup* G : ACandidates)
      if (ArmyHasMembers(G) && G->Tag == ATag)
        return G;
    return nullptr;
  };
  // The entry's group joins the work list, E grows to K times its farthest fast distance inside.
  Single E = D;
  // Tells the expansion loop that E has widened, so groups that were too far from members already
  // expanded may now be in reach.
  bool Grew = false;
  const auto Take = [&](TXGroup* G) {
    G->Tag = cArmyTagFound;
    for (TXGroup* W : FWork)
      if (const Single F = K * G->GetFastDistanceToGroup(W); F > E) {
        E = F;
        Grew = true;
      }
    // Added after the loop, so the group is not measured against itself and the list does not
    // change while it is walked.
    FWork.push_back(G);
  };
  // If no candidate with members is left, nothing is marked, the first pass stops at once and the
  // army stays empty, a case BuildArmies handles.
  if (TXGroup* Seed = FirstWithTag(cArmyTagCandidate))
    Seed->Tag = cArmyTagFound;
  // Why a bound: a pass that finds no new group ends the army even if a stray mark remains.
  for (size_t Pass = 0; Pass <= ACandidates.size(); ++Pass) {
    TXGroup* Seed = FirstWithTag(cArmyTagFound);
    if (!Seed)
      break;
    // Each pass starts a new work list from one found group and first collects the friends closer
    // than the fixed distance D. The widening distance is used only after that.
    FWork.assign(1, Seed);
    Seed->CalcFriendGroupData(cFar);
    for (Integer I = 0; I < Seed->GetFriendGroupCount(); ++I)
      if (TXGroup* G = Seed->GetFriendGroupDataGroup(I); G && G->Tag == cArmyTagCandidate && Seed->GetFriendGroupDataDist(I) < D) {
        G->Tag = cArmyTagFound;
        FWork.push_back(G);
      }
    Seed->Tag = cArmyTagExpanded;
    // E starts again from D for this pass and is measured over all pairs collected so far; from
    // here on Take keeps it up to date.
    E = D;
    for (size_t I = 0; I < FWork.size(); ++I)
      for (size_t J = I + 1; J < FWork.size(); ++J)
        E = std::max(E, K * FWork[I]->GetFastDistanceToGroup(FWork[J]));
    // By index, because Take appends to FWork during the loop: iterators would become invalid, and
    // the groups appended still have to be reached. The seed is skipped, being expanded already.
    for (size_t I = 0; I < FWork.size(); ++I) {
      TXGroup* R = FWork[I];
      if (R->Tag != cArmyTagFound)
        continue;
      Grew = false;
      R->CalcFriendGroupData(cFar);
      for (Integer J = 0; J < R->GetFriendGroupCount(); ++J)
        if (TXGroup* G = R->GetFriendGroupDataGroup(J); G && G->Tag == cArmyTagCandidate && R->GetFriendGroupDataDist(J) < E)
          Take(G);
      R->Tag = cArmyTagExpanded;
      if (!Grew)
        continue;
      // E has grown, so the members already expanded look again for candidates within the new
      // distance.
      for (size_t S = 0; S < FWork.size(); ++S) {
        TXGroup* Expanded = FWork[S];
        if (Expanded->Tag != cArmyTagExpanded)
          continue;
        // Enemy groups are searched through the friend list each one filled when it was expanded.
        // Own groups are measured directly against every candidate by fast distance.
        if (AEnemy) {
          for (Integer J = 0; J < Expanded->GetFriendGroupCount(); ++J)
            if (TXGroup* G = Expanded->GetFriendGroupDataGroup(J);
                G && G->Tag == cArmyTagCandidate && Expanded->GetFriendGroupDataDist(J) < E)
              Take(G);
        } else {
          for (TXGroup* G : ACandidates)
            if (G->Tag == cArmyTagCandidate && Expanded->GetFastDistanceToGroup(G) < E)
              Take(G);
        }
      }
    }
    // A later pass replaces the army's groups only when it has found more of them, so the largest
    // cluster wins.
    if (AArmy->GetGroupCount() < Integer(FWork.size()))
      AArmy->SetGroups(FWork);
    bool Left = false;
    for (TXGroup* G : ACandidates)
      Left = Left || G->Tag == cArmyTagFound;
    if (!Left)
      break;
  }
  // The work list holds bare group pointers, so it is not kept after the fill.
  FWork.clear();
  const Integer Index = IndexOfArmy(AArmy);
  for (TXGroup* G : ACandidates)
    if (AArmy->IndexOfGroup(G) >= 0) {
      // Closes the group so that no later army takes it. Groups that were marked but did not get
      // into this army stay open for the next fill.
      G->Tag = cArmyTagDone;
      if (!AEnemy)
        G->ArmyIndex = Index;
    }
}

// Fills one army after another until no candidate with members is open. The caller must have set
// the tags: cArmyTagCandidate for groups to place, cArmyTagDone for those to leave out.
void TXArmies::BuildArmies(const std::vector<TXGroup*>& ACandidates, bool AEnemy)
{
  const auto Open = [&] {
    for (TXGroup* G : ACandidates)
      if (ArmyHasMembers(G) && G->Tag >= cArmyTagCandidate)
        return true;
    return false;
  };
  while (Open()) {
    TXArmy* A = AddArmy();
    FillArmy(A, ACandidates, AEnemy);
    if (A->GetGroupCount() == 0) {
      // A stray mark no fill takes: the empty army goes and the marks are closed.
      FArmies.pop_back();
      for (TXGroup* G : ACandidates)
        if (G->Tag >= cArmyTagCandidate)
          G->Tag = cArmyTagDone;
      break;
    }
  }
}

// Rebuilds the collection from the player's own groups and writes each placed group's ArmyIndex.
// Without a player it only clears.
void TXArmies::CalcGroupsInArmiesByDistance()
{
  FWork.clear();
  ClearArmies();
  if (!FPlayer)
    return;
  std::vector<TXGroup*> Own;
  for (Integer I = 0; I < FPlayer->GroupCount(); ++I)
    if (TXGroup* G = FPlayer->GetGroup(I))
      Own.push_back(G);
  // All groups are refreshed and reset before any army is built, since a fill compares tags and
  // distances across the whole list.
  for (TXGroup* G : Own) {
    if (ArmyHasMembers(G))
      G->CalcCentralPositionFast();
    G->Tag = cArmyTagCandidate;
    G->ArmyIndex = -1;
    G->CalcFriendGroupData(cFar);
  }
  // Groups without members or with TagControl 8 are closed in advance: they join no army and keep
  // ArmyIndex -1.
  for (TXGroup* G : Own)
    if (!ArmyHasMembers(G) || G->TagControl == 8)
      G->Tag = cArmyTagDone;
  BuildArmies(Own, false);
}

// Rebuilds the collection from the enemy groups that the player's first group lists; without a
// first group it only clears. The groups' ArmyIndex is left alone, as it refers to the armies of
// their own player.
void TXArmies::CalcGroupsInArmies()
{
  FWork.clear();
  ClearArmies();
  TXGroup* First = FPlayer ? FPlayer->GetGroup(0) : nullptr;
  if (!First)
    return;
  First->CalcEnemyGroupData(cFar);
  std::vector<TXGroup*> Candidates;
  for (Integer I = 0; I < First->GetEnemyGroupCount(); ++I)
    if (TXGroup* G = First->GetEnemyGroupDataGroup(I); G && !ArmyContains(Candidates, G))
      Candidates.push_back(G);
  for (TXGroup* G : Candidates) {
    if (ArmyHasMembers(G))
      G->CalcCentralPositionFast();
    G->Tag = cArmyTagCandidate;
    G->CalcFriendGroupData(cFar);
    if (!ArmyHasMembers(G) || G->TagControl == 8)
      G->Tag = cArmyTagDone;
  }
  BuildArmies(Candidates, true);
}

namespace {

// The rectangle along V round the groups (more than two, distinct first-row centres).
void ArmyRectangleAlong(const std::vector<TXGroup*>& AGroups, const std::vector<TVector3f>& AFront, const TVector3f& V,
                    TQuadXZ& R)
{
  // The two sides along V pass through the groups lying extreme across it, the two sides along W
  // through those extreme along V. With V along Z and groups at X-Z (0, 0), (4, 6) and (10, 2),
  // the rectangle spans 0 to 10 in X and 0 to 6 in Z.
  const TVector3f W = Turn(V, 1.5707964f);
  const auto Extremes = [&](const TVector3f& U, TVector3f& ALow, TVector3f& AHigh) {
    Single Lo = cFar, Hi = -cFar;
    for (size_t I = 0; I < AGroups.size(); ++I) {
      // The extremes are chosen by central position, but the first-row centre is what is kept, so
      // the sides run through the front rows.
      const Single S = Dot(Flat(AGroups[I]->CentralPosition), U);
      if (S < Lo) {
        Lo = S;
        ALow = AFront[I];
      }
      if (S > Hi) {
        Hi = S;
        AHigh = AFront[I];
      }
    }
  };
  TVector3f A, B, C, E;
  Extremes(V, A, B);
  Extremes(W, C, E);
  R[0] = ArmyCrossLines(C, V, A, W);
  R[1] = ArmyCrossLines(E, V, A, W);
  R[2] = ArmyCrossLines(E, V, B, W);
  R[3] = ArmyCrossLines(C, V, B, W);
  ArmyFixWinding(R);
}

// The smallest-area rectangle round the points, turning a convex hull edge.
void ArmySmallestRectangle(const std::vector<TVector3f>& P, TQuadXZ& R)
{
  // The point with the least X lies on the convex hull, so the walk can start there with the Z
  // axis as its first direction.
  size_t Start = 0;
  for (size_t I = 1; I < P.size(); ++I)
    if (P[I].X < P[Start].X)
      Start = I;
  TVector3f I3{0, 0, 1};
  Single Best = cFar;
  size_t C = Start;
  // Why a bound: a hull walk visits each point once; rounding must not make it circle for ever.
  for (size_t Step = 0; Step <= P.size(); ++Step) {
    size_t M = C;
    // Below any cosine, so the first other point is accepted whatever its direction.
    Single BestCos = -1.1f, BestDist = 0;
    for (size_t G = 0; G < P.size(); ++G) {
      if (G == C)
        continue;
      const TVector3f D = Sub(Flat(P[G]), Flat(P[C]));
      const Single Dist = Length(D);
      const Single Cos = Dist > 0 ? Dot(D, I3) / Dist : 0;
      // The next hull point is the one that turns least from the current edge. On a tie the
      // farther point wins, which skips points lying between two corners of the hull.
      if (Cos > BestCos + cArmyEps || (std::fabs(Cos - BestCos) <= cArmyEps && Dist > BestDist)) {
        BestCos = std::max(Cos, BestCos);
        BestDist = Dist;
        M = G;
      }
    }
    const TVector3f Edge = Sub(Flat(P[M]), Flat(P[C]));
    I3 = Length(Edge) > 0 ? Scale(Edge, 1 / Length(Edge)) : TVector3f{1, 0, 0};
    // S measures along the edge from the current point, W away from it. Points (0, 0), (2, 2), (4,
    // 0) and (2, -2) give a length of 2.83 and a width of 2.83, so an area of 8, where a box along
    // the axes would take 16.
    Single RMin = 0, RMax = Length(Edge), WMax = 0, Side = 0;
    const TVector3f Minus = Turn(I3, -cGroupPi / 2);
    for (const TVector3f& Q : P) {
      const TVector3f D = Sub(Flat(Q), Flat(P[C]));
      const Single S = Dot(I3, D);
      const TVector3f Off = Sub(D, Scale(I3, S));
      const Single W = Length(Off);
      RMin = std::min(RMin, S);
      RMax = std::max(RMax, S);
      if (W > WMax) {
        WMax = W;
        Side = Dot(Off, Minus);
      }
    }
    if ((RMax - RMin) * WMax < Best) {
      Best = (RMax - RMin) * WMax;
      // Why the side test: the hull lies to one side of the edge; the rectangle grows towards it.
      const TVector3f Across = Side >= 0 ? Minus : Scale(Minus, -1);
      // Corners 0 and 1 lie on the hull edge, 2 and 3 across the width. RMin can be negative when
      // a point projects behind the edge's start.
      R[0] = AddScaled(Flat(P[C]), I3, RMin);
      R[1] = AddScaled(Flat(P[C]), I3, RMax);
      R[2] = AddScaled(R[1], Across, WMax);
      R[3] = AddScaled(R[2], I3, -(RMax - RMin));
      ArmyFixWinding(R);
    }
    // Goes on from the far end of this edge; being back at the start closes the hull.
    C = M;
    if (C == Start)
      break;
  }
}

// The outward edge normal closest to T becomes the direction; the corners are renumbered from it.
void ArmyChooseDirection(TXArmy* A, const TVector3f& T)
{
  Integer Best = -1;
  Single BestDot = 0;
  TVector3f BestNormal{};
  for (Integer J = 0; J < 4; ++J) {
    const TVector3f Edge = Sub(A->Rectangle[size_t((J + 1) % 4)], A->Rectangle[size_t(J)]);
    // Sides without length have no normal. They occur when one or two groups make up the
    // rectangle.
    if (Length(Flat(Edge)) < cArmyEps)
      continue;
    const TVector3f N = UnitXZ(Turn(Edge, -cGroupPi / 2));
    const Single D = Dot(N, T);
    // The first side wins a tie, so with a zero T, where every product is 0, the first side that
    // has length is taken.
    if (Best < 0 || D > BestDot) {
      Best = J;
      BestDot = D;
      BestNormal = N;
    }
  }
  // All corners coincide: the direction the caller has set stays.
  if (Best < 0)
    return;
  A->Direction = BestNormal;
  const TQuadXZ Old = A->Rectangle;
  // The chosen side becomes corners 0 and 1, the front from which FrontCentre is taken. With Best
  // 2, old corners 2, 3, 0, 1 become 0, 1, 2, 3.
  for (Integer K = 0; K < 4; ++K)
    A->Rectangle[size_t(K)] = Old[size_t((Best + K) % 4)];
}

} // namespace

// Recalculates the army's rectangle, direction and front centre from its live groups; nil for a
// bad index. AAligned lays the rectangle along the groups' common target direction, otherwise the
// one with the smallest area is taken.
TXArmy* TXArmies::CalcRectangleInArmy(Integer AIndex, bool AAligned)
{
  TXArmy* A = GetArmy(AIndex);
  if (!A)
    return nullptr;
  std::vector<TXGroup*> Groups = A->Groups();
  // Groups without members leave the army for good, not just this calculation.
  std::erase_if(Groups, [](TXGroup* G) { return !ArmyHasMembers(G); });
  A->SetGroups(Groups);
  A->Rectangle = {};
  A->Direction = {0, 0, 0};
  if (!Groups.empty()) {
    TVector3f T{0, 0, 0};
    for (TXGroup* G : Groups)
      T = Add(T, G->TargetDirection);
    T = Unit(T);
    // Groups whose first-row centres coincide count once.
    std::vector<TXGroup*> Kept;
    std::vector<TVector3f> Front;
    for (TXGroup* G : Groups) {
      const TVector3f F = ArmyFrontOf(G);
      bool Same = false;
      for (const TVector3f& P : Front)
        Same = Same || DistXZ(P, F) < cArmyEps;
      if (!Same) {
        Kept.push_back(G);
        Front.push_back(F);
      }
    }
    TQuadXZ& R = A->Rectangle;
    if (Kept.size() == 1) {
      R = {Front[0], Front[0], Front[0], Front[0]};
      // Why not the point, as the stored direction once was: callers expect a unit vector.
      const TVector3f D = UnitXZ(Kept[0]->TargetDirection);
      A->Direction = Length(D) > 0 ? D : TVector3f{1, 0, 0};
    } else if (Kept.size() == 2) {
      // The rectangle collapses to the line between the two fronts. Its two sides with length face
      // opposite ways, and ArmyChooseDirection takes the one nearer to T. Fronts at X 0 and 6 put
      // FrontCentre at X 3.
      R = {Front[0], Front[0], Front[1], Front[1]};
      A->Direction = Turn(Sub(R[1], R[2]), cGroupPi / 2);
    } else if (AAligned)
      ArmyRectangleAlong(Kept, Front, Length(T) > 0 ? T : TVector3f{0, 0, 1}, R);
    else
      ArmySmallestRectangle(Front, R);
    ArmyChooseDirection(A, T);
  }
  // Must follow ArmyChooseDirection, which decides which corners are 0 and 1. An army without
  // groups gets the origin.
  A->FrontCentre = Scale(Add(A->Rectangle[0], A->Rectangle[1]), 0.5f);
  return A;
}

void TXArmies::CalcRectanglesInArmies(bool AAligned)
{
  for (Integer I = 0; I < GetArmyCount(); ++I)
    CalcRectangleInArmy(I, AAligned);
}

// ---- queries

TXArmies* TXArmies::OwnArmies(TXPlayer* APlayer) { return APlayer ? APlayer->Armies() : nullptr; }

TXArmies* TXArmies::EnemyArmies() const { return FPlayer ? FPlayer->EnemyArmies() : nullptr; }

// Uses the rectangle as last calculated or loaded and does not refresh it, as do the two distance
// queries below. -1 means that an army is missing, which keeps it apart from a true distance of 0.
Single TXArmies::GetDistanceToPoint(Integer AArmy, Single AX, Single AZ) const
{
  const TXArmy* A = GetArmy(AArmy);
  return A ? PointQuadDistanceXZ(ArmyFlatQuad(A->Rectangle), AX, AZ) : -1;
}

Single TXArmies::GetArmyDistance(Integer AArmy, TXPlayer* APlayer, Integer AOther) const
{
  const TXArmies* Other = OwnArmies(APlayer);
  const TXArmy* A = GetArmy(AArmy);
  const TXArmy* B = Other ? Other->GetArmy(AOther) : nullptr;
  return A && B ? QuadDistance(ArmyFlatQuad(A->Rectangle), ArmyFlatQuad(B->Rectangle)) : -1;
}

Single TXArmies::GetArmyDistToEnemyArmy(Integer AArmy, Integer AEnemy) const
{
  const TXArmies* Enemy = EnemyArmies();
  const TXArmy* A = GetArmy(AArmy);
  const TXArmy* B = Enemy ? Enemy->GetArmy(AEnemy) : nullptr;
  return A && B ? QuadDistance(ArmyFlatQuad(A->Rectangle), ArmyFlatQuad(B->Rectangle)) : -1;
}

void TXArmies::DistAndDir(TXArmy* AFrom, const TVector3f& AOrigin, TXArmy* ATarget, TVector3f& ADirection,
                          Single& ADistance) const
{
  const TQuadXZ R = ArmyFlatQuad(ATarget->Rectangle);
  const TVector3f O = Flat(AOrigin);
  // An origin inside the target has no direction to it, so a fixed unit vector and distance 0 are
  // given.
  if (PointInQuadXZ(R[0], R[1], R[2], R[3], O.X, O.Z) != 0) {
    ADirection = {1, 0, 0};
    ADistance = 0;
    return;
  }
  const TVector3f C = ATarget->CalcGroupsGeometry();
  ADistance = DistXZ(O, C);
  ADirection = ADistance > 0 ? UnitXZ(Sub(C, O)) : TVector3f{1, 0, 0};
  // Rectangles that touch are at distance 0, but the direction towards the target's centre is
  // kept.
  if (QuadsTouch(R, ArmyFlatQuad(AFrom->Rectangle))) {
    ADistance = 0;
    return;
  }
  // Shortens the distance to where the line from the origin to the centre enters the rectangle.
  // From (0, 0) to a square from X 10 to 14 and Z -2 to 2 centred at (12, 0), 12 becomes 10. If no
  // side is crossed, the distance to the centre stands.
  for (size_t J = 0; J < 4; ++J) {
    Single X, Z;
    if (SegmentIntersect2D(X, Z, C.X, C.Z, O.X, O.Z, R[J].X, R[J].Z, R[(J + 1) % 4].X, R[(J + 1) % 4].Z)) {
      ADistance = std::hypot(X - O.X, Z - O.Z);
      return;
    }
  }
}

void TXArmies::GetArmyDistAndDirToArmy(Integer AArmy, TXPlayer* APlayer, TVector3f& ADirection, Single& ADistance,
                                       Integer AOther)
{
  TXArmies* Other = OwnArmies(APlayer);
  // With an army missing, the caller's direction and distance stay as they were, so they should be
  // set before the call. The three methods that follow do the same.
  if (!GetArmy(AArmy) || !Other || !Other->GetArmy(AOther))
    return;
  TXArmy* A = CalcRectangleInArmy(AArmy, false);
  TXArmy* B = Other->CalcRectangleInArmy(AOther, false);
  DistAndDir(A, A->FrontCentre, B, ADirection, ADistance);
}

void TXArmies::GetArmyDistAndDirToEnemyArmy(Integer AArmy, Integer AEnemy, TVector3f& ADirection, Single& ADistance)
{
  TXArmies* Enemy = EnemyArmies();
  if (!GetArmy(AArmy) || !Enemy || !Enemy->GetArmy(AEnemy))
    return;
  // Here the own rectangle is aligned with the groups' target direction; the target keeps the
  // smallest-area form.
  TXArmy* A = CalcRectangleInArmy(AArmy, true);
  TXArmy* B = Enemy->CalcRectangleInArmy(AEnemy, false);
  DistAndDir(A, A->FrontCentre, B, ADirection, ADistance);
}

void TXArmies::GetArmyStretchPosDistAndDirToArmy(Integer AArmy, TXPlayer* APlayer, TVector3f& ADirection,
                                                 Single& ADistance, Integer AOther)
{
  TXArmies* Other = OwnArmies(APlayer);
  if (!GetArmy(AArmy) || !Other || !Other->GetArmy(AOther))
    return;
  TXArmy* A = CalcRectangleInArmy(AArmy, false);
  TXArmy* B = Other->CalcRectangleInArmy(AOther, false);
  // Measures from StretchPosition, which the recalculation above does not set.
  DistAndDir(A, A->StretchPosition, B, ADirection, ADistance);
}

void TXArmies::GetArmyStretchPosDistAndDirToEnemyArmy(Integer AArmy, Integer AEnemy, TVector3f& ADirection,
                                                      Single& ADistance)
{
  TXArmies* Enemy = EnemyArmies();
  if (!GetArmy(AArmy) || !Enemy || !Enemy->GetArmy(AEnemy))
    return;
  TXArmy* A = CalcRectangleInArmy(AArmy, false);
  TXArmy* B = Enemy->CalcRectangleInArmy(AEnemy, false);
  DistAndDir(A, A->StretchPosition, B, ADirection, ADistance);
}

Single TXArmies::GetArmyFrontCenterDistToArmy(Integer AArmy, TXPlayer* APlayer, Integer AOther)
{
  TXArmies* Other = OwnArmies(APlayer);
  TXArmy* A = GetArmy(AArmy);
  TXArmy* B = Other ? Other->GetArmy(AOther) : nullptr;
  // The front centre is the stored one, from the last CalcRectangleInArmy, while the other army's
  // centre is worked out afresh.
  return A && B ? DistXZ(A->FrontCentre, B->CalcGroupsGeometry()) : -1;
}

Single TXArmies::GetArmyFrontCenterDistToEnemyArmy(Integer AArmy, Integer AEnemy)
{
  TXArmies* Enemy = EnemyArmies();
  TXArmy* A = GetArmy(AArmy);
  TXArmy* B = Enemy ? Enemy->GetArmy(AEnemy) : nullptr;
  return A && B ? DistXZ(A->FrontCentre, B->CalcGroupsGeometry()) : -1;
}

TXRelativeQuarter TXArmies::Quarter(TXArmy* AArmy, const TVector3f& ATarget, Single AFov)
{
  // The same mean as in CalcGroupsGeometry, but it stores nothing and keeps a mean at the origin
  // as it is.
  const std::vector<TXGroup*> L = AArmy->Groups();
  TVector3f O{0, 0, 0};
  for (TXGroup* G : L)
    O = Add(O, ArmyFrontOf(G));
  if (!L.empty())
    O = Scale(O, 1.0f / Single(L.size()));
  const TVector3f To = Sub(Flat(ATarget), Flat(O));
  const TVector3f D = Flat(AArmy->Direction);
  // The front is tested before the back, so it wins where a wide AFov makes both cones hold the
  // target. What neither holds is split by the side it lies on, and an exact tie counts as right.
  if (PointInConeDeg({0, 0, 0}, D, To, AFov))
    return rqFront;
  if (PointInConeDeg({0, 0, 0}, Scale(D, -1), To, AFov))
    return rqBack;
  return Cosine(Turn(D, cGroupPi / 2), To) >= 0 ? rqRight : rqLeft;
}

TXRelativeQuarter TXArmies::GetArmyRelativeQuarter(TXPlayer* APlayer, Integer AArmy, Single AFov, Integer AOther)
{
  TXArmies* Other = OwnArmies(APlayer);
  TXArmy* A = GetArmy(AArmy);
  TXArmy* B = Other ? Other->GetArmy(AOther) : nullptr;
  // A missing army answers rqFront here, but rqBack in the two variants below.
  return A && B ? Quarter(A, B->CalcGroupsGeometry(), AFov) : rqFront;
}

TXRelativeQuarter TXArmies::GetArmyRelativeQuarterToGroup(Integer AArmy, TXGroup* AGroup, Single AFov)
{
  TXArmy* A = GetArmy(AArmy);
  return A && AGroup ? Quarter(A, AGroup->CentralPosition, AFov) : rqBack;
}

TXRelativeQuarter TXArmies::GetArmyRelativeQuarterToEnemyArmy(Integer AArmy, Integer AEnemy, Single AFov)
{
  TXArmies* Enemy = EnemyArmies();
  TXArmy* A = GetArmy(AArmy);
  TXArmy* B = Enemy ? Enemy->GetArmy(AEnemy) : nullptr;
  return A && B ? Quarter(A, B->CalcGroupsGeometry(), AFov) : rqBack;
}

namespace {

bool ArmyDirectPath(const TXArmy* A, const TXArmy* B)
{
  // The group counts are tested because the first live group of A performs the line check.
  if (!A || !B || A->GetGroupCount() == 0 || B->GetGroupCount() == 0)
    return false;
  // Opposite corners 0 and 2 give the rectangle's centre, whichever side was chosen as the front.
  const TVector3f From = Scale(Add(A->Rectangle[0], A->Rectangle[2]), 0.5f);
  const TVector3f To = Scale(Add(B->Rectangle[0], B->Rectangle[2]), 0.5f);
  return A->GetGroup(0)->CheckLine(From, To, 0.5f);
}

} // namespace

bool TXArmies::GetArmyDirectPathToArmy(Integer AArmy, TXPlayer* APlayer, Integer AOther) const
{
  const TXArmies* Other = OwnArmies(APlayer);
  return ArmyDirectPath(GetArmy(AArmy), Other ? Other->GetArmy(AOther) : nullptr);
}

bool TXArmies::GetArmyDirectPathToEnemyArmy(Integer AArmy, Integer AEnemy) const
{
  const TXArmies* Enemy = EnemyArmies();
  return ArmyDirectPath(GetArmy(AArmy), Enemy ? Enemy->GetArmy(AEnemy) : nullptr);
}

// ---- change tests

void TXArmies::SaveCurrentRectangles()
{
  // Sets the reference that AreArmiesGrown compares with.
  for (auto& A : FArmies)
    A->SavedRectangle = A->Rectangle;
}

bool TXArmies::AreArmiesTooClose() const
{
  const Single D = InitialArmyDist();
  for (size_t I = 0; I < FArmies.size(); ++I)
    for (size_t J = I + 1; J < FArmies.size(); ++J)
      if (QuadDistance(ArmyFlatQuad(FArmies[I]->Rectangle), ArmyFlatQuad(FArmies[J]->Rectangle)) < D)
        return true;
  return false;
}

bool TXArmies::AreArmiesGrown() const
{
  for (const auto& A : FArmies) {
    const Single S1 = Length(Sub(A->Rectangle[0], A->Rectangle[1])), S2 = Length(Sub(A->Rectangle[1], A->Rectangle[2]));
    const Single T1 = Length(Sub(A->SavedRectangle[0], A->SavedRectangle[1]));
    const Single T2 = Length(Sub(A->SavedRectangle[1], A->SavedRectangle[2]));
    // Both tests are needed, as a two-group army is a line with area 0. With a factor of 1.5,
    // growth from length 10 to 16 shows only in the longest side, 16 against 15; growth from 4 by
    // 2 to 4 by 3.5 shows in the area, 14 against 12.
    if (S1 * S2 > ArmySquareKoef * T1 * T2 || std::max(S1, S2) > ArmySquareKoef * std::max(T1, T2))
      return true;
  }
  return false;
}

// ---- the record

void TXArmies::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  W.Int(GetArmyCount());
  for (const auto& A : FArmies)
    A->SaveToStream(AStream);
  W.Int(0);
  W.Int(0);
}

void TXArmies::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXRecordReader R(AStream, nullptr);
  LoadFromStream(R);
}

void TXArmies::LoadFromStream(TXRecordReader& R)
{
  ClearArmies();
  // An army takes at least its name's length, its group count, an empty stack, 60 bytes of
  // geometry and 8 reserved bytes.
  const Integer Count = R.Count("army count", 80, cMaxArmies);
  // Each army is added before it is read, so it can find the player and its own index while
  // loading its groups.
  for (Integer I = 0; I < Count; ++I)
    AddArmy()->LoadFromStream(R);
  R.Need(8, "armies reserved");
  R.Stream()->Seek(8, soCurrent);
}

void XSaveRecordFile(const String& AFileName, const std::function<void(TStream*)>& AWrite)
{
  // The record is built in memory first, so an exception from AWrite leaves the existing file
  // untouched.
  TMemoryStream S;
  AWrite(&S);
  if (!ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()))))
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
}

void XLoadRecordFile(const String& AFileName, const std::function<void(TStream*)>& ARead)
{
  // For a missing file ARead is not called, so what was loaded before stays in place.
  if (!FileStreamExists(AFileName))
    return;
  if (std::unique_ptr<TStream> S = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone))
    ARead(S.get());
}

void TXArmies::SaveToFile(const String& AFileName) const
{
  XSaveRecordFile(AFileName, [this](TStream* S) { SaveToStream(S); });
}

void TXArmies::LoadFromFile(const String& AFileName)
{
  XLoadRecordFile(AFileName, [this](TStream* S) { LoadFromStream(S); });
}

// global_towns_roads.cpp - the global map's towns and roads: the countries' towns stamped with their
// sites flattened and smoothed, villages and castles grown round them, a road tree between the towns
// with extra roads where the tree's detour is long, bridges where roads cross rivers, village roads
// chained round each town, the bridges stamped and their ground made passable, and the list of towns
// written for the campaign scripts.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/chain_geometry.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/game_object.h"
#include "game/objects/track_node_set.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/pattern.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// The sign, which tells the side of the turn, is dropped, so one limit in degrees serves for both
// sides; callers compare the result with a decal set's MaxConnectAngle.
Single GtUnsignedAngle(const TVector3f& A, const TVector3f& B)
{
  return std::fabs(Vec3SignedAngleDeg(A, B));
}

// The length counts Y as well as X and Z, so two nodes at different heights are farther apart here
// than on the flat map.
Single GtDistance(const TVector3f& A, const TVector3f& B)
{
  return Length(A - B);
}

// AV turned about the vertical axis by ARadians.
TVector3f GtTurn(const TVector3f& AV, Double ARadians)
{
  TVector3f Out;
  Vec3RotateAroundY(AV, Out, Single(ARadians));
  return Out;
}

// The link is one way: only AFrom learns of ATo. The name and the pointer are pushed together so
// that the two lists grow in step.
void GtAddNeighbour(TXTrackNode* AFrom, TXTrackNode* ATo)
{
  AFrom->NeighbourNodes.push_back(ATo->Name);
  AFrom->Neighbours.push_back(ATo);
}

// Both ends are cleared because the link may be held by either one.
void GtUnlink(TXTrackNode* A, TXTrackNode* B)
{
  A->RemoveNeighbour(B);
  B->RemoveNeighbour(A);
}

// Either end may hold the link alone, so both lists are searched.
bool GtLinked(const TXTrackNode* A, const TXTrackNode* B)
{
  return std::find(A->Neighbours.begin(), A->Neighbours.end(), B) != A->Neighbours.end() ||
         std::find(B->Neighbours.begin(), B->Neighbours.end(), A) != B->Neighbours.end();
}

} // namespace

// ---- towns

bool TXGlobalMapGenerator::PlaceTown(TXTown* ATown, TXTown* AParent, TXPlayer* APlayer, bool ACheckFit)
{
  // A child town is refused when it would stand in the way of a road leaving its parent: with a
  // limit of 30 degrees and a road at bearing 0, a village at bearing 20 returns false. This comes
  // before the random draws below, so such a refusal leaves RandKey untouched.
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  if (AParent && TownTrackNodes && Sets)
    if (const TXDecalSet* Village = Sets->DecalSetList()->FindByName(VillageRoadName))
      for (Integer K = 0; K < TownTrackNodes->Count(); ++K) {
        const TXTrackNode* Node = TownTrackNodes->GetNode(K);
        // The parent's node is recognised by its place, not its name. The negated test also skips
        // a node whose distance is not a number.
        if (!(GtDistance(Node->Position, AParent->Position) < 1e-6f))
          continue;
        for (Integer L = 0; L < Node->NeighbourCount(); ++L)
          if (const TXTrackNode* Linked = Node->GetNeighbour(L);
              Linked && GtUnsignedAngle(ATown->Position - Node->Position, Linked->Position - Node->Position) < Village->MaxConnectAngle)
            return false;
        break;
      }
  const TXTownType* Type = ATown->TownTypeRef;
  if (!Type || Type->GlobalPatterns.Count() == 0)
    return false;
  // The pattern is drawn first and the quarter turn after it, both from the shared RandKey;
  // swapping or dropping a draw would change everything generated later from the same key.
  const TXGlobalPattern* Entry = Type->GlobalPatterns.GetItem(RandomIndex(Type->GlobalPatterns.Count()));
  TXPattern* Pattern = Entry ? Entry->PatternRef : nullptr;
  if (!Pattern)
    return false;
  const String DecalName = Entry->DecalRef ? Entry->Decal : String();

  // The centre snaps to the middle of its cell: X 12.8 becomes 12.5, and -3.2 becomes -3.5. An odd
  // side then shifts it by 0.49, not 0.5, so that it stays in the same cell after any quarter
  // turn: 12.01 or 12.99 still floors to 12.
  TVector3f P{std::floor(ATown->Position.X) + 0.5f, ATown->Position.Y, std::floor(ATown->Position.Z) + 0.5f};
  const TVector3f Odd{Pattern->Width % 2 != 0 ? -0.49f : 0.0f, 0, Pattern->Height % 2 != 0 ? -0.49f : 0.0f};
  // R is a whole number of quarter turns in radians. Should the draw reach 4, R is a full turn,
  // which gives the same heading as 0.
  const Double R = RandomInt(4) * std::numbers::pi / 2;
  P = P + GtTurn(Odd, -R);
  ATown->Position = P;
  // Objects from this index on are taken to be the ones the stamp below adds, so the count must be
  // read before stamping.
  const Integer Before = APlayer ? APlayer->GetGameObjectCount() : 0;
  bool Placed = true;
  // Only a child placed with ACheckFit can be turned down here. Countries' towns and their custom
  // villages and castles are stamped whatever stands there, and their cells are then marked as
  // occupied.
  if (AParent && ACheckFit) {
    Placed = PlacePatternIfFits(APlayer, Pattern, DecalName, P.X, P.Z, Single(R));
  } else {
    StampPattern(APlayer, Pattern, DecalName, P.X, P.Z, Single(R));
    OccupyPatternCells(Integer(std::floor(P.X)) + MapWidth / 2, Integer(std::floor(P.Z)) + MapHeight / 2, Pattern, Single(R));
  }
  // Searching back from the newest object, the town takes the custom name of the last playable one
  // that its pattern brought in.
  if (APlayer)
    for (Integer K = APlayer->GetGameObjectCount() - 1; K >= Before; --K)
      if (const TXGameObject* Object = APlayer->GetGameObject(K); Object && Object->GetPlayableObject()) {
        ATown->CustomName = Object->GetCustomName();
        break;
      }
  if (!Placed)
    return false;

  // The site: level with its centre inside the footprint and one cell round it, then smoothed.
  const Integer CX = Integer(std::floor(Single(MapWidth / 2) + P.X)), CZ = Integer(std::floor(Single(MapHeight / 2) + P.Z));
  // The height is read at the nearest grid point, while CX and CZ use the floor to name the cell
  // the footprint turns about. A centre off the grid gives height 0.
  const Integer HX = Integer(std::nearbyint(Single(MapWidth / 2) + P.X)), HZ = Integer(std::nearbyint(Single(MapHeight / 2) + P.Z));
  const Single H0 = HX >= 0 && HX <= MapWidth && HZ >= 0 && HZ <= MapHeight ? Heights(HX, HZ) : 0;
  // Turning by a full circle less R is the same as turning by -R, the direction already used for
  // the odd-side shift, so the levelled ground lines up with the stamped pattern.
  const Double Back = 2 * std::numbers::pi - R;
  // Half extents round down: a width of 7 gives offsets -3 to 3, and so does a width of 8.
  const Integer HA = (Pattern->Width - 1) / 2, HB = (Pattern->Height - 1) / 2;
  // The sine and cosine of a quarter turn are not exact in floating point, so the turned offsets
  // are rounded back to whole cells; plain truncation could land one cell short.
  const auto Turned = [&](Integer A, Integer B) {
    const TVector3f T = GtTurn({Single(A), 0, Single(B)}, Back);
    return std::pair<Integer, Integer>{CX + Integer(std::nearbyint(T.X)), CZ + Integer(std::nearbyint(T.Z))};
  };
  // The outermost grid points are left alone, because smoothing reads the neighbour on all four
  // sides. For a width of 512 the indices run from 1 to 511.
  const auto Inner = [&](Integer I, Integer J) { return I >= 1 && I <= MapWidth - 1 && J >= 1 && J <= MapHeight - 1; };
  for (Integer A = -HA; A <= HA; ++A)
    for (Integer B = -HB; B <= HB; ++B) {
      const auto [I, J] = Turned(A, B);
      if (!Inner(I, J))
        continue;
      // The flag survives only if the mask bytes of the point and its eight neighbours are all
      // non-zero; a single zero byte among the nine is enough to level the point to H0.
      bool Outside = true;
      for (Integer DA = -1; DA <= 1 && Outside; ++DA)
        for (Integer DB = -1; DB <= 1 && Outside; ++DB)
          Outside = Pattern->GetMaskByte(B + DB + HB, A + DA + HA) != 0;
      if (!Outside)
        Heights(I, J) = H0;
    }
  const Single Size = Type->Size;
  // Larger towns get more passes and a wider square: with TownSmoothPasses 0.5 and Size 12 there
  // are 6. The radius is capped at the longer map side, which bounds the loops whatever the
  // settings hold.
  const Integer Passes = Integer(std::nearbyint(TownSmoothPasses * Size));
  const Integer Radius = std::min(Integer(std::nearbyint(Size * TownSmoothRadiusFactor)), std::max(MapWidth, MapHeight));
  const Single F = TownSmoothFactor;
  for (Integer Pass = 0; Pass < Passes; ++Pass)
    for (Integer A = -Radius; A <= Radius; ++A)
      for (Integer B = -Radius; B <= Radius; ++B) {
        const auto [I, J] = Turned(A, B);
        // The grid is changed in place, so later points of a pass already see the new heights of
        // earlier ones and the loop order affects the result. With F 0.5, a height of 10 among
        // neighbours 2, 2, 4 and 4 becomes 5 + 1.5 = 6.5.
        if (Inner(I, J))
          Heights(I, J) = (1 - F) * Heights(I, J) + F * (Heights(I + 1, J) + Heights(I - 1, J) + Heights(I, J + 1) + Heights(I, J - 1)) / 4;
      }
  return true;
}

// The flag silences the message after the first refusal, while the answer stays true for as long
// as AllTowns is at the limit.
bool TXGlobalMapGenerator::TownsFull()
{
  if (AllTowns.Count() < cMaxTowns)
    return false;
  if (!FTownLimitLogged)
    DebugLog(Format("Global map: the limit of %d towns is reached; no more towns are placed", cMaxTowns));
  FTownLimitLogged = true;
  return true;
}

// MadeTowns keeps the new town; the caller still has to add it to AllTowns. A country's town has
// no Root, so its direct child takes the parent itself as Root, and a grandchild copies that same
// Root. WriteTownsFile relies on this to gather all descendants under one town.
TXTown* TXGlobalMapGenerator::MakeTown(TXTownType* AType, TXTown* AParent)
{
  TXTown* Town = MadeTowns.AddOfType(AType);
  Town->Parent = AParent;
  Town->Root = AParent ? (AParent->Root ? AParent->Root : AParent) : nullptr;
  Town->PlayerName = AParent ? AParent->PlayerName : String();
  return Town;
}

void TXGlobalMapGenerator::AddTowns()
{
  DebugTimeLog("Adding towns...");
  TXPlayers* Players = FSite ? FSite->Players() : nullptr;
  for (const auto& Country : Fractions) {
    TXPlayer* Player = Players ? Players->FindPlayerByName(Country->PlayerName) : nullptr;
    // The countdown fixes both the order of the random draws and the order of AllTowns, so
    // reversing it would give another map for the same key.
    for (Integer K = Country->Towns.Count() - 1; K >= 0; --K) {
      TXTown* Town = Country->Towns.GetItem(K);
      if (!Town->TownTypeRef || !Player || TownsFull())
        continue;
      // These entries belong to the settings and outlive a run, so the name and the done flag left
      // by an earlier run are reset before placing.
      Town->PlayerName = Country->PlayerName;
      Town->CustomName.clear();
      Town->ChildrenDone = false;
      // The result is not used: the town enters AllTowns even if no pattern was stamped, and so
      // still keeps generated children at a distance.
      PlaceTown(Town, nullptr, Player, false);
      AllTowns.Add(Town);
      for (TXTownList* Children : {&Town->CustomVillages, &Town->CustomCastles})
        for (TXTown* Child : *Children) {
          if (TownsFull())
            break;
          Child->CustomName.clear();
          PlaceTown(Child, Town, Player, false);
          // The settings' entry is placed first and copied afterwards, so that the copy receives
          // the snapped position and the custom name found by PlaceTown.
          TXTown* Made = MakeTown(Child->TownTypeRef, Town);
          Made->TownType = Child->TownType;
          Made->Name = Child->Name;
          Made->AddRoad = Child->AddRoad;
          Made->Position = Child->Position;
          Made->CustomName = Child->CustomName;
          // A custom child counts as done and so grows no children of its own. Its parent is
          // marked too: custom villages or castles replace those the type's rules would have made.
          Made->ChildrenDone = true;
          AllTowns.Add(Made);
          Town->ChildrenDone = true;
        }
    }
  }
}

// Children are appended to AllTowns while it is walked backwards, so a pass does not meet the ones
// it has just made; the outer loop comes back for them, and villages can thus have children in
// turn. It ends because visited towns are marked done and TownsFull limits the growth.
void TXGlobalMapGenerator::AddChildTowns()
{
  TXPlayers* Players = FSite ? FSite->Players() : nullptr;
  const auto Pending = [&] {
    for (const TXTown* Town : AllTowns)
      if (!Town->ChildrenDone)
        return true;
    return false;
  };
  String LastName;
  TXPlayer* Player = nullptr;
  bool Looked = false;
  while (Pending()) {
    for (Integer K = AllTowns.Count() - 1; K >= 0; --K) {
      TXTown* Town = AllTowns.GetItem(K);
      if (Town->ChildrenDone)
        continue;
      // The player is looked up again only when the name changes. Looked forces the first lookup
      // even if that town's name equals the initial LastName.
      if (!Looked || Town->PlayerName != LastName) {
        Player = Players ? Players->FindPlayerByName(Town->PlayerName) : nullptr;
        LastName = Town->PlayerName;
        Looked = true;
      }
      const TXTownType* Type = Town->TownTypeRef;
      if (Player && Type)
        for (const auto& Rule : Type->Childs) {
          TXTownType* ChildType = Rule->TownTypeRef;
          if (!ChildType)
            continue;
          // With MinCount 2 and MaxCount 5, a draw of 0.4 gives 1.2, rounded to 1, so N is 3.
          // Because of the rounding, the two end counts come up about half as often as those
          // between.
          const Integer N = Integer(std::nearbyint(RandomFloat() * Single(Rule->MaxCount - Rule->MinCount))) + Rule->MinCount;
          for (Integer C = 0; C < N && !TownsFull(); ++C)
            for (Integer Attempt = 0; Attempt <= TownFailCount; ++Attempt) {
              // The distance runs from the parent's Size to its ChildRadius: with 10 and 30, a
              // draw of 0.25 gives 15.
              const Single D = Type->Size + RandomFloat() * (Type->ChildRadius - Type->Size);
              const Double Angle = RandomFloat() * 2 * std::numbers::pi;
              const TVector3f P = Town->Position + GtTurn({D, 0, 0}, Angle);
              bool Crowded = false;
              for (const TXTown* Other : AllTowns)
                if (Other->TownTypeRef) {
                  // Towns are treated as circles and compared by squares, which saves the root:
                  // sizes 10 and 4 need 14, so a gap of 12 is crowded, as 196 > 144. The parent is
                  // in AllTowns too, so a distance drawn close to its own Size fails here.
                  const Single Least = Other->TownTypeRef->Size + ChildType->Size;
                  const TVector3f Gap = P - Other->Position;
                  Crowded = Crowded || Least * Least > Dot(Gap, Gap);
                }
              if (Crowded)
                continue;
              TXTown* Child = MakeTown(ChildType, Town);
              Child->Position = P;
              Town->Children.Add(Child);
              AllTowns.Add(Child);
              if (PlaceTown(Child, Town, Player, true))
                break;
              // The child leaves the two borrowing lists before MadeTowns, which owns it, lets it
              // go; the other order would leave them holding a dead pointer.
              Town->Children.Remove(Child);
              AllTowns.Remove(Child);
              MadeTowns.Remove(Child);
            }
        }
      // The mark is set even when the player or type is missing; otherwise Pending would stay true
      // and the loop would not end.
      Town->ChildrenDone = true;
    }
  }
}

// ---- roads

void TXGlobalMapGenerator::AddRoads()
{
  Roads.clear();
  if (!TownTrackNodes)
    return;
  // The order matters. Nodes and their links come first, then the main roads, which drop links
  // that cannot be laid; only then are links resolved, because the additional roads measure
  // detours along what remains. Cells are marked last, when all the decals lie in place.
  AddTownTrackNodes();
  GenerateMainRoads();
  TownTrackNodes->ResolveNeighbourLinks();
  GenerateAdditionalRoads();
  OccupyRoadCells();
}

void TXGlobalMapGenerator::AddTownTrackNodes()
{
  for (const auto& Country : Fractions)
    for (Integer K = Country->Towns.Count() - 1; K >= 0; --K) {
      const TXTown* Town = Country->Towns.GetItem(K);
      // Only countries' own towns become nodes, and only those whose type asks for a road;
      // villages and castles are joined by AddVillageRoads instead.
      if (!Town->TownTypeRef || !Town->TownTypeRef->MakeRoad)
        continue;
      TXTrackNode* Node = TownTrackNodes->NewNode();
      Node->Name = Town->Name;
      Node->SetPosition(Town->Position);
    }
  ConnectTownNodes();
}

// Grows a minimum spanning tree: the closest pair starts it, then the outside node nearest to the
// tree joins at its nearest member. For towns at 0, 3, 10 and 14 on a line, 0-3 starts, 10 joins
// 3, and 14 joins 10.
void TXGlobalMapGenerator::ConnectTownNodes()
{
  const Integer N = TownTrackNodes->Count();
  if (N < 2)
    return;
  const auto Node = [&](Integer K) { return TownTrackNodes->GetNode(K); };
  const auto Distance = [&](Integer A, Integer B) { return GtDistance(Node(A)->Position, Node(B)->Position); };
  Integer First = 0, Second = 1;
  Single Least = Distance(0, 1);
  for (Integer A = 0; A < N; ++A)
    for (Integer B = A + 1; B < N; ++B)
      if (const Single D = Distance(A, B); D < Least) {
        Least = D;
        First = A;
        Second = B;
      }
  ConnectedIndices = {First, Second};
  UnconnectedIndices.clear();
  for (Integer K = 0; K < N; ++K)
    if (K != First && K != Second)
      UnconnectedIndices.push_back(K);
  // A pair parted by too much water still counts as connected but gets no link, so the road net
  // may fall into separate parts. The link is stored on one node only, which lets
  // GenerateMainRoads meet the pair once.
  if (!RoadCrossesWater(First, Second))
    GtAddNeighbour(Node(Second), Node(First));

  // Why each unconnected node keeps its nearest connected one: the least pair over the connected
  // nodes (in their order, the first of equals) is then found without scanning every pair again.
  struct TNearest
  {
    Single Distance;
    size_t Position;                           // in ConnectedIndices
  };
  std::vector<TNearest> Nearest(size_t(N), {3.4e38f, 0});
  // The strict comparison keeps the earlier connected node when distances are equal. Positions
  // stay valid because ConnectedIndices is only appended to during the growth.
  const auto Offer = [&](size_t APosition) {
    for (const Integer F : UnconnectedIndices)
      if (const Single D = Distance(ConnectedIndices[APosition], F); D < Nearest[size_t(F)].Distance)
        Nearest[size_t(F)] = {D, APosition};
  };
  Offer(0);
  Offer(1);
  while (!UnconnectedIndices.empty()) {
    size_t Best = 0;
    for (size_t K = 1; K < UnconnectedIndices.size(); ++K) {
      const TNearest& A = Nearest[size_t(UnconnectedIndices[K])];
      const TNearest& B = Nearest[size_t(UnconnectedIndices[Best])];
      if (A.Distance < B.Distance || (A.Distance == B.Distance && A.Position < B.Position))
        Best = K;
    }
    const Integer F = UnconnectedIndices[Best];
    const Integer E = ConnectedIndices[Nearest[size_t(F)].Position];
    UnconnectedIndices.erase(UnconnectedIndices.begin() + std::ptrdiff_t(Best));
    ConnectedIndices.push_back(F);
    if (!RoadCrossesWater(E, F))
      GtAddNeighbour(Node(F), Node(E));
    // Only the node that has just joined can shorten a distance, so offering it alone keeps
    // Nearest correct.
    Offer(ConnectedIndices.size() - 1);
  }
}

// Walks the line in steps and measures the share of samples that fall on DepthMask. Narrow water
// does not count as crossing: 4 wet samples of 20 make 0.2, which passes a RoadWaterFactor of
// 0.25, and LayRoad can then bridge it.
bool TXGlobalMapGenerator::RoadCrossesWater(Integer AA, Integer AB) const
{
  const TVector3f A = TownTrackNodes->GetNode(AA)->Position, B = TownTrackNodes->GetNode(AB)->Position;
  const TVector3f Dir = Normal(B - A);
  const Single SX = Dir.X >= 0 ? 1 : -1, SZ = Dir.Z >= 0 ? 1 : -1;
  const Single Total = Length(B - A);
  TVector3f D = A, S = A;
  Integer Samples = 0, Water = 0;
  // Why bounded: every step moves on by at least the sample offset.
  const Integer Most = Integer(Total / 0.05f) + 16;
  while (Total > Length(D - A) && Samples < Most) {
    // A step goes half a cell along the steeper axis plus 0.05. Heading along X from 12.5, D is 13
    // and the sample is taken at 13.05. A start on a whole coordinate is first nudged by 0.05 in
    // the direction of travel.
    TVector3f P = S;
    if (std::fabs(P.X - std::nearbyint(P.X)) < 1e-6f)
      P.X += 0.05f * SX;
    if (std::fabs(P.Z - std::nearbyint(P.Z)) < 1e-6f)
      P.Z += 0.05f * SZ;
    Single T = 3.4e38f;
    // An axis without movement is skipped to avoid dividing by zero. If neither X nor Z moves, T
    // keeps its start value and the walk stops.
    if (Dir.Z != 0)
      T = std::min(T, (P.Z + SZ / 2 - A.Z) / Dir.Z);
    if (Dir.X != 0)
      T = std::min(T, (P.X + SX / 2 - A.X) / Dir.X);
    if (T == 3.4e38f)
      break;
    D = A + Dir * T;
    S = D + Dir * 0.05f;
    ++Samples;
    const Integer I = Integer(std::floor(S.X)) + MapWidth / 2, J = Integer(std::floor(S.Z)) + MapHeight / 2;
    // Samples outside the grid count as dry, yet still enter the total.
    if (I >= 0 && I <= MapWidth && J >= 0 && J <= MapHeight && DepthMask(I, J))
      ++Water;
  }
  return Samples > 0 && Single(Water) / Single(Samples) > RoadWaterFactor;
}

// The arguments are the first entries to remove, and everything after them goes too. Deleting from
// the end keeps the remaining indices valid.
void TXGlobalMapGenerator::UndoRoadAttempt(Integer AFirstBridge, Integer AFirstDecal)
{
  for (Integer K = BridgeInfoList.Count() - 1; K >= std::max(AFirstBridge, 0); --K)
    BridgeInfoList.Delete(K);
  TXDecalManager* Decals = FSite ? FSite->DecalManager() : nullptr;
  if (Decals)
    for (Integer K = Decals->GetCount() - 1; K >= std::max(AFirstDecal, 0); --K)
      Decals->DeleteDecalAt(K);
}

bool TXGlobalMapGenerator::LayRoad(TXTrackNode* A, TXTrackNode* B)
{
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  const TXDecalSet* Set = Sets ? Sets->DecalSetList()->FindByName(TownRoadName) : nullptr;
  if (!Set)
    return false;
  // These marks are the last entries that existed before this road; all undo calls below and the
  // final length count from them.
  LastBridgeIndex = BridgeInfoList.Count() - 1;
  LastDecalIndex = DecalCount() - 1;
  const auto Lay = [&](const TVector3f& AFrom, const TVector3f& ATo, const TVector3f& AHeading) {
    TAffineVectorList Points;
    Points.Add(AFrom);
    Points.Add(ATo);
    return Sets->PutRoadDecals(TownRoadName, Points, nullptr, nullptr, AHeading, false, true, StraightRoadDistance);
  };
  // Half the scaled length of the road's end piece, by which the half roads are pulled in under
  // the bridge; 0 when the set has no usable end piece.
  const Single EndLength = Set->EndDecalInfo.Usable() ? Set->EndDecalInfo.Decal()->Height() * Set->Scale / 2 : 0;
  TXRiverDecalSet* River = RiverSet();
  bool Done = false;
  for (Integer Attempt = 0; Attempt <= RoadFailCount && !Done; ++Attempt) {
    const bool Passed = Lay(A->Position, B->Position, {0, 0, 0});
    if (Passed && !Sets->BridgeAdded) {
      Done = true;
      break;
    }
    if (Passed) {
      // The trial decals go, but the first bridge found stays: with 3 bridges before,
      // LastBridgeIndex is 2, so deletion starts at 4 and index 3 survives to be read next.
      UndoRoadAttempt(LastBridgeIndex + 2, LastDecalIndex + 1);
      const TXBridgeInfo* Bridge = BridgeInfoList.GetItem(BridgeInfoList.Count() - 1);
      const TXRiverDecalSubset* Subset = River && Bridge ? River->GetSubset(Bridge->SubsetIndex) : nullptr;
      const TXBridgePatternFreq* Pattern = Subset ? Subset->Bridges.GetItem(Bridge->BridgeIndex) : nullptr;
      // Why a bridge without its pattern fails the attempt: the half roads need the bridge's length.
      if (Pattern) {
        TVector3f V = Bridge->Direction;
        // Y is dropped because a bridge's Position.Y holds a river colour, not a height, as
        // AddBridges shows. V is then flipped if needed to point towards A.
        const TVector3f At{Bridge->Position.X, 0, Bridge->Position.Z};
        if (Dot(V, A->Position - At) < 0)
          V = -V;
        // With a pattern Size of 12 and an EndLength of 2, each half road starts 4 from the
        // bridge's centre, one towards A and the other towards B.
        const Single E = Pattern->Size / 2 - EndLength;
        const bool Near = Lay(At + V * E, A->Position, V);
        const bool Far = Lay(At - V * E, B->Position, -V);
        Done = Near && Far;
      }
    }
    // After a failure the kept bridge is removed as well, hence + 1 here and not + 2, so the next
    // attempt starts from the same state.
    if (!Done)
      UndoRoadAttempt(LastBridgeIndex + 1, LastDecalIndex + 1);
  }
  if (Done) {
    Single Length = 0;
    if (const TXDecalManager* Decals = FSite->DecalManager())
      for (Integer K = LastDecalIndex + 1; K < Decals->GetCount(); ++K)
        Length += Decals->GetDecal(K)->ScaleFactor().X * Decals->GetDecal(K)->Height();
    Roads.push_back({A->Name, B->Name, Length, BridgeInfoList.Count() - 1 - LastBridgeIndex});
  }
  return Done;
}

void TXGlobalMapGenerator::GenerateMainRoads()
{
  DebugTimeLog("Generating main roads...");
  // Without the road set there are no roads to lay: the town links stay as they were made.
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  if (!Sets || !Sets->DecalSetList()->FindByName(TownRoadName))
    return;
  for (Integer K = TownTrackNodes->Count() - 1; K >= 0; --K) {
    TXTrackNode* A = TownTrackNodes->GetNode(K);
    // Counting down matters, since GtUnlink removes entries from the list being walked. A pair
    // whose road fails loses its link, so later path searches do not count on it.
    for (Integer L = A->NeighbourCount() - 1; L >= 0; --L) {
      TXTrackNode* B = A->GetNeighbour(L);
      if (B && !LayRoad(A, B))
        GtUnlink(A, B);
    }
  }
}

void TXGlobalMapGenerator::GenerateAdditionalRoads()
{
  DebugTimeLog("Generating additional roads...");
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  const TXDecalSet* Set = Sets ? Sets->DecalSetList()->FindByName(TownRoadName) : nullptr;
  if (!Set)
    return;
  TXTrackNodeList& Nodes = *TownTrackNodes;
  // Tells whether a new road would leave AAt within MaxConnectAngle of a link it already has; the
  // caller asks this at both ends.
  const auto TooSharp = [&](const TXTrackNode* AAt, const TXTrackNode* ATo) {
    for (Integer L = 0; L < AAt->NeighbourCount(); ++L)
      if (const TXTrackNode* N = AAt->GetNeighbour(L);
          N && GtUnsignedAngle(N->Position - AAt->Position, ATo->Position - AAt->Position) < Set->MaxConnectAngle)
        return true;
    return false;
  };
  // Links touching A or B are left out because they share an end with the new road and would
  // always appear to meet it.
  const auto Crosses = [&](const TXTrackNode* A, const TXTrackNode* B) {
    for (Integer K = 0; K < Nodes.Count(); ++K) {
      const TXTrackNode* From = Nodes.GetNode(K);
      if (From == A || From == B)
        continue;
      for (Integer L = 0; L < From->NeighbourCount(); ++L) {
        const TXTrackNode* To = From->GetNeighbour(L);
        Single X = 0, Z = 0;
        if (To && To != A && To != B &&
            SegmentIntersect2D(X, Z, A->Position.X, A->Position.Z, B->Position.X, B->Position.Z, From->Position.X, From->Position.Z,
                               To->Position.X, To->Position.Z))
          return true;
      }
    }
    return false;
  };
  // Why the tests run cheapest first: none draws a random number, so their order leaves the result.
  for (Integer I = 0; I < Nodes.Count(); ++I)
    for (Integer J = I + 1; J < Nodes.Count(); ++J) {
      TXTrackNode* A = Nodes.GetNode(I);
      TXTrackNode* B = Nodes.GetNode(J);
      if (GtLinked(A, B) || TooSharp(A, B) || TooSharp(B, A))
        continue;
      if (Nodes.FindPathByIndex(I, J, true)) {
        const TAffineVectorList& Route = *Nodes.TrackPoints();
        Double Length = 0;
        for (Integer K = 1; K < Route.Count(); ++K)
          Length += GtDistance(Route[K], Route[K - 1]);
        // The road is worth laying only if the present route is longer than RoadFactor times the
        // straight line: for 100 apart and a factor of 1.5, a route of 140 is good enough, one of
        // 180 is not. Towns with no route skip this test.
        if (Double(GtDistance(A->Position, B->Position)) * RoadFactor >= Length)
          continue;
      }
      if (RoadCrossesWater(I, J) || Crosses(A, B))
        continue;
      if (LayRoad(A, B)) {
        // Both directions are entered here because the links have already been resolved. Later
        // pairs see the new road in their angle, detour and crossing tests, so the order of pairs
        // shapes the net.
        GtAddNeighbour(A, B);
        GtAddNeighbour(B, A);
      }
    }
}

void TXGlobalMapGenerator::OccupyRoadCells()
{
  const TXDecalManager* Decals = FSite ? FSite->DecalManager() : nullptr;
  if (!Decals)
    return;
  // Starts behind the rivers' last decal; with no river decals the index is -1 and the whole list
  // is covered.
  for (Integer K = Decals->GetCount() - 1; K >= RiverDecalLastInd + 1; --K) {
    TXDecal* Decal = Decals->GetDecal(K);
    const TVector3f U = XChain::DecalHeading(Decal);
    const Single Half = Decal->ScaleFactor().X * Decal->Height() / 2;
    const TVector3f P = Decal->Position()->GetAsAffineVector();
    const TVector3f A = P + U * Half, B = P - U * Half;
    // The cells of the box round the decal's centre line are marked: ends at (1.2, 3.4) and (4.7,
    // 3.6) give X 1 to 4 at Z 3, four cells. A slanting decal marks its whole box.
    for (Integer X = Integer(std::floor(std::min(A.X, B.X))); X <= Integer(std::floor(std::max(A.X, B.X))); ++X)
      for (Integer Z = Integer(std::floor(std::min(A.Z, B.Z))); Z <= Integer(std::floor(std::max(A.Z, B.Z))); ++Z) {
        const Integer I = X + MapWidth / 2, J = Z + MapHeight / 2;
        if (I >= 0 && I < MapWidth && J >= 0 && J < MapHeight)
          OccupiedMask(I, J) = 1;
      }
  }
}

void TXGlobalMapGenerator::AddVillageRoads()
{
  DebugTimeLog("Adding village roads...");
  VillageRoads = 0;
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  const TXDecalSet* Set = Sets ? Sets->DecalSetList()->FindByName(VillageRoadName) : nullptr;
  if (!Set)
    return;
  std::vector<TXTown*> Remaining;
  for (TXTown* Town : AllTowns)
    if (Town->Parent && Town->AddRoad)
      Remaining.push_back(Town);
  const Single Most = Set->MaxConnectAngle;
  while (!Remaining.empty()) {
    const TXTown* Parent = Remaining.front()->Parent;
    std::vector<TXTown*> Group;
    // The predicate also collects: all children of this parent move from Remaining to Group in one
    // sweep. The first entry always matches, so the outer loop shrinks and ends.
    std::erase_if(Remaining, [&](TXTown* T) { return T->Parent == Parent ? (Group.push_back(T), true) : false; });
    const TVector3f P = Parent->Position;
    const auto From = [&](const TXTown* T) { return T->Position - P; };
    // Sorts the group by bearing round the parent, so that neighbours in the list are neighbours
    // on the ground and the list can be read as a ring.
    for (size_t I = 0; I < Group.size(); ++I)
      for (size_t J = I + 1; J < Group.size(); ++J)
        if (Vec3SignedAngleDeg(From(Group[J]), {1, 0, 0}) < Vec3SignedAngleDeg(From(Group[I]), {1, 0, 0}))
          std::swap(Group[I], Group[J]);
    while (!Group.empty()) {
      const size_t C = Group.size();
      size_t K = 0;
      // A chain starts just after a gap wider than the limit; a ring without such a gap starts at
      // 0. With bearings 0, 20, 100 and 120 and a limit of 30, the first chain takes 0 and 20, the
      // next round 100 and 120.
      for (size_t I = 0; I < C; ++I)
        if (GtUnsignedAngle(From(Group[I]), From(Group[(I + C - 1) % C])) > Most) {
          K = I;
          break;
        }
      std::vector<size_t> Taken{K};
      for (size_t L = K; Taken.size() < C && GtUnsignedAngle(From(Group[L]), From(Group[(L + 1) % C])) < Most; L = (L + 1) % C)
        Taken.push_back((L + 1) % C);
      std::vector<TVector3f> Chain;
      for (const size_t T : Taken)
        Chain.push_back(Group[T]->Position);
      // Positions were copied above, so the entries can go now; erasing from the highest index
      // down keeps the lower ones valid.
      std::sort(Taken.begin(), Taken.end());
      for (auto T = Taken.rbegin(); T != Taken.rend(); ++T)
        Group.erase(Group.begin() + std::ptrdiff_t(*T));
      if (Chain.size() > 1) {
        const size_t Z = Chain.size() - 1;
        // The angles show how sharply the road would bend towards the parent at either end. The
        // end with the smaller bend must come last, since the parent's position is appended after
        // it: 20 at the front and 70 at the back reverses the chain.
        const Single A0 = GtUnsignedAngle(Chain[0] - Chain[1], P - Chain[0]);
        const Single A1 = GtUnsignedAngle(Chain[Z] - Chain[Z - 1], P - Chain[Z]);
        if (A0 < A1)
          std::reverse(Chain.begin(), Chain.end());
      }
      TAffineVectorList Points;
      for (const TVector3f& Each : Chain)
        Points.Add(Each);
      Points.Add(P);
      Sets->PutRoadDecals(VillageRoadName, Points, nullptr, nullptr, {0, 0, 0}, false, false, 0);
      ++VillageRoads;
    }
  }
}

// ---- bridges

void TXGlobalMapGenerator::AddBridges()
{
  BridgeCount = 0;
  TXRiverDecalSet* River = RiverSet();
  if (!River || !FSite)
    return;
  for (const auto& Bridge : BridgeInfoList) {
    // Position.Y carries the colour that identifies the river subset, rounded back to a whole
    // number. A bridge whose subset, entry or pattern is not found is passed over and not counted.
    const TXRiverDecalSubset* Subset = River->FindSubsetByColor(Integer(std::nearbyint(Bridge->Position.Y)));
    const TXBridgePatternFreq* Entry = Subset ? Subset->Bridges.GetItem(Bridge->BridgeIndex) : nullptr;
    TXPattern* Pattern = Entry ? FSite->FindPattern(Entry->Pattern) : nullptr;
    if (!Pattern)
      continue;
    const Single Angle = DegreesToRadians(Vec3SignedAngleDeg({1, 0, 0}, Bridge->Direction));
    StampPattern(BridgePlayer, Pattern, String(), Bridge->Position.X, Bridge->Position.Z, Angle);
    ++BridgeCount;
  }
}

void TXGlobalMapGenerator::ClearBridgeCollision()
{
  if (!BridgePlayer || !FSite)
    return;
  for (Integer K = BridgePlayer->GetGameObjectCount() - 1; K >= 0; --K) {
    TXGameObject* Object = BridgePlayer->GetGameObject(K);
    if (!Object)
      continue;
    TVector3f Local[8], C[8];
    Object->GetBoundingBoxCorners(Local);
    const TMatrix4f World = Object->GetWorldMatrix();
    for (Integer I = 0; I < 8; ++I)
      Vec3TransformPoint(Local[I], World, C[I]);
    // Corners 0, 1, 4 and 5 serve as the bridge's outline, stretched by one edge length beyond
    // both ends. An edge from 0 to 4 becomes -4 to 8, so the ground at the approaches is tagged
    // too.
    const TVector3f Edge = C[1] - C[0];
    const TVector3f Q1 = C[1] * 2 - C[0], Q2 = C[0] * 2 - C[1], Q3 = C[4] - Edge, Q4 = C[5] + Edge;
    const Single X0 = std::min({Q1.X, Q2.X, Q3.X, Q4.X}), X1 = std::max({Q1.X, Q2.X, Q3.X, Q4.X});
    const Single Z0 = std::min({Q1.Z, Q2.Z, Q3.Z, Q4.Z}), Z1 = std::max({Q1.Z, Q2.Z, Q3.Z, Q4.Z});
    // Why bounded by the map: a box larger than the world tags no more cells than it has.
    const Integer Side = 2 * std::max(MapWidth, MapHeight);
    // World cells are half a unit wide, hence the doubling: X 3.6 falls in column 7, which spans
    // 3.5 to 4.
    const Integer Col0 = std::max(Integer(std::floor(2 * X0)), -Side), Col1 = std::min(Integer(std::floor(2 * X1)), Side);
    const Integer Row0 = std::max(Integer(std::floor(2 * Z0)), -Side), Row1 = std::min(Integer(std::floor(2 * Z1)), Side);
    for (Integer Col = Col0; Col <= Col1; ++Col)
      for (Integer Row = Row0; Row <= Row1; ++Row) {
        bool Inside = false;
        // A cell counts as soon as one of its four corners lies within the stretched outline.
        for (Integer DC = 0; DC <= 1 && !Inside; ++DC)
          for (Integer DR = 0; DR <= 1 && !Inside; ++DR)
            Inside = PointInQuadXZ(Q1, Q2, Q3, Q4, Single(Col + DC) / 2, Single(Row + DR) / 2) > 0;
        // World zero lies in the middle of the tag grid, so the offsets turn row -MapHeight into
        // 0.
        if (Inside)
          FSite->SetWorldCellTag(MapHeight + Row, MapWidth + Col, 1);
      }
  }
}

// ---- the list of towns

void TXGlobalMapGenerator::CheckOutputFileName() const
{
  const String& Name = OutputDataFileName;
  if (Name.empty())
    return;
  bool Climbs = false;
  size_t Start = 0;
  // The loop runs one step past the end so that the last part of the name is tested as well. Only
  // a part that is exactly ".." counts: "a/.." is refused, "a..b" is not.
  for (size_t K = 0; K <= Name.size(); ++K)
    if (K == Name.size() || Name[K] == '\\' || Name[K] == '/') {
      Climbs = Climbs || Name.compare(Start, K - Start, "..") == 0;
      Start = K + 1;
    }
  String Native;
  if (IsAbsoluteName(Name) || Climbs || !TryResolvePath(Name, Native, paConfined))
    throw Exception("OutputDataFileName \"" + Name + "\" refused: the list of towns is written only to a relative name inside "
                    "the program folder");
}

void TXGlobalMapGenerator::SaveOutputData()
{
  if (OutputDataFileName.empty())
    return;
  const String Folder = ExtractFilePath(OutputDataFileName);
  // The folder is made first, since the file may be the first one in it. A failed write is only
  // logged, so the generated map stands.
  if (!Folder.empty())
    ForceDirectories(Folder, paConfined);
  if (!WriteTownsFile(OutputDataFileName))
    DebugLog(OutputDataFileName + ": the list of towns cannot be written");
}

bool TXGlobalMapGenerator::WriteTownsFile(const String& AFileName) const
{
  TQVRParserEx Document;
  TQVRParserStruct* List = Document.AddSection()->ForceKey("Towns");
  // Towns are matched by Root, not Parent, so grandchildren are listed under the country's town as
  // well. The kind is found by looking for the word within TownType, and the key is made even if
  // no town fits.
  const auto Children = [&](TQVRParserStruct* ANode, const TXTown* ARoot, const char* AKey, const char* AKind) {
    TQVRParserStruct* Kind = ANode->ForceKey(AKey);
    for (const TXTown* Town : AllTowns)
      if (Town->Root == ARoot && Town->TownType.find(AKind) != String::npos)
        Kind->ForceKey("*")->SetValue("CustomName", Town->CustomName);
  };
  for (const auto& Country : Fractions)
    for (const TXTown* Town : Country->Towns) {
      TQVRParserStruct* Node = List->ForceKey("*");
      Node->SetValue("Name", Town->Name);
      Node->SetValue("CustomName", Town->CustomName);
      Node->SetValue("PlayerName", Town->PlayerName);
      Children(Node, Town, "Castles", "Castle");
      Children(Node, Town, "Villages", "Village");
    }
  // The whole text is built in memory before the file is touched.
  return ReplaceFileContents(AFileName, Document.SaveToText());
}

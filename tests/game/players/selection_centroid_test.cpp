/*
 * Checks how a mixed selection of groups and single objects is averaged to a centroid, and how the
 * selection is sent to a target around it. The fixture presets target positions to (-7, -7, -7),
 * so a target left unwritten shows up in the comparison. A group counts once, with its central
 * position, and list entries of another type are skipped without being counted. The move takes two
 * averages, one over the groups and one over the objects, and writes target positions, not
 * positions.
 */
#include "game/players/selection_centroid.h"

#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "players_world.h"
#include "rtl/string_list.h"

namespace {

class TSelectionCentroidTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
  }
  TXGameObject* Unit(const TVector3f& AAt)
  {
    TXGameObject* G = FRed->CreateGameObject("Kingdom", "Pikeman", AAt);
    EXPECT_NE(G, nullptr);
    G->StateTargetPosition = {-7, -7, -7};
    return G;
  }
  // A group of members at the points (its central position their mean X and Z).
  TXGroup* Group(std::initializer_list<TVector3f> AMembers)
  {
    TXGroup* G = FRed->AddGroup();
    for (const TVector3f& At : AMembers)
      G->AddGameObject(Unit(At));
    G->SetStateTargetPosition(TVector3f{-7, -7, -7});
    return G;
  }

  TXPlayer* FRed = nullptr;
};

void ExpectVector(const TVector3f& AGot, const TVector3f& AWanted, const char* AWhat)
{
  EXPECT_NEAR(AGot.X, AWanted.X, 1e-5) << AWhat;
  EXPECT_NEAR(AGot.Y, AWanted.Y, 1e-5) << AWhat;
  EXPECT_NEAR(AGot.Z, AWanted.Z, 1e-5) << AWhat;
}

}  // namespace

TEST_F(TSelectionCentroidTest, TheCentroidDividesByTheGroupsAndObjectsCountedOnly)
{
  TXGroup* Pair = Group({{2, 0, 4}, {4, 0, 8}});                // central position (3, 0, 6)
  TXGroup* Empty = Group({});
  Empty->CentralPosition = {10, 0, -10};                        // kept: the group has no members
  TXGameObject* Lone = Unit({1, 2, 3});
  TStringList Foreign;
  struct TCase { const char* Name; std::vector<TPersistent*> List; TVector3f Centroid; };
  // A group weighs as much as a lone object: (3, 0, 6) and (1, 2, 3) average to (2, 1, 4.5).
  // Weighing by members would give x = (2 + 4 + 1) / 3 = 2.33.
  const TCase Cases[] = {
      {"empty list", {}, {0, 0, 0}},
      {"one object", {Lone}, {1, 2, 3}},
      {"group and object", {Pair, Lone}, {2, 1, 4.5f}},
      {"group without members", {Empty}, {10, 0, -10}},
      {"foreign entries", {&Foreign, Pair, &Foreign}, {3, 0, 6}},
      {"only foreign entries", {&Foreign}, {0, 0, 0}},
  };
  for (const TCase& C : Cases) {
    // Starting at 9 shows that the call overwrites the vector, also with zeros when nothing in the
    // list counts.
    TVector3f Got{9, 9, 9};
    MoveSelectionCentroid(&C.List, Got);
    ExpectVector(Got, C.Centroid, C.Name);
  }
  TVector3f Nil{9, 9, 9};
  MoveSelectionCentroid(nullptr, Nil);
  ExpectVector(Nil, {0, 0, 0}, "nil list");
}

TEST_F(TSelectionCentroidTest, GroupsAndObjectsAreCentredOnTheTargetApartAndKeepTheirOffsets)
{
  TXGroup* Pair = Group({{2, 0, 4}, {4, 0, 8}});
  TXGroup* Empty = Group({});
  Empty->CentralPosition = {7, 0, 2};
  TXGameObject* A = Unit({0, 0, 0});
  TXGameObject* B = Unit({3, 1, 0});
  TXGameObject* C = Unit({0, 2, 6});
  TStringList Foreign;
  const TVector3f Target{100, 5, -50};
  const std::vector<TPersistent*> List = {Pair, A, &Foreign, Empty, B, C};
  MoveSelectionCentroidTo(&List, Target);
  // The groups' centroid (5, 0, 4) and the objects' centroid (1, 1, 2) land on the target.
  ExpectVector(Pair->StateTargetPosition()->GetAsAffineVector(), {98, 5, -48}, "pair");
  // The preset (7, 0, 2) less the groups' centroid (5, 0, 4) is (2, 0, -2); added to the target it
  // gives (102, 5, -52).
  ExpectVector(Empty->StateTargetPosition()->GetAsAffineVector(), {102, 5, -52}, "group without members");
  // A lies (-1, -1, -2) from the objects' centroid. A centroid shared with the groups would give
  // it another offset.
  ExpectVector(A->StateTargetPosition, {99, 4, -52}, "A");
  ExpectVector(B->StateTargetPosition, {102, 5, -52}, "B");
  ExpectVector(C->StateTargetPosition, {99, 6, -46}, "C");
  // Positions stay where they were.
  ExpectVector(XObjectPosition(B), {3, 1, 0}, "B's position");

  // One object alone gets the target itself; an empty or nil list changes nothing.
  const std::vector<TPersistent*> One = {A};
  MoveSelectionCentroidTo(&One, {1, 2, 3});
  ExpectVector(A->StateTargetPosition, {1, 2, 3}, "one object");
  const std::vector<TPersistent*> None;
  MoveSelectionCentroidTo(&None, {0, 0, 0});
  MoveSelectionCentroidTo(nullptr, {0, 0, 0});
  ExpectVector(A->StateTargetPosition, {1, 2, 3}, "after the empty lists");
}

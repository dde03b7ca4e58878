// Track-node graphs: paths, routes, nearest nodes and cones, group routes, merging and link
// insertion, the map block and the river key point file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "game/objects/track_node_set.h"
#include "objects_fixture.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// The list keeps the node; the pointer is for the test to use and must not be deleted. All nodes
// lie at height 0.
TXTrackNode* TrackTestNode(TXTrackNodeList& AList, const char* AName, Single AX, Single AZ)
{
  TXTrackNode* N = AList.NewNode();
  N->Name = AName;
  N->SetPosition({AX, 0, AZ});
  return N;
}

// The square A(0,0), B(10,0), C(10,10), D(0,10) with the links A-B, B-C, A-D, D-C.
struct TSquare
{
  // The order of creation matters: A to D get the indexes 0 to 3, and equal costs are settled by
  // the lower index.
  TSquare()
  {
    A = TrackTestNode(List, "A", 0, 0);
    B = TrackTestNode(List, "B", 10, 0);
    C = TrackTestNode(List, "C", 10, 10);
    D = TrackTestNode(List, "D", 0, 10);
    List.LinkNodes(A, B);
    List.LinkNodes(B, C);
    List.LinkNodes(A, D);
    List.LinkNodes(D, C);
  }
  // The nodes belong to this list, so the four pointers below are good only while it keeps them.
  TXTrackNodeList List;
  TXTrackNode *A, *B, *C, *D;
};

// The track points of the list as "x,z x,z ...".
std::string TrackTestPoints(const TXTrackNodeList& AList)
{
  std::string Out;
  for (Integer I = 0; I < AList.TrackPoints()->Count(); ++I) {
    const TVector3f P = (*AList.TrackPoints())[I];
    // Rounds to whole numbers with halves away from zero, so 37.5 is printed as 38. The height is
    // left out.
    Out += (Out.empty() ? "" : " ") + std::to_string(std::lround(P.X)) + "," + std::to_string(std::lround(P.Z));
  }
  return Out;
}

std::string TrackTestBytes(const TXTrackNodeSet& ASet)
{
  TStringStream S;
  ASet.SaveToStream(&S);
  return S.DataString();
}

} // namespace

TEST(TXTrackNodeList, ShortestPathsFollowTheCostTheTieRulesAndTheDisabledNodes)
{
  struct TPathCase
  {
    const char* What;
    const char* From;
    const char* To;
    // Each letter is the name of one node to disable, so "BD" closes both ways from A to C.
    const char* Disabled;
    bool Found;
    const char* Points;
    Single Length;
  };
  const TPathCase Cases[] = {
    {"to itself: one point, the length untouched", "A", "A", "", true, "0,0", 99},
    {"equal costs: the lower-indexed node is expanded first", "A", "C", "", true, "0,0 10,0 10,10", 20},
    {"a disabled node is never passed through", "A", "C", "B", true, "0,0 0,10 10,10", 20},
    {"but it can be the goal", "A", "B", "B", true, "0,0 10,0", 10},
    {"no way round the disabled nodes", "A", "C", "BD", false, "", 0},
  };
  for (const TPathCase& P : Cases) {
    SCOPED_TRACE(P.What);
    TSquare S;
    for (const char* N = P.Disabled; *N; ++N)
      S.List.FindByName(std::string(1, *N))->Enabled = false;
    // A marker value: the path from A to itself must leave 99 in place, a found path must replace
    // it, and a failed search must set 0.
    S.List.PathLength = 99;
    EXPECT_EQ(S.List.FindPath(S.List.FindByName(P.From), S.List.FindByName(P.To), true), P.Found);
    EXPECT_EQ(TrackTestPoints(S.List), P.Points);
    EXPECT_EQ(S.List.PathLength, P.Length);
  }

  // The same cost through B (factor 1) and D (factor 2): B is expanded first, but the predecessor
  // with the larger factor stays.
  TXTrackNodeList Tie;
  TXTrackNode* A = TrackTestNode(Tie, "A", 0, 0);
  TXTrackNode* B = TrackTestNode(Tie, "B", 8, 6);
  TXTrackNode* C = TrackTestNode(Tie, "C", 0, 37.5f);
  TXTrackNode* D = TrackTestNode(Tie, "D", 0, 5);
  // An edge costs its length times the factor of the node it enters. A-B-C costs 10 x 1 + 32.5 x
  // 1, and A-D-C costs 5 x 2 + 32.5 x 1, so both come to 42.5.
  D->DistFactor = 2;
  Tie.LinkNodes(A, B);
  Tie.LinkNodes(A, D);
  Tie.LinkNodes(B, C);
  Tie.LinkNodes(D, C);
  ASSERT_TRUE(Tie.FindPath(A, C, true));
  EXPECT_EQ(TrackTestPoints(Tie), "0,0 0,5 0,38");
  EXPECT_EQ(Tie.PathLength, 42.5f);
  // Four nodes have the indexes 0 to 3; index 4 gives false rather than an exception.
  EXPECT_EQ(Tie.FindPathByIndex(0, 4, true), false) << "an index outside the list";
  // A path to itself leaves the working values of the search before.
  ASSERT_TRUE(Tie.FindPath(A, A, true));
  EXPECT_EQ(C->Previous, D);
  EXPECT_EQ(C->Cost, 42.5f);
  EXPECT_TRUE(C->Visited);

  // Through M the sum is 1 + 2^-25 in extended precision, which rounds to G's cost 1 as a single:
  // not equal, so G keeps S although M's factor is the larger.
  TXTrackNodeList Near;
  TXTrackNode* NS = TrackTestNode(Near, "S", 0, 0);
  TXTrackNode* NG = TrackTestNode(Near, "G", 1, 0);
  // M lies 2^-13 off the line from S to G. That lengthens the short edge M-G from 0.25 to about
  // 0.25 + 2^-25, while S-M still rounds to 0.75 as a single.
  TXTrackNode* NM = TrackTestNode(Near, "M", 0.75f, std::ldexp(1.0f, -13));
  // Puts S's factor below M's 1, so the tie rule would choose M if the two costs were taken as
  // equal.
  NS->DistFactor = 0.5f;
  Near.LinkNodes(NS, NG);
  Near.LinkNodes(NS, NM);
  Near.LinkNodes(NM, NG);
  const Extended ThroughM = Extended(Near.EdgeCost(NS, NM)) + Extended(Near.EdgeCost(NM, NG));
  // These two checks guard the numbers of the case: the sum must exceed 1 in the wide type and be
  // exactly 1 as a single, or the path below would prove nothing.
  ASSERT_GT(ThroughM, 1.0L);
  ASSERT_EQ(Single(ThroughM), 1.0f);
  ASSERT_TRUE(Near.FindPath(NS, NG, true));
  EXPECT_EQ(Near.TrackPoints()->Count(), 2);
  EXPECT_EQ(NG->Previous, NS);

  // Unreachable: false, PathLength 0, the track points kept; the working values an interrupted
  // search left behind do not reach the next search.
  TSquare S;
  TXTrackNode* Island = TrackTestNode(S.List, "E", 50, 50);
  // A point put in beforehand, to show that the failed search with false as its last argument does
  // not clear the list.
  S.List.TrackPoints()->Add(TVector3f{1, 2, 3});
  S.List.PathLength = 7;
  EXPECT_FALSE(S.List.FindPath(S.A, Island, false));
  EXPECT_EQ(S.List.PathLength, 0);
  EXPECT_EQ(S.List.TrackPoints()->Count(), 1);
  // Marks every node as visited at cost 0. A search that did not reset these values first would
  // find nothing left to expand.
  for (Integer I = 0; I < S.List.Count(); ++I) {
    S.List.GetNode(I)->Visited = true;
    S.List.GetNode(I)->Cost = 0;
  }
  EXPECT_TRUE(S.List.FindPath(S.A, S.C, true));
  EXPECT_EQ(S.List.PathLength, 20);
  EXPECT_TRUE(S.List.IsReachable(S.A, S.C));
  EXPECT_FALSE(S.List.IsReachable(S.A, Island));
}

TEST(TXTrackNodeList, OnAThousandNodeGridEveryPathCostsWhatAPlainSearchFinds)
{
  // 25 x 40 nodes a unit apart, linked to their four neighbours, factors 1..3, every seventh node
  // disabled; the costs checked against a plain search over all nodes in double precision.
  constexpr Integer Columns = 25, Rows = 40;
  TXTrackNodeList List;
  for (Integer I = 0; I < Columns * Rows; ++I) {
    // The index runs along the rows: node 57 lies at X = 7, Z = 2.
    TXTrackNode* N = TrackTestNode(List, "", Single(I % Columns), Single(I / Columns));
    // The remainder runs from 0 to 20, which gives factors from 1.0 to 3.0. Node 1 has 37 % 21 =
    // 16 and so the factor 2.6.
    N->DistFactor = 1 + Single((I * 37) % 21) / 10;
    N->Enabled = I % 7 != 3;
  }
  for (Integer I = 0; I < Columns * Rows; ++I) {
    // The last column has no right neighbour; without this test node 24 would be linked to node 25
    // at the start of the next row. Links work both ways, so right and down are enough for all
    // four neighbours.
    if (I % Columns + 1 < Columns)
      List.LinkNodes(List.GetNode(I), List.GetNode(I + 1));
    if (I + Columns < Columns * Rows)
      List.LinkNodes(List.GetNode(I), List.GetNode(I + Columns));
  }
  // Picks the cheapest open node by scanning them all, which is slow but simple enough to judge
  // the real search by. It returns the goal's cost, or -1 when no open node can be reached any
  // more.
  const auto Plain = [&](Integer AStart, Integer AGoal) {
    std::vector<Double> Cost(size_t(List.Count()), 1e300);
    std::vector<bool> Done(size_t(List.Count()), false);
    Cost[size_t(AStart)] = 0;
    for (;;) {
      Integer Best = -1;
      for (Integer I = 0; I < List.Count(); ++I)
        if (!Done[size_t(I)] && Cost[size_t(I)] < 1e300 && (Best < 0 || Cost[size_t(I)] < Cost[size_t(Best)]))
          Best = I;
      // Edge costs are not negative, so once the goal is the cheapest open node its cost is final.
      if (Best < 0 || Best == AGoal)
        return Best < 0 ? -1.0 : Cost[size_t(AGoal)];
      Done[size_t(Best)] = true;
      for (const TXTrackNode* N : List.GetNode(Best)->Neighbours) {
        const Integer J = List.IndexOfNode(N);
        // The same rule as in FindPath: a disabled node may be the goal but may not be passed
        // through. The start is never tested.
        if ((J == AGoal || N->Enabled) && Cost[size_t(Best)] + TXTrackNodeList::EdgeCost(List.GetNode(Best), N) < Cost[size_t(J)])
          Cost[size_t(J)] = Cost[size_t(Best)] + TXTrackNodeList::EdgeCost(List.GetNode(Best), N);
      }
    }
  };
  // 500 and 3 both leave 3 when divided by 7, so that pair starts and ends at disabled nodes; 24
  // is a disabled start as well.
  for (const auto& [From, To] : {std::pair{0, 999}, {999, 0}, {12, 987}, {500, 3}, {24, 975}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(From) + " to " + std::to_string(To));
    const Double Expected = From == To ? 0 : Plain(From, To);
    ASSERT_EQ(List.FindPathByIndex(From, To, true), Expected >= 0);
    // A path to itself does not set PathLength, so there is nothing to compare in that case.
    if (From != To) {
      EXPECT_NEAR(List.PathLength, Expected, 1e-3);
    }
    // The track points walk from node to neighbouring node, start to goal.
    const TAffineVectorList& P = *List.TrackPoints();
    // Turns a position back into its index: X = 24 and Z = 39 give 24 + 39 x 25 = 999.
    EXPECT_EQ(P[0].X + P[0].Z * Columns, From);
    EXPECT_EQ(P[P.Count() - 1].X + P[P.Count() - 1].Z * Columns, To);
    // A sum of 1 over X and Z allows only a step to one of the four grid neighbours, so no node is
    // skipped and no step is diagonal.
    for (Integer I = 1; I < P.Count(); ++I)
      EXPECT_EQ(std::fabs(P[I].X - P[I - 1].X) + std::fabs(P[I].Z - P[I - 1].Z), 1) << I;
  }
}

TEST(TXTrackNodeList, RoutesRunBetweenTheNearestNodesAndDropAStartThatTurnsBack)
{
  TSquare S;
  // From (4, 1) the nearest node is A, but the route A-B-C would turn back at A: A goes.
  ASSERT_TRUE(S.List.FindRoute({4, 0, 1}, {10, 0, 9}, true, -1, -1));
  // The goal point is added after the last node even though the route has to come back from C to
  // reach it. The start point is not in the list.
  EXPECT_EQ(TrackTestPoints(S.List), "10,0 10,10 10,9");
  // The length is that of the whole node path A-B-C; neither the dropped A nor the added goal
  // point changes it.
  EXPECT_EQ(S.List.PathLength, 20);

  // Both points nearest to B: false, the track points as they were.
  EXPECT_FALSE(S.List.FindRoute({9, 0, 1}, {11, 0, -1}, true, -1, -1));
  EXPECT_EQ(TrackTestPoints(S.List), "10,0 10,10 10,9");
  // A layer no node has: both nil, false.
  EXPECT_FALSE(S.List.FindRoute({0, 0, 0}, {10, 0, 10}, false, 5, 5));

  // The nearest node of a layer, and a bounded node whose half-opening is 180 degrees: every
  // point but those exactly behind its apex.
  S.C->Layer = 2;
  // A lies exactly at the point asked for, but only C is on layer 2.
  EXPECT_EQ(S.List.FindNearestNode(2, 0, 0), S.C);
  S.A->Bounded = true;
  S.A->BoundingPosition = {0, 0, 0};
  S.A->BoundingDirection = {1, 0, 0};
  const struct
  {
    Single X, Z;
    TXTrackNode* Nearest;
  } ConeCases[] = {{-3, 0, S.D}, {-3, 0.01f, S.A}, {3, 0, S.A}, {0, 0, S.A}, {0, -3, S.A}};
  // (-3, 0) is exactly behind the apex, so A is left out and D, about 10.4 away, beats B at 13. A
  // shift of 0.01 in Z brings A back, and the apex itself counts as inside.
  for (const auto& K : ConeCases) {
    SCOPED_TRACE(std::to_string(K.X) + "," + std::to_string(K.Z));
    EXPECT_EQ(S.List.FindNearestNode(-1, K.X, K.Z), K.Nearest);
  }
  // The point (0, -1) is 90 degrees off the cone's direction, so A no longer counts. B is about
  // 10.05 away and D is 11.
  S.A->FOV = 45;
  EXPECT_EQ(S.List.FindNearestNode(-1, 0, -1), S.B) << "outside a 45 degree cone";
}

TEST(TXTrackNodeList, AddingDeletingAndCountingNodesFollowTheirCaseRules)
{
  TXTrackNodeList List;
  // The first argument is the group; the node's name is made from its index.
  TXTrackNode* Road = List.AddNode("Road", 1, 5, 0, 5);
  EXPECT_EQ(Road->Name, "TrackNode0");
  // Finding an existing node still changes it: it takes the new group, here "road", but keeps its
  // layer 1 although 7 was passed.
  EXPECT_EQ(List.AddNode("road", 7, 5, 0, 5 + 5e-7f), Road) << "within 1e-6: the same node";
  EXPECT_EQ(Road->Group, "road");
  EXPECT_EQ(Road->Layer, 1);
  TXTrackNode* Near = List.AddNode("Road", 1, 5, 0, 5 + 2e-6f);
  EXPECT_NE(Near, Road);
  TXTrackNode* River = List.AddNode("River", 3, 0, 0, 0);
  // As singles, this point is equally far from Road and Near; the earlier node in the list is the
  // one returned.
  EXPECT_EQ(List.FindAtPosition({5, 0, 5.000001f}), Road);
  EXPECT_EQ(List.FindAtPosition({5, 0, 5.0001f}), nullptr);
  EXPECT_EQ(List.CountInLayer(1), 2);
  // The second argument counts only the nodes of that layer, from 0. Index 2 is past its two nodes
  // and gives null.
  EXPECT_EQ(List.GetNodeOfLayer(1, 1), Near);
  EXPECT_EQ(List.GetNodeOfLayer(1, 2), nullptr);
  List.LinkNodes(Road, River);
  List.LinkNodes(Near, River);

  EXPECT_EQ(List.CountByGroup("road"), 1) << "counting is case-sensitive";
  List.DeleteByGroup("ROAD");
  ASSERT_EQ(List.Count(), 1) << "deleting is not";
  EXPECT_EQ(List.GetNode(0), River);
  // Deleting a node also removes it from its neighbours, both from the pointers and from the
  // stored names.
  EXPECT_TRUE(River->Neighbours.empty());
  EXPECT_TRUE(River->NeighbourNodes.empty());
  // An empty group name matches every node: River goes too, although its group is not empty.
  List.DeleteByGroup("");
  EXPECT_EQ(List.Count(), 0);
}

TEST(TXTrackNodeList, AnUnresolvedNameKeepsTheLinksInStepSoRemovalsTakeTheRightOne)
{
  TXTrackNodeList List;
  TXTrackNode* X = TrackTestNode(List, "X", 0, 0);
  TrackTestNode(List, "Y", 5, 0);
  // Names alone make no link; LinkNeighboursByName has to look them up. No node is called Ghost.
  X->NeighbourNodes = {"Ghost", "Y"};
  List.LinkNeighboursByName();
  ASSERT_EQ(X->Neighbours.size(), 2u);
  // The name that was not found holds its place with a null, so entry 1 of the pointers still
  // belongs to entry 1 of the names. Code that walks the neighbours must expect nulls.
  EXPECT_EQ(X->GetNeighbour(0), nullptr);
  EXPECT_EQ(X->GetNeighbour(1), List.GetNode(1));
  EXPECT_EQ(List.GetNode(1)->NeighbourNodes, std::vector<String>{"X"}) << "the link is made both ways";
  // Y is entry 1 in both lists of X. Had the null been left out, Y's pointer would be entry 0 and
  // the two lists would no longer match.
  List.DeleteNode(1);
  EXPECT_EQ(X->NeighbourNodes, std::vector<String>{"Ghost"});
  EXPECT_EQ(X->Neighbours.size(), 1u);

  // A node of another list is never linked.
  TXTrackNodeList Other;
  TXTrackNode* Far = TrackTestNode(Other, "Far", 0, 0);
  // The call is ignored without an error; the one neighbour still counted is the Ghost entry.
  List.LinkNodes(X, Far);
  EXPECT_EQ(X->NeighbourCount(), 1);
  EXPECT_TRUE(Far->Neighbours.empty());
}

TEST(TXTrackNodeList, NearNodesMergeIntoTheLowerOneWithTheirLinks)
{
  TXTrackNodeList List;
  TXTrackNode* A = TrackTestNode(List, "A", 0, 0);
  TXTrackNode* A2 = TrackTestNode(List, "A2", 0.5f, 0);
  TXTrackNode* B = TrackTestNode(List, "B", 10, 0);
  TXTrackNode* C = TrackTestNode(List, "C", 0, 10);
  List.LinkNodes(A2, B);
  List.LinkNodes(A2, A);
  List.LinkNodes(A, C);
  // A and A2 are 0.5 apart, within the distance of 1. A2 goes, A loses its link to it and keeps C,
  // then takes over B. The link between the two is dropped, so A does not become its own
  // neighbour.
  List.MergeNearNodes(1);
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.GetNode(0), A);
  EXPECT_EQ(A->Position.X, 0) << "the kept node keeps its position";
  EXPECT_EQ(A->NeighbourNodes, (std::vector<String>{"C", "B"}));
  EXPECT_EQ(A->Neighbours, (std::vector<TXTrackNode*>{C, B}));
  // B's stored name changes together with its pointer; a leftover "A2" would find no node when
  // links are next made by name.
  EXPECT_EQ(B->NeighbourNodes, std::vector<String>{"A"});
  EXPECT_EQ(B->Neighbours, std::vector<TXTrackNode*>{A});
}

TEST(TXTrackNodeList, LayerOneNodesBetweenALinksEndsAreInsertedIntoIt)
{
  TXTrackNodeList List;
  TXTrackNode* A = TrackTestNode(List, "A", 0, 0);
  TXTrackNode* B = TrackTestNode(List, "B", 10, 0);
  TXTrackNode* M = TrackTestNode(List, "M", 5, 0.5f);
  TXTrackNode* Off = TrackTestNode(List, "Off", 5, 3);
  TXTrackNode* Other = TrackTestNode(List, "Other", 5, 0.2f);
  // Other is left out on purpose. It is the nearest to the link, only 0.2 away, so nothing but its
  // layer keeps it from being inserted.
  for (TXTrackNode* N : {A, B, M, Off})
    N->Layer = 1;
  List.LinkNodes(A, B);
  // M is 0.5 from the line A-B and within the distance of 1, so A-B becomes A-M-B and the direct
  // link is gone.
  List.BreakConnectionsByDistance(1);
  EXPECT_EQ(A->Neighbours, std::vector<TXTrackNode*>{M});
  EXPECT_EQ(B->Neighbours, std::vector<TXTrackNode*>{M});
  EXPECT_EQ(M->Neighbours, (std::vector<TXTrackNode*>{A, B}));
  EXPECT_TRUE(Off->Neighbours.empty()) << "farther than the distance";
  EXPECT_TRUE(Other->Neighbours.empty()) << "not of layer 1";
}

TEST(TXTrackNodeList, JitteredTrackPositionsTakeTwoDrawsPerNodeFromTheProcessGenerator)
{
  TSquare S;
  S.List.Offset = 2;
  const TRandSeedKeeper Keeper;
  // RandSeed is shared by the whole process. Setting the same value again below replays the draws
  // that JitterTrackPositions took.
  RandSeed = 1234;
  S.List.JitterTrackPositions();
  RandSeed = 1234;
  for (Integer I = 0; I < S.List.Count(); ++I) {
    const TXTrackNode* N = S.List.GetNode(I);
    // The order counts: the first draw is the share of the radius and the second the angle.
    // Swapping them, or drawing for the nodes in another order, would give other positions from
    // the same seed.
    const Single R = Single(RandomFloat()), T = Single(RandomFloat());
    const Single Angle = T * 2 * std::numbers::pi_v<Single>;
    // The factor 2 is the Offset set above, so no node moves farther than that.
    EXPECT_FLOAT_EQ(N->TrackPosition.X, N->Position.X + std::sin(Angle) * R * 2);
    EXPECT_FLOAT_EQ(N->TrackPosition.Z, N->Position.Z + std::cos(Angle) * R * 2);
    EXPECT_EQ(N->TrackPosition.Y, N->Position.Y);
  }
}

namespace {

// A group walking a grid of unit cells with one wall at x = 5 for z in 0..8: its grid path goes
// straight, or round the wall's end when the straight line crosses it; its probe stops before it.
class TTrackTestWalker : public TXTrackRouteWalker
{
public:
  static bool Blocked(const TVector3f& AP) { return std::fabs(AP.X - 5) < 0.25f && AP.Z > 0 && AP.Z < 8; }
  void GridPath(const TVector3f& AFrom, const TVector3f& ATo, TAffineVectorList& APoints) override
  {
    APoints.Add(AFrom);
    // The product is negative only when the two ends lie on opposite sides of x = 5. From (0,2) to
    // (10,0) it is -5 x 5, and the Z range touches the wall, so the path takes the detour.
    const bool Crosses = (AFrom.X - 5) * (ATo.X - 5) < 0 && std::max(AFrom.Z, ATo.Z) > 0 && std::min(AFrom.Z, ATo.Z) < 8;
    if (Crosses)
      APoints.Add(TVector3f{5, 0, 9});
    // A corner on the straight line to the goal, which the simplification drops.
    const TVector3f Last = APoints[APoints.Count() - 1];
    // Halfway between the last point and the goal, and so always on a straight line that the route
    // does not need.
    APoints.Add(TVector3f{(Last.X + ATo.X) / 2, 0, (Last.Z + ATo.Z) / 2});
    APoints.Add(ATo);
    ++Paths;
  }
  TVector3f ProbeLine(const TVector3f& AStart, const TVector3f& ADirection, Single AStep, Single ALength) override
  {
    // The direction need not have unit length; dividing by L below makes ALength a real distance.
    const Single L = std::sqrt(ADirection.X * ADirection.X + ADirection.Z * ADirection.Z);
    TVector3f Free = AStart;
    // The lower bound of 0.05 avoids dividing by a step of zero, and a short line still gets one
    // step.
    const Integer Steps = std::max(1, Integer(std::lround(ALength / std::max(AStep, 0.05f))));
    for (Integer I = 1; I <= Steps; ++I) {
      const Single T = ALength * Single(I) / Single(Steps) / L;
      const TVector3f P{AStart.X + ADirection.X * T, 0, AStart.Z + ADirection.Z * T};
      if (Blocked(P))
        break;
      // Remembers the last point in front of the wall. If the first step is already blocked the
      // start itself is returned, and the start is never tested.
      Free = P;
    }
    return Free;
  }
  Integer Paths = 0;
};

} // namespace

TEST(TXTrackNodeList, AGroupRouteJoinsItsGridPathsToTheNodePath)
{
  TXTrackNodeList List;
  TXTrackNode* A = TrackTestNode(List, "A", 10, 0);
  TXTrackNode* B = TrackTestNode(List, "B", 20, 0);
  List.LinkNodes(A, B);
  TTrackTestWalker Walker;
  ASSERT_TRUE(List.BuildGroupPath(&Walker, {0, 0, 2}, {30, 0, 2}));
  // From (0,2) round the wall to A (its own point dropped before the node path), A-B, then from B
  // to the goal (B's point dropped again); the corners on straight free lines are gone.
  EXPECT_EQ(TrackTestPoints(List), "0,2 5,9 10,0 20,0 30,2");
  // One grid path for each end: from the start to A and from B to the goal. The stretch A-B comes
  // from the node path. Both B and the goal lie beyond the wall, so the second path has no detour.
  EXPECT_EQ(Walker.Paths, 2);

  EXPECT_FALSE(List.BuildGroupPath(nullptr, {0, 0, 0}, {30, 0, 2})) << "not a group";
  TXTrackNode* Island = TrackTestNode(List, "Island", 60, 60);
  // Island is nearest to the goal but has no links, so the search between the nodes fails.
  EXPECT_FALSE(List.BuildGroupPath(&Walker, {0, 0, 0}, {61, 0, 61}));
  EXPECT_EQ(List.TrackPoints()->Count(), 0) << "no node path: no route";
  (void)Island;
}

TEST(TXTrackNodeSet, TheMapBlockReadsVersionsZeroOneAndTwoAndWritesTwo)
{
  TXTrackNodeSet Set;
  // This list stays empty, so the block also has to carry a list without nodes.
  Set.AddList();
  TXTrackNodeList* Second = Set.AddList();
  Second->Offset = 1.5f;
  TXTrackNode* P = Second->AddNode("Roads", 4, 1, 2, 3);
  TXTrackNode* Q = Second->AddNode("Roads", 4, 7, 0, 9);
  Second->LinkNodes(P, Q);
  Set.AddList()->AddNode("Rivers", 0, -1, 0, -1);
  EXPECT_EQ(Set.ActiveListIndex(), 2);
  const std::string Saved = TrackTestBytes(Set);

  TXTrackNodeSet Read;
  // Filled beforehand to show that loading replaces the old lists and does not add to them.
  Read.AddList()->AddNode("old", 0, 0, 0, 0);
  TStringStream In(Saved);
  Read.LoadFromStream(&In);
  // The reader must stop exactly at the end of its block, trailing bytes included, or whatever
  // follows in the same stream would be read from the wrong place.
  EXPECT_EQ(In.BytesLeft(), 0);
  ASSERT_EQ(Read.ListCount(), 3);
  EXPECT_EQ(Read.ActiveListIndex(), 2) << "the last list read is active";
  const TXTrackNodeList* L = Read.GetList(1);
  EXPECT_EQ(L->Offset, 1.5f);
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->GetNode(0)->Group, "Roads");
  EXPECT_EQ(L->GetNode(0)->Layer, 4);
  EXPECT_EQ(L->GetNode(0)->TrackPosition.Y, 2.0f) << "the track position is the position";
  EXPECT_EQ(L->GetNode(0)->GetNeighbour(0), L->GetNode(1));
  EXPECT_EQ(TrackTestBytes(Read), Saved) << "save, load, save: the same bytes";

  // Version 1: one list into the first list, then 8 bytes; version 0: no graph, 8 bytes.
  TStringStream One;
  // The older form is built by hand: the version, one list in its own form, then two integers.
  One.WriteInteger(1);
  Second->SaveToStream(&One);
  One.WriteInteger(0);
  One.WriteInteger(0);
  TXTrackNodeSet Old;
  Old.AddList();
  Old.AddList();
  One.SetPosition(0);
  Old.LoadFromStream(&One);
  EXPECT_EQ(One.BytesLeft(), 0);
  ASSERT_EQ(Old.ListCount(), 1) << "the one graph of the older forms";
  EXPECT_EQ(Old.ActiveListIndex(), 0);
  EXPECT_EQ(Old.GetList(0)->Count(), 2);
  EXPECT_EQ(Old.GetList(0)->Offset, 1.5f);
  EXPECT_EQ(Old.GetList(0)->GetNode(1)->GetNeighbour(0), Old.GetList(0)->GetNode(0));
  // Four bytes of version 0 and the eight that follow it. Old still holds the graph read before,
  // so a count of 0 shows that this form empties the list.
  TStringStream Zero(std::string(12, '\0'));
  Old.LoadFromStream(&Zero);
  EXPECT_EQ(Zero.BytesLeft(), 0);
  EXPECT_EQ(Old.ListCount(), 1);
  EXPECT_EQ(Old.GetList(0)->Count(), 0) << "version 0: no graph";
}

TEST(TXTrackNodeSet, ADamagedBlockIsRefusedWithItsReasonAndLeavesTheSet)
{
  TXTrackNodeSet Set;
  Set.AddList()->AddNode("g", 0, 1, 0, 1)->NeighbourNodes = {"n"};
  const std::string Good = TrackTestBytes(Set);
  // The first list's node count, the first node's name length and its neighbour count.
  const size_t NodeCount = 12, NameLength = 32, NeighbourCount = 32 + 4 + 10 + 12 + 4;
  const auto Patched = [&](size_t AAt, Integer AValue) {
    std::string B = Good;
    std::memcpy(&B[AAt], &AValue, 4);
    return B;
  };
  // The cut at 50 fails before the one at 56 does: a node count is checked against the bytes left
  // before any node is read. At 56 one node still seems to fit, and reading ends inside its
  // position, bytes 46 to 57.
  const struct
  {
    const char* What;
    std::string Bytes;
    const char* Message;
  } Cases[] = {
    {"a version no reader knows", Patched(0, 3), "block version 3"},
    {"a list count beyond the bytes", Patched(4, 100000000), "the list count"},
    {"a node count beyond the bytes", Patched(NodeCount, 1 << 30), "the node count"},
    {"a name longer than the bytes", Patched(NameLength, 1 << 30), "a node name"},
    {"a negative neighbour count", Patched(NeighbourCount, -1), "the neighbour name count"},
    {"cut before the trailer", Good.substr(0, Good.size() - 2), "the trailer"},
    {"cut inside a position", Good.substr(0, 56), "a node position"},
    {"cut before a node fits", Good.substr(0, 50), "the node count"},
  };
  // One Set serves all the cases, so it must still save as Good after each refusal.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TStringStream In(C.Bytes);
    try {
      Set.LoadFromStream(&In);
      ADD_FAILURE() << "read";
    } catch (const EReadError& E) {
      EXPECT_NE(E.Message().find(C.Message), std::string::npos) << E.Message();
    }
    EXPECT_EQ(TrackTestBytes(Set), Good);
  }
}

class TRiverKeyPointFile : public TObjectsFixture
{
};

TEST_F(TRiverKeyPointFile, RoundTripsKeepsDefaultsForMissingKeysAndLinksByName)
{
  TXRiverKeyPointsList List;
  TXRiverKeyPoint* Source = List.NewKeyPoint();
  Source->SetPosition({1, 255, 2});
  Source->Start = true;
  TXRiverKeyPoint* Mouth = List.NewKeyPoint();
  Mouth->Group = "Big";
  Mouth->DistFactor = 3;
  Mouth->Delta = true;
  List.LinkNodes(Source, Mouth);
  EXPECT_EQ(Mouth->Name, "KeyPoint1");
  const String File = Name("rivers\\keypoints.cfg");
  SaveRiverKeyPoints(List, File);

  TXRiverKeyPointsList Read;
  // One key point is there before loading; a count of 2 and not 3 shows that the file replaces the
  // list.
  Read.NewKeyPoint();
  LoadRiverKeyPoints(Read, File);
  ASSERT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.GetKeyPoint(0)->Position.Y, 255);
  EXPECT_TRUE(Read.GetKeyPoint(0)->Start);
  EXPECT_FALSE(Read.GetKeyPoint(0)->Delta);
  EXPECT_EQ(Read.GetKeyPoint(1)->Group, "Big");
  EXPECT_EQ(Read.GetKeyPoint(1)->DistFactor, 3);
  EXPECT_TRUE(Read.GetKeyPoint(1)->Delta);
  // The file holds names only, so the link was made again by finding KeyPoint0.
  EXPECT_EQ(Read.GetKeyPoint(1)->GetNeighbour(0), Read.GetKeyPoint(0));

  // Missing keys keep a new key point's values; a missing file leaves the list.
  TStringStream Sparse("section.begin\n RiverKeyPoints : struct.begin\n  * : struct.begin\n  struct.end\n"
                       "  * : struct.begin\n   Name = Lake\n   NeighbourNodes : struct.begin\n    * : struct.begin\n"
                       "     Name = KeyPoint0\n    struct.end\n   struct.end\n  struct.end\n struct.end\nsection.end\n");
  // The first entry is empty and still gets the name KeyPoint0. The second entry links to that
  // name, so default names must be given before links are resolved.
  Read.LoadFromStream(&Sparse);
  ASSERT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.GetKeyPoint(0)->Name, "KeyPoint0");
  EXPECT_FALSE(Read.GetKeyPoint(0)->Start);
  EXPECT_EQ(Read.GetKeyPoint(0)->GetNeighbour(0), Read.GetKeyPoint(1)) << "the link back is made";
  LoadRiverKeyPoints(Read, Name("absent.cfg"));
  EXPECT_EQ(Read.Count(), 2);
  // Both blocks are left open. The read throws, and the list keeps what the sparse text gave it.
  TStringStream Broken("section.begin\n RiverKeyPoints : struct.begin\n");
  EXPECT_THROW(Read.LoadFromStream(&Broken), EReadError);
  EXPECT_EQ(Read.GetKeyPoint(1)->Name, "Lake");
}

// Links are stored as names and a name finds the first node of it: a read node whose name an
// earlier one has gets the first free NAME#k, so the links made back to it read back as they were.
TEST(TXTrackNodeList, ARepeatedNameIsMadeUniqueOnReadingSoBothFormsReadBackAsSaved)
{
  struct TForm
  {
    const char* Name;
    std::function<std::string(const TXRiverKeyPointsList&)> Save;
    std::function<void(TXRiverKeyPointsList&, const std::string&)> Load;
  };
  // The binary form calls the base class by its full name, because the river list's own
  // SaveToStream and LoadFromStream use the text form.
  const TForm Forms[] = {
    {"text", [](const TXRiverKeyPointsList& L) { TStringStream S; L.SaveToStream(&S); return S.DataString(); },
     [](TXRiverKeyPointsList& L, const std::string& D) { TStringStream S(D); L.LoadFromStream(&S); }},
    {"binary", [](const TXRiverKeyPointsList& L) { TStringStream S; L.TXTrackNodeList::SaveToStream(&S); return S.DataString(); },
     [](TXRiverKeyPointsList& L, const std::string& D) { TStringStream S(D); L.TXTrackNodeList::LoadFromStream(&S); }},
  };
  for (const TForm& F : Forms) {
    SCOPED_TRACE(F.Name);
    // A, B, B (linked to A only by name), B#2
    TXRiverKeyPointsList Written;
    for (const char* N : {"A", "B", "B", "B#2"})
      Written.NewKeyPoint()->Name = N;
    // Only B stores the name; A does not point back. Reading makes the link both ways, which is
    // how A gets a neighbour below.
    Written.GetKeyPoint(2)->NeighbourNodes.push_back("A");
    TXRiverKeyPointsList Read;
    F.Load(Read, F.Save(Written));
    ASSERT_EQ(Read.Count(), 4);
    EXPECT_EQ(Read.GetKeyPoint(1)->Name, "B");
    // "B" belongs to the key point before it and "B#2" to the one after it, so B#3 is the first
    // free name. Names further on in the list have to be considered too.
    EXPECT_EQ(Read.GetKeyPoint(2)->Name, "B#3");
    EXPECT_EQ(Read.GetKeyPoint(3)->Name, "B#2");
    TXTrackNode* A = Read.GetKeyPoint(0);
    ASSERT_EQ(A->NeighbourNodes.size(), 1u);
    // The link back carries the new name. A plain "B" would find key point 1 on the next reading
    // and join A to the wrong one.
    EXPECT_EQ(A->NeighbourNodes[0], "B#3");
    EXPECT_EQ(A->GetNeighbour(0), Read.GetKeyPoint(2));
    EXPECT_TRUE(Read.GetKeyPoint(1)->NeighbourNodes.empty());
    const std::string Saved = F.Save(Read);
    TXRiverKeyPointsList Again;
    F.Load(Again, Saved);
    // The names are unique after the first reading, so the next one changes nothing and the saved
    // form stays the same.
    EXPECT_EQ(F.Save(Again), Saved);
  }
}

TEST(TXTrackNode, HandlesResolveWhileTheNodeLivesAndNeverAfter)
{
  auto List = std::make_unique<TXTrackNodeList>();
  TXTrackNode* N = List->NewNode();
  const Cardinal H = N->Handle();
  EXPECT_NE(H, 0u);
  EXPECT_EQ(TrackNodeFromHandle(H), N);
  // Clear destroys the node, so N must not be used from here on; only the number H still is.
  List->Clear();
  EXPECT_EQ(TrackNodeFromHandle(H), nullptr);
  // No node gets the handle 0, so it can stand for no node.
  EXPECT_EQ(TrackNodeFromHandle(0), nullptr);
}

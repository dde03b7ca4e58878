// The generators' graph and chain work. TrackNodes: the shortest path over a grid graph of 1,000 and
// 5,000 nodes (every node linked to its four neighbours, corner to corner, factors varying) beside a
// bare Dijkstra with a binary heap over the same adjacency arrays. Roads: a road laid along a
// 1,000-unit polyline beside adding the same number of decals to the decal manager directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "game/generator/decal_sets.h"
#include "game/objects/track_node_set.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/streams.h"

namespace {

// A grid of AColumns x (ANodes / AColumns) nodes one unit apart, factors 1..2 in a fixed pattern.
struct TBenchGraph
{
  explicit TBenchGraph(Integer ANodes)
  {
    // Makes the grid about twice as wide as it is tall, with an even number of columns. For 5,000
    // nodes the root is 100, giving 100 x 50; for 1,000 it rounds to 45, becomes 44, and 22 rows
    // make 968 nodes.
    const Integer Columns = Integer(std::lround(std::sqrt(Double(ANodes) * 2))) / 2 * 2;
    const Integer Rows = ANodes / Columns;
    for (Integer R = 0; R < Rows; ++R)
      for (Integer C = 0; C < Columns; ++C) {
        // Nodes are added row by row, so the node at row R and column C has index R * Columns + C.
        // The linking below relies on that order.
        TXTrackNode* N = List.NewNode();
        N->SetPosition({Single(C), 0, Single(R)});
        // Factors run from 1 to 1.9; row 1, column 2 gives 33 % 10 = 3 and so 1.3.
        N->DistFactor = 1 + Single((R * 7 + C * 13) % 10) / 10;
      }
    for (Integer R = 0; R < Rows; ++R)
      for (Integer C = 0; C < Columns; ++C) {
        // Linking only to the right and down names each neighbouring pair once; the tests keep the
        // last column and row inside the grid.
        if (C + 1 < Columns)
          List.LinkNodes(List.GetNode(R * Columns + C), List.GetNode(R * Columns + C + 1));
        if (R + 1 < Rows)
          List.LinkNodes(List.GetNode(R * Columns + C), List.GetNode((R + 1) * Columns + C));
      }
    Links.resize(size_t(List.Count()));
    // Copies the finished links with their costs, so both searches work on the same graph. A
    // factor or link changed after this point would not reach the copy.
    for (Integer I = 0; I < List.Count(); ++I)
      for (Integer K = 0; K < List.GetNode(I)->NeighbourCount(); ++K) {
        const TXTrackNode* N = List.GetNode(I)->GetNeighbour(K);
        Links[size_t(I)].push_back({List.IndexOfNode(N), TXTrackNodeList::EdgeCost(List.GetNode(I), N)});
      }
  }
  // The textbook search: a binary heap of (cost, node), costs summed in double.
  Double BareDijkstra(Integer AStart, Integer AGoal) const
  {
    std::vector<Double> Cost(Links.size(), 1e300);
    using TEntry = std::pair<Double, Integer>;
    // std::greater turns the queue into a min-heap, so the cheapest entry comes out first and
    // equal costs go by node index.
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> Open;
    Cost[size_t(AStart)] = 0;
    Open.push({0, AStart});
    while (!Open.empty()) {
      const auto [C, I] = Open.top();
      Open.pop();
      // Costs are positive, so a node's first removal from the heap carries its final cost and the
      // search can stop here.
      if (I == AGoal)
        return C;
      // A cheaper way to a node pushes a second entry instead of changing the first. The outdated
      // one is dropped here when its turn comes.
      if (C > Cost[size_t(I)])
        continue;
      for (const auto& [N, Step] : Links[size_t(I)])
        if (C + Step < Cost[size_t(N)]) {
          Cost[size_t(N)] = C + Step;
          Open.push({C + Step, N});
        }
    }
    // The heap ran empty before the goal was reached, so there is no path.
    return -1;
  }

  TXTrackNodeList List;
  std::vector<std::vector<std::pair<Integer, Single>>> Links;
};

void BM_TrackNodesFindPath(benchmark::State& AState)
{
  TBenchGraph G(Integer(AState.range(0)));
  // The last node is the corner opposite node 0, which makes the path cross the whole grid.
  const Integer Goal = G.List.Count() - 1;
  // The search has to run first, since PathLength is read from its result. The tolerance leaves
  // room for the two sums to round differently.
  if (!G.List.FindPathByIndex(0, Goal, true) || std::fabs(G.List.PathLength - G.BareDijkstra(0, Goal)) > 1e-2)
    AState.SkipWithError("the searches disagree");
  for (auto _ : AState)
    benchmark::DoNotOptimize(G.List.FindPathByIndex(0, Goal, true));
  // The count is that of the whole grid, not of the nodes a search visits; the library multiplies
  // it by the iterations and divides by the time.
  AState.counters["nodes/s"] = benchmark::Counter(Double(G.List.Count()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrackNodesFindPath)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_TrackNodesBareDijkstra(benchmark::State& AState)
{
  const TBenchGraph G(Integer(AState.range(0)));
  const Integer Goal = G.List.Count() - 1;
  for (auto _ : AState)
    benchmark::DoNotOptimize(G.BareDijkstra(0, Goal));
  AState.counters["nodes/s"] = benchmark::Counter(Double(G.List.Count()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrackNodesBareDijkstra)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The decal manager of a map, a library of one 2 x 8 road decal and one recipe over it.
struct TBenchRoads
{
  TBenchRoads()
  {
    TXDecalItem* Road = Library.AddItem();
    Road->Name = "road";
    Road->Decal()->SetWidth(2);
    Road->Decal()->SetHeight(8);
    Map.SetSpacePartition(&Space);
    Map.SetDecalCollection(&Library);
    // Both queries capture this, so the object must not be copied or moved once it is built.
    Sets.SetDecalCollectionQuery([this] { return &Library; });
    Sets.SetDecalManagerQuery([this] { return &Map; });
    // The recipe is called Road and refers to the library's decal by the name road, so that name
    // must stay the same in both places.
    TStringStream Text("section.begin\n DecalSetList : struct.begin\n  * : struct.begin\n   Name = Road\n"
                       "   TurnStep = 10\n   MaxTurnStep = 90\n   DecalInfos : struct.begin\n    * : struct.begin\n"
                       "     Name = road\n     StartDepth = 1\n     EndDepth = 1\n     StartTurnDepth = 1\n"
                       "     EndTurnDepth = 1\n     MaxRandomAngle = 3\n     Frequency = 1\n    struct.end\n"
                       "   struct.end\n   EndDecalInfo : struct.begin\n    Name = road\n   struct.end\n"
                       "  struct.end\n struct.end\nsection.end\n");
    Sets.DecalSetList()->LoadFromStream(&Text);
  }
  // A zigzag of 20 segments of 50 units.
  static void Polyline(TAffineVectorList& APoints)
  {
    APoints.Clear();
    for (Integer I = 0; I <= 20; ++I)
      APoints.Add(TVector3f{Single(I) * 40, 0, Single(I % 2) * 30});
  }
  // Space and Library are declared before the managers that are given their addresses, so they are
  // destroyed after them.
  TXPatternSpace Space;
  TXDecalCollection Library;
  TXDecalManager Map;
  TXDecalSetManager Sets;
};

void BM_RoadsPutDecals(benchmark::State& AState)
{
  TBenchRoads R;
  Integer Decals = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    // An empty map and the same key give each iteration the same starting point, and the decal
    // count then belongs to one road only.
    R.Map.Clear();
    R.Sets.RandKey = 7;
    TAffineVectorList Points;
    TBenchRoads::Polyline(Points);
    AState.ResumeTiming();
    R.Sets.PutDecals("Road", Points, nullptr, nullptr, false);
    Decals = R.Map.GetCount();
  }
  // A run that lays almost nothing would report a meaningless rate, so it is marked as failed.
  if (Decals < 100)
    AState.SkipWithError("the road was not laid");
  AState.counters["decals"] = Double(Decals);
  AState.counters["decals/s"] = benchmark::Counter(Double(Decals), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RoadsPutDecals)->Unit(benchmark::kMillisecond);

void BM_RoadsAddDecalsDirectly(benchmark::State& AState)
{
  TBenchRoads R;
  TAffineVectorList Points;
  TBenchRoads::Polyline(Points);
  R.Sets.RandKey = 7;
  // One untimed road sets the number of decals to add, so both benchmarks handle the same count.
  R.Sets.PutDecals("Road", Points, nullptr, nullptr, false);
  const Integer Decals = R.Map.GetCount();
  for (auto _ : AState) {
    AState.PauseTiming();
    // Clears the previous round's decals, and in the first round those of the road laid above,
    // outside the timed part.
    R.Map.Clear();
    AState.ResumeTiming();
    for (Integer I = 0; I < Decals; ++I) {
      TXDecal* D = R.Map.AddDecal("road");
      // Each decal gets a scale, a position and a roll angle, the last two varying with I, with no
      // polyline to follow.
      D->SetScaleFactor({1, 1, 0});
      D->Position()->SetPoint(Single(I), 0, 0);
      D->SetTexRollAngle(Single(I));
    }
  }
  AState.counters["decals"] = Double(Decals);
  AState.counters["decals/s"] = benchmark::Counter(Double(Decals), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RoadsAddDecalsDirectly)->Unit(benchmark::kMillisecond);

} // namespace

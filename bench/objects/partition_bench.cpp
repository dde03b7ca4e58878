// partition_bench.cpp - the space partition against brute force over the same 10,000 objects:
// culling and dispatch for a camera that sees a tenth of the map, rectangle and circle queries and
// ray picks, and writing and reading the save-state records against a memory copy of their bytes.
// Fixed seeds; each pair reports items a second, so their ratio is the partition's gain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "game/objects/game_object.h"
#include "game/objects/object_records.h"
#include "game/objects/view_frustum.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_world.h"

namespace {

// Runs partition operations and simple linear scans over one sample world that is built on first
// use and then shared. Culling, queries and ray picks come in pairs that get the same input and
// count the same items, and each reports what it found so that the results can be compared as well
// as the speeds. The record benchmarks write that world's player to a stream, read it into a
// second, empty world, and set this beside plain copies of as many bytes.
constexpr Integer cBenchObjects = 10000;

TSampleWorld& BenchWorld()
{
  // Built once and not deleted, so references to it hold until the process ends.
  static TSampleWorld* World = [] {
    auto* W = new TSampleWorld(cBenchObjects);
    // The pools only count here: no GL is current.
    auto Quiet = [](TXRenderPoolCollection& C) {
      // Replaces each pool's render callback with one that only reads the member count, which
      // leaves the partition's own culling and sorting into pools as the work measured.
      for (Integer I = 0; I < C.GetCount(); ++I)
        C.GetItem(I)->OnRender = [](TXRenderPoolItem& P, TQVRRenderContextInfo&) { benchmark::DoNotOptimize(P.Members.size()); };
    };
    TXSpacePartition& P = W->Partition();
    Quiet(P.MeshPoolCollection);
    Quiet(P.ImpPoolCollection);
    Quiet(P.MeshPoolChildren);
    for (TXShaderPoolCollection* L : {&P.RSLPoolCollection.ShaderPools, &P.RSLPoolCollection.ShaderPoolsIM})
      for (Integer I = 0; I < L->GetCount(); ++I)
        Quiet(L->GetItem(I)->RenderPools);
    return W;
  }();
  return *World;
}

// A tilted trapezoid of about a tenth of the map's area.
const TQuadXZ BenchFootprint = {{{-14, 0, -30}, {-26, 0, 20}, {26, 0, 20}, {14, 0, -30}}};

void BM_CullAndDispatch(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  // The trapezoid is 28 wide at Z = -30 and 52 wide at Z = 20, an area of 40 * 50 = 2000.
  P.CameraFootprint = BenchFootprint;
  TQVRRenderContextInfo Rci;
  Rci.CameraPosition = {0, 40, 40, 1};
  Integer Members = 0;
  for (auto _ : AState) {
    // Without the reset the statistics would add up over the iterations; this way the counter
    // describes a single frame.
    P.RenderStats.Reset();
    P.RenderContent(Rci, true, true);
    Members = P.RenderStats.PoolMembers;
  }
  AState.counters["members"] = Single(Members);
  // Counts all the objects, not just those seen, to match the brute-force loop that tests each
  // one.
  AState.SetItemsProcessed(AState.iterations() * cBenchObjects);
}
BENCHMARK(BM_CullAndDispatch);

// Baseline: every object tested against the footprint, those inside put into a list by distance.
void BM_CullBruteForce(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  // Kept outside the loop so that clearing them retains their storage and later passes need not
  // allocate.
  std::vector<TQVRBaseSceneObject*> Near, Far;
  const TVector4f Camera{0, 40, 40, 1};
  for (auto _ : AState) {
    Near.clear();
    Far.clear();
    for (TQVRBaseSceneObject* C : P.Children()) {
      const TVector4f W = C->GetWorldPosition();
      if (!PointInConvexQuad(BenchFootprint, W.X, W.Z))
        continue;
      // Distances stay squared, so the limit 1600 stands for 40 units. An object at (0, 0, 20)
      // gives 0 + 1600 + 400 = 2000 and goes to Far. The split does not affect the reported total.
      const Single D2 = (W.X - Camera.X) * (W.X - Camera.X) + (W.Y - Camera.Y) * (W.Y - Camera.Y) +
                        (W.Z - Camera.Z) * (W.Z - Camera.Z);
      (D2 < 1600 ? Near : Far).push_back(C);
    }
    benchmark::DoNotOptimize(Near.size() + Far.size());
  }
  AState.counters["members"] = Single(Near.size() + Far.size());
  AState.SetItemsProcessed(AState.iterations() * cBenchObjects);
}
BENCHMARK(BM_CullBruteForce);

struct TBenchQuery
{
  // Centre and reach of a query: the rectangle extends R to each side of the centre, and the
  // circle has radius R.
  Single X, Z, R;
};

std::vector<TBenchQuery> BenchQueries()
{
  // The seed repeats the same 1000 queries for each benchmark in a build; the distributions may
  // give other values with another standard library.
  std::mt19937 Random(5);
  std::uniform_real_distribution<Single> Place(-60, 60), Radius(2, 8);
  std::vector<TBenchQuery> Out(1000);
  for (TBenchQuery& Q : Out)
    Q = {Place(Random), Place(Random), Radius(Random)};
  return Out;
}

// Times ACount over every query of BenchQueries() and reports the sum of what it counts under
// ACounter; each query is AItems items.
template <typename TCount>
void BenchOverQueries(benchmark::State& AState, const char* ACounter, Int64 AItems, TCount ACount)
{
  const std::vector<TBenchQuery> Queries = BenchQueries();
  size_t Total = 0;
  for (auto _ : AState) {
    // Restarted in each iteration, so the counter holds the finds of one pass whatever the
    // iteration count.
    Total = 0;
    for (const TBenchQuery& Q : Queries)
      Total += ACount(Q);
  }
  AState.counters[ACounter] = Single(Total);
  AState.SetItemsProcessed(AState.iterations() * Int64(Queries.size()) * AItems);
}

void BM_QueriesPartition(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  TXObjectList Found;
  // Two items a query, one for the rectangle and one for the circle, which makes 2000 an
  // iteration.
  BenchOverQueries(AState, "found", 2, [&](const TBenchQuery& Q) {
    Found.clear();
    P.CollectObjectsInRect(&Found, Q.X - Q.R, Q.Z - Q.R, Q.X + Q.R, Q.Z + Q.R);
    P.CollectObjectsInRadius(&Found, Q.X, Q.Z, Q.R);
    return Found.size();
  });
}
BENCHMARK(BM_QueriesPartition);

void BM_QueriesBruteForce(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  // Looked up before the timing, so the scan pays only for the rectangle tests.
  std::vector<TXSpaceChild*> Children;
  for (TQVRBaseSceneObject* C : P.Children())
    Children.push_back(P.SpaceChildOf(C));
  TXObjectList Found;
  BenchOverQueries(AState, "found", 2, [&](const TBenchQuery& Q) {
    Found.clear();
    const TGameRect Rect{Q.X - Q.R, Q.Z - Q.R, Q.X + Q.R, Q.Z + Q.R};
    for (TXSpaceChild* C : Children)
      if (RectsOverlap(C->GetGroundRect(), Rect))
        Found.push_back(C->Object());
    // The circle fits inside the rectangle, so what it touches is as a rule in the list already.
    // The search of the list keeps an object from being counted twice, and it runs only after the
    // cheaper circle test has passed.
    for (TXSpaceChild* C : Children)
      if (CircleTouchesRectXZ(C->GetGroundRect(), Q.X, Q.Z, Q.R) &&
          std::find(Found.begin(), Found.end(), C->Object()) == Found.end())
        Found.push_back(C->Object());
    return Found.size();
  });
}
BENCHMARK(BM_QueriesBruteForce);

void BM_RayPickPartition(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  BenchOverQueries(AState, "hits", 1, [&](const TBenchQuery& Q) {
    return size_t(P.NearestOnRay({Q.X, 30, Q.Z + 20}, {Q.X, 0, Q.Z}) ? 1 : 0);
  });
}
BENCHMARK(BM_RayPickPartition);

void BM_RayPickBruteForce(benchmark::State& AState)
{
  TXSpacePartition& P = BenchWorld().Partition();
  BenchOverQueries(AState, "hits", 1, [&](const TBenchQuery& Q) {
    const TVector3f S{Q.X, 30, Q.Z + 20}, E{Q.X, 0, Q.Z};
    const TVector3f D{E.X - S.X, E.Y - S.Y, E.Z - S.Z};
    // The ray drops 30 and runs 20 along Z, so this is about 900 + 400 = 1300 and cannot be zero
    // in the division below.
    const Single L2 = D.X * D.X + D.Y * D.Y + D.Z * D.Z;
    TQVRBaseSceneObject* Best = nullptr;
    // Lies above the largest clamped T of 1, so the first hit is accepted.
    Single BestT = 2;
    for (TQVRBaseSceneObject* C : P.Children()) {
      const TVector4f W = C->GetWorldPosition();
      // Projects the object's centre onto the ray: 0 is the start, 1 the end. A centre right at
      // the end point gives 1300 / 1300 = 1. Hits are ranked by this closest approach, not by
      // where the ray enters the sphere.
      Single T = ((W.X - S.X) * D.X + (W.Y - S.Y) * D.Y + (W.Z - S.Z) * D.Z) / L2;
      T = std::clamp(T, 0.0f, 1.0f);
      const Single X = S.X + D.X * T - W.X, Y = S.Y + D.Y * T - W.Y, Z = S.Z + D.Z * T - W.Z;
      if (std::sqrt(X * X + Y * Y + Z * Z) < C->GetBoundingSphereRadiusSum() && T < BestT) {
        BestT = T;
        Best = C;
      }
    }
    return size_t(Best ? 1 : 0);
  });
}
BENCHMARK(BM_RayPickBruteForce);

String BenchRecords()
{
  TStringStream S;
  XWritePlayerObjects(&S, &BenchWorld().Player());
  return S.DataString();
}

void BM_RecordsWriteAndRead(benchmark::State& AState)
{
  TSampleWorld Fresh(0);
  // Needed only for its size; the loop writes the records afresh.
  const String Bytes = BenchRecords();
  for (auto _ : AState) {
    TStringStream Out;
    XWritePlayerObjects(&Out, &BenchWorld().Player());
    // Writing leaves the stream at its end, so it is rewound before reading.
    Out.SetPosition(0);
    std::vector<String> Faults;
    benchmark::DoNotOptimize(XReadPlayerObjects(&Out, &Fresh.Player(), &Faults).Whole);
    // Emptying the second world is not part of the measurement, but without it the next pass would
    // read the same records into a world that still held the last ones.
    AState.PauseTiming();
    Fresh.Partition().FreeChildren();
    Fresh.Partition().ClearUniqIds();
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(AState.iterations() * Int64(Bytes.size()));
}
BENCHMARK(BM_RecordsWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_RecordsMemoryCopy(benchmark::State& AState)
{
  const String Bytes = BenchRecords();
  String Copy(Bytes.size(), '\0');
  for (auto _ : AState) {
    std::memcpy(Copy.data(), Bytes.data(), Bytes.size());
    std::memcpy(const_cast<char*>(Bytes.data()), Copy.data(), Bytes.size());
    // Makes the compiler treat the copied bytes as seen, so it cannot drop the copies.
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(AState.iterations() * Int64(Bytes.size()));
}
BENCHMARK(BM_RecordsMemoryCopy);

}  // namespace

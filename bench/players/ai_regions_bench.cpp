// ai_regions_bench.cpp - the AI region manager with 50 event regions over 5,000 walking objects,
// against a bare loop testing the same 50 rectangles against the same 5,000 positions, both in the
// same run and alternating. The manager's cost is the walk with the manager hooked to the partition
// less the same walk without it, plus the manager's interval step; the ratio to the bare loop is
// reported.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>

#include "game/players/group.h"
#include "rtl/random.h"
#include "tools/tool_world/regions_world.h"

namespace {

Double ArbMs(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double, std::milli>(ATo - AFrom).count();
}

void BM_AIRegionManagerStep(benchmark::State& AState)
{
  TRegionsWorld W;
  // 50 regions of 20 x 20 on a 10 x 5 lattice; every other one counts groups.
  struct TRect { Single X1, Z1, X2, Z2; };
  std::vector<TRect> Rects;
  for (Integer I = 0; I < 50; ++I) {
    TXAIRegion* R = W.Manager.AIRegions()->AddAIRegion();
    R->Enabled = true;
    R->ScanMode = I % 2 ? airsmGroups : airsmGameObjects;
    const Single X = -115 + Single(I % 10) * 24, Z = -100 + Single(I / 10) * 45;
    R->SetBounds(X, Z, X + 20, Z + 20);
    Rects.push_back({X, Z, X + 20, Z + 20});
  }
  // 5,000 scouts spread by a fixed seed, in groups of 50, each walking its own direction.
  TRandSeedKeeper Keep;
  RandSeed = 17;
  std::vector<TXGameObject*> Scouts;
  std::vector<TVector3f> Steps;
  TXGroup* Group = nullptr;
  for (Integer I = 0; I < 5000; ++I) {
    if (I % 50 == 0)
      Group = W.Red->AddGroup();
    TXGameObject* O = W.Scout({Single(RandomFloat() * 220 - 110), 0, Single(RandomFloat() * 220 - 110)});
    Group->AddGameObject(O);
    Scouts.push_back(O);
    Steps.push_back({Single(RandomFloat() * 2 - 1), 0, Single(RandomFloat() * 2 - 1)});
  }
  const auto Walk = [&](Single ASign) {
    for (size_t I = 0; I < Scouts.size(); ++I) {
      const TVector4f& P = Scouts[I]->Position()->AsVector();
      Scouts[I]->SetPositionNoRayCast({P.X + ASign * Steps[I].X, 0, P.Z + ASign * Steps[I].Z});
    }
  };
  const auto Hook = W.Partition.OnChange;
  Double HookedMs = 0, PlainMs = 0, StepMs = 0, BareMs = 0;
  Int64 Inside = 0, Rounds = 0;
  for (auto _ : AState) {
    const auto T0 = std::chrono::steady_clock::now();
    Walk(+1);
    const auto T1 = std::chrono::steady_clock::now();
    W.Partition.OnChange = nullptr;
    Walk(-1);
    W.Partition.OnChange = Hook;
    const auto T2 = std::chrono::steady_clock::now();
    for (const TXGameObject* O : Scouts) {
      const TVector4f& P = O->Position()->AsVector();
      for (const TRect& R : Rects)
        Inside += P.X >= R.X1 && P.X <= R.X2 && P.Z >= R.Z1 && P.Z <= R.Z2;
    }
    const auto T3 = std::chrono::steady_clock::now();
    W.Manager.Advance({0.05, 0});
    const auto T4 = std::chrono::steady_clock::now();
    HookedMs += ArbMs(T0, T1);
    PlainMs += ArbMs(T1, T2);
    BareMs += ArbMs(T2, T3);
    StepMs += ArbMs(T3, T4);
    ++Rounds;
  }
  benchmark::DoNotOptimize(Inside);
  Integer Found = 0;
  for (Integer I = 0; I < W.Manager.AIRegions()->Count(); ++I)
    Found += W.Manager.AIRegions()->GetAIRegion(I)->GetGameObjectCount();
  if (Found == 0)
    AState.SkipWithError("no region holds a scout");
  const Double ManagerMs = std::max(0.0, HookedMs - PlainMs) + StepMs;
  AState.counters["manager_ms"] = ManagerMs / Double(Rounds);
  AState.counters["bare_loop_ms"] = BareMs / Double(Rounds);
  AState.counters["walk_ms"] = PlainMs / Double(Rounds);
  AState.counters["ratio"] = BareMs > 0 ? ManagerMs / BareMs : 0;
}
BENCHMARK(BM_AIRegionManagerStep)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

} // namespace

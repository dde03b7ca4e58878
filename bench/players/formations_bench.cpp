// formations_bench.cpp - the drag line with 20 groups along 100 units against a bare walk of the
// same line at the same 0.001 step doing only the world-cell lookup, both in the same run and
// alternating (their ratio is reported); and ClassicAttack with 40 groups a call.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>

#include "game/players/formations.h"
#include "tools/tool_world/formation_world.h"

namespace {

Double FbMs(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double, std::milli>(ATo - AFrom).count();
}

std::vector<TXFormationGroupSpec> FbGroups(Integer ACount)
{
  std::vector<TXFormationGroupSpec> Groups;
  for (Integer I = 0; I < ACount; ++I)
    Groups.push_back({I % 4, 6 + I % 5});
  return Groups;
}

void BM_StretchLogicLines(benchmark::State& AState)
{
  TXFormationWorld W;
  W.AddGroups(FbGroups(20), {-50, 0, -20});
  W.AddWall({-10, 0, -1}, {-10, 0, 1});        // one block on the line
  TXStretchGroupCollection* Rows = W.Player->StretchGroups();
  TXStretchLogicLinesCollection* Lines = W.Players.Logics()->Lines();
  const TVector3f From{-50, 0, 0}, To{50, 0, 0};
  Double LinesMs = 0, WalkMs = 0;
  Int64 Calls = 0, Free = 0;
  bool Completed = true;
  for (auto _ : AState) {
    const auto T0 = std::chrono::steady_clock::now();
    for (Single X = From.X; X <= To.X; X += 0.001f) {
      const TXCellPoint C = W.World.WorldToCell({X, 0, 0});
      Free += W.World.GetCellTag(C.Y, C.X) < 2;
    }
    const auto T1 = std::chrono::steady_clock::now();
    Completed = ProcessStretchLogicLines(Lines, Rows, From.X, From.Z, To.X, To.Z) && Completed;
    const auto T2 = std::chrono::steady_clock::now();
    WalkMs += FbMs(T0, T1);
    LinesMs += FbMs(T1, T2);
    ++Calls;
  }
  benchmark::DoNotOptimize(Free);
  if (Calls == 0 || !Completed) {
    AState.SkipWithError("the drag line did not complete");
    return;
  }
  AState.counters["lines_ms"] = LinesMs / Double(Calls);
  AState.counters["walk_ms"] = WalkMs / Double(Calls);
  AState.counters["ratio"] = LinesMs / std::max(WalkMs, 1e-9);
}
BENCHMARK(BM_StretchLogicLines)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(30));

void BM_ClassicAttack40(benchmark::State& AState)
{
  TXFormationWorld W;
  W.AddGroups(FbGroups(40), {-60, 0, -30});
  TXStretchGroupCollection* Rows = W.Player->StretchGroups();
  TXFormationLogicBase* Logic = W.Players.Logics()->Get(fkClassicAttack);
  Logic->MaxWidth = 40;
  for (auto _ : AState)
    benchmark::DoNotOptimize(ProcessFormation(Logic, Rows, 0, 20, false, 0, 1));
}
BENCHMARK(BM_ClassicAttack40)->Unit(benchmark::kMillisecond);

}  // namespace

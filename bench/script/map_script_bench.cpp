// map_script_bench.cpp - the map functions' heavy work beside its plain form in the same run.
// Evade portals: the evade-portal scan of a 512 x 512 map (1,024 x 1,024 world cells, a tenth of the
// 2 x 2 blocks closed at random) against a bare labelling flood fill over the same cells, which
// reads their tags where the scan asks the world's collision interface.
// Drawing collision: MapDrawCollision of radius 20 run from a compiled state of the script world,
// against a plain C++ loop that sets the same cells' tags and prepares their rectangle. Counters: processor
// nanoseconds per scan (per drawing) of each side and their ratio.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <random>

#include "bench/bench_clock.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/scripting/evade_portal_scan.h"
#include "platform/program.h"
#include "tools/script_world/script_test_world.h"

namespace {

// The plain form over the same cells: a 2 x 2 block is open when its four tags are below 2 (read
// straight from the grid), then 4-connected labels by an explicit stack, each label's cells counted.
Integer BenchBareFlood(const TXWorld& AWorld, std::vector<Byte>& AOpen, std::vector<Integer>& ALabels)
{
  const TXCellGrid& G = AWorld.Cells();
  const Integer ARows = G.RowCount() / 2, AColumns = G.ColumnCount() / 2;
  AOpen.assign(size_t(ARows) * AColumns, 0);
  for (Integer R = 0; R < ARows; ++R)
    for (Integer C = 0; C < AColumns; ++C)
      AOpen[size_t(R) * AColumns + C] = G.Tag(2 * R, 2 * C) < 2 && G.Tag(2 * R, 2 * C + 1) < 2 &&
                                        G.Tag(2 * R + 1, 2 * C) < 2 && G.Tag(2 * R + 1, 2 * C + 1) < 2;
  ALabels.assign(AOpen.size(), 0);
  std::vector<Integer> Stack, Counts{0};
  for (Integer Start = 0; Start < Integer(AOpen.size()); ++Start) {
    if (!AOpen[Start] || ALabels[Start])
      continue;
    const Integer Label = Integer(Counts.size());
    Counts.push_back(0);
    Stack.push_back(Start);
    ALabels[Start] = Label;
    while (!Stack.empty()) {
      const Integer At = Stack.back();
      Stack.pop_back();
      ++Counts[Label];
      const Integer R = At / AColumns, C = At % AColumns;
      const Integer Next[4] = {R > 0 ? At - AColumns : -1, R + 1 < ARows ? At + AColumns : -1, C > 0 ? At - 1 : -1,
                               C + 1 < AColumns ? At + 1 : -1};
      for (const Integer N : Next)
        if (N >= 0 && AOpen[N] && !ALabels[N]) {
          ALabels[N] = Label;
          Stack.push_back(N);
        }
    }
  }
  return Integer(Counts.size()) - 1;
}

void BM_EvadePortalScanBesideABareFloodFill(benchmark::State& AState)
{
  TXWorld World(1024, 1024);
  std::mt19937 Random(7);
  for (Integer R = 0; R < 512; ++R)
    for (Integer C = 0; C < 512; ++C)
      if (Random() % 10 == 0)
        World.SetCellTag(2 * R, 2 * C, 2);
  std::vector<Byte> Open;
  std::vector<Integer> Labels;
  Double ScanNs = 0, FloodNs = 0;
  Integer Found = 0, Areas = 0;
  for (auto _ : AState) {
    const Double T0 = BenchProcessCpuNs();
    const std::array<TXEvadeCell, 4> Cells = XEvadePortalScan(World);
    const Double T1 = BenchProcessCpuNs();
    Areas = BenchBareFlood(World, Open, Labels);
    const Double T2 = BenchProcessCpuNs();
    benchmark::DoNotOptimize(Cells);
    benchmark::DoNotOptimize(Labels.data());
    Found = Integer(Cells[0].Found) + Cells[1].Found + Cells[2].Found + Cells[3].Found;
    ScanNs += T1 - T0;
    FloodNs += T2 - T1;
  }
  const Double N = Double(AState.iterations());
  AState.counters["scan_ns"] = ScanNs / N;
  AState.counters["flood_ns"] = FloodNs / N;
  AState.counters["ratio"] = ScanNs / FloodNs;
  AState.counters["corners_found"] = Found;
  AState.counters["areas"] = Areas;
}
BENCHMARK(BM_EvadePortalScanBesideABareFloodFill)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_MapDrawCollisionBesideAPlainLoop(benchmark::State& AState)
{
  SetProgramKind(pkEditor);
  XScriptTestWorld World(TERVANE_SOURCE_DIR);
  TXWorld* W = World.Project().Map()->World();
  // A state of the knight's machine, compiled by its first run: the timed runs are the calls alone.
  World.AddUnitState("Draw", "MapDrawCollision(0.25, 0.25, 2, 20, True); MapDrawCollision(0.25, 0.25, 0, 20, True);");
  TXStateMachine* M = World.Knight()->GetStateMachine();
  M->ExecuteState("Draw");
  Double ScriptNs = 0, PlainNs = 0;
  for (auto _ : AState) {
    const Double T0 = BenchProcessCpuNs();
    M->ExecuteState("Draw");
    const Double T1 = BenchProcessCpuNs();
    const TXCellPoint C = W->WorldToCell({0.25f, 0, 0.25f});
    for (Integer Tag : {2, 0}) {
      for (Integer DZ = -20; DZ <= 20; ++DZ)
        for (Integer DX = -20; DX <= 20; ++DX)
          if (DX * DX + DZ * DZ < 400)
            W->SetCellTag(C.Y + DZ, C.X + DX, Tag);
      W->PrepareAStarRect(C.X - 20, C.X + 20, C.Y - 20, C.Y + 20);
    }
    const Double T2 = BenchProcessCpuNs();
    ScriptNs += T1 - T0;
    PlainNs += T2 - T1;
  }
  const Double N = Double(AState.iterations()) * 2;
  AState.counters["script_ns"] = ScriptNs / N;
  AState.counters["plain_ns"] = PlainNs / N;
  AState.counters["ratio"] = ScriptNs / PlainNs;
}
BENCHMARK(BM_MapDrawCollisionBesideAPlainLoop)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1.0));

} // namespace

BENCHMARK_MAIN();

// players_bench.cpp - the players' frame step: 8 players of 10,000 objects each, filed over three
// state-machine intervals (100, 200 and 400 ms) whose states are empty, advanced at 60 frames a
// second. Before each frame, in the same run, a bare loop hands the very objects the sections ran in
// the frame before (the same slices of at most 1000) to the same per-object routine with the same
// times: the ratio is what the partition's bookkeeping costs on top of the objects' own work.
// Reports the mean and the worst frame of both.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/players.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/random.h"
#include "tools/tool_world/sample_players.h"

namespace {

constexpr Integer cPbPlayers = 8, cPbObjects = 10000;
constexpr Integer cPbIntervals[] = {100, 200, 400};
constexpr Double cPbDelta = 1.0 / 60;

Double PbSeconds(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double>(ATo - AFrom).count();
}

void BM_PlayersAdvance(benchmark::State& AState)
{
  GetDMScript()->SetRunBudget(0);
  TXStateMachine Machine;
  auto* S = new TXScriptState;
  S->SetName("Idle");
  Machine.AddState(S);
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  Race->Name = "Bench";
  for (const Integer Interval : cPbIntervals)
    XAddSampleType(Race, "Every" + std::to_string(Interval), &Machine, Interval, "Idle");
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(256, 256, 8, 8);
  TXDateTimeManager Clock;
  TComponent Project(nullptr);
  TXSamplePlayersServices Services;
  TXPlayers Players;
  Players.Races = &Races;
  Players.SpacePartition = &Partition;
  Players.DateTimeManager = &Clock;
  Players.Services = &Services;
  Players.SetProject(&Project);
  RandSeed = 7;
  for (Integer P = 0; P < cPbPlayers; ++P) {
    TXPlayer* Player = Players.AddPlayer();
    for (Integer I = 0; I < cPbObjects; ++I)
      Player->CreateGameObject("Bench", "Every" + std::to_string(cPbIntervals[I % 3]),
                               {Single(Random(240) - 120), 0, Single(Random(240) - 120)});
  }

  Double Time = 0;
  const auto Frame = [&] {
    Time += cPbDelta;
    Services.Time = Time;
    Players.Advance({cPbDelta, Time});
  };
  // Warm up past the re-filing pass and one whole pass of the slowest section, then check that
  // every object was updated.
  for (Integer F = 0; F < 40; ++F)
    Frame();
  for (const TXPlayer* P : Players.Peers())
    for (Integer I = 0; I < P->GetGameObjectCount(); ++I)
      if (P->GetGameObject(I)->LastProgressTime <= 0) {
        AState.SkipWithError("an object was never updated");
        return;
      }

  // The slices the last frame ran; the bare loop goes over them before the next frame, so that
  // neither loop finds the other's objects in the cache.
  struct TPbSlice { const TXProgressSection* Section; TXSectionSlice Slice; };
  std::vector<TPbSlice> Last;
  Double LastTime = Time;
  const auto Record = [&] {
    Last.clear();
    for (const TXPlayer* P : Players.Peers())
      for (Integer J = P->Partition()->GetSectionCount(); J-- > 0;)
        if (const TXProgressSection* Sec = P->Partition()->GetSection(J); Sec->LastSlice().From >= 0)
          Last.push_back({Sec, Sec->LastSlice()});
    LastTime = Time;
  };
  Record();
  Double PartitionSum = 0, PartitionWorst = 0, BareSum = 0, BareWorst = 0;
  Int64 Updates = 0;
  for (auto _ : AState) {
    const auto T0 = std::chrono::steady_clock::now();
    for (const TPbSlice& L : Last) {
      const TQVRProgressTimes Times{L.Slice.Times.DeltaTime, LastTime + 1e-7};
      for (Integer I = L.Slice.From; I >= L.Slice.To; --I)
        L.Section->GetGameObject(I)->ProgressInSection(Times);
    }
    const auto T1 = std::chrono::steady_clock::now();
    Frame();
    const auto T2 = std::chrono::steady_clock::now();
    Record();
    for (const TPbSlice& L : Last)
      Updates += L.Slice.From - L.Slice.To + 1;
    const Double A = PbSeconds(T1, T2), B = PbSeconds(T0, T1);
    AState.SetIterationTime(A);
    PartitionSum += A;
    BareSum += B;
    PartitionWorst = std::max(PartitionWorst, A);
    BareWorst = std::max(BareWorst, B);
  }
  const Double N = Double(AState.iterations());
  AState.counters["partition_mean_ms"] = PartitionSum / N * 1000;
  AState.counters["partition_worst_ms"] = PartitionWorst * 1000;
  AState.counters["bare_mean_ms"] = BareSum / N * 1000;
  AState.counters["bare_worst_ms"] = BareWorst * 1000;
  AState.counters["ratio"] = BareSum > 0 ? PartitionSum / BareSum : 0;
  AState.counters["updates/frame"] = Double(Updates) / N;
  // The objects first: their partition finds each one at once from its end.
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  Players.ClearPlayers();
  Races.ClearRaces();
}
BENCHMARK(BM_PlayersAdvance)->UseManualTime()->Iterations(BenchIterations(600))->Unit(benchmark::kMillisecond);

} // namespace

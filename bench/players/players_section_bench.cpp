// players_section_bench.cpp - the players' section of 2 players x 5,000 objects x 50 groups written
// and read against the game-object frames of the same objects alone, and 10,000 animation
// controllers stepped by cycle ends against a bare frame counter.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <memory>
#include <vector>

#include "game/objects/animation_controller.h"
#include "game/objects/object_records.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

constexpr Integer cBenchPlayers = 2, cBenchObjects = 5000, cBenchGroups = 50;

TSamplePlayersWorld& BenchSource()
{
  static TSamplePlayersWorld* World = [] {
    auto* W = new TSamplePlayersWorld;          // kept to the end of the program
    W->Populate(cBenchPlayers, cBenchObjects, cBenchGroups);
    return W;
  }();
  return *World;
}

void BenchEmpty(TSamplePlayersWorld& AWorld)
{
  AWorld.Players.ClearPlayers();
  XFreeDestroyedGameObjects();
}

void BM_PlayersSectionWriteAndRead(benchmark::State& AState)
{
  BenchSource();
  TSamplePlayersWorld Target;
  Int64 Bytes = 0;
  for (auto _ : AState) {
    TMemoryStream S;
    BenchSource().Players.SaveToStream(&S);
    S.SetPosition(0);
    Target.Players.LoadFromStream(&S);
    Bytes = S.Size();
    AState.PauseTiming();
    BenchEmpty(Target);
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(AState.iterations() * Bytes);
}
// A run of many rounds: the first round of a program meets cold memory for its 10,000 objects, and
// one round alone would time that instead of the section.
BENCHMARK(BM_PlayersSectionWriteAndRead)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(3.0));

// The baseline: the same players' game-object frames alone, into players made beforehand.
void BM_PlayerObjectsWriteAndRead(benchmark::State& AState)
{
  BenchSource();
  TSamplePlayersWorld Target;
  Int64 Bytes = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    std::vector<TXPlayer*> Into;
    for (Integer P = 0; P < cBenchPlayers; ++P)
      Into.push_back(Target.Players.AddPlayer());
    AState.ResumeTiming();
    TMemoryStream S;
    for (TXPlayer* P : BenchSource().Players.Peers())
      XWritePlayerObjects(&S, P);
    S.SetPosition(0);
    std::vector<String> Faults;
    for (TXPlayer* P : Into)
      benchmark::DoNotOptimize(XReadPlayerObjects(&S, P, &Faults).Whole);
    Bytes = S.Size();
    AState.PauseTiming();
    BenchEmpty(Target);
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(AState.iterations() * Bytes);
}
BENCHMARK(BM_PlayerObjectsWriteAndRead)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(3.0));

constexpr Integer cBenchControllers = 10000;

struct TBenchDancers
{
  TBenchDancers()
  {
    TXAnimationCycles* E = List.FindOrCreate("", "Dance");
    for (const auto& [Name, Count] : {std::pair<const char*, Integer>{"A", 2}, {"B", 1}}) {
      TXAnimationCycleItem* I = E->InsertCycleItem(-1);
      I->SetAnimationName(Name);
      I->SetNumberCycle(Count);
    }
    for (Integer I = 0; I < cBenchControllers; ++I) {
      Objects.push_back(std::make_unique<TXGameObject>(nullptr));
      TXAnimationController* C = Objects.back()->AnimationController();
      C->SetCyclesList(&List);
      C->SetEnabled(true);
      C->SwitchToAnimationCycles("Dance", acsaFirst, acsaFirst);
    }
  }
  TXAnimationCyclesList List;
  std::vector<std::unique_ptr<TXGameObject>> Objects;
};

void BM_ControllersCycleEnds(benchmark::State& AState)
{
  static TBenchDancers Dancers;
  for (auto _ : AState)
    for (const auto& O : Dancers.Objects)
      O->AnimationController()->CycleEnded();
  AState.SetItemsProcessed(AState.iterations() * cBenchControllers);
}
BENCHMARK(BM_ControllersCycleEnds);

// The baseline: the same objects' actors counting their frames, wrapping at the cycle's end.
void BM_BareFrameCounters(benchmark::State& AState)
{
  static TBenchDancers Dancers;
  for (auto _ : AState)
    for (const auto& O : Dancers.Objects) {
      TXLODProxyActor* P = O->LODProxyActor();
      P->SetCurrentFrame(P->CurrentFrame() >= 3 ? 0 : P->CurrentFrame() + 1);
    }
  AState.SetItemsProcessed(AState.iterations() * cBenchControllers);
}
BENCHMARK(BM_BareFrameCounters);

}  // namespace

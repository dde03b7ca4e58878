// The proxies' put, advance and take against plain code in the same run: 10,000 proxies on one
// shared master, each stepped once (its state put on the master, the master's frames stepped, the
// state taken back), beside a loop that copies the same fields into a master record and back and
// steps the frame with the same arithmetic.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"

namespace {

constexpr Integer cProxies = 10000;

std::unique_ptr<TXLODActor> BenchMaster()
{
  auto M = std::make_unique<TXLODActor>(nullptr);
  M->AddActor()->Name = "Body";
  M->GetActor(0)->AddLODItem();
  String Lines;
  for (Integer F = 0; F < 64; ++F)
    Lines += std::to_string(F) + " 0 0\n0 0 0 1\n";
  TStringStream Stream(Lines);
  M->LoadTransformationFrames(&Stream);
  M->SetReference(aarTransform);
  auto Cycles = std::make_shared<TXAnimations>();
  Cycles->AddAnimation()->SetAsString("\"walk\",0,63,-1");
  M->SetAnimations(Cycles);
  return M;
}

void BM_ProxiesPutAdvanceTake(benchmark::State& AState)
{
  auto Master = BenchMaster();
  std::vector<std::unique_ptr<TXLODProxyActor>> Proxies;
  for (Integer I = 0; I < cProxies; ++I) {
    auto P = std::make_unique<TXLODProxyActor>(nullptr);
    P->SetMaster(Master.get());
    P->SetAnimationMode(aamLoop);
    P->PlayAnimationByName("walk", false);
    P->SetCurrentFrame(I % 64);
    Proxies.push_back(std::move(P));
  }
  Double Now = 0;
  for (auto _ : AState) {
    Now += 0.15;
    for (auto& P : Proxies)
      P->AdvanceAnimation({0.15, Now});
  }
  benchmark::DoNotOptimize(Proxies[0]->CurrentFrame());
  AState.SetItemsProcessed(AState.iterations() * cProxies);
}
BENCHMARK(BM_ProxiesPutAdvanceTake);

// The same fields, copied by hand into one shared record and back, with the frame stepped.
struct TBenchState
{
  Integer ActorIndex = 0, LODIndex = 0, Start = 0, End = 63, Current = 0;
  Single Delta = 0;
  Integer Blend = -1, BlendStart = -1, BlendEnd = -1;
  Integer Mode = 2, Interval = 100;
};

void BM_PlainFieldCopy(benchmark::State& AState)
{
  std::vector<TBenchState> States(cProxies);
  for (Integer I = 0; I < cProxies; ++I)
    States[size_t(I)].Current = I % 64;
  TBenchState Master;
  for (auto _ : AState) {
    for (TBenchState& S : States) {
      Master = S;
      Master.Delta += Single(0.15 * 1000.0 / Master.Interval);
      while (Master.Delta > 1) {
        Master.Delta -= 1;
        Master.Current = Master.Current + 1 > Master.End ? Master.Start : Master.Current + 1;
      }
      S.ActorIndex = Master.ActorIndex;
      S.LODIndex = Master.LODIndex;
      S.Current = Master.Current;
      S.Delta = Master.Delta;
      S.Blend = Master.Blend;
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(States[0].Current);
  AState.SetItemsProcessed(AState.iterations() * cProxies);
}
BENCHMARK(BM_PlainFieldCopy);

}  // namespace

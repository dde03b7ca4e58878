// Particle effects by name: 100 tracer ribbons of 20 points (ten managers of ten, each manager's
// pool holds 256 points) stepped once per frame behind objects that move a step each frame, against
// a bare update of the same point arrays behind the same moves (shift the ribbon, age every point)
// in the same run; and
// CreateSourceEffect for 1,000 objects against creating the same fire effects by class and binding
// them directly. Fixed seeds; the counts are checked before timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/render/pfx.h"
#include "qvrbase/effects/fire_fx.h"
#include "rtl/random.h"

namespace {

constexpr Integer cManagers = 10, cRibbonsEach = 10, cPoints = 20;

struct TBenchTracers
{
  TBenchTracers()
  {
    RandSeed = 1;
    for (Integer M = 0; M < cManagers; ++M) {
      auto& Manager = *Managers.emplace_back(std::make_unique<TXTracerFXManager>(nullptr));
      Manager.AddPreset()->LifeTime = 100;
      Manager.AddPreset()->LifeTime = 100;
      Manager.SetMaxPoints(cPoints);
      for (Integer R = 0; R < cRibbonsEach; ++R) {
        Owners.push_back(std::make_unique<TQVRBaseSceneObject>(nullptr));
        Manager.AttachEffect(FindOrCreateTracerFX(Owners.back().get(), ""));
      }
    }
    for (Integer Step = 0; Step < 40; ++Step)
      Frame();
  }
  void Frame()
  {
    ++Steps;
    for (size_t I = 0; I < Owners.size(); ++I)
      Owners[I]->Position()->SetPoint(Single(Steps) * 1.5f, 0, Single(I));
    for (auto& M : Managers)
      M->Advance({1.0 / 60, Steps / 60.0});
  }
  Integer Points() const
  {
    Integer N = 0;
    for (const auto& M : Managers)
      for (Integer R = 0; R < M->ParticleCount(); ++R)
        N += M->GetParticle(R)->PointCount();
    return N;
  }
  std::vector<std::unique_ptr<TQVRBaseSceneObject>> Owners;
  std::vector<std::unique_ptr<TXTracerFXManager>> Managers;
  Integer Steps = 0;
};

void BM_TracerRibbonsStep(benchmark::State& AState)
{
  TBenchTracers B;
  if (B.Points() != cManagers * cRibbonsEach * cPoints)
    AState.SkipWithError("the ribbons are not full");
  for (auto _ : AState)
    B.Frame();
  AState.SetItemsProcessed(AState.iterations() * cManagers * cRibbonsEach);
}
BENCHMARK(BM_TracerRibbonsStep)->Unit(benchmark::kMicrosecond);

// The same point arrays behind the same moving objects: each frame the ribbon drops its oldest
// point and takes a new one at its object, and every point ages by the step.
void BM_TracerBareArrays(benchmark::State& AState)
{
  TBenchTracers B;
  std::vector<std::vector<TXTracerFXPoint>> Ribbons(B.Owners.size(), std::vector<TXTracerFXPoint>(cPoints));
  for (auto _ : AState) {
    ++B.Steps;
    for (size_t R = 0; R < Ribbons.size(); ++R) {
      B.Owners[R]->Position()->SetPoint(Single(B.Steps) * 1.5f, 0, Single(R));
      const TVector4f Head = B.Owners[R]->GetWorldPosition();
      std::vector<TXTracerFXPoint>& P = Ribbons[R];
      P.erase(P.begin());
      P.emplace_back().Position = {Head.X, Head.Y, Head.Z};
      for (TXTracerFXPoint& Q : P)
        if ((Q.Progress += Single(1.0 / 60) / 100) > 1)
          Q.Progress = 0;
    }
    benchmark::DoNotOptimize(Ribbons.data());
  }
  AState.SetItemsProcessed(AState.iterations() * cManagers * cRibbonsEach);
}
BENCHMARK(BM_TracerBareArrays)->Unit(benchmark::kMicrosecond);

constexpr Integer cObjects = 1000;

struct TBenchSources
{
  TBenchSources()
  {
    Pfx.SetEnabled(true);
    TXPFXItem* Item = Pfx.AddItem();
    Item->SetPFXType(pfxFire);
    Item->SetName("Flames");
    Library.SetPFXCollection(&Pfx);
    TXPFXLibSource* S = Library.AddLibSource();
    S->LibSourceName = "torch";
    S->LibManagerName = "Flames";
    for (Integer I = 0; I < cObjects; ++I)
      Objects.push_back(std::make_unique<TQVRBaseSceneObject>(nullptr));
  }
  void Clear()
  {
    for (auto& O : Objects)
      O->Effects()->Clear();
  }
  TQVRFireFXManager* Manager() const { return static_cast<TQVRFireFXManager*>(Pfx.GetItem(0)->Manager()); }
  TXPFXCollection Pfx;
  TXPFXSourceLibrary Library;
  std::vector<std::unique_ptr<TQVRBaseSceneObject>> Objects;
};

void BM_CreateSourceEffect(benchmark::State& AState)
{
  TBenchSources B;
  for (auto _ : AState) {
    for (auto& O : B.Objects)
      benchmark::DoNotOptimize(B.Library.CreateSourceEffect(O.get(), "torch", "torch"));
    if (B.Manager()->EffectCount() != cObjects)
      AState.SkipWithError("not every object has its torch");
    B.Clear();
  }
  AState.SetItemsProcessed(AState.iterations() * cObjects);
}
BENCHMARK(BM_CreateSourceEffect)->Unit(benchmark::kMicrosecond);

void BM_CreateEffectByClass(benchmark::State& AState)
{
  TBenchSources B;
  for (auto _ : AState) {
    for (auto& O : B.Objects) {
      TQVRBFireFX* E = FindOrCreateFireFX(O.get(), "torch");
      E->SetManager(B.Manager());
      benchmark::DoNotOptimize(E);
    }
    if (B.Manager()->EffectCount() != cObjects)
      AState.SkipWithError("not every object has its torch");
    B.Clear();
  }
  AState.SetItemsProcessed(AState.iterations() * cObjects);
}
BENCHMARK(BM_CreateEffectByClass)->Unit(benchmark::kMicrosecond);

}  // namespace

// The post-scene effects: 100 fountains of 150 particles stepped once per frame against a plain
// loop over one array of the same particle records doing the same falling step (the list walk, the
// emission and the removal of the dead are the difference); and whole frames of a 320 x 240 memory
// viewer with 20 full fires (256 particles each, the flame display list compiled per fire) against
// the same scene with the fires unbound. Fixed seeds; the particle counts are checked before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/random.h"

namespace {

constexpr Integer cFountains = 100;
constexpr Integer cFountainParticles = 150;

struct TBenchFountains
{
  TBenchFountains()
  {
    RandSeed = 1;
    for (Integer I = 0; I < cFountains; ++I) {
      Owners.push_back(std::make_unique<TQVRBaseSceneObject>(nullptr));
      TQVRBFountainFX* F = FindOrCreateFountainFX(Owners.back().get(), "");
      F->MaxParticles = cFountainParticles;
      F->LifeFactorMin = F->LifeFactorMax = 1.0f / 400;   // they live longer than the buffer fills
      Fountains.push_back(F);
    }
    for (Integer Step = 0; Step < 200; ++Step)
      StepAll();
  }
  void StepAll()
  {
    for (TQVRBFountainFX* F : Fountains)
      F->Step();
  }
  Integer Particles() const
  {
    Integer N = 0;
    for (const TQVRBFountainFX* F : Fountains)
      N += F->NbParticles();
    return N;
  }
  std::vector<std::unique_ptr<TQVRBaseSceneObject>> Owners;
  std::vector<TQVRBFountainFX*> Fountains;      // owned by their objects
};

void BM_FountainsStep(benchmark::State& AState)
{
  TBenchFountains B;
  if (B.Particles() != cFountains * cFountainParticles)
    AState.SkipWithError("the fountains are not full");
  for (auto _ : AState)
    B.StepAll();
  AState.counters["ns/particle"] = benchmark::Counter(Double(AState.iterations()) * cFountains * cFountainParticles,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * cFountains * cFountainParticles);
}
BENCHMARK(BM_FountainsStep)->Unit(benchmark::kMicrosecond);

// The falling step of the same records in one array, without the list, the emission or the removal.
void BM_FountainsPlainArray(benchmark::State& AState)
{
  TBenchFountains Source;
  std::vector<TFountainParticle> Particles;
  for (TQVRBFountainFX* F : Source.Fountains)
    F->Particles().ForEach([&](const TFountainParticle& P) { Particles.push_back(P); });
  if (Integer(Particles.size()) != cFountains * cFountainParticles)
    AState.SkipWithError("the fountains are not full");
  const Single Gravity = 9.81f, PowerColor = 0.5f;
  for (auto _ : AState) {
    for (TFountainParticle& P : Particles) {
      P.Life -= P.LifeStep;
      if (P.Position.Y >= 0) {
        P.Position.X += P.VelocityX;
        P.Position.Y = Single(P.Position.Y + P.Time + P.Speed - P.Time * P.Time * (Gravity + P.Mass));
        P.Position.Z += P.VelocityZ;
      }
      const Single F = std::pow(std::clamp(1 - P.Life, 0.0f, 1.0f), PowerColor);
      for (int I = 0; I < 4; ++I)
        P.Color[I] = P.ColorStart[I] + (P.ColorEnd[I] - P.ColorStart[I]) * F;
      P.Time += P.TimeStep;
    }
    benchmark::DoNotOptimize(Particles.data());
  }
  AState.counters["ns/particle"] = benchmark::Counter(Double(AState.iterations()) * cFountains * cFountainParticles,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * cFountains * cFountainParticles);
}
BENCHMARK(BM_FountainsPlainArray)->Unit(benchmark::kMicrosecond);

constexpr Integer cFires = 20;

// Twenty fires in a row before the camera, each on its own full manager, paused so that every frame
// draws the same particles.
struct TBenchFires
{
  explicit TBenchFires(bool ABound)
  {
    RandSeed = 2;
    Viewer.SetWidth(320);
    Viewer.SetHeight(240);
    auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 2, 25);
    Viewer.SetCamera(Camera);
    Renderer = Scene.ObjectRoot()->AddNewChild<TQVRFireFXRenderer>();
    for (Integer I = 0; I < cFires; ++I) {
      Managers.push_back(std::make_unique<TQVRFireFXManager>(nullptr));
      TQVRFireFXManager& M = *Managers.back();
      M.SetRenderer(Renderer);
      M.UseInterval = false;
      M.FireRadius = 0.3f;
      M.ParticleSize = 0.4f;
      auto* Owner = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
      Owner->Position()->SetPoint(Single(I % 10) * 2 - 9, Single(I / 10) * 3, 0);
      M.CalcFire(Owner, 1, 3, 0.1f, 0.01f);
      M.Paused = true;
      if (ABound)
        FindOrCreateFireFX(Owner, "")->SetManager(&M);
    }
  }
  ~TBenchFires()
  {
    for (auto& M : Managers)
      M->SetRenderer(nullptr);
  }
  Integer Particles() const
  {
    Integer N = 0;
    for (const auto& M : Managers)
      N += M->ParticleCount();
    return N;
  }
  TQVRScene Scene{nullptr};
  TQVRMemoryViewer Viewer{nullptr};
  TQVRFireFXRenderer* Renderer = nullptr;
  std::vector<std::unique_ptr<TQVRFireFXManager>> Managers;
};

void BenchFireFrames(benchmark::State& AState, bool ABound)
{
  TBenchFires B(ABound);
  if (B.Particles() != cFires * 256)
    AState.SkipWithError("the fires are not full");
  B.Viewer.Render();
  for (auto _ : AState)
    B.Viewer.Render();
  AState.counters["frames/s"] = benchmark::Counter(Double(AState.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameWith20Fires(benchmark::State& AState) { BenchFireFrames(AState, true); }
void BM_FrameWithoutFires(benchmark::State& AState) { BenchFireFrames(AState, false); }
BENCHMARK(BM_FrameWith20Fires)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutFires)->Unit(benchmark::kMillisecond);

}  // namespace

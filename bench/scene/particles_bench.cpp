// The particle system with 10,000 and 50,000 live particles across four managers on a headless
// Mesa context: one clock step of the managers plus the renderer's sort into depth regions (with
// managers that draw nothing), against a plain loop that advances the same particles in one
// array; and whole frames of sprite particles drawn into a memory viewer. Figures are per frame
// and per particle, so a cost that grows faster than the particles shows as a rising ns/particle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/particle_sprites.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/random.h"

namespace {

// Sprites of a plain white square; drawing slots of the null manager do nothing.
class TBenchSpriteManager : public TQVRBaseSpritePFXManager
{
public:
  using TQVRBaseSpritePFXManager::TQVRBaseSpritePFXManager;
  void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat&) override
  {
    ABitmap.SetWidth(16);
    ABitmap.SetHeight(16);
    for (Integer I = 0; I < ABitmap.DataSize(); ++I)
      ABitmap.Data()[I] = 200;
  }
};

class TBenchNullManager : public TQVRDynamicPFXManager
{
public:
  using TQVRDynamicPFXManager::TQVRDynamicPFXManager;
  Single MaxParticleAge() override { return 1e9f; }
  Cardinal GetTextureTarget() override { return 0; }
  void InitializeRendering() override {}
  void FinalizeRendering() override {}
  void BeginParticles() override {}
  void EndParticles() override {}
  void RenderParticle(TQVRParticle* AParticle) override { benchmark::DoNotOptimize(AParticle); }
};

// A scene with a renderer looked at from (0, 0, 10), and four managers holding ACount particles
// spread through the view, with small speeds, an acceleration and friction.
template <class TManager>
struct TBenchParticles
{
  TBenchParticles(Integer ACount, Integer ASize)
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 0, 10);
    Viewer.SetWidth(ASize);
    Viewer.SetHeight(ASize);
    Viewer.SetCamera(Camera);
    Renderer = Scene.ObjectRoot()->AddNewChild<TQVRParticleFXRenderer>();
    TRandSeedKeeper Keep;
    RandSeed = 42;
    TQVRCoordinates Gravity(nullptr, {0, -0.01f, 0, 0}, csVector);
    for (int M = 0; M < 4; ++M) {
      Managers.push_back(std::make_unique<TManager>(nullptr));
      Managers.back()->SetRenderer(Renderer);
      Managers.back()->SetZSort(true);
      Managers.back()->SetFriction(0.9f);
      Managers.back()->SetAcceleration(&Gravity);
    }
    for (Integer I = 0; I < ACount; ++I) {
      TQVRParticle* P = Managers[size_t(I % 4)]->CreateParticle();
      P->Position = {Single(RandomFloat() * 6 - 3), Single(RandomFloat() * 6 - 3), Single(RandomFloat() * -60)};
      P->Velocity = {Single(RandomFloat() - 0.5) * 0.01f, 0, 0};
    }
    Viewer.Render();
  }
  ~TBenchParticles()
  {
    for (auto& M : Managers)
      M->SetRenderer(nullptr);
  }
  void Step()
  {
    Time += 1.0 / 60;
    for (auto& M : Managers)
      M->Advance({1.0 / 60, Time});
  }
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
  TQVRParticleFXRenderer* Renderer = nullptr;
  std::vector<std::unique_ptr<TManager>> Managers;
  Double Time = 0;
};

// One step of the four managers and the renderer's sort and walk of one frame, without the rest
// of the frame.
void BM_ParticleStepAndRegions(benchmark::State& AState)
{
  const Integer Count = Integer(AState.range(0));
  TBenchParticles<TBenchNullManager> B(Count, 64);
  TQVRContext* Context = B.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  TQVRRenderContextInfo Rci;
  B.Scene.FillRenderRecord(Rci, B.Viewer.Buffer(), 64, 64, dsRendering);
  B.Scene.SetCurrentCamera(B.Camera);
  for (auto _ : AState) {
    B.Step();
    B.Renderer->DrawGeometry(Rci);
  }
  Context->Leave();
  if (B.Managers[0]->ParticleCount() != Count / 4)
    AState.SkipWithError("particles died");
  AState.counters["ns/particle"] =
      benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * Count);
}
BENCHMARK(BM_ParticleStepAndRegions)->Arg(100)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The managers' step alone.
void BM_ParticleStep(benchmark::State& AState)
{
  const Integer Count = Integer(AState.range(0));
  TBenchParticles<TBenchNullManager> B(Count, 16);
  for (auto _ : AState)
    B.Step();
  AState.counters["ns/particle"] =
      benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * Count);
}
BENCHMARK(BM_ParticleStep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The baseline: the same step over one plain array of the same particles.
void BM_PlainArrayStep(benchmark::State& AState)
{
  struct TPlain
  {
    TVector3f Position, Velocity;
    Double CreationTime;
  };
  const Integer Count = Integer(AState.range(0));
  std::vector<TPlain> Items(static_cast<size_t>(Count));
  TRandSeedKeeper Keep;
  RandSeed = 42;
  for (TPlain& P : Items)
    P = {{Single(RandomFloat()), 0, 0}, {Single(RandomFloat() - 0.5) * 0.01f, 0, 0}, 0};
  const TVector3f A{0, -0.01f, 0};
  const Single F = std::pow(0.9f, 1.0f / 60), DT = 1.0f / 60;
  Double Time = 0;
  for (auto _ : AState) {
    Time += 1.0 / 60;
    for (TPlain& P : Items) {
      if (Time - P.CreationTime >= 1e9)
        continue;
      P.Position = {P.Position.X + P.Velocity.X * DT, P.Position.Y + P.Velocity.Y * DT, P.Position.Z + P.Velocity.Z * DT};
      P.Velocity = {(P.Velocity.X + A.X * DT) * F, (P.Velocity.Y + A.Y * DT) * F, (P.Velocity.Z + A.Z * DT) * F};
    }
    benchmark::ClobberMemory();
  }
  AState.counters["ns/particle"] =
      benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * Count);
}
BENCHMARK(BM_PlainArrayStep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Whole frames of sprite particles drawn into a viewer of 256 x 256 pixels.
void BM_SpriteFrame(benchmark::State& AState)
{
  const Integer Count = Integer(AState.range(0));
  TBenchParticles<TBenchSpriteManager> B(Count, 256);
  for (auto& M : B.Managers) {
    M->SetParticleSize(0.05f);
    M->LifeColors()->GetItem(0)->SetLifeTime(1e9f);
  }
  for (auto _ : AState) {
    B.Step();
    B.Viewer.Render();
  }
  AState.counters["ns/particle"] =
      benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.SetItemsProcessed(AState.iterations() * Count);
}
BENCHMARK(BM_SpriteFrame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

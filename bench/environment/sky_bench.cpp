// sky_bench.cpp - the sky's share of a frame.
// BM_SkyStep: one environment step with the sky dome (colours and stars), the air, 1,000 live clouds
// and two weather cubes of 1,000 particles each, beside a bare update of plain arrays of the same
// sizes in the same run (the clouds' drift, their layer test and facing; the particles' fall and box
// test): step_ratio is what the objects, the tables and the scene's bookkeeping cost on top of the
// arithmetic (aim: under 3).
// BM_SkyFrame: the render tree's frame of a 320 x 240 view of the sample environment in July rain,
// looking upwind (the sky, its clouds and the rain cubes), against the same tree with the three
// switched off (frame_ratio, reported).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../bench_gl.h"
#include "game/environment/air.h"
#include "game/environment/environment.h"
#include "game/environment/date_time_manager.h"
#include "game/render/render.h"
#include "platform/paths.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/datetime.h"
#include "rtl/random.h"

namespace {

Double SbSeconds(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double>(ATo - AFrom).count();
}

// The environment's weather at 75 in July: a cloud kind for summer and two rain cubes.
void SbWeather(TXEnvironment& AEnv)
{
  AEnv.DateTimeManager()->SetCurrentDateTime(EncodeDate(2004, 7, 10) + EncodeTime(22, 0, 0, 0));
  AEnv.Air()->SetWeather(75);
  AEnv.Air()->SetWeatherTarget(75);
  AEnv.Air()->SetWindVector({0.3f, 0, 0.2f, 1});
  AEnv.Air()->SetWindVectorTarget({0.3f, 0, 0.2f, 1});
  AEnv.CloudsBlock()->CloudsCollection()->AddCloudItem();
  AEnv.CloudsBlock()->RebuildCloudTable();
  AEnv.CloudsBlock()->MakeRandomClouds();
  for (int I = 0; I < 2; ++I) {
    TXParticleItem* Rain = AEnv.ParticleCubeManager()->AddParticleCube()->ParticleCollection()->AddParticleItem();
    Rain->WeatherInteraction = false;
    Rain->WindInteraction = true;
    Rain->MonthStart = 1;
    Rain->MonthEnd = 12;
    Rain->Height = 0.03f;                      // the sample's streaks
    Rain->Width = 0.6f;
    Rain->BillboardType = btYOnly;
    Rain->CreatingCubeStart = {-25, -25, -25};
    Rain->CreatingCubeEnd = {25, 25, 25};
  }
}

void BM_SkyStep(benchmark::State& AState)
{
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(32);
  Viewer.SetHeight(32);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  Env->ResetToDefaults();
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Viewer.SetCamera(Camera);
  Viewer.Render();                             // the scene keeps this buffer as its current one
  RandSeed = 11;
  SbWeather(*Env);
  Env->ParticleCubeManager()->Advance({0.01, 0});
  if (Env->CloudsBlock()->AliveCount() != TXCloudsBlock::PoolSize)
    AState.SkipWithError("the clouds did not fill the pool");

  struct TBareCloud { Single X, Y, Z, H, DX, DY, DZ; };
  std::vector<TBareCloud> Clouds(TXCloudsBlock::PoolSize, TBareCloud{10, 0, -20, 25, 0, 1, 0});
  std::vector<TVector3f> Particles(2000, TVector3f{1, 2, 3});
  Double Step = 0, Bare = 0;
  Single Sink = 0;
  Int64 Frames = 0;
  for (auto _ : AState) {
    const Single Dt = 1.0f / 60;
    const auto T0 = std::chrono::steady_clock::now();
    for (TBareCloud& C : Clouds) {
      C.X += 0.3f * Dt * 100;
      C.Z += 0.2f * Dt * 100;
      if (C.X * C.X + C.Z * C.Z > 2.2f * 700 * 700)
        C.X = C.Z = 0;
      C.Y = C.H;
      const Single L = std::sqrt(C.X * C.X + (C.Y + 5000) * (C.Y + 5000) + C.Z * C.Z);
      C.DX = C.X / L;
      C.DY = (C.Y + 5000) / L;
      C.DZ = C.Z / L;
    }
    for (TVector3f& P : Particles) {
      P.X += 0.3f * Dt;
      P.Y -= 10 * Dt;
      P.Z += 0.2f * Dt;
      if (std::abs(P.X) > 25 || std::abs(P.Y) > 25 || std::abs(P.Z) > 25)
        P = {1, 2, 3};
    }
    Sink += Clouds[7].DY + Particles[9].Y;
    const auto T1 = std::chrono::steady_clock::now();
    Env->Advance({Dt, Frames * Dt});
    Env->ParticleCubeManager()->Advance({Dt, Frames * Dt});
    const auto T2 = std::chrono::steady_clock::now();
    Bare += SbSeconds(T0, T1);
    Step += SbSeconds(T1, T2);
    ++Frames;
  }
  benchmark::DoNotOptimize(Sink);
  AState.counters["clouds"] = Env->CloudsBlock()->AliveCount();
  AState.counters["stars"] = Env->SkyDome()->Stars.Count();
  AState.counters["step_us"] = Step / Frames * 1e6;
  AState.counters["bare_us"] = Bare / Frames * 1e6;
  AState.counters["step_ratio"] = Step / Bare;
}
BENCHMARK(BM_SkyStep)->Unit(benchmark::kMicrosecond);

void BM_SkyFrame(benchmark::State& AState)
{
  if (!BenchGLContext()) {
    AState.SkipWithError("no GL context");
    return;
  }
  // The sample's environment: its cloud kinds and textures, its rain and snow cubes.
  std::filesystem::current_path(TERVANE_SOURCE_DIR);
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TXRender Render;
  TXEnvironment& Env = *Render.RenderTree()->Environment();
  if (!Env.LoadFromFile(".\\data\\environment\\env.cfg")) {
    AState.SkipWithError("the sample environment does not read");
    return;
  }
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(320);
  Viewer.SetHeight(240);
  auto* Camera = Render.Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 2, 0);
  Camera->SetDepthOfView(1000);
  Camera->SetFocalLength(50);
  Viewer.SetCamera(Camera);
  RandSeed = 11;
  Env.DateTimeManager()->SetCurrentDateTime(EncodeDate(2004, 7, 10) + EncodeTime(14, 0, 0, 0));
  TXAir& Air = *Env.Air();
  Air.WeatherRandom = Air.WindRandom = false;
  Air.SetWeather(75);
  Air.SetWeatherTarget(75);
  Air.SetWindVector({0.3f, 0, 0.2f, 1});
  Air.SetWindVectorTarget({0.3f, 0, 0.2f, 1});
  Camera->AimAt(TVector4f{-3, 2, -2, 1}, TVector4f{0, 1, 0, 0});   // upwind, where the clouds are
  Env.CloudsBlock()->MakeRandomClouds();
  Render.RenderTree()->Advance({0.01, 0});
  Viewer.Render();
  Integer Drawn = 0;                           // clouds of the last frame with the sky
  const auto Frames = [&](bool ASky, Integer ACount) {
    Env.SkyDome()->SkyVisible = ASky;
    Env.CloudsBlock()->CloudsVisible = ASky;
    Env.ParticleCubeManager()->Visible = ASky;
    Viewer.Render();
    const auto T0 = std::chrono::steady_clock::now();
    for (Integer I = 0; I < ACount; ++I)
      Viewer.Render();
    const Double Seconds = SbSeconds(T0, std::chrono::steady_clock::now());
    if (ASky)
      Drawn = Env.CloudsBlock()->RenderedClouds();
    return Seconds;
  };
  Double With = 0, Without = 0;
  Integer Count = 0;
  for (auto _ : AState) {
    With += Frames(true, 4);
    Without += Frames(false, 4);
    Count += 4;
  }
  AState.counters["with_ms"] = With / Count * 1e3;
  AState.counters["without_ms"] = Without / Count * 1e3;
  AState.counters["frame_ratio"] = With / Without;
  AState.counters["clouds_drawn"] = Drawn;
  AState.counters["clouds_alive"] = Env.CloudsBlock()->AliveCount();
}
BENCHMARK(BM_SkyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

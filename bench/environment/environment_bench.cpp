// environment_bench.cpp - one environment step as the frame runs it: the clock and a running light
// pattern blend advanced, then UpdateLighting for the current buffer (about twenty colour getters,
// the sun, the moon, the main light and the fog). In the same run a bare loop interpolates the same
// table entries (two hours of one month, by the minute) for the same twenty values: the ratio is
// what the lookups, the blend and the scene updates cost on top of the arithmetic; the twenty getters
// alone are timed too (getters_ratio).
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/light_patterns.h"
#include "game/environment/light_sources.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/datetime.h"

namespace {

Double EbSeconds(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double>(ATo - AFrom).count();
}

void BM_EnvironmentStep(benchmark::State& AState)
{
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(32);
  Viewer.SetHeight(32);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  Env->ResetToDefaults();
  Env->LightSourceManager()->AddLightSource();
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(10, 10, 10);
  Viewer.SetCamera(Camera);
  Viewer.Render();                             // the scene keeps this buffer as its current one
  TXLightPatterns Patterns;
  TXLightPattern* Dusk = Patterns.AddPattern();
  Dusk->ID = "Dusk";
  Dusk->Look.DateTimeHour = 19;
  Dusk->Lights.AddData();
  Env->SetLightPatterns(&Patterns);
  Patterns.BlendToPatternInterval = 1 << 30;   // the blend runs for the whole benchmark
  Patterns.SetBlendToLightPattern("Dusk");
  TXColorTableInterface& Tables = *Env->ColorTableInterface();
  Env->DateTimeManager()->SetCurrentDateTime(EncodeDate(2004, 6, 10) + EncodeTime(13, 30, 0, 0));

  Double Step = 0, Bare = 0, Getters = 0;
  Single Sink = 0;
  Int64 Frames = 0;
  for (auto _ : AState) {
    const auto T0 = std::chrono::steady_clock::now();
    const TXColorTable* Month = Tables.GetMonthTable(5);
    const TXColorTableItem &A = *Month->GetHourItem(13), &B = *Month->GetHourItem(14);
    const Single T = 30 / 60.0f;
    for (Integer I = 0; I < 20; ++I) {
      const TVector4f CA = XUnpackColor(A.Color(I % 15)), CB = XUnpackColor(B.Color(I % 15));
      Sink += CA.X + (CB.X - CA.X) * T + CA.Y + (CB.Y - CA.Y) * T + CA.Z + (CB.Z - CA.Z) * T + CA.W + (CB.W - CA.W) * T;
    }
    const auto T1 = std::chrono::steady_clock::now();
    for (Integer I = 0; I < 4; ++I) {
      const TVector4f C[] = {Tables.GetFogColor(), Tables.GetFogBackColor(), Tables.GetAmbientColor(),
                             Tables.GetLSDiffuseColor(), Tables.GetMoonDiffuseColor()};
      Sink += C[0].X + C[1].Y + C[2].Z + C[3].W + C[4].X;
    }
    const auto T1b = std::chrono::steady_clock::now();
    Env->Advance({1.0 / 60, Frames / 60.0});
    Scene.BeginUpdate();
    Env->UpdateLighting();
    Scene.EndUpdate();
    const auto T2 = std::chrono::steady_clock::now();
    Bare += EbSeconds(T0, T1);
    Getters += EbSeconds(T1, T1b);
    Step += EbSeconds(T1b, T2);
    ++Frames;
  }
  benchmark::DoNotOptimize(Sink);
  AState.counters["step_us"] = Step / Frames * 1e6;
  AState.counters["bare_us"] = Bare / Frames * 1e6;
  AState.counters["getters_us"] = Getters / Frames * 1e6;
  AState.counters["getters_ratio"] = Getters / Bare;
  AState.counters["step_ratio"] = Step / Bare;
}
BENCHMARK(BM_EnvironmentStep)->Unit(benchmark::kMicrosecond);

}  // namespace

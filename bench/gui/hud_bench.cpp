// hud_bench.cpp - a frame of the screen markers on a headless Mesa context at 1024 x 768: 300
// group markers over the game objects of the sample world (placed, faded, scaled, held at the
// view's sides and sorted by distance) and the corners of 200 mini-map primitives, against a bare
// loop that only projects the same 500 points to the window in the same run. The counters give
// the ratio engine time / bare time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/gui/hud.h"
#include "game/gui/mini_map.h"
#include "game/objects/game_object.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "tools/tool_world/sample_world.h"

namespace {

using THudBenchClock = std::chrono::steady_clock;
constexpr Integer cHudBenchMarkers = 300, cHudBenchPrimitives = 200;

struct THudBench
{
  THudBench() : World(cHudBenchMarkers)
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csPerspective);
    Camera->SetDepthOfView(300);
    Camera->Position()->SetPoint(0, 40, 90);
    Camera->Direction()->SetVector(0, -0.4f, -1);
    Camera->Up()->SetVector(0, 1, 0);
    Viewer.SetWidth(1024);
    Viewer.SetHeight(768);
    Viewer.SetCamera(Camera);
    Markers = Scene.ObjectRoot()->AddNewChild<TXGroupHUDCollection>();
    Markers->SetWidth(1024);
    Markers->SetHeight(768);
    for (TXGameObject* O : World.Objects()) {
      TXGroupHUDItem* M = Markers->AddGameObject(O);
      M->Settings.MinScale = 0.5f;
      M->Settings.MaxScale = 2;
      M->Settings.MaxDistance = 400;
      M->SetWidth(24);
      M->SetHeight(12);
    }
    // The view of a frame: taken while it renders.
    auto* Probe = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    Probe->OnRender = [this](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { View = TXHUDView::FromRender(ARci); };
    Viewer.Render();
    Map.SetMapSize(128, 128);
    Map.PrimitiveItems().Add("unit")->Width = 4;
    for (Integer I = 0; I < cHudBenchPrimitives; ++I)
      Map.AddPrimitive("unit")->SetPosition(Single(I % 20 * 6 - 60), Single(I / 20 * 12 - 60));
    for (TXGameObject* O : World.Objects()) {
      const TVector4f P = O->GetWorldPosition();
      Points.push_back({P.X, P.Y + 1, P.Z});
    }
    while (Points.size() < size_t(cHudBenchMarkers + cHudBenchPrimitives))
      Points.push_back(Points[Points.size() % size_t(cHudBenchMarkers)]);
  }

  TSampleWorld World;
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
  TXGroupHUDCollection* Markers = nullptr;
  TXMiniMap Map;
  TXHUDView View;
  std::vector<TVector3f> Points;
};

THudBench& HudBench()
{
  static THudBench* B = new THudBench;
  return *B;
}

void BM_MarkersAndPrimitivesFrame(benchmark::State& AState)
{
  THudBench& B = HudBench();
  Double Engine = 0, Bare = 0;
  Single Sink = 0;
  for (auto _ : AState) {
    const auto E = THudBenchClock::now();
    B.Markers->UpdateMarkers(B.View);
    std::array<TVector2f, 4> C;
    for (Integer I = 0; I < B.Map.GetPrimitiveCount(); ++I)
      if (B.Map.PrimitiveCorners(*B.Map.GetPrimitive(I), C))
        Sink += C[0].X;
    const auto M = THudBenchClock::now();
    for (const TVector3f& P : B.Points)
      Sink += B.View.Project(P).X;
    const auto End = THudBenchClock::now();
    Engine += std::chrono::duration<Double>(M - E).count();
    Bare += std::chrono::duration<Double>(End - M).count();
  }
  benchmark::DoNotOptimize(Sink);
  AState.counters["engine_ms"] = benchmark::Counter(Engine * 1000 / Double(AState.iterations()));
  AState.counters["bare_ms"] = benchmark::Counter(Bare * 1000 / Double(AState.iterations()));
  AState.counters["ratio"] = benchmark::Counter(Bare > 0 ? Engine / Bare : 0);
  Integer Shown = 0;
  for (TXGroupHUDItem* Item : B.Markers->Markers())
    Shown += Item->State() != ghsHidden;
  AState.counters["markers_shown"] = benchmark::Counter(Shown);
}
BENCHMARK(BM_MarkersAndPrimitivesFrame)->Unit(benchmark::kMicrosecond);

// The mini-map's picture of a flat map of two colours at AState.range(0) squared on llvmpipe.
void BM_MiniMapPicture(benchmark::State& AState)
{
  TQVRScene World(nullptr);
  auto* Ground = World.ObjectRoot()->AddNewChild<TQVRPlane>();
  Ground->SetWidth(128);
  Ground->SetHeight(128);
  Ground->Direction()->SetVector(0, 1, 0);
  TXMiniMap Map;
  Map.SetMapSize(128, 128);
  Map.SetTextureWidth(Integer(AState.range(0)));
  Map.SetTextureHeight(Integer(AState.range(0)));
  Map.SetTargetObject(World.ObjectRoot());
  Map.SetCamera(World.CameraRoot()->AddNewChild<TQVRCamera>());
  Map.UpdateView();
  for (auto _ : AState)
    Map.UpdateView();
  AState.counters["pixels"] = benchmark::Counter(Double(Map.Picture().Width()) * Map.Picture().Height());
}
BENCHMARK(BM_MiniMapPicture)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace


// The particle-effect windows (Qt offscreen, GL through EGL): one keystroke in the fire editor's
// "Fire Density" applied live to a fire of 256 particles and then one frame of the main view drawn
// off screen, beside the same frame drawn without the edit; and binding the tracer editor to a
// manager of 20 life presets (20 tab pages with a preset frame each), beside making 20 bare tab pages
// that hold the same widgets. The particle and page counts are checked before timing.
#include <benchmark/benchmark.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>

#include "editor/environment/pfx_effect_forms.h"
#include "editor/environment/pfx_tracer_form.h"
#include "editor/shell/color_editor.h"
#include "editor_bench_folder.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"
#include "rtl/random.h"

namespace {

constexpr Integer cFireParticles = 256;
constexpr Integer cTracerPresets = 20;
constexpr Double cFrameStep = 1.0 / 60;

struct TPfxBench
{
  TPfxBench()
  {
    RandSeed = 1;
    TXProject* P = Form->Project();
    TXPFXCollection* C = P->Resource()->PFXCollection();
    TXPFXItem* Item = C->AddItem();
    Item->SetName("BenchFire");
    Item->SetPFXType(pfxFire);
    Fire = static_cast<TQVRFireFXManager*>(Item->Manager());
    Fire->SetMaxParticles(cFireParticles);
    Fire->UseInterval = false;   // the buffer refilled at every step: always 256 particles
    Holder = P->Scene()->ObjectRoot()->AddNewChild<TQVRDummyCube>();
    TQVRCamera* Camera = P->Viewer()->Camera();
    const TVector4f At = Camera && Camera->TargetObject() ? Camera->TargetObject()->GetWorldPosition() : TVector4f{0, 0, 0, 1};
    Holder->Position()->SetPoint(At.X, P->TerrainHeightAt(At.X, At.Z) + 1, At.Z);
    FindOrCreateFireFX(Holder, "bench")->SetManager(Fire);
    GetFormPFXFire()->SetFireFXManager(Fire);
    for (Integer I = 0; I < 30; ++I)
      Frame();
    Item = C->AddItem();
    Item->SetName("BenchTracer");
    Item->SetPFXType(pfxTracer);
    Tracer = static_cast<TXTracerFXManager*>(Item->Manager());
    for (Integer I = 0; I < cTracerPresets; ++I)
      Tracer->AddPreset();
  }
  void Frame()
  {
    Time += cFrameStep;
    Fire->Advance({cFrameStep, Time});
    Form->RenderFrame();
  }

  TEditorBenchFolder Folder{"tervane-pfx-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form = MakeEditorBenchForm(640, 480);
  TQVRFireFXManager* Fire = nullptr;
  TXTracerFXManager* Tracer = nullptr;
  TQVRDummyCube* Holder = nullptr;              // owned by the scene
  Double Time = 0;
};

TPfxBench& PfxBench()
{
  static TPfxBench Bench;
  return Bench;
}

void BM_PfxFireDensityKeystrokeAndFrame(benchmark::State& AState)
{
  TPfxBench& B = PfxBench();
  QLineEdit* Edit = GetFormPFXFire()->EditFireDensity;
  if (B.Fire->ParticleCount() != cFireParticles) {
    AState.SkipWithError("the fire does not hold 256 particles");
    return;
  }
  bool Longer = false;
  for (auto _ : AState) {
    // One keystroke: a digit typed or taken back.
    Edit->setText(Longer ? "1.5" : "1.55");
    Longer = !Longer;
    B.Frame();
  }
  if (B.Fire->FireDensity != 1.5f && B.Fire->FireDensity != 1.55f)
    AState.SkipWithError("the edit did not reach the manager");
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_PfxFireDensityKeystrokeAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PfxFireFrame(benchmark::State& AState)
{
  TPfxBench& B = PfxBench();
  if (B.Fire->ParticleCount() != cFireParticles) {
    AState.SkipWithError("the fire does not hold 256 particles");
    return;
  }
  for (auto _ : AState)
    B.Frame();
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_PfxFireFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PfxTracerBind20Presets(benchmark::State& AState)
{
  TPfxBench& B = PfxBench();
  TFormPFXTracer* Form = GetFormPFXTracer();
  for (auto _ : AState) {
    Form->SetTracerFXManager(nullptr);
    Form->SetTracerFXManager(B.Tracer);
    benchmark::DoNotOptimize(Form->PageControlPresets->count());
  }
  if (Form->PageControlPresets->count() != cTracerPresets)
    AState.SkipWithError("the window does not show 20 pages");
  AState.SetItemsProcessed(AState.iterations() * cTracerPresets);
}
BENCHMARK(BM_PfxTracerBind20Presets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same widgets as a preset page: a colour frame and seven labelled edits in a grid.
void BM_PfxBareTabPages20(benchmark::State& AState)
{
  PfxBench();
  QTabWidget Tabs;
  for (auto _ : AState) {
    while (Tabs.count() > 0) {
      QWidget* Page = Tabs.widget(0);
      Tabs.removeTab(0);
      delete Page;
    }
    for (Integer I = 0; I < cTracerPresets; ++I) {
      auto* Page = new QWidget();
      auto* Row = new QHBoxLayout(Page);
      Row->addWidget(new TRColorEditor(Page));
      auto* Grid = new QGridLayout();
      Row->addLayout(Grid);
      for (int E = 0; E < 7; ++E) {
        Grid->addWidget(new QLabel("Value", Page), E, 0);
        auto* Edit = new QLineEdit(Page);
        Edit->setText("0.5000");
        Grid->addWidget(Edit, E, 1);
      }
      Tabs.addTab(Page, "Preset " + QString::number(I));
    }
    benchmark::DoNotOptimize(Tabs.count());
  }
  if (Tabs.count() != cTracerPresets)
    AState.SkipWithError("not 20 pages");
  AState.SetItemsProcessed(AState.iterations() * cTracerPresets);
}
BENCHMARK(BM_PfxBareTabPages20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

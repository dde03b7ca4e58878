// The actor windows over a player of 2,000 placed knights: the LOD actor library window's "Reload"
// of the knight's actor (its file read again and every object using it taken out of the render pools
// and registered again) beside the same objects re-registered directly; and the animation preview's
// step on one knight playing forward at 30 frames a second at 60 ticks a second beside a bare proxy
// frame set on the same knight. Same run, same objects.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QToolButton>

#include <memory>

#include "editor/objects/actor_windows.h"
#include "editor/objects/animation_preview_form.h"
#include "editor/objects/lod_actor_library_form.h"
#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

constexpr int cActorObjects = 2000;

struct TActorBench
{
  TActorBench()
  {
    RegisterActorWindows();
    Form = MakeEditorBenchForm(320, 240);
    Form->Project()->NewMap(128, 128, 0);
    Red = Form->Project()->Players()->AddPlayer();
    Red->SetPlayerRace(Form->Project()->Races()->RaceByName("Kingdom"));
    for (int I = 0; I < cActorObjects; ++I)
      Red->CreateGameObject("Kingdom", "Knight", {Single(I % 50) - 25, 0, Single(I / 50) - 20});
    Library = GetFormLODActorLibrary();
    Library->SetProject(Form->Project());
    Library->ListBoxLODActorLibrary->setCurrentRow(Form->Project()->Resource()->LODActorLibrary()->IndexOfName("knight"));
    Knight = Red->GetGameObject(0);
    Preview = GetFormAnimationPreview();
    Preview->SetProject(Form->Project());
    Preview->SetGameObject(Knight);
    // A tick with nothing due puts the knight on the range the preview plays, walk's 8 frames,
    // so the bare frame set works on the same range whichever of the two runs first.
    Preview->Step(0);
    Preview->SpeedButtonForward->setChecked(true);
  }
  TEditorBenchFolder Folder{"tervane-actor-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  TXPlayer* Red = nullptr;
  TXGameObject* Knight = nullptr;
  TFormLODActorLibrary* Library = nullptr;
  TFormAnimationPreview* Preview = nullptr;
};

TActorBench& ActorBench()
{
  static TActorBench Bench;
  return Bench;
}

void BM_ReloadOneActorOf2000Objects(benchmark::State& AState)
{
  TActorBench& B = ActorBench();
  TXLODActor* Actor = B.Library->Selected() ? B.Library->Selected()->LODActor() : nullptr;
  if (!Actor || B.Red->GetGameObjectCount() != cActorObjects || B.Knight->GetLODActor() != Actor) {
    AState.SkipWithError("the knights do not use the selected actor");
    return;
  }
  for (auto _ : AState) {
    B.Library->ButtonReloadClick();
    benchmark::DoNotOptimize(Actor->ActorCount());
  }
  AState.SetItemsProcessed(AState.iterations() * cActorObjects);
}

void BM_ReregisterThe2000ObjectsDirectly(benchmark::State& AState)
{
  TActorBench& B = ActorBench();
  TXLODActor* Actor = B.Knight->GetLODActor();
  for (auto _ : AState) {
    for (Integer I = 0; I < B.Red->GetGameObjectCount(); ++I)
      if (TXGameObject* O = B.Red->GetGameObject(I); O->GetLODActor() == Actor) {
        O->DetachRenderPools();
        O->AttachRenderPools();
      }
    benchmark::DoNotOptimize(Actor);
  }
  AState.SetItemsProcessed(AState.iterations() * cActorObjects);
}

void BM_PreviewStepPlaying(benchmark::State& AState)
{
  TActorBench& B = ActorBench();
  const Integer Before = B.Preview->Position();
  B.Preview->Step(0.1);
  if (B.Preview->Position() == Before || B.Preview->GameObject() != B.Knight) {
    AState.SkipWithError("the preview does not step");
    return;
  }
  for (auto _ : AState)
    B.Preview->Step(1.0 / 60);
  benchmark::DoNotOptimize(B.Knight->LODProxyActor()->CurrentFrame());
}

void BM_BareProxyFrameSet(benchmark::State& AState)
{
  TActorBench& B = ActorBench();
  TXLODProxyActor* Proxy = B.Knight->LODProxyActor();
  if (Proxy->StartFrame() != 0 || Proxy->EndFrame() != 7) {
    AState.SkipWithError("the knight is not on walk's 8 frames");
    return;
  }
  Integer Frame = 0;
  for (auto _ : AState) {
    Proxy->Speed = 0;
    Proxy->SetCurrentFrame(Frame);
    Frame = (Frame + 1) % 8;
  }
  benchmark::DoNotOptimize(Proxy->CurrentFrame());
}

}  // namespace

BENCHMARK(BM_ReloadOneActorOf2000Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReregisterThe2000ObjectsDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewStepPlaying)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareProxyFrameSet)->Unit(benchmark::kNanosecond);


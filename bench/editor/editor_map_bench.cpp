// The tool palette's "Refresh" of the picked-object list with 20,000 picked game objects in the
// space partition, beside a bare fill of a QListWidget with 20,000 strings in the same run.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "editor/map/map_windows.h"
#include "editor/map/palette_form.h"
#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/platform_routines.h"

namespace {

constexpr int cPickedObjects = 20000;

struct TMapBench
{
  TMapBench()
  {
    RegisterMapWindows();
    TXMainFormStart Start;
    Start.SettingsFileName = ".\\absent-editor.ini";
    Start.ToolMode = true;
    Form = std::make_unique<TMainForm>(Start);
    Form->FormCreate();
    TXSpacePartition* Space = Form->Project()->RenderTree()->SpacePartition();
    for (int I = 0; I < cPickedObjects; ++I) {
      auto* Object = Space->AddNewChild<TXGameObject>();
      Object->Picked = true;
    }
  }
  TEditorBenchFolder Folder{"tervane-map-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
};

TMapBench& MapBench()
{
  static TMapBench Bench;
  return Bench;
}

void BM_PaletteRefreshOf20000PickedObjects(benchmark::State& AState)
{
  MapBench();
  TPaletteForm* Palette = GetPaletteForm();
  for (auto _ : AState) {
    Palette->SpeedButtonSelectRefreshClick();
    benchmark::DoNotOptimize(Palette->CheckListBoxSelectedGameObjects->count());
  }
  if (Palette->CheckListBoxSelectedGameObjects->count() != cPickedObjects)
    AState.SkipWithError("the list does not hold every picked object");
}
BENCHMARK(BM_PaletteRefreshOf20000PickedObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same kind of list filled with as many plain strings.
void BM_BareListFillOf20000Strings(benchmark::State& AState)
{
  MapBench();
  QListWidget List;
  for (auto _ : AState) {
    List.clear();
    for (int I = 0; I < cPickedObjects; ++I)
      List.addItem(QString("G: object  [%1]").arg(I));
    benchmark::DoNotOptimize(List.count());
  }
}
BENCHMARK(BM_BareListFillOf20000Strings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

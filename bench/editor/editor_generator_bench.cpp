// The terrain generator window: "Generate" of a 256 x 256 map through the window (the key shown,
// the map-replaced notice, the progress form) beside TXMapGenerator.Generate called directly with
// the same key in the same run; and the refresh of the whole 45 x 45 cell grid (CellsResolution
// 15, the window's nine parts of 15 x 15) beside a bare QTableWidget fill of 2,025 cells.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <QTableWidget>

#include <memory>

#include "editor/environment/environment_windows.h"
#include "editor/map/map_gen_form.h"
#include "editor/map/map_windows.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_bench_folder.h"
#include "game/generator/map_generator.h"
#include "game/project/project.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"

namespace {

constexpr Int64 cGenBenchKey = 20240611;

struct TGeneratorBench
{
  TGeneratorBench()
  {
    RegisterMapWindows();
    RegisterEnvironmentWindows();
    TXMainFormStart Start;
    Start.SettingsFileName = ".\\absent-editor.ini";
    Start.ToolMode = true;
    Form = std::make_unique<TMainForm>(Start);
    Form->FormCreate();
    Form->NotifyMapReplaced();
    Form->Project()->NewMap(256, 256, 0);
    Window = static_cast<TFormMapGen*>(OpenToolWindow(*Form, "TFormMapGen"));
    Window->ButtonLoadAllClick();
  }
  TXMapGenerator& Gen() const { return *Form->Project()->MapGen(); }
  Single HighestPoint() const { return Form->Project()->Terrain()->TerrainData()->GetMaxHeight(); }

  TEditorBenchFolder Folder{"tervane-generator-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  TFormMapGen* Window = nullptr;                // the window table's
};

TGeneratorBench& GeneratorBench()
{
  static TGeneratorBench Bench;
  return Bench;
}

void BM_GenerateThroughTheWindow(benchmark::State& AState)
{
  TGeneratorBench& B = GeneratorBench();
  for (auto _ : AState) {
    B.Gen().RandomState = cGenBenchKey;
    B.Window->ButtonGenerateClick();
    benchmark::DoNotOptimize(B.HighestPoint());
  }
  if (B.Form->Project()->Terrain()->Width() != 256 || !(B.HighestPoint() > 0))
    AState.SkipWithError("no 256 x 256 relief was generated");
}
BENCHMARK(BM_GenerateThroughTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(8));

// The baseline: the generator alone, from the same key.
void BM_GenerateDirectly(benchmark::State& AState)
{
  TGeneratorBench& B = GeneratorBench();
  for (auto _ : AState) {
    B.Gen().RandomState = cGenBenchKey;
    B.Gen().Generate(String(), true);
    benchmark::DoNotOptimize(B.HighestPoint());
  }
}
BENCHMARK(BM_GenerateDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(8));

void BM_CellGridRefreshOf45x45(benchmark::State& AState)
{
  TGeneratorBench& B = GeneratorBench();
  B.Gen().GlobalParams()->CellsResolution = 15;
  B.Gen().AllocateGrids();
  B.Gen().FillCellParams();
  B.Window->FormShow();
  for (auto _ : AState)
    for (int Part = mpLT; Part <= mpRB; ++Part)
      B.Window->PartOfMapClick(TMapCellsPart(Part));
  if (B.Window->StringGridParams->rowCount() != 15 || B.Window->StringGridParams->item(14, 14)->text() != "0")
    AState.SkipWithError("the grid does not show 15 x 15 cells of the first set");
  AState.SetItemsProcessed(AState.iterations() * 45 * 45);
}
BENCHMARK(BM_CellGridRefreshOf45x45)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: a table of 45 x 45 filled with as many new items.
void BM_BareTableFillOf2025Cells(benchmark::State& AState)
{
  GeneratorBench();
  QTableWidget Table(45, 45);
  for (auto _ : AState)
    for (int R = 0; R < 45; ++R)
      for (int C = 0; C < 45; ++C)
        Table.setItem(R, C, new QTableWidgetItem(QString::number((R + C) % 3)));
  AState.SetItemsProcessed(AState.iterations() * 45 * 45);
}
BENCHMARK(BM_BareTableFillOf2025Cells)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

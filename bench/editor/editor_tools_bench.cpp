// "Replace Units" over 20,000 placed knights of the sample race with a filter none of them matches
// (the scan of every object's race, base and custom name), beside a bare loop over the same objects
// comparing their base names; and the game objects grid window showing a 50 x 50 group grid (2,500
// members), beside a bare QTableWidget filled with 2,500 cells. Same run, same objects.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QTableWidget>

#include <memory>

#include "editor/objects/game_objects_grid_form.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/replace_units_dlg.h"
#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "rtl/strings.h"

namespace {

constexpr int cPlacedObjects = 20000;
constexpr int cGridSide = 50;

struct TToolsBench
{
  TToolsBench()
  {
    RegisterObjectWindows();
    TXMainFormStart Start;
    Start.SettingsFileName = ".\\absent-editor.ini";
    Start.ToolMode = true;
    Form = std::make_unique<TMainForm>(Start);
    Form->FormCreate();
    Form->Project()->NewMap(128, 128, 0);
    TXPlayers* Players = Form->Project()->Players();
    Red = Players->AddPlayer();
    Red->SetPlayerRace(Form->Project()->Races()->RaceByName("Kingdom"));
    for (int I = 0; I < cPlacedObjects; ++I)
      Red->CreateGameObject("Kingdom", "Knight", {Single(I % 100) - 50, 0, Single(I / 100) * 0.5f - 50});
    TXPlayer* Blue = Players->AddPlayer();
    Blue->SetPlayerRace(Red->PlayerRace());
    Squad = Blue->AddGroup();
    for (int I = 0; I < cGridSide * cGridSide; ++I)
      Squad->AddGameObject(Blue->CreateGameObject("Kingdom", "Archer", {Single(I % 50) - 25, 0, Single(I / 50) - 25}));
    Squad->GameObjectsGrid()->SetGridFormat(gfLine);
    Squad->GameObjectsGrid()->SetGridCols(cGridSide);
    Squad->GameObjectsGrid()->Rebuild();
  }
  TEditorBenchFolder Folder{"tervane-tools-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  TXPlayer* Red = nullptr;
  TXGroup* Squad = nullptr;
};

TToolsBench& ToolsBench()
{
  // Kept to the end of the process: its main window must not be torn down in static destruction,
  // after the tool windows' exit handlers and beside Qt's own teardown.
  static TToolsBench* Bench = new TToolsBench;
  return *Bench;
}

void BM_ReplaceUnitsScanOf20000Objects(benchmark::State& AState)
{
  TToolsBench& B = ToolsBench();
  TXReplaceUnitsRequest Request;
  Request.BaseNameOld = "Swordsman";               // no placed object is one
  Request.RaceNameNew = "Kingdom";
  Request.BaseNameNew = "Archer";
  Integer Replaced = -1;
  if (!ReplaceUnits(*B.Form->Project(), Request, Replaced).empty() || Replaced != 0 ||
      B.Red->GetGameObjectCount() != cPlacedObjects) {
    AState.SkipWithError("the request is refused or replaces something");
    return;
  }
  for (auto _ : AState) {
    ReplaceUnits(*B.Form->Project(), Request, Replaced);
    benchmark::DoNotOptimize(Replaced);
  }
  AState.SetItemsProcessed(AState.iterations() * cPlacedObjects);
}
BENCHMARK(BM_ReplaceUnitsScanOf20000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same objects, their base names compared and nothing else.
void BM_BareBaseNameLoopOf20000Objects(benchmark::State& AState)
{
  TToolsBench& B = ToolsBench();
  for (auto _ : AState) {
    Integer Matches = 0;
    for (Integer O = B.Red->GetGameObjectCount(); O-- > 0;)
      Matches += SameText(B.Red->GetGameObject(O)->GetBaseName(), "Swordsman");
    benchmark::DoNotOptimize(Matches);
  }
  AState.SetItemsProcessed(AState.iterations() * cPlacedObjects);
}
BENCHMARK(BM_BareBaseNameLoopOf20000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridWindowShowOf50x50Grid(benchmark::State& AState)
{
  TToolsBench& B = ToolsBench();
  TGameObjectsGridForm* Window = GetGameObjectsGridForm();
  Window->SetGrid(B.Squad->GameObjectsGrid());
  if (B.Squad->GameObjectsGrid()->GridRows() != cGridSide || B.Squad->GameObjectsGrid()->GridCols() != cGridSide) {
    AState.SkipWithError("the group's grid is not 50 x 50");
    return;
  }
  for (auto _ : AState) {
    Window->ShowGrid();
    benchmark::DoNotOptimize(Window->StringGridGameObjects->rowCount());
  }
  AState.SetItemsProcessed(AState.iterations() * cGridSide * cGridSide);
}
BENCHMARK(BM_GridWindowShowOf50x50Grid)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: a table of the same size, every cell given an empty item.
void BM_BareTableFillOf2500Cells(benchmark::State& AState)
{
  ToolsBench();
  QTableWidget Table;
  for (auto _ : AState) {
    Table.clear();
    Table.setRowCount(cGridSide);
    Table.setColumnCount(cGridSide);
    for (int R = 0; R < cGridSide; ++R)
      for (int C = 0; C < cGridSide; ++C)
        Table.setItem(R, C, new QTableWidgetItem(QString()));
    benchmark::DoNotOptimize(Table.rowCount());
  }
  AState.SetItemsProcessed(AState.iterations() * cGridSide * cGridSide);
}
BENCHMARK(BM_BareTableFillOf2500Cells)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// The object manager over a player of 20,000 placed knights: its object list filled (a line and a
// bound reference per object) and "Select" of every line (the picked list cleared and every object
// picked, the transform brush attached), beside a bare QListWidget filled with the same 20,000 names
// and a bare TXPickedObjects.Pick loop over the same objects. Same run, same objects.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <memory>

#include "editor/objects/game_object_forms.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/player_windows.h"
#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "rtl/format.h"

namespace {

constexpr int cManagedObjects = 20000;

struct TPlayersBench
{
  TPlayersBench()
  {
    RegisterObjectWindows();
    RegisterPlayerWindows();
    Form = MakeEditorBenchForm(320, 240);
    Form->Project()->NewMap(128, 128, 0);
    Red = Form->Project()->Players()->AddPlayer();
    Red->SetPlayerRace(Form->Project()->Races()->RaceByName("Kingdom"));
    for (int I = 0; I < cManagedObjects; ++I)
      if (TXGameObject* O = Red->CreateGameObject("Kingdom", "Knight", {Single(I % 100) - 50, 0, Single(I / 100) * 0.5f - 50}))
        O->SetCustomName("Knight" + IntToStr(I));
    for (Integer I = 0; I < Red->GetGameObjectCount(); ++I)
      Names << AnsiToQString(Red->GetGameObject(I)->GetCustomName());
  }
  TEditorBenchFolder Folder{"tervane-players-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  TXPlayer* Red = nullptr;
  QStringList Names;
};

TPlayersBench& PlayersBench()
{
  static TPlayersBench Bench;
  return Bench;
}

void ManagerFillAndSelect(TfrmObjectManager& AManager)
{
  AManager.ComboBoxPlayersChange();
  AManager.ListBoxGameObjects->selectAll();
  AManager.ListBoxGameObjectsClick();
  AManager.ButtonSelect->click();
}

void BM_ObjectManagerFillAndSelectOf20000Objects(benchmark::State& AState)
{
  TPlayersBench& B = PlayersBench();
  TfrmObjectManager* Manager = GetfrmObjectManager();
  Manager->SetPlayers(B.Form->Project()->Players());
  Manager->ComboBoxPlayers->setCurrentIndex(0);
  ManagerFillAndSelect(*Manager);
  TXPickedObjects* Picked = B.Form->Project()->EditManager()->PickedObjects();
  if (B.Red->GetGameObjectCount() != cManagedObjects || Manager->ListBoxGameObjects->count() != cManagedObjects ||
      Picked->GetCount() != cManagedObjects) {
    AState.SkipWithError("the manager does not list and pick every object");
    return;
  }
  for (auto _ : AState) {
    ManagerFillAndSelect(*Manager);
    benchmark::DoNotOptimize(Picked->GetCount());
  }
  AState.SetItemsProcessed(AState.iterations() * cManagedObjects);
  Picked->Clear();
  // Freed here: the window's slot ends before the bench's main window at the program's end.
  FreefrmObjectManager();
}
BENCHMARK(BM_ObjectManagerFillAndSelectOf20000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same names into a bare list, the same objects picked one by one.
void BM_BareListFillAndPickLoopOf20000Objects(benchmark::State& AState)
{
  TPlayersBench& B = PlayersBench();
  QListWidget List;
  TXPickedObjects* Picked = B.Form->Project()->EditManager()->PickedObjects();
  for (auto _ : AState) {
    List.clear();
    for (const QString& Name : B.Names)
      List.addItem(Name);
    Picked->Clear();
    for (Integer I = 0; I < B.Red->GetGameObjectCount(); ++I)
      Picked->Pick(B.Red->GetGameObject(I));
    benchmark::DoNotOptimize(List.count() + Picked->GetCount());
  }
  AState.SetItemsProcessed(AState.iterations() * cManagedObjects);
  Picked->Clear();
}
BENCHMARK(BM_BareListFillAndPickLoopOf20000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Binding the property editor to the Knight's set (all 24 tabs filled), beside filling as many bare
// QLineEdit and QCheckBox widgets with the same texts and ticks in the same run. Painting the
// animation cycles grid of 20 entries (400 cells of 3 item lines each) through grab(), beside a
// bare table of the same cells and sizes painted as one line of plain text each by Qt's own delegate.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "editor/objects/animation_cycles_form.h"
#include "editor/objects/properties_form.h"
#include "editor_bench_folder.h"
#include "game/environment/animation_cycles.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "rtl/format.h"

namespace {

// One program folder and event loop for both benches, made first and gone last.
TEditorBenchFolder& ObjectsBenchFolder()
{
  static TEditorBenchFolder Folder{"tervane-objects-bench"};
  return Folder;
}

struct TPropertiesBench
{
  TPropertiesBench()
  {
    Set.LoadFromFile(".\\data\\races\\kingdom\\knight.prop");
    Form = std::make_unique<TFormProperties>();
    Form->SetClassProperties(&Set);
    // The texts and ticks the window shows, for the bare widgets.
    for (QLineEdit* Edit : Form->findChildren<QLineEdit*>()) {
      Texts.push_back(Edit->text());
      Edits.push_back(std::make_unique<QLineEdit>());
    }
    for (QCheckBox* Box : Form->findChildren<QCheckBox*>()) {
      Ticks.push_back(Box->isChecked());
      Boxes.push_back(std::make_unique<QCheckBox>());
    }
  }
  TEditorBenchFolder& Folder = ObjectsBenchFolder();
  TXProperties Set;
  std::unique_ptr<TFormProperties> Form;
  std::vector<QString> Texts;
  std::vector<bool> Ticks;
  std::vector<std::unique_ptr<QLineEdit>> Edits;
  std::vector<std::unique_ptr<QCheckBox>> Boxes;
};

TPropertiesBench& PropertiesBench()
{
  static TPropertiesBench Bench;
  return Bench;
}

void BM_BindPropertiesToTheKnight(benchmark::State& AState)
{
  TPropertiesBench& B = PropertiesBench();
  if (B.Set.MainProperty()->BaseName != "Knight") {
    AState.SkipWithError("the Knight's set did not load");
    return;
  }
  for (auto _ : AState) {
    B.Form->SetClassProperties(&B.Set);
    benchmark::DoNotOptimize(B.Form->Modified());
  }
  AState.counters["controls"] = double(B.Texts.size() + B.Ticks.size());
}
BENCHMARK(BM_BindPropertiesToTheKnight)->Unit(benchmark::kMillisecond);

void BM_BareFillOfAsManyEditsAndBoxes(benchmark::State& AState)
{
  TPropertiesBench& B = PropertiesBench();
  for (auto _ : AState) {
    for (size_t I = 0; I < B.Edits.size(); ++I) {
      const QSignalBlocker Blocker(B.Edits[I].get());
      B.Edits[I]->setText(B.Texts[I]);
    }
    for (size_t I = 0; I < B.Boxes.size(); ++I) {
      const QSignalBlocker Blocker(B.Boxes[I].get());
      B.Boxes[I]->setChecked(B.Ticks[I]);
    }
  }
  AState.counters["controls"] = double(B.Texts.size() + B.Ticks.size());
}
BENCHMARK(BM_BareFillOfAsManyEditsAndBoxes)->Unit(benchmark::kMillisecond);

// ---- the animation cycles grid

constexpr int CyclesBenchEntries = 20;

struct TCyclesBench
{
  TCyclesBench()
  {
    for (int I = 0; I < CyclesBenchEntries; ++I)
      List.FindOrCreate("", Format("Entry%d", I));
    for (int From = 0; From < CyclesBenchEntries; ++From)
      for (int To = 0; To < CyclesBenchEntries; ++To) {
        TXAnimationCycles* C = List.FindOrCreate(List.GetCycles(From)->Name(), List.GetCycles(To)->Name());
        C->InsertCycleItem(-1)->SetAnimationName("walk");
        TXAnimationCycleItem* Track = C->InsertCycleItem(-1);
        Track->SetRandomMode(actTrackPoint);
        Track->TrackPointIdleName = "fight";
        TXAnimationCycleItem* State = C->InsertCycleItem(-1);
        State->SetRandomMode(actExecuteState);
        State->ExecuteStateName = "OnStep";
      }
    Form = std::make_unique<TFormAnimationCycles>();
    Form->SetCyclesList(&List);
    QTableWidget* Grid = Form->StringGridCycles;
    // The bare table: the same cells and sizes, each with its first line as plain text.
    Bare = std::make_unique<QTableWidget>(Grid->rowCount(), Grid->columnCount());
    Bare->horizontalHeader()->hide();
    Bare->verticalHeader()->hide();
    int Width = 2 * Grid->frameWidth(), Height = 2 * Grid->frameWidth();
    for (int C = 0; C < Grid->columnCount(); ++C) {
      Bare->setColumnWidth(C, Grid->columnWidth(C));
      Width += Grid->columnWidth(C);
    }
    for (int R = 0; R < Grid->rowCount(); ++R) {
      Bare->setRowHeight(R, Grid->rowHeight(R));
      Height += Grid->rowHeight(R);
      for (int C = 0; C < Grid->columnCount(); ++C) {
        const QStringList& Lines = Form->CellLines(R, C).Lines;
        Bare->setItem(R, C, new QTableWidgetItem(Lines.isEmpty() ? Grid->item(R, C)->text() : Lines.front()));
      }
    }
    // Both show every cell.
    Grid->setFixedSize(Width, Height);
    Form->adjustSize();
    Bare->setFixedSize(Width, Height);
    Cells = (Grid->rowCount() - 1) * (Grid->columnCount() - 1);
  }
  TEditorBenchFolder& Folder = ObjectsBenchFolder();
  TXAnimationCyclesList List;
  std::unique_ptr<TFormAnimationCycles> Form;
  std::unique_ptr<QTableWidget> Bare;
  int Cells = 0;
};

TCyclesBench& CyclesBench()
{
  static TCyclesBench Bench;
  return Bench;
}

void BM_PaintTheCyclesGridOf400Cells(benchmark::State& AState)
{
  TCyclesBench& B = CyclesBench();
  if (B.Cells != CyclesBenchEntries * CyclesBenchEntries || B.Form->CellLines(2, 3).Lines.size() != 3) {
    AState.SkipWithError("the grid does not hold 400 cells of 3 lines");
    return;
  }
  for (auto _ : AState)
    benchmark::DoNotOptimize(B.Form->StringGridCycles->grab());
  AState.counters["cells/s"] = benchmark::Counter(double(B.Cells) * double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintTheCyclesGridOf400Cells)->Unit(benchmark::kMillisecond);

void BM_PaintABareTableOfAsManyCells(benchmark::State& AState)
{
  TCyclesBench& B = CyclesBench();
  for (auto _ : AState)
    benchmark::DoNotOptimize(B.Bare->grab());
  AState.counters["cells/s"] = benchmark::Counter(double(B.Cells) * double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintABareTableOfAsManyCells)->Unit(benchmark::kMillisecond);

}  // namespace

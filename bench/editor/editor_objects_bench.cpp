// Binding the property editor to the Knight's set (all 24 tabs filled), beside filling as many bare
// QLineEdit and QCheckBox widgets with the same texts and ticks in the same run.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <memory>
#include <vector>

#include "editor/objects/properties_form.h"
#include "editor_bench_folder.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"

namespace {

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
  TEditorBenchFolder Folder{"tervane-objects-bench"};   // made first, gone last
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

}  // namespace

// The state machine script editor with a machine of 500 states of ten lines each: binding the
// machine (its ".aix" text read into the machine, then the editor bound to it) beside reading the
// same text into the machine alone; and the tool bar's state-name Find next over the 500 states
// with no match beside a plain case-insensitive substring scan of the same names.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <memory>

#include "editor/shell/aix_editor.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "game/objects/state_machine.h"
#include "rtl/streams.h"

namespace {

constexpr int cStates = 500;

// The machine's file text, made once.
const String& AixText()
{
  static const String Text = [] {
    TXStateMachine Machine;
    for (int I = 0; I < cStates; ++I) {
      auto* S = new TXScriptState;
      S->SetName("State" + std::to_string(I));
      String Code;
      for (int L = 0; L < 10; ++L)
        Code += "SetIntValueByName('Value" + std::to_string(L) + "', " + std::to_string(I * L) + ");\n";
      S->SetCodeText(Code);
      Machine.AddState(S);
    }
    TMemoryStream Stream;
    Machine.SaveToStream(&Stream);
    return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  }();
  return Text;
}

void LoadMachine(TXStateMachine& AMachine)
{
  TMemoryStream Stream;
  Stream.Write(AixText().data(), Integer(AixText().size()));
  Stream.SetPosition(0);
  AMachine.LoadFromStream(&Stream);
}

TAIXEditor& Editor()
{
  static std::unique_ptr<TAIXEditor> Window = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application();
    SetDialogService(std::make_unique<TScriptedDialogService>());
    auto W = std::make_unique<TAIXEditor>();
    W->show();
    return W;
  }();
  return *Window;
}

void BM_AixBindInEditor(benchmark::State& AState)
{
  TAIXEditor& E = Editor();
  TXStateMachine Machine;
  for (auto _ : AState) {
    E.SetStateMachine(nullptr);
    LoadMachine(Machine);
    E.SetStateMachine(&Machine);
    benchmark::DoNotOptimize(E.StateCount());
  }
  E.SetStateMachine(nullptr);
}
BENCHMARK(BM_AixBindInEditor)->Unit(benchmark::kMillisecond);

void BM_AixLoadMachineAlone(benchmark::State& AState)
{
  TXStateMachine Machine;
  for (auto _ : AState) {
    LoadMachine(Machine);
    benchmark::DoNotOptimize(Machine.GetStateCount());
  }
}
BENCHMARK(BM_AixLoadMachineAlone)->Unit(benchmark::kMillisecond);

void BM_AixFindNextNoMatch(benchmark::State& AState)
{
  TAIXEditor& E = Editor();
  TXStateMachine Machine;
  LoadMachine(Machine);
  E.SetStateMachine(&Machine);
  E.FindStateEdit()->setText("nowhere");
  for (auto _ : AState) {
    E.FindStateNext(true);
    benchmark::DoNotOptimize(E.FindStatePosition());
  }
  E.SetStateMachine(nullptr);
}
BENCHMARK(BM_AixFindNextNoMatch)->Unit(benchmark::kMicrosecond);

void BM_AixPlainNameScan(benchmark::State& AState)
{
  QStringList Names;
  for (int I = 0; I < cStates; ++I)
    Names << QString("State%1").arg(I);
  const QString What = "nowhere";
  for (auto _ : AState) {
    // Find next with no match runs over the names twice.
    int Found = 0;
    for (int Pass = 0; Pass < 2; ++Pass)
      for (const QString& Name : Names)
        Found += Name.contains(What, Qt::CaseInsensitive) ? 1 : 0;
    benchmark::DoNotOptimize(Found);
  }
}
BENCHMARK(BM_AixPlainNameScan)->Unit(benchmark::kMicrosecond);

}  // namespace

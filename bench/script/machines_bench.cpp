// machines_bench.cpp - the StateMachine unit's calls from script code beside the same work from C++ in
// the same run, on the process's host with every unit: a state that reads and writes 100 variables
// of its machine by name (GetIntValueByName / SetIntValueByName) against the same stack operations
// called on the machine, and ArraySort of 10,000 values against std::sort of the same values.
// Counters: nanoseconds per variable access (or milliseconds per sort) of each and their ratio.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <algorithm>
#include <chrono>

#include "game/objects/state_machine.h"
#include "game/scripting/register_units.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "script/program.h"

namespace {

// One iteration makes 2,000 rounds over 100 variables on each side, a read and a write each time:
// 400,000 accesses per side.
constexpr Integer BenchVariables = 100;
constexpr Integer BenchRounds = 2000;
constexpr Integer BenchSortValues = 10000;

double BenchSeconds(std::chrono::steady_clock::time_point AStart)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// Both benchmarks run on this one process-wide host, so whatever one leaves in it, such as the
// script array, is there for the other.
TXDMScript& BenchHost()
{
  SetScriptUnitsHook(&XRegisterScriptUnits);
  TXDMScript& Host = *GetDMScript();
  Host.SetRunBudget(0);
  return Host;
}

// The caller owns the returned program and must free it on the same host. On failure the state is
// already marked as skipped, so a caller that gets null just returns. A program can exist with the
// error flag set, which is why it is freed here.
TDSProgram* BenchCompile(benchmark::State& AState, TXDMScript& AHost, const String& ACode)
{
  TDSProgram* Program = AHost.CompileScript(ACode, 128);
  if (!Program || AHost.ErrorFlag()) {
    AState.SkipWithError("the state did not compile");
    AHost.FreeProgram(Program);
    return nullptr;
  }
  return Program;
}

String BenchName(Integer AIndex) { return "Var" + IntToStr(AIndex); }

void BM_VariablesByNameFromScriptAndFromCpp(benchmark::State& AState)
{
  TXDMScript& Host = BenchHost();
  TXStateMachine Machine;
  // Starting from 0 on a machine local to this call is what lets the final check predict an exact
  // total.
  for (Integer I = 0; I < BenchVariables; ++I)
    Machine.SetIntValue(BenchName(I), 0);
  // The names are written out as literals, one statement per variable in the loop body, so the
  // script builds no text while it is timed.
  String Code = "var i: Integer;\nfor i := 1 to " + IntToStr(BenchRounds) + " do\nbegin\n";
  for (Integer I = 0; I < BenchVariables; ++I)
    Code += "  SetIntValueByName('" + BenchName(I) + "', GetIntValueByName('" + BenchName(I) + "') + 1);\n";
  Code += "end;\n";
  TDSProgram* Program = BenchCompile(AState, Host, Code);
  if (!Program)
    return;
  // Built ahead of the clock for the same reason: the C++ loop should pay for lookups, not for
  // making names.
  std::vector<String> Names;
  for (Integer I = 0; I < BenchVariables; ++I)
    Names.push_back(BenchName(I));
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    auto Start = std::chrono::steady_clock::now();
    {
      // Makes this machine the one the by-name calls work on. The inner block ends the scope
      // before the clock is read, so entering and leaving it count as script time.
      const TXRunningMachineScope Running(Host, Machine.Handle());
      Host.RunProgram(Program);
    }
    Script += BenchSeconds(Start);
    Start = std::chrono::steady_clock::now();
    for (Integer R = 0; R < BenchRounds; ++R)
      for (const String& Name : Names)
        Machine.SetIntValue(Name, Machine.GetIntValue(Name) + 1);
    Cpp += BenchSeconds(Start);
  }
  // Each side adds 2,000 to every variable per iteration, so 3 iterations leave 3 * 2 * 2,000 =
  // 12,000. The last variable stands for the rest.
  if (Machine.GetIntValue(Names.back()) != Integer(AState.iterations()) * 2 * BenchRounds)
    AState.SkipWithError("the variables were not counted up");
  const double Accesses = double(AState.iterations()) * BenchRounds * BenchVariables * 2;
  AState.counters["script_ns"] = Script / Accesses * 1e9;
  AState.counters["cpp_ns"] = Cpp / Accesses * 1e9;
  AState.counters["ratio"] = Script / Cpp;
  AState.SetLabel(String("100 variables by name, ") + DSCpuKindName(Host.Sandbox().CpuKind()));
  Host.FreeProgram(Program);
}
BENCHMARK(BM_VariablesByNameFromScriptAndFromCpp)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_ArraySortFromScriptAndStdSort(benchmark::State& AState)
{
  TXDMScript& Host = BenchHost();
  TDSProgram* Program = BenchCompile(AState, Host, "ArraySort(False);");
  if (!Program)
    return;
  // A fixed seed gives the same values on every run, and the subtraction mixes negative numbers
  // in.
  RandSeed = 75;
  std::vector<Integer> Values(BenchSortValues);
  for (Integer& V : Values)
    V = RandomInteger(2000000) - 1000000;
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    // Refilled outside the timing, because the previous run left the array sorted.
    Host.ScriptArray() = Values;
    auto Start = std::chrono::steady_clock::now();
    Host.RunProgram(Program);
    Script += BenchSeconds(Start);
    std::vector<Integer> Copy = Values;
    Start = std::chrono::steady_clock::now();
    std::sort(Copy.begin(), Copy.end());
    Cpp += BenchSeconds(Start);
    // Equal integers are interchangeable, so two correct ascending sorts must match element by
    // element, whatever their algorithms.
    if (Copy != Host.ScriptArray())
      AState.SkipWithError("the sorts differ");
  }
  AState.counters["script_ms"] = Script / double(AState.iterations()) * 1e3;
  AState.counters["cpp_ms"] = Cpp / double(AState.iterations()) * 1e3;
  AState.counters["ratio"] = Script / Cpp;
  AState.SetLabel(String("ArraySort of 10,000, ") + DSCpuKindName(Host.Sandbox().CpuKind()));
  // The array outlives this benchmark with the host, so its values are dropped here.
  Host.ScriptArray().clear();
  Host.FreeProgram(Program);
}
BENCHMARK(BM_ArraySortFromScriptAndStdSort)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

} // namespace

// misc_bench.cpp - the Misc unit's calls from script code beside the same work from C++ in the same
// run: VectorCross (six Floats in, three var Floats out) against its table adapter called on a
// frame whose arguments are on the guest stack, and FloatToStr and StrReplace against their plain
// text routines. Counters: nanoseconds per call of each and their ratio. Argument: the processor
// (1 native, 2 emulated, 3 translated).
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>

#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/program.h"

namespace {

constexpr Integer BenchCalls = 1000000;
constexpr Integer BenchTextCalls = 100000;

double BenchSeconds(std::chrono::steady_clock::time_point AStart)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// A host on its own sandbox with the Misc unit, or nil with the reason given to the state.
struct TBenchHost
{
  TDSSandbox Sandbox;
  TXDMScript Host;
  explicit TBenchHost(TDSCpuKind AKind) : Sandbox(AKind), Host(Sandbox)
  {
    Sandbox.SetRunBudget(0);
    RegisterMiscScriptFunctions(Host);
  }
};

bool BenchUsable(benchmark::State& AState, TDSCpuKind AKind)
{
  String Reason;
  if ((AKind == ckNative && !DSNativeCpuAvailable(&Reason)) || (AKind == ckTranslated && !DSTranslatedCpuAvailable(&Reason))) {
    AState.SkipWithError((String("no ") + DSCpuKindName(AKind) + " processor here: " + Reason).c_str());
    return false;
  }
  return true;
}

TDSProgram* BenchCompile(benchmark::State& AState, TXDMScript& AHost, const String& ACode)
{
  TDSProgram* Program = AHost.CompileScript(ACode, 128);
  if (!Program || AHost.ErrorFlag()) {
    AState.SkipWithError("the loop did not compile");
    AHost.FreeProgram(Program);
    return nullptr;
  }
  return Program;
}

void BenchReport(benchmark::State& AState, double AScript, double ACpp, Integer ACalls, const String& ALabel)
{
  const double Calls = double(AState.iterations()) * ACalls;
  AState.counters["script_ns"] = AScript / Calls * 1e9;
  AState.counters["cpp_ns"] = ACpp / Calls * 1e9;
  AState.counters["ratio"] = AScript / ACpp;
  AState.SetLabel(ALabel);
}

void BM_VectorCrossFromScriptAndFromCpp(benchmark::State& AState)
{
  const auto Kind = TDSCpuKind(AState.range(0));
  if (!BenchUsable(AState, Kind))
    return;
  TBenchHost B(Kind);
  TDSProgram* Program = BenchCompile(AState, B.Host,
      "var i: Integer;\nvar x, y, z: Float;\nfor i := 1 to " + IntToStr(BenchCalls) + " do VectorCross(1, 2, 3, 4, 5, 6, x, y, z);");
  if (!Program)
    return;
  // Six Floats and three addresses of Floats, where a call from script code leaves them.
  const TDSGuestAddress Args = TDSSandbox::StackTop - 128, Out = TDSSandbox::StackTop - 32;
  for (Integer I = 0; I < 6; ++I)
    B.Sandbox.Write<Single>(Args + TDSGuestAddress(4 * I), Single(I + 1));
  for (Integer I = 0; I < 3; ++I)
    B.Sandbox.Write<TDSGuestAddress>(Args + TDSGuestAddress(24 + 4 * I), Out + TDSGuestAddress(4 * I));
  TDSTrapFrame Frame(B.Sandbox, Args);
  using TCross = void(Single, Single, Single, Single, Single, Single, TDSVar<Single>, TDSVar<Single>, TDSVar<Single>);
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    auto Start = std::chrono::steady_clock::now();
    B.Host.RunProgram(Program);
    Script += BenchSeconds(Start);
    Start = std::chrono::steady_clock::now();
    for (Integer I = 0; I < BenchCalls; ++I)
      XBind<TCross>::Adapter<ScrVectorCross>(Frame);
    Cpp += BenchSeconds(Start);
  }
  if (B.Sandbox.Read<Single>(Out) != -3 || B.Sandbox.Read<Single>(Out + 4) != 6)
    AState.SkipWithError("wrong cross product");
  BenchReport(AState, Script, Cpp, BenchCalls, String("VectorCross, ") + DSCpuKindName(B.Sandbox.CpuKind()));
  B.Host.FreeProgram(Program);
}
BENCHMARK(BM_VectorCrossFromScriptAndFromCpp)->Arg(ckNative)->Arg(ckTranslated)->Arg(ckEmulated)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// A text routine from script code (the loop keeps the last result) against the plain routine.
template <typename TPlain>
void BenchTextCall(benchmark::State& AState, const String& ACall, const String& AName, TPlain APlain)
{
  const auto Kind = TDSCpuKind(AState.range(0));
  if (!BenchUsable(AState, Kind))
    return;
  TBenchHost B(Kind);
  TDSProgram* Program = BenchCompile(AState, B.Host,
      "var i: Integer;\nvar s: String;\nfor i := 1 to " + IntToStr(BenchTextCalls) + " do s := " + ACall + ";");
  if (!Program)
    return;
  double Script = 0, Cpp = 0;
  String Last;
  for (auto _ : AState) {
    auto Start = std::chrono::steady_clock::now();
    B.Host.RunProgram(Program);
    Script += BenchSeconds(Start);
    Start = std::chrono::steady_clock::now();
    for (Integer I = 0; I < BenchTextCalls; ++I)
      benchmark::DoNotOptimize(Last = APlain());
    Cpp += BenchSeconds(Start);
  }
  BenchReport(AState, Script, Cpp, BenchTextCalls, AName + ", " + DSCpuKindName(B.Sandbox.CpuKind()));
  B.Host.FreeProgram(Program);
}

void BM_FloatToStrFromScriptAndPlain(benchmark::State& AState)
{
  BenchTextCall(AState, "FloatToStr(0.1)", "FloatToStr", [] { return FloatToTextDot(Extended(0.1f)); });
}
BENCHMARK(BM_FloatToStrFromScriptAndPlain)->Arg(ckNative)->Arg(ckTranslated)->Arg(ckEmulated)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_StrReplaceFromScriptAndPlain(benchmark::State& AState)
{
  BenchTextCall(AState, "StrReplace('Aaa bbb Aaa', 'a', 'ab')", "StrReplace",
                [] { return StringReplace("Aaa bbb Aaa", "a", "ab", {rfReplaceAll, rfIgnoreCase}); });
}
BENCHMARK(BM_StrReplaceFromScriptAndPlain)->Arg(ckNative)->Arg(ckTranslated)->Arg(ckEmulated)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

// host_call_bench.cpp - the round trip of a host call from script code through a binding table
// entry, on each processor (argument 3: translated, 1: native, 2: emulated), beside calling the same adapter from
// C++ with the arguments already on the guest stack, in the same run. Counters: nanoseconds per
// call of each and their ratio.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>

#include "game/script_host/binding_table.h"
#include "rtl/format.h"
#include "script/program.h"

namespace {

Integer BenchTableSum = 0;
void BenchPair(Integer A, Integer B) { BenchTableSum += A + B; }

const TXBindingEntry BenchEntry{10, bbAll, "procedure BenchPair(a, b: Integer)", &XBind<void(Integer, Integer)>::Entry<BenchPair>};

constexpr Integer BenchCalls = 1000000;

double BenchSeconds(std::chrono::steady_clock::time_point AStart)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void BM_TableEntryCallsFromScriptAndFromCpp(benchmark::State& AState)
{
  const auto Kind = TDSCpuKind(AState.range(0));
  String Reason;
  if (Kind == ckNative && !DSNativeCpuAvailable(&Reason)) {
    AState.SkipWithError(("no native processor here: " + Reason).c_str());
    return;
  }
  TDSSandbox Sandbox(Kind);
  Sandbox.SetRunBudget(0);
  TXDMScript Host(Sandbox);
  if (!BenchEntry.Register(Host, BenchEntry.Text)) {
    AState.SkipWithError("the entry did not register");
    return;
  }
  TDSProgram* Program = Host.CompileScript("var i: Integer; for i := 1 to " + IntToStr(BenchCalls) + " do BenchPair(i, 1);", 128);
  if (!Program || Host.ErrorFlag()) {
    AState.SkipWithError("the loop did not compile");
    return;
  }
  // The arguments of the C++ calls, where a call from script code leaves them.
  const TDSGuestAddress Args = TDSSandbox::StackTop - 64;
  Sandbox.Write<Integer>(Args, 7);
  Sandbox.Write<Integer>(Args + 4, 1);
  TDSTrapFrame Frame(Sandbox, Args);

  BenchTableSum = 0;
  Host.RunProgram(Program);
  if (BenchTableSum != Integer((Int64(BenchCalls) * (BenchCalls + 1) / 2 + BenchCalls) & 0xFFFFFFFF)) {
    AState.SkipWithError("wrong sum");
    return;
  }
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    auto Start = std::chrono::steady_clock::now();
    Host.RunProgram(Program);
    Script += BenchSeconds(Start);
    Start = std::chrono::steady_clock::now();
    for (Integer I = 0; I < BenchCalls; ++I)
      XBind<void(Integer, Integer)>::Adapter<BenchPair>(Frame);
    Cpp += BenchSeconds(Start);
  }
  benchmark::DoNotOptimize(BenchTableSum);
  const double Calls = double(AState.iterations()) * BenchCalls;
  AState.counters["script_ns"] = Script / Calls * 1e9;
  AState.counters["cpp_ns"] = Cpp / Calls * 1e9;
  AState.counters["ratio"] = Script / Cpp;
  AState.SetLabel(String("calls of a two-Integer routine, ") + DSCpuKindName(Sandbox.CpuKind()));
  Host.FreeProgram(Program);
}
BENCHMARK(BM_TableEntryCallsFromScriptAndFromCpp)->Arg(ckTranslated)->Arg(ckNative)->Arg(ckEmulated)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

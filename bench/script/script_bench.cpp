// script_bench.cpp - guest code in the sandbox, on each processor (argument 1: native, 2:
// emulated, 3: translated): host calls through trap stubs, the round trip of an empty host call and a pure guest
// loop, each beside the same loop in host code.
#include <benchmark/benchmark.h>

#include "script/program.h"
#include "script/sandbox/host_routine.h"
#include "script/x64_linker.h"

namespace {

// Assembles small guest loops from emitter calls, links them into a sandbox and times their runs.
// A guest benchmark gets its processor from BenchSandbox, registers a host routine if it calls
// one, and passes BenchLoop a callback that emits the loop's body. Loops of host calls then go
// through BenchTimeHostLoop, which proves one run by the value left in BenchSum before it times
// more. BenchSum is shared by the host routines and that check, so it is zeroed just before the
// checked run. The two baselines need no sandbox.
Integer BenchSum = 0;
void BenchAdd(Integer A, Integer B) { BenchSum += A + B; }
// The increment lets BenchTimeHostLoop see that the calls arrived: 100000 calls must leave 100000.
void BenchNothing() { ++BenchSum; }

// The sandbox of the benchmark's processor; nil (the benchmark skipped) where it cannot run.
std::unique_ptr<TDSSandbox> BenchSandbox(benchmark::State& AState)
{
  // The benchmark's argument is the enum value itself, as registered with Arg. The emulated kind
  // passes both availability checks below untested; a null result means the skip is already
  // reported and the caller only has to return.
  const auto Kind = TDSCpuKind(AState.range(0));
  String Reason;
  if (Kind == ckNative && !DSNativeCpuAvailable(&Reason)) {
    AState.SkipWithError(("no native processor here: " + Reason).c_str());
    return nullptr;
  }
  if (Kind == ckTranslated && !DSTranslatedCpuAvailable(&Reason)) {
    AState.SkipWithError(("no translated processor here: " + Reason).c_str());
    return nullptr;
  }
  auto Sb = std::make_unique<TDSSandbox>(Kind);
  Sb->SetRunBudget(0);
  return Sb;
}

// A host routine without parameters declared in a unit of its own.
TDSFunction* BenchHostRoutine(TDSTypeBase& AUnit, const char* AName, TDSGuestAddress AStub)
{
  auto* F = new TDSFunction(AName, &AUnit, Word(dfAbsolute | dfHost), rkProcedure, nullptr);
  // The stub's guest address becomes the function's address, which is where an emitted call to it
  // goes.
  F->SetAddress(Integer(AStub));
  AUnit.AddFunction(F);
  return F;
}

// for I := 0 to Count - 1 do Body(I), with Body given as emitter calls.
template <typename F>
std::unique_ptr<TDSProgram> BenchLoop(TDSSandbox& ASandbox, Integer ACount, F ABody)
{
  auto Main = std::make_unique<TDSProgram>("bench", nullptr, rkProcedure, nullptr, nullptr, 0);
  TX64_Linker Linker;
  TX64_Commands& L = *Linker.AddProgram(Main.get());
  TDSVariable* I = Main->CreateLocal("i", 0, {}, 0, DSIntegerType());
  TDSConstant* Zero = Main->DeclareConstant("", 0, Int64(0), DSIntegerType());
  TDSConstant* One = Main->DeclareConstant("", 0, Int64(1), DSIntegerType());
  TDSConstant* Count = Main->DeclareConstant("", 0, Int64(ACount), DSIntegerType());
  TDSLabel Top("", nullptr, 0), Done("", nullptr, 0);
  // The && chain emits code in the order written: I := 0, Top, leave for Done when I >= Count, the
  // body, I := I + 1, back to Top, Done. The test stands before the body, so a count of 0 runs
  // nothing. The first step that fails stops the rest, linking included, and the caller gets null.
  bool Ok = L.AssignNumeric(Main.get(), I, Zero) && L.DefineLabel(&Top) &&
            L.CompareJump(Main.get(), relGreaterEqual, I, &Done, Count) && ABody(*Main, L, I) &&
            L.AddTo(Main.get(), I, One) && L.JumpTo(&Top) && L.DefineLabel(&Done) && Linker.Link(ASandbox);
  if (!Ok)
    return nullptr;
  return Main;
}

// Checks that one run of a loop of host calls leaves BenchSum at AExpected, then times its runs.
void BenchTimeHostLoop(benchmark::State& AState, TDSProgram* AProgram, Integer AExpected, Integer ACalls,
                       const String& ALabel)
{
  // Callers pass the result of BenchLoop unchecked, so a failed link is caught here.
  if (!AProgram) {
    AState.SkipWithError("the loop did not link");
    return;
  }
  // Earlier benchmarks and timed runs leave their sums behind, so the check has to start from
  // zero.
  BenchSum = 0;
  AProgram->Run();
  if (BenchSum != AExpected) {
    AState.SkipWithError("wrong sum");
    return;
  }
  for (auto _ : AState)
    AProgram->Run();
  // Counting calls and not runs makes the reported rate one of calls: 20 iterations of 100000
  // calls are 2000000 items.
  AState.SetItemsProcessed(AState.iterations() * ACalls);
  AState.SetLabel(ALabel);
}

void BM_HostCallsFromGuestCode(benchmark::State& AState)
{
  auto Box = BenchSandbox(AState);
  if (!Box)
    return;
  TDSSandbox& Sb = *Box;
  TDSTypeBase Unit("Host", nullptr, 386);
  auto* Add = new TDSFunction("Add", &Unit, Word(dfAbsolute | dfHost), rkProcedure, nullptr);
  TDSVariable* A = Add->CreateLocal("A", dfParameter, {}, 0, DSIntegerType());
  TDSVariable* B = Add->CreateLocal("B", dfParameter, {}, 0, DSIntegerType());
  // The declaration text, the two parameters created above and the signature of BenchAdd describe
  // the same routine and must change together.
  Add->SetAddress(Integer(DSRegisterHostRoutine(Sb, "procedure Add(A, B: Integer)", &BenchAdd)));
  Unit.AddFunction(Add);
  constexpr Integer Calls = 100000;
  auto Program = BenchLoop(Sb, Calls, [&](TDSProgram& P, TX64_Commands& L, TDSVariable* I) {
    TDSConstant* One = P.DeclareConstant("", 0, Int64(1), DSIntegerType());
    // Arguments are pushed from last to first: B gets the constant 1, then A gets the loop
    // variable.
    return L.PushArgument(&P, B, One) && L.PushArgument(&P, A, I) && L.EmitCall(&P, Add, nullptr);
  });
  BenchTimeHostLoop(AState, Program.get(), Integer(Int64(Calls) * (Calls - 1) / 2 + Calls), Calls,
                    String("host calls, ") + DSCpuKindName(Sb.CpuKind()));
}
BENCHMARK(BM_HostCallsFromGuestCode)->Arg(ckTranslated)->Arg(ckNative)->Arg(ckEmulated)->Unit(benchmark::kMillisecond);

// An empty host routine: the cost of entering the host from guest code and coming back.
void BM_HostCallRoundTrip(benchmark::State& AState)
{
  auto Box = BenchSandbox(AState);
  if (!Box)
    return;
  TDSSandbox& Sb = *Box;
  TDSTypeBase Unit("Host", nullptr, 386);
  TDSFunction* Nothing = BenchHostRoutine(Unit, "Nothing", DSRegisterHostRoutine(Sb, "procedure Nothing", &BenchNothing));
  constexpr Integer Calls = 100000;
  auto Program = BenchLoop(Sb, Calls, [&](TDSProgram& P, TX64_Commands& L, TDSVariable*) {
    return L.EmitCall(&P, Nothing, nullptr);
  });
  BenchTimeHostLoop(AState, Program.get(), Calls, Calls, String("round trips, loop included, ") + DSCpuKindName(Sb.CpuKind()));
}
BENCHMARK(BM_HostCallRoundTrip)->Arg(ckTranslated)->Arg(ckNative)->Arg(ckEmulated)->Unit(benchmark::kMillisecond);

void BM_NativeCallsBaseline(benchmark::State& AState)
{
  constexpr Integer Calls = 100000;
  // The pointer itself is volatile, so it is read again for each call and the compiler cannot
  // inline BenchAdd or fold the loop.
  void (*volatile Fn)(Integer, Integer) = &BenchAdd;
  for (auto _ : AState)
    for (Integer I = 0; I < Calls; ++I)
      Fn(I, 1);
  benchmark::DoNotOptimize(BenchSum);
  AState.SetItemsProcessed(AState.iterations() * Calls);
  AState.SetLabel("native calls");
}
BENCHMARK(BM_NativeCallsBaseline)->Unit(benchmark::kMillisecond);

void BM_PureGuestLoop(benchmark::State& AState)
{
  auto Box = BenchSandbox(AState);
  if (!Box)
    return;
  TDSSandbox& Sb = *Box;
  constexpr Integer Steps = 10000000;
  TDSVariable* Sum = nullptr;
  auto Program = BenchLoop(Sb, Steps, [&](TDSProgram& P, TX64_Commands& L, TDSVariable* I) {
    // The local is created in the callback because the program exists only once BenchLoop has made
    // it. The callback runs once, while the loop is built, so there is one variable for all steps.
    Sum = P.CreateLocal("sum", 0, {}, 0, DSIntegerType());
    return L.AddTo(&P, Sum, I);
  });
  // This loop calls no host routine and leaves BenchSum alone, so it cannot use BenchTimeHostLoop
  // and tests the link itself.
  if (!Program) {
    AState.SkipWithError("the loop did not link");
    return;
  }
  for (auto _ : AState)
    Program->Run();
  AState.SetItemsProcessed(AState.iterations() * Steps);
  AState.SetLabel(String("loop steps, ") + DSCpuKindName(Sb.CpuKind()));
}
BENCHMARK(BM_PureGuestLoop)->Arg(ckTranslated)->Arg(ckNative)->Arg(ckEmulated)->Unit(benchmark::kMillisecond);

void BM_NativeLoopBaseline(benchmark::State& AState)
{
  constexpr Integer Steps = 10000000;
  for (auto _ : AState) {
    // Volatile forces a load and a store at each step; otherwise the compiler could replace the
    // loop with its result or remove it.
    volatile Integer Sum = 0;
    for (Integer I = 0; I < Steps; ++I)
      Sum = Sum + I;
  }
  AState.SetItemsProcessed(AState.iterations() * Steps);
  AState.SetLabel("native steps, memory to memory");
}
BENCHMARK(BM_NativeLoopBaseline)->Unit(benchmark::kMillisecond);

} // namespace

// script_bench_common.h - what the script-beside-C++ benchmarks share: the clock they read and the
// one-state machine their script side runs.
#pragma once

#include <ctime>
#include <memory>

#include "game/objects/state_machine.h"

// The thread's processor time: the machine may be shared, and a preempted side would look slower.
inline double BenchNow()
{
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// A compiled machine of one state named "Bench" with ACode.
inline std::unique_ptr<TXStateMachine> BenchMachine(const String& ACode)
{
  auto M = std::make_unique<TXStateMachine>();
  auto* S = new TXScriptState;
  S->SetName("Bench");
  S->SetCodeText(ACode);
  M->AddState(S);
  S->Compile();
  return M;
}

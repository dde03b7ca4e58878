// direct_cpu.h - what the back ends that run guest code on the processor itself (native and
// translated) share: the state of their runs and host calls, the alternate signal stack of each
// thread that runs guest code, and the hand-over of a signal that is not theirs to the handler
// that was there before them, and the memory file that holds the guest address space. Internal
// to the sandbox.
#pragma once

#include <csignal>
#include <exception>

#include "rtl/types.h"
#include "script/sandbox/cpu.h"

class TDSDirectCpu : public TDSCpu
{
public:
  using TDSCpu::TDSCpu;
  TDSGuestAddress TrapStackBottom() const override { return FTrapEsp; }

protected:
  static constexpr uint64_t Abandoned = 1ull << 32;   // what a run or a host call answers to end the run
  // The host call of the stub AStub (-1: AStubAddress is none) from guest code that stood at AHere
  // with EAX, its arguments above the return address at AHere.Esp and nothing of the call below
  // ATrapEsp: answers the new EAX, or Abandoned with the error or the end of the budget kept.
  // Why inline: every call of a host routine from guest code passes here.
  [[gnu::always_inline]] uint64_t HostCall(int AStub, TDSGuestAddress AStubAddress, uint32_t AEax,
                                           const TDSGuestRegisters& AHere, TDSGuestAddress ATrapEsp) noexcept
  {
    if (AStub < 0) [[unlikely]] {
      HostCallFailed(AStub, AStubAddress, AHere);
      return Abandoned;
    }
    const uint64_t Answer = GuardedHostCall(ATrapEsp, [&] { return Dispatch(AStub, AHere.Esp + 4, AEax); });
    if (Answer == Abandoned) [[unlikely]]
      HostCallFailed(AStub, AStubAddress, AHere);
    return Answer;
  }
  // What HostCall does around ACall, the call itself: answers its EAX, or Abandoned with the error
  // kept (FHostError) or the budget spent, for the caller to say where it stood (HostCallFailed).
  template <typename TCall>
  [[gnu::always_inline]] uint64_t GuardedHostCall(TDSGuestAddress ATrapEsp, const TCall& ACall) noexcept
  {
    const TDSGuestAddress OuterEsp = FTrapEsp;
    FTrapEsp = ATrapEsp;
    uint64_t Answer;
    try {
      Answer = ACall();
    } catch (...) {
      FHostError = std::current_exception();
      Answer = Abandoned;
    }
    FTrapEsp = OuterEsp;
    return TDSRunBudget::Expired() ? Abandoned : Answer;
  }
  // Throws when a run may not start (no alternate signal stack, the budget spent).
  void BeginRun(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped);
  // What a run that answered AAnswer gives: EAX, or the kept fault or error thrown.
  uint32_t EndRun(uint64_t AAnswer, TDSGuestRegisters& AStopped);

  // Keeps where the failed host call stood and why: the error caught (FHostError), a call from
  // outside the stubs (AStub < 0) or else the end of the budget.
  void HostCallFailed(int AStub, TDSGuestAddress AStubAddress, const TDSGuestRegisters& AHere) noexcept;

  int FLevel = 0;
  TDSGuestAddress FTrapEsp = 0;
  TDSFault FFault;
  TDSGuestRegisters FStopped;
  std::exception_ptr FHostError;
};

// Guest code runs on a stack of its own, so fault signals must come on another. Makes one for
// this thread unless one is set (a sanitizer's, say); false when none can be had.
bool DSEnsureAltStack();
// Installs AHandler (SA_SIGINFO, on the alternate stack) for the ACount signals of ASignals and
// keeps the handlers before it in APrevious, indexed by signal number; false when one fails.
bool DSInstallFaultHandler(void (*AHandler)(int, siginfo_t*, void*), const int* ASignals, int ACount,
                           struct sigaction* APrevious);
// Hands a signal to the handler that was there before, or to the default action.
void DSChainSignal(const struct sigaction& APrevious, int ASignal, siginfo_t* AInfo, void* AContext);

// The guest address space as a memory file of ASize bytes, and its read-write view for the host:
// the back ends map the same file again where guest code sees it. False with AReason set when
// either cannot be had; AFile and AView then hold what was made, for the caller to free.
bool DSOpenGuestMemory(size_t ASize, int& AFile, Byte*& AView, String& AReason);

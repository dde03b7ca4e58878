// direct_cpu.h - what the back ends that run guest code on the processor itself (native and
// translated) share: the state of their runs and host calls, the alternate signal stack of each
// thread that runs guest code, and the hand-over of a signal that is not theirs to the handler
// that was there before them, and the memory file that holds the guest address space. Internal
// to the sandbox.
#pragma once

#include <array>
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

// The guest's x87 status word over a host call that finds the x87 empty and leaves it so (the
// control word is the callee's to keep). Host code compiled for x86-64 computes in SSE and seldom
// touches the x87, so the word is compared after the call and the environment is loaded only when
// the host changed it.
// fnstsw [rsp+AAt]
constexpr std::array<Byte, 4> DSKeepX87Status(Byte AAt) { return {0xDD, 0x7C, 0x24, AAt}; }
// The status word of the environment image at [rsp] (fnstenv [rsp] before) to [rsp+AAt]: eax is lost.
constexpr std::array<Byte, 10> DSCopyX87Status(Byte AAt)
{
  return {0x66, 0x8B, 0x44, 0x24, 0x04, 0x66, 0x89, 0x44, 0x24, AAt};   // mov ax, [rsp+4]; mov [rsp+AAt], ax
}
// After the call, with the guest's status word at [rsp+AAt]: when the processor holds another, the
// environment (28 bytes at [rsp]) is stored, given the guest's word and loaded again; r9 is lost.
constexpr std::array<Byte, 31> DSRestoreX87Status(Byte AAt)
{
  return {0x49, 0x89, 0xC1,                                   // mov r9, rax
          0xDF, 0xE0, 0x66, 0x3B, 0x44, 0x24, AAt,            // fnstsw ax; cmp ax, [rsp+AAt]
          0x74, 16,                                           // je: the host left it as it was
          0xD9, 0x34, 0x24,                                   // fnstenv [rsp]
          0x0F, 0xB7, 0x44, 0x24, AAt, 0x66, 0x89, 0x44, 0x24, 0x04,   // movzx eax, word [rsp+AAt]; mov [rsp+4], ax
          0xD9, 0x24, 0x24,                                   // fldenv [rsp]
          0x4C, 0x89, 0xC8};                                  // mov rax, r9
}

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

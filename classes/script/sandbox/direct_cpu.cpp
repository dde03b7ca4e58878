// direct_cpu.cpp - host calls and runs of the processors that run guest code themselves, the
// alternate signal stack and the chain to earlier signal handlers.
#include "script/sandbox/direct_cpu.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "rtl/format.h"

namespace {

// Owns the signal stack made for one thread and releases it when the thread ends. Memory stays
// null when the thread already had a stack of its own, which is then left alone.
struct TFsAltStack
{
  void* Memory = nullptr;
  size_t Size = 0;
  ~TFsAltStack()
  {
    if (!Memory)
      return;
    // The stack is switched off before its memory is unmapped, or a later signal could be
    // delivered onto unmapped pages.
    stack_t Off{};
    Off.ss_flags = SS_DISABLE;
    sigaltstack(&Off, nullptr);
    munmap(Memory, Size);
  }
};
thread_local TFsAltStack FsAltStack;
thread_local bool FsAltStackReady = false;

} // namespace

bool DSEnsureAltStack()
{
  if (FsAltStackReady)
    return true;
  stack_t Current{};
  if (sigaltstack(nullptr, &Current) != 0)
    return false;
  // A stack that is already set up is used as it is and not recorded in FsAltStack, so its owner
  // keeps the duty to free it.
  if (!(Current.ss_flags & SS_DISABLE))
    return FsAltStackReady = true;
  const size_t Size = 256 * 1024;
  void* Memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (Memory == MAP_FAILED)
    return false;
  stack_t Stack{};
  Stack.ss_sp = Memory;
  Stack.ss_size = Size;
  if (sigaltstack(&Stack, nullptr) != 0) {
    munmap(Memory, Size);
    return false;
  }
  FsAltStack.Memory = Memory;
  FsAltStack.Size = Size;
  return FsAltStackReady = true;
}

bool DSInstallFaultHandler(void (*AHandler)(int, siginfo_t*, void*), const int* ASignals, int ACount,
                           struct sigaction* APrevious)
{
  struct sigaction Action{};
  Action.sa_sigaction = AHandler;
  // SA_ONSTACK puts the handler on the alternate stack, because the stack pointer may be the
  // guest's when a signal arrives.
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  // APrevious is indexed by signal number, not by position in ASignals, so it must reach up to the
  // highest signal listed.
  for (int I = 0; I < ACount; ++I)
    if (sigaction(ASignals[I], &Action, &APrevious[ASignals[I]]) != 0)
      return false;
  return true;
}

void DSChainSignal(const struct sigaction& APrevious, int ASignal, siginfo_t* AInfo, void* AContext)
{
  // The two handler fields may share storage, so this flag decides which one is valid to read.
  if (APrevious.sa_flags & SA_SIGINFO) {
    if (APrevious.sa_sigaction)
      APrevious.sa_sigaction(ASignal, AInfo, AContext);
    return;
  }
  if (APrevious.sa_handler == SIG_IGN)
    return;
  if (APrevious.sa_handler == SIG_DFL) {
    struct sigaction Default{};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(ASignal, &Default, nullptr);
    if (AInfo->si_code <= 0)
      raise(ASignal);                          // sent, not a fault: it would not come again
    return;                                    // a fault comes again, under the default action
  }
  APrevious.sa_handler(ASignal);
}

// Records why a host call ended the run, for EndRun to throw later. A negative stub stores a new
// error; otherwise a host error already held wins, and without one the budget is the reason.
void TDSDirectCpu::HostCallFailed(int AStub, TDSGuestAddress AStubAddress, const TDSGuestRegisters& AHere) noexcept
{
  if (AStub < 0) {
    try {
      throw EDSScriptError("Script error: a host call from outside the stubs at $" + IntToHex(AStubAddress, 8));
    } catch (...) {
      FHostError = std::current_exception();
    }
  } else if (!FHostError) {
    FFault = {fkBudget};
  }
  FStopped = AHere;
}

void TDSDirectCpu::BeginRun(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped)
{
  if (!DSEnsureAltStack())
    throw EDSScriptError("Script sandbox: no alternate signal stack for guest code");
  // A budget already spent stops the run before any guest instruction, so the registers reported
  // are those of the entry.
  if (TDSRunBudget::Expired()) {
    AStopped = {AEntry, AEsp, 0};
    throw EDSScriptError(DSFaultMessage({fkBudget}, FSandbox.RunBudget()));
  }
}

uint32_t TDSDirectCpu::EndRun(uint64_t AAnswer, TDSGuestRegisters& AStopped)
{
  // The low half carries EAX and a nonzero high half means the run was stopped: 0x2A answers 42,
  // while 0x100000000 leads to the throws below.
  if (!(AAnswer >> 32))
    return uint32_t(AAnswer);
  AStopped = FStopped;
  // A host error goes before a fault and leaves with its original type. The exchange empties
  // FHostError, so the next run does not meet it again.
  if (FHostError)
    std::rethrow_exception(std::exchange(FHostError, nullptr));
  throw EDSScriptError(DSFaultMessage(FFault, FSandbox.RunBudget()));
}

bool DSOpenGuestMemory(size_t ASize, int& AFile, Byte*& AView, String& AReason)
{
  AFile = int(syscall(SYS_memfd_create, "tervane-script", 1u /* MFD_CLOEXEC */));
  if (AFile < 0 || ftruncate(AFile, off_t(ASize)) != 0) {
    AReason = "no memory file for the guest address space";
    return false;
  }
  // The mapping is shared, so a further mapping of AFile would show the same bytes.
  void* View = mmap(nullptr, ASize, PROT_READ | PROT_WRITE, MAP_SHARED, AFile, 0);
  if (View == MAP_FAILED) {
    AReason = "no memory for the guest address space";
    return false;
  }
  AView = static_cast<Byte*>(View);
  return true;
}

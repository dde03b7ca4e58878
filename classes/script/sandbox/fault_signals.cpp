// fault_signals.cpp - the alternate signal stack and the chain to earlier signal handlers.
#include "script/sandbox/fault_signals.h"

#include <sys/mman.h>

namespace {

// Gives the calling thread a mapped stack for its signal handlers, installs a fault handler that
// runs there, and passes signals on to the handlers saved at installation. A stack made here
// belongs to its thread: a thread-local holder disables it at thread exit before unmapping it, so
// the kernel is not left pointing at freed memory.
struct TFsAltStack
{
  void* Memory = nullptr;
  size_t Size = 0;
  ~TFsAltStack()
  {
    if (!Memory)
      return;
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
  // A stack set by someone else is used as it is; FsAltStack stays empty, so the destructor leaves
  // that stack alone.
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
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  // APrevious needs room for the highest signal number, not for ACount entries: SIGSEGV, 11 on
  // Linux, goes to APrevious[11].
  for (int I = 0; I < ACount; ++I)
    if (sigaction(ASignals[I], &Action, &APrevious[ASignals[I]]) != 0)
      return false;
  return true;
}

void DSChainSignal(const struct sigaction& APrevious, int ASignal, siginfo_t* AInfo, void* AContext)
{
  // SA_SIGINFO tells which of the two handler members is valid, so it is tested before sa_handler
  // is read.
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

// run_budget.cpp - the per-thread timer that stops a run past its budget. The timer stays armed
// between runs: a run only reads the clock, and the signal re-arms itself for the deadline of the
// run in progress, so a short run costs no system call.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <atomic>
#include <mutex>

#include "script/sandbox/cpu.h"

namespace {

constexpr int64_t BgtRetry = 20 * 1000 * 1000;   // ns between stop attempts once out of time

// Plain thread-locals: the signal handler reads them, so they need no constructor.
thread_local timer_t BgtTimer;
thread_local bool BgtTimerMade = false;
thread_local volatile sig_atomic_t BgtArmed = 0;
thread_local int64_t BgtDue = 0;

// Deletes the thread's timer when the thread ends.
struct TBgtTimerOwner
{
  ~TBgtTimerOwner()
  {
    if (BgtTimerMade)
      timer_delete(BgtTimer);
    BgtTimerMade = false;
  }
};
thread_local TBgtTimerOwner BgtTimerOwner;

int BgtSignal() { return SIGRTMIN + 4; }

int64_t BgtNow()
{
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// Where a run's budget starts counting: the coarse clock plus its tick, which is never before now.
// Why not BgtNow: a run starts for every state an object runs, and the coarse clock is one read of
// memory the kernel keeps, where the precise one reads the processor's counter as well.
int64_t BgtTick = -1;                           // the coarse clock's resolution; -1: none (set once)

int64_t BgtStart()
{
  timespec T{};
  if (BgtTick < 0 || clock_gettime(CLOCK_MONOTONIC_COARSE, &T) != 0)
    return BgtNow();
  return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec + BgtTick;
}

timespec BgtSpan(int64_t ANanoseconds)
{
  if (ANanoseconds < 1)
    ANanoseconds = 1;
  return {time_t(ANanoseconds / 1000000000), long(ANanoseconds % 1000000000)};
}

// Async-signal-safe.
void BgtArm(int64_t ANow, int64_t AIn, int64_t AEvery)
{
  itimerspec Spec{};
  Spec.it_value = BgtSpan(AIn);
  if (AEvery)
    Spec.it_interval = BgtSpan(AEvery);
  BgtDue = ANow + AIn;
  BgtArmed = 1;
  timer_settime(BgtTimer, 0, &Spec, nullptr);
}

void BgtDisarm()
{
  itimerspec Spec{};
  timer_settime(BgtTimer, 0, &Spec, nullptr);
  BgtArmed = 0;
}

} // namespace

thread_local constinit TDSRunBudget* DSCurrentBudget = nullptr;

struct TDSBudgetSignal
{
  static void Handler(int, siginfo_t*, void* AContext)
  {
    const int SavedErrno = errno;
    TDSRunBudget* R = DSCurrentBudget;
    if (!R) {
      BgtArmed = 0;                            // one-shot: nothing runs, nothing to re-arm
    } else if (const int64_t Now = BgtNow(); Now < R->FDeadline) {
      if (R->FDeadline != INT64_MAX)
        BgtArm(Now, R->FDeadline - Now, 0);
      else
        BgtArmed = 0;
    } else {
      R->FExpired = 1;
      BgtArm(Now, BgtRetry, BgtRetry);
      R->FCpu->Interrupt(AContext);
    }
    errno = SavedErrno;
  }

  // Once per thread; the first call also installs the handler.
  static void Install()
  {
    if (BgtTimerMade)
      return;
    static std::once_flag Once;
    std::call_once(Once, [] {
      timespec R{};
      if (clock_getres(CLOCK_MONOTONIC_COARSE, &R) == 0)
        BgtTick = int64_t(R.tv_sec) * 1000000000 + R.tv_nsec;
      struct sigaction Action{};
      Action.sa_sigaction = &Handler;
      Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
      sigemptyset(&Action.sa_mask);
      if (sigaction(BgtSignal(), &Action, nullptr) != 0)
        throw EDSScriptError("Script sandbox: cannot install the run budget's signal handler");
    });
    (void)&BgtTimerOwner;                      // registers the timer's deletion at thread exit
    sigevent Event{};
    Event.sigev_notify = SIGEV_THREAD_ID;
    Event.sigev_signo = BgtSignal();
    Event._sigev_un._tid = pid_t(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &Event, &BgtTimer) != 0)
      throw EDSScriptError("Script sandbox: cannot create the run budget's timer");
    BgtTimerMade = true;
  }
};

TDSRunBudget::TDSRunBudget(TDSCpu& ACpu, uint32_t AMilliseconds) : FCpu(&ACpu)
{
  TDSBudgetSignal::Install();
  const int64_t Now = AMilliseconds ? BgtStart() : 0;
  FDeadline = AMilliseconds ? Now + int64_t(AMilliseconds) * 1000000 : INT64_MAX;
  FOuter = DSCurrentBudget;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  DSCurrentBudget = this;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (AMilliseconds && (!BgtArmed || BgtDue > FDeadline))
    BgtArm(Now, FDeadline - Now, 0);
}

TDSRunBudget::~TDSRunBudget()
{
  DSCurrentBudget = FOuter;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!FExpired)
    return;
  // Stop the repeats; an enclosing run keeps its own deadline.
  BgtDisarm();
  if (FOuter && FOuter->FDeadline != INT64_MAX) {
    const int64_t Now = BgtNow();
    BgtArm(Now, FOuter->FDeadline - Now, 0);
  }
}



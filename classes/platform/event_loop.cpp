// event_loop.cpp - targets, posted messages, timers, idle, hooks and the manual back end.
#include "platform/event_loop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "platform/clock.h"
#include "rtl/strings.h"
#include "rtl/threads.h"

namespace {

// Claimed by compare-exchange in the constructor and cleared the same way in the destructor, so at
// most one loop holds it.
std::atomic<TEventLoop*> EventLoopMain{nullptr};
// Starts at 1 because 0 means no target. It belongs to the process and not to a loop, so a later
// loop does not hand out the numbers of an earlier one.
std::atomic<TMessageTarget> EventLoopNextTarget{1};

}  // namespace

Cardinal RegisterWindowMessage(const String& AName)
{
  static std::mutex Lock;
  static std::map<String, Cardinal> Numbers;
  std::lock_guard<std::mutex> Guard(Lock);
  const String Key = UpperCase(AName);
  auto It = Numbers.find(Key);
  if (It != Numbers.end())
    return It->second;
  // Entries are never erased, so the size of the map is the next free offset: the first name gets
  // 0xC000, the second 0xC001.
  const Cardinal Number = 0xC000 + Cardinal(Numbers.size());
  Numbers.emplace(Key, Number);
  return Number;
}

// ---- TEventLoop ----

TEventLoop* TEventLoop::Main()
{
  return EventLoopMain.load();
}

TEventLoop::TEventLoop()
{
  if (!IsMainThread())
    throw EEventLoop("An event loop runs on the main thread only");
  TEventLoop* Expected = nullptr;
  // Claiming the slot comes before opening Synchronize. A constructor that throws here leaves the
  // existing loop registered and its state untouched, since no destructor runs for the failed
  // object.
  if (!EventLoopMain.compare_exchange_strong(Expected, this))
    throw EEventLoop("An event loop exists already");
  SetSynchronizeOpen(true);
}

TEventLoop::~TEventLoop()
{
  SetWakeMainThread({});
  SetSynchronizeOpen(false);
  TEventLoop* Expected = this;
  EventLoopMain.compare_exchange_strong(Expected, nullptr);
}

void TEventLoop::AttachWakeHook()
{
  SetWakeMainThread([this] { WakeUp(); });
}

void TEventLoop::DetachWakeHook()
{
  SetWakeMainThread({});
}

TMessageTarget TEventLoop::AllocateTarget(TMessageHandler AHandler)
{
  const TMessageTarget Target = EventLoopNextTarget++;
  std::lock_guard<std::mutex> Guard(FLock);
  // The handler is held through a shared pointer so that a dispatch can keep its own reference
  // while ReleaseTarget erases the entry.
  FTargets.emplace(Target, std::make_shared<TMessageHandler>(std::move(AHandler)));
  return Target;
}

void TEventLoop::ReleaseTarget(TMessageTarget ATarget)
{
  {
    // The lock covers the targets and the queue only. It is dropped before the timers, which
    // belong to the main thread, and before the virtual TimersChanged, so back-end code does not
    // run under FLock.
    std::lock_guard<std::mutex> Guard(FLock);
    FTargets.erase(ATarget);
    FPosted.erase(std::remove_if(FPosted.begin(), FPosted.end(),
                                 [ATarget](const TPosted& P) { return P.Message.Target == ATarget; }),
                  FPosted.end());
  }
  const size_t Before = FTimers.size();
  FTimers.erase(std::remove_if(FTimers.begin(), FTimers.end(), [ATarget](const TTimer& T) { return T.Target == ATarget; }),
                FTimers.end());
  if (FTimers.size() != Before)
    TimersChanged();
}

bool TEventLoop::TargetExists(TMessageTarget ATarget) const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FTargets.find(ATarget) != FTargets.end();
}

bool TEventLoop::PostMessage(TMessageTarget ATarget, Cardinal AMsg, Int64 AWParam, Int64 ALParam)
{
  {
    // The existence check and the push share one lock. Otherwise ReleaseTarget could run between
    // them and leave a message queued for a target that is gone.
    std::lock_guard<std::mutex> Guard(FLock);
    if (FTargets.find(ATarget) == FTargets.end())
      return false;
    TPosted P;
    P.Message.Target = ATarget;
    P.Message.Msg = AMsg;
    P.Message.WParam = AWParam;
    P.Message.LParam = ALParam;
    P.Message.Time = GetTickCount();
    // Serials rise under the lock in the order of the queue; DispatchPosted relies on that when it
    // looks at the front entry alone.
    P.Serial = FNextSerial++;
    FPosted.push_back(P);
  }
  WakeUp();
  return true;
}

std::shared_ptr<TMessageHandler> TEventLoop::HandlerOf(TMessageTarget ATarget) const
{
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FTargets.find(ATarget);
  return It == FTargets.end() ? nullptr : It->second;
}

std::vector<TEventLoop::TTimer>::iterator TEventLoop::FindTimer(TMessageTarget ATarget, Cardinal AID)
{
  return std::find_if(FTimers.begin(), FTimers.end(),
                      [&](const TTimer& T) { return T.Target == ATarget && T.ID == AID; });
}

bool TEventLoop::SetTimer(TMessageTarget ATarget, Cardinal AID, Cardinal AIntervalMs, bool APeriodic)
{
  if (!HandlerOf(ATarget))
    return false;
  // A restart overwrites the existing entry, so one target and id never have two timers, and the
  // due time counts afresh from now.
  auto It = FindTimer(ATarget, AID);
  if (It == FTimers.end())
    It = FTimers.insert(FTimers.end(), TTimer{ATarget, AID, 0, false, 0});
  It->Interval = AIntervalMs;
  It->Periodic = APeriodic;
  It->Due = GetTickCount64() + AIntervalMs;
  TimersChanged();
  return true;
}

bool TEventLoop::KillTimer(TMessageTarget ATarget, Cardinal AID)
{
  auto It = FindTimer(ATarget, AID);
  if (It == FTimers.end())
    return false;
  FTimers.erase(It);
  TimersChanged();
  return true;
}

bool TEventLoop::TimerRunning(TMessageTarget ATarget, Cardinal AID) const
{
  return std::any_of(FTimers.begin(), FTimers.end(),
                     [&](const TTimer& T) { return T.Target == ATarget && T.ID == AID; });
}

Integer TEventLoop::NextTimerDelay() const
{
  if (FTimers.empty())
    return -1;
  Int64 Due = FTimers.front().Due;
  for (const TTimer& T : FTimers)
    Due = std::min(Due, T.Due);
  // Due at 1500 and now 1200 gives 300. Now 1600 gives -100, which the clamp turns into 0, because
  // a negative result would mean an endless wait.
  return Integer(std::clamp<Int64>(Due - GetTickCount64(), 0, INT_MAX));
}

Cardinal TEventLoop::AddProcessHook(std::function<void()> AHook)
{
  // The wrapper answers false, so a plain hook does not count as work and cannot keep the loop
  // from idling and sleeping.
  return AddPollingHook([Hook = std::move(AHook)] {
    Hook();
    return false;
  });
}

Cardinal TEventLoop::AddPollingHook(std::function<bool()> AHook)
{
  const Cardinal Id = FNextHookId++;
  FHooks.emplace_back(Id, std::make_shared<std::function<bool()>>(std::move(AHook)));
  return Id;
}

void TEventLoop::RemoveProcessHook(Cardinal AId)
{
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [AId](const auto& H) { return H.first == AId; }),
               FHooks.end());
}

void TEventLoop::HandleException(const void* ASender, std::exception_ptr AError)
{
  if (!AError)
    return;
  const auto Report = [&](const std::exception& E) {
    if (OnException) {
      // An exception thrown by OnException itself is swallowed here, and the original error then
      // goes to standard error.
      try {
        OnException(ASender, E);
        return;
      } catch (...) {
      }
    }
    std::fprintf(stderr, "%s\n", E.what());
  };
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& E) {
    Report(E);
  } catch (...) {
    Report(Exception("Unknown exception"));
  }
}

bool TEventLoop::DispatchPosted()
{
  uint64_t Limit;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Fixes the end of this pass. With serials 5 to 7 queued the limit is 8; a message that a
    // handler posts gets 8 and stays for the next pass. A nested call takes a newer limit and may
    // deliver it earlier.
    Limit = FNextSerial;
  }
  bool Any = false;
  for (;;) {
    TMessage Message;
    std::shared_ptr<TMessageHandler> Handler;
    {
      // Held only while a message is taken. The handler runs without the lock, so it can post or
      // release targets, and the copied shared pointer keeps it alive even when it releases its
      // own target.
      std::lock_guard<std::mutex> Guard(FLock);
      if (FPosted.empty() || FPosted.front().Serial >= Limit)
        break;
      Message = FPosted.front().Message;
      FPosted.pop_front();
      auto It = FTargets.find(Message.Target);
      if (It == FTargets.end())
        continue;
      Handler = It->second;
    }
    Any = true;
    try {
      (*Handler)(Message);
    } catch (...) {
      HandleException(this, std::current_exception());
    }
  }
  return Any;
}

bool TEventLoop::DispatchTimers()
{
  if (FTimers.empty())
    return false;
  const Int64 Now = GetTickCount64();
  // Targets and ids are collected instead of iterators, because handlers may add or remove timers
  // and so move the elements of FTimers.
  std::vector<std::pair<TMessageTarget, Cardinal>> Due;
  for (const TTimer& T : FTimers)
    if (T.Due <= Now)
      Due.emplace_back(T.Target, T.ID);
  bool Any = false;
  for (const auto& [Target, ID] : Due) {
    // A handler that ran before may have killed or restarted this timer.
    auto It = FindTimer(Target, ID);
    if (It == FTimers.end() || It->Due > Now)
      continue;
    // Rearmed or erased before the handler runs, so the handler's own SetTimer or KillTimer has
    // the last word. The next time counts from Now: an interval of 100 due at 1000 but seen at
    // 1350 fires once and is next due at 1450.
    if (It->Periodic)
      It->Due = Now + It->Interval;
    else
      FTimers.erase(It);
    std::shared_ptr<TMessageHandler> Handler = HandlerOf(Target);
    if (!Handler)
      continue;
    TMessage Message;
    Message.Target = Target;
    Message.Msg = WM_TIMER;
    Message.WParam = ID;
    Message.Time = Cardinal(Now);
    Any = true;
    try {
      (*Handler)(Message);
    } catch (...) {
      HandleException(this, std::current_exception());
    }
  }
  if (!Due.empty())
    TimersChanged();
  return Any;
}

bool TEventLoop::RunHooks()
{
  if (FHooks.empty())
    return false;
  // Iterates over a copy, since hooks may add or remove hooks. One added during the pass first
  // runs in the next pass, and the copy keeps a hook alive that removes itself.
  const auto Hooks = FHooks;
  bool Worked = false;
  for (const auto& [Id, Hook] : Hooks) {
    // A hook that ran before may have removed this one.
    if (std::none_of(FHooks.begin(), FHooks.end(), [Id = Id](const auto& H) { return H.first == Id; }))
      continue;
    try {
      if ((*Hook)())
        Worked = true;
    } catch (...) {
      HandleException(this, std::current_exception());
    }
  }
  return Worked;
}

bool TEventLoop::DispatchPending()
{
  bool Any = DispatchPosted();
  // Each stage is called in its own statement; joining them with a short-circuit "or" would skip
  // the later stages once one had worked.
  if (DispatchTimers())
    Any = true;
  try {
    if (CheckSynchronize())
      Any = true;
  } catch (...) {
    Any = true;
    HandleException(this, std::current_exception());
  }
  if (RunHooks())
    Any = true;
  return Any;
}

bool TEventLoop::ProcessMessages()
{
  bool Any = false;
  try {
    Any = DispatchNativeEvents();
  } catch (...) {
    Any = true;
    HandleException(this, std::current_exception());
  }
  if (DispatchPending())
    Any = true;
  return Any;
}

bool TEventLoop::RunIdle()
{
  // Starts true, so with no OnIdle, or one that throws before changing it, the loop sleeps instead
  // of spinning.
  bool Done = true;
  if (OnIdle) {
    try {
      OnIdle(Done);
    } catch (...) {
      HandleException(this, std::current_exception());
    }
  }
  return Done;
}

void TEventLoop::HandleMessage()
{
  if (ProcessMessages())
    return;
  // Terminated is asked after the idle event because OnIdle may call Quit.
  if (!RunIdle() || Terminated())
    return;
  WaitForEvents(NextTimerDelay());
}

void TEventLoop::Run()
{
  while (!Terminated())
    HandleMessage();
}

void TEventLoop::Quit()
{
  // Set before WakeUp, so that the loop finds Terminated() true when it wakes.
  FTerminated = true;
  SetSynchronizeOpen(false);
  QuitRequested();
  WakeUp();
}

// ---- TManualEventLoop ----

bool TManualEventLoop::DispatchNativeEvents()
{
  std::lock_guard<std::mutex> Guard(FWaitLock);
  // Cleared before the queue is read, not after: a message posted later in the turn sets the flag
  // again, and WaitForEvents then returns at once instead of sleeping past it.
  FWoken = false;
  return false;
}

void TManualEventLoop::WaitForEvents(Integer ATimeoutMs)
{
  std::unique_lock<std::mutex> Guard(FWaitLock);
  const auto Woken = [this] { return FWoken; };
  // The predicate covers a wake-up that came before the wait as well as spurious ones; a negative
  // timeout waits for the flag alone.
  if (ATimeoutMs < 0)
    FWaitSignal.wait(Guard, Woken);
  else
    FWaitSignal.wait_for(Guard, std::chrono::milliseconds(ATimeoutMs), Woken);
  FWoken = false;
}

void TManualEventLoop::WakeUp()
{
  {
    std::lock_guard<std::mutex> Guard(FWaitLock);
    FWoken = true;
  }
  FWaitSignal.notify_all();
}

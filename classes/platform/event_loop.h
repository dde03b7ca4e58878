// event_loop.h - the main thread's message loop: messages posted to targets, one-shot and periodic
// timers, the idle event, hooks that run whenever pending messages are processed, exception reports,
// and quitting. It also runs the work other threads hand to the main thread (TThread::Synchronize, Queue).
//
// One loop per process at a time (TEventLoop::Main()). Back ends:
//   TManualEventLoop (here)            tests and tools: posted messages, timers and idle only
//   TSDLEventLoop (platform/sdl/)      engine: SDL window and input events reach per-window handlers
//   TQtEventLoop (platform/qt/)        editor, update: Qt delivers widget events itself
// Code above the platform talks to TEventLoop only, so it links neither SDL nor Qt.
//
// A turn of the loop (HandleMessage) processes what is pending (ProcessMessages); when nothing was,
// it runs the idle event, and when that is done it sleeps until a message, a timer or a wake-up.
// ProcessMessages handles, in this order: the back end's window events, the messages posted before it
// started (later ones wait for the next turn, so a handler that posts itself a message runs once per
// turn), the timers due, the work handed over by other threads, then the process hooks. Handlers may
// call ProcessMessages again (re-entrance takes the place of threads). An exception escaping a handler,
// a timer, the idle event or a hook is reported through HandleException and the loop goes on.
//
// Main thread only, except PostMessage, Wake and Quit, which any thread may call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class EEventLoop : public Exception { public: using Exception::Exception; };

// Message numbers, as the window messages they stand for.
constexpr Cardinal WM_NULL = 0x0000;
constexpr Cardinal WM_TIMER = 0x0113;       // WParam: the timer's id
constexpr Cardinal WM_USER = 0x0400;        // the first number free for a program's own messages

// The number of the message named AName (compared without regard to ASCII case): the same number for
// the same name for the life of the process, from 0xC000 on. Any thread.
Cardinal RegisterWindowMessage(const String& AName);

// A receiver of messages; 0 is none. Numbers are never reused within a process.
using TMessageTarget = Cardinal;

struct TMessage
{
  TMessageTarget Target = 0;
  Cardinal Msg = 0;
  Int64 WParam = 0;
  Int64 LParam = 0;
  Cardinal Time = 0;     // GetTickCount() when it was posted (for WM_TIMER: when the timer fell due)
  Int64 Result = 0;      // the handler's answer
};

using TMessageHandler = std::function<void(TMessage& AMessage)>;

class TEventLoop
{
public:
  virtual ~TEventLoop();                       // releases waiting Synchronize calls
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // The loop of the process, nullptr when none exists.
  static TEventLoop* Main();

  // A target whose messages and timers AHandler receives.
  TMessageTarget AllocateTarget(TMessageHandler AHandler);
  // Drops the target's pending messages and timers. Its handler may release it while it runs.
  void ReleaseTarget(TMessageTarget ATarget);
  bool TargetExists(TMessageTarget ATarget) const;
  // Queues a message for ATarget; false for a target that does not exist. Any thread.
  bool PostMessage(TMessageTarget ATarget, Cardinal AMsg, Int64 AWParam = 0, Int64 ALParam = 0);

  // Delivers WM_TIMER with WParam AID to ATarget after AIntervalMs, then every AIntervalMs when
  // APeriodic (a late periodic timer fires once, not once per missed interval). The same target and id
  // restart the timer. 0 ms: due at the next turn. False for a target that does not exist.
  bool SetTimer(TMessageTarget ATarget, Cardinal AID, Cardinal AIntervalMs, bool APeriodic = true);
  // False when no such timer runs.
  bool KillTimer(TMessageTarget ATarget, Cardinal AID);
  bool TimerRunning(TMessageTarget ATarget, Cardinal AID) const;

  // Runs when a turn found nothing pending. ADone starts true; leaving it true lets the loop sleep until
  // the next message, false has it called again at the next turn without waiting.
  std::function<void(bool& ADone)> OnIdle;

  // Runs at the end of every ProcessMessages (after the messages, timers and handed-over work), also
  // when nothing was pending: the place to poll other event sources. AddProcessHook returns the id for
  // RemoveProcessHook; hooks run in the order added. A source that must be polled while the loop sleeps
  // also sets a timer. A polling hook answers whether it did work, which counts as handled for the turn,
  // so the loop does not go to sleep right after a source changed state.
  Cardinal AddProcessHook(std::function<void()> AHook);
  Cardinal AddPollingHook(std::function<bool()> AHook);
  void RemoveProcessHook(Cardinal AId);

  // Reports an exception that a handler let escape: OnException when set, else its message on standard
  // error. ASender: the object that caught it, for the report.
  void HandleException(const void* ASender, std::exception_ptr AError);
  std::function<void(const void* ASender, const std::exception& AError)> OnException;

  // Processes what is pending now (see the top of this file), never waits and never idles.
  // True when anything was handled (window events, messages, timers or handed-over work).
  bool ProcessMessages();
  // One turn: ProcessMessages; when nothing was pending the idle event, and when that is done a sleep
  // until a message, a timer or Wake.
  virtual void HandleMessage();
  // Turns until Quit.
  virtual void Run();
  // Asks Run to end and closes the main thread to Synchronize calls (the waiting ones return false), so
  // that no worker hangs on a main thread that no longer listens. Any thread.
  void Quit();
  bool Terminated() const { return FTerminated.load(); }
  // Interrupts the sleep of a turn. Any thread.
  void Wake() { WakeUp(); }

protected:
  // Makes this the loop of the process and opens the main thread to Synchronize calls; raises EEventLoop
  // "An event loop exists already" while another exists or off the main thread.
  TEventLoop();

  // Dispatches the back end's own pending events (window input, repaints); true when any was handled.
  virtual bool DispatchNativeEvents() { return false; }
  // Blocks until a native event, a WakeUp or ATimeoutMs passed (-1: no limit).
  virtual void WaitForEvents(Integer ATimeoutMs) = 0;
  // Ends a WaitForEvents in progress or the next one. Any thread.
  virtual void WakeUp() = 0;
  // The set of timers changed or a timer fired; back ends that do not wait in WaitForEvents re-arm
  // their own timer here.
  virtual void TimersChanged() {}
  // Runs after Quit on the calling thread.
  virtual void QuitRequested() {}
  // Lets other threads' Synchronize and Queue wake this loop. A back end calls it at the end of its
  // constructor and DetachWakeHook at the start of its destructor, so WakeUp never runs on a part-built
  // or part-destroyed object.
  void AttachWakeHook();
  void DetachWakeHook();

  // The posted messages, due timers, handed-over work and hooks of a ProcessMessages, without the
  // native events: back ends that dispatch from their own loop call it. True when anything was handled.
  bool DispatchPending();
  // Milliseconds until the next timer is due: 0 when one is due, -1 when none runs.
  Integer NextTimerDelay() const;
  // The idle event with its exceptions reported; true when it is done.
  bool RunIdle();

private:
  struct TTimer
  {
    TMessageTarget Target = 0;
    Cardinal ID = 0;
    Cardinal Interval = 0;
    bool Periodic = false;
    Int64 Due = 0;                              // GetTickCount64() at which it fires
  };
  struct TPosted
  {
    TMessage Message;
    uint64_t Serial = 0;
  };

  bool DispatchPosted();
  bool DispatchTimers();
  bool RunHooks();
  std::shared_ptr<TMessageHandler> HandlerOf(TMessageTarget ATarget) const;
  std::vector<TTimer>::iterator FindTimer(TMessageTarget ATarget, Cardinal AID);

  mutable std::mutex FLock;                     // guards the targets and the posted messages
  std::map<TMessageTarget, std::shared_ptr<TMessageHandler>> FTargets;
  std::deque<TPosted> FPosted;
  uint64_t FNextSerial = 1;
  std::vector<TTimer> FTimers;                  // main thread only
  std::vector<std::pair<Cardinal, std::shared_ptr<std::function<bool()>>>> FHooks;
  Cardinal FNextHookId = 1;
  std::atomic<bool> FTerminated{false};
};

// The loop without a window system: posted messages, timers, idle and handed-over work.
class TManualEventLoop : public TEventLoop
{
public:
  TManualEventLoop() { AttachWakeHook(); }
  ~TManualEventLoop() override { DetachWakeHook(); }

protected:
  // Forgets earlier wake-ups: what they announced is handled next.
  bool DispatchNativeEvents() override;
  void WaitForEvents(Integer ATimeoutMs) override;
  void WakeUp() override;

private:
  std::mutex FWaitLock;
  std::condition_variable FWaitSignal;
  bool FWoken = false;
};

// threads.h - a critical section, the worker thread base TThread and the main thread's queue of work
// handed over by other threads (Synchronize, Queue).
// Linux cannot stop a thread at an arbitrary point, so suspending is cooperative: Suspend() asks the
// worker to park at its next safe point (CheckPause) and waits until it is parked there.
// The main thread runs handed-over work in CheckSynchronize, which the event loop (platform/event_loop.h)
// calls whenever it processes pending messages; the loop installs the wake-up hook below.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "rtl/exceptions.h"
#include "rtl/types.h"

// Re-entrant, like the operating system's critical sections: the owning thread may enter again.
class TCriticalSection
{
public:
  void Enter() { FLock.lock(); }
  void Leave() { FLock.unlock(); }
  bool TryEnter() { return FLock.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

private:
  std::recursive_mutex FLock;
};

// Holds a critical section for a scope.
class TCriticalSectionLock
{
public:
  explicit TCriticalSectionLock(TCriticalSection& ASection) : FSection(ASection) { FSection.Enter(); }
  ~TCriticalSectionLock() { FSection.Leave(); }
  TCriticalSectionLock(const TCriticalSectionLock&) = delete;
  TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
  TCriticalSection& FSection;
};

class TThread
{
public:
  // The thread does not run until Start() (or Resume()): a C++ base must not run Execute of a half-built object.
  TThread() = default;
  // Terminates (which releases a pending Synchronize), wakes a parked worker, waits for it and drops
  // its queued calls. Execute must therefore watch Terminated().
  // Why a descendant stops the thread in its own destructor (Terminate(); WaitFor()): its members are
  // gone before this runs, and Execute may still be using them.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on a new thread; raises EThread "Thread already started" the second time.
  void Start();
  // Sets Terminated and releases a Synchronize of this thread that the main thread has not taken yet.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits for Execute to end and returns ReturnValue; on the main thread it runs handed-over work while
  // it waits, so a worker that synchronizes before it ends cannot dead-lock it. Raises EThread for a
  // thread waiting for itself or for a FreeOnTerminate thread (which may be gone by then). 0 at once for
  // a thread never started.
  Integer WaitFor();
  bool Finished() const { return FFinished.load(); }

  // Asks the worker to park at its next CheckPause and, unless called by the worker itself (which then
  // parks at once), waits until it is parked, has finished, or is terminated. Counted: as many Resume calls undo it.
  void Suspend();
  // Undoes one Suspend; a thread never started starts.
  void Resume();
  bool Suspended() const;

  // Frees the object on its own thread once Execute has ended (the creator keeps no pointer).
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool AValue) { FFreeOnTerminate = AValue; }
  Integer ReturnValue() const { return FReturnValue.load(); }
  // The message of an exception that ended Execute, empty when none.
  String FatalMessage() const;
  std::thread::id ThreadID() const { return FThreadID; }

  // Runs on the worker thread after Execute ends; work for the main thread goes through Synchronize or Queue.
  std::function<void(TThread* ASender)> OnTerminate;

  // Runs AMethod on the main thread and waits until it ran there; on the main thread it runs at once.
  // An exception of AMethod is raised again in the caller. Returns false without running AMethod when
  // the calling thread is terminated before the main thread takes the call, or when the main thread no
  // longer takes work (its event loop quit): a shutting-down program never leaves a worker hanging here.
  bool Synchronize(std::function<void()> AMethod) { return Synchronize(this, std::move(AMethod)); }
  // AThread: the calling worker, or nullptr for a thread that is not a TThread.
  static bool Synchronize(TThread* AThread, std::function<void()> AMethod);
  // Hands AMethod to the main thread and returns at once; on the main thread it runs at once. The calls
  // a thread queued and the main thread has not run yet are dropped when its object is destroyed.
  void Queue(std::function<void()> AMethod) { Queue(this, std::move(AMethod)); }
  static void Queue(TThread* AThread, std::function<void()> AMethod);
  // Drops the queued calls of AThread that have not run yet.
  static void RemoveQueuedEvents(TThread* AThread);

protected:
  virtual void Execute() = 0;
  // The safe point: blocks while a suspension is requested and the thread is not terminated.
  void CheckPause();
  void SetReturnValue(Integer AValue) { FReturnValue = AValue; }

private:
  void Run();
  void StartLocked();  // FLock held, not started yet

  std::thread FThread;
  std::thread::id FThreadID;
  mutable std::mutex FLock;
  std::condition_variable FSignal;
  Integer FSuspendCount = 0;
  bool FParked = false;
  bool FStarted = false;
  bool FFreeOnTerminate = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<Integer> FReturnValue{0};
  String FFatalMessage;
};

// The thread that started the program (the one that ran static initialisation).
std::thread::id MainThreadID();
bool IsMainThread();

// Runs the calls handed to the main thread by Synchronize and Queue, oldest first; only those queued
// before it started, so a flood from workers cannot keep it running. Does nothing off the main thread.
// An exception of a queued (not synchronized) call propagates; the calls behind it stay queued.
// True when any call ran.
bool CheckSynchronize();
// AWake runs on the handing thread after each new call is queued, under the queue's lock (so it must
// only signal), to wake the main thread; the event loop installs it, an empty function removes it.
void SetWakeMainThread(std::function<void()> AWake);
// Closed, the main thread takes no synchronized calls: the waiting ones are released (Synchronize
// returns false) and later ones return false at once. Open by default; the event loop closes it
// when it quits.
void SetSynchronizeOpen(bool AOpen);
bool SynchronizeOpen();

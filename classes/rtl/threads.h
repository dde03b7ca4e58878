// threads.h - a critical section and the worker thread base TThread.
// Linux cannot stop a thread at an arbitrary point, so suspending is cooperative: Suspend() asks the
// worker to park at its next safe point (CheckPause) and waits until it is parked there.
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
  // Terminates, wakes a parked worker and waits for it. Execute must therefore watch Terminated().
  // Why a descendant stops the thread in its own destructor (Terminate(); WaitFor()): its members are
  // gone before this runs, and Execute may still be using them.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on a new thread; raises EThread "Thread already started" the second time.
  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits for Execute to end and returns ReturnValue. Raises EThread for a thread waiting for itself
  // or for a FreeOnTerminate thread (which may be gone by then). 0 at once for a thread never started.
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

  // Runs on the worker thread after Execute ends; work for the main thread goes through the event loop.
  std::function<void(TThread* ASender)> OnTerminate;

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

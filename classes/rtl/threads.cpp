#include "rtl/threads.h"

#include <deque>
#include <memory>

namespace {

// One call handed to the main thread.
struct TSyncCall
{
  std::function<void()> Method;
  TThread* Thread = nullptr;          // not owned; nullptr for a thread that is not a TThread
  bool Synchronous = false;
  bool Done = false;                  // a synchronized call that ran
  bool Cancelled = false;             // a synchronized call released without running
  std::exception_ptr Error;
};

struct TSyncQueue
{
  std::mutex Lock;
  // Signalled when a synchronized call is done or cancelled, a call is queued or a thread finished.
  std::condition_variable Signal;
  std::deque<std::shared_ptr<TSyncCall>> Calls;
  std::function<void()> Wake;
  bool Open = true;
};

// Why never destroyed: detached workers may still hand over work while the program exits.
TSyncQueue& ThreadsSyncQueue()
{
  static TSyncQueue* Queue = new TSyncQueue;
  return *Queue;
}

const std::thread::id ThreadsMainThreadID = std::this_thread::get_id();

// Takes the calls matching AMatch out of the queue: synchronized ones are released, queued ones dropped.
// Queue lock held.
template <class TMatch> void ThreadsCancelCalls(TSyncQueue& AQueue, TMatch AMatch)
{
  bool Released = false;
  for (auto It = AQueue.Calls.begin(); It != AQueue.Calls.end();) {
    if (AMatch(**It)) {
      (*It)->Cancelled = true;
      Released = Released || (*It)->Synchronous;
      It = AQueue.Calls.erase(It);
    } else
      ++It;
  }
  if (Released)
    AQueue.Signal.notify_all();
}

// Queues ACall and wakes the main thread. Queue lock held.
void ThreadsPushCall(TSyncQueue& AQueue, std::shared_ptr<TSyncCall> ACall)
{
  AQueue.Calls.push_back(std::move(ACall));
  if (AQueue.Wake)
    AQueue.Wake();
  AQueue.Signal.notify_all();
}

}  // namespace

std::thread::id MainThreadID()
{
  return ThreadsMainThreadID;
}

bool IsMainThread()
{
  return std::this_thread::get_id() == ThreadsMainThreadID;
}

bool CheckSynchronize()
{
  if (!IsMainThread())
    return false;
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::unique_lock<std::mutex> Guard(Queue.Lock);
  size_t Left = Queue.Calls.size();
  bool Any = false;
  while (Left > 0 && !Queue.Calls.empty()) {
    --Left;
    std::shared_ptr<TSyncCall> Call = std::move(Queue.Calls.front());
    Queue.Calls.pop_front();
    Guard.unlock();
    Any = true;
    if (Call->Synchronous) {
      try {
        Call->Method();
      } catch (...) {
        Call->Error = std::current_exception();
      }
      Guard.lock();
      Call->Done = true;
      Queue.Signal.notify_all();
    } else {
      Call->Method();
      Guard.lock();
    }
  }
  return Any;
}

void SetWakeMainThread(std::function<void()> AWake)
{
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  Queue.Wake = std::move(AWake);
}

void SetSynchronizeOpen(bool AOpen)
{
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  Queue.Open = AOpen;
  if (!AOpen)
    ThreadsCancelCalls(Queue, [](const TSyncCall& C) { return C.Synchronous; });
}

bool SynchronizeOpen()
{
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  return Queue.Open;
}

bool TThread::Synchronize(TThread* AThread, std::function<void()> AMethod)
{
  if (IsMainThread()) {
    AMethod();
    return true;
  }
  auto Call = std::make_shared<TSyncCall>();
  Call->Method = std::move(AMethod);
  Call->Thread = AThread;
  Call->Synchronous = true;
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::unique_lock<std::mutex> Guard(Queue.Lock);
  // Why under the queue lock: Terminate cancels under it too, so a call is either refused here or
  // found there.
  if (!Queue.Open || (AThread && AThread->Terminated()))
    return false;
  ThreadsPushCall(Queue, Call);
  Queue.Signal.wait(Guard, [&] { return Call->Done || Call->Cancelled; });
  Guard.unlock();
  if (Call->Cancelled)
    return false;
  if (Call->Error)
    std::rethrow_exception(Call->Error);
  return true;
}

void TThread::Queue(TThread* AThread, std::function<void()> AMethod)
{
  if (IsMainThread()) {
    AMethod();
    return;
  }
  auto Call = std::make_shared<TSyncCall>();
  Call->Method = std::move(AMethod);
  Call->Thread = AThread;
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  ThreadsPushCall(Queue, std::move(Call));
}

void TThread::RemoveQueuedEvents(TThread* AThread)
{
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  ThreadsCancelCalls(Queue, [AThread](const TSyncCall& C) { return C.Thread == AThread; });
}

TThread::~TThread()
{
  if (FThread.joinable()) {
    if (std::this_thread::get_id() == FThreadID)
      FThread.detach();
    else {
      Terminate();
      FThread.join();
    }
  }
  RemoveQueuedEvents(this);
}

void TThread::Start()
{
  std::lock_guard<std::mutex> Guard(FLock);
  if (FStarted)
    throw EThread("Thread already started");
  StartLocked();
}

void TThread::StartLocked()
{
  FStarted = true;
  FThread = std::thread([this] { Run(); });
  FThreadID = FThread.get_id();
}

void TThread::Run()
{
  {
    // Why: Start() sets FThreadID under the lock; reading it here waits for that.
    std::lock_guard<std::mutex> Guard(FLock);
    FThreadID = std::this_thread::get_id();
  }
  try {
    Execute();
  } catch (const std::exception& E) {
    std::lock_guard<std::mutex> Guard(FLock);
    FFatalMessage = E.what();
  } catch (...) {
    std::lock_guard<std::mutex> Guard(FLock);
    FFatalMessage = "Unknown exception in thread";
  }
  if (OnTerminate) {
    try {
      OnTerminate(this);
    } catch (...) {
    }
  }
  const bool FreeSelf = FFreeOnTerminate;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FFinished = true;
  }
  FSignal.notify_all();
  {
    // Wakes a main thread that waits for us while it runs handed-over work.
    TSyncQueue& Queue = ThreadsSyncQueue();
    std::lock_guard<std::mutex> Guard(Queue.Lock);
    Queue.Signal.notify_all();
  }
  if (FreeSelf)
    delete this;
}

void TThread::Terminate()
{
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FTerminated = true;
  }
  FSignal.notify_all();
  TSyncQueue& Queue = ThreadsSyncQueue();
  std::lock_guard<std::mutex> Guard(Queue.Lock);
  ThreadsCancelCalls(Queue, [this](const TSyncCall& C) { return C.Synchronous && C.Thread == this; });
}

Integer TThread::WaitFor()
{
  if (FFreeOnTerminate)
    throw EThread("Cannot wait for a thread that frees itself on termination");
  std::unique_lock<std::mutex> Guard(FLock);
  if (!FStarted)
    return FReturnValue;
  if (std::this_thread::get_id() == FThreadID)
    throw EThread("A thread cannot wait for itself");
  if (!IsMainThread()) {
    FSignal.wait(Guard, [this] { return FFinished.load(); });
    return FReturnValue;
  }
  Guard.unlock();
  TSyncQueue& Queue = ThreadsSyncQueue();
  while (!FFinished) {
    CheckSynchronize();
    std::unique_lock<std::mutex> QueueGuard(Queue.Lock);
    Queue.Signal.wait(QueueGuard, [&] { return FFinished.load() || !Queue.Calls.empty(); });
  }
  return FReturnValue;
}

void TThread::Suspend()
{
  std::unique_lock<std::mutex> Guard(FLock);
  ++FSuspendCount;
  if (!FStarted)
    return;
  if (std::this_thread::get_id() == FThreadID) {
    Guard.unlock();
    CheckPause();
    return;
  }
  FSignal.wait(Guard, [this] { return FParked || FFinished.load() || FTerminated.load() || FSuspendCount == 0; });
}

void TThread::Resume()
{
  {
    // Why: deciding and starting under one lock, so that two threads resuming at once start it once.
    std::lock_guard<std::mutex> Guard(FLock);
    if (FSuspendCount > 0)
      --FSuspendCount;
    if (!FStarted && FSuspendCount == 0)
      StartLocked();
  }
  FSignal.notify_all();
}

bool TThread::Suspended() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FSuspendCount > 0 || !FStarted;
}

String TThread::FatalMessage() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FFatalMessage;
}

void TThread::CheckPause()
{
  std::unique_lock<std::mutex> Guard(FLock);
  if (FSuspendCount == 0 || FTerminated)
    return;
  FParked = true;
  FSignal.notify_all();
  FSignal.wait(Guard, [this] { return FSuspendCount == 0 || FTerminated.load(); });
  FParked = false;
}

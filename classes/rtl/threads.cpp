#include "rtl/threads.h"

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
  FSignal.wait(Guard, [this] { return FFinished.load(); });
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

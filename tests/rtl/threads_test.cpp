/*
 * Tests the thread class, the critical section and the calls that workers hand to the main thread.
 * TCounter and TWorker supply the threads: the first counts steps it can be parked between, the
 * second runs a function given by the test. The test body plays the main thread, so handed-over
 * calls run only while it is in CheckSynchronize or WaitFor. State shared between threads is
 * atomic or is read only after a join, a wait or an atomic store has put the accesses in order.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "rtl/threads.h"

namespace {

// Counts steps, stopping at the safe point before each one.
class TCounter : public TThread
{
public:
  // Stopping has to happen here and not just in the base class, because Execute uses Steps, which
  // is gone once this destructor ends. A thread that frees itself cannot wait for its own end.
  ~TCounter() override
  {
    Terminate();
    if (!FreeOnTerminate())
      WaitFor();
  }
  std::atomic<int> Steps{0};

protected:
  void Execute() override
  {
    while (!Terminated()) {
      CheckPause();
      ++Steps;
      std::this_thread::yield();
    }
    SetReturnValue(7);
  }
};

bool WaitUntil(const std::function<bool()>& ACondition)
{
  // Gives up after 10000 sleeps of a millisecond, at least ten seconds, and then asks once more,
  // so a hang becomes a failed test.
  for (int I = 0; I < 10000 && !ACondition(); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ACondition();
}

}  // namespace

TEST(TThread, ParksAtItsSafePointWhileSuspendedAndGoesOnWhenResumed)
{
  TCounter T;
  EXPECT_TRUE(T.Suspended());   // not started yet
  T.Start();
  EXPECT_THROW(T.Start(), EThread);
  ASSERT_TRUE(WaitUntil([&] { return T.Steps > 10; }));
  T.Suspend();
  T.Suspend();
  EXPECT_TRUE(T.Suspended());
  // This reading holds only if Suspend returns after the worker has reached CheckPause. A step
  // still under way would break the comparison below.
  const int Parked = T.Steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(T.Steps, Parked);   // parked, not merely asked
  T.Resume();
  EXPECT_TRUE(T.Suspended());   // counted: one Suspend is still in force
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(T.Steps, Parked);
  T.Resume();
  ASSERT_TRUE(WaitUntil([&] { return T.Steps > Parked + 10; }));
  T.Suspend();
  T.Terminate();   // a parked worker is woken to finish
  EXPECT_EQ(T.WaitFor(), 7);
  EXPECT_TRUE(T.Finished());
}

TEST(TThread, ResumeStartsAThreadNeverStartedAndTheDestructorStopsIt)
{
  std::atomic<bool> Ended{false};
  {
    TCounter T;
    // Ended lives outside the block and is read right after it, which works because the destructor
    // of T waits for the thread to end.
    T.OnTerminate = [&](TThread*) { Ended = true; };
    T.Resume();
    ASSERT_TRUE(WaitUntil([&] { return T.Steps > 0; }));
  }
  EXPECT_TRUE(Ended);
}

TEST(TThread, StartsOnceWhenTwoThreadsResumeItAtTheSameTime)
{
  // Go releases both threads together, and 200 rounds raise the chance that they meet inside
  // Resume. One has to start the thread and the other must find it started, with no EThread from
  // either.
  for (int Round = 0; Round < 200; ++Round) {
    TCounter T;
    std::atomic<int> Failures{0};
    std::atomic<bool> Go{false};
    auto ResumeIt = [&] {
      while (!Go)
        std::this_thread::yield();
      try {
        T.Resume();
      } catch (const EThread&) {
        ++Failures;
      }
    };
    std::thread A(ResumeIt), B(ResumeIt);
    Go = true;
    A.join();
    B.join();
    ASSERT_EQ(Failures, 0) << "round " << Round;
    EXPECT_FALSE(T.Suspended());
  }
}

TEST(TThread, KeepsTheMessageOfAnExceptionThatEndedExecute)
{
  struct TFailing : TThread
  {
    void Execute() override { throw EInOutError("disk gone"); }
  } T;
  T.Start();
  // Waiting comes first, since the message is stored on the thread's own way out.
  T.WaitFor();
  EXPECT_EQ(T.FatalMessage(), "disk gone");
}

TEST(TThread, FreesItselfWhenAsked)
{
  // Static because a local class cannot use the automatic variables of its function.
  static std::atomic<bool> Freed{false};
  struct TSelfFreeing : TThread
  {
    ~TSelfFreeing() override { Freed = true; }
    void Execute() override {}
  };
  auto* T = new TSelfFreeing;
  T->SetFreeOnTerminate(true);
  // Asked before Start, while the object surely still exists. After Start the pointer must not be
  // used again, as the thread may have deleted it.
  EXPECT_THROW(T->WaitFor(), EThread);
  T->Start();
  EXPECT_TRUE(WaitUntil([] { return Freed.load(); }));
}

TEST(TCriticalSection, IsReEntrantAndExcludesOtherThreads)
{
  TCriticalSection CS;
  CS.Enter();
  EXPECT_TRUE(CS.TryEnter());   // the owner may enter again
  // Starts as true so that false proves the other thread ran and was refused.
  bool OtherGot = true;
  std::thread Other([&] { OtherGot = CS.TryEnter(); });
  Other.join();
  EXPECT_FALSE(OtherGot);
  // Two entries need two leaves before another thread can get in.
  CS.Leave();
  CS.Leave();
  std::thread After([&] {
    TCriticalSectionLock Lock(CS);
    OtherGot = true;
  });
  After.join();
  EXPECT_TRUE(OtherGot);
}

namespace {

// Runs ABody on its thread. Always started; the destructor waits without running handed-over work.
class TWorker : public TThread
{
public:
  // Start comes after FBody is set, because Execute may call it at once.
  explicit TWorker(std::function<void(TWorker&)> ABody) : FBody(std::move(ABody)) { Start(); }
  // Polls Finished and does not call WaitFor, which on the main thread would run the calls still
  // pending.
  ~TWorker() override
  {
    Terminate();
    while (!Finished())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

protected:
  void Execute() override { FBody(*this); }

private:
  std::function<void(TWorker&)> FBody;
};

// Notes when a call is handed to the main thread, for the length of a test.
class TWakeWatch
{
public:
  TWakeWatch() { SetWakeMainThread([this] { ++Wakes; }); }
  // The hook is global and holds a pointer to this object, so it has to be cleared before the
  // object goes.
  ~TWakeWatch() { SetWakeMainThread({}); }
  std::atomic<int> Wakes{0};
};

}  // namespace

TEST(TThreadSynchronize, RunsOnTheMainThreadAndRaisesItsExceptionAgainInTheWorker)
{
  TWakeWatch Watch;
  std::thread::id RanOn;
  String Caught;
  std::atomic<int> Result{-1};
  TWorker W([&](TWorker& T) {
    const bool Ran = T.Synchronize([&] { RanOn = std::this_thread::get_id(); });
    try {
      T.Synchronize([] { throw EInOutError("main thread says no"); });
    } catch (const EInOutError& E) {
      Caught = E.Message();
    }
    // Stored last: once the main thread sees it change, RanOn and Caught are complete.
    Result = Ran ? 1 : 0;
  });
  ASSERT_TRUE(WaitUntil([&] {
    // The worker is blocked inside Synchronize until the main thread runs its call, so the wait
    // itself has to keep serving calls.
    CheckSynchronize();
    return Result != -1;
  }));
  EXPECT_EQ(Result, 1);
  EXPECT_EQ(RanOn, std::this_thread::get_id());
  EXPECT_EQ(Caught, "main thread says no");
  EXPECT_GE(Watch.Wakes, 2);
  bool RanAtOnce = false;
  EXPECT_TRUE(TThread::Synchronize(nullptr, [&] { RanAtOnce = true; }));   // on the main thread itself
  EXPECT_TRUE(RanAtOnce);
}

TEST(TThreadSynchronize, WaitForOnTheMainThreadRunsTheCallsOfAWorkerThatSynchronizesBeforeItEnds)
{
  int Value = 0;
  TWorker W([&](TWorker& T) {
    for (int I = 0; I < 3; ++I)
      T.Synchronize([&] { ++Value; });
  });
  // If WaitFor only waited, the two threads would wait for each other for good.
  W.WaitFor();
  EXPECT_EQ(Value, 3);
}

TEST(TThreadSynchronize, APendingCallIsReleasedUnrunWhenItsThreadIsTerminatedOrTheMainThreadCloses)
{
  for (const bool ByTerminate : {true, false}) {
    SCOPED_TRACE(ByTerminate ? "terminated" : "closed");
    TWakeWatch Watch;
    std::atomic<int> First{-1}, Later{-1};
    bool Ran = false;
    TWorker W([&](TWorker& T) {
      First = T.Synchronize([&] { Ran = true; });
      Later = T.Synchronize([&] { Ran = true; });   // refused at once
    });
    // The call has to be pending before it is withdrawn, or First would only test an immediate
    // refusal.
    ASSERT_TRUE(WaitUntil([&] { return Watch.Wakes > 0; }));
    if (ByTerminate)
      W.Terminate();
    else
      SetSynchronizeOpen(false);
    ASSERT_TRUE(WaitUntil([&] { return Later != -1; }));
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Later, 0);
    CheckSynchronize();
    EXPECT_FALSE(Ran);
    // The switch is global, so it is opened again for the next round and for later tests.
    SetSynchronizeOpen(true);
  }
}

TEST(TThreadQueue, RunsInOrderAndDropsTheCallsOfADestroyedThread)
{
  std::vector<int> Order;
  for (const bool Destroyed : {false, true}) {
    std::atomic<bool> Done{false};
    auto W = std::make_unique<TWorker>([&](TWorker& T) {
      T.Queue([&] { Order.push_back(1); });
      T.Queue([&] { Order.push_back(2); });
      TThread::Queue(nullptr, [&] { Order.push_back(3); });   // belongs to no thread object
      Done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return Done.load(); }));
    if (Destroyed)
      W.reset();
    CheckSynchronize();
  }
  // The first round runs 1, 2 and 3. In the second the worker is gone before CheckSynchronize,
  // which drops its two calls and leaves the 3 that belongs to no thread.
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3, 3}));
}

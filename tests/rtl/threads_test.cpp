#include <gtest/gtest.h>

#include <chrono>

#include "rtl/threads.h"

namespace {

// Counts steps, stopping at the safe point before each one.
class TCounter : public TThread
{
public:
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
    T.OnTerminate = [&](TThread*) { Ended = true; };
    T.Resume();
    ASSERT_TRUE(WaitUntil([&] { return T.Steps > 0; }));
  }
  EXPECT_TRUE(Ended);
}

TEST(TThread, StartsOnceWhenTwoThreadsResumeItAtTheSameTime)
{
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
  T.WaitFor();
  EXPECT_EQ(T.FatalMessage(), "disk gone");
}

TEST(TThread, FreesItselfWhenAsked)
{
  static std::atomic<bool> Freed{false};
  struct TSelfFreeing : TThread
  {
    ~TSelfFreeing() override { Freed = true; }
    void Execute() override {}
  };
  auto* T = new TSelfFreeing;
  T->SetFreeOnTerminate(true);
  EXPECT_THROW(T->WaitFor(), EThread);
  T->Start();
  EXPECT_TRUE(WaitUntil([] { return Freed.load(); }));
}

TEST(TCriticalSection, IsReEntrantAndExcludesOtherThreads)
{
  TCriticalSection CS;
  CS.Enter();
  EXPECT_TRUE(CS.TryEnter());   // the owner may enter again
  bool OtherGot = true;
  std::thread Other([&] { OtherGot = CS.TryEnter(); });
  Other.join();
  EXPECT_FALSE(OtherGot);
  CS.Leave();
  CS.Leave();
  std::thread After([&] {
    TCriticalSectionLock Lock(CS);
    OtherGot = true;
  });
  After.join();
  EXPECT_TRUE(OtherGot);
}

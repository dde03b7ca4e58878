/*
 * Checks the event loop by turning it by hand. Posted messages and timers reach a target's
 * handler, while hooks and the idle handler run around them. ProcessMessages makes one pass and
 * says whether it handled anything, HandleMessage may go on to idle and sleep, and Run goes on
 * until Quit. Each test owns its loop as a local, which must be gone before another is made,
 * because a second one at the same time is refused.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "rtl/threads.h"

namespace {

// Turns the loop until ACondition holds or about ten seconds pass.
bool TurnUntil(TEventLoop& ALoop, const std::function<bool()>& ACondition)
{
  // The time is looked at only between turns, so the caller needs something, such as a running
  // timer, that keeps waking the loop.
  const Int64 Until = GetTickCount64() + 10000;
  while (!ACondition() && GetTickCount64() < Until)
    ALoop.HandleMessage();
  return ACondition();
}

}  // namespace

TEST(TEventLoop, DeliversPostedMessagesInOrderAndHoldsThosePostedMeanwhileForTheNextTurn)
{
  TManualEventLoop Loop;
  EXPECT_EQ(TEventLoop::Main(), &Loop);
  std::vector<Int64> Seen;
  TMessageTarget Target = 0;
  // Target is captured by reference because it is assigned only after the lambda exists; by
  // delivery it holds the real value.
  Target = Loop.AllocateTarget([&](TMessage& M) {
    Seen.push_back(M.WParam);
    EXPECT_EQ(M.Msg, WM_USER + 1);
    EXPECT_EQ(M.Target, Target);
    EXPECT_LE(M.Time, GetTickCount());
    // Message 3 waits for the next pass, so a handler that keeps posting cannot hold one pass open
    // for ever.
    if (M.WParam == 2)
      Loop.PostMessage(Target, WM_USER + 1, 3);   // a handler posting itself a message
  });
  EXPECT_TRUE(Loop.PostMessage(Target, WM_USER + 1, 1));
  EXPECT_TRUE(Loop.PostMessage(Target, WM_USER + 1, 2));
  EXPECT_TRUE(Loop.ProcessMessages());
  EXPECT_EQ(Seen, (std::vector<Int64>{1, 2}));
  EXPECT_TRUE(Loop.ProcessMessages());
  EXPECT_EQ(Seen, (std::vector<Int64>{1, 2, 3}));
  EXPECT_FALSE(Loop.ProcessMessages());

  Loop.PostMessage(Target, WM_USER + 1, 4);
  Loop.ReleaseTarget(Target);   // drops what is pending
  EXPECT_FALSE(Loop.ProcessMessages());
  EXPECT_FALSE(Loop.PostMessage(Target, WM_USER + 1, 5));
  EXPECT_EQ(Seen.size(), 3u);
}

TEST(TEventLoop, ATargetMayReleaseItselfInItsHandler)
{
  TManualEventLoop Loop;
  int Calls = 0;
  TMessageTarget Target = 0;
  Target = Loop.AllocateTarget([&](TMessage&) {
    ++Calls;
    Loop.ReleaseTarget(Target);
  });
  // Both are queued before the first is handled; the release inside the handler drops the second,
  // hence one call.
  Loop.PostMessage(Target, WM_USER);
  Loop.PostMessage(Target, WM_USER);
  Loop.ProcessMessages();
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(Loop.TargetExists(Target));
}

TEST(TEventLoop, FiresOneShotAndPeriodicTimersUntilKilled)
{
  TManualEventLoop Loop;
  std::vector<Int64> Fired;
  const TMessageTarget Target = Loop.AllocateTarget([&](TMessage& M) {
    EXPECT_EQ(M.Msg, WM_TIMER);
    Fired.push_back(M.WParam);
  });
  ASSERT_TRUE(Loop.SetTimer(Target, 7, 0, false));
  Loop.ProcessMessages();
  EXPECT_EQ(Fired, (std::vector<Int64>{7}));   // 0 ms: due at the next turn
  EXPECT_FALSE(Loop.TimerRunning(Target, 7));   // one-shot

  ASSERT_TRUE(Loop.SetTimer(Target, 8, 2, true));
  // Timer 7 has fired once already, so four entries mean three periods of timer 8.
  ASSERT_TRUE(TurnUntil(Loop, [&] { return Fired.size() >= 4; }));
  EXPECT_TRUE(Loop.TimerRunning(Target, 8));
  EXPECT_TRUE(Loop.KillTimer(Target, 8));
  EXPECT_FALSE(Loop.KillTimer(Target, 8));
  const size_t Count = Fired.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Loop.ProcessMessages();
  EXPECT_EQ(Fired.size(), Count);
  EXPECT_FALSE(Loop.SetTimer(12345, 1, 1));   // no such target
}

TEST(TEventLoop, IdlesOnlyWhenNothingIsPendingAndSleepsOnceIdleIsDone)
{
  TManualEventLoop Loop;
  int Idles = 0;
  bool More = true;
  Loop.OnIdle = [&](bool& ADone) {
    ++Idles;
    ADone = !More;
  };
  const TMessageTarget Target = Loop.AllocateTarget([](TMessage&) {});
  Loop.PostMessage(Target, WM_USER);
  Loop.HandleMessage();   // a message was pending: no idle
  EXPECT_EQ(Idles, 0);
  Loop.HandleMessage();
  Loop.HandleMessage();   // not done: called again without waiting
  EXPECT_EQ(Idles, 2);

  // Done: the turn sleeps until a message from another thread wakes it.
  More = false;
  std::atomic<bool> Posted{false};
  std::thread Poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Set before the post, so a sleep that the post ends finds it true.
    Posted = true;
    Loop.PostMessage(Target, WM_USER);
  });
  Loop.HandleMessage();
  EXPECT_EQ(Idles, 3);
  EXPECT_TRUE(Posted);
  Poster.join();
  // The message only ended the sleep; it is still queued and is handled here.
  EXPECT_TRUE(Loop.ProcessMessages());
}

TEST(TEventLoop, CountsThePollingHooksWorkAsHandledSoTheTurnDoesNotSleep)
{
  TManualEventLoop Loop;
  int Work = 0;
  Loop.AddProcessHook([] {});
  // Claims work once for each unit in Work; the first comparison keeps the count from going below
  // 0.
  Loop.AddPollingHook([&] { return Work > 0 && Work-- > 0; });
  EXPECT_FALSE(Loop.ProcessMessages());
  Work = 1;
  EXPECT_TRUE(Loop.ProcessMessages());
  EXPECT_FALSE(Loop.ProcessMessages());
}

TEST(TEventLoop, RunsProcessHooksAfterEveryProcessingAndReportsWhatHandlersLetEscape)
{
  TManualEventLoop Loop;
  std::vector<String> Reports;
  Loop.OnException = [&](const void* ASender, const std::exception& E) {
    EXPECT_EQ(ASender, &Loop);
    Reports.push_back(E.what());
  };
  int HookRuns = 0;
  const Cardinal Hook = Loop.AddProcessHook([&] { ++HookRuns; });
  Loop.AddProcessHook([] { throw EInOutError("hook failed"); });
  const TMessageTarget Target = Loop.AllocateTarget([](TMessage& M) {
    if (M.WParam == 1)
      throw EConvertError("bad message");
  });
  Loop.PostMessage(Target, WM_USER, 1);
  Loop.PostMessage(Target, WM_USER, 2);
  Loop.ProcessMessages();
  Loop.ProcessMessages();
  EXPECT_EQ(HookRuns, 2);   // also when nothing was pending
  // The first pass reports the message and then the hook, the second only the hook: a throw stops
  // neither the pass nor the loop.
  EXPECT_EQ(Reports, (std::vector<String>{"bad message", "hook failed", "hook failed"}));
  Loop.RemoveProcessHook(Hook);
  Loop.ProcessMessages();
  EXPECT_EQ(HookRuns, 2);
}

TEST(TEventLoop, OneLoopAtATimeAndMessageNumbersByName)
{
  {
    TManualEventLoop Loop;
    EXPECT_THROW(TManualEventLoop(), EEventLoop);
  }
  EXPECT_EQ(TEventLoop::Main(), nullptr);
  TManualEventLoop Again;
  // Names match without regard to case, and the numbers start at 0xC000.
  const Cardinal Tick = RegisterWindowMessage("TickTestLoop");
  EXPECT_GE(Tick, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("TICKTESTLOOP"), Tick);
  EXPECT_NE(RegisterWindowMessage("OtherTestLoop"), Tick);
}

TEST(TEventLoop, RunsWorkHandedOverByAWorkerAndQuitReleasesAWorkerStillWaiting)
{
  TManualEventLoop Loop;
  std::thread::id RanOn;
  // -1 means the call has not returned; Synchronize gives 1 for work that ran and 0 for work that
  // was not taken.
  std::atomic<int> First{-1}, AfterQuit{-1};
  std::thread Worker([&] {
    First = TThread::Synchronize(nullptr, [&] {
      RanOn = std::this_thread::get_id();
      Loop.Quit();   // the next call can no longer be taken
    });
    // This must return rather than wait, or the join below would never end.
    AfterQuit = TThread::Synchronize(nullptr, [] {});
  });
  Loop.Run();   // woken by the handed-over call, ended by Quit
  Worker.join();
  EXPECT_EQ(First, 1);
  EXPECT_EQ(RanOn, std::this_thread::get_id());
  EXPECT_EQ(AfterQuit, 0);
  EXPECT_TRUE(Loop.Terminated());
}

TEST(TEventLoop, QuitFromAnotherThreadEndsRun)
{
  TManualEventLoop Loop;
  std::thread Quitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Loop.Quit();
  });
  // No message is posted here, so Quit itself has to wake the loop.
  Loop.Run();
  Quitter.join();
  EXPECT_TRUE(Loop.Terminated());
}

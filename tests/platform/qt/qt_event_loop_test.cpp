/*
 * Runs TQtEventLoop on a real Qt application and checks that one loop serves Qt's events, its own
 * posted messages and timers, idle calls, and work that other threads hand to the main thread. The
 * application is created once and shared, while each test has a loop of its own. Where a fault
 * could keep Run going forever, a Qt timer of ten seconds ends it.
 */
#include "platform/qt/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <thread>

#include "platform/clock.h"
#include "rtl/threads.h"

namespace {

// The application object every test shares; Qt allows one per process.
void QtTestApplication()
{
  // QGuiApplication keeps a reference to the argument count and the pointer to the arguments, so
  // these must live as long as it does. It is never deleted.
  static int Argc = 1;
  static char Name[] = "platform_qt_tests";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication* App = new QGuiApplication(Argc, Argv);
  (void)App;
}


// A widget stand-in: counts the events Qt delivers to it.
class TEventCounter : public QObject
{
public:
  int Count = 0;
  bool event(QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::User) {
      ++Count;
      return true;
    }
    return QObject::event(AEvent);
  }
};

class TQtEventLoopTest : public ::testing::Test
{
protected:
  void SetUp() override { QtTestApplication(); }

  // Ends Run after AMs milliseconds through Qt's own timer, whatever the loop does; the timer goes
  // with the test.
  void QuitAfter(TEventLoop& ALoop, int AMs)
  {
    // The lambda holds the loop by reference. FTimers is the context object, so destroying the
    // fixture cancels a call still pending, and it cannot reach a loop that is gone.
    QTimer::singleShot(AMs, &FTimers, [&ALoop] { ALoop.Quit(); });
  }

private:
  QObject FTimers;
};

}  // namespace

TEST_F(TQtEventLoopTest, ProcessMessagesDeliversQtEventsAndTheLoopsOwnMessages)
{
  TQtEventLoop Loop;
  TEventCounter Widget;
  QCoreApplication::postEvent(&Widget, new QEvent(QEvent::User));
  std::vector<Int64> Seen;
  const TMessageTarget Target = Loop.AllocateTarget([&](TMessage& M) { Seen.push_back(M.WParam); });
  Loop.PostMessage(Target, WM_USER, 1);
  Loop.PostMessage(Target, WM_USER, 2);
  Loop.ProcessMessages();
  EXPECT_EQ(Widget.Count, 1);
  EXPECT_EQ(Seen, (std::vector<Int64>{1, 2}));
}

TEST_F(TQtEventLoopTest, RunDeliversTimersOfZeroAndOneMillisecondAndWorkFromAWorker)
{
  TQtEventLoop Loop;
  std::vector<Int64> Fired;
  const TMessageTarget Target = Loop.AllocateTarget([&](TMessage& M) {
    // The firing is recorded before the checks below. With {1, 2} recorded, the repeating timer 3
    // starts, and its third firing brings the list to five entries and kills it.
    if (M.Msg == WM_TIMER)
      Fired.push_back(M.WParam);
    if (Fired.size() == 2 && M.Msg == WM_TIMER)
      Loop.SetTimer(M.Target, 3, 1, true);
    if (M.Msg == WM_TIMER && M.WParam == 3 && std::count(Fired.begin(), Fired.end(), 3) == 3)
      Loop.KillTimer(M.Target, 3);
  });
  Loop.SetTimer(Target, 1, 0, false);
  Loop.SetTimer(Target, 2, 1, false);
  std::atomic<int> Synchronized{-1};
  bool RanOnMain = false;
  std::thread Worker([&] {
    // Blocks the worker until the main thread has run the lambda, so Run has to be going and the
    // join must come after it.
    Synchronized = TThread::Synchronize(nullptr, [&] { RanOnMain = IsMainThread(); });
  });
  Loop.AddProcessHook([&] {
    // Both parts have to be finished before the loop ends, whichever comes last.
    if (Fired.size() == 5 && Synchronized != -1)
      Loop.Quit();
  });
  QuitAfter(Loop, 10000);
  Loop.Run();
  Worker.join();
  EXPECT_EQ(Fired, (std::vector<Int64>{1, 2, 3, 3, 3}));
  EXPECT_EQ(Synchronized, 1);
  EXPECT_TRUE(RanOnMain);
}

TEST_F(TQtEventLoopTest, IdleRunsWhenQtHasNothingToDoAndStopsOnceDone)
{
  TQtEventLoop Loop;
  int Busy = 0, Calm = 0;
  bool Calming = false;
  Loop.OnIdle = [&](bool& ADone) {
    // The first 49 calls set ADone to false, which asks for another call at once. The 50th
    // switches to calm and starts the 100 ms timer, and later calls report done, so the loop may
    // wait.
    if (Calming)
      ++Calm;
    else if (++Busy == 50) {
      Calming = true;   // from here on idle says it is done
      QuitAfter(Loop, 100);
      return;
    }
    ADone = Calming;
  };
  QuitAfter(Loop, 10000);
  Loop.Run();
  EXPECT_EQ(Busy, 50);          // called again and again while not done
  EXPECT_LE(Calm, 3);           // and then only after something happened
}

TEST_F(TQtEventLoopTest, QuitFromAnotherThreadEndsRunAndReleasesAWaitingWorker)
{
  TQtEventLoop Loop;
  std::atomic<int> Result{-1};
  std::thread Worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Loop.Quit();
    // Comes after Quit, when the loop may no longer run the handed over call. It must return 0
    // instead of blocking, or the join below would never end.
    Result = TThread::Synchronize(nullptr, [] {});
  });
  Loop.Run();
  Worker.join();
  EXPECT_TRUE(Loop.Terminated());
  EXPECT_EQ(Result, 0);
}

/*
 * Drives a TQVRCadencer with a clock the tests set by hand and checks the time steps it gives to
 * its scene and to the components subscribed to it. A test moves Now, calls Progress or lets the
 * event loop do it, and compares the pairs of delta time and new time that the recording scene and
 * recorders have stored. The first group calls the cadencer directly; the TQVRCadencerLoop group,
 * but for its last test, first creates a manual event loop, because hooking a cadencer to a scene
 * in ASAP mode throws without one. Links are raw pointers cleared from either side, so the order
 * in which cadencer, scene and recorders are declared and destroyed matters.
 */
#include "qvrbase/scene/cadencer.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "qvrbase/scene/scene.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

using TSteps = std::vector<std::pair<Double, Double>>;   // delta time, new time

// A cadencer whose time reference the test sets (seconds).
class TTestCadencer : public TQVRCadencer
{
public:
  // Reset belongs in this body: by then Now is 0 and the ReadClock override is in force, so the
  // cadencer starts counting from 0. During the base constructor a virtual call would not yet
  // reach the override.
  explicit TTestCadencer(TQVRCadencerMode AMode = cmManual) : TQVRCadencer(nullptr)
  {
    SetMode(AMode);
    Reset();
  }
  Double Now = 0;

protected:
  // Gives Now for whatever reference is asked for, so a test may switch to cmRTC and still control
  // the time.
  Double ReadClock(TQVRCadencerTimeReference) const override { return Now; }
};

class TRecordingScene : public TQVRScene
{
public:
  TRecordingScene() : TQVRScene(nullptr) {}
  void Advance(Double ADeltaTime, Double ANewTime) override
  {
    // Stored before the callback runs, so a callback finds the current step already counted in
    // Steps.
    Steps.emplace_back(ADeltaTime, ANewTime);
    if (OnAdvance)
      OnAdvance();
  }
  TSteps Steps;
  std::function<void()> OnAdvance;
};

class TRecorder : public TQVRCadencedComponent
{
public:
  // Without a cadencer the recorder starts unlinked, which lets a test subscribe it later, even in
  // the middle of a step.
  explicit TRecorder(TQVRCadencer* ACadencer = nullptr) : TQVRCadencedComponent(nullptr) { SetCadencer(ACadencer); }
  void Advance(const TQVRProgressTimes& ATimes) override
  {
    Steps.emplace_back(ATimes.DeltaTime, ATimes.NewTime);
    // The callback runs inside the cadencer's walk over its subscribers; tests use it to change
    // the subscriptions or to throw from there.
    if (OnAdvance)
      OnAdvance();
  }
  TSteps Steps;
  std::function<void()> OnAdvance;
};

void ExpectSteps(const TSteps& AActual, const TSteps& AExpected)
{
  // The sizes must match before the loop indexes both lists. A failed ASSERT leaves just this
  // helper, and the calling test goes on.
  ASSERT_EQ(AActual.size(), AExpected.size());
  for (size_t I = 0; I < AActual.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_NEAR(AActual[I].first, AExpected[I].first, 1e-9);
    EXPECT_NEAR(AActual[I].second, AExpected[I].second, 1e-9);
  }
}

// One row of the table: Setup configures a fresh cadencer, Ticks are the clock values, one
// Progress for each, and Steps is what both the scene and the subscriber should have received at
// the end.
struct TClockCase
{
  const char* Name;
  std::function<void(TQVRCadencer&)> Setup;
  std::vector<Double> Ticks;          // the reference time at each progress
  TSteps Steps;
};

// Worked through: with fixed steps of 0.01, the tick at 0.035 makes three steps and leaves 0.005;
// at 0.045 there is 0.015 in hand, enough for one more step, to 0.04. With a maximum of 1, the
// tick at 3 counts as 1, and the half second to 3.5 then leads to 1.5.
const TClockCase ClockCases[] = {
  {"variable steps", [](TQVRCadencer&) {}, {0.1, 0.25}, {{0.1, 0.1}, {0.15, 0.25}}},
  {"fixed steps carry the remainder", [](TQVRCadencer& C) { C.SetFixedDeltaTime(0.01); }, {0.035, 0.045},
   {{0.01, 0.01}, {0.01, 0.02}, {0.01, 0.03}, {0.01, 0.04}}},
  {"short ticks accumulate up to the minimum", [](TQVRCadencer& C) { C.SetMinDeltaTime(0.02); },
   {0.005, 0.010, 0.015, 0.020}, {{0.02, 0.02}}},
  {"a stall beyond the maximum is dropped", [](TQVRCadencer& C) { C.SetMaxDeltaTime(1); }, {3, 3.5},
   {{1, 1}, {0.5, 1.5}}},
  {"FPS advances a fixed time by the multiplier",
   [](TQVRCadencer& C) {
     // A step is 1/50 s times 2 = 0.04 whatever the clock says: the ticks 0.001, 5 and again 5
     // give the same step.
     C.SetFPS(50);
     C.SetTimeMultiplier(2);
   },
   {0.001, 5, 5}, {{0.04, 0.04}, {0.04, 0.08}, {0.04, 0.12}}},
};

}  // namespace

TEST(TQVRCadencer, TurnsElapsedTimeIntoStepsForTheSceneAndTheSubscribers)
{
  for (const TClockCase& Case : ClockCases) {
    SCOPED_TRACE(Case.Name);
    TTestCadencer C;
    TRecordingScene Scene;
    C.SetScene(&Scene);
    TRecorder Subscriber(&C);
    // Settings change while Now is still 0, so no elapsed time has to be converted to the new
    // speed or step.
    Case.Setup(C);
    for (Double Tick : Case.Ticks) {
      C.Now = Tick;
      C.Progress();
    }
    ExpectSteps(Scene.Steps, Case.Steps);
    ExpectSteps(Subscriber.Steps, Case.Steps);
    // A progress counts as a frame even when it makes no step: the minimum case has four frames
    // and one step.
    EXPECT_EQ(C.Frames(), Int64(Case.Ticks.size()));
  }
}

TEST(TQVRCadencer, AProgressOfFixedStepsFiresBeginAndEndOnceAndTheDroppedExcessStaysDropped)
{
  TTestCadencer C;
  C.SetFixedDeltaTime(0.01);
  std::vector<String> Events;
  const auto Log = [&](const char* AName) {
    return [&Events, AName](TQVRCadencer* ASender, Double ADelta, Double ANew) {
      EXPECT_NE(ASender, nullptr);
      // Cutting the six decimals of to_string hides rounding noise and keeps the texts comparable:
      // 0.035 becomes "0.035000" and then "0.035".
      Events.push_back(String(AName) + " " + std::to_string(ADelta).substr(0, 4) + " " + std::to_string(ANew).substr(0, 5));
    };
  };
  C.OnProgressBegin = Log("begin");
  C.OnProgress = Log("step");
  C.OnProgressEnd = Log("end");
  C.Now = 0.035;
  C.Progress();
  // Begin and end carry the time of the whole progress, 0.035, while the steps between them carry
  // their own times up to 0.030.
  EXPECT_EQ(Events, (std::vector<String>{"begin 0.01 0.035", "step 0.01 0.010", "step 0.01 0.020",
                                         "step 0.01 0.030", "end 0.01 0.035"}));
  EXPECT_NEAR(C.GetProgressTimes().DeltaTime, 0.01, 1e-12);
  EXPECT_NEAR(C.GetProgressTimes().NewTime, 0.035, 1e-12);
  Events.clear();
  C.Now = 0.039;   // 0.009 since the last step: not a step yet
  C.Progress();
  EXPECT_TRUE(Events.empty());

  TTestCadencer Stalled;
  Stalled.SetMaxDeltaTime(1);
  Stalled.Now = 3;
  Stalled.Progress();
  EXPECT_NEAR(Stalled.GetCurrentTime(), 1, 1e-9);   // two seconds behind the reference
}

// A paused cadencer still advances the scene with the real time passed, 0.5 and then 0.25, but the
// new time stays at 1. After the pause the subscriber gets 2 - 1.75 = 0.25, which leads to 1.25;
// the 0.75 s spent paused are left out.
TEST(TQVRCadencer, WhilePausedTheSceneStaysAtThePausedTimeAndSubscribersWait)
{
  TTestCadencer C;
  TRecordingScene Scene;
  C.SetScene(&Scene);
  TRecorder Subscriber(&C);
  C.Now = 1;
  C.Progress();
  C.SetPaused(true);
  C.Now = 1.5;
  C.Progress();
  C.Now = 1.75;
  C.Progress();
  ExpectSteps(Scene.Steps, {{1, 1}, {0.5, 1}, {0.25, 1}});
  ExpectSteps(Subscriber.Steps, {{1, 1}});
  C.SetPaused(false);
  C.Now = 2;
  C.Progress();
  ExpectSteps(Subscriber.Steps, {{1, 1}, {0.25, 1.25}});   // on from the paused time
}

TEST(TQVRCadencer, AStepPlanMakesItsStepsAsTheClockGathersTimeAndHandsBackAtItsTimes)
{
  // Steps of 0.1 planned at clock times 50.1, 50.2, 50.3; the clock's own time is near 0.
  TTestCadencer C;
  TRecordingScene Scene;
  C.SetScene(&Scene);
  TRecorder Subscriber(&C);
  std::vector<TQVRPlannedStep> Plan;
  // The three numbers of a planned step are its delta time, the new time its subscribers get, and
  // the new time told to the progress events. The last is 0.001 larger so the test can tell which
  // one was used; the third step has 50.3 and 50.301.
  for (Integer I = 1; I <= 3; ++I)
    Plan.push_back({0.1, 50 + 0.1 * I, 50 + 0.1 * I + 0.001});
  size_t Next = 0;
  std::vector<Double> Begins;
  C.OnProgressBegin = [&](TQVRCadencer*, Double, Double ANew) { Begins.push_back(ANew); };
  // The plan is asked with the time gathered so far: paStep makes the step it filled in, paWait
  // keeps gathering, and paNone leaves the time to the cadencer's own clock.
  C.StepPlan = [&](Double AGathered, TQVRPlannedStep& AStep) {
    if (Next >= Plan.size())
      return paNone;
    // The tolerance matters because two ticks of 0.05 may add up to slightly less than 0.1, and
    // the step would then come a progress late.
    if (Plan[Next].DeltaTime > AGathered + 1e-9)
      return paWait;
    AStep = Plan[Next++];
    return paStep;
  };
  // Ticks of 0.05: a step every second progress; then one of 0.2 makes the last step and waits.
  for (Double Tick : {0.05, 0.1, 0.15, 0.2, 0.4}) {
    C.Now = Tick;
    C.Progress();
  }
  ExpectSteps(Subscriber.Steps, {{0.1, 50.1}, {0.1, 50.2}, {0.1, 50.3}});
  ExpectSteps(Scene.Steps, Subscriber.Steps);
  // Three begins for three steps: a planned step counts as a progress of its own, unlike fixed
  // steps, which share one begin and end.
  ASSERT_EQ(Begins.size(), 3u);
  EXPECT_NEAR(Begins[2], 50.301, 1e-9) << "each step's progress tells the plan's new time";
  // Paused, the subscribers wait; the plan is done, and the clock goes on from the plan's last new
  // time by its own elapsed time, the paused tenth of a second left out.
  C.SetPaused(true);
  C.Now = 0.5;
  C.Progress();
  C.SetPaused(false);
  for (Double Tick : {0.6, 0.85}) {
    C.Now = Tick;
    C.Progress();
  }
  // From 50.301, the tick at 0.6 adds 0.6 - 0.5 = 0.1 and the one at 0.85 adds 0.25. The 0.1 left
  // over at tick 0.4 after the last planned step is not added either, or the first of these times
  // would be 50.501.
  ExpectSteps(Subscriber.Steps, {{0.1, 50.1}, {0.1, 50.2}, {0.1, 50.3}, {0.1, 50.401}, {0.25, 50.651}});
}

TEST(TQVRCadencer, AStepPlanMakesAtMostSixteenStepsAProgressAndDropsTheTimeLeft)
{
  TTestCadencer C;
  TRecorder Subscriber(&C);
  Integer Made = 0;
  C.StepPlan = [&](Double AGathered, TQVRPlannedStep& AStep) {
    // The tolerance also covers the second progress, where 5.1 - 5 in doubles comes out just under
    // 0.1.
    if (AGathered + 1e-9 < 0.1)
      return paWait;
    ++Made;
    AStep = {0.1, 0.1 * Made, 0.1 * Made};
    return paStep;
  };
  C.Now = 5;   // a stall of 50 steps
  C.Progress();
  // Five seconds would allow 50 steps of 0.1; the limit stops at 16 and the other 3.4 s are
  // dropped. That is why 0.1 s more gives one step and not another 16.
  EXPECT_EQ(Subscriber.Steps.size(), 16u);
  C.Now = 5.1;
  C.Progress();
  EXPECT_EQ(Subscriber.Steps.size(), 17u) << "the stall's time is not made up";
}

// The clock stands at 1 when the multiplier becomes 0, and the ten seconds up to 11 are lost. At
// double speed, 11 to 12 adds 2 and gives 3; the disabled span from 12 to 20 adds nothing. Setting
// a multiplier other than 0 enables the cadencer again by itself.
TEST(TQVRCadencer, DisabledTimeAndAZeroMultiplierDoNotMoveTheClock)
{
  TTestCadencer C;
  C.Now = 1;
  C.SetTimeMultiplier(0);
  EXPECT_FALSE(C.Enabled());
  C.SetEnabled(true);   // refused while the multiplier is 0
  EXPECT_FALSE(C.Enabled());
  C.Now = 11;
  C.Progress();
  EXPECT_EQ(C.Frames(), 0);
  C.SetTimeMultiplier(1);
  EXPECT_TRUE(C.Enabled());
  EXPECT_NEAR(C.GetCurrentTime(), 1, 1e-9);

  C.SetTimeMultiplier(2);   // continuous across a change of speed
  EXPECT_NEAR(C.GetCurrentTime(), 1, 1e-9);
  C.Now = 12;
  EXPECT_NEAR(C.GetCurrentTime(), 3, 1e-9);

  C.SetEnabled(false);
  C.Now = 20;
  C.SetEnabled(true);
  EXPECT_NEAR(C.GetCurrentTime(), 3, 1e-9);
  C.Reset();
  EXPECT_NEAR(C.GetCurrentTime(), 0, 1e-9);
}

TEST(TQVRCadencer, ProgressTimeOnlySkipsTimeWithoutTheSceneOrTheSubscribers)
{
  TTestCadencer C;
  TRecordingScene Scene;
  C.SetScene(&Scene);
  TRecorder Subscriber(&C);
  C.SetFixedDeltaTime(0.01);
  // Three steps pass silently and leave 0.005. At 0.045 that makes 0.015, so the scene gets a
  // single step, and its time is 0.04 rather than 0.01.
  C.Now = 0.035;
  C.ProgressTimeOnly();
  EXPECT_TRUE(Scene.Steps.empty());
  EXPECT_TRUE(Subscriber.Steps.empty());
  C.Now = 0.045;
  C.Progress();
  ExpectSteps(Scene.Steps, {{0.01, 0.04}});   // the skipped steps and their carry count
}

TEST(TQVRCadencer, SubscribersChangedDuringAStepAreWalkedSafely)
{
  TTestCadencer C;
  C.SetFixedDeltaTime(0.01);
  TRecorder First(&C), Second(&C), Third(&C), Late;
  // Held by pointer so that Second can destroy it while the cadencer is still walking its
  // subscribers.
  auto Doomed = std::make_unique<TRecorder>(&C);
  First.OnAdvance = [&] {
    if (First.Steps.size() == 1) {
      First.SetCadencer(nullptr);   // leaves during the walk
      Late.SetCadencer(&C);         // joins during the walk
    }
  };
  Second.OnAdvance = [&] {
    if (Second.Steps.size() == 1) {
      Third.SetCadencer(nullptr);   // takes a later one out before its turn
      Doomed.reset();               // and frees another
    }
  };
  EXPECT_EQ(C.SubscriberCount(), 4);
  // Two fixed steps in one progress. In the first, First and Second are called, Third and Doomed
  // are gone before their turn, and Late has joined but waits. In the second, Second and Late are
  // called, which leaves a count of 2.
  C.Now = 0.02;
  ASSERT_NO_THROW(C.Progress());
  EXPECT_EQ(First.Steps.size(), 1u);
  EXPECT_EQ(Second.Steps.size(), 2u);
  EXPECT_TRUE(Third.Steps.empty());
  ExpectSteps(Late.Steps, {{0.01, 0.02}});   // from the next step on
  EXPECT_EQ(C.SubscriberCount(), 2);
  EXPECT_EQ(First.Cadencer(), nullptr);
  EXPECT_EQ(Late.Cadencer(), &C);
}

TEST(TQVRCadencer, ComponentsLoseTheirLinksWhenTheCadencerOrTheSceneGoes)
{
  // Declared outside the block so that it outlives the cadencer; its link can then be checked
  // after the cadencer's destructor has run.
  TRecorder Subscriber;
  TRecordingScene* Scene = new TRecordingScene;
  {
    TTestCadencer C;
    Subscriber.SetCadencer(&C);
    C.SetScene(Scene);
    C.Unsubscribe(&Subscriber);
    EXPECT_EQ(Subscriber.Cadencer(), nullptr);   // unsubscribing drops the component's link
    Subscriber.SetCadencer(&C);
    delete Scene;
    EXPECT_EQ(C.Scene(), nullptr);
    C.Now = 1;
    // Without a scene the cadencer still progresses and reaches its subscriber.
    C.Progress();
    EXPECT_EQ(Subscriber.Steps.size(), 1u);
  }
  EXPECT_EQ(Subscriber.Cadencer(), nullptr);
}

TEST(TQVRCadencer, PublishedSettingsRoundTripThroughAComponentStream)
{
  TTestCadencer Source;
  Source.SetFixedDeltaTime(0.01);
  Source.SetMaxDeltaTime(1);
  Source.SetMinDeltaTime(0.002);
  Source.SetSleepLength(5);
  Source.SetFPS(30);
  Source.SetPaused(true);
  Source.SetTimeReference(cmRTC);
  Source.SetTimeMultiplier(0.5);
  // Needs no event loop here, because a cadencer without a scene does not hook itself to one.
  Source.SetMode(cmApplicationIdle);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);
  Stream.SetPosition(0);
  TTestCadencer Target;
  TReader::ReadComponentFromStream(&Stream, &Target);
  // Compared exactly on purpose: 0.01 and 0.002 would come back changed if the stream narrowed
  // them to single precision.
  EXPECT_EQ(Target.FixedDeltaTime(), 0.01);
  EXPECT_EQ(Target.MaxDeltaTime(), 1);
  EXPECT_EQ(Target.MinDeltaTime(), 0.002);
  EXPECT_EQ(Target.SleepLength(), 5);
  EXPECT_EQ(Target.FPS(), 30);
  EXPECT_TRUE(Target.Paused());
  EXPECT_EQ(Target.TimeReference(), cmRTC);
  EXPECT_EQ(Target.TimeMultiplier(), 0.5);
  EXPECT_EQ(Target.Mode(), cmApplicationIdle);
  EXPECT_TRUE(Target.Enabled());
}

// ---- driven by the event loop ----

TEST(TQVRCadencerLoop, ASAPTicksOnlyWithASceneAndProgressesOncePerTurn)
{
  // The loop comes first, so it exists when the cadencer hooks itself and is destroyed after it.
  TManualEventLoop Loop;
  TTestCadencer C(cmASAP);
  EXPECT_FALSE(Loop.ProcessMessages());   // no scene: no tick was posted
  TRecordingScene Scene;
  C.SetScene(&Scene);
  // A turn handles one tick, which progresses the cadencer and posts the next tick; five turns
  // therefore make five frames and not an endless run.
  for (int I = 0; I < 5; ++I) {
    C.Now = 0.01 * (I + 1);
    EXPECT_TRUE(Loop.ProcessMessages());
  }
  EXPECT_EQ(C.Frames(), 5);
  EXPECT_EQ(Scene.Steps.size(), 5u);

  C.SetEnabled(false);
  Loop.ProcessMessages();   // the last tick finds no cadencer and ends the chain
  EXPECT_FALSE(Loop.ProcessMessages());
  EXPECT_EQ(C.Frames(), 5);
  C.SetEnabled(true);   // a new chain
  EXPECT_TRUE(Loop.ProcessMessages());
  EXPECT_EQ(C.Frames(), 6);
}

TEST(TQVRCadencerLoop, ASAPProgressHandlesPendingMessagesBeforeTheSceneAdvances)
{
  TManualEventLoop Loop;
  TTestCadencer C(cmASAP);
  TRecordingScene Scene;
  std::vector<String> Order;
  Scene.OnAdvance = [&] { Order.push_back("advance"); };
  C.SetScene(&Scene);   // posts the first tick
  const TMessageTarget Input = Loop.AllocateTarget([&](TMessage&) { Order.push_back("input"); });
  C.Now = 0.01;
  Loop.PostMessage(Input, WM_USER);   // behind the tick, yet handled by the tick's progress first
  Loop.ProcessMessages();
  EXPECT_EQ(Order, (std::vector<String>{"input", "advance"}));
}

TEST(TQVRCadencerLoop, AnExceptionInASAPModeIsReportedOnceAndDisablesOnlyThatCadencer)
{
  TManualEventLoop Loop;
  std::vector<String> Reports;
  // Exceptions that leave a message handler end up here, which lets the loop carry on with the
  // other cadencer's ticks.
  Loop.OnException = [&](const void*, const std::exception& E) { Reports.push_back(E.what()); };
  TRecordingScene Scene;
  TTestCadencer Failing(cmASAP), Healthy(cmASAP);
  TRecorder Bad(&Failing);
  Bad.OnAdvance = [] { throw EInOutError("subscriber failed"); };
  Failing.SetScene(&Scene);
  Healthy.SetScene(&Scene);
  for (int I = 1; I <= 4; ++I) {
    Failing.Now = Healthy.Now = 0.01 * I;
    Loop.ProcessMessages();
  }
  // Four turns but one report: the first failure disables the cadencer, so it does not tick again.
  // The failed progress still counts as a frame, and the busy state is cleared although an
  // exception cut the progress short.
  EXPECT_EQ(Reports, (std::vector<String>{"subscriber failed"}));
  EXPECT_FALSE(Failing.Enabled());
  EXPECT_FALSE(Failing.IsBusy());
  EXPECT_EQ(Failing.Frames(), 1);
  EXPECT_EQ(Healthy.Frames(), 4);
}

TEST(TQVRCadencerLoop, IdleModeProgressesEveryIdleTurnAndUnhookingKeepsAnotherCadencersHandler)
{
  TManualEventLoop Loop;
  TRecordingScene Scene;
  TTestCadencer First(cmApplicationIdle);
  First.SetScene(&Scene);
  Loop.HandleMessage();
  Loop.HandleMessage();   // idle is never done: no waiting in between
  EXPECT_EQ(First.Frames(), 2);

  TTestCadencer Second(cmApplicationIdle);
  Second.SetScene(&Scene);   // the idle event is now the second one's
  First.SetMode(cmManual);   // and unhooking the first leaves it alone
  // The turn reaches Second alone, so First keeps its two frames from before.
  Loop.HandleMessage();
  EXPECT_EQ(Second.Frames(), 1);
  EXPECT_EQ(First.Frames(), 2);
}

TEST(TQVRCadencerLoop, HookingWithoutAnEventLoopIsAClearError)
{
  TTestCadencer C(cmASAP);
  TRecordingScene Scene;
  // The scene is linked although the hook throws, so after the change to cmManual a progress still
  // advances it.
  EXPECT_THROW(C.SetScene(&Scene), EEventLoop);
  C.SetMode(cmManual);
  C.Now = 1;
  C.Progress();
  EXPECT_EQ(Scene.Steps.size(), 1u);
}

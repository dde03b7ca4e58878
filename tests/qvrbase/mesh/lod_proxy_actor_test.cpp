// The per-object proxy of a shared level-of-detail actor: state put on the master and taken back,
// speed, blends out of the running cycle, the queue, play-once ends, group members, phases and the
// master's lifetime.
#include <gtest/gtest.h>

#include <memory>

#include "mesh_fixture.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"

namespace {

// A master with two variants (the first with one level) and 80 transformation frames, with the
// cycles A 0..40, B 50..60 and Once 70..75.
std::unique_ptr<TXLODActor> ProxyMaster()
{
  auto M = std::make_unique<TXLODActor>(nullptr);
  M->AddActor()->Name = "Body";
  M->AddActor()->Name = "BodyB";
  M->GetActor(0)->AddLODItem();
  String Lines;
  for (Integer F = 0; F < 80; ++F)
    Lines += std::to_string(F) + " 0 0\n0 0 0 1\n";
  TStringStream Stream(Lines);
  M->LoadTransformationFrames(&Stream);
  M->SetReference(aarTransform);
  auto Cycles = std::make_shared<TXAnimations>();
  Cycles->AddAnimation()->SetAsString("\"A\",0,40,-1");
  Cycles->AddAnimation()->SetAsString("\"B\",50,60,-1");
  Cycles->AddAnimation()->SetAsString("\"Once\",70,75,-1");
  M->SetAnimations(Cycles);
  return M;
}

// Steps the proxy by ASeconds of game time.
void ProxyStep(TXLODProxyActor& AProxy, Double ASeconds)
{
  const Double Now = AProxy.LastTimes().NewTime + ASeconds;
  AProxy.AdvanceAnimation({ASeconds, Now});
}

class TXLODProxyActorTest : public ::testing::Test
{
protected:
  std::unique_ptr<TXLODActor> Master = ProxyMaster();
  TXLODProxyActor Proxy{nullptr};
  void SetUp() override
  {
    Proxy.SetMaster(Master.get());
    Proxy.SetAnimationMode(aamLoop);
  }
};

}  // namespace

TEST_F(TXLODProxyActorTest, ProxiesOnOneMasterKeepTheirOwnFrames)
{
  TXLODProxyActor Other(nullptr);
  Other.SetMaster(Master.get());
  Other.SetAnimationMode(aamLoop);
  ASSERT_TRUE(Proxy.PlayAnimationByName("a", false));
  ASSERT_TRUE(Other.PlayAnimationByName("A", false));
  Proxy.SetCurrentFrame(3);
  Other.SetCurrentFrame(17);
  for (Integer I = 0; I < 3; ++I) {
    ProxyStep(Proxy, 0.15);
    ProxyStep(Other, 0.15);
    EXPECT_EQ(Master->TagObject(), nullptr);
    EXPECT_EQ(Master->Interval(), Master->OrignInterval());
    EXPECT_FALSE(Master->OnFrameChanged);
  }
  // 0.15 s is 1.5 frames: 1, then 2 (1.5 + 0.5), then 1.
  EXPECT_EQ(Proxy.CurrentFrame(), 7);
  EXPECT_EQ(Other.CurrentFrame(), 21);
  // Not newer: nothing.
  Proxy.AdvanceAnimation({1, Proxy.LastTimes().NewTime});
  EXPECT_EQ(Proxy.CurrentFrame(), 7);
}

TEST_F(TXLODProxyActorTest, TheMastersOwnFrameEventsWaitWhileAProxyDrivesIt)
{
  Integer MasterEvents = 0, ProxyEnds = 0;
  Master->OnFrameChanged = [&](TPersistent*) { ++MasterEvents; };
  ASSERT_TRUE(Proxy.PlayAnimationByName("B", false));
  ProxyStep(Proxy, 0.15);                       // no handler on the proxy: the events are dropped
  EXPECT_EQ(MasterEvents, 0);
  Proxy.OnEndFrameReached = [&](TXLODProxyActor* ASender) {
    EXPECT_EQ(ASender, &Proxy);
    ++ProxyEnds;
  };
  ProxyStep(Proxy, 1.0);                        // ten frames: 51 -> 60 (the end), then on round
  EXPECT_EQ(ProxyEnds, 1);
  EXPECT_EQ(MasterEvents, 0);
  EXPECT_FALSE(Master->EventsDiverted());
  // Once the proxy let go, the master's own handler is there again.
  Master->SetAnimationMode(aamLoop);
  Master->SetDirectStartFrame(0);
  Master->SetDirectEndFrame(40);
  Master->SetCurrentFrameDelta(0);
  Master->AdvanceFrames({0.15, 1});           // one frame and a half
  EXPECT_EQ(MasterEvents, 1);
}

TEST_F(TXLODProxyActorTest, SpeedScalesTheMastersIntervalWhileItWorks)
{
  Proxy.PlayAnimationByName("A", false);
  Integer Seen = -1;
  Proxy.OnFrameChanged = [&](TXLODProxyActor*) { Seen = Master->Interval(); };
  Proxy.Speed = 2;
  ProxyStep(Proxy, 0.15);                       // 3 frames at 50 ms
  EXPECT_EQ(Seen, 50);
  EXPECT_EQ(Proxy.CurrentFrame(), 3);
  Proxy.Speed = 8;                              // 12.5 ms rounds to the even 12
  ProxyStep(Proxy, 0.05);
  EXPECT_EQ(Seen, 12);
  const Integer Stopped = Proxy.CurrentFrame();
  Proxy.Speed = 0;
  ProxyStep(Proxy, 10);
  EXPECT_EQ(Proxy.CurrentFrame(), Stopped);
  EXPECT_EQ(Master->Interval(), 100);
}

TEST_F(TXLODProxyActorTest, ARestartBlendsOutOfTheRunningCycle)
{
  struct TCase { Integer From, Current, Start, End; };
  // Blend length 8, minimum 6: from 10 the blend is 10..18; at 38 fewer than 6 frames remain: 34..40.
  for (const TCase& C : {TCase{10, 10, 10, 18}, TCase{38, 34, 34, 40}}) {
    Proxy.SetBlendFrames(-1, -1, -1);
    Proxy.PlayAnimationByName("A", false);
    Proxy.SetCurrentFrame(C.From);
    Proxy.PlayAnimationByName("B", true);
    Integer Current, Start, End;
    Proxy.GetBlendFrames(Current, Start, End);
    EXPECT_EQ(Current, C.Current) << C.From;
    EXPECT_EQ(Start, C.Start) << C.From;
    EXPECT_EQ(End, C.End) << C.From;
    EXPECT_EQ(Proxy.StartFrame(), 50);
    EXPECT_EQ(Proxy.CurrentFrame(), 50);
    EXPECT_EQ(Proxy.GetAnimationName(), "B");
  }
  // Without the queue flag a blend that cannot run its minimum starts at the cycle's start.
  Proxy.QueueFlag = false;
  Proxy.SetBlendFrames(-1, -1, -1);
  Proxy.PlayAnimationByName("A", false);
  Proxy.SetCurrentFrame(39);
  Proxy.PlayAnimationByName("B", true);
  EXPECT_EQ(Proxy.StartFrameBlend(), 0);
  EXPECT_EQ(Proxy.EndFrameBlend(), 6);
}

TEST_F(TXLODProxyActorTest, RequestsDuringABlendWaitInTheQueue)
{
  Proxy.PlayAnimationByName("A", false);
  Proxy.SetCurrentFrame(10);
  Proxy.PlayAnimationByName("B", true);         // blend 10..18, B running
  Proxy.PlayAnimationByName("A", true);         // queued
  EXPECT_TRUE(Proxy.HasQueuedAnimation());
  EXPECT_EQ(Proxy.QueuedStartFrame(), 0);
  EXPECT_EQ(Proxy.StartFrame(), 50);
  for (Integer I = 0; I < 20 && Proxy.HasQueuedAnimation(); ++I)
    ProxyStep(Proxy, 0.15);
  // The blend ended: A runs, blending out of B.
  EXPECT_FALSE(Proxy.HasQueuedAnimation());
  EXPECT_EQ(Proxy.StartFrame(), 0);
  EXPECT_EQ(Proxy.EndFrame(), 40);
  EXPECT_GE(Proxy.CurrentFrameBlend(), 50);

  // A request for the range already running only clears the queue.
  Proxy.PlayAnimationByName("A", true);
  ASSERT_TRUE(Proxy.HasQueuedAnimation());
  for (Integer I = 0; I < 20 && Proxy.HasQueuedAnimation(); ++I)
    ProxyStep(Proxy, 0.15);
  EXPECT_FALSE(Proxy.HasQueuedAnimation());
  EXPECT_EQ(Proxy.CurrentFrameBlend(), -1);
  EXPECT_GT(Proxy.CurrentFrame(), 0);

  // Committing ends the blend and starts the queued cycle.
  Proxy.PlayAnimationByName("B", true);
  Proxy.PlayAnimationByName("Once", true);
  ASSERT_TRUE(Proxy.HasQueuedAnimation());
  Proxy.CommitQueuedAnimation();
  EXPECT_EQ(Proxy.CurrentFrameBlend(), -1);
  EXPECT_EQ(Proxy.StartFrame(), 70);
  EXPECT_EQ(Proxy.CurrentFrame(), 70);
}

// A saved game's animation state: a proxy mid-blend with a queued cycle, taken onto another proxy,
// steps on frame for frame as the first; frames outside the master's cycles are refused and change
// nothing.
TEST_F(TXLODProxyActorTest, AnAnimationStateTakenBackStepsOnAsTheProxyItCameFrom)
{
  Proxy.PlayAnimationByName("A", false);
  Proxy.SetCurrentFrame(10);
  ProxyStep(Proxy, 1.0);
  Proxy.PlayAnimationByName("B", true);
  Proxy.PlayAnimationByName("A", true);
  ProxyStep(Proxy, 0.15);
  ASSERT_TRUE(Proxy.HasQueuedAnimation());
  const Double Now = Proxy.LastTimes().NewTime + 0.05;
  const TXProxyAnimationState State = Proxy.AnimationState(Now);
  TXLODProxyActor Loaded(nullptr);
  Loaded.SetMaster(Master.get());
  Loaded.SetAnimationMode(aamLoop);
  Loaded.PlayAnimationByName(Proxy.GetAnimationName(), true);   // as a loaded record plays its cycle
  ASSERT_TRUE(Loaded.RestoreAnimationState(State, Now));
  for (Integer I = 0; I < 12; ++I) {
    ProxyStep(Proxy, 0.15);
    Loaded.AdvanceAnimation(Proxy.LastTimes());
    EXPECT_EQ(Loaded.CurrentFrame(), Proxy.CurrentFrame()) << I;
    EXPECT_EQ(Loaded.StartFrame(), Proxy.StartFrame()) << I;
    EXPECT_EQ(Loaded.CurrentFrameBlend(), Proxy.CurrentFrameBlend()) << I;
    EXPECT_EQ(Loaded.HasQueuedAnimation(), Proxy.HasQueuedAnimation()) << I;
  }
  TXProxyAnimationState Bad = State;
  Bad.QueuedEnd = 80;
  const Integer Frame = Loaded.CurrentFrame();
  EXPECT_FALSE(Loaded.RestoreAnimationState(Bad, Now));
  Bad = State;
  Bad.CurrentFrame = Bad.EndFrame + 1;
  EXPECT_FALSE(Loaded.RestoreAnimationState(Bad, Now));
  EXPECT_EQ(Loaded.CurrentFrame(), Frame);
}

TEST_F(TXLODProxyActorTest, APlayOnceEndLeavesTheQueuedCycleAtItsEnd)
{
  Proxy.SetAnimationMode(aamPlayOnce);
  Proxy.BlendMinimum = 0;
  Proxy.PlayAnimationByName("Once", false);
  Proxy.SetCurrentFrame(74);
  Proxy.SetBlendFrames(10, 10, 30);
  Proxy.PlayAnimationByName("A", false);        // queued behind the blend
  ASSERT_TRUE(Proxy.HasQueuedAnimation());
  ProxyStep(Proxy, 0.15);
  EXPECT_EQ(Proxy.AnimationMode(), aamNone);
  EXPECT_EQ(Proxy.CurrentFrameBlend(), -1);
  EXPECT_FALSE(Proxy.HasQueuedAnimation());
  EXPECT_EQ(Proxy.StartFrame(), 0);
  EXPECT_EQ(Proxy.CurrentFrame(), 40);
  ProxyStep(Proxy, 1);
  EXPECT_EQ(Proxy.CurrentFrame(), 40);
}

TEST_F(TXLODProxyActorTest, GroupMembersTakeOverTheProxy)
{
  auto Member = ProxyMaster();
  Master->AAGroup = 0;
  Master->AAGroups = {Master.get(), Member.get()};
  Member->AAGroup = 1;
  Member->AAGroups = Master->AAGroups;
  TXLODActor* Previous = nullptr;
  Proxy.OnMasterChanged = [&](TXLODProxyActor*, TXLODActor* APrevious) { Previous = APrevious; };
  EXPECT_FALSE(Proxy.SwitchToAAGroup(0));
  EXPECT_FALSE(Proxy.SwitchToAAGroup(2));
  EXPECT_EQ(Proxy.Master(), Master.get());
  EXPECT_TRUE(Proxy.SwitchToAAGroup(1));
  EXPECT_EQ(Proxy.Master(), Member.get());
  EXPECT_EQ(Previous, Master.get());

  // A cycle of another member moves the proxy there and drops the restart's blend.
  Member->Animations()->GetItem(1)->SetAAGroup(0);
  Proxy.PlayAnimationByName("A", false);
  Proxy.SetCurrentFrame(10);
  Proxy.PlayAnimationByName("B", true);
  EXPECT_EQ(Proxy.Master(), Master.get());
  EXPECT_EQ(Proxy.CurrentFrameBlend(), -1);
  EXPECT_EQ(Proxy.StartFrame(), 50);
}

TEST_F(TXLODProxyActorTest, PhaseProgressVariantsAndTheMastersLifetime)
{
  Proxy.PlayAnimationByName("A", false);
  Proxy.SetPhase(0);
  EXPECT_EQ(Proxy.CurrentFrame(), 0);
  Proxy.SetPhase(1);
  EXPECT_EQ(Proxy.CurrentFrame(), 40);
  Proxy.SetPhase(0.5f);
  EXPECT_EQ(Proxy.CurrentFrame(), 20);
  Proxy.SetAnimationProgress(0.3125f);          // frame 12.5 rounds to the even 12
  EXPECT_EQ(Proxy.CurrentFrame(), 12);
  Proxy.SetAnimationProgress(0.25f);
  EXPECT_EQ(Proxy.CurrentFrame(), 10);
  EXPECT_FLOAT_EQ(Proxy.GetAnimationProgress(), 0.25f);
  EXPECT_EQ(Proxy.GetFrameCount(), 80);
  EXPECT_FALSE(Proxy.PlayAnimation(3, true));

  EXPECT_TRUE(Proxy.SetActorName("bodyb"));
  EXPECT_EQ(Proxy.ActorIndex(), 1);
  EXPECT_FALSE(Proxy.SetActorName("Tail"));
  Proxy.SetActorIndex(5);
  EXPECT_EQ(Proxy.GetActorName(), "BodyB");

  Master.reset();
  EXPECT_EQ(Proxy.Master(), nullptr);
  EXPECT_EQ(Proxy.GetActorName(), "");
  EXPECT_FALSE(Proxy.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, nullptr, nullptr));
  EXPECT_FLOAT_EQ(Proxy.GetExtents().Max[0], 0.5f);
  ProxyStep(Proxy, 1);
}

class TXLODProxyActorGL : public TMeshGLFixture
{
};

TEST_F(TXLODProxyActorGL, DrawingStepsByTheStoredTimesAndLeavesTheMasterFree)
{
  auto Master = ProxyMaster();
  TXLODProxyActor A(nullptr), B(nullptr);
  for (TXLODProxyActor* P : {&A, &B}) {
    P->SetMaster(Master.get());
    P->SetAnimationMode(aamLoop);
    P->PlayAnimationByName("A", false);
  }
  A.SetCurrentFrame(3);
  B.SetCurrentFrame(17);
  A.Advance({0.15, 1});
  B.Advance({0.15, 1});
  A.RenderAtDistance(FRci, 4);
  B.RenderAtDistance(FRci, 4);
  A.RenderAtDistance(FRci, 4);                  // the same stored times: no second step
  EXPECT_EQ(A.CurrentFrame(), 4);
  EXPECT_EQ(B.CurrentFrame(), 18);
  EXPECT_EQ(Master->TagObject(), nullptr);
  EXPECT_EQ(Master->Interval(), Master->OrignInterval());
}

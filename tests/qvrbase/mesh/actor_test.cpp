// The animated base mesh: frame limits, play modes at the range ends, the advance by elapsed time,
// smooth and direct switches between named animations, the pose put on the morph targets.
#include <gtest/gtest.h>

#include <vector>

#include "qvrbase/mesh/actor.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skeleton.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// An actor of one morphable object of one point whose target f lies at x = f.
void ActorFrames(TQVRActor& AActor, Integer AFrames)
{
  // The object is built with the mesh object list as its owner and is not deleted here;
  // ActorPointX later finds it there as object 0.
  auto* Object = new TMorphableMeshObject(&AActor.MeshObjects());
  Object->PointList().Add(0, 0, 0);
  for (Integer F = 0; F < AFrames; ++F) {
    auto* Target = new TMeshMorphTarget(&Object->TargetList());
    // Each target carries its own frame number as X, so a pose can be read back from a single
    // coordinate: X = 2.5 means halfway between frames 2 and 3.
    Target->PointList().Add(Single(F), 0, 0);
    Target->NormalList().Add(0, 1, 0);
  }
  // The targets were added directly to the lists, so the actor has to be told before its frame
  // limits are used.
  AActor.MeshDataChanged();
}

Single ActorPointX(TQVRActor& AActor) { return AActor.MeshObjects().GetMeshObject(0)->PointList()[0].X; }

// An actor whose skeleton has AFrames frames of one bone, frame f translated to (f, 0, 0).
void ActorSkeletonFrames(TQVRActor& AActor, Integer AFrames)
{
  // Translating the bone by the frame number makes the X of a pose show which frames went into it,
  // as the morph targets do above.
  for (Integer F = 0; F < AFrames; ++F) {
    auto* Frame = new TSkeletonFrame(&AActor.Skeleton().Frames());
    Frame->Translations().Add(Single(F), 0, 0);
    Frame->EulerAngles().Add(0, 0, 0);
  }
  AActor.SetReference(aarSkeleton);
}

TActorAnimation* ActorAnimation(TQVRActor& AActor, const String& AName, Integer AStart, Integer AEnd)
{
  TActorAnimation* A = AActor.Animations().AddAnimation();
  A->SetName(AName);
  A->SetReference(AActor.Reference());
  // The end goes in first because a start raised past the end drags the end along. With 18 set
  // before 10, both values stay as given.
  A->SetEndFrame(AEnd);
  A->SetStartFrame(AStart);
  return A;
}

TQVRProgressTimes ActorSeconds(Double ASeconds) { return {ASeconds, 0}; }

}  // namespace

TEST(TQVRActor, FramesStayInsideTheFramesTheReferenceHas)
{
  TQVRActor Empty(nullptr);
  // With no frames the last index is 0 - 1, so any request ends at -1.
  Empty.SetCurrentFrame(10);
  EXPECT_EQ(Empty.CurrentFrame(), -1);
  TQVRActor A(nullptr);
  ActorFrames(A, 4);
  EXPECT_EQ(A.EndFrame(), 3);
  // Four frames give the indices 0 to 3, and 10 is cut down to 3.
  A.SetCurrentFrame(10);
  EXPECT_EQ(A.CurrentFrame(), 3);
  // A start outside the frames is ignored rather than cut down: clamping would give 3, but the
  // start stays 0.
  A.SetStartFrame(7);
  EXPECT_EQ(A.StartFrame(), 0);
  A.SetStartFrame(2);
  // Lowering the end below the current frame pulls the current frame from 3 down to 1.
  A.SetEndFrame(1);
  EXPECT_EQ(A.EndFrame(), 1);
  EXPECT_EQ(A.CurrentFrame(), 1);
  // The morph targets are still there, but without a reference none of them count as frames.
  A.SetReference(aarNone);
  EXPECT_EQ(A.FrameCount(), 0);
}

TEST(TQVRActor, PlayModesTurnOrWrapAtTheRangeEnds)
{
  TQVRActor A(nullptr);
  ActorFrames(A, 8);
  A.SetStartFrame(2);
  A.SetEndFrame(5);
  // Each row gives the mode, the frame before one step, the frame after it and the mode after it,
  // in the range 2 to 5. Bouncing turns on arrival at the end: 4 steps to 5 and the mode is
  // already backward. Play once likewise drops to aamNone when it arrives at 5, but keeps its mode
  // when it already stood there. External mode does not move.
  const struct { TActorAnimationMode Mode; Integer From, Next; TActorAnimationMode After; } Cases[] = {
      {aamLoop, 5, 2, aamLoop},                      {aamLoopBackward, 2, 5, aamLoopBackward},
      {aamBounceForward, 4, 5, aamBounceBackward},   {aamBounceBackward, 3, 2, aamBounceForward},
      {aamPlayOnce, 4, 5, aamNone},                  {aamPlayOnce, 5, 5, aamPlayOnce},
      {aamExternal, 3, 3, aamExternal},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(ActorAnimationModeName(C.Mode));
    // The row before may have left another mode running, so the frame is placed with playback off
    // and the mode under test comes last.
    A.SetAnimationMode(aamNone);
    A.SetCurrentFrame(C.From);
    A.SetAnimationMode(C.Mode);
    A.StepFrames(1);
    EXPECT_EQ(A.CurrentFrame(), C.Next);
    EXPECT_EQ(A.AnimationMode(), C.After);
  }
  // Play once fires the end event once and stops.
  Integer Ends = 0;
  A.OnEndFrameReached = [&](TPersistent*) { ++Ends; };
  A.SetCurrentFrame(3);
  A.SetAnimationMode(aamPlayOnce);
  // At 0.1 s a frame, 0.11 s is 1.1 frames, so the first two calls go from 3 through 4 to 5. The
  // remaining calls must neither move the frame nor raise the event again.
  for (Integer I = 0; I < 5; ++I)
    A.Advance(ActorSeconds(0.11));
  EXPECT_EQ(A.CurrentFrame(), 5);
  EXPECT_EQ(A.AnimationMode(), aamNone);
  EXPECT_EQ(Ends, 1);
}

TEST(TQVRActor, AdvanceStepsWholeFramesOfTheIntervalAndKeepsTheFraction)
{
  TQVRActor A(nullptr);
  ActorFrames(A, 8);
  A.SetAnimationMode(aamLoop);
  // 0.25 s at 0.1 s a frame is 2.5 frames: two whole steps from frame 0 and a delta of 0.5.
  A.Advance(ActorSeconds(0.25));
  EXPECT_EQ(A.CurrentFrame(), 2);
  EXPECT_NEAR(A.CurrentFrameDelta(), 0.5f, 1e-5f);
  // The pose between frames 2 and 3.
  A.ApplyCurrentPose();
  EXPECT_NEAR(ActorPointX(A), 2.5f, 1e-5f);
  // Without interpolation the delta of 0.5 is left out of the pose, which is then exactly that of
  // frame 2.
  A.SetFrameInterpolation(afpNone);
  A.ApplyCurrentPose();
  EXPECT_EQ(ActorPointX(A), 2);
  // A pause of days steps a bounded number of frames and stays in the range.
  A.Advance(ActorSeconds(1e9));
  EXPECT_GE(A.CurrentFrame(), 0);
  EXPECT_LE(A.CurrentFrame(), 7);
  EXPECT_LT(A.CurrentFrameDelta(), 1);
}

TEST(TQVRActor, NamedAnimationsSwitchAtOnceOrAtTheNextWholeFrame)
{
  TQVRActor A(nullptr);
  ActorFrames(A, 10);
  TActorAnimation* Walk = A.Animations().AddAnimation();
  Walk->SetName("walk");
  Walk->SetStartFrame(4);
  // The last of the ten frames is 9, so 12 is cut down to it.
  Walk->SetEndFrame(12);
  EXPECT_EQ(Walk->EndFrame(), 9);
  TActorAnimation* Run = A.Animations().AddAnimation();
  Run->SetName("run");
  Run->SetEndFrame(2);
  // Raising the start to 5 above the end of 2 lifts the end too, leaving a range of one frame.
  Run->SetStartFrame(5);
  EXPECT_EQ(Run->EndFrame(), 5);
  EXPECT_EQ(Run->DisplayName(), "1 - run [5 - 5]");
  EXPECT_EQ(A.Animations().FindByName("WALK"), Walk);
  EXPECT_EQ(A.Animations().FindByName("swim"), nullptr);
  TQVRActor Bare(nullptr);
  TActorAnimation* Early = Bare.Animations().AddAnimation();
  // The owner has no frames yet, so -3 and the later 6 both land on -1.
  Early->SetStartFrame(-3);
  Early->SetEndFrame(6);
  EXPECT_EQ(Early->StartFrame(), -1);
  EXPECT_EQ(Early->EndFrame(), -1);

  // A direct switch takes over the range and jumps to its first frame within the call.
  A.PlayAnimation(Walk, false);
  EXPECT_EQ(A.StartFrame(), 4);
  EXPECT_EQ(A.EndFrame(), 9);
  EXPECT_EQ(A.CurrentFrame(), 4);
  A.SetAnimationMode(aamLoop);
  // Half a frame builds up here, so that the smooth switch below has a delta to clear.
  A.Advance(ActorSeconds(0.05));
  A.PlayAnimation(Run, true);
  EXPECT_EQ(A.CurrentFrameDelta(), 0);
  EXPECT_EQ(A.ComputeNextFrame(), 5);
  // The delta is 0.5, short of a whole frame, so the switch still waits.
  A.Advance(ActorSeconds(0.05));
  EXPECT_EQ(A.PendingAnimation(), Run);
  A.Advance(ActorSeconds(0.11));
  EXPECT_EQ(A.PendingAnimation(), nullptr);
  EXPECT_EQ(A.StartFrame(), 5);
  // The switch to frame 5 took the place of the step: the delta of 1.6 started afresh.
  EXPECT_EQ(A.CurrentFrame(), 5);
  EXPECT_EQ(A.CurrentFrameDelta(), 0);
  // Freeing the pending animation forgets it.
  A.PlayAnimation(Walk, true);
  delete Walk;
  EXPECT_EQ(A.PendingAnimation(), nullptr);

  TQVRActor B(nullptr);
  ActorFrames(B, 10);
  // The name differs in case from A's animation, and the object belongs to B. The copied pending
  // animation must be found by name in B's own list, not be a pointer into A's.
  B.Animations().AddAnimation()->SetName("RUN");
  A.PlayAnimation(Run, true);
  B.CopyPlaybackFrom(&A);
  EXPECT_EQ(B.PendingAnimation(), B.Animations().GetAnimation(0));
  EXPECT_EQ(B.AnimationMode(), aamLoop);
}

TEST(TQVRAnimationControler, BlendEntriesFromTheRatioOfTheAnimation)
{
  TQVRActor A(nullptr);
  ActorSkeletonFrames(A, 20);
  ActorAnimation(A, "walk", 10, 18);
  TQVRAnimationControler C(nullptr);
  C.SetActor(&A);
  C.SetAnimationName("WALK");
  // The ratio runs over the 8 steps from 10 to 18: 0.3 x 8 = 2.4 gives frames 12 and 13 with
  // factor 0.4. Ratios outside 0 to 1 are clamped, and at both ends the pair is one frame twice,
  // so nothing past the animation is read.
  const struct { Single Ratio; Integer A, B; Single T; } Cases[] = {
      {0.25f, 12, 13, 0}, {0, 10, 10, 0}, {1, 18, 18, 0}, {0.3f, 12, 13, 0.4f}, {7, 18, 18, 0}, {-1, 10, 10, 0}};
  for (const auto& K : Cases) {
    C.SetRatio(K.Ratio);
    TSkeletonBlendEntry E;
    ASSERT_TRUE(C.ApplyBlend(E)) << K.Ratio;
    EXPECT_EQ(E.FrameA, K.A) << K.Ratio;
    EXPECT_EQ(E.FrameB, K.B) << K.Ratio;
    EXPECT_NEAR(E.Factor, K.T, 1e-4) << K.Ratio;
    EXPECT_EQ(E.Weight, 1);
  }
  TSkeletonBlendEntry E;
  C.SetEnabled(false);
  EXPECT_FALSE(C.ApplyBlend(E));
  C.SetEnabled(true);
  // A name the actor does not have yields no entry, just as a disabled controller does.
  C.SetAnimationName("run");
  EXPECT_FALSE(C.ApplyBlend(E));
}

TEST(TQVRAnimationControler, ControllersAndActorsForgetEachOtherWhenFreed)
{
  auto A = std::make_unique<TQVRActor>(nullptr);
  auto C1 = std::make_unique<TQVRAnimationControler>(nullptr);
  TQVRAnimationControler C2(nullptr);
  C1->SetActor(A.get());
  C2.SetActor(A.get());
  ASSERT_EQ(A->ControllerCount(), 2);
  EXPECT_EQ(A->Controller(0), C1.get());
  // Freeing the first controller closes the gap in the actor's list, so C2 moves down to index 0.
  C1.reset();
  ASSERT_EQ(A->ControllerCount(), 1);
  EXPECT_EQ(A->Controller(0), &C2);
  // The link is cleared from the other side as well: the controller outlives its actor and must
  // not keep a stale pointer.
  A.reset();
  EXPECT_EQ(C2.Actor(), nullptr);
  TQVRActor B(nullptr);
  C2.SetActor(&B);
  C2.SetActor(nullptr);
  EXPECT_EQ(B.ControllerCount(), 0);
}

TEST(TQVRAnimationControler, ThePoseBlendsTheControllersThatApply)
{
  TQVRActor A(nullptr);
  ActorSkeletonFrames(A, 20);
  ActorAnimation(A, "walk", 10, 18);
  // The range is opened to all 20 frames so that frame 3 with delta 0.5 blends towards frame 4.
  A.SetEndFrame(19);
  A.SetCurrentFrame(3);
  A.SetCurrentFrameDelta(0.5f);
  TQVRAnimationControler Walk(nullptr), Off(nullptr), Unknown(nullptr);
  Walk.SetActor(&A);
  Walk.SetAnimationName("walk");
  Walk.SetRatio(0.25f);
  Off.SetActor(&A);
  Off.SetAnimationName("walk");
  Off.SetEnabled(false);
  Unknown.SetActor(&A);
  Unknown.SetAnimationName("swim");
  A.ApplyCurrentPose();

  // The same pose from the entries the actor should have kept: its own frame pair and the walk.
  TQVRActor Reference(nullptr);
  ActorSkeletonFrames(Reference, 20);
  // An entry reads first frame, second frame, factor, weight. The walk at ratio 0.25 gives 12 and
  // 13 with factor 0; the disabled and the unknown controller add nothing.
  const TSkeletonBlendEntry Kept[] = {{3, 4, 0.5f, 1}, {12, 13, 0, 1}};
  Reference.Skeleton().SetPoseBlend(Kept);
  ASSERT_NE(A.Skeleton().Pose(), nullptr);
  EXPECT_FLOAT_EQ(A.Skeleton().Pose()->Translations()[0].X, Reference.Skeleton().Pose()->Translations()[0].X);
  // The actor's own pair alone would give 3.5, so another value shows that the walk took part.
  EXPECT_NE(A.Skeleton().Pose()->Translations()[0].X, 3.5f);

  // External mode leaves the pose to its driver.
  A.SetAnimationMode(aamExternal);
  A.Skeleton().SetPose(7);
  A.ApplyCurrentPose();
  EXPECT_FLOAT_EQ(A.Skeleton().Pose()->Translations()[0].X, 7);
}

TEST(TQVRActor, PublishedPropertiesStreamAndTheAnimationsOnlyWhenThereAreSome)
{
  RegisterMeshClasses();
  EXPECT_EQ(FindClass("TQVRActor"), &TQVRActor::StaticClass());
  EXPECT_EQ(FindClass("TQVRAnimationControler"), &TQVRAnimationControler::StaticClass());
  // The stream is returned as a string of raw bytes, so a property name can be searched for in it.
  const auto Streamed = [](TQVRActor& AActor) {
    TMemoryStream Stream;
    TWriter::WriteComponentToStream(&Stream, &AActor);
    return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  };
  TQVRActor A(nullptr);
  ActorFrames(A, 12);
  EXPECT_EQ(Streamed(A).find("Animations"), String::npos);
  ActorAnimation(A, "walk", 2, 9);
  A.SetInterval(40);
  A.SetAnimationMode(aamLoop);
  A.SetFrameInterpolation(afpNone);
  A.SetOptions({});
  A.SetOverlaySkeleton(true);
  const String Bytes = Streamed(A);
  EXPECT_NE(Bytes.find("Animations"), String::npos);

  TQVRActor Copy(nullptr);
  // The frames come before the reading, since animation limits are held to the frames the actor
  // has; with 12 of them the end of 9 fits.
  ActorFrames(Copy, 12);
  TStringStream Stream(Bytes);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  EXPECT_EQ(Copy.Interval(), 40);
  EXPECT_EQ(Copy.AnimationMode(), aamLoop);
  EXPECT_EQ(Copy.FrameInterpolation(), afpNone);
  EXPECT_TRUE(Copy.Options().Empty());
  EXPECT_TRUE(Copy.OverlaySkeleton());
  ASSERT_EQ(Copy.Animations().Count(), 1);
  EXPECT_EQ(Copy.Animations().GetAnimation(0)->Name(), "walk");
  EXPECT_EQ(Copy.Animations().GetAnimation(0)->EndFrame(), 9);
}

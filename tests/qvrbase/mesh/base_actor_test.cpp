// The game's animated mesh: cycle lines and the animation list file, frame stepping by the game
// clock, scaled frames, blends, shared lists after an assignment, transformation frames and the
// per-frame display lists.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <tuple>

#include "mesh_fixture.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/base_actor.h"
#include "qvrbase/mesh/interval_factor.h"
#include "qvrbase/scene/render_statistics.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// A morph actor of one object of one point whose target f lies at x = f.
void BaseActorFrames(TXBaseActor& AActor, Integer AFrames)
{
  AActor.MeshObjects().Clear();
  auto* Object = new TMorphableMeshObject(&AActor.MeshObjects());
  Object->PointList().Add(0, 0, 0);
  for (Integer F = 0; F < AFrames; ++F) {
    auto* Target = new TMeshMorphTarget(&Object->TargetList());
    Target->PointList().Add(Single(F), 0, 0);
  }
  AActor.SetReference(aarMorph);
  AActor.MeshDataChanged();
}

// An actor on frames AStart..AEnd at ACurrent, stepping in AMode.
void BaseActorRange(TXBaseActor& AActor, Integer AStart, Integer AEnd, Integer ACurrent, TActorAnimationMode AMode)
{
  AActor.SetDirectStartFrame(AStart);
  AActor.SetDirectEndFrame(AEnd);
  AActor.SetDirectCurrentFrame(ACurrent);
  AActor.SetAnimationMode(AMode);
}

String AafText(const TXAnimations& AList)
{
  TStringStream S;
  AList.SaveToStream(&S);
  return S.DataString();
}

void AafLoad(TXAnimations& AList, const String& AText)
{
  TStringStream S(AText);
  AList.LoadFromStream(&S);
}

}  // namespace

TEST(TXAnimation, CycleLinesReadByPosition)
{
  struct TCase { const char* Line; const char* Name; Integer Start, End, Group; };
  const TCase Cases[] = {
      {"\"walk\",0,10", "walk", 0, 10, -1},
      {"\"walk\",0,10,2", "walk", 0, 10, 2},
      {"walk,0,10", "walk", 0, 10, -1},
      {"\"walk\",0,10,x", "walk", 0, 10, -1},
      {"\"run fast\",-3,2,7", "run fast", -3, 2, 7},   // no setter limits
      {"\"\",4,5,0", "", 4, 5, 0},
  };
  for (const TCase& C : Cases) {
    TXAnimation A(nullptr);
    A.SetAsString(C.Line);
    EXPECT_EQ(A.Name(), C.Name) << C.Line;
    EXPECT_EQ(A.StartFrame(), C.Start) << C.Line;
    EXPECT_EQ(A.EndFrame(), C.End) << C.Line;
    EXPECT_EQ(A.AAGroup(), C.Group) << C.Line;
  }
  for (const char* Bad : {"", "\"walk\"", "\"walk\",1", "\"walk\",a,2", "\"walk\",1,b,3"}) {
    TXAnimation A(nullptr);
    EXPECT_THROW(A.SetAsString(Bad), EConvertError) << Bad;
  }
  TXAnimation A(nullptr);
  A.SetAsString("\"idle\",3,9,1");
  EXPECT_EQ(A.GetAsString(), "\"idle\",3,9,1");
  A.SetStartFrame(12);
  EXPECT_EQ(A.EndFrame(), 12);
  A.SetEndFrame(-4);
  EXPECT_EQ(A.StartFrame(), 0);
  EXPECT_EQ(A.EndFrame(), 0);
}

TEST(TXAnimations, FileRoundTripAndRefusals)
{
  TXAnimations List;
  const char* Names[] = {"walk", "Run", "die"};
  for (Integer I = 0; I < 3; ++I) {
    TXAnimation* A = List.AddAnimation();
    A->SetName(Names[I]);
    A->SetEndFrame(10 * (I + 1));
    A->SetStartFrame(5 * I);
    A->SetAAGroup(I - 1);
  }
  EXPECT_EQ(AafText(List), "AAF\r\n3\r\n\"walk\",0,10,-1\r\n\"Run\",5,20,0\r\n\"die\",10,30,1\r\n");
  EXPECT_EQ(List.GetItem(1)->DisplayName(), "1 - Run (0) [5 - 20]");

  TXAnimations Again;
  AafLoad(Again, AafText(List));
  EXPECT_EQ(AafText(Again), AafText(List));
  EXPECT_EQ(Again.IndexOfName("RUN"), 1);
  EXPECT_EQ(Again.FindAnimation("DIE"), Again.GetItem(2));
  EXPECT_EQ(Again.FindAnimation("swim"), nullptr);

  // Not an animation list: refused, the cycles stay.
  EXPECT_THROW(AafLoad(Again, "AAX\r\n1\r\n\"a\",0,1\r\n"), EInvalidAnimationList);
  EXPECT_EQ(Again.Count(), 3);
  // A bad frame stops the load with the cycles read so far; a bad count reads none.
  EXPECT_THROW(AafLoad(Again, "AAF\r\n3\r\n\"a\",0,1\r\n\"b\",x,2\r\n\"c\",0,1\r\n"), EConvertError);
  EXPECT_EQ(Again.Count(), 1);
  EXPECT_THROW(AafLoad(Again, "AAF\r\nmany\r\n"), EConvertError);
  EXPECT_EQ(Again.Count(), 0);
  // A count past the lines stops at the first line missing, with the cycles read so far.
  EXPECT_THROW(AafLoad(Again, "AAF\n2000000000\n\"a\",0,1\n"), EConvertError);
  EXPECT_EQ(Again.Count(), 1);
}

TEST(TXAnimations, FilesThroughTheFileSystem)
{
  TTempFolder Folder;
  const String Name = Folder.Str() + "/walk.aaf";
  TXAnimations List;
  List.AddAnimation()->SetAsString("\"walk\",0,10,-1");
  List.SaveToFile(Name);
  TXAnimations Again;
  Again.LoadFromFile(Name);
  EXPECT_EQ(Again.FileName(), Name);
  EXPECT_EQ(Again.GetItem(0)->Name(), "walk");
  EXPECT_THROW(Again.LoadFromFile(Folder.Str() + "/missing.aaf"), EFOpenError);
  // A file that does not read: its name, then the reason.
  for (const auto& [File, Text, Reason] :
       {std::tuple{"/header.aaf", "AAX\r\n1\r\n", "Not an animation list"}, {"/count.aaf", "AAF\r\nmany\r\n", "many"}}) {
    std::ofstream(Folder.Str() + File, std::ios::binary) << Text;
    try {
      Again.LoadFromFile(Folder.Str() + File);
      ADD_FAILURE() << File;
    } catch (const EInvalidAnimationList& E) {
      EXPECT_EQ(E.Message().rfind(Folder.Str() + File + ": ", 0), 0u) << E.Message();
      EXPECT_NE(E.Message().find(Reason), String::npos) << E.Message();
    }
  }
}

TEST(TXBaseActor, StepsByTheDeltaAndTheGameClock)
{
  TXBaseActor A(nullptr);
  BaseActorFrames(A, 12);
  BaseActorRange(A, 5, 9, 5, aamLoop);
  A.SetCurrentFrameDelta(0.9f);
  A.AdvanceFrames({0.01, 0});                   // exactly 1.0: no step
  EXPECT_EQ(A.CurrentFrame(), 5);
  EXPECT_FLOAT_EQ(A.CurrentFrameDelta(), 1.0f);
  A.SetCurrentFrameDelta(0);
  A.AdvanceFrames({0.125, 0});                  // 1.25
  EXPECT_EQ(A.CurrentFrame(), 6);
  EXPECT_FLOAT_EQ(A.CurrentFrameDelta(), 0.25f);

  SetGameIntervalFactorProvider([] { return 2.0f; });
  A.SetCurrentFrameDelta(0);
  A.AdvanceFrames({0.15, 0});                   // 2 x 1.5 = 3 frames
  SetGameIntervalFactorProvider(nullptr);
  EXPECT_EQ(A.CurrentFrame(), 9);

  // A long pause steps a bounded number of frames and keeps its fraction.
  A.AdvanceFrames({1e9, 0});
  EXPECT_GE(A.CurrentFrame(), 5);
  EXPECT_LE(A.CurrentFrame(), 9);
  EXPECT_LT(A.CurrentFrameDelta(), 1.0f);

  // Interval 0 or a single frame never advances.
  const Integer Before = A.CurrentFrame();
  A.SetInterval(0);
  A.AdvanceFrames({1, 0});
  EXPECT_EQ(A.CurrentFrame(), Before);
  TXBaseActor One(nullptr);
  BaseActorFrames(One, 1);
  BaseActorRange(One, 0, 1, 0, aamLoop);
  One.AdvanceFrames({10, 0});
  EXPECT_EQ(One.CurrentFrame(), 0);
  EXPECT_FLOAT_EQ(One.CurrentFrameDelta(), 0);
}

TEST(TXBaseActor, PlayModesAtTheRangeEnds)
{
  TXBaseActor A(nullptr);
  BaseActorFrames(A, 12);
  Integer Ends = 0, Starts = 0;
  A.OnEndFrameReached = [&](TPersistent*) { ++Ends; };
  A.OnStartFrameReached = [&](TPersistent*) { ++Starts; };

  BaseActorRange(A, 5, 9, 9, aamLoop);
  A.StepFrames(1);
  EXPECT_EQ(A.CurrentFrame(), 5);
  EXPECT_EQ(Starts, 1);

  BaseActorRange(A, 5, 9, 8, aamBounceForward);
  A.StepFrames(1);
  EXPECT_EQ(A.AnimationMode(), aamBounceBackward);
  A.StepFrames(1);
  EXPECT_EQ(A.CurrentFrame(), 8);

  BaseActorRange(A, 5, 9, 5, aamLoopBackward);
  A.StepFrames(1);
  EXPECT_EQ(A.CurrentFrame(), 9);

  Ends = 0;
  BaseActorRange(A, 5, 9, 8, aamPlayOnce);
  A.StepFrames(1);
  EXPECT_EQ(A.AnimationMode(), aamNone);
  EXPECT_EQ(Ends, 1);
  A.AdvanceFrames({10, 0});
  EXPECT_EQ(A.CurrentFrame(), 9);

  // Limits of the current frame: the last frame, or any non-negative value without frames.
  A.SetCurrentFrame(50);
  EXPECT_EQ(A.CurrentFrame(), 11);
  TXBaseActor Empty(nullptr);
  Empty.SetCurrentFrame(50);
  EXPECT_EQ(Empty.CurrentFrame(), 50);
  Empty.SetCurrentFrame(-3);
  EXPECT_EQ(Empty.CurrentFrame(), 0);
  A.SetStartFrame(12);                          // outside the frames: ignored
  EXPECT_EQ(A.StartFrame(), 5);
}

TEST(TXBaseActor, ScaledFramesStayInsideTheStoredRange)
{
  TXBaseActor A(nullptr);
  BaseActorFrames(A, 6);
  A.SetScaleFrames(0);
  EXPECT_EQ(A.ScaleFrames(), 1);
  A.SetScaleFrames(2);
  EXPECT_EQ(A.GetFrameCount(), 12);
  BaseActorRange(A, 3, 9, 3, aamLoop);
  for (Integer F = 3; F <= 9; ++F) {
    EXPECT_GE(A.ScaledCurrent(F), 2) << F;
    EXPECT_LE(A.ScaledCurrent(F), 4) << F;
  }
}

TEST(TXBaseActor, BlendsRunBesideTheCycleAndEnd)
{
  TXBaseActor A(nullptr);
  BaseActorFrames(A, 50);
  BaseActorRange(A, 20, 30, 20, aamLoop);
  A.SetBlendFrames(10, 10, 18);
  EXPECT_FLOAT_EQ(A.BlendWeight(), 1.0f);
  A.StepFrames(4);
  EXPECT_EQ(A.CurrentFrameBlend(), 14);
  EXPECT_FLOAT_EQ(A.BlendWeight(), 0.5f);
  EXPECT_EQ(A.NextBlendFrame(), 15);
  A.StepFrames(4);
  EXPECT_FLOAT_EQ(A.BlendWeight(), 0.0f);
  A.StepFrames(1);
  EXPECT_EQ(A.CurrentFrameBlend(), -1);
  // A blend whose end is its start weighs nothing.
  A.SetBlendFrames(7, 7, 7);
  EXPECT_FLOAT_EQ(A.BlendWeight(), 0.0f);
  // Backward modes run the blend down.
  BaseActorRange(A, 20, 30, 25, aamLoopBackward);
  A.SetBlendFrames(12, 10, 18);
  A.StepFrames(3);
  EXPECT_EQ(A.CurrentFrameBlend(), -1);
  // New animations end the blend.
  A.SetBlendFrames(12, 10, 18);
  A.SetAnimations(std::make_shared<TXAnimations>());
  EXPECT_EQ(A.CurrentFrameBlend(), -1);
}

TEST(TXBaseActor, AssignedActorsShareTheirListsAndFreeThemOnce)
{
  auto Target = std::make_unique<TXBaseActor>(nullptr);
  {
    TXBaseActor Source(nullptr);
    BaseActorFrames(Source, 8);
    Source.SetAnimations(std::make_shared<TXAnimations>());
    Source.Animations()->AddAnimation()->SetAsString("\"walk\",0,7,-1");
    TStringStream Lines("1 2 3\n0 0 0 1\n");
    Source.LoadTransformationFrames(&Lines);
    BaseActorRange(Source, 2, 6, 4, aamLoop);
    Source.SetBlendFrames(1, 0, 3);
    // The frames are counted by the target's own reference before the state is copied.
    Target->SetReference(aarMorph);
    Target->Assign(&Source);
    EXPECT_EQ(Target->Animations(), Source.Animations());
    EXPECT_EQ(&Target->TransformationFrameList(), &Source.TransformationFrameList());
    EXPECT_EQ(Target->CurrentFrame(), 4);
    EXPECT_EQ(Target->StartFrameBlend(), 0);
  }
  EXPECT_EQ(Target->Animations()->GetItem(0)->Name(), "walk");
  EXPECT_EQ(Target->TransformationFrameList().GetTransformCount(), 1);
}

TEST(TXBaseActor, TransformationFrames)
{
  TXBaseActor A(nullptr);
  EXPECT_EQ(A.GetIdentityTLFFrame(), -1);
  // Two frames: at the origin unturned, and at (10, 0, 0) turned half way about Z.
  TStringStream Lines("0 0 0\n0 0 0 1\n10 0 0\n0 0 -1 0\n");
  A.LoadTransformationFrames(&Lines);
  A.SetReference(aarTransform);
  EXPECT_EQ(A.GetFrameCount(), 2);
  // The published read-only index appends the identity frame once.
  const TPropInfo* Identity = TXBaseActor::StaticClass().FindProperty("IdentityTLFFrame");
  EXPECT_FALSE(Identity->Set);
  EXPECT_EQ(std::get<Int64>(Identity->Get(A)), 2);
  EXPECT_EQ(A.GetIdentityTLFFrame(), 2);
  EXPECT_EQ(A.GetFrameCount(), 3);
  EXPECT_TRUE(Mat4Equal(A.GetTLFMatrix(2), IdentityMatrix4f));
  EXPECT_FLOAT_EQ(A.GetTLFPosition(1)[0], 10);

  const TMatrix4f Half = A.BuildInterpolatedTLFMatrix(0, 1, 0.5f);
  EXPECT_NEAR(Half[3][0], 5, 1e-5);
  // A quarter turn about Z: X goes to +Y or -Y.
  EXPECT_NEAR(std::fabs(Half[0][1]), 1, 1e-5);
  const TMatrix4f End = A.BuildInterpolatedTLFMatrix(0, 1, 1);
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 4; ++C)
      EXPECT_NEAR(End[R][C], A.GetTLFMatrix(1)[R][C], 1e-5);

  // Euler frames interpolate through quaternions into the same rotation as the angles.
  TXBaseActor E(nullptr);
  E.TransformationFrameList().SetRotationKind(srkEuler);
  E.TransformationFrameList().Translations().Add(0, 0, 0);
  E.TransformationFrameList().Translations().Add(0, 0, 0);
  E.TransformationFrameList().EulerAngles().Add(0, 0, 0);
  E.TransformationFrameList().EulerAngles().Add(0.4f, 0, 1.0f);
  const TMatrix4f Angles = E.BuildTLFMatrix(1);
  const TMatrix4f Lerped = E.BuildInterpolatedTLFMatrix(0, 1, 1);
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C)
      EXPECT_NEAR(Lerped[R][C], Angles[R][C], 1e-5);
}

class TXBaseActorGL : public TMeshGLFixture
{
};

TEST_F(TXBaseActorGL, FrameListsCompileOncePerStoredFrame)
{
  TXBaseActor A(nullptr);
  BaseActorFrames(A, 4);
  A.SetAnimations(std::make_shared<TXAnimations>());
  A.Animations()->AddAnimation()->SetAsString("\"all\",0,3,-1");
  A.SetRenderOptimizeOptions(TXBaseActorRenderOptimizeOptions{baroCompileFrameOnRequest});
  A.SetDirectCurrentFrame(2);
  const Cardinal List2 = A.GetDisplayList(FRci);
  EXPECT_NE(List2, 0u);
  // The cycle compiled every frame at once.
  ASSERT_EQ(A.GetHandleList().size(), 4u);
  for (Cardinal Name : A.GetHandleList())
    EXPECT_NE(Name, 0u);
  A.SetDirectCurrentFrame(0);
  EXPECT_NE(A.GetDisplayList(FRci), List2);
  A.SetDirectCurrentFrame(2);
  EXPECT_EQ(A.GetDisplayList(FRci), List2);

  // A level's shared list replaces the own one; freeing leaves the shared one alone.
  std::vector<Cardinal> Shared;
  A.SetHandleList(&Shared);
  A.GetDisplayList(FRci);
  EXPECT_EQ(Shared.size(), 4u);
  A.FreeGLHandles();
  EXPECT_NE(Shared[2], 0u);
  A.SetHandleList(nullptr);
  for (Cardinal Name : A.GetHandleList())
    EXPECT_EQ(Name, 0u);
  for (Cardinal Name : Shared)
    glDeleteLists(Name, 1);

  RenderStatistics.Reset();
  A.SetOptions(TXActorOptions{aoRenderOptimize});
  A.RenderActor(FRci);
  EXPECT_EQ(RenderStatistics.DrawnActors, 1);
  // Nothing is drawn without a library material.
  FRci.CurrentLibMaterial = nullptr;
  A.RenderActorPass(FRci);
  EXPECT_EQ(RenderStatistics.DrawnActors, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/*
 * Drives a camera and its target along tracks of points in small time steps and checks where they
 * end up, how long a pass takes and what survives a trip through a stream. Each test builds its
 * tracks with Track, which also makes the new track current, then sets a movement mode and calls
 * Step to advance the list. The stream tests write the list to memory, sometimes alter the bytes,
 * and read them back from position 0.
 */
#include <gtest/gtest.h>

#include "game/environment/date_time_manager.h"
#include "game/project/camera_track.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// A track list driving a camera and its target object.
class TCameraTrackTest : public testing::Test
{
protected:
  TCameraTrackTest()
  {
    Camera.SetTargetObject(&Target);
    List.SetCamera(&Camera);
    List.SetDateTimeManager(&Clock);
  }
  // The eye gets the same X as the target and sits 5 higher in Y and Z, so target (10, 0, 0) pairs
  // with eye (10, 5, 5). Tests that compare the two along X depend on this.
  TXCameraTrack* Track(std::initializer_list<TVector3f> ATargets, bool ASmooth)
  {
    TXCameraTrack* T = List.AddTrack();
    for (const TVector3f& P : ATargets) {
      TXCameraTrackPoint* Point = T->AddPoint();
      Point->TargetCoord()->SetPoint(P.X, P.Y, P.Z);
      Point->LocalEyeCoord()->SetPoint(P.X, P.Y + 5, P.Z + 5);
    }
    T->SetSmooth(ASmooth);
    List.SetCurrentTrackIndex(List.GetCount() - 1);
    return T;
  }
  void Step(Double ADelta) { List.Advance({ADelta, 0}); }

  // Members are destroyed in reverse order, so List goes before the clock, camera and target it
  // was given.
  TQVRDummyCube Target{nullptr};
  TQVRCamera Camera{nullptr};
  TXDateTimeManager Clock;
  TXCameraTrackList List{nullptr};
};

} // namespace

TEST_F(TCameraTrackTest, ABounceForwardTrackVisitsItsPointsThereAndBackAndEndsEachLegOnThePoint)
{
  TXCameraTrack* T = Track({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, false);
  T->SetMovementMode(mmDoTrackListBounceForward);
  std::vector<Integer> Visited;
  // The cap of 2000 steps of 0.05 s, 100 s in all, ends the loop if the track stops changing
  // points.
  for (int I = 0; I < 2000 && Visited.size() < 7; ++I) {
    const Integer Before = T->CurrentIndex();
    Step(0.05);
    if (T->CurrentIndex() == Before)
      continue;
    // A negative index means no point has been taken up yet, so there is no finished leg to check.
    if (Before >= 0) {
      const TVector3f Want = T->GetPoint(Before)->TargetCoord()->GetAsAffineVector();
      EXPECT_TRUE(Target.Position()->Equals(Want)) << "leg to point " << Before;
    }
    Visited.push_back(T->CurrentIndex());
  }
  EXPECT_EQ(Visited, (std::vector<Integer>{0, 1, 2, 1, 0, 1, 2}));
}

TEST_F(TCameraTrackTest, NextIndexFollowsTheMovementMode)
{
  TXCameraTrack* T = Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false);
  struct TCase { TXMovementMode Mode; Integer From, Next; };
  const TCase Cases[] = {
    {mmDoTrackOnce, 2, 2}, {mmDoTrackOnce, 0, 1}, {mmDoTrackListLoop, 2, 0}, {mmDoTrackListBounceForward, 2, 1},
    {mmDoTrackListBounceBackward, 0, 1}, {mmDoTrackListBounceBackward, 2, 1}, {mmDoTrackPosition, 1, 0},
    {mmDoTrackOnce, -1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Integer(C.Mode) * 10 + C.From);
    T->SetMovementMode(C.Mode);
    T->SetCurrentIndex(C.From);
    EXPECT_EQ(T->NextIndex(), C.Next);
  }
  // An index past the end is clamped to the last point: 7 becomes 2 on a track of three.
  T->SetCurrentIndex(7);
  EXPECT_EQ(T->CurrentIndex(), 2);
}

TEST_F(TCameraTrackTest, ASmoothPassTakesItsTimeAndTheGameSpeedScalesTargetAndEyeAlike)
{
  TXCameraTrack* T = Track({{0, 0, 0}, {100, 0, 0}}, true);
  EXPECT_FLOAT_EQ(T->GetSmoothMoveTime(), 0);   // the default range 0..0 is no path
  // The range must span a path before a time can be set for it. Points 0 to 1 are 100 units apart,
  // so 10 s means 10 units a second.
  T->SmoothEndPoint = 1;
  T->SetSmoothMoveTime(10);
  EXPECT_NEAR(T->SmoothMoveStep, 1.6f, 1e-4);
  T->SetSmoothLocalMoveTime(10);
  EXPECT_NEAR(T->GetSmoothMoveTime(), 10, 1e-3);
  EXPECT_NEAR(T->GetSmoothLocalMoveTime(), 10, 1e-3);

  // At twice the normal speed the pass takes 5 real seconds, and the target and the eye stay level.
  Clock.SetSpeedFactor(2 * Clock.NormalSpeedFactor());
  T->SetMovementMode(mmDoTrackOnce);
  Double Real = 0;
  while (T->MovementMode() != mmNone && Real < 20) {
    Step(0.01);
    Real += 0.01;
    // The step that ends the pass sets the mode to mmNone, so its positions are not compared.
    if (T->MovementMode() != mmNone) {
      ASSERT_NEAR(Target.Position()->X(), Camera.Position()->X(), 0.5) << Real;
    }
  }
  EXPECT_NEAR(Real, 5, 0.05);
}

TEST_F(TCameraTrackTest, AListRoundTripsItsTracksAndKeepsASmoothPassWhereItStood)
{
  TXCameraTrack* T = Track({{0, 0, 0}, {50, 0, 0}, {50, 0, 50}}, true);
  T->Name = "Intro";
  T->SmoothEndPoint = 2;
  T->GetPoint(1)->RotationMode = TXCameraRotationMode::rmAfterMove;
  T->GetPoint(1)->MoveStep = 2.5f;
  T->SetMovementMode(mmDoTrackOnce);
  // Three seconds of movement leave the pass under way, so the travelled distances compared below
  // are not zero.
  for (int I = 0; I < 30; ++I)
    Step(0.1);
  ASSERT_GT(T->TargetTravelled(), 0);
  Track({}, false)->Name = "Empty";

  TMemoryStream S;
  List.WriteToStream(&S);
  S.SetPosition(0);
  TXCameraTrackList Read(nullptr);
  Read.ReadFromStream(&S);
  // The reader must consume exactly what the writer produced, with no bytes left over.
  EXPECT_EQ(S.Position(), S.Size());
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.CurrentTrackIndex(), -1);
  // The name was stored as "Intro", so this lookup also shows that case is ignored.
  const TXCameraTrack* R = Read.FindByName("INTRO");
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->PointCount(), 3);
  EXPECT_EQ(R->GetPoint(1)->RotationMode, TXCameraRotationMode::rmAfterMove);
  EXPECT_FLOAT_EQ(R->GetPoint(1)->MoveStep, 2.5f);
  EXPECT_EQ(R->MovementMode(), mmDoTrackOnce);
  EXPECT_FLOAT_EQ(R->TargetTravelled(), T->TargetTravelled());
  EXPECT_FLOAT_EQ(R->EyeTravelled(), T->EyeTravelled());
  EXPECT_FALSE(Read.FindByName("Empty")->Smooth());

  // Reading into a list keeps its current track index: the index is not part of the stream.
  List.SetCurrentTrackIndex(1);
  S.SetPosition(0);
  List.ReadFromStream(&S);
  EXPECT_EQ(List.CurrentTrackIndex(), 1);
}

TEST_F(TCameraTrackTest, AMalformedStreamIsRefusedAndTheListStaysAsItWas)
{
  Track({{0, 0, 0}, {1, 0, 0}}, false)->Name = "Kept";
  TMemoryStream Good;
  List.WriteToStream(&Good);
  // The length is passed explicitly because the data holds zero bytes, which would end a plain C
  // string.
  const String Bytes(reinterpret_cast<const char*>(Good.Memory()), size_t(Good.Size()));
  struct TCase { String Data; const char* Why; };
  String BadCount = Bytes;
  BadCount[1] = char(0x7F);                    // an absurd track count
  // Losing the last 3 bytes makes the read fail only at the end of the track, after its name and
  // points have been read.
  const TCase Cases[] = {{Bytes.substr(0, Bytes.size() - 3), "truncated"}, {BadCount, "count"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    TMemoryStream S;
    S.WriteBuffer(C.Data.data(), Int64(C.Data.size()));
    S.SetPosition(0);
    EXPECT_THROW(List.ReadFromStream(&S), EReadError);
    // Both cases use the same list, so a refused read must leave it intact for the next one.
    ASSERT_EQ(List.GetCount(), 1);
    EXPECT_EQ(List.GetTrack(0)->Name, "Kept");
  }
}

TEST_F(TCameraTrackTest, ModeBytesOutsideTheirEnumerationsReadAsStoredAndLeaveTheTrackIdle)
{
  Track({{0, 0, 0}, {1, 0, 0}}, false)->Name = "Odd";
  TMemoryStream Good;
  List.WriteToStream(&Good);
  String Bytes(reinterpret_cast<const char*>(Good.Memory()), size_t(Good.Size()));
  // The sum is 16, and the 3 in it is the length of "Odd"; a name of another length moves the
  // offset.
  const size_t FirstPoint = 1 + 4 + 4 + 3 + 4;
  Bytes[FirstPoint] = 9;                                      // the first point's rotation mode
  Bytes[FirstPoint + 3] = 7;                                  // its acceleration mode
  // Counting from the end works because this is the only track; eight bytes follow the mode.
  Bytes[Bytes.size() - 9] = 7;                                // the track's movement mode
  TMemoryStream S;
  S.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  S.SetPosition(0);
  List.ReadFromStream(&S);
  ASSERT_EQ(List.GetCount(), 1);
  TXCameraTrack* T = List.GetTrack(0);
  EXPECT_EQ(Byte(T->GetPoint(0)->RotationMode), 9);
  EXPECT_EQ(Byte(T->GetPoint(0)->AccelerationModeMove), 7);
  EXPECT_EQ(Byte(T->MovementMode()), 7);
  List.SetCurrentTrackIndex(0);
  const TVector4f Before = Camera.Position()->AsVector();
  for (int I = 0; I < 10; ++I)
    Step(0.1);
  EXPECT_EQ(Camera.Position()->AsVector().X, Before.X);
}

TEST_F(TCameraTrackTest, ASmoothRangeFromFarOutsideTheTrackGivesAnEmptyPass)
{
  // Start far above the last point and end far below the first: the span is empty, not 2^31 shares.
  TXCameraTrack* T = Track({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, true);
  T->SmoothStartPoint = 0x7FFFFFFF;
  // End minus start is -2147483649, one below the 32-bit minimum, so a plain 32-bit subtraction
  // would wrap to a huge positive span.
  T->SmoothEndPoint = -2;
  T->SetMovementMode(mmDoTrackOnce);
  TMemoryStream S;
  List.WriteToStream(&S);
  S.SetPosition(0);
  TXCameraTrackList Read(nullptr);
  Read.ReadFromStream(&S);
  ASSERT_EQ(Read.GetCount(), 1);
  EXPECT_EQ(Read.GetTrack(0)->TargetPathLength(), 0);
  EXPECT_EQ(Read.GetTrack(0)->GetSmoothMoveTime(), 0);
  EXPECT_EQ(T->GetSmoothMoveTime(), 0);
}

// The track point's binary form: a controller written and read back is the same one, its preset
// found again by name; a damaged form is refused with its offset and the field, changing nothing.
#include <gtest/gtest.h>

#include "game/environment/track_point_preset.h"
#include "game/objects/track_point.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// A controller without owner using every part of the form.
void Fill(TXTrackPoint& T, const TXTrackPointPreset* APreset)
{
  T.AddPoint({1, 0, 2});
  T.AddPoint({3, 0.5f, 4});
  T.AddPoint({-5, 1, 6});
  T.Points[1].GreenIndex = 7;
  T.MoveStepInterval = 120;
  T.MoveStep = 0.75f;
  T.TurnStepInterval = 90;
  T.TurnStep = 12;
  T.AnimationNameMove = "Walk";
  T.AnimationNameStand = "Stand";
  T.RestorePointIndex(2);
  T.MovementMode = mmDoTrackListLoop;
  T.EpsilonDistance = 0.3f;
  T.UseAnimationCycles = true;
  T.RaycastArrow = false;
  T.OnStatePointChanged = "Changed";
  T.OnStateEndPointReached = "End";
  T.OnStateCollectingPointReached = "Collect";
  T.OnStateExtPointReached = "Ext";
  T.ExtPoint = {9, 0, 9};
  T.DistanceToPoint = 2.5f;
  T.TargetRotatingMode = 2;
  T.RotatingTargetCoords = {4, 0, 4};
  T.OnStateDirectionReached = "Faced";
  T.ArrowTargetPosition = {20, 0, 0};
  T.ArrowAngle = 30;
  T.ArrowScriptValue = 0.125f;
  T.OnStateArrowTargetReached = "Landed";
  T.SetPreset(APreset);
  T.CorrectInterval = true;
  T.SelectMoveInfo(2.0f);
  T.Speed = 1.5f;
  T.StepKind = 5;
  T.AlignToFlagman = true;
  T.TurnCounter = 3;
  T.CarriedTime = 0.25;
  T.PathTag = 42;
}

String Bytes(const TXTrackPoint& T)
{
  TStringStream S;
  T.WriteToStream(&S);
  return S.DataString();
}

struct TPresets
{
  TPresets()
  {
    Walk.Name = "Walk";
    Walk.Items.resize(3);
    for (size_t I = 0; I < Walk.Items.size(); ++I)
      Walk.Items[I].MoveStep = Single(I);
  }
  TXTrackPointPresetFinder Finder() const
  {
    return [this](const String& AName) { return AName == Walk.Name ? &Walk : nullptr; };
  }
  TXTrackPointPreset Walk;
};

} // namespace

TEST(TXTrackPointStream, AControllerWrittenAndReadBackIsTheSameWithItsPresetFoundByName)
{
  const TPresets Presets;
  TXTrackPoint Source(nullptr);
  Fill(Source, &Presets.Walk);
  const String Written = Bytes(Source);
  TXTrackPoint Read(nullptr);
  TStringStream S(Written);
  Read.ReadFromStream(&S, Presets.Finder());
  EXPECT_EQ(S.Position(), S.Size());
  EXPECT_EQ(Bytes(Read), Written);
  ASSERT_EQ(Read.GetPointCount(), 3);
  EXPECT_FLOAT_EQ(Read.GetPoint(2).X, -5);
  EXPECT_EQ(Read.Points[1].GreenIndex, 7);
  EXPECT_EQ(Read.CurrentPointIndex(), 2);
  EXPECT_EQ(Read.MovementMode, mmDoTrackListLoop);
  EXPECT_EQ(Read.AnimationNameStand, "Stand");
  EXPECT_EQ(Read.OnStateCollectingPointReached, "Collect");
  EXPECT_TRUE(Read.UseAnimationCycles);
  EXPECT_FALSE(Read.RaycastArrow);
  EXPECT_EQ(Read.CurrentPreset, &Presets.Walk);
  ASSERT_NE(Read.CurrentMoveInfo(), nullptr);
  EXPECT_FLOAT_EQ(Read.CurrentMoveInfo()->MoveStep, 2);
  EXPECT_EQ(Read.PathTag, 42);
  EXPECT_FLOAT_EQ(Read.TargetPoint.X, -5) << "the target follows the current point";

  // Without the library the preset is none, and so are its move infos.
  TXTrackPoint NoLibrary(nullptr);
  TStringStream Again(Written);
  NoLibrary.ReadFromStream(&Again);
  EXPECT_EQ(NoLibrary.CurrentPreset, nullptr);
  EXPECT_EQ(NoLibrary.CurrentMoveInfo(), nullptr);
  EXPECT_EQ(NoLibrary.OnStateDirectionReached, "Faced");

  // A walk that went past its last point stays finished: the index comes back as stored.
  Source.RestorePointIndex(3);
  Source.MovementMode = mmDoTrackOnce;
  TXTrackPoint Finished(nullptr);
  TStringStream Past(Bytes(Source));
  Finished.ReadFromStream(&Past, Presets.Finder());
  EXPECT_EQ(Finished.CurrentPointIndex(), 3);
  EXPECT_EQ(Finished.GetMovementMode(), mmNone);
}

TEST(TXTrackPointStream, ADamagedFormIsRefusedWithItsFieldAndChangesNothing)
{
  TXTrackPoint Source(nullptr);
  Fill(Source, nullptr);
  const String Written = Bytes(Source);
  TXTrackPoint Target(nullptr);
  Target.AddPoint({8, 8, 8});
  auto Refused = [&](const String& ABytes) {
    TStringStream S(ABytes);
    try {
      Target.ReadFromStream(&S);
    } catch (const EReadError& E) {
      EXPECT_EQ(Target.GetPointCount(), 1) << "nothing changed";
      return E.Message();
    }
    return String("read");
  };
  for (size_t Cut = 0; Cut < Written.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    const String Fault = Refused(Written.substr(0, Cut));
    EXPECT_EQ(Fault.rfind("offset ", 0), 0u) << Fault;
  }
  // A point count past the bytes left is refused before anything is made for it.
  String Huge = Written;
  const Integer Count = 0x10000000;
  Huge.replace(0, 4, reinterpret_cast<const char*>(&Count), 4);
  EXPECT_NE(Refused(Huge).find("track point count: 268435456 points do not fit in the bytes left"), String::npos);
  String Mode = Written;
  Mode[4 + 3 * 12 + 16 + 4 + 4 + 4 + 5 + 4] = char(9);   // after the points, steps, two names, index
  EXPECT_NE(Refused(Mode).find("movement mode: 9 is no movement mode"), String::npos);
}

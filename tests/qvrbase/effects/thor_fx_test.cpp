// Lightning: the bolt's points, the point callback, the buffer's sizes, parameters and file keys,
// and the core line on screen.
#include "effects_fixture.h"

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/filer.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// The members are built in order, so Bolt is made on a live Owner, and the constructor body then
// binds it. Owner holds the effect and Bolt is only a pointer to it. Manager is destroyed before
// Owner, so the effect must cope with losing its manager first. The fixed RandSeed makes the
// random displacement repeat.
struct TThorFixture
{
  TThorFixture() { RandSeed = 5; Bolt->SetManager(&Manager); }
  TQVRBaseSceneObject Owner{nullptr};
  TQVRThorFXManager Manager{nullptr};
  TQVRBThorFX* Bolt = FindOrCreateThorFX(&Owner, "");
};

}  // namespace

TEST(TQVRThorFXManager, WithoutWildnessOrVibrationTheBoltRunsStraightTowardItsTarget)
{
  // The targets cover a slanted direction, the axes and straight back along Z, so the turn toward
  // the target is tried in its special directions too.
  const TVector3f Targets[] = {{0, 1, 0}, {3, 0, 4}, {1, -2, 2}, {0, 0, -5}, {-1, 0, 0}};
  for (const TVector3f& T : Targets) {
    SCOPED_TRACE(testing::Message() << T.X << " " << T.Y << " " << T.Z);
    TThorFixture F;
    F.Bolt->Wildness = 0;
    F.Bolt->Target()->SetPoint(T.X, T.Y, T.Z);
    F.Manager.CalcPoints(F.Bolt);
    ASSERT_EQ(F.Manager.PointCount(), 64);
    for (Integer I = 0; I < 64; ++I) {
      const Single K = Single(I) / 64;
      EXPECT_NEAR(F.Manager.Point(I).X, T.X * K, 1e-4f) << I;
      EXPECT_NEAR(F.Manager.Point(I).Y, T.Y * K, 1e-4f) << I;
      EXPECT_NEAR(F.Manager.Point(I).Z, T.Z * K, 1e-4f) << I;
    }
  }
}

TEST(TQVRThorFXManager, WildnessDisplacesTheInnerPointsButNotTheEnds)
{
  TThorFixture F;
  // With the target on the Z axis an undisplaced bolt has X = 0 throughout, so X alone measures
  // the displacement.
  F.Bolt->Target()->SetPoint(0, 0, 10);
  F.Bolt->Wildness = 4;
  F.Manager.CalcPoints(F.Bolt);
  EXPECT_EQ(F.Manager.Point(0).X, 0);
  EXPECT_EQ(F.Manager.Point(63).X, 0);
  Single Largest = 0;
  // Both ends were just found to be 0, so a largest value above 0.1 can only come from an inner
  // point.
  for (Integer I = 0; I < 64; ++I)
    Largest = std::max(Largest, std::fabs(F.Manager.Point(I).X));
  EXPECT_GT(Largest, 0.1f);
}

// A zero target has no direction to turn toward. The check on the length also fails on a NaN,
// which dividing by that zero length would produce.
TEST(TQVRThorFXManager, ATargetAtTheOriginPutsEveryPointThere)
{
  TThorFixture F;
  F.Bolt->Wildness = 0;
  F.Bolt->Target()->SetPoint(0, 0, 0);
  F.Manager.CalcPoints(F.Bolt);
  for (Integer I = 0; I < F.Manager.PointCount(); ++I)
    EXPECT_NEAR(Vec3Length(TVector3f{F.Manager.Point(I).X, F.Manager.Point(I).Y, F.Manager.Point(I).Z}), 0, 1e-6f);
}

TEST(TQVRThorFXManager, APointCallbackOverridesThePointBeforeItTurnsTowardTheTarget)
{
  TThorFixture F;
  F.Bolt->Target()->SetPoint(0, 0, 2);          // straight ahead along Z: no turn
  std::vector<Integer> Seen;
  F.Bolt->OnCalcPoint = [&](TQVRBThorFX* ASender, Integer APoint, Single& AX, Single& AY, Single& AZ) {
    EXPECT_EQ(ASender, F.Bolt);
    Seen.push_back(APoint);
    // The coordinates come by reference, already computed. Only point 5 is replaced, and the other
    // points pass through as they are.
    if (APoint == 5)
      AX = 1, AY = 2, AZ = 3;
  };
  F.Manager.CalcPoints(F.Bolt);
  // One call for each of the 64 points, the ends included.
  ASSERT_EQ(Seen.size(), 64u);
  EXPECT_NEAR(F.Manager.Point(5).X, 1, 1e-5f);
  EXPECT_NEAR(F.Manager.Point(5).Y, 2, 1e-5f);
  EXPECT_NEAR(F.Manager.Point(5).Z, 3, 1e-5f);
}

TEST(TQVRThorFXManager, TwoPointsAreUndisplacedAndFewerMakeNoBolt)
{
  struct TCase { Integer MaxPoints, Points; };
  // A bolt needs at least two points. 1, 0 and -3 are stored as given but yield no points, while 3
  // yields 3.
  const TCase Cases[] = {{2, 2}, {1, 0}, {0, 0}, {-3, 0}, {3, 3}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.MaxPoints);
    TThorFixture F;
    F.Bolt->Vibrate = 0;
    F.Bolt->Target()->SetPoint(0, 0, 1);
    F.Manager.SetMaxPoints(C.MaxPoints);
    EXPECT_EQ(F.Manager.MaxPoints(), C.MaxPoints) << "any value is stored";
    F.Manager.CalcPoints(F.Bolt);
    EXPECT_EQ(F.Manager.PointCount(), C.Points);
    // With two points there are only the ends, and these are not displaced even though Wildness
    // keeps its default here.
    if (C.MaxPoints == 2)
      for (Integer I = 0; I < 2; ++I) {
        EXPECT_EQ(F.Manager.Point(I).X, 0);
        EXPECT_EQ(F.Manager.Point(I).Y, 0);
      }
  }
}

TEST(TQVRBThorFX, AnUnknownBlendingWordWrittenGivesOpaqueButReadFromAFileKeepsTheMode)
{
  TThorFixture F;
  F.Bolt->SetParamString("GlowBlendingMode", "bmTransparency");
  EXPECT_EQ(F.Bolt->GlowBlendingMode, bmTransparency);
  // The name is matched without regard to case, and the unknown word replaces the earlier
  // bmTransparency by bmOpaque.
  F.Bolt->SetParamString("glowblendingmode", "bmNoSuchMode");
  EXPECT_EQ(F.Bolt->GlowBlendingMode, bmOpaque);
  // A mode other than bmOpaque is set first, so that keeping it can be told from falling back to
  // opaque.
  F.Bolt->GlowBlendingMode = bmAdditive;
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(
      "section.begin\n GlowBlendingMode = bmNoSuchMode\n CoreBlendingMode = bmModulate\nsection.end\n"));
  // An unknown word does not fail the load, and the key after it is still read.
  ASSERT_TRUE(F.Bolt->LoadFromParser(Doc.Section(0)));
  EXPECT_EQ(F.Bolt->GlowBlendingMode, bmAdditive);
  EXPECT_EQ(F.Bolt->CoreBlendingMode, bmModulate);
}

TEST(TQVRBThorFX, ParametersAndFileKeysRoundTrip)
{
  TThorFixture F;
  TQVRBThorFX& B = *F.Bolt;
  B.SetParamVector3("Target", 1, 2, 3);
  B.SetParamVector3("OFFSET", 4, 5, 6);
  B.SetParamVector4("CoreColor", 1, 0, 0, 0.5f);
  B.SetParamFloat("GlowSize", 0.7f);
  B.SetParamBool("Glow", false);
  B.SetParamString("OnCalcPointState", "StateBolt");
  // An unknown name is ignored when set and reads back as 0 below, with no exception either way.
  B.SetParamFloat("NoSuchParameter", 3);
  Single X, Y, Z, W;
  B.GetParamVector3("target", X, Y, Z);
  EXPECT_EQ(Z, 3);
  EXPECT_EQ(B.Target()->W(), 1) << "set as a point";
  B.GetParamVector4("corecolor", X, Y, Z, W);
  EXPECT_EQ(W, 0.5f);
  EXPECT_FALSE(B.GetParamBool("glow"));
  EXPECT_EQ(B.GetParamFloat("NoSuchParameter"), 0);
  EXPECT_EQ(B.GetParamString("OnCalcPointState"), "StateBolt");

  // The saved text is the reference for both copies: one loaded from it and one assigned must save
  // to the identical text.
  const std::string Saved = DumpSection([&](TQVRParserStruct* S) { B.SaveToParser(S); });
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Saved));
  TQVRBaseSceneObject Other(nullptr);
  TQVRBThorFX* Loaded = FindOrCreateThorFX(&Other, "");
  ASSERT_TRUE(Loaded->LoadFromParser(Doc.Section(0)));
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Loaded->SaveToParser(S); }), Saved);
  TQVRBThorFX* Copy = FindOrCreateThorFX(&Other, "copy");
  Copy->Assign(&B);
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Copy->SaveToParser(S); }), Saved);
  EXPECT_EQ(Copy->Manager(), &F.Manager);
  // Assign carries the name too: the effect created as "copy" ends with the source's name.
  EXPECT_EQ(Copy->Name(), B.Name());

  ASSERT_TRUE(Doc.LoadFromText("section.begin\nsection.end\n"));
  // 9 is set first to show that a section without the key brings back the default 64 instead of
  // leaving the current value.
  F.Manager.SetMaxPoints(9);
  F.Manager.LoadFromParserStruct(Doc.Section(0));
  EXPECT_EQ(F.Manager.MaxPoints(), 64);
}

// The effect's fields are published: they stream as properties, GlowSize and Vibrate only when not 1.
TEST(TQVRBThorFX, ThePublishedFieldsStreamAndSkipAGlowAndVibrationOfOne)
{
  TThorFixture F;
  TQVRBThorFX& B = *F.Bolt;
  B.SetManager(nullptr);
  const auto Write = [&] {
    TMemoryStream S;
    {
      // The inner scope ends the writer before the stream's bytes are taken, so nothing it may
      // still buffer is lost.
      TWriter W(&S);
      W.WriteProperties(&B);
      // The end mark is what the reading loop below stops at.
      W.WriteListEnd();
    }
    return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  };
  B.GlowSize = 1;
  B.Vibrate = 1;
  String Bytes = Write();
  // Property names are stored as plain text in the stream, so searching the bytes shows whether a
  // property was written.
  EXPECT_EQ(Bytes.find("GlowSize"), String::npos);
  EXPECT_EQ(Bytes.find("Vibrate"), String::npos);
  B.GlowSize = 0.5f;
  B.Vibrate = 0.25f;
  B.Wildness = 3;
  B.SetParamVector3("Target", 1, 2, 3);
  B.SetParamVector4("CoreColor", 1, 0, 0, 0.5f);
  B.Glow = false;
  B.GlowBlendingMode = bmModulate;
  B.OnCalcPointState = "StateBolt";
  Bytes = Write();
  EXPECT_NE(Bytes.find("GlowSize"), String::npos);
  EXPECT_NE(Bytes.find("Vibrate"), String::npos);

  TQVRBaseSceneObject Other(nullptr);
  TQVRBThorFX* Loaded = FindOrCreateThorFX(&Other, "");
  TMemoryStream S;
  S.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  // Writing left the position at the end, so the reader needs it moved back to the start.
  S.SetPosition(0);
  TReader R(&S);
  while (!R.EndOfList())
    R.ReadProperty(Loaded);
  const auto Dump = [](TQVRBThorFX* AFX) { return DumpSection([&](TQVRParserStruct* P) { AFX->SaveToParser(P); }); };
  EXPECT_EQ(Dump(Loaded), Dump(&B));
}

TEST(TQVRBThorFX, TheCoreLineIsDrawnOnTheSegmentToTheTarget)
{
  TViewedScene Scene(64, 64);
  auto* Renderer = Scene.Scene.ObjectRoot()->AddNewChild<TQVRThorFXRenderer>();
  TQVRThorFXManager Manager(nullptr);
  Manager.SetRenderer(Renderer);
  auto* Owner = Scene.Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Owner->Position()->SetPoint(-0.5f, 0.3f, 0);
  TQVRBThorFX* Bolt = FindOrCreateThorFX(Owner, "");
  Bolt->SetManager(&Manager);
  Bolt->Wildness = 0;
  // Without the glow only the core line is lit, so the extent and thickness measured below are its
  // own.
  Bolt->Glow = false;
  Bolt->Target()->SetPoint(1, 0, 0);            // from (-0.5, 0.3) to (0.5, 0.3) in the world
  const TQVRColor Red(nullptr, {1, 0, 0, 1});
  Bolt->SetCoreColor(&Red);
  Scene.Viewer.Render();
  const auto Frame = Scene.Viewer.Buffer()->CaptureBitmap32();
  // Rows go from the bottom; the first lit one holds the line at y = 0.3.
  Integer LineRow = -1, TopRow = -1, Lit = 0, Left = 64, Right = -1;
  // Rows are visited in rising order, so LineRow keeps the first lit row and TopRow ends on the
  // last. If nothing is lit, Left stays 64 and Right -1, and the checks below fail.
  for (Integer Y = 0; Y < Frame->Height(); ++Y)
    for (Integer X = 0; X < Frame->Width(); ++X)
      if (Frame->ScanLine(Y)[X * 4] > 60) {
        LineRow = LineRow < 0 ? Y : LineRow;
        ++Lit;
        Left = std::min(Left, X);
        Right = std::max(Right, X);
        TopRow = Y;
      }
  EXPECT_GT(Lit, 10);
  EXPECT_GT(LineRow, Frame->Height() / 2) << "above the middle: the bolt runs at y = 0.3";
  // In a frame 64 wide the line must begin left of column 28 and end right of column 36.
  EXPECT_LT(Left, Frame->Width() / 2 - 4) << "it starts left of the middle";
  EXPECT_GT(Right, Frame->Width() / 2 + 4) << "and ends right of it";
  EXPECT_GT(Left, 0) << "between its two ends only";
  EXPECT_LT(Right, Frame->Width() - 1);
  EXPECT_LE(TopRow - LineRow, 4) << "every core pixel lies on the band of rows of the segment";
  // The manager is declared after the scene and so is destroyed before it. The link is cut here
  // while both still live.
  Manager.SetRenderer(nullptr);
}

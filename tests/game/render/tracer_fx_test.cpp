// Tracer ribbons: how points are laid down behind a moving object, age through the presets and go;
// the point store's bound; the manager's keys (on screen: effect_renderers_test.cpp).
#include <gtest/gtest.h>

#include <memory>

#include "game/render/tracer_fx.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_ops.h"
#include "rtl/random.h"

namespace {

// Drives a tracer manager by hand and checks the points its ribbons keep, with no drawing. The
// fixture ties one scene object to one manager through an effect; a test moves the object, then
// calls Step, and only that step lays points down, ages them and frees finished ribbons. Tests
// therefore read the ribbon after a step, not straight after a move. The later tests need no
// motion: they build managers directly and check how settings are read, written, clamped and
// bound.
struct TTracerFixture
{
  explicit TTracerFixture(Integer APresets = 1)
  {
    // The random generator is global, so a fixed seed makes its draws the same whatever test ran
    // before.
    RandSeed = 7;
    for (Integer I = 0; I < APresets; ++I)
      Manager.AddPreset();
    Effect = FindOrCreateTracerFX(&Owner, "");
    Manager.AttachEffect(Effect);
  }
  void MoveTo(Single AX, Single AY, Single AZ) { Owner.Position()->SetPoint(AX, AY, AZ); }
  // The clock moves first, so the manager gets the time at the end of the step. With the default,
  // three steps reach 0.3, just past the 0.25 lives used below.
  void Step(Double ADt = 0.1)
  {
    Time += ADt;
    Manager.Advance({ADt, Time});
  }
  // Null once the manager has freed the ribbon, so it is looked up afresh on every call rather
  // than stored.
  TXTracerParticle* Ribbon() const { return Manager.ParticleCount() ? Manager.GetParticle(0) : nullptr; }
  // -1 means there is no ribbon, while 0 means a ribbon without points.
  Integer Points() const { return Ribbon() ? Ribbon()->PointCount() : -1; }

  // Members are destroyed in reverse order, so the manager goes before the object its ribbon
  // follows.
  TQVRBaseSceneObject Owner{nullptr};
  TXTracerFXManager Manager{nullptr};
  TXTracerFX* Effect = nullptr;
  Double Time = 0;
};

}  // namespace

TEST(TXTracerFXManager, WithoutPresetsAnAttachedRibbonKeepsNoPointsAndADetachedOneFreesItself)
{
  TTracerFixture F(0);
  for (Integer I = 0; I < 5; ++I) {
    F.MoveTo(Single(I) * 3, 0, 0);
    F.Step();
  }
  ASSERT_EQ(F.Manager.ParticleCount(), 1);
  EXPECT_EQ(F.Points(), 0);
  // With no points left to fade, a single step is enough to free the detached ribbon.
  delete F.Effect;
  F.Step();
  EXPECT_EQ(F.Manager.ParticleCount(), 0);
}

TEST(TXTracerFXManager, AStandingObjectAddsNoPointsAndTheLastPointFollowsSmallMoves)
{
  TTracerFixture F;
  // Six steps last 0.6, far below this life, so ageing cannot be what keeps the count at 2.
  F.Manager.GetPreset(0)->LifeTime = 100;
  F.MoveTo(1, 2, 3);
  for (Integer I = 0; I < 6; ++I)
    F.Step();
  EXPECT_EQ(F.Points(), 2);
  F.MoveTo(1.5f, 2, 3);                        // half a MinStep
  F.Step();
  ASSERT_EQ(F.Points(), 2);
  EXPECT_FLOAT_EQ(F.Ribbon()->Point(1).Position.X, 1.5f);
  // A point's Distance is measured to the next newer one, so moving the head by 0.5 changes the
  // value held by point 0.
  EXPECT_FLOAT_EQ(F.Ribbon()->Point(0).Distance, 0.5f);
}

TEST(TXTracerFXManager, AJumpAddsOnePointWithoutAutoDivideAndOnePerWholeStepWithIt)
{
  // With a MinStep of 1, a jump of 3.5 holds three whole steps and so adds three points; 0.5 holds
  // none, and the head just moves.
  const struct { bool AutoDivide; Single Jump; Integer Added; } Cases[] = {
      {false, 3.5f, 1}, {true, 3.5f, 3}, {true, 1.5f, 1}, {true, 0.5f, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.AutoDivide << " " << C.Jump);
    TTracerFixture F;
    F.Manager.GetPreset(0)->LifeTime = 100;
    F.Manager.AutoDivide = C.AutoDivide;
    // The first step lays one point and the second another, giving the two that the jump is
    // counted from.
    F.Step();
    F.Step();
    ASSERT_EQ(F.Points(), 2);
    F.MoveTo(C.Jump, 0, 0);
    F.Step();
    EXPECT_EQ(F.Points(), 2 + C.Added);
    EXPECT_FLOAT_EQ(F.Ribbon()->Point(F.Points() - 1).Position.X, C.Jump) << "the newest point is at the object";
  }
}

TEST(TXTracerFXManager, PointsAgeThroughThePresetsAndGoAfterTheLastUnlessRepeatable)
{
  {
    SCOPED_TRACE("LifeTime 0 moves on at the next step");
    TTracerFixture F(2);
    F.Manager.GetPreset(0)->LifeTime = 0;
    F.Manager.GetPreset(1)->LifeTime = 100;
    F.Step();
    ASSERT_EQ(F.Points(), 1);
    // A point is aged in the same step that lays it, so after one step it has already left preset
    // 0.
    EXPECT_EQ(F.Ribbon()->Point(0).PresetIndex, 1);
    EXPECT_EQ(F.Ribbon()->Point(0).Progress, 0);
  }
  {
    SCOPED_TRACE("one preset: the points die after its life");
    TTracerFixture F;
    F.Manager.GetPreset(0)->LifeTime = 0.25f;
    F.Step();
    F.Step();
    EXPECT_EQ(F.Points(), 2);
    F.Step();
    EXPECT_EQ(F.Points(), 1) << "the older point is gone; the newest is re-made at the head";
  }
  {
    SCOPED_TRACE("Repeatable keeps an attached ribbon's points until the effect goes");
    TTracerFixture F;
    F.Manager.GetPreset(0)->LifeTime = 0.25f;
    F.Manager.Repeatable = true;
    // Twenty steps last 2.0, eight times the preset's life.
    for (Integer I = 0; I < 20; ++I)
      F.Step();
    EXPECT_EQ(F.Points(), 2);
    delete F.Effect;
    F.Step();
    F.Step();
    F.Step();
    EXPECT_EQ(F.Manager.ParticleCount(), 0) << "the detached ribbon faded and freed itself";
  }
}

TEST(TXTracerFXManager, ARibbonHoldsAtMostMaxPointsAndEveryRibbonGetsThem)
{
  TTracerFixture F;
  F.Manager.GetPreset(0)->LifeTime = 1000;
  F.Manager.SetMaxPoints(5);
  // The fixture attached this ribbon before the limit changed, so it is initialised again under
  // the new one.
  F.Manager.InitParticle(F.Ribbon());
  for (Integer I = 1; I <= 12; ++I) {
    F.MoveTo(Single(I) * 2, 0, 0);
    F.Step();
  }
  EXPECT_EQ(F.Points(), 5);
  // Point 4 is the newest, at 12 * 2 = 24: a full ribbon drops its oldest points and still follows
  // the object.
  EXPECT_FLOAT_EQ(F.Ribbon()->Point(4).Position.X, 24);

  // Twenty ribbons of 20 points: 400 points, every ribbon full.
  TXTracerFXManager Many(nullptr);
  Many.AddPreset()->LifeTime = 1000;
  // Held by pointer, so the objects keep their addresses while the vector grows.
  std::vector<std::unique_ptr<TQVRBaseSceneObject>> Objects;
  for (Integer K = 0; K < 20; ++K) {
    Objects.push_back(std::make_unique<TQVRBaseSceneObject>(nullptr));
    Many.AttachEffect(FindOrCreateTracerFX(Objects.back().get(), ""));
  }
  for (Integer I = 1; I <= 30; ++I) {
    for (auto& O : Objects)
      O->Position()->SetPoint(Single(I) * 2, 0, 0);
    Many.Advance({0.1, I * 0.1});
  }
  ASSERT_EQ(Many.ParticleCount(), 20);
  for (Integer K = 0; K < Many.ParticleCount(); ++K)
    EXPECT_EQ(Many.GetParticle(K)->PointCount(), 20) << K;
  EXPECT_GE(Many.StoredPoints(), 400);
  EXPECT_LE(Many.StoredPoints(), 420) << "a ribbon may take its next point before it gives back its oldest";
  // A length above the old pool is kept as given.
  Many.SetMaxPoints(1000);
  EXPECT_EQ(Many.MaxPoints(), 1000);
}

TEST(TXTracerFXManager, TheDispersionPresetIsClearedWithoutItsNodeAndTakesDefaultsForMissingKeys)
{
  // The first text has no preset node, so all is cleared to 0. The second has one without these
  // keys, which gives the defaults 1, 0.5 and 1; the third replaces only TraceSize.
  const struct { const char* Text; Single LifeTime, TraceSize, Red; } Cases[] = {
      {"section.begin\nMaxPoints = 7\nsection.end\n", 0, 0, 0},
      {"section.begin\nDispersionPresset : struct.begin\nAmplitude = 2\nstruct.end\nsection.end\n", 1, 0.5f, 1},
      {"section.begin\nDispersionPresset : struct.begin\nTraceSize = 3\nstruct.end\nsection.end\n", 1, 3, 1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TQVRParserEx Doc;
    ASSERT_TRUE(Doc.LoadFromText(C.Text));
    TXTracerFXManager M(nullptr);
    M.AddPreset();
    // A value that no case expects, so a load that left the preset alone would fail.
    M.DispersionPresset.LifeTime = 9;
    ASSERT_TRUE(M.LoadFromParserStruct(Doc.Section(0)));
    EXPECT_EQ(M.PresetCount(), 0) << "reading deletes the presets";
    EXPECT_EQ(M.DispersionPresset.LifeTime, C.LifeTime);
    EXPECT_EQ(M.DispersionPresset.TraceSize, C.TraceSize);
    EXPECT_EQ(M.DispersionPresset.Color.X, C.Red);
  }
  EXPECT_FALSE(TXTracerFXManager(nullptr).LoadFromParserStruct(nullptr));
}

TEST(TXTracerFXManager, ItsKeysReadBackAsWritten)
{
  TXTracerFXManager A(nullptr);
  A.AddPreset()->Color = {1, 0, 0, 1};
  A.AddPreset()->TraceSize = 2;
  A.FXRenderMode = tfxQuadMode;
  A.SetMaxPoints(33);
  A.SetUpVector({0, 0, 2});
  A.SetUpVectorCameraFactor(4);
  A.AutoDivide = A.WriteZ = true;
  A.SmoothEndColor = {0.5f, 0.25f, 0, 1};
  A.DispersionPresset.Rotation = 0.5f;
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection();
  A.SaveToParserStruct(S);
  EXPECT_EQ(S->GetValue("FXRenderMode"), "tfxQuadMode");
  TXTracerFXManager B(nullptr);
  B.LoadFromParserStruct(S);
  EXPECT_EQ(B.PresetCount(), 2);
  EXPECT_EQ(B.GetPreset(0)->Color.Y, 0);
  EXPECT_EQ(B.GetPreset(1)->TraceSize, 2);
  EXPECT_EQ(B.FXRenderMode, tfxQuadMode);
  EXPECT_EQ(B.MaxPoints(), 33);
  EXPECT_EQ(B.UpVector().Z, 1) << "normalised";
  // Compared exactly below: scaling a vector already of unit length again could change its last
  // bits, and repeated saving and loading would make it drift.
  const TVector3f Diagonal = XVecOps::Normal(TVector3f{1, 1, 0});
  B.SetUpVector(Diagonal);
  EXPECT_EQ(B.UpVector().X, Diagonal.X) << "a unit vector is kept as it is";
  B.SetUpVector(B.UpVector());
  EXPECT_EQ(B.UpVector().X, Diagonal.X);
  EXPECT_EQ(B.UpVectorCameraFactor(), 1) << "clamped";
  EXPECT_TRUE(B.AutoDivide && B.WriteZ && !B.RayCast);
  EXPECT_EQ(B.SmoothEndColor.Y, 0.25f);
  EXPECT_EQ(B.DispersionPresset.Rotation, 0.5f);
}

TEST(TXTracerFXManager, AnUpVectorOfNoLengthWithin1E5IsTheYAxisAndAnyOtherIsScaledToLength1)
{
  struct TUpCase { TVector3f Given, Stored; };
  // The limit holds for each component, not the length: the fourth vector is about 0.000015 long,
  // yet counts as zero because no component exceeds 0.00001.
  const TUpCase Cases[] = {
    {{0, 0, 0}, {0, 1, 0}},
    {{0, 2, 0}, {0, 1, 0}},
    {{0.000001f, 0, 0}, {0, 1, 0}},
    {{-0.00001f, 0.00001f, 0.000005f}, {0, 1, 0}},
    {{0.00002f, 0, 0}, {1, 0, 0}},
    {{0, 0, -3}, {0, 0, -1}},
  };
  for (const TUpCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Given.X << " " << C.Given.Y << " " << C.Given.Z);
    TXTracerFXManager M(nullptr);
    M.SetUpVector(C.Given);
    EXPECT_FLOAT_EQ(M.UpVector().X, C.Stored.X);
    EXPECT_FLOAT_EQ(M.UpVector().Y, C.Stored.Y);
    EXPECT_FLOAT_EQ(M.UpVector().Z, C.Stored.Z);
  }
}

TEST(TXTracerFX, BindingToAnotherManagerDetachesTheOldRibbonAndTheOffsetIsItsParameter)
{
  TTracerFixture F;
  TXTracerFXManager Other(nullptr);
  Other.AddPreset();
  F.Step();
  F.Step();
  TXTracerParticle* Old = F.Ribbon();
  F.Effect->SetManager(&F.Manager);
  EXPECT_EQ(F.Ribbon(), Old) << "the same manager keeps the ribbon";
  F.Effect->SetManager(&Other);
  // No step has run since the rebinding, so the old ribbon still exists and can be asked for its
  // effect.
  EXPECT_EQ(Old->Effect(), nullptr);
  EXPECT_EQ(F.Effect->GetManager(), &Other);
  F.Effect->SetParamVector4("offset", 1, 2, 3, 4);
  Single X, Y, Z, W;
  F.Effect->GetParamVector4("Offset", X, Y, Z, W);
  // The name matches in either case, and the sum is 1 + 2 + 3: the fourth value, 4, is not kept.
  EXPECT_EQ(X + Y + Z + W, 6);
  F.Effect->GetParamVector4("Other", X, Y, Z, W);
  // An unknown name must still write all four outputs, or the values from the call before would
  // remain.
  EXPECT_EQ(X + Y + Z + W, 0);
}

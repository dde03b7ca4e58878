// Fountains: emission, the bouncing and falling steps, parameters, file keys, materials and sprites.
#include "effects_fixture.h"

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/random.h"

namespace {

// Gives a test one fountain on its own scene object, with the random generator in a known state.
// Owner has to be declared before Fountain, because members are initialised in that order and
// Fountain's initialiser takes Owner's address.
struct TFountainFixture
{
  TFountainFixture() { RandSeed = 1; }
  TQVRBaseSceneObject Owner{nullptr};
  TQVRBFountainFX* Fountain = FindOrCreateFountainFX(&Owner, "");
  // Returns a copy, so a test must call it again after a step to see the new state. Whether a
  // particle was found is not checked, so call it only while the fountain holds one.
  TFountainParticle First()
  {
    TFountainParticle P;
    Fountain->Particles().First(P);
    return P;
  }
};

}  // namespace

TEST(TQVRBFountainFX, SpeedIsTheVelocityRangeInTenths)
{
  struct TCase { Integer Min, Max; Single Speed; };
  // 14..15 gives 1.4 for each particle, so the upper bound itself is not drawn. An empty range
  // (7..7) and a reversed one (9..3) both fall back to the minimum, 0.7 and 0.9.
  const TCase Cases[] = {{14, 15, 1.4f}, {7, 7, 0.7f}, {9, 3, 0.9f}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Min << ".." << C.Max);
    TFountainFixture F;
    F.Fountain->VelocityMin = C.Min;
    F.Fountain->VelocityMax = C.Max;
    // Twenty draws make it very unlikely that an upper bound drawn by mistake would stay
    // unnoticed.
    for (int I = 0; I < 20; ++I)
      F.Fountain->EmitParticle();
    F.Fountain->Particles().ForEach([&](const TFountainParticle& P) { EXPECT_FLOAT_EQ(P.Speed, C.Speed); });
  }
}

TEST(TQVRBFountainFX, EmitsUpToMaxParticlesAndAddPerTimeEachStep)
{
  struct TCase { Integer Max, AddPerTime, Steps, Expected; };
  // The last case meets the cap in the middle of a step: 3 after the first step, then 5 instead of
  // 6, and it stays at 5 for the other two. A maximum of 0 means no particles, not an unlimited
  // number.
  const TCase Cases[] = {{0, 1, 5, 0}, {150, 3, 1, 3}, {150, 3, 2, 6}, {5, 3, 4, 5}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Max << " " << C.AddPerTime << " " << C.Steps);
    TFountainFixture F;
    F.Fountain->MaxParticles = C.Max;
    F.Fountain->AddPerTime = C.AddPerTime;
    for (Integer I = 0; I < C.Steps; ++I)
      F.Fountain->Step();
    // The count is read in three ways, which must agree: the fountain's own number, the container
    // behind it and the parameter by name.
    EXPECT_EQ(F.Fountain->NbParticles(), C.Expected);
    EXPECT_EQ(F.Fountain->Particles().Count(), C.Expected);
    EXPECT_EQ(F.Fountain->GetParamInt("nbparticles"), C.Expected);
  }
}

TEST(TQVRBFountainFX, WithoutBoundingAParticleBelowItsFloorOnlyAgesAndDies)
{
  TFountainFixture F;
  // Equal limits take chance out of the ageing: each step costs 0.25, so three steps leave 0.25
  // and the fourth uses up the life.
  F.Fountain->LifeFactorMin = F.Fountain->LifeFactorMax = 0.25f;
  F.Fountain->EmitParticle();
  // Raised only after the emission, because the floor also decides the height at which a particle
  // starts.
  F.Fountain->Floor = 100;                      // the particle is now below its floor
  const TVector3f Start = F.First().Position;
  for (int I = 0; I < 3; ++I)
    F.Fountain->ProgressFalling();
  EXPECT_EQ(F.First().Position.X, Start.X);
  EXPECT_EQ(F.First().Position.Y, Start.Y);
  EXPECT_FLOAT_EQ(F.First().Life, 0.25f);
  // Using up its life does not take a particle out of the list; DeleteDeadParticles does that as a
  // separate pass.
  F.Fountain->ProgressFalling();
  F.Fountain->DeleteDeadParticles();
  EXPECT_EQ(F.Fountain->NbParticles(), 0);
}

TEST(TQVRBFountainFX, WithBoundingAParticleAgesOnlyAfterItsFirstBounceAndStopsBelowTheFloorWhenDead)
{
  TFountainFixture F;
  F.Fountain->Bounding = true;
  // At 0.5 a step, two ageing steps use up a life of 1.
  F.Fountain->LifeFactorMin = F.Fountain->LifeFactorMax = 0.5f;
  F.Fountain->EmitParticle();
  for (int I = 0; I < 5; ++I)
    F.Fountain->ProgressBouncing();
  EXPECT_EQ(F.First().Life, 1) << "in the air before any bounce";
  EXPECT_EQ(F.First().Bounces, 0);
  // Lifting the floor past the particle forces a bounce at a known step, with no need to wait for
  // it to fall.
  F.Fountain->Floor = 1000;                     // below the floor: a bounce puts it on it
  F.Fountain->ProgressBouncing();
  EXPECT_EQ(F.First().Bounces, 1);
  EXPECT_EQ(F.First().Position.Y, 1000);
  F.Fountain->ProgressBouncing();               // on the floor: in the air again, ageing
  F.Fountain->ProgressBouncing();
  // The check is "at most 0" because the test leaves open whether the bouncing step itself already
  // took its share of the life.
  EXPECT_LE(F.First().Life, 0);
  // A living particle would be put on this floor, as happened at 1000. An unchanged height
  // therefore shows that the step passes over the dead one.
  F.Fountain->Floor = 5000;
  const TVector3f Dead = F.First().Position;
  F.Fountain->ProgressBouncing();
  EXPECT_EQ(F.First().Position.Y, Dead.Y) << "dead below the floor: it does not move";
  F.Fountain->DeleteDeadParticles();
  EXPECT_EQ(F.Fountain->NbParticles(), 0);
}

TEST(TQVRBFountainFX, TheFloorCallbackRaisesTheFloorAndOnlyFalseRemovesIt)
{
  TFountainFixture F;
  F.Fountain->Floor = 1;
  // The callback hands its height back through the reference. A particle emitted now starts at 3,
  // which is Floor 1 plus the callback's 2.
  F.Fountain->OnCalcFloor = [](TQVRBFountainFX*, const TFountainParticle&, Single& AHeight) { AHeight = 2; };
  EXPECT_TRUE(F.Fountain->GetParamBool("OnCalcFloor"));
  F.Fountain->EmitParticle();
  EXPECT_EQ(F.First().Position.Y, 3);
  // Writing true while a callback is set must leave it in place.
  F.Fountain->SetParamBool("OnCalcFloor", true);
  EXPECT_TRUE(F.Fountain->GetParamBool("oncalcfloor"));
  F.Fountain->SetParamBool("OnCalcFloor", false);
  EXPECT_FALSE(F.Fountain->GetParamBool("OnCalcFloor"));
  // A boolean carries no function, so true cannot restore a callback that false has removed.
  F.Fountain->SetParamBool("OnCalcFloor", true);
  EXPECT_FALSE(F.Fountain->GetParamBool("OnCalcFloor")) << "writing true does not bring it back";
  // With the callback gone, the height comes from Floor alone.
  EXPECT_EQ(F.Fountain->FloorAt(F.First()), 1);
}

TEST(TQVRBFountainFX, ParametersMatchNamesIgnoringCaseAndIgnoreUnknownOnes)
{
  TFountainFixture F;
  TQVRBFountainFX& X = *F.Fountain;
  X.SetParamInt("maxparticles", 7);
  X.SetParamInt("AngleStartMax", 900);           // parameters store without clamping
  X.SetParamFloat("TIMESFACTORMAX", 0.5f);
  X.SetParamVector4("ColorEnd", 1, 0, 0, 0.5f);
  X.SetParamVector3("ScaleFactor", 2, 3, 4);
  X.SetParamString("BlendingMode", "bmTransparency");
  // A word that names no mode is ignored, so the mode set on the line before must survive.
  X.SetParamString("BlendingMode", "bmNoSuchMode");
  X.SetParamString("SpritesPerTexture", "sptFour");
  X.SetParamInt("NoSuchParameter", 3);
  EXPECT_EQ(X.MaxParticles, 7);
  EXPECT_EQ(X.GetParamInt("AngleStartMax"), 900);
  // 0.5 has an exact binary form, so the exact comparisons hold whether the value is kept as a
  // single or a double.
  EXPECT_EQ(X.TimesFactorMax, 0.5);
  EXPECT_EQ(X.GetParamFloat("TimesFactorMax"), 0.5f);
  EXPECT_EQ(X.ColorEnd.W, 0.5f);
  Single A, B, C;
  X.GetParamVector3("scalefactor", A, B, C);
  EXPECT_EQ(C, 4);
  EXPECT_EQ(X.GetParamString("BlendingMode"), "bmTransparency") << "an unknown word keeps the mode";
  EXPECT_EQ(X.SpritesPerTexture, sptFour);
  // Reading an unknown name gives 0 or an empty string, and writing to one above had no effect.
  EXPECT_EQ(X.GetParamInt("NoSuchParameter"), 0);
  EXPECT_EQ(X.GetParamString("NoSuchParameter"), "");
  // There are two ways to write this angle: the parameter keeps 900 as given, while the setter
  // cuts it to 360.
  X.SetAngleStartMax(900);
  EXPECT_EQ(X.AngleStartMax(), 360) << "the setter clamps";
}

TEST(TQVRBFountainFX, FileKeysRoundTripAndMissingKeysKeepTheCurrentValues)
{
  TFountainFixture F;
  TQVRBFountainFX& X = *F.Fountain;
  X.MaxParticles = 33;
  X.Bounding = true;
  X.TimesFactorMin = 0.25;
  X.Offset = {1, 2, 3};
  X.ColorStart = {0.5f, 0.25f, 1, 1};
  X.BlendingMode = bmModulate;
  X.SpritesPerTexture = sptFour;
  X.SetLibMaterialName("spark");
  X.PowerColor = 2;
  // Gives the later load a particle to remove.
  X.EmitParticle();
  const std::string Saved = DumpSection([&](TQVRParserStruct* S) { X.SaveToParser(S); });

  TQVRBaseSceneObject Other(nullptr);
  TQVRBFountainFX* Y = FindOrCreateFountainFX(&Other, "");
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Saved));
  ASSERT_TRUE(Y->LoadFromParser(Doc.Section(0)));
  // Comparing the whole text covers each key that is written, including those this test does not
  // set by hand.
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Y->SaveToParser(S); }), Saved);

  // Loaded into X, which still holds its earlier settings: only MaxParticles and Offset.Y may
  // change, and the unknown mode word must leave bmModulate alone.
  ASSERT_TRUE(Doc.LoadFromText(
      "section.begin\n MaxParticles = 12\n BlendingMode = bmNoSuchMode\n Offset : struct.begin\n  Y = 9\n struct.end\n"
      "section.end\n"));
  ASSERT_TRUE(X.LoadFromParser(Doc.Section(0)));
  EXPECT_EQ(X.MaxParticles, 12);
  EXPECT_EQ(X.BlendingMode, bmModulate);
  EXPECT_EQ(X.Offset.X, 1) << "a missing component keeps its value";
  EXPECT_EQ(X.Offset.Y, 9);
  EXPECT_EQ(X.LibMaterialName(), "spark");
  EXPECT_EQ(X.NbParticles(), 0) << "loading empties the particles";
  EXPECT_FALSE(X.LoadFromParser(nullptr));
}

TEST(TQVRBFountainFX, SpritesOfFourTakeTheQuarterTheirIdPicks)
{
  // Texture coordinates of the four corners for each quarter. Id 0 takes the upper half of both
  // axes, 1 and 2 the upper half of one, and 3 the lower half of both.
  const Single Expected[4][4][2] = {{{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}},
                                    {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}},
                                    {{0.5f, 0}, {1, 0}, {1, 0.5f}, {0.5f, 0.5f}},
                                    {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}};
  // Ids up to 7 go through the table twice, so an id past 3 must wrap round: 5 gives quarter 1.
  for (Integer Id = 0; Id < 8; ++Id) {
    Single Corners[4][2];
    TQVRBFountainFX::SpriteCorners(sptFour, Id, Corners);
    for (int I = 0; I < 4; ++I) {
      EXPECT_EQ(Corners[I][0], Expected[Id % 4][I][0]) << Id;
      EXPECT_EQ(Corners[I][1], Expected[Id % 4][I][1]) << Id;
    }
  }
  Single Whole[4][2];
  TQVRBFountainFX::SpriteCorners(sptOne, 3, Whole);
  // Id 3 would end at (0.5, 0.5) with four sprites; with one sprite the id has no say and the
  // corner is (1, 1).
  EXPECT_EQ(Whole[2][0], 1);
  EXPECT_EQ(Whole[2][1], 1);
}

TEST(TQVRBFountainFX, AssignCopiesTheSettingsAndTheManagerButNoParticles)
{
  TFountainFixture F;
  TQVRFountainFXManager Manager(nullptr);
  F.Fountain->SetManager(&Manager);
  F.Fountain->Gravity = 3;
  F.Fountain->SetAngleStartMin(45);
  F.Fountain->EmitParticle();
  TQVRBaseSceneObject Other(nullptr);
  TQVRBFountainFX* Copy = FindOrCreateFountainFX(&Other, "");
  Copy->Assign(F.Fountain);
  EXPECT_EQ(Copy->Gravity, 3);
  EXPECT_EQ(Copy->AngleStartMin(), 45);
  EXPECT_EQ(Copy->Manager(), &Manager);
  // Copying the manager must also register the copy with it. Copying the pointer alone would leave
  // the count at 1.
  EXPECT_EQ(Manager.EffectCount(), 2);
  EXPECT_EQ(Copy->NbParticles(), 0);
}

namespace {

// A fountain over a renderer in a viewed scene; the camera at (0, 0, 10) looks down -Z.
struct TFountainScene
{
  TFountainScene()
  {
    // A fixed seed makes the emitted particles, and so the lit pixels, repeatable.
    RandSeed = 7;
    Renderer = Scene.Scene.ObjectRoot()->AddNewChild<TQVRFountainFXRenderer>();
    Manager.SetRenderer(Renderer);
    Owner = Scene.Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Fountain = FindOrCreateFountainFX(Owner, "");
    Fountain->SetManager(&Manager);
    Fountain->BlendingMode = bmOpaque;
    Fountain->AddPerTime = 20;
  }
  // Manager is declared after Scene and is therefore destroyed first, while the renderer still
  // lives in the scene. The link is cut here, when both still exist.
  ~TFountainScene() { Manager.SetRenderer(nullptr); }
  // Renders a frame and counts its bright pixels. Each call is also one step of an active
  // fountain, so calling it twice emits twice.
  Integer LitPixels()
  {
    Scene.Viewer.Render();
    const std::unique_ptr<TQVRBitmap32> Frame = Scene.Viewer.Buffer()->CaptureBitmap32();
    Integer Lit = 0;
    // Looks at the first of the four bytes of a pixel; the threshold of 24 keeps a dark background
    // out of the count.
    for (Integer I = 0; I < Frame->Width() * Frame->Height(); ++I)
      Lit += Frame->Data()[I * 4] > 24 ? 1 : 0;
    return Lit;
  }
  TViewedScene Scene;
  TQVRFountainFXManager Manager{nullptr};
  TQVRFountainFXRenderer* Renderer = nullptr;
  TQVRBaseSceneObject* Owner = nullptr;
  TQVRBFountainFX* Fountain = nullptr;
};

}  // namespace

TEST(TQVRBFountainFX, IsDrawnByItsRendererAfterTheSceneOncePerFrame)
{
  TFountainScene S;
  EXPECT_GT(S.LitPixels(), 0);
  EXPECT_EQ(S.Fountain->NbParticles(), 20) << "one step per drawn frame";
  S.Fountain->Actived = false;
  // A count of exactly 0 also shows that the background alone stays under the threshold.
  EXPECT_EQ(S.LitPixels(), 0);
}

TEST(TQVRBFountainFX, ANameThatNamesNoMaterialLeavesTheParticlesUntextured)
{
  TFountainScene S;
  TQVRMaterialLibrary Library(nullptr);
  TQVRLibMaterial* Spark = Library.Materials()->Add();
  Spark->SetName("spark");
  S.Manager.SetMaterialLibrary(&Library);
  S.Fountain->SetLibMaterialName("no such material");
  // A failed lookup must not stop the drawing: the particles appear without a material.
  EXPECT_GT(S.LitPixels(), 0);
  EXPECT_EQ(S.Fountain->CachedMaterial(), nullptr);
  S.Fountain->SetParamString("LibMaterialName", "spark");
  // Called for the drawing, which puts the new name to use; the count does not matter here.
  S.LitPixels();
  EXPECT_EQ(S.Fountain->CachedMaterial(), Spark);
  // Also takes the library away from the manager before Library, which is destroyed ahead of S,
  // goes out of scope.
  S.Manager.SetMaterialLibrary(nullptr);
  EXPECT_EQ(S.Fountain->CachedMaterial(), nullptr) << "a new library drops the cached materials";
}

// Lens flares: their tables, blends and fades, and their pixels on a headless Mesa context with
// and without an occluding box.
#include "qvrbase/effects/lens_flare.h"

#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "platform/paths.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/random.h"

namespace {

// Calls a flare's glow pass where it stands in the scene (after the objects drawn before it).
class TFlareGlowPass : public TQVRBaseSceneObject
{
public:
  // The pass asks for direct drawing because its work is C++ code that has to run in each frame,
  // not geometry that could be recorded once.
  explicit TFlareGlowPass(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) { FObjectStyle.Include(osDirectDraw); }
  // BeforeGlow comes first, so a test can set or measure something in the same frame and context
  // in which the flare is then drawn. Whatever is null or empty is skipped.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override
  {
    if (BeforeGlow)
      BeforeGlow(ARci);
    if (Procedural)
      Procedural->RenderFlare(ARci);
    if (Textured)
      Textured->RenderFlare(ARci);
  }
  TQVRLensFlare* Procedural = nullptr;
  TQVRTextureLensFlare* Textured = nullptr;
  std::function<void(TQVRRenderContextInfo&)> BeforeGlow;
};

// The flare far down -Z in front of the camera, an optional box between them, the glow pass last.
class TFlareSceneTest : public TGLFixture
{
protected:
  // The base fixture goes first, since the scene needs the GL context. Some tests call TearDown
  // and SetUp themselves to get an empty scene; the calls stay paired, because the test framework
  // makes the final TearDown.
  void SetUp() override
  {
    TGLFixture::SetUp();
    FScene = std::make_unique<TViewedScene>(64, 64);
    // The flare stands 110 units from the camera, so the view has to reach well beyond that.
    FScene->Camera->SetDepthOfView(1000);
  }
  void TearDown() override
  {
    // The scene goes while the context it was drawn with still exists, in the reverse order of
    // SetUp.
    FScene.reset();
    TGLFixture::TearDown();
  }
  template <class T>
  T* AddFlare(bool AOccluder)
  {
    auto* Flare = FScene->Scene.ObjectRoot()->AddNewChild<T>();
    Flare->Position()->SetPoint(0, 0, -100);
    if (AOccluder) {
      auto* Box = FScene->Scene.ObjectRoot()->AddNewChild<TQVRCube>();
      Box->Position()->SetPoint(0, 0, 0);
      Box->Material()->FrontProperties()->Diffuse()->SetColor({0.2f, 0.2f, 0.2f, 1});
    }
    // Added after the box, so the box is already in the depth buffer when the flare tests whether
    // it is hidden. The caller still has to hand the flare to FGlow, or nothing is drawn.
    FGlow = FScene->Scene.ObjectRoot()->AddNewChild<TFlareGlowPass>();
    return Flare;
  }
  // One frame of ADelta seconds: draw, then step the clock. The lit pixels of the frame from
  // column AFromX on.
  Integer Frame(Double ADelta = 1.0 / 30, Integer AFromX = 0)
  {
    // The picture is taken before the clock moves, so the result shows the state before this step.
    // What the step changes can be seen at the earliest in the next frame.
    FScene->Viewer.Render();
    const std::unique_ptr<TQVRBitmap32> Shot = FScene->Viewer.Buffer()->CaptureBitmap32();
    Integer Lit = 0;
    for (Integer Y = 0; Y < Shot->Height(); ++Y)
      for (Integer X = AFromX; X < Shot->Width(); ++X) {
        const Byte* P = Shot->ScanLine(Y) + X * 4;
        // A pixel counts once if at least one of its three colour bytes is above 40.
        Lit += P[0] > 40 || P[1] > 40 || P[2] > 40;
      }
    FTime += ADelta;
    FScene->Scene.Advance(ADelta, FTime);
    return Lit;
  }
  std::unique_ptr<TViewedScene> FScene;
  TFlareGlowPass* FGlow = nullptr;
  // Runs on when a test rebuilds the scene; only a new fixture starts it at 0.
  Double FTime = 0;
};

}  // namespace

TEST(TQVRLensFlare, TablesFollowTheResolutionAndDefaultsMatch)
{
  TQVRLensFlare Flare;
  EXPECT_EQ(Flare.DiscTableSize(), 64);
  // The ray table has 20 entries for each unit of resolution: 64 * 20 = 1280 here, and 20 at
  // resolution 1.
  EXPECT_EQ(Flare.RaysTableSize(), 1280);
  Flare.SetResolution(1);
  EXPECT_EQ(Flare.DiscTableSize(), 1);
  EXPECT_EQ(Flare.RaysTableSize(), 20);
  EXPECT_EQ(Flare.Seed(), 1465);
  EXPECT_EQ(Flare.Elements(), cAllFlareElements);
  EXPECT_EQ(Flare.GlowGradient()->FromColor()->Color().Z, 0.8f);
  EXPECT_EQ(Flare.SecondariesGradient()->ToColor()->Color().W, 0.15f);
  // The counts are stored as given; a negative one draws nothing.
  Flare.SetNumStreaks(-3);
  Flare.SetNumSecs(-2);
  EXPECT_EQ(Flare.NumStreaks(), -3);
  EXPECT_EQ(Flare.NumSecs(), -2);
  TQVRTextureLensFlare Textured;
  Textured.SetNumSecs(-4);
  EXPECT_EQ(Textured.NumSecs(), -4);
}

TEST(TQVRLensFlare, HalfWayBlendsKeepTheFirstElementsAndRoundDifferingSwitchesToFalse)
{
  TQVRLensFlare A, B, Mix;
  A.SetSize(40);
  B.SetSize(50);
  A.SetNumStreaks(3);
  B.SetNumStreaks(4);
  // The two masks differ in four bits, so a blend that mixed them instead of taking one whole
  // would show.
  A.SetElements(0x01);
  B.SetElements(0x1F);
  A.SetAutoZTest(true);
  B.SetAutoZTest(false);
  A.Dynamic = false;
  B.Dynamic = true;
  A.GlowGradient()->FromColor()->SetColor({0, 0, 0, 0});
  B.GlowGradient()->FromColor()->SetColor({1, 1, 1, 1});
  // Sizes blend linearly, 40 + 10 * 0.5 = 45, while the element mask is taken whole from one side.
  Mix.BlendBetween(A, B, 0.5f);
  EXPECT_EQ(Mix.Size(), 45);
  EXPECT_EQ(Mix.NumStreaks(), 4);             // 3.5 to even
  EXPECT_EQ(Mix.Elements(), 0x01);
  // The two switches differ in opposite directions, yet both end up false: at exactly one half the
  // order of the flares does not matter.
  EXPECT_FALSE(Mix.AutoZTest());
  EXPECT_FALSE(Mix.Dynamic);
  EXPECT_FLOAT_EQ(Mix.GlowGradient()->FromColor()->Color().Y, 0.5f);
  Mix.BlendBetween(A, B, 0.75f);
  // Past the half the second flare's mask is taken, and its true switch wins.
  EXPECT_EQ(Mix.Elements(), 0x1F);
  EXPECT_TRUE(Mix.Dynamic);

  TQVRTextureLensFlare TA, TB, TMix;
  TA.SetSize(10);
  TB.SetSize(20);
  TA.Placement.RingMulX = 1;
  TB.Placement.RingMulX = 2;
  TA.Image(TQVRTextureLensFlare::imGlow)->SetDisabled(false);
  TB.Image(TQVRTextureLensFlare::imGlow)->SetDisabled(true);
  TMix.BlendBetween(TA, TB, true, 0.5f);
  EXPECT_EQ(TMix.Size(), 15);
  // Placement values blend like sizes: 1 + (2 - 1) * 0.5 = 1.5.
  EXPECT_FLOAT_EQ(TMix.Placement.RingMulX, 1.5f);
  EXPECT_FALSE(TMix.Image(TQVRTextureLensFlare::imGlow)->Disabled());   // the first's images at 0.5
  // Just past one half the images come from the second flare, whose glow is disabled.
  TMix.BlendBetween(TA, TB, true, 0.6f);
  EXPECT_TRUE(TMix.Image(TQVRTextureLensFlare::imGlow)->Disabled());
}

TEST(TQVRTextureLensFlare, TheSeedIsDrawnFromItsRangeAtConstruction)
{
  // The seed is random, so several flares are built. Only the limits are checked, 2000 possible
  // values from 465 to 2464, not the spread.
  for (int I = 0; I < 20; ++I) {
    const TQVRTextureLensFlare Flare;
    EXPECT_GE(Flare.Seed(), 465);
    EXPECT_LE(Flare.Seed(), 2464);
  }
}

TEST_F(TFlareSceneTest, AProceduralFlareInTheOpenIsDrawnAndBehindABoxFadesWithinATenthOfASecond)
{
  // Taken before the flare is built, so the check at the end of this part covers its construction
  // as well as the five frames.
  const LongInt Seed = RandSeed;
  auto* Open = AddFlare<TQVRLensFlare>(false);
  FGlow->Procedural = Open;
  Frame();
  EXPECT_TRUE(Open->InFront());
  EXPECT_TRUE(Open->FlareIsNotOccluded());
  Integer Lit = 0;
  // A fade moves the size by 50 * 10 / 30, about 16.7 a frame, so the full 50 takes three frames
  // and four are enough.
  for (int I = 0; I < 4; ++I)
    Lit = Frame();
  EXPECT_EQ(Open->DrawnSize(), 50);
  EXPECT_GT(Lit, 200);
  EXPECT_EQ(Open->LastStreakCount(), 4);
  EXPECT_EQ(RandSeed, Seed);                  // the generator is given back as it was

  TearDown();
  SetUp();
  auto* Hidden = AddFlare<TQVRLensFlare>(true);
  FGlow->Procedural = Hidden;
  Hidden->SetNumStreaks(0);
  // Three frames of 1/30 s make up the tenth of a second that a full fade needs.
  for (int I = 0; I < 3; ++I)
    Frame();
  EXPECT_FALSE(Hidden->FlareIsNotOccluded());
  EXPECT_EQ(Hidden->DrawnSize(), 0);
  EXPECT_EQ(Hidden->LastStreakCount(), 0);
}

// In the water's reflection pass neither kind draws or fades; back in the view both draw.
TEST_F(TFlareSceneTest, NeitherKindDrawsOrFadesInTheWaterReflection)
{
  // The glow image below is named by a path relative to this folder.
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  for (const bool Textured : {false, true}) {
    SCOPED_TRACE(Textured ? "textured" : "procedural");
    TearDown();
    SetUp();
    bool Reflection = true;
    // Added before the flare and the glow pass, so the flag is set by the time the flare is drawn
    // in the same frame.
    auto* Pass = FScene->Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    // Reflection is captured by reference: changing the local variable further down switches the
    // following frames without touching the scene.
    Pass->OnRender = [&Reflection](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { ARci.GLStates->WaterReflection = Reflection; };
    TQVRBaseSceneObject* Flare = nullptr;
    if (Textured) {
      auto* T = AddFlare<TQVRTextureLensFlare>(false);
      ASSERT_TRUE(T->LoadImageFromFile(TQVRTextureLensFlare::imGlow, ".\\data\\flares\\glow.bmp"));
      FGlow->Textured = T;
      Flare = T;
    } else {
      auto* P = AddFlare<TQVRLensFlare>(false);
      FGlow->Procedural = P;
      Flare = P;
    }
    // The two kinds are cast to their own type here, because each has its own DrawnSize.
    const auto Size = [&] {
      return Textured ? static_cast<TQVRTextureLensFlare*>(Flare)->DrawnSize() : static_cast<TQVRLensFlare*>(Flare)->DrawnSize();
    };
    const Single Before = Size();
    Integer Lit = 0;
    // The sum over all three frames must be 0, so a single lit pixel in one of them fails the
    // test.
    for (int I = 0; I < 3; ++I)
      Lit += Frame();
    EXPECT_EQ(Lit, 0);
    EXPECT_EQ(Size(), Before);
    Reflection = false;
    // Here only the last frame counts, which leaves the flare time to appear.
    for (int I = 0; I < 3; ++I)
      Lit = Frame();
    EXPECT_GT(Lit, 200);
  }
}

// On a viewport of odd width the flare straight ahead is centred on the middle pixel column.
TEST_F(TFlareSceneTest, TheFlareIsCentredOnAnOddViewport)
{
  // Replaces the 64 by 64 scene that SetUp made. With 63 columns, column 31 is the middle and has
  // 31 on each side.
  FScene = std::make_unique<TViewedScene>(63, 63);
  FScene->Camera->SetDepthOfView(1000);
  auto* Flare = AddFlare<TQVRLensFlare>(false);
  FGlow->Procedural = Flare;
  // Only the glow is left, so the two halves are compared on one element alone.
  Flare->SetElements(TFlareElements(1u << feGlow));
  Flare->SetSize(20);
  // Without fading the flare takes its full size at once, so two frames are enough to prepare the
  // picture.
  Flare->Dynamic = false;
  Frame();
  Frame();
  FScene->Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Shot = FScene->Viewer.Buffer()->CaptureBitmap32();
  Integer Left = 0, Right = 0;
  for (Integer Y = 0; Y < Shot->Height(); ++Y)
    for (Integer X = 0; X < Shot->Width(); ++X) {
      const Byte* P = Shot->ScanLine(Y) + X * 4;
      // Column 31 belongs to neither side. Brightness is summed instead of counting lit pixels, so
      // a small shift shows too.
      if (X < 31)
        Left += P[0] + P[1] + P[2];
      else if (X > 31)
        Right += P[0] + P[1] + P[2];
    }
  // Stops a nearly black picture before its ratio is judged.
  ASSERT_GT(Left, 1000);
  EXPECT_NEAR(Single(Left) / Single(Right), 1, 0.01);
}

TEST_F(TFlareSceneTest, ALightInTheViewShowsAndOneBesideItCountsAsHidden)
{
  // The light moves right across the view's edge; the test quad reaches 2 pixels round its point.
  auto* Flare = AddFlare<TQVRLensFlare>(false);
  FGlow->Procedural = Flare;
  Single ScreenX = 0;
  // The projection is asked for inside the frame, where the render context is at hand. Subtracting
  // 32, half the width, gives the distance from the middle, so the view's edge lies at 32.
  FGlow->BeforeGlow = [&](TQVRRenderContextInfo& ARci) {
    ScreenX = ARci.Buffer->ProjectPoint4(Flare->GetWorldPosition()).X - 32;
  };
  Integer Shown = 0, Hidden = 0;
  for (Single X = 0; X <= 120; X += 4) {
    Flare->Position()->SetPoint(X, 0, -100);
    Frame();
    // The light stays in front of the camera all the way, so being counted as hidden can only come
    // from leaving the view at the side.
    ASSERT_TRUE(Flare->InFront());
    // With 2 pixels of reach the quad crosses the edge for points between 30 and 34. Positions
    // from 29 to 34 are left unjudged, as part of the quad may still be visible.
    if (ScreenX < 29) {
      EXPECT_TRUE(Flare->FlareIsNotOccluded()) << ScreenX;
      ++Shown;
    } else if (ScreenX > 34) {
      EXPECT_FALSE(Flare->FlareIsNotOccluded()) << ScreenX;
      ++Hidden;
    }
  }
  // Makes sure the sweep really reached both sides; otherwise the loop could pass without checking
  // anything.
  EXPECT_GT(Shown, 2);
  EXPECT_GT(Hidden, 2);
}

TEST_F(TFlareSceneTest, AFlareThatIsHiddenFadesOrVanishesByKind)
{
  struct TCase { const char* Name; bool Dynamic; Single AfterOneFrame; };
  // A fading flare loses 50 * 10 / 30 = 16.67 in one frame of 1/30 s and is left with 33.33; the
  // other kind drops straight to 0.
  for (const TCase& C : {TCase{"fading", true, 50 - 50 * 10.f / 30}, TCase{"at once", false, 0}}) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    auto* Flare = AddFlare<TQVRLensFlare>(false);
    FGlow->Procedural = Flare;
    Flare->Dynamic = C.Dynamic;
    for (int I = 0; I < 5; ++I)
      Frame();
    ASSERT_EQ(Flare->DrawnSize(), 50);
    // The camera turns away: the light is behind it and counts as hidden.
    FScene->Camera->Direction()->SetVector(0, 0, 1);
    // The first frame after the turn finds the light hidden. The size is checked after the second,
    // when one step of fading has been applied.
    Frame();
    EXPECT_FALSE(Flare->InFront());
    EXPECT_FALSE(Flare->FlareIsNotOccluded());
    Frame();
    EXPECT_NEAR(Flare->DrawnSize(), C.AfterOneFrame, 0.01f);
  }
}

TEST_F(TFlareSceneTest, ATexturedFlareFadesOverItsInterpTimeOrSwitchesWithoutOne)
{
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  struct TCase { const char* Name; Integer InterpTime; Single AfterOneFrame; };
  // A frame of 33.3 ms is a sixth of 200 ms, so the size falls by 8.33 to 41.67. With InterpTime 0
  // there is no time to divide by, and the flare has to vanish in one step.
  for (const TCase& C : {TCase{"200 ms", 200, 50 - 50 * 1000.f / 30 / 200}, TCase{"InterpTime 0", 0, 0}}) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    auto* Flare = AddFlare<TQVRTextureLensFlare>(false);
    FGlow->Textured = Flare;
    Flare->InterpTime = C.InterpTime;
    ASSERT_TRUE(Flare->LoadImageFromFile(TQVRTextureLensFlare::imGlow, ".\\data\\flares\\glow.bmp"));
    GLint BlendDst = 0;
    // Added last, so it reads the blend state as the flare's pass left it.
    auto* After = FScene->Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    After->OnRender = [&BlendDst](TQVRBaseSceneObject*, TQVRRenderContextInfo&) { glGetIntegerv(GL_BLEND_DST, &BlendDst); };
    Integer Lit = 0;
    for (int I = 0; I < 3; ++I)
      Lit = Frame();
    EXPECT_EQ(BlendDst, GL_ONE_MINUS_SRC_ALPHA) << "the textured flare leaves the alpha blend";
    EXPECT_TRUE(Flare->NotOccluded());
    EXPECT_EQ(Flare->DrawnSize(), 50);
    EXPECT_GT(Lit, 200);
    FScene->Camera->Direction()->SetVector(0, 0, 1);
    // As with the procedural flare, one frame notices the turn and the next one fades.
    Frame();
    Frame();
    EXPECT_NEAR(Flare->DrawnSize(), C.AfterOneFrame, 0.01f);
  }
}

TEST_F(TFlareSceneTest, APreRenderPointDrawsTheRaysOnceIntoATextureThatTheFlareThenShows)
{
  // Wide enough that the corner where the rays are drawn for the texture lies left of the flare.
  FScene = std::make_unique<TViewedScene>(512, 256);
  FScene->Camera->SetDepthOfView(1000);
  // Stands before the flare in the scene, so its event comes ahead of the glow pass and the
  // texture is ready when the flare wants it.
  auto* Point = FScene->Scene.ObjectRoot()->AddNewChild<TQVRRenderPoint>();
  auto* Flare = AddFlare<TQVRLensFlare>(false);
  FGlow->Procedural = Flare;
  Flare->SetElements(TFlareElements(1u << feRays));
  Flare->SetAutoZTest(false);
  for (int I = 0; I < 4; ++I)
    Frame();
  // Counts from column 180 on, which leaves out the corner used for making the texture but keeps
  // the flare in the middle, at column 256.
  const Integer AsLines = Frame(1.0 / 30, 180);
  EXPECT_GT(AsLines, 100);
  EXPECT_EQ(Flare->RaysTexture(), 0u);

  Flare->SetPreRenderPoint(Point);
  // Setting the point registers the flare for its render event; the texture itself is made only
  // when a frame is drawn.
  EXPECT_EQ(Point->RenderEventCount(), 1);
  Frame();
  const Cardinal Texture = Flare->RaysTexture();
  ASSERT_NE(Texture, 0u);
  const Integer AsTexture = Frame(1.0 / 30, 180);
  EXPECT_EQ(Flare->RaysTexture(), Texture);   // made once, then reused
  // The same rays, now one textured quad: about as many pixels lit as the lines lit.
  EXPECT_GT(AsTexture, AsLines / 3);
  EXPECT_LT(AsTexture, AsLines * 3);

  // A flare freed first leaves its point; a point freed first is forgotten.
  FGlow->Procedural = nullptr;
  // The pass holds a plain pointer to the flare, so that had to be cleared first.
  delete Flare;
  EXPECT_EQ(Point->RenderEventCount(), 0);
  auto* Other = FScene->Scene.ObjectRoot()->AddNewChild<TQVRLensFlare>();
  Other->SetPreRenderPoint(Point);
  // The opposite order: the point goes while a flare still refers to it, and the flare must drop
  // its pointer.
  delete Point;
  EXPECT_EQ(Other->PreRenderPoint(), nullptr);
}

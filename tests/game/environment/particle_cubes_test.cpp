/*
 * Checks how particle cubes choose their particle count, move their particles, save themselves and
 * draw. The manager reads weather and month from an air and a clock, and each cube advances the
 * kinds in its collection. A kind's strength scales its full count by the weather, and a kind
 * outside its weather or month range is left as it is. Most tests therefore set the air first,
 * advance a step and then look at the positions.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/environment/air.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/particle_cubes.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/datetime.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// A manager with one cube of one kind, on an air and a clock in July.
struct TCubesTest : ::testing::Test
{
  // Clock and Air are declared before Manager and so are destroyed after it, which keeps the
  // pointers handed over here valid for the manager's whole life.
  TCubesTest()
  {
    Air.ResetToDefaults();
    Air.DateTimeManager = &Clock;
    Clock.SetCurrentDateTime(EncodeDate(2004, 7, 1) + EncodeTime(12, 0, 0, 0));
    Manager.Air = &Air;
    Manager.DateTimeManager = &Clock;
    Cube = Manager.AddParticleCube();
    Kind = Cube->ParticleCollection()->AddParticleItem();
    Kind->WeatherInteraction = true;
    Kind->CreatingCubeStart = {-5, -5, -5};
    Kind->CreatingCubeEnd = {5, 5, 5};
  }
  // Positions carry over from one call to the next, so the order of calls matters: a weather
  // outside the range returns the count the previous call left.
  Integer After(Word AWeather)
  {
    Air.SetWeather(AWeather);
    Cube->Advance({0.01, 0});
    return Integer(Kind->Positions.size());
  }
  TXDateTimeManager Clock;
  TXAir Air;
  TXParticleCubeManager Manager;
  TXParticleCube* Cube = nullptr;
  TXParticleItem* Kind = nullptr;
};

}  // namespace

TEST_F(TCubesTest, TheCountFollowsTheWeatherInsideTheKindsRange)
{
  // Strength is (75 - 50) / (100 - 50) = 0.5, and half of the full 1000 is 500. Weather 99 gives
  // 49 / 50 = 0.98, hence 980.
  EXPECT_EQ(After(75), 500) << "half way from 50 to 100";
  EXPECT_EQ(After(99), 980);
  EXPECT_EQ(After(40), 980) << "outside the range the kind stands still";
  Kind->WeatherInteraction = false;
  EXPECT_EQ(After(75), 1000);
  // An empty range keeps the full count instead of dividing by zero.
  Kind->WeatherInteraction = true;
  Kind->WeatherStart = Kind->WeatherEnd = 75;
  EXPECT_FLOAT_EQ(Kind->Strength(&Air), 1);
  EXPECT_EQ(After(75), 1000);
  // A reversed range is treated like an empty one and gives full strength, not a negative share.
  Kind->WeatherStart = 90;
  Kind->WeatherEnd = 80;
  EXPECT_FLOAT_EQ(Kind->Strength(&Air), 1);
}

TEST_F(TCubesTest, MonthRangesWrapRoundTheYear)
{
  // A start after the end means the range runs over New Year: months 11, 12, 1 and 2 count as
  // inside. Weather 75 lies in the weather range, so only the month decides.
  Kind->MonthStart = 11;
  Kind->MonthEnd = 2;
  Air.SetWeather(75);
  for (Word M = 1; M <= 12; ++M) {
    Clock.SetMonth(M);
    EXPECT_EQ(Kind->Exists(&Air, &Clock), M >= 11 || M <= 2) << M;
  }
  // With no air and no clock there is nothing to rule the kind out, so it exists.
  EXPECT_TRUE(Kind->Exists(nullptr, nullptr));
}

TEST_F(TCubesTest, ParticlesFallWithTheWindAndRespawnBeyondTheBoxFaces)
{
  // Weather 100 gives strength 1, so the count stays at 3 and the positions placed by hand are
  // neither trimmed nor added to.
  Air.SetWeather(100);
  Kind->Count = 3;
  Kind->WindInteraction = true;
  Kind->Speed = 10;
  Air.SetWindVector({2, 0, 0, 1});
  Cube->AutoOffsetFromCamera = false;
  // A step of zero length creates the three particles before their positions are overwritten.
  Cube->Advance({0, 0});
  Kind->Positions = {{0, 0, 0}, {24, 0, 0}, {0, 0, 0}};
  // Width 50 puts the faces at -25 and 25. In half a second wind 2 moves X by 1, from 24 to
  // exactly 25, and speed 10 lowers Y by 5.
  Cube->Width = 50;
  Cube->Advance({0.5, 0});
  EXPECT_FLOAT_EQ(Kind->Positions[0].X, 1);
  EXPECT_FLOAT_EQ(Kind->Positions[0].Y, -5);
  EXPECT_FLOAT_EQ(Kind->Positions[1].X, 25) << "on the face: stays";
  Cube->Advance({0.0001, 0});
  EXPECT_LE(Kind->Positions[1].X, 5) << "beyond the face: made anew in the creating box";
  // A cube that follows the camera moves its particles back by a share of the camera's motion.
  Cube->AutoOffsetFromCamera = true;
  Kind->WindInteraction = false;
  Kind->Speed = 0;
  Kind->Positions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  Cube->LastCameraPosition = {0, 0, 0};
  Cube->CameraPosition = {3, 0, 0};
  // The camera moved 3 and the share is 0.5, so the particles shift by -1.5. Wind and speed are
  // off, so nothing else moves them.
  Kind->CameraSpeedFactor = 0.5f;
  Cube->Advance({0.1, 0});
  EXPECT_FLOAT_EQ(Kind->Positions[0].X, -1.5f);
}

TEST_F(TCubesTest, TheFilesKeepCubesAndKindsAndNamesMatchWithoutCase)
{
  Kind->Name = "Drops";
  Kind->BillboardType = btYOnly;
  Kind->MirrorU = true;
  TStringStream KindsText;
  Cube->ParticleCollection()->SaveToStream(&KindsText);
  TXParticleCollection Read;
  KindsText.SetPosition(0);
  ASSERT_TRUE(Read.LoadFromStream(&KindsText));
  ASSERT_EQ(Read.Count(), 1);
  EXPECT_EQ(Read.GetParticleItem(0)->BillboardType, btYOnly);
  EXPECT_TRUE(Read.GetParticleItem(0)->MirrorU);
  // The key and the value are in capitals and must still match. Missing keys take the file
  // defaults, so the earlier name "Drops" is gone after this load.
  TStringStream Bare("section.begin\n   BILLBOARDTYPE = BTBILLBOARD\n   MirrorU = True\nsection.end\n");
  ASSERT_TRUE(Read.LoadFromStream(&Bare));
  EXPECT_EQ(Read.GetParticleItem(0)->BillboardType, btBillboard);
  EXPECT_TRUE(Read.GetParticleItem(0)->MirrorU);
  EXPECT_TRUE(Read.GetParticleItem(0)->WindInteraction) << "the file default";
  EXPECT_EQ(Read.GetParticleItem(0)->Name, "");

  Cube->CubeName = "Rain";
  Cube->Depth = 12;
  Cube->AutoOffsetFromCamera = false;
  TStringStream Cubes;
  Manager.SaveToStream(&Cubes);
  TXParticleCubeManager Copy;
  Cubes.SetPosition(0);
  ASSERT_TRUE(Copy.LoadFromStream(&Cubes));
  ASSERT_EQ(Copy.GetCount(), 1);
  EXPECT_EQ(Copy.IndexOfParticleCube("rAIN"), 0);
  EXPECT_EQ(Copy.FindParticleCubeByName("snow"), nullptr);
  EXPECT_FLOAT_EQ(Copy.GetParticleCube(0)->Depth, 12);
  EXPECT_FALSE(Copy.GetParticleCube(0)->AutoOffsetFromCamera);
  // A loaded cube points back to the manager that read it, not to the one that saved it.
  EXPECT_EQ(Copy.GetParticleCube(0)->ParticleCubeManager, &Copy);
}

TEST_F(TCubesTest, RainAtWeather75LightsPixelsThatStayDarkAt40)
{
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(64);
  Viewer.SetHeight(64);
  // On a black background, any bright pixel must come from a drop.
  Viewer.Buffer()->SetBackgroundColor(0);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->AimAt(TVector4f{0, 0, -10, 1}, TVector4f{0, 1, 0, 0});
  Camera->SetFocalLength(25);
  Viewer.SetCamera(Camera);
  Kind->BillboardType = btYOnly;
  Kind->Height = 0.1f;
  Kind->Width = 0.5f;
  Kind->CreatingCubeStart = {-10, -10, -10};
  Kind->CreatingCubeEnd = {10, 10, 10};
  Kind->Speed = 0;
  // The faces at -10 and 10 match the creating box, so resting drops are not made anew.
  Cube->Width = Cube->Height = Cube->Depth = 20;
  // Drawn after the (empty) world, as the render tree draws the cubes.
  struct TDraw : TQVRBaseSceneObject
  {
    using TQVRBaseSceneObject::TQVRBaseSceneObject;
    // Unlit: without a material the drops keep their white (the sample materials switch lighting off).
    void DrawGeometry(TQVRRenderContextInfo& ARci) override
    {
      glDisable(GL_LIGHTING);
      Cubes->Render(ARci, true, false);
    }
    TXParticleCubeManager* Cubes = nullptr;
  };
  auto* Draw = Scene.ObjectRoot()->AddNewChild<TDraw>();
  Draw->IncludeObjectStyle(osDirectDraw);
  Draw->Cubes = &Manager;
  const auto Lit = [&](Word AWeather) {
    RandSeed = 5;
    // Without this, a shot outside the weather range would still show the drops of the shot before
    // it. The fixed seed makes the drops fall in the same places on every run.
    Kind->Positions.clear();
    Air.SetWeather(AWeather);
    Manager.Advance({0.01, 0});
    Viewer.Render();
    const std::unique_ptr<TQVRBitmap32> Shot = Viewer.Buffer()->CaptureBitmap32();
    EXPECT_NE(Shot, nullptr) << "no GL context";
    Integer N = 0;
    // EXPECT_NE does not stop the lambda, so the loop itself must check for a null Shot. Pixels
    // are four bytes wide, and the first byte of each decides whether it is lit.
    for (Integer I = 0; Shot && I < Shot->Width() * Shot->Height(); ++I)
      N += Shot->Data()[I * 4] > 128 ? 1 : 0;
    return N;
  };
  EXPECT_EQ(Lit(40), 0);
  EXPECT_GT(Lit(75), 100);
  // Weather 75 makes 500 drops, and more than 400 of them must have been drawn in the last frame.
  EXPECT_GT(Cube->LastDrawn(), 400);
}

// light-render as people run it, on the sample project from the top of the source tree: the box's
// shadow with shadows on and none with them off, the box mirrored in the water while the box lying
// below the ground is not, the shadow texture's sizes, the register values, and what it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "tool_run.h"

namespace {

class TLightRenderTool : public ::testing::Test
{
protected:
  TToolRun Run(const std::vector<std::string>& AArgs) { return RunTool(T, "light-render", AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }

  TTempFolder T;
  const TProjectToolScope Scope{T};
};

// Mean brightness (red + green + blue) of a rectangle of a picture, X0 <= x < X1, Y0 <= y < Y1.
double LightRenderMean(const TToolsPicture& A, unsigned AX0, unsigned AY0, unsigned AX1, unsigned AY1)
{
  double Sum = 0;
  for (unsigned Y = AY0; Y < AY1; ++Y)
    for (unsigned X = AX0; X < AX1; ++X) {
      const size_t I = (size_t(Y) * A.Width + X) * 4;
      Sum += A.Pixels[I] + A.Pixels[I + 1] + A.Pixels[I + 2];
    }
  return Sum / double((AX1 - AX0) * (AY1 - AY0));
}

}  // namespace

// The sample at its 640 x 480: the tall box stands at x 287..356, y 125..297; the sun is low in the
// west, so the shadow lies on the ground east of the box's foot (x 365..425, y 272..288), level with
// open ground west of it (x 200..260); the water starts at y 325, below the box's foot at x 295..345,
// y 335..375; the box below the ground lies under x 105..215, y 330..365.
TEST_F(TLightRenderTool, TheBoxCastsAShadowEastOfItsFootOnlyWithShadowsOn)
{
  const TToolRun On = Run({P("on.png")});
  ASSERT_EQ(On.Status, 0) << On.Err;
  EXPECT_NE(On.Out.find("shader level stSM20\n"), std::string::npos) << On.Out;
  EXPECT_NE(On.Out.find("programs compiled: SM2.0 HeightField Default Grass Decal DecalCubeMap Custom0;"), std::string::npos)
    << On.Out;
  EXPECT_NE(On.Out.find("shadows on: texture 1024x1024, frame buffer with colour and depth, trapezoid warp\n"),
            std::string::npos) << On.Out;
  const TToolRun Off = Run({"--shadows", "off", P("off.png")});
  ASSERT_EQ(Off.Status, 0) << Off.Err;
  EXPECT_NE(Off.Out.find("shadows off (switched off)\n"), std::string::npos) << Off.Out;
  const TToolsPicture A = ToolsReadPng(P("on.png")), B = ToolsReadPng(P("off.png"));
  ASSERT_EQ(A.Width, 640u);
  ASSERT_EQ(B.Width, 640u);
  // Against the open ground west of the box, in the same picture.
  const double ShadowOn = LightRenderMean(A, 365, 272, 425, 288), OpenOn = LightRenderMean(A, 200, 272, 260, 288);
  const double ShadowOff = LightRenderMean(B, 365, 272, 425, 288), OpenOff = LightRenderMean(B, 200, 272, 260, 288);
  EXPECT_LT(ShadowOn, OpenOn * 0.75) << ShadowOn << " " << OpenOn;
  EXPECT_NEAR(ShadowOff, OpenOff, OpenOff * 0.05) << ShadowOff << " " << OpenOff;
  // Without the light shader this driver has no shadow compare of its own: no shadow, and it says so.
  const TToolRun Plain = Run({"--shader", "none", P("plain.png")});
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("shadows off (this driver shadows through the light shader only)\n"), std::string::npos)
    << Plain.Out;
}

TEST_F(TLightRenderTool, TheWaterMirrorsNeitherABoxBesideItNorWhatLiesBelowTheGround)
{
  const TToolRun High = Run({"--water", "high", P("high.png")});
  ASSERT_EQ(High.Status, 0) << High.Err;
  EXPECT_NE(High.Out.find("water: high, reflection clipped, type 'Lake', path GLSL\n"), std::string::npos) << High.Out;
  const TToolRun Medium = Run({"--water", "medium", P("medium.png")});
  ASSERT_EQ(Medium.Status, 0) << Medium.Err;
  EXPECT_NE(Medium.Out.find("water: medium, reflection sky only,"), std::string::npos) << Medium.Out;
  const TToolsPicture A = ToolsReadPng(P("high.png")), B = ToolsReadPng(P("medium.png"));
  ASSERT_EQ(A.Width, 640u);
  // The mirrored world holds the game objects standing in the water's sectors: below the tall box's
  // foot (a plain scene object beside the water) the water shows the sky, as medium does there.
  const double Mirror = LightRenderMean(A, 295, 335, 345, 375), Sky = LightRenderMean(B, 295, 335, 345, 375);
  EXPECT_NEAR(Mirror, Sky, 3) << Mirror << " " << Sky;
  // Where the box below the ground would be mirrored the water shows the sky alone, as in medium.
  const double Below = LightRenderMean(A, 105, 330, 215, 365), Open = LightRenderMean(B, 105, 330, 215, 365);
  EXPECT_NEAR(Below, Open, 3) << Below << " " << Open;
  // The other type, looked up without regard to case.
  const TToolRun Sea = Run({"--size", "64x48", "--water", "low", "--water-type", "sea", P("sea.png")});
  ASSERT_EQ(Sea.Status, 0) << Sea.Err;
  EXPECT_NE(Sea.Out.find("water: low, reflection sky only, type 'Sea', path GLSL\n"), std::string::npos) << Sea.Out;
}

TEST_F(TLightRenderTool, ResolutionsRoundToPowersOfTwoAndTheRegistersArePrinted)
{
  for (const auto& [Resolution, Size] : {std::pair{"1000", "512x512"}, {"100", "128x128"}, {"2048", "2048x2048"}}) {
    const TToolRun R = Run({"--size", "64x48", "--resolution", Resolution, "--uniforms", P("r.png")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_NE(R.Out.find(std::string("shadows on: texture ") + Size + ","), std::string::npos) << R.Out;
    for (const char* Line : {"\nTexUnitShadow 3\n", "\nShadowed 1\n", "\nShadowColor ", "\nCameraMVM ", "\nFogMode "})
      EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << R.Out;
  }
}

TEST_F(TLightRenderTool, RefusesUnknownLevelsModesTypesAndBadUsage)
{
  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {{"--shader", "sm40", "x.png"}, 2, "unknown shader level 'sm40' (none, sm20, sm30)"},
    {{"--water", "deep", "x.png"}, 2, "unknown water mode 'deep' (low, medium, high, ultra)"},
    {{"--water-type", "Ocean", "x.png"}, 1, "no water type 'Ocean'"},
    {{"--time", "25:00", "x.png"}, 2, "is no time of day HH:MM"},
    {{"--map", "absent.map", "x.png"}, 1, "absent.map: no such map file"},
    {{"--shadows", "maybe", "x.png"}, 2, "--shadows is on or off"},
    {{"--resolution", "0", "x.png"}, 2, "--resolution needs a number"},
    {{"--look", "1,2", "x.png"}, 2, "--look '1,2' is no direction X,Y,Z"},
    {{"--look", "0,1,0", "x.png"}, 2, "nor straight up or down"},
    {{}, 2, "the output file is missing"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
}

// The daytime sky through the game's render tree: at 09:00 the sun stands on its orbit (rise 7, set
// 20: a fifth of the way from the east, (0.885, 0.465, 0) from the camera) and its flare fills the
// middle of the view turned there with white; at noon it has moved on and the same view is blue
// sky. Turned upwind, where the clouds come from, the upper part of the view holds the clouds'
// grey-white, the clear sky below them stays blue.
TEST_F(TLightRenderTool, TheSunStandsWhereItsOrbitPutsItAndTheCloudsComeFromUpwind)
{
  const auto Shot = [&](const char* ATime, const char* ALook, const char* AName) {
    const TToolRun R = Run({"--size", "320x240", "--time", ATime, "--look", ALook, P(AName)});
    EXPECT_EQ(R.Status, 0) << R.Err;
    return std::pair{ToolsReadPng(P(AName)), R.Out};
  };
  const auto At = [](const TToolsPicture& A, unsigned AX, unsigned AY) {
    const size_t I = (size_t(AY) * A.Width + AX) * 4;
    return std::array<int, 3>{A.Pixels[I], A.Pixels[I + 1], A.Pixels[I + 2]};
  };
  const auto Sky = [](const std::array<int, 3>& C) { return C[2] > C[0] + 20 && C[2] > 150; };
  const auto White = [](const std::array<int, 3>& C) { return C[0] >= 235 && C[1] >= 235 && C[2] >= 235; };
  const auto Cloud = [](const std::array<int, 3>& C) { return std::abs(C[2] - C[0]) < 25 && C[0] > 120; };
  const auto [Morning, MorningOut] = Shot("09:00", "0.885,0.465,0", "morning.png");
  const auto [Noon, NoonOut] = Shot("12:00", "0.885,0.465,0", "noon.png");
  ASSERT_EQ(Morning.Width, 320u);
  ASSERT_EQ(Noon.Width, 320u);
  for (unsigned Y = 117; Y <= 123; ++Y)
    for (unsigned X = 157; X <= 163; ++X) {
      EXPECT_TRUE(White(At(Morning, X, Y))) << X << " " << Y;
      EXPECT_TRUE(Sky(At(Noon, X, Y))) << X << " " << Y;
    }
  EXPECT_TRUE(Sky(At(Morning, 5, 5)));
  EXPECT_TRUE(Sky(At(Morning, 314, 234)));
  const auto [Upwind, UpwindOut] = Shot("12:00", "-0.89,0.12,0.45", "upwind.png");
  int Alive = 0, Drawn = 0;
  ASSERT_EQ(std::sscanf(UpwindOut.c_str() + UpwindOut.find("clouds: "), "clouds: %d alive, %d drawn", &Alive, &Drawn), 2)
    << UpwindOut;
  EXPECT_GT(Drawn, 50) << UpwindOut;
  size_t Clouds = 0, Clear = 0;
  for (unsigned Y = 0; Y < 60; ++Y)
    for (unsigned X = 0; X < 320; ++X)
      Clouds += Cloud(At(Upwind, X, Y));
  for (unsigned X = 0; X < 320; ++X)
    Clear += Sky(At(Upwind, X, 200));
  EXPECT_GT(Clouds, 320u * 60 / 2) << "the upper quarter is cloud";
  EXPECT_EQ(Clear, 320u) << "clear sky below the clouds";
}

// The sample start map from its camera turned left: beyond the broadleaf wood lies the stamped pond,
// cliff cells whose corners the stamp raised (their blocks are bent copies of the set's blocks). Below
// the first ground in each column there is ground, water, trees or their shadows: no sky-blue through
// a hole where a copy stood on its side.
TEST_F(TLightRenderTool, TheStartMapsPondBeyondTheWoodHasItsBanksNoHoleShowingTheSky)
{
  const TToolRun Made = RunTool(T, "map-tool", {"sample", P("start.map")});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  const TToolRun R = Run({"--map", P("start.map"), "--size", "640x332", "--look", "-0.3,-0.25,-1", P("pond.png")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const TToolsPicture A = ToolsReadPng(P("pond.png"));
  ASSERT_EQ(A.Width, 640u);
  size_t Holes = 0, Ground = 0;
  for (unsigned X = 0; X < A.Width; ++X) {
    bool Below = false;
    for (unsigned Y = 0; Y < A.Height; ++Y) {
      const size_t I = (size_t(Y) * A.Width + X) * 4;
      const int Red = A.Pixels[I], Green = A.Pixels[I + 1], Blue = A.Pixels[I + 2];
      if (Green > Red + 15 && Green > Blue + 15) {
        Below = true;
        ++Ground;
      } else if (Below && Blue > Red + 30 && Red > 120) {   // the pale sky, not the Kingdom's blue banner
        ++Holes;
      }
    }
  }
  EXPECT_EQ(Holes, 0u);
  EXPECT_GT(Ground, size_t(A.Width) * A.Height / 3) << "the ground fills the view's lower part";
}

// The game's camera zoomed in as near as it goes, on the start map by the Kingdom's village, looking
// west: at 19:00 the sun (rise 7, set 20) stands low over the village, and its flare's white lies in
// the sky above the roofs; at noon it stands high above the view, and the same sky holds none. The
// camera's nearest zoom looks out over the ground, so the sky and its clouds fill the top of the view.
TEST_F(TLightRenderTool, TheGameCameraZoomedInSeesTheLowSunInTheSkyAboveTheVillage)
{
  const TToolRun Made = RunTool(T, "map-tool", {"sample", P("start.map")});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  const auto Shot = [&](const char* ATime, const char* AName) {
    const TToolRun R = Run({"--map", P("start.map"), "--time", ATime, "--game-view", "-1,0,20,0", P(AName)});
    EXPECT_EQ(R.Status, 0) << R.Err;
    return ToolsReadPng(P(AName));
  };
  const TToolsPicture Evening = Shot("19:00", "evening.png"), Noon = Shot("12:00", "noon.png");
  ASSERT_EQ(Evening.Width, 640u);
  ASSERT_EQ(Noon.Width, 640u);
  // The sun's white: every channel near full, where the sky bands reach 230 at most.
  const auto Sun = [](const TToolsPicture& A) {
    size_t N = 0, Low = 0;
    for (unsigned Y = 0; Y < A.Height; ++Y)
      for (unsigned X = 0; X < A.Width; ++X) {
        const size_t I = (size_t(Y) * A.Width + X) * 4;
        if (A.Pixels[I] >= 245 && A.Pixels[I + 1] >= 240 && A.Pixels[I + 2] >= 225) {
          ++N;
          Low += Y >= A.Height * 2 / 5;
        }
      }
    return std::pair{N, Low};
  };
  const auto [EveningSun, EveningLow] = Sun(Evening);
  EXPECT_GT(EveningSun, 150u) << "the sun's disk";
  EXPECT_EQ(EveningLow, 0u) << "all of it in the sky, above the roofs";
  EXPECT_EQ(Sun(Noon).first, 0u) << "at noon the sun stands above the view";
  // The top rows are sky (or cloud): neither ground green nor black.
  size_t Sky = 0;
  for (unsigned X = 0; X < Evening.Width; ++X) {
    const size_t I = (size_t(4) * Evening.Width + X) * 4;
    Sky += Evening.Pixels[I] > 120 && Evening.Pixels[I] + 10 >= Evening.Pixels[I + 1];
  }
  EXPECT_EQ(Sky, size_t(Evening.Width));
}

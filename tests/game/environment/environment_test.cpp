/*
 * Checks an environment with its clock, orbits, lights, lens flares and light patterns, for the
 * most part through a fixture that places one in a bare scene and hands it a pattern library. A
 * blend takes a snapshot of the live state, moves it towards a pattern with each Advance, and
 * applies the pattern itself at the end. Advance takes real seconds and the clock's speed factor
 * sets how fast a blend runs, so the fractions below follow from both. Lights live in eight slots
 * that may have holes, and roles such as main, shadow and moon refer to them by slot index. Saving
 * and loading are tested by reading a record or file back and by damaging it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/light_patterns.h"
#include "game/environment/light_sources.h"
#include "platform/paths.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/numbers.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

constexpr Single Pi = 3.1415927f;

// The date is fixed at 10 June 2004, so tests can expect month 6. It lies after day 0 of
// TDateTime, which is why the time can simply be added.
void EnvClockAt(TXDateTimeManager& AClock, Word AHour, Word AMinute, Word ASecond = 0)
{
  AClock.SetCurrentDateTime(EncodeDate(2004, 6, 10) + EncodeTime(AHour, AMinute, ASecond, 0));
}

// An environment in a bare scene, its light patterns set.
struct TEnvFixture : ::testing::Test
{
  TEnvFixture()
  {
    // The scene takes Env as a child here, so the fixture has no delete of its own for it.
    Scene.ObjectRoot()->AppendChild(Env);
    Env->ResetToDefaults();
    // Links the library to this environment; the blends in the tests below act on its clock, sky,
    // clouds and lights through that link.
    Env->SetLightPatterns(&Patterns);
  }
  TXLightSourceManager& Lights() { return *Env->LightSourceManager(); }
  // The red value serves as the mark of a light: green, blue and alpha are equal for all. Call it
  // only while a slot is free, because AddLightSource returns null once there are eight lights and
  // the result is used at once.
  TQVRLightSource* AddLight(Single ADiffuseRed)
  {
    TQVRLightSource* L = Lights().AddLightSource();
    L->Diffuse()->SetRGBA(ADiffuseRed, 0.25f, 0.5f, 1);
    return L;
  }
  TQVRScene Scene{nullptr};
  TXEnvironment* Env = new TXEnvironment(nullptr);   // the scene's child
  TXLightPatterns Patterns;
};

} // namespace

TEST(TXEnvironment, SunAndMoonFollowTheirPhaseFormulas)
{
  struct TCase { Word H, M, S; Single SunPhase; };
  // By day the phase is the time since 7:00 over 13 hours, so 13:30 gives 6.5 / 13 = 0.5, and this
  // rate goes on until midnight: 23:00 gives 16 / 13. After midnight it is 1 - 1/24 plus the time
  // since 20:00 over 11 hours. At 7:00:00 the night rule still holds, giving 2 - 1/24; one second
  // later the day starts with 1 / 46800.
  const TCase Cases[] = {
    {13, 30, 0, 0.5f}, {20, 0, 0, 1.0f}, {23, 0, 0, 16.0f / 13}, {23, 59, 59, 1.30767f},
    {0, 0, 0, 14400.0f / 39600 + 1 - 1.0f / 24}, {7, 0, 0, 2 - 1.0f / 24}, {7, 0, 1, 1.0f / 46800},
  };
  for (const TCase& C : Cases) {
    Single Phase = 0;
    const TVector4f P = TXEnvironment::OrbitDirection(C.H * 3600.0f + C.M * 60 + C.S, 7 * 3600, 20 * 3600, 0, 0, &Phase);
    EXPECT_NEAR(Phase, C.SunPhase, 1e-4) << C.H << ":" << C.M << ":" << C.S;
    // The height is the sine of the phase in half turns: 1 at phase 0.5, 0 at phase 1 and negative
    // up to phase 2.
    EXPECT_NEAR(P.Y, std::sin(C.SunPhase * Pi), 1e-4);
  }
  // Tilted orbit: at the top Y is cos(tilt); Z takes sin(tilt) plus the offset.
  const TVector4f Top = TXEnvironment::OrbitDirection(13.5f * 3600, 7 * 3600, 20 * 3600, 30, 2);
  EXPECT_NEAR(Top.Y, std::cos(Pi / 6), 1e-5);
  EXPECT_NEAR(Top.Z, 0.5f + 2, 1e-5);
  // The moon rises at 20 and sets at 7: below at noon, above at 22:00.
  EXPECT_LT(TXEnvironment::OrbitDirection(12 * 3600, 20 * 3600, 7 * 3600, 0, 0).Y, 0);
  // For the moon the set hour is smaller than the rise hour, so its time above the horizon runs
  // across midnight.
  EXPECT_GT(TXEnvironment::OrbitDirection(22 * 3600, 20 * 3600, 7 * 3600, 0, 0).Y, 0);
  // Equal rise and set hours leave the body at its rise point instead of dividing by zero.
  EXPECT_TRUE(std::isfinite(TXEnvironment::OrbitDirection(3600, 7200, 7200, 0, 0).Y));
}

// The environment keeps orbit points for their arguments: each must still be the formula's, bit for
// bit, when the clock, the tilt or the sign of a zero offset changes between two steps.
TEST_F(TEnvFixture, KeptOrbitPointsFollowTheClockAndEveryArgument)
{
  TXDateTimeManager& Clock = *Env->DateTimeManager();
  struct TCase { Word H, M; Single Angle, ZOffset; };
  // Neighbouring rows differ in one argument or the clock: the second moves the clock, the third
  // returns to the first, the fourth tilts the orbit. The last differs from the one before only in
  // the sign of zero, which == cannot see, so a kept point compared that way would be reused
  // wrongly.
  const TCase Cases[] = {{13, 30, 0, 0}, {20, 0, 0, 0}, {13, 30, 0, 0}, {13, 30, 30, 0}, {0, 0, 0, 0}, {0, 0, 0, -0.0f}};
  for (const TCase& C : Cases) {
    EnvClockAt(Clock, C.H, C.M);
    // The two calls take their last arguments in opposite order: here the offset comes before the
    // tilt, in OrbitDirection the tilt before the offset.
    const TVector4f Got = Env->GetOrbitPosition(7, 0, 0, 20, 0, 0, C.ZOffset, C.Angle);
    const TVector4f Want = TXEnvironment::OrbitDirection(C.H * 3600.0f + C.M * 60, 7 * 3600, 20 * 3600, C.Angle, C.ZOffset);
    for (int I = 0; I < 4; ++I) {
      // Exact equality is intended, since a kept point must be the formula's own result and not
      // merely close to it.
      EXPECT_EQ(Got[I], Want[I]) << C.H << ":" << C.M << " angle " << C.Angle << " component " << I;
      // EXPECT_EQ treats 0 and -0 as equal, so the sign bit needs a check of its own.
      EXPECT_EQ(std::signbit(Got[I]), std::signbit(Want[I])) << C.H << ":" << C.M << " offset " << C.ZOffset;
    }
  }
  EnvClockAt(Clock, 0, 0);
  EXPECT_TRUE(std::signbit(Env->GetOrbitPosition(7, 0, 0, 20, 0, 0, -0.0f, 0).Z)) << "below the horizon, -0 stays -0";
}

// Integers of a look blend as Round of the single's interpolation gives them: halves to even, values
// a single does not hold, and a factor that makes the interpolation not a number.
TEST(TXLightPatternLook, BlendedIntegersRoundAsTheSingleInterpolationDoes)
{
  struct TCase { Integer A, B; Single T; };
  const Single Inf = std::numeric_limits<Single>::infinity();
  // Halves go to the even neighbour: 1.5 gives 2, 2.5 gives 2, -1.5 gives -2 and -0.5 gives 0. A
  // single cannot hold 16777217 and makes it 16777216. From 5 to 5 at infinity is 0 times
  // infinity, not a number, whereas 5 to 9 gives infinity. The factor 1.25 runs past the target: 7
  // - 6 * 1.25 = -0.5.
  const TCase Cases[] = {{1, 2, 0.5f},      {2, 3, 0.5f},      {-3, 0, 0.5f},      {0, -1, 0.5f},      {4, 4, 0.3f},
                         {16777217, 16777217, 0.3f},           {16777216, 16777218, 0.5f},             {1 << 30, (1 << 30) + 3, 0.5f},
                         {-2147483647, 2147483647, 0.75f},     {5, 5, Inf},       {5, 9, Inf},        {7, 1, 1.25f}};
  for (const TCase& C : Cases) {
    TXLightPatternLook From, To;
    From.Sky.UpSlices = C.A;
    To.Sky.UpSlices = C.B;
    // The expected value is calculated in singles throughout and widened only for Round; doubles
    // would give other results for the large rows.
    const Single V = Single(C.A) + (Single(C.B) - Single(C.A)) * C.T;
    EXPECT_EQ(TXLightPatternLook::Blend(From, To, C.T).Sky.UpSlices, Integer(Round(Extended(V))))
      << C.A << " to " << C.B << " at " << C.T;
  }
}

TEST_F(TEnvFixture, ABlendHalfwayToTenAtNightGivesTheFiveOClockSun)
{
  EnvClockAt(*Env->DateTimeManager(), 12, 0);
  Patterns.AddPattern()->ID = "Night";
  Patterns.GetPattern(0)->Look.DateTimeHour = 22;
  // The pattern's ID is Night, so this also shows that IDs are matched without regard to case.
  Patterns.SetBlendToLightPattern("night");
  Patterns.Advance(5.0);                       // 10000 ms at speed 200: half
  ASSERT_NEAR(Patterns.BlendToPatternLerp(), 0.5f, 1e-6);
  // Halfway from 12 to 22 is 17.
  EXPECT_EQ(Env->GetEffectiveHour(), 17);
  const TVector4f Sun = Env->GetOrbitPosition(7, 0, 0, 20, 0, 0, 0, 0);
  const TVector4f Noon = TXEnvironment::OrbitDirection(12 * 3600, 7 * 3600, 20 * 3600, 0, 0);
  const TVector4f Ten = TXEnvironment::OrbitDirection(22 * 3600, 7 * 3600, 20 * 3600, 0, 0);
  EXPECT_NEAR(Sun.X, (Noon.X + Ten.X) / 2, 1e-5);
  // The sun is blended between two orbit points, not placed on the orbit at 17:00. Its height is
  // about (0.935 - 0.465) / 2 = 0.235, while the orbit itself would give about 0.663 at that hour.
  EXPECT_NEAR(Sun.Y, (Noon.Y + Ten.Y) / 2, 1e-5);
}

TEST_F(TEnvFixture, LightRolesFallBackAsTheSlotsSay)
{
  for (int I = 0; I < 3; ++I)
    AddLight(0.1f * I);
  // Deleting leaves a hole: slot 1 is empty, slot 2 keeps its light and the count drops to 2.
  Lights().DeleteLightSource(1);
  EXPECT_EQ(Lights().GetCount(), 2);
  struct TCase { Integer Shadow; TQVRLightSource* Want; };
  // An index outside the eight slots, such as 8 or -1, falls back to the main light. An index
  // within them is taken at its word, so the empty slots 5 and 1 give null.
  const TCase Cases[] = {{5, nullptr}, {8, Lights().GetMainLight()}, {-1, Lights().GetMainLight()},
                         {2, Lights().GetLightSource(2)}, {1, nullptr}};
  for (const TCase& C : Cases) {
    Lights().ShadowIndex = C.Shadow;
    EXPECT_EQ(Lights().GetShadowLight(), C.Want) << C.Shadow;
  }
  EXPECT_EQ(Lights().GetMoonLight(), nullptr);
  // Two lights are present, so six of these calls fill the free slots and the last two find none.
  // The count stops at 8.
  for (int I = 0; I < 8; ++I)
    Lights().AddLightSource();
  EXPECT_EQ(Lights().GetCount(), 8);
  EXPECT_EQ(Lights().AddLightSource(), nullptr);
}

TEST_F(TEnvFixture, LightsInSlotsZeroAndTwoSurviveTheRecordAndTheFile)
{
  AddLight(0.1f);
  AddLight(0.2f);
  TQVRLightSource* Third = AddLight(0.3f);
  Third->Specular()->SetRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  Third->SetName("lamp");
  // Opens a hole between the two remaining lights, so that saving has to skip an empty slot.
  Lights().DeleteLightSource(1);

  TStringStream Record;
  Lights().SaveToStream(&Record);
  // Makes 220 bytes: 106 for each of the two lights and 8 around them. The empty slot takes no
  // room.
  EXPECT_EQ(Record.Size(), 4 + 2 * (102 + 4) + 4);
  TTempFolder Dir;
  const String File = Dir.Str() + "/lights.cfg";
  ASSERT_TRUE(Lights().SaveToFile(File));

  // The first pass reads the record and the second the text file, with the same expectations for
  // both. The second starts with the lights of the first still present, so a count of 2 also shows
  // that loading replaces the lights instead of adding to them.
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 0) {
      Record.SetPosition(0);
      Lights().LoadFromStream(&Record);
    } else {
      ASSERT_TRUE(Lights().LoadFromFile(File));
    }
    ASSERT_EQ(Lights().GetCount(), 2) << Pass;
    ASSERT_NE(Lights().GetLightSource(1), nullptr) << "read back, the lights take the lowest slots";
    EXPECT_FLOAT_EQ(Lights().GetLightSource(0)->Diffuse()->Color().X, 0.1f);
    // This is the light that was saved from slot 2.
    const TQVRLightSource* B = Lights().GetLightSource(1);
    EXPECT_FLOAT_EQ(B->Diffuse()->Color().X, 0.3f);
    EXPECT_FLOAT_EQ(B->Specular()->Color().W, 0.4f);
    EXPECT_EQ(B->Name(), "lamp");
  }
}

// Packing moves the lights down over the holes in their order; a role keeps its light.
TEST_F(TEnvFixture, PackingClosesTheHolesAndTheRolesFollowTheirLights)
{
  for (Single Red : {0.1f, 0.2f, 0.3f, 0.4f})
    AddLight(Red);
  // The lights with red 0.2 and 0.4 remain, in slots 1 and 3, with holes in front of each.
  Lights().DeleteLightSource(0);
  Lights().DeleteLightSource(2);
  // Both roles point at lights that will move: slot 3 becomes 1 and slot 1 becomes 0. The lens
  // flare role is unset and has to stay at -1.
  Lights().MainIndex = 3;
  Lights().ShadowIndex = 1;
  Lights().LensFlareIndex = -1;
  Lights().PackLights();
  EXPECT_EQ(Lights().GetCount(), 2);
  ASSERT_NE(Lights().GetLightSource(0), nullptr);
  ASSERT_NE(Lights().GetLightSource(1), nullptr);
  EXPECT_EQ(Lights().GetLightSource(2), nullptr);
  EXPECT_FLOAT_EQ(Lights().GetLightSource(0)->Diffuse()->Color().X, 0.2f);
  EXPECT_FLOAT_EQ(Lights().GetLightSource(1)->Diffuse()->Color().X, 0.4f);
  EXPECT_EQ(Lights().MainIndex, 1);
  EXPECT_EQ(Lights().ShadowIndex, 0);
  EXPECT_EQ(Lights().LensFlareIndex, -1);
  EXPECT_NE(Lights().AddLightSource(), nullptr);
  EXPECT_NE(Lights().GetLightSource(2), nullptr) << "the next light takes the first free slot";
}

TEST_F(TEnvFixture, DamagedLightRecordsFailCleanlyAndANinthLightIsDropped)
{
  TQVRLightSource* One = AddLight(0.5f);
  TStringStream OneRecord;
  // Takes the bytes of one valid light as the building block for the records below.
  XWriteLightRecord(&OneRecord, *One);
  const String Light = OneRecord.DataString();

  // ACount is the number the record claims and ALights the number it really holds; letting them
  // differ is how the damaged records are made.
  const auto Record = [&](Integer ACount, Integer ALights) {
    TStringStream S;
    S.WriteInteger(ACount);
    for (Integer I = 0; I < ALights; ++I)
      S.WriteBuffer(Light.data(), Integer(Light.size()));
    S.SetPosition(0);
    return S.DataString();
  };
  TStringStream Nine(Record(9, 9));
  Lights().LoadFromStream(&Nine);
  EXPECT_EQ(Lights().GetCount(), 8);
  // Only eight lights fit, but the ninth must still be consumed, or whatever follows in the stream
  // would be read from the wrong place.
  EXPECT_EQ(Nine.Position(), Nine.Size()) << "the ninth light is read";

  // The four damages are a negative count, three lights claimed with two present, a count of 2^30
  // with one light present, and one light claimed with a single byte of it present. Each must end
  // in EReadError.
  for (const String& Bad : {Record(-1, 0), Record(3, 2), Record(1 << 30, 1), Record(1, 0) + "\x01"}) {
    TStringStream S(Bad);
    EXPECT_THROW(Lights().LoadFromStream(&S), EReadError);
  }
}

TEST_F(TEnvFixture, AnEnvironmentRecordRoundTrips)
{
  // The values set here are chosen to be recognised in the copy, which starts out from the
  // defaults.
  Env->LensFlareAngle = 12;
  Env->MoonDawnHour = 6;
  Env->EnvVisible = false;
  EnvClockAt(*Env->DateTimeManager(), 9, 41, 5);
  AddLight(0.7f);
  TStringStream Saved;
  Env->SaveToStream(&Saved);

  // The copy gets a scene of its own, so nothing it shows can come from the first environment.
  TQVRScene Other(nullptr);
  auto* Copy = Other.ObjectRoot()->AddNewChild<TXEnvironment>();
  Copy->ResetToDefaults();
  Saved.SetPosition(0);
  Copy->LoadFromStream(&Saved);
  EXPECT_FLOAT_EQ(Copy->LensFlareAngle, 12);
  EXPECT_EQ(Copy->MoonDawnHour, 6);
  EXPECT_FALSE(Copy->EnvVisible);
  EXPECT_EQ(Copy->DateTimeManager()->Minute(), 41);
  ASSERT_EQ(Copy->LightSourceManager()->GetCount(), 1);
  EXPECT_FLOAT_EQ(Copy->LightSourceManager()->GetMainLight()->Diffuse()->Color().X, 0.7f);
  TStringStream Again;
  Copy->SaveToStream(&Again);
  // Comparing the bytes of a second save also covers the fields that are not checked one by one
  // above.
  EXPECT_EQ(Again.DataString(), Saved.DataString());

  // Cuts the record off after 60 bytes, so the load runs out of data part way.
  TStringStream Short(Saved.DataString().substr(0, 60));
  EXPECT_THROW(Copy->LoadFromStream(&Short), EReadError);
}

TEST_F(TEnvFixture, ABlendTakesItsIntervalInGameTimeAndAppliesThePatternAtTheEnd)
{
  TXLightPattern* Dusk = Patterns.AddPattern();
  Dusk->ID = "Dusk";
  Dusk->Look.DateTimeHour = 19;
  Dusk->Look.DateTimeMonth = 0;                // keeps the clock's month
  Dusk->Look.Sky.StarsVisible = false;
  Dusk->Look.Sky.UpSlices = 26;
  Dusk->Look.Clouds.Height = 40;
  TXDateTimeManager& Clock = *Env->DateTimeManager();

  for (const Single Speed : {200.0f, 400.0f}) {
    // The clock, sky and clouds are reset for each speed because the pass before left the pattern
    // applied to them; a blend from there would have nothing to change.
    EnvClockAt(Clock, 12, 0);
    Env->SkyDome()->SetLook({});
    Env->CloudsBlock()->SetLook({});
    Clock.SetSpeedFactor(Speed);
    Patterns.SetBlendToLightPattern("Dusk");
    ASSERT_TRUE(Patterns.IsBlending());
    Integer Frames = 0;
    // The frame limit ends the loop if a blend never finishes, so the test fails instead of
    // hanging.
    while (Patterns.IsBlending() && Frames < 10000) {
      Patterns.Advance(0.01);
      ++Frames;
    }
    // The blend lasts 10 real seconds at speed 200 and half as long at 400, which makes 1000 or
    // 500 steps of 0.01. One step either way is allowed for rounding in the sum.
    EXPECT_NEAR(Frames, Speed == 200 ? 1000 : 500, 1) << Speed;
    EXPECT_EQ(Clock.Hour(), 19);
    // The month of 0 in the pattern leaves June as set by EnvClockAt.
    EXPECT_EQ(Clock.Month(), 6);
    EXPECT_EQ(Env->SkyDome()->Look().UpSlices, 26);
  }

  // Booleans keep the snapshot at exactly 0.5 and flip above it; a second blend is ignored.
  Clock.SetSpeedFactor(200);
  Env->SkyDome()->SetLook({});
  Env->CloudsBlock()->SetLook({});
  Patterns.AddPattern()->ID = "Other";
  Patterns.SetBlendToLightPattern("Dusk");
  // Five of the ten seconds, so the factor is exactly one half.
  Patterns.Advance(5.0);
  EXPECT_TRUE(Env->SkyDome()->Look().StarsVisible);
  // Halfway from 16 to 26 slices is 21, and the cloud height below goes halfway from 0 to 40.
  EXPECT_EQ(Env->SkyDome()->Look().UpSlices, 21);
  EXPECT_FLOAT_EQ(Env->CloudsBlock()->Look().Height, 20);
  Patterns.SetBlendToLightPattern("Other");
  EXPECT_EQ(Patterns.BlendToPatternID(), "Dusk");
  // One more step takes the factor to 0.501, just past one half.
  Patterns.Advance(0.01);
  EXPECT_FALSE(Env->SkyDome()->Look().StarsVisible);
}

// A blend carries the flares from the current lens flare file towards the target pattern's; at the
// end the target's flares are the environment's.
TEST_F(TEnvFixture, ABlendCarriesTheFlaresTowardsTheTargetsLensFlareFile)
{
  TTempFolder Dir;
  // The program folder is shared by the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const String Program = NativeProgramFolder();
  SetNativeProgramFolder(Dir.Str());
  std::ofstream(Dir.Str() + "/day.cfg") << "section.begin\n   size = 20\n   texturedsize = 10\n"
                                           "   lensflaretextured = False\nsection.end\n";
  std::ofstream(Dir.Str() + "/dusk.cfg") << "section.begin\n   size = 60\n   texturedsize = 90\n"
                                            "   lensflaretextured = True\nsection.end\n";
  ASSERT_TRUE(Env->LoadLensFlareFromFile(".\\day.cfg"));
  TXLightPattern* Dusk = Patterns.AddPattern();
  Dusk->ID = "Dusk";
  Dusk->LensFlareFile = ".\\dusk.cfg";
  Patterns.SetBlendToLightPattern("Dusk");
  // Choosing the target already reads its flare file; the frames of the blend then work from this
  // list.
  ASSERT_TRUE(Patterns.LensFlareDataList()->FindByFileName(".\\dusk.cfg")->Complete());
  // The interval is in milliseconds and Advance takes seconds, so dividing by 4000 gives a quarter
  // of the blend. Both sizes then meet at 30: 20 + 40 / 4 and 10 + 80 / 4.
  Patterns.Advance(Patterns.BlendToPatternInterval / 4000.0);
  EXPECT_EQ(Env->LensFlare()->Size(), 30);
  EXPECT_EQ(Env->TexturedLensFlare()->Size(), 30);
  EXPECT_FALSE(Env->LensFlareTextured()) << "the flags switch past one half";
  // Adds half the interval, which makes three quarters: 20 + 40 * 0.75 = 50, and the textured flag
  // has switched.
  Patterns.Advance(Patterns.BlendToPatternInterval / 2000.0);
  EXPECT_EQ(Env->LensFlare()->Size(), 50);
  EXPECT_TRUE(Env->LensFlareTextured());
  // Another half goes past the end. The values must stop at those of the target and not run beyond
  // them.
  Patterns.Advance(Patterns.BlendToPatternInterval / 2000.0);
  EXPECT_FALSE(Patterns.IsBlending());
  EXPECT_EQ(Env->LensFlare()->Size(), 60);
  EXPECT_EQ(Env->TexturedLensFlare()->Size(), 90);
  EXPECT_EQ(Env->LensFlareFileName(), ".\\dusk.cfg");
  SetNativeProgramFolder(Program);
}

TEST_F(TEnvFixture, ASnapshotOfTwoLightsBlendsIntoThreeAfterOneHalf)
{
  AddLight(0.0f);
  AddLight(0.2f);
  // The shadow role points at the second light here and at record 0 in the target, so the two must
  // be paired by role and not by index.
  Lights().ShadowIndex = 1;
  TXLightPattern* Target = Patterns.AddPattern();
  Target->ID = "Three";
  for (int I = 0; I < 3; ++I) {
    TXLightSourceData* D = Target->Lights.AddData();
    D->Diffuse = {1, 1, 1, 1};
    D->LightStyle = lsOmni;
  }
  Patterns.SetBlendToLightPattern("Three");
  Patterns.Advance(2.5);                       // 0.25
  EXPECT_EQ(Lights().GetCount(), 2);
  EXPECT_NEAR(Lights().GetMainLight()->Diffuse()->Color().X, 0.25f, 1e-5);
  // 0.2 + (1 - 0.2) * 0.25 = 0.4.
  EXPECT_NEAR(Lights().GetLightSource(1)->Diffuse()->Color().X, 0.4f, 1e-5) << "shadow: record 1 towards record 0";
  EXPECT_EQ(Lights().GetMainLight()->LightStyle(), lsSpot) << "the style switches only after one half";
  Patterns.Advance(3.0);                       // 0.55
  // The third light has no partner in the snapshot and appears only after one half, when the
  // shadow index also switches to the target's.
  EXPECT_EQ(Lights().GetCount(), 3);
  EXPECT_EQ(Lights().ShadowIndex, 0);
  EXPECT_EQ(Lights().GetMainLight()->LightStyle(), lsOmni);

  // A snapshot without a shadow role takes the target's shadow record whole, on the shadow light
  // (here the main light); a role light the manager lacks is skipped.
  TXLightSourceDataList Snapshot;
  Snapshot.AddData()->Diffuse = {0, 0, 0, 1};
  Snapshot.ShadowIndex = -1;
  // Neither list nor the manager has a light at index 5, so the moon role has to be passed over
  // without adding one.
  Snapshot.MoonIndex = 5;
  Target->Lights.MoonIndex = 5;
  Lights().ClearLights();
  AddLight(0.5f);
  Snapshot.BlendLightsOn(Lights(), &Target->Lights, 0.25f);
  EXPECT_EQ(Lights().GetCount(), 1);
  // Blending the main role alone would give 0.25, from 0 towards 1. The full 1 shows that the
  // target's shadow record was written to the same light afterwards.
  EXPECT_FLOAT_EQ(Lights().GetMainLight()->Diffuse()->Color().X, 1);
}

TEST(TXLightPatterns, TheLibraryFileKeepsPatternsAndMissingIndicesReadAsZero)
{
  TXLightPatterns Patterns;
  TXLightPattern* Day = Patterns.AddPattern();
  Day->ID = "Day";
  Day->HDRIndex = 2;
  Day->Look.Sky.UpStartColor = {0.1f, 0.2f, 0.3f, 0.4f};
  Day->Lights.AddData()->LightStyle = lsSpot;
  Day->Lights.MoonIndex = 0;
  TStringStream Text;
  Patterns.SaveToTextStream(&Text);

  TXLightPatterns Copy;
  // The text was just written, so the stream stands at its end and must be rewound.
  Text.SetPosition(0);
  ASSERT_TRUE(Copy.LoadFromTextStream(&Text));
  ASSERT_EQ(Copy.Count(), 1);
  const TXLightPattern& P = *Copy.GetPattern(0);
  EXPECT_EQ(P.HDRIndex, 2);
  EXPECT_EQ(P.ColorTableIndex, -1) << "as written";
  EXPECT_FLOAT_EQ(P.Look.Sky.UpStartColor.W, 0.4f);
  ASSERT_EQ(P.Lights.GetCount(), 1);
  EXPECT_EQ(P.Lights.GetData(0)->LightStyle, lsSpot);
  EXPECT_EQ(P.Lights.MoonIndex, 0);

  // A hand-written library that leaves out most keys, to see what each missing one becomes. Its
  // light style is a name the reader doesn't know.
  TStringStream Bare("section.begin\n LightPatterns : struct.begin\n  * : struct.begin\n   ID = Bare\n   SkyUpSlices = 9\n"
                     "   LightSourceManager : struct.begin\n    lights : struct.begin\n     * : struct.begin\n      LightStyle = lsNone\n"
                     "     struct.end\n    struct.end\n   struct.end\n  struct.end\n struct.end\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromTextStream(&Bare));
  // Here the index is missing and reads as 0. In the library saved above the colour table index
  // came back as -1 only because it had been written out.
  EXPECT_EQ(Copy.GetPattern(0)->HDRIndex, 0);
  EXPECT_EQ(Copy.GetPattern(0)->ColorTableIndex, 0);
  EXPECT_EQ(Copy.GetPattern(0)->Look.Sky.UpSlices, 9);
  EXPECT_EQ(Copy.GetPattern(0)->Lights.GetData(0)->LightStyle, lsParallel) << "an unknown style keeps the default";

  TStringStream Other("section.begin\n   Name = x\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromTextStream(&Other));
  EXPECT_EQ(Copy.Count(), 1) << "a document without the struct keeps the patterns";

  // An ID that no pattern has starts no blend.
  Copy.SetBlendToLightPattern("nobody");
  EXPECT_FALSE(Copy.IsBlending());
}

TEST_F(TEnvFixture, APatternsMissingSkyKeysTakeTheLiveSkyDomesValuesAndTheTargetIsSelectedByIDOrPattern)
{
  // The live look is given values unlike the defaults, so that a key filled from the dome can be
  // told from one filled with a default.
  TXSkyDomeLook Live = Env->SkyDome()->Look();
  Live.UpSlices = 31;
  Live.DownStopAngle = -3;
  Live.FocalLength = 42;
  Env->SkyDome()->SetLook(Live);
  TStringStream Text("section.begin\n LightPatterns : struct.begin\n  * : struct.begin\n   ID = Noon\n   SkyUpStacks = 7\n"
                     "  struct.end\n  * : struct.begin\n   ID = Night\n  struct.end\n struct.end\nsection.end\n");
  ASSERT_TRUE(Patterns.LoadFromTextStream(&Text));
  const TXSkyDomeLook& Read = Patterns.GetPattern(0)->Look.Sky;
  EXPECT_EQ(Read.UpStacks, 7);
  // The Noon pattern names only its stacks; the slices, the stop angle and the focal length come
  // from the dome as it stood when the text was loaded.
  EXPECT_EQ(Read.UpSlices, 31);
  EXPECT_FLOAT_EQ(Read.DownStopAngle, -3);
  EXPECT_FLOAT_EQ(Read.FocalLength, 42);
  EXPECT_FALSE(Patterns.GetPattern(0)->Look.DateTimeEnable) << "other keys take their own defaults";

  Patterns.SetBlendToPatternID("NIGHT");
  EXPECT_EQ(Patterns.BlendToPatternIndex(), 1);
  Patterns.SetBlendToPatternID("nobody");
  EXPECT_EQ(Patterns.BlendToPatternIndex(), 1) << "an unknown ID changes nothing";
  Patterns.SetBlendToPattern(Patterns.GetPattern(0));
  EXPECT_EQ(Patterns.BlendToPatternID(), "Noon");
  TXLightPatterns Elsewhere;
  // A pattern that belongs to another library isn't found in this one, so the selection stays on
  // index 0, the Noon pattern chosen before.
  Patterns.SetBlendToPattern(Elsewhere.AddPattern());
  EXPECT_EQ(Patterns.BlendToPatternIndex(), 0);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/sky_dome.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

void SkyClockAt(TXDateTimeManager& AClock, Word AHour)
{
  AClock.SetCurrentDateTime(EncodeDate(2004, 6, 10) + EncodeTime(AHour, 30, 0, 0));
}

String SkyRecord(const TXSkyDome& ASky)
{
  TStringStream S;
  ASky.WriteToStream(&S);
  return S.DataString();
}

// A reset sky dome alone in a scene, drawn 64 x 64 by a camera at the origin looking at AAim.
struct TSkyFrame
{
  explicit TSkyFrame(const TVector4f& AAim = {0, 0, -10, 1})
  {
    Sky->ResetToDefaults();
    Viewer.SetWidth(64);
    Viewer.SetHeight(64);
    Camera->AimAt(AAim, TVector4f{0, 1, 0, 0});
    Camera->SetFocalLength(25);
    Camera->SetDepthOfView(1000);
    Viewer.SetCamera(Camera);
  }
  std::unique_ptr<TQVRBitmap32> Shot()
  {
    Viewer.Render();
    return Viewer.Buffer()->CaptureBitmap32();
  }
  TQVRScene Scene{nullptr};
  TXSkyDome* Sky = Scene.ObjectRoot()->AddNewChild<TXSkyDome>();
  TQVRMemoryViewer Viewer{nullptr};
  TQVRCamera* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
};

}  // namespace

TEST(TXSkyDomeBand, SettersClampAnglesAndBoundSlicesAndStacks)
{
  TXSkyDomeBand B;
  B.SetSlices(2);
  B.SetStacks(0);
  EXPECT_EQ(B.Slices(), 3);
  EXPECT_EQ(B.Stacks(), 1);
  B.SetStartAngle(120);
  EXPECT_EQ(B.StartAngle(), 90);
  EXPECT_EQ(B.StopAngle(), 90) << "raised to the start";
  B.SetStopAngle(-100);
  EXPECT_EQ(B.StopAngle(), -90);
  EXPECT_EQ(B.StartAngle(), -90) << "lowered to the stop";
}

TEST(TXSkyDomeBand, PlainBandsFanAtThePolesTexturedBandsDoNot)
{
  struct TCase { Single Start, Stop; bool Textured; size_t Strips; int FanAt; Single PoleY; };
  const TCase Cases[] = {
    {30, 30, false, 0, -1, 0},          // equal angles: nothing
    {-90, 0, false, 2, 0, -1},          // first stack fans around the bottom
    {0, 90, false, 2, 1, 1},            // last stack fans around the top
    {-90, 90, true, 2, -1, 0},          // textured: quad strips at both poles
    {10, 60, false, 2, -1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Start) + ".." + std::to_string(C.Stop) + (C.Textured ? " textured" : ""));
    TXSkyDomeBand B;
    B.SetStopAngle(C.Stop);
    B.SetStartAngle(C.Start);
    B.SetSlices(8);
    B.SetStacks(2);
    B.StartColor = {1, 1, 1, 1};
    B.StopColor = {0, 0, 1, 0.5f};
    const auto Strips = B.Geometry(C.Textured);
    ASSERT_EQ(Strips.size(), C.Strips);
    for (size_t I = 0; I < Strips.size(); ++I) {
      const bool Fan = int(I) == C.FanAt;
      EXPECT_EQ(Strips[I].Fan, Fan) << I;
      EXPECT_EQ(Strips[I].Points.size(), Fan ? 10u : 18u) << "slices + 1 a ring";
      if (Fan) {
        EXPECT_FLOAT_EQ(Strips[I].Points[0].Y, C.PoleY);
      }
    }
    if (!Strips.empty() && C.FanAt < 0) {
      // The first strip starts at the start angle in the start colour; the last ends in the stop colour.
      EXPECT_NEAR(Strips.front().Points[0].Y, std::sin(C.Start * 3.1415927f / 180), 1e-5);
      EXPECT_FLOAT_EQ(Strips.back().Colors.back().Z, 1);
      EXPECT_FLOAT_EQ(Strips.back().Colors.back().W, 0.5f);
      EXPECT_FLOAT_EQ(Strips.back().Colors.back().X, 0);
    }
  }
}

TEST(TXStars, TheFieldGrowsAtNightThinsInTheMorningAndClearsByDay)
{
  TXDateTimeManager Clock;
  TXStars Stars;
  Stars.ResetToDefaults();
  Stars.DateTimeManager = &Clock;
  struct TCase { Word Hour; Integer Before, After; };
  const TCase Cases[] = {{22, 3, 4}, {3, 3, 4}, {6, 3, 4}, {7, 3, 2}, {8, 3, 2}, {9, 3, 0}, {21, 3, 0}, {12, 0, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Hour);
    Stars.Clear();
    Stars.AddRandomStars(C.Before);
    SkyClockAt(Clock, C.Hour);
    Stars.UpdateForHour();
    EXPECT_EQ(Stars.Count(), C.After);
  }
  // A lowered bound stops the additions and keeps what is there.
  SkyClockAt(Clock, 23);
  Stars.AddRandomStars(10);
  Stars.MaxStarsCount = 4;
  Stars.UpdateForHour();
  Stars.AddRandomStars(3);
  EXPECT_EQ(Stars.Count(), 10);
  EXPECT_EQ(Stars.AddStar(), nullptr);
  // New stars are nearly white and lie on the sphere between the poles.
  RandSeed = 7;
  Stars.Clear();
  Stars.MaxStarsCount = 1000;
  Stars.AddRandomStars(200);
  for (Integer I = 0; I < Stars.Count(); ++I) {
    const TXStar& S = *Stars.GetStar(I);
    ASSERT_GE(S.Color.X, 201 / 255.0f);
    ASSERT_GE(S.Theta, -3.1415927f / 2);
    ASSERT_LT(S.Theta, 3.1415927f / 2);
    ASSERT_LT(S.Phi, 2 * 3.1415927f);
  }
  EXPECT_EQ(Stars.GetStar(200), nullptr);
}

TEST(TXSkyDome, TheSettingsFileKeepsItsKeysAndAMissingModeGivesPosition)
{
  TXSkyDome Sky;
  Sky.ResetToDefaults();
  Sky.UpSkyDomeBand.SetSlices(21);
  Sky.DownSkyDomeBand.StopColor = {0.5f, 0.25f, 0.125f, 1};
  Sky.ScaleFactor = {2, 0.5f, 3, 0};
  Sky.FocalLength = 40;
  Sky.SetInvarianceMode(cimEyeSpace);
  TStringStream Text;
  Sky.SaveToStream(&Text);
  EXPECT_NE(Text.DataString().find("cimOrientation"), String::npos);

  TXSkyDome Copy;
  Copy.ResetToDefaults();
  Text.SetPosition(0);
  ASSERT_TRUE(Copy.LoadFromStream(&Text));
  EXPECT_EQ(Copy.UpSkyDomeBand.Slices(), 21);
  EXPECT_FLOAT_EQ(Copy.DownSkyDomeBand.StopColor.Y, 0.25f);
  EXPECT_FLOAT_EQ(Copy.ScaleFactor.Z, 3);
  EXPECT_FLOAT_EQ(Copy.FocalLength, 40);
  EXPECT_EQ(Copy.InvarianceMode(), cimEyeSpace);

  // No mode and no bands: mode 1, the bands as they were; "CIMNONE" matches without case.
  TStringStream Bare("section.begin\n   visible = False\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromStream(&Bare));
  EXPECT_EQ(Copy.InvarianceMode(), cimCameraPosition);
  EXPECT_FALSE(Copy.SkyVisible);
  EXPECT_EQ(Copy.UpSkyDomeBand.Slices(), 21);
  TStringStream None("section.begin\n   CamInvarianceMode = CIMNONE\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromStream(&None));
  EXPECT_EQ(Copy.InvarianceMode(), cimNone);
  TStringStream Broken("section.begin\n   visible = \n");
  EXPECT_FALSE(Copy.LoadFromStream(&Broken));
}

TEST(TXSkyDome, TheRecordReadsBackAndDamagedRecordsFail)
{
  TXSkyDome Sky;
  Sky.ResetToDefaults();
  Sky.UpSkyDomeBand.StartColor = {0.25f, 0.5f, 0.75f, 1};
  Sky.DownSkyDomeBand.SetStacks(3);
  Sky.SetMaterialName("night");
  RandSeed = 3;
  Sky.Stars.AddRandomStars(6);
  const String Record = SkyRecord(Sky);

  TXSkyDome Copy;
  Copy.ResetToDefaults();
  TStringStream In(Record);
  Copy.ReadFromStream(&In);
  EXPECT_EQ(SkyRecord(Copy), Record);
  EXPECT_EQ(Copy.Stars.Count(), 6);
  EXPECT_EQ(Copy.MaterialName(), "night");
  EXPECT_FLOAT_EQ(Copy.UpSkyDomeBand.StartColor.Y, 0.5f);

  // More stars than the record's bound: read and dropped.
  TXSkyDome Few;
  Few.ResetToDefaults();
  Few.Stars.MaxStarsCount = 6;
  Few.Stars.AddRandomStars(6);
  String Bounded = SkyRecord(Few);
  const size_t Bound = 2 + 2 * 28 + 3 + 4;   // the star record's MaxStarsCount
  Bounded[Bound] = 2;
  TStringStream BoundedIn(Bounded);
  Copy.ReadFromStream(&BoundedIn);
  EXPECT_EQ(Copy.Stars.Count(), 2);
  EXPECT_EQ(BoundedIn.Position(), Int64(Bounded.size())) << "the dropped stars are read past";

  // A star count past the bytes left, and a record cut short, both fail.
  String Huge = Record;
  Huge[Bound + 12] = '\x7f';
  for (const String& Bad : {Huge, Record.substr(0, 40), Record.substr(0, Record.size() - 30)}) {
    TStringStream BadIn(Bad);
    EXPECT_THROW(Copy.ReadFromStream(&BadIn), EReadError);
  }
}

TEST(TXSkyDome, AFrameAtTheHorizonIsWhiteThereAndBluerTowardsTheTop)
{
  TSkyFrame F;
  TXSkyDome* Sky = F.Sky;
  Sky->Stars.Visible = false;
  Sky->BlendMode = true;                       // without a blend material and untextured: no blend pass
  F.Viewer.Buffer()->SetBackgroundColor(0);
  const std::unique_ptr<TQVRBitmap32> Shot = F.Shot();
  ASSERT_NE(Shot, nullptr) << "no GL context";
  const std::vector<const char*>& Passes = Sky->LastPasses();
  EXPECT_EQ(std::vector<std::string>(Passes.begin(), Passes.end()), std::vector<std::string>{"colour"});
  const auto At = [&](Integer AX, Integer AY) { return Shot->Data() + (AY * Shot->Width() + AX) * 4; };
  // The horizon row is the middle; the top of the picture lies above it, whichever way rows run.
  const Byte* Horizon = At(32, 32);
  EXPECT_GT(Horizon[0], 235);
  EXPECT_GT(Horizon[1], 235);
  EXPECT_GT(Horizon[2], 235);
  const Byte* A = At(32, 0);
  const Byte* B = At(32, 63);
  const Byte* Top = A[0] < B[0] ? A : B;
  EXPECT_LT(Top[0], 200) << "less red above";
  EXPECT_GT(Top[2], 235) << "still blue";
  EXPECT_GT(Top[2] - Top[0], 40);
}

// The table's "SkyDomeTop" colour lies at the horizon, where the upper band starts, and fills the
// lower band; its "SkyDomeHorizon" colour is the upper band's end at the zenith.
TEST(TXSkyDome, TheTablesTopColourLiesAtTheHorizonAndItsHorizonColourAtTheZenith)
{
  TXColorTableInterface Tables;
  TXColorTableItem* Item = Tables.StaticTables()->AddTable();
  Item->SkyDomeTop = 255 | 128u << 8 | 64u << 16 | 255u << 24;
  Item->SkyDomeHorizon = 0 | 0u << 8 | 255u << 16 | 255u << 24;
  Tables.SetCurrTableInd(0);
  TXSkyDome Sky(nullptr);
  Sky.Active = true;
  Sky.ColorTableInterface = &Tables;
  Sky.Advance({0.01, 0.01});
  const auto Near = [](const TVector4f& A, Single R, Single G, Single B) {
    return std::fabs(A.X - R) < 0.01f && std::fabs(A.Y - G) < 0.01f && std::fabs(A.Z - B) < 0.01f;
  };
  EXPECT_TRUE(Near(Sky.UpSkyDomeBand.StartColor, 1, 128 / 255.f, 64 / 255.f));
  EXPECT_TRUE(Near(Sky.UpSkyDomeBand.StopColor, 0, 0, 1));
  EXPECT_TRUE(Near(Sky.DownSkyDomeBand.StartColor, 1, 128 / 255.f, 64 / 255.f));
  EXPECT_TRUE(Near(Sky.DownSkyDomeBand.StopColor, 1, 128 / 255.f, 64 / 255.f));
}

// Stars lie all round the sphere and are drawn after both bands, so they show above and below the
// horizon row.
TEST(TXSkyDome, StarsAreDrawnOverBothBands)
{
  TSkyFrame F;
  TXSkyDome* Sky = F.Sky;
  for (TXSkyDomeBand* Band : {&Sky->UpSkyDomeBand, &Sky->DownSkyDomeBand})
    Band->StartColor = Band->StopColor = {0, 0, 0.2f, 1};
  Sky->Stars.Twinkle = false;
  RandSeed = 7;
  Sky->Stars.MaxStarsCount = 5000;
  Sky->Stars.AddRandomStars(5000);
  for (Integer I = 0; I < Sky->Stars.Count(); ++I)
    Sky->Stars.GetStar(I)->Color = {1, 1, 1, 1};
  const std::unique_ptr<TQVRBitmap32> Shot = F.Shot();
  ASSERT_NE(Shot, nullptr) << "no GL context";
  // The horizon is the middle row; count star pixels (red, which the bands have none of) either side.
  size_t Halves[2] = {0, 0};
  for (Integer Y = 0; Y < 64; ++Y)
    for (Integer X = 0; X < 64; ++X)
      if (Y < 30 || Y > 33)
        Halves[Y < 32 ? 0 : 1] += Shot->Data()[(Y * Shot->Width() + X) * 4] > 60;
  EXPECT_GT(Halves[0], 20u);
  EXPECT_GT(Halves[1], 20u);
}

// A sky with a focal length of its own draws through its own projection; without scene scales of
// its own it takes the camera's, so at the camera's focal length it looks as the camera draws it.
TEST(TXSkyDome, AnOwnFocalLengthKeepsTheCamerasSceneScales)
{
  TSkyFrame F({0, 3, -10, 1});
  TXSkyDome* Sky = F.Sky;
  TQVRCamera* Camera = F.Camera;
  Sky->Stars.Visible = false;
  Camera->SetSceneScaleX(2);
  Camera->SetSceneScaleY(2);
  const auto Frame = [&] {
    const std::unique_ptr<TQVRBitmap32> Shot = F.Shot();
    return Shot ? std::vector<Byte>(Shot->Data(), Shot->Data() + 64 * 64 * 4) : std::vector<Byte>();
  };
  const std::vector<Byte> CameraOwn = Frame();
  ASSERT_FALSE(CameraOwn.empty()) << "no GL context";
  Sky->FocalLength = 25;
  const std::vector<Byte> SkyOwn = Frame();
  Integer Differ = 0;
  for (size_t I = 0; I < CameraOwn.size(); ++I)
    Differ += std::abs(Integer(CameraOwn[I]) - Integer(SkyOwn[I])) > 8;
  EXPECT_LT(Differ, 64) << "the two projections agree";
  Camera->SetSceneScaleY(1);
  const std::vector<Byte> Squeezed = Frame();
  Differ = 0;
  for (size_t I = 0; I < CameraOwn.size(); ++I)
    Differ += std::abs(Integer(Squeezed[I]) - Integer(SkyOwn[I])) > 8;
  EXPECT_GT(Differ, 64) << "the camera's scales reach the sky's projection";
}

#include <gtest/gtest.h>

#include <cmath>

#include "game/project/scene/camera_list.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// A scene with the cameras' dummy and the camera list over it.
struct TCameraFixture
{
  TQVRScene Scene{nullptr};
  TQVRDummyCube* Cameras = Scene.CameraRoot()->AddNewChild<TQVRDummyCube>();
  TXCameraList List{Cameras};
  TXCamera* Camera = List.Camera();

  void Step(Double ADelta, int ACount = 1)
  {
    for (int I = 0; I < ACount; ++I)
      Camera->Advance({ADelta, 0});
  }
  TVector3f Target() const { return Cameras->Position()->GetAsAffineVector(); }
  TVector3f Offset() const { return Camera->Position()->GetAsAffineVector(); }
};

// A readable dump of a record, to compare two lists field by field.
String DumpInfo(const TXCameraInfo& I)
{
  String S = I.Name + "|" + I.MarkCustomName + "|" + I.MarkPlayerName;
  for (Single V : {I.TargetX, I.TargetY, I.TargetZ, I.PosX, I.PosY, I.PosZ, I.DirX, I.DirY, I.DirZ, I.UpX, I.UpY,
                   I.UpZ, I.FocalLength, I.DepthOfView, I.MoveSpeedToMark, I.TurnSpeedToMark, I.TrackingDistance,
                   I.TrackingOffsetX, I.TrackingOffsetY, I.TrackingOffsetZ})
    S += "|" + std::to_string(V);
  S += "|" + std::to_string(I.RelativeMarkQuarter) + std::to_string(I.MoveToMarkObject) +
       std::to_string(I.TurnToMarkObject) + std::to_string(I.Tracking) + std::to_string(I.AutoRayCast);
  return S;
}

String DumpList(TXCameraList& AList)
{
  String S = std::to_string(AList.SmoothingChange) + "/" + std::to_string(AList.SmoothingTime);
  for (int I = 0; I < AList.Count(); ++I)
    S += "\n" + DumpInfo(*AList.GetInfo(I));
  return S;
}

void FillViews(TXCameraList& AList)
{
  AList.AddInfo("North gate");
  AList.AddInfo("A name longer than twenty characters");
  TXCameraInfo* Second = AList.GetInfo(1);
  Second->TargetX = 4;
  Second->TargetY = 1.5f;
  Second->TargetZ = -7;
  Second->PosX = 3;
  Second->FocalLength = 35;
  Second->RelativeMarkQuarter = rqFront;
  Second->TurnToMarkObject = true;
  Second->MarkCustomName = "hero";
  Second->MarkPlayerName = "player1";
  Second->AutoRayCast = true;
  AList.SmoothingTime = 1500;
}

} // namespace

TEST(TXCameraList, NamesAreUniqueWithoutRegardToCaseAndCutToTwentyCharacters)
{
  TCameraFixture F;
  EXPECT_EQ(F.List.AddInfo("Gate"), 0);
  EXPECT_EQ(F.List.AddInfo("GATE"), -1);
  EXPECT_EQ(F.List.AddInfo("A name longer than twenty characters"), 1);
  EXPECT_EQ(F.List.GetInfo(1)->Name, "A name longer than t");
  EXPECT_EQ(F.List.IndexOfName("gate"), 0);
  EXPECT_EQ(F.List.IndexOfName("A name longer than twenty characters"), -1);   // the whole name is compared
  EXPECT_EQ(F.List.GetInfo(5), &F.List.CurrentInfo());
  EXPECT_FALSE(F.List.DeleteInfo(2));
  EXPECT_TRUE(F.List.DeleteInfoByName("GaTe"));
  EXPECT_FALSE(F.List.DeleteInfoByName("Gate"));
  EXPECT_EQ(F.List.Count(), 1);
  EXPECT_FALSE(F.List.ApplyInfoByName("missing"));
  EXPECT_FALSE(F.List.ApplyInfo(nullptr));
}

TEST(TXCameraList, TheBinaryFormTakesNineBytesEmptyAnd114PerViewAndRoundTrips)
{
  TCameraFixture F;
  TMemoryStream Empty;
  F.List.WriteToStream(&Empty);
  EXPECT_EQ(Empty.Size(), 9);

  F.List.AddInfo("one");
  TMemoryStream One;
  F.List.WriteToStream(&One);
  EXPECT_EQ(One.Size(), 9 + 114);

  FillViews(F.List);
  TMemoryStream Stream;
  F.List.WriteToStream(&Stream);
  TCameraFixture G;
  G.List.AddInfo("kept");
  Stream.SetPosition(0);
  G.List.ReadFromStream(&Stream, true);
  EXPECT_EQ(DumpList(G.List), DumpList(F.List));

  // Without clear the views are added; the first record of the list is applied at once.
  Stream.SetPosition(0);
  TCameraFixture H;
  H.List.AddInfo("kept");
  H.List.GetInfo(0)->TargetX = 9;
  Stream.SetPosition(0);
  H.List.ReadFromStream(&Stream, false);
  EXPECT_EQ(H.List.Count(), 1 + F.List.Count());
  EXPECT_FLOAT_EQ(H.Target().X, 9);
  EXPECT_FALSE(H.Camera->MoveToPosition());
  EXPECT_TRUE(H.List.SmoothingChange);
}

TEST(TXCameraList, ATruncatedOrOversizedStreamIsRefusedAndTheListKept)
{
  TCameraFixture F;
  FillViews(F.List);
  TMemoryStream Stream;
  F.List.WriteToStream(&Stream);
  const String Before = DumpList(F.List);
  for (Int64 Cut : {Int64(3), Int64(50), Stream.Size() - 1}) {
    SCOPED_TRACE(Cut);
    TMemoryStream Short;
    Short.WriteBuffer(Stream.Memory(), Cut);
    Short.SetPosition(0);
    EXPECT_THROW(F.List.ReadFromStream(&Short, true), EReadError);
    EXPECT_EQ(DumpList(F.List), Before);
  }
  TMemoryStream Huge;
  Huge.WriteInteger(0x7FFFFFFF);
  Huge.SetPosition(0);
  EXPECT_THROW(F.List.ReadFromStream(&Huge, true), EReadError);
  EXPECT_EQ(DumpList(F.List), Before);
}

TEST(TXCameraList, TheTextFormRoundTripsAndMissingKeysReadAsZero)
{
  TTempFolder Temp;
  const String File = (Temp.Path() / "cameras.txt").string();
  TCameraFixture F;
  FillViews(F.List);
  F.List.SaveToTextFile(File);
  TCameraFixture G;
  G.List.LoadFromTextFile(File, true);
  EXPECT_EQ(DumpList(G.List), DumpList(F.List));

  TQVRParserStruct Node;
  Node.ForceKey("Cameras")->ForceKey("*")->SetValue("Name", "bare");
  Node.FindKey("Cameras")->Items(0)->SetValue("RelativeMarkQuarter", "RQLEFT");
  G.List.LoadFromParserStruct(&Node, true);
  ASSERT_EQ(G.List.Count(), 1);
  EXPECT_EQ(G.List.GetInfo(0)->RelativeMarkQuarter, rqLeft);
  EXPECT_EQ(G.List.GetInfo(0)->PosY, 0);                  // not the record's default 12
  EXPECT_FALSE(G.List.SmoothingChange);
  EXPECT_EQ(G.List.SmoothingTime, 0);
  G.List.LoadFromTextFile((Temp.Path() / "absent.txt").string(), true);
  EXPECT_EQ(G.List.Count(), 1);
}

TEST(TXCameraList, ASmoothApplyGlidesForTheSmoothingTimeAndEndsOnTheView)
{
  TCameraFixture F;
  F.List.AddInfo("view");
  TXCameraInfo* View = F.List.GetInfo(0);
  View->TargetX = 10;
  View->TargetZ = -4;
  View->PosY = 20;
  View->FocalLength = 30;
  F.List.SmoothingTime = 1000;
  ASSERT_TRUE(F.List.ApplyInfoByName("VIEW"));
  EXPECT_TRUE(F.Camera->MoveToPosition());
  EXPECT_FLOAT_EQ(F.Target().X, 0);                       // nothing moved yet
  F.Step(0.5);
  EXPECT_NEAR(F.Target().X, 5, 1e-4);                     // half way on the eased curve
  EXPECT_NEAR(F.Offset().Y, 16, 1e-4);
  EXPECT_NEAR(F.Camera->FocalLength(), 50 - 20 * std::sqrt(0.5f), 1e-3);   // by the way gone, eased
  EXPECT_TRUE(F.Camera->MoveToPosition());
  F.Step(0.25, 2);
  F.Step(0.01);                                          // the move ends once its time has passed
  EXPECT_FALSE(F.Camera->MoveToPosition());
  EXPECT_FLOAT_EQ(F.Target().X, 10);
  EXPECT_FLOAT_EQ(F.Target().Z, -4);
  EXPECT_FLOAT_EQ(F.Offset().Y, 20);
  EXPECT_FLOAT_EQ(F.Camera->FocalLength(), 30);
  EXPECT_EQ(F.Camera->CameraName, "view");
  EXPECT_TRUE(F.List.CurrentInfo().Name.empty());

  // At once: the camera jumps.
  F.List.SmoothingChange = false;
  View->TargetX = -3;
  F.List.ApplyInfo(View);
  EXPECT_FLOAT_EQ(F.Target().X, -3);
  EXPECT_FALSE(F.Camera->MoveToPosition());
}

TEST(TXCamera, AMoveToTargetTakesOneSecondAndAConstantSpeedMoveEndsAtItsTarget)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  F.Camera->MoveToTargetX = 8;
  F.Camera->MoveToTargetY = -4;
  F.Camera->SetMoveToTarget(true);
  F.Step(0.25, 2);
  EXPECT_NEAR(F.Target().X, 4, 1e-5);
  EXPECT_NEAR(F.Target().Z, -2, 1e-5);
  F.Step(0.25, 2);
  EXPECT_FLOAT_EQ(F.Target().X, 8);
  EXPECT_TRUE(F.Camera->MoveToTarget());                  // exactly one second: still on its last frame
  F.Step(0.01);
  EXPECT_FALSE(F.Camera->MoveToTarget());
  EXPECT_FLOAT_EQ(F.Target().X, 8);

  // Constant speed: 2 units per second over a distance of 6 take three seconds.
  F.Camera->SetMoveToTargetStyle(movConstantSpeed);
  F.Camera->SetMoveToTargetSpeed(2);
  F.Camera->MoveToTargetX = 8;
  F.Camera->MoveToTargetY = 2;
  F.Camera->SetMoveToTarget(true);
  F.Step(1.5);
  EXPECT_NEAR(F.Target().Z, -1, 1e-5);
  F.Step(1.0);
  EXPECT_TRUE(F.Camera->MoveToTarget());
  F.Step(0.6);
  EXPECT_FALSE(F.Camera->MoveToTarget());
  EXPECT_FLOAT_EQ(F.Target().Z, 2);
}

TEST(TXCamera, TheTargetFollowsTheGroundAndTheZoomStaysBetweenItsLimits)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  F.Camera->OnGroundHeight = [](Single AX, Single) { return AX > 0 ? 2.f : 0.f; };
  F.Camera->SetHeightTarget(0.5f);
  F.Camera->MoveToTargetX = 5;
  F.Camera->SetMoveToTarget(true);
  F.Step(1.1);
  EXPECT_FLOAT_EQ(F.Target().Y, 2.5f);

  struct TZoomCase { Single Asked, Got; };
  for (const TZoomCase& C : {TZoomCase{0.2f, 1}, TZoomCase{4, 4}, TZoomCase{30, 10}}) {
    F.Camera->SetElasticCameraDist(C.Asked);
    EXPECT_FLOAT_EQ(F.Camera->ElasticCameraDist(), C.Got);
  }
  EXPECT_FLOAT_EQ(F.Camera->GetElasticHeight(0), 0);
  EXPECT_NEAR(F.Camera->GetElasticHeight(10.f * 2 / 3), 5, 1e-4);
  EXPECT_FLOAT_EQ(F.Camera->GetElasticHeight(10), 10);

  // The elastic distance step eases the eye to the wanted distance on the height profile.
  F.Camera->SetAllowElasticMode(true);
  F.Camera->SetElasticCameraDist(4);
  F.Step(0.04, 600);
  const TVector3f O = F.Offset();
  EXPECT_NEAR(std::sqrt(O.X * O.X + O.Z * O.Z), 4, 1e-3);
}

TEST(TXCamera, TheMapBlockRoundTrips)
{
  TCameraFixture F;
  F.Camera->CameraName = "saved";
  F.Cameras->Position()->SetPoint(3, 1, -2);
  F.Camera->Position()->SetPoint(0, 8, 5);
  F.Camera->SetFocalLength(42);
  F.Camera->MarkPlayerName = "player2";
  F.Camera->MoveToTargetX = 7;
  F.Camera->RotateToTargetDir = true;
  F.Camera->Restrict.SphereLength = 14;
  F.Camera->Elastic.IntervalTime = 300;
  F.Camera->SetHeightTarget(0.7f);
  TMemoryStream Stream;
  F.Camera->WriteToStream(&Stream);
  EXPECT_EQ(Stream.Size(), 21 + 12 * 4 + 4 * 4 + 5 + 4 + 7 + 4 + 24 + 1 + 1 + 1 + 8 + 2 + 36 + 56 + 4);

  TCameraFixture G;
  Stream.SetPosition(0);
  G.Camera->ReadFromStream(&Stream);
  TMemoryStream Again;
  G.Camera->WriteToStream(&Again);
  ASSERT_EQ(Again.Size(), Stream.Size());
  EXPECT_EQ(std::memcmp(Again.Memory(), Stream.Memory(), static_cast<size_t>(Stream.Size())), 0);
  EXPECT_FLOAT_EQ(G.Target().Z, -2);
  EXPECT_FLOAT_EQ(G.Camera->FocalLength(), 42);

  TMemoryStream Short;
  Short.WriteBuffer(Stream.Memory(), 60);
  Short.SetPosition(0);
  TCameraFixture H;
  EXPECT_THROW(H.Camera->ReadFromStream(&Short), EReadError);
  EXPECT_TRUE(H.Camera->CameraName.empty());
}

TEST(TXCamera, AnElasticMoveAcceleratesCruisesAndDeceleratesToAStop)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 256;
  F.Camera->StopMoving();
  F.Camera->Bounded = false;
  F.Camera->SetAllowElasticMode(true);
  F.Camera->SetElasticMoveDirection({2, 0, 0});
  F.Camera->SetElasticMoveMode(true);
  EXPECT_TRUE(F.Camera->ElasticMoveMode());
  EXPECT_TRUE(F.Camera->HasElastic(emMoveAcceleration));
  // A 40 ms frame is 0.08 of the 500 ms interval: each timer fires with 0.05 and keeps 0.03.
  F.Step(0.04);
  EXPECT_NEAR(F.Camera->MoveSpeed(), 0.05f, 1e-6);
  F.Step(0.04, 120);
  EXPECT_FLOAT_EQ(F.Camera->MoveSpeed(), F.Camera->Elastic.MoveVelocity);
  EXPECT_FALSE(F.Camera->HasElastic(emMoveAcceleration));
  EXPECT_GT(F.Target().X, 10);
  EXPECT_NEAR(F.Target().Z, 0, 1e-4);
  F.Camera->SetElasticMoveMode(false);
  EXPECT_TRUE(F.Camera->HasElastic(emMoveDeceleration));
  const Single Stopping = F.Target().X;
  F.Step(0.04, 150);
  EXPECT_FALSE(F.Camera->ElasticMoveMode());
  EXPECT_EQ(F.Camera->MoveSpeed(), 0);
  const Single Stopped = F.Target().X;
  EXPECT_GT(Stopped, Stopping);
  F.Step(0.04, 10);
  EXPECT_FLOAT_EQ(F.Target().X, Stopped);
  EXPECT_LT(Stopped, 128);
}

TEST(TXCamera, OneGroupBoundsTheTargetByASquareAndAStrayTargetIsBroughtBack)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 256;
  F.Camera->StopMoving();
  F.Camera->DistToGroups = 10;
  F.Camera->RebuildRestrictPolygon({{20, 0, 0}});
  const auto& Square = F.Camera->RestrictPolygon();
  ASSERT_EQ(Square.size(), 4u);
  for (const TVector3f& P : Square) {
    EXPECT_FLOAT_EQ(std::abs(P.X - 20), 10);
    EXPECT_FLOAT_EQ(std::abs(P.Z), 10);
  }
  const TVector3f Inside = F.Camera->NearestPointInRestrictPolygon({22, 0, 3});
  EXPECT_FLOAT_EQ(Inside.X, 22);
  const TVector3f Edge = F.Camera->NearestPointInRestrictPolygon({0, 0, 2});
  EXPECT_NEAR(Edge.X, 10, 1e-3);
  EXPECT_GT(Edge.X, 10);
  TVector3f To{50, 0, 0};
  F.Camera->ClipToRestrictPolygon({20, 0, 0}, To);
  EXPECT_NEAR(To.X, 30, 1e-3);
  EXPECT_LT(To.X, 30);

  // The target at the origin lies outside: a one-second move to StepForward inside the edge.
  F.Camera->SetAllowElasticMode(true);
  F.Step(0.04);
  EXPECT_TRUE(F.Camera->MoveToTarget());
  EXPECT_NEAR(F.Camera->MoveToTargetX, 10 + F.Camera->StepForward, 1e-3);
  F.Step(0.25, 5);
  EXPECT_FALSE(F.Camera->MoveToTarget());
  EXPECT_NEAR(F.Target().X, 13, 1e-3);

  // Two groups: a rectangle around the segment; three: the hull pushed out.
  F.Camera->RebuildRestrictPolygon({{0, 0, 0}, {20, 0, 0}});
  ASSERT_EQ(F.Camera->RestrictPolygon().size(), 4u);
  EXPECT_NEAR(F.Camera->NearestPointInRestrictPolygon({40, 0, 0}).X, 30, 1e-3);
  F.Camera->RebuildRestrictPolygon({{0, 0, 0}, {20, 0, 0}, {10, 0, 20}, {10, 0, 5}});
  EXPECT_GE(F.Camera->RestrictPolygon().size(), 3u);
  EXPECT_FLOAT_EQ(F.Camera->NearestPointInRestrictPolygon({10, 0, 5}).X, 10);
  EXPECT_NEAR(F.Camera->NearestPointInRestrictPolygon({10, 0, -40}).Z, -10, 1e-3);
}

TEST(TXCamera, TheLensFollowsTheEyeHeightAndTheFogTheMapEdges)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  F.Camera->DynamicFocalLength = true;
  F.Camera->DynamicDOF = true;
  F.Camera->MinNearDOF = 100;
  F.Camera->MaxNearDOF = 200;
  struct TLensCase { Single EyeHeight, Focal, Near; };
  const Single Half = std::sqrt(0.5f);
  for (const TLensCase& C : {TLensCase{12, 50, 200}, TLensCase{5.25f, 45 + 5 * Half, 100 + 100 * Half},
                             TLensCase{0.2f, 45, 100}}) {
    SCOPED_TRACE(C.EyeHeight);
    F.Camera->TargetPoint = {};
    F.Camera->EyeOffset = {0, C.EyeHeight, 3};
    F.Camera->UpdateLens();
    EXPECT_NEAR(F.Camera->FocalLength(), C.Focal, 1e-3);
    EXPECT_NEAR(F.Camera->NearDOF, C.Near, 1e-3);
  }

  // The eye at (0, 12, -14) looks along -Z: the map edge at Z -32 lies 18 away of at most 32.
  F.Cameras->Position()->SetPoint(0, 0, -20);
  F.Camera->Position()->SetPoint(0, 12, 6);
  const TXCamera::TDynamicFog Fog = F.Camera->CalcDynamicFog();
  EXPECT_FLOAT_EQ(Fog.MaxDistance, 32);
  EXPECT_NEAR(Fog.FogDistance, 18, 1e-3);
  EXPECT_NEAR(Fog.Factor, std::sqrt(14.f / 32), 1e-4);
  // Outside the map the fog distance keeps its last value.
  F.Cameras->Position()->SetPoint(100, 0, 0);
  EXPECT_FLOAT_EQ(F.Camera->CalcDynamicFog().MaxDistance, 32);
  EXPECT_NEAR(F.Camera->CalcDynamicFog().FogDistance, 18, 1e-3);
}

TEST(TXCamera, TheViewBasisTheTurnsAndTheGuardedTargetSetters)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  // From (0, 12, 6) the eye looks down toward -Z: its left is -X, its horizontal forward -Z.
  F.Camera->Position()->SetPoint(0, 12, 6);
  EXPECT_NEAR(F.Camera->HorizontalForward.Z, -1, 1e-5);
  EXPECT_NEAR(F.Camera->PitchAxis.X, -1, 1e-5);
  EXPECT_LT(F.Camera->ViewForward.Y, 0);

  // A turn by 90 degrees keeps the height and the distance.
  F.Camera->TurnAroundTarget(90);
  const TVector3f T = F.Offset();
  EXPECT_NEAR(T.Y, 12, 1e-4);
  EXPECT_NEAR(std::hypot(T.X, T.Z), 6, 1e-4);
  EXPECT_NEAR(std::abs(T.X), 6, 1e-4);

  // With RotateToTargetDir and the direction +X, an eye offset (0, h, 5) ends as (5, h, 0).
  F.Camera->Position()->SetPoint(0, 7, 5);
  F.Camera->ExcludeElastic(emCameraRaycast);             // the eye's height stays as it is
  F.Camera->RotateToTargetDir = true;
  F.Camera->MoveToTargetX = 3;
  F.Camera->SetMoveToTarget(true);
  F.Step(0.3, 4);
  EXPECT_FALSE(F.Camera->MoveToTarget());
  EXPECT_NEAR(F.Offset().X, 5, 1e-4);
  EXPECT_NEAR(F.Offset().Y, 7, 1e-4);
  EXPECT_NEAR(F.Offset().Z, 0, 1e-4);

  // While tracking, TargetX is not written; RayCastTargetX always is, and grounds the target.
  F.Camera->OnGroundHeight = [](Single, Single) { return 1.5f; };
  F.Camera->SetTracking(true);
  F.Camera->SetTargetX(20);
  EXPECT_FLOAT_EQ(F.Camera->TargetX(), 3);
  F.Camera->SetTracking(false);
  F.Camera->SetRayCastTargetX(9);
  EXPECT_FLOAT_EQ(F.Camera->TargetX(), 9);
  EXPECT_FLOAT_EQ(F.Camera->TargetZ(), 1.5f);
}

TEST(TXCamera, TheSettingsFileRoundTripsAndMissingKeysTakeTheirDefaults)
{
  TTempFolder Temp;
  const String File = (Temp.Path() / "camera.cfg").string();
  TCameraFixture F;
  F.Camera->Restrict.SphereLength = 22;
  F.Camera->Elastic.IntervalTime = 250;
  F.Camera->Elastic.MoveVelocity = 3;
  F.Camera->DistToGroups = 17;
  F.Camera->ExcludeElastic(emCameraRaycast);
  F.Camera->DynFogDepth = true;
  F.Camera->DynFogOffset = 4;
  F.Camera->SetHeightTarget(0.4f);
  ASSERT_TRUE(F.Camera->SavePropertiesToFile(File));

  TCameraFixture G;
  ASSERT_TRUE(G.Camera->LoadPropertiesFromFile(File));
  TQVRParserStruct A, B;
  F.Camera->SaveToParserStruct(&A);
  G.Camera->SaveToParserStruct(&B);
  TQVRParserEx DA, DB;
  DA.AddSection()->CopyFrom(&A, true);
  DB.AddSection()->CopyFrom(&B, true);
  TMemoryStream SA, SB;
  DA.SaveToStream(&SA);
  DB.SaveToStream(&SB);
  ASSERT_EQ(SA.Size(), SB.Size());
  EXPECT_EQ(std::memcmp(SA.Memory(), SB.Memory(), static_cast<size_t>(SA.Size())), 0);
  EXPECT_FALSE(G.Camera->HasElastic(emCameraRaycast));
  EXPECT_EQ(G.Camera->Elastic.IntervalTime, 250);

  // An empty elastic struct: every key its default; no restriction struct: those fields stay.
  TQVRParserStruct Sparse;
  Sparse.ForceKey("ElasticInfo");
  G.Camera->LoadFromParserStruct(&Sparse);
  EXPECT_FLOAT_EQ(G.Camera->Elastic.MoveVelocity, 1);
  EXPECT_FLOAT_EQ(G.Camera->Restrict.SphereLength, 22);
  EXPECT_FLOAT_EQ(G.Camera->DistToGroups, 10);
  EXPECT_FALSE(G.Camera->LoadPropertiesFromFile((Temp.Path() / "absent.cfg").string()));
}

TEST(TXCamera, TrackingWalksTheTargetToTheMarkAndKeepsTheEyeBehindIt)
{
  TCameraFixture F;
  F.Camera->StopMoving();
  TQVRDummyCube Knight(nullptr);
  Knight.Position()->SetPoint(4, 0, 3);
  F.Camera->OnMarkDirection = [&](TQVRBaseSceneObject* O, TVector3f& D) {
    D = {0, 0, 2};
    return O == &Knight;
  };
  F.Camera->OnMarkNames = [](TQVRBaseSceneObject*, String& P, String& C) { P = "Red", C = "Hero"; };
  F.Camera->OnFindMarkObject = [&](const String& P, const String& C) {
    return P == "Red" && C == "Hero" ? &Knight : nullptr;
  };
  // Found again by its names once the reference is dropped.
  F.Camera->SetMarkObject(&Knight);
  EXPECT_EQ(F.Camera->MarkCustomName, "Hero");
  F.Camera->SetMarkObject(nullptr);
  F.Camera->MarkPlayerName = "Red";
  F.Camera->MarkCustomName = "Hero";
  EXPECT_EQ(F.Camera->MarkObject(), &Knight);

  F.Camera->TrackingDistance = 3;
  F.Camera->TrackingOffset = {0, 2, 0};
  F.Camera->MoveSpeedToMark = 5;
  F.Camera->SetTracking(true);
  F.Step(0.1, 100);
  EXPECT_NEAR(F.Target().X, 4, 1e-5);
  EXPECT_NEAR(F.Target().Z, 3, 1e-5);
  EXPECT_NEAR(F.Offset().Z, 3, 1e-5);            // the mark's unit direction times the distance
  EXPECT_NEAR(F.Offset().Y, 2, 1e-5);
  // Turning to the mark without tracking swings the eye round, keeping its height and reach.
  F.Camera->SetTracking(false);
  F.Camera->RelativeMarkQuarter = rqFront;
  F.Camera->SetMoveToMarkObject(true);
  F.Camera->SetTurnToMarkObject(true);
  F.Camera->TurnSpeedToMark = 1;
  F.Step(0.1, 100);
  EXPECT_NEAR(F.Offset().Z, -3, 1e-4);
  EXPECT_NEAR(F.Offset().X, 0, 1e-4);
  EXPECT_NEAR(F.Offset().Y, 2, 1e-5);
}

TEST(TXCamera, TheTargetGlidesAfterAnElasticTargetObjectUntilItMayNoLongerBeFollowed)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  F.Camera->SetAllowElasticMode(false);
  bool Followable = true, Enemy = true;
  F.Camera->OnElasticTargetFollowable = [&](TQVRBaseSceneObject*) { return Followable; };
  F.Camera->OnRefuseElasticTarget = [&](TQVRBaseSceneObject*) { return Enemy; };
  auto* Rider = new TQVRDummyCube(nullptr);
  Rider->Position()->SetPoint(6, 0, -2);
  F.Camera->Bounded = true;
  F.Camera->SetElasticTargetObject(Rider);      // an enemy's while bounded: refused
  EXPECT_EQ(F.Camera->ElasticTargetObject(), nullptr);
  F.Camera->Bounded = false;
  F.Camera->SetElasticTargetObject(Rider);
  ASSERT_EQ(F.Camera->ElasticTargetObject(), Rider);
  F.Step(0.1, 60);
  EXPECT_NEAR(F.Target().X, 6, 1e-3);
  EXPECT_NEAR(F.Target().Z, -2, 1e-3);
  // An object that may not be followed any more is let go; a destroyed one is forgotten.
  Followable = false;
  F.Step(0.1);
  EXPECT_EQ(F.Camera->ElasticTargetObject(), nullptr);
  Followable = true;
  F.Camera->SetElasticTargetObject(Rider);
  delete Rider;
  EXPECT_EQ(F.Camera->ElasticTargetObject(), nullptr);
  F.Step(0.1);
}

namespace {

// A free-rotation camera over flat ground at height 0 on a wide map: its eye at (0, 5, 8) from the
// target, looking down 32 degrees.
struct TFreeCameraFixture : TCameraFixture
{
  TFreeCameraFixture()
  {
    List.MapW = List.MapH = 256;
    Camera->StopMoving();
    Camera->Bounded = false;
    Camera->OnGroundHeight = [](Single, Single) { return 0.f; };
    Camera->Position()->SetPoint(0, 5, 8);
    Camera->SetAllowElasticMode(true);
    Camera->SetFreeRotationMode(true);
  }
  TVector3f Eye() const
  {
    const TVector3f T = Target(), O = Offset();
    return {T.X + O.X, T.Y + O.Y, T.Z + O.Z};
  }
};

void ExpectNear3(const TVector3f& A, const TVector3f& B, Single ATolerance)
{
  EXPECT_NEAR(A.X, B.X, ATolerance);
  EXPECT_NEAR(A.Y, B.Y, ATolerance);
  EXPECT_NEAR(A.Z, B.Z, ATolerance);
}

} // namespace

TEST(TXCamera, FreeRotationKeepsTheEyeAndHoldsThePitchWithinTheLimitsOfItsHeight)
{
  TFreeCameraFixture F;
  // The same eye looks the same way at a target 0.1 ahead; the ceiling is SphereLength above ground.
  ExpectNear3(F.Eye(), {0, 5, 8}, 1e-4f);
  EXPECT_NEAR(std::sqrt(Vec3LengthSquared(F.Offset())), 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(F.Camera->MaxHeight, 10);
  EXPECT_NEAR(F.Camera->PitchAngle, -32.005f, 1e-2f);
  EXPECT_NEAR(F.Camera->ElasticCameraDist(), F.Target().Y, 1e-5f);
  const Single Factor = (F.Target().Y - 1) / 9;
  EXPECT_NEAR(F.Camera->HeightFactor, Factor, 1e-4f);
  const Single V = std::pow(Factor, 0.3f);
  EXPECT_NEAR(F.Camera->MinAngle, -20 - 40 * V, 1e-3f);
  EXPECT_NEAR(F.Camera->MaxAngle, 80 - 40 * V, 1e-3f);

  // Pitching far up or down stops on the limits, and the view's own pitch agrees.
  F.Camera->RotateFree(0, 120);
  EXPECT_FLOAT_EQ(F.Camera->PitchAngle, F.Camera->MaxAngle);
  EXPECT_NEAR(TXCamera::CalcPitchAngle(F.Offset()), F.Camera->MaxAngle, 1e-2f);
  F.Camera->RotateFree(0, -170);
  EXPECT_FLOAT_EQ(F.Camera->PitchAngle, F.Camera->MinAngle);
  EXPECT_NEAR(TXCamera::CalcPitchAngle(F.Offset()), F.Camera->MinAngle, 1e-2f);
  // A turn keeps the pitch.
  F.Camera->RotateFree(90, 0);
  EXPECT_NEAR(TXCamera::CalcPitchAngle(F.Offset()), F.Camera->MinAngle, 1e-2f);

  // The frame's pitching does the same: it raises the view by its steps until the upper limit.
  F.Camera->SetElasticVRotateMode(true);
  F.Camera->VRotateFactor = 4;
  const Single Before = F.Camera->PitchAngle;
  F.Step(0.04);
  EXPECT_GT(F.Camera->PitchAngle, Before);
  EXPECT_NEAR(TXCamera::CalcPitchAngle(F.Offset()), F.Camera->PitchAngle, 1e-2f);
  F.Step(0.04, 200);
  EXPECT_FLOAT_EQ(F.Camera->PitchAngle, F.Camera->MaxAngle);
  EXPECT_NEAR(TXCamera::CalcPitchAngle(F.Offset()), F.Camera->MaxAngle, 1e-2f);
}

TEST(TXCamera, AFreeCameraFliesBetweenItsFloorAndCeilingAndResyncsWithoutAJumpAfterAMove)
{
  TFreeCameraFixture F;
  // Zooming is a flying height: out to the ceiling, in to the floor, eased.
  F.Camera->SetElasticCameraDist(100);
  F.Step(0.04, 400);
  EXPECT_NEAR(F.Target().Y, 10, 1e-3f);
  EXPECT_NEAR(F.Camera->HeightFactor, 1, 1e-4f);
  F.Camera->SetElasticCameraDist(0);
  F.Step(0.04, 400);
  EXPECT_NEAR(F.Target().Y, 1, 1e-3f);
  EXPECT_NEAR(F.Camera->HeightFactor, 0, 1e-4f);
  F.Camera->SetElasticCameraDist(4);
  F.Step(0.04, 400);
  const Single Height = F.Target().Y;
  EXPECT_NEAR(Height, 4, 1e-3f);

  // A move to a map point keeps the flying height (no ground snap) and ends in a re-sync that
  // leaves the view where the move put it.
  F.Camera->MoveToTargetX = 20;
  F.Camera->MoveToTargetY = -12;
  F.Camera->SetMoveToTarget(true);
  for (int I = 0; I < 20 && F.Camera->MoveToTarget(); ++I)
    F.Step(0.1);
  ASSERT_FALSE(F.Camera->MoveToTarget());
  EXPECT_TRUE(F.Camera->ModeDriven);
  EXPECT_NEAR(F.Target().X, 20, 1e-4f);
  EXPECT_NEAR(F.Target().Z, -12, 1e-4f);
  EXPECT_NEAR(F.Target().Y, Height, 1e-4f);
  const TVector3f Eye = F.Eye(), Offset = F.Offset();
  F.Step(0.04);
  EXPECT_FALSE(F.Camera->ModeDriven);
  ExpectNear3(F.Eye(), Eye, 1e-4f);
  ExpectNear3(F.Offset(), Offset, 1e-5f);
  F.Step(0.04, 50);
  ExpectNear3(F.Eye(), Eye, 1e-4f);

  // A view applied smoothly ends in the free form: the view's own eye, looking its way.
  F.List.SmoothingTime = 500;
  F.List.AddInfo("Tower");
  TXCameraInfo* Tower = F.List.GetInfoByName("Tower");
  Tower->TargetX = 5, Tower->TargetY = 0, Tower->TargetZ = 5;
  Tower->PosX = 0, Tower->PosY = 3, Tower->PosZ = 4;
  ASSERT_TRUE(F.List.ApplyInfoByName("Tower"));
  ASSERT_TRUE(F.Camera->MoveToPosition());
  for (int I = 0; I < 20 && F.Camera->MoveToPosition(); ++I)
    F.Step(0.1);
  ASSERT_FALSE(F.Camera->MoveToPosition());
  ExpectNear3(F.Eye(), {5, 3, 9}, 1e-4f);
  ExpectNear3(F.Offset(), {0, 0.06f, 0.08f}, 1e-5f);
  F.Step(0.04, 10);
  ExpectNear3(F.Eye(), {5, 3, 9}, 1e-4f);
  const Single Flying = F.Target().Y;

  // Lower ground brings the ceiling (ground + SphereLength) below the target: it eases the target
  // down instead of snapping it.
  F.Camera->OnGroundHeight = [](Single, Single) { return -8.f; };
  F.Step(0.04);
  EXPECT_NEAR(F.Target().Y, Flying, 1e-3f);
  F.Step(0.04, 20);
  EXPECT_LT(F.Target().Y, Flying);
  EXPECT_GT(F.Target().Y, 2.5f);
  F.Step(0.04, 3000);
  EXPECT_NEAR(F.Target().Y, 2, 1e-3f);
}

TEST(TXCamera, NormalizingAnInfoPutsItOnEitherProfileAndKeepsTheEyeAcrossTheForms)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 64;
  F.Camera->StopMoving();
  F.Camera->OnGroundHeight = [](Single, Single) { return 0.5f; };
  EXPECT_FALSE(F.Camera->NormalizeInfoToElastic(nullptr));
  EXPECT_FALSE(F.Camera->NormalizeInfoToFreeRotation(nullptr));

  TXCameraInfo Info;
  Info.TargetX = 40;                           // beyond the bound of 32 once the eye's X is added
  Info.TargetY = 9;
  Info.TargetZ = -2;
  Info.PosX = 3, Info.PosY = 1, Info.PosZ = -4;
  ASSERT_TRUE(F.Camera->NormalizeInfoToElastic(&Info));
  EXPECT_FLOAT_EQ(Info.TargetX, 29);
  EXPECT_FLOAT_EQ(Info.TargetZ, -2);
  EXPECT_NEAR(Info.TargetY, 0.6f, 1e-5f);      // the least height over the ground
  const Single Profile = F.Camera->GetElasticHeight(5);
  EXPECT_NEAR(Info.PosY, 0.5f - 0.6f + Profile, 1e-4f);
  // Normalizing again changes nothing.
  TXCameraInfo Again = Info;
  F.Camera->NormalizeInfoToElastic(&Again);
  EXPECT_EQ(DumpInfo(Again), DumpInfo(Info));

  // The free form keeps the eye and the view direction, and is stable too.
  const TVector3f Eye{Info.TargetX + Info.PosX, Info.TargetY + Info.PosY, Info.TargetZ + Info.PosZ};
  TVector3f Direction{Info.PosX, Info.PosY, Info.PosZ};
  Vec3NormalizeInPlace(Direction);
  TXCameraInfo Free = Info;
  ASSERT_TRUE(F.Camera->NormalizeInfoToFreeRotation(&Free));
  ExpectNear3({Free.TargetX + Free.PosX, Free.TargetY + Free.PosY, Free.TargetZ + Free.PosZ}, Eye, 1e-4f);
  ExpectNear3({Free.PosX * 10, Free.PosY * 10, Free.PosZ * 10}, Direction, 1e-4f);
  TXCameraInfo FreeAgain = Free;
  F.Camera->NormalizeInfoToFreeRotation(&FreeAgain);
  EXPECT_EQ(DumpInfo(FreeAgain), DumpInfo(Free));

  // An object's top under the eye lifts the elastic eye to 1 above it.
  F.Camera->OnObjectsTop = [](Single, Single, Single& ATop) { ATop = 7; return true; };
  TXCameraInfo Roof = Info;
  F.Camera->NormalizeInfoToElastic(&Roof);
  EXPECT_NEAR(Roof.TargetY + Roof.PosY, 8, 1e-4f);
}

TEST(TXCamera, WhileBoundedTheFrameRebuildsThePolygonEveryIntervalOfGameTime)
{
  TCameraFixture F;
  F.List.MapW = F.List.MapH = 256;
  F.Camera->StopMoving();
  F.Camera->Bounded = true;
  int Asked = 0;
  F.Camera->OnGroupCentres = [&] {
    ++Asked;
    return std::vector<TVector3f>{{20, 0, 0}};
  };
  F.Step(0.5, 4);                              // 2 of the 2.5 seconds
  EXPECT_EQ(Asked, 0);
  EXPECT_TRUE(F.Camera->RestrictPolygon().empty());
  F.Step(0.5, 2);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(F.Camera->RestrictPolygon().size(), 4u);
  EXPECT_NEAR(F.Camera->DeltaTime, 0.2f, 1e-4f);
  // A game clock at twice the speed halves the interval; unbounded, nothing is rebuilt.
  F.Camera->OnIntervalFactor = [] { return 2.f; };
  F.Step(0.5, 4);
  EXPECT_EQ(Asked, 2);
  F.Camera->Bounded = false;
  F.Step(0.5, 20);
  EXPECT_EQ(Asked, 2);
}

TEST(TXCamera, ThePublishedPropertiesShowANewCameraAndGoThroughTheSetters)
{
  TCameraFixture F;
  const TMetaClass& M = *F.Camera->ClassType();
  const auto Get = [&](const char* AName) {
    const TPropInfo* P = M.FindProperty(AName);
    EXPECT_NE(P, nullptr) << AName;
    return P ? P->Get(*F.Camera) : TPropValue();
  };
  const auto Set = [&](const char* AName, TPropValue AValue) {
    const TPropInfo* P = M.FindProperty(AName);
    ASSERT_TRUE(P && P->Set) << AName;
    P->Set(*F.Camera, AValue);
  };
  struct TNew { const char* Name; Extended Value; };
  const TNew Floats[] = {{"PositionY", 12}, {"TurnSpeedToMark", Single(0.1f)}, {"MinAngle", -20}, {"MaxAngle", 80},
                         {"DistToGroups", 35}, {"Interval", 2500}, {"TargetObjectDistance", -1}, {"NearDOF", 256},
                         {"DynFogPower", 0.5}};
  for (const TNew& N : Floats)
    EXPECT_EQ(std::get<Extended>(Get(N.Name)), N.Value) << N.Name;
  const struct { const char* Name; Int64 Value; } Ordinals[] = {
      {"MoveToTargetStyle", movConstantTime}, {"Bounded", 1}, {"EnableProgress", 1}, {"NearestGroupIndex", -1},
      {"ElasticCameraRastrictMode", 1}, {"MoveToTarget", 0}, {"MapW", F.List.MapW},
      {"ElasticModes", ElasticBit(emTargetRaycast) | ElasticBit(emCameraRaycast) | ElasticBit(emCameraRestrict)}};
  for (const auto& O : Ordinals)
    EXPECT_EQ(std::get<Int64>(Get(O.Name)), O.Value) << O.Name;

  // The setters with side effects are the camera's own.
  F.Camera->NearestGroupIndex = 3;
  Set("Bounded", Int64(0));
  EXPECT_EQ(F.Camera->NearestGroupIndex, -1);
  Set("ElasticCameraRastrictMode", Int64(0));
  EXPECT_FALSE(F.Camera->HasElastic(emCameraRestrict));
  Set("Tracking", Int64(1));
  Set("MoveToTargetX", Extended(5));
  Set("TargetX", Extended(7));                              // ignored while tracking
  EXPECT_FLOAT_EQ(F.Camera->TargetX(), 0);
  Set("CameraName", String("A name longer than twenty characters"));
  EXPECT_EQ(F.Camera->CameraName.size(), 20u);
  EXPECT_FALSE(M.FindProperty("MarkCustomName")->Set);
}

TEST(TXCamera, StoppingLetsGoOfTheElasticTargetAndTheMarkAndAResetViewToo)
{
  TCameraFixture F;
  F.Camera->Bounded = false;
  TQVRDummyCube Mark(nullptr), Followed(nullptr);
  for (const bool Reset : {false, true}) {
    SCOPED_TRACE(Reset ? "ResetView" : "StopMoving");
    F.Camera->SetMarkObject(&Mark);
    F.Camera->SetElasticTargetObject(&Followed);
    ASSERT_EQ(F.Camera->ElasticTargetObject(), &Followed);
    Reset ? F.Camera->ResetView() : F.Camera->StopMoving();
    EXPECT_EQ(F.Camera->ElasticTargetObject(), nullptr);
    EXPECT_EQ(F.Camera->MarkObject(), nullptr);
  }
}

// A square of half side 10 round the origin bounds both moves: a move to target and a move to a
// view whose target lies outside it (the polygon made after the move began) end inside its edge.
TEST(TXCamera, WhileBoundedBothMovesEndInsideTheRestrictionPolygon)
{
  for (const bool ToTarget : {true, false}) {
    SCOPED_TRACE(ToTarget ? "move to target" : "move to position");
    TCameraFixture F;
    F.List.MapW = F.List.MapH = 200;
    F.List.SmoothingTime = 1000;
    F.Camera->StopMoving();
    F.Camera->SetBounded(true);
    if (ToTarget) {
      F.Camera->DistToGroups = 5;
      F.Camera->RebuildRestrictPolygon({{0, 0, 0}});
      F.Camera->MoveToTargetX = 50;
      F.Camera->MoveToTargetY = 0;
      F.Camera->SetMoveToTarget(true);
    } else {
      F.Camera->MoveEndTarget = {50, 0, 0};
      F.Camera->MoveEndOffset = F.Offset();
      F.Camera->SetMoveToPosition(true);
      F.Camera->DistToGroups = 5;
      F.Camera->RebuildRestrictPolygon({{0, 0, 0}});
    }
    for (int I = 0; I < 40 && (F.Camera->MoveToTarget() || F.Camera->MoveToPosition()); ++I)
      F.Step(0.05);
    EXPECT_FALSE(F.Camera->MoveToTarget() || F.Camera->MoveToPosition());
    EXPECT_NEAR(F.Target().X, 5, 1e-3);
    EXPECT_LT(F.Target().X, 5);
  }
}

// A move read from a map block restarts toward the block's end view, with that view's lens.
TEST(TXCamera, AMoveRestartedFromTheMapBlockTakesTheBlocksEndView)
{
  TCameraFixture A, B;
  for (TCameraFixture* F : {&A, &B}) {
    F->Camera->Bounded = false;
    F->Camera->MinFocalLength = 30;
  }
  A.Camera->MoveEndTarget = {4, 0, 4};
  A.Camera->MoveEndOffset = {0, 0.5f, 1};
  A.Camera->SetMoveToPosition(true);
  ASSERT_FLOAT_EQ(A.Camera->EndFocalLength, 30);
  TMemoryStream Stream;
  A.Camera->WriteToStream(&Stream);
  Stream.SetPosition(0);
  B.Camera->ReadFromStream(&Stream);
  ASSERT_TRUE(B.Camera->MoveToPosition());
  EXPECT_FLOAT_EQ(B.Camera->EndFocalLength, 30);
  B.Step(0.5, 10);
  ExpectNear3(B.Target(), {4, 0, 4}, 1e-4f);
}

TEST(TXCamera, TurningAroundAFollowedObjectTurnsTheOffsetTheFollowingKeeps)
{
  TCameraFixture F;
  F.Camera->Bounded = false;
  TQVRDummyCube Followed(nullptr);
  F.Camera->SetElasticTargetObject(&Followed);
  F.Camera->TurnAroundTarget(90);
  ExpectNear3(F.Offset(), {6, 12, 0}, 1e-4f);
  ExpectNear3(F.Camera->WantedEyeOffset, F.Offset(), 1e-6f);
}

// In scenario mode the elastic step leaves the eye's height to the script, ground ray or not.
TEST(TXCamera, InScenarioModeTheElasticStepLeavesTheEyesHeight)
{
  for (const bool Raycast : {true, false}) {
    SCOPED_TRACE(Raycast ? "camera ray" : "no camera ray");
    TCameraFixture F;
    F.List.MapW = F.List.MapH = 64;
    F.Camera->StopMoving();
    F.Camera->Bounded = false;
    F.Camera->OnGroundHeight = [](Single, Single) { return 0.f; };
    F.Camera->Position()->SetPoint(0, 7, 6);
    F.Camera->SetAllowElasticMode(true);
    F.Camera->ElasticModes = ElasticBit(emTargetRaycast) | (Raycast ? ElasticBit(emCameraRaycast) : 0);
    F.Camera->ScenarioMode = true;
    F.Step(0.04);
    EXPECT_EQ(F.Offset().Y, Raycast ? 7.f : F.Camera->GetElasticHeight(6));
  }
}

// The restriction square of half side 5 round the origin: from outside, a clip lands on the edge
// point nearest the whole segment (here the top-left corner, which the segment passes closest),
// and the nearest point of a point beyond a corner goes inward across the nearest edge only.
TEST(TXCamera, AClipFromOutsideAndTheNearestPointKeepToTheNearestEdge)
{
  TCameraFixture F;
  F.Camera->DistToGroups = 5;
  F.Camera->RebuildRestrictPolygon({{0, 0, 0}});
  TVector3f To{20, 0, 30};
  F.Camera->ClipToRestrictPolygon({-20, 0, 6}, To);
  EXPECT_NEAR(To.X, -5, 1e-5);
  EXPECT_NEAR(To.Z, 5, 1e-5);

  F.Camera->ShiftEpsilon = 0.5f;
  const TVector3f Q = F.Camera->NearestPointInRestrictPolygon({9, 0, -7});
  EXPECT_FLOAT_EQ(Q.X, 5);
  EXPECT_FLOAT_EQ(Q.Z, -4.5f);
  const TVector3f Side = F.Camera->NearestPointInRestrictPolygon({9, 0, 1});
  EXPECT_FLOAT_EQ(Side.X, 4.5f);
  EXPECT_FLOAT_EQ(Side.Z, 1);
}

// A free turn around a followed object keeps the pivot behind the target fixed, also before the
// following has measured its distance (-1).
TEST(TXCamera, AFreeTurnAroundAFollowedObjectKeepsItsPivot)
{
  for (const Single Distance : {5.f, -1.f}) {
    SCOPED_TRACE(Distance);
    TFreeCameraFixture F;
    TQVRDummyCube Followed(nullptr);
    F.Camera->SetElasticTargetObject(&Followed);
    F.Camera->TargetObjectDistance = Distance;
    const auto Pivot = [&] {
      const TVector3f T = F.Target(), O = F.Offset();
      const Single L = std::sqrt(Vec3LengthSquared(O));
      return TVector3f{T.X - O.X / L * Distance, T.Y - O.Y / L * Distance, T.Z - O.Z / L * Distance};
    };
    const TVector3f Before = Pivot();
    F.Camera->RotateFree(60, 0);
    ExpectNear3(Pivot(), Before, 1e-4f);
    EXPECT_GT(std::abs(F.Offset().X), 0.01f);
  }
}

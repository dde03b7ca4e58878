#include <gtest/gtest.h>

#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/gui_state_recorder.h"
#include "game/gui/progress_bar.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/cliff_block_set.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/render/render.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "game/project/game_manager.h"
#include "project_fixture.h"
#include "platform/gl/view_window.h"
#include "qvrbase/scene/scene_buffer.h"
#include "tools/model-gen/lod_actor_sample.h"

namespace {

// A flat stand-in terrain at height AHeight over the map's cells (world X and Z within AHalf); the
// ray misses it outside.
TXGroundSource FlatTerrain(Single AHeight, Single AHalf)
{
  return [=](const TQVRSceneBuffer& ABuffer, const TVector4f& AScreenPoint, TVector4f& APoint) {
    TVector4f P;
    if (!ABuffer.IntersectScreenRayWithHeightPlane(AScreenPoint, P, AHeight))
      return false;
    if (std::abs(P.X) > AHalf || std::abs(P.Z) > AHalf)
      return false;
    APoint = P;
    return true;
  };
}

// The twelve triangles of a box of half size AHalf about the origin, on the actor's first level, so
// that rays meet the actor itself.
void AddBoxTriangles(TXLODActor& AActor, const TVector3f& AHalf)
{
  auto* Object = new TMeshObject(&AActor.GetLODActorItem(0, 0)->MeshObjects());
  Object->SetLayout(molTriangles);
  const auto Corner = [&](int ABits) {
    return TVector3f{ABits & 1 ? AHalf.X : -AHalf.X, ABits & 2 ? AHalf.Y : -AHalf.Y, ABits & 4 ? AHalf.Z : -AHalf.Z};
  };
  // Each face as two triangles over four corners (by their bits).
  const int Faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& F : Faces)
    for (int I : {F[0], F[1], F[2], F[0], F[2], F[3]}) {
      const TVector3f P = Corner(I);
      Object->PointList().Add(P.X, P.Y, P.Z);
    }
}

// A 32 x 32 map seen through a 200 x 200 view; nullptr (the test skips) without a memory viewer.
TXViewer* SquareMapView(TXProject& AProject)
{
  AProject.NewMap(32, 32, 0);
  TXViewer* Viewer = AProject.Viewer();
  Viewer->SetWidth(200);
  Viewer->SetHeight(200);
  return Viewer->Buffer() ? Viewer : nullptr;
}

// Looks straight down on the map centre from AHeight, so pixels map linearly onto the ground.
void LookDown(TXProject& AProject, Single AHeight)
{
  TXCamera* Camera = AProject.Camera();
  Camera->Position()->SetPoint(0, AHeight, 0.001f);
  Camera->Direction()->SetVector(0, -1, 0);
  Camera->Up()->SetVector(0, 0, -1);
}

} // namespace

TEST_F(TProjectTest, TheGroundPointFollowsTheMouseOverAFlatTerrainAndClampsAtTheBorder)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  // The terrain's border ring reports its width; the test narrows it to see the clamp.
  TXTerrainBorders* Borders = Project->Terrain()->Borders();
  EXPECT_FLOAT_EQ(Project->TerrainBorderWidth(), Borders->EffectiveWidth());
  Borders->SetEnabled(false);
  EXPECT_FLOAT_EQ(Project->TerrainBorderWidth(), 0);
  Borders->SetEnabled(true);
  EXPECT_FLOAT_EQ(Project->TerrainBorderWidth(), 32);
  Project->SetTerrainBorderWidth(2);
  TXViewer* Viewer = Project->Viewer();
  Viewer->SetWidth(200);
  Viewer->SetHeight(200);
  if (!Viewer->Buffer())
    GTEST_SKIP() << "no memory viewer here";
  Project->SetGroundSource(FlatTerrain(0, 16));
  LookDown(*Project, 40);
  Viewer->Render();

  const Integer CX = Viewer->Width() / 2, CY = Viewer->Height() / 2;
  Project->MouseMove(nullptr, TShiftState(), CX, CY);
  EXPECT_TRUE(Project->MouseOnTerrain());
  EXPECT_NEAR(Project->MouseGroundPoint().X, 0, 0.5);
  EXPECT_NEAR(Project->MouseGroundPoint().Z, 0, 0.5);

  // Right of the centre the point moves right; the terrain's Z runs opposite to the scene's.
  Project->MouseMove(nullptr, TShiftState(), CX + 20, CY + 20);
  const TVector4f Moved = Project->MouseGroundPoint();
  EXPECT_GT(Moved.X, 1);
  EXPECT_NE(Moved.Z, 0);
  EXPECT_FLOAT_EQ(Project->MouseRayZ(), -Moved.Z);
  EXPECT_EQ(Project->PrevMouseX(), CX);
  EXPECT_TRUE(Project->MouseMoved());

  // Far beyond the map: off the terrain, on the plane y = 0, clamped to the map and its border (18).
  LookDown(*Project, 400);
  Viewer->Render();
  Project->MouseMove(nullptr, TShiftState(), 0, 0);
  EXPECT_FALSE(Project->MouseOnTerrain());
  // On the plane within the rounding of the ray's end point (start + direction x t, rounded once).
  EXPECT_NEAR(Project->MouseGroundPoint().Y, 0, 1e-4);
  EXPECT_FLOAT_EQ(std::abs(Project->MouseGroundPoint().X), 18);
  EXPECT_FLOAT_EQ(std::abs(Project->MouseGroundPoint().Z), 18);
}

// On raised ground the mouse ray meets the terrain while the ground point stays on the plane y = 0
// under the mouse.
TEST_F(TProjectTest, OnRaisedGroundTheGroundPointStaysOnThePlaneUnderTheMouse)
{
  const auto Project = Start();
  TXViewer* Viewer = SquareMapView(*Project);
  if (!Viewer)
    GTEST_SKIP() << "no memory viewer here";
  Project->SetGroundSource(FlatTerrain(5, 16));
  LookDown(*Project, 40);
  Viewer->Render();
  const Integer X = 180, Y = 40;
  Project->MouseMove(nullptr, TShiftState(), X, Y);
  ASSERT_TRUE(Project->MouseOnTerrain());
  EXPECT_NEAR(Project->MouseRayY(), 5, 1e-3);
  TVector4f Plane;
  ASSERT_TRUE(Viewer->Buffer()->IntersectScreenRayWithHeightPlane({Single(X), Single(Viewer->Height() - Y), 0, 0}, Plane, 0));
  const TVector4f& Ground = Project->MouseGroundPoint();
  EXPECT_NEAR(Ground.Y, 0, 1e-4);
  EXPECT_NEAR(Ground.X, Plane.X, 1e-3);
  EXPECT_NEAR(Ground.Z, Plane.Z, 1e-3);
  EXPECT_GT(Ground.X - Project->MouseRayX(), 0.25f);
}

TEST_F(TProjectTest, TheMouseRayMeetsTheMapsOwnTerrain)
{
  const auto Project = Start();
  TXViewer* Viewer = SquareMapView(*Project);
  if (!Viewer)
    GTEST_SKIP() << "no memory viewer here";
  LookDown(*Project, 40);
  Viewer->Render();
  // The project's own ground source is the terrain: the point under a pixel is the plane at the
  // terrain's height there, with the terrain's Z opposite to the scene's.
  const Integer X = Viewer->Width() / 2 + 30, Y = Viewer->Height() / 2 - 20;
  Project->MouseMove(nullptr, TShiftState(), X, Y);
  ASSERT_TRUE(Project->MouseOnTerrain());
  const Single Ground = Project->TerrainHeightAt(Project->MouseRayX(), -Project->MouseRayZ());
  EXPECT_NEAR(Project->MouseRayY(), Ground, 0.12f);   // the terrain marches in steps of 0.1
  TVector4f Plane;
  ASSERT_TRUE(Viewer->Buffer()->IntersectScreenRayWithHeightPlane({Single(X), Single(Viewer->Height() - Y), 0, 0}, Plane,
                                                                  Ground));
  EXPECT_NEAR(Project->MouseRayX(), Plane.X, 0.15f);
  EXPECT_NEAR(Project->MouseRayZ(), -Plane.Z, 0.15f);
  // The viewer's own pick stays on the plane y = 0 under the same pixel.
  TVector4f Picked, OnZero;
  ASSERT_TRUE(Viewer->PickGroundPoint(X, Y, Picked));
  ASSERT_TRUE(Viewer->Buffer()->IntersectScreenRayWithHeightPlane({Single(X), Single(Viewer->Height() - Y), 0, 0}, OnZero, 0));
  EXPECT_FLOAT_EQ(Picked.X, OnZero.X);
  EXPECT_FLOAT_EQ(Picked.Y, OnZero.Y);
  EXPECT_FLOAT_EQ(Picked.Z, OnZero.Z);
}

TEST_F(TProjectTest, AMoveToTheSamePixelCountsOnlyWhenAReSendWasAsked)
{
  const auto Project = Start();
  Project->MouseMove(nullptr, TShiftState(), 10, 10);
  Project->MouseMove(nullptr, TShiftState(), 10, 10);
  EXPECT_FALSE(Project->MouseMoved());
  Project->SetInvokeMouseMove(true);
  Project->MouseMove(nullptr, TShiftState(), 10, 10);
  EXPECT_TRUE(Project->MouseMoved());
  EXPECT_FALSE(Project->InvokeMouseMove());

  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), 12, 14);
  EXPECT_TRUE(Project->WasMouseDown());
  EXPECT_FALSE(Project->WasMouseUp());
  EXPECT_EQ(Project->MouseDownX(), 12);
  Project->MouseUp(nullptr, mbLeft, TShiftState(), 13, 15);
  EXPECT_TRUE(Project->WasMouseUp());
  EXPECT_EQ(Project->MouseUpY(), 15);
  // The wheel takes the ray at the last position, not at its own.
  bool Handled = false;
  Project->MouseWheel(nullptr, TShiftState(), 120, TPoint{500, 500}, Handled);
  EXPECT_EQ(Project->MouseX(), 13);
  EXPECT_EQ(Project->MouseY(), 15);
}

TEST_F(TProjectTest, TheWheelZoomsTheCameraInRunModeWithinItsLimits)
{
  const auto Project = Start();
  TXCamera* Camera = Project->Camera();
  Camera->SetElasticCameraDist(5);
  bool Handled = false;
  Project->MouseWheel(nullptr, TShiftState(), -120, TPoint{}, Handled);
  Project->GameManager()->ApplyCameraRequests();
  EXPECT_FLOAT_EQ(Camera->ElasticCameraDist(), 5);          // pmNone: the state only
  Project->SetMode(pmRun);
  Camera->SetElasticCameraDist(5);             // entering run mode re-seats the elastic camera
  for (int I = 0; I < 3; ++I)
    Project->MouseWheel(nullptr, TShiftState(), -120, TPoint{}, Handled);
  Project->GameManager()->ApplyCameraRequests();
  EXPECT_FLOAT_EQ(Camera->ElasticCameraDist(), 8);
  // More steps than the sample's camera settings allow, each way.
  const int Steps = int(Camera->RestrictInfo().SphereLength) + 10;
  for (int I = 0; I < Steps; ++I)
    Project->MouseWheel(nullptr, TShiftState(), -120, TPoint{}, Handled);
  Project->GameManager()->ApplyCameraRequests();
  EXPECT_FLOAT_EQ(Camera->ElasticCameraDist(), Camera->RestrictInfo().SphereLength);
  for (int I = 0; I < Steps; ++I)
    Project->MouseWheel(nullptr, TShiftState(), 120, TPoint{}, Handled);
  Project->GameManager()->ApplyCameraRequests();
  EXPECT_FLOAT_EQ(Camera->ElasticCameraDist(), Camera->RestrictInfo().SphereLengthMin);

  Word Key = VK_SPACE;
  Project->KeyDown(nullptr, Key, TShiftState());
  EXPECT_TRUE(Project->GameManager()->KeyHeld(VK_SPACE));
  Project->KeyUp(nullptr, Key, TShiftState());
  EXPECT_FALSE(Project->GameManager()->KeyHeld(VK_SPACE));
  // A focused edit box takes the key as the GUI does, and the game manager sees it held too.
  TXBaseControl* Gui = Project->GuiBaseControl();
  Gui->SetVisible(true);
  auto* Edit = Gui->Layer1()->AddNewChild<TQVRBaseGuiControl>();
  Edit->SetEvents({ceKeyPress, ceFocuseAble});
  Edit->SetFocused(true);
  ASSERT_EQ(GetFocusedGuiControl(), Edit);
  Key = 'S';
  Project->KeyDown(nullptr, Key, TShiftState());
  EXPECT_TRUE(Project->GameManager()->KeyHeld('S'));
  Edit->SetFocused(false);
}

namespace {

// A view window of no toolkit: it reports what the test feeds it.
class TInputTestWindow : public TViewWindow
{
public:
  void* Handle() const override { return nullptr; }
  TGLSurface* Surface() override { return nullptr; }
  Integer ClientWidth() const override { return 200; }
  Integer ClientHeight() const override { return 100; }
  TPoint ClientOrigin() const override { return {1000, 500}; }
  void SetBounds(Integer, Integer, Integer, Integer) override {}
  void SetAlign(TAlign) override {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  void Invalidate() override {}
  void Update() override {}
  void SetCursor(TCursor) override {}
  void SetFullScreen(bool) override {}
  bool FullScreen() const override { return false; }
  void SetStayOnTop(bool) override {}
  bool WarpPointer(Integer AX, Integer AY) override
  {
    Warps.push_back({AX, AY});
    return true;
  }
  std::vector<TPoint> Warps;
};

} // namespace

TEST_F(TProjectTest, TheViewWindowsEventsReachTheProjectAndMeasureTheNavigationFromThePress)
{
  const auto Project = Start();
  TInputTestWindow Window;
  Project->BindViewWindow(&Window);
  TXBaseControl* Gui = Project->RenderTree()->GuiBaseControl();
  std::vector<TGuiStateRun> Runs;
  AddRecordingStates(*Gui->StateMachine(), {"Resized"}, Runs);
  Gui->SetStateName(gsResizeGUI, "Resized");
  Window.Resized();                            // outside run mode the GUI keeps its layout
  EXPECT_TRUE(Runs.empty());
  Project->SetMode(pmRun);
  Window.Resized();
  EXPECT_EQ(GuiStatesRun(Runs), std::vector<String>{"Resized"});
  Window.MouseMove(TShiftState(), 40, 30);
  EXPECT_EQ(Project->MouseX(), 40);
  // The cursor sprite follows the mouse.
  EXPECT_EQ(Project->CursorLayer()->X(), 40);
  EXPECT_EQ(Project->CursorLayer()->Y(), 30);
  Window.MouseDown(mbMiddle, TShiftState({ssMiddle}), 40, 30, false);
  EXPECT_TRUE(Project->WasMouseDown());
  EXPECT_EQ(Project->CursorPressPos(), (TPoint{1040, 530}));
  Window.MouseMove(TShiftState({ssMiddle}), 50, 20);
  EXPECT_EQ(Project->NavigationDeltaX(), -10);
  EXPECT_EQ(Project->NavigationDeltaY(), -10);
  EXPECT_TRUE(Project->MouseShift().Contains(ssMiddle));
  Window.MouseUp(mbMiddle, TShiftState(), 50, 20);
  EXPECT_TRUE(Project->WasMouseUp());

  Project->Camera()->SetElasticCameraDist(5);
  Window.MouseWheel(TShiftState(), -WHEEL_DELTA, {90, 80});
  EXPECT_EQ(Project->CursorLayer()->X(), 50);   // the wheel's own position is not the mouse's
  Project->GameManager()->ApplyCameraRequests();
  EXPECT_FLOAT_EQ(Project->Camera()->ElasticCameraDist(), 6);
  Window.KeyDown(VK_LEFT, TShiftState());
  EXPECT_TRUE(Project->GameManager()->KeyHeld(VK_LEFT));
  Window.KeyUp(VK_LEFT, TShiftState());
  EXPECT_FALSE(Project->GameManager()->KeyHeld(VK_LEFT));
}

// During a navigation drag each frame step puts the pointer back where the press was, so that every
// move measures from there, and the cursor sprite stays hidden until the drag ends.
TEST_F(TProjectTest, ANavigationDragPutsThePointerBackAtThePressEveryStep)
{
  const auto Project = Start();
  TInputTestWindow Window;
  Project->BindViewWindow(&Window);
  Project->NewMap(32, 32, 0);
  Project->SetMode(pmEdit);
  Window.MouseDown(mbMiddle, TShiftState({ssMiddle}), 40, 30, false);
  Window.MouseMove(TShiftState({ssMiddle}), 50, 20);
  ASSERT_TRUE(Project->IsMouseNavigationMode());
  Project->CadencerProgress(nullptr, 0.01, 1.0);
  EXPECT_EQ(Window.Warps, (std::vector<TPoint>{{40, 30}}));
  EXPECT_FALSE(Project->CursorLayer()->ModeFlag());
  Window.MouseUp(mbMiddle, TShiftState(), 40, 30);
  Project->CadencerProgress(nullptr, 0.01, 1.01);
  EXPECT_EQ(Window.Warps.size(), 1u);
  EXPECT_TRUE(Project->CursorLayer()->ModeFlag());
}

// The frame step steps the GUI root, the progress bar and (without a view) the game clock, which
// stand outside the scene's tree, only while the tree's progress is on. The GUI root's step shows in
// its removal queue, which it empties in every mode.
TEST_F(TProjectTest, WithTheTreesProgressOffTheFrameStepStepsNeitherTheGuiRootNorTheProgressBar)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXBaseControl* Gui = Project->GuiBaseControl();
  ASSERT_NE(Gui, nullptr);
  Integer Bar = 0;
  Project->RenderTree()->ProgressBar()->OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++Bar; };
  const TDateTime Clock = Project->DateTimeManager()->CurrentDateTime();
  Project->RenderTree()->SetProgressEnable(false);
  Gui->HideLayer(Gui->AddButton("", "ok", Gui->Layer1(), 7));
  ASSERT_EQ(Gui->RemovalQueueCount(), 1);
  Project->CadencerProgress(nullptr, 0.5, 1.0);
  EXPECT_EQ(Bar, 0);
  EXPECT_EQ(Gui->RemovalQueueCount(), 1);
  EXPECT_EQ(Project->DateTimeManager()->CurrentDateTime(), Clock);
  Project->RenderTree()->SetProgressEnable(true);
  Project->CadencerProgress(nullptr, 0.5, 1.5);
  EXPECT_EQ(Bar, 1);
  EXPECT_EQ(Gui->RemovalQueueCount(), 0);
  EXPECT_NE(Project->DateTimeManager()->CurrentDateTime(), Clock);
}

namespace {

// Two units of one type on the project's space partition, which both managers' picked lists and
// the project's ray pick search.
class TPartitionPickTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    Project->NewMap(64, 64, 0);
    TXRace* Race = Races.AddRace();
    Race->Name = "Kingdom";
    auto Actor = SampleLODActor("TowerModel", {"Body"}, {});
    AddBoxTriangles(*Actor, {0.5f, 0.5f, 0.5f});
    TXLODActorLibItem* Lib = Actors.AddItem();
    Lib->SetLibActorName("TowerModel");
    Lib->SetLODActor(std::move(Actor));
    TXProperties* P = Race->ObjectCollection()->AddItem()->Properties();
    P->MainProperty()->Enabled = true;
    P->MainProperty()->BaseName = "Tower";
    P->MainProperty()->RaceName = "Kingdom";
    P->MainProperty()->PlayableObject = true;
    P->ActorProperty()->Enabled = true;
    P->ActorProperty()->LODActorName = "TowerModel";
    P->ActorProperty()->DefaultMeshName = "Body";
    P->CollisionMeshProperty()->Enabled = true;
    P->CollisionMeshProperty()->RayCastIntersect = true;
    Red.Name = "Red";
    Red.SetRaces(&Races);
    Red.SetSpacePartition(Project->RenderTree()->SpacePartition());
    Red.SetDateTimeManager(&Clock);
    Red.SetPeers(&Peers);
  }
  void TearDown() override
  {
    Project->EditManager()->PickedObjects()->Clear();
    Project->RenderTree()->SpacePartition()->FreeChildren();
    XFreeDestroyedGameObjects();
  }

  std::unique_ptr<TXProject> Project;
  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXDateTimeManager Clock;
  TXPlayer Red;
  std::vector<TXPlayer*> Peers{&Red};
};

} // namespace

TEST_F(TPartitionPickTest, TheRayPickNamesTheNearestUnitAndTheEditorPicksFromThePartition)
{
  TXGameObject* Near = Red.CreateGameObject("Kingdom", "Tower", {10, 0, 0});
  TXGameObject* Far = Red.CreateGameObject("Kingdom", "Tower", {20, 0, 0});
  ASSERT_TRUE(Near && Far);
  TXGameObject* Hit = nullptr;
  TVector3f Point{};
  std::vector<TQVRBaseSceneObject*> Candidates;
  ASSERT_TRUE(Project->PickGameObject(&Candidates, {-5, 0.2f, 0}, {30, 0.2f, 0}, Hit, Point));
  EXPECT_EQ(Hit, Near);
  EXPECT_EQ(Candidates.size(), 2u);
  EXPECT_LT(Point.X, 10);
  EXPECT_GT(Point.X, 9);
  ASSERT_TRUE(Project->PickGameObject(nullptr, {30, 0.2f, 0}, {-5, 0.2f, 0}, Hit, Point));
  EXPECT_EQ(Hit, Far);
  EXPECT_FALSE(Project->PickGameObject(nullptr, {0, 0.2f, 5}, {30, 0.2f, 5}, Hit, Point));
  EXPECT_EQ(Hit, nullptr);

  // The editor's rectangle pick goes through the same partition and marks the units picked.
  TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
  Picked->PickInRect(true, 8, -2, 12, 2);
  ASSERT_EQ(Picked->GetCount(), 1);
  EXPECT_EQ(Picked->GetItem(0), Near);
  EXPECT_TRUE(Near->Picked);
  Picked->Clear();
  EXPECT_FALSE(Near->Picked);
}

// A listed object that takes no part in ray casts is passed over with its children: a unit set under
// it is not picked through it.
TEST_F(TPartitionPickTest, AnObjectOutsideRayCastsIsPassedOverWithItsChildren)
{
  TXProperties* P = Races.RaceByName("Kingdom")->ObjectCollection()->AddItem()->Properties();
  P->MainProperty()->Enabled = true;
  P->MainProperty()->BaseName = "Shed";
  P->MainProperty()->RaceName = "Kingdom";
  P->ActorProperty()->Enabled = true;
  P->ActorProperty()->LODActorName = "TowerModel";
  P->ActorProperty()->DefaultMeshName = "Body";
  P->CollisionMeshProperty()->Enabled = true;
  P->CollisionMeshProperty()->RayCastIntersect = false;
  TXGameObject* Shed = Red.CreateGameObject("Kingdom", "Shed", {10, 0, 0});
  TXGameObject* Tower = Red.CreateGameObject("Kingdom", "Tower", {10, 0, 0});
  ASSERT_TRUE(Shed && Tower);
  ASSERT_FALSE(Shed->GetRayCastIntersect());
  Tower->SetParent(Shed);
  Tower->Position()->SetPoint(0, 0, 0);
  ASSERT_EQ(Tower->Parent(), Shed);
  ASSERT_GT(Tower->GetIndex(), 0);
  TXGameObject* Hit = nullptr;
  TVector3f Point{};
  EXPECT_FALSE(Project->PickGameObject(nullptr, {-5, 0.2f, 0}, {30, 0.2f, 0}, Hit, Point));
  EXPECT_EQ(Hit, nullptr);
}

TEST_F(TPartitionPickTest, ARidgeBetweenTheRayAndTheUnitHidesItOnlyOnItsOwnSide)
{
  // A ridge across the map at scene z 3..8 (wider than the terrain ray's coarse step), whichever way
  // the terrain's own rows run.
  TXTerrainData* Data = Project->Terrain()->TerrainData();
  for (Integer Z = 0; Z <= 64; ++Z)
    for (Integer X = 0; X <= 64; ++X)
      Data->SetVertexHeight(X, Z, 0);
  const auto SetRow = [Data](Integer AZ, Single AHeight) {
    for (Integer X = 0; X <= 64; ++X)
      Data->SetVertexHeight(X, AZ, AHeight);
  };
  std::vector<Integer> Rows;
  for (Integer Z = 0; Z <= 64; ++Z) {
    SetRow(Z, 8);
    if (Project->TerrainHeightAt(10, 4) > 0 || Project->TerrainHeightAt(10, 5.5f) > 0 || Project->TerrainHeightAt(10, 7) > 0)
      Rows.push_back(Z);
    SetRow(Z, 0);
  }
  for (Integer Z : Rows)
    SetRow(Z, 8);
  ASSERT_GT(Project->TerrainHeightAt(10, 5), 4);
  ASSERT_EQ(Project->TerrainHeightAt(10, -5), 0);
  TXGameObject* Behind = Red.CreateGameObject("Kingdom", "Tower", {10, 0, 10});
  TXGameObject* Before = Red.CreateGameObject("Kingdom", "Tower", {10, 0, -10});
  ASSERT_TRUE(Behind && Before);
  Behind->Position()->SetY(0);
  Before->Position()->SetY(0);
  TXGameObject* Hit = nullptr;
  TVector3f Point{};
  // From z = 0 along +z the ridge stands in front of the unit: the ground is hit, not the unit.
  EXPECT_FALSE(Project->PickGameObject(nullptr, {10.1f, 0.2f, 0}, {10.1f, 0.2f, 20}, Hit, Point));
  EXPECT_EQ(Hit, nullptr);
  EXPECT_NEAR(Point.Z, 3.5f, 1.5f);
  // Along -z the ridge lies behind the eye: the unit is picked.
  ASSERT_TRUE(Project->PickGameObject(nullptr, {10.1f, 0.2f, 0}, {10.1f, 0.2f, -20}, Hit, Point));
  EXPECT_EQ(Hit, Before);
}

TEST_F(TPartitionPickTest, ARayFromAbovePicksTheTopObjectOnItsActorAndTheCameraSeesItsTop)
{
  TXGameObject* Low = Red.CreateGameObject("Kingdom", "Tower", {10, 0, 0});
  TXGameObject* High = Red.CreateGameObject("Kingdom", "Tower", {10, 0, 0});
  ASSERT_TRUE(Low && High);
  High->Position()->SetY(3);
  TXGameObject* Hit = nullptr;
  TVector3f Point{};
  ASSERT_TRUE(Project->PickGameObject(nullptr, {10.1f, 20, 0.2f}, {10.1f, -5, 0.2f}, Hit, Point));
  EXPECT_EQ(Hit, High);
  EXPECT_NEAR(Point.Y, 3.5f, 1e-3f);           // on the actor's top face, not its bounding sphere

  // The camera's object test: the highest top under a point, nothing beside the objects.
  Single Top = 0;
  ASSERT_TRUE(Project->Camera()->RayCastObjectsTop(10.2f, -0.3f, Top));
  EXPECT_NEAR(Top, 3.5f, 1e-3f);
  EXPECT_FALSE(Project->Camera()->RayCastObjectsTop(16, 0, Top));
  High->Position()->SetY(-3);
  ASSERT_TRUE(Project->RayCastObjectsTop(10.2f, -0.3f, Top));
  EXPECT_NEAR(Top, Low->Position()->Y() + 0.5f, 1e-3f);
}

TEST_F(TPartitionPickTest, TheCamerasMarkObjectIsFoundAgainByItsPlayersAndCustomNames)
{
  TXPlayer* Blue = Project->Players()->AddPlayer();
  Blue->Name = "Blue";
  Blue->SetRaces(&Races);
  Blue->SetSpacePartition(Project->RenderTree()->SpacePartition());
  Blue->SetDateTimeManager(&Clock);
  TXGameObject* Keep = Blue->CreateGameObject("Kingdom", "Tower", {4, 0, 4});
  ASSERT_TRUE(Keep);
  Keep->SetCustomName("Keep");
  TXCamera* Camera = Project->Camera();
  // As a map load leaves it: the names only, found on demand in any case.
  Camera->MarkPlayerName = "BLUE";
  Camera->MarkCustomName = "keep";
  EXPECT_EQ(Camera->MarkObject(), Keep);
  EXPECT_EQ(Camera->MarkPlayerName, "Blue");
  EXPECT_EQ(Camera->MarkCustomName, "Keep");
  Camera->SetMarkObject(nullptr);
  Camera->MarkPlayerName = "Blue";
  Camera->MarkCustomName = "Gate";
  EXPECT_EQ(Camera->MarkObject(), nullptr);
  EXPECT_TRUE(Camera->MarkPlayerName.empty() && Camera->MarkCustomName.empty());
  Project->Players()->ClearPlayers();
}

TEST_F(TPartitionPickTest, TheCameraIsBoundedAroundTheControlledPlayersAndItsFriendsGroups)
{
  TXPlayer Ally;
  Ally.Name = "Ally";
  Ally.SetRaces(&Races);
  Ally.SetSpacePartition(Project->RenderTree()->SpacePartition());
  Ally.SetDateTimeManager(&Clock);
  Peers.push_back(&Ally);
  Red.AddFriendPlayer(&Ally);
  TXGroup* Mine = Red.AddGroup();
  Mine->AddGameObject(Red.CreateGameObject("Kingdom", "Tower", {-10, 0, 0}));
  Mine->AddGameObject(Red.CreateGameObject("Kingdom", "Tower", {-6, 0, 4}));
  TXGroup* Theirs = Ally.AddGroup();
  Theirs->AddGameObject(Ally.CreateGameObject("Kingdom", "Tower", {12, 0, 2}));
  Project->GameManager()->SetPlayer(&Red);
  TXCamera* Camera = Project->Camera();
  Camera->DistToGroups = 5;
  Camera->RebuildGroupsHull();
  // Two centres, (-8, 2) and (12, 2): a rectangle 5 around the segment between them.
  ASSERT_EQ(Camera->RestrictPolygon().size(), 4u);
  Single MinX = 1e9f, MaxX = -1e9f, MinZ = 1e9f, MaxZ = -1e9f;
  for (const TVector3f& P : Camera->RestrictPolygon()) {
    MinX = std::min(MinX, P.X), MaxX = std::max(MaxX, P.X);
    MinZ = std::min(MinZ, P.Z), MaxZ = std::max(MaxZ, P.Z);
  }
  EXPECT_NEAR(MinX, -13, 1e-3f);
  EXPECT_NEAR(MaxX, 17, 1e-3f);
  EXPECT_NEAR(MinZ, -3, 1e-3f);
  EXPECT_NEAR(MaxZ, 7, 1e-3f);
  // A disabled group does not count.
  Theirs->Enabled = false;
  Camera->RebuildGroupsHull();
  EXPECT_EQ(Camera->RestrictPolygon().size(), 4u);
  EXPECT_NEAR(Camera->NearestPointInRestrictPolygon({30, 0, 2}).X, -3, 1e-2f);
  Project->GameManager()->SetPlayer(nullptr);
  Peers.pop_back();
}

TEST_F(TProjectTest, TheCamerasGroundIsTheWaterSurfaceWhereItLiesAboveTheTerrain)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXTerrainData* Data = Project->Terrain()->TerrainData();
  const Single Ground = Project->TerrainHeightAt(3.5f, -2.5f);
  EXPECT_FLOAT_EQ(Project->CameraGroundHeight(3.5f, -2.5f), Ground);
  // The water of the cell under world (3.5, -2.5): column 3 + 16, row -3 + 16.
  auto Water = std::make_unique<TXWaterProxy>(nullptr);
  Water->Position()->SetY(Ground + 2);
  Data->SetWaterProxy(19, 13, Water.get());
  EXPECT_FLOAT_EQ(Project->CameraGroundHeight(3.5f, -2.5f), Ground + 2);
  EXPECT_FLOAT_EQ(Project->Camera()->GroundHeight(3.5f, -2.5f), Ground + 2);
  EXPECT_FLOAT_EQ(Project->CameraGroundHeight(4.5f, -2.5f), Project->TerrainHeightAt(4.5f, -2.5f));
  Water->Position()->SetY(Ground - 2);         // a surface below the ground does not count
  EXPECT_FLOAT_EQ(Project->CameraGroundHeight(3.5f, -2.5f), Ground);
  Data->SetWaterProxy(19, 13, nullptr);
}

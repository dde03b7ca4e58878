/*
 * Exercises the editor's object brush and the edit manager that drives it. The brush tests place
 * plain cubes straight into a brush and check its frames, handles, entries and drag arithmetic
 * without a project. The manager tests run a project in edit mode: ground points are projected to
 * pixels, mouse events are sent there, and a frame step then carries out what those events
 * requested. State is therefore checked in two places, once after the event for the request and
 * once after the step for its effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/world.h"
#include "game/project/area_pick.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/scene/camera_list.h"
#include "game/project/scene/editor_brush.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_mask.h"
#include "project_fixture.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene_buffer.h"

TEST(TXEditorBrush, GroupModeGivesOneManipulatorWithWorldAxesForMoreThanOneObject)
{
  TQVRDummyCube A(nullptr), B(nullptr);
  A.Position()->SetPoint(-1, 0, 0);
  B.Position()->SetPoint(3, 2, 0);
  A.Direction()->SetVector(1, 0, 0);
  TXEditorBrush Brush(nullptr);
  EXPECT_FALSE(Brush.HitTest(0, 0) && Brush.GetCount() > 0);
  Brush.AddObject(&A);
  // Adding an object the brush already holds changes nothing, so the count stays at 1.
  Brush.AddObject(&A);
  ASSERT_EQ(Brush.GetCount(), 1);
  // One object: its own axes, X along its Up and Y along its Direction.
  std::vector<TXManipulator> M = Brush.Manipulators();
  ASSERT_EQ(M.size(), 1u);
  EXPECT_FLOAT_EQ(M[0].Axes[1].X, 1);
  EXPECT_FLOAT_EQ(M[0].Axes[0].Y, 1);
  Brush.AddObject(&B);
  M = Brush.Manipulators();
  ASSERT_EQ(M.size(), 1u);
  // The centre is the midpoint of the two positions: X (-1 + 3) / 2 = 1 and Y (0 + 2) / 2 = 1.
  EXPECT_FLOAT_EQ(M[0].Centre.X, 1);
  EXPECT_FLOAT_EQ(M[0].Centre.Y, 1);
  // A's own frame would put its Up here, (0, 1, 0), so an X of 1 shows that the world axes have
  // replaced it.
  EXPECT_FLOAT_EQ(M[0].Axes[0].X, 1);
  EXPECT_FLOAT_EQ(M[0].Axes[2].Z, 1);
  // Outside group mode the objects are no longer merged: two objects give two manipulators.
  Brush.GroupMode = false;
  EXPECT_EQ(Brush.Manipulators().size(), 2u);
}

namespace {

// Returns the lowest and highest coordinate of the manipulator's box along one axis: 0 is X, 1 is
// Y, 2 is Z. Both limits start far outside the scene, so the first corner replaces them.
std::pair<Single, Single> ManipulatorExtent(const TXManipulator& AM, int AAxis)
{
  Single Low = 1e9f, High = -1e9f;
  for (const TVector4f& C : AM.Box) {
    Low = std::min(Low, C[AAxis]);
    High = std::max(High, C[AAxis]);
  }
  return {Low, High};
}

}  // namespace

TEST(TXEditorBrush, InGroupModeASingleObjectsFrameIsItsOwnTurnedBox)
{
  TQVRDummyCube Turned(nullptr);
  // A direction of (1, 0, 1) turns the cube 45 degrees about Y. Its corners lie sqrt(0.5) = 0.707
  // from the centre and now fall on the X and Z axes, so |X| + |Z| is 0.707. A corner of the
  // axis-aligned box around it would give 1.414.
  Turned.Direction()->SetVector(1, 0, 1);
  TXEditorBrush Brush(nullptr);
  Brush.AddObject(&Turned);
  const std::vector<TXManipulator> M = Brush.Manipulators();
  ASSERT_EQ(M.size(), 1u);
  // The corners of the cube turned by 45 degrees: none lies on a corner of its axis-aligned box.
  for (const TVector4f& C : M[0].Box)
    EXPECT_NEAR(std::abs(C.X) + std::abs(C.Z), std::sqrt(0.5f), 1e-5);
}

TEST(TXEditorBrush, TheHandleUnderTheRayIsFoundAndADestroyedObjectLeavesTheBrush)
{
  // Allocated on the heap because the test destroys it while the brush still holds it.
  auto* A = new TQVRDummyCube(nullptr);
  TXEditorBrush Brush(nullptr);
  Brush.WorldAxes = true;
  Brush.AddObject(A);
  // Rays straight down onto the ground plane through the points.
  const auto Down = [&](const TVector3f& P) {
    // The ray starts 10 above the point and meets the ground plane exactly there. FindHandle works
    // on the ray set last, so SetRay has to come first.
    Brush.SetRay({P.X, 10, P.Z}, {0, -1, 0});
    Brush.FindHandle();
  };
  Down({0.4f, 0, 0});
  EXPECT_EQ(Brush.Hit().HitKind, 1);
  // HitAxes is a bit mask: 1 is X and 4 is Z, so the square between both arrows reports 1 + 4 = 5.
  EXPECT_EQ(Brush.Hit().HitAxes, 1);
  Down({0.05f, 0, 0.05f});
  EXPECT_EQ(Brush.Hit().HitAxes, 5);
  Down({0.01f, 0, 0.01f});              // within CentreSize of the centre, but the XZ square is nearer
  EXPECT_EQ(Brush.Hit().HitAxes, 5);
  // Far outside the handles, the earlier hit must be replaced by kind 0, meaning that nothing is
  // under the ray.
  Down({2, 0, 2});
  EXPECT_EQ(Brush.Hit().HitKind, 0);
  Brush.ManipulationKind = 3;
  Down({0, 0, 0.4f});
  EXPECT_EQ(Brush.Hit().HitKind, 3);
  EXPECT_EQ(Brush.Hit().HitAxes, 4);
  // Rings: a ray from the side through the X ring's rim.
  Brush.ManipulationKind = 2;
  // The X ring lies in the plane X = 0. This ray runs inside that plane at height 0.4, so it meets
  // the rim edge-on.
  Brush.SetRay({0, 0.4f, -10}, {0, 0, 1});
  Brush.FindHandle();
  EXPECT_EQ(Brush.Hit().HitKind, 2);
  EXPECT_EQ(Brush.Hit().HitAxes, 1);
  // Kind 0 offers no handles, so the test fails even though the brush still holds an object.
  Brush.ManipulationKind = 0;
  EXPECT_FALSE(Brush.HitTest(1, 1));

  // The object is deleted without being removed first. The brush has to drop the entry by itself,
  // or it would keep a dangling pointer.
  delete A;
  EXPECT_EQ(Brush.GetCount(), 0);
  EXPECT_TRUE(Brush.Manipulators().empty());
}

TEST(TXEditorBrush, SetObjectsTakesTheOrderGivenAndWatchesExactlyTheObjectsItHolds)
{
  auto* A = new TQVRDummyCube(nullptr);
  auto* B = new TQVRDummyCube(nullptr);
  auto* C = new TQVRDummyCube(nullptr);
  A->Position()->SetPoint(1, 2, 3);
  TXEditorBrush Brush(nullptr);
  Brush.AddObject(A);
  Brush.AddObject(B);
  // A default hit has its centre at the origin, so the offset stored for A equals its position, X
  // = 1. That gives the later check for a fresh entry something to lose.
  Brush.BeginDrag(TXEditorBrushHit{});
  ASSERT_FLOAT_EQ(Brush.GetEntry(0)->Offset.X, 1);
  // The null and the second C are skipped and B is left out, which leaves C and then A.
  Brush.SetObjects({C, nullptr, A, C});
  ASSERT_EQ(Brush.GetCount(), 2);
  EXPECT_EQ(Brush.GetEntry(0)->Object, C);
  EXPECT_EQ(Brush.GetEntry(1)->Object, A);
  EXPECT_FLOAT_EQ(Brush.GetEntry(1)->Offset.X, 0) << "a kept object's entry starts afresh";
  EXPECT_FLOAT_EQ(Brush.GetEntry(1)->StartPosition.Y, 0);
  delete B;                                    // left out: no longer watched
  EXPECT_EQ(Brush.GetCount(), 2);
  delete A;                                    // kept: still watched
  ASSERT_EQ(Brush.GetCount(), 1);
  EXPECT_EQ(Brush.GetEntry(0)->Object, C);
  // An empty list empties the brush, so C is no longer held when it is deleted.
  Brush.SetObjects({});
  EXPECT_EQ(Brush.GetCount(), 0);
  delete C;
  Brush.AddObject(nullptr);
  EXPECT_EQ(Brush.GetCount(), 0);
}

TEST(TXEditorBrush, MoveAndRotateWorkFromTheStartOfTheDrag)
{
  TQVRDummyCube Parent(nullptr);
  Parent.Position()->SetPoint(10, 0, 0);
  auto* Child = Parent.AddNewChild<TQVRDummyCube>();
  // Local X 1 under a parent at X 10 is world X 11, the centre given to the hit below. Moving to
  // world X 12 must therefore store 12 - 10 = 2 as the local X.
  Child->Position()->SetPoint(1, 0, 0);
  TXEditorBrush Brush(nullptr);
  Brush.AddObject(Child);
  TXEditorBrushHit Hit;
  Hit.HitCentre = {11, 0, 0};
  Brush.BeginDrag(Hit);
  Brush.MoveTo(Hit, {12, 1, 0});
  // The world position it computes, kept through the parent.
  EXPECT_FLOAT_EQ(Child->GetWorldPosition().X, 12);
  EXPECT_FLOAT_EQ(Child->Position()->X(), 2);
  // A new drag takes the moved place as its start state; the rotation is computed from that.
  Brush.BeginDrag(Hit);
  Brush.RotateBy(Hit, {0, 1, 0}, Single(M_PI / 2));
  const TVector3f Once = Child->Direction()->GetAsAffineVector();
  Brush.RotateBy(Hit, {0, 1, 0}, Single(M_PI / 2));   // from the start state: still a quarter turn
  EXPECT_NEAR(std::abs(Once.X), 1, 1e-5);
  // Two accumulated quarter turns would make a half turn and bring X back to 0. Equality with the
  // first result shows that each call begins at the start state.
  EXPECT_NEAR(Child->Direction()->X(), Once.X, 1e-6);
  EXPECT_NEAR(Child->Direction()->Z(), 0, 1e-5);
  EXPECT_NEAR(Child->Up()->Y(), 1, 1e-5);
  // The hit's centre is still at X 11. Circling it by a quarter turn would bring the child to X
  // 11, so X 12 shows that a single object turns in place.
  EXPECT_FLOAT_EQ(Child->GetWorldPosition().X, 12);
}

namespace {

// Fixture with a 32 x 32 map in edit mode and a 200 x 200 view whose camera looks down at the
// origin from (0, 6, 6). Objects put under Root can be picked through Source. Members are
// destroyed in reverse order, so Source and Root go before the project.
class TEditManagerTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    Project->NewMap(32, 32, 0);
    Viewer = Project->Viewer();
    Viewer->SetWidth(200);
    Viewer->SetHeight(200);
    // Skipping here leaves Manager null, which is why TearDown tests it before use.
    if (!Viewer->Buffer())
      GTEST_SKIP() << "no memory viewer here";
    Project->SetMode(pmEdit);
    TXCamera* Camera = Project->Camera();
    Camera->Position()->SetPoint(0, 6, 6);
    Camera->Direction()->SetVector(0, -1, -1);
    Camera->Up()->SetVector(0, 1, 0);
    // Rendered after the camera is placed, so that PixelOf projects with this view.
    Viewer->Render();
    Manager = Project->EditManager();
    Manager->SetPickSource(&Source);
  }
  void TearDown() override
  {
    if (Manager) {
      Manager->PickedObjects()->Clear();
      Manager->GetEditorBrush()->Clear();
      // Source is destroyed before the project that owns the manager, so the manager must let go
      // of it here.
      Manager->SetPickSource(nullptr);
    }
  }
  TPoint PixelOf(const TVector3f& AP) const
  {
    // The projected Y counts up from the bottom edge, while mouse coordinates count down from the
    // top. In a view 200 high, a projected Y of 150 becomes pixel row 50.
    const TVector3f P = Viewer->Buffer()->ProjectPoint(AP);
    return {Integer(std::lround(P.X)), Integer(std::lround(Viewer->Height() - P.Y))};
  }
  void Frame() { Manager->Advance(0.02, 0); }

  std::unique_ptr<TXProject> Project;
  TXViewer* Viewer = nullptr;
  TXEditManager* Manager = nullptr;
  TQVRDummyCube Root{nullptr};
  TXScenePickSource Source{&Root};
};

} // namespace

TEST_F(TEditManagerTest, WithTheGroundRectTheFrameIsTheBoxTheSpacePartitionKeepsForTheGameObject)
{
  TXSpacePartition Partition(nullptr);
  auto* Game = new TXGameObject(nullptr);
  Partition.AppendChild(Game);
  Game->Position()->SetPoint(5, 0, 0);
  ASSERT_NE(Game->SpaceChild(), nullptr);
  // The box is relative to the object: X from -1 to 1 around position 5 gives the 4 to 6 expected
  // below. Setting it does not put it to use; that takes the switch turned on further down.
  Game->SpaceChild()->SetCollisionCustomBox({-1, 0, -2}, {1, 3, 2});
  TXEditorBrush* Brush = Manager->GetEditorBrush();
  Brush->UseGroundRect = true;
  Brush->AddObject(Game);
  const auto Frame = [&] {
    const std::vector<TXManipulator> M = Brush->Manipulators();
    EXPECT_EQ(M.size(), 1u);
    return M.empty() ? TXManipulator() : M[0];
  };
  // Without a box of its own in the partition, the object's corners.
  EXPECT_NE(ManipulatorExtent(Frame(), 1), (std::pair<Single, Single>{0, 3}));
  Game->SpaceChild()->SetCollisionUseCustAABBinSP(true);
  EXPECT_EQ(ManipulatorExtent(Frame(), 0), (std::pair<Single, Single>{4, 6}));
  EXPECT_EQ(ManipulatorExtent(Frame(), 1), (std::pair<Single, Single>{0, 3}));
  EXPECT_EQ(ManipulatorExtent(Frame(), 2), (std::pair<Single, Single>{-2, 2}));
  // The partition still has its custom box, but without the ground rect the frame goes back to the
  // object's corners.
  Brush->UseGroundRect = false;
  EXPECT_NE(ManipulatorExtent(Frame(), 1), (std::pair<Single, Single>{0, 3}));
  Brush->Clear();
}

TEST_F(TEditManagerTest, DraggingTheXArrowMovesThePickedObjectsAlongXOnly)
{
  auto* A = Root.AddNewChild<TQVRDummyCube>();
  auto* B = Root.AddNewChild<TQVRDummyCube>();
  A->Position()->SetPoint(-0.5f, 0, 0);
  B->Position()->SetPoint(0.5f, 0, 0.25f);
  Manager->PickedObjects()->Pick(A);
  Manager->PickedObjects()->Pick(B);
  // Carries the picked list over to the brush, whose manipulator the press below has to hit.
  Manager->UpdateBrushSelection();
  ASSERT_EQ(Manager->GetEditorBrush()->GetCount(), 2);

  // The manipulator's centre is (0, 0, 0.125); press on its X arrow's tip.
  const TPoint Tip = PixelOf({0.38f, 0, 0.125f});
  Project->MouseMove(nullptr, TShiftState(), Tip.X, Tip.Y);
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), Tip.X, Tip.Y);
  // The drag runs through 1 when pressed, 2 once a frame has taken it up, 3 when released, and 0
  // after the frame that finishes it.
  ASSERT_EQ(Manager->DragState(), 1);
  EXPECT_EQ(Manager->DragHit().HitKind, 1);
  EXPECT_EQ(Manager->DragHit().HitAxes, 1);
  Frame();
  EXPECT_EQ(Manager->DragState(), 2);

  // Drag to a ground point off the axis, nearer and to the right.
  const TPoint To = PixelOf({3, 0, 1.5f});
  Project->MouseMove(nullptr, TShiftState({ssLeft}), To.X, To.Y);
  Frame();
  // Taking only the X of the mouse's ground point would move A by 3 - 0.38 = 2.62, to about 2.12.
  // The lower bound leaves room for how an off-axis ray is matched to the arrow.
  EXPECT_GT(A->Position()->X(), 1.5f);
  // Both objects move by the same amount, so their X distance stays 0.5 - (-0.5) = 1.
  EXPECT_NEAR(B->Position()->X() - A->Position()->X(), 1, 1e-4);
  EXPECT_NEAR(A->Position()->Y(), 0, 1e-4);
  EXPECT_NEAR(A->Position()->Z(), 0, 1e-4);
  EXPECT_NEAR(B->Position()->Z(), 0.25f, 1e-4);

  Project->MouseUp(nullptr, mbLeft, TShiftState(), To.X, To.Y);
  EXPECT_EQ(Manager->DragState(), 3);
  Frame();
  EXPECT_EQ(Manager->DragState(), 0);
  EXPECT_FALSE(Manager->InputState.Has(1));
}

TEST_F(TEditManagerTest, ARectangleDragPicksTheObjectsInsideAndReportsWhenItEnds)
{
  auto* A = Root.AddNewChild<TQVRDummyCube>();
  auto* B = Root.AddNewChild<TQVRDummyCube>();
  A->Position()->SetPoint(1, 0, 1);
  B->Position()->SetPoint(-3, 0, -3);
  std::vector<Integer> Events;
  Manager->SelectionEvent = [&](TXEditManager*, Integer K) { Events.push_back(K); };
  const TPoint From = PixelOf({0, 0, 0}), To = PixelOf({2, 0, 2});
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), From.X, From.Y);
  // The press meets no handle because the brush is empty, so it begins a selection instead of a
  // drag.
  EXPECT_EQ(Manager->SelectionState(), 1);
  Frame();
  Project->MouseMove(nullptr, TShiftState({ssLeft}), To.X, To.Y);
  Frame();
  EXPECT_TRUE(Manager->PickedObjects()->IsPicked(A));
  EXPECT_FALSE(Manager->PickedObjects()->IsPicked(B));
  Project->MouseUp(nullptr, mbLeft, TShiftState(), To.X, To.Y);
  Frame();
  Frame();
  EXPECT_EQ(Manager->SelectionState(), 0);
  EXPECT_FALSE(Manager->InputState.Has(2));
  EXPECT_EQ(Events.back(), 3);
  // The brush follows the selection without an explicit update: it now holds A alone.
  EXPECT_EQ(Manager->GetEditorBrush()->GetCount(), 1);
  // The dragged rectangle is the pattern mask's preview too, in the mask's map axes.
  const TXPatternMask* Mask = Project->RenderTree()->PatternMask();
  ASSERT_NE(Mask, nullptr);
  const TVector3f Start = Project->ScreenToTerrainPoint(From.X, From.Y), End = Project->ScreenToTerrainPoint(To.X, To.Y);
  EXPECT_EQ(Mask->Corner1.X, Start.X);
  EXPECT_EQ(Mask->Corner1.Z, Start.Z);
  EXPECT_EQ(Mask->Corner2.X, End.X);
  EXPECT_EQ(Mask->Corner2.Z, End.Z);

  // With the wall tool a click still ends the selection (kind 3), then the wall step takes its point.
  Events.clear();
  Manager->Tool = mbtConstructor;
  const TPoint Click = PixelOf({-2, 0, 1});
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), Click.X, Click.Y);
  Frame();
  Project->MouseUp(nullptr, mbLeft, TShiftState(), Click.X, Click.Y);
  Frame();
  Frame();
  EXPECT_EQ(Events.back(), 3);
  EXPECT_NEAR(Project->WallConstructor()->LastClickPoint.X, -2, 0.1);
  EXPECT_NEAR(Project->WallConstructor()->LastClickPoint.Z, 1, 0.1);
}

TEST_F(TEditManagerTest, ACtrlDragMovesThePickedObjectOrAimsItAfterARotateCommand)
{
  auto* O = Root.AddNewChild<TXGameObject>();
  O->Position()->SetPoint(0, 0, 0);
  Manager->PickedObjects()->Pick(O);
  const TPoint P = PixelOf({2, 0, 0});
  // The move event with left and Ctrl held is enough to make the request; no press comes before
  // it.
  Project->MouseMove(nullptr, TShiftState({ssLeft, ssCtrl}), P.X, P.Y);
  EXPECT_TRUE(Manager->InputState.Has(8));
  Frame();
  EXPECT_NEAR(O->Position()->X(), 1, 0.1);     // half the way to the mouse each frame
  // The aim request of the rotate commands is made, then cleared.
  Manager->AimOnDrag = true;
  const TPoint Q = PixelOf({1, 0, 3});
  Project->MouseMove(nullptr, TShiftState({ssLeft, ssCtrl}), Q.X, Q.Y);
  // The same gesture now sets flag 9 in place of 8. AimOnDrag serves one move event only and is
  // already cleared before the frame.
  EXPECT_TRUE(Manager->InputState.Has(9));
  EXPECT_FALSE(Manager->AimOnDrag);
  Frame();
  // The object stands near X 1 after the first step, so the point (1, 0, 3) lies straight along +Z
  // from it.
  EXPECT_NEAR(O->Direction()->Z(), 1, 0.1);
  Manager->PickedObjects()->Clear();
}

TEST_F(TEditManagerTest, TheCollisionTagBrushCoversItsCellsRoundOrSquare)
{
  TXWorld* World = Project->Map()->World();
  struct TCase { bool Round; Integer Cells; };
  for (const TCase C : {TCase{true, 9}, TCase{false, 25}}) {
    // Tags left by the round case would otherwise be counted in the square one.
    World->ClearTags();
    Manager->Tool = mbtCollision;
    Manager->CollisionMode = 1;
    Manager->CollisionTag = 7;
    // In whole cell steps, (1, 1) is 1.41 away and inside the radius while (2, 0) is outside,
    // which matches 3 x 3 = 9 for the round brush. The square one reaches two cells each way: 5 x
    // 5 = 25.
    Manager->CollisionRadius = 1.5f;
    Manager->CollisionRound = C.Round;
    Manager->RequestCollisionTags(0.2f, 0.2f);
    Frame();
    Integer Tagged = 0;
    for (Integer R = 0; R < World->Cells().RowCount(); ++R)
      for (Integer K = 0; K < World->Cells().ColumnCount(); ++K)
        Tagged += World->GetCellTag(R, K) == 7;
    EXPECT_EQ(Tagged, C.Cells) << C.Round;
  }
}

TEST_F(TEditManagerTest, TheWheelScalesTheDistanceOrWithShiftMovesTheTargetHeight)
{
  bool Handled = false;
  Project->MouseWheel(nullptr, TShiftState(), -240, TPoint{}, Handled);
  EXPECT_TRUE(Manager->InputState.Has(5));
  Project->MouseWheel(nullptr, TShiftState({ssShift}), -120, TPoint{}, Handled);
  EXPECT_TRUE(Manager->InputState.Has(4));
  // The flag set does not store 16: including it has no effect.
  Manager->InputState.Include(16);
  EXPECT_FALSE(Manager->InputState.Has(16));
}

TEST_F(TEditManagerTest, AnAreaPickHandsItsCallbackTheDraggedRectangleInWorldCorners)
{
  std::optional<TXAreaPickRect> Picked;
  // The rectangle is read from the manager inside the callback. Picked stays empty until then, so
  // the assertion below also proves that the callback ran.
  Manager->StartAreaPick([&](TXEditManager* AManager) { Picked = TXAreaPickRect::FromEditManager(AManager); });
  const TPoint From = PixelOf({0, 0, 0}), To = PixelOf({2, 0, 2});
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), From.X, From.Y);
  Frame();
  Project->MouseMove(nullptr, TShiftState({ssLeft}), To.X, To.Y);
  Frame();
  Project->MouseUp(nullptr, mbLeft, TShiftState(), To.X, To.Y);
  Frame();
  Frame();
  ASSERT_TRUE(Picked);
  EXPECT_FALSE(Manager->AreaPickRunning());
  // A pixel spans about a tenth of a unit here; a wrong sign of z would be off by 2.
  const TXAreaPickWorldRect W = XAreaPickWorldRect(*Picked);
  EXPECT_NEAR(W.X1, 0, 0.15);
  EXPECT_NEAR(W.Z1, 0, 0.15);
  EXPECT_NEAR(W.X2, 2, 0.15);
  EXPECT_NEAR(W.Z2, 2, 0.15);
  const TXAreaPickSphere S = XAreaPickSphere(*Picked);
  EXPECT_NEAR(S.Centre.X, 1, 0.15);
  EXPECT_NEAR(S.Centre.Z, 1, 0.15);
  // The sphere encloses the 2 x 2 rectangle: its radius is half the diagonal, sqrt(1 + 1).
  EXPECT_NEAR(S.Radius, std::sqrt(2.0f), 0.15);
}

TEST_F(TEditManagerTest, TheDecalToolLaysTheNamedDecalAtTheMouse)
{
  TXDecalItem* Item = Project->Resource()->DecalCollection()->AddItem();
  Item->Name = "mud";
  TXDecalManager* Decals = Project->Map()->DecalManager();
  // The count before the stroke is also the index at which the new decal will be found.
  const Integer Before = Decals->GetCount();
  Manager->Tool = mbtDecal;
  Manager->DecalBrush.DecalName = "mud";
  const TPoint P = PixelOf({2, 0, -1});
  Project->MouseMove(nullptr, TShiftState({ssLeft}), P.X, P.Y);
  EXPECT_TRUE(Manager->InputState.Has(12));
  Frame();
  ASSERT_EQ(Decals->GetCount(), Before + 1);
  TXDecal* Decal = Decals->GetDecal(Before);
  EXPECT_NEAR(Decal->Position()->X(), 2, 0.1);
  EXPECT_NEAR(Decal->Position()->Z(), -1, 0.1);
  EXPECT_FALSE(Manager->InputState.Has(12));
}

TEST_F(TEditManagerTest, ThePatternToolStampsForOnePatternPlayerAndMarksThePreview)
{
  TXPattern* Pattern = Project->Resource()->PatternCollection()->AddPattern();
  Pattern->Name = "Rock";
  Pattern->Width = 6;
  Pattern->Height = 4;
  Manager->Tool = mbtPattern;
  // Differs in case from the pattern's name, so the lookup has to ignore case.
  Manager->PatternName = "rock";
  const TPoint P = PixelOf({3, 0, 2});
  // Stamping twice shows that the second stamp reuses the "Pattern" player instead of adding
  // another.
  for (int I = 0; I < 2; ++I) {
    Project->MouseMove(nullptr, TShiftState({ssLeft}), P.X, P.Y);
    Frame();
  }
  Integer PatternPlayers = 0;
  for (Integer I = 0; I < Project->Players()->GetPlayerCount(); ++I)
    PatternPlayers += Project->Players()->GetPlayer(I)->PlayerName() == "Pattern";
  EXPECT_EQ(PatternPlayers, 1);
  EXPECT_EQ(Project->Players()->FindPlayerByName("Pattern")->ControlMode(), cmNone);
  const TXPatternMask* Mask = Project->RenderTree()->PatternMask();
  EXPECT_NEAR(Mask->Corner1.X, 0, 1e-5);        // round(3 - 6 / 2)
  EXPECT_NEAR(Mask->Corner1.Z, -0, 1e-5);       // -round(2 - 4 / 2)
  // The far corner lies the size less 2 from the near one: 0 + 6 - 2 = 4, and 0 + 4 - 2 = 2 with Z
  // negated.
  EXPECT_NEAR(Mask->Corner2.X, 4, 1e-5);
  EXPECT_NEAR(Mask->Corner2.Z, -2, 1e-5);
}

TEST_F(TEditManagerTest, ThePatternMaskBrushDrawsClearsAndFills)
{
  TXPatternMask* Mask = Project->RenderTree()->PatternMask();
  ASSERT_GT(Mask->Rows(), 4);
  const auto Marked = [&] {
    Integer N = 0;
    for (Byte B : Mask->Cells())
      N += B != 0;
    return N;
  };
  struct TCase { Byte Mode; bool Round; Integer Cells; };
  // The order matters: the clear case does not empty the mask first, so it starts from the 25
  // cells of the square draw and must bring them to 0.
  for (const TCase C : {TCase{mbpDraw, true, 9}, TCase{mbpDraw, false, 25}, TCase{mbpClear, false, 0}}) {
    if (C.Mode == mbpDraw)
      Mask->Clear();
    Manager->PatternMaskMode = C.Mode;
    Manager->PatternMaskRadius = 1.5f;
    Manager->PatternMaskRound = C.Round;
    Manager->RequestPatternMask(0.2f, 0.2f);
    Frame();
    EXPECT_EQ(Marked(), C.Cells) << int(C.Mode) << C.Round;
  }
  // Fill marks the free cells reachable inside the preview rectangle.
  Mask->Clear();
  Mask->Corner1 = {-2, 0, 2};
  Mask->Corner2 = {2, 0, -2};
  Manager->PatternMaskMode = mbpFill;
  // The request point lies inside the rectangle set above, and the fill spreads from there. More
  // than one marked cell shows that it went beyond its starting cell.
  Manager->RequestPatternMask(0.2f, 0.2f);
  Frame();
  EXPECT_GT(Marked(), 1);
}

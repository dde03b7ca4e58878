// The stretch brush: showing and fading, what it copies of the rows, its settings file, and a frame
// of a drag drawn headless from above.
#include <algorithm>
#include <cmath>

#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/stretch_brush.h"
#include "game/players/stretch_logic.h"
#include "game/project/scene/brushes.h"
#include "game/materials/material_interface.h"
#include "stretch_world.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "test_support.h"

namespace {

// Gives the brush a library with the plain red material Foot, the colour that the frame tests look
// for.
class TStretchBrushTest : public TStretchWorld
{
protected:
  void SetUp() override
  {
    TStretchWorld::SetUp();
    TQVRLibMaterial* Foot = FMaterials.AddMaterial("Foot");
    Foot->Material()->FrontProperties()->Diffuse()->SetRGBA(1, 0, 0, 1);
    FBrush.MatDefName = "Foot";
    FBrush.SetMaterialLibrary(&FMaterials);
  }

  // Declared before the brush and so destroyed after it, since the brush is handed a pointer to
  // this library.
  TXMaterialLibraryInterface FMaterials;
  TXStretchBrush FBrush{nullptr};
};

TEST_F(TStretchBrushTest, HidingFadesOverFadeTimeOrAtOnceWithoutOne)
{
  FBrush.SetFadeTime(0);
  FBrush.ShowBrush();
  FBrush.HideBrush();
  EXPECT_FALSE(FBrush.Visible());

  FBrush.SetFadeTime(1.0f);
  FBrush.ShowBrush();
  FBrush.HideBrush();
  EXPECT_TRUE(FBrush.Fading());
  // The braces hold the step, then the running time. With a fade time of 1, a step of 0.25 leaves
  // 1 - 0.25 = 0.75; the next one brings the sum to 0.75 and the factor to 0.25.
  FBrush.Advance({0.25, 0.25});
  EXPECT_TRUE(FBrush.Visible());
  EXPECT_NEAR(FBrush.FadeFactor(), 0.75f, 1e-5);
  FBrush.Advance({0.5, 0.75});
  EXPECT_NEAR(FBrush.FadeFactor(), 0.25f, 1e-5);
  // The sum of 1.05 passes the fade time, which ends the fade and hides the brush.
  FBrush.Advance({0.3, 1.05});
  EXPECT_FALSE(FBrush.Visible());
  EXPECT_FALSE(FBrush.Fading());
  // A fade stopped by a fade time of 0 hides at once; a negative time is 0.
  FBrush.ShowBrush();
  FBrush.HideBrush();
  FBrush.SetFadeTime(-3);
  EXPECT_EQ(FBrush.FadeTime(), 0);
  EXPECT_FALSE(FBrush.Visible());
}

TEST_F(TStretchBrushTest, AnIncompleteCollectionEmptiesTheBrushAndACompleteOneIsCopied)
{
  TXGroup* G = Group(4, 2, {0, 0, -4});
  ASSERT_TRUE(ProcessStretchLogicLines(FPlayers.Logics()->Lines(), FRows, -2, 0, 2, 0));
  FBrush.SetStretchGroups(FRows);
  ASSERT_EQ(FBrush.Rows.size(), 1u);
  EXPECT_TRUE(FBrush.Completed);
  EXPECT_FLOAT_EQ(FBrush.Rows[0].TrgPos.X, G->StretchBrushTrgPos.X);
  // The collection still holds its row; the cleared flag alone makes the brush drop its copy.
  FRows->Completed = false;
  FBrush.SetStretchGroups(FRows);
  EXPECT_TRUE(FBrush.Rows.empty());
  EXPECT_FALSE(FBrush.Completed);
  FBrush.SetStretchGroups(nullptr);
  EXPECT_FALSE(FBrush.Completed);
}

TEST_F(TStretchBrushTest, SettingsRoundTripAndAMissingFadeTimeMeansNoFade)
{
  TTempFolder Folder;
  const String File = Folder.Str() + "/stretch.cfg";
  EXPECT_FALSE(FBrush.LoadFromFile(File));
  EXPECT_FLOAT_EQ(FBrush.FadeTime(), 1.0f);    // the constructor's
  FBrush.ArrowLength = 2.5f;
  FBrush.MinTargetAngle = 12;
  FBrush.StretchArrMoveName = "Move";
  FBrush.SetDrawArrow(false);
  FBrush.SetFadeTime(0.5f);
  ASSERT_TRUE(FBrush.SaveToFile(File));
  // A second brush starts from the constructor's values, so the settings changed above can reach
  // it through the file alone.
  TXStretchBrush Read(nullptr);
  ASSERT_TRUE(Read.LoadFromFile(File));
  EXPECT_FLOAT_EQ(Read.ArrowLength, 2.5f);
  EXPECT_FLOAT_EQ(Read.MinTargetAngle, 12);
  EXPECT_EQ(Read.StretchArrMoveName, "Move");
  EXPECT_FALSE(Read.GetDrawArrow());
  EXPECT_FLOAT_EQ(Read.FadeTime(), 0.5f);
  // Keys that are missing keep what was there, except the fade time.
  TQVRParserEx Document;
  Document.AddSection()->SetFloatValue("ArrowOffset", 0.2f);
  Read.LoadFromStruct(Document.Section(0));
  EXPECT_FLOAT_EQ(Read.ArrowOffset, 0.2f);
  EXPECT_FLOAT_EQ(Read.ArrowLength, 2.5f);
  EXPECT_EQ(Read.FadeTime(), 0);
}

// A frame from above: the camera over the origin looking down, ground x to the right.
class TStretchBrushFrameTest : public TStretchBrushTest
{
protected:
  void SetUp() override
  {
    TStretchBrushTest::SetUp();
    FViewer.SetWidth(128);
    FViewer.SetHeight(128);
    FViewer.Buffer()->SetBackgroundColor(0x000000);
    FViewer.Buffer()->SetLighting(false);
    FScene.ObjectRoot()->AppendChild(&FBrush);
    auto* Target = FScene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    auto* Camera = FScene.CameraRoot()->AddNewChild<TQVRCamera>();
    // The small z keeps the view direction from being exactly vertical, where an up vector along y
    // would leave the picture's orientation undefined.
    Camera->Position()->SetPoint(0, 30, 0.01f);
    Camera->SetFocalLength(50);
    Camera->SetDepthOfView(100);
    Camera->SetTargetObject(Target);
    FViewer.SetCamera(Camera);
  }
  void TearDown() override
  {
    // The scene is a member of this derived fixture and is destroyed before the base fixture's
    // brush, so the brush leaves the tree while both still exist.
    FBrush.Reparent(nullptr);
    TStretchBrushTest::TearDown();
  }
  // Renders a new frame, so it sees the brush's present state, and counts the pixels whose first
  // byte is above 150 and whose next two are below 60. A capture that yields no bitmap counts as
  // 0.
  Integer Red()
  {
    FViewer.Render();
    const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
    Integer N = 0;
    for (Integer Y = 0; Frame && Y < Frame->Height(); ++Y)
      for (Integer X = 0; X < Frame->Width(); ++X) {
        const Byte* P = Frame->ScanLine(Y) + X * 4;
        N += P[0] > 150 && P[1] < 60 && P[2] < 60;
      }
    return N;
  }
  TQVRScene FScene{nullptr};
  TQVRMemoryViewer FViewer{nullptr};
};

TEST_F(TStretchBrushFrameTest, ADrawnDragShowsItsFootprintsUntilTheFadeEnds)
{
  Group(8, 4, {-3, 0, -6});
  Group(8, 4, {3, 0, -6});
  ASSERT_TRUE(ProcessStretchLogicLines(FPlayers.Logics()->Lines(), FRows, -6, 0, 6, 0));
  // Without border and arrow, the red counted comes from the footprints.
  FBrush.SetDrawBorder(false);
  FBrush.SetDrawArrow(false);
  FBrush.SetStretchGroups(FRows);
  FBrush.ShowBrush();
  const Integer Shown = Red();
  EXPECT_GT(Shown, 200);                        // two footprints of red
  FBrush.SetStretchGroups(nullptr);             // nothing complete: nothing drawn
  EXPECT_EQ(Red(), 0);
  FBrush.SetStretchGroups(FRows);
  FBrush.SetFadeTime(1);
  FBrush.HideBrush();
  // The fade factor is now 0.1. Over the black background a tenth of full red is about 26 of 255,
  // far below the 150 that Red() asks for.
  FBrush.Advance({0.9, 0.9});
  EXPECT_LT(Red(), Shown / 4);                  // at a tenth of its alpha the red is gone
  FBrush.Advance({0.2, 1.1});
  EXPECT_EQ(Red(), 0);
}

// A wall cell of a wall whose cells are 3 long along its line and 1 wide across it.
class TShapedWallCell : public TXWallCellLink
{
public:
  TXGameObject* GetObject() const override { return nullptr; }
  void SetObject(TXGameObject*) override {}
  TVector3f GetCellPosition() const override { return {0, 0, 0}; }
  // The normal is the line turned by a right angle in the ground plane: (1, 0, 0) gives (0, 0, 1),
  // and (0, 0, 1) gives (-1, 0, 0).
  bool GetCellShape(TVector3f& ALine, TVector3f& ANormal, Single& ALength, Single& AWidth) const override
  {
    ALine = Line;
    ANormal = {-Line.Z, 0, Line.X};
    ALength = 3;
    AWidth = 1;
    return true;
  }
  TVector3f Line{1, 0, 0};
};

TEST_F(TStretchBrushFrameTest, AWallRowDrawsEveryMembersCellAsLongAndWideAsTheWallsCells)
{
  TShapedWallCell Cell;
  TXGroup* G = Group(1, 1, {0, 0, -6});
  ASSERT_TRUE(ProcessStretchLogicLines(FPlayers.Logics()->Lines(), FRows, -2, 0, 2, 0));
  G->GetGameObject(0)->GetOwnTrackPoint()->SetWallCell(&Cell);
  FBrush.SetDrawBorder(false);
  FBrush.SetDrawArrow(false);
  FBrush.SetStretchGroups(FRows);
  ASSERT_EQ(FBrush.Rows.size(), 1u);
  // Set on the brush's own copy of the row, so it must come after SetStretchGroups, which fills
  // Rows anew.
  FBrush.Rows[0].WallMode = true;
  FBrush.ShowBrush();
  // The red box's extent across and down the frame, for a wall along x and one along z.
  const auto Extent = [&](Integer& AWide, Integer& AHigh) {
    FViewer.Render();
    const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
    // The bounds start inverted, so the first red pixel sets all four. Without any red the extent
    // comes out as -1 - 1048576 + 1, a negative number, and the height check fails.
    Integer X0 = 1 << 20, X1 = -1, Y0 = 1 << 20, Y1 = -1;
    for (Integer Y = 0; Y < Frame->Height(); ++Y)
      for (Integer X = 0; X < Frame->Width(); ++X)
        if (const Byte* P = Frame->ScanLine(Y) + X * 4; P[0] > 150 && P[1] < 60 && P[2] < 60)
          X0 = std::min(X0, X), X1 = std::max(X1, X), Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
    AWide = X1 - X0 + 1, AHigh = Y1 - Y0 + 1;
  };
  Integer W = 0, H = 0;
  Extent(W, H);
  EXPECT_GT(H, 3) << "the cell's width of 1 shows";
  EXPECT_NEAR(Single(W) / Single(H), 3, 0.5f) << W << " x " << H;
  // The rows are not copied again: the next frame must ask the cell for its shape anew to show the
  // turned wall.
  Cell.Line = {0, 0, 1};
  Integer W2 = 0, H2 = 0;
  Extent(W2, H2);
  EXPECT_NEAR(Single(H2) / Single(W2), 3, 0.5f) << W2 << " x " << H2;
  // Cell is a local and is gone before the fixture's TearDown runs, so the track point must not
  // keep its address.
  G->GetGameObject(0)->GetOwnTrackPoint()->SetWallCell(nullptr);
}

TEST_F(TStretchBrushFrameTest, TargetModeDrawsOneArrowForGroupsMovingTheSameWay)
{
  TXGroup* A = Group(4, 2, {-2, 0, -6});
  TXGroup* B = Group(4, 2, {2, 0, -6});
  ASSERT_TRUE(ProcessStretchLogicLines(FPlayers.Logics()->Lines(), FRows, -4, 0, 4, 0));
  FBrush.SetStretchGroups(FRows);
  // The ways from the centres to the targets 5 degrees apart.
  FBrush.Rows[0].Center = {0, 0, -10};
  FBrush.Rows[0].TrgPos = {0, 0, 0};
  // Row 0 points along +z. Row 1 also starts 10 units from its target, but turned by 0.0873
  // radians: its centre is about (2.13, 0, -9.96).
  FBrush.Rows[1].Center = {3 - 10 * std::sin(0.0873f), 0, -10 * std::cos(0.0873f)};
  FBrush.Rows[1].TrgPos = {3, 0, 0};
  FBrush.TargetMode = true;
  FBrush.ShowBrush();
  FBrush.MinTargetAngle = 10;
  // Called for its rendering, the count is dropped. The 5 degrees lie below the limit of 10, so
  // the rows share an arrow; a limit of 0 separates them.
  Red();
  EXPECT_EQ(FBrush.ArrowsDrawn(), 1);
  FBrush.MinTargetAngle = 0;
  Red();
  EXPECT_EQ(FBrush.ArrowsDrawn(), 2);
  (void)A, (void)B;
}

}  // namespace

// dummy_cube_test.cpp - the grouping cube: its outline, its amalgam list, its barycentre and its
// assignment.
#include "qvrbase/scene/dummy_cube.h"

#include <gtest/gtest.h>

#include "feedback.h"
#include "objects_fixture.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"

// Checks how a cube that groups scene objects draws and copies itself. The tests build a cube with
// or without children, then read the result back in one of three ways: the primitives OpenGL
// feedback reports, the pixels a viewer renders, or plain property values. The amalgam test is a
// sequence of frames in which each expectation depends on the frames rendered before it, so its
// steps can't be reordered.
TEST_F(TRenderRecordFixture, ADummyCubeShowsItsOutlineOnlyOnRequestButAlwaysItsChildren)
{
  TQVRDummyCube Cube(nullptr);
  AddLogging(&Cube, 4, {0, 0, 0});
  EXPECT_TRUE(CaptureFeedback([&] { Cube.DrawGeometry(FRci); }).empty());
  Cube.Render(FRci);
  // The child logs 4 although the cube draws nothing itself, so an invisible outline doesn't stop
  // the walk to the children.
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{4}));

  Cube.SetVisibleAtRunTime(true);
  Cube.SetCubeSize(-1.5f);
  const std::vector<TFeedbackPrimitive> Edges = CaptureFeedback([&] { Cube.DrawGeometry(FRci); });
  ASSERT_EQ(Edges.size(), 12u);
  // A negative size counts by its magnitude: -1.5 gives corners at 0.75 from the centre. The
  // tolerance of 0.02 stays below one pixel of the 64-pixel viewport, which is 1/32 wide.
  EXPECT_NEAR(std::fabs(Edges[0].Vertices[0].X), 0.75, 0.02);
  EXPECT_EQ(Cube.GetUnscaledDimensions().Y, 0.75f);
  EXPECT_FALSE(Cube.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

TEST(TQVRDummyCube, AnAmalgamShowsItsSubtreeFromTheSecondFrameUntilItsStructureChanges)
{
  TViewedScene V;
  V.Viewer.Buffer()->SetLighting(false);
  auto* Cube = V.Scene.ObjectRoot()->AddNewChild<TQVRDummyCube>();
  auto* Square = Cube->AddNewChild<TFlatSquare>();
  Cube->SetAmalgamate(true);
  EXPECT_TRUE(Cube->ObjectStyle().Contains(osDoesTemperWithColorsOrFaceWinding));
  const auto Shown = [&] {
    V.Viewer.Render();
    return ViewerPixel(V.Viewer, 32, 32)[0] == 255;
  };
  EXPECT_FALSE(Shown());                 // compiled, not drawn
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Square->Draws, 1);           // the list holds the square's geometry

  Square->Color = {0, 1, 0, 1};          // a change below the cube keeps the old list
  EXPECT_TRUE(Shown());
  Cube->SetCubeSize(2);
  // A new size drops the list, so this frame compiles again and shows nothing; the green set
  // earlier appears one frame later.
  EXPECT_FALSE(Shown());
  V.Viewer.Render();
  EXPECT_EQ(ViewerPixel(V.Viewer, 32, 32)[1], 255);
  EXPECT_EQ(ViewerPixel(V.Viewer, 32, 32)[0], 0);

  Cube->SetAmalgamate(false);            // drawn every frame again
  EXPECT_FALSE(Cube->ObjectStyle().Contains(osDoesTemperWithColorsOrFaceWinding));
  V.Viewer.Render();
  EXPECT_EQ(ViewerPixel(V.Viewer, 32, 32)[1], 255);
}

TEST(TQVRDummyCube, TheBarycentreIsTheAverageOfTheChildren)
{
  TQVRDummyCube Cube(nullptr);
  Cube.Position()->SetPoint(3, 4, 0);
  // Without children the cube's own position is the answer.
  EXPECT_EQ(Cube.GetBarycenterWorldPosition().Y, 4);
  Cube.AddNewChild<TQVRBaseSceneObject>()->Position()->SetPoint(-3, -4, 0);
  Cube.AddNewChild<TQVRBaseSceneObject>()->Position()->SetPoint(-1, -4, 0);
  const TVector4f B = Cube.GetBarycenterWorldPosition();
  // In world terms the children stand at (3-3, 4-4) = (0, 0) and (3-1, 4-4) = (2, 0), so the
  // average is (1, 0). The cube's own (3, 4) isn't a term in it.
  EXPECT_FLOAT_EQ(B.X, 1);
  EXPECT_FLOAT_EQ(B.Y, 0);
  EXPECT_FLOAT_EQ(B.W, 1);
}

TEST(TQVRDummyCube, AssigningCopiesTheOutlineButNotTheAmalgam)
{
  TQVRDummyCube A(nullptr), B(nullptr);
  A.SetCubeSize(3);
  A.SetVisibleAtRunTime(true);
  A.SetAmalgamate(true);
  TQVRColor Red(nullptr, {1, 0, 0, 1});
  A.SetEdgeColor(&Red);
  B.Assign(&A);
  EXPECT_EQ(B.CubeSize(), 3);
  EXPECT_TRUE(B.VisibleAtRunTime());
  EXPECT_FALSE(B.Amalgamate());
  EXPECT_EQ(B.EdgeColor()->Green(), 0);
  // The colour is copied by value into the target's own object, so the two cubes never share one.
  EXPECT_NE(B.EdgeColor(), A.EdgeColor());
}

TEST(TQVRDummyCube, StreamedDataCreatesItByClassName)
{
  TQVRScene Scene(nullptr);             // the scene unit registers the basic objects
  EXPECT_EQ(GetClass("TQVRDummyCube"), &TQVRDummyCube::StaticClass());
  // Class names are looked up without regard to case.
  EXPECT_EQ(GetClass("tqvrlines"), &TQVRLines::StaticClass());
}

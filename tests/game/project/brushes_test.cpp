/*
 * Checks the geometry and the settings of the selection brush and the arrow brush. The selection
 * brush samples a world rectangle into line nodes, with heights from a callback; the arrow brush
 * derives its angle and outline from its end points, with heights from a callback of its own or
 * from a fixed offset. Points are set first and the build or update call comes after them. The
 * last test draws the arrow in a real rendering context with a shader that asks for a second pass.
 */
#include <gtest/gtest.h>

#include "game/materials/material_interface.h"
#include "game/project/scene/brushes.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/streams.h"
#include "test_support.h"

TEST(TXSelectionBrush, TheWorldLineSamplesEveryEdgeAndClosesAtTheFirstCorner)
{
  struct TCase { Single X1, Z1, X2, Z2, Step; Integer Nodes; };
  const TCase Cases[] = {
    {0, 0, 0, 0, 1, 5},               // a zero drag: one node per degenerate edge, then the closing one
    {0, 0, 10, 5, 1, 31},             // 10 + 5 + 10 + 5 and the closing node
    {0, 0, 10, 5, 0, 5},              // no step: one node per edge
    {0, 0, 10, 5, 2.5f, 13},          // 4 + 2 + 4 + 2 + 1
  };
  TXSelectionBrush Brush(nullptr);
  Brush.OnGetHeight = [](Single AX, Single AZ) { return AX + AZ; };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Nodes);
    Brush.SetWorldRect(C.X1, C.Z1, C.X2, C.Z2);
    Brush.SetLineStep(C.Step);
    Brush.BuildNodes();
    ASSERT_EQ(Brush.Lines()->Nodes()->Count(), C.Nodes);
  }
  // Nodes are (x, z, height) in the brush's frame.
  const TQVRLinesNode* Second = Brush.Lines()->Nodes()->GetNode(1);
  // The last case is still in the brush: one step of 2.5 along x from (0, 0) gives x 2.5 and z 0,
  // so the height is 2.5 + 0.
  EXPECT_FLOAT_EQ(Second->X(), 2.5f);
  EXPECT_FLOAT_EQ(Second->Z(), 2.5f);
  EXPECT_FALSE(Brush.ScreenMode());
  Brush.SetScreenRect(1, 2, 3, 4);
  EXPECT_TRUE(Brush.ScreenMode());
  EXPECT_FLOAT_EQ(Brush.Corner(2).Y, 4);
}

TEST(TXSelectionBrush, SettingsRoundTripAndAZeroStepReadsAsTheSmallestOne)
{
  TTempFolder Folder;
  const String File = Folder.Str() + "/selection.brush";
  TXSelectionBrush Brush(nullptr);
  EXPECT_FALSE(Brush.LoadFromFile(File));
  Brush.SetLineStep(0.5f);
  Brush.Lines()->SetLineWidth(3);
  ASSERT_TRUE(Brush.SaveToFile(File));
  TXSelectionBrush Read(nullptr);
  ASSERT_TRUE(Read.LoadFromFile(File));
  EXPECT_FLOAT_EQ(Read.LineStep(), 0.5f);
  EXPECT_FLOAT_EQ(Read.Lines()->LineWidth(), 3);

  TQVRParserEx Document;
  Document.AddSection()->SetFloatValue("LineStep", 0);
  Read.LoadFromParser(Document.Section(0));
  // Reading raises a zero step to 0.01, whereas SetLineStep(0) in the sampling test means one node
  // per edge.
  EXPECT_FLOAT_EQ(Read.LineStep(), 0.01f);
}

TEST(TXArrowBrush, TheAngleRunsFromPlusZAroundAndANullArrowPointsAlongZ)
{
  struct TCase { Single SX, SZ, EX, EZ, Angle; };
  // The angles fit 180 + atan2(x, z) in degrees: +x gives 180 + 90 = 270, -x gives 180 - 90 = 90,
  // and -z gives 180 + 180 = 360.
  const TCase Cases[] = {
    {0, 0, 0, 0, 180},                // null arrow, no direction points: (0,0,0) to (0,0,1)
    {0, 0, 5, 0, 270},                // along +X
    {0, 0, -5, 0, 90},                // along -X
    {0, 0, 0, 5, 180},                // along +Z
    {0, 0, 0, -5, 360},               // along -Z: 360, not 0
  };
  TXArrowBrush Arrow(nullptr);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Angle);
    Arrow.StartPosition()->SetPoint(C.SX, 0, C.SZ);
    Arrow.EndPosition()->SetPoint(C.EX, 0, C.EZ);
    Arrow.UpdateEndPoints();
    EXPECT_NEAR(Arrow.Angle(), C.Angle, 1e-3);
  }
  // A null arrow with direction points takes their direction.
  Arrow.StartPosition()->SetPoint(1, 0, 1);
  Arrow.EndPosition()->SetPoint(1, 0, 1);
  // These points come after the loop because its null arrow case needs them unset. From (0, 0, 0)
  // to (3, 0, 0) is +x, hence 270 again.
  Arrow.DirectionStart()->SetPoint(0, 0, 0);
  Arrow.DirectionEnd()->SetPoint(3, 0, 0);
  Arrow.UpdateEndPoints();
  EXPECT_NEAR(Arrow.Angle(), 270, 1e-3);
}

TEST(TXArrowBrush, TheOutlineLiesOnTheGroundOrFlatWhenIntersected)
{
  TXArrowBrush Arrow(nullptr);
  int Calls = 0;
  Arrow.OnGetLineNode = [&](Single AX, Single AY, Single& AZ) { ++Calls; AZ = AX - AY; };
  Arrow.StartPosition()->SetPoint(0, 0, 0);
  Arrow.EndPosition()->SetPoint(0, 0, -4);
  TVector3f P[11];
  Arrow.OutlinePoints(P);
  EXPECT_EQ(Calls, 11);
  // The tip lies ArrowHeight beyond the end; its height is the event's answer at map (x, -z).
  EXPECT_NEAR(P[5].Z, -4.3f, 1e-5);
  // The event receives y = -z and answers x - y, which is x + z in world terms.
  EXPECT_NEAR(P[5].Y, P[5].X + P[5].Z, 1e-5);
  EXPECT_FLOAT_EQ(P[0].X, P[10].X);
  Arrow.Intersected = true;
  Arrow.ZOffset = 0.25f;
  Arrow.OutlinePoints(P);
  // Still 11: an intersected arrow takes its height from ZOffset and does not ask the event.
  EXPECT_EQ(Calls, 11);
  for (const TVector3f& V : P)
    EXPECT_FLOAT_EQ(V.Y, 0.25f);
}

TEST(TXArrowBrush, SettingsRoundTripAndAMaterialNameDifferingInCaseIsKept)
{
  TTempFolder Folder;
  const String File = Folder.Str() + "/arrow.brush";
  TXArrowBrush Arrow(nullptr);
  Arrow.ArrowWidth = 0.7f;
  Arrow.SetProcedural(false);
  Arrow.SetMaterialName("Arrow");
  ASSERT_TRUE(Arrow.SaveToFile(File));
  TXArrowBrush Read(nullptr);
  ASSERT_TRUE(Read.LoadFromFile(File));
  EXPECT_FLOAT_EQ(Read.ArrowWidth, 0.7f);
  EXPECT_FLOAT_EQ(Read.ArrowHeight, 0.3f);
  EXPECT_FALSE(Read.Procedural());
  EXPECT_EQ(Read.MaterialName(), "Arrow");
  // The name differs in case alone, so the setter treats it as the same and keeps the old
  // spelling.
  Read.SetMaterialName("ARROW");
  EXPECT_EQ(Read.MaterialName(), "Arrow");
}

namespace {

// Asks for one further pass after the first.
class TTwoPassShader : public TQVRShader
{
public:
  TTwoPassShader() : TQVRShader(nullptr) { SetShaderStyle(ssAfterMaterial); }
  int Applies = 0, Reverts = 0;

protected:
  void DoApply(TQVRRenderContextInfo&, TQVRLibMaterial*) override { ++Applies; }
  // True asks for another pass. The first call returns it and the second returns false, so one
  // apply is followed by two reverts.
  bool DoUnApply(TQVRRenderContextInfo&) override { return ++Reverts == 1; }
};

}  // namespace

TEST(TXArrowBrush, AMultiPassMaterialIsAppliedOnceAndTheRibbonDrawnForEveryPass)
{
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(16);
  Viewer.SetHeight(16);
  // The context has to exist and be entered before DrawGeometry issues its drawing calls.
  Viewer.EnsureContext();
  TQVRContext* Context = Viewer.Buffer()->RenderingContext();
  Context->Enter();
  TXMaterialLibraryInterface Library;
  TQVRLibMaterial* Ribbon = Library.MaterialLibrary()->Materials()->Add();
  Ribbon->SetName("Ribbon");
  TTwoPassShader Shader;
  Ribbon->SetShader(&Shader);
  TXArrowBrush Arrow(nullptr);
  Arrow.SetMaterialLibrary(&Library);
  Arrow.SetMaterialName("Ribbon");
  ASSERT_EQ(Arrow.Material(), Ribbon);
  Arrow.SetProcedural(false);
  Arrow.StartPosition()->SetPoint(0, 0, 0);
  Arrow.EndPosition()->SetPoint(0, 0, -4);
  int Vertices = 0;
  Arrow.OnGetLineNode = [&](Single, Single, Single& AZ) { ++Vertices; AZ = 0; };
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  Arrow.DrawGeometry(Rci);
  // Shader is declared after Library and so is destroyed before it; the material must let go of it
  // first.
  Ribbon->SetShader(nullptr);
  Context->Leave();
  EXPECT_EQ(Shader.Applies, 1);
  EXPECT_EQ(Shader.Reverts, 2);
  // The event is asked for 4 * 10 = 40 vertices in each of the two passes, 80 in all. A ribbon
  // drawn for the first pass alone would give 40.
  EXPECT_EQ(Vertices, 2 * 4 * 10);
}

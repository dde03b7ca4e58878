// points_lines_test.cpp - point clouds, line settings, noded lines and their curve modes, the wire
// cube and the dodecahedron, checked on what OpenGL really receives (feedback mode).
#include "qvrbase/scene/points_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "feedback.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "scene_fixture.h"

namespace {

// Calls DrawGeometry directly and not Render, so each capture shows the object's current settings
// and can't be a replay of a display list built earlier.
std::vector<TFeedbackPrimitive> DrawnBy(TQVRBaseSceneObject& AObject, TQVRRenderContextInfo& ARci)
{
  return CaptureFeedback([&] { AObject.DrawGeometry(ARci); });
}

// Four nodes at the corners of a square, without markers.
void SquareNodes(TQVRLines& ALines)
{
  // Markers would put their own lines into the feedback and upset the exact counts that callers
  // expect.
  ALines.SetNodesAspect(lnaInvisible);
  // The nodes go round the square in order, so the segment from the last node back to the first is
  // its fourth side and not a diagonal.
  ALines.AddNode(-0.5f, -0.5f, 0);
  ALines.AddNode(0.5f, -0.5f, 0);
  ALines.AddNode(0.5f, 0.5f, 0);
  ALines.AddNode(-0.5f, 0.5f, 0);
}

// The length is passed along because the stream is binary: a zero byte inside it would end a plain
// C string early and hide the property names that follow.
String StreamedBytes(TComponent& AComponent)
{
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &AComponent);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

}  // namespace

TEST_F(TRenderRecordFixture, PointsWithoutPositionsDrawOnePointAtTheOriginAndExtraPositionsNeedAColour)
{
  TQVRPoints Points(nullptr);
  std::vector<TFeedbackPrimitive> Drawn = DrawnBy(Points, FRci);
  ASSERT_EQ(Drawn.size(), 1u);
  EXPECT_EQ(Drawn[0].Kind, TFeedbackPrimitive::fkPoint);
  EXPECT_NEAR(Drawn[0].Vertices[0].X, 0, 0.02);
  EXPECT_NEAR(Drawn[0].Vertices[0].Y, 0, 0.02);

  // Three positions meet two colours here. With more than one colour each point takes its own, so
  // only the first two points are drawn and the third is dropped.
  Points.Positions().Add(-0.5f, 0, 0);
  Points.Positions().Add(0.5f, 0, 0);
  Points.Positions().Add(0, 0.5f, 0);
  Points.Colors().AddXYZW(1, 0, 0, 1);
  Points.Colors().AddXYZW(0, 1, 0, 1);
  Drawn = DrawnBy(Points, FRci);
  ASSERT_EQ(Drawn.size(), 2u);
  EXPECT_NEAR(Drawn[0].Vertices[0].X, -0.5, 0.02);
  // Colours of 0 and 1 are compared exactly, while positions get a tolerance because they pass
  // through the transformation to the viewport and back.
  EXPECT_EQ(Drawn[0].Vertices[0].Color, (std::array<GLfloat, 4>{1, 0, 0, 1}));
  EXPECT_EQ(Drawn[1].Vertices[0].Color, (std::array<GLfloat, 4>{0, 1, 0, 1}));

  Points.Colors().Clear();
  Points.Colors().AddXYZW(0, 0, 1, 1);   // one colour colours every point
  Drawn = DrawnBy(Points, FRci);
  ASSERT_EQ(Drawn.size(), 3u);
  EXPECT_EQ(Drawn[2].Vertices[0].Color, (std::array<GLfloat, 4>{0, 0, 1, 1}));
}

TEST_F(TRenderRecordFixture, MoreThan64PointsAreDrawnFromLockedArrays)
{
  // Without the extension there is no lock call to count, so the test stops here instead of
  // reporting a wrong number.
  ASSERT_TRUE(GL_EXT_compiled_vertex_array);
  TCountedCall<glLockArraysEXT> Locks;
  TQVRPoints Points(nullptr);
  // X runs from 0 to 0.63 and the later point sits at 0.9. All of them stay inside the view,
  // because clipped points would be missing from the feedback count.
  for (int I = 0; I < 64; ++I)
    Points.Positions().Add(Single(I) / 100, 0, 0);
  Points.DrawGeometry(FRci);
  // Exactly 64 points still draw unlocked; the 65th is the first that makes the arrays worth
  // locking. The counter adds up over both draws, so it goes from 0 to 1.
  EXPECT_EQ(Locks.Calls(), 0);
  Points.Positions().Add(0.9f, 0, 0);
  Points.DrawGeometry(FRci);
  EXPECT_EQ(Locks.Calls(), 1);
  // Each style sets up its own blending and smoothing, so each one is checked both for the full
  // count of 65 and for leaving those switches off afterwards.
  for (TQVRPointStyle Style : {psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive}) {
    Points.SetStyle(Style);
    EXPECT_EQ(CountFeedback(DrawnBy(Points, FRci), TFeedbackPrimitive::fkPoint), 65u) << int(Style);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));   // the attributes come back
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
  }
}

TEST_F(TRenderRecordFixture, StaticPointsLiveInTheDisplayListUntilTheirSizeChanges)
{
  TQVRPoints Points(nullptr);
  EXPECT_TRUE(Points.ObjectStyle().Contains(osDirectDraw));
  Points.SetStatic(true);
  EXPECT_FALSE(Points.ObjectStyle().Contains(osDirectDraw));
  // Render is used here, not DrawGeometry, because it is the call that builds and keeps the
  // display list.
  Points.Render(FRci);
  EXPECT_TRUE(Points.HasValidDisplayList());
  // A list replays what was recorded, so a new size has to invalidate it or the points would go on
  // showing at the old size.
  Points.SetSize(4);
  EXPECT_FALSE(Points.HasValidDisplayList());
  Points.Render(FRci);
  EXPECT_TRUE(Points.HasValidDisplayList());
  Points.SetStatic(false);
  EXPECT_TRUE(Points.ObjectStyle().Contains(osDirectDraw));
}

TEST(TQVRPointParameters, SizesTravelAsOneBinaryPropertyOnlyWhenNotDefault)
{
  RegisterClass(&TQVRPoints::StaticClass());
  TQVRPoints Points(nullptr);
  // With every parameter at its default the property isn't written at all, not even as an empty
  // block.
  EXPECT_EQ(StreamedBytes(Points).find("PointParams"), std::string::npos);
  // A negative minimum is clamped to 0, so this call leaves the smallest size at 0.
  Points.PointParameters()->SetMinSize(-3);
  EXPECT_EQ(Points.PointParameters()->MinSize(), 0);
  Points.PointParameters()->SetMaxSize(64);
  Points.PointParameters()->SetEnabled(true);
  const String Bytes = StreamedBytes(Points);
  EXPECT_NE(Bytes.find("PointParams"), std::string::npos);
  // The values sit inside one binary block, so the single sizes never show up in the stream under
  // names of their own.
  EXPECT_EQ(Bytes.find("MaxSize"), std::string::npos);

  TStringStream Stream(Bytes);
  TQVRPoints Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  EXPECT_EQ(Copy.PointParameters()->MaxSize(), 64);
  // The test never sets this value, so reading the block must leave it at its default of 1.
  EXPECT_EQ(Copy.PointParameters()->FadeTresholdSize(), 1);
  EXPECT_TRUE(Copy.PointParameters()->Enabled());
}

TEST_F(TRenderRecordFixture, LinesNeedTwoNodesAndCloseTheOutlineUnlessColouredPerNode)
{
  TQVRLines Lines(nullptr);
  Lines.SetNodesAspect(lnaCube);
  Lines.AddNode(0, 0, 0);
  EXPECT_TRUE(DrawnBy(Lines, FRci).empty());   // not even the marker

  TQVRLines Square(nullptr);
  SquareNodes(Square);
  // Three segments join the four nodes and a fourth closes the outline.
  EXPECT_EQ(CountFeedback(DrawnBy(Square, FRci), TFeedbackPrimitive::fkLine), 4u);

  TQVRColor Red(nullptr, {1, 0, 0, 1});
  Square.Nodes()->GetNode(1)->SetColor(&Red);
  // Colouring per node leaves the outline open, so the same four nodes now give three segments.
  // Only node 1 was recoloured, so the first segment runs from the default blue to red.
  Square.SetOptions({loUseNodeColorForLines});
  const std::vector<TFeedbackPrimitive> Open = DrawnBy(Square, FRci);
  ASSERT_EQ(CountFeedback(Open, TFeedbackPrimitive::fkLine), 3u);
  EXPECT_EQ(Open[0].Vertices[0].Color, (std::array<GLfloat, 4>{0, 0, 1, 1}));
  EXPECT_EQ(Open[0].Vertices[1].Color, (std::array<GLfloat, 4>{1, 0, 0, 1}));

  Square.SetOptions({});
  // With the option cleared the first node is repeated at the end, which makes five vertices.
  // Drawn as separate pairs they give two lines, and OpenGL drops the odd fifth vertex.
  Square.SetSplineMode(lsmSegments);      // pairs: 0-1, 2-3, and the first node again stays alone
  EXPECT_EQ(CountFeedback(DrawnBy(Square, FRci), TFeedbackPrimitive::fkLine), 2u);
}

TEST_F(TRenderRecordFixture, CurveModesSampleTheirDivisions)
{
  TQVRLines Lines(nullptr);
  Lines.SetNodesAspect(lnaInvisible);
  Lines.AddNode(-0.8f, 0, 0);
  Lines.AddNode(0, 0.6f, 0);
  Lines.AddNode(0.8f, 0, 0);
  Lines.SetSplineMode(lsmCubicSpline);
  {
    // The counter lives only in this block, so the second block starts with a fresh one on another
    // GL call.
    TCountedCall<glVertex3f> Vertices;
    const std::vector<TFeedbackPrimitive> Drawn = DrawnBy(Lines, FRci);
    // The division applies to each span between nodes: two spans of 10 steps need 2 * 10 + 1 = 21
    // vertices, which make 20 segments.
    EXPECT_EQ(Vertices.Calls(), 21);
    ASSERT_EQ(Drawn.size(), 20u);
    EXPECT_NEAR(Drawn.front().Vertices[0].X, -0.8, 0.02);
    EXPECT_NEAR(Drawn.back().Vertices[1].X, 0.8, 0.02);
    // Segment 10 starts at vertex 10, the end of the first span, which is the middle node itself.
    // A cubic spline passes through its nodes, so Y is 0.6 there.
    EXPECT_NEAR(Drawn[10].Vertices[0].Y, 0.6, 0.02);   // through the middle node
  }
  Lines.SetSplineMode(lsmBezierSpline);
  Lines.SetDivision(4);
  {
    TCountedCall<glEvalCoord1f> Evaluated;
    const std::vector<TFeedbackPrimitive> Drawn = DrawnBy(Lines, FRci);
    // For a Bezier curve the division covers the whole curve and not each span: 4 steps take 5
    // evaluations and give 4 segments.
    EXPECT_EQ(Evaluated.Calls(), 5);
    ASSERT_EQ(Drawn.size(), 4u);
    // Segment 2 starts at t = 2 / 4 = 0.5. With three control points the middle one weighs 2 * 0.5
    // * 0.5 = 0.5 there, so Y is 0.5 * 0.6 = 0.3.
    EXPECT_NEAR(Drawn[2].Vertices[0].Y, 0.3, 0.02);    // the curve stays below its control point
    EXPECT_FALSE(glIsEnabled(GL_MAP1_VERTEX_3));
  }
  Lines.SetDivision(1);                                 // the nodes as plain lines
  // Two segments between the three nodes and the closing one, as in the plain line mode.
  EXPECT_EQ(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), 3u);

  // A division below 1 would leave no step to sample, so zero and negative values both end up as
  // 1.
  for (Integer Bad : {0, -5}) {
    Lines.SetDivision(Bad);
    EXPECT_EQ(Lines.Division(), 1);
  }
  Lines.SetNodeSize(0);
  EXPECT_EQ(Lines.NodeSize(), 1);
}

TEST_F(TRenderRecordFixture, ANurbsCurveNeedsItsOrderAndKnotsButTheMarkersAlwaysDraw)
{
  TQVRLines Lines(nullptr);
  Lines.SetNodesAspect(lnaCube);
  Lines.SetNodeSize(0.2f);
  Lines.SetSplineMode(lsmNURBSCurve);
  Lines.AddNode(-0.8f, 0, 0);
  Lines.AddNode(0, 0.6f, 0);
  Lines.AddNode(0.8f, 0, 0);
  // Each of the three markers is a wire cube of 12 edges, so 36 lines is the count when no curve
  // is drawn.
  const size_t MarkerLines = 3 * 12;
  EXPECT_EQ(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), MarkerLines);

  // A curve of order 3 on three nodes needs 3 + 3 = 6 knots. Repeating 0 and 1 three times each
  // pins the curve to its first and last node.
  Lines.SetNURBSOrder(3);
  for (Single K : {0, 0, 0, 1, 1, 1})
    Lines.NURBSKnots().Add(K);
  Lines.MarkStructureChanged();
  EXPECT_GT(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), MarkerLines);
  Lines.SetNURBSTolerance(4);            // pixels per sampled segment
  // The tolerance is a length in pixels, so a small value gives more segments. At 4 the curve has
  // to add more than 8 lines to the 36 of the markers.
  EXPECT_GT(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), MarkerLines + 8);

  // More knots than the nodes carry would make the curve read control points that are not there.
  Lines.NURBSKnots().Add(2);
  // Eight knots at order 3 call for 8 - 3 = 5 control points, but there are only three nodes. The
  // curve is left out and the count falls back to the markers' 36.
  Lines.NURBSKnots().Add(2);
  EXPECT_EQ(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), MarkerLines);
}

TEST_F(TRenderRecordFixture, MarkersFollowTheNodesAspect)
{
  TQVRLines Lines(nullptr);
  Lines.AddNode(-0.5f, 0, 0);
  Lines.AddNode(0.5f, 0, 0);
  Lines.SetNodeSize(0.4f);
  const size_t Line = 2;                 // the strip and its closing segment
  // No aspect has been set yet, so this is the default one: three axes per node drawn as 6 lines,
  // which makes 2 + 2 * 6 = 14.
  EXPECT_EQ(CountFeedback(DrawnBy(Lines, FRci), TFeedbackPrimitive::fkLine), Line + 2 * 6);   // axes
  Lines.SetNodesAspect(lnaDodecahedron);
  const std::vector<TFeedbackPrimitive> Solid = DrawnBy(Lines, FRci);
  // Each of the two markers has 12 pentagons, and each pentagon arrives as three triangles: 72
  // polygons in all.
  EXPECT_EQ(CountFeedback(Solid, TFeedbackPrimitive::fkPolygon), 2u * 12 * 3);
  Lines.SetNodesAspect(lnaInvisible);
  EXPECT_EQ(DrawnBy(Lines, FRci).size(), Line);
  // The extent is measured from the centre, so nodes at -0.5 and 0.5 give 0.5 and not 1. The node
  // size of 0.4 adds nothing to it.
  EXPECT_EQ(Lines.GetUnscaledDimensions().X, 0.5f);
}

TEST_F(TRenderRecordFixture, TheDodecahedronHasTwelveFacesFacingOutward)
{
  // Seen from +Z down an orthographic view, turned so that no face stands edge-on.
  const auto Draw = [] {
    glMatrixMode(GL_PROJECTION);
    // With these limits glOrtho only negates Z, so whatever is nearer to the viewer comes out with
    // the smaller depth. The sign check at the end of the test rests on this.
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(17, 1, 0.3f, 0.2f);
    DrawDodecahedron();
  };
  const std::vector<TFeedbackPrimitive> All = CaptureFeedback(Draw);
  glEnable(GL_CULL_FACE);
  const std::vector<TFeedbackPrimitive> Front = CaptureFeedback(Draw);
  glDisable(GL_CULL_FACE);
  EXPECT_EQ(All.size(), 36u);            // 12 pentagons of three triangles
  // Opposite faces of the solid look in opposite directions, so of each pair one is culled. Six
  // pentagons of three triangles remain: 18.
  ASSERT_EQ(Front.size(), 18u);          // half of them face the viewer
  // Each face draws as three triangles; the centre of its five corners lies on the near side.
  for (size_t F = 0; F < Front.size(); F += 3) {
    std::vector<TFeedbackVertex> Corners;
    for (size_t T = F; T < F + 3; ++T)
      for (const TFeedbackVertex& V : Front[T].Vertices) {
        // Turning the solid doesn't change how far a corner is from its centre, so this bound on
        // the size holds for any rotation.
        EXPECT_LE(std::hypot(V.X, V.Y, V.Z), 0.52f);
        // The three triangles of a face bring nine vertices, and shared corners repeat. Merging
        // those closer than 0.01 must leave the five corners of the pentagon.
        const bool Known = std::any_of(Corners.begin(), Corners.end(), [&](const TFeedbackVertex& C) {
          return std::hypot(C.X - V.X, C.Y - V.Y, C.Z - V.Z) < 0.01f;
        });
        if (!Known)
          Corners.push_back(V);
      }
    ASSERT_EQ(Corners.size(), 5u);
    Single Z = 0;
    for (const TFeedbackVertex& C : Corners)
      Z += C.Z;
    // The sum has the same sign as the average, so no division is needed. With faces wound inward,
    // culling would keep the far half and the sum would be positive.
    EXPECT_LT(Z, 0);                     // near: the faces wind outward
  }
}

TEST(TQVRNodedLines, ANewNodeColourRecoloursOnlyTheNodesStillInTheOldOne)
{
  TQVRLines Lines(nullptr);
  Lines.AddNode(0, 0, 0);
  TQVRLinesNode* Green = Lines.AddNode(1, 0, 0);
  Lines.AddNode(2, 0, 0);
  TQVRColor G(nullptr, {0, 1, 0, 1});
  // This node leaves the common colour before the change, so it must keep its green while nodes 0
  // and 2 turn red.
  Green->SetColor(&G);
  TQVRColor Red(nullptr, {1, 0, 0, 1});
  Lines.SetNodeColor(&Red);
  EXPECT_TRUE(Vec4Equal(Lines.Nodes()->GetNode(0)->Color()->Color(), {1, 0, 0, 1}));
  EXPECT_TRUE(Vec4Equal(Lines.Nodes()->GetNode(1)->Color()->Color(), {0, 1, 0, 1}));
  EXPECT_TRUE(Vec4Equal(Lines.Nodes()->GetNode(2)->Color()->Color(), {1, 0, 0, 1}));
  // The new colour is also the one that nodes added later start with.
  EXPECT_TRUE(Vec4Equal(Lines.AddNode(3, 0, 0)->Color()->Color(), {1, 0, 0, 1}));
}

TEST(TQVRNodedLines, AStreamedLinesObjectReadsBackWithItsNodes)
{
  RegisterClass(&TQVRLines::StaticClass());
  TQVRLines Source(nullptr);
  Source.SetSplineMode(lsmCubicSpline);
  Source.SetDivision(6);
  Source.SetOptions({loUseNodeColorForLines});
  Source.SetNodesAspect(lnaDodecahedron);
  Source.SetLinePattern(0x0F0F);
  Source.AddNode(1, 2, 3);
  TQVRColor Green(nullptr, {0, 1, 0, 1});
  Source.AddNode(4, 5, 6)->SetColor(&Green);
  TStringStream Stream(StreamedBytes(Source));
  TQVRLines Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  EXPECT_EQ(Copy.SplineMode(), lsmCubicSpline);
  EXPECT_EQ(Copy.Division(), 6);
  EXPECT_TRUE(Copy.Options().Contains(loUseNodeColorForLines));
  EXPECT_EQ(Copy.NodesAspect(), lnaDodecahedron);
  EXPECT_EQ(Copy.LinePattern(), 0x0F0F);
  ASSERT_EQ(Copy.Nodes()->Count(), 2);
  EXPECT_EQ(Copy.Nodes()->GetNode(1)->Z(), 6);
  // This node was never coloured, so it has to read back in the default blue and not in its
  // neighbour's green.
  EXPECT_TRUE(Vec4Equal(Copy.Nodes()->GetNode(0)->Color()->Color(), {0, 0, 1, 1}));
  EXPECT_TRUE(Vec4Equal(Copy.Nodes()->GetNode(1)->Color()->Color(), {0, 1, 0, 1}));
}

TEST(TQVRLineBase, AMissingKeyGivesTheFilesDefault)
{
  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromText("section.begin\n  LineWidth = 2\nsection.end\n"));
  TQVRLineBase Line(nullptr);
  // Both values are moved away from their defaults first, so the checks below show that a missing
  // key resets a setting and doesn't leave the old one in place.
  Line.SetLinePattern(0x00FF);
  Line.SetAntiAliased(true);
  ASSERT_TRUE(Line.LoadFromParserStruct(Document.Section(0)));
  EXPECT_EQ(Line.LineWidth(), 2);
  EXPECT_EQ(Line.LinePattern(), 0xFFFF);
  EXPECT_FALSE(Line.AntiAliased());
  EXPECT_TRUE(Vec4Equal(Line.LineColor()->Color(), {0, 0, 0, 0}));
  EXPECT_FALSE(Line.Visible());
  // A missing section is reported by the return value.
  EXPECT_FALSE(Line.LoadFromParserStruct(nullptr));

  // Saved and loaded again, every value comes back.
  TQVRColor Teal(nullptr, {0, 0.5f, 0.5f, 0.25f});
  Line.SetLineColor(&Teal);
  Line.SetAntiAliased(true);
  Line.SetVisible(true);
  TQVRParserEx Saved;
  ASSERT_TRUE(Line.SaveToParserStruct(Saved.AddSection()));
  TQVRParserEx Again;
  ASSERT_TRUE(Again.LoadFromText(Saved.SaveToText()));
  TQVRLineBase Copy(nullptr);
  Copy.LoadFromParserStruct(Again.Section(0));
  EXPECT_TRUE(Vec4Equal(Copy.LineColor()->Color(), {0, 0.5f, 0.5f, 0.25f}));
  EXPECT_TRUE(Copy.AntiAliased());
  EXPECT_TRUE(Copy.Visible());
  // The width wasn't set by hand: it came from the first document and has now passed through
  // loading, saving and loading again.
  EXPECT_EQ(Copy.LineWidth(), 2);
}

TEST(TQVRLineBase, AssigningCopiesTheColourValueNotTheColour)
{
  TQVRLineBase A(nullptr), B(nullptr);
  TQVRColor Red(nullptr, {1, 0, 0, 1});
  A.SetLineColor(&Red);
  A.SetLineWidth(3);
  B.Assign(&A);
  EXPECT_TRUE(Vec4Equal(B.LineColor()->Color(), {1, 0, 0, 1}));
  EXPECT_EQ(B.LineWidth(), 3);
  // Changing A's colour object after the assignment shows whether B has one of its own; a shared
  // object would turn B's blue to 1 as well.
  A.LineColor()->SetBlue(1);
  EXPECT_EQ(B.LineColor()->Blue(), 0);
}

TEST_F(TRenderRecordFixture, ALineColourChangedInPlaceRebuildsTheDisplayList)
{
  TQVRLines Lines(nullptr);
  Lines.AddNode(0, 0, 0);
  Lines.AddNode(1, 0, 0);
  Lines.Render(FRci);
  ASSERT_TRUE(Lines.HasValidDisplayList());
  // This goes through the colour object and not through SetLineColor, so the change has to be
  // passed on from the colour to the lines that own it.
  Lines.LineColor()->SetRed(0.5f);
  EXPECT_FALSE(Lines.HasValidDisplayList());
  // The list must be valid again before the next change, otherwise the last check would hold
  // without proving anything about moving a node.
  Lines.Render(FRci);
  Lines.Nodes()->GetNode(1)->SetX(2);
  EXPECT_FALSE(Lines.HasValidDisplayList());
}

TEST_F(TRenderRecordFixture, AWireCubeHasTwelveEdgesAndLeavesTheStateAsItWas)
{
  const std::vector<TFeedbackPrimitive> Edges =
      CaptureFeedback([&] { DrawWireCube(FRci, true, {1, 0.5f, 0, 1}, 1); });
  ASSERT_EQ(Edges.size(), 12u);
  for (const TFeedbackPrimitive& E : Edges)
    for (const TFeedbackVertex& V : E.Vertices) {
      // Every corner of the cube lies half an edge from the centre, so X is 0.5 or -0.5 at both
      // ends of each of the 12 edges.
      EXPECT_NEAR(std::fabs(V.X), 0.5, 0.02);
      EXPECT_EQ(V.Color, (std::array<GLfloat, 4>{1, 0.5f, 0, 1}));
    }
  // The cube needs its own line state while it draws. Both switches must be off again, or whatever
  // is drawn next would inherit them.
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

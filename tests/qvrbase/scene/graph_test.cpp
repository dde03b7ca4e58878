// graph_test.cpp - sampling scales, the height field's samples and strip, and the XYZ grid.
#include "qvrbase/scene/graph.h"

#include <gtest/gtest.h>

#include <set>

#include "feedback.h"
#include "objects_fixture.h"
#include "rtl/class_registry.h"

namespace {

// Checks the sampling scales and the two objects that walk them, a height field and a grid. A
// scale gives a range, a step and an origin that fixes where samples fall; the objects turn those
// samples into callback calls, triangles or lines, which the tests count. This helper sets the
// minimum before the maximum: a setter drags the other bound along when they would cross, so for
// any ordered pair both values stay as given.
void GraphScale(TQVRSamplingScale* AScale, Single AMin, Single AMax, Single AStep, Single AOrigin)
{
  AScale->SetMin(AMin);
  AScale->SetMax(AMax);
  AScale->SetStep(AStep);
  AScale->SetOrigin(AOrigin);
}

}  // namespace

TEST(TQVRHeightField, BothClassesAreKnownToTheClassRegistry)
{
  EXPECT_EQ(GetClass("TQVRHeightField"), &TQVRHeightField::StaticClass());
  EXPECT_EQ(GetClass("TQVRXYZGrid"), &TQVRXYZGrid::StaticClass());
}

TEST(TQVRSamplingScale, KeepsItsOrderAndAPositiveStep)
{
  TQVRSamplingScale Scale(nullptr);
  EXPECT_FLOAT_EQ(Scale.Step(), 0.1f);
  // Zero and negative steps are both replaced by 1, which keeps any walk along the scale moving
  // forward.
  for (Single Bad : {0.0f, -2.0f}) {
    Scale.SetStep(Bad);
    EXPECT_EQ(Scale.Step(), 1);
  }
  Scale.SetMin(3);
  // The bound that wasn't set gives way: a minimum of 3 lifts the maximum to 3, then a maximum of
  // -1 pulls the minimum down to -1. Equal bounds count as no range.
  EXPECT_EQ(Scale.Max(), 3);
  Scale.SetMax(-1);
  EXPECT_EQ(Scale.Min(), -1);
  EXPECT_FALSE(Scale.HasRange());
}

// First is the lowest point Origin + K * Step that isn't below Min. With origin 0.25 and step 0.5,
// -1.25 lies below -1, so the first sample is 0.25 - 2 * 0.5 = -0.75.
struct TFirstSampleCase
{
  Single Min, Origin, Step, First;
};
const TFirstSampleCase FirstSampleCases[] = {
    {0.05f, 0, 0.1f, 0.1f}, {0.05f, 0.05f, 0.1f, 0.05f}, {-1, 0.25f, 0.5f, -0.75f}, {0, 0, 0.25f, 0}};

struct TSampleCountCase
{
  Single Max, Step;
  Integer Count;
};
const TSampleCountCase SampleCountCases[] = {{1, 1, 2}, {2, 1, 2}, {1, 0.25f, 4}, {3, 1, 4}};

TEST(TQVRSamplingScale, FirstSampleAndCountFollowTheLatticeThroughTheOrigin)
{
  for (const TFirstSampleCase& C : FirstSampleCases) {
    TQVRSamplingScale Scale(nullptr);
    GraphScale(&Scale, C.Min, 10, C.Step, C.Origin);
    EXPECT_NEAR(Scale.FirstSample(), C.First, 1e-6) << C.Min << " " << C.Origin;
  }
  for (const TSampleCountCase& C : SampleCountCases) {
    TQVRSamplingScale Scale(nullptr);
    GraphScale(&Scale, 0, C.Max, C.Step, 0);
    EXPECT_EQ(Scale.SampleCount(), C.Count) << C.Max << " " << C.Step;   // halves round to even
  }
}

TEST_F(TRenderRecordFixture, AHeightFieldSamplesColumnsBelowMaxAndRowsUpToIt)
{
  TQVRHeightField Field(nullptr);
  std::set<Single> Xs, Ys;
  Field.SetOnGetHeight([&](Single AX, Single AY, Single& AZ, TVector4f&, TTexPoint&) {
    Xs.insert(AX);
    Ys.insert(AY);
    AZ = 0;
  });
  GraphScale(Field.XSamplingScale(), 0, 0, 0.25f, 0);
  GraphScale(Field.YSamplingScale(), 0, 1, 0.25f, 0);
  Field.DrawGeometry(FRci);
  EXPECT_TRUE(Xs.empty());                  // no range in X: nothing drawn
  GraphScale(Field.XSamplingScale(), 0, 1, 0.25f, 0);
  Field.DrawGeometry(FRci);
  EXPECT_EQ(Xs, (std::set<Single>{0, 0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(Ys, (std::set<Single>{0, 0.25f, 0.5f, 0.75f, 1}));
  // Four columns leave 3 strips between them, and five rows make 4 cells in each strip, at two
  // triangles a cell: 3 * 8 = 24.
  EXPECT_EQ(Field.TriangleCount(), 3 * 8);

  // A flat field lies in z = 0 with normals straight up.
  TNormalRecorder Normals;
  Field.DrawGeometry(FRci);
  for (const TVector3f& N : Normals.Normals())
    EXPECT_EQ(N.Z, 1);
}

TEST_F(TRenderRecordFixture, AScaleChangeRebuildsTheHeightFieldList)
{
  TQVRHeightField Field(nullptr);
  GraphScale(Field.XSamplingScale(), -1, 1, 0.5f, 0);
  GraphScale(Field.YSamplingScale(), -1, 1, 0.5f, 0);
  Field.Render(FRci);
  ASSERT_TRUE(Field.HasValidDisplayList());
  Field.YSamplingScale()->SetStep(0.25f);
  // The field has to hear of changes in the scales it owns, or it would go on replaying a list
  // built with the old step.
  EXPECT_FALSE(Field.HasValidDisplayList());
  // The default surface: a ripple highest in the middle.
  Single Middle = 0;
  Field.SetOnGetHeight({});
  Field.SetOnGetHeight2([&](TPersistent* ASender, Single AX, Single AY, Single& AZ, TVector4f& AC, TTexPoint&) {
    EXPECT_EQ(ASender, &Field);
    // Comparing with 0 exactly works because -1, 0.5 and 0.25 are exact in binary, so the walk
    // lands on 0 itself.
    AZ = AX == 0 && AY == 0 ? 0.5f : 0;
    Middle = std::max(Middle, AZ);
    AC = {1, 1, 1, 1};
  });
  Field.DrawGeometry(FRci);
  EXPECT_EQ(Middle, 0.5f);
}

TEST_F(TRenderRecordFixture, AGridOfOneAxisDrawsItsLinesThroughTheOtherOrigins)
{
  TQVRXYZGrid Grid(nullptr);
  GraphScale(Grid.XSamplingScale(), -0.5f, 0.5f, 0.25f, 0);
  GraphScale(Grid.YSamplingScale(), -0.5f, 0.5f, 0.25f, 0.25f);
  GraphScale(Grid.ZSamplingScale(), -0.5f, 0.5f, 0.25f, 0.5f);
  Grid.SetParts({gpX});
  std::vector<TFeedbackPrimitive> Lines = CaptureFeedback([&] { Grid.DrawGeometry(FRci); });
  // From -0.5 to 0.5 in steps of 0.25 there are five samples, hence four segments, all at the
  // origins of Y (0.25) and Z (0.5).
  ASSERT_EQ(Lines.size(), 4u);              // one line of five samples
  for (const TFeedbackPrimitive& L : Lines)
    for (const TFeedbackVertex& V : L.Vertices) {
      EXPECT_NEAR(V.Y, 0.25, 0.02);
      EXPECT_NEAR(V.Z, 0.5, 0.01);
    }
  Grid.SetLinesStyle(glsLine);
  Grid.SetParts({gpX, gpY});
  Lines = CaptureFeedback([&] { Grid.DrawGeometry(FRci); });
  // In this style a line has no inner samples: five lines along X, one for each Y sample, and five
  // along Y make 10 primitives.
  EXPECT_EQ(Lines.size(), 10u);             // five lines along X and five along Y, end to end

  // A step below the precision of the values ends the walk instead of looping for ever.
  GraphScale(Grid.XSamplingScale(), 1e8f, 2e8f, 1, 1e8f);
  Grid.SetParts({gpX});
  Grid.SetLinesStyle(glsSegments);
  // Near 1e8 neighbouring Single values are 8 apart, so adding 1 gives the same value back.
  EXPECT_TRUE(CaptureFeedback([&] { Grid.DrawGeometry(FRci); }).empty());
}

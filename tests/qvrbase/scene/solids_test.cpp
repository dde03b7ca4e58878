// solids_test.cpp - the cube, the sphere and its caps, the teapot and the mirror.
#include "qvrbase/scene/solids.h"

#include <gtest/gtest.h>

#include "feedback.h"
#include "objects_fixture.h"
#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/mirror.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

String SolidsStreamed(TComponent& AComponent)
{
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &AComponent);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

bool SolidsNear(const TVector3f& A, const TVector3f& B)
{
  return std::fabs(A.X - B.X) < 1e-5f && std::fabs(A.Y - B.Y) < 1e-5f && std::fabs(A.Z - B.Z) < 1e-5f;
}

}  // namespace

TEST_F(TRenderRecordFixture, ACubeDrawsItsChosenFacesAndStreamsItsSizeOnlyWhenNotOne)
{
  TQVRCube Cube(nullptr);
  Cube.SetParts({cpTop});
  TCountedCall<glVertex3f> Corners;
  Cube.DrawGeometry(FRci);
  EXPECT_EQ(Corners.Calls(), 4);

  RegisterClass(&TQVRCube::StaticClass());
  EXPECT_EQ(SolidsStreamed(Cube).find("CubeSize"), std::string::npos);
  Cube.SetCubeWidth(2);
  const String Bytes = SolidsStreamed(Cube);
  EXPECT_NE(Bytes.find("CubeSize"), std::string::npos);
  EXPECT_EQ(Bytes.find("CubeWidth"), std::string::npos);
  TStringStream Stream(Bytes);
  TQVRCube Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  EXPECT_EQ(Copy.CubeWidth(), 2);
  EXPECT_TRUE(Copy.Parts() == TCubeParts{cpTop});
  EXPECT_EQ(Copy.GetUnscaledDimensions().X, 1);
}

struct TCubeRayCase
{
  TVector4f Start, Vector;
  bool Hit;
  Single Z, NormalZ;
};
const TCubeRayCase CubeRayCases[] = {
    {{0, 0, 5, 1}, {0, 0, -1, 0}, true, 0.5f, 1},
    {{0, 0, 5, 1}, {0, 0, 1, 0}, true, -0.5f, -1},   // behind the start, hit all the same
    {{0.50005f, 0, 5, 1}, {0, 0, -1, 0}, true, 0.5f, 1},
    {{0.5002f, 0, 5, 1}, {0, 0, -1, 0}, false, 0, 0},
};

TEST(TQVRCube, ARayEntersThroughTheFirstFaceItsDirectionMeets)
{
  TQVRCube Cube(nullptr);
  for (const TCubeRayCase& C : CubeRayCases) {
    SCOPED_TRACE(C.Start.X);
    TVector4f Point{}, Normal{};
    ASSERT_EQ(Cube.IntersectRay(C.Start, C.Vector, &Point, &Normal), C.Hit);
    if (C.Hit) {
      EXPECT_FLOAT_EQ(Point.Z, C.Z);
      EXPECT_FLOAT_EQ(Normal.Z, C.NormalZ);
    }
  }
  const std::unique_ptr<TQVRSilhouette> Outline = Cube.BuildSilhouette(TQVRSilhouetteParams{{3, 4, 5}, {}, 0, false});
  EXPECT_EQ(Outline->EdgeIndices().Count(), 12);           // six outline edges seen from a corner
}

TEST_F(TRenderRecordFixture, ASphereKeepsItsDivisionsPositiveAndCapsOnlyACutSphere)
{
  TQVRSphere Sphere(nullptr);
  Sphere.SetSlices(0);
  EXPECT_EQ(Sphere.Slices(), 1);
  Sphere.SetSlices(8);
  Sphere.SetStacks(4);
  Sphere.SetTopCap(ctFlat);
  TCountedCall<glBegin> Begins;
  Sphere.DrawGeometry(FRci);
  EXPECT_EQ(Begins.Calls(), 4);                              // the bands alone
  Begins.Reset();
  Sphere.SetTop(60);
  Sphere.DrawGeometry(FRci);
  EXPECT_EQ(Begins.Calls(), 5);                              // and the cap
}

TEST_F(TRenderRecordFixture, AHemisphereIsClosedByADiscOrACone)
{
  TQVRSphere Sphere(nullptr);
  Sphere.SetSlices(6);
  Sphere.SetStacks(3);
  Sphere.SetBottom(0);
  Sphere.SetBottomCap(ctFlat);
  const size_t Cap = 6 + 2;                                 // the centre and the rim
  for (TNormalDirection Direction : {ndOutside, ndInside}) {
    Sphere.SetNormalDirection(Direction);
    TNormalRecorder Recorder;
    Sphere.DrawGeometry(FRci);
    const std::vector<TVector3f>& N = Recorder.Normals();
    ASSERT_GT(N.size(), Cap);
    const Single Down = Direction == ndOutside ? -1 : 1;
    for (size_t I = N.size() - Cap; I < N.size(); ++I)
      EXPECT_TRUE(SolidsNear(N[I], {0, Down, 0})) << I;
  }
  Sphere.SetNormalDirection(ndOutside);
  Sphere.SetBottom(-30);
  Sphere.SetBottomCap(ctCenter);
  Sphere.SetStart(90);
  Sphere.SetStop(90);                                       // every rim point at longitude 90
  TNormalRecorder Recorder;
  Sphere.DrawGeometry(FRci);
  // The rim point at longitude 90 and latitude -30 is q = (cos 30, -1/2, 0); the cone normal is
  // D - (D . q) q with D straight down.
  const TVector3f Rim = Recorder.Normals().back();
  EXPECT_NEAR(Rim.X, -0.5f * std::cos(Single(M_PI) / 6), 1e-5);
  EXPECT_NEAR(Rim.Y, -1 + 0.25f, 1e-5);
}

TEST(TQVRSphere, RaysHitAtTheRadiusAndAssigningLeavesTheCaps)
{
  TQVRSphere Sphere(nullptr);
  Sphere.SetRadius(2);
  TVector4f Point{}, Normal{};
  ASSERT_TRUE(Sphere.IntersectRay({0, 0, 10, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_FLOAT_EQ(Point.Z, 2);
  EXPECT_FLOAT_EQ(Normal.Z, 2);                              // not normalised
  EXPECT_FALSE(Sphere.IntersectRay({3, 0, 10, 1}, {0, 0, -1, 0}, nullptr, nullptr));

  Sphere.SetTop(45);
  Sphere.SetStop(180);
  Sphere.SetTopCap(ctCenter);
  TQVRSphere Copy(nullptr);
  Copy.Assign(&Sphere);
  EXPECT_EQ(Copy.Top(), 45);
  EXPECT_EQ(Copy.Stop(), 180);
  EXPECT_EQ(Copy.Radius(), 2);
  EXPECT_EQ(Copy.TopCap(), ctNone);
}

TEST_F(TRenderRecordFixture, TheTeapotEvaluatesEveryPatchCopyOnItsGrid)
{
  TQVRTeapot Teapot(nullptr);
  EXPECT_EQ(Teapot.Grid(), 5);
  TCountedCall<glEvalMesh2> Meshes;
  const std::vector<TFeedbackPrimitive> Drawn = CaptureFeedback([&] { Teapot.DrawGeometry(FRci); });
  EXPECT_EQ(Meshes.Calls(), 6 * 4 + 4 * 2);
  EXPECT_EQ(Drawn.size(), size_t(32 * 5 * 5 * 2));
  for (const TFeedbackPrimitive& P : Drawn)
    for (const TFeedbackVertex& V : P.Vertices)
      ASSERT_LT(std::fabs(V.X), 0.6f);
  EXPECT_FALSE(glIsEnabled(GL_MAP2_VERTEX_3));
}

// ---- the mirror ----

namespace {

// A scene looking down -Z at a small mirror at the origin; a large red square behind the camera
// is seen only in the mirror.
struct TMirrorScene
{
  TMirrorScene()
  {
    TContextOptions Options = V.Viewer.Buffer()->ContextOptions();
    Options.Include(roStencilBuffer);
    V.Viewer.Buffer()->SetContextOptions(Options);
    V.Viewer.Buffer()->SetLighting(false);
    Mirror = V.Scene.ObjectRoot()->AddNewChild<TQVRMirror>();
    Mirror->SetWidth(0.5f);                 // a sixth of the view across
    Mirror->SetHeight(0.5f);
    Red = V.Scene.ObjectRoot()->AddNewChild<TFlatSquare>();
    Red->Color = {1, 0, 0, 1};
    Red->Position()->SetPoint(0, 0, 20);
    Red->Scale()->SetVector(40, 40, 1);
    Mirror->OnBeginRenderingMirrors = [this](TQVRBaseSceneObject*) { ++Begins; };
    Mirror->OnEndRenderingMirrors = [this](TQVRBaseSceneObject*) { ++Ends; };
  }
  std::array<Byte, 4> Pixel(Integer AX, Integer AY)
  {
    V.Viewer.Render();
    return ViewerPixel(V.Viewer, AX, AY);
  }
  TViewedScene V;
  TQVRMirror* Mirror = nullptr;
  TFlatSquare* Red = nullptr;
  int Begins = 0, Ends = 0;
};

}  // namespace

TEST(TQVRMirror, TheStencilKeepsTheReflectionInsideTheMirror)
{
  TMirrorScene M;
  EXPECT_GT(M.Pixel(32, 32)[0], 150);       // the red square, seen in the mirror
  EXPECT_EQ(M.Pixel(2, 2)[0], 0);           // and nowhere else
  EXPECT_EQ(M.Begins, 2);
  EXPECT_EQ(M.Ends, 2);                    // once per frame: the mirror in its own reflection draws nothing

  M.Mirror->SetMirrorOptions({});
  EXPECT_GT(M.Pixel(2, 2)[0], 150);         // unmarked: the reflection covers the whole view
}

TEST(TQVRMirror, SeenFromBehindItDrawsOnlyItsChildren)
{
  TMirrorScene M;
  M.Mirror->Turn(180);
  auto* Child = M.Mirror->AddNewChild<TFlatSquare>();
  Child->Color = {0, 0, 1, 1};
  Child->Scale()->SetVector(0.2f, 0.2f, 1);
  Child->Position()->SetPoint(0, 0, -0.1f);
  Child->Turn(180);                         // facing the camera again
  const std::array<Byte, 4> Centre = M.Pixel(32, 32);
  EXPECT_EQ(Centre[0], 0);
  EXPECT_EQ(Centre[2], 255);
  EXPECT_EQ(M.Pixel(32, 40)[2], 0);         // beside the child: nothing, not even the glass
  EXPECT_EQ(M.Begins, 0);
}

TEST(TQVRMirror, AFreedMirrorObjectLeavesTheWholeSceneReflected)
{
  TMirrorScene M;
  auto* Other = M.V.Scene.ObjectRoot()->AddNewChild<TFlatSquare>();
  M.Mirror->SetMirrorObject(Other);
  Other->Position()->SetPoint(100, 0, 20);  // out of the reflection
  EXPECT_LT(M.Pixel(32, 32)[0], 60);        // only the faint glass over the background
  delete Other;
  EXPECT_EQ(M.Mirror->MirrorObject(), nullptr);
  EXPECT_GT(M.Pixel(32, 32)[0], 150);
}

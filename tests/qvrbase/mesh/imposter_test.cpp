// Imposter builders: sample sizes, the texture atlas, the ring lookup, the FBO build on Mesa and
// the batched billboards.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh_fixture.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

struct TSampleSizeCase { Integer Asked, Kept; };
// A size goes up to the next power of two and is held within 8 to 1024: 9 becomes 16, 4 is raised
// to 8, 5000 is lowered to 1024, and 64 stays as it is.
const TSampleSizeCase SampleSizeCases[] = {{100, 128}, {4, 8}, {5000, 1024}, {64, 64}, {9, 16}};

// A red unit quad in the x-y plane, drawn by the imposter's render callback.
void DrawRedQuad(TQVRRenderContextInfo&, TImposter*)
{
  // With texturing on, a bound texture could change the colour, and the pixel checks expect pure
  // red.
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 0, 0, 1);
  // The quad has no thickness and is centred on the origin, so a sample taken edge on stays empty
  // while one from the front or back is red in the middle of its cell.
  glBegin(GL_QUADS);
  glVertex3f(-0.5f, -0.5f, 0);
  glVertex3f(0.5f, -0.5f, 0);
  glVertex3f(0.5f, 0.5f, 0);
  glVertex3f(-0.5f, 0.5f, 0);
  glEnd();
}

} // namespace

TEST(TQVRStaticImposterBuilder, SampleSizesBecomePowersOfTwoWithinTheirRange)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  for (const TSampleSizeCase& C : SampleSizeCases) {
    SCOPED_TRACE(C.Asked);
    Builder.SetSampleSize(C.Asked);
    EXPECT_EQ(Builder.SampleSize(), C.Kept);
  }
  // A new builder already has one ring, so item 0 can be taken without adding any.
  TQVRStaticImposterBuilderCorona* Ring = Builder.Coronas().GetItem(0);
  Ring->SetSamples(0);
  // The elevation stops at 89 degrees, short of the right angle, where the tangent used to choose
  // a ring has no finite value.
  Ring->SetElevation(95);
  EXPECT_EQ(Ring->Samples(), 1);
  EXPECT_EQ(Ring->Elevation(), 89);
  Builder.SetSamplingRatioBias(20);
  EXPECT_FLOAT_EQ(Builder.SamplingRatioBias(), 10);
}

TEST(TQVRStaticImposterBuilder, PublishedSettingsAndRingsStreamBackIntoANewBuilder)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  Builder.SetSampleSize(64);
  Builder.SetSamplesAlphaScale(2);
  Builder.SetMinDistance(10);
  Builder.SetLighting(siblLocalLighting);
  Builder.SetImposterOptions(TImposterOptions{impoBlended, impoRotated});
  Builder.SetImposterReference(irBottom);
  Builder.SetMagFilter(maLinear);
  Builder.Coronas().AddCorona(4, 30);
  Builder.BackColor()->SetColor(TVector4f{0.25f, 0.5f, 0, 1});
  Builder.BuildOffset()->SetPoint(1, 2, 3);
  const TMetaClass& Class = TQVRStaticImposterBuilder::StaticClass();
  // Stored tells whether a property would be written. The bias was left alone and is skipped, the
  // alpha scale was changed and is written, and the size text can be read but is not stored.
  EXPECT_FALSE(Class.FindProperty("SamplingRatioBias")->Stored(Builder));
  EXPECT_TRUE(Class.FindProperty("SamplesAlphaScale")->Stored(Builder));
  EXPECT_FALSE(Class.FindProperty("TextureSizeInfo")->Stored(Builder));
  EXPECT_EQ(std::get<String>(Class.FindProperty("TextureSizeInfo")->Get(Builder)), Builder.GetTextureSizeInfo());

  TMemoryStream Streamed;
  TWriter::WriteComponentToStream(&Streamed, &Builder);
  // Writing leaves the stream at its end, so it is rewound before reading.
  Streamed.SetPosition(0);
  TQVRStaticImposterBuilder Read(nullptr);
  // The reader starts with another filter than the source, so the nearest filter found below must
  // have come from the stream and not from the constructor.
  Read.SetMinFilter(miLinear);
  TReader::ReadComponentFromStream(&Streamed, &Read);
  EXPECT_EQ(Read.SampleSize(), 64);
  EXPECT_EQ(Read.SamplesAlphaScale(), 2);
  // The distance is held squared: 10 is kept as 100.
  EXPECT_EQ(Read.MinDistance2(), 100);
  EXPECT_EQ(Read.Lighting(), siblLocalLighting);
  EXPECT_EQ(Read.ImposterOptions(), (TImposterOptions{impoBlended, impoRotated}));
  EXPECT_EQ(Read.ImposterReference(), irBottom);
  // The filters' declared defaults are the linear ones: a linear filter is not written, a nearest one is.
  EXPECT_EQ(Read.MagFilter(), maNearest);
  EXPECT_EQ(Read.MinFilter(), miNearest);
  EXPECT_EQ(Read.BackColor()->Red(), 0.25f);
  EXPECT_EQ(Read.BackColor()->Green(), 0.5f);
  EXPECT_EQ(Read.BuildOffset()->Z(), 3);
  EXPECT_EQ(Read.BuildOffset()->W(), 1);
  // The streamed rings replace the ring the new builder was made with. Adding them to it would
  // give three.
  ASSERT_EQ(Read.Coronas().Count(), 2);
  EXPECT_EQ(Read.Coronas().GetItem(1)->Samples(), 4);
  EXPECT_EQ(Read.Coronas().GetItem(1)->Elevation(), 30);
}

TEST(TQVRStaticImposterBuilder, EightSamplesOfSixteenFillATextureOf32By64)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  EXPECT_EQ(Builder.Coronas().TotalSamples(), 8);
  // Eight cells of 16 * 16 pixels need 2048 pixels, exactly what 32 * 64 offers.
  const TImposterTextureSize Size = Builder.ComputeOptimalTextureSize(16384);
  EXPECT_EQ(Size.Width, 32);
  EXPECT_EQ(Size.Height, 64);
  // Six cells need 1536 pixels, but the sides stay powers of two, so the area remains 2048 and two
  // cells are unused.
  Builder.Coronas().GetItem(0)->SetSamples(6);
  EXPECT_EQ(Builder.ComputeOptimalTextureSize(16384).Width * Builder.ComputeOptimalTextureSize(16384).Height, 2048);
}

TEST(TQVRStaticImposterBuilder, SamplesBeyondTheLargestTextureHalveTheSampleSizeUntilTheyFit)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  Builder.SetSampleSize(64);
  Builder.Coronas().GetItem(0)->SetSamples(2000);
  // A width of 0 means that the samples do not fit: 1024 / 64 gives 16 cells a side, 256 in all,
  // for 2000 samples.
  EXPECT_EQ(Builder.ComputeOptimalTextureSize(1024).Width, 0);
  // Unlike the call above, this one changes the builder: it lowers the stored sample size until a
  // texture within the limit holds every cell.
  const TImposterTextureSize Size = Builder.FitTextureSize(1024);
  EXPECT_EQ(Builder.SampleSize(), 16);   // 32 holds 1024 cells, 16 holds 4096
  EXPECT_GT(Size.Width, 0);
  EXPECT_GE(int64_t(Size.Width) * Size.Height, int64_t(2000) * 16 * 16);
}

TEST(TQVRStaticImposterBuilder, RingsAreChosenByTheTangentOfTheViewElevation)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  TQVRStaticImposterBuilderCoronas& Rings = Builder.Coronas();
  Rings.GetItem(0)->SetElevation(0);
  Rings.AddCorona(8, 30);
  // The lookup works on a table, which has to be built again after rings are added or their
  // elevations change.
  Rings.BuildLookupTable();
  // The border between two rings lies halfway between their elevations, here at 15 degrees for
  // rings at 0 and 30. Tangents below the lowest ring still give that ring.
  const Single Edge = std::tan(15 * cPiDiv180);
  EXPECT_EQ(Rings.CoronaForTangent(Edge - 1e-4f), Rings.GetItem(0));
  EXPECT_EQ(Rings.CoronaForTangent(Edge + 1e-4f), Rings.GetItem(1));
  EXPECT_EQ(Rings.CoronaForTangent(-100), Rings.GetItem(0));

  // Four rings given out of order: each is chosen inside its own interval.
  Rings.AddCorona(4, 60);
  Rings.AddCorona(4, -30);
  Rings.BuildLookupTable();
  const Single Elevations[4] = {0, 30, 60, -30};
  for (Integer I = 0; I < 4; ++I)
    EXPECT_EQ(Rings.CoronaForTangent(std::tan(Elevations[I] * cPiDiv180)), Rings.GetItem(I)) << I;
  // Base indices add up the samples in list order, not by elevation: the rings before item 3 hold
  // 8 + 8 + 4 = 20.
  Rings.AssignBaseIndices();
  EXPECT_EQ(Rings.GetItem(3)->SampleBaseIndex(), 20);
}

TEST(TQVRStaticImposterBuilder, CellsAreNumberedInThirtyTwoBits)
{
  TQVRStaticImposterBuilder Builder(nullptr);
  Builder.SetSampleSize(8);
  // More samples than the 65536 values of a 16-bit number, so a cell number cut to that width
  // would show.
  Builder.Coronas().GetItem(0)->SetSamples(70000);
  EXPECT_EQ(Builder.RequestImposterFor(nullptr, nullptr), nullptr);
  TQVRFreeForm Object(nullptr);
  TImposter* Imposter = Builder.RequestImposterFor(&Object, nullptr);
  ASSERT_NE(Imposter, nullptr);
  // A second request for the same object returns the same imposter and raises its request count,
  // so it takes two releases to free it.
  EXPECT_EQ(Builder.RequestImposterFor(&Object, nullptr), Imposter);
  EXPECT_EQ(Imposter->RequestCount(), 2);
  // At 8 pixels a side, 2048 * 2048 has room for 65536 cells, too few for 70000, so the height
  // doubles to 4096.
  const TImposterTextureSize Size = Builder.FitTextureSize(16384);
  EXPECT_EQ(Size.Width, 2048);
  EXPECT_EQ(Size.Height, 4096);
  Builder.SetTextureSize(Size);
  Builder.PrepareImposter(Imposter);
  EXPECT_EQ(Builder.SamplesPerRow(), 256);
  // Cell 69,999: column 111, row 273 of 512 (16-bit cell numbers would wrap to row 17).
  const TVector4f Rect = Builder.CellRect(69999);
  // X and Y are the cell's near corner in texture coordinates: the column over 256 cells a row,
  // and the row over 4096 / 8 = 512 rows.
  EXPECT_FLOAT_EQ(Rect.X, 111.0f / 256);
  EXPECT_FLOAT_EQ(Rect.Y, 273.0f / 512);
  // The last request released frees it; the builder's register forgets it.
  Builder.ReleaseImposter(Imposter);
  EXPECT_EQ(Builder.ImposterRegister().size(), 1u);
  Builder.ReleaseImposter(Imposter);
  EXPECT_TRUE(Builder.ImposterRegister().empty());
}

TEST(TQVRImposterBuilder, BuildersOnlyDetachTheirImpostersAndTheLastReleaseFreesThem)
{
  TQVRFreeForm Object(nullptr);
  TImposter* First = nullptr;
  TImposter* Second = nullptr;
  {
    // The block ends the builder's life while requests are still open, so the checks after it see
    // what its destruction leaves behind.
    TQVRStaticImposterBuilder Builder(nullptr);
    First = Builder.RequestImposterFor(&Object, nullptr);
    Builder.RequestImposterFor(&Object, nullptr);
    Builder.UnregisterAll();
    EXPECT_TRUE(Builder.ImposterRegister().empty());
    EXPECT_EQ(First->Builder(), nullptr);
    // The first imposter is no longer in the register, so the same object now gets a new one.
    Second = Builder.RequestImposterFor(&Object, nullptr);
    EXPECT_NE(Second, First);
  }
  ASSERT_TRUE(TImposter::Exists(First));
  ASSERT_TRUE(TImposter::Exists(Second));
  EXPECT_EQ(Second->Builder(), nullptr);
  // With the builder gone, requests are given back through the static call. The first imposter was
  // requested twice and survives one release; the second was requested once.
  TImposter::ReleaseRequest(First);
  EXPECT_TRUE(TImposter::Exists(First));
  TImposter::ReleaseRequest(First);
  EXPECT_FALSE(TImposter::Exists(First));
  TImposter::ReleaseRequest(Second);
  EXPECT_FALSE(TImposter::Exists(Second));
}

// Holds the builder, object and imposter for tests that draw. A test that turns frame buffers off
// or sets a pixel buffer does so before MakeImposter, since whether the imposter has a frame
// buffer is already settled once it has been requested.
class TImposterGL : public TMeshGLFixture
{
protected:
  // A static builder of one ring of 8 samples of 16 pixels, no lighting, through a frame buffer.
  void MakeImposter()
  {
    Builder.SetLighting(siblNoLighting);
    Builder.SetImposterOptions({});
    Imposter = Builder.RequestImposterFor(&Object, nullptr);
    // The size is given by hand because the object has no mesh to take one from, and the render
    // callback draws the quad in its place.
    Imposter->OnGetSize = [](TImposter*) { return 1.0f; };
    Imposter->OnRender = DrawRedQuad;
  }
  // Reads level 0 back as four bytes a pixel, bottom row first. ASize must be the real size of the
  // texture, because glGetTexImage writes the whole level into the buffer whatever its length. The
  // texture stays bound afterwards.
  std::vector<Byte> ReadTexture(const TImposterTextureSize& ASize)
  {
    std::vector<Byte> Pixels(size_t(ASize.Width) * size_t(ASize.Height) * 4);
    glBindTexture(GL_TEXTURE_2D, Imposter->Texture()->Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    return Pixels;
  }
  // The 32 x 64 atlas of the red quad: sample 0 looks at it face on (cell (0, 0)), sample 4 at its
  // back (cell (0, 2)), sample 2 sees it edge on (cell (0, 1)). AEmpty is the channel that is 0
  // where nothing was drawn (alpha through a frame buffer, red on a copied black background).
  void ExpectRedQuadCells(Integer AEmpty)
  {
    const std::vector<Byte> Pixels = ReadTexture(Builder.TextureSize());
    // The row length of 32 is the atlas width. With cells of 16 pixels, y = 40 falls in row 2 and
    // y = 24 in row 1.
    auto At = [&](Integer X, Integer Y) { return &Pixels[(size_t(Y) * 32 + size_t(X)) * 4]; };
    EXPECT_EQ(At(8, 8)[0], 255);
    EXPECT_EQ(At(8, 8)[3], 255);
    EXPECT_EQ(At(0, 0)[AEmpty], 0);
    EXPECT_EQ(At(8, 40)[0], 255);
    EXPECT_EQ(At(2, 24)[AEmpty], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  TQVRStaticImposterBuilder Builder{nullptr};
  TQVRFreeForm Object{nullptr};
  TImposter* Imposter = nullptr;
};

TEST_F(TImposterGL, TheBuilderRendersEverySampleIntoItsCellThroughAFrameBuffer)
{
  ASSERT_TRUE(GL_EXT_framebuffer_object);
  MakeImposter();
  ASSERT_NE(Imposter->FrameBuffer(), nullptr);
  Builder.PrepareImposters(FRci);
  ASSERT_TRUE(Imposter->IsHandleAllocated());
  EXPECT_EQ(Builder.TextureSize().Width, 32);
  EXPECT_EQ(Builder.TextureSize().Height, 64);
  EXPECT_EQ(Builder.SamplesPerRow(), 2);
  EXPECT_EQ(Builder.Rows(), 4);
  // Channel 3 is alpha: through a frame buffer, pixels the quad does not cover stay transparent.
  ExpectRedQuadCells(3);

  // A change of the builder releases the texture: the next pass builds it again.
  Builder.SetImposterReference(irBottom);
  EXPECT_FALSE(Imposter->IsHandleAllocated());
}

TEST_F(TImposterGL, WithoutFrameBuffersEachSampleIsCopiedFromTheDrawingBuffer)
{
  // Has to come before the request in MakeImposter, which would otherwise give the imposter a
  // frame buffer.
  Builder.SetFBOEnable(false);
  MakeImposter();
  ASSERT_EQ(Imposter->FrameBuffer(), nullptr);
  glViewport(0, 0, 64, 64);
  Builder.PrepareImposters(FRci);
  ASSERT_TRUE(Imposter->IsHandleAllocated());
  ExpectRedQuadCells(0);                      // the same cells, on the drawing buffer's background
}

TEST_F(TImposterGL, WithAPixelBufferTheSamplesAreDrawnThereAndTheFrameStays)
{
  ASSERT_TRUE(WGL_ARB_pbuffer);
  TViewedScene Main;
  Main.Viewer.Buffer()->SetFaceCulling(false);   // the pixel buffer takes it: the quad's back shows too
  Main.Viewer.EnsureContext();
  TQVRContext* MainContext = Main.Viewer.Buffer()->RenderingContext();
  MainContext->Enter();
  // The render context must name the main viewer's buffer and state cache, because the samples are
  // drawn in another context and drawing then returns to this one.
  FRci.Buffer = Main.Viewer.Buffer();
  FRci.GLStates = Main.Viewer.Buffer()->StateCache();
  TQVRMemoryViewer Pixels(nullptr);
  Builder.SetFBOEnable(false);
  Builder.SetPixelBuffer(&Pixels);
  MakeImposter();
  // The frame is blue, so a red or black sample drawn into it by mistake would show at (32, 32).
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Builder.PrepareImposters(FRci);
  EXPECT_EQ(GetCurrentRenderContext(), MainContext);
  EXPECT_TRUE(Pixels.Buffer()->HasContext());
  EXPECT_TRUE(Pixels.Buffer()->ContextOptions().Contains(roDestinationAlpha));
  ASSERT_TRUE(Imposter->IsHandleAllocated());
  ExpectRedQuadCells(0);
  EXPECT_EQ(ReadPixel(32, 32), (std::array<Byte, 4>{0, 0, 255, 255}));   // the frame drawn is not touched
  // Released while the main context is still entered, because a texture name is deleted in the
  // context that is current. The viewer ends with this test, before the fixture's members do. The
  // pointer is cleared since this was the last request.
  Builder.ReleaseImposter(Imposter);
  Imposter = nullptr;
  MainContext->Leave();
}

TEST_F(TImposterGL, TexturesTakeTheEnginesAnisotropyAndLocalLightingRevertsTheFaceProperties)
{
  ASSERT_TRUE(GL_EXT_texture_filter_anisotropic);
  ASSERT_GE(MaxTextureAnisotropy, 4.0f);
  // The filtering quality is shared by the whole engine, so it is set before the texture is built
  // and put back right after. The texture must still report 4 once the setting is gone.
  SetTextureFilteringQuality(tfAnisotropic4x);
  MakeImposter();
  Builder.PrepareImposters(FRci);
  SetTextureFilteringQuality(tfNone);
  GLfloat Anisotropy = 0;
  glBindTexture(GL_TEXTURE_2D, Imposter->Texture()->Name());
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &Anisotropy);
  EXPECT_EQ(Anisotropy, 4.0f);

  // Lit locally with a material and no light: its face properties (here lines) go at the end.
  TQVRLibMaterial* Lines = AddColour("lines", {0, 1, 0, 1});
  Lines->Material()->FrontProperties()->SetPolygonMode(pmLines);
  Builder.SetLighting(siblLocalLighting);
  TImposter* Lit = Builder.RequestImposterFor(&Object, Lines);
  Lit->BeginBatch(FRci, 1);
  // GL returns two values for the polygon mode, front and back, so the array needs both places.
  // The front one is checked, since the material changes the front properties.
  GLint Modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, Modes);
  EXPECT_EQ(Modes[0], GL_LINE);
  Lit->AddToBatch({0, 0, 0, 1}, {0, 0, 1, 0}, 0, 1);
  // Beginning the batch applied the material; flushing it must return the mode to filled, or later
  // drawing would come out as lines.
  Lit->FlushBatch(FRci, 1);
  glGetIntegerv(GL_POLYGON_MODE, Modes);
  EXPECT_EQ(Modes[0], GL_FILL);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  Builder.ReleaseImposter(Lit);
}

TEST_F(TImposterGL, OneDrawCallShowsEveryBillboardOfTheBatch)
{
  MakeImposter();
  Builder.PrepareImposters(FRci);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Counting starts after the preparation, so drawing done while the atlas was built is not
  // included.
  TCountedCall<glDrawArrays> Draws;
  Imposter->BeginBatch(FRci, 3);
  for (Integer I = 0; I < 3; ++I)
    Imposter->AddToBatch({Single(I) * 10, 0, 0, 1}, {0, 0, 1, 0}, I, 2);
  Imposter->FlushBatch(FRci, 3);
  EXPECT_EQ(Draws.Calls(), 1);
  // Three billboards of four corners need 12 vertices. The list may be longer, as it can keep room
  // to spare.
  EXPECT_GE(Imposter->Vertices().Count(), 12);
  // The identity view: corner 0 is right-up of the position by the size, scaled.
  const TVector3f V = Imposter->Vertices()[4];
  EXPECT_NEAR(V.X, 10 + 2 * Imposter->Size(), 1e-5);
  EXPECT_NEAR(V.Y, 2 * Imposter->Size(), 1e-5);
  // Seen along +z from the object (x = 0, z > 0) the angle is pi/2 + pi: sample 6 of 8.
  const TVector4f Cell = Builder.CellRect(6);
  // Corner 0 is the upper right one and takes Z and W, the far edges of the cell. The index is 3/2
  // pi over 2 pi times 8 samples, which gives 6.
  EXPECT_FLOAT_EQ(Imposter->TexCoords()[0].X, Cell.Z);
  EXPECT_FLOAT_EQ(Imposter->TexCoords()[0].Y, Cell.W);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TImposterGL, StaticLightingRebuildsForADimmedAmbientButNotForAMovedLight)
{
  MakeImposter();
  Builder.SetLighting(siblStaticLighting);
  TQVRScene Scene(nullptr);
  auto* Light = Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  // The light was added below the root directly, so the scene is told to register it before the
  // build.
  Scene.RegisterLights(Scene.ObjectRoot());
  FRci.Scene = &Scene;
  FRci.SceneAmbientColor = {0.5f, 0.5f, 0.5f, 1};
  Builder.PrepareImposters(FRci);
  EXPECT_TRUE(Imposter->StillValid(FRci, 0.2f, 4000));
  Light->Position()->SetPoint(1000, 0, 0);
  EXPECT_TRUE(Imposter->StillValid(FRci, 0.2f, 4000));
  FRci.SceneAmbientColor = {0.3f, 0.3f, 0.3f, 1};   // 0.35 away in RGB length
  // Every channel fell by 0.2, but the length of the difference is compared: the root of 3 * 0.04
  // is about 0.346, above the 0.2 allowed.
  EXPECT_FALSE(Imposter->StillValid(FRci, 0.2f, 4000));
  // The scene is local to the test while FRci belongs to the fixture, so the pointer must not
  // outlive it.
  FRci.Scene = nullptr;
}

TEST(TImposterArcTan, StaysCloseToTheTrueAngleInEveryQuadrant)
{
  // The range stops short of pi on both sides, where the angle jumps from pi to -pi and a close
  // result could differ by a full turn. The tolerance of 0.08 is about 4.6 degrees, small beside
  // the 45 degrees between the samples of a ring of eight.
  for (Single A = -3.1f; A < 3.1f; A += 0.1f)
    EXPECT_NEAR(ImposterArcTan2(std::sin(A), std::cos(A)), A, 0.08f) << A;
}

// particle_sprites_test.cpp - the life table's colours, sizes and turns by age, and sprite
// particles: their corners, texture quarters, shared textures and a real frame.
#include "qvrbase/scene/particle_sprites.h"

#include <gtest/gtest.h>

#include <cmath>

#include "objects_fixture.h"
#include "particles_fixture.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/filer.h"

namespace {

// Compares each part by absolute difference, which suits colours between 0 and 1.
bool SpritesNear(const TVector4f& A, const TVector4f& B)
{
  return std::fabs(A.X - B.X) < 1e-5f && std::fabs(A.Y - B.Y) < 1e-5f && std::fabs(A.Z - B.Z) < 1e-5f &&
         std::fabs(A.W - B.W) < 1e-5f;
}

// Appends a stage that is reached at age ALife. Stages must be added in order of age, as the
// colours run from one to the next. The defaults of size 1 and angle 0 are neutral, and the outer
// colour is left at its initial zeros.
void SpritesStage(TQVRLifeColoredPFXManager& AManager, Single ALife, const TVector4f& AInner, Single ASize = 1,
                  Single AAngle = 0)
{
  TPFXLifeColor* Stage = AManager.LifeColors()->Add();
  Stage->SetLifeTime(ALife);
  TQVRColor Inner(nullptr, AInner);
  Stage->SetColorInner(&Inner);
  Stage->SetSizeScale(ASize);
  Stage->SetRotateAngle(AAngle);
}

// Records the texture coordinates given with glTexCoord2fv while it lives.
class TSpriteCoordRecorder
{
public:
  // Takes the place of the GL entry point, so the coordinates are noted and not passed on to GL.
  // Only a lambda without captures converts to a plain function pointer, which is why the list is
  // static. Two recorders alive at once would share that list, and the second would clear it.
  TSpriteCoordRecorder()
  {
    Saved = glTexCoord2fv;
    Coords().clear();
    glTexCoord2fv = [](const GLfloat* V) { Coords().push_back({V[0], V[1]}); };
  }
  // Puts the real function back, so a recorder should be kept in a block no longer than the
  // drawing it watches.
  ~TSpriteCoordRecorder() { glTexCoord2fv = Saved; }
  static std::vector<std::array<Single, 2>>& Coords()
  {
    static std::vector<std::array<Single, 2>> C;
    return C;
  }

private:
  decltype(glTexCoord2fv) Saved = nullptr;
};

}  // namespace

// The colour starts as the manager's own yellow (1, 1, 0, 1) at age 0 and runs to the stage's (0,
// 0, 0, 0) at age 3, so at 1.5 each part is halved. Size and angle return false since the only
// stage has neutral ones.
TEST(TQVRLifeColoredPFXManager, TheDefaultStageFadesYellowToNothingInThreeSeconds)
{
  TQVRLifeColoredPFXManager Manager(nullptr);
  EXPECT_EQ(Manager.MaxParticleAge(), 3);
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(0), {1, 1, 0, 1}));
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(1.5f), {0.5f, 0.5f, 0, 0.5f}));
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(3), {0, 0, 0, 0}));
  Single Factor = 0, Angle = 0;
  EXPECT_FALSE(Manager.ComputeSizeScale(1, Factor));
  EXPECT_FALSE(Manager.ComputeRotateAngle(1, Angle));

  // A stage's life cannot be zero: the setter raises it to 1e-6.
  Manager.LifeColors()->GetItem(0)->SetLifeTime(0);
  EXPECT_FLOAT_EQ(Manager.LifeColors()->GetItem(0)->LifeTime(), 1e-6f);
  Manager.LifeColors()->Clear();
  // Without stages there is no last age to die at, so the maximum becomes practically endless.
  EXPECT_EQ(Manager.MaxParticleAge(), 1e30f);
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(5), {1, 1, 0, 1}));   // no stages: the manager's colour
}

TEST(TQVRLifeColoredPFXManager, ColoursSizesAndTurnsRunBetweenTheStages)
{
  TQVRLifeColoredPFXManager Manager(nullptr);
  Manager.LifeColors()->Clear();
  SpritesStage(Manager, 1, {0, 0, 1, 1});
  SpritesStage(Manager, 2, {1, 0, 0, 1}, 3, 90);
  // Halfway from blue at age 1 to red at age 2.
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(1.5f), {0.5f, 0, 0.5f, 1}));
  // Before the first stage the start is the manager's yellow: halfway from (1, 1, 0) to blue (0,
  // 0, 1) gives 0.5 in each part.
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(0.5f), {0.5f, 0.5f, 0.5f, 1}));
  Single Factor = 0, Angle = 0;
  EXPECT_FALSE(Manager.ComputeRotateAngle(0.5f, Angle));   // the first stage does not turn
  // The angle runs from the first stage's 0 to 90, giving 45 at the midpoint, and the size from 1
  // to 3, giving 2. The results are asserted because Angle and Factor mean nothing when the call
  // returns false.
  ASSERT_TRUE(Manager.ComputeRotateAngle(1.5f, Angle));
  EXPECT_FLOAT_EQ(Angle, 45);
  ASSERT_TRUE(Manager.ComputeSizeScale(1.5f, Factor));
  EXPECT_FLOAT_EQ(Factor, 2);
  EXPECT_EQ(Manager.MaxParticleAge(), 2);
  EXPECT_EQ(Manager.LifeColors()->GetItem(1)->DisplayName(),
            "LifeTime 2.00 - Inner [1.00, 0.00, 0.00, 1.00] - Outer [0.00, 0.00, 0.00, 0.00]");

  // Without a light in the first slot the colours move toward the last captured one: none yet.
  Manager.SetMixLSDiff0(true);
  // Each colour part drops to three quarters, 0.5 * 0.75 = 0.375, while the alpha stays at 1.
  EXPECT_TRUE(SpritesNear(Manager.ComputeInnerColor(1.5f), {0.375f, 0, 0.375f, 1}));
}

TEST_F(TRenderRecordFixture, SpriteCornersFollowTheAspectAndTheQuartersTheId)
{
  TWhiteSpritePFXManager Manager(nullptr);
  // The aspect is split evenly between the sides by its square root: width times 2 and height
  // divided by 2, so the sprite keeps its area.
  Manager.SetAspectRatio(4);
  glMatrixMode(GL_MODELVIEW);
  // The corners are laid out along the view's axes when rendering is initialized. With an identity
  // matrix these are plain X and Y, so the matrix has to be set first.
  glLoadIdentity();
  Manager.InitializeRendering();
  // The sine and cosine of 45 degrees, as the corners lie on the diagonals.
  const Single D = std::sqrt(0.5f);
  EXPECT_NEAR(Manager.BaseCorners()[0].X, 2 * D, 1e-5);   // half width 2, half height 0.5
  EXPECT_NEAR(Manager.BaseCorners()[0].Y, 0.5f * D, 1e-5);
  EXPECT_NEAR(Manager.BaseCorners()[2].X, -2 * D, 1e-5);
  // Larger aspects are held at 1000.
  Manager.SetAspectRatio(1e9f);
  EXPECT_EQ(Manager.AspectRatio(), 1000);

  Manager.SetSpritesPerTexture(sptFour);
  Manager.SetColorMode(scmInner);
  for (int I = 0; I < 7; ++I)
    Manager.CreateParticle();
  {
    TSpriteCoordRecorder Recorder;
    Manager.BeginParticles();
    // The seventh particle has ID 6, and 6 modulo 4 is 2, which selects the quarter with U from
    // 0.5 to 1 and V from 0 to 0.5. The first coordinate is the quarter's upper right corner and
    // the third the opposite one.
    Manager.RenderParticle(Manager.Particles()->Particle(6));
    Manager.EndParticles();
    ASSERT_EQ(Recorder.Coords().size(), 4u);
    EXPECT_EQ(Recorder.Coords()[0], (std::array<Single, 2>{1, 0.5f}));   // the lower right quarter
    EXPECT_EQ(Recorder.Coords()[2], (std::array<Single, 2>{0.5f, 0}));
  }
  Manager.FinalizeRendering();
}

TEST(TQVRBaseSpritePFXManager, ASpriteParticleDrawsItsInnerColourAtItsCentre)
{
  TViewedScene V;
  auto* Renderer = V.Scene.ObjectRoot()->AddNewChild<TQVRParticleFXRenderer>();
  TWhiteSpritePFXManager Manager(nullptr);
  Manager.SetRenderer(Renderer);
  Manager.SetParticleSize(0.5f);
  Manager.CreateParticle();                  // at the origin, age 0: opaque yellow
  V.Viewer.Render();
  V.Viewer.Render();
  // Yellow means high red and green with almost no blue. The limits leave room for blending, and
  // the pixel near the viewer's corner must stay black because the sprite does not reach it.
  const std::array<Byte, 4> Centre = ViewerPixel(V.Viewer, 32, 32);
  EXPECT_GT(Centre[0], 200);
  EXPECT_GT(Centre[1], 200);
  EXPECT_LT(Centre[2], 20);
  EXPECT_EQ(ViewerPixel(V.Viewer, 1, 1)[0], 0);
  EXPECT_EQ(Manager.Prepared, 1);            // the texture is made once

  // Another manager drawing with the first one's sprites paints none of its own.
  TQVRBaseSpritePFXManager Borrower(nullptr);
  Borrower.SetRenderer(Renderer);
  // The borrower takes the texture already made, so the count of painted images stays at 1 even
  // though a second manager draws.
  Borrower.SetShareSprites(&Manager);
  Borrower.CreateParticle()->Position = {0.5f, 0, 0};
  EXPECT_NO_THROW(V.Viewer.Render());
  EXPECT_EQ(Manager.Prepared, 1);
  // The quarters change the image's layout, so the old texture cannot be kept and the next frame
  // paints again.
  Manager.SetSpritesPerTexture(sptFour);
  V.Viewer.Render();
  EXPECT_EQ(Manager.Prepared, 2);            // a new layout, a new texture

  // A circle of sharing managers ends in a texture of their own.
  Borrower.SetRenderer(nullptr);
  TWhiteSpritePFXManager Other(nullptr);
  // Other borrows from Manager and, after the next line, Manager from Other. Following the links
  // without a stop would never end.
  Other.SetShareSprites(&Manager);
  Manager.SetShareSprites(&Other);
  EXPECT_NO_THROW(V.Viewer.Render());
  // Cuts the circle while both managers still exist; Other, declared last, is destroyed first.
  Manager.SetShareSprites(nullptr);
}

TEST(TQVRBaseSpritePFXManager, AFreedSharedManagerIsForgotten)
{
  TQVRBaseSpritePFXManager Borrower(nullptr);
  {
    // Destroyed at the end of this block while Borrower lives on, which must then hold null and
    // not a dangling pointer.
    TWhiteSpritePFXManager Owner(nullptr);
    Borrower.SetShareSprites(&Owner);
  }
  EXPECT_EQ(Borrower.ShareSprites(), nullptr);
}

TEST(TQVRBaseSpritePFXManager, TheSharedMaterialIsPublishedAndStreamedByItsName)
{
  // Builds the same library, with the same names, for the writer and for the reader. The owner
  // passed in frees it.
  const auto MakeLibrary = [](TComponent* AOwner) {
    auto* Library = new TQVRMaterialLibrary(AOwner);
    Library->SetName("Lib");
    Library->Materials()->Add()->SetName("Glow");
    return Library;
  };
  TQVRBaseSpritePFXManager Manager(nullptr);
  TQVRMaterialLibrary* Library = MakeLibrary(&Manager);
  Manager.SetShareMaterialLibrary(Library);
  const TPropInfo* P = Manager.ClassType()->FindProperty("ShareLibMaterial");
  ASSERT_NE(P, nullptr);
  TQVRLibMaterial* Glow = Library->Materials()->GetItem(0);
  // Sets the material through the published property, as a designer or reader would. Giving the
  // object also fills in the name, the part that is streamed.
  P->Set(Manager, TPropValue(static_cast<TPersistent*>(Glow)));
  EXPECT_EQ(Manager.ShareLibMaterial(), Glow);
  EXPECT_EQ(Manager.ShareLibMaterialName(), "Glow");

  // The material travels as its name and is found again in the reader's library.
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Manager);
  Stream.SetPosition(0);
  TQVRBaseSpritePFXManager Read(nullptr);
  // Has to exist before the read, since the names in the stream are looked up among the reader's
  // own components.
  TQVRMaterialLibrary* ReadLibrary = MakeLibrary(&Read);
  ASSERT_NO_THROW(TReader::ReadComponentFromStream(&Stream, &Read));
  EXPECT_EQ(Read.ShareMaterialLibrary(), ReadLibrary);
  // Compares addresses: the material must be the one in the reader's library, not the writer's
  // equal-named one.
  EXPECT_EQ(Read.ShareLibMaterial(), ReadLibrary->Materials()->GetItem(0));
}

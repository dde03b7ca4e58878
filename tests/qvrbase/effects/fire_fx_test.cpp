// Fires: the manager's particle buffer, its step, explosions and file keys; the effect's stream
// form; the flames on screen.
#include "effects_fixture.h"

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/filer.h"
#include "rtl/random.h"
#include "rtl/streams.h"

TEST(TQVRFireFXManager, MaxParticlesBelowZeroGivesAnEmptyBuffer)
{
  TQVRFireFXManager M(nullptr);
  M.IsotropicExplosion(nullptr, 10, 1, 2, 1);
  ASSERT_EQ(M.ParticleCount(), 10);
  // A negative maximum is raised to 0 and the ten live particles go with the old buffer. The later
  // limit of 4 then accepts only four of the ten requested.
  M.SetMaxParticles(-5);
  EXPECT_EQ(M.MaxParticles(), 0);
  EXPECT_EQ(M.ParticleCount(), 0);
  M.SetMaxParticles(4);
  M.IsotropicExplosion(nullptr, 10, 1, 2, 1);
  EXPECT_EQ(M.ParticleCount(), 4);
}

TEST(TQVRFireFXManager, ExplosionsAddTheirNumberUpToTheBuffer)
{
  struct TCase { Integer Number, Expected; };
  // A negative number means as many as fit, and the untouched buffer holds 256. Zero stays zero,
  // and 1000 is cut down to the space there is.
  const TCase Cases[] = {{-1, 256}, {-50, 256}, {0, 0}, {7, 7}, {1000, 256}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Number);
    TQVRFireFXManager Iso(nullptr), Ring(nullptr);
    Iso.IsotropicExplosion(nullptr, C.Number, 1, 2, 1);
    Ring.RingExplosion(nullptr, 1, 2, 1, {1, 0, 0}, {0, 0, 1}, C.Number);
    EXPECT_EQ(Iso.ParticleCount(), C.Expected);
    EXPECT_EQ(Ring.ParticleCount(), C.Expected);
  }
}

TEST(TQVRFireFXManager, AnExplosionThrowsAtItsSpeedsFromTheOrigin)
{
  // Particle speeds and lives are random, so a fixed seed makes each run check the same values.
  RandSeed = 3;
  TQVRBaseSceneObject Origin(nullptr);
  Origin.Position()->SetPoint(5, 1, -2);
  TQVRFireFXManager M(nullptr);
  // With no radius, x and z must match the origin exactly and can be compared without a tolerance.
  M.FireRadius = 0;
  M.IsotropicExplosion(&Origin, 20, 2, 3, 1);
  M.RingExplosion(&Origin, 2, 3, 1, {1, 0, 0}, {0, 0, 1}, 20);
  for (Integer I = 0; I < M.ParticleCount(); ++I) {
    const TFireParticle& P = M.Particle(I);
    EXPECT_EQ(P.Position.X, 5);
    EXPECT_EQ(P.Position.Z, -2);
    const Single Speed = std::sqrt(P.Velocity.X * P.Velocity.X + P.Velocity.Y * P.Velocity.Y + P.Velocity.Z * P.Velocity.Z);
    // Speeds are drawn between the two given limits; the small margin covers the rounding of the
    // squares and the root.
    EXPECT_GE(Speed, 2 - 1e-4f);
    EXPECT_LE(Speed, 3 + 1e-4f);
    // The buffer is filled in order of the calls, so the first 20 particles belong to the
    // isotropic explosion and the rest to the ring.
    if (I >= 20) {
      EXPECT_EQ(P.Velocity.Y, 0) << "a ring lies in the plane of its axes";
    }
    EXPECT_GE(P.Life, 1.5f);
    EXPECT_LE(P.Life, 3);
  }
}

TEST(TQVRFireFXManager, WithIntervalsOneParticleComesPerIntervalElseTheBufferRefills)
{
  TQVRFireFXManager M(nullptr);
  M.SetMaxParticles(50);
  // The step of 0.05 is half of the 0.1 interval, so it only adds to the accumulator.
  M.CalcFire(nullptr, 1, 3, 0.1f, 0.05f);
  EXPECT_EQ(M.ParticleCount(), 0) << "half an interval";
  M.CalcFire(nullptr, 1, 3, 0.1f, 0.06f);
  EXPECT_EQ(M.ParticleCount(), 1);
  // The accumulator counts intervals, not seconds: 0.5 + 0.6 = 1.1, one particle is made, and 0.1
  // of an interval carries over to the next step.
  EXPECT_NEAR(M.Accumulator(), 0.1f, 1e-4f);
  // Without intervals, a step far shorter than one interval still fills all 50 places at once.
  M.UseInterval = false;
  M.CalcFire(nullptr, 1, 3, 0.1f, 0.01f);
  EXPECT_EQ(M.ParticleCount(), 50);
  M.Disabled = true;
  M.CalcFire(nullptr, 1, 3, 0.1f, 10);
  EXPECT_EQ(M.ParticleCount(), 0) << "disabled: the particles die out and none come";
}

TEST(TQVRFireFXManager, MissingKeysTakeTheReadersDefaults)
{
  TQVRParserEx Doc;
  // Only one key is present. The others do not keep the values of a fresh manager: UseInterval,
  // for instance, is on after construction but off after this load.
  ASSERT_TRUE(Doc.LoadFromText("section.begin\n MaxParticles = 20\nsection.end\n"));
  TQVRFireFXManager M(nullptr);
  ASSERT_TRUE(M.LoadFromParserStruct(Doc.Section(0)));
  EXPECT_EQ(M.MaxParticles(), 20);
  EXPECT_FALSE(M.UseInterval);
  EXPECT_FALSE(M.NoZWrite);
  EXPECT_EQ(M.FireRadius, 0);
  EXPECT_EQ(M.FireDir()->Y(), 1);
  EXPECT_EQ(M.InnerColor()->Alpha(), 0);
  M.CalcFire(nullptr, 1, 3, 0.1f, 0.01f);
  EXPECT_EQ(M.ParticleCount(), 20) << "without \"UseInterval\" every step refills the buffer";
  EXPECT_FALSE(M.LoadFromParserStruct(nullptr));
}

TEST(TQVRFireFXManager, KeysRoundTrip)
{
  TQVRFireFXManager M(nullptr);
  M.SetMaxParticles(77);
  M.FireDir()->SetVector(1, 2, 3);
  const TQVRColor Blue(nullptr, {0, 0, 1, 0.5f});
  M.SetOuterColor(&Blue);
  M.FireBurst = -2;
  M.Paused = true;
  // Comparing the saved text covers every key that is written, and the non-default values set
  // above show up any key that fails to travel. The same text then checks Assign.
  const std::string Saved = DumpSection([&](TQVRParserStruct* S) { M.SaveToParserStruct(S); });
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Saved));
  TQVRFireFXManager Other(nullptr);
  Other.LoadFromParserStruct(Doc.Section(0));
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Other.SaveToParserStruct(S); }), Saved);
  TQVRFireFXManager Copy(nullptr);
  Copy.Assign(&M);
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Copy.SaveToParserStruct(S); }), Saved);
}

TEST(TQVRFireFXManager, ItsSettingsTravelInTheComponentStreamAndDefaultsStayOut)
{
  // Returns the raw bytes of the component stream, which serve both for searching property names
  // and for reading back.
  const auto Streamed = [](TQVRFireFXManager& AManager) {
    TMemoryStream Stream;
    TWriter::WriteComponentToStream(&Stream, &AManager);
    return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  };
  TQVRFireFXManager Plain(nullptr);
  const String Defaults = Streamed(Plain);
  // A property's name appears in the stream only when its value is stored, so a missing name shows
  // that the default was left out.
  for (const char* Name : {"ParticleSize", "MaxParticles", "ParticleLife", "NoZWrite"})
    EXPECT_EQ(Defaults.find(Name), std::string::npos) << Name;

  TQVRFireFXManager M(nullptr);
  M.SetMaxParticles(77);
  M.ParticleLife = 5;
  M.ParticleSize = 2.5f;
  M.FireRadius = 0.25f;
  M.Paused = true;
  // False is the non-default value here. A writer that skipped properties merely for being zero or
  // false would lose it, and reading would bring back true.
  M.NoZWrite = false;
  M.FireDir()->SetVector(1, 2, 3);
  const TQVRColor Blue(nullptr, {0, 0, 1, 0.5f});
  M.SetOuterColor(&Blue);
  TStringStream Stream(Streamed(M));
  TQVRFireFXManager Back(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Back);
  EXPECT_EQ(Back.MaxParticles(), 77);
  EXPECT_EQ(Back.ParticleLife, 5);
  EXPECT_FLOAT_EQ(Back.ParticleSize, 2.5f);
  EXPECT_FLOAT_EQ(Back.FireRadius, 0.25f);
  EXPECT_TRUE(Back.Paused);
  EXPECT_FALSE(Back.NoZWrite);
  EXPECT_FLOAT_EQ(Back.FireDir()->Z(), 3);
  EXPECT_FLOAT_EQ(Back.OuterColor()->Blue(), 1);
  EXPECT_FLOAT_EQ(Back.OuterColor()->Alpha(), 0.5f);
}

TEST(TQVRBFireFX, TheStreamFormNamesTheManagerAndReadingLeavesTheEffectUnbound)
{
  TQVRFireFXManager Manager(nullptr);
  Manager.SetName("Flames");
  TQVRBaseSceneObject Owner(nullptr);
  TQVRBFireFX* Fire = FindOrCreateFireFX(&Owner, "");
  Fire->SetManager(&Manager);
  TStringStream Stream;
  {
    // The writer collects output in its own buffer, so it has to be destroyed at the end of this
    // block before the stream's contents are examined.
    TWriter Writer(&Stream, 4096);
    Fire->WriteToFiler(Writer);
  }
  EXPECT_NE(Stream.DataString().find("Flames"), std::string::npos);
  Stream.Seek(0, soBeginning);
  TReader Reader(&Stream, 4096);
  Fire->ReadFromFiler(Reader);
  // The stream holds only the manager's name, not a pointer. Reading drops the existing link on
  // both sides, so the effect leaves the manager's count too.
  EXPECT_EQ(Fire->Manager(), nullptr);
  EXPECT_EQ(Manager.EffectCount(), 0);

  // Three bytes end in the middle of the data, and the reader must raise an error instead of
  // returning a half-read effect.
  TStringStream Truncated(Stream.DataString().substr(0, 3));
  TReader Short(&Truncated, 4096);
  EXPECT_THROW(Fire->ReadFromFiler(Short), Exception);
}

namespace {

// A fire over a renderer in a viewed scene (camera at (0, 0, 10) looking down -Z), its owner at
// the origin, with its own clock step.
struct TFireScene
{
  explicit TFireScene(Integer ASize = 64) : Scene(ASize, ASize)
  {
    // The seed is set before anything is created, so each scene produces the same fire.
    RandSeed = 11;
    Renderer = Scene.Scene.ObjectRoot()->AddNewChild<TQVRFireFXRenderer>();
    Manager.SetRenderer(Renderer);
    Owner = Scene.Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Fire = FindOrCreateFireFX(Owner, "");
    Fire->SetManager(&Manager);
    // Sets the step the effect takes while a frame is rendered: 0.05 seconds for each Render call.
    // Tests compute particle lives from it.
    Manager.Advance({0.05, 0.05});
  }
  // Members are destroyed in reverse order, so the manager goes before the scene whose tree
  // contains the renderer. The link between them is cut first, while both still exist.
  ~TFireScene() { Manager.SetRenderer(nullptr); }
  std::unique_ptr<TQVRBitmap32> Render()
  {
    Scene.Viewer.Render();
    return Scene.Viewer.Buffer()->CaptureBitmap32();
  }
  TViewedScene Scene;
  TQVRFireFXManager Manager{nullptr};
  TQVRFireFXRenderer* Renderer = nullptr;
  TQVRBaseSceneObject* Owner = nullptr;
  TQVRBFireFX* Fire = nullptr;
};

// Counts pixels whose first channel is above 24, with four bytes to a pixel. Both row limits are
// inclusive, so a whole frame ends at height - 1.
Integer FireLitPixels(const TQVRBitmap32& AFrame, Integer AFirstRow, Integer ALastRow)
{
  Integer Lit = 0;
  for (Integer Y = AFirstRow; Y <= ALastRow; ++Y)
    for (Integer X = 0; X < AFrame.Width(); ++X)
      Lit += AFrame.ScanLine(Y)[X * 4] > 24 ? 1 : 0;
  return Lit;
}

}  // namespace

TEST(TQVRBFireFX, AnIntervalOfZeroOrPausingStopsTheStep)
{
  for (int Mode = 0; Mode < 2; ++Mode) {
    SCOPED_TRACE(Mode);
    TFireScene S;
    // Speeds of zero leave the remaining life as the thing to watch for a step.
    S.Manager.IsotropicExplosion(nullptr, 5, 0, 0, 1);
    const Single Life = S.Manager.Particle(0).Life;
    // An interval of 0 offers nothing to divide time by, so it halts the whole step just as a
    // pause does: no particle is added and none ages.
    if (Mode == 0)
      S.Manager.ParticleInterval = 0;
    else
      S.Manager.Paused = true;
    S.Render();
    EXPECT_EQ(S.Manager.ParticleCount(), 5);
    EXPECT_EQ(S.Manager.Particle(0).Life, Life);
  }
}

TEST(TQVRBFireFX, FireBurstOfEitherSignSpeedsTheFireUp)
{
  struct TCase { Single Burst, Factor; };
  // The factor is 1 plus the size of the burst, whatever its sign: -3 gives 4, and one frame takes
  // 4 * 0.05 = 0.2 off a particle's life.
  const TCase Cases[] = {{0, 1}, {1, 2}, {-1, 2}, {-3, 4}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Burst);
    TFireScene S;
    // Disabling stops new particles but not ageing, so particle 0 remains the one that was
    // measured before the frame.
    S.Manager.Disabled = true;
    S.Manager.FireBurst = C.Burst;
    S.Manager.IsotropicExplosion(nullptr, 1, 0, 0, 1);
    const Single Life = S.Manager.Particle(0).Life;
    S.Render();
    EXPECT_NEAR(S.Manager.Particle(0).Life, Life - 0.05f * C.Factor, 1e-5f);
  }
}

TEST(TQVRBFireFX, OneLiveParticleDrawsNothingAndTwoDrawBoth)
{
  struct TCase { Integer Particles; bool Drawn; };
  // A count of 1 is the boundary: drawing starts at two live particles, and from then on includes
  // them all.
  const TCase Cases[] = {{1, false}, {2, true}, {30, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Particles);
    TFireScene S;
    // Pausing keeps the count fixed during the frame, so no new particle can turn the case of one
    // into a case of two.
    S.Manager.Paused = true;
    S.Manager.FireRadius = 0.5f;
    S.Manager.IsotropicExplosion(nullptr, C.Particles, 0, 0, 1);
    const auto Frame = S.Render();
    EXPECT_EQ(FireLitPixels(*Frame, 0, Frame->Height() - 1) > 0, C.Drawn);
  }
}

namespace {

// An unlit black wall facing the camera at z = 2, its top edge at y = 0: the ground the fire
// stands on, as the camera sees it.
class TFireGround : public TQVRImmaterialSceneObject
{
public:
  using TQVRImmaterialSceneObject::TQVRImmaterialSceneObject;
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    // Lighting and the current colour are saved and restored, so the black set here does not leak
    // into objects drawn later.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    // At z = 2 the wall stands between the camera at z = 10 and the fire at the origin. It hides
    // flames below y = 0 only if they are depth tested against it.
    glVertex3f(-10, -10, 2);
    glVertex3f(10, -10, 2);
    glVertex3f(10, 0, 2);
    glVertex3f(-10, 0, 2);
    glEnd();
    glPopAttrib();
  }
};

}  // namespace

TEST(TQVRBFireFX, BurnsAboveItsOwnerAndNotThroughTheGround)
{
  TFireScene S(64);
  auto* Ground = S.Scene.Scene.ObjectRoot()->AddNewChild<TFireGround>();
  Ground->IncludeObjectStyle(osDirectDraw);
  S.Manager.UseInterval = false;                // a full fire from the first frame
  S.Manager.FireRadius = 0.3f;
  S.Manager.ParticleSize = 0.5f;
  std::unique_ptr<TQVRBitmap32> Frame;
  // Ten frames of 0.05 seconds give the particles half a second to rise above their owner.
  for (int I = 0; I < 10; ++I)
    Frame = S.Render();
  // The owner at the origin and the ground's top edge (at eye height) are seen on the middle row;
  // rows go from the bottom.
  const Integer Middle = Frame->Height() / 2;
  // Two rows around the middle are left out on each side, so rounding at the ground's edge cannot
  // decide the result. The middle of 64 rows is 32, so flames are sought from row 34 up and
  // darkness is required up to row 30.
  EXPECT_GT(FireLitPixels(*Frame, Middle + 2, Frame->Height() - 1), 20) << "flames above the owner";
  EXPECT_EQ(FireLitPixels(*Frame, 0, Middle - 2), 0) << "nothing below the ground's edge";
  bool Warm = false;
  for (Integer Y = Middle; Y < Frame->Height(); ++Y)
    for (Integer X = 0; X < Frame->Width(); ++X) {
      const Byte* P = Frame->ScanLine(Y) + X * 4;
      // One pixel is enough: its red must exceed 60 and lead blue by more than 30, which rules out
      // grey and bluish light.
      Warm = Warm || (P[0] > 60 && P[0] > P[2] + 30);
    }
  EXPECT_TRUE(Warm) << "the flames shade from yellow to orange, not blue";
}

// particle_source_test.cpp - the particle source: its emission rate, sleep and life, the bursts
// and explosions in absolute and relative mode, its dispersions, named parameters, and its
// property-tree and filer forms (a file with missing keys loads with a new effect's values).
#include "qvrbase/scene/particle_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "particles_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/random.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// An object with a source effect feeding a logging manager whose particles live ALife seconds.
struct TSourceFixture
{
  // Log is not in this initializer list because it is declared before Manager and so already
  // exists when Manager takes its reference to it. The default life of 100 seconds is longer than
  // the runs in the tests that use it, so there the particle count equals the number emitted.
  explicit TSourceFixture(Single ALife = 100) : Manager(Log, 'p', ALife)
  {
    Source = FindOrCreateSourcePFXEffect(&Object, "smoke");
    Source->SetManager(&Manager);
  }
  // AN steps of ADelta seconds: the object's effects, then the manager, as the clock runs them.
  void Run(Integer AN, Double ADelta)
  {
    for (Integer I = 0; I < AN; ++I) {
      // Time moves on before the two calls, so the effects and the manager see the same new time
      // in one step. Particles emitted in a step are already in the manager when it advances.
      Time += ADelta;
      Object.ProgressBehaviours({ADelta, Time});
      Manager.Advance({ADelta, Time});
    }
  }
  // Must stay above Manager, which keeps a reference to this vector for its whole life.
  std::vector<std::string> Log;
  TQVRBaseSceneObject Object{nullptr};
  TLoggingPFXManager Manager;
  // A plain pointer to the effect found on Object. Once the effect's life has run out it leaves
  // the object, so a test must not use this pointer after that.
  TQVRSourcePFXEffect* Source = nullptr;
  Double Time = 0;
};

}  // namespace

// An emission leaves one interval behind in the accumulator. With 0.25 and steps of 0.125 the
// accumulator first reaches two intervals, 0.5, at step four; one particle leaves and 0.25 stays.
// Steps six and eight repeat this, hence 3 particles after one second. All these numbers are
// powers of two, so nothing is lost to rounding.
TEST(TQVRSourcePFXEffect, TheFirstBatchLeavesAtTwoIntervalsThenOnePerInterval)
{
  TSourceFixture F;
  F.Source->SetParticleInterval(0.25f);
  std::vector<Integer> Counts;
  for (int Step = 0; Step < 8; ++Step) {
    F.Run(1, 0.125);
    Counts.push_back(F.Manager.ParticleCount());
  }
  EXPECT_EQ(Counts, (std::vector<Integer>{0, 0, 0, 1, 1, 2, 2, 3}));
  EXPECT_DOUBLE_EQ(F.Source->TimeAccumulator(), 0.25);

  TSourceFixture Long;
  Long.Source->SetParticleInterval(0.125f);
  // One long step catches up on the whole backlog: a second holds eight intervals of 0.125, seven
  // are emitted and one stays in the accumulator.
  Long.Run(1, 1);
  EXPECT_EQ(Long.Manager.ParticleCount(), 7);
  EXPECT_DOUBLE_EQ(Long.Source->TimeAccumulator(), 0.125);
  TSourceFixture Ring;
  Ring.Source->SetParticleInterval(0.125f);
  Ring.Source->SetProgressMode(spmRingExp);
  // In ring mode each interval gives a batch of this many particles, so the same seven intervals
  // make 7 * 3 = 21.
  Ring.Source->SetExpNumbParticles(3);
  Ring.Run(1, 1);
  EXPECT_EQ(Ring.Manager.ParticleCount(), 21);
}

TEST(TQVRSourcePFXEffect, CountsFollowTheRateAndTheLifeOfTheParticles)
{
  // Twenty particles a second living one second each, for ten seconds at thirty steps a second.
  TSourceFixture F(1);
  F.Source->SetParticleInterval(0.05f);
  F.Run(300, 1.0 / 30);
  // NextID counts the particles ever made: ten seconds at 0.05 is 200 intervals, less the one held
  // back. ParticleCount has only those still alive, about one second's worth at twenty a second.
  // The tolerances cover the rounding of 0.05 and 1/30 and the step in which a particle dies.
  EXPECT_NEAR(F.Manager.NextID(), 199, 1);
  EXPECT_NEAR(F.Manager.ParticleCount(), 20, 2);
}

// The life runs only while the interval is positive: three seconds pass here against a life of
// one, and the effect is still there with its life untouched.
TEST(TQVRSourcePFXEffect, NoIntervalStopsItAndALifeEndsIt)
{
  TSourceFixture F;
  F.Source->SetParticleInterval(0);
  F.Source->SetLifeTime(1);
  F.Run(30, 0.1);
  EXPECT_EQ(F.Manager.ParticleCount(), 0);
  EXPECT_EQ(F.Source->LifeTime(), 1);      // does not run down either
  // The setter raises a negative interval to 0, while the named parameter below stores -1 as
  // given. Code reading the interval must therefore cope with negative values too.
  F.Source->SetParticleInterval(-1);
  EXPECT_EQ(F.Source->ParticleInterval(), 0);
  F.Source->SetParamFloat("particleinterval", -1);
  EXPECT_EQ(F.Source->ParticleInterval(), -1);

  F.Source->SetParticleInterval(0.1f);
  // Half of the one-second life is used here. The next six steps bring the total to 1.1, a full
  // step past the end, so the rounding of summed tenths cannot decide the result.
  F.Run(5, 0.1);
  // Effects are found by name without regard to case.
  EXPECT_EQ(FindSourcePFXEffect(&F.Object, "SMOKE"), F.Source);
  F.Run(6, 0.1);
  EXPECT_EQ(FindSourcePFXEffect(&F.Object, "smoke"), nullptr);   // gone after its second
  EXPECT_GT(F.Manager.ParticleCount(), 0);                        // its particles stay
}

// The time by which a step overshoots the sleep is dropped, not credited to the emission. After
// 1.15 seconds the accumulator is 0 rather than 0.15, and the wait of two intervals starts from
// there.
TEST(TQVRSourcePFXEffect, ASleepDelaysTheFirstBatchOnce)
{
  TSourceFixture F;
  F.Source->SetParticleInterval(0.1f);
  F.Source->SetSleepTime(1);
  F.Run(10, 0.1);
  EXPECT_EQ(F.Manager.ParticleCount(), 0);
  F.Run(1, 0.15);                           // passes the sleep: the accumulator starts again
  EXPECT_EQ(F.Source->SleepTime(), 0);
  EXPECT_EQ(F.Source->TimeAccumulator(), 0);
  // Three tenths come to just under three intervals, since 0.1f is a little above 0.1. Two whole
  // intervals fit and one is held back, which leaves one particle.
  F.Run(3, 0.1);
  EXPECT_EQ(F.Manager.ParticleCount(), 1);
}

// The owner stands at X 10 and is turned by 90 degrees, so its local Z axis lies along world X. A
// part that was turned shows up in X and one that was not stays in Z, which tells the two modes
// apart.
TEST(TQVRSourcePFXEffect, RelativeModeTurnsBurstsWithTheOwnerAndExplosionsOnlyInSpeed)
{
  TSourceFixture F;
  F.Object.Position()->SetPoint(10, 0, 0);
  F.Object.Turn(90);
  TQVRCoordinates Offset(nullptr, {0, 0, 1, 1}, csPoint), Speed(nullptr, {0, 0, 2, 0}, csVector);
  F.Source->SetInitialPosition(&Offset);
  F.Source->SetInitialVelocity(&Speed);
  // The effect is still in absolute mode, its initial setting, so the offset and speed keep their
  // Z of 1 and 2 despite the turned owner. The burst also hands the owner's place to the manager
  // as the source position.
  F.Source->Burst(0, 1);
  const TQVRParticle* Absolute = F.Manager.Particles()->Particle(0);
  EXPECT_NEAR(Absolute->Position.Z, 1, 1e-5);
  EXPECT_NEAR(Absolute->Velocity.Z, 2, 1e-5);
  EXPECT_EQ(F.Manager.SourcePosition().X, 10);

  F.Source->SetVelocityMode(svmRelative);
  F.Source->Burst(0, 1);
  const TQVRParticle* Turned = F.Manager.Particles()->Particle(1);
  // Local (0, 0, 1) becomes the owner's world direction. The expected values are built from it,
  // and the check on fabs(Forward.X) leaves open which way a positive turn goes.
  const TVector4f Forward = F.Object.GetWorldDirection();
  EXPECT_NEAR(Turned->Position.X, 10 + Forward.X, 1e-5);
  EXPECT_NEAR(Turned->Position.Z, Forward.Z, 1e-5);
  EXPECT_NEAR(Turned->Velocity.X, 2 * Forward.X, 1e-5);
  EXPECT_NEAR(std::fabs(Forward.X), 1, 1e-5);

  F.Source->SetVelocityDispersion(0);
  // The two vectors span the ring's plane, here Z and Y. The owner's turn carries Z over to X, so
  // whatever angle is drawn the speed has no Z part.
  F.Source->RingExplosionXY({0, 0, 1}, {0, 1, 0}, 0, 3, 3, 1);
  const TQVRParticle* Ring = F.Manager.Particles()->Particle(2);
  EXPECT_NEAR(Ring->Position.Z, 1, 1e-5);  // the place is never turned
  EXPECT_NEAR(Ring->Velocity.Z, 0, 1e-4);  // the speed is: no part along the turned-away Z
  // Turned is read after another particle was added, so a particle has to keep its address while
  // the list grows.
  EXPECT_EQ(F.Manager.SourcePosition().Z, Turned->Position.Z);   // explosions leave the pivot
  // A count of zero or less adds nothing: the two burst particles and the one from the ring
  // remain.
  F.Source->IsotropicExplosion(0, 1, 1, 0);
  F.Source->RingExplosion(0, 1, 1, -2);
  EXPECT_EQ(F.Manager.ParticleCount(), 3);
}

TEST(TQVRSourcePFXEffect, DispersionsStayInsideTheirBoxOrEllipsoid)
{
  TRandSeedKeeper Keep;
  // A fixed seed makes the draws the same on each run. The second mode goes on in the sequence
  // where the first one stopped.
  RandSeed = 1234;
  for (TQVRSourcePFXDispersionMode Mode : {sdmFast, sdmIsotropic}) {
    TSourceFixture F;
    F.Source->SetDispersionMode(Mode);
    F.Source->SetPositionDispersion(1);
    // The dispersion of 1 is multiplied by this range axis by axis, so X reaches 2, Y reaches 1
    // and Z reaches 0.5 to either side.
    TQVRCoordinates Range(nullptr, {2, 1, 0.5f, 0}, csPoint);
    F.Source->SetPositionDispersionRange(&Range);
    F.Source->Burst(0, 2000);
    Single Corner = 0;
    for (Integer I = 0; I < F.Manager.ParticleCount(); ++I) {
      const TVector3f& P = F.Manager.Particles()->Particle(I)->Position;
      // The ellipsoid's equation: 1 on its surface, and 1 + 1 + 1 = 3 at a corner of the box
      // around it. Isotropic points must stay at 1 or below, with a little room for rounding. The
      // fast mode fills the box, so some of its 2000 points must exceed 1.5, which no point of the
      // ellipsoid can.
      const Single E = (P.X / 2) * (P.X / 2) + P.Y * P.Y + (P.Z / 0.5f) * (P.Z / 0.5f);
      if (Mode == sdmIsotropic) {
        ASSERT_LE(E, 1.0001f);
      }
      ASSERT_LE(std::fabs(P.X), 2);
      ASSERT_LE(std::fabs(P.Z), 0.5f);
      Corner = std::max(Corner, E);
    }
    if (Mode == sdmFast) {
      EXPECT_GT(Corner, 1.5f);               // the box's corners are reached
    }
  }
}

TEST(TQVRSourcePFXEffect, NamedParametersReadAndWriteTheSettings)
{
  TSourceFixture F;
  F.Source->SetParamBool("Enabled", false);
  F.Source->SetParamInt("ExpNumbParticles", 4);
  F.Source->SetParamFloat("RotationDispersion", 2.5f);
  // Enum values are read without regard to case and given back in their declared spelling. The
  // unknown value on the next line leaves VelocityMode at svmAbsolute.
  F.Source->SetParamString("ProgressMode", "SPMISOEXP");
  F.Source->SetParamString("VelocityMode", "nonsense");
  // The 9 does not survive: the initial velocity is a vector, so its W reads back as 0.
  F.Source->SetParamVector4("InitialVelocity", 1, 2, 3, 9);
  F.Source->SetParamVector3("PositionDispersionRange", 4, 5, 6);
  F.Source->SetParamFloat("Unknown", 7);
  EXPECT_FALSE(F.Source->GetParamBool("enabled"));
  EXPECT_EQ(F.Source->GetParamInt("ExpNumbParticles"), 4);
  // An unknown name raises no error but reads as a fixed value, 1 for an integer and 0 for a
  // float. The 7 written to "Unknown" above is not kept.
  EXPECT_EQ(F.Source->GetParamInt("Other"), 1);
  EXPECT_EQ(F.Source->GetParamFloat("RotationDispersion"), 2.5f);
  EXPECT_EQ(F.Source->GetParamFloat("Unknown"), 0);
  EXPECT_EQ(F.Source->GetParamString("ProgressMode"), "spmIsoExp");
  EXPECT_EQ(F.Source->GetParamString("VelocityMode"), "svmAbsolute");
  Single X, Y, Z, W;
  F.Source->GetParamVector4("InitialVelocity", X, Y, Z, W);
  EXPECT_EQ(std::make_tuple(X, Y, Z, W), std::make_tuple(1.0f, 2.0f, 3.0f, 0.0f));   // a vector: W 0
  F.Source->GetParamVector3("PositionDispersionRange", X, Y, Z);
  EXPECT_EQ(Z, 6);
  EXPECT_EQ(TQVRSourcePFXEffect::StaticClass().DisplayName(), "PFX Source");
  EXPECT_EQ(TQVRSourcePFXEffect::StaticClass().DisplayDescription(), "Simple Particles FX Source");
}

TEST(TQVRSourcePFXEffect, AFileWithMissingKeysLoadsTheLoadTablesDefaults)
{
  const TTempFolder Temp;
  // The text goes through a real file and is read by a second document, so the load sees only what
  // was written to disk.
  const std::string File = (Temp.Path() / "sparks.pfx").string();
  {
    TQVRParserEx Document;
    ASSERT_TRUE(Document.LoadFromText("section.begin\n  VelocityDispersion = 0.5\n  ProgressMode = spmRingExp\n"
                                      "section.end\n"));
    ASSERT_TRUE(Document.SaveToFile(File));
  }
  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromFile(File));
  TSourceFixture F;
  F.Source->SetEnabled(false);
  // Scale 5 and interval 3 would survive a loader that skipped missing keys. Both read 0
  // afterwards, so loading overwrites settings the section does not name.
  F.Source->SetEffectScale(5);
  F.Source->SetParticleInterval(3);
  F.Source->LoadFromParser(Document.Section(0));
  EXPECT_EQ(F.Source->VelocityDispersion(), 0.5f);
  EXPECT_EQ(F.Source->ProgressMode(), spmRingExp);
  EXPECT_FALSE(F.Source->Enabled());
  EXPECT_EQ(F.Source->EffectScale(), 0);
  EXPECT_EQ(F.Source->ParticleInterval(), 0);
  EXPECT_EQ(F.Source->LifeTime(), 0);
  EXPECT_EQ(F.Source->ExpNumbParticles(), 1);
  EXPECT_EQ(F.Source->PositionDispersionRange()->Y(), 1);
  F.Source->LoadFromParser(nullptr);         // nothing happens

  // Saved, it writes all eighteen keys in their order; loaded again it saves the same text.
  TQVRParserEx Saved;
  F.Source->SaveToParser(Saved.AddSection());
  const String Text = Saved.SaveToText();
  size_t At = 0;
  for (const char* Key : {"InitialVelocity", "VelocityDispersion", "InitialPosition", "PositionDispersion",
                          "PositionDispersionRange", "ParticleInterval", "VelocityMode", "DispersionMode",
                          "RotationDispersion", "Enabled", "DisabledIfOwnerInvisible", "EffectScale", "LifeTime",
                          "ProgressMode", "MinExpInitSpeed", "MaxExpInitSpeed", "ExpNumbParticles", "SleepTime"}) {
    // Each search starts where the previous key was found, so a key written ahead of its
    // predecessor is missed and the failure names it.
    const size_t Found = Text.find(Key, At);
    ASSERT_NE(Found, std::string::npos) << Key;
    At = Found;
  }
  TQVRParserEx Again;
  ASSERT_TRUE(Again.LoadFromText(Text));
  // A second effect does the reloading. Equal text from it shows that the saved form carries all
  // that saving writes, with nothing left over from the first effect.
  TSourceFixture G;
  G.Source->LoadFromParser(Again.Section(0));
  TQVRParserEx Twice;
  G.Source->SaveToParser(Twice.AddSection());
  EXPECT_EQ(Twice.SaveToText(), Text);
}

TEST(TQVRSourcePFXEffect, TravelsWithItsObjectInComponentStreams)
{
  RegisterClass(&TQVRBaseSceneObject::StaticClass());
  TSourceFixture F;
  F.Object.SetName("Torch");
  F.Manager.SetName("Smoke");
  // The values set here differ from one another, so a property that is lost or swapped in the
  // stream shows up below.
  F.Source->SetParticleInterval(0.3f);
  F.Source->SetDispersionMode(sdmIsotropic);
  F.Source->SetRotationDispersion(1.5f);
  F.Source->SetDisabledIfOwnerInvisible(true);
  F.Source->SetEffectScale(2);
  TQVRCoordinates Range(nullptr, {3, 2, 1, 0}, csPoint);
  F.Source->SetPositionDispersionRange(&Range);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &F.Object);
  // Writing leaves the stream at its end, so it is wound back before reading.
  Stream.SetPosition(0);
  TQVRBaseSceneObject Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  TQVRSourcePFXEffect* Read = FindSourcePFXEffect(&Copy, "");
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(Read->Manager(), nullptr);       // managers are not found by name
  // Compared with a tolerance as 0.3 has no exact binary form; 1.5, 2 and 3 do and are compared
  // exactly.
  EXPECT_FLOAT_EQ(Read->ParticleInterval(), 0.3f);
  EXPECT_EQ(Read->DispersionMode(), sdmIsotropic);
  EXPECT_EQ(Read->RotationDispersion(), 1.5f);
  EXPECT_TRUE(Read->DisabledIfOwnerInvisible());
  EXPECT_EQ(Read->EffectScale(), 2);
  EXPECT_EQ(Read->PositionDispersionRange()->X(), 3);
}

TEST(TQVRSourcePFXEffect, AnInvisibleOwnerStopsItOnlyWhenAsked)
{
  TSourceFixture F;
  F.Source->SetParticleInterval(0.1f);
  F.Object.SetVisible(false);
  F.Run(5, 0.1);
  // The count is noted rather than fixed in advance. No particle dies within this second, so an
  // unchanged count afterwards means that nothing was emitted.
  const Integer Visible = F.Manager.ParticleCount();
  EXPECT_GT(Visible, 0);
  F.Source->SetDisabledIfOwnerInvisible(true);
  F.Run(5, 0.1);
  EXPECT_EQ(F.Manager.ParticleCount(), Visible);
}

// particle_fx_test.cpp - particles and their archive, the dynamic manager's step, blending
// switches, and the renderer's depth regions and drawing order across managers.
#include "qvrbase/scene/particle_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "objects_fixture.h"
#include "particles_fixture.h"
#include "rtl/streams.h"

namespace {

TQVRProgressTimes ParticleStep(Double ADelta, Double ANew)
{
  return {ADelta, ANew};
}

// A scene with a renderer, looked at from (0, 0, 10) down -Z; rendered once so the camera has its
// near plane.
struct TParticleScene
{
  TParticleScene()
  {
    Renderer = V.Scene.ObjectRoot()->AddNewChild<TQVRParticleFXRenderer>();
    V.Viewer.Render();
  }
  Single Near() const { return V.Camera->NearPlane(); }
  Single Depth() const { return V.Camera->DepthOfView(); }
  // The z of a particle at the renderer's distance AD from the camera.
  Single ZAt(Single AD) const { return 10 - (AD - 1); }
  std::vector<std::string> Drawn()
  {
    Log.clear();
    V.Viewer.Render();
    std::vector<std::string> Particles;
    for (const std::string& E : Log)
      if (E != "I" && E != "F" && E[0] != 'B' && E[0] != 'E')
        Particles.push_back(E);
    return Particles;
  }
  TViewedScene V;
  TQVRParticleFXRenderer* Renderer = nullptr;
  std::vector<std::string> Log;
};

}  // namespace

TEST(TQVRDynamicPFXManager, AParticleDiesAtItsAgeAndIdsKeepCounting)
{
  std::vector<std::string> Log;
  TLoggingPFXManager Manager(Log, 'a', 2);
  Manager.AddAt(0, 0, 0)->CreationTime = 0;
  Manager.AddAt(0, 0, 0)->CreationTime = 0.5;
  Manager.Advance(ParticleStep(1, 1.999));
  EXPECT_EQ(Manager.ParticleCount(), 2);
  Manager.Advance(ParticleStep(0.001, 2));
  ASSERT_EQ(Manager.ParticleCount(), 1);   // exactly 2 seconds old: dead
  EXPECT_EQ(Manager.Particles()->Particle(0)->ID, 1);
  EXPECT_EQ(Manager.CreateParticle()->ID, 2);
  EXPECT_EQ(Manager.CurrentTime(), 2);
}

// A manager's particles come from its own slots: a dead particle's slot is the next one handed
// out, and a particle taken from the list outlives the manager (its slots go with it).
TEST(TQVRDynamicPFXManager, ParticlesReuseTheirManagersSlotsAndMayOutliveIt)
{
  std::vector<std::string> Log;
  auto Manager = std::make_unique<TLoggingPFXManager>(Log, 'a', 2);
  TQVRParticle* First = Manager->AddAt(7, 0, 0);
  TQVRParticle* Second = Manager->AddAt(1, 0, 0);
  First->CreationTime = 0;
  Second->CreationTime = 5;
  Manager->Advance(ParticleStep(3, 3));
  ASSERT_EQ(Manager->ParticleCount(), 1);
  TQVRParticle* Third = Manager->CreateParticle();
  EXPECT_EQ(Third, First) << "the dead particle's slot";
  EXPECT_EQ(Third->Position.X, 0) << "a new particle";
  EXPECT_EQ(Third->ID, 2);
  ASSERT_GE(Manager->Particles()->Items().Remove(Second), 0);
  Manager.reset();
  EXPECT_EQ(Second->Position.X, 1);
  delete Second;
  auto Loose = std::make_unique<TQVRParticle>();
  EXPECT_EQ(Loose->EffectScale, 1);
}

TEST(TQVRDynamicPFXManager, MotionAccelerationAndFrictionPerSecond)
{
  std::vector<std::string> Log;
  for (Double Step : {0.25, 0.1}) {
    SCOPED_TRACE(Step);
    TLoggingPFXManager Manager(Log, 'a');
    TQVRParticle* P = Manager.AddAt(0, 0, 0);
    P->Velocity = {4, 0, 0};
    Manager.SetFriction(0.5f);
    TQVRCoordinates Down(nullptr, {0, -2, 0, 0}, csVector);
    Manager.SetAcceleration(&Down);
    for (Double T = Step; T < 1 + 1e-9; T += Step)
      Manager.Advance(ParticleStep(Step, T));
    EXPECT_NEAR(P->Velocity.X, 2, 1e-4);   // halved in one second whatever the steps
    EXPECT_LT(P->Velocity.Y, 0);
    EXPECT_GT(P->Position.X, 2);
  }
  TLoggingPFXManager Still(Log, 'b');
  TQVRParticle* P = Still.AddAt(0, 0, 0);
  P->Velocity = {1, 2, 3};
  Still.Advance(ParticleStep(0.5, 0.5));
  EXPECT_EQ(P->Velocity.Z, 3);              // friction 1 leaves it
  EXPECT_EQ(P->Position.Z, 1.5f);
}

TEST(TQVRDynamicPFXManager, ASwirlingParticleMovesTwiceAndNeedsARenderer)
{
  std::vector<std::string> Log;
  TParticleScene S;
  TLoggingPFXManager Manager(Log, 'a');
  TQVRParticle* P = Manager.AddAt(0, 0, 0);
  P->Velocity = {1, 0, 0};
  P->RotationSpeed = Single(M_PI) / 2;
  Manager.Advance(ParticleStep(1, 1));
  EXPECT_FLOAT_EQ(P->Position.X, 1);        // no renderer: a straight move
  Manager.SetRenderer(S.Renderer);
  Manager.Advance(ParticleStep(1, 2));
  // From (2, 0, 0) a quarter turn about the line of sight through the source puts it at distance 3.
  EXPECT_NEAR(std::hypot(P->Position.X, P->Position.Y), 3, 1e-4);
  EXPECT_NEAR(P->Position.X, 0, 1e-4);
  Manager.SetRenderer(S.Renderer);
  EXPECT_EQ(S.Renderer->Managers().size(), 1u);
  Manager.SetRenderer(nullptr);
  EXPECT_TRUE(S.Renderer->Managers().empty());
}

TEST(TQVRParticleList, AnArchiveKeepsWhatItStoresAndRefusesOtherVersions)
{
  TQVRParticleList List;
  auto* P = new TQVRParticle();
  P->ID = 7;
  P->Position = {1, 2, 3};
  P->Velocity = {4, 5, 6};
  P->CreationTime = 1.25;
  P->RotationSpeed = 2;
  P->EffectScale = 3;
  List.AddItem(P);
  List.AddItem(new TQVRParticle());
  const String Data = List.SaveToString();
  TQVRParticleList Copy;
  Copy.LoadFromString(Data);
  ASSERT_EQ(Copy.ItemCount(), 2);
  const TQVRParticle* Q = Copy.Particle(0);
  EXPECT_EQ(Q->ID, 7);
  EXPECT_EQ(Q->Position.Z, 3);
  EXPECT_EQ(Q->Velocity.X, 4);
  EXPECT_EQ(Q->CreationTime, 1.25);
  EXPECT_EQ(Q->RotationSpeed, 0);
  EXPECT_EQ(Q->EffectScale, 1);
  EXPECT_EQ(Q->OwnerList, &Copy);

  TMemoryStream Other;
  TBinaryWriter Writer(&Other);
  Writer.WriteInteger(1);                   // a list archive of another version
  Other.SetPosition(0);
  EXPECT_THROW(Copy.LoadFromStream(&Other), EFilerException);
  EXPECT_THROW(Copy.LoadFromString(Data.substr(0, Data.size() / 2)), Exception);
}

TEST(TQVRParticleFXManager, AManagerThatLeavesItsDrawingAbstractRaises)
{
  TQVRParticleFXManager Bare(nullptr);
  TQVRParticle P;
  EXPECT_THROW(Bare.RenderParticle(&P), EAbstractError);
  EXPECT_THROW(Bare.InitializeRendering(), EAbstractError);
  TQVRDynamicPFXManager Dynamic(nullptr);
  EXPECT_THROW(Dynamic.Advance(ParticleStep(1, 1)), EAbstractError);
}

struct TBlendCase
{
  TBlendingMode Renderer, Manager;
  bool Enabled;
  GLint Source, Destination;
};
const TBlendCase BlendCases[] = {
    {bmAdditive, bmTransparency, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {bmAdditive, bmModulate, true, GL_DST_COLOR, GL_ZERO},
    {bmTransparency, bmOpaque, false, 0, 0},
    {bmOpaque, bmAdditive, true, GL_SRC_ALPHA, GL_ONE},
    {bmOpaque, bmAlphaTest50, false, 0, 0},
    {bmAdditive, bmAdditive, true, GL_SRC_ALPHA, GL_ONE},
};

TEST_F(TRenderRecordFixture, ManagersSwitchFromTheRenderersBlendingAndBack)
{
  TQVRParticleFXRenderer Renderer(nullptr);
  std::vector<std::string> Log;
  TLoggingPFXManager Manager(Log, 'a');
  Manager.SetRenderer(&Renderer);
  const auto Blend = [] {
    GLint Source = 0, Destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &Source);
    glGetIntegerv(GL_BLEND_DST, &Destination);
    return std::make_tuple(bool(glIsEnabled(GL_BLEND)), Source, Destination);
  };
  for (const TBlendCase& C : BlendCases) {
    SCOPED_TRACE(int(C.Manager));
    Renderer.SetBlendingMode(C.Renderer);
    Manager.SetBlendingMode(C.Manager);
    // The renderer's own state, as it sets it for the pass.
    const bool RendererBlends = C.Renderer == bmAdditive || C.Renderer == bmTransparency;
    if (RendererBlends) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, C.Renderer == bmAdditive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
    const auto Before = Blend();
    Manager.ApplyBlendingMode();
    const auto During = Blend();
    EXPECT_EQ(std::get<0>(During), C.Enabled);
    if (C.Enabled) {
      EXPECT_EQ(std::get<1>(During), C.Source);
      EXPECT_EQ(std::get<2>(During), C.Destination);
    }
    Manager.RestoreBlendingMode();
    const auto After = Blend();
    EXPECT_EQ(std::get<0>(After), std::get<0>(Before));
    if (std::get<0>(Before)) {              // the function only matters while blending
      EXPECT_EQ(After, Before);
    }
  }
}

TEST(TQVRParticleFXRenderer, DrawsFarToNearAcrossManagersAndUnsortedParticlesLast)
{
  TParticleScene S;
  TLoggingPFXManager A(S.Log, 'a'), B(S.Log, 'b'), Flat(S.Log, 'u');
  for (TLoggingPFXManager* M : {&A, &B, &Flat})
    M->SetRenderer(S.Renderer);
  Flat.SetZSort(false);
  A.SetZSort(true);
  B.SetZSort(true);
  A.AddAt(0, 0, 0);                         // near
  B.AddAt(0, 0, -40);                       // far
  A.AddAt(0, 0, -20);                       // between
  Flat.AddAt(0, 0, -60);
  Flat.AddAt(0, 0, 8);
  B.AddAt(0, 0, -0.0001f);                  // the near region again, collected after a0
  EXPECT_EQ(S.Drawn(), (std::vector<std::string>{"b0", "a1", "b1", "a0", "u1", "u0"}));
  // One begin and end per run of one manager's particles.
  std::vector<std::string> Runs;
  for (const std::string& E : S.Log)
    if (E[0] == 'B' || E == "I" || E == "F")
      Runs.push_back(E);
  EXPECT_EQ(Runs, (std::vector<std::string>{"I", "I", "I", "Bb", "Ba", "Bb", "Ba", "Bu", "F", "F", "F"}));
}

// Hundreds of particles a region, created across the depths in turn: far to near, each region's
// particles in reverse order of collection (manager by manager, each in list order), the unsorted
// ones last; a later frame with fewer particles draws only those.
TEST(TQVRParticleFXRenderer, CrowdedRegionsKeepTheirOrderFromFrameToFrame)
{
  TParticleScene S;
  TLoggingPFXManager A(S.Log, 'a', 5), B(S.Log, 'b', 5), Flat(S.Log, 'u', 5);
  for (TLoggingPFXManager* M : {&A, &B, &Flat})
    M->SetRenderer(S.Renderer);
  A.SetZSort(true);
  B.SetZSort(true);
  Flat.SetZSort(false);
  const Single Depths[] = {0, -40, -20};   // near, far, between: three regions
  const auto Fill = [&](TLoggingPFXManager& M, Integer ACount, Double ATime) {
    for (Integer I = 0; I < ACount; ++I)
      M.AddAt(0, 0, Depths[I % 3])->CreationTime = ATime;
  };
  // The older half of each manager's particles dies at the step to time 5.
  Fill(A, 450, 0);
  Fill(B, 300, 0);
  Fill(Flat, 20, 0);
  Fill(A, 60, 1);
  Fill(B, 30, 1);
  Fill(Flat, 4, 1);
  const auto Expected = [&] {
    std::vector<std::string> Order;
    for (Integer Region : {1, 2, 0})   // the index into Depths, far to near
      for (TLoggingPFXManager* M : {&B, &A})
        for (Integer I = M->ParticleCount() - 1; I >= 0; --I)
          if (TQVRParticle* P = M->Particles()->Particle(I); P->Position.Z == Depths[Region])
            Order.push_back(std::string(1, M == &A ? 'a' : 'b') + std::to_string(P->ID));
    for (Integer I = Flat.ParticleCount() - 1; I >= 0; --I)
      Order.push_back("u" + std::to_string(Flat.Particles()->Particle(I)->ID));
    return Order;
  };
  const std::vector<std::string> First = S.Drawn();
  ASSERT_EQ(First.size(), 864u);
  EXPECT_EQ(First, Expected());
  for (TLoggingPFXManager* M : {&A, &B, &Flat})
    M->Advance(ParticleStep(0, 5));
  ASSERT_EQ(A.ParticleCount(), 60);
  const std::vector<std::string> Later = S.Drawn();
  ASSERT_EQ(Later.size(), 94u);
  EXPECT_EQ(Later, Expected());
}

TEST(TQVRParticleFXRenderer, OnlyTheNearSideIsClampedIntoTheNearestRegion)
{
  TParticleScene S;
  TLoggingPFXManager A(S.Log, 'a');
  A.SetRenderer(S.Renderer);
  A.SetZSort(true);
  const Single MinDepth = S.Near() + 1, MaxDepth = S.Near() + S.Depth() + 1;
  A.AddAt(0, 0, S.ZAt(MinDepth + 0.001f));  // a0: just inside both limits
  A.AddAt(0, 0, S.ZAt(MaxDepth - 0.01f));   // a1
  A.AddAt(0, 0, S.ZAt(MaxDepth + 0.01f));   // a2: beyond the far limit
  A.AddAt(0, 0, 20);                        // a3: behind the camera
  A.AddAt(0, 0, S.ZAt(MinDepth - 0.01f));   // a4: before the near limit
  EXPECT_EQ(S.Drawn(), (std::vector<std::string>{"a1", "a0"}));
  S.Renderer->SetZCull(false);
  EXPECT_EQ(S.Drawn(), (std::vector<std::string>{"a1", "a4", "a3", "a0"}));
}

TEST_F(TRenderRecordFixture, ADepthOnlyPassDrawsNothingAndARendererWithoutManagersRestoresTheState)
{
  TQVRParticleFXRenderer Renderer(nullptr);
  std::vector<std::string> Log;
  TLoggingPFXManager A(Log, 'a');
  A.SetRenderer(&Renderer);
  FRci.IgnoreMaterials = true;
  Renderer.DrawGeometry(FRci);
  EXPECT_TRUE(Log.empty());
  FRci.IgnoreMaterials = false;
  Renderer.DrawGeometry(FRci);
  EXPECT_EQ(Log, (std::vector<std::string>{"I", "F"}));

  A.SetRenderer(nullptr);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_LIGHTING);
  Renderer.SetZTest(false);
  Renderer.DrawGeometry(FRci);
  GLboolean Mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &Mask);
  GLint Function = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &Function);
  EXPECT_TRUE(Mask);
  EXPECT_EQ(Function, GLint(GL_LESS));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  glDisable(GL_LIGHTING);
}

TEST(TQVRParticleFXRenderer, AFreedRendererLeavesItsManagersWithoutOne)
{
  std::vector<std::string> Log;
  TLoggingPFXManager A(Log, 'a'), B(Log, 'b');
  {
    TQVRParticleFXRenderer Renderer(nullptr);
    A.SetRenderer(&Renderer);
    B.SetRenderer(&Renderer);
  }
  EXPECT_EQ(A.Renderer(), nullptr);
  EXPECT_EQ(B.Renderer(), nullptr);
  auto* Renderer = new TQVRParticleFXRenderer(nullptr);
  {
    TLoggingPFXManager C(Log, 'c');
    C.SetRenderer(Renderer);
  }
  EXPECT_TRUE(Renderer->Managers().empty());  // a freed manager unregisters itself
  delete Renderer;
}

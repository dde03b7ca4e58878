// fountain_fx.cpp - the fountain effect, its manager and renderer.
#include "qvrbase/effects/fountain_fx.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/vector_ops.h"
#include "qvrbase/effects/fx_fields.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/textures.h"
#include "rtl/random.h"

using namespace XVecOps;

namespace {

using TFountainField = TFXField<TQVRBFountainFX>;

}  // namespace

// The settings that are plain fields: the named parameters and the file keys read them from here.
struct TFountainTables
{
  using C = TQVRBFountainFX;
  // Parameters (the string and read-only ones are served by hand).
  static std::span<const TFountainField> Params()
  {
    // Entries are pointers to members, so one table serves reading, writing and copying on
    // whichever effect is passed in. The array is static, which keeps the returned span valid
    // after the call. NewTime and DeltaTime are listed here but in neither key table, so they can
    // be asked for by name yet are not saved. A new plain setting belongs here and, if it must
    // survive a save, in one of the key tables too.
    static const TFountainField T[] = {
        {"Actived", &C::Actived}, {"Bounding", &C::Bounding}, {"ZWrite", &C::ZWrite}, {"ZTest", &C::ZTest},
        {"MaxParticles", &C::MaxParticles}, {"AddPerTime", &C::AddPerTime}, {"DelPerTime", &C::DelPerTime},
        {"VelocityMax", &C::VelocityMax}, {"VelocityMin", &C::VelocityMin}, {"AngleStartMax", &C::FAngleStartMax},
        {"AngleStartMin", &C::FAngleStartMin}, {"ParticlesSizeMax", &C::ParticlesSizeMax},
        {"ParticlesSizeMin", &C::ParticlesSizeMin}, {"Floor", &C::Floor}, {"PositionDispersion", &C::PositionDispersion},
        {"FountainSizeMin", &C::FountainSizeMin}, {"FountainSizeMax", &C::FountainSizeMax},
        {"BoundingFactorMin", &C::BoundingFactorMin}, {"BoundingFactorMax", &C::BoundingFactorMax},
        {"ParticleMassMin", &C::ParticleMassMin}, {"ParticleMassMax", &C::ParticleMassMax},
        {"TimesFactorMin", &C::TimesFactorMin}, {"TimesFactorMax", &C::TimesFactorMax},
        {"LifeFactorMin", &C::LifeFactorMin}, {"LifeFactorMax", &C::LifeFactorMax}, {"Gravity", &C::Gravity},
        {"StartScale", &C::StartScale}, {"StopScale", &C::StopScale}, {"PowerScale", &C::PowerScale},
        {"PowerColor", &C::PowerColor}, {"NewTime", &C::NewTime}, {"DeltaTime", &C::DeltaTime},
        {"ColorStart", &C::ColorStart}, {"ColorEnd", &C::ColorEnd},
        {"PositionDispersionRange", &C::PositionDispersionRange}, {"Offset", &C::Offset},
        {"ScaleFactor", &C::ScaleFactor}};
    return T;
  }
  // File keys in their order, up to "LibMaterialName" and after it.
  static std::span<const TFountainField> KeysBeforeName()
  {
    // The order counts when saving, because the keys are handed over in table order. BlendingMode
    // and SpritesPerTexture appear here and not in Params(), where they are served as words;
    // Assign relies on this table to copy them.
    static const TFountainField T[] = {
        {"Actived", &C::Actived}, {"MaxParticles", &C::MaxParticles}, {"AddPerTime", &C::AddPerTime},
        {"DelPerTime", &C::DelPerTime}, {"VelocityMax", &C::VelocityMax}, {"VelocityMin", &C::VelocityMin},
        {"AngleStartMin", &C::FAngleStartMin}, {"AngleStartMax", &C::FAngleStartMax}, {"Floor", &C::Floor},
        {"PositionDispersion", &C::PositionDispersion}, {"PositionDispersionRange", &C::PositionDispersionRange},
        {"Offset", &C::Offset}, {"ScaleFactor", &C::ScaleFactor}, {"FountainSizeMin", &C::FountainSizeMin},
        {"FountainSizeMax", &C::FountainSizeMax}, {"ParticlesSizeMax", &C::ParticlesSizeMax},
        {"ParticlesSizeMin", &C::ParticlesSizeMin}, {"BoundingFactorMin", &C::BoundingFactorMin},
        {"BoundingFactorMax", &C::BoundingFactorMax}, {"ParticleMassMin", &C::ParticleMassMin},
        {"ParticleMassMax", &C::ParticleMassMax}, {"TimesFactorMin", &C::TimesFactorMin},
        {"TimesFactorMax", &C::TimesFactorMax}, {"LifeFactorMin", &C::LifeFactorMin},
        {"LifeFactorMax", &C::LifeFactorMax}, {"Bounding", &C::Bounding}, {"ColorStart", &C::ColorStart},
        {"ColorEnd", &C::ColorEnd}, {"ZWrite", &C::ZWrite}, {"ZTest", &C::ZTest}, {"BlendingMode", &C::BlendingMode},
        {"SpritesPerTexture", &C::SpritesPerTexture}};
    return T;
  }
  static std::span<const TFountainField> KeysAfterName()
  {
    // These five are also in Params(), which is why Assign can leave this table out.
    static const TFountainField T[] = {{"Gravity", &C::Gravity}, {"StartScale", &C::StartScale},
                                       {"StopScale", &C::StopScale}, {"PowerScale", &C::PowerScale},
                                       {"PowerColor", &C::PowerColor}};
    return T;
  }
};

// ---- TQVRBFountainFX ----

const TQVRCollectionItemClass& TQVRBFountainFX::StaticClass()
{
  // A function-local static is built once, on the first call, and asking for the base descriptor
  // here makes sure that one exists first.
  static const TQVRCollectionItemClass M("TQVRBFountainFX", &TQVRPostFXEffect::StaticClass(), FactoryOf<TQVRBFountainFX>(),
                                         {.DisplayName = "FountainFX", .DisplayDescription = "Fountain FX"});
  return M;
}

TQVRBFountainFX::TQVRBFountainFX(TQVRCollection* ACollection) : TQVRPostFXEffect(ACollection) {}

// The particle list frees its own nodes, and the cached material is not owned, so nothing is left
// to release by hand.
TQVRBFountainFX::~TQVRBFountainFX() = default;

void TQVRBFountainFX::Assign(const TPersistent* ASource)
{
  // A source of another type, or nullptr, gives nullptr here and is left to the base class.
  const auto* Source = dynamic_cast<const TQVRBFountainFX*>(ASource);
  if (!Source) {
    TQVRPostFXEffect::Assign(ASource);
    return;
  }
  // The two tables together cover every plain setting. Many fields are in both and are simply
  // copied twice. The visit is needed because the member pointers have different types.
  for (auto Keys : {TFountainTables::Params(), TFountainTables::KeysBeforeName()})
    for (const TFountainField& F : Keys)
      std::visit([&](auto AMember) { this->*AMember = Source->*AMember; }, F.Member);
  SetManager(Source->Manager());
  OnCalcFloor = Source->OnCalcFloor;
  // Taking over the counter makes the next particle here get the id the source would give next,
  // and with four sprites per texture the id picks the picture.
  FParticleCounter = Source->FParticleCounter;
  SetLibMaterialName(Source->FLibMaterialName);
  // The live particles carry values drawn from the old settings, so they are dropped. The count
  // must be reset along with the list, since emission is limited by FNbParticles and not by the
  // list's own count.
  FParticles.Clear();
  FNbParticles = 0;
}

void TQVRBFountainFX::SetAngleStartMax(Integer AValue)
{
  // Out-of-range values are pulled to the nearest end: 400 becomes 360 and -5 becomes 0.
  FAngleStartMax = std::clamp(AValue, 0, 360);
}

void TQVRBFountainFX::SetAngleStartMin(Integer AValue)
{
  FAngleStartMin = std::clamp(AValue, 0, 360);
}

void TQVRBFountainFX::SetLibMaterialName(const String& AValue)
{
  FLibMaterialName = AValue;
  // The cached pointer belongs to the old name. Clearing it makes the next draw look the material
  // up again, and the manager depends on this even when it passes the same name back.
  FLibMaterial = nullptr;
}

void TQVRBFountainFX::SetParamBool(const String& AName, bool AValue)
{
  // A bool cannot carry a callback, so false removes the current one and true changes nothing.
  if (SameText(AName, "OnCalcFloor")) {
    if (!AValue)
      OnCalcFloor = nullptr;
    return;
  }
  FXSetField(*this, TFountainTables::Params(), AName, AValue);
}

void TQVRBFountainFX::SetParamInt(const String& AName, Integer AValue)
{
  FXSetField(*this, TFountainTables::Params(), AName, AValue);
}

void TQVRBFountainFX::SetParamFloat(const String& AName, Single AValue)
{
  FXSetFloat(*this, TFountainTables::Params(), AName, AValue);
}

void TQVRBFountainFX::SetParamString(const String& AName, const String& AValue)
{
  if (SameText(AName, "BlendingMode"))
    FXWriteModeWord(AValue, BlendingModeNames, BlendingMode);
  else if (SameText(AName, "SpritesPerTexture"))
    FXWriteModeWord(AValue, SpritesPerTextureNames, SpritesPerTexture);
  else if (SameText(AName, "LibMaterialName"))
    SetLibMaterialName(AValue);
}

void TQVRBFountainFX::SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  FXSetField(*this, TFountainTables::Params(), AName, TVector4f{AX, AY, AZ, AW});
}

void TQVRBFountainFX::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  FXSetField(*this, TFountainTables::Params(), AName, TVector3f{AX, AY, AZ});
}

bool TQVRBFountainFX::GetParamBool(const String& AName)
{
  if (SameText(AName, "OnCalcFloor"))
    return bool(OnCalcFloor);
  bool TQVRBFountainFX::*M = FXFindField<bool>(TFountainTables::Params(), AName);
  // An unknown name gives a null member pointer, which must not be applied to the object, so the
  // answer is false.
  return M && this->*M;
}

Integer TQVRBFountainFX::GetParamInt(const String& AName)
{
  // The live count is kept out of the table so that it can be read by name but not set.
  if (SameText(AName, "NbParticles"))
    return FNbParticles;
  Integer TQVRBFountainFX::*M = FXFindField<Integer>(TFountainTables::Params(), AName);
  return M ? this->*M : 0;
}

Single TQVRBFountainFX::GetParamFloat(const String& AName)
{
  return FXGetFloat(*this, TFountainTables::Params(), AName);
}

String TQVRBFountainFX::GetParamString(const String& AName)
{
  // The enum value is used directly as an index, so the name arrays must keep the order of their
  // enums.
  if (SameText(AName, "BlendingMode"))
    return BlendingModeNames[BlendingMode];
  if (SameText(AName, "SpritesPerTexture"))
    return SpritesPerTextureNames[SpritesPerTexture];
  if (SameText(AName, "LibMaterialName"))
    return FLibMaterialName;
  return String();
}

void TQVRBFountainFX::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  TVector4f TQVRBFountainFX::*M = FXFindField<TVector4f>(TFountainTables::Params(), AName);
  // An unknown name sets all four outputs to zero, so the caller never gets them back unset.
  const TVector4f V = M ? this->*M : TVector4f{};
  AX = V.X, AY = V.Y, AZ = V.Z, AW = V.W;
}

void TQVRBFountainFX::GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ)
{
  TVector3f TQVRBFountainFX::*M = FXFindField<TVector3f>(TFountainTables::Params(), AName);
  const TVector3f V = M ? this->*M : TVector3f{};
  AX = V.X, AY = V.Y, AZ = V.Z;
}

bool TQVRBFountainFX::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  FXLoadFields(*this, TFountainTables::KeysBeforeName(), *AStruct);
  // Why capped: the list takes a node per live particle, so a file's count in the billions (with a
  // large AddPerTime) would grow it until memory runs out.
  MaxParticles = std::min(MaxParticles, cFXMaxParticles);
  // The name is loaded through its setter so that a material cached for the previous name is
  // dropped.
  SetLibMaterialName(AStruct->GetStringValue("LibMaterialName", FLibMaterialName));
  FXLoadFields(*this, TFountainTables::KeysAfterName(), *AStruct);
  // Particles made under the old settings go, but FParticleCounter runs on, so ids continue after
  // a load.
  FParticles.Clear();
  FNbParticles = 0;
  return true;
}

bool TQVRBFountainFX::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  FXSaveFields(*this, TFountainTables::KeysBeforeName(), *AStruct);
  // The name is written between the two tables to keep the same key order as loading.
  AStruct->SetValue("LibMaterialName", FLibMaterialName);
  FXSaveFields(*this, TFountainTables::KeysAfterName(), *AStruct);
  return true;
}

Single TQVRBFountainFX::FloorAt(const TFountainParticle& AParticle)
{
  if (!OnCalcFloor)
    return Floor;
  // Starting from zero means a callback that leaves the height alone gives plain Floor.
  Single Height = 0;
  OnCalcFloor(this, AParticle, Height);
  return Height + Floor;
}

void TQVRBFountainFX::EmitParticle()
{
  if (!Actived || FNbParticles >= MaxParticles)
    return;
  TFountainParticle P;
  P.ID = FParticleCounter;
  // Id, X and Z must be set before the floor is asked for, since the callback receives this
  // particle and may depend on them. Its remaining fields still hold their defaults at that
  // moment.
  P.Position = {Offset.X, 0, Offset.Z};
  P.Position.Y = FloorAt(P) + Offset.Y;
  // The scatter is centred on the start point. With a dispersion of 2, a range of 1 and a draw of
  // 0.75, the shift is 0.25 * 4 = 1.
  for (int I = 0; I < 3; ++I)
    P.Position[I] += Single((Random() - 0.5) * (2 * PositionDispersion * PositionDispersionRange[I]));
  // The scatter may have moved the particle over another floor height or below it, so the floor is
  // asked for again and the particle is lifted if needed.
  P.Position.Y = std::max(P.Position.Y, FloorAt(P));
  P.Angle = Single(FXRandomRange(FAngleStartMin, FAngleStartMax));
  // Speeds are set as whole numbers in tenths, so a draw of 14 gives 1.4.
  P.Speed = Single(FXRandomRange(VelocityMin, VelocityMax)) * 0.1f;
  const Single Size = FountainSizeMin + Single(Random()) * (FountainSizeMax - FountainSizeMin);
  const Single Radians = P.Angle * Single(M_PI / 180);
  // The angle only spreads particles sideways, around the vertical axis. With a speed of 1.4 and a
  // size of 0.2 the sideways step is 0.28 long in whichever direction the angle points.
  P.VelocityX = std::cos(Radians) * P.Speed * Size;
  P.VelocityZ = std::sin(Radians) * P.Speed * Size;
  P.Time = 0;
  P.Life = 1;
  // Death needs at least one bounce as well as spent life. A particle that will not bounce
  // therefore starts at 1, while a bouncing one starts at 0 and cannot die before it has touched
  // the floor.
  P.Bounces = Bounding ? 0 : 1;
  P.Size = Single(FXRandomRange(ParticlesSizeMin, ParticlesSizeMax)) * 0.1f;
  P.TimeStep = TimesFactorMin + Random() * (TimesFactorMax - TimesFactorMin);
  P.LifeStep = LifeFactorMin + Single(Random()) * (LifeFactorMax - LifeFactorMin);
  P.Color = P.ColorStart = ColorStart;
  P.ColorEnd = ColorEnd;
  P.Mass = ParticleMassMin + Single(Random()) * (ParticleMassMax - ParticleMassMin);
  P.BounceFactor = BoundingFactorMin + Single(Random()) * (BoundingFactorMax - BoundingFactorMin);
  // The list stores a copy, so P must be complete by now. Count and id move on together with the
  // list.
  if (FParticles.Add(P)) {
    ++FNbParticles;
    ++FParticleCounter;
  }
}

void TQVRBFountainFX::DeleteDeadParticles()
{
  // The number freed is subtracted to keep FNbParticles equal to the list's length. A stopped
  // fountain keeps its particles as they are.
  if (Actived)
    FNbParticles -= FParticles.DeleteWhere(IsParticleDead);
}

void TQVRBFountainFX::MoveInAir(TFountainParticle& AParticle)
{
  AParticle.Position.X += AParticle.VelocityX;
  // Time counts from launch or from the last bounce, and mass simply adds to gravity. With speed
  // 1.4, gravity 9.81 and mass 5, the first move at time 0 rises by 1.4; at time 0.5 the change is
  // 0.5 + 1.4 - 0.25 * 14.81, about -1.8.
  AParticle.Position.Y = Single(AParticle.Position.Y + AParticle.Time + AParticle.Speed -
                                AParticle.Time * AParticle.Time * (Gravity + AParticle.Mass));
  AParticle.Position.Z += AParticle.VelocityZ;
}

void TQVRBFountainFX::FadeAndAge(TFountainParticle& AParticle)
{
  // The clamp matters because life can drop below zero, and a negative base with a fractional
  // power would give NaN. At life 0.75 and power 0.5, F is 0.5, so the colour is already halfway
  // to its end.
  const Single F = std::pow(std::clamp(1 - AParticle.Life, 0.0f, 1.0f), PowerColor);
  for (int I = 0; I < 4; ++I)
    AParticle.Color[I] = AParticle.ColorStart[I] + (AParticle.ColorEnd[I] - AParticle.ColorStart[I]) * F;
  // Time grows after the move, so a new particle makes its first move at time 0.
  AParticle.Time += AParticle.TimeStep;
}

void TQVRBFountainFX::ProgressBouncing()
{
  if (!Actived)
    return;
  FParticles.ForEach([this](TFountainParticle& P) {
    const Single FloorY = FloorAt(P);
    if (P.Position.Y >= FloorY) {
      // Life starts to run only after the first bounce, so the first flight costs none of it.
      if (P.Bounces > 0)
        P.Life -= P.LifeStep;
      MoveInAir(P);
    } else if (P.Life > 0) {
      // Resetting the time removes the built-up gravity term, so the remaining speed throws the
      // particle up again.
      P.Time = 0;
      // BounceFactor is a percentage of speed lost per bounce: 55 takes 0.77 from a speed of 1.4
      // and leaves 0.63.
      const Single Loss = P.Speed * P.BounceFactor * 0.01f;
      P.Speed -= Loss;
      P.Position.X += P.VelocityX - Loss;
      P.Position.Z += P.VelocityZ - Loss;
      // Placing the particle exactly on the floor lets the next step take the in-air branch, given
      // an unchanged floor height.
      P.Position.Y = FloorY;
      ++P.Bounces;
    }
    FadeAndAge(P);
  });
}

void TQVRBFountainFX::ProgressFalling()
{
  if (!Actived)
    return;
  FParticles.ForEach([this](TFountainParticle& P) {
    // Here life runs down from the first step, also for a particle that has sunk below the floor.
    // Such a particle stays where it is and fades until it is removed.
    P.Life -= P.LifeStep;
    if (P.Position.Y >= FloorAt(P))
      MoveInAir(P);
    FadeAndAge(P);
  });
}

void TQVRBFountainFX::Step()
{
  // Why bounded: emitting stops at MaxParticles, and removing the dead a second time finds none.
  for (Integer I = 0; I < AddPerTime && FNbParticles < MaxParticles; ++I)
    EmitParticle();
  // DelPerTime acts as a switch: any positive value gives one pass that removes all the dead.
  // Since this follows emission, places freed here are filled in the next step, and a particle
  // that dies in the move below is still drawn once.
  if (DelPerTime > 0)
    DeleteDeadParticles();
  if (Bounding)
    ProgressBouncing();
  else
    ProgressFalling();
}

void TQVRBFountainFX::SpriteCorners(TSpritesPerTexture AMode, Integer AID, Single ACorners[4][2])
{
  static const Single Whole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const Single Quarters[4][4][2] = {{{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}},
                                           {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}},
                                           {{0.5f, 0}, {1, 0}, {1, 0.5f}, {0.5f, 0.5f}},
                                           {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}};
  // The double remainder keeps the index within 0..3 for a negative id as well: 6 picks quarter 2,
  // and -3 gives -3 + 4 = 1.
  const auto& Source = AMode == sptFour ? Quarters[((AID % 4) + 4) % 4] : Whole;
  for (int I = 0; I < 4; ++I)
    ACorners[I][0] = Source[I][0], ACorners[I][1] = Source[I][1];
}

void TQVRBFountainFX::DrawParticles()
{
  TVector3f Right, Up;
  FXCameraAxes(Right, Up);
  // Unit axes leave the sprite's size to the particle's own size and scale.
  Right = Normal(Right);
  Up = Normal(Up);
  // All sprites go into one batch, and OpenGL allows only per-vertex calls before glEnd, so no
  // other state may be changed inside the loop.
  glBegin(GL_QUADS);
  FParticles.ForEach([&](const TFountainParticle& P) {
    Single Corners[4][2];
    SpriteCorners(SpritesPerTexture, P.ID, Corners);
    // Scale runs from StartScale at full life to StopScale at none. From 1 to 3 with power 0.5, a
    // life of 0.75 gives 1 + 2 * 0.5 = 2.
    const Single S = StartScale + (StopScale - StartScale) * std::pow(std::clamp(1 - P.Life, 0.0f, 1.0f), PowerScale);
    const TVector3f R = Right * (P.Size * 0.5f * S), U = Up * (P.Size * 0.5f * S);
    // Alpha is also multiplied by life, so sprites fade out even when ColorEnd is opaque.
    glColor4f(P.Color.X, P.Color.Y, P.Color.Z, P.Life * P.Color.W);
    // The points follow the order of SpriteCorners, starting at minus right, minus up and going
    // round. Changing one order without the other would twist or mirror the picture, and reversing
    // this one would also turn the quads' backs to the camera, where culling drops them.
    const TVector3f Points[4] = {P.Position - R - U, P.Position + R - U, P.Position + R + U, P.Position - R + U};
    for (int I = 0; I < 4; ++I) {
      glTexCoord2f(Corners[I][0], Corners[I][1]);
      glVertex3f(Points[I].X, Points[I].Y, Points[I].Z);
    }
  });
  glEnd();
}

void TQVRBFountainFX::RenderAfterScene(TQVRSceneBuffer*, TQVRRenderContextInfo&)
{
  TQVRFountainFXManager* M = Manager();
  // This return comes before anything is pushed, which keeps the OpenGL stacks balanced. Without a
  // manager the effect neither moves nor draws.
  if (!M || !Actived)
    return;
  // The times are copied before the step so that a floor callback, which receives this effect,
  // sees the values of the current frame. The movement itself advances by one fixed step per draw.
  NewTime = M->Times().NewTime;
  DeltaTime = M->Times().DeltaTime;
  Step();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  GLboolean DepthMask = GL_TRUE;
  // With depth writes off, sprites can still be hidden by the scene but do not hide one another,
  // whatever order the list is in.
  if (!ZWrite) {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthMask);
    glDepthMask(GL_FALSE);
  }
  const bool DepthTest = glIsEnabled(GL_DEPTH_TEST);
  if (!ZTest && DepthTest)
    glDisable(GL_DEPTH_TEST);
  FXApplyBlendingMode(BlendingMode);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_LIGHTING);
  // The pointer is kept between draws, so the lookup by name runs only after the cache has been
  // dropped or while no material is found.
  if (!FLibMaterial && !FLibMaterialName.empty() && M->MaterialLibrary())
    FLibMaterial = M->MaterialLibrary()->FindMaterial(FLibMaterialName);   // a miss is looked up again next time
  if (FLibMaterial) {
    glBindTexture(GL_TEXTURE_2D, FLibMaterial->Material()->GetTexture()->GetHandle());
    glEnable(GL_TEXTURE_2D);
  } else {
    // Without a material the sprites are drawn as plain coloured quads, and a texture left bound
    // by earlier drawing must not show on them.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  // The scale applies to every vertex, so it stretches the particles' positions and the sprites
  // alike.
  glScalef(ScaleFactor.X, ScaleFactor.Y, ScaleFactor.Z);
  DrawParticles();
  if (!ZTest && DepthTest)
    glEnable(GL_DEPTH_TEST);
  if (!ZWrite)
    glDepthMask(DepthMask);
  glPopMatrix();
  glPopAttrib();
}

// ---- TQVRFountainFXManager ----

const TMetaClass& TQVRFountainFXManager::StaticClass()
{
  using C = TQVRFountainFXManager;
  // The properties go through the setters, so a library assigned by property also gets its free
  // notification and makes the effects drop their cached materials.
  static const TMetaClass M("TQVRFountainFXManager", &TQVRPostFXManager::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("Renderer", &C::Renderer, &C::SetRenderer),
                             ObjectProperty<C>("MaterialLibrary", &C::MaterialLibrary, &C::SetMaterialLibrary)});
  return M;
}

TQVRFountainFXManager::TQVRFountainFXManager(TComponent* AOwner) : TQVRPostFXManager(AOwner) {}

TQVRFountainFXManager::~TQVRFountainFXManager()
{
  // This withdraws the free notification, so the library will not call a manager that is gone, and
  // it clears the effects' cached materials while they can still be reached through this manager.
  SetMaterialLibrary(nullptr);
}

void TQVRFountainFXManager::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TQVRFountainFXManager*>(ASource);
  if (!Source) {
    TQVRPostFXManager::Assign(ASource);
    return;
  }
  // Only the manager's links and name are taken over; the effects bound to the source stay with
  // it.
  SetCadencer(Source->Cadencer());
  SetRenderer(Source->Renderer());
  SetManagerName(Source->ManagerName());
  SetMaterialLibrary(Source->MaterialLibrary());
}

void TQVRFountainFXManager::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  if (FMaterialLibrary != AValue) {
    // The old library must be released before the pointer changes, otherwise it would go on
    // notifying this manager.
    if (FMaterialLibrary)
      FMaterialLibrary->RemoveFreeNotification(this);
    FMaterialLibrary = AValue;
    if (FMaterialLibrary)
      FMaterialLibrary->FreeNotification(this);
  }
  // This runs even when the library is unchanged. Setting each name to itself clears the effect's
  // cached pointer, which could otherwise refer to a material of the previous library.
  for (Integer I = 0; I < EffectCount(); ++I)
    Effect(I)->SetLibMaterialName(Effect(I)->LibMaterialName());
}

void TQVRFountainFXManager::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The library is going away, so the pointer to it and the materials cached from it must be
  // dropped now, before the next draw uses them.
  if (AOperation == opRemove && AComponent == FMaterialLibrary)
    SetMaterialLibrary(nullptr);
  TQVRPostFXManager::Notification(AComponent, AOperation);
}

// ---- TQVRFountainFXRenderer ----

const TMetaClass& TQVRFountainFXRenderer::StaticClass()
{
  // The empty list means the renderer adds no properties of its own to those of its base.
  static const TMetaClass M("TQVRFountainFXRenderer", &TQVRPostFXRenderer::StaticClass(),
                            FactoryOf<TQVRFountainFXRenderer>(), {});
  return M;
}

// ---- finding effects ----

TQVRBFountainFX* FindFountainFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  // These three functions only fix the effect type for the shared templates, so callers need not
  // name it.
  return FindPostFX<TQVRBFountainFX>(AObject, AKey);
}

TQVRBFountainFX* FindOrCreateFountainFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return FindOrCreatePostFX<TQVRBFountainFX>(AObject, AKey);
}

TQVRBFountainFX* FindOrCreateFountainFXIn(TQVRObjectEffects* AEffects, const String& AKey)
{
  // This variant is for callers that already hold the effects list and not the scene object.
  return FindOrCreatePostFX<TQVRBFountainFX>(AEffects, AKey);
}

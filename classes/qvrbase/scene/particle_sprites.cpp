// particle_sprites.cpp - life colours and the sprite particle manager.
#include "qvrbase/scene/particle_sprites.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"

// Draws particles as camera-facing textured quads in immediate-mode OpenGL, with colour, size and
// angle following each particle's age. A manager holds life stages in ascending order of end time;
// the age picks a stage, and values run from the end of the stage before to the end of this one. A
// pass needs a fixed order: InitializeRendering caches divisors and corner offsets, BeginParticles
// sets texture and blending, RenderParticle draws from that state, then EndParticles and
// FinalizeRendering close it. The picture comes from a library material, another manager or an own
// texture made on first use.
const char* const SpriteColorModeNames[4] = {"scmFade", "scmInner", "scmOuter", "scmNone"};
const char* const SpritesPerTextureNames[2] = {"sptOne", "sptFour"};

namespace {

template <class C>
TPropInfo SpritesColorProperty(const char* AName, TQVRColor* (C::*AGet)() const, void (C::*ASet)(const TQVRColor*))
{
  return ObjectProperty<C>(AName, AGet, ASet);
}

// AT is not clamped: a value above 1 runs on past B, as happens for an age beyond the last stage.
Single SpritesLerp(Single A, Single B, Single AT)
{
  return A + (B - A) * AT;
}

TVector4f SpritesLerp4(const TVector4f& A, const TVector4f& B, Single AT)
{
  TVector4f R;
  Vec4Lerp(A, B, R, AT);
  return R;
}

// The quarters of a texture of four sprites, by ID modulo 4, and the whole of one.
const std::array<std::array<Single, 2>, 4> SpriteOne = {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}};
// Corner order matches FBaseCorners: upper right, upper left, lower left, lower right. The
// quarters themselves go upper right, upper left, lower right, lower left.
const std::array<std::array<Single, 2>, 4> SpriteQuarters[4] = {
    {{{1, 1}, {0.5f, 1}, {0.5f, 0.5f}, {1, 0.5f}}},
    {{{0.5f, 1}, {0, 1}, {0, 0.5f}, {0.5f, 0.5f}}},
    {{{1, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {1, 0}}},
    {{{0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {0.5f, 0}}}};

// Sharing sprites from manager to manager ends at this depth (a circle of sharing managers).
constexpr Integer SpritesShareDepth = 16;

}  // namespace

// ---- TPFXLifeColor ----

const TMetaClass& TPFXLifeColor::StaticClass()
{
  using C = TPFXLifeColor;
  static const TMetaClass M("TPFXLifeColor", &TCollectionItem::StaticClass(), FactoryOf<C>(),
                            {SpritesColorProperty<C>("ColorInner", &C::ColorInner, &C::SetColorInner),
                             SpritesColorProperty<C>("ColorOuter", &C::ColorOuter, &C::SetColorOuter),
                             FloatProperty<C>("LifeTime", &C::LifeTime, &C::SetLifeTime, 1.0L),
                             FloatProperty<C>("SizeScale", &C::SizeScale, &C::SetSizeScale, 1.0L),
                             FloatProperty<C>("RotateAngle", &C::RotateAngle, &C::SetRotateAngle, 0.0L)});
  return M;
}

// The colours have no owner object, so their changes come back through the Report callback
// instead. It captures this, which holds because the stage itself owns both colours.
TPFXLifeColor::TPFXLifeColor(TCollection* ACollection) : TCollectionItem(ACollection)
{
  const auto Report = [this](TQVRUpdateAbleObject*) { ReportToManager(); };
  FColorInner = std::make_unique<TQVRColor>(nullptr, TVector4f{0, 0, 0, 0}, Report);
  FColorOuter = std::make_unique<TQVRColor>(nullptr, TVector4f{0, 0, 0, 0}, Report);
}

TPFXLifeColor::~TPFXLifeColor() = default;

// The manager is found through the collection's owner at each call, so a stage outside a
// collection, or in one owned by something else, changes silently.
void TPFXLifeColor::ReportToManager()
{
  if (auto* Manager = Collection() ? dynamic_cast<TQVRParticleFXManager*>(Collection()->GetOwner()) : nullptr)
    Manager->ReportChange(this);
}

// The scalars go through the setters so that the values derived from them (FInvLifeTime, FDoScale,
// FDoRotate) stay in step. A source of another class is left to the base.
void TPFXLifeColor::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TPFXLifeColor*>(ASource)) {
    FColorInner->Assign(Source->FColorInner.get());
    FColorOuter->Assign(Source->FColorOuter.get());
    SetLifeTime(Source->FLifeTime);
    SetSizeScale(Source->FSizeScale);
    SetRotateAngle(Source->FRotateAngle);
    return;
  }
  TCollectionItem::Assign(ASource);
}

String TPFXLifeColor::DisplayName() const
{
  const TVector4f& I = FColorInner->Color();
  const TVector4f& O = FColorOuter->Color();
  return Format("LifeTime %f - Inner [%.2f, %.2f, %.2f, %.2f] - Outer [%.2f, %.2f, %.2f, %.2f]", FLifeTime, I.X, I.Y,
                I.Z, I.W, O.X, O.Y, O.Z, O.W);
}

// LifeTime is the age at which the stage ends, counted from the particle's creation and not from
// the stage before. Zero and negative values become 1e-6, so the inverse below never divides by
// zero.
void TPFXLifeColor::SetLifeTime(Single AValue)
{
  if (AValue == FLifeTime)
    return;
  FLifeTime = AValue <= 0 ? 1e-6f : AValue;
  FInvLifeTime = 1 / FLifeTime;
  ReportToManager();
}

// FDoScale is kept beside the value so that StageValue can tell cheaply that a scale of 1 needs no
// work.
void TPFXLifeColor::SetSizeScale(Single AValue)
{
  if (AValue != FSizeScale) {
    FSizeScale = AValue;
    FDoScale = AValue != 1;
  }
}

void TPFXLifeColor::SetRotateAngle(Single AValue)
{
  if (AValue != FRotateAngle) {
    FRotateAngle = AValue;
    FDoRotate = AValue != 0;
  }
}

// ---- TPFXLifeColors ----

const TMetaClass& TPFXLifeColors::StaticClass()
{
  static const TMetaClass M("TPFXLifeColors", &TOwnedCollection::StaticClass(), {});
  return M;
}

TPFXLifeColors::TPFXLifeColors(TPersistent* AOwner) : TOwnedCollection(AOwner, &TPFXLifeColor::StaticClass()) {}

// Takes the last stage's end without searching for the largest, so the stages must stand in
// ascending order. An empty list gives 1e30, in practice no limit.
Single TPFXLifeColors::MaxLifeTime() const
{
  return Count() > 0 ? GetItem(Count() - 1)->LifeTime() : 1e30f;
}

// ---- TQVRLifeColoredPFXManager ----

const TMetaClass& TQVRLifeColoredPFXManager::StaticClass()
{
  using C = TQVRLifeColoredPFXManager;
  static const TMetaClass M(
      "TQVRLifeColoredPFXManager", &TQVRDynamicPFXManager::StaticClass(), FactoryOf<C>(),
      {EnumProperty<C>("BlendingMode", {std::begin(BlendingModeNames), std::end(BlendingModeNames)}, &C::BlendingMode,
                       &C::SetBlendingMode, Int64(bmAdditive))});
  return M;
}

TQVRLifeColoredPFXManager::TQVRLifeColoredPFXManager(TComponent* AOwner)
  : TQVRDynamicPFXManager(AOwner),
    FLifeColors(std::make_unique<TPFXLifeColors>(this)),
    FColorInner(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 0, 1})),
    FColorOuter(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 0}))
{
  // A new manager has one stage ending at 3 whose colours are all zero, so particles fade from the
  // manager's colours to full transparency. At age 1.5 the inner colour {1, 1, 0, 1} has become
  // {0.5, 0.5, 0, 0.5}.
  FLifeColors->Add()->SetLifeTime(3);
}

TQVRLifeColoredPFXManager::~TQVRLifeColoredPFXManager() = default;

void TQVRLifeColoredPFXManager::SetParticleSize(Single AValue)
{
  if (AValue != FParticleSize) {
    FParticleSize = AValue;
    ReportChange(this);
  }
}

// Caches what stays constant during a pass. The stages must not be added, removed, reordered or
// retimed before FinalizeRendering, since StageAt reads FInverses by stage index.
void TQVRLifeColoredPFXManager::InitializeRendering()
{
  FStages.clear();
  FInverses.clear();
  Single Previous = 0;
  for (Integer I = 0; I < FLifeColors->Count(); ++I) {
    TPFXLifeColor* Stage = FLifeColors->GetItem(I);
    FStages.push_back(Stage);
    // The inverse of the stage's own length: ends at 1 and 3 give 1/1 = 1 and 1/(3 - 1) = 0.5.
    FInverses.push_back(1 / (Stage->LifeTime() - Previous));
    Previous = Stage->LifeTime();
  }
  FPrepared = true;
  // The light's colour is copied once for the pass. Without a renderer, scene or first light,
  // FLightColor keeps the value it had.
  if (FMixLSDiff0 && FRenderer && FRenderer->Scene())
    if (const TQVRLightSource* Light = FRenderer->Scene()->Lights()[0]) {
      const TVector4f& D = Light->Diffuse()->Color();
      FLightColor = {D.X, D.Y, D.Z};
    }
}

// Clearing FPrepared sends StageAt back to computing the divisor itself, so colours can still be
// asked for outside a pass.
void TQVRLifeColoredPFXManager::FinalizeRendering()
{
  FStages.clear();
  FInverses.clear();
  FPrepared = false;
}

// Returns the index of the stage AAge falls in and, in AT, how far through it the age is; -1 with
// AT untouched when there are no stages. With ends at 1 and 3, age 2 gives stage 1 and AT = (2 -
// 1) * 0.5 = 0.5. Past the last end the last stage is kept and AT exceeds 1.
Integer TQVRLifeColoredPFXManager::StageAt(Single AAge, Single& AT) const
{
  const Integer N = FLifeColors->Count();
  if (N == 0)
    return -1;
  Integer K = 0;
  if (N > 1) {
    K = -1;
    // Finds the last stage already over; the step below moves on to the one after it, unless it is
    // the final stage. With no stage over, K goes from -1 to 0.
    for (Integer I = 0; I < N; ++I)
      if (FLifeColors->GetItem(I)->LifeTime() < AAge)
        K = I;
    if (K < N - 1)
      ++K;
  }
  if (K == 0)
    AT = AAge * FLifeColors->GetItem(0)->InvLifeTime();
  else {
    const Single Before = FLifeColors->GetItem(K - 1)->LifeTime();
    const Single Inverse = FPrepared ? FInverses[size_t(K)] : 1 / (FLifeColors->GetItem(K)->LifeTime() - Before);
    AT = (AAge - Before) * Inverse;
  }
  return K;
}

// Moves red, green and blue towards the light's colour by the factor: 0 leaves them alone, 1
// replaces them. Alpha is kept, so the fading is unaffected.
void TQVRLifeColoredPFXManager::Mix(TVector4f& AColor) const
{
  if (!FMixLSDiff0)
    return;
  AColor.X += (FLightColor.X - AColor.X) * FMixLSDiff0Factor;
  AColor.Y += (FLightColor.Y - AColor.Y) * FMixLSDiff0Factor;
  AColor.Z += (FLightColor.Z - AColor.Z) * FMixLSDiff0Factor;
}

// A stage's colours are those reached at its end. The first stage therefore starts from the
// manager's own colours and a later one from the colours of the stage before; with no stages the
// manager's colours hold at every age.
void TQVRLifeColoredPFXManager::ComputeColors(Single AAge, TVector4f& AInner, TVector4f& AOuter) const
{
  Single T = 0;
  const Integer K = StageAt(AAge, T);
  if (K < 0) {
    AInner = FColorInner->Color();
    AOuter = FColorOuter->Color();
  } else {
    const TPFXLifeColor* Stage = FLifeColors->GetItem(K);
    const TPFXLifeColor* Before = K > 0 ? FLifeColors->GetItem(K - 1) : nullptr;
    AInner = SpritesLerp4(Before ? Before->ColorInner()->Color() : FColorInner->Color(), Stage->ColorInner()->Color(), T);
    AOuter = SpritesLerp4(Before ? Before->ColorOuter()->Color() : FColorOuter->Color(), Stage->ColorOuter()->Color(), T);
  }
  Mix(AInner);
  Mix(AOuter);
}

TVector4f TQVRLifeColoredPFXManager::ComputeInnerColor(Single AAge) const
{
  TVector4f Inner, Outer;
  ComputeColors(AAge, Inner, Outer);
  return Inner;
}

TVector4f TQVRLifeColoredPFXManager::ComputeOuterColor(Single AAge) const
{
  TVector4f Inner, Outer;
  ComputeColors(AAge, Inner, Outer);
  return Outer;
}

// Interpolates one number of the stages for ComputeSizeScale and ComputeRotateAngle, with AStart
// as the value at age 0. False means nothing to apply, and AOut is then untouched.
bool TQVRLifeColoredPFXManager::StageValue(Single AAge, Single AStart, bool (TPFXLifeColor::*AApplies)() const,
                                           Single (TPFXLifeColor::*AValue)() const, Single& AOut) const
{
  Single T = 0;
  const Integer K = StageAt(AAge, T);
  if (K < 0)
    return false;
  const TPFXLifeColor* Stage = FLifeColors->GetItem(K);
  const TPFXLifeColor* Before = K > 0 ? FLifeColors->GetItem(K - 1) : nullptr;
  // The stage before counts too, because a stage with the neutral value may still be on its way
  // back to it. With scale 2 ending at 1 and scale 1 ending at 3, age 2 gives 1.5.
  if (!(Stage->*AApplies)() && !(Before && (Before->*AApplies)()))
    return false;
  AOut = SpritesLerp(Before ? (Before->*AValue)() : AStart, (Stage->*AValue)(), T);
  return true;
}

bool TQVRLifeColoredPFXManager::ComputeSizeScale(Single AAge, Single& AFactor) const
{
  return StageValue(AAge, 1, &TPFXLifeColor::DoScale, &TPFXLifeColor::SizeScale, AFactor);
}

bool TQVRLifeColoredPFXManager::ComputeRotateAngle(Single AAge, Single& AAngle) const
{
  return StageValue(AAge, 0, &TPFXLifeColor::DoRotate, &TPFXLifeColor::RotateAngle, AAngle);
}

// ---- TQVRBaseSpritePFXManager ----

// The resolved material is published so that property lists reach it, but not stored: the name above
// carries it, and a library item written as sub-properties could not be read back before the library
// reference is fixed up.
static TPropInfo SharedLibMaterialProperty()
{
  using C = TQVRBaseSpritePFXManager;
  TPropInfo P = ObjectProperty<C>("ShareLibMaterial", &C::ShareLibMaterial, &C::SetShareLibMaterial);
  P.Stored = [](const TPersistent&) { return false; };
  return P;
}

const TMetaClass& TQVRBaseSpritePFXManager::StaticClass()
{
  using C = TQVRBaseSpritePFXManager;
  static const TMetaClass M(
      "TQVRBaseSpritePFXManager", &TQVRLifeColoredPFXManager::StaticClass(), FactoryOf<C>(),
      {FloatProperty<C>("AspectRatio", &C::AspectRatio, &C::SetAspectRatio, 1.0L),
       FloatProperty<C>("Rotation", &C::Rotation, &C::SetRotation, 0.0L),
       ObjectProperty<C>("ShareSprites", &C::ShareSprites, &C::SetShareSprites),
       ObjectProperty<C>("ShareMaterialLibrary", &C::ShareMaterialLibrary, &C::SetShareMaterialLibrary),
       StringProperty<C>("ShareLibMaterialName", &C::ShareLibMaterialName, &C::SetShareLibMaterialName, String()),
       SharedLibMaterialProperty()});
  return M;
}

TQVRBaseSpritePFXManager::TQVRBaseSpritePFXManager(TComponent* AOwner)
  : TQVRLifeColoredPFXManager(AOwner), FTexture(std::make_unique<TQVRTextureHandle>())
{
  FZTest = true;
}

// The setters take this manager off the free-notification lists of the shared components, which
// may outlive it.
TQVRBaseSpritePFXManager::~TQVRBaseSpritePFXManager()
{
  FTexture.reset();
  SetShareSprites(nullptr);
  SetShareMaterialLibrary(nullptr);
}

// A shared component being destroyed is dropped directly, without the setter. The material pointer
// goes with its library, but the material's name stays, so a library set later can resolve it
// again.
void TQVRBaseSpritePFXManager::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove) {
    if (AComponent == FShareSprites)
      FShareSprites = nullptr;
    if (AComponent == FShareMaterialLibrary) {
      FShareMaterialLibrary = nullptr;
      FShareLibMaterial = nullptr;
    }
  }
  TQVRLifeColoredPFXManager::Notification(AComponent, AOperation);
}

void TQVRBaseSpritePFXManager::SetAspectRatio(Single AValue)
{
  if (AValue != FAspectRatio) {
    // The lower bound keeps the square root in InitializeRendering, and so the divisor made from
    // it, above zero.
    FAspectRatio = std::clamp(AValue, 0.001f, 1000.0f);
    ReportChange(this);
  }
}

void TQVRBaseSpritePFXManager::SetRotation(Single AValue)
{
  if (AValue != FRotation) {
    FRotation = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSpritePFXManager::SetColorMode(TSpriteColorMode AValue)
{
  if (AValue != FColorMode) {
    FColorMode = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSpritePFXManager::SetSpritesPerTexture(TSpritesPerTexture AValue)
{
  if (AValue != FSpritesPerTexture) {
    FSpritesPerTexture = AValue;
    // The picture's layout depends on this setting, so the texture name is released and the next
    // BindSpriteTexture makes the picture anew.
    FTexture->ReleaseName();
    ReportChange(this);
  }
}

void TQVRBaseSpritePFXManager::InvalidateSpriteTexture()
{
  FTexture->ReleaseName();
}

void TQVRBaseSpritePFXManager::SetShareSprites(TQVRBaseSpritePFXManager* AValue)
{
  if (AValue == FShareSprites)
    return;
  if (FShareSprites)
    FShareSprites->RemoveFreeNotification(this);
  FShareSprites = AValue;
  if (FShareSprites)
    FShareSprites->FreeNotification(this);
}

void TQVRBaseSpritePFXManager::SetShareMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  if (AValue == FShareMaterialLibrary)
    return;
  if (FShareMaterialLibrary)
    FShareMaterialLibrary->RemoveFreeNotification(this);
  FShareMaterialLibrary = AValue;
  if (FShareMaterialLibrary)
    FShareMaterialLibrary->FreeNotification(this);
  // The name is looked up again in the new library; with no library this clears the material
  // pointer.
  SetShareLibMaterialName(FShareLibMaterialName);
}

// The name is stored even when nothing is found, so name and library may be set in either order.
void TQVRBaseSpritePFXManager::SetShareLibMaterialName(const String& AValue)
{
  FShareLibMaterial = FShareMaterialLibrary ? FShareMaterialLibrary->FindMaterial(AValue) : nullptr;
  FShareLibMaterialName = AValue;
}

// Ignored without a library. Otherwise the name follows the material, because the name is the form
// that gets stored.
void TQVRBaseSpritePFXManager::SetShareLibMaterial(TQVRLibMaterial* AValue)
{
  if (!FShareMaterialLibrary || AValue == FShareLibMaterial)
    return;
  FShareLibMaterial = AValue;
  FShareLibMaterialName = AValue ? AValue->Name() : String();
}

Cardinal TQVRBaseSpritePFXManager::GetTextureTarget()
{
  return GL_TEXTURE_2D;
}

// Descendants supply the picture here. BindSpriteTexture does not get this far when a library
// material or a shared manager provides the texture.
void TQVRBaseSpritePFXManager::PrepareImage(TQVRBitmap32&, TQVRTextureFormat&)
{
  throw EAbstractError("Abstract Error");
}

void TQVRBaseSpritePFXManager::BindSpriteTexture()
{
  BindSpriteTexture(FRenderer ? FRenderer->CurrentRenderInfo() : nullptr, 0);
}

// Tries the library material first, then the shared manager with its own sources, then the own
// texture. ADepth counts the steps between managers: two that share each other would recurse
// endlessly, so at depth 16 the manager reached uses its own texture.
void TQVRBaseSpritePFXManager::BindSpriteTexture(TQVRRenderContextInfo* ARci, Integer ADepth)
{
  const auto Bind = [&](Cardinal AName) {
    // Binding through the state cache when there is one keeps its record equal to what OpenGL has
    // bound.
    if (ARci && ARci->GLStates)
      ARci->GLStates->SetTextureBinding(0, GL_TEXTURE_2D, AName);
    else
      glBindTexture(GL_TEXTURE_2D, AName);
  };
  if (FShareLibMaterial) {
    Bind(FShareLibMaterial->Material()->GetTexture()->GetHandle());
    return;
  }
  if (FShareSprites && ADepth < SpritesShareDepth) {
    FShareSprites->BindSpriteTexture(ARci, ADepth + 1);
    return;
  }
  if (FTexture->Name()) {
    Bind(FTexture->Name());
    return;
  }
  // First use: the texture is bound before the parameters and the upload, as both act on the bound
  // texture.
  FTexture->AllocateName();
  Bind(FTexture->Name());
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Unpacking settings left by other code would shift or skew the upload, so all four are set
  // here.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  TQVRBitmap32 Bitmap;
  TQVRTextureFormat Format = tfRGBA;
  PrepareImage(Bitmap, Format);
  // A temporary texture object, used only to turn the chosen format into OpenGL's internal one.
  TQVRTexture Formats(nullptr);
  Formats.SetTextureFormat(Format);
  Bitmap.UploadAsTexture(GL_TEXTURE_2D, miLinearMipmapLinear, Formats.GetInternalFormat());
}

// Builds the four corner offsets shared by all particles of the pass. It reads the current
// modelview matrix, so the camera's view must already be loaded there.
void TQVRBaseSpritePFXManager::InitializeRendering()
{
  TQVRLifeColoredPFXManager::InitializeRendering();
  TMatrix4f M;
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
  // The rows of the view's rotation: the camera's right, up and backward axes in the world.
  const TVector3f Right{M[0].X, M[1].X, M[2].X}, Up{M[0].Y, M[1].Y, M[2].Y};
  FViewAxis = {M[0].Z, M[1].Z, M[2].Z};
  // Width and height keep the ratio FAspectRatio while their product stays the size squared: size
  // 1 and ratio 4 give W = 2 and H = 1 / 2 = 0.5.
  const Single W = std::sqrt(FAspectRatio) * ParticleSize();
  const Single H = ParticleSize() * ParticleSize() / W;
  FRight = {Right.X * W, Right.Y * W, Right.Z * W};
  FUp = {Up.X * H, Up.Y * H, Up.Z * H};
  for (int I = 0; I < 4; ++I) {
    // Corners lie at 45, 135, 225 and 315 degrees, matching the order of the texture coordinates.
    // As cos 45 is about 0.707, a square sprite of size 1 has its corners at distance 1 from the
    // centre and sides of about 1.414.
    const Single Angle = (Single(I) * 90 + 45) * Single(M_PI) / 180;
    const Single C = std::cos(Angle), S = std::sin(Angle);
    FBaseCorners[size_t(I)] = {FRight.X * C + FUp.X * S, FRight.Y * C + FUp.Y * S, FRight.Z * C + FUp.Z * S};
    // FRotation goes in as radians, unlike a stage's RotateAngle, which RenderParticle converts
    // from degrees.
    if (FRotation != 0)
      Vec3RotateAroundAxisInPlace(FBaseCorners[size_t(I)], FViewAxis, -FRotation);
  }
}

void TQVRBaseSpritePFXManager::FinalizeRendering()
{
  TQVRLifeColoredPFXManager::FinalizeRendering();
}

// With shared sprites the layout is the shared manager's, as the picture is not this one's. The
// low two bits of the ID choose the quarter: ID 6 gives 6 & 3 = 2, so a particle keeps its sprite
// while its ID stays the same.
const std::array<std::array<Single, 2>, 4>& TQVRBaseSpritePFXManager::SpriteCoords(const TQVRParticle& AParticle) const
{
  const TSpritesPerTexture Kind = FShareSprites ? FShareSprites->FSpritesPerTexture : FSpritesPerTexture;
  if (Kind == sptFour)
    return SpriteQuarters[size_t(AParticle.ID) & 3];
  return SpriteOne;
}

// All state is set before glBegin, since OpenGL refuses such changes inside a begin/end pair.
// Except in scmFade, one batch of quads stays open until EndParticles, so FColorMode must not
// change between the two.
void TQVRBaseSpritePFXManager::BeginParticles()
{
  if (!FZTest) {
    // Remembered so that EndParticles switches the depth test back on only if it was on before.
    FDepthTestWasOn = glIsEnabled(GL_DEPTH_TEST);
    if (FDepthTestWasOn)
      glDisable(GL_DEPTH_TEST);
  }
  BindSpriteTexture();
  // scmNone sends no colour, so the texture replaces it; the other modes multiply the texture by
  // the particle's colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, FColorMode == scmNone ? GL_REPLACE : GL_MODULATE);
  ApplyBlendingMode();
  if (FColorMode != scmFade)
    glBegin(GL_QUADS);
}

void TQVRBaseSpritePFXManager::RenderParticle(TQVRParticle* AParticle)
{
  // The subtraction is done before narrowing to Single, so ages stay precise even when the clock
  // is large.
  const Single Age = Single(FCurrentTime - AParticle->CreationTime);
  const auto& Coords = SpriteCoords(*AParticle);
  const TVector3f& P = AParticle->Position;
  Single Factor = 1;
  const bool Sized = ComputeSizeScale(Age, Factor);
  // Scaling works on the offsets before the position is added, so the sprite grows about its
  // centre. A stage factor of 1.5 with an EffectScale of 2 gives 3.
  if (Sized || AParticle->EffectScale != 1) {
    const Single S = (Sized ? Factor : 1) * AParticle->EffectScale;
    for (size_t I = 0; I < 4; ++I)
      FCorners[I] = {FBaseCorners[I].X * S + P.X, FBaseCorners[I].Y * S + P.Y, FBaseCorners[I].Z * S + P.Z};
  } else {
    for (size_t I = 0; I < 4; ++I)
      FCorners[I] = {FBaseCorners[I].X + P.X, FBaseCorners[I].Y + P.Y, FBaseCorners[I].Z + P.Z};
  }
  Single Angle = 0;
  if (ComputeRotateAngle(Age, Angle)) {
    const TVector4f Camera = FRenderer && FRenderer->CurrentRenderInfo()
                                           ? FRenderer->CurrentRenderInfo()->CameraPosition
                                           : TVector4f{0, 0, 0, 1};
    // The turn is about the line from this particle to the camera, not the common view axis, and
    // applies on top of FRotation, already in the base corners. Without a render context the
    // camera is taken to be at the origin.
    TVector3f Axis{Camera.X - P.X, Camera.Y - P.Y, Camera.Z - P.Z};
    Vec3NormalizeInPlace(Axis);
    const Single Radians = Angle * Single(M_PI) / 180;
    for (TVector3f& C : FCorners) {
      TVector3f Offset{C.X - P.X, C.Y - P.Y, C.Z - P.Z};
      Vec3RotateAroundAxisInPlace(Offset, Axis, Radians);
      C = {Offset.X + P.X, Offset.Y + P.Y, Offset.Z + P.Z};
    }
  }
  const auto Corners = [&] {
    for (size_t I = 0; I < 4; ++I) {
      glTexCoord2fv(Coords[I].data());
      glVertex3fv(&FCorners[I].X);
    }
  };
  switch (FColorMode) {
  // A fan around the centre lets OpenGL blend from the inner colour to the outer at the rim. Each
  // particle needs its own begin/end pair, which is why BeginParticles opens none in this mode.
  case scmFade: {
    TVector4f Inner, Outer;
    ComputeColors(Age, Inner, Outer);
    glBegin(GL_TRIANGLE_FAN);
    glColor4fv(&Inner.X);
    // The middle of two opposite corners is the sprite's centre in the texture; for the first
    // quarter that is (1 + 0.5) / 2 = 0.75 on both axes.
    glTexCoord2f((Coords[0][0] + Coords[2][0]) / 2, (Coords[0][1] + Coords[2][1]) / 2);
    glVertex3fv(&P.X);
    glColor4fv(&Outer.X);
    Corners();
    // The first corner is sent again to close the fan: six vertices make four triangles.
    glTexCoord2fv(Coords[0].data());
    glVertex3fv(&FCorners[0].X);
    glEnd();
    break;
  }
  case scmInner: {
    const TVector4f Inner = ComputeInnerColor(Age);
    glColor4fv(&Inner.X);
    Corners();
    break;
  }
  case scmOuter: {
    const TVector4f Outer = ComputeOuterColor(Age);
    glColor4fv(&Outer.X);
    Corners();
    break;
  }
  case scmNone:
    Corners();
    break;
  }
}

void TQVRBaseSpritePFXManager::EndParticles()
{
  // The batch must be closed before blending and depth test are restored, as neither may change
  // inside it.
  if (FColorMode != scmFade)
    glEnd();
  RestoreBlendingMode();
  if (!FZTest && FDepthTestWasOn)
    glEnable(GL_DEPTH_TEST);
}

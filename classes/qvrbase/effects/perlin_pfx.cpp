// perlin_pfx.cpp - the Perlin particle manager: its sprite texture generator and its file section.
#include "qvrbase/effects/perlin_pfx.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/parser.h"
#include "qvrbase/core/perlin_noise.h"
#include "qvrbase/effects/fx_fields.h"
#include "qvrbase/scene/bitmap32.h"
#include "rtl/format.h"

// Generates the sprite texture of a particle manager from Perlin noise and keeps its settings in
// step with copies and files. The setters shown here funnel through SetNoise, which clamps a
// value, drops the old texture and reports the change. When a texture is wanted, PrepareImage
// sizes the bitmap and has DrawSpriteNoise paint one disc or four, reading the noise fields as
// they stand then. Assign and LoadFromParserStruct write the noise settings through the same
// setters, so neither can store a value outside the limits.
const TMetaClass& TQVRPerlinPFXManager::StaticClass()
{
  using C = TQVRPerlinPFXManager;
  // Built once, on the first call. The defaults repeat the field initialisers in the header and
  // the fallbacks in LoadFromParserStruct, so a new default has to go into all three places.
  static const TMetaClass M(
      "TQVRPerlinPFXManager", &TQVRBaseSpritePFXManager::StaticClass(), FactoryOf<C>(),
      {IntegerProperty<C>("TexMapSize", &C::TexMapSize, &C::SetTexMapSize, 6),
       IntegerProperty<C>("NoiseSeed", &C::NoiseSeed, &C::SetNoiseSeed, 0),
       IntegerProperty<C>("NoiseScale", &C::NoiseScale, &C::SetNoiseScale, 100),
       IntegerProperty<C>("NoiseAmplitude", &C::NoiseAmplitude, &C::SetNoiseAmplitude, 50),
       FloatProperty<C>("Smoothness", &C::Smoothness, &C::SetSmoothness, 1.0L),
       FloatProperty<C>("Brightness", &C::Brightness, &C::SetBrightness, 1.0L),
       FloatProperty<C>("Gamma", &C::Gamma, &C::SetGamma, 1.0L)});
  return M;
}

TQVRPerlinPFXManager::TQVRPerlinPFXManager(TComponent* AOwner) : TQVRBaseSpritePFXManager(AOwner)
{
  SetSpritesPerTexture(sptFour);
  SetColorMode(scmInner);
}

// AMin and AMax are inclusive. An equal value returns early, so assigning the same settings again
// does not cost a repaint. The field is written before the two calls, so whoever reacts to them
// already reads the new value.
template <class T>
void TQVRPerlinPFXManager::SetNoise(T& AField, T AValue, T AMin, T AMax)
{
  if (AValue == AField)
    return;
  AField = std::clamp(AValue, AMin, AMax);
  InvalidateSpriteTexture();
  ReportChange(this);
}

// The size is an exponent: 3 gives 8 texels a side and 9 gives 512. The lower limit also keeps the
// halving in DrawSpriteNoise above zero, since a quarter sprite of an 8 texel bitmap is 4 wide and
// its half side is 2.
void TQVRPerlinPFXManager::SetTexMapSize(Integer AValue) { SetNoise(FTexMapSize, AValue, 3, 9); }
void TQVRPerlinPFXManager::SetNoiseSeed(Integer AValue) { SetNoise(FNoiseSeed, AValue, INT32_MIN, INT32_MAX); }
// The full integer range makes the clamp a no-op here. A scale of 0 is allowed and gives a disc
// without grain, because each texel then samples the noise at the same point.
void TQVRPerlinPFXManager::SetNoiseScale(Integer AValue) { SetNoise(FNoiseScale, AValue, INT32_MIN, INT32_MAX); }
void TQVRPerlinPFXManager::SetNoiseAmplitude(Integer AValue) { SetNoise(FNoiseAmplitude, AValue, 0, 100); }
void TQVRPerlinPFXManager::SetSmoothness(Single AValue) { SetNoise(FSmoothness, AValue, 0.001f, 1000.0f); }
void TQVRPerlinPFXManager::SetBrightness(Single AValue) { SetNoise(FBrightness, AValue, 0.001f, 1000.0f); }
void TQVRPerlinPFXManager::SetGamma(Single AValue) { SetNoise(FGamma, AValue, 0.1f, 10.0f); }

// A source of another class goes to the inherited Assign. For a Perlin manager the inherited
// Assign is not called, so the base settings are copied one by one below, and a setting added to
// the base class needs its own line here. The renderer, the manager name and the creation handler
// are copied too.
void TQVRPerlinPFXManager::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TQVRPerlinPFXManager*>(ASource);
  if (!S) {
    TQVRBaseSpritePFXManager::Assign(ASource);
    return;
  }
  SetTexMapSize(S->TexMapSize());
  SetNoiseSeed(S->NoiseSeed());
  SetNoiseScale(S->NoiseScale());
  SetNoiseAmplitude(S->NoiseAmplitude());
  SetSmoothness(S->Smoothness());
  SetBrightness(S->Brightness());
  SetGamma(S->Gamma());
  SetAspectRatio(S->AspectRatio());
  SetRotation(S->Rotation());
  SetShareSprites(S->ShareSprites());
  SetShareMaterialLibrary(S->ShareMaterialLibrary());
  SetShareLibMaterialName(S->ShareLibMaterialName());
  SetShareLibMaterial(S->ShareLibMaterial());
  SetSpritesPerTexture(S->SpritesPerTexture());
  SetColorMode(S->ColorMode());
  SetLifeColors(S->LifeColors());
  SetColorInner(S->ColorInner());
  SetColorOuter(S->ColorOuter());
  SetParticleSize(S->ParticleSize());
  SetMixLSDiff0(S->MixLSDiff0());
  SetMixLSDiff0Factor(S->MixLSDiff0Factor());
  SetAcceleration(S->Acceleration());
  SetFriction(S->Friction());
  SetBlendingMode(S->BlendingMode());
  SetRenderer(S->Renderer());
  OnCreateParticle = S->OnCreateParticle;
  SetManagerName(S->ManagerName());
  SetZTest(S->ZTest());
  SetZSort(S->ZSort());
}

void TQVRPerlinPFXManager::PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat& AFormat)
{
  const Integer Size = Integer(1) << FTexMapSize;
  ABitmap.SetWidth(Size);
  ABitmap.SetHeight(Size);
  // Only one brightness and one alpha value per texel are needed, as DrawSpriteNoise writes the
  // same byte to all three colour channels.
  AFormat = tfLuminanceAlpha;
  TQVRPerlin3DNoise Noise(FNoiseSeed);
  if (SpritesPerTexture() == sptOne) {
    DrawSpriteNoise(ABitmap, Noise, 0, 0, Size);
    return;
  }
  // Four sprites share the bitmap as quarters. With the default size of 6 the bitmap is 64 texels
  // wide, each disc is 32, and the corners are (0, 0), (32, 0), (0, 32) and (32, 32).
  const Integer Half = Size / 2;
  const Integer Corners[4][2] = {{0, 0}, {Half, 0}, {0, Half}, {Half, Half}};
  for (Integer I = 0; I < 4; ++I) {
    // Each disc samples the noise from its own corner, not from its place in the bitmap, so
    // without a new seed the four would be identical. The first disc uses the seed the generator
    // was built with.
    if (I > 0)
      Noise.Reseed(FNoiseSeed + I);
    DrawSpriteNoise(ABitmap, Noise, Corners[I][0], Corners[I][1], Half);
  }
}

void TQVRPerlinPFXManager::DrawSpriteNoise(TQVRBitmap32& ABitmap, const TQVRPerlin3DNoise& ANoise, Integer AX,
                                           Integer AY, Integer ASide) const
{
  const Integer H = ASide / 2;
  const Single K = 1.0f / Single(H);
  // The step shrinks as the disc grows, so the grain looks the same at any texture size. At scale
  // 100 a 32 texel disc steps 5 / 16 = 0.3125 and spans 10 noise units; a 64 texel disc steps half
  // as far and spans 10 as well.
  const Single Step = Single(FNoiseScale) * 0.05f * K;
  const Single Amplitude = Single(FNoiseAmplitude) * 0.01f;
  // Centres the noise half an amplitude below full brightness. At amplitude 50 the base is 0.75,
  // so a noise value of 0 gives luminance 191; at amplitude 0 the disc is plain white before gamma
  // and brightness.
  const Single Base = 1 - Amplitude * 0.5f;
  const Single G = FGamma < 0.1f ? 10 : 1 / FGamma;
  // With both at 1 the power and the product would change nothing, so two costly steps per texel
  // are skipped. The clamp at the luminance byte still catches values outside 0 to 1.
  const bool Adjust = FGamma != 1 || FBrightness != 1;
  for (Integer Y = 0; Y < ASide; ++Y) {
    Byte* Row = ABitmap.ScanLine(AY + Y) + size_t(AX) * 4;
    for (Integer X = 0; X < ASide; ++X, Row += 4) {
      // The half texel measures from texel centres, which keeps the disc symmetric: for a side of
      // 32, DX runs from -0.96875 to 0.96875.
      const Single DX = (Single(X) + 0.5f - Single(H)) * K, DY = (Single(Y) + 0.5f - Single(H)) * K;
      const Single R2 = DX * DX + DY * DY;
      // Texels outside the unit circle are cleared, since the bitmap may hold anything there. It
      // also keeps the base of the alpha power above 0 for a fractional Smoothness.
      if (R2 >= 1) {
        Row[0] = Row[1] = Row[2] = Row[3] = 0;
        continue;
      }
      Single Value = ANoise.Noise2D(Single(X) * Step, Single(Y) * Step) * Amplitude + Base;
      // Why from 0: a fractional power of a negative value is NaN.
      if (Adjust)
        Value = std::clamp(std::pow(std::max(Value, 0.0f), G) * FBrightness, 0.0f, 1.0f);
      // Alpha falls from the centre to 0 at the rim, and Smoothness bends the curve. Halfway out,
      // 1 gives 0.5 and a byte of 127, while 2 gives 0.25 and a byte of 63.
      const Single Alpha = std::pow(1 - std::sqrt(R2), FSmoothness);
      // Why the lower bound: a large amplitude takes the noise below 0, which reads as black.
      const Byte Luminance = Byte(std::clamp(std::trunc(Value * 255), 0.0f, 255.0f));
      Row[0] = Row[1] = Row[2] = Luminance;
      Row[3] = Byte(std::clamp(std::trunc(Alpha * 255), 0.0f, 255.0f));
    }
  }
}

// Returns false for a null struct before anything is changed. A missing number falls back to the
// default given here, not to the manager's present value, whereas the mode words start from the
// present mode.
bool TQVRPerlinPFXManager::LoadFromParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  const TQVRParserStruct& S = *AStruct;
  SetTexMapSize(S.GetIntValue("TexMapSize", 6));
  SetSmoothness(S.GetFloatValue("Smoothness", 1));
  SetBrightness(S.GetFloatValue("Brightness", 1));
  SetGamma(S.GetFloatValue("Gamma", 1));
  SetNoiseSeed(S.GetIntValue("NoiseSeed", 0));
  SetNoiseScale(S.GetIntValue("NoiseScale", 100));
  SetNoiseAmplitude(S.GetIntValue("NoiseAmplitude", 50));
  TSpriteColorMode Mode = ColorMode();
  FXReadModeWord(S, "ColorMode", SpriteColorModeNames, Mode);
  SetColorMode(Mode);
  TSpritesPerTexture Sprites = SpritesPerTexture();
  FXReadModeWord(S, "SpritesPerTexture", SpritesPerTextureNames, Sprites);
  SetSpritesPerTexture(Sprites);
  SetParticleSize(S.GetFloatValue("ParticleSize", 1));
  ColorInner()->SetColor(S.GetColorValue("ColorInner", TVector4f{0, 0, 0, 0}));
  ColorOuter()->SetColor(S.GetColorValue("ColorOuter", TVector4f{0, 0, 0, 0}));
  if (const TQVRParserStruct* Stages = S.FindKey("LifeColors"))
    for (int I = 0; I < Stages->Count(); ++I) {
      const TQVRParserStruct* Node = Stages->Items(I);
      TPFXLifeColor* Stage = LifeColors()->Add();
      // The key is looked up first so that a stage without it keeps the value it was created with;
      // the fallback in the read is then not reached. The two colours have no such check and
      // become all zeros when missing.
      if (Node->FindKey("LifeTime"))
        Stage->SetLifeTime(Node->GetFloatValue("LifeTime", 1));
      if (Node->FindKey("RotateAngle"))
        Stage->SetRotateAngle(Node->GetFloatValue("RotateAngle", 0));
      if (Node->FindKey("SizeScale"))
        Stage->SetSizeScale(Node->GetFloatValue("SizeScale", 1));
      Stage->ColorInner()->SetColor(Node->GetColorValue("ColorInner", TVector4f{0, 0, 0, 0}));
      Stage->ColorOuter()->SetColor(Node->GetColorValue("ColorOuter", TVector4f{0, 0, 0, 0}));
    }
  SetAspectRatio(S.GetFloatValue("AspectRatio", 3));
  SetRotation(S.GetFloatValue("Rotation", 0));
  SetFriction(S.GetFloatValue("Friction", 1));
  TBlendingMode Blending = BlendingMode();
  FXReadModeWord(S, "BlendingMode", BlendingModeNames, Blending);
  SetBlendingMode(Blending);
  const TVector3f A = S.GetAffineVectorValue("Acceleration", {0, 0, 0});
  Acceleration()->SetVector(A.X, A.Y, A.Z);
  SetShareLibMaterialName(S.GetStringValue("ShareLibMaterialName", String()));
  SetMixLSDiff0(S.GetBoolValue("MixLSDiff0", false));
  SetMixLSDiff0Factor(S.GetFloatValue("MixLSDiff0Factor", 0.25f));
  SetZTest(S.GetBoolValue("ZTest", true));
  SetZSort(S.GetBoolValue("ZSort", true));
  return true;
}

// Writes the keys that LoadFromParserStruct reads, so a key renamed or added in one needs the same
// change in the other.
bool TQVRPerlinPFXManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return false;
  TQVRParserStruct& S = *AStruct;
  S.SetIntValue("TexMapSize", FTexMapSize);
  S.SetFloatValue("Smoothness", FSmoothness);
  S.SetFloatValue("Brightness", FBrightness);
  S.SetFloatValue("Gamma", FGamma);
  S.SetIntValue("NoiseSeed", FNoiseSeed);
  S.SetIntValue("NoiseScale", FNoiseScale);
  S.SetIntValue("NoiseAmplitude", FNoiseAmplitude);
  S.SetValue("ColorMode", SpriteColorModeNames[ColorMode()]);
  S.SetValue("SpritesPerTexture", SpritesPerTextureNames[SpritesPerTexture()]);
  S.SetFloatValue("ParticleSize", ParticleSize());
  S.SetColorValue("ColorInner", ColorInner()->Color());
  S.SetColorValue("ColorOuter", ColorOuter()->Color());
  TQVRParserStruct* Stages = S.ForceKey("LifeColors");
  for (Integer I = 0; I < LifeColors()->Count(); ++I) {
    const TPFXLifeColor* Stage = LifeColors()->GetItem(I);
    // Stages are named by index, "0", "1" and so on. Loading goes by position and ignores these
    // names, so the order of the children is what counts.
    TQVRParserStruct* Node = Stages->ForceKey(IntToStr(I));
    Node->SetFloatValue("LifeTime", Stage->LifeTime());
    Node->SetFloatValue("RotateAngle", Stage->RotateAngle());
    Node->SetFloatValue("SizeScale", Stage->SizeScale());
    Node->SetColorValue("ColorInner", Stage->ColorInner()->Color());
    Node->SetColorValue("ColorOuter", Stage->ColorOuter()->Color());
  }
  S.SetFloatValue("AspectRatio", AspectRatio());
  S.SetFloatValue("Rotation", Rotation());
  S.SetFloatValue("Friction", Friction());
  S.SetValue("BlendingMode", BlendingModeNames[BlendingMode()]);
  S.SetAffineVectorValue("Acceleration", Acceleration()->GetAsAffineVector());
  S.SetValue("ShareLibMaterialName", ShareLibMaterialName());
  S.SetBoolValue("MixLSDiff0", MixLSDiff0());
  S.SetFloatValue("MixLSDiff0Factor", MixLSDiff0Factor());
  S.SetBoolValue("ZTest", ZTest());
  S.SetBoolValue("ZSort", ZSort());
  return true;
}

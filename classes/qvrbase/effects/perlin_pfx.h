// perlin_pfx.h - the sprite particle manager whose sprite texture is generated: one or four soft,
// noisy discs drawn from Perlin noise, for smoke, dust and glow puffs; and its section in the
// particle-effect collection file. Main thread only.
#pragma once

#include "qvrbase/scene/particle_sprites.h"

class TQVRParserStruct;
class TQVRPerlin3DNoise;

class TQVRPerlinPFXManager : public TQVRBaseSpritePFXManager
{
public:
  explicit TQVRPerlinPFXManager(TComponent* AOwner);   // four sprites per texture, inner colour
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The noise settings through their setters, then the sprite, colour and motion settings.
  void Assign(const TPersistent* ASource) override;
  // 2^TexMapSize texels square, luminance-alpha.
  void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat& AFormat) override;
  // One disc of side ASide with its corner at (AX, AY) of the bitmap.
  void DrawSpriteNoise(TQVRBitmap32& ABitmap, const TQVRPerlin3DNoise& ANoise, Integer AX, Integer AY, Integer ASide) const;

  // The manager's keys, inherited settings included; reading goes through the setters.
  bool LoadFromParserStruct(TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const;

  // Each setter stores a changed value within its limits and has the texture painted again.
  Integer TexMapSize() const { return FTexMapSize; }
  void SetTexMapSize(Integer AValue);           // 3..9
  Integer NoiseSeed() const { return FNoiseSeed; }
  void SetNoiseSeed(Integer AValue);
  Integer NoiseScale() const { return FNoiseScale; }
  void SetNoiseScale(Integer AValue);
  Integer NoiseAmplitude() const { return FNoiseAmplitude; }
  void SetNoiseAmplitude(Integer AValue);       // percent, 0..100
  Single Smoothness() const { return FSmoothness; }
  void SetSmoothness(Single AValue);            // 0.001..1000
  Single Brightness() const { return FBrightness; }
  void SetBrightness(Single AValue);            // 0.001..1000
  Single Gamma() const { return FGamma; }
  void SetGamma(Single AValue);                 // 0.1..10

private:
  template <class T>
  void SetNoise(T& AField, T AValue, T AMin, T AMax);

  Integer FTexMapSize = 6;
  Integer FNoiseSeed = 0;
  Integer FNoiseScale = 100;
  Integer FNoiseAmplitude = 50;
  Single FSmoothness = 1;
  Single FBrightness = 1;
  Single FGamma = 1;
};

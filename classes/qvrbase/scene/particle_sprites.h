// particle_sprites.h - how particles look: the life table of colours, size and turn by age (its
// last stage is the life span), and the sprite manager that draws each particle as a textured
// square facing the camera, tinted by those colours; its texture comes from a library material,
// from another sprite manager or from a picture a descendant paints.
// Main thread only (the cadencer and the renderer). The per-frame tables live from
// InitializeRendering to FinalizeRendering; the sprite texture is made on first use.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/textures.h"
#include "rtl/collection.h"

class TQVRBitmap32;
class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRTextureHandle;
class TPFXLifeColors;

// One stage of a particle's life, reached at the age LifeTime.
class TPFXLifeColor : public TCollectionItem
{
public:
  explicit TPFXLifeColor(TCollection* ACollection);
  ~TPFXLifeColor() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another stage: both colours, LifeTime, SizeScale and RotateAngle.
  void Assign(const TPersistent* ASource) override;
  // "LifeTime %f - Inner [r, g, b, a] - Outer [r, g, b, a]".
  String DisplayName() const override;

  TQVRColor* ColorInner() const { return FColorInner.get(); }
  void SetColorInner(const TQVRColor* AValue) { FColorInner->Assign(AValue); }
  TQVRColor* ColorOuter() const { return FColorOuter.get(); }
  void SetColorOuter(const TQVRColor* AValue) { FColorOuter->Assign(AValue); }
  Single LifeTime() const { return FLifeTime; }
  void SetLifeTime(Single AValue);              // 0 or below becomes 1e-6
  Single InvLifeTime() const { return FInvLifeTime; }
  Single SizeScale() const { return FSizeScale; }
  void SetSizeScale(Single AValue);
  bool DoScale() const { return FDoScale; }
  Single RotateAngle() const { return FRotateAngle; }   // degrees
  void SetRotateAngle(Single AValue);
  bool DoRotate() const { return FDoRotate; }

private:
  void ReportToManager();

  std::unique_ptr<TQVRColor> FColorInner, FColorOuter;
  Single FLifeTime = 1, FInvLifeTime = 1;
  Single FSizeScale = 1;
  bool FDoScale = false, FDoRotate = false;
  Single FRotateAngle = 0;
};

// The stages in index order, which must run with growing LifeTime.
class TPFXLifeColors : public TOwnedCollection
{
public:
  explicit TPFXLifeColors(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TPFXLifeColor* GetItem(Integer AIndex) const { return static_cast<TPFXLifeColor*>(Items(AIndex)); }
  TPFXLifeColor* Add() { return static_cast<TPFXLifeColor*>(TCollection::Add()); }
  // The last stage's LifeTime, 1e30 without stages.
  Single MaxLifeTime() const;
};

class TQVRLifeColoredPFXManager : public TQVRDynamicPFXManager
{
public:
  explicit TQVRLifeColoredPFXManager(TComponent* AOwner);
  ~TQVRLifeColoredPFXManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void InitializeRendering() override;
  void FinalizeRendering() override;
  // The last stage's age: particles die there.
  Single MaxParticleAge() override { return FLifeColors->MaxLifeTime(); }

  // The colours, size factor and turn (degrees) of a particle of age AAge; the size and turn
  // queries are false where no stage around the age scales or turns.
  void ComputeColors(Single AAge, TVector4f& AInner, TVector4f& AOuter) const;
  TVector4f ComputeInnerColor(Single AAge) const;
  TVector4f ComputeOuterColor(Single AAge) const;
  bool ComputeSizeScale(Single AAge, Single& AFactor) const;
  bool ComputeRotateAngle(Single AAge, Single& AAngle) const;

  TPFXLifeColors* LifeColors() const { return FLifeColors.get(); }
  void SetLifeColors(const TPFXLifeColors* AValue) { FLifeColors->Assign(AValue); }
  TQVRColor* ColorInner() const { return FColorInner.get(); }
  void SetColorInner(const TQVRColor* AValue) { FColorInner->Assign(AValue); }
  TQVRColor* ColorOuter() const { return FColorOuter.get(); }
  void SetColorOuter(const TQVRColor* AValue) { FColorOuter->Assign(AValue); }
  Single ParticleSize() const { return FParticleSize; }
  void SetParticleSize(Single AValue);
  // Pulls the colours toward the diffuse colour of the scene's first light.
  bool MixLSDiff0() const { return FMixLSDiff0; }
  void SetMixLSDiff0(bool AValue) { FMixLSDiff0 = AValue; }
  Single MixLSDiff0Factor() const { return FMixLSDiff0Factor; }
  void SetMixLSDiff0Factor(Single AValue) { FMixLSDiff0Factor = AValue; }
  const TVector3f& LightColor() const { return FLightColor; }

private:
  // The first stage at or past AAge (-1 without stages) and the factor from its predecessor.
  Integer StageAt(Single AAge, Single& AT) const;
  void Mix(TVector4f& AColor) const;
  // A stage value at AAge, from AStart at age 0, where a stage around the age sets it.
  bool StageValue(Single AAge, Single AStart, bool (TPFXLifeColor::*AApplies)() const,
                  Single (TPFXLifeColor::*AValue)() const, Single& AOut) const;

  std::unique_ptr<TPFXLifeColors> FLifeColors;
  std::vector<TPFXLifeColor*> FStages;          // per frame, not owned
  std::vector<Single> FInverses;                // per frame: 1 / (LifeTime(i) - LifeTime(i - 1))
  bool FPrepared = false;
  std::unique_ptr<TQVRColor> FColorInner, FColorOuter;
  Single FParticleSize = 1;
  bool FMixLSDiff0 = false;
  Single FMixLSDiff0Factor = 0.25f;
  TVector3f FLightColor;
};

enum TSpriteColorMode : Byte { scmFade, scmInner, scmOuter, scmNone };
enum TSpritesPerTexture : Byte { sptOne, sptFour };
extern const char* const SpriteColorModeNames[4];
extern const char* const SpritesPerTextureNames[2];

class TQVRBaseSpritePFXManager : public TQVRLifeColoredPFXManager
{
public:
  explicit TQVRBaseSpritePFXManager(TComponent* AOwner);
  ~TQVRBaseSpritePFXManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Cardinal GetTextureTarget() override;
  void InitializeRendering() override;
  void BeginParticles() override;
  void RenderParticle(TQVRParticle* AParticle) override;
  void EndParticles() override;
  void FinalizeRendering() override;
  // Paints the sprite picture; AFormat starts as tfRGBA. Abstract here: a manager that shares
  // no texture needs a descendant that paints.
  virtual void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat& AFormat);

  // Binds the texture of the sprites on unit 0 (made on first use).
  void BindSpriteTexture();

  Single AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(Single AValue);           // kept within 0.001 .. 1000
  Single Rotation() const { return FRotation; } // radians
  void SetRotation(Single AValue);
  TQVRBaseSpritePFXManager* ShareSprites() const { return FShareSprites; }
  void SetShareSprites(TQVRBaseSpritePFXManager* AValue);
  TQVRMaterialLibrary* ShareMaterialLibrary() const { return FShareMaterialLibrary; }
  void SetShareMaterialLibrary(TQVRMaterialLibrary* AValue);
  const String& ShareLibMaterialName() const { return FShareLibMaterialName; }
  void SetShareLibMaterialName(const String& AValue);
  TQVRLibMaterial* ShareLibMaterial() const { return FShareLibMaterial; }
  void SetShareLibMaterial(TQVRLibMaterial* AValue);
  TSpritesPerTexture SpritesPerTexture() const { return FSpritesPerTexture; }
  virtual void SetSpritesPerTexture(TSpritesPerTexture AValue);
  TSpriteColorMode ColorMode() const { return FColorMode; }
  void SetColorMode(TSpriteColorMode AValue);
  // The four corner offsets of this frame: upper right, upper left, lower left, lower right.
  const std::array<TVector3f, 4>& BaseCorners() const { return FBaseCorners; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The sprite texture is painted again at its next use.
  void InvalidateSpriteTexture();

private:
  void BindSpriteTexture(TQVRRenderContextInfo* ARci, Integer ADepth);
  // The texture coordinates of the particle's sprite.
  const std::array<std::array<Single, 2>, 4>& SpriteCoords(const TQVRParticle& AParticle) const;

  std::unique_ptr<TQVRTextureHandle> FTexture;
  TVector3f FRight, FUp, FViewAxis;
  std::array<TVector3f, 4> FBaseCorners{};
  std::array<TVector3f, 4> FCorners{};
  Single FAspectRatio = 1;
  Single FRotation = 0;
  TQVRBaseSpritePFXManager* FShareSprites = nullptr;   // not owned; a free notification clears it
  TQVRMaterialLibrary* FShareMaterialLibrary = nullptr; // not owned; a free notification clears it
  String FShareLibMaterialName;
  TQVRLibMaterial* FShareLibMaterial = nullptr;         // not owned
  TSpritesPerTexture FSpritesPerTexture = sptOne;
  TSpriteColorMode FColorMode = scmFade;
};

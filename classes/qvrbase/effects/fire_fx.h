// fire_fx.h - fires: short-lived particles rise from a cloud around a scene object and are drawn as
// soft camera-facing flame fans from an inner to an outer colour, fading as they age. The particles
// live in the manager, one buffer per manager; an effect binds its object to a manager and, each time
// it is drawn, steps the manager's particles by the clock's delta time (emitting at its object) and
// draws them all. Scripts reset the fire and set off isotropic and ring explosions.
// Main thread only. The manager owns its buffer, directions and colours.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/effects/post_fx.h"

class TQVRColor;
class TQVRCoordinates;
class TQVRFireFXRenderer;
class TQVRParserStruct;

struct TFireParticle
{
  TVector4f Position{};                         // world
  TVector4f Velocity{};
  Single Density = 0;
  Single Life = 0;                              // seconds left
  Single InitialLife = 0;
};

class TQVRFireFXManager : public TQVRPostFXManager
{
public:
  explicit TQVRFireFXManager(TComponent* AOwner);
  ~TQVRFireFXManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every setting, the cadencer, the renderer and ManagerName; MaxParticles and the colours through
  // their setters.
  void Assign(const TPersistent* ASource) override;

  // No particles, the emission accumulator 0, the buffer MaxParticles long.
  void FireInit();
  // One step of ADt seconds: ageing, motion, and emission at the origin object's world position.
  void CalcFire(TQVRBaseSceneObject* AOrigin, Single ADensity, Single ALife, Single AInterval, Single ADt);
  // A negative particle number means no limit but the buffer's.
  void IsotropicExplosion(TQVRBaseSceneObject* AOrigin, Integer ANumber, Single AMinSpeed, Single AMaxSpeed,
                          Single ALifeFactor);
  void RingExplosion(TQVRBaseSceneObject* AOrigin, Single AMinSpeed, Single AMaxSpeed, Single ALifeFactor,
                     const TVector3f& ARingX, const TVector3f& ARingY, Integer ANumber);
  // One flame fan at the origin facing the camera of AModelView, the rim in AColor with alpha 0.
  void DrawFlame(const TVector4f& AColor, const TMatrix4f& AModelView) const;

  // The manager's keys; missing keys give the reader's defaults. False without a struct.
  bool LoadFromParserStruct(TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const;

  TQVRFireFXRenderer* Renderer() const;
  void SetRenderer(TQVRFireFXRenderer* AValue);
  Integer MaxParticles() const { return FMaxParticles; }
  // Negative values give 0; the buffer is resized and the live particles cut to the new size.
  void SetMaxParticles(Integer AValue);
  Integer ParticleCount() const { return FCount; }
  const TFireParticle& Particle(Integer AIndex) const { return FParticles[size_t(AIndex)]; }
  TQVRCoordinates* FireDir() const { return FFireDir.get(); }
  void SetFireDir(const TQVRCoordinates* AValue);
  TQVRCoordinates* InitialDir() const { return FInitialDir.get(); }
  void SetInitialDir(const TQVRCoordinates* AValue);
  TQVRColor* InnerColor() const { return FInnerColor.get(); }
  // Copies the colour (when it is another object) and resets the fire.
  void SetInnerColor(const TQVRColor* AValue);
  TQVRColor* OuterColor() const { return FOuterColor.get(); }
  void SetOuterColor(const TQVRColor* AValue);
  Single Accumulator() const { return FAccumulator; }

  Integer ParticleLife = 3;                     // seconds
  Single ParticleSize = 1;
  Single FireDensity = 1;
  Single FireEvaporation = 0.86f;
  Single FireCrown = 0;
  Single ParticleInterval = 0.1f;               // seconds; 0 or less stops the fire
  Single FireBurst = 0;                         // time runs |FireBurst| + 1 times as fast
  Single FireRadius = 1;
  bool Disabled = false;                        // no emission; the particles age and die out
  bool Paused = false;                          // no step; the particles are still drawn
  bool UseInterval = true;                      // one particle per interval, else the buffer refilled every step
  bool NoZWrite = true;

private:
  TFireParticle& AddParticle();
  TVector4f OriginOf(TQVRBaseSceneObject* AOrigin) const;

  std::vector<TFireParticle> FParticles;        // MaxParticles records
  Integer FMaxParticles = 256;
  Integer FCount = 0;
  Single FAccumulator = 0;
  std::unique_ptr<TQVRCoordinates> FFireDir, FInitialDir;
  std::unique_ptr<TQVRColor> FInnerColor, FOuterColor;
};

class TQVRBFireFX : public TQVRPostFXEffect
{
public:
  using TQVRPostFXEffect::TQVRPostFXEffect;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another fire effect: the manager alone.
  void Assign(const TPersistent* ASource) override;
  // The archive version, then the manager's name path (empty without one).
  void WriteToFiler(TWriter& AWriter) const override;
  // Reads the same and leaves the effect unbound: names are not looked up.
  void ReadFromFiler(TReader& AReader) override;
  bool RendersAfterScene() const override { return true; }

  // A step of the manager's particles unless paused, then all of them drawn in the world.
  void RenderAfterScene(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;

  TQVRFireFXManager* Manager() const { return static_cast<TQVRFireFXManager*>(BaseManager()); }
  void SetManager(TQVRFireFXManager* AValue) { SetBaseManager(AValue); }

private:
  std::vector<std::pair<Single, Integer>> FOrder;   // per frame: key and particle
};

class TQVRFireFXRenderer : public TQVRPostFXRenderer
{
public:
  using TQVRPostFXRenderer::TQVRPostFXRenderer;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

inline TQVRFireFXRenderer* TQVRFireFXManager::Renderer() const { return static_cast<TQVRFireFXRenderer*>(BaseRenderer()); }
inline void TQVRFireFXManager::SetRenderer(TQVRFireFXRenderer* AValue) { SetBaseRenderer(AValue); }

TQVRBFireFX* FindFireFX(TQVRBaseSceneObject* AObject, const String& AKey);
TQVRBFireFX* FindOrCreateFireFX(TQVRBaseSceneObject* AObject, const String& AKey);
TQVRBFireFX* FindOrCreateFireFXIn(TQVRObjectEffects* AEffects, const String& AKey);

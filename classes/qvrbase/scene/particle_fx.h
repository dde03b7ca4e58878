// particle_fx.h - the particle system: live particles and their list, the managers that own the
// particles of one kind of effect (and draw them), the dynamic manager that moves, turns, slows and
// ages them every clock step, the effect base that emits from a scene object into a manager, and
// the renderer that draws the particles of all its managers far to near in 128 depth regions.
// Main thread only. A manager owns its particles; a renderer and an effect only refer to managers
// (a manager unregisters itself from its renderer when freed; a renderer clears its managers'
// link when freed).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/materials.h"

class TQVRParticleFXEffect;
class TQVRParticleFXManager;
class TQVRParticleFXRenderer;
class TQVRParticleList;
class TQVRParticlePool;

class TQVRParticle : public TPersistentObject
{
public:
  TQVRParticle() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Particles live in slots of pools: a manager's own (CreateParticle), so that its particles lie
  // together for its step and its draw, or one pool shared by the rest.
  static void* operator new(size_t ASize);
  static void operator delete(void* AObject, size_t ASize);

  // Version 0, ID, Position, Velocity, CreationTime; RotationSpeed and EffectScale are not kept.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  // Raises EFilerException for another version.
  void ReadFromFiler(TVirtualReader& AReader) override;

  Integer ID = 0;                        // given by the manager, counting from 0
  TQVRParticleList* OwnerList = nullptr; // not owned
  TVector3f Position;                    // world
  TVector3f Velocity;                    // world units per second
  Single RotationSpeed = 0;              // radians per second about the view axis through the source
  Double CreationTime = 0;               // clock seconds
  Single EffectScale = 1;
};

// The live particles of a manager; it owns them.
class TQVRParticleList : public TPersistentObject
{
public:
  TQVRParticleList();
  ~TQVRParticleList() override;           // frees the particles
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 0, then the object list.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  // Frees the particles it held, then reads; raises EFilerException for another version or an
  // item that is not a particle.
  void ReadFromFiler(TVirtualReader& AReader) override;

  void AddItem(TQVRParticle* AParticle);  // takes ownership
  // Drops the nil slots, keeping the order.
  void Pack();
  Integer ItemCount() const { return FItems.Count(); }
  TQVRParticle* Particle(Integer AIndex) const { return static_cast<TQVRParticle*>(FList[AIndex]); }
  // The slot array: particles or nil; valid until the list changes.
  TPersistentObject** List() const { return FList; }
  TPersistentObjectList& Items() { return FItems; }

  TQVRParticleFXManager* Owner = nullptr; // not owned

private:
  void Refresh() { FList = FItems.List(); }

  TPersistentObjectList FItems;
  TPersistentObject** FList = nullptr;
};

using TQVRParticleEvent = std::function<void(TQVRParticleFXManager* ASender, TQVRParticle* AParticle)>;

// Owns the live particles of one kind of effect. Its drawing slots are abstract here: a manager
// whose class leaves them so raises EAbstractError when drawn.
class TQVRParticleFXManager : public TQVRCadencedComponent
{
public:
  explicit TQVRParticleFXManager(TComponent* AOwner);
  ~TQVRParticleFXManager() override;      // unregisters from its renderer, unbinds its effects, frees the particles
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Asks the renderer to rebuild.
  void ReportChange(TPersistent* ASender) override;

  // The GL texture target to enable while this manager draws, 0 for none.
  virtual Cardinal GetTextureTarget();
  // Once per frame before any particle of any manager is drawn, and after all of them.
  virtual void InitializeRendering();
  virtual void FinalizeRendering();
  // Around a run of this manager's particles.
  virtual void BeginParticles();
  virtual void EndParticles();
  virtual void RenderParticle(TQVRParticle* AParticle);

  // A new particle with the next ID, appended; the caller fills its place, speed and time.
  virtual TQVRParticle* CreateParticle();
  virtual Integer ParticleCount() const { return FParticles->ItemCount(); }

  // From the renderer's blending (set for the whole pass) to the manager's, and back.
  void ApplyBlendingMode();
  void RestoreBlendingMode();

  TQVRParticleFXRenderer* Renderer() const { return FRenderer; }
  void SetRenderer(TQVRParticleFXRenderer* AValue);
  TQVRParticleList* Particles() const { return FParticles.get(); }
  // A copy of AValue's particles.
  void SetParticles(const TQVRParticleList* AValue);
  TBlendingMode BlendingMode() const { return FBlendingMode; }
  void SetBlendingMode(TBlendingMode AValue) { FBlendingMode = AValue; }
  Integer NextID() const { return FNextID; }
  const String& ManagerName() const { return FManagerName; }
  void SetManagerName(const String& AValue) { FManagerName = AValue; }
  // False: drawn without depth test.
  bool ZTest() const { return FZTest; }
  void SetZTest(bool AValue) { FZTest = AValue; }
  // False: the renderer draws these particles last, unsorted.
  bool ZSort() const { return FZSort; }
  void SetZSort(bool AValue) { FZSort = AValue; }

  TQVRParticleEvent OnCreateParticle;

protected:
  TBlendingMode FBlendingMode = bmAdditive;
  TQVRParticleFXRenderer* FRenderer = nullptr;   // not owned
  bool FZTest = false;
  bool FDepthTestWasOn = false;                  // while a run draws without depth test

private:
  friend class TQVRParticleFXEffect;
  std::vector<TQVRParticleFXEffect*> FEffects;   // bound to this manager; not owned
  TQVRParticlePool* FPool;                  // owned; freed at the end with its last particle
  std::unique_ptr<TQVRParticleList> FParticles;
  Integer FNextID = 0;
  String FManagerName;
  bool FZSort = false;
};

// Moves, swirls, accelerates, slows and ages its particles every clock step.
class TQVRDynamicPFXManager : public TQVRParticleFXManager
{
public:
  explicit TQVRDynamicPFXManager(TComponent* AOwner);
  ~TQVRDynamicPFXManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // One step: particles at least MaxParticleAge old die first, then the others move.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Seconds; abstract here.
  virtual Single MaxParticleAge();

  TQVRCoordinates* Acceleration() const { return FAcceleration.get(); }
  void SetAcceleration(const TQVRCoordinates* AValue);
  // The velocity factor per second; 1 means no friction.
  Single Friction() const { return FFriction; }
  void SetFriction(Single AValue) { FFriction = AValue; }
  Double CurrentTime() const { return FCurrentTime; }
  // The last burst's world point: the pivot of the swirl.
  const TVector3f& SourcePosition() const { return FSourcePosition; }
  void SetSourcePosition(const TVector3f& AValue) { FSourcePosition = AValue; }

protected:
  Double FCurrentTime = 0;

private:
  std::unique_ptr<TQVRCoordinates> FAcceleration;
  Single FFriction = 1;
  TVector3f FSourcePosition;
};

// An effect of a scene object that creates particles in a manager at the object's place.
class TQVRParticleFXEffect : public TQVRObjectPostEffect
{
public:
  explicit TQVRParticleFXEffect(TQVRCollection* ACollection);
  ~TQVRParticleFXEffect() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 1, the manager's name path, EffectScale.
  void WriteToFiler(TWriter& AWriter) const override;
  // The manager is not looked up from its name: it stays nil.
  void ReadFromFiler(TReader& AReader) override;
  void Loaded() override {}

  TQVRParticleFXManager* Manager() const { return FManager; }
  // The manager knows its effects: freeing it leaves them without manager.
  void SetManager(TQVRParticleFXManager* AValue);
  Single EffectScale() const { return FEffectScale; }
  void SetEffectScale(Single AValue) { FEffectScale = AValue; }

protected:
  friend class TQVRParticleFXManager;
  TQVRParticleFXManager* FManager = nullptr;   // not owned; set through SetManager only
  Single FEffectScale = 1;
};

// Draws, once per frame, the particles of every manager registered with it, far to near.
class TQVRParticleFXRenderer : public TQVRBaseSceneObject
{
public:
  static constexpr Integer RegionCount = 128;

  explicit TQVRParticleFXRenderer(TComponent* AOwner);
  ~TQVRParticleFXRenderer() override;      // leaves every manager without renderer
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Sorts the particles into depth regions before the camera and draws the regions far to near,
  // switching managers only where the next particle belongs to another one. Nothing in a pass
  // that ignores materials (depth only).
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  // Called by the managers' SetRenderer only.
  void RegisterManager(TQVRParticleFXManager* AManager);
  void UnregisterManager(TQVRParticleFXManager* AManager);
  void UnregisterAll();
  const std::vector<TQVRParticleFXManager*>& Managers() const { return FManagers; }
  // The record of the frame being drawn, nullptr outside DrawGeometry.
  TQVRRenderContextInfo* CurrentRenderInfo() const { return FCurrentRenderInfo; }

  bool ZWrite() const { return FZWrite; }
  void SetZWrite(bool AValue) { FZWrite = AValue; }
  bool ZTest() const { return FZTest; }
  void SetZTest(bool AValue) { FZTest = AValue; }
  // False: particles nearer than the near limit are drawn in the nearest region.
  bool ZCull() const { return FZCull; }
  void SetZCull(bool AValue) { FZCull = AValue; }
  TBlendingMode BlendingMode() const { return FBlendingMode; }
  void SetBlendingMode(TBlendingMode AValue) { FBlendingMode = AValue; }

private:
  // A particle with its manager, so the walk sees where a run ends without reading the particle.
  struct TRegionEntry
  {
    TQVRParticle* Particle;
    TQVRParticleFXManager* Manager;
  };
  // Counts the particles of each region, then places them region by region into one array, each
  // region's in the order collected: the regions lie nearest first, so the walk far to near, each
  // region from its last particle, is the array from its end.
  void FillRegions(TQVRRenderContextInfo& ARci);
  void DrawRegions();

  std::vector<TQVRParticleFXManager*> FManagers;   // not owned
  TQVRRenderContextInfo* FCurrentRenderInfo = nullptr;
  std::vector<TRegionEntry> FEntries;   // this frame's sorted particles; kept between frames
  std::vector<Byte> FRegionOf;          // per collected particle its region, cNotDrawn for none; kept
  Integer FEntryCount = 0;              // of this frame
  bool FZWrite = false;
  bool FZTest = true;
  bool FZCull = true;
  TBlendingMode FBlendingMode = bmAdditive;
};

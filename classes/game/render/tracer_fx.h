// tracer_fx.h - tracer ribbons: trails of points laid down behind moving scene objects, drawn as a
// line, a camera-facing ribbon or one quad per point. Each point ages through the manager's life
// presets (colour, width, wave, texture tiling, rotation) and goes once past the last, so a trail
// fades behind its object and finishes fading on its own when the object or its effect goes.
// The manager owns its presets, ribbons and a pool of points (made as the ribbons need them, up to
// cTracerPointLimit); the effect on a scene object only
// links the object to its ribbon; the renderer draws the ribbons of its managers after the scene.
// Nothing here owns another beyond that: the manager leaves its renderer and frees its ribbons when
// freed, the renderer leaves its managers without renderer, the effect detaches its ribbon.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/cadencer.h"

class TQVRMaterial;
class TQVRMaterialLibrary;
class TQVRParserStruct;
class TXTracerFX;
class TXTracerFXManager;
class TXTracerFXRenderer;

// The ground height at a world point (x, z); effects that follow the ground ask it.
using TXRayCastFunction = std::function<Single(Single AX, Single AZ)>;

// The most points one manager makes, in its ribbons and its pool together: far beyond any trail a
// scene shows, it bounds the memory a file asking for millions of points could take.
inline constexpr Integer cTracerPointLimit = 1 << 16;

// One stage of a point's life.
class TXTracerFXLifePreset
{
public:
  // Every value, the colour too, set to 0.
  void Clear();
  // The colour (all four components) by one random factor, LifeTime, MatTileLength, TraceSize,
  // WaveLength and Amplitude each by its own, all in [0, 1); the rotations stay.
  void Randomize();
  // The keys present; a missing key reads as the constructor's value.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  TVector4f Color{1, 1, 1, 1};
  Single LifeTime = 1;                          // seconds
  Single MatTileLength = 1;                     // ribbon length per texture repeat
  Single TraceSize = 0.5f;                      // ribbon width or quad size
  Single WaveLength = 0;
  Single Amplitude = 0;
  Single ScaleRotation = 0;
  Single Rotation = 0;                          // radians
};

struct TXTracerFXPoint
{
  TVector3f Position{};                         // world
  Single Progress = 0;                          // 0..1 within the current preset
  Integer PresetIndex = 0;
  Single RotationPhase = 0;
  TVector3f Direction{1, 0, 0};                 // unit, toward the next point
  Single Distance = 0;                          // to the next point
  TVector3f QuadPosition{};                     // filled while drawing quads
  TVector4f QuadColor{};
};

// One ribbon; its points are oldest first.
class TXTracerParticle
{
public:
  explicit TXTracerParticle(TXTracerFXManager* AManager);
  ~TXTracerParticle();                          // gives its points back to the pool; leaves the effect
  TXTracerParticle(const TXTracerParticle&) = delete;
  TXTracerParticle& operator=(const TXTracerParticle&) = delete;

  // A point from the pool at APosition; nothing when the pool is spent. The former last point is
  // turned toward it.
  void AddPoint(const TVector3f& APosition, Single AProgress);
  // One clock step; false when the ribbon is done (the manager then frees it).
  bool Progress(const TQVRProgressTimes& ATimes);
  // The ribbon under the current model-view (world space); nothing with fewer than two points,
  // without presets or of length 0.
  void Render(TQVRRenderContextInfo& ARci, const TXTracerFXRenderer& ARenderer);
  // The effect goes: the ribbon ages on without new points.
  void DetachEffect();

  TXTracerFXManager* Manager() const { return FManager; }
  TXTracerFX* Effect() const { return FEffect; }
  Integer PointCount() const { return Integer(FPoints.size()); }
  const TXTracerFXPoint& Point(Integer AIndex) const { return *FPoints[size_t(AIndex)]; }
  TXTracerFXLifePreset& Dispersion() { return FDispersion; }

  Integer MaxPoints = 20;
  Single MinStep = 1;
  TVector3f Offset{};                           // added to the owner's world position
  Single WavePhase = 0, MaterialPhase = 0;      // [0, 1)
  TVector3f Centre{};
  Single CameraDistance = 0;
  Single WaveFrequency = 0, MatScrollSpeed = 0;

private:
  friend class TXTracerFXManager;
  friend class TXTracerFX;
  void ReleaseOldest();
  // The point's preset value X at its progress, and the same with the dispersion added.
  template <class TGet>
  Single PresetValue(const TXTracerFXPoint& APoint, TGet AGet, bool ADispersion) const;
  TVector4f PresetColor(const TXTracerFXPoint& APoint) const;

  TXTracerFXManager* FManager;                  // not owned
  TXTracerFX* FEffect = nullptr;                // not owned
  std::vector<TXTracerFXPoint*> FPoints;        // owned by the manager's store
  TXTracerFXLifePreset FDispersion;
};

enum TXTracerFXRenderMode : Byte { tfxLineMode, tfxBillboardMode, tfxQuadMode };
inline constexpr const char* TracerFXRenderModeNames[] = {"tfxLineMode", "tfxBillboardMode", "tfxQuadMode"};

class TXTracerFXManager : public TQVRCadencedComponent
{
public:
  explicit TXTracerFXManager(TComponent* AOwner);
  ~TXTracerFXManager() override;                // leaves cadencer and renderer, frees the ribbons
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Cadencer, renderer and ray-cast function; the ribbons go; the presets and every setting copied.
  void Assign(const TPersistent* ASource) override;
  // Every ribbon, the last first.
  void Advance(const TQVRProgressTimes& ATimes) override;

  // Binds the effect here and starts its ribbon afresh.
  void AttachEffect(TXTracerFX* AEffect);
  // A new ribbon, initialised, bound to the effect (which may be nullptr).
  TXTracerParticle* CreateParticle(TXTracerFX* AEffect);
  // The ribbon's values drawn from the settings and their dispersions.
  void InitParticle(TXTracerParticle* AParticle);
  void ClearParticles();
  Integer ParticleCount() const { return Integer(FParticles.size()); }
  TXTracerParticle* GetParticle(Integer AIndex) const { return FParticles[size_t(AIndex)].get(); }

  // AIndex -1 or out of range appends.
  TXTracerFXLifePreset* AddPreset(Integer AIndex = -1);
  void DeletePreset(Integer AIndex);
  TXTracerFXLifePreset* GetPreset(Integer AIndex) const { return FPresets[size_t(AIndex)].get(); }
  Integer PresetCount() const { return Integer(FPresets.size()); }
  // Deletes the presets and clears the dispersion preset.
  void ClearPresets();

  TXTracerFXRenderer* Renderer() const { return FRenderer; }
  // Unregisters from the old renderer and registers with the new one.
  void SetRenderer(TXTracerFXRenderer* AValue);
  TQVRMaterialLibrary* GetMaterialLibrary() const;
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  const String& GetMaterialName() const;
  void SetMaterialName(const String& AValue);
  TQVRMaterial* Material() const { return FMaterial.get(); }
  const TVector3f& UpVector() const { return FUpVector; }
  void SetUpVector(const TVector3f& AValue);    // normalised; each component within 1e-5 of 0 gives (0, 1, 0)
  Single UpVectorCameraFactor() const { return FUpVectorCameraFactor; }
  void SetUpVectorCameraFactor(Single AValue);  // 0..1
  Integer MaxPoints() const { return FMaxPoints; }
  void SetMaxPoints(Integer AValue);

  // The keys in the manager's section; reading first deletes the presets and clears the dispersion
  // preset. False without a struct.
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const;

  // Points in ribbons and in the pool together (never above cTracerPointLimit).
  Integer StoredPoints() const { return FStoreUsed; }

  TQVRProgressTimes Times;
  TXRayCastFunction RayCastFunction;
  TXTracerFXRenderMode FXRenderMode = tfxLineMode;
  Single MatScrollSpeed = 0;
  Single LineWidth = 1;
  Single Frequency = 0;
  Single MinStep = 1;
  TVector3f Offset{};
  bool AutoDivide = false, RayCast = false, Repeatable = false;
  bool UseSorting = false, InternSorting = false, WriteZ = false;
  Single SmoothAlphaEndLength = 0, SmoothAlphaStartLength = 0;
  TVector4f SmoothEndColor{}, SmoothStartColor{};
  Single DispersionMatScrollSpeed = 0, DispersionFrequency = 0, DispersionLineWidth = 0;
  TVector3f DispersionOffset{};
  TXTracerFXLifePreset DispersionPresset;
  Single DispersionPhaseOffset = 0, DispersionMatOffset = 0;
  String ManagerName;

private:
  friend class TXTracerParticle;
  friend class TXTracerFXRenderer;
  // A free point of the pool, else a new one; nullptr only past cTracerPointLimit.
  TXTracerFXPoint* TakePoint();
  void GivePoint(TXTracerFXPoint* APoint) { FPool.push_back(APoint); }
  void RemoveParticle(TXTracerParticle* AParticle);
  // The ribbons of this manager in their GL state (line width, blending or the material).
  void RenderParticles(TQVRRenderContextInfo& ARci, const std::vector<TXTracerParticle*>& AParticles);

  std::vector<std::unique_ptr<TXTracerFXPoint[]>> FStore;   // blocks of cTracerPointBlock points
  Integer FStoreUsed = 0;                       // points of the store handed out so far
  std::vector<TXTracerFXPoint*> FPool;          // the free ones
  std::vector<Single> FStepTable;               // per step: each preset's progress step
  std::vector<std::unique_ptr<TXTracerParticle>> FParticles;
  std::vector<std::unique_ptr<TXTracerFXLifePreset>> FPresets;
  std::vector<TXTracerFXPoint*> FSortList;
  TXTracerFXRenderer* FRenderer = nullptr;      // not owned
  std::unique_ptr<TQVRMaterial> FMaterial;
  Integer FMaxPoints = 20;
  TVector3f FUpVector{0, 1, 0};
  Single FUpVectorCameraFactor = 0;
};

class TXTracerFX : public TQVRObjectPostEffect
{
public:
  explicit TXTracerFX(TQVRCollection* ACollection);
  ~TXTracerFX() override;                       // the ribbon fades out on its own
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Nothing when the ribbon already belongs to AManager; else the old ribbon is detached and, for a
  // manager, a new one made there.
  void SetManager(TXTracerFXManager* AManager);
  TXTracerFXManager* GetManager() const;
  TXTracerParticle* Particle() const { return FParticle; }
  TQVRBaseSceneObject* OwnerObject() const { return FOwnerObject; }

  // "Offset": the ribbon's offset (W 0); other names give zeros; nothing without a ribbon.
  void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;

private:
  friend class TXTracerParticle;
  friend class TXTracerFXManager;
  TXTracerParticle* FParticle = nullptr;        // owned by its manager
  TQVRBaseSceneObject* FOwnerObject = nullptr;  // not owned
};

class TXTracerFXRenderer : public TQVRBaseSceneObject
{
public:
  explicit TXTracerFXRenderer(TComponent* AOwner);   // direct drawing, never culled
  ~TXTracerFXRenderer() override;               // leaves every manager without renderer
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every manager from the last to the first in world space; sorted ones after, nearest first.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  void RegisterManager(TXTracerFXManager* AManager);   // once
  void UnregisterManager(TXTracerFXManager* AManager);
  Integer ManagerCount() const { return Integer(FManagers.size()); }
  TXTracerFXManager* Manager(Integer AIndex) const { return FManagers[size_t(AIndex)]; }

  // The camera's axes of the frame being drawn.
  TVector3f CameraRight{1, 0, 0}, CameraUp{0, 1, 0}, CameraView{0, 0, 1};

private:
  std::vector<TXTracerFXManager*> FManagers;    // not owned
};

// With a key the first tracer effect of the object named so (without regard to case), else the first
// of the class; the create form makes it (named with the key) when there is none.
TXTracerFX* FindTracerFX(TQVRBaseSceneObject* AObject, const String& AKey);
TXTracerFX* FindOrCreateTracerFX(TQVRBaseSceneObject* AObject, const String& AKey);

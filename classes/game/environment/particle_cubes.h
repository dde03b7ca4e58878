// particle_cubes.h - rain, snow and similar weather: boxes of textured quads that travel with the
// camera. Each cube holds particle kinds (material, size, fall, turn and spiral, the weather range and
// months in which they exist, their count); every frame a cube fits its particle counts to the
// weather, moves the particles by their fall, the wind and the camera's motion and respawns those that
// leave the box. The cubes are no part of the scene graph: the render tree advances and draws the
// manager after the world. The manager owns its cubes and material interface; a cube owns its kinds;
// the clock and the air are plain references. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"

class TQVRParserEx;
class TStream;
class TXAir;
class TXDateTimeManager;
class TXMaterialLibraryInterface;
class TXParticleCubeManager;

enum TXBillboardType : Byte { btNone, btBillboard, btYOnly };

struct TXParticleItem
{
  String Name = "ParticleDef";
  String LibMaterialName;
  Single Height = 1, Width = 1;
  Single AlphaChannel = 1;
  bool NoZWrite = false, MirrorU = false, MirrorV = false;
  bool WindInteraction = false, WeatherInteraction = false;
  Single Rotation = 0, RotationSpeed = 0;      // degrees, degrees per second
  Single SpiralRotatingRadius = 0, SpiralRotatingSpeed = 2;
  TVector3f CreatingCubeStart{-15, -15, -15}, CreatingCubeEnd{-10, -10, -10};
  TVector3f MoveDirection{0, -1, 0};
  TVector3f CurrentDirection{0, 0, 0};         // the editor's; neither stored nor used by the cubes
  TXBillboardType BillboardType = btBillboard;
  Word WeatherStart = 50, WeatherEnd = 100;
  Word MonthStart = 4, MonthEnd = 9;           // a start after the end wraps round the year
  Single Speed = 10;
  Integer Count = 1000;
  Single CameraSpeedFactor = 0.06666667f;
  std::vector<TVector3f> Positions;            // in cube coordinates; not stored

  // The share of Count present at weather AWeather: (w - start) / (end - start) with weather
  // interaction, else 1; 1 as well for an empty range (end not above start).
  Single Strength(const TXAir* AAir) const;
  bool Exists(const TXAir* AAir, const TXDateTimeManager* AClock) const;
};

class TXParticleCollection
{
public:
  Integer Count() const { return Integer(FItems.size()); }
  TXParticleItem* AddParticleItem();
  void DeleteParticleItem(Integer AIndex);     // nothing out of range
  TXParticleItem* GetParticleItem(Integer AIndex);   // nullptr out of range
  const String& FileName() const { return FFileName; }
  // One section per kind; loading replaces the kinds.
  bool LoadFromFile(const String& AFileName);
  // A person's file: false (nothing changes) for a missing or refused file; raises EReadError for
  // one that does not parse, the kinds left as they were; else loads and records it.
  bool ReadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void LoadFromDocument(const TQVRParserEx& ADocument);
  void SaveToStream(TStream* AStream) const;

private:
  std::vector<std::unique_ptr<TXParticleItem>> FItems;   // items stay where they are while others come and go
  String FFileName;
};

class TXParticleCube : public TQVRBaseSceneObject
{
public:
  explicit TXParticleCube(TComponent* AOwner = nullptr);
  void Advance(const TQVRProgressTimes& ATimes) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void ResetToDefaults();

  String CubeName = "Particles";
  bool CubeVisible = true;
  bool Active = true;
  Single Width = 50, Height = 50, Depth = 50;
  bool AutoOffsetFromCamera = true;
  TXParticleCollection* ParticleCollection() const { return FKinds.get(); }
  TXParticleCubeManager* ParticleCubeManager = nullptr;   // not owned
  Double TotalTime = 0;
  TVector3f CameraPosition{}, LastCameraPosition{};
  // The particles drawn by the last RenderContent.
  Integer LastDrawn() const { return FLastDrawn; }

private:
  TVector3f RandomInBox(const TXParticleItem& AKind) const;

  std::unique_ptr<TXParticleCollection> FKinds;
  Integer FLastDrawn = 0;
};

class TXParticleCubeManager
{
public:
  TXParticleCubeManager();
  ~TXParticleCubeManager();
  TXParticleCubeManager(const TXParticleCubeManager&) = delete;
  TXParticleCubeManager& operator=(const TXParticleCubeManager&) = delete;

  void Render(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren);
  void Advance(const TQVRProgressTimes& ATimes);
  TXParticleCube* AddParticleCube();
  void DeleteParticleCube(Integer AIndex);     // nothing out of range
  TXParticleCube* GetParticleCube(Integer AIndex) const;   // nullptr out of range
  Integer GetCount() const { return Integer(FCubes.size()); }
  Integer Count() const { return GetCount(); }
  Integer IndexOfParticleCube(const String& AName) const;  // without regard to case; -1 when none
  TXParticleCube* FindParticleCubeByName(const String& AName) const;
  // Frees every cube and empties the material interface.
  void Clear();

  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials.get(); }
  String MaterialLibraryFileName;              // a name kept for the editor; nothing loads it
  TXDateTimeManager* DateTimeManager = nullptr;   // not owned
  TXAir* Air = nullptr;                        // not owned
  bool Visible = true;
  const String& FileName() const { return FFileName; }

  // The cubes file, one section per cube; a missing or refused file changes nothing.
  bool LoadFromFile(const String& AFileName);
  // As TXParticleCollection::ReadFromFile, for the cubes file; the material interface stays (no
  // environment file follows to load it again).
  bool ReadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  // Clears (the material interface too unless AKeepMaterials), then one cube per section.
  void LoadFromDocument(const TQVRParserEx& ADocument, bool AKeepMaterials = false);
  void SaveToStream(TStream* AStream) const;

private:
  std::vector<std::unique_ptr<TXParticleCube>> FCubes;
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  String FFileName;
};

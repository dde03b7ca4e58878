// water_types.h - the map's water: the library of water types (a property-tree file with its
// material library and program names), the one current type whose settings the water shader
// carries, and the reflection mode that chooses what the water mirrors. Owned by the map, which
// stores only the current type's index. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/terrain/terrain_services.h"
#include "qvrbase/core/vector_types.h"

class TQVRMaterialLibrary;
class TQVRParserStruct;
class TXRenderPoolCollection;
class TXSpacePartition;
class TStream;
class TXMap;
class TXRenderTree;
class TXWaterShader;

enum TXWaterReflectionMode : Byte { wrmLow, wrmMedium, wrmHigh, wrmUltra };
inline constexpr const char* WaterReflectionModeNames[] = {"wrmLow", "wrmMedium", "wrmHigh", "wrmUltra"};

class TXWaterItem
{
public:
  String Name;
  Single MaxDepth = 1, MinDepth = 0, MaxAlpha = 1, MinAlpha = 0;
  TVector4f DeepColor{0, 0, 0, 0.5f}, ShallowColor{0, 0, 0, 0.5f};
  Single ReflectionAmount = 0.4f, WaterAmount = 0.3f, FresnelPower = 4, FresnelBias = 0.1f, HDRMultiplier = 0.5f,
         WaveFreq = 1, WaveAmp = 0.05f, DistFactor = 2, BumpFactor = 0.02f, TexScaleS = 0.4f, TexScaleT = 0.8f;
  TVector2f WaveDir0{-1, 0}, WaveDir1{-0.7f, 0.7f};
  Single Speed = 1;
  String NormalMapLibMaterialName, DiffuseMapLibMaterialName;
  Single Width = 1, Height = 1;
  Single Offset = 0.5f;
  Integer LayerCount = 1;

  // Numbers missing from the node read 0; colours and wave directions keep their defaults.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
  void ApplyToShader(TXWaterShader& AShader) const;
};

class TXWaterCollection
{
public:
  TXWaterCollection();
  ~TXWaterCollection();
  TXWaterCollection(const TXWaterCollection&) = delete;
  TXWaterCollection& operator=(const TXWaterCollection&) = delete;

  TXWaterItem* AddWater();
  void RemoveWater(TXWaterItem* AItem);
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  Integer IndexOf(const TXWaterItem* AItem) const;   // -1 when not in the list
  Integer IndexOfName(const String& AName) const;    // without regard to case; -1 when none
  TXWaterItem* GetWater(Integer AIndex) const;       // nullptr out of range
  TXWaterItem* FindWater(const String& AName) const;

  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary.get(); }
  String MaterialLibraryFileName;
  Integer DefaultWaterIndex = 0;
  Integer Tag = 0;                                    // the drawing distance in wrmLow
  String VertexProgramFileName, FragmentProgramFileName, VertexProgramLODFileName, FragmentProgramLODFileName;
  const String& FileName() const { return FFileName; }

  // A missing file leaves the collection as it was and answers false.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  bool SaveToStream(TStream* AStream) const;
  // Frees every type first; the material library loads its file.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  std::vector<std::unique_ptr<TXWaterItem>> FItems;
  std::unique_ptr<TQVRMaterialLibrary> FMaterialLibrary;
  String FFileName;
};

class TXWaterManager : public TXTerrainWater
{
public:
  TXWaterManager();
  ~TXWaterManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TXWaterManager(const TXWaterManager&) = delete;
  TXWaterManager& operator=(const TXWaterManager&) = delete;

  TXWaterCollection& Collection() { return *FCollection; }
  TXWaterShader* Shader() const { return FShader.get(); }
  TXMap* Map() const { return FMap; }
  // Stores the map and rebuilds the reflection list.
  void SetMap(TXMap* AValue);
  // Where the reflected objects come from (the map's render tree; tests give their own).
  void SetRenderTree(TXRenderTree* AValue);

  TXWaterItem* GetCurrentWater() const { return FCurrent; }
  // The type's settings go into the shader; nullptr resets the shader.
  void SetCurrentWater(TXWaterItem* AItem);
  String GetCurrentWaterName() const;
  void SetCurrentWaterName(const String& AName);     // an unknown name: none
  Integer GetCurrentWaterIndex() const;              // -1 without one
  void SetCurrentWaterIndex(Integer AIndex);         // out of range: none
  // Also the resource's and editor's older names.
  Integer CurrentWaterIndex() const { return GetCurrentWaterIndex(); }
  void SelectDefaultWater();

  Single GetCurrentWaterWidth() const override;
  Single GetCurrentWaterHeight() const override;
  Single GetCurrentWaterOffset() const override;
  Single GetCurrentWaterAlphaHalfRange() const override;
  // The width of the shader's reflection texture.
  Integer GetReflectionTextureSize() const override;
  TXTerrainWaterShader* WaterShader() override;

  TXWaterReflectionMode ReflectionMode() const { return FReflectionMode; }
  void SetReflectionMode(TXWaterReflectionMode AValue);
  bool UsesShaderReflection() const { return FReflectionMode >= wrmHigh; }
  // The distance the water is drawn to: 512 above wrmLow, else the collection's Tag.
  Single WaterDrawingDistance() const;
  void RebuildReflectionList();

  // The types file: the collection loads it, a pair of program names replaces the shader's
  // programs, then the default type becomes current.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  const String& FileName() const { return FCollection->FileName(); }
  // Every type goes and none is current.
  void Clear();

  // The map's water record: the current index, int32.
  void SaveToMapStream(TStream* AStream) const;
  void LoadFromMapStream(TStream* AStream);

  void SetWaveTime(Double ATime);
  Double WaveTime() const;
  // Before the water objects are drawn: the clip height, the reflection's far distance, and the
  // shader made active. ApplyShader takes it off again.
  void PrepareRender(TQVRRenderContextInfo& ARci, Single ALowestHeight, Single AFarDistance);
  // Ends the water pass: the shader comes off the state cache while it is the active one. The map
  // also runs it after every pass of the space partition.
  void ApplyShader(TQVRRenderContextInfo& ARci) override;
  Byte ReflectionLevel() const override { return Byte(FReflectionMode); }
  // PrepareRender at the terrain's lowest height and the far distance of the horizon (or of the
  // camera).
  void BeginWaterCells(TQVRRenderContextInfo& ARci) override;
  // The first time in a frame of the record's scene buffer: the reflection rendered; again in the
  // same frame: the water shader forgets the texture unit state it keeps for it.
  void CheckReflection(TQVRRenderContextInfo& ARci) override;
  // The space partition's water pass around ADraw: the reflection rendered, the clip at the
  // terrain's lowest height, the far distance of the horizon (or of the camera), the shader on, and
  // off again afterwards. Nothing is drawn while the reflection itself is drawn, nor in passes
  // without colour.
  void RenderWaterPass(TQVRRenderContextInfo& ARci, const std::function<void()>& ADraw) override;

private:
  // The terrain's lowest height, and the far distance of the horizon (or of the camera).
  void WaterDistances(const TQVRRenderContextInfo& ARci, Single& ALowest, Single& AFar) const;

  std::unique_ptr<TXWaterCollection> FCollection;
  std::unique_ptr<TXWaterShader> FShader;
  TXWaterItem* FCurrent = nullptr;             // in the collection
  TXMap* FMap = nullptr;                       // not owned
  TXRenderTree* FRenderTree = nullptr;         // not owned
  TXWaterReflectionMode FReflectionMode = wrmLow;
  Integer FReflectionFrame = -1;               // the scene buffer's frame of the last reflection
};

// The mesh pool of the space partition that AWater's terrain cells and water fields are drawn from,
// by the partition's water pool callback: found by the water alone, whatever its reach now, else
// made with the reach 0 .. AMaxDist. Its sort value is the caller's to give.
TXRenderPoolItem* FindOrAddWaterPool(TXSpacePartition* APartition, TXTerrainWater* AWater, Single AMaxDist);

// cliff_block_set.h - cliff codes, cliff blocks (a model deformed to a cell's four corner heights),
// the named cliff block sets a terrain set refers to, their library with its default set "NULL",
// and the cells' cliff and water objects. A set owns its base blocks and their deformed copies, which
// hang as children under its library's owner node; the library owns its sets and that node (which
// neither advances nor draws its children). Main thread.
#pragma once

#include <memory>
#include <vector>

#include "game/terrain/terrain_data.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/types.h"

class TQVRBaseMesh;
class TQVRMaterialLibrary;
class TStream;
class TXCliffBlockSetLibrary;
class TXMaterialLibraryInterface;
class TXSeasonSetLibrary;
class TXRenderPoolItem;
class TXRenderShaderLODList;
class TXTerrain;
class TXTerrainWater;

// 81 plain codes of four letters A..C (base 3, first letter most significant) and 32 ramp codes.
inline constexpr Integer cCliffCodeCount = 113;
// The index of a code ("AAAB", "aabc", "HLAA0"); -1 for anything else.
Integer CliffCodeIndex(const String& ACode);
String CliffCodeName(Integer AIndex);   // "" outside 0..112
Byte CliffCodeDefaultCount(Integer AIndex);
// The cell record of a plain code's index (0..80): its four base-3 digits, first letter first, as the
// quarter levels, everything else as a default record; outside 0..80 the default record.
TXCellInfo CliffCodeLevels(Integer AIndex);
// Four equal letters: flat. A code with H or L: ramp.
bool CliffCodeIsFlat(const String& ACode);
bool CliffCodeIsRamp(const String& ACode);

class TXCliffBlock : public TQVRBaseSceneObject
{
public:
  explicit TXCliffBlock(TComponent* AOwner);
  ~TXCliffBlock() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRBaseMesh* Mesh() const { return FMesh; }
  const String& LibMatName() const { return FLibMatName; }
  void SetLibMatName(const String& AName);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TQVRMaterialLibrary* ALibrary);
  const String& IDString() const { return FIDString; }
  void SetIDString(const String& ACode) { FIDString = ACode; }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool AValue) { FLoaded = AValue; }
  const String& Path() const { return FPath; }
  void SetPath(const String& APath) { FPath = APath; }
  Integer CountOfClients() const { return FCountOfClients; }
  void SetCountOfClients(Integer AValue) { FCountOfClients = AValue; }
  // The mesh's height in the block's frame; 1 without a mesh or for a flat one.
  Single Height();

  TVector3f BlockScale{1, 1, 1};
  TVector3f Offset{0, 0, 0};
  Single MarginX = 0, MarginY = 0, MarginZ = 0;   // percent

  const TVector4f& Corners() const { return FCorners; }
  // Bends every vertex by the change of the corner heights (the cell's corner at the lowest x and
  // z first, then +x, then +z, then both).
  void SetCorners(const TVector4f& ACorners);
  // Creates the mesh when missing and loads it from Path when the file exists, then widens it by the
  // margins. Nothing when loaded.
  void Load();
  void Unload();
  // A copy's mesh takes the base block's mesh objects.
  void CopyMeshFrom(TXCliffBlock* ABase);

private:
  void EnsureMesh();
  void ApplyMargins();

  TQVRBaseMesh* FMesh = nullptr;                   // a child of the block
  String FLibMatName;
  TQVRMaterialLibrary* FMaterialLibrary = nullptr; // not owned
  String FIDString;
  bool FLoaded = false;
  String FPath;
  Integer FCountOfClients = 0;
  TVector4f FCorners{0, 0, 0, 0};
};

class TXCliffBlockSet
{
public:
  explicit TXCliffBlockSet(TXCliffBlockSetLibrary* AOwnerLibrary = nullptr);
  virtual ~TXCliffBlockSet();

  const String& SetName() const { return FSetName; }
  void SetSetName(const String& AName) { FSetName = AName; }
  TXCliffBlockSetLibrary* OwnerLibrary() const { return FOwnerLibrary; }
  // Where the blocks hang: the library's owner node; nullptr for a set without library.
  TQVRBaseSceneObject* OwnerNode() const;
  bool Loaded() const { return FLoaded; }
  // Loads every base block and gives it the material name of the shown season.
  virtual void Load();
  // Clears the loaded flag, unloads the base blocks and frees every deformed copy.
  virtual void Unload();

  Byte VariantCount(Integer AIndex) const;
  void SetVariantCount(Integer AIndex, Byte ACount);
  // Makes the base blocks for the variant counts (once, after the counts are read).
  void BuildBlocks();
  TXCliffBlock* BaseBlock(Integer AIndex, Integer AVariant) const;   // nullptr when none
  Integer CopyCount(Integer AIndex, Integer AVariant) const;
  // The block for a cell: the base block for zero corners, else a shared copy bent to the corners;
  // a client is counted on a copy. nullptr for an unknown code or one without variants.
  TXCliffBlock* GetBlock(const String& ACode, Byte AVariant, const TVector4f& ACorners);
  void SetMaterialLibrary(TQVRMaterialLibrary* ALibrary);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetLibMatNameAll(const String& AName);

  String SeasonMaterials[4];   // summer, autumn, winter, spring
  Single BScale = 0, CScale = 0;
  Single MarginX = 0, MarginY = 0, MarginZ = 0;

private:
  struct TBase
  {
    std::unique_ptr<TXCliffBlock> Block;
    std::vector<std::unique_ptr<TXCliffBlock>> Copies;
  };
  TXCliffBlockSetLibrary* FOwnerLibrary;   // not owned
  String FSetName;
  bool FLoaded = false;
  Byte FCounts[cCliffCodeCount];
  std::vector<std::vector<TBase>> FBlocks;   // [code][variant]
  TQVRMaterialLibrary* FMaterialLibrary = nullptr;   // not owned
};

class TXCliffBlockSetLibrary
{
public:
  TXCliffBlockSetLibrary();
  ~TXCliffBlockSetLibrary();
  TXCliffBlockSetLibrary(const TXCliffBlockSetLibrary&) = delete;
  TXCliffBlockSetLibrary& operator=(const TXCliffBlockSetLibrary&) = delete;

  Integer Count() const { return Integer(FSets.size()); }
  TXCliffBlockSet* Get(Integer AIndex) const;          // nullptr outside 0..Count-1
  // Appends the set unless one of the same name is there (the first of a name wins); returns the set
  // kept, or nullptr when the set was refused (and freed).
  TXCliffBlockSet* Add(std::unique_ptr<TXCliffBlockSet> ASet);
  // The set whose name equals AName exactly; nullptr when none.
  TXCliffBlockSet* FindByName(const String& AName) const;
  // The set returned where one is missing; named "NULL".
  TXCliffBlockSet* DefaultSet() const { return FDefaultSet.get(); }
  // The scene node every set's blocks and copies are children of.
  TQVRBaseSceneObject* OwnerNode() const { return FOwnerNode.get(); }
  // The sets and the materials.
  void Clear();
  // Unloads every set and the default set; they load again on their next use.
  void RefreshBlockSets();

  // The library file: a stream that does not parse leaves the library as it was; otherwise it is
  // emptied and takes the sets of the document.
  void LoadFromStream(TStream* AStream);
  // A missing file leaves the library as it was and answers false.
  bool LoadFromFile(const String& AFileName);
  // The cliff materials; the interface's library goes to every set. False for a missing file.
  TXMaterialLibraryInterface* Materials() const { return FMaterials.get(); }
  bool LoadMaterialsFromFile(const String& AFileName);
  // Where the shown season comes from; nullptr: summer.
  TXSeasonSetLibrary* SeasonSetLibrary() const { return FSeasonSetLibrary; }
  void SetSeasonSetLibrary(TXSeasonSetLibrary* ALibrary) { FSeasonSetLibrary = ALibrary; }
  Byte CurrentSeason() const;

private:
  // Why first: the sets' blocks leave the node as they go, so the node outlives them.
  std::unique_ptr<TQVRBaseSceneObject> FOwnerNode;
  std::vector<std::unique_ptr<TXCliffBlockSet>> FSets;
  std::unique_ptr<TXCliffBlockSet> FDefaultSet;
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  TXSeasonSetLibrary* FSeasonSetLibrary = nullptr;   // not owned
};

// The cliff object of one cell: shows its master block there. nullptr master: the set had no block
// for the cell's code.
class TXCliffProxy : public TQVRProxyObject
{
public:
  explicit TXCliffProxy(TComponent* AOwner);
  ~TXCliffProxy() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsBlended() override { return false; }
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  TXCliffBlock* MasterBlock() const { return static_cast<TXCliffBlock*>(MasterObject()); }
  // The shader-LOD pools the proxy is drawn from (nullptr: drawn as a child); not owned.
  TXRenderShaderLODList* RenderPool = nullptr;
  // The terrain whose cell holds the proxy, told when the proxy is freed; not owned.
  TXTerrain* CellOwner = nullptr;
};

// One cell of water, placed at the cell's corner with the water level as height.
class TXWaterProxy : public TQVRBaseSceneObject
{
public:
  explicit TXWaterProxy(TComponent* AOwner);
  ~TXWaterProxy() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsBlended() override { return false; }
  TVector4f GetUnscaledDimensions() override { return {0.5f, 0.5f, 0.5f, 0}; }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* ATerrain) { FTerrain = ATerrain; }
  bool RayCastIntersected() const { return FRayCastIntersected; }
  // The corner heights are taken again at the next draw.
  void FlagRebuild() { FRayCastIntersected = false; }
  void SetRayCastIntersected(bool AValue) { FRayCastIntersected = AValue; }
  Single WaterOffset() const;
  // The terrain's water manager; nullptr without a terrain.
  TXTerrainWater* WaterManager() const;
  // The pool the cell is drawn from in the water pass (nullptr: drawn as a child); not owned.
  TXRenderPoolItem* PoolItem = nullptr;
  // The terrain whose cell holds the proxy, told when the proxy is freed; not owned.
  TXTerrain* CellOwner = nullptr;

private:
  TXTerrain* FTerrain = nullptr;   // not owned
  bool FRayCastIntersected = false;
  Single FCornerHeights[4] = {0, 0, 0, 0};
};

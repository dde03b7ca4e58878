// decals.h - decals: textured patches draped over the height field with a library material per
// season; the decal library of named definitions; the map's decal manager with its shader levels of
// detail and its section of map files. The road and river recipes that chains of these decals follow
// (TXDecalSetList, TXRiverDecalSetList, TXDecalSetManager) live with the generators.
// A decal lives in the scene graph under the space partition; the manager only lists it. The library
// owns its items, their decals and its material library interface. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/terrain/pattern_services.h"
#include "qvrbase/core/tree_file.h"
#include "qvrbase/mesh/shader_lod.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/destroy_hooks.h"

class TQVRParserStruct;
class TStream;
class TXDecalManager;
class TXHeightField;
class TXMaterialLibraryInterface;
class TXDecalSetList;
class TXDecalSetManager;
class TXRiverDecalSetList;

// One decal of the map file's decal section, as stored.
struct TXDecalRecord
{
  Single Width = 4, Height = 4, X = 0, Z = 0;
  TVector2f TexOffset{0, 0}, ScaleFactor{1, 1}, TexScale{1, 1};
  Single TexRollAngle = 0, Epsilon = 0.1f;
  bool TexRotateEnable = false, TexScaleEnable = false, TexOffsetEnable = false, TexOffsetByRotate = false;
  bool Selected = false;
  TVector4f SelectionColor{1, 0, 0, 1};
  String LibMaterialName, Name, Seasons[4];
};

// Longest string a decal record may hold.
inline constexpr Integer cDecalMaxString = 65536;
// Bytes of a decal record with six empty strings.
inline constexpr Integer cDecalRecordMinSize = 12 * 4 + 5 + 16 + 6 * 4;

class TXDecal : public TQVRCustomSceneObject
{
public:
  explicit TXDecal(TComponent* AOwner);
  ~TXDecal() override;   // leaves its manager's list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every setting of another decal but SelectionOffset; other sources as a scene object.
  void Assign(const TPersistent* ASource) override;
  bool IsBlended() override { return false; }
  TVector4f GetUnscaledDimensions() override;
  // The draped mesh; nothing without a height field, in a pass that ignores materials, or for a
  // size that is not finite or exceeds the map with its borders (logged once).
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void MarkTransformationChanged() override;   // every move rebuilds the mesh

  const String& DecalName() const { return FDecalName; }
  void SetDecalName(const String& AValue) { FDecalName = AValue; }
  TXHeightField* HeightField() const { return FHeightField; }
  void SetHeightField(TXHeightField* AValue);
  Single Width() const { return FWidth; }
  void SetWidth(Single AValue);
  Single Height() const { return FHeight; }
  void SetHeight(Single AValue);
  const TVector3f& TexOffset() const { return FTexOffset; }
  void SetTexOffset(const TVector3f& AValue) { FTexOffset = AValue; MarkStructureChanged(); }
  const TVector3f& ScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(const TVector3f& AValue);
  const TVector3f& TexScale() const { return FTexScale; }
  void SetTexScale(const TVector3f& AValue) { FTexScale = AValue; MarkStructureChanged(); }
  const TVector3f& CenterPoint() const { return FCenterPoint; }
  Single TexRollAngle() const { return FTexRollAngle; }
  void SetTexRollAngle(Single AValue);
  Single Epsilon() const { return FEpsilon; }
  void SetEpsilon(Single AValue);
  bool TexRotateEnable = false, TexScaleEnable = false, TexOffsetEnable = false, TexOffsetByRotate = false;
  Single SelectionOffset = 0.1f;
  bool Selected = false;
  // Made by a game object for itself (TXDecalManager::AddObjectDecal): the object makes it again
  // as the map loads, so the map's decal section leaves it out.
  bool ObjectDecal = false;
  TVector4f SelectionColor{1, 0, 0, 1};
  String SeasonLibMaterialNames[4];   // Summer, Autumn, Winter, Spring
  TXDecalManager* DecalManager() const { return FManager; }
  void SetDecalManager(TXDecalManager* AValue) { FManager = AValue; }
  Integer TriangleCount() const { return FTriangleCount; }
  // The pools' list the decal is registered with; nullptr when drawn as a child.
  TXRenderShaderLODList* RenderList() const { return FRenderList; }

  // The material's library material name, replaced by the manager's season's name when that is set.
  String GetSeasonLibMaterialName() const;
  // Shows the season's material and registers the decal with the space partition's shader pools.
  void ApplySeasonMaterial();

  TXDecalRecord GetRecord() const;
  // Takes a record's settings; the position's y stays.
  void SetRecord(const TXDecalRecord& ARecord);
  // One record of the decal section; reading raises ETerrainData "Decal section: ..." for a record
  // that does not fit before AEnd (-1: the stream's end), changing nothing.
  void ReadFromStream(TStream* AStream, Int64 AEnd = -1);
  void WriteToStream(TStream* AStream) const;

private:
  // False (logged once per decal) when the size cannot be draped.
  bool SizeDrapable(Single AW, Single AH);

  String FDecalName;
  TXHeightField* FHeightField = nullptr;   // not owned
  Single FWidth = 4, FHeight = 4;
  TVector3f FTexOffset{0, 0, 0}, FScaleFactor{1, 1, 0}, FTexScale{1, 1, 0}, FCenterPoint{0, 0, 0};
  Single FTexRollAngle = 0, FEpsilon = 0.1f;
  TXDecalManager* FManager = nullptr;      // not owned
  TXRenderShaderLODList* FRenderList = nullptr;   // not owned: the pools'
  Integer FTriangleCount = 0;
  bool FSizeLogged = false;
};

// Reads one decal record (checked, see TXDecal::ReadFromStream) without a decal.
TXDecalRecord ReadDecalRecord(TStream* AStream, Int64 AEnd);
void WriteDecalRecord(TStream* AStream, const TXDecalRecord& ARecord);

class TXDecalCollection;

class TXDecalItem
{
public:
  explicit TXDecalItem(TXDecalCollection* ACollection);
  ~TXDecalItem();
  String Name = "DefName";
  TXDecal* Decal() const { return FDecal.get(); }
  // One library section: "name" and the "decal" sub-section.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  std::unique_ptr<TXDecal> FDecal;
};

class TXDecalCollection : public TQVRTreeFile
{
public:
  TXDecalCollection();
  ~TXDecalCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials.get(); }
  TXHeightField* HeightField() const { return FHeightField; }
  // Also given to every item's decal.
  void SetHeightField(TXHeightField* AValue);
  TXDecalManager* DecalManager() const { return FManager; }
  void SetDecalManager(TXDecalManager* AValue) { FManager = AValue; }

  // "DefaultName<index>", with the library's material library and height field.
  TXDecalItem* AddItem();
  TXDecalItem* GetItem(Integer AIndex) const;   // nullptr outside
  void DeleteItem(Integer AIndex);              // nothing outside
  Integer GetCount() const { return Integer(FItems.size()); }
  TXDecal* GetDecal(Integer AIndex) const;      // nullptr outside
  // The first item's decal whose name matches in any case; nullptr when none.
  TXDecal* FindDecalByName(const String& AName) const;
  // A new decal under AParent, set up from the first item of exactly that name (case-sensitive)
  // when there is one; nullptr without a parent.
  TXDecal* CreateDecalFromItem(TQVRBaseSceneObject* AParent, const String& AName) const;
  // The library's items; a missing file leaves it as it was. False when the text does not parse
  // (the library then as it was).
  bool LoadFromFile(const String& AFileName) override;
  bool LoadFromStream(TStream* AStream) override;
  bool SaveToFile(const String& AFileName) const;
  bool SaveToStream(TStream* AStream) const;
  // Copies the items of another library.
  void Assign(const TXDecalCollection& ASource);
  void Assign(const TPersistent* ASource) override;
  // The definitions and their materials.
  void Clear() override;

  // Run first in the destructor: windows that edit the library let go of it.
  TDestroyHooks OnDestroy;

private:
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  std::vector<std::unique_ptr<TXDecalItem>> FItems;
  TXHeightField* FHeightField = nullptr;   // not owned
  TXDecalManager* FManager = nullptr;      // not owned
};

class TXDecalManager
{
public:
  TXDecalManager();
  // Empties and unlinks the library, frees the map's decals.
  ~TXDecalManager();
  TXDecalManager(const TXDecalManager&) = delete;
  TXDecalManager& operator=(const TXDecalManager&) = delete;

  TXDecalCollection* DecalCollection() const { return FCollection; }
  void SetDecalCollection(TXDecalCollection* ACollection);   // links both ways
  TXPatternSpace* SpacePartition() const { return FSpace; }
  void SetSpacePartition(TXPatternSpace* ASpace) { FSpace = ASpace; }
  void SetSeasonSetQuery(TXSeasonSetQuery AQuery) { FSeasonSet = std::move(AQuery); }
  TXDecalShaderUniforms* ShaderUniforms() const { return FUniforms; }
  void SetShaderUniforms(TXDecalShaderUniforms* AValue) { FUniforms = AValue; }
  TXShaderLODList& PlainShaderLODs() { return FPlainShaderLODs; }
  TXShaderLODList& LayeredShaderLODs() { return FLayeredShaderLODs; }
  Integer DecalCounter = 0;

  // nullptr without a space partition.
  TXDecal* NewDecal();
  // nullptr without a space partition or a library.
  TXDecal* AddDecal(const String& AName);
  TXDecal* AddDecalTo(TQVRBaseSceneObject* AParent, const String& AName);
  // A decal a game object makes for itself (ObjectDecal set): numbered as the others, but kept
  // out of the decal section, and the counter written leaves out the numbers such decals took
  // after the map's own last decal, so that a saved map opened again numbers them as before.
  TXDecal* AddObjectDecal(const String& AName);
  void DeleteDecal(TXDecal* ADecal);
  void DeleteDecalAt(Integer AIndex);
  // Takes the decal off the list without freeing it.
  void RemoveDecal(TXDecal* ADecal);
  TXDecal* GetDecal(Integer AIndex) const;   // nullptr outside
  Integer GetCount() const { return Integer(FDecals.size()); }
  // Frees every decal, last first; DecalCounter stays.
  void Clear();
  void RefreshSeasonMaterials();
  // The largest material Tag of the library raises every MaxDist below it.
  void UpdateShaderLODs();
  // The map's current season, 0 without a season set.
  Integer GetSeason() const;

  // The decal section of map files: the map's own decals, not the objects' (ObjectDecal). Reading
  // checks the whole section first and raises ETerrainData "Decal section: ..." for one it cannot
  // take, leaving the map's decals as they were; a section read replaces the map's own decals and
  // keeps those of the objects.
  void ReadFromStream(TStream* AStream, Int64 AEnd = -1);
  void WriteToStream(TStream* AStream) const;

private:
  TXDecal* ListNewDecal(TXDecal* ADecal, bool AObject = false);
  TXDecal* MakeDecal(TQVRBaseSceneObject* AParent, const String& AName, bool AObject);

  std::vector<TXDecal*> FDecals;             // not owned: the scene graph's
  TXDecalCollection* FCollection = nullptr;  // not owned
  TXPatternSpace* FSpace = nullptr;          // not owned
  TXSeasonSetQuery FSeasonSet;
  TXDecalShaderUniforms* FUniforms = nullptr;   // not owned
  TXShaderLODList FPlainShaderLODs, FLayeredShaderLODs;
  Integer FObjectNumbers = 0;                // numbers object decals took since the map's last own one
};

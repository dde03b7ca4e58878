// resource.h - TXResource, the project's table of contents: it owns every content library of the
// game and keeps, for each, the name of the file it was loaded from. A resource file in the
// property-tree format lists the names; loading it loads every library in a fixed order and wires the
// libraries to the map, the render tree and the managers, reached through the project. The map file
// carries a block with the same names. Main thread only. The resource owns its libraries; the project,
// the mini map and the GUI root are not owned.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRParserStruct;
class TQVRScene;
class TQVRTextureLibrary;
class TQVRTreeFile;
class TStream;
class TXAngleCollisionTagCollection;
class TXAnimationsLibrary;
class TXBaseControl;
class TXButtonCollection;
class TXCliffBlockSetLibrary;
class TXCursorLayer;
class TXCursorsCollection;
class TXDecalCollection;
class TXDecalManager;
class TXDecalSetManager;
class TXEnvironment;
class TXFontCollection;
class TXLightPatterns;
class TXLODActorLibrary;
class TXLocaleTable;
class TXLocaleTableList;
class TXMap;
class TXMaterialLibraryInterface;
class TXMaterialLibraryInterfaceCollection;
class TXMiniMap;
class TXPatternCollection;
class TXPFXCollection;
class TXPFXSourceLibrary;
class TXProgressBarCollection;
class TXProject;
class TXRaces;
class TXRenderTree;
class TXSeasonSetLibrary;
class TXSoundLibrary;
class TXSoundLibraryCollection;
class TXTerrain;
class TXTerrainSetLibrary;
class TXTileBlockLibrary;
class TXTileCollisionTagCollection;
class TXTileSeasonLibrary;
class TXTrackPointLibrary;
class TXWideFontCollection;
class TXWideTable;
class TXWideTableList;

// The keys of the resource file, in the writer's order.
#define TERVANE_RESOURCE_KEYS(X)                                                                           \
  X(Name) X(ProfileName) X(DirPath) X(RacesFileName) X(TileBlocksLibMatFileName) X(TileBlockLibraryFileName)      \
  X(CliffBlockSetLibraryFileName) X(CliffBlockSetLibraryMaterialsFileName) X(WaterLibraryFileName)               \
  X(CoverManagerFileName) X(BloomCollectionFileName) X(HDRCollectionFileName) X(TerrainSetLibraryFileName)       \
  X(SeasonSetLibraryFileName) X(DecalCollectionFileName) X(DecalCollectionMaterialFileName) X(EnvironmentFileName) \
  X(ButtonCollectionFileName) X(ButtonCollectionMaterialFileName) X(CursorsCollectionFileName)                   \
  X(FontsCollectionFileName) X(WideFontCollectionFileName) X(ProgressBarCollectionFileName)                      \
  X(SoundManagerFileName) X(SoundLibraryCollectionFileName) X(SoundLibraryAmbientName) X(SoundLibraryVolumesName) \
  X(PFXCollectionFileName) X(PFXSourceLibraryFileName) X(MaterialLibraryInterfaceCollectionFileName)             \
  X(LODActorLibraryFileName) X(LODActorAnimationGroupsRuleFileName) X(MiniMapFileName) X(BaseControlFileName)    \
  X(GenMapZonesFileName) X(GenClimaticZonesFileName) X(GenMapObjectsSettingsFileName) X(GenConfigFileName)       \
  X(TileGroupsFileName) X(TileSubgroupsFileName) X(ObjectGroupsFileName) X(ZoneTilesFileName)                    \
  X(CastleTypesFileName) X(CastleVariationsFileName) X(TileCollisionTagCollectionFileName)                       \
  X(AngleCollisionTagCollectionFileName) X(PatternCollectionFileName) X(PatternRootDir) X(PatternRootExt)        \
  X(TileSeasonLibraryFileName) X(DecalSetListFileName) X(RiverDecalManagerFileName) X(SelectionBrushFileName)    \
  X(StretchBrushFileName) X(ArrowBrushFileName) X(CameraElasticFileName) X(ProgressBarLoadName)                  \
  X(ProgressBarSaveName) X(BrushMaterialLibraryFileName) X(UserStateMachineFileName) X(LocaleTableFileName)      \
  X(WideTableFileName) X(DMScriptGlobalFileName) X(AnimationsLibraryFileName) X(TrackPointLibraryFileName)       \
  X(GenTerrainGlobalParamsFileName) X(GenTerrainLocalParamsFileName) X(MapCoverCollectionFileName)              \
  X(GUITextureLibraryFileName) X(PFXMaterialLibraryFileName) X(LightShaderFileName)                              \
  X(PreviewVideoLibraryFileName) X(LightPatternsLibraryFileName) X(GlobalMapSettingsFileName)                    \
  X(LocaleTableListFileName) X(WideTableListFileName) X(PHDRMaterialLibraryFileName) X(PHDRShaderLibFileName)

#define TERVANE_RESOURCE_KEY_ENUM(K) rk##K,
enum TXResourceKey : Byte { TERVANE_RESOURCE_KEYS(TERVANE_RESOURCE_KEY_ENUM) rkCount };
#undef TERVANE_RESOURCE_KEY_ENUM

// The key names by TXResourceKey.
extern const char* const ResourceKeyNames[rkCount];

// What became of one library file while the resource file loaded.
enum TXResourceLoadState : Byte { rlsLoaded, rlsMissing, rlsUnreadable };
struct TXResourceLoad
{
  TXResourceKey Key;
  String FileName;                 // as opened (the folder prefix joined)
  TXResourceLoadState State;
  String Message;                  // why an existing file could not be read
};

class TXResource : public TPersistent
{
public:
  // Creates the libraries, empty; AProject is reached for the map, the render tree and the managers.
  // Without a project only the names and the map block are read and written (no library loads).
  explicit TXResource(TXProject* AProject);
  ~TXResource() override;
  // Published: every key of the resource file (the names through SetValue, the file names through
  // SetKeyFileName) and every library below with its setter.
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXProject* Project() const { return FProject; }
  // What the libraries are wired to, through the project (nullptr without one).
  TXMap* Map() const;
  TXRenderTree* RenderTree() const;
  TXTerrain* Terrain() const;
  TXDecalManager* DecalManager() const;
  TXEnvironment* Environment() const;
  TQVRScene* Scene() const;
  TXCursorLayer* CursorLayer() const;
  TXDecalSetManager* DecalSetManager() const;
  // The sound library named by SoundLibraryAmbientName / SoundLibraryVolumesName; nullptr when no
  // library has that name.
  TXSoundLibrary* AmbientSoundLibrary() const;
  TXSoundLibrary* VolumesSoundLibrary() const;

  // ---- names ----
  const String& Value(TXResourceKey AKey) const { return FValues[AKey]; }
  // Stores the name only; the libraries stay as they are.
  void SetValue(TXResourceKey AKey, const String& AValue) { FValues[AKey] = AValue; }
  // Stores the name and lets the project's camera load its properties from that file.
  void SetCameraElasticFileName(const String& AValue);
  const String& Name() const { return FValues[rkName]; }
  const String& ProfileName() const { return FValues[rkProfileName]; }
  void SetProfileName(const String& AValue) { FValues[rkProfileName] = AValue; }
  const String& DirPath() const { return FValues[rkDirPath]; }
  // The resource file itself, set by the project from the project file.
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  // DirPath followed by the name. Why not always joined: a name already written from the program
  // folder (".\", "..\") or absolute stands as it is, as do the defaults the reader applies; the
  // settings dialog and the updater read such names unchanged.
  String LibraryFileName(const String& AName) const;

  // ---- the resource file ----
  // When the file exists, opens it and reads it; false when it is missing or does not parse.
  bool LoadFromFile(const String& AFileName);
  // The file the last successful LoadFromFile read (the per-user copy or the project's own).
  const String& SourceFileName() const { return FSourceFileName; }
  // A stream that parses and has a first section is applied: its names, then every library.
  bool LoadFromStream(TStream* AStream);
  // Reads a per-user copy that stands in for AOriginal: every key the copy lacks (a copy written
  // by an older settings dialog holds only the keys the dialog edits) is taken from AOriginal, and
  // one error line names the keys. False when the copy is missing or does not parse.
  bool LoadCopyFromFile(const String& ACopy, const String& AOriginal);
  // The keys of the last LoadCopyFromFile that came from the original file, in its order.
  const std::vector<String>& KeysFromOriginal() const { return FKeysFromOriginal; }
  // Creates the file and writes the names; false when it cannot be written.
  bool SaveToFile(const String& AFileName) const;
  // One section holding every key in the writer's order.
  void SaveToStream(TStream* AStream) const;
  void SaveToStruct(TQVRParserStruct* ASection) const;
  // Every library load of the last LoadFromStream, in load order.
  const std::vector<TXResourceLoad>& LoadReport() const { return FLoadReport; }

  // ---- the editor's setters (resource_setters.cpp) ----
  // Points the key's library at AName: when its file (DirPath + AName, or AName itself for a brush)
  // exists, the library loads from it and the key takes AName; true. False and nothing changed
  // when the file is missing. DecalCollectionMaterialFileName, MaterialLibraryInterfaceCollection-
  // FileName, LODActorLibraryFileName, TileBlocksLibMatFileName and CoverManagerFileName are only
  // stored after that test; the two sound library names are stored without one and handed to the
  // map's ambient sounds and the sound volumes. Any other key is only stored. Throws Exception for
  // the races while the map's players hold game objects (they share their types' properties), and
  // what the library's reader throws.
  bool SetKeyFileName(TXResourceKey AKey, const String& AName);

  // ---- the map file's resource block ----
  void WriteToStream(TStream* AStream) const;
  // Why apart: the map's Name, DirPath and FileName are kept as the map's names (MapName ...), so the
  // resource still names and saves the project's own file. No library is reloaded.
  void ReadFromStream(TStream* AStream);
  const String& MapName() const { return FMapName; }
  const String& MapDirPath() const { return FMapDirPath; }
  const String& MapFileName() const { return FMapFileName; }

  // Empties every library and clears every name.
  void ClearLibraries();
  // Releases the textures of the libraries that draw with materials, so that they are built again.
  void RefreshTextures();

  // ---- libraries ----
  TXCursorsCollection* CursorsCollection() const { return FCursors.get(); }
  TXFontCollection* FontCollection() const { return FFonts.get(); }
  TXWideFontCollection* WideFontCollection() const { return FWideFonts.get(); }
  TXProgressBarCollection* ProgressBarCollection() const { return FProgressBars.get(); }
  TXTileBlockLibrary* TileBlockLibrary() const { return FTileBlocks.get(); }
  TXCliffBlockSetLibrary* CliffBlockSetLibrary() const { return FCliffs.get(); }
  TXTerrainSetLibrary* TerrainSetLibrary() const { return FTerrainSets.get(); }
  TXSeasonSetLibrary* SeasonSetLibrary() const { return FSeasonSets.get(); }
  TXDecalCollection* DecalCollection() const { return FDecals.get(); }
  TXButtonCollection* ButtonCollection() const { return FButtons.get(); }
  TQVRTextureLibrary* GUITextureLibrary() const { return FGUITextures.get(); }
  TXMaterialLibraryInterface* PFXMaterialLibrary() const { return FPFXMaterials.get(); }
  TXSoundLibraryCollection* SoundLibraryCollection() const { return FSoundLibraries.get(); }
  TXPFXCollection* PFXCollection() const { return FPFX.get(); }
  TXPFXSourceLibrary* PFXSourceLibrary() const { return FPFXSources.get(); }
  TXMaterialLibraryInterfaceCollection* MaterialLibraryInterfaceCollection() const { return FInterfaces.get(); }
  TXLODActorLibrary* LODActorLibrary() const { return FLODActors.get(); }
  TXRaces* Races() const { return FRaces.get(); }
  TXTileCollisionTagCollection* TileCollisionTags() const { return FTileTags.get(); }
  TXAngleCollisionTagCollection* AngleCollisionTags() const { return FAngleTags.get(); }
  TXMaterialLibraryInterface* BrushMaterialLibrary() const { return FBrushMaterials.get(); }
  TXTrackPointLibrary* TrackPointLibrary() const { return FTrackPoints.get(); }
  TXAnimationsLibrary* AnimationsLibrary() const { return FAnimations.get(); }
  TXPatternCollection* PatternCollection() const { return FPatterns.get(); }
  TXTileSeasonLibrary* TileSeasonLibrary() const { return FTileSeasons.get(); }
  TXLightPatterns* LightPatterns() const { return FLightPatterns.get(); }
  TXLocaleTable* LocaleTable() const { return FLocaleTable.get(); }
  TXWideTable* WideTable() const { return FWideTable.get(); }
  TXLocaleTableList* LocaleTableList() const { return FLocaleTableList.get(); }
  TXWideTableList* WideTableList() const { return FWideTableList.get(); }

  // ---- the library setters (resource_setters.cpp) ----
  // Each copies the given library's content into the resource's own (its Assign); the resource keeps
  // its objects, so whatever holds them sees the copy, and a later change of the given object does not
  // reach the resource. A nil or foreign object raises EConvertError. The tile block, cliff, terrain
  // set and season set setters re-link those libraries to each other (the terrain sets and season sets
  // find their blocks and sets again by name) and give the map the current season set; the decal
  // setter gives the copy the terrain's height field; the sound library setter hands the two named
  // libraries on; the races setter raises Exception while the map's players hold game objects.
  // The cliff block set library has no setter: its sets build their blocks and scene objects from
  // their files as they load.
  void SetCursorsCollection(const TXCursorsCollection* AValue);
  void SetFontCollection(const TXFontCollection* AValue);
  void SetWideFontCollection(const TXWideFontCollection* AValue);
  void SetTileBlockLibrary(const TXTileBlockLibrary* AValue);
  void SetTerrainSetLibrary(const TXTerrainSetLibrary* AValue);
  void SetSeasonSetLibrary(const TXSeasonSetLibrary* AValue);
  void SetDecalCollection(const TXDecalCollection* AValue);
  void SetButtonCollection(const TXButtonCollection* AValue);
  void SetGUITextureLibrary(const TQVRTextureLibrary* AValue);
  void SetPFXMaterialLibrary(const TXMaterialLibraryInterface* AValue);
  void SetSoundLibraryCollection(const TXSoundLibraryCollection* AValue);
  void SetPFXCollection(const TXPFXCollection* AValue);
  void SetPFXSourceLibrary(const TXPFXSourceLibrary* AValue);
  void SetMaterialLibraryInterfaceCollection(const TXMaterialLibraryInterfaceCollection* AValue);
  void SetLODActorLibrary(const TXLODActorLibrary* AValue);
  void SetRaces(const TXRaces* AValue);
  void SetTileCollisionTags(const TXTileCollisionTagCollection* AValue);
  void SetAngleCollisionTags(const TXAngleCollisionTagCollection* AValue);
  void SetBrushMaterialLibrary(const TXMaterialLibraryInterface* AValue);
  void SetPatternCollection(const TXPatternCollection* AValue);
  // With a map, the load and save layouts are looked up again by their names.
  void SetProgressBarCollection(const TXProgressBarCollection* AValue);
  void SetTileSeasonLibrary(const TXTileSeasonLibrary* AValue);
  void SetTrackPointLibrary(const TXTrackPointLibrary* AValue);
  void SetAnimationsLibrary(const TXAnimationsLibrary* AValue);
  void SetLightPatterns(const TXLightPatterns* AValue);
  void SetLocaleTable(const TXLocaleTable* AValue);
  // The Unicode font collection takes the copy's character range.
  void SetWideTable(const TXWideTable* AValue);
  void SetLocaleTableList(const TXLocaleTableList* AValue);
  void SetWideTableList(const TXWideTableList* AValue);

  // The render tree's mini map and GUI root, whose files the resource loads.
  TXMiniMap* MiniMap() const { return FMiniMap; }
  void SetMiniMap(TXMiniMap* AValue) { FMiniMap = AValue; }
  TXBaseControl* GuiBaseControl() const { return FGuiBaseControl; }
  void SetGuiBaseControl(TXBaseControl* AValue) { FGuiBaseControl = AValue; }
  // The map's indices of the load and save layouts of the progress bar, -1 when absent.
  Integer ProgressBarLoadIndex() const { return FProgressBarLoadIndex; }
  Integer ProgressBarSaveIndex() const { return FProgressBarSaveIndex; }
  // Scripts choose the layouts by index (any value: out of range selects no layout).
  void SetProgressBarLoadIndex(Integer AValue) { FProgressBarLoadIndex = AValue; }
  void SetProgressBarSaveIndex(Integer AValue) { FProgressBarSaveIndex = AValue; }

private:
  void LoadFromSection(const TQVRParserStruct* ASection);
  void ReadNames(const TQVRParserStruct* ASection);
  void ApplyNames(const TQVRParserStruct* ASection);
  void LoadLibraries();
  // Loads one library from AFileName through ALoad (which answers whether it read the file) when the
  // file exists, and records the outcome; an exception of the library is caught, logged and recorded.
  template <class TLoad> void LoadLibrary(TXResourceKey AKey, const String& AFileName, TLoad ALoad);
  String CurrentValue(TXResourceKey AKey) const;
  // The terrain sets copied from ASource into the own library, re-linked to the own tile block and cliff
  // libraries; the season sets find their terrain sets again by name; the map takes the current season set.
  void RelinkTerrainSets(const TXTerrainSetLibrary& ASource);
  void GiveMapSeasonSet();

  TXProject* FProject;                         // not owned
  String FValues[rkCount];
  String FFileName;
  String FSourceFileName;
  String FMapName, FMapDirPath, FMapFileName;
  std::vector<TXResourceLoad> FLoadReport;
  std::vector<String> FKeysFromOriginal;
  Integer FProgressBarLoadIndex = -1;
  Integer FProgressBarSaveIndex = -1;
  TXMiniMap* FMiniMap = nullptr;               // not owned
  TXBaseControl* FGuiBaseControl = nullptr;    // not owned

  std::unique_ptr<TXCursorsCollection> FCursors;
  std::unique_ptr<TXFontCollection> FFonts;
  std::unique_ptr<TXWideFontCollection> FWideFonts;
  std::unique_ptr<TXProgressBarCollection> FProgressBars;
  std::unique_ptr<TXTileBlockLibrary> FTileBlocks;
  std::unique_ptr<TXCliffBlockSetLibrary> FCliffs;
  std::unique_ptr<TXTerrainSetLibrary> FTerrainSets;
  std::unique_ptr<TXSeasonSetLibrary> FSeasonSets;
  std::unique_ptr<TXDecalCollection> FDecals;
  std::unique_ptr<TXButtonCollection> FButtons;
  std::unique_ptr<TQVRTextureLibrary> FGUITextures;
  std::unique_ptr<TXMaterialLibraryInterface> FPFXMaterials;
  std::unique_ptr<TXSoundLibraryCollection> FSoundLibraries;
  std::unique_ptr<TXPFXCollection> FPFX;
  std::unique_ptr<TXPFXSourceLibrary> FPFXSources;
  std::unique_ptr<TXMaterialLibraryInterfaceCollection> FInterfaces;
  std::unique_ptr<TXLODActorLibrary> FLODActors;
  std::unique_ptr<TXRaces> FRaces;
  std::unique_ptr<TXTileCollisionTagCollection> FTileTags;
  std::unique_ptr<TXAngleCollisionTagCollection> FAngleTags;
  std::unique_ptr<TXMaterialLibraryInterface> FBrushMaterials;
  std::unique_ptr<TXTrackPointLibrary> FTrackPoints;
  std::unique_ptr<TXAnimationsLibrary> FAnimations;
  std::unique_ptr<TXPatternCollection> FPatterns;
  std::unique_ptr<TXTileSeasonLibrary> FTileSeasons;
  std::unique_ptr<TXLightPatterns> FLightPatterns;
  std::unique_ptr<TXLocaleTable> FLocaleTable;
  std::unique_ptr<TXWideTable> FWideTable;
  std::unique_ptr<TXLocaleTableList> FLocaleTableList;
  std::unique_ptr<TXWideTableList> FWideTableList;
};

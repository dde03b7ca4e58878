// generator_params.h - what drives the random map generator: the global parameters, the local
// parameter sets (relief recipes of cells) and the climatic zones with their tile zones, pattern
// covers, presets and light patterns, each read from and written to a property-tree file. The map
// generator owns all of them; everything below a zone is owned by the zone. Names resolve to tile
// indices, local sets and patterns only through ResolveReferences. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "rtl/destroy_hooks.h"
#include "rtl/types.h"

class TQVRParserStruct;
class TStream;
class TXMapGenerator;
class TXPattern;
class TXPatternFreqs;
class TXPlayer;
class TXPlayers;

inline constexpr Integer cGenSeasonCount = 4;   // Summer, Autumn, Winter, Spring
// The cells of the generation grid: 3 x CellsResolution a side, CellsResolution 1 to this.
inline constexpr Integer cGenMaxCellsResolution = 64;

// A tile block named in a file and its index in the terrain set of one season (-1: unresolved).
struct TXTileCover
{
  Integer TileIndex = -1;
  String TileName;
};
using TXSeasonTileCovers = std::array<TXTileCover, cGenSeasonCount>;

// The destroy hooks of an item an editor window binds to. A copy of an item is another object:
// it starts without watchers, and assigning into an item keeps the item's own.
struct TXItemDestroyHooks : TDestroyHooks
{
  TXItemDestroyHooks() = default;
  TXItemDestroyHooks(const TXItemDestroyHooks&) : TDestroyHooks() {}
  TXItemDestroyHooks& operator=(const TXItemDestroyHooks&) { return *this; }
};

// A generator's player: the one of that name with its objects cleared, or a new one of that race,
// name and control mode. nullptr without players.
TXPlayer* XSetupGeneratorPlayer(TXPlayers* APlayers, const String& AName, const String& ARace, TXControlMode ANewMode);

// An owning list whose GetItem gives nullptr outside it.
template <class T> class TXGenList
{
public:
  Integer Count() const { return Integer(FItems.size()); }
  T* GetItem(Integer AIndex) const { return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr; }
  T* Add() { return FItems.emplace_back(std::make_unique<T>()).get(); }
  void Delete(Integer AIndex)
  {
    if (AIndex >= 0 && AIndex < Count())
      FItems.erase(FItems.begin() + AIndex);
  }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

protected:
  std::vector<std::unique_ptr<T>> FItems;
};

class TXGlobalParams
{
public:
  explicit TXGlobalParams(TXMapGenerator* AOwner = nullptr) : FOwner(AOwner) {}
  TXMapGenerator* Owner() const { return FOwner; }

  Integer Size = 128;
  Single InitialAmplitude = 5.0f;              // not stored
  Single Sharpness = 0.7f;
  Single TileChangeFactor = 0.3f;
  Single FrequencyFactor = 1.0f;
  Integer CellsResolution = 5;
  Integer FailStandCount = 20;
  Integer DefaultMapSize = 256;
  Integer TileSmoothPasses = 0;
  String TileSmoothListFileName, CastlesFileName;
  String PatternPlayerName, PatternPlayerRace;
  String CastlePlayerName, CastlePlayerRace;
  String CastlePatternsPlayerName, CastlePatternsPlayerRace;
  bool AddCastles = false;
  Single CastlePlateauFactor = 1.0f;
  String CastleType;
  Integer CellCount = 0, FirstCell = 0, LastCell = 0;   // not stored: the cells in use

  // A missing file changes nothing (true); false for a document that does not parse. Every section
  // is read in turn, a missing key reading 0, false or empty, so the last section wins; after each
  // the owner loads its tile smooth list.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;

private:
  void ReadSection(const TQVRParserStruct* ASection);
  TXMapGenerator* FOwner;                      // not owned
};

// One relief recipe of a cell.
class TXTerrainLocalParamsItem
{
public:
  String Name;
  Single HillPointsDensity = 0.0008f;
  Single MaxHillsHeight = 20.0f;
  Single HillsHeightFactor = 1.0f;
  Single GlobalMixFactor = 0.3f;
  Single LocalMixFactor = 0.7f;
  Single OffsetRadius = 16.0f;
  Single SmoothLevel = 0.008f;
  Integer SmoothPasses = 4;
  Single SmoothFactor = 1.0f;
  Single MinHeight = 0, MaxHeight = 0;
  Single CriticalPointsDist = 0;

  void Assign(const TXTerrainLocalParamsItem& ASource) { *this = ASource; }
};

class TXTerrainLocalParamsCollection
{
public:
  explicit TXTerrainLocalParamsCollection(TXMapGenerator* AOwner = nullptr) : FOwner(AOwner) {}
  TXMapGenerator* Owner() const { return FOwner; }

  Integer Count() const { return Integer(FItems.size()); }
  // No range check: callers pass valid indices.
  TXTerrainLocalParamsItem* GetItem(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  // A new item with the defaults, named "Local" + its index.
  TXTerrainLocalParamsItem* Add();
  void Delete(Integer AIndex);
  void Clear();
  Integer IndexOf(const TXTerrainLocalParamsItem* AItem) const;   // -1 for a foreign item
  TXTerrainLocalParamsItem* FindByName(const String& AName) const;
  Integer IndexOfName(const String& AName) const;
  void Assign(const TXTerrainLocalParamsCollection& ASource);

  // The first section's struct "LocalTerrainParams", one item per child. A missing file changes
  // nothing (true); false for a document that does not parse (the collection is then empty).
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;

private:
  void Changed();                              // resizes the owner's per-set arrays
  TXMapGenerator* FOwner;                      // not owned
  std::vector<std::unique_ptr<TXTerrainLocalParamsItem>> FItems;
};

struct TXTileCoverItem
{
  Single Frequency = 0;
  TXSeasonTileCovers Covers;
  TXItemDestroyHooks OnDestroy;
};
class TXTileCoverCollection : public TXGenList<TXTileCoverItem>
{
};

struct TXHeightTileZoneItem
{
  String Name;
  Single MinHeight = 0, MaxHeight = 0;         // above the map's lowest point, both exclusive
  TXTileCoverCollection TileCovers;
  TXItemDestroyHooks OnDestroy;
};
class TXHeightTileZonesCollection : public TXGenList<TXHeightTileZoneItem>
{
public:
  TXHeightTileZoneItem* Add();                 // named "HeightZone" + its index
};

struct TXAngleTileZoneItem
{
  Single MinAngle = 0, MaxAngle = 0;           // degrees, both exclusive
  Single Probability = 1.0f;
  TXSeasonTileCovers Covers;
  TXItemDestroyHooks OnDestroy;
};
class TXAngleTileZonesCollection : public TXGenList<TXAngleTileZoneItem>
{
};

struct TXPatternLocalZone
{
  String LocalItemName;
  TXTerrainLocalParamsItem* LocalItem = nullptr;   // not owned; run time only
  Single Frequency = 0;
};
class TXPatternLocalZonesList : public TXGenList<TXPatternLocalZone>
{
public:
  TXPatternLocalZone* AddZone() { return Add(); }
  TXPatternLocalZone* FindByName(const String& ALocalItemName) const;
};

// One pattern stamping rule.
class TXPatternCover
{
public:
  String PatternName;
  String Name = "Pattern Item";
  TXPattern* Pattern = nullptr;                // not owned; run time only
  Single MinHeight = 0, MaxHeight = 0;
  Single Frequency = 0;
  Integer MaxMapCount = 2147483647, MaxBorderCount = 2147483647;
  Single MinAngle = 0, MaxAngle = 90;
  Single MinDeltaHeight = -100, MaxDeltaHeight = 100;
  Single MinObjectAngle = 0, MaxObjectAngle = 90;
  bool OnMap = true, OnBorder = false, NoIntersect = false, NoObjectsOnBorder = false;
  bool BorderIntersect = true, ObjectAngleEnabled = false, LastStand = false, RandomAngle = true;
  Integer MapCountLimit = 0, BorderCountLimit = 0, MapPlacedCount = 0, BorderPlacedCount = 0;   // run time only
  Single MaxLocalFrequency = 0;                // run time only
  Integer StampCount = 0;                      // run time only: the stamps the last pattern stage made
  String Hint;
  TXPatternLocalZonesList LocalZones;
  TXItemDestroyHooks OnDestroy;

  void LoadFromStruct(const TQVRParserStruct* AStruct);
  void SaveToStruct(TQVRParserStruct* AStruct) const;
};
class TXPatternCoverList : public TXGenList<TXPatternCover>
{
public:
  TXPatternCover* AddPatternCover() { return Add(); }
};

// One entry of a preset.
struct TXTerrainLocalParams
{
  String ItemName;
  TXTerrainLocalParamsItem* LocalItem = nullptr;   // not owned; run time only
  Single MapFrequency = 0, BorderFrequency = 0;
  bool OnMap = true, OnBorder = true;
  TXItemDestroyHooks OnDestroy;
};

class TXTerrainLocalPreset : public TXGenList<TXTerrainLocalParams>
{
public:
  String Name;
  Integer Red = 0, Green = 0, Blue = 0;
  TXTerrainLocalParams* AddParams() { return Add(); }
  TXTerrainLocalParams* FindByItemName(const String& AItemName) const;
};

class TXTerrainLocalPresetList : public TXGenList<TXTerrainLocalPreset>
{
public:
  Integer CurrentIndex = -1;
  // Empty outside the list; setting selects the first preset of the name (any case) and keeps the
  // index when none has it.
  String CurrentName() const;
  void SetCurrentName(const String& AName);
  TXTerrainLocalPreset* AddTerrainLocalPreset() { return Add(); }
  TXTerrainLocalPreset* FindByName(const String& AName) const;
  Integer IndexOfName(const String& AName) const;
  TXTerrainLocalPreset* GetCurrent() const { return GetItem(CurrentIndex); }
  // Deletes only the last preset of the name.
  void DeleteByName(const String& AName);
  // Deletes the preset at AIndex; the current preset stays current (none when it was the one deleted).
  void Delete(Integer AIndex);
};

struct TXLightPatternItem
{
  String ID;
  Single Frequency = 0;
  TXItemDestroyHooks OnDestroy;
};
class TXLightPatternList : public TXGenList<TXLightPatternItem>
{
public:
  TXLightPatternItem* AddLightPatternItem() { return Add(); }
};

class TXClimaticZoneItem
{
public:
  String Name;
  TXHeightTileZonesCollection HeightTileZonesCollection;
  TXAngleTileZonesCollection AngleTileZonesCollection;
  TXPatternCoverList PatternCoverList;
  TXTerrainLocalPresetList TerrainLocalPresetList;
  // The army patterns of the zone: a list the zone neither makes, stores nor frees. No file or
  // stage fills it, so it stays empty (nullptr).
  const TXPatternFreqs* ArmyPatterns = nullptr;
  std::array<TXLightPatternList, cGenSeasonCount> LightPatterns;

  void LoadFromStruct(const TQVRParserStruct* AStruct);
  void SaveToStruct(TQVRParserStruct* AStruct) const;
};

class TXClimaticZonesCollection : public TXGenList<TXClimaticZoneItem>
{
public:
  explicit TXClimaticZonesCollection(TXMapGenerator* AOwner = nullptr) : FOwner(AOwner) {}
  TXMapGenerator* Owner() const { return FOwner; }

  Integer CurrentIndex() const { return FCurrentIndex; }
  // Stores the index; for a zone, makes its first preset current (-1 without presets).
  void SetCurrentIndex(Integer AValue);
  // Deletes the zone at AIndex; the current zone stays current (none when it was the one deleted).
  void Delete(Integer AIndex);
  TXClimaticZoneItem* GetCurrent() const { return GetItem(FCurrentIndex); }
  TXClimaticZoneItem* FindByName(const String& AName) const;
  Integer IndexOfName(const String& AName) const;

  // Tile names for every season, preset entries and pattern local zones to local sets, pattern
  // covers to patterns; then zone 0 when none is current.
  void ResolveReferences();
  void ResolveTileNames();

  // The first section's struct "ClimaticZones", one zone per child. A missing file changes nothing
  // (true); false for a document that does not parse (the collection is then empty).
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;

private:
  TXMapGenerator* FOwner;                      // not owned
  Integer FCurrentIndex = -1;
};

// Zone parameter entries that scripts query; no file fills them.
struct TXClimaticZoneParamsRange
{
  Single MinHeight = 0, MaxHeight = 0, MinAngle = 0, MaxAngle = 0;
};
struct TXClimaticZoneParams
{
  std::vector<String> TileNames;
  std::vector<Integer> TileIndices;
  std::vector<TXClimaticZoneParamsRange> PresetRanges;
};
class TXClimaticZoneParamsList : public TXGenList<TXClimaticZoneParams>
{
public:
  explicit TXClimaticZoneParamsList(TXMapGenerator* AOwner = nullptr) : FOwner(AOwner) {}
  // Appends the current season's index of every tile name to its entry's list.
  void ResolveTiles();
  // Index of an entry whose list holds ATile, drawn from the process-wide generator; 0 for none.
  Integer PickRandomForTile(Integer ATile) const;

private:
  TXMapGenerator* FOwner;                      // not owned
};
// A preset range of AEntry matching the heights and the angle, drawn from the process-wide
// generator; 0 for none.
Integer PickZonePresetByParams(const TXClimaticZoneParams& AEntry, Single AMinHeight, Single AMaxHeight, Single AAngle);

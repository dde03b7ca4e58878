// global_map_config.h - what configures the global (campaign) map generator: its settings with their
// file keys, the tile map schemes with height zones, base and slope tiles, river colour classes,
// forest colour patterns, tile challenges and the bridge records, each read from a property-tree
// file. Lists own their items; names resolve through the libraries the generator's owner lends.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/generator/generator_params.h"
#include "game/terrain/pattern_freqs.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TQVRParserStruct;
class TXDecal;
class TXPattern;
class TXTerrainSet;
class TXTileBlockLibrary;

// The single that stands for an absent limit.
inline constexpr Single cGlobalNoLimit = 3.4e38f;

// Packed colours: red + green * 256 + blue * 65536; a grey pixel's level is its colour div 65793.
inline constexpr Integer GlobalPackColor(Integer ARed, Integer AGreen, Integer ABlue)
{
  return ARed + AGreen * 256 + ABlue * 65536;
}
inline constexpr Integer GlobalColorRed(Integer AColor) { return AColor % 256; }
inline constexpr Integer GlobalColorGreen(Integer AColor) { return (AColor % 65536) / 256; }
inline constexpr Integer GlobalColorBlue(Integer AColor) { return AColor / 65536; }

// What names in the content files resolve against: the map's terrain set of the current season and
// the resource's libraries. Every answer may be nullptr (no project, no such name).
class TXGlobalMapLibraries
{
public:
  virtual ~TXGlobalMapLibraries() = default;
  virtual TXTerrainSet* CurrentTerrainSet() = 0;
  virtual TXTileBlockLibrary* TileBlockLibrary() { return nullptr; }
  virtual TXPattern* FindPattern(const String& AName) { (void)AName; return nullptr; }   // any case
  virtual TXDecal* FindDecal(const String& AName) { (void)AName; return nullptr; }       // any case
};

// An owning list in file order whose GetItem gives nullptr outside it.
template <class T> using TXGlobalList = TXGenList<T>;

// ---- tile map schemes

class TXBaseTileItem
{
public:
  String TileName;
  Integer TileIndex = -1;
  Single Freq = 0;
};

class TXAngleTileItem
{
public:
  Single AngleStart = 0, AngleEnd = 0;   // degrees, both bounds exclusive
  String TileName;
  Integer TileIndex = -1;
  Single Freq = 0;                       // the chance, 0 to 1, that a matching cell takes the tile
};

class TXBaseTilesList : public TXGlobalList<TXBaseTileItem> {};
class TXAngleTilesList : public TXGlobalList<TXAngleTileItem> {};

class TXHeightZoneItem
{
public:
  Single MinHeight = 0, MaxHeight = 0;
  TXBaseTilesList BaseTiles;
  TXAngleTilesList AngleTiles;
};

class TXHeightZoneTilesList : public TXGlobalList<TXHeightZoneItem> {};

struct TXRGB
{
  Integer R = 0, G = 0, B = 0;
};

class TXTileMapScheme
{
public:
  TXRGB RGBStart{0, 0, 0};
  TXRGB RGBEnd{255, 255, 255};
  TXHeightZoneTilesList HeightTileZones;
};

class TXTileMapSchemesList : public TXGlobalList<TXTileMapScheme>
{
public:
  // A missing file changes nothing. An existing one is read as one scheme per section; raises
  // EConvertError ("<file> line N: ...") for a colour that is missing or not three integers joined
  // by ".", and Exception for a file that is not a property-tree document. The schemes read before
  // the error stay.
  void LoadFromFile(const String& AFileName);
  // The first scheme whose colour range holds (AR, AG, AB), bounds included; -1 when none.
  Integer FindByColor(Single AR, Single AG, Single AB) const;
  // Every base and slope tile name to its index in ASet (exact names; -1 without a set).
  void ResolveNames(const TXTerrainSet* ASet);
};

// Splits "R.G.B" on "." into three integers; raises EConvertError naming AWhere otherwise.
TXRGB GlobalTextToRGB(const String& AText, const String& AWhere);

// ---- river colour classes

class TXRiverColor
{
public:
  Integer MinWidth = -1, MaxWidth = -1;   // pixels, both bounds inclusive
  Integer Color = 0;
};

class TXRiverColorList : public TXGlobalList<TXRiverColor>
{
public:
  TXRiverColor* FindByWidth(Integer AWidth) const;   // nullptr when no class holds the width
};

// ---- forest colour patterns

// One layer of forest patterns.
class TXPatternLayer
{
public:
  TXPatternFreqs Patterns;
  // The pattern list's own weighted pick, from the process-wide generator.
  TXPatternFreq* PickPattern() const { return Patterns.PickRandom(); }
};

class TXPatternLayersList : public TXGlobalList<TXPatternLayer> {};

class TXColorPatternsItem
{
public:
  Integer Green = 0;   // the green component of the forest pixels this item covers
  TXPatternLayersList PatternLayers;
  TXPatternFreqs BorderPatterns;
};

class TXColorPatternsList : public TXGlobalList<TXColorPatternsItem>
{
public:
  // A missing file changes nothing; raises Exception naming the file when it is not a property-tree
  // document. Otherwise the children of "ForestPatterns" of the first section replace the items.
  void LoadFromFile(const String& AFileName);
  TXColorPatternsItem* FindByGreen(Integer AGreen) const;
  // Every layer's and border list's pattern by name (nullptr when none).
  void ResolveNames(TXGlobalMapLibraries* ALibraries);
};

// ---- tile challenges

class TXTileChallenge
{
public:
  String OldTile, NewTile;
  Integer OldTileIndex = -1, NewTileIndex = -1;
};

class TXTileChallengeList : public TXGlobalList<TXTileChallenge>
{
public:
  TXGlobalMapLibraries* Libraries() const { return FLibraries; }
  void SetLibraries(TXGlobalMapLibraries* AValue) { FLibraries = AValue; }
  // A missing file changes nothing and resolves nothing; raises Exception naming the file when it is
  // not a property-tree document. Otherwise "TileChallengeList", when present, replaces the rules,
  // and every rule's names resolve.
  void LoadFromFile(const String& AFileName);
  void ResolveNames();
  // NewTileIndex of the first rule whose OldTileIndex is ATile; -1 when none.
  Integer FindNewTile(Integer ATile) const;

private:
  TXGlobalMapLibraries* FLibraries = nullptr;   // not owned
};

// ---- bridges

class TXBridgeInfo
{
public:
  TVector3f Position{0, 0, 0};   // Y holds the river colour key of the road layer
  TVector3f Direction{1, 0, 0};
  TXDecal* RiverDecal = nullptr; // not owned
  bool EndDecals = false;
  Integer SubsetIndex = -1;
  Integer BridgeIndex = -1;
};

class TXBridgeInfoList : public TXGlobalList<TXBridgeInfo>
{
public:
  bool ContainsDecal(const TXDecal* ADecal) const;
};

// ---- the generator's settings

// Every setting of the generator under the name of its file key, with the constructor's defaults.
struct TXGlobalMapSettings
{
  String TileCoverFileName, HeightDataFileName, SurfaceFileName, DepthDataFileName, TileSmoothListFileName;
  String TownTypesFileName, FractionsFileName, GlobalCoverFileName, DecalPositionsFileName;
  String UnpreparedRiversFileName, RiverMapFileName, ForestPatternsFileName, ForestMapFileName;
  String TileChallengeFileName, ForestTileChallengeFileName, RiverKeyPointsFileName, OutputDataFileName;
  Single MinHeight = 0, MaxHeight = 0, MaxDepth = 0;
  Integer MapWidth = 512, MapHeight = 512;
  Single SharpFactor = 0;
  Integer SmoothPasses = 0, TileSmoothPasses = 0, TownFailCount = 0;
  String TownPlayerName, TownPlayerRace, ForestPlayerName, ForestPlayerRace, BridgePlayerName, BridgePlayerRace;
  String TownRoadName, VillageRoadName;
  bool IsAddWater = false, IsGenerateTerrain = true, IsAddPatterns = true, IsAddTowns = true, IsAddRoads = true;
  bool IsAddRivers = true, IsResetHeightField = true, IsAddForest = true, NoIntersect = false;
  bool UpdateTerrain = true, LoadRivers = false, GetRiverPoints = false;
  Single RoadFactor = cGlobalNoLimit;
  Integer WaterBlocks = 1;
  Single WaterOffset = 0;
  Integer WaterSmoothPasses = 0;
  Single WaterSmoothFactor = 0, WaterSmoothRadius = 0;
  Single RiverPointsDistance = cGlobalNoLimit;
  Integer WaterCollisionTag = 0;
  Single RiverMinPlateauRadius = 0, RiverPlateauFactor = 0, RiverDepthFactor = 0, RiverSmRadiusFactor = 0;
  Single RiverSmPassesFactor = 0, TileChallengeFactor = 0;
  Integer FieldsRedColor = 0;
  Single TownSmoothRadiusFactor = 0, TownSmoothFactor = 0;
  Integer TownSmoothPasses = 0;
  Single StraightRoadDistance = 0, MinBridgeDistance = cGlobalNoLimit;
  Integer RoadFailCount = 0;
  Single BridgeCollapseDist = 0, MinBridgeAngle = 0, RiverDecalCurve = cGlobalNoLimit, RoadWaterFactor = 0;
  Single RoadTerrainMaxAngle = 90;
  Integer RiverColor = 0, EndRiverColor = 0, BgColor = 0, UnrecognizedColor = 0;
  TXRiverColorList RiverColors;

  // A missing file or a document without a section changes nothing (false; a file that does not
  // parse is logged). Otherwise the first section's keys are read in table order: a missing file
  // name empties it, a missing MinHeight, MaxHeight, MaxDepth, MapWidth or MapHeight reads 0, every
  // other missing key keeps its value, a missing colour component reads 0; RiverColors is refilled.
  bool LoadFromFile(const String& AFileName);
  void ReadSection(const TQVRParserStruct* ASection);
  // One unnamed section of every key in table order, then "RiverColors"; false when the file
  // cannot be written.
  bool SaveToFile(const String& AFileName) const;
  void WriteSection(TQVRParserStruct* ASection) const;
};

// "key = value" lines of every setting in table order (colours as their three keys), then the
// river colour classes: what the tool prints.
std::vector<String> GlobalSettingsListing(const TXGlobalMapSettings& ASettings);

// pattern.h - patterns: pieces of landscape cut from a map and kept for re-use, each a grid of cell
// mask, heights, tiles, world collision tags and cell info in a grid file, with its game objects and
// decals in the library file; capturing a rectangle of the map into a pattern, and stamping a pattern,
// turned, into the map, its border regions, the world grid and the pattern mask. The library owns its
// patterns; each pattern owns its grids, objects and decals. The library does not own what it is
// given. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/terrain/pattern_mask.h"
#include "game/terrain/pattern_services.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/tree_file.h"
#include "rtl/destroy_hooks.h"

class TQVRParserEx;
class TQVRParserStruct;
class TStream;
class TXDecalManager;
class TXMap;
class TXPatternCollection;
class TXTerrain;
class TXTileSeasonLibrary;

// The largest side of a pattern's vertex grid.
inline constexpr Integer cPatternMaxSide = 4097;

// A game object of a pattern; the position is relative to the pattern's centre.
struct TXPatternObject
{
  String RaceName, BaseName;
  TVector4f Position{0, 0, 0, 0}, Direction{1, 0, 0, 0}, Up{0, 1, 0, 0}, Scaling{1, 1, 1, 1};
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
};

// A decal of a pattern, as the decal's settings; the position is relative to the pattern's centre.
struct TXPatternDecal
{
  Single Width = 0, Height = 0;
  TVector3f Position{0, 0, 0}, TexOffset{0, 0, 0}, ScaleFactor{0, 0, 0}, TexScale{0, 0, 0};
  Single TexRollAngle = 0, Epsilon = 0;
  bool TexRotateEnable = false, TexScaleEnable = false, TexOffsetEnable = false, TexOffsetByRotate = false;
  String LibMaterialName, Name, SeasonLibMaterialNames[4];
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
};

// The four world collision tags of a cell: world cells (2a, 2b), (2a, 2b + 1), (2a + 1, 2b), (2a + 1, 2b + 1).
using TXWorldTags = std::array<Integer, 4>;

// The quarter turns of a stamp: one turn per 90 degrees of ARadians, rounded (halves to even).
Integer PatternQuarterTurns(Single ARadians);
TXTileRecord RotateCellTiles(const TXTileRecord& ARecord, Single ARadians);
TXCellInfo RotateCellInfo(const TXCellInfo& AInfo, Single ARadians);
TXWorldTags RotateWorldTags(const TXWorldTags& ATags, Single ARadians);

class TXPattern
{
public:
  explicit TXPattern(TXPatternCollection* ACollection);
  ~TXPattern();
  TXPattern(const TXPattern&) = delete;
  TXPattern& operator=(const TXPattern&) = delete;

  TXPatternCollection* Collection() const { return FCollection; }
  // Run first in the destructor: windows that edit the pattern let go of it.
  TDestroyHooks OnDestroy;

  TXPatternObject* AddObject();
  TXPatternDecal* AddDecal();
  TXPatternObject* GetObject(Integer AIndex) const;   // nullptr outside
  TXPatternDecal* GetDecal(Integer AIndex) const;     // nullptr outside
  void DeleteObject(Integer AIndex);                  // nothing outside
  void DeleteDecal(Integer AIndex);
  Integer GetObjectCount() const { return Integer(FObjects.size()); }
  Integer GetDecalCount() const { return Integer(FDecals.size()); }
  // The grids, objects and decals, and their loaded flags.
  void Clear();

  // The grid file RootDir + Name + RootExt, once. A missing or refused file (logged) leaves the grids
  // empty; the grid counts as loaded either way.
  void LoadGrid();
  void UnloadGrid();
  // The pattern's "Objects" and "Decals" from the library file, once (loaded even when missing).
  void LoadObjects();
  void UnloadObjects();
  void LoadDecals();
  void UnloadDecals();
  // Reads a grid file's bytes; raises ETerrainData "Pattern grid: ..." for a malformed one, changing
  // nothing.
  void ReadGridFromStream(TStream* AStream);
  void WriteGridToStream(TStream* AStream) const;
  // Grids of Width x Height vertices that a stamp may read.
  bool HasUsableGrid() const;

  // The cell mask byte; 1 outside the grid.
  Byte GetMaskByte(Integer ARow, Integer AColumn) const;
  // Cuts the rectangle between the corners (stored as the pattern mask stores them: x, y, -z) out of
  // the map into the grid file and the objects and decals. False (logged, nothing changed) for a name
  // that is not one plain file name, without a terrain, or when the file cannot be written.
  bool Capture(const TVector3f& ACorner1, const TVector3f& ACorner2);
  // Deletes the grid file; false (logged) for a name that is not one plain file name.
  bool DeleteGridFile();
  // The grid file's engine name; empty for a name that is not one plain file name.
  String GridFileName() const;

  // The section of the library file, without "Objects" and "Decals" (read only by their loaders).
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

  // Pattern space: (a, b), a along world z, b along world x, (0, 0) at the map centre. Heights and
  // tiles reach the eight border regions; reads outside give the defaults, writes outside do nothing.
  Single ReadHeight(Integer A, Integer B) const;
  void WriteHeight(Integer A, Integer B, Single AHeight);
  TXTileRecord ReadCellTiles(Integer A, Integer B) const;
  // AConvert: each quarter passes through ConvertTileToSeason.
  void WriteCellTiles(Integer A, Integer B, const TXTileRecord& ARecord, bool AConvert);
  TXCellInfo ReadCellInfo(Integer A, Integer B) const;
  void WriteCellInfo(Integer A, Integer B, const TXCellInfo& AInfo);
  // World cell (r + R div 2, c + C div 2) for -(R div 2) < r < R div 2 and likewise c; 0 and no
  // write beyond, so the world grid's lowest row and column stay untouched.
  Integer ReadWorldTag(Integer AR, Integer AC) const;
  void WriteWorldTag(Integer AR, Integer AC, Integer ATag);
  Byte ReadMask(Integer A, Integer B) const;
  void WriteMask(Integer A, Integer B, Byte AValue);
  // The tile index of the native season as the map's current season shows it.
  Integer ConvertTileToSeason(Integer ATile) const;

  // Stamps the pattern at (AStandX, AStandZ) turned by ARotAngle radians; objects only for a player
  // and only where the ground's slope lies strictly between the angles (degrees) unless they are
  // 0 and 90. A pattern without a usable grid places only its objects and decals.
  void StandWithAngle(TXPatternPlayer* APlayer, bool ARefreshTerrain, Single AStandX, Single AStandZ, Single ARotAngle,
                      Single AMinAngle, Single AMaxAngle);
  void Stand(TXPatternPlayer* APlayer, bool ARefreshTerrain, Single AStandX, Single AStandZ, Single ARotAngle)
  {
    StandWithAngle(APlayer, ARefreshTerrain, AStandX, AStandZ, ARotAngle, 0, 90);
  }

  String Name;
  bool TilesStand = true, GameObjectsStand = true, DecalsStand = true;
  Integer Width = 0, Height = 0;
  std::vector<Byte> CellMask;           // (Height - 1) x (Width - 1), row-major
  std::vector<Single> Heights;          // Height x Width
  std::vector<TXTileRecord> CellTiles;  // per cell
  std::vector<TXWorldTags> WorldTags;   // per cell
  std::vector<TXCellInfo> CellInfos;    // per cell, when HasCellInfo
  bool HasCellInfo = false;
  bool HeightFieldStand = true;
  bool HeightFieldReplace = false, HeightFieldReplaceForWater = false, HeightFieldUseRndScale = false;
  Single HeightFieldMinScale = 1, HeightFieldMaxScale = 1, HeightFieldScale = 1;
  bool HeightFieldSmooth = true;
  Integer HeightFieldSmoothRadius = 3, HeightFieldSmoothFactor = 4, HeightFieldSmoothOffset = 2;
  Single HeightFieldMin = 0, HeightFieldMax = 0, HeightFieldOffset = 0;
  Single TerrainScale = 1, ObjectsScale = 1;
  Single RotationAngle = 0;             // degrees
  Single OffsetX = 0, OffsetZ = 0;
  bool ObjectsOffset = false, ObjectsHeightOffset = false, IgnoreMatrix = false, ObjAutoOffset = false;
  bool PatternMaskStand = false, PatternMaskReverceStand = false;
  bool CollisionStand = true;
  bool ConvertSeasons = true;
  Byte NativeSeason = 0;
  bool Seasons[4] = {true, true, true, true};   // Summer, Autumn, Winter, Spring
  bool GridLoaded = false, ObjectsLoaded = false, DecalsLoaded = false;

private:
  friend class TXPatternCollection;
  void ReadObjectsFrom(const TQVRParserEx& ADocument, Integer AIndex, bool AObjects, bool ADecals);
  Integer CellIndex(Integer ARow, Integer AColumn) const { return ARow * (Width - 1) + AColumn; }

  TXPatternCollection* FCollection;   // not owned
  std::vector<std::unique_ptr<TXPatternObject>> FObjects;
  std::vector<std::unique_ptr<TXPatternDecal>> FDecals;
};

class TXPatternCollection : public TQVRTreeFile
{
public:
  inline static const String cDefaultRootDir = ".\\data\\pattern\\";
  inline static const String cDefaultRootExt = ".pattern";

  TXPatternCollection();
  ~TXPatternCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // The patterns as the library file lists them, and the file name; each pattern reads its own file
  // again when it is next needed.
  void Assign(const TPersistent* ASource) override;

  TXPattern* AddPattern();
  TXPattern* GetPattern(Integer AIndex) const;        // nullptr outside
  TXPattern* FindByName(const String& AName) const;   // any case; nullptr when none
  Integer IndexOfName(const String& AName) const;     // -1 when none
  Integer IndexOf(const TXPattern* APattern) const;
  void DeletePattern(Integer AIndex);                 // nothing outside
  Integer GetCount() const { return Integer(FPatterns.size()); }
  void Clear() override;

  // Appends the patterns of the file when it exists, and then keeps its name.
  bool LoadFromFile(const String& AFileName) override;
  // Appends one pattern per section; false when the text does not parse (nothing appended).
  bool LoadFromStream(TStream* AStream) override;
  // Every pattern's objects and decals first; written through a temporary file renamed over the old.
  bool SaveToFile(const String& AFileName);
  bool SaveToStream(TStream* AStream) const;
  void LoadPatterns(bool ABinLoad, bool AObjLoad);
  void UnloadPatterns(bool ABinUnload, bool AObjUnload);

  const String& RootDir() const { return FRootDir; }
  void SetRootDir(const String& AValue) { FRootDir = AValue; }
  const String& RootExt() const { return FRootExt; }
  void SetRootExt(const String& AValue) { FRootExt = AValue; }

  TXPatternMask* PatternMask() const { return FPatternMask; }
  void SetPatternMask(TXPatternMask* AValue) { FPatternMask = AValue; }
  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* AValue) { FTerrain = AValue; }
  TXMap* Map() const { return FMap; }
  void SetMap(TXMap* AValue) { FMap = AValue; }
  TXTileSeasonLibrary* TileSeasonLibrary() const { return FTileSeasons; }
  void SetTileSeasonLibrary(TXTileSeasonLibrary* AValue) { FTileSeasons = AValue; }
  // The world grid stamps write their tags into and captures read them from; nullptr: none, and
  // the tags are left out.
  TXPatternWorld* World() const { return FWorld; }
  void SetWorld(TXPatternWorld* AValue) { FWorld = AValue; }
  TXPatternSpace* SpacePartition() const { return FSpace; }
  void SetSpacePartition(TXPatternSpace* AValue) { FSpace = AValue; }
  TXDecalManager* DecalManager() const { return FDecalManager; }
  void SetDecalManager(TXDecalManager* AValue) { FDecalManager = AValue; }
  TXSeasonSet* SeasonSet() const { return FSeasonSet ? FSeasonSet() : nullptr; }
  void SetSeasonSetQuery(TXSeasonSetQuery AQuery) { FSeasonSet = std::move(AQuery); }

private:
  friend class TXPattern;
  // The library file parsed, nullptr when missing or broken.
  std::unique_ptr<TQVRParserEx> OpenLibrary() const;

  std::vector<std::unique_ptr<TXPattern>> FPatterns;
  String FRootDir = cDefaultRootDir;
  String FRootExt = cDefaultRootExt;
  TXPatternMask* FPatternMask = nullptr;       // not owned
  TXTerrain* FTerrain = nullptr;               // not owned
  TXMap* FMap = nullptr;                       // not owned
  TXTileSeasonLibrary* FTileSeasons = nullptr; // not owned
  TXPatternWorld* FWorld = nullptr;            // not owned
  TXPatternSpace* FSpace = nullptr;            // not owned
  TXDecalManager* FDecalManager = nullptr;     // not owned
  TXSeasonSetQuery FSeasonSet;
};

// True for one plain file name: no folder separator, no "..", no drive, not empty.
bool IsPlainPatternName(const String& AName);

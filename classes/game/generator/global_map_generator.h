// global_map_generator.h - the global (campaign) map generator: from its settings, images and content
// files it sizes the map, derives heights and tiles from the images, smooths them, applies tile
// challenges and writes everything into the terrain, in a fixed order of stages that the water,
// river, town, road and forest stages join. Every draw comes from its own random state in a fixed
// order, so the same key, settings and files give the same map. It owns its settings, lists, grids
// and working bitmap, and the site through which it reaches the project's parts. Main thread only,
// between frames; not re-entrant.
#pragma once

#include <memory>
#include <vector>

#include "game/generator/global_cover.h"
#include "game/generator/global_map_config.h"
#include "game/generator/tile_smooth.h"
#include "game/generator/towns.h"
#include "qvrbase/scene/graphics.h"

class TXDecal;
class TXDecalManager;
class TXDecalSetManager;
class TXPattern;
class TXPlayer;
class TXPlayers;
class TXRiverDecalSet;
class TXRiverKeyPointsList;
class TXProject;
class TXSeasonSet;
class TXTerrain;
class TXTrackNode;
class TXTrackNodeList;

// The largest map side the generator makes, and the largest image side it reads.
inline constexpr Integer cGlobalMapMaxSide = 2048;
inline constexpr Integer cGlobalImageMaxSide = 8192;

// What the generator works on, lent by its owner (the project; a tool or test lends a bare terrain).
// Pointers live no longer than the call that fetched them.
class TXGlobalMapSite : public TXGlobalMapLibraries
{
public:
  virtual TXTerrain* Terrain() = 0;
  virtual TXSeasonSet* SeasonSet() = 0;                        // nullptr: none
  TXTerrainSet* CurrentTerrainSet() override;                  // the season set's current one
  // The largest side the terrain holds.
  virtual Integer MaxMapSide();
  virtual TXPlayers* Players() { return nullptr; }
  // The resource's patterns load their grids and objects.
  virtual void LoadPatterns() {}
  // The start of a generation: picked objects cleared, terrain borders disabled, every decal freed
  // (when AClearDecals), the pattern mask and every world cell tag cleared.
  virtual void PrepareMap(bool AClearDecals) { (void)AClearDecals; }
  // A new empty map of AWidth x AHeight cells.
  virtual void NewMap(Integer AWidth, Integer AHeight) = 0;
  virtual void FreeWaterFields() {}
  // The road and river decal sets again from the resource's file names.
  virtual void ReloadDecalSets() {}
  // The active list of the world's track-node set; nullptr: none.
  virtual TXTrackNodeList* TownTrackNodes() { return nullptr; }
  // The horizon texture is rendered again when the horizon pass is enabled.
  virtual void UpdateHorizon() {}
  // The project's road and river recipes and the map's decals; nullptr: none.
  virtual TXDecalSetManager* DecalSetManager() { return nullptr; }
  virtual TXDecalManager* DecalManager() { return nullptr; }
  // A water field over the world rectangle raised by AOffset: false when the map takes none; else
  // its surface level (water offset + position Y + AOffset) and its waves' amplitude.
  virtual bool AddWaterField(Single AX1, Single AZ1, Single AX2, Single AZ2, Single AOffset, Single& ALevel, Single& AAmplitude)
  {
    (void)AX1, (void)AZ1, (void)AX2, (void)AZ2, (void)AOffset, (void)ALevel, (void)AAmplitude;
    return false;
  }
  // The first water field's surface level; false when the map has none.
  virtual bool FirstWaterLevel(Single& ALevel) { (void)ALevel; return false; }
  // The world grid's collision tag (two cells per map cell each way); nothing outside.
  virtual void SetWorldCellTag(Integer ARow, Integer AColumn, Integer ATag) { (void)ARow, (void)AColumn, (void)ATag; }
};

// A grid indexed [i][j], i along the map's width: Data[i * H + j].
template <class T> struct TXGlobalGrid
{
  Integer W = 0, H = 0;
  std::vector<T> Data;
  void Allocate(Integer AW, Integer AH, T AValue)
  {
    W = AW;
    H = AH;
    Data.assign(size_t(AW) * size_t(AH), AValue);
  }
  void Fill(T AValue) { std::fill(Data.begin(), Data.end(), AValue); }
  T& operator()(Integer AI, Integer AJ) { return Data[size_t(AI) * size_t(H) + size_t(AJ)]; }
  const T& operator()(Integer AI, Integer AJ) const { return Data[size_t(AI) * size_t(H) + size_t(AJ)]; }
};

struct TXSurfaceColor
{
  Single R = 0, G = 0, B = 0;
};

using TXTileMap = TXGlobalGrid<Byte>;
using TXGlobalMask = TXGlobalGrid<Byte>;   // 1: set

class TXGlobalMapGenerator : public TXGlobalMapSettings
{
public:
  // The settings' defaults, the grids at 512 x 512 cells, RandKey from the process-wide generator.
  TXGlobalMapGenerator();
  ~TXGlobalMapGenerator();
  TXGlobalMapGenerator(const TXGlobalMapGenerator&) = delete;
  TXGlobalMapGenerator& operator=(const TXGlobalMapGenerator&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXGlobalMapSite* Site() const { return FSite.get(); }
  // Also binds the lists that resolve names to the site.
  void SetSite(std::unique_ptr<TXGlobalMapSite> AValue);
  TXTerrain* Terrain() const;                  // the site's; nullptr without one

  // ---- random numbers
  // The state, which the decal chains share while the generator is bound: drawn below 2147483647
  // at construction, never stored, advanced by every draw and not reset between runs.
  Int64 RandKey = 0;
  // RandKey := (64525 RandKey + 1013904223) mod 2^32; RandKey / 2^32 rounded to a single (0..1).
  Single RandomFloat();
  Integer RandomInt(Integer AN);               // Trunc(RandomFloat * AN)

  // ---- lists
  TXTileMapSchemesList TileMapSchemes;
  TXTileSmoothList TileSmoothList;
  TXTownTypeCollection TownTypes;
  TXFractionList Fractions;
  TXGlobalTileList GlobalCover;
  TXColorPatternsList ForestPatterns;
  TXTileChallengeList TileChallengeList, ForestTileChallengeList;
  TXBridgeInfoList BridgeInfoList;
  TXTownList AllTowns{false};
  TXTownList MadeTowns;                        // owns the villages and castles the run made
  TXTrackNodeList* TownTrackNodes = nullptr;   // not owned; the site's
  std::unique_ptr<TXRiverKeyPointsList> RiverKeyPoints;   // the rivers' courses, in world coordinates
  TXPlayer* ForestPlayer = nullptr;            // not owned
  TXPlayer* BridgePlayer = nullptr;            // not owned
  Integer RiverDecalFirstInd = -1, RiverDecalLastInd = -1;
  Integer LastBridgeIndex = -1, LastDecalIndex = -1;     // where the current road attempt began
  Integer RoadDecalLastInd = -1;                         // the last decal of the roads
  Single WaterMinY = 0, WaterMaxY = 0;                   // of the last water field added

  // ---- grids
  TXGlobalGrid<Single> Heights, AngleMap, HeightDelta;   // (MapWidth + 1) x (MapHeight + 1)
  TXTileMap TileMap;                                     // (MapWidth + 1) x (MapHeight + 1)
  TXGlobalMask DepthMask;                                // (MapWidth + 1) x (MapHeight + 1)
  TXGlobalGrid<TXSurfaceColor> SurfaceColors;            // MapWidth x MapHeight
  TXGlobalMask ForestMask, OccupiedMask, ForestBorderMask;
  TXGlobalGrid<Integer> RiverMap;
  TBitmap BitMap;                                        // the working bitmap images load into

  // ---- the whole run and its steps
  // Refuses (Exception, nothing changed) a MapWidth or MapHeight below 1 or above the largest side
  // the generator or the site's terrain holds; then the stages in their order. An error of a file
  // reader (a damaged content file or image, named in the message) leaves the run where it stood.
  void Generate();
  void Initialize();
  // The grids for MapWidth x MapHeight; a grid of that size already keeps its values.
  void SizeGrids();
  void LoadData();
  void ResolveNames();
  void PreparePlayers();
  // Empties BitMap; false when the file is missing, else loads it as a bitmap for a name ending in
  // exactly ".bmp", as a JPEG otherwise. Raises Exception "<file>: ..." for a picture that does not
  // decode or is larger than 8192 a side.
  bool LoadImage(const String& AFileName);
  // The same for a picture that is always a bitmap (the forest and river images).
  bool LoadBitmapFile(const String& AFileName);
  void LoadHeightData();
  void LoadSurface();
  void SmoothHeights();
  void ComputeAngles();
  void AssignBaseTiles(TXTileMap& ATileMap, Integer ABlockSize);
  void AssignAngleTiles();
  void SmoothTiles();
  void ChallengeTiles();
  void ReadTilesFromTerrain();
  void WriteTilesToTerrain();
  void ResetHeightField();
  void ApplyHeightDelta();
  void ApplyHeights();
  void LiftTownTrackNodes();
  void UpdateTerrainAndHorizon();
  // Raises Exception naming the file when it cannot be written.
  void SaveAngleMap(const String& AFileName);

  // ---- water and rivers (global_water_rivers.cpp)
  void LoadDepthData();
  void AddWater();
  void WaterSmooth();
  void UpdateDepthMask();
  void TagWaterCells();
  // Refuses (Exception) settings whose river colour classes leave width 1 uncovered or reuse the
  // river, background or unrecognised colour. False when UnpreparedRiversFileName does not exist;
  // raises Exception naming the file for an image that does not load or cannot be written.
  bool PrepareRivers();
  // The prepared river image in BitMap traced into RiverKeyPoints (in world coordinates).
  void BuildRiverKeyPoints();
  void AddRivers();
  // A marker object for every river key point: a "pine.trunk" of race "forest" for the forest
  // player (the one of ForestPlayerName, its objects kept, or a new one), scaled by 0.3; the count
  // made.
  Integer TipRiverKeyPoints();
  // River map tests on BitMap.
  bool IsRiverPixel(Integer AX, Integer AY) const;
  Integer CountRiverNeighbours(Integer AX, Integer AY) const;
  bool IsThickRiverPixel(Integer AX, Integer AY) const;
  bool IsStraightRiverPixel(Integer AX, Integer AY) const;
  bool IsRiverStart(Integer AX, Integer AY) const;
  bool IsRiverDelta(Integer AX, Integer AY) const;

  // The first river recipe of the site's decal set manager; nullptr: none.
  TXRiverDecalSet* RiverSet() const;
  // The rivers the last run laid: the key points of each walk and the decals laid for it.
  struct TXRiverRecord
  {
    Integer KeyPoints = 0, Decals = 0;
  };
  std::vector<TXRiverRecord> Rivers;
  Integer WaterFieldCount = 0;                 // added by the last run

  // ---- towns, roads and bridges (global_towns_roads.cpp)
  // The most towns a run places (every town, village and castle); past it a message is logged and
  // no more are placed.
  static constexpr Integer cMaxTowns = 1000;
  bool PlaceTown(TXTown* ATown, TXTown* AParent, TXPlayer* APlayer, bool ACheckFit);
  void AddTowns();
  void AddChildTowns();
  void AddRoads();
  void AddTownTrackNodes();
  void ConnectTownNodes();
  bool RoadCrossesWater(Integer A, Integer B) const;
  void GenerateMainRoads();
  void GenerateAdditionalRoads();
  void OccupyRoadCells();
  void UndoRoadAttempt(Integer AFirstBridge, Integer AFirstDecal);
  // The road attempts between two town nodes (up to RoadFailCount + 1), the two halves beside a
  // bridge an attempt added; true when one passed, its decals and bridge kept.
  bool LayRoad(TXTrackNode* A, TXTrackNode* B);
  void AddVillageRoads();
  void AddBridges();
  void ClearBridgeCollision();
  // Raises Exception before generation for an output name that is not a relative name inside the
  // program folder; an empty name writes nothing.
  void CheckOutputFileName() const;
  void SaveOutputData();
  // The list of towns of the last run into AFileName as named (the caller vouches for it); false when
  // it cannot be written.
  bool WriteTownsFile(const String& AFileName) const;
  // Roads laid by the last run: each route's length (X-Z, between its decals) and its bridges.
  struct TXRoadRecord
  {
    String From, To;
    Single Length = 0;
    Integer Bridges = 0;
  };
  std::vector<TXRoadRecord> Roads;
  Integer VillageRoads = 0, BridgeCount = 0;   // chains laid and bridges stamped by the last run
  std::vector<Integer> ConnectedIndices, UnconnectedIndices;   // of the road tree's growth

  // ---- cover patterns and forest (global_forest.cpp)
  // Cell of a world position: (floor(x) + MapWidth div 2, floor(z) + MapHeight div 2).
  void OccupyPatternCells(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation);
  void SetForestPatternCells(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation);
  bool PatternFits(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation) const;
  // 0 for a footprint with no cell inside the grid.
  Single PatternOverlapPercent(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation) const;
  // ADecalName: the decal definition a map decal is added for; empty: none.
  bool PlacePatternIfFits(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX, Single AZ,
                          Single ARotation);
  bool PlacePatternIfFree(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX, Single AZ,
                          Single ARotation, Single AMaxPercent);
  // Stamps the pattern for the player (none: no objects) and adds the decal at (x, 0, z) rolled by
  // -ARotation in degrees.
  void StampPattern(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX, Single AZ, Single ARotation);
  void AddPatterns();
  void AddForest();
  Integer PatternCount = 0, ForestCount = 0;   // stamps of the last run's two stages

  // RandomInt(AN) kept below AN (0 for AN below 1): the picks of list entries.
  Integer RandomIndex(Integer AN);
  // The map decal count; 0 without a decal manager.
  Integer DecalCount() const;

  // ---- accessors of the river and road chains and of scripts
  Integer GetRiverValue(Integer AI, Integer AJ) const;   // -1 outside 0..W-1 x 0..H-1
  void SetRiverValue(Integer AI, Integer AJ, Integer AValue);
  Single GetHeight(Integer AI, Integer AJ) const;        // 0 outside 0..W x 0..H
  bool IsDepthCell(Integer AI, Integer AJ) const;        // True outside
  Single GetCellAngle(Integer AI, Integer AJ) const;     // 0 outside
  void SmoothDeltaAt(Integer AI, Integer AJ, Integer ARadius);

private:
  bool LoadPicture(const String& AFileName, bool AIsBitmap);
  TXPlayer* SetupPlayer(const String& AName, const String& ARace);
  // The grey level of cell (AI, AJ) of BitMap: the mean over its pixel block, or the bilinear value
  // of the block's corners when the block holds no pixel.
  Single CellGrey(Integer AI, Integer AJ) const;
  // Raises Exception for river colour classes that leave width 1 uncovered or reuse the river,
  // background or unrecognised colour.
  void CheckRiverClasses() const;
  void LayRivers(TXDecalSetManager& ASets, TXRiverDecalSet& ASet);
  // Whether AllTowns is full (logged once per run).
  bool TownsFull();
  // A town the run makes, of AType, with AParent as its parent and AParent's root as its root.
  TXTown* MakeTown(TXTownType* AType, TXTown* AParent);

  // Whether every pixel of the cell's block is other than black (an empty block: true).
  bool CellAllNonBlack(Integer AI, Integer AJ) const;
  // Whether some pixel of the cell's block has the red component ARed.
  bool CellHasRed(Integer AI, Integer AJ, Integer ARed) const;
public:
  // The pixels of the cell's block inside BitMap: AVisit(colour) in row order until it answers false.
  template <class F> void ForCellPixels(Integer AI, Integer AJ, F AVisit) const
  {
    Integer X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
    CellPixelRange(AI, AJ, X0, X1, Y0, Y1);
    for (Integer PY = Y0; PY <= Y1; ++PY)
      for (Integer PX = X0; PX <= X1; ++PX)
        if (!AVisit(Integer(BitMap.GetPixel(PX, PY))))
          return;
  }
  void CellPixelRange(Integer AI, Integer AJ, Integer& AX0, Integer& AX1, Integer& AY0, Integer& AY1) const;

private:

  TXProject* FProject = nullptr;               // not owned
  std::unique_ptr<TXGlobalMapSite> FSite;
  bool FTownLimitLogged = false;
  // Each cell's pixel columns and rows of BitMap, for the image and map sizes it was made for.
  struct TXCellSpans
  {
    Integer PixelW = -1, PixelH = -1, CellsW = -1, CellsH = -1;
    std::vector<std::pair<Integer, Integer>> X, Y;
  };
  mutable TXCellSpans FCellSpans;
};

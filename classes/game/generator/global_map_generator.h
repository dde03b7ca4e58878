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

class TXPlayer;
class TXPlayers;
class TXProject;
class TXSeasonSet;
class TXTerrain;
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
  TXTrackNodeList* TownTrackNodes = nullptr;   // not owned; the site's
  TXPlayer* ForestPlayer = nullptr;            // not owned
  TXPlayer* BridgePlayer = nullptr;            // not owned
  Integer RiverDecalFirstInd = -1, RiverDecalLastInd = -1;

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

  // The stages of water, rivers, towns, roads, patterns and forest: nothing until they are built.
  void AddWater() {}
  void WaterSmooth() {}
  void UpdateDepthMask() {}
  void LoadDepthData() {}
  void AddRivers() {}
  void AddTowns() {}
  void AddRoads() {}
  void AddChildTowns() {}
  void AddVillageRoads() {}
  void AddPatterns() {}
  void AddBridges() {}
  void AddForest() {}
  void TagWaterCells() {}
  void ClearBridgeCollision() {}
  void SaveOutputData() {}
  // The settings flags whose stages do nothing yet.
  static std::vector<const char*> UnbuiltStageFlags();

  // ---- accessors of the river and road chains and of scripts
  Integer GetRiverValue(Integer AI, Integer AJ) const;   // -1 outside 0..W-1 x 0..H-1
  void SetRiverValue(Integer AI, Integer AJ, Integer AValue);
  Single GetHeight(Integer AI, Integer AJ) const;        // 0 outside 0..W x 0..H
  bool IsDepthCell(Integer AI, Integer AJ) const;        // True outside
  Single GetCellAngle(Integer AI, Integer AJ) const;     // 0 outside
  void SmoothDeltaAt(Integer AI, Integer AJ, Integer ARadius);

private:
  void SizeGrids();
  bool LoadPicture(const String& AFileName, bool AIsBitmap);
  TXPlayer* SetupPlayer(const String& AName, const String& ARace);
  // The grey level of cell (AI, AJ) of BitMap: the mean over its pixel block, or the bilinear value
  // of the block's corners when the block holds no pixel.
  Single CellGrey(Integer AI, Integer AJ) const;
  // Whether some pixel of the cell's block has the red component ARed.
  bool CellHasRed(Integer AI, Integer AJ, Integer ARed) const;

  TXProject* FProject = nullptr;               // not owned
  std::unique_ptr<TXGlobalMapSite> FSite;
};

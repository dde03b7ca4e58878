// map_generator.h - the random map generator: from its parameters, a zone, a preset and a seed it
// writes relief, tiles by height and slope and smoothed tile seams into an empty terrain and its
// borders. Every draw comes from its own random state in a fixed order, so the same seed, parameters
// and content give the same map. It owns its parameters, its grids and the site through which it
// reaches the terrain and the world's other parts. Main thread only, between frames; not re-entrant.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/generator/generator_params.h"
#include "game/generator/tile_smooth.h"
#include "qvrbase/core/vector_types.h"

class TXCastleGenerator;
class TXDecalManager;
class TXDecalSetManager;
class TXLightPatterns;
class TXPatternCover;
class TXPatternCollection;
class TXPlayer;
class TXPlayers;
class TXProject;
class TXSeasonSet;
class TXTerrain;
class TXWallConstructor;

// What the generator works on, lent by its owner (the project; a tool or test lends a bare terrain).
// Pointers live no longer than the call that fetched them.
class TXMapGeneratorSite
{
public:
  virtual ~TXMapGeneratorSite() = default;
  virtual TXTerrain* Terrain() = 0;
  virtual TXSeasonSet* SeasonSet() = 0;                        // nullptr: none
  virtual TXPatternCollection* Patterns() { return nullptr; }
  virtual TXPlayers* Players() { return nullptr; }
  virtual TXLightPatterns* LightPatterns() { return nullptr; }
  virtual TXWallConstructor* WallConstructor() { return nullptr; }
  // The road and river recipes, and the map's decals (castle roads).
  virtual TXDecalSetManager* DecalSetManager() { return nullptr; }
  virtual TXDecalManager* DecalManager() { return nullptr; }
  // The map's decals go (start of a generation).
  virtual void ClearDecals() {}
  // The pattern mask and the world grid's tags are cleared.
  virtual void ClearPatternMaskAndTags() {}
  // The horizon texture is rendered again when the horizon pass is enabled.
  virtual void UpdateHorizon() {}
};

// A square grid indexed [x][y], Side x Side. Free empties it but keeps its storage for the next
// Allocate (a generation after another writes into pages already mapped); Release returns it.
template <class T> struct TXGenGrid
{
  Integer Side = 0;
  std::vector<T> Data;
  void Allocate(Integer ASide, T AValue)
  {
    const size_t Count = size_t(ASide) * size_t(ASide);
    // Why released first: a small map after a big one need not keep the big one's storage.
    if (Data.capacity() / 2 > Count)
      Release();
    Side = ASide;
    Data.assign(Count, AValue);
  }
  void Free()
  {
    Side = 0;
    Data.clear();
  }
  void Release()
  {
    Side = 0;
    std::vector<T>().swap(Data);
  }
  bool Empty() const { return Side == 0; }
  T& operator()(Integer AX, Integer AY) { return Data[size_t(AX) * size_t(Side) + size_t(AY)]; }
  const T& operator()(Integer AX, Integer AY) const { return Data[size_t(AX) * size_t(Side) + size_t(AY)]; }
};

struct TXCellIndex
{
  Integer X = 0, Y = 0;
};

class TXMapGenerator
{
public:
  // The random state from the process-wide generator below 2147483647; the grids sized for the
  // parameters' defaults.
  TXMapGenerator();
  ~TXMapGenerator();
  TXMapGenerator(const TXMapGenerator&) = delete;
  TXMapGenerator& operator=(const TXMapGenerator&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXMapGeneratorSite* Site() const { return FSite.get(); }
  void SetSite(std::unique_ptr<TXMapGeneratorSite> AValue);

  TXGlobalParams* GlobalParams() const { return FParams.get(); }
  TXTerrainLocalParamsCollection* LocalParams() const { return FLocalParams.get(); }
  TXClimaticZonesCollection* ClimaticZones() const { return FClimaticZones.get(); }
  TXClimaticZoneParamsList* ZoneParams() const { return FZoneParams.get(); }
  TXTileSmoothList* TileSmoothList() const { return FTileSmoothList.get(); }
  TXSeasonSet* SeasonSet() const;              // the site's; nullptr without one
  TXPattern* FindPattern(const String& AName) const;
  // The current season of the site's season set (0 without one).
  Integer CurrentSeason() const;

  // ---- random numbers
  Int64 RandomState = 0;
  void SetRandomKey(Integer ALow, Integer AHigh);
  // state := (state * 64525 + 1013904223) mod 2^32 (the product wraps at 64 bits, the remainder keeps
  // the dividend's sign); the state / 2^32 rounded to a single: 1.0 for the 128 highest states.
  Single RandomFloat();
  // Trunc(RandomFloat * AN): 0 .. AN, and AN itself only when RandomFloat gives 1.0. A caller that
  // indexes a list of AN entries takes RandomIndex, which maps AN to AN - 1.
  Integer RandomInt(Integer AN);
  Integer RandomIndex(Integer AN);
  // RandomInt(Round(AAmplitude * 2000)) / 1000 - AAmplitude: -AAmplitude .. AAmplitude in 0.001 steps.
  Single RandomSym(Single AAmplitude);

  // ---- sizes and cells
  Integer GenWidth = 0, GenHeight = 0, Margin = 0;
  bool BordersEnabled = true;
  Single MinHeight = 0;
  Integer Progress = 0;
  std::function<void(TXMapGenerator*)> OnProgress;
  String CastleTypeName;                       // the castle type asked for by the generate request
  // The seconds the last Generate spent in each of its parts, in order.
  struct TStageTime
  {
    const char* Name;
    Double Seconds;
  };
  std::vector<TStageTime> StageTimes;

  // Binds zones to the site, sizes, resolves names, allocates the grids and gives every cell the
  // first local set.
  void Prepare();
  // Reads the borders and sizes of the site's terrain; sets the cell range and Size; allocates.
  // Nothing without a terrain.
  void ComputeSize();
  void AllocateGrids();
  void FillCellParams();
  // Every grid to zero size; their storage stays for the next generation. ReleaseGrids also returns
  // the storage (when no generation follows soon).
  void FreeGrids();
  void ReleaseGrids();
  // Local sets of the cells drawn from the current zone's current preset: 9R^2 draws.
  void GenerateCellsInfo();
  // The stages in their order; the grids are freed at the end.
  void Generate(const String& ALightPatternID, bool AUpdateHorizon);
  TXCellIndex MapToCell(Integer AX, Integer AY) const;
  TXTerrainLocalParamsItem* CellItem(Integer ACX, Integer ACY) const   // nullptr outside the 3R x 3R cells
  {
    if (ACX < 0 || ACY < 0 || ACX >= FCellsSide || ACY >= FCellsSide)
      return nullptr;
    return FCells[size_t(ACX) * size_t(FCellsSide) + size_t(ACY)];
  }
  void SetCellItem(Integer ACX, Integer ACY, TXTerrainLocalParamsItem* AItem);   // ignored outside
  void ResizeItemArrays(Integer ACount);
  // After each section of the global parameters: the tile smooth list from its file.
  void GlobalParamsSectionRead();

  // ---- relief (each on GenWidth x GenHeight; public for tools and benchmarks)
  void BaseReliefStage();
  void HillPointsStage();
  void MergeHillPoints();
  void HillHeightsStage();
  void HillFieldStage();
  // The same field by the plain search over every point (the reference of HillFieldStage).
  void HillFieldBrute();
  void NormalizeBaseRelief();
  void NormalizeHillField();
  void MixStage();
  void CopyReliefToHeights();
  void DisplacementStage();
  void WarpStage();
  void ErosionStage();
  void ComputeMinHeight();
  // The whole relief, steps 8 to 11 of a generation.
  void Relief();

  // ---- tiles
  void SlopesStage();
  void FirstTileLevel();
  void RefineTiles(Integer AParent, Integer ALength);
  void SlopeTiles();
  void TileStages();
  // Heights and corner tiles into the terrain and the eight border pieces.
  void WriteToTerrain();
  void ReadTilesFromTerrain();
  void SmoothTiles();
  // Averages heights within ARadius of terrain-centred cell (AX, AY), APasses times.
  void SmoothTerrain(Integer AX, Integer AY, Integer APasses, Single ARadius);

  // ---- patterns (pattern_placement.cpp)
  // The stamps of the current zone's pattern covers: planned per cover, then placed one by one.
  void PatternStage();
  // Off: Generate skips the pattern stage (tools and benchmarks).
  bool PatternsEnabled = true;
  // Whether a stamp of APattern at grid sample (AX, AY) turned by AAngle leaves the occupancy grids'
  // rule intact, and its recording; a cover without pattern always may stamp.
  bool CanStamp(const TXPattern* APattern, Integer AX, Integer AY, Single AAngle, bool ANoIntersect) const;
  void RecordStamp(const TXPattern* APattern, Integer AX, Integer AY, Single AAngle, bool ANoIntersect);
  // Stamps the pattern at a terrain-centred point for the player (nullptr: no objects).
  void StandPattern(TXPattern* APattern, TXPlayer* APlayer, Single AX, Single AZ, Single AAngle, bool AWithAngle = false,
                    Single AMinAngle = 0, Single AMaxAngle = 90);
  // The draws one cover may take to place one stamp before it is given up.
  static constexpr Integer cPatternDrawLimit = 1000000;

  // ---- the castle (castle_stage.cpp)
  // Towers, walls, plateau, castle patterns and roads from the castle generator's scheme.
  void CastleStage();
  // The ground round walls, towers and gates smoothed (after the pattern stage).
  void CastleTerrainStage();
  TXCastleGenerator* CastleGenerator() const { return FCastleGenerator.get(); }
  // Called after the castle generator recognised the scheme, before anything is built.
  std::function<void(TXCastleGenerator*)> OnCastleRecognized;
  // Called once the pattern stage's turn is over, while the occupancy grids still hold every stamp.
  std::function<void(TXMapGenerator*)> OnPatternsPlaced;
  // The castle generator's scheme image, empty without a scheme; raises EFOpenError when the image
  // cannot be read. An image larger than the scan accepts is dropped with its scheme (logged).
  void LoadSchemeBitmap();

  // ---- grids and state (read by tests and tools)
  std::vector<TVector3f> HillPoints;
  std::vector<TVector3f> CastlePositions;
  TXGenGrid<Single> BaseRelief, HillField;
  TXGenGrid<Single> Heights, OffsetX, OffsetY, Slopes;
  TXGenGrid<Byte> Tiles, PrevTiles, SmoothMask, NoIntersectMap, OccupiedMap;
  std::vector<Single> ItemMin, ItemMax;
  TXPlayer* PatternPlayer = nullptr;           // not owned
  TXPlayer* CastlePlayer = nullptr;            // not owned
  TXPlayer* CastlePatternsPlayer = nullptr;    // not owned
  Single MapAreaScale = 1.0f, BorderAreaScale = 1.0f;
  Integer MapPlacedTotal = 0, BorderPlacedTotal = 0, PlannedTotal = 0;
  Integer BorderWidthCells() const { return FBorderWidth; }

private:
  Integer R() const;                           // CellsResolution within 1 .. cGenMaxCellsResolution
  Integer SetIndex(const TXTerrainLocalParamsItem* AItem) const;
  Integer SetIndexAtSample(Integer AX, Integer AY) const;   // by MapToCell; -1 without a set
  Integer UniformCell(Integer AX, Integer AAxis) const;
  void SetupPlayers();
  TXPlayer* SetupPlayer(const String& AName, const String& ARace);
  void ApplyLightPattern(const String& AID);
  void PlacePatterns(const std::vector<TXPatternCover*>& ACovers);
  bool DrawBlockTile(Integer ABX, Integer ABY, Integer ALength, TXGenGrid<Byte>& ATarget);
  void WriteTilesToTerrain(bool ABorders);

  TXProject* FProject = nullptr;               // not owned
  std::unique_ptr<TXMapGeneratorSite> FSite;
  std::unique_ptr<TXGlobalParams> FParams;
  std::unique_ptr<TXTerrainLocalParamsCollection> FLocalParams;
  std::unique_ptr<TXClimaticZonesCollection> FClimaticZones;
  std::unique_ptr<TXClimaticZoneParamsList> FZoneParams;
  std::unique_ptr<TXTileSmoothList> FTileSmoothList;
  std::unique_ptr<TXCastleGenerator> FCastleGenerator;
  TXGenGrid<Single> FWarpSource;               // WarpStage's copy of the heights
  std::vector<TXTerrainLocalParamsItem*> FCells;   // 3R x 3R, [x * 3R + y]; not owned
  Integer FCellsSide = 0;
  Integer FTerrainW = 0, FTerrainH = 0, FBorderWidth = 0;
};

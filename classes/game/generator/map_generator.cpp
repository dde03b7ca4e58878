// map_generator.cpp - the generator object, its random numbers, sizes, cells and the order of the
// stages; the writing of heights and tiles into the terrain.
#include "game/generator/map_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "game/environment/light_patterns.h"
#include "game/generator/castle_generator.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_data_lite.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/format.h"
#include "rtl/random.h"

namespace {

// Floor(AValue / ADivisor) as a cell index; 0 for a divisor that is not positive (Why: borders on
// with a width of 0 would divide by zero).
Integer MgFloorDiv(Double AValue, Double ADivisor)
{
  // Written as a negated test so that a NaN divisor is caught as well as 0 and negatives.
  if (!(ADivisor > 0))
    return 0;
  // The divisor keeps its fraction, so cells of uneven width work: 100 samples in 3 cells are
  // 33.33 wide, which puts sample 66 in cell 1 and sample 67 in cell 2.
  return Integer(std::floor(AValue / ADivisor));
}

// The piece of the border bands (x band, y band), the map band on both axes excluded.
const TXBorderRegion MgBandPieces[3][3] = {{brLT, brLM, brLB}, {brMT, brLT, brMB}, {brRT, brRM, brRB}};

} // namespace

TXMapGenerator::TXMapGenerator()
  : FParams(std::make_unique<TXGlobalParams>(this)), FLocalParams(std::make_unique<TXTerrainLocalParamsCollection>(this)),
    FClimaticZones(std::make_unique<TXClimaticZonesCollection>(this)),
    FZoneParams(std::make_unique<TXClimaticZoneParamsList>(this)), FTileSmoothList(std::make_unique<TXTileSmoothList>()),
    FCastleGenerator(std::make_unique<TXCastleGenerator>())
{
  FCastleGenerator->Project = this;
  RandomState = RandomInteger(2147483647);
  // Asks through the site on every call, so a site set or replaced after construction is picked up
  // without binding the list again.
  FTileSmoothList->SeasonSet = [this] { return SeasonSet(); };
  CastlePositions.push_back({0, 0, 0});
  AllocateGrids();
}

// Defined here and not in the header, where TXCastleGenerator is only declared: unique_ptr needs
// the complete type to delete it.
TXMapGenerator::~TXMapGenerator() = default;

void TXMapGenerator::SetSite(std::unique_ptr<TXMapGeneratorSite> AValue)
{
  // Destroys the former site. Sizes and grids still describe the old terrain until ComputeSize or
  // Prepare runs.
  FSite = std::move(AValue);
}

TXSeasonSet* TXMapGenerator::SeasonSet() const
{
  return FSite ? FSite->SeasonSet() : nullptr;
}

TXPattern* TXMapGenerator::FindPattern(const String& AName) const
{
  TXPatternCollection* Patterns = FSite ? FSite->Patterns() : nullptr;
  return Patterns ? Patterns->FindByName(AName) : nullptr;
}

Integer TXMapGenerator::CurrentSeason() const
{
  const TXSeasonSet* Set = SeasonSet();
  // Clamped because the result indexes the zone's light pattern lists, one per season.
  return Set ? std::clamp<Integer>(Set->CurrentSeason(), 0, cGenSeasonCount - 1) : 0;
}

// ---- random numbers

void TXMapGenerator::SetRandomKey(Integer ALow, Integer AHigh)
{
  // Both halves pass through uint32_t so that a negative low part is not sign-extended over the
  // high one: (-1, 0) gives 4294967295, not a state with all 64 bits set.
  RandomState = Int64((uint64_t(uint32_t(AHigh)) << 32) | uint64_t(uint32_t(ALow)));
}

Single TXMapGenerator::RandomFloat()
{
  // Why unsigned: the product wraps at 64 bits, which signed arithmetic leaves undefined.
  const Int64 Product = Int64(uint64_t(RandomState) * 64525u + 1013904223u);
  // From a state in 0 .. 2^32 - 1 the product stays below 2^48, so it neither wraps nor turns
  // negative and the state stays in that range. Only a key with a high half can start outside it.
  // State 0 becomes 1013904223, which is returned as about 0.236.
  RandomState = Product % 4294967296LL;
  return Single(Double(RandomState) / 4294967296.0);
}

Integer TXMapGenerator::RandomInt(Integer AN)
{
  return Integer(std::trunc(Single(Double(RandomFloat()) * AN)));
}

Integer TXMapGenerator::RandomIndex(Integer AN)
{
  const Integer I = RandomInt(AN);
  // For AN = 0 the result is 0, not an error, so a caller with an empty list has to test for that
  // itself.
  return I >= AN ? std::max(AN - 1, 0) : I;
}

Single TXMapGenerator::RandomSym(Single AAmplitude)
{
  // Amplitude 0.5 gives 1000 steps; a drawn 250 returns 0.25 - 0.5 = -0.25. An amplitude of 0
  // still takes one draw, so changing it does not shift the numbers of later callers.
  const Integer Steps = Integer(std::nearbyint(Double(AAmplitude) * 2000));
  return Single(Double(RandomInt(Steps)) / 1000 - AAmplitude);
}

// ---- sizes and cells

// Why clamped: a resolution of 0 would divide by zero, and one too large would allocate without end.
Integer TXMapGenerator::R() const
{
  return std::clamp(FParams->CellsResolution, 1, cGenMaxCellsResolution);
}

void TXMapGenerator::Prepare()
{
  ComputeSize();                               // sizes and allocates the grids
  FClimaticZones->ResolveReferences();
  FZoneParams->ResolveTiles();
  // Last, because it fills the cells that ComputeSize allocates. It overwrites the sets drawn by
  // GenerateCellsInfo, so that call belongs after Prepare.
  FillCellParams();
}

void TXMapGenerator::ComputeSize()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Terrain)
    return;
  if (FParams->CellsResolution < 1 || FParams->CellsResolution > cGenMaxCellsResolution)
    DebugLog(Format("Map generator: CellsResolution %d taken as %d", FParams->CellsResolution, R()));
  const Integer Cells = R();
  const TXTerrainBorders* Borders = Terrain->Borders();
  BordersEnabled = Borders && Borders->Enabled();
  FTerrainW = Terrain->Width();
  FTerrainH = Terrain->Height();
  FBorderWidth = BordersEnabled ? std::max(Integer(std::floor(Borders->Width())), 0) : 0;
  if (BordersEnabled) {
    // The map keeps the same cell numbers with and without borders. With R = 4 the map is cells 4
    // .. 7 in both cases; borders add 0 .. 3 before it and 8 .. 11 after it.
    FParams->CellCount = 3 * Cells;
    FParams->FirstCell = 0;
    FParams->LastCell = 3 * Cells - 1;
    GenWidth = FTerrainW + 2 * FBorderWidth;
    GenHeight = FTerrainH + 2 * FBorderWidth;
    // Samples per axis beyond the extent. The three bands hold Bw + 1, W + 1 and Bw + 1 vertices
    // and share none, which makes GenWidth + 3; the map alone needs W + 1, hence 1 below.
    Margin = 3;
  } else {
    FParams->CellCount = Cells;
    FParams->FirstCell = Cells;
    FParams->LastCell = 2 * Cells - 1;
    GenWidth = FTerrainW;
    GenHeight = FTerrainH;
    Margin = 1;
  }
  const Integer Extent = std::max({GenWidth, GenHeight, 1});
  // The next power of two that holds the extent: 300 gives 512, while 256 stays 256. The floor of
  // 1 above keeps the logarithm defined for an empty terrain.
  FParams->Size = Integer(std::nearbyint(std::pow(2.0, std::ceil(std::log2(Double(Extent))))));
  AllocateGrids();
}

void TXMapGenerator::AllocateGrids()
{
  Integer Size = FParams->Size;
  const Integer Extent = std::max(GenWidth, GenHeight);
  // ComputeSize already picks a Size that is large enough; this covers a call made after Size was
  // set in another way.
  if (Size < Extent) {
    DebugLog(Format("Map generator: Size %d taken as %d, the generated extent", Size, Extent));
    Size = Extent;
  }
  Size = std::max(Size, 1);
  // Why Size + 3 a side: no stage reads past GenWidth + Margin (at most Size + 3); 3 Size + 3 takes ~1 GB at 2048.
  const Integer Side = Size + 3;
  BaseRelief.Allocate(Size + 1, 0.0f);
  HillField.Allocate(Size + 1, 0.0f);
  Heights.Allocate(Side, 0.0f);
  OffsetX.Allocate(Side, 0.0f);
  OffsetY.Allocate(Side, 0.0f);
  Slopes.Allocate(Side, 0.0f);
  Tiles.Allocate(Side, 0);
  PrevTiles.Allocate(Side, 0);
  // 1 means free to smooth: SmoothTerrain leaves out the vertices whose mask is 0.
  SmoothMask.Allocate(Side, 1);
  NoIntersectMap.Allocate(Side, 0);
  OccupiedMap.Allocate(Side, 0);
  const Integer CellSide = 3 * R();
  // Sets already given to cells are carried over by cell index, so the ComputeSize inside Generate
  // does not lose what GenerateCellsInfo drew. Going from R = 2 to 3 keeps cells 0 .. 5 of each
  // axis and leaves 6 .. 8 without a set.
  std::vector<TXTerrainLocalParamsItem*> Cells(size_t(CellSide) * size_t(CellSide), nullptr);
  for (Integer X = 0; X < std::min(CellSide, FCellsSide); ++X)
    for (Integer Y = 0; Y < std::min(CellSide, FCellsSide); ++Y)
      Cells[size_t(X) * size_t(CellSide) + size_t(Y)] = FCells[size_t(X) * size_t(FCellsSide) + size_t(Y)];
  FCells.swap(Cells);
  FCellsSide = CellSide;
  // After the swap, because it also checks the sets held in FCells.
  ResizeItemArrays(FLocalParams->Count());
}

void TXMapGenerator::ResizeItemArrays(Integer ACount)
{
  // The minimum starts near the largest single and the maximum near the lowest, so a set that
  // received no value keeps a minimum above its maximum.
  ItemMin.assign(size_t(std::max(ACount, 0)), 3.4e38f);
  ItemMax.assign(size_t(std::max(ACount, 0)), -3.4e38f);
  // Why here: a removed set must not stay behind in a cell.
  for (TXTerrainLocalParamsItem*& Cell : FCells)
    if (Cell && FLocalParams && FLocalParams->IndexOf(Cell) < 0)
      Cell = ACount > 0 ? FLocalParams->GetItem(0) : nullptr;
}

void TXMapGenerator::FillCellParams()
{
  if (FLocalParams->Count() == 0)
    return;
  std::fill(FCells.begin(), FCells.end(), FLocalParams->GetItem(0));
}

void TXMapGenerator::FreeGrids()
{
  FCastleGenerator->Reset();
  // An empty image and not a null pointer, so that code reading its width and height needs no
  // test.
  FCastleGenerator->SchemeBitmap = std::make_unique<TBitmap>();
  // Free sets Side to 0, which is what WriteToTerrain, ReadTilesFromTerrain and SmoothTerrain test
  // through Empty. The cell sets in FCells are left alone and serve the next generation.
  for (auto* G : {&BaseRelief, &HillField, &Heights, &OffsetX, &OffsetY, &Slopes, &FWarpSource})
    G->Free();
  for (auto* G : {&Tiles, &PrevTiles, &SmoothMask, &NoIntersectMap, &OccupiedMap})
    G->Free();
}

void TXMapGenerator::ReleaseGrids()
{
  FreeGrids();
  for (auto* G : {&BaseRelief, &HillField, &Heights, &OffsetX, &OffsetY, &Slopes, &FWarpSource})
    G->Release();
  for (auto* G : {&Tiles, &PrevTiles, &SmoothMask, &NoIntersectMap, &OccupiedMap})
    G->Release();
}

void TXMapGenerator::SetCellItem(Integer ACX, Integer ACY, TXTerrainLocalParamsItem* AItem)
{
  if (ACX >= 0 && ACY >= 0 && ACX < FCellsSide && ACY < FCellsSide)
    FCells[size_t(ACX) * size_t(FCellsSide) + size_t(ACY)] = AItem;
}

Integer TXMapGenerator::SetIndex(const TXTerrainLocalParamsItem* AItem) const
{
  return AItem ? FLocalParams->IndexOf(AItem) : -1;
}

Integer TXMapGenerator::SetIndexAtSample(Integer AX, Integer AY) const
{
  const TXCellIndex C = MapToCell(AX, AY);
  return SetIndex(CellItem(C.X, C.Y));
}

TXCellIndex TXMapGenerator::MapToCell(Integer AX, Integer AY) const
{
  // With R = 2, a border of 20 and a map of 100, border cells are 10 wide and map cells 50. Sample
  // 10 falls in cell 1, sample 21 in cell 2, the first of the map, and sample 121 in cell 4, the
  // first of the far border.
  const Integer Cells = R();
  const Double Bw = FBorderWidth;
  const auto Axis = [&](Integer A, Integer AExtent) {
    if (!BordersEnabled)
      return MgFloorDiv(A, Double(AExtent) / Cells) + Cells;
    if (A <= FBorderWidth)
      return MgFloorDiv(A, Bw / Cells);
    if (A > FBorderWidth + AExtent)
      return MgFloorDiv(A - FBorderWidth - AExtent, Bw / Cells) + 2 * Cells;
    return MgFloorDiv(A - FBorderWidth, Double(AExtent) / Cells) + Cells;
  };
  // The margin samples and the far edge divide to one cell too many: in the same example sample
  // 140 gives 20 / 10 + 4 = 6 and is brought back to 5.
  return {std::clamp(Axis(AX, FTerrainW), FParams->FirstCell, FParams->LastCell),
          std::clamp(Axis(AY, FTerrainH), FParams->FirstCell, FParams->LastCell)};
}

Integer TXMapGenerator::UniformCell(Integer AX, Integer AAxis) const
{
  // Unlike MapToCell, it splits the whole axis evenly and ignores where the borders end: 300
  // samples in 6 cells are 50 each, so sample 125 is in cell 2. Only the upper end is limited, so
  // AX must not be negative.
  const Integer N = std::max(FParams->CellCount, 1);
  return std::min(FParams->FirstCell + MgFloorDiv(AX, Double(AAxis) / N), FParams->LastCell);
}

void TXMapGenerator::GenerateCellsInfo()
{
  const TXClimaticZoneItem* Zone = FClimaticZones->GetCurrent();
  const TXTerrainLocalPreset* Preset = Zone ? Zone->TerrainLocalPresetList.GetCurrent() : nullptr;
  if (!Preset || Preset->Count() == 0)
    return;
  // Map and border cells draw from separate sums, because an entry may be allowed on one and not
  // on the other and has a frequency for each.
  Single MapSum = 0, BorderSum = 0;
  for (const auto& E : *Preset) {
    if (E->OnMap)
      MapSum += E->MapFrequency;
    if (E->OnBorder)
      BorderSum += E->BorderFrequency;
  }
  const Integer Cells = R();
  for (Integer X = 0; X < 3 * Cells; ++X)
    for (Integer Y = 0; Y < 3 * Cells; ++Y) {
      // Drawn before the sum is tested, so a cell that nothing can fill still uses up its number
      // and the draws of the following cells do not move.
      Single Rnd = RandomFloat();
      const bool OnMap = X >= Cells && X < 2 * Cells && Y >= Cells && Y < 2 * Cells;
      const Single Sum = OnMap ? MapSum : BorderSum;
      if (!(Sum > 0))
        continue;
      for (const auto& E : *Preset) {
        if (!(OnMap ? E->OnMap : E->OnBorder))
          continue;
        // Subtracts each share until the draw falls below 0. With frequencies 1 and 3, a draw of
        // 0.3 becomes 0.05 after the first and -0.7 after the second, which is taken. A draw that
        // no entry brings below 0 leaves the cell's set as it was.
        Rnd -= (OnMap ? E->MapFrequency : E->BorderFrequency) / Sum;
        if (Rnd < 0) {
          // An entry whose set did not resolve gives the first set: later stages need one.
          TXTerrainLocalParamsItem* Item = E->LocalItem;
          if (!Item && FLocalParams->Count() > 0)
            Item = FLocalParams->GetItem(0);
          // Written without the range check of SetCellItem, so the cells must have been allocated
          // for the present CellsResolution.
          FCells[size_t(X) * size_t(FCellsSide) + size_t(Y)] = Item;
          break;
        }
      }
    }
}

void TXMapGenerator::GlobalParamsSectionRead()
{
  FTileSmoothList->LoadFromFile(FParams->TileSmoothListFileName);
  FCastleGenerator->LoadFromFile(FParams->CastlesFileName);
}

// ---- the stages in order

TXPlayer* TXMapGenerator::SetupPlayer(const String& AName, const String& ARace)
{
  return XSetupGeneratorPlayer(FSite ? FSite->Players() : nullptr, AName, ARace, cmNone);
}

void TXMapGenerator::SetupPlayers()
{
  PatternPlayer = SetupPlayer(FParams->PatternPlayerName, FParams->PatternPlayerRace);
  if (FParams->AddCastles) {
    CastlePlayer = SetupPlayer(FParams->CastlePlayerName, FParams->CastlePlayerRace);
    CastlePatternsPlayer = SetupPlayer(FParams->CastlePatternsPlayerName, FParams->CastlePatternsPlayerRace);
  }
  // The name asked for by the request goes before the one in the parameters. A name taken from the
  // parameters stays in CastleTypeName for later generations until the caller changes it.
  if (CastleTypeName.empty())
    CastleTypeName = FParams->CastleType;
  FCastleGenerator->CastleTypeName = CastleTypeName;
  FCastleGenerator->SelectCastleType();
  if (TXWallConstructor* Walls = FSite ? FSite->WallConstructor() : nullptr)
    Walls->Clear();
  LoadSchemeBitmap();
}

void TXMapGenerator::LoadSchemeBitmap()
{
  TXCastleGenerator& Castle = *FCastleGenerator;
  // Replaced before anything else, so a run without a scheme does not see the image of an earlier
  // one.
  Castle.SchemeBitmap = std::make_unique<TBitmap>();
  if (!Castle.Scheme)
    return;
  const String& Name = Castle.SchemeFileName.empty() ? Castle.Scheme->FileName : Castle.SchemeFileName;
  std::unique_ptr<TStream> Stream = Name.empty() ? nullptr : CreateFileStream(Name, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw EFOpenError("Cannot open the castle scheme \"" + Name + "\"");
  try {
    Castle.SchemeBitmap->LoadFromStream(Stream.get());
  } catch (const Exception& E) {
    // Raised again as EFOpenError with the file name, so a missing file and an unreadable image
    // reach the caller as the same type.
    throw EFOpenError("Castle scheme \"" + Name + "\": " + E.Message());
  }
  // Why refused here: the scan and the plateau walk every pixel and vertex of the image.
  if (Castle.SchemeBitmap->Width() > cCastleMaxSchemeSide || Castle.SchemeBitmap->Height() > cCastleMaxSchemeSide) {
    DebugLog(Format("Castle scheme %s: %d x %d is larger than %d x %d", Name.c_str(), Castle.SchemeBitmap->Width(),
                    Castle.SchemeBitmap->Height(), cCastleMaxSchemeSide, cCastleMaxSchemeSide));
    // Image and scheme are dropped together, and the generation goes on as if no scheme had been
    // chosen instead of raising.
    Castle.SchemeBitmap = std::make_unique<TBitmap>();
    Castle.Scheme = nullptr;
  }
}

void TXMapGenerator::ApplyLightPattern(const String& AID)
{
  TXLightPatterns* Lights = FSite ? FSite->LightPatterns() : nullptr;
  // An ID the collection knows is applied without a draw; any other ID, an unknown one included,
  // falls through to a weighted choice from the zone's list for the season.
  const Integer Found = Lights ? Lights->IndexOfPatternID(AID) : -1;
  if (Found >= 0 && Found < Lights->Count()) {
    Lights->ApplyPatternByID(AID);
    return;
  }
  const TXClimaticZoneItem* Zone = FClimaticZones->GetCurrent();
  if (!Zone)
    return;
  const TXLightPatternList& List = Zone->LightPatterns[size_t(CurrentSeason())];
  if (List.Count() == 0)
    return;
  Single Sum = 0;
  for (const auto& Item : List)
    Sum += Item->Frequency;
  // Why drawn without a collection: the draw keeps its place in the order.
  const Single T = Sum * RandomFloat();
  // With frequencies 1 and 3, a draw of 0.5 gives T = 2, which passes the first entry and stops at
  // the second. The comparison includes equality, so a draw of exactly 1.0 still finds the last
  // entry.
  Single Running = 0;
  for (const auto& Item : List) {
    Running += Item->Frequency;
    if (T <= Running) {
      if (Lights)
        Lights->ApplyPatternByID(Item->ID);
      return;
    }
  }
}

void TXMapGenerator::Generate(const String& ALightPatternID, bool AUpdateHorizon)
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Terrain)
    return;
  StageTimes.clear();
  auto Last = std::chrono::steady_clock::now();
  // Each time runs from the previous report. The clock is reset before OnProgress is called, so
  // time spent in the callback counts towards the next stage.
  const auto Report = [&](const char* AStage, Integer APercent) {
    const auto Now = std::chrono::steady_clock::now();
    StageTimes.push_back({AStage, std::chrono::duration<Double>(Now - Last).count()});
    Last = Now;
    Progress = APercent;
    if (OnProgress)
      OnProgress(this);
  };
  TXPatternCollection* Patterns = FSite->Patterns();
  if (Patterns)
    Patterns->LoadPatterns(true, true);
  FCastleGenerator->LoadFromFile(FParams->CastlesFileName);
  // A scheme image that cannot be read raises from here, before the decals, cell information and
  // heights of the present map are touched.
  SetupPlayers();
  Progress = 0;
  FSite->ClearDecals();
  // ComputeSize and not Prepare, which would give every cell the first set again.
  ComputeSize();
  FClimaticZones->ResolveTileNames();
  FSite->ClearPatternMaskAndTags();
  TXTerrainData* Data = Terrain->TerrainData();
  for (Integer X = 0; X < Data->Width(); ++X)
    for (Integer Y = 0; Y < Data->Height(); ++Y)
      Data->SetCellInfo(X, Y, TXCellInfo());
  Report("preparation", 0);
  Relief();
  Report("relief", 40);
  SlopesStage();
  TileStages();
  Report("tiles", 60);
  WriteToTerrain();
  if (FParams->AddCastles)
    CastleStage();
  if (PatternsEnabled)
    PatternStage();
  if (OnPatternsPlaced)
    OnPatternsPlaced(this);
  if (FParams->AddCastles)
    CastleTerrainStage();
  // After the castle and pattern stages, because it reads the tiles back from the terrain and so
  // includes what they changed there.
  SmoothTiles();
  // Its draw, if it takes one, follows the stages above, so the light pattern asked for does not
  // alter relief or tiles for the same seed.
  ApplyLightPattern(ALightPatternID);
  if (BordersEnabled && Terrain->Borders())
    Terrain->Borders()->NormalizeToStep();
  Report("terrain", 90);
  DebugLog("Updating horizon texture");
  // OnPatternsPlaced and the report at 90 still see the grids; the report at 100 finds them empty.
  FreeGrids();
  Terrain->UpdateAll();
  if (AUpdateHorizon)
    FSite->UpdateHorizon();
  if (Patterns)
    Patterns->UnloadPatterns(true, true);
  Report("finish", 100);
  DebugLog("Generation finished");
}

// ---- the terrain

void TXMapGenerator::WriteToTerrain()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Terrain || Heights.Empty())
    return;
  TXTerrainData* Data = Terrain->TerrainData();
  const Integer W = FTerrainW, H = FTerrainH, Bw = FBorderWidth;
  // With borders, samples 0 .. Bw belong to the first band, so the map's own vertices start at Bw
  // + 1.
  const Integer Off = BordersEnabled ? Bw + 1 : 0;
  // The terrain's rows run against the grid's y: grid row 0 lands in vertex row H.
  for (Integer X = 0; X <= W; ++X)
    for (Integer Y = 0; Y <= H; ++Y)
      Data->SetVertexHeight(X, H - Y, Heights(X + Off, Y + Off));
  if (BordersEnabled && Terrain->Borders()) {
    // Per band of each axis: the vertex count minus one and the first sample.
    const Integer XRange[3] = {Bw, W, Bw}, XFirst[3] = {0, Bw + 1, W + Bw + 2};
    const Integer YRange[3] = {Bw, H, Bw}, YFirst[3] = {0, Bw + 1, H + Bw + 2};
    // With W = 100 and Bw = 20 the bands along x start at samples 0, 21 and 122; the last one read
    // is 142, which is GenWidth + 2 and still within the margin.
    for (Integer BX = 0; BX < 3; ++BX)
      for (Integer BY = 0; BY < 3; ++BY) {
        if (BX == 1 && BY == 1)
          continue;
        TXTerrainDataLite* Piece = Terrain->Borders()->Region(MgBandPieces[BX][BY]);
        if (!Piece)
          continue;
        for (Integer X = 0; X <= XRange[BX]; ++X)
          for (Integer Y = 0; Y <= YRange[BY]; ++Y)
            Piece->SetVertexHeight(Y, X, Heights(XFirst[BX] + X, YFirst[BY] + Y));
      }
  }
  WriteTilesToTerrain(BordersEnabled);
}

void TXMapGenerator::WriteTilesToTerrain(bool ABorders)
{
  // The site is not tested here: both callers return early when there is no terrain.
  TXTerrain* Terrain = FSite->Terrain();
  TXTerrainData* Data = Terrain->TerrainData();
  // Without borders the grid is taken to hold the map from (0, 0), the layout ReadTilesFromTerrain
  // leaves behind.
  const Integer W = FTerrainW, H = FTerrainH, Bw = ABorders ? FBorderWidth : 0;
  // Corner q of a map cell takes the tile of its nearest vertex: q div 2 along x, q mod 2 along y.
  for (Integer CX = 0; CX < W; ++CX)
    for (Integer CY = 0; CY < H; ++CY) {
      // The record is read first and only its tiles are replaced, so whatever else it holds is
      // kept.
      TXTileRecord Record = Data->GetCellTiles(CX, CY);
      for (Integer Q = 0; Q < 4; ++Q)
        Record.Tiles[Q] = Tiles(Bw + CX + Q / 2, Bw + CY + Q % 2);
      Data->SetCellTiles(CX, CY, Record);
    }
  if (!ABorders || !Terrain->Borders())
    return;
  // The border pieces run their rows against the grid's y: the cell of grid cell (x, y) in a piece
  // is (band end - 1 - y, x - band start), its corner (dx) + 2 (1 - dy) for the vertex (x + dx, y + dy).
  const auto Band = [Bw](Integer A, Integer AExtent) { return A < Bw ? 0 : A < Bw + AExtent ? 1 : 2; };
  const Integer XStart[3] = {0, Bw, Bw + W}, YEnd[3] = {Bw, Bw + H, 2 * Bw + H};
  for (Integer X = 0; X < 2 * Bw + W; ++X)
    for (Integer Y = 0; Y < 2 * Bw + H; ++Y) {
      const Integer BX = Band(X, W), BY = Band(Y, H);
      if (BX == 1 && BY == 1)
        continue;
      TXTerrainDataLite* Piece = Terrain->Borders()->Region(MgBandPieces[BX][BY]);
      if (!Piece)
        continue;
      // With Bw = 20 and W = H = 100, grid cell (125, 5) lies in the last x band and the first y
      // band: row 20 - 1 - 5 = 14, column 125 - 120 = 5.
      const Integer Row = YEnd[BY] - 1 - Y, Column = X - XStart[BX];
      TXTileRecord Record = Piece->GetCellTiles(Row, Column);
      for (Integer DX = 0; DX < 2; ++DX)
        for (Integer DY = 0; DY < 2; ++DY)
          Record.Tiles[DX + 2 * (1 - DY)] = Tiles(X + DX, Y + DY);
      Piece->SetCellTiles(Row, Column, Record);
    }
}

void TXMapGenerator::ReadTilesFromTerrain()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Terrain || Tiles.Empty())
    return;
  const TXTerrainData* Data = Terrain->TerrainData();
  // Limited to the grid's side so that a terrain larger than the grid cannot write past its end.
  const Integer W = std::min(Terrain->Width(), Tiles.Side), H = std::min(Terrain->Height(), Tiles.Side);
  for (Integer X = 0; X < W; ++X)
    for (Integer Y = 0; Y < H; ++Y)
      Tiles(X, Y) = Data->GetCellTiles(X, Y).Tiles[0];
}

void TXMapGenerator::SmoothTiles()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  // The side must exceed the terrain's, not just equal it: writing the tiles back reads the
  // vertices at x = W and y = H.
  if (FParams->TileSmoothPasses < 1 || !Terrain || Tiles.Side <= std::max(Terrain->Width(), Terrain->Height()))
    return;
  const bool Saved = BordersEnabled;
  // From here the tile grid holds the map from (0, 0) and no border samples, so the borders' tiles
  // must already be in the terrain, as WriteToTerrain leaves them.
  BordersEnabled = false;
  ReadTilesFromTerrain();
  FTerrainW = Terrain->Width();
  FTerrainH = Terrain->Height();
  FTileSmoothList->SmoothPass(0, 0, FTerrainW, FTerrainH, {Tiles.Data.data(), Tiles.Side}, FParams->TileSmoothPasses);
  WriteTilesToTerrain(false);
  BordersEnabled = Saved;
}

void TXMapGenerator::SmoothTerrain(Integer AX, Integer AY, Integer APasses, Single ARadius)
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Terrain)
    return;
  TXTerrainData* Data = Terrain->TerrainData();
  const Integer W = Terrain->Width(), H = Terrain->Height();
  // AX and AY count from the middle of the terrain, with y pointing the other way: on 100 x 100,
  // (0, 10) is vertex (50, 40).
  const Integer CX = AX + W / 2, CY = H / 2 - AY;
  const Integer Reach = Integer(std::floor(ARadius));
  const Double R2 = Double(ARadius) * ARadius;
  const Integer Bw = FBorderWidth;
  // Why the mask only with grids: after a generation they are freed, and the script may still call.
  const auto Masked = [&](Integer I, Integer J) {
    if (SmoothMask.Empty())
      return false;
    // Mask samples include the border, so a terrain vertex is shifted by its width. A vertex
    // outside the mask counts as unmasked.
    const Integer MI = I + Bw, MJ = J + Bw;
    return MI >= 0 && MJ >= 0 && MI < SmoothMask.Side && MJ < SmoothMask.Side && SmoothMask(MI, MJ) == 0;
  };
  // The outermost vertices are left out because each average reads four neighbours; their heights
  // therefore never change here.
  for (Integer Pass = 0; Pass < APasses; ++Pass)
    for (Integer I = std::max(CX - Reach, 1); I <= std::min(CX + Reach, W - 1); ++I)
      for (Integer J = std::max(CY - Reach, 1); J <= std::min(CY + Reach, H - 1); ++J) {
        // A vertex exactly at the radius is excluded, so a radius of 1 changes only the centre and
        // a radius of 0 nothing.
        if (Double(I - CX) * (I - CX) + Double(J - CY) * (J - CY) >= R2 || Masked(I, J))
          continue;
        const Single Sum = Data->GetVertexHeight(I, J) + Data->GetVertexHeight(I - 1, J) + Data->GetVertexHeight(I + 1, J) +
                           Data->GetVertexHeight(I, J - 1) + Data->GetVertexHeight(I, J + 1);
        // Written in place, so later vertices of the same pass already read the new heights of
        // their lower neighbours. A lone peak of 10 among zeros drops to 2, and the next vertex
        // then averages with that 2.
        Data->SetVertexHeight(I, J, Sum / 5);
      }
}

// global_map_generator.cpp - the global map generator: its random numbers, the order of its stages,
// the image loader and the terrain stages.
#include "game/generator/global_map_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/decal_sets.h"
#include "game/objects/races.h"
#include "game/objects/track_node_set.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/decals.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// A grey colour has three equal bytes, so level v is stored as v * (1 + 256 + 65536) = v * 65793.
// Level 200 is 13158600 and divides back to 200.
constexpr Integer cGmGreyDivisor = 65793;   // a grey colour / 65793 = its level

struct TGmVector
{
  Double X, Y, Z;
};

// A zero vector has no direction and comes back unchanged, which avoids a division by zero.
TGmVector GmNormal(const TGmVector& V)
{
  const Double L = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
  return L > 0 ? TGmVector{V.X / L, V.Y / L, V.Z / L} : V;
}

TGmVector GmCross(const TGmVector& A, const TGmVector& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

// The pixel span of a cell along one axis: floor(AIndex * ASize / ACells) .. floor(end) - 1, with
// the block's start and end as singles.
struct TGmSpan
{
  Single Start, End;
  Integer First, Last;
};

// ACells must be at least 1. With 10 pixels over 4 cells, cell 1 starts at 2.5 and ends at 5.0, so
// it takes pixels 2 to 4, and cell 2 goes on with 5 and 6. With fewer pixels than cells, Last can
// fall below First: 4 pixels over 8 cells give cell 0 the span 0 to -1, an empty block that
// callers must handle. The Int64 product keeps a large index times a large size from overflowing.
TGmSpan GmCellSpan(Integer AIndex, Integer ASize, Integer ACells)
{
  const Single Start = Single(Double(Int64(AIndex) * ASize) / ACells);
  const Single End = Single(Double(Start) + Double(ASize) / ACells);
  return {Start, End, Integer(std::floor(Start)), Integer(std::floor(End)) - 1};
}

} // namespace

// ---- site

TXTerrainSet* TXGlobalMapSite::CurrentTerrainSet()
{
  const TXSeasonSet* Set = SeasonSet();
  return Set ? Set->GetCurrentTerrainSet() : nullptr;
}

Integer TXGlobalMapSite::MaxMapSide()
{
  return cTerrainMaxSide;
}

// ---- construction

TXGlobalMapGenerator::TXGlobalMapGenerator()
  : RandKey(RandomInteger(2147483647)), RiverKeyPoints(std::make_unique<TXRiverKeyPointsList>())
{
  // Fractions keeps the address of the generator's own TownTypes, so the link is made once here
  // and holds when the town types are reloaded.
  Fractions.SetTownTypes(&TownTypes);
  SizeGrids();
}

TXGlobalMapGenerator::~TXGlobalMapGenerator() = default;

// Takes ownership of the site and points everything that reads through it at the new one. The
// lambda and the libraries get the raw pointer, so FSite must not be replaced anywhere without
// repeating these steps. Passing nullptr is allowed: the season lookup then yields nullptr and
// TownTrackNodes is cleared.
void TXGlobalMapGenerator::SetSite(std::unique_ptr<TXGlobalMapSite> AValue)
{
  FSite = std::move(AValue);
  TXGlobalMapSite* Site = FSite.get();
  TileSmoothList.SeasonSet = [Site] { return Site ? Site->SeasonSet() : nullptr; };
  TownTypes.SetLibraries(Site);
  GlobalCover.SetLibraries(Site);
  TileChallengeList.SetLibraries(Site);
  ForestTileChallengeList.SetLibraries(Site);
  TownTrackNodes = Site ? Site->TownTrackNodes() : nullptr;
}

TXTerrain* TXGlobalMapGenerator::Terrain() const
{
  return FSite ? FSite->Terrain() : nullptr;
}

// ---- random numbers

Single TXGlobalMapGenerator::RandomFloat()
{
  // Why unsigned: the product wraps at 64 bits, which signed arithmetic leaves undefined.
  RandKey = Int64(uint64_t(RandKey) * 64525u + 1013904223u) % 4294967296LL;
  // One step is RandKey * 64525 + 1013904223 modulo 2^32, then scaled to a fraction. A key of 1
  // becomes 1013968748 and yields about 0.236. The new key is the whole state, so an added,
  // removed or reordered draw changes everything drawn after it for the same starting key.
  return Single(Double(RandKey) / 4294967296.0);
}

// Scales one draw and cuts off the fraction: 0.236 with AN = 10 gives 2. Rounding to Single can
// bring the draw up to 1, and then the result is AN itself; use RandomIndex to pick a list entry.
Integer TXGlobalMapGenerator::RandomInt(Integer AN)
{
  return Integer(std::trunc(Single(Double(RandomFloat()) * AN)));
}

// Gives 0 for an AN of 0 or less, so the caller has to rule out an empty list before indexing with
// the result. A draw is consumed even then.
Integer TXGlobalMapGenerator::RandomIndex(Integer AN)
{
  // Why kept below AN: a draw of exactly 1 would pick one past the last entry.
  return std::clamp(RandomInt(AN), 0, std::max(AN - 1, 0));
}

Integer TXGlobalMapGenerator::DecalCount() const
{
  const TXDecalManager* Decals = FSite ? FSite->DecalManager() : nullptr;
  return Decals ? Decals->GetCount() : 0;
}

// ---- the run

void TXGlobalMapGenerator::Generate()
{
  // The smaller of the generator's own limit and the site's limit applies. The size is checked
  // before anything is cleared or loaded, so a refused size leaves the grids and the previous
  // results as they were.
  const Integer Largest = FSite ? std::min(cGlobalMapMaxSide, FSite->MaxMapSide()) : cGlobalMapMaxSide;
  if (MapWidth < 1 || MapWidth > Largest || MapHeight < 1 || MapHeight > Largest)
    throw Exception(Format("Global map refused: a size of %d x %d (each side 1 to %d)", MapWidth, MapHeight, Largest));
  CheckOutputFileName();
  // Tile variants and whatever else seeds itself from the clock while the map is made repeat for the
  // same key.
  const TRandomSeedPin Seed(RandKey);
  // Must come before the stages: it sizes and clears the grids, reads the content files and sets
  // up the players that the stages work with.
  Initialize();
  if (IsAddTowns || IsAddForest || IsAddPatterns) {
    DebugTimeLog("Pattern library loading ...");
    if (FSite)
      FSite->LoadPatterns();
  }
  // The order matters. Slopes are measured on the smoothed heights, angle tiles overwrite base
  // tiles on steep cells, and tile smoothing then works on the combined result. A reset of the
  // height field skips this block, because the heights and tiles would be zeroed further down
  // anyway.
  if (IsGenerateTerrain && !IsResetHeightField) {
    DebugTimeLog("Generating terrain...");
    SmoothHeights();
    ComputeAngles();
    AssignBaseTiles(TileMap, 1);
    AssignAngleTiles();
    SmoothTiles();
  }
  if (IsAddWater) {
    AddWater();
    WaterSmooth();
    UpdateDepthMask();
  }
  // Runs after the water stages, so Heights and TileMap are zero from here on, whatever those
  // stages left in them. HeightDelta is not touched and is still added below.
  if (IsResetHeightField) {
    ResetHeightField();
    WriteTilesToTerrain();
  }
  if (IsAddRivers)
    AddRivers();
  // HeightDelta is merged into Heights once per run, since a second call would add the same deltas
  // again. The slopes are then measured anew so that AngleMap matches the merged heights for the
  // stages that follow.
  ApplyHeightDelta();
  ComputeAngles();
  if (IsAddTowns)
    AddTowns();
  if (IsAddRoads)
    AddRoads();
  if (IsAddTowns)
    AddChildTowns();
  if (IsAddRoads)
    AddVillageRoads();
  // Taken before AddPatterns, so it is the index of the last decal present at this point; decals
  // added later lie above it. Without decals it is -1.
  RoadDecalLastInd = DecalCount() - 1;
  if (IsAddPatterns)
    AddPatterns();
  AddBridges();
  if (IsAddForest)
    AddForest();
  // Tile replacement reads OccupiedMask and ForestMask, so it has to follow the stages above,
  // forest included. The tiles are written to the terrain only after that.
  if (IsGenerateTerrain) {
    ChallengeTiles();
    WriteTilesToTerrain();
  }
  if (IsGenerateTerrain || IsAddWater || IsResetHeightField)
    ApplyHeights();
  // Has to follow ApplyHeights, because the nodes take their height from the terrain itself and
  // not from the Heights grid.
  LiftTownTrackNodes();
  TagWaterCells();
  ClearBridgeCollision();
  SaveOutputData();
  if (UpdateTerrain) {
    DebugTimeLog("Updating horizon...");
    UpdateTerrainAndHorizon();
  }
  DebugTimeLog("Generation finished");
}

// Vertex grids hold one more entry per side than cell grids: a 4 x 3 map has 5 x 4 vertices and 4
// x 3 cells. A grid that already has the right size is left alone with its contents, so this is no
// substitute for clearing; Initialize does that separately.
void TXGlobalMapGenerator::SizeGrids()
{
  const Integer W = std::max(MapWidth, 0), H = std::max(MapHeight, 0);
  const auto Vertex = [&](auto& AGrid, auto AValue) {
    if (AGrid.W != W + 1 || AGrid.H != H + 1)
      AGrid.Allocate(W + 1, H + 1, AValue);
  };
  const auto Cell = [&](auto& AGrid, auto AValue) {
    if (AGrid.W != W || AGrid.H != H)
      AGrid.Allocate(W, H, AValue);
  };
  Vertex(Heights, 0.0f);
  Vertex(TileMap, Byte(0));
  Vertex(AngleMap, 0.0f);
  Vertex(DepthMask, Byte(0));
  Vertex(HeightDelta, 0.0f);
  Cell(SurfaceColors, TXSurfaceColor());
  Cell(ForestMask, Byte(0));
  Cell(RiverMap, -1);
  Cell(OccupiedMask, Byte(0));
  Cell(ForestBorderMask, Byte(0));
}

void TXGlobalMapGenerator::Initialize()
{
  DebugTimeLog("Initialization...");
  if (FSite) {
    FSite->PrepareMap(IsAddRoads || IsAddRivers);
    // A new map is made only if the terrain is missing or differs in size. A terrain that fits is
    // kept, so a run without terrain generation can work on what is already there.
    const TXTerrain* T = FSite->Terrain();
    if (!T || T->Width() != MapWidth || T->Height() != MapHeight)
      FSite->NewMap(MapWidth, MapHeight);
  }
  // Why with or without a site: the stages index the grids by MapWidth and MapHeight.
  SizeGrids();
  // Without terrain generation these three grids keep the values of an earlier run, provided the
  // size has not changed.
  if (IsGenerateTerrain) {
    Heights.Fill(0);
    TileMap.Fill(0);
    AngleMap.Fill(0);
  }
  DepthMask.Fill(0);
  SurfaceColors.Fill(TXSurfaceColor());
  if (IsAddRivers || IsAddTowns || IsAddRoads || IsAddForest)
    OccupiedMask.Fill(0);
  if (IsAddForest)
    ForestMask.Fill(0);
  if (IsAddRivers || IsAddTowns)
    RiverMap.Fill(-1);
  ForestBorderMask.Fill(0);
  HeightDelta.Fill(0);

  // Loading comes first, since name resolution works on the loaded lists and the players are named
  // by the loaded Fractions.
  LoadData();
  ResolveNames();
  PreparePlayers();
  if (IsAddTowns) {
    AllTowns.Clear();
    MadeTowns.Clear();
    // The countries now hold the towns just loaded. Their child lists are emptied so that
    // AddChildTowns starts without leftovers.
    for (const auto& Country : Fractions)
      for (TXTown* Town : Country->Towns)
        Town->Children.Clear();
  }
  FTownLimitLogged = false;
  RiverKeyPoints->Clear();
  if (TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr)
    Sets->LaidRiverDecals.clear();
  Rivers.clear();
  Roads.clear();
  WaterFieldCount = PatternCount = ForestCount = VillageRoads = BridgeCount = 0;
  if (IsAddRoads && TownTrackNodes)
    TownTrackNodes->DeleteByGroup(String());
  if (FSite)
    FSite->FreeWaterFields();
  BridgeInfoList.Clear();
  RiverDecalFirstInd = -1;
  RiverDecalLastInd = -1;
}

// Reads the content files the switches call for. The height and surface pictures may be absent,
// which leaves the cleared grids in place, while a tile smoothing file that fails to load stops
// the run. TownTypes is read before Fractions, which refers to it.
void TXGlobalMapGenerator::LoadData()
{
  if (IsGenerateTerrain) {
    LoadHeightData();
    LoadSurface();
    TileMapSchemes.LoadFromFile(TileCoverFileName);
    if (!TileSmoothList.LoadFromFile(TileSmoothListFileName))
      throw Exception(TileSmoothListFileName + ": not a tile smoothing file");
  }
  if (IsAddWater)
    LoadDepthData();
  if (FSite)
    FSite->ReloadDecalSets();
  TownTypes.LoadFromFile(TownTypesFileName);
  Fractions.LoadFromFile(FractionsFileName);
  GlobalCover.LoadFromFile(GlobalCoverFileName);
  ForestPatterns.LoadFromFile(ForestPatternsFileName);
  TileChallengeList.LoadFromFile(TileChallengeFileName);
  ForestTileChallengeList.LoadFromFile(ForestTileChallengeFileName);
}

// Has to be repeated after each LoadData, as the loaded schemes and patterns replace the ones
// resolved before. Without a site both calls receive nullptr.
void TXGlobalMapGenerator::ResolveNames()
{
  TileMapSchemes.ResolveNames(FSite ? FSite->CurrentTerrainSet() : nullptr);
  ForestPatterns.ResolveNames(FSite.get());
}

TXPlayer* TXGlobalMapGenerator::SetupPlayer(const String& AName, const String& ARace)
{
  return XSetupGeneratorPlayer(FSite ? FSite->Players() : nullptr, AName, ARace, cmPlayer);
}

// Fraction players are needed only when towns are made. The forest and bridge players are set up
// in every run and stored for the later stages.
void TXGlobalMapGenerator::PreparePlayers()
{
  if (IsAddTowns)
    for (const auto& Fraction : Fractions)
      SetupPlayer(Fraction->PlayerName, TownPlayerRace);
  ForestPlayer = SetupPlayer(ForestPlayerName, ForestPlayerRace);
  BridgePlayer = SetupPlayer(BridgePlayerName, BridgePlayerRace);
}

// ---- images

bool TXGlobalMapGenerator::LoadImage(const String& AFileName)
{
  // Why the exact, case-sensitive extension: the loader has always chosen the decoder that way.
  const bool IsBitmap = AFileName.size() >= 4 && AFileName.compare(AFileName.size() - 4, 4, ".bmp") == 0;
  // A name ending in ".BMP" therefore goes to the JPEG decoder. LoadBitmapFile skips this choice
  // and decodes as a bitmap whatever the name.
  return LoadPicture(AFileName, IsBitmap);
}

bool TXGlobalMapGenerator::LoadBitmapFile(const String& AFileName)
{
  return LoadPicture(AFileName, true);
}

// Replaces the shared BitMap. False means there is no file to read, which callers treat as
// optional input; a file that exists but cannot be used raises an Exception naming it. BitMap is
// emptied first and again on a decoding or size failure, so no earlier picture can be mistaken for
// this one.
bool TXGlobalMapGenerator::LoadPicture(const String& AFileName, bool AIsBitmap)
{
  BitMap.SetSize(0, 0);
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw Exception(AFileName + ": the image cannot be opened");
  try {
    if (AIsBitmap) {
      BitMap.LoadFromStream(Stream.get());
    } else {
      TJPEGImage Jpeg;
      Jpeg.LoadFromStream(Stream.get());
      BitMap.Assign(&Jpeg);
    }
  } catch (const Exception& E) {
    BitMap.SetSize(0, 0);
    throw Exception(AFileName + ": " + E.Message());
  }
  if (BitMap.Width() > cGlobalImageMaxSide || BitMap.Height() > cGlobalImageMaxSide) {
    // The sizes are copied before BitMap is emptied, because the message still has to report them.
    const Integer W = BitMap.Width(), H = BitMap.Height();
    BitMap.SetSize(0, 0);
    throw Exception(Format("%s: the image is %d x %d, larger than %d a side", AFileName, W, H, cGlobalImageMaxSide));
  }
  if (BitMap.Empty())
    throw Exception(AFileName + ": the image holds no pixels");
  return true;
}

// Gives the mean grey level of a cell's pixel block. BitMap must hold a loaded picture and the map
// sides must be at least 1, since both spans divide by them.
Single TXGlobalMapGenerator::CellGrey(Integer AI, Integer AJ) const
{
  const Integer W = BitMap.Width(), H = BitMap.Height();
  const TGmSpan X = GmCellSpan(AI, W, MapWidth), Y = GmCellSpan(AJ, H, MapHeight);
  if (X.First <= X.Last && Y.First <= Y.Last) {
    Int64 Sum = 0;
    for (Integer PY = Y.First; PY <= Y.Last; ++PY)
      for (Integer PX = X.First; PX <= X.Last; ++PX)
        Sum += BitMap.GetPixel(PX, PY) / cGmGreyDivisor;
    return Single(Double(Sum) / (Double(X.Last - X.First + 1) * (Y.Last - Y.First + 1)));
  }
  // Fewer pixels than cells: the colour values around each corner, blended along y, then x.
  const auto Pixel = [&](Integer APX, Integer APY) {
    return Double(BitMap.GetPixel(std::clamp(APX, 0, W - 1), std::clamp(APY, 0, H - 1)));
  };
  // Blends the four pixels around a fractional position. At x = 0.5 between colour values 0 and
  // 65793 on both rows the result is 32896.5. Pixel clamps its coordinates, so a corner on the
  // picture's far edge repeats the last row or column.
  const auto Sample = [&](Single AX, Single AY) {
    const Integer X0 = Integer(std::floor(AX)), Y0 = Integer(std::floor(AY));
    const Double FX = AX - X0, FY = AY - Y0;
    const Double Left = Pixel(X0, Y0) * (1 - FY) + Pixel(X0, Y0 + 1) * FY;
    const Double Right = Pixel(X0 + 1, Y0) * (1 - FY) + Pixel(X0 + 1, Y0 + 1) * FY;
    return Left * (1 - FX) + Right * FX;
  };
  // Averages the samples at the four corners of the block. Dividing by 65793 here, after the
  // blending, turns colour values into a level without losing fractions on the way.
  const Double Sum = Sample(X.Start, Y.Start) + Sample(X.Start, Y.End) + Sample(X.End, Y.Start) + Sample(X.End, Y.End);
  return Single(Sum / (4.0 * cGmGreyDivisor));
}

void TXGlobalMapGenerator::CellPixelRange(Integer AI, Integer AJ, Integer& AX0, Integer& AX1, Integer& AY0, Integer& AY1) const
{
  // Why a table: the forest passes ask for every cell's block several times.
  TXCellSpans& T = FCellSpans;
  // The table depends on the four sizes alone, not on the pixels, so a new picture of the same
  // size can go on using it.
  if (T.PixelW != BitMap.Width() || T.PixelH != BitMap.Height() || T.CellsW != MapWidth || T.CellsH != MapHeight) {
    T = {BitMap.Width(), BitMap.Height(), MapWidth, MapHeight, {}, {}};
    const auto Fill = [](std::vector<std::pair<Integer, Integer>>& AOut, Integer ACells, Integer APixels) {
      AOut.resize(size_t(std::max(ACells, 0)));
      for (Integer K = 0; K < ACells; ++K) {
        const TGmSpan S = GmCellSpan(K, APixels, ACells);
        // Clamped to the picture, so a non-empty range can be read without further checks. A block
        // without a pixel keeps first > second, which callers must test for.
        AOut[size_t(K)] = {std::max(S.First, 0), std::min(S.Last, APixels - 1)};
      }
    };
    Fill(T.X, MapWidth, BitMap.Width());
    Fill(T.Y, MapHeight, BitMap.Height());
  }
  // A cell off the map gets the empty range 0 to -1, so a loop over it does nothing.
  if (AI < 0 || AI >= Integer(T.X.size()) || AJ < 0 || AJ >= Integer(T.Y.size())) {
    AX0 = AY0 = 0;
    AX1 = AY1 = -1;
    return;
  }
  AX0 = T.X[size_t(AI)].first;
  AX1 = T.X[size_t(AI)].second;
  AY0 = T.Y[size_t(AJ)].first;
  AY1 = T.Y[size_t(AJ)].second;
}

bool TXGlobalMapGenerator::CellHasRed(Integer AI, Integer AJ, Integer ARed) const
{
  bool Found = false;
  // The visitor returns false once the red value matches. It overwrites Found at each pixel, so
  // the result depends on the walk ending there.
  ForCellPixels(AI, AJ, [&](Integer AColor) { return !(Found = GlobalColorRed(AColor) == ARed); });
  return Found;
}

bool TXGlobalMapGenerator::CellAllNonBlack(Integer AI, Integer AJ) const
{
  Integer X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
  CellPixelRange(AI, AJ, X0, X1, Y0, Y1);
  if (X0 > X1 || Y0 > Y1) {
    // Why the pixel under the block's start: a picture smaller than the map leaves blocks without a
    // pixel, and counting each such block as water would flood every other cell.
    const TGmSpan X = GmCellSpan(AI, BitMap.Width(), MapWidth), Y = GmCellSpan(AJ, BitMap.Height(), MapHeight);
    return BitMap.GetPixel(std::clamp(Integer(std::floor(X.Start)), 0, BitMap.Width() - 1),
                           std::clamp(Integer(std::floor(Y.Start)), 0, BitMap.Height() - 1)) != 0;
  }
  bool All = true;
  // Same scheme as in CellHasRed: the first black pixel sets the flag to false and asks the walk
  // to end.
  ForCellPixels(AI, AJ, [&](Integer AColor) { return All = AColor != 0; });
  return All;
}

void TXGlobalMapGenerator::LoadHeightData()
{
  if (!LoadImage(HeightDataFileName))
    return;
  // The brightest level in the picture becomes MaxHeight, so a dark picture still uses the full
  // range. With MinHeight 0, MaxHeight 100 and a brightest level of 200, a cell of level 50 gets
  // height 25.
  Integer GMax = -10000;
  for (Integer Y = 0; Y < BitMap.Height(); ++Y)
    for (Integer X = 0; X < BitMap.Width(); ++X)
      GMax = std::max(GMax, BitMap.GetPixel(X, Y) / cGmGreyDivisor);
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      // Why MinHeight for a black image: its brightest grey gives no scale.
      Heights(I, J) = GMax > 0 ? Single(MinHeight + Double(MaxHeight - MinHeight) * CellGrey(I, J) / GMax) : MinHeight;
    }
  // The picture fills one vertex per cell, so the last row and column are copied from their
  // neighbours. The row goes first: the column loop then reads the finished row entry at MapWidth
  // - 1 for the far corner.
  for (Integer I = 0; I <= MapWidth; ++I)
    Heights(I, MapHeight) = Heights(I, MapHeight - 1);
  for (Integer J = 0; J <= MapHeight; ++J)
    Heights(MapWidth, J) = Heights(MapWidth - 1, J);
}

void TXGlobalMapGenerator::LoadSurface()
{
  if (!LoadImage(SurfaceFileName))
    return;
  const Integer W = BitMap.Width(), H = BitMap.Height();
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      // Takes a single pixel and does not average, because the colours are looked up in the tile
      // schemes and a blend of two would match neither. With 100 pixels over 40 cells, cell 3
      // reads pixel 7. Int64 keeps the product from overflowing.
      const TColor C = BitMap.GetPixel(Integer(Int64(I) * W / MapWidth), Integer(Int64(J) * H / MapHeight));
      SurfaceColors(I, J) = {Single(GlobalColorRed(C)), Single(GlobalColorGreen(C)), Single(GlobalColorBlue(C))};
    }
}

// ---- terrain stages

void TXGlobalMapGenerator::SmoothHeights()
{
  // Works in place, so a vertex already sees the new values of the neighbours at I - 1 and J - 1,
  // and changing the loop order changes the result. The outermost vertices are left out because
  // they lack a neighbour on one side.
  for (Integer Pass = 0; Pass < SmoothPasses; ++Pass)
    for (Integer I = 1; I <= MapWidth - 2; ++I)
      for (Integer J = 1; J <= MapHeight - 2; ++J) {
        const Single H = Heights(I, J);
        const Single A = Heights(I + 1, J), B = Heights(I - 1, J), C = Heights(I, J + 1), D = Heights(I, J - 1);
        const Single Largest = std::max({std::fabs(H - A), std::fabs(H - B), std::fabs(H - C), std::fabs(H - D)});
        // Only a vertex that differs from a neighbour by more than SharpFactor is averaged, so
        // gentle slopes keep their shape.
        if (Largest > SharpFactor)
          Heights(I, J) = (H + A + B + C + D) / 5;
      }
}

void TXGlobalMapGenerator::ComputeAngles()
{
  // Why in closed form: on the grid, (C - B) x (C - A) of both triangles has a Y of +-1 and the
  // corners' height differences as X and Z, so each slope is atan of the length of those two (the
  // normalising of the edges changes only the normal's length, not its angle).
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      const Double H00 = Heights(I, J), H11 = Heights(I + 1, J + 1);
      const Double H01 = Heights(I, J + 1), H10 = Heights(I + 1, J);
      // One and Two are the squared slopes of the cell's two triangles, and the steeper one
      // counts. A height difference of 1 along one edge and 0 along the other gives atan(1), 45
      // degrees.
      const Double One = (H01 - H11) * (H01 - H11) + (H01 - H00) * (H01 - H00);
      const Double Two = (H10 - H11) * (H10 - H11) + (H10 - H00) * (H10 - H00);
      AngleMap(I, J) = Single(std::atan(std::sqrt(std::max(One, Two))) * 180 / std::numbers::pi);
    }
}

// Picks a tile for each block from the scheme of its surface colour and the height zone its mean
// height falls in. Blocks without a scheme or a matching zone keep their tile.
void TXGlobalMapGenerator::AssignBaseTiles(TXTileMap& ATileMap, Integer ABlockSize)
{
  if (ABlockSize <= 0)
    return;
  for (Integer BI = 0; BI <= MapWidth / ABlockSize - 1; ++BI)
    for (Integer BJ = 0; BJ <= MapHeight / ABlockSize - 1; ++BJ) {
      const TXSurfaceColor& C = SurfaceColors(BI, BJ);
      const TXTileMapScheme* Scheme = TileMapSchemes.GetItem(TileMapSchemes.FindByColor(C.R, C.G, C.B));
      if (!Scheme)
        continue;
      Double Sum = 0;
      for (Integer A = 0; A < ABlockSize; ++A)
        for (Integer B = 0; B < ABlockSize; ++B) {
          const Integer I = BI * ABlockSize + A, J = BJ * ABlockSize + B;
          if (I <= MapWidth && J <= MapHeight)
            Sum += Heights(I, J);
        }
      const Single Mean = Single(Sum / (Double(ABlockSize) * ABlockSize));
      // The search does not stop at the first match. Where zones overlap, each matching one makes
      // its own draw and the last valid choice stays.
      for (const auto& Zone : Scheme->HeightTileZones) {
        if (!(Zone->MinHeight <= Mean - MinHeight && Mean - MinHeight < Zone->MaxHeight))
          continue;
        Single Total = 0;
        for (const auto& Tile : Zone->BaseTiles)
          if (Tile->TileIndex >= 0)
            Total += Tile->Freq;
        // Freq is a relative weight here. With weights 1 and 3 and a draw of 0.5, D is 2: the
        // running sum goes 1, then 4, and the second tile is chosen. Unresolved tiles, with a
        // negative TileIndex, add no weight.
        const Single D = Total * RandomFloat();
        const TXBaseTilesList& Tiles = Zone->BaseTiles;
        Integer Count = 0;
        Single Running = 0;
        while (Count < Tiles.Count() && Running < D) {
          if (Tiles.GetItem(Count)->TileIndex >= 0)
            Running += Tiles.GetItem(Count)->Freq;
          ++Count;
        }
        // The loop has stepped one past its choice, hence Count - 1. A D of 0 leaves Count at 0,
        // and the first tile is taken.
        const TXBaseTileItem* Chosen = Tiles.GetItem(std::max(0, Count - 1));
        if (!Chosen || Chosen->TileIndex < 0)
          continue;
        for (Integer A = 0; A < ABlockSize; ++A)
          for (Integer B = 0; B < ABlockSize; ++B) {
            const Integer I = BI * ABlockSize + A, J = BJ * ABlockSize + B;
            if (I <= MapWidth && J <= MapHeight)
              ATileMap(I, J) = Byte(Chosen->TileIndex);
          }
      }
    }
}

void TXGlobalMapGenerator::AssignAngleTiles()
{
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      const TXSurfaceColor& C = SurfaceColors(I, J);
      const TXTileMapScheme* Scheme = TileMapSchemes.GetItem(TileMapSchemes.FindByColor(C.R, C.G, C.B));
      if (!Scheme)
        continue;
      const Single H = Heights(I, J), Angle = AngleMap(I, J);
      for (const auto& Zone : Scheme->HeightTileZones) {
        if (!(Zone->MinHeight <= H && H < Zone->MaxHeight))
          continue;
        // Both ends are excluded, so a flat cell with angle 0 matches only a range that starts
        // below 0.
        const auto Matches = [Angle](const TXAngleTileItem& T) { return T.AngleStart < Angle && Angle < T.AngleEnd; };
        Single Total = 0;
        for (const auto& Tile : Zone->AngleTiles)
          if (Matches(*Tile))
            Total += Tile->Freq;
        if (!(Total > 0))
          continue;
        // Freq is a probability here, not a weight: each matching tile gets its own draw, and the
        // last one that succeeds overwrites the others. If none succeeds the base tile stays, so a
        // Freq of 0.3 replaces about three cells in ten.
        for (const auto& Tile : Zone->AngleTiles)
          if (Matches(*Tile) && Tile->TileIndex >= 0 && RandomFloat() < Tile->Freq)
            TileMap(I, J) = Byte(Tile->TileIndex);
      }
    }
}

void TXGlobalMapGenerator::SmoothTiles()
{
  // Why the width first: the pass walks the grid's first index to its first size.
  TileSmoothList.SmoothPass(0, 0, MapWidth, MapHeight, TXTileGridRef{TileMap.Data.data(), TileMap.H}, TileSmoothPasses);
}

void TXGlobalMapGenerator::ChallengeTiles()
{
  DebugTimeLog("Tiles challenging...");
  if (TileChallengeList.Count() > 0) {
    // A missing picture skips this pass alone; the forest pass below does not need it.
    if (LoadBitmapFile(ForestMapFileName))
      for (Integer I = 0; I < MapWidth; ++I)
        for (Integer J = 0; J < MapHeight; ++J) {
          // The random draw stands last, so it is consumed only for free cells with the wanted
          // red. Moving it forward would shift the random sequence for the rest of the run.
          if (OccupiedMask(I, J) || !CellHasRed(I, J, FieldsRedColor) || !(RandomFloat() < TileChallengeFactor))
            continue;
          // A result of -1 means the list has no replacement, and the tile stays.
          const Integer New = TileChallengeList.FindNewTile(TileMap(I, J));
          if (New != -1)
            TileMap(I, J) = Byte(New);
        }
  }
  if (ForestTileChallengeList.Count() > 0)
    for (Integer I = 1; I <= MapWidth - 1; ++I)
      for (Integer J = 1; J <= MapHeight - 1; ++J) {
        if (!ForestMask(I, J) || !(RandomFloat() < TileChallengeFactor))
          continue;
        const Integer New = ForestTileChallengeList.FindNewTile(TileMap(I, J));
        if (New != -1)
          TileMap(I, J) = Byte(New);
      }
}

void TXGlobalMapGenerator::WriteTilesToTerrain()
{
  TXTerrain* T = Terrain();
  if (!T)
    return;
  TXTerrainData& Data = *T->TerrainData();
  for (Integer CX = 0; CX < MapWidth; ++CX)
    for (Integer CY = 0; CY < MapHeight; ++CY) {
      // The record is read first so that its other fields survive; only the four corner tiles are
      // replaced.
      TXTileRecord R = Data.GetCellTiles(CX, CY);
      // Each vertex tile goes to all the cells that share the vertex. The corner order is 2 * DX +
      // DY, so the corner at DX = 1, DY = 0 is entry 2. ReadTilesFromTerrain relies on the same
      // order.
      for (Integer DX = 0; DX <= 1; ++DX)
        for (Integer DY = 0; DY <= 1; ++DY)
          R.Tiles[2 * DX + DY] = TileMap(CX + DX, CY + DY);
      Data.SetCellTiles(CX, CY, R);
    }
}

void TXGlobalMapGenerator::ReadTilesFromTerrain()
{
  const TXTerrain* T = Terrain();
  if (!T)
    return;
  const TXTerrainData& Data = *T->TerrainData();
  for (Integer I = 0; I <= MapWidth; ++I)
    for (Integer J = 0; J <= MapHeight; ++J) {
      // There is no cell at index MapWidth or MapHeight, so vertices on the far edges are read
      // from the last cell's far corner. On a map 4 wide, vertex 4 comes from cell 3 with DX = 1.
      const Integer DX = I == MapWidth ? 1 : 0, DY = J == MapHeight ? 1 : 0;
      TileMap(I, J) = Data.GetCellTiles(I - DX, J - DY).Tiles[2 * DX + DY];
    }
}

void TXGlobalMapGenerator::ResetHeightField()
{
  Heights.Fill(0);
  TileMap.Fill(0);
}

void TXGlobalMapGenerator::ApplyHeightDelta()
{
  // Both grids have the same vertex size from SizeGrids, so they can be added entry by entry.
  // HeightDelta keeps its values afterwards.
  for (size_t K = 0; K < Heights.Data.size(); ++K)
    Heights.Data[K] += HeightDelta.Data[K];
}

void TXGlobalMapGenerator::ApplyHeights()
{
  TXTerrain* T = Terrain();
  if (!T)
    return;
  TXTerrainData& Data = *T->TerrainData();
  // The rows are mirrored: grid row 0 goes to vertex row MapHeight and grid row MapHeight to
  // vertex row 0.
  for (Integer I = 0; I <= MapWidth; ++I)
    for (Integer J = 0; J <= MapHeight; ++J)
      Data.SetVertexHeight(I, MapHeight - J, Heights(I, J));
}

void TXGlobalMapGenerator::LiftTownTrackNodes()
{
  const TXTerrain* T = Terrain();
  if (!T || !TownTrackNodes)
    return;
  for (Integer K = 0; K < TownTrackNodes->Count(); ++K) {
    TXTrackNode* Node = TownTrackNodes->GetNode(K);
    // Puts the node 1 unit above the ground. Z changes sign because the height lookup takes the
    // opposite direction along that axis.
    Node->Position.Y = 1 + T->GetHeightAt(Node->Position.X, -Node->Position.Z);
  }
}

void TXGlobalMapGenerator::UpdateTerrainAndHorizon()
{
  if (TXTerrain* T = Terrain())
    T->UpdateAll();
  if (FSite)
    FSite->UpdateHorizon();
}

// Measures the heights stored in the terrain, not the Heights grid, and draws the slopes as greys.
// It uses the shared BitMap, so a picture loaded before is lost.
void TXGlobalMapGenerator::SaveAngleMap(const String& AFileName)
{
  const TXTerrain* T = Terrain();
  if (!T)
    throw Exception(AFileName + ": no terrain to measure");
  TXTerrainData& Data = *T->TerrainData();
  BitMap.SetPixelFormat(pf24bit);
  BitMap.SetSize(T->Width(), T->Height());
  for (Integer I = 0; I <= MapWidth - 2; ++I)
    for (Integer J = 0; J <= MapHeight - 2; ++J) {
      const Double H = Data.GetVertexHeight(I, J);
      // The two edges run one cell along each axis, so before normalising the cross product has a
      // Y of -1. That is why the absolute value is taken below; clamping keeps a rounding error
      // from pushing acos out of its domain.
      const TGmVector N = GmNormal(GmCross({1, Data.GetVertexHeight(I + 1, J) - H, 0}, {0, Data.GetVertexHeight(I, J + 1) - H, 1}));
      const Double Angle = std::acos(std::clamp(std::fabs(N.Y), 0.0, 1.0)) * 180 / std::numbers::pi;
      // Maps 0 to 90 degrees onto grey 0 to 255: a slope of 45 degrees gives 127.5, which rounds
      // to 128.
      const Integer Grey = Integer(std::nearbyint(Angle * 255 / 90));
      // Why skipped: row MapHeight - 0 lies below the picture, as the canvas ignored it.
      const Integer PY = MapHeight - J;
      if (I < BitMap.Width() && PY >= 0 && PY < BitMap.Height())
        BitMap.SetPixel(I, PY, Grey * cGmGreyDivisor);
    }
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw Exception(AFileName + ": the file cannot be written");
  BitMap.SaveToStream(Stream.get());
}

// ---- accessors

Integer TXGlobalMapGenerator::GetRiverValue(Integer AI, Integer AJ) const
{
  // Checks the grid's own size as well as the map's, because MapWidth and MapHeight can be changed
  // before SizeGrids adapts the grids. Off the map the answer is -1, the value the grid is cleared
  // to.
  return AI >= 0 && AI < MapWidth && AJ >= 0 && AJ < MapHeight && AI < RiverMap.W && AJ < RiverMap.H ? RiverMap(AI, AJ) : -1;
}

void TXGlobalMapGenerator::SetRiverValue(Integer AI, Integer AJ, Integer AValue)
{
  if (AI >= 0 && AI < MapWidth && AJ >= 0 && AJ < MapHeight && AI < RiverMap.W && AJ < RiverMap.H)
    RiverMap(AI, AJ) = AValue;
}

Single TXGlobalMapGenerator::GetHeight(Integer AI, Integer AJ) const
{
  return AI >= 0 && AI <= MapWidth && AJ >= 0 && AJ <= MapHeight && AI < Heights.W && AJ < Heights.H ? Heights(AI, AJ) : 0;
}

bool TXGlobalMapGenerator::IsDepthCell(Integer AI, Integer AJ) const
{
  // Positions off the map count as depth, unlike in the neighbouring accessors, which return a
  // neutral value.
  return AI >= 0 && AI <= MapWidth && AJ >= 0 && AJ <= MapHeight && AI < DepthMask.W && AJ < DepthMask.H ? DepthMask(AI, AJ) != 0
                                                                                                    : true;
}

Single TXGlobalMapGenerator::GetCellAngle(Integer AI, Integer AJ) const
{
  return AI >= 0 && AI <= MapWidth && AJ >= 0 && AJ <= MapHeight && AI < AngleMap.W && AJ < AngleMap.H ? AngleMap(AI, AJ) : 0;
}

void TXGlobalMapGenerator::SmoothDeltaAt(Integer AI, Integer AJ, Integer ARadius)
{
  const auto Value = [this](Integer I, Integer J) { return Heights(I, J) + HeightDelta(I, J); };
  // The loops keep to the cells that may change (1 .. MapWidth - 1, 1 .. MapHeight - 1, inside the
  // grid), so a radius wider than the map costs no more than the map.
  const Int64 ALow = std::max<Int64>(-Int64(ARadius), 1 - Int64(AI));
  // Heights.W - 2 keeps the neighbour at I + 1 inside the grid, and the lower limit of 1 does the
  // same for I - 1.
  const Int64 AHigh = std::min<Int64>(ARadius, Int64(std::min(MapWidth - 1, Heights.W - 2)) - AI);
  const Int64 BLow = std::max<Int64>(-Int64(ARadius), 1 - Int64(AJ));
  const Int64 BHigh = std::min<Int64>(ARadius, Int64(std::min(MapHeight - 1, Heights.H - 2)) - AJ);
  for (Int64 A = ALow; A <= AHigh; ++A)
    for (Int64 B = BLow; B <= BHigh; ++B) {
      if (A * A + B * B > ARadius)
        continue;
      const Integer I = Integer(AI + A), J = Integer(AJ + B);
      const Single Mean = (Value(I, J) + Value(I + 1, J) + Value(I - 1, J) + Value(I, J + 1) + Value(I, J - 1)) / 5;
      // Heights stays untouched; the delta is chosen so that height plus delta equals the mean.
      // With a combined value of 10 and four neighbours at 5 the mean is 6, and a stored height of
      // 8 gets the delta -2. Later vertices in the loop already see the new delta.
      HeightDelta(I, J) = Mean - Heights(I, J);
    }
}

// generate.cpp - map-tool generate, random and generator-data: random maps on the project of the
// current folder, the generator's random numbers, and the sample generator files written from the
// tables below.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map_tool.h"

#include "game/generator/castle_generator.h"
#include "game/generator/generators.h"
#include "game/generator/wall_constructor.h"
#include "game/project/scene/camera_list.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "game/project/resource.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "platform/clock.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"
#include "tools/tool_project/tool_project.h"

namespace {

// ---- the sample generator files

struct TMgLocalSet
{
  // The fields are filled by position in MgLocalSets and copied one by one in
  // MapToolWriteGeneratorData; a new field needs a change in all three places.
  const char* Name;
  Single Density, MaxHills, HeightFactor, GlobalMix, LocalMix, Offset, SmoothLevel;
  Integer SmoothPasses;
  Single SmoothFactor, MinHeight, MaxHeight, CriticalDist;
};

// The presets in MgZones refer to these sets by name, so a renamed set has to be renamed there
// too.
const TMgLocalSet MgLocalSets[] = {
    {"plains", 0.0002f, 3, 0.6f, 0.6f, 0.4f, 10, 0.05f, 4, 0.5f, 0, 2, 0},
    {"hills", 0.0010f, 14, 0.7f, 0.3f, 0.7f, 14, 0.08f, 4, 0.5f, 0, 6, 4},
    {"mountains", 0.0016f, 32, 0.8f, 0.3f, 0.7f, 18, 0.3f, 3, 0.5f, 2, 12, 6},
};

// A tile by season: summer, autumn, winter, spring.
struct TMgTiles
{
  // Indexed by season number. If cGenSeasonCount grew beyond the names given below, the extra
  // entries would be null and MgSetTiles would pass them on.
  const char* Season[cGenSeasonCount];
};
// Index 2 is winter: there grass turns to snow and, in MgRock, rock turns to ice. The other three
// sets keep one tile all year.
const TMgTiles MgGrass{{"grass", "grass", "snow", "grass"}};
const TMgTiles MgSand{{"sand", "sand", "sand", "sand"}};
const TMgTiles MgRock{{"rock", "rock", "ice", "rock"}};
const TMgTiles MgSnow{{"snow", "snow", "snow", "snow"}};
const TMgTiles MgIce{{"ice", "ice", "ice", "ice"}};

// Tiles points at one of the constant sets above and is not owned.
struct TMgCover
{
  Single Frequency;
  const TMgTiles* Tiles;
};
struct TMgHeightZone
{
  const char* Name;
  // The ranges of a sample zone meet end to end, in Temperate -1..0.6, 0.6..9 and 9..10000, so
  // moving one limit means moving its neighbour.
  Single MinHeight, MaxHeight;
  std::vector<TMgCover> Covers;
};
struct TMgPresetEntry
{
  // Has to be the name of a row in MgLocalSets.
  const char* Set;
  Single Map, Border;
  // Say separately whether the set may be used on the map and in the border. The mountains of both
  // "Plains" presets have frequency 0 and OnMap false, so they are meant for the border alone.
  bool OnMap, OnBorder;
};
struct TMgPreset
{
  const char* Name;
  Integer Red, Green, Blue;
  std::vector<TMgPresetEntry> Entries;
};
struct TMgZone
{
  const char* Name;
  std::vector<TMgHeightZone> Heights;
  // The tiles of the single steep slope zone that each climatic zone gets.
  const TMgTiles* Steep;
  std::vector<TMgPreset> Presets;
  std::vector<const char*> Lights;
};

// MapToolGenerate falls back on the first zone and on the first preset of the chosen zone, so the
// order of these rows decides what a plain run uses.
const TMgZone MgZones[] = {
    {"Temperate",
     {{"Shore", -1, 0.6f, {{1, &MgSand}}},
      {"Meadow", 0.6f, 9, {{6, &MgGrass}, {0.4f, &MgSand}}},
      {"Upland", 9, 10000, {{3, &MgRock}, {2, &MgGrass}}}},
     &MgRock,
     {{"Plains", 80, 200, 80, {{"plains", 5, 1, true, true}, {"hills", 2, 2, true, true}, {"mountains", 0, 2, false, true}}},
      {"Hills", 160, 120, 60, {{"plains", 1, 1, true, true}, {"hills", 4, 1, true, true}, {"mountains", 2, 3, true, true}}}},
     {"Day", "Dusk"}},
    {"Northern",
     {{"Frost", -1, 3, {{3, &MgSnow}, {1, &MgIce}}}, {"Peaks", 3, 10000, {{2, &MgIce}, {1, &MgRock}}}},
     &MgIce,
     {{"Plains", 200, 220, 240, {{"plains", 4, 1, true, true}, {"hills", 1, 2, true, true}, {"mountains", 0, 2, false, true}}}},
     {"Dusk"}},
};

// The pattern covers of every sample zone.
struct TMgPatternCover
{
  const char* Name;
  const char* Pattern;
  Single Frequency;
  // MaxBorder also decides OnBorder when the file is written: Ponds, with 0, stay out of the
  // border.
  Integer MaxMap, MaxBorder;
  Single MinHeight, MaxHeight, MinAngle, MaxAngle;
  bool NoIntersect, LastStand;
};
const TMgPatternCover MgPatternCovers[] = {
    {"Knolls", "hill", 0.01f, 6, 4, -100, 100, 0, 90, false, false},
    {"Ponds", "pond", 0.01f, 4, 0, -100, 6, 0, 90, true, false},
    {"Ramps", "ramp", 0.01f, 3, 2, -100, 100, 0, 25, false, true},
};

// The SmoothTiles chains of the sample terrain sets (summer and winter).
const std::vector<const char*> MgSmoothChains[] = {{"sand", "grass", "rock"}, {"sand", "snow", "ice"}};

// Copies one tile name per season; used alike for the height covers and for the steep slopes.
void MgSetTiles(TXSeasonTileCovers& ACovers, const TMgTiles& ATiles)
{
  for (Integer S = 0; S < cGenSeasonCount; ++S)
    ACovers[size_t(S)].TileName = ATiles.Season[S];
}

// Turns a failed save into an exception, so the command does not go on with an incomplete set of
// files.
void MgCheckWritten(bool AWritten, const String& AFile)
{
  if (!AWritten)
    throw Exception(AFile + ": cannot write the file");
}

// ---- generate

struct TMgOptions
{
  // -1 marks an option that was not given, which keeps it apart from 0: season 0 is summer, and
  // border 0 switches the border off.
  Integer Width = 0, Height = 0, Border = -1, Cells = -1, Season = -1;
  String Out, Zone, Preset, Png, TilesPng, HeightsPgm;
  String Castle, Scheme, OccupiedPng;
  bool NoPatterns = false;
  Integer KeyLow = 0, KeyHigh = 0;
};

// StrToIntDef reports a failure through its default, so the smallest Integer serves as the mark.
// "abc" gives that value and is refused; the text "-2147483648" gives it too and is let through by
// the comparison. AValue is left alone on failure.
bool MgInteger(const std::string& AText, Integer& AValue)
{
  const Integer V = StrToIntDef(AText, -2147483647 - 1);
  if (V == -2147483647 - 1 && AText != "-2147483648")
    return false;
  AValue = V;
  return true;
}

// LOW[,HIGH]: two 32-bit halves.
bool MgKey(const std::string& AText, Integer& ALow, Integer& AHigh)
{
  // Without a comma substr(0, npos) takes the whole text, so "5" gives 5 and 0, and "5,7" gives 5
  // and 7. "5," is refused, because the empty second half is no number.
  const size_t Comma = AText.find(',');
  AHigh = 0;
  if (!MgInteger(AText.substr(0, Comma), ALow))
    return false;
  return Comma == std::string::npos || MgInteger(AText.substr(Comma + 1), AHigh);
}

// Both halves go through uint32_t so that a negative low half does not spread its sign into the
// high one: low -1 and high 1 give 0x1FFFFFFFF, which is 8589934591.
Int64 MgRandKey(Integer ALow, Integer AHigh)
{
  return Int64((uint64_t(uint32_t(AHigh)) << 32) | uint64_t(uint32_t(ALow)));
}

// The tile picture's colours: tile t shows colour t mod 8.
const Byte MgTilePalette[8][3] = {{60, 160, 60}, {130, 130, 130}, {220, 200, 120}, {240, 240, 250},
                                  {150, 200, 230}, {160, 90, 40}, {200, 60, 60}, {60, 60, 200}};

void MgWriteTilesPng(const TXTerrain& ATerrain, const String& AFile)
{
  const TXTerrainData& Data = *ATerrain.TerrainData();
  const Integer W = Data.Width(), H = Data.Height();
  // One row buffer serves the whole picture. The callback overwrites it for each row, so its
  // contents are valid just until the next call.
  std::vector<Byte> Row(size_t(W) * 4);
  // Cell (x, y) is pixel (x, y): the grid as the generator drew it.
  WriteRowsPng(AFile, W, H, [&](Integer AY) -> const Byte* {
    for (Integer X = 0; X < W; ++X) {
      // Shows the first tile entry of the cell; the others are not drawn.
      const Byte* C = MgTilePalette[Data.GetCellTiles(X, AY).Tiles[0] % 8];
      Row[size_t(X) * 4 + 0] = C[0];
      Row[size_t(X) * 4 + 1] = C[1];
      Row[size_t(X) * 4 + 2] = C[2];
      Row[size_t(X) * 4 + 3] = 255;
    }
    return Row.data();
  });
}

// A 16-bit binary PGM of the vertex heights, lowest black, highest white; vertex (i, j) is pixel (i, H - j).
void MgWriteHeightsPgm(TXTerrain& ATerrain, const String& AFile)
{
  TXTerrainData& Data = *ATerrain.TerrainData();
  // A grid of W x H cells has one more vertex than cells in each direction.
  const Integer W = Data.Width() + 1, H = Data.Height() + 1;
  const Single Low = Data.GetMinHeight(), High = Data.GetMaxHeight();
  // Spreads the heights over 0..65535, and a flat map gets 0 to avoid a division by zero. With
  // heights -2..6 the scale is 8191.875, so height 2 becomes 32767.5, rounded to 32768 and stored
  // as the bytes 128 and 0.
  const Double Scale = High > Low ? 65535.0 / (Double(High) - Low) : 0;
  std::string Bytes = Format("P5\n%d %d\n65535\n", W, H);
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      // Picture rows run downwards, so row 0 takes the last vertex row.
      const Integer V = Integer(std::lround((Double(Data.GetVertexHeight(X, H - 1 - Y)) - Low) * Scale));
      // A PGM with a maximum above 255 stores the high byte first.
      Bytes += char(Byte(V >> 8));
      Bytes += char(Byte(V & 0xFF));
    }
  // Opened as binary, since a height byte of 10 must not be turned into a line end.
  std::ofstream Out(AFile, std::ios::binary);
  Out << Bytes;
  if (!Out)
    throw Exception(AFile + ": cannot write the file");
}

// The project's camera right above the map's centre, looking down, the whole map in view.
void MgTopDownCamera(TXProject& AProject)
{
  TXCameraList* Cameras = AProject.RenderTree()->CameraList();
  TXCameraInfo* Info = Cameras->GetInfo(Cameras->AddInfo("TopDown"));
  // The longer side sets the distance, so a map that is not square still fits into the view.
  const Single Side = Single(std::max(AProject.Terrain()->Width(), AProject.Terrain()->Height()));
  Info->TargetX = 0;
  Info->TargetY = 0;
  Info->TargetZ = 0;
  Info->PosX = 0;
  // For a side of 128 the eye stands at height 217.6 and 1.28 off the centre. The direction leans
  // by the same small amount, which keeps the view from being exactly parallel to the vertical
  // axis, and still has length 1.
  Info->PosY = Side * 1.7f;
  Info->PosZ = 0.01f * Side;
  Info->DirX = 0;
  Info->DirY = -0.99995f;
  Info->DirZ = -0.01f;
  // Must be larger than the eye's height of 1.7 sides, or the ground would lie beyond the depth of
  // view.
  Info->DepthOfView = Side * 4;
  // Smoothing is off while the position is applied, so the one frame drawn afterwards already has
  // the new view. It is set to true afterwards, whatever it was before.
  Cameras->SmoothingChange = false;
  Cameras->ApplyInfo(Info);
  Cameras->SmoothingChange = true;
}

// Returns the exit status 1 so that callers can print the reason and leave in one statement.
int MgRefuse(const String& AReason)
{
  std::fprintf(stderr, "map-tool: %s\n", AReason.c_str());
  return 1;
}

// A value of the command line that does not parse or lies outside its range.
[[noreturn]] void MgUsage(const String& AReason)
{
  throw EUsageError(AReason);
}

} // namespace

// Fills a generator that belongs to no project and lets its collections save themselves, so the
// files get the form those classes write. The first save that fails throws, and files written
// before it stay.
void MapToolWriteGeneratorData(const std::string& ADir)
{
  std::filesystem::create_directories(ADir);
  const String Dir = ADir + "/";
  TXMapGenerator Gen;
  TXGlobalParams& P = *Gen.GlobalParams();
  P.Size = 256;
  P.Sharpness = 0.6f;
  P.TileChangeFactor = 0.3f;
  P.CellsResolution = 5;
  P.TileSmoothPasses = 2;
  // This name and CastlesFileName are fixed engine paths, not built from ADir. They must match the
  // files written at the end of this function, and they are found when ADir is a project's
  // data\generator.
  P.TileSmoothListFileName = ".\\data\\generator\\smoothtiles.cfg";
  P.PatternPlayerName = "Nature";
  P.PatternPlayerRace = "Wilds";
  P.CastlesFileName = ".\\data\\generator\\castlegen.cfg";
  P.CastlePlayerName = "castle";
  P.CastlePlayerRace = "Kingdom";
  P.CastlePatternsPlayerName = "CastleNature";
  P.CastlePatternsPlayerRace = "Wilds";
  P.CastlePlateauFactor = 2;
  MgCheckWritten(P.SaveToFile(Dir + "globalparams.cfg"), Dir + "globalparams.cfg");
  for (const TMgLocalSet& L : MgLocalSets) {
    TXTerrainLocalParamsItem* I = Gen.LocalParams()->Add();
    I->Name = L.Name;
    I->HillPointsDensity = L.Density;
    I->MaxHillsHeight = L.MaxHills;
    I->HillsHeightFactor = L.HeightFactor;
    I->GlobalMixFactor = L.GlobalMix;
    I->LocalMixFactor = L.LocalMix;
    I->OffsetRadius = L.Offset;
    I->SmoothLevel = L.SmoothLevel;
    I->SmoothPasses = L.SmoothPasses;
    I->SmoothFactor = L.SmoothFactor;
    I->MinHeight = L.MinHeight;
    I->MaxHeight = L.MaxHeight;
    I->CriticalPointsDist = L.CriticalDist;
  }
  MgCheckWritten(Gen.LocalParams()->SaveToFile(Dir + "localparams.cfg"), Dir + "localparams.cfg");
  for (const TMgZone& Z : MgZones) {
    TXClimaticZoneItem* Zone = Gen.ClimaticZones()->Add();
    Zone->Name = Z.Name;
    for (const TMgHeightZone& H : Z.Heights) {
      TXHeightTileZoneItem* Item = Zone->HeightTileZonesCollection.Add();
      Item->Name = H.Name;
      Item->MinHeight = H.MinHeight;
      Item->MaxHeight = H.MaxHeight;
      for (const TMgCover& C : H.Covers) {
        TXTileCoverItem* Cover = Item->TileCovers.Add();
        Cover->Frequency = C.Frequency;
        MgSetTiles(Cover->Covers, *C.Tiles);
      }
    }
    // One slope zone from 32 to 90 degrees, the same in each climatic zone apart from its tiles.
    TXAngleTileZoneItem* Steep = Zone->AngleTileZonesCollection.Add();
    Steep->MinAngle = 32;
    Steep->MaxAngle = 90;
    Steep->Probability = 0.85f;
    MgSetTiles(Steep->Covers, *Z.Steep);
    for (const TMgPreset& Pr : Z.Presets) {
      TXTerrainLocalPreset* Preset = Zone->TerrainLocalPresetList.AddTerrainLocalPreset();
      Preset->Name = Pr.Name;
      Preset->Red = Pr.Red;
      Preset->Green = Pr.Green;
      Preset->Blue = Pr.Blue;
      for (const TMgPresetEntry& E : Pr.Entries) {
        TXTerrainLocalParams* Entry = Preset->AddParams();
        // Stores the name of the set, not a link to it, so the set has to exist in localparams.cfg
        // under this name.
        Entry->ItemName = E.Set;
        Entry->MapFrequency = E.Map;
        Entry->BorderFrequency = E.Border;
        Entry->OnMap = E.OnMap;
        Entry->OnBorder = E.OnBorder;
      }
    }
    // The covers do not depend on the zone, so every zone gets its own copy of the whole table.
    for (const TMgPatternCover& C : MgPatternCovers) {
      TXPatternCover* Cover = Zone->PatternCoverList.AddPatternCover();
      Cover->Name = C.Name;
      Cover->PatternName = C.Pattern;
      Cover->Frequency = C.Frequency;
      Cover->MaxMapCount = C.MaxMap;
      Cover->MaxBorderCount = C.MaxBorder;
      Cover->MinHeight = C.MinHeight;
      Cover->MaxHeight = C.MaxHeight;
      Cover->MinAngle = C.MinAngle;
      Cover->MaxAngle = C.MaxAngle;
      // Derived from the limit instead of kept in the table: Knolls with 4 get true, Ponds with 0
      // get false.
      Cover->OnBorder = C.MaxBorder > 0;
      Cover->NoIntersect = C.NoIntersect;
      Cover->LastStand = C.LastStand;
    }
    // Every season gets the full list of the zone, so Temperate has Day and Dusk four times over,
    // each with frequency 1.
    for (Integer S = 0; S < cGenSeasonCount; ++S)
      for (const char* Id : Z.Lights) {
        TXLightPatternItem* Light = Zone->LightPatterns[size_t(S)].AddLightPatternItem();
        Light->ID = Id;
        Light->Frequency = 1;
      }
  }
  MgCheckWritten(Gen.ClimaticZones()->SaveToFile(Dir + "mapcover.cfg"), Dir + "mapcover.cfg");
  TQVRParserEx Smooth;
  // Each chain becomes a section of its own, with its tiles in the order of the chain.
  for (const auto& Chain : MgSmoothChains) {
    TQVRParserStruct* List = Smooth.AddSection()->ForceKey("SmoothTiles");
    for (const char* Name : Chain)
      List->ForceKey("*")->SetValue("TileName", Name);
  }
  MgCheckWritten(Smooth.SaveToFile(Dir + "smoothtiles.cfg"), Dir + "smoothtiles.cfg");
  // Writes castlegen.cfg, which CastlesFileName above refers to, and the files it needs.
  MapToolWriteCastleData(ADir);
}

int MapToolRandom(const std::vector<std::string>& AArgs)
{
  // Count stays -1 until a count has been read, which also lets the loop refuse a second one.
  Integer Low = 0, High = 0, Count = -1;
  for (size_t I = 0; I < AArgs.size(); ++I) {
    // A plain argument is taken as the count if none was read before and it is 0 or more; that
    // branch is empty because the test itself stores the value. With "5 6" the 6 is refused, as
    // Count is 5 by then.
    if (AArgs[I] == "--key" && I + 1 < AArgs.size()) {
      if (!MgKey(AArgs[++I], Low, High))
        MgUsage("--key: \"" + AArgs[I] + "\" is not LOW[,HIGH]");
    } else if (Count < 0 && MgInteger(AArgs[I], Count) && Count >= 0) {
    } else {
      MgUsage("random: \"" + AArgs[I] + "\" is not a count of 0 or more");
    }
  }
  if (Count < 0)
    MgUsage("random: the count is missing");
  TXMapGenerator Gen;
  Gen.SetRandomKey(Low, High);
  for (Integer I = 0; I < Count; ++I) {
    // The draw comes before the print, so each line shows the state after the draw next to the
    // number drawn.
    const Single V = Gen.RandomFloat();
    std::printf("%lld %.8f\n", static_cast<long long>(Gen.RandomState), Double(V));
  }
  return 0;
}

// Runs in stages: read the options, pin the random seeds, open the project, fill a request, let
// one frame step carry it out, then report and write the files. Returns 2 for a wrong form of the
// command and 1 for a refusal; values out of range throw through MgUsage.
int MapToolGenerate(const std::vector<std::string>& AArgs)
{
  TMgOptions O;
  if (AArgs.size() < 3)
    return 2;
  if (!MgInteger(AArgs[0], O.Width) || !MgInteger(AArgs[1], O.Height))
    MgUsage("generate: the size must be two numbers, not " + AArgs[0] + " x " + AArgs[1]);
  O.Out = AArgs[2];
  for (size_t I = 3; I < AArgs.size(); ++I) {
    const std::string& A = AArgs[I];
    const bool HasValue = I + 1 < AArgs.size();
    const std::string V = HasValue ? AArgs[I + 1] : std::string();
    // Starts as false for an option at the end of the line, so each option that needs a value is
    // refused there by the common test below the chain.
    bool Ok = HasValue;
    if (A == "--border")
      Ok = Ok && MgInteger(V, O.Border) && O.Border >= 0 && O.Border <= 1024;
    else if (A == "--cells")
      Ok = Ok && MgInteger(V, O.Cells);
    else if (A == "--season")
      Ok = Ok && MgInteger(V, O.Season) && O.Season >= 0 && O.Season < cGenSeasonCount;
    else if (A == "--key")
      Ok = Ok && MgKey(V, O.KeyLow, O.KeyHigh);
    else if (A == "--zone")
      O.Zone = V;
    else if (A == "--preset")
      O.Preset = V;
    else if (A == "--png")
      O.Png = V;
    else if (A == "--tiles-png")
      O.TilesPng = V;
    else if (A == "--heights")
      O.HeightsPgm = V;
    else if (A == "--castle")
      O.Castle = V;
    else if (A == "--scheme")
      O.Scheme = V;
    else if (A == "--occupied-png")
      O.OccupiedPng = V;
    else if (A == "--no-patterns") {
      // Takes no value, so it leaves the loop body before the value test and before the extra step
      // over the value.
      O.NoPatterns = true;
      continue;
    } else
      return 2;
    if (!Ok)
      MgUsage(A + ": \"" + V + "\" is not a valid value");
    // Steps over the value just used.
    ++I;
  }
  // Tested after the loop, as the size comes first on the line and the cells may come from any
  // position.
  if (O.Width < 16 || O.Width > 1024 || O.Height < 16 || O.Height > 1024)
    MgUsage(Format("the size must be 16..1024 a side, not %d x %d", O.Width, O.Height));
  if (O.Cells != -1 && (O.Cells < 1 || O.Cells > 16))
    MgUsage(Format("--cells must be 1..16, not %d", O.Cells));
  // A scheme image is read through a castle type, so it makes no sense without --castle.
  if (!O.Scheme.empty() && O.Castle.empty())
    return 2;

  // Why pinned: the sun's and the moon's flares take their seeds from the clock when made and the
  // weather reseeds from the counter, and the map keeps both; the key alone decides the map.
  SetPinnedRandomSeed(LongInt(O.KeyLow ^ O.KeyHigh));
  // Both seeds have to be set before Tool is made, because opening the project already creates
  // objects that draw on them.
  PinSeedCounter(MgRandKey(O.KeyLow, O.KeyHigh), 1);
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  // Of all the load results just those of the three generator files stop the command; other
  // resources that failed to load do not matter here.
  for (const TXResourceLoad& L : Project.Resource()->LoadReport())
    if ((L.Key == rkGenTerrainGlobalParamsFileName || L.Key == rkGenTerrainLocalParamsFileName ||
         L.Key == rkMapCoverCollectionFileName) &&
        L.State != rlsLoaded)
      return MgRefuse(L.FileName + ": " + (L.State == rlsMissing ? String("no such file") : L.Message));
  TXMapGenerator& Gen = *Project.MapGen();
  TXClimaticZonesCollection& Zones = *Gen.ClimaticZones();
  if (Zones.Count() == 0)
    return MgRefuse("the map cover holds no climatic zone");
  // The name is looked up just when one was given; without --zone the first zone of the file is
  // used.
  const TXClimaticZoneItem* Zone = O.Zone.empty() ? Zones.GetItem(0) : Zones.FindByName(O.Zone);
  if (!Zone)
    return MgRefuse("unknown climatic zone \"" + O.Zone + "\"");
  // Presets belong to a zone, so the same name may be known in one zone and refused in another.
  if (!O.Preset.empty() && !Zone->TerrainLocalPresetList.FindByName(O.Preset))
    return MgRefuse("unknown preset \"" + O.Preset + "\" of zone " + Zone->Name);
  // Preset may still be null here if the zone has no presets; the request then gets an empty name.
  const TXTerrainLocalPreset* Preset =
      O.Preset.empty() ? Zone->TerrainLocalPresetList.GetItem(0) : Zone->TerrainLocalPresetList.FindByName(O.Preset);

  TXGenMapRequest Request;
  Request.Width = O.Width;
  Request.Height = O.Height;
  Request.Zone = Zone->Name;
  Request.Preset = Preset ? Preset->Name : String();
  // Without --cells the project's global parameters decide, 5 in the sample files.
  Request.NumCells = O.Cells > 0 ? O.Cells : Gen.GlobalParams()->CellsResolution;
  // An option left out (-1) keeps the border on with width 0, 0 switches it off, and 32 asks for a
  // border of 32.
  Request.Border = O.Border != 0;
  Request.BorderWidth = std::max(O.Border, 0);
  Request.RandKey = MgRandKey(O.KeyLow, O.KeyHigh);
  // The option comes first, then the current season of the map; if there is no season set, the
  // request keeps its own default.
  if (O.Season >= 0)
    Request.SeasonInd = O.Season;
  else if (const TXSeasonSet* Set = Project.Map()->SeasonSet())
    Request.SeasonInd = Set->CurrentSeason();
  // A current index below 0 is raised to 0.
  Request.SeasonSetLibInd = std::max(Project.Resource()->SeasonSetLibrary()->CurrentIndex(), 0);
  Request.CastleTypeName = O.Castle;
  TXCastleGenerator& Castle = *Gen.CastleGenerator();
  if (!O.Castle.empty()) {
    // Loaded ahead of the run so that an unknown type is refused before any map is made, and the
    // scheme name is in place when the generator needs it.
    Castle.LoadFromFile(Gen.GlobalParams()->CastlesFileName);
    if (!Castle.GeneratorTypes.FindByName(O.Castle))
      return MgRefuse("unknown castle type \"" + O.Castle + "\"");
    if (!O.Scheme.empty()) {
      if (!std::filesystem::is_regular_file(O.Scheme))
        return MgRefuse(O.Scheme + ": no such scheme image");
      Castle.SchemeFileName = ToolEngineName(O.Scheme);
    }
  }
  Gen.PatternsEnabled = !O.NoPatterns;
  // Set by the callback during the run and tested afterwards: if a castle was asked for and this
  // is still false, its scheme was not accepted.
  bool Recognized = false;
  Gen.OnCastleRecognized = [&](TXCastleGenerator* ACastle) {
    Recognized = true;
    MapToolPrintCastle(*ACastle);
  };
  std::vector<Byte> Occupied;
  Integer OccupiedW = 0, OccupiedH = 0;
  // Copies the two maps at the moment the patterns have been placed, as the picture is written
  // much later. Bit 0 is the occupied map and bit 1 the no-intersect map, so a cell in both holds
  // 3. Cells are stored row by row.
  Gen.OnPatternsPlaced = [&](TXMapGenerator* AGen) {
    OccupiedW = AGen->GenWidth;
    OccupiedH = AGen->GenHeight;
    Occupied.assign(size_t(OccupiedW) * size_t(OccupiedH), 0);
    for (Integer X = 0; X < OccupiedW; ++X)
      for (Integer Y = 0; Y < OccupiedH; ++Y)
        Occupied[size_t(Y) * size_t(OccupiedW) + size_t(X)] = Byte(AGen->OccupiedMap(X, Y) | AGen->NoIntersectMap(X, Y) << 1);
  };
  const auto Start = std::chrono::steady_clock::now();
  // The deferred request, carried out by a frame step as a LAN session's is.
  Project.RequestGenMap(Request);
  // The map is made inside this call, so the callbacks run here, while the local variables they
  // refer to still exist. Errors come back through LastMapError and not as a result.
  Project.CadencerProgress(nullptr, 0.01, 1.0);
  if (!Project.LastMapError().empty())
    return MgRefuse(Project.LastMapError());
  const Double Seconds = std::chrono::duration<Double>(std::chrono::steady_clock::now() - Start).count();

  TXTerrain& Terrain = *Project.Terrain();
  std::printf("Size %d GenWidth %d Margin %d\n", Gen.GlobalParams()->Size, Gen.GenWidth, Gen.Margin);
  std::printf("key %d %d\n", O.KeyLow, O.KeyHigh);
  std::printf("zone %s preset %s\n", Request.Zone.c_str(), Request.Preset.c_str());
  std::printf("heights %.3f %.3f\n", Double(Terrain.TerrainData()->GetMinHeight()), Double(Terrain.TerrainData()->GetMaxHeight()));
  // The report goes to stdout and the refusals to stderr, so the two can be separated.
  for (const TXMapGenerator::TStageTime& T : Gen.StageTimes)
    std::printf("stage %s %.3f s\n", T.Name, T.Seconds);
  if (const TXClimaticZoneItem* Current = Gen.ClimaticZones()->GetCurrent())
    for (const auto& Cover : Current->PatternCoverList)
      std::printf("cover %s pattern %s planned %d + %d placed %d\n", Cover->Name.c_str(), Cover->PatternName.c_str(),
                  Cover->MapCountLimit, Cover->BorderCountLimit, Cover->StampCount);
  // Comes before the save, so a map whose castle was not recognised is reported but not written.
  if (!O.Castle.empty() && !Recognized)
    return MgRefuse("castle " + O.Castle + ": Unknown castle scheme");
  if (const TXCastleItem* Built = Project.WallConstructor()->CurrentCastle()) {
    std::printf("castle %s blocks %d walls %d\n", Built->Name.c_str(), Built->MainWallBlocks()->Count(),
                Project.WallConstructor()->CastleWallCount());
    for (Integer I = 0; I < Built->MainWallBlocks()->Count(); ++I) {
      const TXMainWallBlockItem* B = Built->GetMainWallBlock(I);
      std::printf("block %d %s %s at %.3f %.3f %.3f\n", I, BlockTypeToStr(B->BlockType), B->Name.c_str(), Double(B->Position.X),
                  Double(B->Position.Y), Double(B->Position.Z));
    }
  }
  std::printf("total %.3f s\n", Seconds);
  MapToolSnapShot(Project);
  // The map is saved before any picture, so a picture that fails leaves the finished map on disk.
  if (!Project.SaveMapToFile(ToolOutputName(O.Out)))
    return MgRefuse(O.Out + ": " + Project.LastMapError());
  if (!O.TilesPng.empty())
    MgWriteTilesPng(Terrain, O.TilesPng);
  if (!O.OccupiedPng.empty()) {
    // Free ground dark green, any stamp, road or tower light grey, what no later stamp may touch red.
    std::vector<Byte> Row(size_t(OccupiedW) * 4);
    WriteRowsPng(O.OccupiedPng, OccupiedW, OccupiedH, [&](Integer AY) -> const Byte* {
      for (Integer X = 0; X < OccupiedW; ++X) {
        const Byte V = Occupied[size_t(AY) * size_t(OccupiedW) + size_t(X)];
        // Bit 1 is tested first, so a cell holding 3 is red like one holding 2; 1 gives grey and 0
        // the dark green.
        const Byte C[3] = {Byte(V & 2 ? 220 : V & 1 ? 200 : 30), Byte(V & 2 ? 40 : V & 1 ? 200 : 90), Byte(V & 2 ? 40 : V & 1 ? 200 : 30)};
        Row[size_t(X) * 4 + 0] = C[0];
        Row[size_t(X) * 4 + 1] = C[1];
        Row[size_t(X) * 4 + 2] = C[2];
        Row[size_t(X) * 4 + 3] = 255;
      }
      return Row.data();
    });
  }
  if (!O.HeightsPgm.empty())
    MgWriteHeightsPgm(Terrain, O.HeightsPgm);
  if (!O.Png.empty()) {
    // The camera is moved after the save, and the other pictures do not depend on it.
    MgTopDownCamera(Project);
    Project.Viewer()->Render();
    const std::unique_ptr<TBitmap> Frame = Project.Viewer()->Buffer()->CaptureBitmap();
    // Without a usable frame the command ends with status 1, although the map and the other files
    // have been written.
    if (!Frame || Frame->Empty())
      return MgRefuse(O.Png + ": the frame could not be drawn (no GL context)");
    std::vector<Byte> Row(size_t(Frame->Width()) * 4);
    WriteRowsPng(O.Png, Frame->Width(), Frame->Height(), [&](Integer AY) -> const Byte* {
      const Byte* P = Frame->ScanLine(AY);
      const Integer B = Frame->BytesPerPixel();
      for (Integer X = 0; X < Frame->Width(); ++X) {
        // The frame holds blue, green, red in each pixel, while the PNG row wants red first. B is
        // the step between pixels, so frames with 3 or 4 bytes a pixel both work, and the alpha is
        // set to opaque.
        Row[size_t(X) * 4 + 0] = P[X * B + 2];
        Row[size_t(X) * 4 + 1] = P[X * B + 1];
        Row[size_t(X) * 4 + 2] = P[X * B + 0];
        Row[size_t(X) * 4 + 3] = 255;
      }
      return Row.data();
    });
  }
  return 0;
}

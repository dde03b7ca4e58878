// main.cpp - globalmap-tool: the global map generator on the project of the current folder, headless.
//   globalmap-tool generate SETTINGS.cfg OUT.map [--key N] [--png OUT.png] [--tiles-png OUT.png]
//                  [--angle-map OUT.bmp] [--river-map OUT.bmp] [--plan-png OUT.png]
//                  [--towns OUT.cfg]
//       runs every stage with the settings file, prints each stage's line, the map size, its lowest
//       and highest height, the tile counts, the water fields, the rivers with their key points and
//       decals, the towns per country, the roads with their lengths and bridges and the pattern and
//       forest counts, and writes the map, a top-down picture, the tile grid in a fixed palette, the
//       slope picture, the river map (a cell a pixel, coloured by its river stretch) and the plan (a
//       cell a pixel: land by height, water, rivers, roads, forest, towns and bridges); --towns writes
//       the list of towns there in place of the settings' OutputDataFileName.
//   globalmap-tool prepare-rivers SETTINGS.cfg OUT.bmp
//       prepares the settings' unprepared river image into the river map OUT.bmp.
//   globalmap-tool settings SETTINGS.cfg [--save OUT.cfg]
//       prints every key as read and writes the settings back.
// Exit status 0 on success, 1 with the reason for refused input, 2 for bad usage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/generator/generators.h"
#include "game/generator/decal_sets.h"
#include "game/objects/track_node_set.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/terrain/decals.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/files.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const GmtUsageText =
  "usage: globalmap-tool generate SETTINGS.cfg OUT.map [--key N] [--png OUT.png] [--tiles-png OUT.png] "
  "[--angle-map OUT.bmp] [--river-map OUT.bmp] [--plan-png OUT.png] [--towns OUT.cfg]\n"
  "       globalmap-tool prepare-rivers SETTINGS.cfg OUT.bmp\n"
  "       globalmap-tool settings SETTINGS.cfg [--save OUT.cfg]\n";

// Refused input: the message goes to standard error and the tool ends with status 1.
class EGlobalMapTool : public Exception
{
public:
  using Exception::Exception;
};

struct TGmtOptions
{
  std::string Settings, Out, Png, TilesPng, AngleMap, RiverMap, PlanPng, Towns, Save;
  bool HasKey = false;
  Int64 Key = 0;
};

// The options after the command's positional arguments; false for a malformed command line.
bool GmtParse(const std::vector<std::string>& AArgs, size_t APositional, bool AGenerate, TGmtOptions& AOptions)
{
  if (AArgs.size() < 1 + APositional)
    return false;
  AOptions.Settings = AArgs[1];
  if (AGenerate)
    AOptions.Out = AArgs[2];
  for (size_t I = 1; I <= APositional; ++I)
    if (LooksLikeOption(AArgs[I]))
      return false;
  for (size_t I = 1 + APositional; I < AArgs.size(); I += 2) {
    if (I + 1 >= AArgs.size())
      return false;
    const std::string& A = AArgs[I];
    const std::string& V = AArgs[I + 1];
    if (AGenerate && A == "--key") {
      if (!TryStrToInt64(V, AOptions.Key))
        return false;
      AOptions.HasKey = true;
    } else if (AGenerate && A == "--png") {
      AOptions.Png = V;
    } else if (AGenerate && A == "--tiles-png") {
      AOptions.TilesPng = V;
    } else if (AGenerate && A == "--angle-map") {
      AOptions.AngleMap = V;
    } else if (AGenerate && A == "--river-map") {
      AOptions.RiverMap = V;
    } else if (AGenerate && A == "--plan-png") {
      AOptions.PlanPng = V;
    } else if (AGenerate && A == "--towns") {
      AOptions.Towns = V;
    } else if (!AGenerate && A == "--save") {
      AOptions.Save = V;
    } else {
      return false;
    }
  }
  return true;
}

void GmtLoadSettings(TXGlobalMapGenerator& AGen, const std::string& AFile)
{
  const String Name = ToolEngineName(AFile);
  if (!FileExists(Name))
    throw EGlobalMapTool(AFile + ": no such settings file");
  if (!AGen.LoadFromFile(Name))
    throw EGlobalMapTool(AFile + ": not a settings file (a property-tree document with a section)");
}

// The tile picture's colours: tile t shows colour t mod 8.
const Byte GmtTilePalette[8][3] = {{60, 160, 60}, {130, 130, 130}, {220, 200, 120}, {170, 190, 90},
                                   {150, 110, 70}, {90, 90, 90}, {110, 90, 60}, {60, 60, 200}};

// Cell (x, y) of the terrain is pixel (x, y), coloured by its first corner's tile.
void GmtWriteTilesPng(const TXTerrain& ATerrain, const std::string& AFile)
{
  const TXTerrainData& Data = *ATerrain.TerrainData();
  const Integer W = Data.Width(), H = Data.Height();
  std::vector<Byte> Row(size_t(W) * 4);
  WriteRowsPng(AFile, W, H, [&](Integer AY) -> const Byte* {
    for (Integer X = 0; X < W; ++X) {
      const Byte* C = GmtTilePalette[Data.GetCellTiles(X, AY).Tiles[0] % 8];
      for (Integer K = 0; K < 3; ++K)
        Row[size_t(X) * 4 + size_t(K)] = C[K];
      Row[size_t(X) * 4 + 3] = 255;
    }
    return Row.data();
  });
}

// What the water, river, town, road, pattern and forest stages made.
void GmtPrintStages(const TXGlobalMapGenerator& AGen)
{
  std::printf("water fields %d (water from %.3f to %.3f)\n", AGen.WaterFieldCount, Double(AGen.WaterMinY), Double(AGen.WaterMaxY));
  std::printf("river key points %d\n", AGen.RiverKeyPoints->Count());
  for (size_t K = 0; K < AGen.Rivers.size(); ++K)
    std::printf("river %zu: %d key points, %d decals\n", K + 1, AGen.Rivers[K].KeyPoints, AGen.Rivers[K].Decals);
  for (const auto& Country : AGen.Fractions) {
    Integer Count = 0;
    for (const TXTown* Town : AGen.AllTowns)
      Count += Town->PlayerName == Country->PlayerName ? 1 : 0;
    std::printf("country %s: %d towns\n", Country->PlayerName.c_str(), Count);
    for (const TXTown* Town : AGen.AllTowns) {
      if (Town->PlayerName != Country->PlayerName)
        continue;
      const String Name = Town->Name.empty() ? String("(unnamed)") : Town->Name;
      std::printf("  %s %s at %.1f %.1f", Town->TownType.c_str(), Name.c_str(), Double(Town->Position.X), Double(Town->Position.Z));
      if (Town->Parent)
        std::printf(", by %s", Town->Parent->Name.c_str());
      std::printf("\n");
    }
  }
  for (const auto& Road : AGen.Roads)
    std::printf("road %s - %s: length %.1f, %d bridges\n", Road.From.c_str(), Road.To.c_str(), Double(Road.Length), Road.Bridges);
  std::printf("village roads %d\n", AGen.VillageRoads);
  std::printf("bridges %d recorded, %d stamped\n", AGen.BridgeInfoList.Count(), AGen.BridgeCount);
  std::printf("cover patterns %d\n", AGen.PatternCount);
  std::printf("forest patterns %d\n", AGen.ForestCount);
}

// The river map, a cell a pixel (row 0 at the north edge, as the images are drawn): each river
// stretch in its recipe's colour, the rest white.
void GmtWriteRiverMap(const TXGlobalMapGenerator& AGen, const std::string& AFile)
{
  const TXRiverDecalSet* Set = AGen.RiverSet();
  TBitmap B(AGen.MapWidth, AGen.MapHeight);
  for (Integer I = 0; I < AGen.MapWidth; ++I)
    for (Integer J = 0; J < AGen.MapHeight; ++J) {
      const Integer V = AGen.RiverMap(I, J);
      const TXRiverDecalSubset* Subset = Set && V >= 0 ? Set->GetSubset(V) : nullptr;
      B.SetPixel(I, J, TColor(V < 0 ? GlobalPackColor(255, 255, 255) : Subset ? Subset->RiverColor : 0));
    }
  std::unique_ptr<TStream> Stream = CreateFileStream(ToolEngineName(AFile), fmCreate);
  if (!Stream)
    throw EGlobalMapTool(AFile + ": cannot write the file");
  B.SaveToStream(Stream.get());
}

// The plan, a cell a pixel: land grey-green by height, water blue, rivers dark blue, roads and town
// sites brown, forest green, towns red, bridges yellow.
void GmtWritePlanPng(const TXGlobalMapGenerator& AGen, const TXProject& AProject, const std::string& AFile)
{
  const Integer W = AGen.MapWidth, H = AGen.MapHeight;
  Single Low = 3.4e38f, High = -3.4e38f;
  for (const Single V : AGen.Heights.Data)
    Low = std::min(Low, V), High = std::max(High, V);
  std::vector<Byte> Cells(size_t(W) * size_t(H) * 3);
  const auto Paint = [&](Integer I, Integer J, Byte R, Byte G, Byte B) {
    if (I < 0 || J < 0 || I >= W || J >= H)
      return;
    Byte* C = &Cells[(size_t(J) * size_t(W) + size_t(I)) * 3];
    C[0] = R, C[1] = G, C[2] = B;
  };
  for (Integer I = 0; I < W; ++I)
    for (Integer J = 0; J < H; ++J) {
      const Single T = High > Low ? (AGen.Heights(I, J) - Low) / (High - Low) : 0;
      const Byte L = Byte(90 + 140 * T);
      Paint(I, J, Byte(L * 0.85), L, Byte(L * 0.7));
      if (AGen.OccupiedMask(I, J))
        Paint(I, J, 150, 110, 70);
      if (AGen.ForestMask(I, J))
        Paint(I, J, 30, 110, 40);
      if (AGen.DepthMask(I, J) || AGen.Heights(I, J) < AGen.WaterMinY)
        Paint(I, J, 60, 110, 210);
      if (AGen.RiverMap(I, J) >= 0)
        Paint(I, J, 20, 40, 150);
    }
  // The decals along their length: river decals light blue, road decals brown.
  if (const TXDecalManager* Decals = AProject.Map() ? AProject.Map()->DecalManager() : nullptr)
    for (Integer K = std::max(AGen.RiverDecalFirstInd, 0); K <= std::min(AGen.RoadDecalLastInd, Decals->GetCount() - 1); ++K) {
      TXDecal* Decal = Decals->GetDecal(K);
      const bool River = K <= AGen.RiverDecalLastInd;
      TVector3f Along;
      Vec3RotateAroundY(Decal->Direction()->GetAsAffineVector(), Along, DegreesToRadians(Decal->TexRollAngle()));
      const Single Half = Decal->Height() * Decal->ScaleFactor().X / 2;
      const TVector3f P = Decal->Position()->GetAsAffineVector();
      for (Single T = -Half; T <= Half; T += 0.5f)
        Paint(Integer(std::floor(P.X + Along.X * T)) + W / 2, Integer(std::floor(P.Z + Along.Z * T)) + H / 2, River ? 90 : 120,
              River ? 170 : 70, River ? 250 : 30);
    }
  for (const TXTown* Town : AGen.AllTowns)
    for (Integer A = -1; A <= 1; ++A)
      for (Integer B = -1; B <= 1; ++B)
        Paint(Integer(std::floor(Town->Position.X)) + W / 2 + A, Integer(std::floor(Town->Position.Z)) + H / 2 + B, 220, 30, 30);
  for (const auto& Bridge : AGen.BridgeInfoList)
    for (Integer A = -1; A <= 1; ++A)
      for (Integer B = -1; B <= 1; ++B)
        Paint(Integer(std::floor(Bridge->Position.X)) + W / 2 + A, Integer(std::floor(Bridge->Position.Z)) + H / 2 + B, 250, 220, 40);
  std::vector<Byte> Row(size_t(W) * 4);
  WriteRowsPng(AFile, W, H, [&](Integer AY) -> const Byte* {
    for (Integer X = 0; X < W; ++X) {
      for (Integer K = 0; K < 3; ++K)
        Row[size_t(X) * 4 + size_t(K)] = Cells[(size_t(AY) * size_t(W) + size_t(X)) * 3 + size_t(K)];
      Row[size_t(X) * 4 + 3] = 255;
    }
    return Row.data();
  });
}

int GmtPrepareRivers(const std::vector<std::string>& AArgs)
{
  if (AArgs.size() != 3 || LooksLikeOption(AArgs[1]) || LooksLikeOption(AArgs[2]))
    return UsageError(GmtUsageText);
  CheckOutputFolder(AArgs[2]);
  ToolPrepareHeadless();
  TXGlobalMapGenerator Gen;
  GmtLoadSettings(Gen, AArgs[1]);
  Gen.RiverMapFileName = ToolEngineName(AArgs[2]);
  if (!Gen.PrepareRivers())
    throw EGlobalMapTool(Gen.UnpreparedRiversFileName.empty()
                           ? String("the settings name no unprepared river image (UnpreparedRiversFileName)")
                           : Gen.UnpreparedRiversFileName + ": no such river image");
  std::printf("prepared %s (%d x %d)\n", AArgs[2].c_str(), Gen.BitMap.Width(), Gen.BitMap.Height());
  return 0;
}

int GmtSettings(const std::vector<std::string>& AArgs)
{
  TGmtOptions O;
  if (!GmtParse(AArgs, 1, false, O))
    return UsageError(GmtUsageText);
  if (!O.Save.empty())
    CheckOutputFolder(O.Save);
  ToolPrepareHeadless();
  TXGlobalMapGenerator Gen;
  GmtLoadSettings(Gen, O.Settings);
  for (const String& Line : GlobalSettingsListing(Gen))
    std::printf("%s\n", Line.c_str());
  if (!O.Save.empty() && !Gen.SaveToFile(ToolEngineName(O.Save)))
    throw EGlobalMapTool(O.Save + ": cannot write the file");
  return 0;
}

int GmtGenerate(const std::vector<std::string>& AArgs)
{
  TGmtOptions O;
  if (!GmtParse(AArgs, 2, true, O))
    return UsageError(GmtUsageText);
  for (const std::string* File : {&O.Out, &O.Png, &O.TilesPng, &O.AngleMap, &O.RiverMap, &O.PlanPng, &O.Towns})
    if (!File->empty())
      CheckOutputFolder(*File);
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  TXGlobalMapGenerator& Gen = *Project.GlobalMapGen();
  GmtLoadSettings(Gen, O.Settings);
  if (O.HasKey)
    Gen.RandKey = O.Key;
  if (!O.Towns.empty()) {
    Gen.CheckOutputFileName();
    Gen.OutputDataFileName.clear();
  }
  std::printf("key %lld\n", static_cast<long long>(Gen.RandKey));
  // The stage lines on standard output, the errors and misses on standard error.
  const TDebugLogSink Old = SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    std::fprintf(AKind == dlkTime ? stdout : stderr, "%s\n", AMessage.c_str());
  });
  try {
    Gen.Generate();
  } catch (...) {
    SetDebugLogSink(Old);
    throw;
  }
  SetDebugLogSink(Old);

  TXTerrain& Terrain = *Project.Terrain();
  TXTerrainData& Data = *Terrain.TerrainData();
  std::printf("map %d x %d\n", Terrain.Width(), Terrain.Height());
  std::printf("heights %.3f %.3f\n", Double(Data.GetMinHeight()), Double(Data.GetMaxHeight()));
  GmtPrintStages(Gen);
  std::map<Integer, Int64> Counts;
  for (const Byte T : Gen.TileMap.Data)
    ++Counts[T];
  const TXTerrainSet* Set = Gen.Site() ? Gen.Site()->CurrentTerrainSet() : nullptr;
  for (const auto& [Tile, Count] : Counts)
    std::printf("tile %d %s: %lld vertices\n", Tile, Set && Set->GetTileBlock(Tile) ? Set->GetTileBlock(Tile)->TileBlockName.c_str() : "?",
                static_cast<long long>(Count));
  if (!Project.SaveMapToFile(ToolOutputName(O.Out)))
    throw EGlobalMapTool(O.Out + ": " + Project.LastMapError());
  std::printf("wrote %s\n", O.Out.c_str());
  if (!O.TilesPng.empty()) {
    GmtWriteTilesPng(Terrain, O.TilesPng);
    std::printf("wrote %s\n", O.TilesPng.c_str());
  }
  if (!O.AngleMap.empty()) {
    Gen.SaveAngleMap(ToolEngineName(O.AngleMap));
    std::printf("wrote %s\n", O.AngleMap.c_str());
  }
  if (!O.Towns.empty()) {
    if (!Gen.WriteTownsFile(ToolEngineName(O.Towns)))
      throw EGlobalMapTool(O.Towns + ": cannot write the file");
    std::printf("wrote %s\n", O.Towns.c_str());
  }
  if (!O.RiverMap.empty()) {
    GmtWriteRiverMap(Gen, O.RiverMap);
    std::printf("wrote %s\n", O.RiverMap.c_str());
  }
  if (!O.PlanPng.empty()) {
    GmtWritePlanPng(Gen, Project, O.PlanPng);
    std::printf("wrote %s\n", O.PlanPng.c_str());
  }
  if (!O.Png.empty()) {
    const Single Side = Single(std::max(Terrain.Width(), Terrain.Height()));
    const TVector3f Eye{0, Side * 1.2f, 0.01f * Side};
    ToolAimCamera(Project, &Eye, nullptr);
    const std::unique_ptr<TQVRBitmap32> Frame = ToolDrawFrames(Project, 512, 512, 2);
    WriteBitmapPng(O.Png, *Frame);
    std::printf("wrote %s\n", O.Png.c_str());
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(GmtUsageText);
  if (argc < 2)
    return UsageError(GmtUsageText);
  const std::vector<std::string> Args(argv + 1, argv + argc);
  return RunRefusingFailures("globalmap-tool", [&] {
    if (Args[0] == "generate")
      return GmtGenerate(Args);
    if (Args[0] == "settings")
      return GmtSettings(Args);
    if (Args[0] == "prepare-rivers")
      return GmtPrepareRivers(Args);
    return UsageError(GmtUsageText, "unknown command \"" + Args[0] + "\"");
  });
}

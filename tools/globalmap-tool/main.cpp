// main.cpp - globalmap-tool: the global map generator on the project of the current folder, headless.
//   globalmap-tool generate SETTINGS.cfg OUT.map [--key N] [--png OUT.png] [--tiles-png OUT.png]
//                  [--angle-map OUT.bmp]
//       runs the pipeline with the settings file, prints each stage's line, the flags of the stages
//       not built yet, the map size, its lowest and highest height and the tile counts, and writes
//       the map, a top-down picture, the tile grid in a fixed palette and the slope picture.
//   globalmap-tool settings SETTINGS.cfg [--save OUT.cfg]
//       prints every key as read and writes the settings back.
// Exit status 0 on success, 1 with the reason for refused input, 2 for bad usage.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/generator/generators.h"
#include "game/project/project.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/files.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const GmtUsageText =
  "usage: globalmap-tool generate SETTINGS.cfg OUT.map [--key N] [--png OUT.png] [--tiles-png OUT.png] "
  "[--angle-map OUT.bmp]\n"
  "       globalmap-tool settings SETTINGS.cfg [--save OUT.cfg]\n";

// Refused input: the message goes to standard error and the tool ends with status 1.
class EGlobalMapTool : public Exception
{
public:
  using Exception::Exception;
};

struct TGmtOptions
{
  std::string Settings, Out, Png, TilesPng, AngleMap, Save;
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
  for (const std::string* File : {&O.Out, &O.Png, &O.TilesPng, &O.AngleMap})
    if (!File->empty())
      CheckOutputFolder(*File);
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  TXGlobalMapGenerator& Gen = *Project.GlobalMapGen();
  GmtLoadSettings(Gen, O.Settings);
  if (O.HasKey)
    Gen.RandKey = O.Key;
  std::printf("key %lld\n", static_cast<long long>(Gen.RandKey));
  for (const char* Flag : TXGlobalMapGenerator::UnbuiltStageFlags())
    std::printf("%s: not built\n", Flag);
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
    return UsageError(GmtUsageText, "unknown command \"" + Args[0] + "\"");
  });
}

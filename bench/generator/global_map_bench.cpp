// The global map generator. GlobalTerrain: the terrain stages of a 512 x 512 map from 513 x 513
// height and surface bitmaps (the images decoded and sampled, heights smoothed, slopes measured,
// base and slope tiles drawn, tiles smoothed, everything written into the terrain), beside
// GlobalTerrainPlainPass: the same images decoded and every pixel's grey level read and written
// into the terrain once. The ratio is the pipeline's cost per pixel over a plain pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

#include "game/generator/global_map_generator.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"

namespace {

constexpr Integer cGbSide = 512;
// One more than the side, since 512 cells in a row have 513 vertices: the plain pass writes pixel
// X straight to vertex X, for X from 0 to 512.
constexpr Integer cGbImage = 513;

// Two schemes keyed by ground colour. The surface's green (40, 160, 40) lies in the first range
// and its grey (180, 180, 180) in the second, so both are used. The tile names must match the
// names given to Blocks below.
const char* const cGbSchemes = "section.begin\n RGBStart = 0.100.0\n RGBEnd = 100.255.100\n HeightTileZones : struct.begin\n"
                               "  * : struct.begin\n MinHeight = -1\n MaxHeight = 1000\n BaseTiles : struct.begin\n"
                               "   * : struct.begin\n TileName = grass\n Freq = 2\n struct.end\n"
                               "   * : struct.begin\n TileName = sand\n Freq = 1\n struct.end\n struct.end\n"
                               "  AngleTiles : struct.begin\n * : struct.begin\n AngleStart = 20\n AngleEnd = 90\n"
                               "   TileName = rock\n Freq = 0.8\n struct.end\n struct.end\n struct.end\n struct.end\n"
                               "section.end\nsection.begin\n RGBStart = 101.101.101\n RGBEnd = 255.255.255\n"
                               " HeightTileZones : struct.begin\n * : struct.begin\n MinHeight = -1\n MaxHeight = 1000\n"
                               "  BaseTiles : struct.begin\n * : struct.begin\n TileName = rock\n Freq = 1\n struct.end\n"
                               "  struct.end\n struct.end\n struct.end\nsection.end\n";
const char* const cGbSmooth = "section.begin\n SmoothTiles : struct.begin\n * : struct.begin\n TileName = sand\n struct.end\n"
                              " * : struct.begin\n TileName = grass\n struct.end\n * : struct.begin\n TileName = rock\n"
                              " struct.end\n struct.end\nsection.end\n";

// A program folder of its own with the two bitmaps (value-noise hills, two ground colours) and the
// files; a terrain of the map's size with one terrain set, and a generator over them.
struct TGbWorld
{
  // Hands the generator the world's own terrain and seasons through a plain pointer. The generator
  // holds the site and is itself a member of the world, so the pointer stays good as long as the
  // world is neither copied nor moved.
  class TSite : public TXGlobalMapSite
  {
  public:
    explicit TSite(TGbWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return &FWorld->Seasons; }
    void NewMap(Integer AWidth, Integer AHeight) override { FWorld->Terrain.SetSize(AWidth, AHeight); }

  private:
    TGbWorld* FWorld;
  };

  // Read while the members are initialised, before the constructor body switches the folder, so
  // the destructor can put the old one back.
  String OldProgram = NativeProgramFolder();
  // The random suffix keeps worlds, and runs side by side, out of each other's files, which the
  // destructor deletes.
  std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("tervane-bench-global-" + std::to_string(std::random_device()()));
  TXTileBlock Blocks[3];
  TXTerrainSet Set{nullptr, nullptr};
  TXSeasonSet Seasons;
  TXTerrain Terrain{nullptr};
  // Declared last, so destroyed first, while the terrain and seasons its site points to still
  // exist.
  TXGlobalMapGenerator Gen;

  TGbWorld()
  {
    std::filesystem::create_directories(Folder / "data");
    // Must come before the files are written and read by their ".\\data" names, which are relative
    // to the program folder.
    SetNativeProgramFolder(Folder.string());
    const char* Names[] = {"grass", "sand", "rock"};
    for (Integer I = 0; I < 3; ++I) {
      Blocks[I].TileBlockName = Names[I];
      Set.AddEntry(&Blocks[I], nullptr);
    }
    for (Byte S = 0; S < 4; ++S)
      Seasons.SetTerrainSet(S, &Set);
    // Sized here as well as in NewMap, because the plain pass writes vertices without ever calling
    // Generate.
    Terrain.SetSize(cGbSide, cGbSide);
    TBitmap Height(cGbImage, cGbImage), Surface(cGbImage, cGbImage);
    for (Integer Y = 0; Y < cGbImage; ++Y)
      for (Integer X = 0; X < cGbImage; ++X) {
        // Stays within 7 to 247, so it fits one colour channel. At (0, 0) it is 127 + 0 + 60 =
        // 187.
        const Integer G = Integer(127 + 60 * std::sin(X / 31.0) + 60 * std::cos(Y / 17.0));
        // 65793 is 65536 + 256 + 1, so the product repeats G in the three channels: 187 becomes
        // 0xBBBBBB, a pure grey.
        Height.SetPixel(X, Y, G * 65793);
        // Ground above level 150 gets the second scheme's colour, the rest the first's, so the
        // tile choice follows the hills.
        Surface.SetPixel(X, Y, G > 150 ? GlobalPackColor(180, 180, 180) : GlobalPackColor(40, 160, 40));
      }
    Height.SaveToFile((Folder / "data" / "height.bmp").string());
    Surface.SaveToFile((Folder / "data" / "surface.bmp").string());
    ReplaceFileContents(".\\data\\schemes.cfg", cGbSchemes);
    ReplaceFileContents(".\\data\\smooth.cfg", cGbSmooth);
    Gen.SetSite(std::make_unique<TSite>(this));
    Gen.MapWidth = Gen.MapHeight = cGbSide;
    Gen.MaxHeight = 30;
    Gen.SmoothPasses = 2;
    Gen.SharpFactor = 0.05f;
    Gen.TileSmoothPasses = 1;
    Gen.HeightDataFileName = ".\\data\\height.bmp";
    Gen.SurfaceFileName = ".\\data\\surface.bmp";
    Gen.TileCoverFileName = ".\\data\\schemes.cfg";
    Gen.TileSmoothListFileName = ".\\data\\smooth.cfg";
    // The later stages are switched off, which leaves the terrain stages to be timed.
    Gen.IsResetHeightField = Gen.IsAddPatterns = Gen.IsAddTowns = Gen.IsAddRoads = Gen.IsAddRivers = false;
    Gen.IsAddForest = Gen.UpdateTerrain = false;
  }
  ~TGbWorld()
  {
    SetNativeProgramFolder(OldProgram);
    std::error_code E;
    // The error_code overload reports a failed delete through E instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(Folder, E);
  }
};

void BM_GlobalTerrain(benchmark::State& AState)
{
  TGbWorld W;
  W.Gen.RandKey = 1;
  W.Gen.Generate();
  // Checked on an untimed run: heights must have reached the terrain and both schemes must have
  // been read. After SkipWithError the timed loop below runs no iteration.
  if (W.Terrain.TerrainData()->GetMaxHeight() <= 0 || W.Gen.TileMapSchemes.Count() != 2)
    AState.SkipWithError("the terrain stages did not run");
  for (auto _ : AState)
    W.Gen.Generate();
  // Counts 513 x 513 = 263,169 pixels an iteration, although two images are read. The plain pass
  // counts the same way, so the two rates compare directly.
  AState.counters["pixels/s"] = benchmark::Counter(Double(AState.iterations()) * cGbImage * cGbImage, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobalTerrain)->Unit(benchmark::kMillisecond);

void BM_GlobalTerrainPlainPass(benchmark::State& AState)
{
  TGbWorld W;
  TXTerrainData& Data = *W.Terrain.TerrainData();
  const auto Pass = [&] {
    // The height image comes last, so its levels are what stays in the terrain for the check
    // below. Dividing by 65793 undoes the grey packing: 0xBBBBBB gives 187 again.
    for (const char* Name : {".\\data\\surface.bmp", ".\\data\\height.bmp"}) {
      W.Gen.LoadImage(Name);
      // Taken after LoadImage, which leaves the decoded image in the generator's BitMap; the loops
      // use that image's own size.
      const TBitmap& B = W.Gen.BitMap;
      for (Integer Y = 0; Y < B.Height(); ++Y)
        for (Integer X = 0; X < B.Width(); ++X)
          Data.SetVertexHeight(X, Y, Single(B.GetPixel(X, Y) / 65793));
    }
  };
  Pass();
  if (Data.GetMaxHeight() <= 0)
    AState.SkipWithError("the pass wrote nothing");
  for (auto _ : AState)
    Pass();
  AState.counters["pixels/s"] = benchmark::Counter(Double(AState.iterations()) * cGbImage * cGbImage, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobalTerrainPlainPass)->Unit(benchmark::kMillisecond);

} // namespace

// river_images.cpp - fuzz target: the global map's river images. Arbitrary bytes read as the
// unprepared river image are prepared into a river map (or refused with an error), and the river
// map is traced into river key points; both must end, whatever the lines look like.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/track_node_set.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"

namespace {

// The settings of the fuzzed runs: black lines on white, two width classes.
void RiSettings(TXGlobalMapGenerator& AGen)
{
  AGen.MapWidth = AGen.MapHeight = 64;
  AGen.RiverColor = GlobalPackColor(0, 0, 0);
  AGen.BgColor = GlobalPackColor(255, 255, 255);
  AGen.UnrecognizedColor = GlobalPackColor(255, 0, 255);
  AGen.RiverPointsDistance = 4;
  const struct
  {
    Integer Min, Max, Color;
  } Classes[] = {{1, 2, GlobalPackColor(0, 0, 255)}, {3, 6, GlobalPackColor(0, 0, 128)}};
  for (const auto& C : Classes) {
    TXRiverColor* Class = AGen.RiverColors.Add();
    Class->MinWidth = C.Min;
    Class->MaxWidth = C.Max;
    Class->Color = C.Color;
  }
}

std::string RiBitmap(Integer AW, Integer AH, const std::vector<std::pair<Integer, Integer>>& APixels, TColor AColor)
{
  TBitmap B(AW, AH);
  for (Integer Y = 0; Y < AH; ++Y)
    for (Integer X = 0; X < AW; ++X)
      B.SetPixel(X, Y, 0xFFFFFF);
  for (const auto& [X, Y] : APixels)
    B.SetPixel(X, Y, AColor);
  const std::string File = FuzzScratchFolder() + "/seed.bmp";
  B.SaveToFile(File);
  return FuzzReadFile(File);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string Raw = FuzzWriteScratchFile("raw.bmp", FuzzBytes(AData, ASize));
  TXGlobalMapGenerator Gen;
  RiSettings(Gen);
  Gen.UnpreparedRiversFileName = Raw;
  Gen.RiverMapFileName = FuzzScratchFolder() + "/prepared.bmp";
  try {
    if (Gen.PrepareRivers())
      FuzzCheck(Gen.LoadBitmapFile(Gen.RiverMapFileName), "the prepared river map reads back");
  } catch (const Exception&) {
  }
  // The bytes themselves as a river map, too.
  try {
    if (Gen.LoadBitmapFile(Raw)) {
      Gen.BuildRiverKeyPoints();
      FuzzCheck(Gen.RiverKeyPoints->Count() <= Gen.BitMap.Width() * Gen.BitMap.Height(), "at most a key point a pixel");
    }
  } catch (const Exception&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<std::pair<Integer, Integer>> Line, Fork, Thick;
  for (Integer X = 2; X < 30; ++X)
    Line.emplace_back(X, 8);
  for (Integer K = 0; K < 10; ++K) {
    Fork.emplace_back(2 + K, 8);
    Fork.emplace_back(12 + K, 8 - K / 2);
    Fork.emplace_back(12 + K, 8 + K / 2);
  }
  for (Integer X = 2; X < 30; ++X)
    for (Integer Y = 7; Y <= 9; ++Y)
      Thick.emplace_back(X, Y);
  return {{"line.bmp", RiBitmap(32, 16, Line, 0)},
          {"fork.bmp", RiBitmap(32, 16, Fork, 0)},
          {"thick.bmp", RiBitmap(32, 16, Thick, 0)},
          {"prepared.bmp", RiBitmap(32, 16, Line, GlobalPackColor(0, 0, 255))}};
}

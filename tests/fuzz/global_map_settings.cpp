// global_map_settings.cpp - fuzz target: the global map generator's settings file and its content
// readers (tile map schemes, forest patterns, tile challenges, cover rules). Each file reads or is
// refused with an error; settings that read save a file that reads back to the same settings.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/global_map_generator.h"
#include "rtl/exceptions.h"

namespace {

// Feeds one scratch file to the settings reader and then to four content readers of the same
// generator. Settings that load are saved, read into a second generator and compared as listings;
// the content readers are only run, with no check on what they read. This helper lets a reader
// refuse by throwing an Exception, which is swallowed so that the next reader still gets its turn.
// Anything else thrown passes through and ends the run as a failure.
template <class F> void GmsRefusedCleanly(F ARead)
{
  try {
    ARead();
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string File = FuzzWriteScratchFile("global.cfg", FuzzBytes(AData, ASize));
  TXGlobalMapGenerator Gen;
  // Called outside the refusal helper: a refusal here has to come back as false, since an
  // exception would leave the entry point and count as a failure.
  if (Gen.LoadFromFile(File)) {
    const std::string Saved = FuzzScratchFolder() + "/saved.cfg";
    FuzzCheck(Gen.SaveToFile(Saved), "the settings are written");
    TXGlobalMapGenerator Copy;
    FuzzCheck(Copy.LoadFromFile(Saved), "written settings read again");
    // Compares the listings of the two generators and not the files, so this check says nothing
    // about the layout of the saved text.
    FuzzCheck(GlobalSettingsListing(Copy) == GlobalSettingsListing(Gen), "settings read back key for key");
  }
  // These run whether or not the settings loaded, each in its own call, so a refusal by one does
  // not hide the others.
  GmsRefusedCleanly([&] { Gen.TileMapSchemes.LoadFromFile(File); });
  GmsRefusedCleanly([&] { Gen.ForestPatterns.LoadFromFile(File); });
  GmsRefusedCleanly([&] { Gen.TileChallengeList.LoadFromFile(File); });
  GmsRefusedCleanly([&] { Gen.GlobalCover.LoadFromFile(File); });
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXGlobalMapGenerator Gen;
  Gen.HeightDataFileName = ".\\data\\height.bmp";
  Gen.RiverColor = GlobalPackColor(1, 2, 3);
  Gen.RiverColors.Add()->MaxWidth = 4;
  const std::string Settings = FuzzScratchFolder() + "/seed.cfg";
  Gen.SaveToFile(Settings);
  // The names do not choose a reader: each seed passes through all five, and its content is shaped
  // for one of them. The settings text comes from the writer itself, while the other four are
  // written out by hand with one small entry at each nested level.
  return {{"settings.cfg", FuzzReadFile(Settings)},
          {"schemes.cfg", "section.begin\n RGBStart = 0.10.0\n RGBEnd = 9.255.9\n HeightTileZones : struct.begin\n"
                          "  * : struct.begin\n MaxHeight = 9\n BaseTiles : struct.begin\n * : struct.begin\n"
                          "  TileName = grass\n Freq = 1\n struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n"},
          {"forest.cfg", "section.begin\n ForestPatterns : struct.begin\n * : struct.begin\n Green = 100\n"
                         " PatternLayers : struct.begin\n * : struct.begin\n * : struct.begin\n Pattern = hill\n"
                         " struct.end\n struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n"},
          {"challenges.cfg", "section.begin\n TileChallengeList : struct.begin\n * : struct.begin\n OldTile = grass\n"
                             " NewTile = rock\n struct.end\n struct.end\nsection.end\n"},
          {"cover.cfg", "section.begin\n Tiles : struct.begin\n * : struct.begin\n TileName = grass\n"
                        " AngleRanges : struct.begin\n * : struct.begin\n MaxAngle = 90\n Patterns : struct.begin\n"
                        " * : struct.begin\n Pattern = hill\n struct.end\n struct.end\n struct.end\n struct.end\n"
                        " struct.end\n struct.end\nsection.end\n"}};
}

// castle_generator.cpp - fuzz target: the castle generator's settings and its five content files.
// The input is read as the settings document, then as every content file the settings name; each
// either reads or changes nothing, and a castle type is chosen afterwards without harm.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/castle_generator.h"
#include "game/generator/map_generator.h"
#include "rtl/streams.h"

// Drives one generator through two loads of the same bytes: first straight as settings, then
// through a scratch file that a small generated settings text points all five content keys at. The
// generator is not reset in between, so the second load runs on top of whatever state the first
// left. Each type then held is selected and recognised in turn before a final reset. The seeds
// give well-nested documents with awkward numbers to start from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Text = FuzzBytes(AData, ASize);
  TXMapGenerator Gen;
  TXCastleGenerator& Castle = *Gen.CastleGenerator();
  TStringStream Stream(Text);
  // The result is dropped because arbitrary bytes may be refused; either way Castle must stay
  // usable for the second load.
  Castle.LoadFromStream(&Stream);
  const String Content = FuzzWriteScratchFile("content.cfg", Text);
  String Settings = "section.begin\n";
  for (const char* Key : {"VariationsFileName", "DonjonsFileName", "PatternsFileName", "SchemesFileName", "CastleTypesFileName"})
    Settings += String(" ") + Key + " = " + Content + "\n";
  Settings += "section.end\n";
  TStringStream Named(Settings);
  // Only the named content is arbitrary, not this wrapper, so the load must succeed even when the
  // content is garbage.
  FuzzCheck(Castle.LoadFromStream(&Named), "the settings naming the content read");
  // GeneratorTypes is walked in place, so selecting and recognising must not add or remove types.
  for (const auto& Type : Castle.GeneratorTypes) {
    Castle.CastleTypeName = Type->Name;
    Castle.SelectCastleType();
    Castle.Recognize();
  }
  Castle.Reset();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // Some values are out of proportion on purpose: 900 and 300 exceed a colour channel's 255, and
  // 2000000000 smoothing passes would run practically forever if taken literally.
  return {{"settings.cfg", "section.begin\n WallPercent = 60\n SchemeScale = 2\n FillColor.Red = 900\n WallMaskRadius = 99999999\n"
                           " RoadPointsColor.Red = 255\nsection.end\n"},
          {"colours.cfg", "section.begin\n CastleColorMaps : struct.begin\n M : struct.begin\n Name = Keep\n"
                          " CastleBlockSetList : struct.begin\n S : struct.begin\n Red = 255\n CastleBlocks : struct.begin\n"
                          " B : struct.begin\n CastleName = Keep\n BlockName = Tower\n SmoothPasses = 2000000000\n"
                          " DeltaHeight = -4\n Variations : struct.begin\n V : struct.begin\n VariationName = Plain\n"
                          " struct.end\n struct.end\n struct.end\n struct.end\n struct.end\n struct.end\n struct.end\n"
                          " struct.end\nsection.end\n"},
          {"types.cfg", "section.begin\n CastleTypes : struct.begin\n T : struct.begin\n Name = Keep\n CastleSchemeList = Keep\n"
                        " struct.end\n struct.end\n CastleSchemeLists : struct.begin\n L : struct.begin\n Name = Keep\n"
                        " Schemes : struct.begin\n S : struct.begin\n FileName = a.bmp\n Green = 300\n struct.end\n"
                        " struct.end\n struct.end\n struct.end\n DonjonColorMaps : struct.begin\n D : struct.begin\n"
                        " DonjonColorList : struct.begin\n C : struct.begin\n DonjonPatterns : struct.begin\n"
                        " P : struct.begin\n Pattern = x\n struct.end\n struct.end\n struct.end\n struct.end\n struct.end\n"
                        " struct.end\nsection.end\n"}};
}

// decal_positions.cpp - fuzz target: the decal connection window's position file. Each document
// either reads or is refused with an exception; positions that read write a file that reads back
// to the same positions.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/decal_positions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  std::vector<TVector3f> Positions;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    if (!ReadDecalPositions(&Stream, "positions.cfg", Positions))
      return 0;
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(Positions.size() <= size_t(cDecalPositionsMax), "no more positions than a list holds");
  const String Saved = DecalPositionsText(Positions);
  std::vector<TVector3f> Again;
  TStringStream Copy(Saved);
  FuzzCheck(ReadDecalPositions(&Copy, "copy", Again), "written positions read again");
  FuzzCheck(DecalPositionsText(Again) == Saved, "positions read back to the same file");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const std::vector<TVector3f> Three = {{10, 0, 20}, {-12.5f, 0, 4}, {30, 1.5f, -8}};
  return {{"positions.cfg", DecalPositionsText(Three)},
          {"empty.cfg", DecalPositionsText({})},
          {"short.cfg", "section.begin\n Positions : struct.begin\n * : struct.begin\n Pos.X = 3\n struct.end\n"
                        " struct.end\nsection.end\n"}};
}

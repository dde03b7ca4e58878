// town_files.cpp - fuzz target: the global map's town types and countries files. Each reads or is
// refused with an error; loops among the types' child rules are found at load, and a walk along
// the chains of a small file ends.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/towns.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string File = FuzzWriteScratchFile("towns.cfg", FuzzBytes(AData, ASize));
  TXTownTypeCollection Types;
  TXFractionList Countries;
  Countries.SetTownTypes(&Types);
  try {
    Types.LoadFromFile(File);
    Countries.LoadFromFile(File);
  } catch (const Exception&) {
  }
  // Why from the first type only: the chains of a file's types may be as many as its rules allow
  // paths, while each walk stops on the chain where a cycle closes.
  Integer Rules = 0;
  for (const auto& Type : Types)
    Rules += Type->Childs.Count();
  if (Types.Count() > 0 && Rules <= 16)
    Types.WalkChildTypes(Types.GetItem(0), [](const TXTownType*, Integer) {});
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"towntypes.cfg", "section.begin\n TownTypes : struct.begin\n * : struct.begin\n Name = A\n"
                            " Childs : struct.begin\n * : struct.begin\n TownType = B\n struct.end\n struct.end\n struct.end\n"
                            " * : struct.begin\n Name = B\n Childs : struct.begin\n * : struct.begin\n TownType = A\n"
                            " struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n"},
          {"countries.cfg", "section.begin\n Countries : struct.begin\n * : struct.begin\n PlayerName = North\n"
                            " Towns : struct.begin\n * : struct.begin\n Name = Alder\n TownType = A\n"
                            " CustomVillages : struct.begin\n * : struct.begin\n Name = Brook\n struct.end\n struct.end\n"
                            " struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n"}};
}

// resource_block.cpp - fuzz target: the resource block of map files (the names of the resource
// configuration, a group count and the groups it holds). A block either reads whole or raises the
// stream's read error; the block a resource writes reads back with the same names.
// fuzz-link: game_project
#include "fuzz_support.h"
#include "game/project/resource.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXResource Resource(nullptr);
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Resource.ReadFromStream(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  FuzzCheck(Resource.DirPath().empty() && Resource.FileName().empty(), "the map's names stay apart");
  TXResource Writer(nullptr);
  Writer.SetValue(rkName, Resource.MapName());
  Writer.SetValue(rkDirPath, Resource.MapDirPath());
  Writer.SetFileName(Resource.MapFileName());
  TStringStream Block;
  Writer.WriteToStream(&Block);
  Block.SetPosition(0);
  TXResource Again(nullptr);
  Again.ReadFromStream(&Block);
  FuzzCheck(Again.MapName() == Resource.MapName() && Again.MapDirPath() == Resource.MapDirPath() &&
              Again.MapFileName() == Resource.MapFileName(),
            "a written block reads back with its names");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXResource Resource(nullptr);
  Resource.SetValue(rkName, "Sample");
  Resource.SetValue(rkDirPath, ".\\data\\");
  Resource.SetFileName(".\\data\\resources\\resource.cfg");
  Resource.SetValue(rkTileBlockLibraryFileName, "terrain\\tileblocks.cfg");
  TStringStream Block;
  Resource.WriteToStream(&Block);
  String Short = Block.DataString();
  Short.resize(Short.size() / 2);
  return {{"sample.bin", Block.DataString()}, {"cut.bin", Short}};
}

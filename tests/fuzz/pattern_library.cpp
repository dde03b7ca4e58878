// pattern_library.cpp - fuzz target: the pattern library ("pattern.cfg") with its lazily read
// objects and decals, and a pattern grid file, both from the same bytes. A grid either reads whole
// and writes back the same bytes (when no bytes follow its info block) or is refused unchanged.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXPatternCollection Library;
  TStringStream Text(Input);
  if (Library.LoadFromStream(&Text)) {
    Library.SetFileName(NativeToEngineName(FuzzWriteScratchFile("pattern.cfg", Input)));
    Library.LoadPatterns(false, true);
    TStringStream Saved;
    FuzzCheck(Library.SaveToStream(&Saved), "a library that reads writes");
    TXPatternCollection Again;
    Saved.SetPosition(0);
    FuzzCheck(Again.LoadFromStream(&Saved) && Again.GetCount() == Library.GetCount(), "saved patterns read back as many");
  }
  TXPattern Pattern(&Library);
  TStringStream Grid(Input);
  try {
    Pattern.ReadGridFromStream(&Grid);
  } catch (const ETerrainData&) {
    FuzzCheck(Pattern.Heights.empty() && Pattern.Width == 0, "a refused grid changes nothing");
    return 0;
  }
  Pattern.GridLoaded = true;
  FuzzCheck(Pattern.HasUsableGrid(), "a grid that reads can be stamped");
  TStringStream Written;
  Pattern.WriteGridToStream(&Written);
  FuzzCheck(Written.Size() <= Int64(ASize) && Input.compare(0, Written.DataString().size(), Written.DataString()) == 0,
            "the grid writes back as read");
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(8, 8);
  Library.SetTerrain(&Terrain);
  Pattern.ObjectsLoaded = Pattern.DecalsLoaded = true;
  if (Pattern.Width <= 64 && Pattern.Height <= 64)
    Pattern.Stand(nullptr, false, 0, 0, 0.7f);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPatternCollection Library;
  TXPattern* P = Library.AddPattern();
  P->Name = "hill";
  P->ObjectsLoaded = P->DecalsLoaded = true;
  P->AddObject()->BaseName = "Hut";
  P->AddDecal()->LibMaterialName = "road";
  TStringStream Text;
  Library.SaveToStream(&Text);
  P->Width = P->Height = 3;
  P->CellMask.assign(4, 0);
  P->Heights.assign(9, 1.5f);
  P->CellTiles.assign(4, TXTileRecord{{1, 2, 3, 4}, 0});
  P->WorldTags.assign(4, TXWorldTags{1, 2, 3, 4});
  P->CellInfos.assign(4, TXCellInfo());
  P->HasCellInfo = true;
  TStringStream Grid;
  P->WriteGridToStream(&Grid);
  return {{"library.txt", Text.DataString()}, {"grid-3x3.bin", Grid.DataString()}};
}

// decal_library.cpp - fuzz target: the decal library of named definitions. A library that reads
// writes back a text that reads as the same library.
// fuzz-link: game_terrain game_material_interface qvr_scene
#include "fuzz_support.h"
#include "game/terrain/decals.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXDecalCollection Library;
  TStringStream Text(FuzzBytes(AData, ASize));
  if (!Library.LoadFromStream(&Text))
    return 0;
  TStringStream Saved;
  FuzzCheck(Library.SaveToStream(&Saved), "a library that reads writes");
  TXDecalCollection Again;
  Saved.SetPosition(0);
  FuzzCheck(Again.LoadFromStream(&Saved) && Again.GetCount() == Library.GetCount(), "saved definitions read back as many");
  TStringStream Twice;
  Again.SaveToStream(&Twice);
  FuzzCheck(Twice.DataString() == Saved.DataString(), "the saved text is stable");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXDecalCollection Library;
  TXDecalItem* Item = Library.AddItem();
  Item->Name = "Road";
  Item->Decal()->SeasonLibMaterialNames[2] = "snowroad";
  Item->Decal()->SetWidth(6);
  TStringStream Text;
  Library.SaveToStream(&Text);
  return {{"road.txt", Text.DataString()}};
}

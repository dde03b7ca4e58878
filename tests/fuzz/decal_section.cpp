// decal_section.cpp - fuzz target: the decal section of map files. A section is refused whole,
// leaving the decals and the stream's position as they were, or reads and writes back a section
// that reads back the same.
// fuzz-link: game_terrain game_material_interface qvr_scene
#include "fuzz_support.h"
#include "game/terrain/decals.h"
#include "game/terrain/terrain_grid.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXPatternSpace Space;
  TXDecalManager Manager;
  Manager.SetSpacePartition(&Space);
  Manager.NewDecal()->SetDecalName("kept");
  const String Input = FuzzBytes(AData, ASize);
  TStringStream Stream(Input);
  try {
    Manager.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(Stream.Position() == 0 && Manager.GetCount() == 1 && Manager.GetDecal(0)->DecalName() == "kept",
              "a refused section changes nothing");
    return 0;
  }
  // Flags other than 0 and 1 read as set and write back as 1, and a decal shows its summer material
  // when it names one: compare a second round trip.
  TStringStream Saved;
  Manager.WriteToStream(&Saved);
  TXDecalManager Again;
  Again.SetSpacePartition(&Space);
  Saved.SetPosition(0);
  Again.ReadFromStream(&Saved);
  TStringStream Twice;
  Again.WriteToStream(&Twice);
  FuzzCheck(Twice.DataString() == Saved.DataString() && Again.DecalCounter == Manager.DecalCounter,
            "the written section reads back the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPatternSpace Space;
  TXDecalManager Manager;
  Manager.SetSpacePartition(&Space);
  TXDecal* D = Manager.NewDecal();
  D->SetWidth(3);
  D->SeasonLibMaterialNames[1] = "autumn";
  Manager.NewDecal()->Selected = true;
  TStringStream Section;
  Manager.WriteToStream(&Section);
  TStringStream Empty;
  Empty.WriteInteger(0);
  Empty.WriteInteger(5);
  return {{"two-decals.bin", Section.DataString()}, {"empty.bin", Empty.DataString()}};
}

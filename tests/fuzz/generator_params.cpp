// generator_params.cpp - fuzz target: the random map generator's three parameter files and the
// SmoothTiles rules. Each document either reads or is refused; parameters that read save a file that
// reads back to the same file.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/map_generator.h"
#include "rtl/streams.h"

namespace {

template <class T> String GpSaved(const T& AObject)
{
  TStringStream S;
  AObject.SaveToStream(&S);
  return S.DataString();
}

// Reads AText into a fresh object of the kind AGet picks and checks the round trip.
template <class F> void GpRoundTrip(const String& AText, F AGet)
{
  TXMapGenerator Gen;
  TStringStream Stream(AText);
  if (!AGet(Gen).LoadFromStream(&Stream))
    return;
  const String Saved = GpSaved(AGet(Gen));
  TXMapGenerator Copy;
  TStringStream Again(Saved);
  FuzzCheck(AGet(Copy).LoadFromStream(&Again), "written parameters read again");
  FuzzCheck(GpSaved(AGet(Copy)) == Saved, "parameters read back to the same file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Text = FuzzBytes(AData, ASize);
  GpRoundTrip(Text, [](TXMapGenerator& G) -> TXGlobalParams& { return *G.GlobalParams(); });
  GpRoundTrip(Text, [](TXMapGenerator& G) -> TXTerrainLocalParamsCollection& { return *G.LocalParams(); });
  GpRoundTrip(Text, [](TXMapGenerator& G) -> TXClimaticZonesCollection& { return *G.ClimaticZones(); });
  TXTileSmoothList Rules;
  TStringStream Stream(Text);
  Rules.LoadFromStream(&Stream);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXMapGenerator Gen;
  Gen.GlobalParams()->TileSmoothPasses = 2;
  TXTerrainLocalParamsItem* Hills = Gen.LocalParams()->Add();
  Hills->Name = "hills";
  TXClimaticZoneItem* Zone = Gen.ClimaticZones()->Add();
  Zone->Name = "Temperate";
  TXHeightTileZoneItem* Low = Zone->HeightTileZonesCollection.Add();
  Low->TileCovers.Add()->Covers[0].TileName = "grass";
  Zone->AngleTileZonesCollection.Add()->Covers[2].TileName = "ice";
  TXPatternCover* Cover = Zone->PatternCoverList.AddPatternCover();
  Cover->PatternName = "hill";
  Cover->LocalZones.AddZone()->LocalItemName = "hills";
  TXTerrainLocalPreset* Preset = Zone->TerrainLocalPresetList.AddTerrainLocalPreset();
  Preset->Name = "Plains";
  Preset->AddParams()->ItemName = "hills";
  Zone->LightPatterns[1].AddLightPatternItem()->ID = "Day";
  return {{"globalparams.cfg", GpSaved(*Gen.GlobalParams())},
          {"localparams.cfg", GpSaved(*Gen.LocalParams())},
          {"mapcover.cfg", GpSaved(*Gen.ClimaticZones())},
          {"smoothtiles.cfg", "section.begin\n SmoothTiles : struct.begin\n A : struct.begin\n TileName = grass\n struct.end\n"
                              " B : struct.begin\n TileName = rock\n struct.end\n struct.end\nsection.end\n"}};
}

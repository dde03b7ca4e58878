// minimap_settings.cpp - fuzz target: the mini-map's settings file (placement, picture sizes and
// the primitive kinds). Whatever it holds, the picture sizes stay within 1 .. 4096, and settings
// that load save and load again to the same document.
// fuzz-link: game_gui
#include "fuzz_support.h"
#include "game/gui/mini_map.h"
#include "rtl/streams.h"

namespace {

String MiniMapSaved(const TXMiniMap& AMap)
{
  TStringStream Stream;
  AMap.SaveToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXMiniMap Map;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Map.LoadFromStream(&Stream))
    return 0;
  FuzzCheck(Map.TextureWidth() >= 1 && Map.TextureWidth() <= cMaxMiniMapTexture && Map.TextureHeight() >= 1 &&
                Map.TextureHeight() <= cMaxMiniMapTexture,
            "the picture sizes stay within 1..4096");
  const String Saved = MiniMapSaved(Map);
  TXMiniMap Again;
  TStringStream Back(Saved);
  FuzzCheck(Again.LoadFromStream(&Back), "saved settings load");
  FuzzCheck(MiniMapSaved(Again) == Saved, "saved settings load to the same document");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXMiniMap Map;
  Map.SetTextureWidth(128);
  TXMMPrimitiveItem* Unit = Map.PrimitiveItems().Add("unit");
  Unit->Width = 4;
  Unit->RightBottom = {0.5f, 0.5f};
  Map.PrimitiveItems().Add("flag")->NoZoom = true;
  return {{"two-kinds.cfg", MiniMapSaved(Map)},
          {"huge.cfg", "section.begin\n ImageWidth = 999999\n ImageHeight = -5\n VAlign = nothing\nsection.end\n"}};
}

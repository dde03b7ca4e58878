// phdr_presets.cpp - fuzz target: the pseudo-HDR presets file. A document either loads (at most the
// bounded number of presets, an index inside them or none) or is refused; what loaded writes a file
// that reads back to the same text.
// fuzz-link: game_render
#include "fuzz_support.h"
#include "game/render/phdr_presets.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

String PHDRPresetsText(const TXPHDRCollection& APresets)
{
  TQVRParserEx Document;
  APresets.SaveToDocument(Document);
  return Document.SaveToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRParserEx Document;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Document.LoadFromStream(&Stream))
    return 0;
  TXPHDRCollection Presets;
  if (!Presets.LoadFromDocument(Document))
    return 0;
  FuzzCheck(Presets.CurrentHDRIndex() == -1 || Presets.GetPreset(Presets.CurrentHDRIndex()), "the index names a preset");
  const String Saved = PHDRPresetsText(Presets);
  TQVRParserEx Again;
  FuzzCheck(Again.LoadFromText(Saved), "a written presets file parses");
  TXPHDRCollection Copy;
  FuzzCheck(Copy.LoadFromDocument(Again), "a written presets file loads");
  FuzzCheck(PHDRPresetsText(Copy) == Saved, "a presets file reads back to the same presets");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPHDRCollection Presets;
  TXPHDRItem* Day = Presets.AddPreset();
  Day->Name = "Day";
  Day->TwoSideHDREnabled = true;
  Day->SecondHDRIndex = 1;
  TXPHDRItem* Night = Presets.AddPreset();
  Night->ContrastEnabled = true;
  Night->SetGammaTexName("Curve");
  Presets.SetCurrentHDRIndex(1);
  return {{"presets.cfg", PHDRPresetsText(Presets)},
          {"bad-index.cfg", "section.begin\n CurrentHDRIndex = 99\n Items : struct.begin\n  * : struct.begin\n"
                            "   BlurNumPasses = 2000000000\n  struct.end\n struct.end\nsection.end\n"}};
}

// ai_region_text.cpp - fuzz target: the AI regions' text file as scripts load it (by file name,
// through the engine's file system); a file that reads saves and reads back to the same regions.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "game/players/ai_regions.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"

namespace {

const bool ArtFuzzPaths = (SetDefaultPathAccess(paAny), true);

String ArtDump(const TXAIRegionManager& AManager)
{
  TQVRParserEx Doc;
  AManager.SaveToParserStruct(Doc.AddSection());
  return Doc.SaveToText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)ArtFuzzPaths;
  const String Name = NativeToEngineName(FuzzWriteScratchFile("regions.txt", FuzzBytes(AData, ASize)));
  TXAIRegionManager Manager(nullptr);
  try {
    Manager.LoadFromFile(Name);
  } catch (const EReadError&) {
    return 0;
  }
  const String Saved = NativeToEngineName(FuzzScratchFolder() + "/saved.txt");
  Manager.SaveToFile(Saved);
  TXAIRegionManager Copy(nullptr);
  Copy.LoadFromFile(Saved);
  FuzzCheck(ArtDump(Copy) == ArtDump(Manager), "a regions file reads back to the same regions");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAIRegionManager Manager(nullptr);
  TXAIRegion* R = Manager.AIRegions()->AddAIRegion();
  R->Name = "@EvadePortal.Left.Top";
  R->NotifyState = "OnFlee";
  R->Enabled = true;
  R->SetBounds(-37.75f, -37.75f, -25.75f, -25.75f);
  Manager.AIRegions()->AddAIRegion()->Name = "Ford";
  const String Text = ArtDump(Manager);
  return {{"regions.txt", Text},
          {"cut.txt", Text.substr(0, Text.size() / 3)},
          {"binary.txt", String("\x01\x02\x03\x00\xff", 5)}};
}

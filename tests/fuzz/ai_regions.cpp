// ai_regions.cpp - fuzz target: the AI regions' module record of map files and their property-tree
// file. A record reads whole or is refused with EReadError; regions that read write a record and a
// tree that read back to the same regions.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "game/players/ai_regions.h"
#include "game/objects/state_machine.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// The saved text stands for the regions in comparisons: two managers count as equal when their
// dumps match, so a field that is not saved would go unnoticed.
String AirDump(const TXAIRegionManager& AManager)
{
  TQVRParserEx Doc;
  AManager.SaveToParserStruct(Doc.AddSection());
  return Doc.SaveToText();
}

String AirRecord(const TXAIRegionManager& AManager)
{
  TStringStream S;
  AManager.SaveToMapStream(&S);
  return S.DataString();
}

}  // namespace

// The same bytes go through both readers, first as a binary record and then as property-tree text,
// each with managers of its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  {
    TXAIRegionManager Manager(nullptr);
    TStringStream Stream(Input);
    // Only EReadError counts as a refusal; any other exception leaves the target.
    try {
      Manager.LoadFromMapStream(&Stream);
      TXAIRegionManager Copy(nullptr);
      TStringStream Saved(AirRecord(Manager));
      Copy.LoadFromMapStream(&Saved);
      FuzzCheck(AirDump(Copy) == AirDump(Manager), "a record that reads writes back the same regions");
    } catch (const EReadError&) {
    }
  }
  {
    TQVRParserEx Doc;
    // Input that does not parse, or parses without a first section, is skipped. No exception is
    // expected on this path, so none is caught.
    if (Doc.LoadFromText(Input) && Doc.Section(0)) {
      TXAIRegionManager Manager(nullptr);
      Manager.LoadFromParserStruct(Doc.Section(0));
      // The comparison starts from what was loaded, not from the input text, which may be laid out
      // differently from what the writer produces.
      const String Dump = AirDump(Manager);
      TQVRParserEx Again;
      FuzzCheck(Again.LoadFromText(Dump) && Again.Section(0), "a written regions file reads again");
      TXAIRegionManager Copy(nullptr);
      Copy.LoadFromParserStruct(Again.Section(0));
      FuzzCheck(AirDump(Copy) == Dump, "a regions file reads back to the same regions");
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAIRegionManager Manager(nullptr);
  TXAIRegion* R = Manager.AIRegions()->AddAIRegion();
  R->Name = "Gate";
  R->Enabled = true;
  R->OnInclude = "In";
  R->SetBounds(-10, -10, 10, 10);
  // A state with code makes the record carry a nested state machine and not just plain fields.
  auto* State = new TXScriptState;
  State->SetName("In");
  State->SetCodeText("Log('in');");
  R->StateMachine()->AddState(State);
  R->SetExecuteState("In");
  Manager.AIRegions()->AddAIRegion()->ScanMode = airsmGameObjects;
  const String Record = AirRecord(Manager);
  // The seeds cover a whole record, one cut in half, a written tree, and a hand-written tree whose
  // MinX of 5 lies above its MaxX of -5.
  return {{"record.bin", Record},
          {"short-record.bin", Record.substr(0, Record.size() / 2)},
          {"regions.cfg", AirDump(Manager)},
          {"inverted.cfg", "section.begin\n AIRegions : struct.begin\n  [*] : struct.begin\n   MinX = 5\n   MaxX = -5\n"
                           "   ScanMode = other\n  struct.end\n struct.end\nsection.end\n"}};
}

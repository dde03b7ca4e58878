// lod_actor_library.cpp - fuzz target: the LOD actor library file and its animation group rule
// file. The first byte splits the input between the two; the library is saved, read into a fresh
// library and saved again with the same text, and the groups are built over both.
// fuzz-link: qvr_mesh
#include "fuzz_support.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const size_t Split = std::min<size_t>(AData[0], ASize - 1);
  const std::string Rules = FuzzBytes(AData + 1, Split), Items = FuzzBytes(AData + 1 + Split, ASize - 1 - Split);
  TXLODActorLibrary Library;
  TStringStream RuleStream(Rules), ItemStream(Items);
  Library.LoadAAGroupPatterns(&RuleStream);
  FuzzCheck(Library.AAGroupPatterns().size() <= size_t(TXLODActorLibrary::MaxAAGroup) + 1, "group numbers stay below the ceiling");
  Library.LoadFromStream(&ItemStream);
  Library.BuildAAGroups();
  for (Integer I = 0; I < Library.Count(); ++I)
    FuzzCheck(Library.GetItem(I)->LODActor()->AAGroups.size() == Library.AAGroupPatterns().size(), "one group slot per pattern");
  TStringStream Saved;
  Library.SaveToStream(&Saved);
  TXLODActorLibrary Again;
  TStringStream In(Saved.DataString());
  Again.LoadFromStream(&In);
  TStringStream SavedAgain;
  Again.SaveToStream(&SavedAgain);
  FuzzCheck(SavedAgain.DataString() == Saved.DataString(), "a saved library saves the same after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const std::string Rules = "section.begin\r\n  _walk = 0\r\n  _fight = 2\r\n  _bad = x\r\n  _huge = 99999999\r\nsection.end\r\n";
  const std::string Items = "section.begin\r\n  LODActorName = knight_walk\r\n  AAGroup = 0\r\nsection.end\r\n"
                            "section.begin\r\n  LODActorName = knight_fight\r\n  HoldRequested = True\r\nsection.end\r\n";
  return {{"groups.lib", std::string(1, char(Rules.size())) + Rules + Items}};
}

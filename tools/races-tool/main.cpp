// races-tool - loads a races file with its object collections, property files and state-machine files
// as the game does, and prints the races, their object types with the property slots they enable,
// and how many types share each machine of the state-machine library.
//   races-tool RACES
// Content names resolve against the folder that holds the races file's "data" folder (else the current
// folder). Exit status 0 on success, 1 with the messages on standard error when a file it names is
// missing, refused or does not parse, 2 for bad usage.
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_property.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

void RacesToolPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
}

// The folder content names start from: the parent of the nearest "data" folder above the file.
std::filesystem::path RacesToolRoot(const std::filesystem::path& AFile)
{
  for (std::filesystem::path P = AFile.parent_path(); !P.empty() && P != P.root_path(); P = P.parent_path())
    if (SameText(P.filename().string(), "data"))
      return P.parent_path();
  return std::filesystem::current_path();
}

class TRacesToolCheck
{
public:
  // A file a loaded object names: it must exist and parse, a machine also with two sections or more.
  void File(const String& AName, const String& AWhat, bool AMachine = false)
  {
    if (AName.empty() || !FChecked.insert(UpperCase(AName)).second)
      return;
    if (!FileStreamExists(AName)) {
      Problem(Format("%s %s: no such file", AWhat, AName));
      return;
    }
    TQVRParserEx Document;
    if (!Document.LoadFromFile(AName))
      Problem(Format("%s %s: does not parse (line %d)", AWhat, AName, Document.ErrorLine() + 1));
    else if (AMachine && Document.Count() < 2)
      Problem(Format("%s %s: not a state-machine file (a section per state and a closing one)", AWhat, AName));
  }
  void Problem(const String& AText) { FProblems.push_back(AText); }
  const std::vector<String>& Problems() const { return FProblems; }

private:
  std::set<String> FChecked;
  std::vector<String> FProblems;
};

String RacesToolMachine(const TXStateMachine* AMachine)
{
  return Format("%s: %d states", AMachine->FileName().empty() ? String("(none)") : AMachine->FileName(),
                AMachine->GetStateCount());
}

} // namespace

int main(int argc, char** argv)
{
  const char* const Usage = "usage: races-tool RACES\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc != 2 || LooksLikeOption(argv[1]))
    return UsageError(Usage, argc != 2 ? "one races file is needed" : std::string("unknown option ") + argv[1]);
  const std::filesystem::path File = std::filesystem::absolute(argv[1]).lexically_normal();
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(RacesToolRoot(File).string());
  TRacesToolCheck Check;
  // What the loaders log (refused names, files that do not parse) counts as a problem too.
  SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.rfind("FileStreamExists", 0) != 0)
      Check.Problem(AMessage);
  });
  const String Name = NativeToEngineName(File.string());
  if (!FileStreamExists(Name)) {
    std::fprintf(stderr, "races-tool: %s: no such file\n", argv[1]);
    return 1;
  }
  TQVRParserEx Document;
  if (!Document.LoadFromFile(Name)) {
    std::fprintf(stderr, "races-tool: %s: does not parse (line %d)\n", argv[1], Document.ErrorLine() + 1);
    return 1;
  }

  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  Races.LoadFromFile(Name);
  RacesToolPrint(Format("%s: %d races", argv[1], Races.GetRaceCount()));
  for (Integer R = 0; R < Races.GetRaceCount(); ++R) {
    const TXRace* Race = Races.GetRace(R);
    const TXObjectCollection* Types = Race->ObjectCollection();
    RacesToolPrint(Format("race %s: priority %d, %s, tag %d, %d types from %s", Race->DisplayName(), Race->Priority,
                          Race->Enabled ? "enabled" : "disabled", Race->Tag, Types->Count(),
                          Types->FileName().empty() ? String("(none)") : Types->FileName()));
    RacesToolPrint(Format("  global machine %s, %s, every %d ms", RacesToolMachine(Race->GlobalStateMachine()),
                          Race->GlobalStateMachineEnabled ? "enabled" : "disabled", Race->GlobalStateMachineInterval));
    RacesToolPrint(Format("  groups machine %s, %s, every %d ms", RacesToolMachine(Race->GroupsStateMachine()),
                          Race->GroupsStateMachineEnabled ? "enabled" : "disabled", Race->GroupsStateMachineInterval));
    Check.File(Race->GlobalStateMachine()->FileName(), "state-machine file", true);
    Check.File(Race->GroupsStateMachine()->FileName(), "state-machine file", true);
    if (const TQVRParserStruct* S = Document.Section(R))
      Check.File(S->GetValue("ObjectCollection.LoadFromFile", String()), "object collection");
    for (Integer T = 0; T < Types->Count(); ++T) {
      TXObjectItem* Type = Types->GetItem(T);
      const TXProperties* Set = Type->Properties();
      RacesToolPrint(Format("  type %s (%s) from %s", Type->DisplayName(), Type->CategorieName(), Type->PropertiesFileName()));
      String Enabled, Static;
      for (Byte S = 0; S < psCount; ++S) {
        const TXBaseProperty* P = Set->Slot(TXPropertySlot(S));
        if (P->Enabled)
          Enabled += " " + P->GetPropertyClassName();
        if (P->Static)
          Static += " " + P->GetPropertyClassName();
      }
      RacesToolPrint("    enabled:" + (Enabled.empty() ? String(" none") : Enabled));
      if (!Static.empty())
        RacesToolPrint("    static:" + Static);
      const TXStateMachine* Machine = Set->StateMachineProperty()->StateMachine();
      if (!Machine->FileName().empty())
        RacesToolPrint("    machine " + RacesToolMachine(Machine));
      Check.File(Type->PropertiesFileName(), "property file");
      Check.File(Machine->FileName(), "state-machine file", true);
    }
  }

  const TXStateMachineLibrary* Library = Races.StateMachineLibrary();
  RacesToolPrint(Format("state-machine library: %d machines", Library->GetCount()));
  for (Integer M = 0; M < Library->GetCount(); ++M) {
    const TXStateMachine* Machine = Library->GetMachine(M);
    Integer Types = 0, RaceUses = 0;
    for (Integer R = 0; R < Races.GetRaceCount(); ++R) {
      const TXRace* Race = Races.GetRace(R);
      RaceUses += SameText(Race->GlobalStateMachine()->FileName(), Machine->FileName());
      RaceUses += SameText(Race->GroupsStateMachine()->FileName(), Machine->FileName());
      for (Integer T = 0; T < Race->CountObjectCollection(); ++T)
        Types += SameText(Race->GetObjectItem(T)->Properties()->StateMachineProperty()->StateMachine()->FileName(),
                          Machine->FileName());
    }
    RacesToolPrint(Format("  %s, shared by %d types and %d race machines", RacesToolMachine(Machine), Types, RaceUses));
  }

  for (const String& P : Check.Problems())
    std::fprintf(stderr, "races-tool: %s\n", P.c_str());
  return Check.Problems().empty() ? 0 : 1;
}

// query_machine_file.cpp - fuzz target: the files the query machine's script functions load (the
// set-up with the query files it names, the custom, quest and run-time files) into a machine that
// holds queries already. A file that does not parse, passes the readers' bounds or names a file
// outside the allowed folders is refused, and the machine is then exactly as it was.
// fuzz-link: game_players game_objects game_environment
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/query_machine.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// Everything the loads may change: the set-up, the handler names, the variables and the lists.
String QmfDump(TXQueryMachine& AMachine)
{
  TQVRParserEx Doc;
  TQVRParserStruct* Root = Doc.AddSection();
  AMachine.SaveToParserStruct(Root->ForceKey("setup"));
  AMachine.StateMachine()->Variables().SaveToParserStruct(Root->ForceKey("variables"));
  AMachine.Library()->SaveToParserStruct(Root->ForceKey("library"));
  AMachine.CustomQueries()->SaveToParserStruct(Root->ForceKey("custom"));
  AMachine.QuestQueries()->SaveToParserStruct(Root->ForceKey("quest"));
  return Doc.SaveToText() + "|" + IntToStr(AMachine.QuestProgressInterval) + "|" + AMachine.StateMachine()->FileName();
}

// The save folder (engine name), under the scratch folder as the per-user folder: run-time files
// are read only from there.
const String& QmfFolder()
{
  static const String Folder = [] {
    SetNativePersonalFolder(FuzzScratchFolder());
    ResetGameSaveFolder();
    std::filesystem::create_directories(ResolvePath(GetGameSaveFolder(), paAny));
    return GetGameSaveFolder();
  }();
  return Folder;
}

// Writes a file of the save folder; answers its engine name.
String QmfWrite(const String& AName, const String& AData)
{
  const String Name = QmfFolder() + AName;
  std::ofstream(ResolvePath(Name, paAny), std::ios::binary) << AData;
  return Name;
}

void QmfFill(TXQueryMachine& AMachine)
{
  TXQuery* Q = AMachine.Library()->GetOrAddByID("ferry");
  Q->Key = "FERRY.ASK";
  Q->Results()->Add()->OnSelect = "Pick";
  AMachine.CreateCustomQuery("ferry");
  AMachine.AddNewQuestQuery("ferry");
  AMachine.QuestOnProgress = "Tick";
  AMachine.StateMachine()->SetIntValue("Stage", 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  const String File = QmfWrite("queries.cfg", Input);
  using TLoad = void (TXQueryMachine::*)(const String&);
  for (const TLoad Load : {&TXQueryMachine::LoadFromParserFile, &TXQueryMachine::LoadCustomFromParserFile,
                           &TXQueryMachine::LoadQuestFromParserFile, &TXQueryMachine::LoadRuntimeFromParserFile}) {
    // No handler runs: the machine has no states.
    TXQueryMachine Machine(nullptr, nullptr);
    QmfFill(Machine);
    const String Before = QmfDump(Machine);
    try {
      (Machine.*Load)(File);
    } catch (const EReadError&) {
      FuzzCheck(QmfDump(Machine) == Before, "a refused file leaves the machine as it was");
    } catch (const EPathError&) {
      FuzzCheck(QmfDump(Machine) == Before, "a refused file name leaves the machine as it was");
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  QmfFolder();
  TXQueryMachine Machine(nullptr, nullptr);
  QmfFill(Machine);
  TQVRParserEx Queries;
  Machine.Library()->SaveToParserStruct(Queries.AddSection());
  QmfWrite("library.cfg", Queries.SaveToText());
  return {{"library.cfg", Queries.SaveToText()},
          {"setup.cfg", "section.begin\n statemachine : struct.begin\n  OnInitial = Begin\n  QuestProgressInterval = 250\n"
                        " struct.end\n queries : struct.begin\n  [*] = " + QmfFolder() + "library.cfg\n  [*] = missing.cfg\n"
                        " struct.end\nsection.end\n"},
          {"escape.cfg", "section.begin\n statemachine.file = ..\\..\\..\\etc\\passwd\n queries : struct.begin\n"
                         "  [*] = /etc/hostname\n struct.end\nsection.end\n"},
          {"runtime.cfg", "section.begin\n statemachine : struct.begin\n  QuestOnProgress = Tock\n  variables.Stage = 5\n"
                          " struct.end\n custom : struct.begin\n  queries : struct.begin\n   [*].ID = c\n  struct.end\n struct.end\n"
                          " quest : struct.begin\n  queries : struct.begin\n   [*].results : struct.begin\n    [*].ID = r\n"
                          "   struct.end\n  struct.end\n struct.end\nsection.end\n"}};
}

// query_files.cpp - fuzz target: the query machine's files (set-up, query lists, custom and quest
// files). A file that does not parse is refused with EReadError and a name outside the allowed
// folders with EPathError; queries that read write a list that reads back to the same queries.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "game/players/query_machine.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"

namespace {

String QfDump(const TXQueries& AList)
{
  TQVRParserEx Doc;
  AList.SaveToParserStruct(Doc.AddSection());
  return Doc.SaveToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  const String File = NativeToEngineName(FuzzWriteScratchFile("queries.cfg", Input));
  {
    // The custom and quest files run their after-load handlers: the machine has no states to run.
    TXQueryMachine Machine(nullptr, nullptr);
    try {
      Machine.LoadQuestFromParserFile(File);
      Machine.LoadCustomFromParserFile(File);
    } catch (const EReadError&) {
    }
  }
  TQVRParserEx Doc;
  if (!Doc.LoadFromText(Input) || !Doc.Section(0))
    return 0;
  {
    TXQueries List(nullptr);
    List.LoadFromParserStruct(Doc.Section(0), true);
    const String Dump = QfDump(List);
    TQVRParserEx Again;
    FuzzCheck(Again.LoadFromText(Dump) && Again.Section(0), "a written query list reads again");
    TXQueries Copy(nullptr);
    Copy.LoadFromParserStruct(Again.Section(0), true);
    FuzzCheck(QfDump(Copy) == Dump, "a query list reads back to the same queries");
  }
  {
    // The set-up names its machine and query files; no handler runs from the struct.
    TXQueryMachine Machine(nullptr, nullptr);
    try {
      Machine.LoadFromParserStruct(Doc.Section(0));
    } catch (const EReadError&) {
    } catch (const EPathError&) {
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXQueryMachine Machine(nullptr, nullptr);
  TXQuery* Q = Machine.Library()->Add();
  Q->Table = "quests";
  Q->Key = "MILL.ASK";
  Q->Priority = 2;
  Q->Custom()->SetValue("stage", "1");
  TXResult* R = Q->Results()->Add();
  R->OnSelect = "Pick";
  R->TagFloat = 0.25f;
  R->TargetDoCollide = true;
  return {{"queries.cfg", QfDump(*Machine.Library())},
          {"setup.cfg", "section.begin\n statemachine : struct.begin\n  file = ..\\..\\escape.aix\n  QuestProgressInterval = -3\n"
                        " struct.end\n queries : struct.begin\n  [*] = /etc/passwd\n struct.end\nsection.end\n"},
          {"quest.cfg", "section.begin\n statemachine.variables : struct.begin\n  [*].gold = 40\n struct.end\n"
                        " queries : struct.begin\n  [*].results : struct.begin\n   [*].ID = a\n  struct.end\n struct.end\n"
                        "section.end\n"}};
}

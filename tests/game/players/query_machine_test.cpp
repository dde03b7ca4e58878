/*
 * Checks the query machine: its library of queries with their results, the quest and custom copies
 * made from it, the handlers run for their events, and the files that load and save all of this.
 * The fixture gives the machine a locale table and a personal folder inside the test's temporary
 * one. Handlers are C++ states that log what they see to FRan, so a test reads the order of calls
 * and the current event from one list. File tests compare lists by their saved text, before and
 * after a load.
 */
#include "game/players/query_machine.h"

#include <filesystem>
#include <fstream>

#include "game/gui/locale_table.h"
#include "platform/paths.h"
#include "players_world.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// A handler in C++: logs its name with the event it sees, then does what the test asks.
class TQmLogState : public TXBaseState
{
public:
  TQmLogState(const char* AName, std::vector<String>* ARan, TXQueryMachine* AMachine)
      : FRan(ARan), FMachine(AMachine)
  {
    SetName(AName);
  }
  // Logs once before Then and once after it, so a test can tell whether a nested handler left this
  // one's event in place.
  void Execute() override
  {
    FRan->push_back(Name() + ":" + Seen());
    if (Then) {
      Then();
      FRan->push_back(Name() + " again:" + Seen());
    }
  }
  // Gives text such as "mill/qoeClose": the query's ID if the event has a query, else the result's
  // ID, else "freed". With no current event it is "none", without a kind.
  String Seen() const
  {
    const TXExecutedEvent* E = FMachine->CurrentEvent();
    if (!E)
      return "none";
    return (E->Query() ? E->Query()->ID : E->Result() ? E->Result()->ID : String("freed")) + "/" + QueryEventKindNames[E->Kind];
  }
  void ClearProgram() override {}
  // There is no script text to translate, so setting the flag is all the compiling this state
  // needs.
  void Compile() override { FCompiled = true; }
  // Optional; while it is unset, Execute logs a single line.
  std::function<void()> Then;

private:
  // Both pointers are borrowed from the fixture; the state frees neither.
  std::vector<String>* FRan;
  TXQueryMachine* FMachine;
};

class TQueryMachineTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    SetNativePersonalFolder((FTemp.Path() / "home").string());
    // Comes after the personal folder is changed, so that the save folder is worked out again from
    // the new one.
    ResetGameSaveFolder();
    TXLocaleTable* T = FTables.AddTable();
    T->SetID("quests");
    T->SetValue("MILL.TITLE", "The mill");
    T->SetValue("MILL.ASK", "Will you help the miller?");
    FMachine.SetLocaleTables(&FTables);
  }
  void TearDown() override
  {
    // The folder setting lives outside the fixture and would otherwise carry over into the next
    // test.
    SetNativePersonalFolder("");
    ResetGameSaveFolder();
    TPlayersWorld::TearDown();
  }
  // The machine takes the new state; the returned pointer is for setting Then and must not be
  // deleted by the test.
  TQmLogState* Handler(const char* AName)
  {
    auto* S = new TQmLogState(AName, &FRan, &FMachine);
    FMachine.StateMachine()->AddState(S);
    return S;
  }
  // A library query "mill" with two answers.
  TXQuery* Mill()
  {
    TXQuery* Q = FMachine.Library()->Add();
    // Set before the results are added, because they build their own IDs from it: "r.mill.0" and
    // "r.mill.1".
    Q->ID = "mill";
    Q->Table = "quests";
    Q->Key = "MILL.ASK";
    Q->Caption = "MILL.TITLE";
    Q->Results()->Add()->OnSelect = "Pick";
    // A value other than the default, so that the writer has something to write for this answer.
    Q->Results()->Add()->TagInteger = 7;
    return Q;
  }
  // Lists are compared by this text, so a field the writer leaves out does not count as a
  // difference.
  static String Dump(const TXQueries& AList)
  {
    TQVRParserEx D;
    AList.SaveToParserStruct(D.AddSection());
    return D.SaveToText();
  }

  // Declared before FMachine, which is given its address, so the tables are destroyed after the
  // machine.
  TXLocaleTableList FTables;
  TXQueryMachine FMachine{&FPlayers, nullptr};
  std::vector<String> FRan;
};

TEST_F(TQueryMachineTest, ResultsAndQueriesTakeIDsFromTheCountBeforeAdding)
{
  TXQuery* Q = FMachine.Library()->Add();
  EXPECT_EQ(Q->ID, "q.0");
  Q->Results()->Add();
  Q->Results()->Add();
  // The ID follows the count, not the position: two results exist, so the one inserted at index 0
  // becomes "r.q.0.2".
  Q->Results()->Insert(0);
  const char* Expected[] = {"r.q.0.2", "r.q.0.0", "r.q.0.1"};
  for (Integer I = 0; I < 3; ++I)
    EXPECT_EQ(Q->Results()->GetResult(I)->ID, Expected[I]);
  // IDs are found regardless of case, and the insertion has moved "r.q.0.1" from index 1 to 2.
  EXPECT_EQ(Q->Results()->IndexOfID("R.Q.0.1"), 2);
  EXPECT_EQ(Q->Results()->GetResult(3), nullptr);
  EXPECT_EQ(Q->Results()->GetOrAddByID("extra")->ID, "extra");
  // An index outside the list is ignored: three results plus "extra" remain four.
  Q->Results()->Delete(9);
  EXPECT_EQ(Q->Results()->GetCount(), 4);
  EXPECT_EQ(FMachine.Library()->Add()->ID, "q.1");
}

TEST_F(TQueryMachineTest, CreateRunsTheQueryHandlerThenTheResultsFromTheLast)
{
  TXQuery* Q = Mill();
  Q->OnCreate = "Made";
  // Both answers share one handler, so the logged result ID is what shows that the last one runs
  // first.
  Q->Results()->GetResult(0)->OnCreate = "Answer";
  Q->Results()->GetResult(1)->OnCreate = "Answer";
  Handler("Made");
  Handler("Answer");
  Q->DoCreateExecute();
  EXPECT_EQ(FRan, (std::vector<String>{"Made:mill/qoeCreate", "Answer:r.mill.1/qoeCreate", "Answer:r.mill.0/qoeCreate"}));
  // Every event must be taken off the stack again once its handler has returned.
  EXPECT_EQ(FMachine.CurrentEvent(), nullptr);
  EXPECT_EQ(FMachine.EventStackDepth(), 0);
  // A detached query runs nothing.
  TXQuery Loose(nullptr);
  Loose.OnCreate = "Made";
  Loose.DoCreateExecute();
  EXPECT_EQ(FRan.size(), 3u);
}

TEST_F(TQueryMachineTest, ANestedHandlerLeavesEachOuterHandlerItsOwnEvent)
{
  TXQuery* Q = Mill();
  Q->OnClose = "Outer";
  TXResult* Pick = Q->Results()->GetResult(0);
  // Started with neither query nor result, so Middle has no current event, even though Outer's is
  // still open beneath it.
  Handler("Outer")->Then = [this] { FMachine.ExecuteState("Middle", nullptr, nullptr, qoeNone); };
  Handler("Middle")->Then = [Pick] { Pick->DoSelectExecute(); };
  Handler("Pick");
  Q->DoCloseExecute();
  // Read it as a stack: Outer, Middle and Pick go in, each with its own view, then Middle and
  // Outer find theirs again on the way out.
  EXPECT_EQ(FRan, (std::vector<String>{"Outer:mill/qoeClose", "Middle:none", "Pick:r.mill.0/qoeSelect", "Middle again:none",
                                       "Outer again:mill/qoeClose"}));
  EXPECT_EQ(FMachine.CurrentEvent(), nullptr);
}

TEST_F(TQueryMachineTest, WritersLeaveOutDefaultsAndReadersRestoreThem)
{
  TXQuery* Q = Mill();
  TQVRParserEx D;
  TQVRParserStruct* S = D.AddSection();
  Q->Results()->GetResult(1)->SaveToParserStruct(S);
  EXPECT_EQ(S->FindKey("Enable"), nullptr);
  EXPECT_EQ(S->FindKey("Icon"), nullptr);
  EXPECT_EQ(S->GetIntValue("TagInteger"), 7);
  TXResult Back(nullptr);
  // Set to something other than the defaults first: the keys are absent from the file, so the
  // reader itself must put the defaults back.
  Back.Enable = false;
  Back.Icon = "old";
  Back.LoadFromParserStruct(S);
  EXPECT_TRUE(Back.Enable);
  EXPECT_EQ(Back.Icon, "");
  EXPECT_EQ(Back.ID, "r.mill.1");

  // A query with every kind of field and a custom tree round-trips.
  Q->Clear = false;
  Q->Priority = 3;
  Q->Results()->GetResult(0)->TagFloat = 0.5f;
  Q->Results()->GetResult(0)->Custom()->SetValue("reward", "40 gold");
  Q->Custom()->SetIntValue("stage", 2);
  TXQueries Copy(nullptr);
  TQVRParserEx Saved;
  FMachine.Library()->SaveToParserStruct(Saved.AddSection());
  Copy.LoadFromParserStruct(Saved.Section(0), true);
  EXPECT_EQ(Dump(Copy), Dump(*FMachine.Library()));
  // Checked directly as well, since equal dumps would not reveal a value that both lists fail to
  // write.
  EXPECT_EQ(Copy.GetQuery(0)->Results()->GetResult(0)->Custom()->GetValue("reward"), "40 gold");

  // An empty ID is not the ID a list generates: it is written and read back as empty.
  Q->ID = "";
  Q->Results()->GetResult(0)->ID = "";
  TQVRParserEx Empty;
  FMachine.Library()->SaveToParserStruct(Empty.AddSection());
  TXQueries Again(nullptr);
  Again.LoadFromParserStruct(Empty.Section(0), true);
  EXPECT_EQ(Again.GetQuery(0)->ID, "");
  EXPECT_EQ(Again.GetQuery(0)->Results()->GetResult(0)->ID, "");
}

TEST_F(TQueryMachineTest, QuestAndCustomQueriesAreCopiesOfTheLibrary)
{
  Mill();
  EXPECT_EQ(FMachine.AddNewQuestQuery("mill")->ID, "mill");
  // Adding always makes another copy, even of a query already in the quest list, and finds the
  // library entry regardless of case.
  FMachine.AddNewQuestQuery("MILL");
  EXPECT_EQ(FMachine.GetQuestQueryCount(), 2);
  FMachine.ClearQuestQueries();
  FMachine.CreateQuestQuery("mill");
  // Creating, unlike adding, returns to the entry already there, so two calls leave one quest
  // query.
  FMachine.CreateQuestQuery("mill");
  EXPECT_EQ(FMachine.GetQuestQueryCount(), 1);
  // An ID the library lacks gives null from both methods and leaves the quest list as it was.
  EXPECT_EQ(FMachine.CreateQuestQuery("none"), nullptr);
  EXPECT_EQ(FMachine.AddNewQuestQuery("none"), nullptr);
  EXPECT_EQ(FMachine.GetQuestQueryCount(), 1);

  TXQuery* C = FMachine.CreateCustomQuery("mill");
  ASSERT_NE(C, nullptr);
  // The copy keeps the table and key, and the text is looked up in the locale tables: "MILL.ASK"
  // in "quests".
  EXPECT_EQ(C->GetKeyValue(), "Will you help the miller?");
  EXPECT_EQ(C->GetCaptionValue(), "The mill");
  EXPECT_EQ(C->Results()->GetCount(), 2);
  // Emptying the copy must not reach the library, which keeps its two answers.
  C->Results()->Clear();
  EXPECT_EQ(FMachine.Library()->GetQuery(0)->Results()->GetCount(), 2);
  EXPECT_EQ(FMachine.GetLastCustomQuery(), C);
  FMachine.DeleteCustomQuery("MILL");
  EXPECT_EQ(FMachine.GetCustomQueryCount(), 0);
  C = FMachine.CreateCustomQuery("mill");
  // No table has this ID, so the lookup yields an empty text instead of failing.
  C->Table = "none";
  EXPECT_EQ(C->GetKeyValue(), "");
}

TEST_F(TQueryMachineTest, QuestProgressRunsAboutOnceASecondInRunModeOnly)
{
  FMachine.QuestOnProgress = "Tick";
  Handler("Tick");
  struct TCase { TXProjectMode Mode; size_t Runs; };
  for (const TCase C : {TCase{pmRun, 3}, TCase{pmEdit, 0}}) {
    SCOPED_TRACE(C.Mode);
    FRan.clear();
    // Restarts the accumulator, so that time left from the previous mode cannot bring a run
    // forward.
    FMachine.QuestProgressTime = 0;
    FServices.Mode = C.Mode;
    // The 31st frame takes the sum clearly past 3 s, where 30 additions of 0.1 would sit right on
    // the limit.
    for (Integer F = 0; F < 31; ++F)   // 3.1 s of frames of 0.1 s at the normal speed
      FMachine.Advance({0.1, 0});
    EXPECT_EQ(FRan.size(), C.Runs);
    if (!FRan.empty()) {
      // The progress handler is run without an event, as it concerns no single query.
      EXPECT_EQ(FRan[0], "Tick:none");
    }
  }
  FServices.Mode = pmRun;
  FClock.SetSpeedFactor(400);          // twice the speed: twice the runs
  FRan.clear();
  for (Integer F = 0; F < 31; ++F)
    FMachine.Advance({0.1, 0});
  // 3.1 s of frames count as 6.2 s at this speed, which holds six whole intervals of 1000 ms.
  EXPECT_EQ(FRan.size(), 6u);
}

TEST_F(TQueryMachineTest, SetUpFilesLoadTheLibraryAndRunTheInitialHandlersInOrder)
{
  // Each initial handler appends its digit: the order shows in the number.
  String Machine;
  // Each code multiplies by ten and adds its digit: A gives 1, B 12, C 123 and D 1234. Another
  // order, or a handler run twice, gives another number.
  for (const char* Name : {"A", "B", "C", "D"})
    Machine += Format("section.begin\n Name = %s\n Code[*] = ;SetIntValueByName('order', GetIntValueByName('order') * 10 + %d);\n"
                      "section.end\n", Name, Integer(Name[0] - 'A' + 1));
  Write("quests/talk.aix", Machine + "section.begin\n CurrentState = A\nsection.end\n");
  // Two sections, each with a queries list: both are read, so this file alone brings "mill" and
  // "ford".
  Write("quests/one.cfg", "section.begin\n queries : struct.begin\n  [*].ID = mill\n struct.end\nsection.end\n"
                          "section.begin\n queries : struct.begin\n  [*].ID = ford\n struct.end\nsection.end\n");
  Write("quests/two.cfg", "section.begin\n queries : struct.begin\n  [*].ID = keep\n struct.end\nsection.end\n");
  // The list names a file that does not exist between two that do, and spells the last one in
  // another case than it has on disk.
  Write("quests/setup.cfg", "section.begin\n statemachine : struct.begin\n  file = .\\quests\\talk.aix\n"
                            "  OnInitial = A\n  CustomOnInitial = B\n  QuestOnInitial = C\n  OnAfterLoad = D\n"
                            "  QuestProgressInterval = 250\n struct.end\n queries : struct.begin\n"
                            "  [*] = .\\quests\\one.cfg\n  [*] = .\\quests\\missing.cfg\n  [*] = .\\QUESTS\\Two.cfg\n"
                            " struct.end\nsection.end\n");
  FMachine.LoadFromParserFile(".\\quests\\setup.cfg");
  EXPECT_EQ(FMachine.StateMachine()->GetIntValue("order"), 1234);
  EXPECT_EQ(FMachine.QuestProgressInterval, 250);
  ASSERT_EQ(FMachine.Library()->GetCount(), 3);   // files accumulate; a missing one is skipped
  // Last in the library because the files are read in the order listed; it also shows that loading
  // went on past the missing file.
  EXPECT_EQ(FMachine.Library()->GetQuery(2)->ID, "keep");
  // The list keeps the missing file's name too, so a later save does not lose it.
  EXPECT_EQ(FMachine.QueryFiles().size(), 3u);

  FMachine.SaveToParserFile(".\\quests\\again.cfg");   // runs OnBeforeSave: none
  const String Again = Read("quests/again.cfg");
  EXPECT_NE(Again.find("QuestProgressInterval = 250"), String::npos) << Again;
  // Names are written back as they were given, with their case unchanged.
  EXPECT_NE(Again.find(".\\QUESTS\\Two.cfg"), String::npos) << Again;
  FMachine.LoadFromParserFile(".\\quests\\none.cfg");   // missing: nothing but the handlers
  EXPECT_EQ(FMachine.Library()->GetCount(), 3);
}

TEST_F(TQueryMachineTest, HandlerNamesAndTheIntervalAreWrittenWholeAndAMainFileSetsThemAll)
{
  // What a save holds comes back also when it is an empty name or the default interval.
  FMachine.SaveQuestToParserFile(".\\quest.cfg");
  FMachine.SaveCustomToParserFile(".\\custom.cfg");
  FMachine.SaveRuntimeToParserFile(".\\whole.sav");
  // Puts in values that no load below should leave, so a field the reader skips shows up as
  // "Stale" or 5.
  const auto Stale = [this](TXQueryMachine& AMachine) {
    AMachine.QuestOnProgress = AMachine.CustomOnInitial = AMachine.OnAfterLoad = "Stale";
    AMachine.QuestProgressInterval = 5;
  };
  TXQueryMachine Back(&FPlayers, nullptr);
  Stale(Back);
  Back.LoadQuestFromParserFile(".\\quest.cfg");
  Back.LoadCustomFromParserFile(".\\custom.cfg");
  EXPECT_EQ(Back.QuestOnProgress, "");
  EXPECT_EQ(Back.CustomOnInitial, "");
  EXPECT_EQ(Back.QuestProgressInterval, 1000);
  // Spoiled again, or the values restored by the two loads above would hide a gap in the run-time
  // loader.
  Stale(Back);
  Back.LoadRuntimeFromParserFile(".\\whole.sav");
  EXPECT_EQ(Back.OnAfterLoad, "");
  EXPECT_EQ(Back.QuestProgressInterval, 1000);

  // A main file names what it sets: a missing handler is none, a missing interval 1000. The progress
  // accumulator goes on.
  Write("quests/short.cfg", "section.begin\n statemachine : struct.begin\n  QuestOnInitial = Begin\n struct.end\nsection.end\n");
  Stale(Back);
  // Half an interval already counted; a load that restarted the accumulator would show as 0.
  Back.QuestProgressTime = 0.5;
  Back.LoadFromParserFile(".\\quests\\short.cfg");
  EXPECT_EQ(Back.QuestOnInitial, "Begin");
  EXPECT_EQ(Back.QuestOnProgress, "");
  EXPECT_EQ(Back.OnAfterLoad, "");
  EXPECT_EQ(Back.QuestProgressInterval, 1000);
  EXPECT_EQ(Back.QuestProgressTime, 0.5);
}

TEST_F(TQueryMachineTest, RunTimeStateRoundTripsUnderTheNameItIsGiven)
{
  Mill();
  // The changed style makes the custom copy differ from the quest copy, so a mix-up of the two
  // lists would show in the dumps.
  FMachine.CreateCustomQuery("mill")->Style = "asked";
  FMachine.AddNewQuestQuery("mill");
  FMachine.QuestOnProgress = "Tick";
  FMachine.QuestProgressInterval = 2000;
  // A variable of the state machine, to show that its values are saved along with the queries.
  FMachine.StateMachine()->SetValue("gold", "40");
  FMachine.SaveRuntimeToParserFile(".\\saved\\quests.sav");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(NativeProgramFolder()) / "saved" / "quests.sav"));
  // The same save under the game's save folder, which must end up in the personal folder set by
  // SetUp and not beside the program.
  FMachine.SaveRuntimeToParserFile(GetGameSaveFolder() + "quests.sav");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ResolvePath(GetGameSaveFolder(), paAny)) / "quests.sav"));

  TXQueryMachine Back(&FPlayers, nullptr);
  Back.LoadRuntimeFromParserFile(".\\saved\\quests.sav");
  EXPECT_EQ(Dump(*Back.Library()), Dump(*FMachine.Library()));
  EXPECT_EQ(Dump(*Back.CustomQueries()), Dump(*FMachine.CustomQueries()));
  EXPECT_EQ(Dump(*Back.QuestQueries()), Dump(*FMachine.QuestQueries()));
  EXPECT_EQ(Back.QuestOnProgress, "Tick");
  EXPECT_EQ(Back.QuestProgressInterval, 2000);
  EXPECT_EQ(Back.StateMachine()->GetValue("gold"), "40");

  // The quest and custom files keep their own parts.
  FMachine.SaveQuestToParserFile(".\\quest.cfg");
  FMachine.SaveCustomToParserFile(".\\custom.cfg");
  // A fresh machine, so whatever it holds afterwards came from the quest and custom files alone.
  TXQueryMachine Parts(&FPlayers, nullptr);
  Parts.LoadQuestFromParserFile(".\\quest.cfg");
  Parts.LoadCustomFromParserFile(".\\custom.cfg");
  EXPECT_EQ(Dump(*Parts.QuestQueries()), Dump(*FMachine.QuestQueries()));
  EXPECT_EQ(Dump(*Parts.CustomQueries()), Dump(*FMachine.CustomQueries()));
  EXPECT_EQ(Parts.StateMachine()->GetValue("gold"), "40");
  EXPECT_EQ(Parts.QuestProgressInterval, 2000);

  // One name climbs out through parent folders and the other is absolute; both are refused for
  // saving as well as for loading.
  for (const char* Name : {"..\\..\\escape.sav", "/etc/quests.sav"}) {
    SCOPED_TRACE(Name);
    EXPECT_THROW(FMachine.SaveRuntimeToParserFile(Name), EPathError);
    EXPECT_THROW(FMachine.LoadRuntimeFromParserFile(Name), EPathError);
  }
  EXPECT_THROW(FMachine.LoadFromParserFile("..\\..\\..\\setup.cfg"), EPathError);
}

TEST_F(TQueryMachineTest, ADamagedOrOversizedFileLeavesTheMachineAsItWas)
{
  Mill();
  FMachine.CreateCustomQuery("mill");
  FMachine.AddNewQuestQuery("mill");
  FMachine.QuestOnProgress = "Tick";
  // Joins the three lists, one handler name and the number of query files into one text, so a
  // single comparison finds a partly applied load.
  const auto State = [&] {
    return Dump(*FMachine.Library()) + Dump(*FMachine.CustomQueries()) + Dump(*FMachine.QuestQueries()) +
           FMachine.QuestOnProgress + IntToStr(Integer(FMachine.QueryFiles().size()));
  };
  const String Before = State();
  String ManyFiles = "section.begin\n queries : struct.begin\n";
  // The loop runs up to and including the limit, which makes exactly one entry too many.
  for (Integer I = 0; I <= cQueryFilesMaxCount; ++I)
    ManyFiles += "  [*] = .\\quests\\good.cfg\n";
  String TooManyResults = " queries : struct.begin\n  [*].results : struct.begin\n";
  // Again one above the limit; each line adds another result to the same query.
  for (Integer I = 0; I <= cQueryListMaxCount; ++I)
    TooManyResults += "[*].ID=r\n";
  TooManyResults += "  struct.end\n struct.end\n";
  const String ManyResults = "section.begin\n" + TooManyResults + "section.end\n";
  // Valid on its own, so the cases that use it fail for the reason they test and not because of
  // this file.
  Write("quests/good.cfg", "section.begin\n queries : struct.begin\n  [*].ID = ford\n struct.end\nsection.end\n");
  Write("quests/broken.cfg", "section.begin\n queries : struct.begin\n  [*].ID = half\n");
  Write("quests/many.cfg", ManyResults);
  Write("quests/broken.aix", "section.begin\n Name = A\n");
  // The handler name and the first query file are sound and come before the broken one. Applying
  // them as they are read would leave "Other" or "ford" behind.
  Write("quests/setup.cfg", "section.begin\n statemachine.QuestOnProgress = Other\n queries : struct.begin\n"
                            "  [*] = .\\quests\\good.cfg\n  [*] = .\\quests\\broken.cfg\n struct.end\nsection.end\n");
  Write("quests/machine.cfg", "section.begin\n statemachine.file = .\\quests\\broken.aix\nsection.end\n");
  Write("quests/files.cfg", ManyFiles + " struct.end\nsection.end\n");
  Write("quests/results.cfg", "section.begin\n statemachine.QuestOnProgress = Other\n queries : struct.begin\n"
                              "  [*] = .\\quests\\many.cfg\n struct.end\nsection.end\n");
  // The member pointer lets one loop drive the main, custom and quest loaders.
  struct TCase { const char* File; void (TXQueryMachine::*Load)(const String&); };
  const TCase Cases[] = {
      {".\\quests\\setup.cfg", &TXQueryMachine::LoadFromParserFile},     // a query file that does not parse
      {".\\quests\\machine.cfg", &TXQueryMachine::LoadFromParserFile},   // a state machine file that does not parse
      {".\\quests\\files.cfg", &TXQueryMachine::LoadFromParserFile},     // too many query files
      {".\\quests\\results.cfg", &TXQueryMachine::LoadFromParserFile},   // a query with too many results
      {".\\quests\\many.cfg", &TXQueryMachine::LoadCustomFromParserFile},
      {".\\quests\\many.cfg", &TXQueryMachine::LoadQuestFromParserFile},
      {".\\quests\\broken.cfg", &TXQueryMachine::LoadQuestFromParserFile},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    EXPECT_THROW((FMachine.*C.Load)(C.File), EReadError);
    // Checked after each case, so a change is reported for the file that caused it and not for a
    // later one.
    EXPECT_EQ(State(), Before);
  }
  const std::filesystem::path Saves = ResolvePath(GetGameSaveFolder(), paAny);
  // The stream does not create folders, so the save folder must exist before the file is opened.
  std::filesystem::create_directories(Saves);
  // The custom part is sound and precedes the quest part, which has too many results. If the
  // custom queries were taken over before the whole file is read, "c" would replace "mill".
  std::ofstream(Saves / "many.sav", std::ios::binary) << ("section.begin\n statemachine.QuestOnProgress = Other\n custom : struct.begin\n"
                    "  queries : struct.begin\n   [*].ID = c\n  struct.end\n struct.end\n quest : struct.begin\n" +
                        TooManyResults + " struct.end\nsection.end\n");
  EXPECT_THROW(FMachine.LoadRuntimeFromParserFile(GetGameSaveFolder() + "many.sav"), EReadError);
  EXPECT_EQ(State(), Before);
}

} // namespace

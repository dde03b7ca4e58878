// script_query_machine_test.cpp - the QueryMachine unit where a script alone cannot see the effect:
// a damaged query file in the save folder, the logged refusal and the machine left as it was; file
// names outside the folders the machine may use; the sample dialog of the source tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/script_host/dm_script.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {

// The parent folders are created first because an ofstream makes none itself. Binary mode keeps
// each line end a single byte, and the temporary stream closes at the end of the statement, so a
// script run afterwards finds the whole file.
void QmWriteText(const fs::path& APath, const String& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// The error lines of the debug log while it lives.
class TQmErrorCapture
{
public:
  TQmErrorCapture()
  {
    // Error lines are kept here and do not reach the previous sink, while other kinds are passed
    // on to it. The lambda reads FOld through this, so the object must stay at its address for as
    // long as the sink is installed.
    FOld = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkError)
        Lines.push_back(AMessage);
      else if (FOld)
        FOld(AKind, AMessage);
    });
  }
  // Puts the previous sink back; otherwise later log calls would run a lambda whose object is
  // gone. Nested captures therefore have to end in reverse order.
  ~TQmErrorCapture() { SetDebugLogSink(FOld); }
  // A copy would put the old sink back a second time, while the installed lambda still pointed at
  // the first object.
  TQmErrorCapture(const TQmErrorCapture&) = delete;
  TQmErrorCapture& operator=(const TQmErrorCapture&) = delete;
  std::vector<String> Lines;

private:
  // May be empty, which is why the lambda tests it before forwarding a line.
  TDebugLogSink FOld;
};

// The base list's IDs and the handler names, as a script reads them.
const char* const QmStateText = "var L, I: Integer; var S: String;\n"
                                "L := QueryMachineGetQueriesHandle(); S := QueryMachineGetOnInitial() + ':';\n"
                                "for I := 0 to QueryMachineQueriesCount(L) - 1 do S := S + ' ' + QueryMachineQueryGetID(QueryMachineQueriesGetByIndex(L, I));\n"
                                "Log(S);\n";

} // namespace

TEST(XQueryMachineFiles, ADamagedQueryFileIsLoggedAndLeavesTheMachineAsItWas)
{
  const TProgramKindScope Editor(pkEditor);
  const fs::path Folder = SaveFolder() / "quests";
  QmWriteText(Folder / "good.cfg", "section.begin\n queries : struct.begin\n  [*].ID = ferry\n struct.end\nsection.end\n");
  // Cut off after the ID, without the closing struct.end and section.end, so that parsing fails
  // with a query already begun.
  QmWriteText(Folder / "broken.cfg", "section.begin\n queries : struct.begin\n  [*].ID = half\n");
  // Both set-ups name Begin as their initial handler. The script changes it to Kept before the
  // second load, so a load that applied even part of the damaged set-up would show Begin again.
  const auto SetUp = [&](const char* AFiles) {
    return "section.begin\n statemachine.OnInitial = Begin\n queries : struct.begin\n" + String(AFiles) + " struct.end\nsection.end\n";
  };
  QmWriteText(Folder / "good.qm", SetUp(("  [*] = " + NativeToEngineName((Folder / "good.cfg").string()) + "\n").c_str()));
  // The intact file is listed before the broken one. A load that added queries as it went would
  // have taken ferry a second time by the time it failed, and the log would read "Kept: ferry
  // ferry".
  QmWriteText(Folder / "damaged.qm", SetUp(("  [*] = " + NativeToEngineName((Folder / "good.cfg").string()) + "\n  [*] = " +
                                            NativeToEngineName((Folder / "broken.cfg").string()) + "\n").c_str()));
  // Starts from an emptied machine and asserts the good load, because the check after the damaged
  // load compares against exactly this state.
  ASSERT_EQ(World().Run("QueryMachineDestroy(); QueryMachineLoadFromParserFile(" + Quoted(Folder / "good.qm") + ");\n" + QmStateText),
            std::vector<String>{"Begin: ferry"});
  // Installed only after the good load, so the lines it collects belong to the damaged one.
  TQmErrorCapture Errors;
  EXPECT_EQ(World().Run("QueryMachineSetOnInitial('Kept'); QueryMachineLoadFromParserFile(" + Quoted(Folder / "damaged.qm") + ");\n" +
                        QmStateText),
            std::vector<String>{"Kept: ferry"});
  // The parser's own line comes first; the unit's names the operation, the set-up and the bad file.
  ASSERT_FALSE(Errors.Lines.empty());
  // A reverse search limited to position 0 tests whether the line starts with the text.
  EXPECT_EQ(Errors.Lines.back().rfind("QueryMachineLoadFromParserFile : ", 0), 0u) << Errors.Lines.back();
  EXPECT_NE(Errors.Lines.back().find("broken.cfg: not a property-tree document"), String::npos) << Errors.Lines.back();
  World().Run("QueryMachineDestroy();");
}

TEST(XQueryMachineFiles, SavesGoIntoTheSaveFolderAndLoadsStayInsideTheReadableFolders)
{
  // Clears the initial handler, so that each editor case below can expect empty brackets in its
  // log.
  World().Run("QueryMachineDestroy();");
  const fs::path Outside = SaveFolder().parent_path().parent_path() / "outside-quests";
  // Holds a recognisable handler name: a load that got through would log [Stolen] instead of [].
  QmWriteText(Outside / "setup.qm", "section.begin\n statemachine.OnInitial = Stolen\nsection.end\n");
  const String Out = Quoted(Outside / "written.qm");
  struct TCase
  {
    const char* What;
    TProgramKind Kind;
    String Code;
  };
  // The program kind is part of a case because the rule differs by build: the fifth row is refused
  // for the game, which may not write into the program folder. The other rows use the editor,
  // where the script's log also shows the machine's state.
  const TCase Cases[] = {
      {"a set-up written elsewhere", pkEditor, "QueryMachineSaveToParserFile(" + Out + ");"},
      {"custom queries written elsewhere", pkEditor, "QueryMachineCustomSaveToParserFile(" + Out + ");"},
      {"quest queries written by climbing out", pkEditor, "QueryMachineQuestSaveToParserFile('..\\..\\..\\..\\climbed.qm');"},
      {"a run-time file written elsewhere", pkEditor, "QueryMachineSaveRuntimeToParserFile(" + Out + ");"},
      {"a set-up written into the program folder of the game", pkEngine, "QueryMachineSaveToParserFile('.\\data\\quests\\written.qm');"},
      {"a set-up read from elsewhere", pkEditor, "QueryMachineLoadFromParserFile(" + Quoted(Outside / "setup.qm") + ");"},
      {"quest queries read from elsewhere", pkEditor, "QueryMachineQuestLoadFromParserFile(" + Quoted(Outside / "setup.qm") + ");"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const TProgramKindScope Kind(C.Kind);
    // The counter keeps running over the whole program, so each case compares with its own
    // starting value. It must rise by exactly one, which also catches a name that is checked
    // twice.
    const Integer Before = XRefusedScriptFileNames();
    // The game's script log writes nothing.
    EXPECT_EQ(World().Run(C.Code + "Log('[' + QueryMachineGetOnInitial() + ']');"),
              C.Kind == pkEditor ? std::vector<String>{"[]"} : std::vector<String>());
    EXPECT_EQ(XRefusedScriptFileNames(), Before + 1);
  }
  // The counter only proves that a refusal was recorded; these checks prove that nothing reached
  // the disk.
  EXPECT_FALSE(fs::exists(Outside / "written.qm"));
  EXPECT_FALSE(fs::exists(fs::path(TERVANE_SOURCE_DIR) / "data" / "quests" / "written.qm"));
  // The counterpart to the refusals: the game may still write inside the save folder. Without it,
  // a unit that refused every name would pass the loop above.
  const TProgramKindScope Engine(pkEngine);
  World().Run("QueryMachineSetOnInitial('Saved'); QueryMachineSaveToParserFile(" + Quoted(SaveFolder() / "quests" / "saved.qm") + ");");
  EXPECT_TRUE(fs::exists(SaveFolder() / "quests" / "saved.qm"));
  World().Run("QueryMachineDestroy();");
}

TEST(XQueryMachineFiles, TheSampleDialogRunsItsHandlersInOrderWithTheirExecutedObjects)
{
  std::ifstream In(fs::path(TERVANE_SOURCE_DIR) / "data" / "scripts" / "dialog.txt", std::ios::binary);
  // A stream that failed to open yields an empty string here, so an unreadable sample shows up at
  // the comparison below rather than at this line.
  const String Code((std::istreambuf_iterator<char>(In)), {});
  const TProgramKindScope Editor(pkEditor);
  // The whole log is compared, so the order counts: selecting ferry.pay is reported before
  // ferry.ask closes, and only then are ferry.cross and its answer created. The last answer has no
  // next query, hence the empty name after it.
  EXPECT_EQ(World().Run(Code),
            (std::vector<String>{
                "dialog: the ferry dialog is set up",
                "dialog: 2 queries loaded",
                "the ferryman asks, with 2 answers",
                "dialog: qoeCreate of query ferry.ask [The ferry at the ford] The ferryman looks up from his rope. Do you want to cross?",
                "dialog: qoeCreate of answer ferry.swim: Swim across.",
                "dialog: qoeCreate of answer ferry.pay: Pay him a coin.",
                "dialog: qoeSelect of answer ferry.pay, next query: ferry.cross",
                "dialog: qoeClose of query ferry.ask",
                "dialog: qoeCreate of query ferry.cross [The ferry at the ford] The raft drifts over the dark water.",
                "dialog: qoeCreate of answer ferry.thanks: Thank the ferryman.",
                "dialog: qoeSelect of answer ferry.thanks, next query: ",
                "the dialog ends with 2 custom queries; next: ''",
            }));
  // Leaves no dialog queries behind for a later test that uses the same machine.
  World().Run("QueryMachineDestroy();");
}

// script_machines_trees_test.cpp - the StateMachine, Parser and Trigger units where a script alone
// cannot see the effect: tree and trigger files in the save folder, the file names a script may not
// use, the owner a run by handle leaves, the trigger manager as the project holds it, running events
// in run mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/triggers.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {

// Creates the missing parent folders and writes in binary mode, so the bytes land exactly as
// given, zero bytes included, because the whole String is written and not just the part up to a
// terminator. The temporary stream closes at the end of its statement, so the file is complete
// before a script opens it. A failed write is not reported.
void WriteText(const fs::path& APath, const String& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// Walks from the project to the map on every call and keeps nothing. The links are followed
// without a null check, so the world's project must have a map.
TXTriggerManager& Triggers() { return *World().Project().Map()->TriggerManager(); }

} // namespace

TEST(XParserFiles, ATreeSavedAndLoadedInTheSaveFolderComesBackWhole)
{
  const fs::path Folder = SaveFolder() / "trees";
  // Removes what an earlier run may have left, so that finding the file below proves this run's
  // save. It also means that saving has to create the folder 'deep'.
  fs::remove_all(Folder);
  const String Tree = Quoted(Folder / "deep" / "roster.txt");
  // The functions without a handle work on the active node, and creating or adding a node makes it
  // the active one. That is how 3 and 4 land in two separate children of 'Units', and why H has to
  // be selected again before 'W' is set and the tree is saved.
  EXPECT_EQ(World().Run("var H, U: Integer;\nH := ParserCreate('Roster'); ParserSetValueByKey('Team', 'Red');\n"
                        "U := ParserAddChildByIndex(H, 'Units');\n"
                        "ParserAddChildByIndex(U, '*'); ParserSetIntValueByKey('Count', 3);\n"
                        "ParserAddChildByIndex(U, '*'); ParserSetIntValueByKey('Count', 4);\n"
                        "ParserSelectByHandle(H); WideStringAssignString(7, 'wide'); ParserSetWideValueByKey('W', 7);\n"
                        "Log(BoolToStr(ParserSaveToFile(" + Tree + ")));"),
            std::vector<String>{"True"});
  ASSERT_TRUE(fs::exists(Folder / "deep" / "roster.txt"));
  // Keys are found in any letter case. Index 1 is the second unit, hence the 4. The nested selects
  // leave that unit active, so H is selected again before 'w' is read. Slot 300 is held to the
  // last one, 255; wrapping round would have given 300 - 256 = 44.
  EXPECT_EQ(World().Run("var H: Integer;\nvar S: String;\nH := ParserCreate('Back');\n"
                        "Log(BoolToStr(ParserLoadFromFile(" + Tree + ")) + ' ' + ParserGetValueByKey('team') + ' ' + "
                        "IntToStr(ParserGetCountByKey('Units')) + ' ' + "
                        "IntToStr(ParserGetIntValueByKeyByHandle(ParserSelectByHandleByIndex(ParserSelectByHandleByKey(H, 'Units'), 1), 'count')));\n"
                        "ParserSelectByHandle(H); ParserGetWideValueByKey('w', 300); WideStringLoadToString(S, 255); Log(S);"),
            (std::vector<String>{"True Red 2 4", "wide"}))
      << "the wide value went through slot 255";
  // Writing that fails answers False; a broken or missing file leaves the node emptied.
  fs::create_directories(Folder / "a-folder");
  // Neither the quote nor the brace is closed, so the parser fails in the middle of a value.
  WriteText(Folder / "broken.txt", "Roster\n{\n  Team = \"Red\n");
  // In the order of the output: saving onto a folder fails, loading the broken file fails, and 00
  // is two counts of 0, so 'k' is gone although it was set before the load. The missing file fails
  // too, ParserCreate with an empty name gives 0, and after that even a save to the good path
  // answers False.
  EXPECT_EQ(World().Run("ParserCreate('Back'); ParserSetValueByKey('k', 'v'); "
                        "Log(BoolToStr(ParserSaveToFile(" + Quoted(Folder / "a-folder") + ")) + ' ' + "
                        "BoolToStr(ParserLoadFromFile(" + Quoted(Folder / "broken.txt") + ")) + ' ' + IntToStr(ParserGetCountByKey('Back')) + "
                        "IntToStr(ParserGetCountByHandle(ParserGetActiveParserHandle())) + ' ' + "
                        "BoolToStr(ParserLoadFromFile(" + Quoted(Folder / "none.txt") + ")) + ' ' + BoolToStr(ParserCreate('') <> 0) + "
                        "BoolToStr(ParserSaveToFile(" + Tree + ")));"),
            std::vector<String>{"False False 00 False FalseFalse"});
  fs::remove_all(Folder);
}

TEST(XParserFiles, FilesInAFolderAreListedByNameInAnyCaseWithoutFolders)
{
  const fs::path Folder = SaveFolder() / "listing";
  fs::remove_all(Folder);
  for (const char* Name : {"b.map", "A.map", "notes.txt"})
    WriteText(Folder / Name, "x");
  fs::create_directories(Folder / "sub.map");
  // A folder whose only entry is another folder with a matching name, for the case where something
  // matches but nothing is listed.
  fs::create_directories(Folder / "only" / "folder.map");
  // Pattern and folder name are both written in another letter case than on disk, so the lookup
  // has to ignore case in either part.
  const String Maps = Quoted(Folder / "*.MAP"), Only = Quoted(Folder / "ONLY" / "*.map");
  // The files become the keys 0 and 1 in name order, so the highest number is 1, and 'sub.map' is
  // left out. In the second listing the folder matches, which gives True, but the count is 0, so
  // the two earlier entries are gone as well. False is the answer when nothing matches.
  EXPECT_EQ(World().Run("var H: Integer;\nH := ParserCreate('Files');\n"
                        "Log(BoolToStr(ParserGetFilesInRoot(" + Maps + ")) + ' ' + IntToStr(ParserGetCountByHandle(H)) + ' ' + "
                        "ParserGetValueByKey('0') + ' ' + ParserGetValueByKey('1') + ' ' + IntToStr(ParserGetMaxIntNameOfKey(H)));\n"
                        "Log(BoolToStr(ParserGetFilesInRoot(" + Only + ")) + ' ' + IntToStr(ParserGetCountByHandle(H)));\n"
                        "Log(BoolToStr(ParserGetFilesInRoot(" + Quoted(Folder / "*.none") + ")));"),
            (std::vector<String>{"True 2 A.map b.map 1", "True 0", "False"}));
  fs::remove_all(Folder);
}

TEST(XScriptFileNames, TreeTriggerAndMachineFilesOutsideTheirFoldersAreRefused)
{
  // Under the game's program kind a tree may be written only into the save folder. The editor kind
  // rules that out as the reason, so the refusals below come from the place each name points to.
  const TProgramKindScope Editor(pkEditor);
  const fs::path Outside = SaveFolder().parent_path().parent_path() / "outside-trees";
  // A well-formed tree, so a failed load cannot be blamed on its content.
  WriteText(Outside / "secret.txt", "Secret\n{\n  Key = \"value\"\n}\n");
  const String Secret = Quoted(Outside / "secret.txt");
  struct TCase
  {
    const char* What;
    String Code;
  };
  // Where a case has a Log, it would speak up if the call answered True. The cases without one are
  // judged by the count of refusals alone.
  const TCase Cases[] = {
      {"a tree read from elsewhere", "ParserCreate('In'); if ParserLoadFromFile(" + Secret + ") then Log('read');"},
      {"a folder listed elsewhere", "ParserCreate('In'); if ParserGetFilesInRoot(" + Quoted(Outside / "*.*") + ") then Log('listed');"},
      {"a tree written elsewhere", "ParserCreate('Out'); ParserSetValueByKey('a', '1'); if ParserSaveToFile(" + Quoted(Outside / "tree.txt") + ") then Log('written');"},
      {"a tree written by climbing out", "ParserCreate('Out'); ParserSaveToFile('..\\..\\..\\..\\climbed.txt');"},
      {"a drive letter", "ParserCreate('Out'); ParserSaveToFile('C:\\tree.txt');"},
      {"triggers written elsewhere", "TriggerManagerSaveToBinFile(" + Quoted(Outside / "t.bin") + "); TriggerManagerSaveToTextFile(" + Quoted(Outside / "t.txt") + ");"},
      {"triggers read from elsewhere", "TriggerManagerLoadFromTextFile(" + Secret + "); TriggerManagerLoadFromBinFile(" + Secret + ");"},
      {"a machine read from elsewhere", "StateMachineLoadFromFile(GetCurrentStateMachineHandle(), " + Secret + ");"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // The count keeps growing from case to case, so each case compares with its own starting
    // value.
    const Integer Before = XRefusedScriptFileNames();
    EXPECT_EQ(World().Run(C.Code), std::vector<String>());
    // Greater and not exactly one more, because some cases make two calls and each of them may be
    // refused.
    EXPECT_GT(XRefusedScriptFileNames(), Before);
  }
  // The one entry is secret.txt, so none of the refused writes left a file here.
  EXPECT_EQ(std::distance(fs::directory_iterator(Outside), fs::directory_iterator()), 1);
  // The machine must not have taken over the name of the file it was refused.
  EXPECT_FALSE(World().Machine().FileName().find("secret") != String::npos);
  // The game writes trees only into the save folder.
  const Integer Before = XRefusedScriptFileNames();
  {
    // Sets the engine kind over the editor kind for this block only; the outer scope still holds
    // afterwards.
    const TProgramKindScope Game(pkEngine);
    World().Run("ParserCreate('Out'); ParserSaveToFile('tree-by-the-game.txt');");
  }
  EXPECT_GT(XRefusedScriptFileNames(), Before);
  EXPECT_FALSE(fs::exists(fs::path(NativeProgramFolder()) / "tree-by-the-game.txt"));
  fs::remove_all(Outside);
}

TEST(XTriggerBindings, EventsAreStoredExactlyAndTheirFilesComeBack)
{
  const fs::path Folder = SaveFolder() / "triggers";
  fs::remove_all(Folder);
  // The numbers are start 1.5, end 4.25, period 0.1, type 2 and mode 7, as the checks below read
  // them back.
  World().Run("TriggerManagerClear(); TriggerManagerEventAdd('Gate', 'Open', 1.5, 4.25, 0.1, 2, 7, 'OnOpen', True);");
  ASSERT_EQ(Triggers().GetTriggerCount(), 1);
  const TXTriggerEvent* E = Triggers().GetTrigger(0)->TriggerEvents()->FindByName("Open");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->StartTime, 1.5);
  EXPECT_EQ(E->EndTime, 4.25);
  // The period passes through a Single on its way, so the Double holds 0.1f widened and not 0.1
  // itself. The start and end times are exact in binary and compare equal either way.
  EXPECT_EQ(E->Period, Double(0.1f));
  EXPECT_EQ(E->EventType, 2);
  EXPECT_EQ(E->EventMode, 7);
  const String Bin = Quoted(Folder / "gate.bin"), Text = Quoted(Folder / "gate.txt");
  // Cleared after both saves, so whatever the next script finds has come from a file. That script
  // clears once more between the two loads for the same reason.
  World().Run("TriggerManagerSaveToBinFile(" + Bin + "); TriggerManagerSaveToTextFile(" + Text + "); TriggerManagerClear();");
  ASSERT_TRUE(fs::exists(Folder / "gate.bin"));
  ASSERT_TRUE(fs::exists(Folder / "gate.txt"));
  EXPECT_EQ(World().Run("TriggerManagerLoadFromBinFile(" + Bin + "); Log(BoolToStr(GetTriggerEnabled('gate'))); TriggerManagerClear(); "
                        "TriggerManagerLoadFromTextFile(" + Text + "); Log(BoolToStr(GetTriggerEnabled('gate')));"),
            (std::vector<String>{"True", "True"}));
  // A broken binary file is logged and changes nothing.
  WriteText(Folder / "broken.bin", String("\x05\0\0\0\x40", 5));
  std::vector<String> Errors;
  // The sink writes into a local list by reference, so the old one has to be back before this test
  // returns. That is why only an EXPECT stands between the two calls, and the ASSERT comes after
  // the restore.
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      Errors.push_back(AMessage);
  });
  // The trigger from the text file is still loaded here. True shows that the failed load neither
  // cleared nor disabled it.
  EXPECT_EQ(World().Run("TriggerManagerLoadFromBinFile(" + Quoted(Folder / "broken.bin") + "); Log(BoolToStr(GetTriggerEnabled('gate')));"),
            std::vector<String>{"True"});
  SetDebugLogSink(Old);
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors.back().find("TriggerManagerLoadFromBinFile"), String::npos) << Errors.back();
  World().Run("TriggerManagerClear();");
  fs::remove_all(Folder);
}

TEST(XTriggerBindings, RunningEveryEventNeedsAnEnabledManagerInRunMode)
{
  // The state's code is a script text inside a script text, so its quotes are doubled once more.
  // The code goes into the trigger's own machine, under the name the event calls.
  World().Run("TriggerManagerClear(); TriggerManagerEventAdd('Gate', 'Open', 0, 0, 0, 0, 0, 'OnOpen', True); "
              "StateMachineStateAddCodeLine(GetTriggerManagerStateMachineHandle('Gate'), 'OnOpen', 'Log(''gate opens'');');");
  const String Run = "TriggerManagerDoRun();";
  // A query that always says yes takes the run mode out of the question, so the next three runs
  // depend only on the enabled flags of the manager and the trigger.
  Triggers().SetRunModeQuery([] { return true; });
  EXPECT_EQ(World().Run("SetTriggerManagerEnabled(False); " + Run), std::vector<String>());
  EXPECT_EQ(World().Run("SetTriggerManagerEnabled(True); " + Run), std::vector<String>{"gate opens"});
  EXPECT_EQ(World().Run("SetTriggerEnabled('gate', False); " + Run), std::vector<String>());
  TXProject& Project = World().Project();
  // The query outlives this test, so it captures the world's project and no local. It also puts
  // the real condition back: manager and trigger are both enabled in the next run, and nothing
  // fires because the project is not in run mode.
  Triggers().SetRunModeQuery([&Project] { return Project.Mode() == pmRun; });
  EXPECT_EQ(World().Run("SetTriggerEnabled('gate', True); " + Run), std::vector<String>());
  // The manager is shared, so it is left empty and disabled for later tests.
  World().Run("TriggerManagerClear(); SetTriggerManagerEnabled(False);");
}

TEST(XStateMachineBindings, ARunByHandleLeavesTheTagAsOwnerAndClearingKeepsIt)
{
  XScriptTestWorld& W = World();
  // The machine comes from the library and may exist already, hence the clearing before 'S' is
  // added. The last argument of the run is the tag, here the knight's handle. Storing M in the
  // world's machine lets the C++ below and the later scripts reach the same machine.
  const String Code = "var M: Integer;\nM := StateMachineLibraryGetOrAdd('scripts\\owner-test.aix');\n"
                      "StateMachineClear(M); StateMachineStateAddCodeLine(M, 'S', 'Log(''ran'');');\n"
                      "StateMachineExecuteState(M, 'S', GetIntValueByName('ObjectHandle'));\nSetIntValueByName('M', M);";
  EXPECT_EQ(W.Run(Code), std::vector<String>{"ran"});
  TXStateMachine* M = GetDMScript()->CastStateMachine(W.Machine().GetIntValue("M"));
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->Owner(), W.Knight());
  // Both ways of clearing are used one after the other; the states go and the owner stays.
  W.Run("StateMachineClearStates(GetIntValueByName('M')); StateMachineClear(GetIntValueByName('M'));");
  EXPECT_EQ(M->Owner(), W.Knight());
  EXPECT_EQ(M->GetStateCount(), 0);
  // A tag that designates nothing leaves no owner.
  W.Run("StateMachineExecuteState(GetIntValueByName('M'), 'S', 12345);");
  // 'S' was cleared above, so there is no state left to run, and the tag still replaces the owner.
  EXPECT_EQ(M->Owner(), nullptr);
}

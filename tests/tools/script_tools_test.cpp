// script_tools_test.cpp - script-bindgen and script-host as people and the build run them: the
// tables a declaration file becomes (and the build failure a misfit routine makes), the reference
// pages, and the host's list, runs and expressions over the headless world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>
#include <tuple>

#include "test_support.h"
#include "tool_run.h"

namespace {

// A home of its own inside the temporary folder for the scope, as a fresh user has.
class TEmptyHome
{
public:
  // Declare it after the TTempFolder it is given: locals die in reverse order, so HOME points back
  // at its old value before the folder object goes. Processes started while it lives inherit the
  // changed HOME.
  explicit TEmptyHome(const TTempFolder& AT)
  {
    const char* Home = std::getenv("HOME");
    // Copied at once, since a later setenv may invalidate the pointer getenv returned. A null
    // pointer cannot make a std::string, so an unset HOME is kept as empty text.
    FHome = Home ? Home : "";
    std::filesystem::create_directories(AT.Path() / "home");
    // The last argument makes setenv replace a HOME that is already set; with 0 the user's own
    // home would stay in force.
    setenv("HOME", (AT.Path() / "home").c_str(), 1);
  }
  ~TEmptyHome() { setenv("HOME", FHome.c_str(), 1); }

private:
  std::string FHome;
};

// Samples, declaration files and headers are found from this root, so the tests do not depend on
// the folder they are started in.
const std::filesystem::path ScriptSource = TERVANE_SOURCE_DIR;

// Compiles a unit source against the engine's headers without building it; the exit status and
// the messages.
TToolRun CompileUnitSource(const TTempFolder& AT, const std::string& ASource)
{
  ToolsWrite(AT.Path() / "unit.cpp", ASource);
  const std::string Out = (AT.Path() / "cc.out").string();
  // With -fsyntax-only the compiler still checks types and instantiates the templates a table
  // needs, but leaves no object file. The temporary folder is on the include path because the
  // generated table lies there. The order of the redirections matters: standard output goes to the
  // file first, then standard error follows it.
  const std::string Command = std::string(TERVANE_CXX_COMPILER) + " -std=c++20 -fsyntax-only -I" +
                              (ScriptSource / "classes").string() + " -I" + ScriptSource.string() + " -I" +
                              AT.Path().string() + " " + (AT.Path() / "unit.cpp").string() + " > " + Out + " 2>&1";
  TToolRun Run;
  // On POSIX std::system gives the raw wait status, not the exit code, so a caller may compare it
  // with 0 but not with a particular code.
  Run.Status = std::system(Command.c_str());
  // Both streams of the compiler end up in Err; Out stays empty.
  Run.Err = ToolsReadFile(Out);
  return Run;
}

} // namespace

// Works in two steps: script-bindgen turns declarations into a table, then the compiler checks the
// table against real C++ routines. The tool cannot see the routines, so a wrong signature passes
// the first step and must fail the second.
TEST(ScriptBindgen, WritesACheckedTableAndAMisfitRoutineFailsTheBuildAtItsLine)
{
  TTempFolder T;
  const auto Table = [&](const char* AStem, const std::string& ALines) {
    ToolsWrite(T.Path() / (std::string(AStem) + ".decl"), "# " + std::string(AStem) + ".decl - a probe.\n" + ALines);
    const TToolRun Run = RunTool(T, "script-bindgen", {"table", (T.Path() / (std::string(AStem) + ".decl")).string(),
                                                       "--out", (T.Path() / (std::string(AStem) + "_table.inc")).string()});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
  };
  // Makes a unit that includes the table inside an array initialiser, after the two routines its
  // rows name. Probe and Named must therefore keep the names used in the last column of the rows.
  const auto Unit = [](const char* AStem) {
    return "#include \"game/script_host/binding_table.h\"\n"
           "namespace {\n"
           "bool Probe(Integer, const String&, TDSVar<Single>) { return false; }\n"
           "String Named(AnsiChar, Byte, TDSVar<String>) { return String(); }\n"
           "const TXBindingEntry Table[] = {\n#include \"" + std::string(AStem) + "_table.inc\"\n};\n"
           "}\n";
  };
  // Both rows fit their routines: Integer with Integer, const String with const String&, var Float
  // with TDSVar<Single>, Boolean with bool. The stdcall after the first declaration and the extra
  // bracket at the end of the second must not disturb the result.
  Table("fits", "10\tall\t function Probe(a: Integer; const s: String; var f: Float): Boolean; stdcall;\tProbe\n"
                "20\teditor\t function Named(c: Char; b: Byte; var s: String): String)\tNamed\n");
  const TToolRun Fits = CompileUnitSource(T, Unit("fits"));
  EXPECT_EQ(Fits.Status, 0) << Fits.Err;
  // Each row departs from Probe in one place: f passed by value instead of var, f as var Integer
  // instead of var Float, and a procedure where the routine returns bool. Table still expects
  // status 0 from script-bindgen here, as the fault is left for the compiler to find.
  Table("misfits", "10\tall\t function MisA(a: Integer; const s: String; f: Float): Boolean\tProbe\n"
                   "20\tall\t function MisB(a: Integer; const s: String; var f: Integer): Boolean\tProbe\n"
                   "30\tall\tprocedure MisC(a: Integer; const s: String; var f: Float)\tProbe\n");
  const TToolRun Misfits = CompileUnitSource(T, Unit("misfits"));
  EXPECT_NE(Misfits.Status, 0);
  for (const char* Line : {"misfits.decl:2", "misfits.decl:3", "misfits.decl:4"})
    EXPECT_NE(Misfits.Err.find(Line), std::string::npos) << Line << "\n" << Misfits.Err;
  // The message has to name the routine as well as the line. {anonymous} is how GCC spells an
  // unnamed namespace; Clang words it differently, so this text depends on the compiler in use.
  EXPECT_NE(Misfits.Err.find("ARoutine = {anonymous}::Probe"), std::string::npos) << Misfits.Err;
}

TEST(ScriptBindgen, RefusesALineThatDoesNotHoldWithItsFileAndLine)
{
  TTempFolder T;
  struct TCase { const char* Lines; const char* Message; };
  const TCase Cases[] = {
    {"10\tall\tprocedure A()\n", "probe.decl:2: 3 fields"},
    {"x\tall\tprocedure A()\tA\n", "probe.decl:2: the position 'x'"},
    {"10\tsome\tprocedure A()\tA\n", "probe.decl:2: builds 'some'"},
    {"10\tall\tprocedure A()\tA\n10\tall\tprocedure B()\tB\n", "probe.decl:3: position 10 is taken by line 2"},
    {"10\tall\tprocedure A()\tA\n20\tall\t function a: Integer\tB\n", "probe.decl:3: the declaration ' function a: Integer'"},
    {"10\tall\tprocedure A(p: Pointer)\tA\n", "probe.decl:2: parameter p of A is of type Pointer"},
    {"10\tall\t function A: Byte\tA\n", "probe.decl:2: A returns Byte"},
    {"10\tall\tprocedure A(\tA\n", "probe.decl:2: the declaration 'procedure A('"},
  };
  for (const TCase& C : Cases) {
    // The checks in the loop are shared by the cases, so the trace tells which rows a failure
    // belongs to.
    SCOPED_TRACE(C.Lines);
    ToolsWrite(T.Path() / "probe.decl", std::string("# probe.decl - a probe.\n") + C.Lines);
    const TToolRun Run = RunTool(T, "script-bindgen", {"table", (T.Path() / "probe.decl").string(), "--out",
                                                       (T.Path() / "probe_table.inc").string()});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
  }
  // Without --out the command line itself is malformed, which gives status 2; a declaration file
  // that is refused gives 1.
  EXPECT_EQ(RunTool(T, "script-bindgen", {"table", "probe.decl"}).Status, 2);
}

TEST(ScriptBindgen, TheScriptApiPagesAreTheOnesTheDeclarationFilesMake)
{
  TTempFolder T;
  // Makes the pages afresh from the declaration files of the source tree and compares them with
  // the ones kept under docs, so a declaration changed without regenerating the pages fails here.
  const TToolRun Run = RunTool(T, "script-bindgen", {"docs", (ScriptSource / "classes/game/scripting/units").string(),
                                                     "--out", (T.Path() / "pages").string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  std::vector<std::string> Made, Kept;
  for (const auto& E : std::filesystem::directory_iterator(T.Path() / "pages"))
    Made.push_back(E.path().filename().string());
  for (const auto& E : std::filesystem::directory_iterator(ScriptSource / "docs/script-api"))
    Kept.push_back(E.path().filename().string());
  // directory_iterator gives names in no fixed order, so both lists are sorted before they are
  // compared.
  std::sort(Made.begin(), Made.end());
  std::sort(Kept.begin(), Kept.end());
  // Equal lists rule out both a missing page and a leftover one, so the loop below may go through
  // Made alone. A difference stops the test, because comparing contents would then look for pages
  // that are not there.
  ASSERT_EQ(Made, Kept) << "regenerate: script-bindgen docs classes/game/scripting/units --out docs/script-api";
  for (const std::string& Page : Made)
    EXPECT_EQ(ToolsReadFile(T.Path() / "pages" / Page), ToolsReadFile(ScriptSource / "docs/script-api" / Page))
        << Page << " differs; regenerate: script-bindgen docs classes/game/scripting/units --out docs/script-api";
}

// The last field of a function's row is the bytes it pops. In the rows checked here that is 4 for
// each parameter and 4 more for a String result: GetObjectClassNameByHandle takes one Integer and
// returns a String, hence 8, while IsGroupByHandle returns a Boolean and pops 4.
TEST(ScriptHost, ListsTheRegisteredFunctionsOfAUnitWithTheBytesTheyPop)
{
  TTempFolder T;
  const TToolRun Misc = RunTool(T, "script-host", {"list", "--unit", "Misc"});
  ASSERT_EQ(Misc.Status, 0) << Misc.Err;
  // The handle tests, the general functions, the storage functions, then pi and the 34 variables.
  EXPECT_EQ(Misc.Out.rfind("Misc\t1010\t function IsGameObjectByHandle(GOHandle: Integer): Boolean\t4\n"
                           "Misc\t1020\t function IsGroupByHandle(GRHandle: Integer): Boolean\t4\n", 0), 0u) << Misc.Out;
  // The two rows are searched as one text, so position 10010 must come directly after 1040 with
  // nothing between them.
  EXPECT_NE(Misc.Out.find("Misc\t1040\t function GetObjectClassNameByHandle(aHandle: Integer): String\t8\n"
                          "Misc\t10010\t function ExtractFileName(const aFile: String): String\t8\n"), std::string::npos);
  // Names sharing a type count one by one: x1,y1,z1 and x2,y2,z2 and rx,ry,rz are nine parameters,
  // and 9 * 4 = 36. A var parameter takes 4 bytes like the others.
  EXPECT_NE(Misc.Out.find("Misc\t10640\tprocedure VectorCross(x1,y1,z1: Float; x2,y2,z2: Float; var rx,ry,rz: Float)\t36\n"),
            std::string::npos);
  // The constant is pi as a Single written with 15 significant digits, which is why it departs
  // from pi after 3.141592.
  EXPECT_NE(Misc.Out.find("Misc\t20640\tprocedure MoveFileStream(const srcFileName, dstFileName : String)\t8\n"
                          "Misc\tconstant\tpi = 3.14159274101257\n"
                          "Misc\tvariable\tIntRegister0: Integer\n"), std::string::npos);
  EXPECT_NE(Misc.Out.find("Misc\tvariable\tStringRegister7: String\n"
                          "Misc\tvariable\tIntStateMachineResult: Integer\n"
                          "Misc\tvariable\tIntSafeSleepTime: Integer\n"
                          "Misc: 154 functions\n"), std::string::npos);
  const TToolRun All = RunTool(T, "script-host", {"list", "--build", "engine"});
  ASSERT_EQ(All.Status, 0) << All.Err;
  // The engine build lists no variables for DMScript, while the Misc unit keeps its function count
  // there.
  EXPECT_EQ(All.Out.find("DMScript\tvariable"), std::string::npos) << All.Out;
  EXPECT_NE(All.Out.find("\nMisc: 154 functions\n"), std::string::npos) << All.Out;
  const TToolRun Unknown = RunTool(T, "script-host", {"list", "--unit", "Nothing"});
  EXPECT_EQ(Unknown.Status, 1);
  // Standard error is compared whole, so an unknown unit may add no usage text; that belongs to
  // status 2, as for the unknown build name below.
  EXPECT_EQ(Unknown.Err, "script-host: no unit Nothing\n");
  EXPECT_EQ(RunTool(T, "script-host", {"list", "--build", "update"}).Status, 2);
}

TEST(ScriptHost, RunsStateCodeAndExpressionsOverTheHeadlessWorld)
{
  TTempFolder T;
  TEmptyHome Home(T);
  // gTurn has to start at 0 for the last line to show 1. The second statement prints nothing if
  // the handle is not a group's, so a wrong handle shows up as a missing line.
  ToolsWrite(T.Path() / "state.txt", "Log('hello');\n"
                                     "if IsGroupByHandle(GetIntValueByName('GroupHandle')) then Log('Guards is a group');\n"
                                     "gTurn := gTurn + 1;\nLog(GameTitle + ' ' + IntToStr(gTurn));\n");
  const TToolRun Run = RunTool(T, "script-host", {"run", (T.Path() / "state.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "hello\nGuards is a group\nTervane 1\n");

  struct TCase { const char* Expression; const char* Shown; };
  // 0.1 is held as a Single, and its nearest value written with 15 digits is 0.100000001490116.
  // StrReplace ignores case and does not search what it has put in: the three letters of 'Aaa'
  // each become 'ab', giving ababab. Six circles of radius 1 fit around another of radius 1, as
  // each takes 60 degrees.
  const TCase Cases[] = {
    {"1 + 2 * 3", "7\n"},
    {"0.1", "0.100000001490116\n"},
    {"'Ter' + 'vane'", "Tervane\n"},
    {"IsPlayerByHandle(GetIntValueByName('PlayerHandle'))", "True\n"},
    {"GetObjectClassNameByHandle(GetIntValueByName('ObjectHandle'))", "TXGameObject\n"},
    {"IsGroupByHandle(0)", "False\n"},
    {"IsGroupByHandle(32768)", "False\n"},
    {"FloatToStr(0.1)", "0.100000001490116\n"},
    {"StrReplace('Aaa', 'a', 'ab')", "ababab\n"},
    {"GetCirclesCountAroundCircle(1, 1)", "6\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    // The engine build's Log writes nothing, so expressions are checked there through the value
    // eval prints. The run above names no build and gets the editor's.
    const TToolRun Eval = RunTool(T, "script-host", {"eval", C.Expression, "--build", "engine"});
    EXPECT_EQ(Eval.Status, 0) << Eval.Err;
    EXPECT_EQ(Eval.Out, C.Shown);
  }
  EXPECT_TRUE(std::filesystem::is_empty(T.Path() / "home"));      // the world kept its profile elsewhere

  ToolsWrite(T.Path() / "fault.txt", "var a: Integer;\nLog('before');\na := 0;\na := 1 div a;\nLog('after');\n");
  // The divisor is a variable, so the code compiles and the fault comes while it runs. Output from
  // before the fault is kept, and nothing after it is executed.
  const TToolRun Fault = RunTool(T, "script-host", {"run", (T.Path() / "fault.txt").string()});
  EXPECT_EQ(Fault.Status, 1);
  EXPECT_EQ(Fault.Out, "before\n");
  EXPECT_NE(Fault.Err.find("division by zero"), std::string::npos) << Fault.Err;
  // An unknown name is found by the compiler of the scripts, yet it ends with status 1 like a
  // fault at run time; 2 is kept for malformed command lines.
  const TToolRun Unknown = RunTool(T, "script-host", {"eval", "NoSuchFunction(1)"});
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("Unknown Name"), std::string::npos) << Unknown.Err;
  // A file name the script may not use: the run goes on, the message is on standard error, the
  // status is 1.
  ToolsWrite(T.Path() / "refused.txt", "DeleteFileStream('..\\..\\outside.txt');\nLog('went on');\n");
  const TToolRun Refused = RunTool(T, "script-host", {"run", (T.Path() / "refused.txt").string()});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_EQ(Refused.Out, "went on\n");
  // The message repeats the name as the script gave it, backslashes included.
  EXPECT_NE(Refused.Err.find("DeleteFileStream : ..\\..\\outside.txt refused"), std::string::npos) << Refused.Err;
  // The expression needs no map, but a map that is asked for must load: a missing one fails the
  // run with status 1 and is named in the message.
  const TToolRun NoMap = RunTool(T, "script-host", {"eval", "1", "--map", (T.Path() / "none.map").string()});
  EXPECT_EQ(NoMap.Status, 1);
  EXPECT_NE(NoMap.Err.find("none.map"), std::string::npos) << NoMap.Err;
}

TEST(ScriptHost, TheGroupSampleFormsAWedgeOfTwentyMarchesItAndDelaysItsRows)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/group_sample.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("formed Band: 20 knights, gfWedge, 6 x 5\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("marching to 12, -8 facing 0"), std::string::npos) << Run.Out;
  // One line a knight: its cell, and the delay of its row (2 s in front, 0.5 s more each row behind).
  int Knights = 0;
  // The blank after "knight" keeps the heading "20 knights," out of the search. Starting again at
  // At + 1 lets each find move on to the next line.
  for (size_t At = Run.Out.find("knight "); At != std::string::npos; At = Run.Out.find("knight ", At + 1)) {
    // If the last line had no line end, the length would be far too large, and substr then stops
    // at the end of the text.
    const std::string Line = Run.Out.substr(At, Run.Out.find('\n', At) - At);
    int Col = -1, Row = -1;
    double Delay = -1;
    ASSERT_EQ(std::sscanf(Line.c_str() + Line.find(" cell "), " cell %d,%d", &Col, &Row), 2) << Line;
    ASSERT_EQ(std::sscanf(Line.c_str() + Line.find(" walks after "), " walks after %lf", &Delay), 1) << Line;
    // Rows count from 0 at the front: row 0 waits 2 s, row 1 waits 2.5 s and row 3 waits 3.5 s.
    // These values are exact in binary, so the comparison can be strict.
    EXPECT_DOUBLE_EQ(Delay, 2 + 0.5 * Row) << Line;
    ++Knights;
  }
  // Without this count, an output with no knight lines would skip the loop and pass.
  EXPECT_EQ(Knights, 20);
}

TEST(ScriptHost, TheSampleUnitWalksAThreadedPathTurnsAndFiresAnArrow)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/unit_walk.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  // The whole output is compared, so the order of events is fixed too: the path is found before
  // the walk, the walk ends before the turn, and the arrow lands last. 1.79999995231628 is 1.8 as
  // a Single; at that rate 90 degrees is 50 steps.
  EXPECT_EQ(Run.Out, "path status 100\n"
                     "path arrived: status 1, 2 points\n"
                     "walked to 6 4\n"
                     "turn 90 degrees: True, turn_left at 1.79999995231628 degrees a step\n"
                     "arrow away at an angle of 30 degrees\n"
                     "the arrow came down at 12 0 0\n");
  // A unit state that does not compile is refused when it runs: the message, status 1.
  ToolsWrite(T.Path() / "broken.txt", "Log('start');\n// state: AtRestBroken\nLog(;\n");
  // The line "// state: AtRestBroken" starts the code of a separate state. The syntax error lies
  // in that state, so the main code above it still compiles and prints "start" before the run
  // fails.
  const TToolRun Broken = RunTool(T, "script-host", {"run", (T.Path() / "broken.txt").string()});
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_EQ(Broken.Out, "start\n");
  EXPECT_NE(Broken.Err.find("script-host:"), std::string::npos) << Broken.Err;
}

TEST(ScriptHost, TheSampleDialogShowsTheFerrymansQueryThenTheNextOneItsAnswerNames)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/dialog.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  // Searched on its own, apart from the block below, so that other lines may stand between the
  // query and its answers.
  EXPECT_NE(Run.Out.find("dialog: qoeCreate of query ferry.ask [The ferry at the ford]"), std::string::npos) << Run.Out;
  // One unbroken text: both answers exist before one is selected, and the old query is closed
  // before the next is created. The name ferry.cross in the qoeSelect line is the query that the
  // last line creates.
  EXPECT_NE(Run.Out.find("dialog: qoeCreate of answer ferry.swim: Swim across.\n"
                         "dialog: qoeCreate of answer ferry.pay: Pay him a coin.\n"
                         "dialog: qoeSelect of answer ferry.pay, next query: ferry.cross\n"
                         "dialog: qoeClose of query ferry.ask\n"
                         "dialog: qoeCreate of query ferry.cross"), std::string::npos) << Run.Out;
}

TEST(ScriptHost, TheEffectsSampleLightsATorchBurstsSmokeAndTurnsTheKnightOnAMapToo)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const std::string Map = (T.Path() / "field.map").string();
  {
    // map-tool makes the map for the project of the current folder, the sample's.
    TProjectToolScope Project(T);
    // The inner braces end the project scope before script-host starts, so the sample meets the
    // map as a plain file given by its path.
    ASSERT_EQ(RunTool(T, "map-tool", {"new", "64", "64", Map}).Status, 0);
  }
  const std::string Sample = (ScriptSource / "data/scripts/effects_sample.txt").string();
  // The same sample must give the same kind of output on the world the host makes itself and on a
  // loaded map, so both runs share one expected text.
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"run", Sample},
                                               std::vector<std::string>{"run", Sample, "--map", Map}}) {
    // The number tells the runs apart: 2 arguments without a map, 4 with one.
    SCOPED_TRACE(Args.size());
    const TToolRun Run = RunTool(T, "script-host", Args);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    // Handles are registry values: only that they are not 0 is checked.
    const std::regex Expected("the knight lights a torch\n"
                              "torch: handle [1-9][0-9]*, a fire effect: True\n"
                              "smoke: handle [1-9][0-9]*, burst 50 particles\n"
                              "rotation: handle [1-9][0-9]*, the same again: True\n"
                              "effects 2, behaviours 1\n");
    // regex_match has to cover the whole output, so an extra or missing line fails. The pattern
    // [1-9][0-9]* lets through neither 0 nor a negative handle.
    EXPECT_TRUE(std::regex_match(Run.Out, Expected)) << Run.Out;
  }
}

TEST(ScriptHost, TheClashSampleRunsTheKnightsCollidedStateAndRalliesItsChainOfFriends)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/unit_clash.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "Red and Blue march\n"
                     "the knight clashes with B1 of Blue\n"
                     "B1 is hit: health 60\n"
                     "the fronts stand 1 apart\n"
                     "Red closes ranks\n"
                     "the knight touches 2, R3 touches 1\n"
                     "the knight rallies\n"
                     "the rally reached 3 swordsmen: R1 R2 R3\n");
  // A collided state that faults while the world plays: the lines before it, the error, status 1.
  ToolsWrite(T.Path() / "fault.txt", "SetGameObjectMyCollidedStateName('Clash');\n"
                                     "SetGameObjectMyRuleCollidedExecNl(5, 35, False);\n"
                                     "GameObjectMyTrackPointAdd(0, 0, 0);\nGameObjectMyTrackPointAdd(3, 0, 0);\n"
                                     "SetGameObjectMyTrackPointMovementMode('mmDoTrackOnce');\n"
                                     "SetGameObjectPlayerNameByHandle(CreatePoolGameObjectHandle('Kingdom', 'Swordsman', 4, 0, 0), 'Blue');\n"
                                     "// state: Clash\nvar A: Integer;\nLog('clash');\nA := 0;\nA := 1 div A;\nLog('never');\n");
  // The script's main code ends without a fault. The track leads from 0 to 3 along x towards
  // Blue's swordsman at 4, so Clash is entered by a collision during play. The fault must still
  // reach the exit status, and 'never' must not be printed.
  const TToolRun Fault = RunTool(T, "script-host", {"run", (T.Path() / "fault.txt").string()});
  EXPECT_EQ(Fault.Status, 1);
  EXPECT_EQ(Fault.Out, "clash\n");
  EXPECT_NE(Fault.Err.find("division by zero"), std::string::npos) << Fault.Err;
}

TEST(ScriptHost, TheMenuSampleBuildsAMainMenuFromNothingAndDrawsIt)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const std::filesystem::path Out = T.Path() / "menu.png";
  const TToolRun Run =
      RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/menu.txt").string(), "--gui-out", Out.string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "menu: 6 elements, shortcut ESCAPE\n");
  const TToolsPicture P = ToolsReadPng(Out);
  // The size is asserted before any pixel is read, since At does not check its coordinates and the
  // places below are fixed for 800 x 600.
  ASSERT_EQ(P.Width, 800u);
  ASSERT_EQ(P.Height, 600u);
  // Gives the first of a pixel's four bytes, red, green, blue and alpha, with the rows stored one
  // after another from the top.
  const auto At = [&](int AX, int AY) { return &P.Pixels[(size_t(AY) * P.Width + size_t(AX)) * 4]; };
  // The menu's 260 x 330 layer sits in the middle of the view: its panel from (270, 135), the four
  // buttons 128 x 32 at x 336 and y 215, 275, 335, 395; the title's caption over them.
  const png_byte* Ground = At(40, 40);
  EXPECT_TRUE(Ground[1] > Ground[0] + 20 && Ground[1] > Ground[2] + 20) << "the world's grass around the menu";
  const png_byte* Panel = At(290, 190);
  // Dark and nearly grey: no colour channel reaches 120, and red and green lie less than 30 apart.
  // Grass would fail the second part, its green standing out.
  EXPECT_TRUE(Panel[0] < 120 && Panel[1] < 120 && Panel[2] < 120 && std::abs(Panel[1] - Panel[0]) < 30) << "the dark panel";
  // Each y is 2 below the top edge of a button, and x 340 is 4 inside its left edge, so the probe
  // hits the button's own surface near the corner rather than its centred caption.
  for (const int Y : {217, 277, 337, 397}) {
    const png_byte* Button = At(340, Y);
    EXPECT_GT(Button[2], Button[0] + 30) << "the blue push button of row y " << Y;
  }
  // Counts pixels with strong red and green and weaker blue in the columns 280 to 519 of the rows
  // ATop up to but not including ABottom.
  const auto CountWarm = [&](int ATop, int ABottom) {
    int N = 0;
    for (int Y = ATop; Y < ABottom; ++Y)
      for (int X = 280; X < 520; ++X)
        N += At(X, Y)[0] > 180 && At(X, Y)[1] > 140 && At(X, Y)[2] < 140;
    return N;
  };
  EXPECT_GT(CountWarm(153, 193), 20) << "the title's warm caption";
  // The band ends just short of the first button at y 215. A count of 0 shows that the warm pixels
  // above belong to the title and not to a colour spread over the panel.
  EXPECT_EQ(CountWarm(200, 212), 0) << "nothing warm between the title and the first button";

  // Code that does not compile is refused: status 1, no picture.
  ToolsWrite(T.Path() / "broken.txt", "AddNewElementTop('push', 'x';\n");
  const std::filesystem::path None = T.Path() / "none.png";
  const TToolRun Broken =
      RunTool(T, "script-host", {"run", (T.Path() / "broken.txt").string(), "--gui-out", None.string()});
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_FALSE(std::filesystem::exists(None));
  // A picture can be asked of run but not of eval; the pair is a malformed command line, so the
  // status is 2 and not 1.
  EXPECT_EQ(RunTool(T, "script-host", {"eval", "1", "--gui-out", None.string()}).Status, 2);

  // The unit is asked for as GUI and listed as Gui, so its name is matched without regard to case.
  const TToolRun Gui = RunTool(T, "script-host", {"list", "--unit", "GUI"});
  ASSERT_EQ(Gui.Status, 0) << Gui.Err;
  EXPECT_NE(Gui.Out.find("Gui\t10010\t function GetGUIBaseControlVisible(): Boolean\t0\n"), std::string::npos);
  // The declaration is shown just as it is written, with its two blanks and no space before the
  // type; tidying the text would break this row.
  EXPECT_NE(Gui.Out.find("Gui\t31180\tfunction  GetGUIDeltaTime:Float\t0\n"), std::string::npos);
  EXPECT_NE(Gui.Out.find("\nGui: 492 functions\n"), std::string::npos) << Gui.Out;
  // Four parameters of 4 bytes make 16; the Boolean takes as much room as a Float.
  EXPECT_NE(Gui.Out.find("Gui\t60840\tprocedure GUISetupDataViewerZone(rayCastEnabled : Boolean; size, offset, step : Float)\t16\n"),
            std::string::npos);
}

TEST(ScriptHost, TheSidePanelSampleFillsItsListPlacesMiniMapMarksAndHudMarkersAndDrawsThem)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const std::filesystem::path Out = T.Path() / "side_panel.png";
  const TToolRun Run = RunTool(
      T, "script-host", {"run", (ScriptSource / "data/scripts/side_panel.txt").string(), "--gui-out", Out.string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "side panel: 2 players, 2 groups, 4 units, 4 primitives\n");
  const TToolsPicture P = ToolsReadPng(Out);
  ASSERT_EQ(P.Width, 800u);
  ASSERT_EQ(P.Height, 600u);
  const auto At = [&](int AX, int AY) { return &P.Pixels[(size_t(AY) * P.Width + size_t(AX)) * 4]; };
  // Counts the pixels of a rectangle that satisfy AIs; the right and bottom edges are not
  // included. Counting over an area lets a check survive small shifts of text and edges that a
  // single pixel would not.
  const auto Count = [&](int ALeft, int ATop, int ARight, int ABottom, auto AIs) {
    int N = 0;
    for (int Y = ATop; Y < ABottom; ++Y)
      for (int X = ALeft; X < ARight; ++X)
        N += AIs(At(X, Y));
    return N;
  };
  // These colour tests compare channels with each other instead of with fixed values, so shading
  // and blending may change the brightness without changing the answer.
  const auto Warm = [](const png_byte* C) { return C[0] > C[2] + 60 && C[1] > C[2] + 20; };
  const auto Blue = [](const png_byte* C) { return C[2] > C[0] + 30; };
  const auto Grass = [](const png_byte* C) { return C[1] > C[0] + 20 && C[1] > C[2] + 20; };
  // The roster's first row (Red) is selected: its warm bar from (620, 24), right of the captions;
  // Blue's row under it not.
  EXPECT_GT(Count(720, 28, 775, 44, Warm), 600) << "the selected row";
  // The same columns, 24 pixels lower. The area is 55 x 16 = 880 pixels, of which the selected row
  // had to fill more than 600 and this one may fill none.
  EXPECT_EQ(Count(720, 52, 775, 68, Warm), 0) << "the row under it";
  EXPECT_GT(Count(622, 50, 680, 66, [](const png_byte* C) { return C[0] > 150 && C[1] > 150; }), 10) << "Blue's caption";
  // The framed panel from x 600, the world's grass left of it.
  EXPECT_FALSE(Grass(At(700, 400)));
  EXPECT_TRUE(Grass(At(500, 400)));
  // The HUD markers over the guards (at the view's centre) and over the scouts to the left of them.
  EXPECT_GT(Count(360, 216, 440, 232, Blue), 500) << "the guards' marker";
  EXPECT_GT(Count(216, 300, 296, 316, Blue), 500) << "the scouts' marker";
  EXPECT_TRUE(Grass(At(330, 266))) << "between the markers";
  // The mini-map at the bottom left (192 x 192): the roster's kinds, Red's flag and Blue's houses.
  const auto Red = [](const png_byte* C) { return C[0] > 180 && C[1] < 90 && C[2] < 90; };
  // Red and Yellow cannot both accept a pixel: one needs green under 90, the other over 150. So
  // the two players' marks are counted apart.
  const auto Yellow = [](const png_byte* C) { return C[0] > 180 && C[1] > 150 && C[2] < 100; };
  EXPECT_GT(Count(8, 400, 200, 592, Red), 0) << "Red's unit";
  EXPECT_GT(Count(8, 400, 200, 592, Yellow), 2) << "Blue's units";
  // Covers the full height between the mini-map's right edge at x 200 and the side panel at x 600,
  // so a mark drawn at an unclipped position there would be counted.
  EXPECT_EQ(Count(200, 0, 600, 600, Red), 0) << "no marks outside the mini-map";

  // A name the script may not write is refused: nothing written, a line on standard error, the run
  // goes on and reports it.
  const std::filesystem::path Outside = T.Path() / "outside.bmp";
  ToolsWrite(T.Path() / "refused.txt", "GUIMiniMapSaveToBitmap('" + Outside.string() + "');\nLog('after');\n");
  const TToolRun Refused =
      RunTool(T, "script-host", {"run", (T.Path() / "refused.txt").string(), "--gui-out", (T.Path() / "r.png").string()});
  // The script ran to its end, but the refusal alone makes the status 1. The picture is still
  // drawn, unlike after code that does not compile.
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_EQ(Refused.Out, "after\n");
  EXPECT_NE(Refused.Err.find("GUIMiniMapSaveToBitmap : "), std::string::npos) << Refused.Err;
  EXPECT_FALSE(std::filesystem::exists(Outside));
  EXPECT_TRUE(std::filesystem::exists(T.Path() / "r.png"));
}

TEST(ScriptHost, TheSettingsSampleTogglesOptionsSavesIntoItsProfileAndARunSaysWhenItAskedToClose)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/settings.txt").string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // Each text is looked for anywhere in the output, so this loop does not check their order.
  // Several leave out the start or the end of a line because the rest may differ between machines.
  for (const char* Line : {"changed: HDR htPseudoHDR, shadows -1 (True), filtering tfAnisotropic8x\n",
                           "restored: HDR htNone, shadows 0, filtering tfIsotropic\n", "wide display modes: ",
                           "a profile named with a separator: False\n", "profile demo: True, saved True\n",
                           "  save first: first.map\n  save second: second.map\n",
                           "back to player0: True, demo deleted: True\n"})
    EXPECT_NE(Run.Out.find(Line), std::string::npos) << Line << "\n" << Run.Out;
  EXPECT_EQ(Run.Out.find("close requested"), std::string::npos);
  // SDL's modes (the offscreen driver's here), not the desktop entry alone.
  EXPECT_NE(Run.Out.find(", 32 bpp\n"), std::string::npos) << Run.Out;
  // The refused profile name is reported on standard error while the run keeps status 0; the
  // script learns of it through the False it prints.
  EXPECT_NE(Run.Err.find("\"demo\\settings\" refused"), std::string::npos) << Run.Err;
  EXPECT_TRUE(std::filesystem::is_empty(T.Path() / "home"));

  ToolsWrite(T.Path() / "close.txt", "Log('bye');\nCloseQuery();\n");
  const TToolRun Close = RunTool(T, "script-host", {"run", (T.Path() / "close.txt").string()});
  EXPECT_EQ(Close.Status, 0) << Close.Err;
  // The host adds "close requested" after the script's own lines. Asking to close is a normal end,
  // so the status stays 0.
  EXPECT_EQ(Close.Out, "bye\nclose requested\n");
  // Anything else SwitchApplication refuses, and the program then stays.
  ToolsWrite(T.Path() / "switch.txt", "SwitchApplication('sh', '-c true');\nLog('stays');\n");
  // This refusal leaves the status at 0, unlike that of a file name. The missing "close requested"
  // shows that the program was not asked to end.
  const TToolRun Switch = RunTool(T, "script-host", {"run", (T.Path() / "switch.txt").string()});
  EXPECT_EQ(Switch.Status, 0) << Switch.Err;
  EXPECT_EQ(Switch.Out, "stays\n");
  EXPECT_NE(Switch.Err.find("SwitchApplication : sh refused"), std::string::npos) << Switch.Err;
  // The editor keeps no full-screen mode; the game has its own ordinal of the mode (its Log writes
  // nothing: eval shows the value).
  ToolsWrite(T.Path() / "mode.txt", "SetFullScreenMode(3);\nLog(IntToStr(GetCurrentResolutionMode()) + ' ' + GetProjectMode());\n");
  const TToolRun Editor = RunTool(T, "script-host", {"run", (T.Path() / "mode.txt").string()});
  EXPECT_EQ(Editor.Out, "0 pmNone\n") << Editor.Err;
  const TToolRun Game =
    RunTool(T, "script-host", {"eval", "IntToStr(GetProjectModeInt()) + ' ' + GetProjectMode()", "--build", "engine"});
  EXPECT_EQ(Game.Out, "0 pmNone\n") << Game.Err;
  EXPECT_EQ(RunTool(T, "script-host", {"eval", "GetProjectModeInt()"}).Status, 1);   // not in the editor
  ToolsWrite(T.Path() / "broken.txt", "SetProjectOptionAsString('HDRType');\n");
  EXPECT_EQ(RunTool(T, "script-host", {"run", (T.Path() / "broken.txt").string()}).Status, 1);
}

TEST(ScriptHost, TheAIPlayerSampleBuildsArmiesByDistanceAndLaysOutAClampedClassicAttack)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/ai_player.txt").string()});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  // 0.59 and 0.81, printed as Singles, are the sine and cosine of 36 degrees to two places. The
  // army aimed at stands at z = 13, but the attack is held to z = 0, so the two targets lie on
  // either side of that line, at z -2 and 2, instead of around 13.
  EXPECT_EQ(Run.Out, "Attacker and Defender are enemies: True, True\n"
                     "Attacker Army1: 2 groups at -8, -13\n"
                     "Attacker Army2: 1 groups at 20, -13\n"
                     "Defender Army1: 2 groups at 10, 13\n"
                     "Defender Army2: 1 groups at -18, 13\n"
                     "Attacker Army1 faces Defender Army1: direction 0.589999973773956, 0.810000002384186, angle 36\n"
                     "aiming at 10, 13 within its half up to z = 0\n"
                     "Attacker1 targets 13, -2\n"
                     "Attacker2 targets 8, 2\n");
  // A player call the host does not declare that way is refused: the message, status 1.
  ToolsWrite(T.Path() / "refused.txt", "Log(IntToStr(CreatePlayer('Lone')));\n");
  const TToolRun Refused = RunTool(T, "script-host", {"run", (T.Path() / "refused.txt").string()});
  EXPECT_EQ(Refused.Status, 1);
  // The call is refused before the code runs, so not even an empty line is logged.
  EXPECT_EQ(Refused.Out, "");
  EXPECT_NE(Refused.Err.find("script-host:"), std::string::npos) << Refused.Err;
}

TEST(ScriptHost, TheCutSceneFliesTheCameraToTheTracksLastPointAndWritesItsSound)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const std::filesystem::path Out = T.Path() / "cutscene.wav";
  const TToolRun Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/cutscene.txt").string(),
                                                  "--sound-out", Out.string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "threads: Day True, Night False\n"
                     "weather 0\n"
                     "weather 80\n"
                     "water field pond at 0 of 1\n"
                     "camera target 0 0 0\n"
                     "camera eye 0 12 6, flying mmDoTrackOnce\n"
                     "cross-fade: Day False, Night True\n"
                     "landed: camera target 24 0 -6\n"
                     "landed: camera eye -10 5 0, track mmNone\n"
                     "threads: Day False, Night True\n");
  // 16-bit stereo at the output's rate, as long as the flight (39 units at 10 a second, in frames
  // of 50 ms), and not silent: the day's thread fading out, the night's fading in.
  const std::string Wav = ToolsReadFile(Out);
  // 44 bytes is a plain WAV header: RIFF, format and data headers without extra chunks. The fixed
  // offsets read below need at least that much.
  ASSERT_GT(Wav.size(), 44u);
  // WAV numbers are stored low byte first. Each char goes through uint8_t because a plain char may
  // be signed, and a byte of 0x80 or more would then fill the higher bits with ones.
  const auto U32 = [&](size_t AAt) { return uint32_t(uint8_t(Wav[AAt])) | uint32_t(uint8_t(Wav[AAt + 1])) << 8 |
                                            uint32_t(uint8_t(Wav[AAt + 2])) << 16 | uint32_t(uint8_t(Wav[AAt + 3])) << 24; };
  EXPECT_EQ(Wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Wav.substr(8, 8), "WAVEfmt ");
  // The channel count and the sample width are 16-bit fields. U32 also reads the two bytes after
  // them, which the mask removes.
  EXPECT_EQ(U32(22) & 0xFFFF, 2u);
  EXPECT_EQ(U32(34) & 0xFFFF, 16u);
  const uint32_t Rate = U32(24), Bytes = U32(40);
  // The data size at offset 40 must account for the rest of the file, so nothing may follow the
  // samples.
  ASSERT_EQ(Wav.size(), 44u + Bytes);
  // A frame is 4 bytes: two channels of 16 bits. A flight of 39 units at 10 a second is 3.9 s,
  // which the limits below enclose with some room.
  const double Seconds = double(Bytes) / 4 / Rate;
  EXPECT_GT(Seconds, 3.5);
  EXPECT_LT(Seconds, 4.5);
  // The root mean square of both channels from AFrom up to ATo, in seconds. The loop also stops at
  // the last whole frame in the file, and a span without frames gives 0, which counts as silence.
  const auto Loudness = [&](double AFrom, double ATo) {
    double Sum = 0;
    size_t N = 0;
    for (size_t F = size_t(AFrom * Rate); F < size_t(ATo * Rate) && 44 + F * 4 + 4 <= Wav.size(); ++F, ++N)
      for (int C = 0; C < 2; ++C) {
        // Each frame starts at 44 + F * 4, with the left sample's two bytes before the right's.
        // The bytes are joined unsigned and then read as a signed 16-bit value.
        const auto V = int16_t(uint16_t(uint8_t(Wav[44 + F * 4 + C * 2])) | uint16_t(uint8_t(Wav[45 + F * 4 + C * 2])) << 8);
        Sum += double(V) * V;
      }
    // N counts frames and each added two squares, hence the division by 2 * N.
    return N ? std::sqrt(Sum / (2.0 * double(N))) : 0.0;
  };
  // Steps through the whole half seconds; for 3.9 s that is seven windows, from 0 to 3.5. Looking
  // at each by itself finds a gap in the cross-fade that the loudness of the full file would hide.
  for (double At = 0; At + 0.5 <= Seconds; At += 0.5)
    EXPECT_GT(Loudness(At, At + 0.5), 100) << "sound at " << At << " s";

  // A script that does not compile writes no sound.
  ToolsWrite(T.Path() / "broken.txt", "SetAirWeather(;\n");
  const std::filesystem::path None = T.Path() / "none.wav";
  const TToolRun Broken =
      RunTool(T, "script-host", {"run", (T.Path() / "broken.txt").string(), "--sound-out", None.string()});
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_FALSE(std::filesystem::exists(None));
}

TEST(ScriptHost, TheEvadePortalSampleMarksTheStartMapsCornersBlocksADiscAndRaisesAHill)
{
  TTempFolder T;
  const std::string Map = (T.Path() / "start.map").string();
  // Declared outside the scope so that the results outlive it; the checks come after the project
  // scope has ended.
  TToolRun Sample, Run;
  {
    // Held around both programs, so map-tool and script-host work in the same project.
    const TProjectToolScope Scope(T);
    Sample = RunTool(T, "map-tool", {"sample", Map});
    Run = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/evade_portals.txt").string(), "--map", Map});
  }
  // Without the map the second run proves nothing, so a failure here ends the test before its
  // output is judged.
  ASSERT_EQ(Sample.Status, 0) << Sample.Err;
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  // The start map is open to its corners: the portals stand on the corner scan cells' first world cells.
  EXPECT_EQ(Run.Out, "evade portals: 4\n"
                     "@EvadePortal.Left.Top at -63.75, -63.75\n"
                     "@EvadePortal.Right.Top at 63.25, -63.75\n"
                     "@EvadePortal.Left.Bottom at -63.75, 63.25\n"
                     "@EvadePortal.Right.Bottom at 63.25, 63.25\n"
                     "again: 0\n"
                     "blocked cells: 25\n"
                     "hill: 3 top, 2.625 beside, 3 highest, 44.7216835021973 degrees on average\n");
}

TEST(ScriptHost, TheGameAloneHasThePathThreadsPauseAndTheUniqueObjectNumbering)
{
  TTempFolder T;
  TEmptyHome Home(T);
  // The game's script log writes nothing: each check that fails divides by zero, which ends the run
  // with the line in the message.
  ToolsWrite(T.Path() / "pause.txt", "var Zero: Integer;\nZero := 0;\n"
                                     "if PathDataThreadSuspended() then Zero := 1 div Zero;\n"
                                     "PathDataThreadSuspend;\nPathDataThreadSuspend;\nPathDataThreadResume;\n"
                                     "if not PathDataThreadSuspended() then Zero := 1 div Zero;\n"
                                     "PathDataThreadResume;\n"
                                     "if PathDataThreadSuspended() then Zero := 1 div Zero;\n"
                                     "if (MapUniqueGOListByIndex(0) <> 0) or (MapUniqueGOListByIndex(-1) <> 0) then Zero := 1 div Zero;\n"
                                     "if (MapUniqueGOListCount() < 1) or (MapUniqIdCounter() < 0) or (MapUniqNullIndex() < 0) then Zero := 1 div Zero;\n"
                                     "PathDataThreadTerminate;\nPathDataThreadResume;\nPathDataThreadSuspend;\n"
                                     "if PathDataThreadSuspended() or (PathDataThreadCount() <> 0) then Zero := 1 div Zero;\n");
  // Status 0 means that each check held. Suspending nests: after two suspends and one resume the
  // threads must still be suspended, and the second resume frees them. After the terminate, a
  // further resume and suspend must change nothing and the count must be 0. Index 0 and index -1
  // both give 0.
  const TToolRun Game = RunTool(T, "script-host", {"run", (T.Path() / "pause.txt").string(), "--build", "engine"});
  EXPECT_EQ(Game.Status, 0) << Game.Err;
  const TToolRun Editor = RunTool(T, "script-host", {"run", (T.Path() / "pause.txt").string()});
  EXPECT_EQ(Editor.Status, 1);
  // In the editor the same script fails at its first PathData name, before anything runs.
  EXPECT_NE(Editor.Err.find("Unknown Name"), std::string::npos) << Editor.Err;
  const TToolRun Index = RunTool(T, "script-host", {"eval", "MapUniqueGOListByIndex(0)", "--build", "engine"});
  EXPECT_EQ(Index.Out, "0\n");
  const TToolRun Width = RunTool(T, "script-host", {"list", "--unit", "Map", "--build", "engine"});
  EXPECT_NE(Width.Out.find("Map: 96 functions"), std::string::npos);
}

TEST(ScriptHost, TheEditorToolSampleDrawsItsRingAsDebugLinesOverTheView)
{
  TTempFolder T;
  TEmptyHome Home(T);
  const std::filesystem::path Out = T.Path() / "tool.png";
  const std::string Tool = (ScriptSource / "data/scripts/editor_tool.txt").string();
  const TToolRun Run = RunTool(T, "script-host", {"run", Tool, "--build", "editor", "--debug-out", Out.string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // No program's menu or dialog here: the preview state draws the default ring, 16 slices of 8
  // stacks (272 lines) and its marker axis (13).
  EXPECT_EQ(Run.Out, "editor tool: Tools\\Place ring registered\neditor tool: a green ring of radius 4 at 0, 0\ndebug lines: 285\n");
  const TToolsPicture P = ToolsReadPng(Out);
  ASSERT_EQ(P.Width, 800u);
  // Adding the comparisons counts pixels, as a true one adds 1. Green needs red and blue under 60
  // and White needs them over 200, so no pixel is counted twice and the grass is too dull for
  // either.
  int Green = 0, White = 0;
  for (size_t I = 0; I < size_t(P.Width) * P.Height; ++I) {
    const png_byte* Px = &P.Pixels[I * 4];
    Green += Px[1] > 200 && Px[0] < 60 && Px[2] < 60;
    White += Px[0] > 200 && Px[1] > 200 && Px[2] > 200;
  }
  EXPECT_GT(Green, 1000) << "the green ring";
  EXPECT_GT(White, 5) << "the white marker";
  // The game has no debug drawing: the state does not compile there.
  const TToolRun Game = RunTool(T, "script-host", {"run", Tool, "--build", "engine"});
  // The same tool file is used as above, so the difference comes from the build alone.
  EXPECT_EQ(Game.Status, 1);
  EXPECT_NE(Game.Err.find("Unknown Name"), std::string::npos) << Game.Err;
}

namespace {

// The lines of AText in order, each found after the one before.
bool LinesInOrder(const std::string& AText, const std::vector<std::string>& ALines)
{
  size_t At = 0;
  for (const std::string& Line : ALines) {
    // The added line end means that an entry must reach the end of its line, but it may begin in
    // the middle of one.
    At = AText.find(Line + "\n", At);
    if (At == std::string::npos)
      return false;
    // Moves past the text just found, so two equal entries need two separate lines. The gLanEvent
    // lines of the samples rely on the order this gives.
    At += Line.size();
  }
  return true;
}

// Waits until the file holds AText (a tool's output as it writes it); false after ASeconds.
bool WaitForOutput(const std::filesystem::path& AFile, const std::string& AText, int ASeconds)
{
  // The steady clock does not jump when the system time is set, so the limit stays a real
  // duration.
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
  while (ToolsReadFile(AFile).find(AText) == std::string::npos) {
    // The time is looked at after a search that failed, so the file is read at least once even
    // when ASeconds is 0.
    if (std::chrono::steady_clock::now() > End)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace

// The two LAN samples as two programs on this machine, on ports the system chose so that other
// pairs may run at the same time; a game of another program announced to the joiner first.
TEST(ScriptHost, TheLanSamplesHostFindJoinStartAndExchangeTreesBesideAForeignGame)
{
  // Each program that runs at the same time has a folder of its own, because its output goes to a
  // file named .out there and would otherwise be mixed with the others'.
  TTempFolder T, JoinFolder, HostFolder, ForeignFolder;
  // HOME is set before the first thread starts, since setenv is not safe while other threads read
  // the environment.
  TEmptyHome Home(T);
  const std::string Tcp = std::to_string(FreeLoopbackPort()), Udp = std::to_string(FreeLoopbackPort());
  // The frame limit ends a sample whose partner never comes, so the joins below do not wait for
  // ever.
  const std::vector<std::string> Node = {"--frames", "1200", "--tcp", Tcp, "--udp", Udp};
  const auto Sample = [&](const char* AName) {
    std::vector<std::string> Args = {"run", (ScriptSource / "data/scripts" / AName).string()};
    Args.insert(Args.end(), Node.begin(), Node.end());
    return Args;
  };
  // Each result is written by one thread and read after that thread has been joined, so no lock is
  // needed.
  TToolRun Join, Host, Foreign;
  std::thread Joiner([&] { Join = RunTool(JoinFolder, "script-host", Sample("lan_join.txt")); });
  std::thread HostThread;
  // Once the joiner listens, a lan-tool game at 127.0.0.4 announces itself to it; once the joiner has
  // left that game alone, the sample's host comes.
  const bool Listening = WaitForOutput(JoinFolder.Path() / ".out", "join: looking for", 120);
  std::thread ForeignThread;
  if (Listening)
    ForeignThread = std::thread([&] {
      Foreign = RunTool(ForeignFolder, "lan-tool", {"host", "--name", "Foreign game", "--bind", "127.0.0.4", "--discovery",
                                                    "127.0.0.3", "--tcp", std::to_string(FreeLoopbackPort()), "--udp", Udp,
                                                    "--seconds", "2"});
    });
  // If the joiner never listened, the second wait is skipped and Passed is false.
  const bool Passed = Listening && WaitForOutput(JoinFolder.Path() / ".out", "join: left \"Foreign game\" at 127.0.0.4 alone", 60);
  // Started even when Passed is false: the joiner then still gets its partner and can end, and the
  // checks wait until after the joins.
  HostThread = std::thread([&] { Host = RunTool(HostFolder, "script-host", Sample("lan_host.txt")); });
  // No ASSERT may stand between the start of the threads and these joins. It would return from the
  // test, and destroying a std::thread that is still joinable ends the whole program.
  Joiner.join();
  HostThread.join();
  // The foreign game was not started if the joiner never listened, and joining an empty
  // std::thread throws.
  if (ForeignThread.joinable())
    ForeignThread.join();
  ASSERT_TRUE(Passed) << Join.Out << Join.Err;
  EXPECT_EQ(Foreign.Status, 0) << Foreign.Err;
  ASSERT_EQ(Host.Status, 0) << Host.Out << Host.Err;
  ASSERT_EQ(Join.Status, 0) << Join.Out << Join.Err;
  // Follows the session from the host's side: it sends tree 7 and gets tree 8 back, and the
  // session ends after that answer. gLanEvent goes 1, 6, 2 here and in the joiner's output.
  EXPECT_TRUE(LinesInOrder(Host.Out, {"host: hosting True, mode 2, as 127.0.0.2", "host: Guest joined from 127.0.0.3, 2 in the session",
                                      "map request .\\data\\maps\\lan_sample.map: the world's map stays", "host: loaded, state 2",
                                      "host: gLanEvent 1", "host: the session runs, tree 7 sent", "host: gLanEvent 6",
                                      "host: tree 8 from 127.0.0.3: Answer = thanks",
                                      "host: the session ends once this state has run: True", "host: gLanEvent 2",
                                      "host: the session ended", "close requested"}))
    << Host.Out;
  EXPECT_TRUE(LinesInOrder(Join.Out, {"join: left \"Foreign game\" at 127.0.0.4 alone",
                                      "join: found \"Tervane LAN sample\" at 127.0.0.2, map .\\data\\maps\\lan_sample.map",
                                      "join: joined as 127.0.0.3", "join: loaded, state 2", "join: gLanEvent 1", "join: gLanEvent 6",
                                      "join: tree 7 from 127.0.0.2: Greeting = welcome, Gold = 500", "join: gLanEvent 2",
                                      "join: the host ended the session", "close requested"}))
    << Join.Out;
  // Leaving the foreign game alone must show on both sides: the joiner does not report it as
  // found, and that game does not see the joiner enter.
  EXPECT_EQ(Join.Out.find("found \"Foreign game\""), std::string::npos) << Join.Out;
  EXPECT_EQ(Foreign.Out.find("node 127.0.0.3 joined"), std::string::npos) << Foreign.Out;

  // Alone, the joiner finds nothing within its frames and says why.
  const TToolRun Alone = RunTool(T, "script-host", {"run", (ScriptSource / "data/scripts/lan_join.txt").string(), "--frames", "20",
                                                    "--tcp", std::to_string(FreeLoopbackPort()), "--udp",
                                                    std::to_string(FreeLoopbackPort())});
  // Running out of frames is a failure, unlike the samples above, which ended through "close
  // requested" with status 0.
  EXPECT_EQ(Alone.Status, 1);
  EXPECT_NE(Alone.Out.find("join: no game \"Tervane LAN sample\" found within the frames\n"), std::string::npos) << Alone.Out;
  EXPECT_EQ(Alone.Err, "script-host: 20 frames passed and no script asked to close\n");
  // The node's options are checked before anything runs: a value that does not hold is a malformed
  // command line.
  for (const auto& [Option, Value, Said] : {std::tuple{"--tcp", "0", "--tcp 0: a number from 1 to 65535 is expected"},
                                            std::tuple{"--bind", "nowhere", "--bind nowhere: an IPv4 address like 127.0.0.2 is expected"}}) {
    // The expression 1 is valid, so status 2 can come only from the option.
    const TToolRun Refused = RunTool(T, "script-host", {"eval", "1", Option, Value});
    EXPECT_EQ(Refused.Status, 2);
    // The text must begin with the exact message and go straight on to the usage; the rest of the
    // usage is left open.
    EXPECT_TRUE(Refused.Err.starts_with(std::string("script-host: ") + Said + "\nusage: script-host")) << Refused.Err;
  }
}

// The editor's --window runs of the player windows as a separate program with an empty home: the
// race list's renaming and the players window's Add with their pictures, the groups and armies
// windows on a map that map-tool made from the players script, and one hostile file per window that
// reads files (exit 1 with the reader's message, no picture).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "editor_program.h"
#include "editor_windows_fixture.h"

namespace {

// Starts the editor and map-tool as child programs and judges them by exit status, printed text
// and saved pictures. The tests keep the files they write in the temp folder of their own
// TEditorProgram, and a map made by map-tool there is the input of the window runs after it. The
// options of a run act in the order given, so a print before a click shows the old state and one
// after it the new. These variables go to each run, so Qt and EGL need no display.
const std::vector<std::string> PwOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

// The same size and seed give the same bytes on each run and platform, since the standard fixes
// the output of std::mt19937, so a refusal can be repeated.
std::string PwNoise(size_t ASize, unsigned ASeed)
{
  std::mt19937 Random(ASeed);
  std::string Bytes(ASize, '\0');
  // The generator gives 32 bits a call, and the cast keeps the low byte.
  for (char& C : Bytes)
    C = char(Random());
  return Bytes;
}

}  // namespace

TEST(PlayerWindowsProgram, TheRaceListAndPlayersWindowsRunTheIssuesStepsAndDrawTheirControls)
{
  TEditorProgram Editor;
  const std::string Races = (Editor.Temp() / "races.png").string(), Players = (Editor.Temp() / "players.png").string();
  // The answer stands before the click, so it is ready when the button opens its input box.
  const TEditorRun Rename = Editor.Run({"--window", "TFormRaceList", "--select", "ListBoxRaceList=#0", "--answer", "Northmen",
                                        "--click", "ButtonRaceNameEdit", "--print", "ListBoxRaceList", "--shot", Races},
                                       PwOffscreen);
  // A failed run stops the test here with its error text, before its picture is looked for.
  ASSERT_EQ(Rename.Status, 0) << Rename.Err;
  EXPECT_NE(Rename.Out.find("input: Input Box|Prompt|Default String\n"), std::string::npos) << Rename.Out;
  EXPECT_NE(Rename.Out.find("ListBoxRaceList=Northmen|Wilds|Forest\n"), std::string::npos) << Rename.Out;
  // A blank picture has one colour, so more than eight shows that controls were drawn.
  EXPECT_GT(PictureColours(Races), 8u);
  const TEditorRun Add = Editor.Run({"--window", "TFormPlayers", "--answer", "Player5", "--click", "ButtonPlayersAdd",
                                     "--print", "ListBoxPlayers", "--print", "EditPlayersName", "--shot", Players},
                                    PwOffscreen);
  ASSERT_EQ(Add.Status, 0) << Add.Err;
  // With no players in the list the proposal is Player0, and the scripted answer replaces it.
  EXPECT_NE(Add.Out.find("input: Input Box|Prompt|Player0\n"), std::string::npos) << Add.Out;
  // The name edit shows the added player too, so Add also selects it.
  EXPECT_NE(Add.Out.find("ListBoxPlayers=Player5\nEditPlayersName=Player5\n"), std::string::npos) << Add.Out;
  EXPECT_GT(PictureColours(Players), 8u);
}

TEST(PlayerWindowsProgram, TheScriptedMapOpensInTheGroupsArmiesAndObjectManagerWindows)
{
  TEditorProgram Editor;
  const std::string Map = (Editor.Temp() / "players.map").string();
  const std::string Script = std::string(TERVANE_SOURCE_DIR) + "/tools/map-tool/players.map-script";
  const TEditorRun Made = Editor.Run({"script", Script, Map}, PwOffscreen, "map-tool", TEditorProgram::Bin());
  // The windows below load this map, so nothing after this line makes sense without it.
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  // Rows 0 and 2 are Knight1 and Knight3. Once excluded they appear in the player's list beside
  // Knight4 and Knight5, while Knight2 is still a member and stays out of it. The x put into
  // EditMinX is no number, and the exit status 0 shows that the window bears it.
  const TEditorRun Groups = Editor.Run({"--window", "TFormGroups", "--map", Map, "--bind", "group:Red/Vanguard", "--print",
                                        "ListBoxGameObjectsOfGroup", "--select", "ListBoxGameObjectsOfGroup=#0,#2", "--click",
                                        "ButtonExclude", "--print", "ListBoxGameObjectsOfPlayer", "--set", "EditMinX=x",
                                        "--print", "EditMinX"},
                                       PwOffscreen);
  ASSERT_EQ(Groups.Status, 0) << Groups.Err;
  EXPECT_NE(Groups.Out.find("ListBoxGameObjectsOfGroup=Knight1|Knight2|Knight3\n"), std::string::npos) << Groups.Out;
  EXPECT_NE(Groups.Out.find("ListBoxGameObjectsOfPlayer=Knight1|Knight3|Knight4|Knight5\n"), std::string::npos) << Groups.Out;
  const std::string Army = (Editor.Temp() / "army.png").string();
  // ListBoxInArmy is printed before the click and so still holds both groups; ListBoxOutArmy is
  // printed after it and holds the one moved out.
  const TEditorRun Armies = Editor.Run({"--window", "TFormArmy", "--map", Map, "--select", "ListBoxArmiesList=Host", "--print",
                                        "ListBoxInArmy", "--select", "ListBoxInArmy=Rearguard", "--click", "ButtonOutArmy",
                                        "--print", "ListBoxOutArmy", "--shot", Army},
                                       PwOffscreen);
  ASSERT_EQ(Armies.Status, 0) << Armies.Err;
  EXPECT_NE(Armies.Out.find("ListBoxInArmy=Vanguard|Rearguard\n"), std::string::npos) << Armies.Out;
  EXPECT_NE(Armies.Out.find("ListBoxOutArmy=Rearguard\n"), std::string::npos) << Armies.Out;
  EXPECT_GT(PictureColours(Army), 8u);
  const TEditorRun Manager = Editor.Run({"--window", "TfrmObjectManager", "--map", Map, "--bind", "player:Blue", "--print",
                                         "ListBoxGameObjects"},
                                        PwOffscreen);
  ASSERT_EQ(Manager.Status, 0) << Manager.Err;
  EXPECT_NE(Manager.Out.find("ListBoxGameObjects=Knight6|Knight7|Knight8\n"), std::string::npos) << Manager.Out;
  // A script line that names nothing is refused with its place.
  const std::string Bad = (Editor.Temp() / "bad.map-script").string();
  // The group on the third line asks for an object that Red does not have, and the message counts
  // lines from 1.
  WriteTestFile(Bad, "map 16 16\nplayer Red Kingdom\ngroup Red Squad Nobody\n");
  const TEditorRun Refused = Editor.Run({"script", Bad, Map}, PwOffscreen, "map-tool", TEditorProgram::Bin());
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Err.find("bad.map-script:3: the player Red has no object \"Nobody\""), std::string::npos) << Refused.Err;
}

TEST(PlayerWindowsProgram, EveryWindowThatReadsFilesRefusesAHostileFileWithTheReadersMessage)
{
  TEditorProgram Editor;
  const std::string Map = (Editor.Temp() / "players.map").string();
  const std::string Script = std::string(TERVANE_SOURCE_DIR) + "/tools/map-tool/players.map-script";
  ASSERT_EQ(Editor.Run({"script", Script, Map}, PwOffscreen, "map-tool", TEditorProgram::Bin()).Status, 0);
  // An armies file cut inside its first rectangle: written by the window, then cut.
  const std::string Whole = (Editor.Temp() / "host.armies").string(), Cut = (Editor.Temp() / "cut.armies").string();
  ASSERT_EQ(Editor.Run({"--window", "TFormArmy", "--map", Map, "--save", Whole}, PwOffscreen).Status, 0);
  // Read back only to find where to cut; the whole file is not opened again.
  const std::string Bytes = TEditorProgram::Read(Whole);
  // The record ends in the last army's four corners (48 bytes), its direction (12), its reserved
  // 8 bytes and the list's reserved 8: cut 20 bytes into the corners.
  ASSERT_GT(Bytes.size(), 76u);
  // Four corners in 48 bytes take 12 each, so the 20 bytes kept are the first corner and 8 bytes
  // of the second. The size check above matters because the subtraction is unsigned and would wrap
  // on a tiny file.
  WriteTestFile(Cut, Bytes.substr(0, Bytes.size() - 76 + 20));
  WriteTestFile((Editor.Temp() / "five.player").string(), "abcde");
  WriteTestFile((Editor.Temp() / "noise.cfg").string(), PwNoise(700, 5));
  WriteTestFile((Editor.Temp() / "noise.objectcollection").string(), PwNoise(700, 6));
  const std::string NoShot = (Editor.Temp() / "no.png").string();
  struct TCase { std::vector<std::string> Args; const char* Message; };
  // The players window clicks Add first because its import fills the selected player. The armies
  // message is matched only up to the word offset, as the number after it depends on the file.
  const TCase Cases[] = {
      {{"--window", "TFormPlayers", "--click", "ButtonPlayersAdd", "--open", (Editor.Temp() / "five.player").string()},
       "five.player: not a player file"},
      {{"--window", "TFormArmy", "--map", Map, "--open", Cut}, "cut.armies: offset "},
      {{"--window", "TFormRaceList", "--open", (Editor.Temp() / "noise.cfg").string()}, "noise.cfg: not a race list"},
      {{"--window", "TFormObjectCollection", "--open", (Editor.Temp() / "noise.objectcollection").string()},
       "noise.objectcollection: not an object collection"},
  };
  for (const TCase& C : Cases) {
    // Args[0] is the --window option, so Args[1] names the window in a failure.
    SCOPED_TRACE(C.Args[1]);
    std::vector<std::string> Args = C.Args;
    // The picture is asked for last, so a refused file must end the run before it is taken.
    Args.insert(Args.end(), {"--shot", NoShot});
    const TEditorRun Run = Editor.Run(Args, PwOffscreen);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
    // The cases share this path, so a picture left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(NoShot));
  }
}

// The editor program run as a person's shell runs it, headless: one copy at a time, the option
// parser's refusals, and the tool's failures that leave no picture.
#include <gtest/gtest.h>

#include "editor_program.h"
#include "platform/single_instance.h"

namespace {

const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

}  // namespace

TEST(EditorProgram, ASecondStartIsRefusedWithCanNotBeRunTwice)
{
  TEditorProgram Editor;
  // The lock of a running game (or editor), in this run's own runtime folder.
  TSingleInstance Holder("TervaneStartUp", Editor.Runtime().string());
  ASSERT_TRUE(Holder.Acquire());
  const TEditorRun Run = Editor.Run({}, Offscreen);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_NE(Run.Err.find("Can not be run twice"), std::string::npos) << Run.Err;
  // The tool modes take no lock.
  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  EXPECT_EQ(List.Status, 0) << List.Err;
}

TEST(EditorProgram, BadOptionsAndToolFailuresSayWhyOnStandardErrorAndWriteNoPicture)
{
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "shot.png").string();
  const std::string Broken = (Editor.Temp() / "broken.ini").string();
  const std::string NotAMap = (Editor.Temp() / "not.map").string();
  WriteTestFile(Broken, "section.begin\n Key : struct.begin\n");
  WriteTestFile(NotAMap, "this is no map");
  struct TCase { std::vector<std::string> Args; const char* Says; int Status = 1; };
  const TCase Cases[] = {
      {{"--fullscreen"}, "editor: unknown option --fullscreen", 2},
      {{"--screenshot", Shot, "--window-list"}, "editor: only one of", 2},
      {{"--screenshot", Shot, "--map", (Editor.Temp() / "absent.map").string()}, "absent.map: no such map file"},
      {{"--screenshot", Shot, "--map", NotAMap}, "not.map does not load"},
      {{"--screenshot", Shot, "--ini", (Editor.Temp() / "absent.ini").string()}, "absent.ini: no such settings file"},
      {{"--window", "TNoSuchForm"}, "no tool window TNoSuchForm"},
      {{"--screenshot", Shot, "--tool-script", Broken}, "the opening code does not compile"},
      {{"--screenshot", Shot, "--tool-script", (Editor.Temp() / "absent.txt").string()}, "absent.txt: cannot be read"},
      {{"--screenshot", Shot, "--menu", "Nothing\\Here"}, "no menu item Nothing\\Here"},
      // A modal window no step answers ends the run instead of waiting for a person.
      {{"--window", "TFormLocaleTableList", "--click", "ButtonEditMain", "--shot", Shot},
       "editor: no step can answer the modal window FormLocaleTable"},
      {{"--screenshot", Shot, "--menu", "Advanced\\Object Manager..."},
       "editor: Advanced\\Object Manager...: no step can answer the modal window frmObjectManager"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Says);
    const TEditorRun Run = Editor.Run(C.Args, Offscreen);
    EXPECT_EQ(Run.Status, C.Status);
    EXPECT_NE(Run.Err.find(C.Says), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(Shot));
  }
}

// A settings file that does not read leaves the defaults: the run goes on and says so.
TEST(EditorProgram, ASettingsFileThatDoesNotReadLeavesTheDefaults)
{
  TEditorProgram Editor;
  const std::string Broken = (Editor.Temp() / "broken.ini").string();
  WriteTestFile(Broken, "section.begin\n NoGUI = True\n Key : struct.begin\n");
  const TEditorRun Run = Editor.Run({"--window", "TAboutBox", "--ini", Broken, "--print", "Build"}, Offscreen);
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Err.find("broken.ini cannot be read"), std::string::npos) << Run.Err;
  EXPECT_NE(Run.Err.find(": the defaults hold"), std::string::npos) << Run.Err;
  EXPECT_NE(Run.Out.find("Build=Build Version : "), std::string::npos) << Run.Out;
}

// The settings file "editor.ini" and the program's command line.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/shell/editor_options.h"
#include "editor/shell/editor_settings.h"
#include "platform/paths.h"
#include "test_support.h"

namespace {

// One row of the settings table: the keys put into the file and what TXEditorSettings must hold
// after the read. Fields the row does not touch are listed too, so Width -1, Left 0 and LOD 1 are
// the values expected when a key is absent.
struct TSettingsCase
{
  const char* Text;                // the section's keys; nullptr: no file
  bool Loaded, FullScreen, NoGUI, FixSize, FixPos;
  int Width, Left;
  // Tells that the key was present, not that its text was a number: "ConstLODFactor = x" expects
  // true here together with a LOD of 0, while a file without the key expects false and 1.
  bool HasLOD;
  float LOD;
};

// A missing file and an empty one both expect Loaded to be false. "FixSize = 2" is neither of the
// accepted spellings, so the flag keeps its default, and "wide" leaves Width at -1.
const TSettingsCase SettingsCases[] = {
    {nullptr, false, false, false, false, false, -1, 0, false, 1},
    {"", false, false, false, false, false, -1, 0, false, 1},
    {"FullScreen = TRUE\nNoGUI = 1\n", true, true, true, false, false, -1, 0, false, 1},
    {"fullscreen = yes\nNOGUI = False\n", true, false, false, false, false, -1, 0, false, 1},
    {"FixSize = true\nFixSize.Width = 800\nFixSize.Left = 20\n", true, false, false, true, false, 800, 20, false, 1},
    {"FixPos = 1\n", true, false, false, false, true, -1, 0, false, 1},
    {"FixSize = 2\nFixSize.Width = wide\n", true, false, false, false, false, -1, 0, false, 1},
    {"ConstLODFactor = 2.5\n", true, false, false, false, false, -1, 0, true, 2.5f},
    {"ConstLODFactor = x\n", true, false, false, false, false, -1, 0, true, 0},
};

}  // namespace

TEST(EditorSettings, BooleansAreOneOrTrueAndZeroOrFalseAndAnythingElseKeepsTheDefault)
{
  TTempFolder Folder;
  const auto File = Folder.Path() / "editor.ini";
  for (const TSettingsCase& C : SettingsCases) {
    SCOPED_TRACE(C.Text ? C.Text : "(no file)");
    // Keeps the rows independent of their order, since a row without a file must not find the one
    // an earlier row wrote. Removing a file that does not exist is not an error.
    std::filesystem::remove(File);
    if (C.Text) {
      // The stream closes at the end of this block, so the text is on disk before the read below.
      // The "" row leaves a file of zero length, without even the section marks.
      std::ofstream Out(File);
      if (*C.Text)
        Out << "section.begin\n" << C.Text << "section.end\n";
    }
    TXEditorSettings S;
    String Error;
    // Success is required of each row, the missing file included: that case shows only in Loaded,
    // not in the return value.
    ASSERT_TRUE(ReadEditorSettings(NativeToEngineName(File.string()), S, Error)) << Error;
    EXPECT_EQ(S.Loaded, C.Loaded);
    EXPECT_EQ(S.FullScreen, C.FullScreen);
    EXPECT_EQ(S.NoGUI, C.NoGUI);
    EXPECT_EQ(S.FixSize, C.FixSize);
    EXPECT_EQ(S.FixPos, C.FixPos);
    EXPECT_EQ(S.Width, C.Width);
    EXPECT_EQ(S.Left, C.Left);
    EXPECT_EQ(S.HasLODFactor, C.HasLOD);
    EXPECT_FLOAT_EQ(S.LODFactor, C.LOD);
  }
}

TEST(EditorSettings, OnlyTheFirstSectionCountsAndABrokenFileIsNamed)
{
  TTempFolder Folder;
  const auto File = Folder.Path() / "editor.ini";
  // The unnamed stream is destroyed at the end of the statement, which closes the file before it
  // is read. The second section sets NoGUI only so that the check below can show it was ignored.
  std::ofstream(File) << "section.begin\n EditorMap = .\\data\\maps\\a.map\n AutoRunState = Go\nsection.end\n"
                      << "section.begin\n NoGUI = True\nsection.end\n";
  TXEditorSettings S;
  String Error;
  ASSERT_TRUE(ReadEditorSettings(NativeToEngineName(File.string()), S, Error));
  EXPECT_EQ(S.EditorMap, ".\\data\\maps\\a.map");
  EXPECT_EQ(S.AutoRunState, "Go");
  EXPECT_FALSE(S.NoGUI);

  // Opening the file again truncates it. The struct is begun and neither it nor the section is
  // ended, which the reader must refuse.
  std::ofstream(File) << "section.begin\n Key : struct.begin\n";
  EXPECT_FALSE(ReadEditorSettings(NativeToEngineName(File.string()), S, Error));
  EXPECT_NE(Error.find("editor.ini"), String::npos) << Error;
}

namespace {

// One command line and its outcome. Mode and Frames are compared only when Valid is true,
// ErrorPart only when it is false, so the emUser and 3 in refused rows are not checked.
struct TOptionCase
{
  std::vector<String> Arguments;
  bool Valid;
  TXEditorMode Mode;
  int Frames;
  const char* ErrorPart;
};

// Three frames is the default, and both 0 and "many" are refused. "--tool-script" stands alone or
// with "--screenshot" but not with "--window", and "--menu" may be repeated.
const TOptionCase OptionCases[] = {
    {{}, true, emUser, 3, ""},
    {{"--screenshot", "a.png"}, true, emScreenshot, 3, ""},
    {{"--screenshot", "a.png", "--map", "m.map", "--frames", "7", "--ini", "e.ini"}, true, emScreenshot, 7, ""},
    {{"--window", "TPaletteForm", "--new", "64"}, true, emWindow, 3, ""},
    {{"--window-list"}, true, emWindowList, 3, ""},
    {{"--screenshot"}, false, emUser, 3, "--screenshot needs"},
    {{"--screenshot", "a.png", "--window", "X"}, false, emUser, 3, "only one of"},
    {{"--frames", "0", "--screenshot", "a.png"}, false, emUser, 3, "--frames"},
    {{"--screenshot", "a.png", "--frames", "many"}, false, emUser, 3, "--frames"},
    {{"--map", "m.map"}, false, emUser, 3, "go with"},
    {{"--screenshot", "a.png", "--new", "64"}, false, emUser, 3, "--new goes with --window"},
    {{"--window", "X", "--map", "m.map", "--new", "64"}, false, emUser, 3, "exclude"},
    {{"--fullscreen"}, false, emUser, 3, "unknown option --fullscreen"},
    {{"--tool-script", "t.txt"}, true, emUser, 3, ""},
    {{"--screenshot", "a.png", "--tool-script", "t.txt", "--menu", "Tools\\A", "--menu", "B"}, true, emScreenshot, 3, ""},
    {{"--menu", "Tools\\A"}, false, emUser, 3, "--menu goes with --screenshot"},
    {{"--window", "X", "--tool-script", "t.txt"}, false, emUser, 3, "--tool-script goes with"},
    {{"--tool-script"}, false, emUser, 3, "--tool-script needs"},
};

}  // namespace

TEST(EditorOptions, OneParserServesEveryModeAndRefusesWhatAModeDoesNotTake)
{
  for (const TOptionCase& C : OptionCases) {
    SCOPED_TRACE(C.Arguments.empty() ? String("(none)") : C.Arguments[0] + " ...");
    TXEditorOptions Options;
    String Error;
    // A mismatch here ends the whole test, not just the row, because the later checks mean nothing
    // when the parser's verdict is wrong.
    ASSERT_EQ(ParseEditorOptions(C.Arguments, Options, Error), C.Valid) << Error;
    if (!C.Valid) {
      EXPECT_NE(Error.find(C.ErrorPart), String::npos) << Error;
      continue;
    }
    EXPECT_EQ(Options.Mode, C.Mode);
    EXPECT_EQ(Options.Frames, C.Frames);
  }
}

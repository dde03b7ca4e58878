// project_script_test.cpp - the Project and User units where C++ has to look: the display modes a
// script lists from a table of our own, the program SwitchApplication starts (a copy of the
// product's updater in a program folder of the test's own), the restart request, the map a script
// asks for loading at the next frame step, a save's thumbnail and a profile that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "game/project/project.h"
#include "game/project/user_profile.h"
#include "game/scripting/script_project.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/graphics.h"
#include "script_world_fixture.h"

namespace {

std::vector<String> RunEditor(const String& ACode)
{
  const TProgramKindScope Editor(pkEditor);
  return World().Run(ACode);
}

// A program folder of the test's own, removed with what is in it.
struct TProgramFolder
{
  TProgramFolder()
  {
    std::random_device R;
    Path = std::filesystem::temp_directory_path() / ("tervane-program-" + std::to_string(R()) + std::to_string(R()));
    std::filesystem::create_directories(Path);
    SetNativeProgramFolder(Path.string());
  }
  ~TProgramFolder()
  {
    SetNativeProgramFolder(TERVANE_SOURCE_DIR);
    std::error_code E;
    std::filesystem::remove_all(Path, E);
  }
  std::filesystem::path Path;
};

} // namespace

TEST(ProjectScript, TheResolutionListTakes32BitModesByAspectAndMarksTheScreensSize)
{
  SetDisplayModes({
    {1920, 1080, 32, 60, ""},   // 0: the desktop
    {1920, 1080, 32, 60, ""},   // 1: 16:9
    {1280, 1024, 32, 75, ""},   // 2: 5:4
    {1680, 1050, 32, 60, ""},   // 3: 16:10
    {1920, 1080, 16, 60, ""},   // 4: 16 bits
    {1280, 1024, 16, 60, ""},   // 5: 16 bits
  });
  // The listing of one call: the listed entries "index=WxH/bits" with Default after a listed one.
  const auto List = [](const String& AArguments) {
    return "Root := ParserCreate('modes');\n"
           "S := BoolToStr(GetAvailableResolutionsToActiveParser(" + AArguments + ")) + ':';\n"
           "for I := 0 to ParserGetCountByHandle(Root) - 1 do\n"
           "begin\n"
           "  ParserSelectByHandleByIndex(Root, I);\n"
           "  S := S + ' ' + ParserGetValueByKey('Index') + '=' + ParserGetValueByKey('Width') + 'x' +\n"
           "       ParserGetValueByKey('Height') + '/' + ParserGetValueByKey('ColorDepth') + ParserGetValueByKey('Default');\n"
           "end;\n"
           "Log(S);\n"
           "ParserFree('modes');\n";
  };
  EXPECT_EQ(RunEditor("var Root, I: Integer;\nvar S: String;\n" + List("True, 0, 0") + List("False, 0, 0") + List("True, 1700, 0") +
                      "ParserSelectByHandle(0); Log(BoolToStr(GetAvailableResolutionsToActiveParser(True, 0, 0)));"),
            (std::vector<String>{"True: 1=1920x1080/32True 3=1680x1050/32", "True: 2=1280x1024/32", "True: 1=1920x1080/32True",
                                 "False"}));
  ClearDisplayModes();
}

TEST(ProjectScript, SwitchApplicationStartsOnlyTheProductsProgramsAndClosesOnlyAfterAStart)
{
  TXProject& P = World().Project();
  P.ResetRequests();
  const TProgramFolder Folder;
  // Nothing there yet, and names that are not the product's.
  EXPECT_TRUE(RunEditor("SwitchApplication('update.exe', '');\nSwitchApplication('notepad.exe', 'a.txt');\n"
                        "SwitchApplication('/bin/sh', '-c true');\nSwitchApplication('..\\update', '');")
                .empty());
  EXPECT_FALSE(P.NeededClose());
  EXPECT_EQ(XLastSwitchedProgram(), -1);

  // The product's updater, copied into the program folder: its usage is printed and it ends at once;
  // two words are two arguments (one job at most, so it refuses them with status 2).
  std::filesystem::copy_file(std::filesystem::path(TERVANE_BIN_DIR) / "update", Folder.Path / "update");
  RunEditor("SwitchApplication('Update.exe', '--help');");
  ASSERT_TRUE(P.NeededClose());
  ASSERT_GT(XLastSwitchedProgram(), 0);
  EXPECT_EQ(WaitForProcess(XLastSwitchedProgram()), 0);
  P.ResetRequests();
  RunEditor("SwitchApplication('update', '\"one job\" two');");
  EXPECT_TRUE(P.NeededClose());
  EXPECT_EQ(WaitForProcess(XLastSwitchedProgram()), 2);
  P.ResetRequests();
}

TEST(ProjectScript, ParameterTextSplitsAtBlanksOutsideQuotes)
{
  const std::vector<std::pair<String, std::vector<String>>> Cases = {
    {"", {}},
    {"  a   b\tc ", {"a", "b", "c"}},
    {"\"C:\\Program Files\\x\" -y", {"C:\\Program Files\\x", "-y"}},
    {"\"\" x", {"", "x"}},
    {"say\"s \"\"hi\"\"\"", {"says \"hi\""}},
    {"; rm -rf / `x`", {";", "rm", "-rf", "/", "`x`"}},
  };
  for (const auto& [Text, Arguments] : Cases)
    EXPECT_EQ(XSplitProgramParameters(Text), Arguments) << Text;
}

TEST(ProjectScript, RestartApplicationRequestsTheCloseAndTheRestart)
{
  TXProject& P = World().Project();
  P.ResetRequests();
  RunEditor("RestartApplication();");
  EXPECT_TRUE(P.NeededClose());
  EXPECT_TRUE(RestartRequested);
  RunEditor("CloseQuery();");
  RestartRequested = false;
  P.ResetRequests();
}

// Smoothing matches the edges first and lays the regions out after: the layout is the last word, so
// the next drawing matches the edges of the new layout again.
TEST(ProjectScript, SmoothingTheBordersLaysThemOutAfterMatchingTheirEdges)
{
  TXTerrainBorders* Borders = World().Project().Terrain()->Borders();
  ASSERT_NE(Borders, nullptr);
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    Borders->ClearRegionFlags(R);
  World().Run("TerrainBordersSmooth();");
  EXPECT_FALSE(Borders->EdgesMatched());
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    EXPECT_TRUE(Borders->RegionFlags(R) & 1) << BorderRegionNames[R];
}

TEST(ProjectScript, AProfileThatCannotBeWrittenIsNotReportedSaved)
{
  TXUserProfile& U = *World().Project().UserProfile();
  ASSERT_EQ(RunEditor("Log(BoolToStr(UserCreateProfile('locked')) + BoolToStr(UserSaveProfile()));"),
            std::vector<String>{"TrueTrue"});
  // Its file becomes a folder: the save cannot replace it.
  const std::filesystem::path File = ResolvePath(U.GetProfileFileName(), paAny);
  std::filesystem::remove(File);
  std::filesystem::create_directories(File);
  EXPECT_EQ(RunEditor("Log(BoolToStr(UserSaveProfile()));"), std::vector<String>{"False"});
  std::filesystem::remove(File);
  EXPECT_EQ(RunEditor("Log(BoolToStr(UserSelectProfile('player0')) + BoolToStr(UserDeleteProfile('locked')));"),
            std::vector<String>{"TrueTrue"});
}

// Last of the file: the world's map is replaced, so the world is made again for later tests.
TEST(ProjectScript, ASavedGameCarriesItsThumbnailAndLoadsFromTheProfileAtTheNextFrameStep)
{
  TXProject& P = World().Project();
  P.ResetRequests();
  RunEditor("UserProfileSaveMap('quick');");
  const String Save = P.UserProfile()->GetSaveFileName("quick");
  ASSERT_TRUE(FileStreamExists(Save));
  {
    std::unique_ptr<TStream> S = CreateFileStream(Save, fmOpenRead | fmShareDenyNone);
    ASSERT_TRUE(S);
    TBitmap Thumbnail;
    ASSERT_TRUE(P.ReadMapPreview(S.get(), &Thumbnail));
    EXPECT_EQ(Thumbnail.Width(), 256);
    EXPECT_EQ(Thumbnail.Height(), 192);
    EXPECT_EQ(Thumbnail.PixelFormat(), pf24bit);
  }

  const String Before = P.FileNameGameMap();
  RunEditor("UserProfileLoadMap('quick.MAP');");
  EXPECT_TRUE(P.NeededMap());
  EXPECT_EQ(P.NeededMapFileName(), Save.substr(0, Save.size() - 4) + ".MAP");   // no second extension
  RunEditor("UserProfileLoadMap('quick');");
  EXPECT_EQ(P.NeededMapFileName(), Save);
  EXPECT_EQ(P.FileNameGameMap(), Before);   // nothing loaded by the state

  P.CadencerProgress(nullptr, 0.05, 1.0);
  EXPECT_FALSE(P.NeededMap());
  EXPECT_TRUE(AnsiSameText(P.FileNameGameMap(), Save)) << P.FileNameGameMap();
  RunEditor("UserProfileDeleteMap('quick');");
  EXPECT_FALSE(FileStreamExists(Save));
  WorldHolder().reset();
}

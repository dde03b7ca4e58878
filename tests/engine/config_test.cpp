/*
 * Drives TXConfig from a loaded descriptor through changed settings to the files it saves. The
 * fixture puts a small descriptor in a temporary program folder, loads it and names a profile. The
 * tests then set values and read them back from the static nodes, or save and parse the resulting
 * file again. Paths and profile names are checked as well, because they decide where a save lands
 * or whether it is refused. The last test skips the fixture and works on the sample's own
 * descriptor.
 */
#include "engine/config.h"

#include <gtest/gtest.h>

#include "qvrbase/core/parser.h"
#include "shell_fixture.h"

namespace {

// A small descriptor: a setting held by both the engine and the game list, a list whose choices
// cross their keys and values, and a slider.
const char* const ConfigTestDescriptor =
    "section.begin\r\n"
    "   engine.config : struct.begin\r\n"
    "      [*] : struct.begin\r\n"
    "         Name = Shared\r\n"
    "         gui.class = slider\r\n"
    "      struct.end\r\n"
    "      [*] : struct.begin\r\n"
    "         Name = Quality\r\n"
    "         gui.class = List\r\n"
    "         values : struct.begin\r\n"
    "            [*] : struct.begin\r\n"
    "               Key = LOW\r\n"
    "               Value = HIGH\r\n"
    "            struct.end\r\n"
    "            [*] : struct.begin\r\n"
    "               Key = HIGH\r\n"
    "               Value = 2\r\n"
    "            struct.end\r\n"
    "         struct.end\r\n"
    "      struct.end\r\n"
    "      [*] : struct.begin\r\n"
    "         Name = Mode\r\n"
    "         gui.class = screenres\r\n"
    "      struct.end\r\n"
    "   struct.end\r\n"
    "   game.config : struct.begin\r\n"
    "      [*] : struct.begin\r\n"
    "         Name = shared\r\n"
    "         gui.class = slider\r\n"
    "      struct.end\r\n"
    "   struct.end\r\n"
    "   resource.config : struct.begin\r\n"
    "   struct.end\r\n"
    "   engine.static : struct.begin\r\n"
    "      Quality = 2\r\n"
    "      Shared = 1\r\n"
    "   struct.end\r\n"
    "   game.static.Shared = 1\r\n"
    "   resource.static : struct.begin\r\n"
    "      LocaleTableFileName = .\\data\\locale\\english.lng\r\n"
    "   struct.end\r\n"
    "   resource.default = .\\data\\resources\\user.cfg\r\n"
    "section.end\r\n";

class TConfigTest : public ::testing::Test
{
protected:
  // The descriptor is written through a host path and loaded through the game's backslash path, so
  // both must lead to the same file. A failed ASSERT here keeps the test body from running on an
  // empty config.
  void SetUp() override
  {
    TShellFolder::Write(FFolder.Program() / "data/resources/test.res", ConfigTestDescriptor);
    ASSERT_TRUE(FConfig.LoadFromFile(".\\data\\resources\\test.res"));
    FConfig.SetProfileName("player0");
  }

  // Declared before FConfig, so the folders exist before the config is constructed and outlast it.
  TShellFolder FFolder;
  TXConfig FConfig;
};

} // namespace

TEST_F(TConfigTest, ReadsTheListsAndStaticNodesOfTheDescriptor)
{
  EXPECT_EQ(FConfig.GetEngineItemCount(), 3);
  EXPECT_EQ(FConfig.GetGameItemCount(), 1);
  EXPECT_EQ(FConfig.GetResourceItemCount(), 0);
  // Items count from 0 in descriptor order: 0 is Shared, 1 is Quality, 2 is Mode. Index 3 is one
  // past the end and gives null, as does -1.
  EXPECT_EQ(FConfig.GetEngineItem(1)->GetValue("Name"), "Quality");
  EXPECT_EQ(FConfig.GetEngineItem(3), nullptr);
  EXPECT_EQ(FConfig.GetGameItem(-1), nullptr);
  ASSERT_NE(FConfig.GetEngineStatic(), nullptr);
  // The descriptor writes this node as the dotted line game.static.Shared, not as a struct block,
  // and it must still be found as a node.
  EXPECT_EQ(FConfig.GetGameStatic()->GetValue("Shared"), "1");

  TXConfig Missing;
  EXPECT_FALSE(Missing.LoadFromFile(".\\data\\resources\\missing.res"));
  EXPECT_EQ(Missing.GetEngineItemCount(), 0);
  EXPECT_EQ(Missing.GetEngineStatic(), nullptr);
  EXPECT_EQ(Missing.GetResourceFileName(), "");
  Missing.SetProfileName("player0");
  EXPECT_TRUE(Missing.SaveResource());                   // it names no file: nothing to write
  EXPECT_TRUE(Missing.SaveProfile());
}

TEST_F(TConfigTest, StoresValuesByTheirListsChoicesAndSuffixes)
{
  // Names match without regard to case: SHARED reaches "Shared" in the engine list and "shared" in
  // the game list, and one call updates both static nodes.
  FConfig.SetValue("SHARED", "0.75");
  EXPECT_EQ(FConfig.GetEngineStatic()->GetValue("Shared"), "0.75");
  EXPECT_EQ(FConfig.GetGameStatic()->GetValue("Shared"), "0.75");

  // HIGH is itself a Key, with the Value 2. Expecting HIGH rather than 2 shows that the choice is
  // looked up once and its result is not translated again.
  FConfig.SetValue("Quality", "low");                    // the choice whose Key is LOW
  EXPECT_EQ(FConfig.GetEngineStatic()->GetValue("Quality"), "HIGH");
  FConfig.SetValue("Quality", "2");                      // a Value but no Key: nothing
  EXPECT_EQ(FConfig.GetEngineStatic()->GetValue("Quality"), "HIGH");
  FConfig.SetValue("Unknown", "1");
  EXPECT_EQ(FConfig.GetEngineStatic()->FindKey("Unknown"), nullptr);

  // Mode has no entry in engine.static, so these calls must create their keys, made of the item's
  // name and the suffix.
  FConfig.SetEngineValue("Mode", "1280", ".Width");
  FConfig.SetEngineValue("Mode", "800", ".Height");
  EXPECT_EQ(FConfig.GetEngineStatic()->GetValue("Mode.Width"), "1280");
  EXPECT_EQ(FConfig.GetEngineStatic()->GetValue("Mode.Height"), "800");
}

TEST_F(TConfigTest, SavingAProfileMergesTheStaticValuesAndKeepsEverythingElse)
{
  const std::filesystem::path Profile = FFolder.Save() / "profiles/player0/profile.cfg";
  // Quality = 0 must give way to the static 2, while Own and User.Name have no static counterpart
  // and must survive. The file has no Variables struct, so the game's values need a new one.
  TShellFolder::Write(Profile, "section.begin\r\n   Engine : struct.begin\r\n      Quality = 0\r\n      Own = 7\r\n"
                               "   struct.end\r\n   User.Name = Anna\r\nsection.end\r\n");
  ASSERT_TRUE(FConfig.SaveProfile());
  TQVRParserEx Document;
  const TQVRParserStruct* S = TShellFolder::Load(Document, Profile);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("Engine.Quality"), "2");
  EXPECT_EQ(S->GetValue("Engine.Own"), "7");
  EXPECT_EQ(S->GetValue("Engine.Shared"), "1");
  EXPECT_EQ(S->GetValue("Variables.Shared"), "1");
  EXPECT_EQ(S->GetValue("User.Name"), "Anna");
}

TEST_F(TConfigTest, TheResourceFileGoesToTheSaveFolderUnderItsOwnNameUnlessTheGameSavesToItsRoot)
{
  // Of the descriptor's path just the file name user.cfg is kept, placed in the save folder.
  EXPECT_EQ(FConfig.GetResourceFileName(), GetGameSaveFolder() + "user.cfg");
  ASSERT_TRUE(FConfig.SaveResource());
  TQVRParserEx Document;
  const TQVRParserStruct* S = TShellFolder::Load(Document, FFolder.Save() / "user.cfg");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("LocaleTableFileName"), ".\\data\\locale\\english.lng");
  EXPECT_EQ(S->GetValue("ProfileName"), "player0");
  // One key from resource.static plus the profile name.
  EXPECT_EQ(S->Count(), 2);

  // From here the descriptor's path is used as it stands, and the profile moves under .\data as
  // well.
  FConfig.SetSaveToGameRoot(true);
  EXPECT_EQ(FConfig.GetResourceFileName(), ".\\data\\resources\\user.cfg");
  EXPECT_EQ(FConfig.GetProfileFileName(), ".\\data\\profiles\\player0\\profile.cfg");
  ASSERT_TRUE(FConfig.SaveResource());
  EXPECT_TRUE(std::filesystem::exists(FFolder.Program() / "data/resources/user.cfg"));
}

TEST_F(TConfigTest, RefusesProfileNamesThatAreNotOneFolderName)
{
  struct TNameCase
  {
    String Name;
    bool Valid;
  };
  // The limit lies between 64 and 65 characters. Bytes above 0x7F pass, while the tab and 0x7F
  // itself are refused; "a..b" is refused although it holds no separator.
  const TNameCase Cases[] = {
    {"player0", true},        {"Anna Maria", true},   {"\xC2\xE5\xF0\xE0", true},   // "Вера" in the code page
    {String(64, 'p'), true},  {String(65, 'p'), false}, {"", false},             {".", false},
    {"..", false},            {"..\\x", false},        {"a/b", false},           {"a\\b", false},
    {"c:", false},            {"a..b", false},         {"tab\there", false},     {"del\x7F", false},
  };
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(IsValidProfileName(C.Name), C.Valid);
    FConfig.SetProfileName(C.Name);
    // A refused name must leave the path empty. Valid names come earlier in the table, so a config
    // that kept the previous name would fail here.
    EXPECT_EQ(FConfig.GetProfileFileName().empty(), !C.Valid);
    if (!C.Valid) {
      EXPECT_FALSE(FConfig.SaveProfile());
    }
  }
  // Joined to the profiles folder, "..\x" would have led to this path.
  EXPECT_FALSE(std::filesystem::exists(FFolder.Save() / "x"));
}

TEST_F(TConfigTest, RefusesAResourceFileOutsideTheProgramAndSaveFoldersAndReportsFailedWrites)
{
  // Needed for the cases below: without it the folder part is dropped, and both paths would end up
  // inside the save folder.
  FConfig.SetSaveToGameRoot(true);
  for (const char* Outside : {"..\\..\\elsewhere.cfg", "/etc/tervane.cfg"}) {
    SCOPED_TRACE(Outside);
    FConfig.Document()->Section(0)->SetValue("resource.default", Outside);
    EXPECT_EQ(FConfig.GetResourceFileName(), "");
    EXPECT_FALSE(FConfig.SaveResource());
  }
  // A full path into the save folder is accepted even while saving to the game root.
  FConfig.Document()->Section(0)->SetValue("resource.default", GetGameSaveFolder() + "mine.cfg");
  EXPECT_TRUE(FConfig.SaveResource());

  // A file where the folder should be: neither write can succeed.
  FConfig.SetSaveToGameRoot(false);
  TShellFolder::Write(FFolder.Save() / "profiles", "not a folder");
  EXPECT_FALSE(FConfig.SaveProfile());
  // Puts the name user.cfg back; with mine.cfg still set, the folder made next would block
  // nothing.
  FConfig.Document()->Section(0)->SetValue("resource.default", ".\\data\\resources\\user.cfg");
  std::filesystem::create_directories(FFolder.Save() / "user.cfg");
  EXPECT_FALSE(FConfig.SaveResource());
}

// The game reads the dialog's copy in place of the project's resource file: a copy that held only the
// dialog's keys left the game without races, buttons, water and sounds.
TEST(TConfigSampleTest, TheSampleDescriptorWritesACopyHoldingEveryKeyOfTheProjectsFileWithTheChoicesOverThem)
{
  TShellFolder Folder;
  TXConfig Config;
  ASSERT_TRUE(Config.LoadFromFile(".\\data\\resources\\config.res"));
  Config.SetProfileName("Anna");
  Config.SetValue("LODActorLibraryFileName", "CFG.VALUE.LOW");
  ASSERT_TRUE(Config.SaveResource());
  TQVRParserEx Own, Copy;
  const TQVRParserStruct* O = TShellFolder::Load(Own, Folder.Program() / "data/resources/resource.cfg");
  const TQVRParserStruct* C = TShellFolder::Load(Copy, Folder.Save() / "resource.cfg");
  ASSERT_NE(O, nullptr);
  ASSERT_NE(C, nullptr);
  // Keeps the loop below from passing on an almost empty file.
  ASSERT_GT(O->Count(), 50);
  for (Integer I = 0; I < O->Count(); ++I) {
    SCOPED_TRACE(O->Items(I)->Name());
    // Presence alone is compared here, since a static value may replace the project's own.
    EXPECT_NE(C->FindKey(O->Items(I)->Name()), nullptr);
  }
  const TQVRParserStruct* Static = Config.GetResourceStatic();
  ASSERT_NE(Static, nullptr);
  for (Integer I = 0; I < Static->Count(); ++I) {
    SCOPED_TRACE(Static->Items(I)->Name());
    EXPECT_EQ(C->GetValue(Static->Items(I)->Name()), Static->Items(I)->Value());
  }
  // The choice key CFG.VALUE.LOW must reach the file as the library's path, not as the key.
  EXPECT_EQ(C->GetValue("LODActorLibraryFileName"), "actors\\actors.low.cfg");
  EXPECT_EQ(C->GetValue("ProfileName"), "Anna");
}

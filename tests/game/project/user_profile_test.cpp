/*
 * Checks how a user profile turns names into folders and files, and how it is loaded, saved,
 * renamed and deleted on disk. Loading is the central step: it selects an existing folder, or
 * makes a new profile and saves it at once, and it carries engine settings and game variables into
 * the project. Apart from the name test, a project is started first, which makes the profile
 * player0; the tests then check both the profile's answers and the disk.
 */
#include <unistd.h>

#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/project/user_profile.h"
#include "game/render/render.h"
#include "project_fixture.h"

// A name is valid exactly when something is left of it after cleaning.
TEST(TXUserProfile, CleansNamesAndRefusesThoseLeftEmpty)
{
  struct TNameCase
  {
    const char* Name;
    const char* Clean;
    bool Valid;
  };
  // Cleaning drops spaces, dots, separators and the other punctuation listed here, inside the name
  // as well as at its ends, so "..\\..\\etc" becomes the plain folder name "etc". Bytes above 0x7F
  // pass through unchanged.
  const TNameCase Cases[] = {
    {"player0", "player0", true},       {"  Anna Maria ", "AnnaMaria", true}, {"my.pro/file", "myprofile", true},
    {"..\\..\\etc", "etc", true},       {"a\"b'c*d:e<f>g?h", "abcdefgh", true}, {"   ", "", false},
    {"..", "", false},                  {"/\\:", "", false},                   {"", "", false},
    {"\xC2\xE5\xF0\xE0", "\xC2\xE5\xF0\xE0", true},
  };
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TXUserProfile::CleanName(C.Name), C.Clean);
    EXPECT_EQ(TXUserProfile::IsValidName(C.Name), C.Valid);
  }
}

TEST_F(TProjectTest, ProfileFileNamesKeepTheirFolderAndAddTheirExtension)
{
  const auto Project = Start();
  const TXUserProfile* Profile = Project->UserProfile();
  const String Saves = Profile->GetSavesDir();
  EXPECT_EQ(Saves, GetGameSaveFolder() + "profiles\\player0\\saves\\");
  struct TFileCase
  {
    const char* File;
    const char* Expected;      // after the folder; nullptr: refused
  };
  // Unlike profile names, a file name is not cleaned into something usable: a separator, a colon
  // or a bare ".." refuses it whole, while outer spaces are trimmed. The extension is added unless
  // the name already ends in it, in either case, so "third.MAP" stays and "a.b" becomes "a.b.map".
  const TFileCase Cases[] = {
    {"first", "first.map"}, {"  second  ", "second.map"}, {"third.MAP", "third.MAP"}, {"a.b", "a.b.map"},
    {"..\\..\\escape", nullptr}, {"sub\\x", nullptr}, {"sub/x", nullptr}, {"/etc/passwd", nullptr},
    {"c:x", nullptr}, {"..", nullptr}, {"", nullptr}, {"   ", nullptr},
  };
  for (const TFileCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const String Name = Profile->GetSaveFileName(C.File);
    EXPECT_EQ(Name, C.Expected ? Saves + C.Expected : String());
  }
  EXPECT_EQ(Profile->GetReplayFileName("r1"), Profile->GetReplaysDir() + "r1.rep");
  // The check is for the kind's own extension, so a replay named "r2.map" still gets ".rep".
  EXPECT_EQ(Profile->GetReplayFileName("r2.map"), Profile->GetReplaysDir() + "r2.map.rep");
  EXPECT_EQ(Profile->GetCustomFileName("c"), Profile->GetProfilesDir() + "player0\\customs\\c.map");
  EXPECT_TRUE(Profile->GetCustomFileName("..\\c").empty());
}

TEST_F(TProjectTest, AProfileIsSelectedWithItsEngineSettingsAndVariables)
{
  // Placed on disk before the project starts, so loading finds an existing profile instead of
  // making one.
  TProjectFolder::Write(FFolder.Profiles() / "Anna" / "profile.cfg",
                        "section.begin\r\n   Engine : struct.begin\r\n      HDRType = htPseudoHDR\r\n"
                        "      Gamma = 1.5\r\n   struct.end\r\n   Variables : struct.begin\r\n      Lives = 3\r\n"
                        "   struct.end\r\n   UserStruct : struct.begin\r\n      Last : struct.begin\r\n"
                        "         Map = one\r\n      struct.end\r\n   struct.end\r\nsection.end\r\n");
  const auto Project = Start();
  TXUserProfile* Profile = Project->UserProfile();
  ASSERT_TRUE(Profile->LoadProfile("anna"));
  EXPECT_EQ(Profile->Name(), "Anna");                     // the folder's own spelling
  EXPECT_EQ(Project->RenderTree()->HDRType(), htPseudoHDR);
  EXPECT_EQ(Profile->StateMachine()->Variables().GetValue("Lives"), "3");
  EXPECT_EQ(Profile->UserStruct()->GetValue("Last.Map"), "one");
  EXPECT_EQ(Profile->GetProfileCount(), 2);                // Anna and the player0 the start made
  EXPECT_EQ(Profile->IndexOfProfile("A nna"), Profile->IndexOfProfile("Anna"));

  Profile->StateMachine()->Variables().SetValue("Lives", "2");
  // Saving keeps what the file held beside the values changed since: Gamma, which the test never
  // touches, comes out again as 1.5 next to the new Lives.
  ASSERT_TRUE(Profile->SaveProfile());
  TQVRParserEx Saved;
  const TQVRParserStruct* S = TProjectFolder::Load(Saved, FFolder.Profiles() / "Anna" / "profile.cfg");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("Variables.Lives"), "2");
  EXPECT_EQ(S->GetValue("UserStruct.Last.Map"), "one");
  EXPECT_EQ(S->GetValue("Engine.HDRType"), "htPseudoHDR");
  EXPECT_EQ(S->GetValue("Engine.Gamma"), "1.5");           // the settings dialog's key stays
  EXPECT_FALSE(Profile->LoadProfile(" .. "));
  EXPECT_EQ(Profile->Name(), "Anna");
}

TEST_F(TProjectTest, RenamingAProfileActsOnlyWhenItsFolderWasRenamed)
{
  const auto Project = Start();
  TXUserProfile* Profile = Project->UserProfile();
  // Loading a name that has no folder makes that profile, which gives the rename below a name to
  // collide with; the clash is found without regard to case.
  ASSERT_TRUE(Profile->LoadProfile("Other"));
  ASSERT_TRUE(Profile->LoadProfile("player0"));
  EXPECT_FALSE(Profile->RenameProfile("other"));           // another profile's name
  EXPECT_FALSE(Profile->RenameProfile(" / "));
  EXPECT_EQ(Profile->Name(), "player0");
  EXPECT_TRUE(Profile->RenameProfile("PLAYER0"));          // the same name: no change
  EXPECT_EQ(Profile->Name(), "player0");

  // A file in the way: the folder cannot be renamed, and the profile keeps its name.
  TProjectFolder::Write(FFolder.Profiles() / "Blocked", "x");
  EXPECT_FALSE(Profile->RenameProfile("Blocked"));
  EXPECT_EQ(Profile->Name(), "player0");
  EXPECT_TRUE(std::filesystem::exists(FFolder.Profiles() / "player0" / "profile.cfg"));

  // A successful rename moves the folder with its contents, so profile.cfg is found under the new
  // name and the old folder is gone.
  ASSERT_TRUE(Profile->RenameProfile("Hero"));
  EXPECT_EQ(Profile->Name(), "Hero");
  EXPECT_TRUE(std::filesystem::exists(FFolder.Profiles() / "Hero" / "profile.cfg"));
  EXPECT_FALSE(std::filesystem::exists(FFolder.Profiles() / "player0"));
}

TEST_F(TProjectTest, DeletingAProfileCleansItsNameAndStaysInTheProfilesFolder)
{
  const auto Project = Start();
  TXUserProfile* Profile = Project->UserProfile();
  ASSERT_TRUE(Profile->LoadProfile("Gone"));
  // A folder beside the profiles folder that a name climbing out would reach.
  TProjectFolder::Write(FFolder.Save() / "keep" / "file.txt", "keep");
  TProjectFolder::Write(FFolder.Profiles() / "keep" / "profile.cfg", "section.begin\r\nsection.end\r\n");
  std::filesystem::remove_all(FFolder.Profiles() / "keep");
  std::filesystem::create_directory_symlink(FFolder.Save() / "keep", FFolder.Profiles() / "keep");

  // ".." cleans to an empty name and is refused; joined to the path as it stands, it would name
  // the folder above the profiles.
  EXPECT_FALSE(Profile->DeleteProfile(".."));
  EXPECT_FALSE(Profile->DeleteProfile(""));
  EXPECT_FALSE(Profile->DeleteProfile("absent"));
  EXPECT_TRUE(Profile->DeleteProfile("..\\keep"));         // cleans to "keep": the link goes, not its target
  // symlink_status looks at the link itself; a plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(FFolder.Profiles() / "keep")));
  EXPECT_TRUE(std::filesystem::exists(FFolder.Save() / "keep" / "file.txt"));
  EXPECT_TRUE(std::filesystem::exists(FFolder.Profiles()));

  // Cleans to "Gone", the profile loaded at this moment: being selected does not keep it from
  // being deleted.
  EXPECT_TRUE(Profile->DeleteProfile("G/one"));
  EXPECT_FALSE(std::filesystem::exists(FFolder.Profiles() / "Gone"));
  EXPECT_EQ(Profile->IndexOfProfile("Gone"), -1);
}

TEST_F(TProjectTest, ProfileListsHoldTheFilesOfTheirKindWithoutExtensions)
{
  const auto Project = Start();
  TXUserProfile* Profile = Project->UserProfile();
  const std::filesystem::path Folder = FFolder.Profiles() / "player0";
  for (const char* Name : {"saves/one.map", "saves/Two.MAP", "saves/notes.txt", "replays/r.rep", "customs/c.map"})
    TProjectFolder::Write(Folder / Name, "x");
  // A folder with a map extension: it must not be counted as a save.
  std::filesystem::create_directories(Folder / "saves" / "folder.map");
  Profile->RefreshSaves();
  Profile->RefreshReplays();
  Profile->RefreshCustoms();
  ASSERT_EQ(Profile->GetSaveCount(), 2);
  // The order ignores case; by byte value "Two" would come before "one".
  EXPECT_EQ(Profile->GetSaveName(0), "one");
  EXPECT_EQ(Profile->GetSaveName(1), "Two");
  EXPECT_EQ(Profile->GetSaveName(2), "");
  EXPECT_EQ(Profile->IndexOfSave("two"), 1);
  EXPECT_EQ(Profile->IndexOfSave("one.map"), 0);
  EXPECT_EQ(Profile->IndexOfSave("notes"), -1);
  EXPECT_EQ(Profile->GetReplayCount(), 1);
  EXPECT_EQ(Profile->GetReplayName(0), "r");
  EXPECT_EQ(Profile->GetCustomName(0), "c");
}

TEST_F(TProjectTest, ANewProfileStartsFromTheSettingsDescriptorAndIsSavedAtOnce)
{
  const auto Project = Start();
  TXUserProfile* Profile = Project->UserProfile();
  // Set to another value first, so that the htNone found after loading must come from the
  // descriptor.
  Project->RenderTree()->SetHDRType(htPseudoHDR);
  ASSERT_TRUE(Profile->LoadProfile("New comer"));
  EXPECT_EQ(Profile->Name(), "Newcomer");
  EXPECT_EQ(Project->RenderTree()->HDRType(), htNone);                    // Engine.static
  EXPECT_EQ(Profile->StateMachine()->Variables().GetValue("ScrollSpeed"), "5");   // Game.static
  // Read straight from disk: the load itself saved the new profile, with no call to SaveProfile.
  TQVRParserEx Saved;
  const TQVRParserStruct* S = TProjectFolder::Load(Saved, FFolder.Profiles() / "Newcomer" / "profile.cfg");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("Engine.HDRType"), "htNone");
  EXPECT_EQ(S->GetValue("Variables.ScrollSpeed"), "5");
  EXPECT_GE(Profile->IndexOfProfile("Newcomer"), 0);

  // Without the descriptor the settings stay as they are, and the profile is still saved.
  std::filesystem::remove(FFolder.Program() / "data" / "resources" / "config.res");
  // With no descriptor to reset it, this value survives the load and lands in the new file.
  // ScrollSpeed comes back empty, so the variables of the profile before are not carried over.
  Project->RenderTree()->SetHDRType(htPseudoHDR);
  ASSERT_TRUE(Profile->LoadProfile("Second"));
  EXPECT_EQ(Project->RenderTree()->HDRType(), htPseudoHDR);
  EXPECT_EQ(Profile->StateMachine()->Variables().GetValue("ScrollSpeed"), "");
  TQVRParserEx Second;
  const TQVRParserStruct* T = TProjectFolder::Load(Second, FFolder.Profiles() / "Second" / "profile.cfg");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetValue("Engine.HDRType"), "htPseudoHDR");
}

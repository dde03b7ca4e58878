/*
 * Checks how engine names, in Windows-1251 with either separator and any case, turn into native
 * paths, and which of them confinement refuses. Most tests go through Resolved, which wraps
 * TryResolvePath, and compare with a path built by Native. The layer keeps an index of folder
 * contents, so several tests look a name up, change the folder and look again, with AgeFolder
 * hiding the change from the folder's time. TPersonalFolder tests the lookup of the documents
 * folder through environment variables and a settings file.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform_fixture.h"

namespace {

class TPathLayer : public TPathSandbox
{
protected:
  void SetUp() override
  {
    TPathSandbox::SetUp();
    WriteFile("prog/data/Projects/project.main.prj");
    WriteFile("prog/data/Projects/X.CFG");
    WriteFile("prog/data/Mix/one");
    WriteFile("prog/data/mix/two");
    // Written as raw code page bytes, so the name on disk is not valid UTF-8; the layer must find
    // it all the same.
    WriteFile("prog/data/\xCA\xE0\xF0\xF2\xE0.map");  // "Карта.map" in Windows-1251
  }

  // Returns the native path and records a failure without stopping the test. The local Native
  // hides the sandbox method of that name.
  String Resolved(const String& AName, TPathAccess AAccess = paDefault)
  {
    String Native, Error;
    EXPECT_TRUE(TryResolvePath(AName, Native, AAccess, &Error)) << AName << ": " << Error;
    return Native;
  }

  // Sets a folder's modification time back, as a file system with a coarse clock would leave it.
  void AgeFolder(const String& ARelative, time_t ASeconds)
  {
    // The first is the access time, the second the modification time. A later change in the folder
    // moves its time again, so this has to follow the change it is to hide.
    timespec Times[2] = {{ASeconds, 0}, {ASeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Native(ARelative).c_str(), Times, 0), 0);
  }
};

struct TResolveCase { const char* Asked; const char* Found; };

TEST_F(TPathLayer, ResolvesEngineNamesWrittenInAnyCaseWithEitherSeparator)
{
  // Parts that exist take their spelling from disk, and missing parts are kept as written:
  // DATA\NewFolder\Sub\f.TXT becomes data/NewFolder/Sub/f.TXT. In byte order Mix comes before mix,
  // so MIX finds Mix.
  const TResolveCase Cases[] = {
    {".\\data\\projects\\project.main.prj", "prog/data/Projects/project.main.prj"},
    {"data/Projects/x.CFG",                 "prog/data/Projects/X.CFG"},
    {"DATA\\PROJECTS\\PROJECT.MAIN.PRJ",    "prog/data/Projects/project.main.prj"},
    {"data\\.\\projects\\\\x.cfg",          "prog/data/Projects/X.CFG"},
    {"data\\Projects\\..\\projects\\X.cfg", "prog/data/Projects/X.CFG"},
    {"./data/projects/",                    "prog/data/Projects"},
    {".",                                   "prog"},
    {"data\\mix\\two",                      "prog/data/mix/two"},   // the exact name wins
    {"data\\Mix\\one",                      "prog/data/Mix/one"},
    {"data\\MIX",                           "prog/data/Mix"},       // else the first in byte order
    {"data\\\xEA\xC0\xD0\xD2\xC0.MAP",      "prog/data/\xCA\xE0\xF0\xF2\xE0.map"},
    {"data\\projects\\New File.txt",        "prog/data/Projects/New File.txt"},
    {"DATA\\NewFolder\\Sub\\f.TXT",         "prog/data/NewFolder/Sub/f.TXT"},
  };
  for (const TResolveCase& C : Cases) {
    SCOPED_TRACE(C.Asked);
    EXPECT_EQ(Resolved(C.Asked), Native(C.Found));
  }
}

// Engine names are Windows-1251 text; names on disk are UTF-8.
TEST_F(TPathLayer, TurnsCodePageNamesIntoUtf8NamesOnDisk)
{
  WriteFile("prog/data/\u041A\u0430\u043C\u043F\u0430\u043D\u0438\u044F/\u041A\u0430\u0440\u0442\u0430.map");
  WriteFile("prog/data/\u65E5\u672C.txt");  // no counterpart in the code page
  const String Campaign = "\xCA\xE0\xEC\xEF\xE0\xED\xE8\xFF";          // "Кампания"
  const String CampaignLower = "\xEA\xE0\xEC\xEF\xE0\xED\xE8\xFF";     // "кампания"
  const String Map = "\xCA\xE0\xF0\xF2\xE0.map";                          // "Карта.map"
  const String MapUpper = "\xCA\xC0\xD0\xD2\xC0.MAP";                     // "КАРТА.MAP"
  const String OnDisk = Native("prog/data/\u041A\u0430\u043C\u043F\u0430\u043D\u0438\u044F/\u041A\u0430\u0440\u0442\u0430.map");
  EXPECT_EQ(Resolved("data\\" + Campaign + "\\" + Map), OnDisk);
  EXPECT_EQ(Resolved("DATA\\" + CampaignLower + "\\" + MapUpper), OnDisk);
  EXPECT_EQ(NativeToEngineName(OnDisk), NativeToEngineName(Native("prog/data")) + "\\" + Campaign + "\\" + Map);
  // A name not on disk yet is converted as well, so that a file created under it gets a UTF-8
  // name.
  EXPECT_EQ(Resolved("data\\" + Campaign + "\\\xCD\xEE\xE2\xE0\xFF.map"),   // "Новая.map", not there yet
            Native("prog/data/\u041A\u0430\u043C\u043F\u0430\u043D\u0438\u044F/\u041D\u043E\u0432\u0430\u044F.map"));

  std::vector<String> Listed;
  for (const TFolderEntry& E : ListFolder("data", "*.*"))
    Listed.push_back(E.Name);
  // Projects, Mix, mix, the map written in SetUp, and the two names added above.
  EXPECT_EQ(Listed.size(), 6u);
  EXPECT_NE(std::find(Listed.begin(), Listed.end(), Campaign), Listed.end());
  EXPECT_NE(std::find(Listed.begin(), Listed.end(), String("\u65E5\u672C.txt")), Listed.end());
  EXPECT_TRUE(FileExists("data\\\u65E5\u672C.TXT"));  // its bytes found it again
}

TEST_F(TPathLayer, TreatsLeadingSeparatorsAndDrivesAsAbsolute)
{
  const String Top = FTemp.Str();
  EXPECT_EQ(Resolved(Top + "/PROG/Data/projects/x.cfg", paAny), Native("prog/data/Projects/X.CFG"));
  EXPECT_EQ(Resolved(NativeToEngineName(Top) + "\\prog\\data", paAny), Native("prog/data"));
  // The drive letter is dropped and the rest taken from the root of the native file system.
  EXPECT_EQ(Resolved("C:" + NativeToEngineName(Top) + "\\prog", paAny), Native("prog"));
  EXPECT_EQ(Resolved("c:\\", paAny), "/");
  EXPECT_EQ(Resolved("\\..\\..", paAny), "/");
}

TEST_F(TPathLayer, ConfinedNamesStayInsideTheProgramUserAndTempFolders)
{
  std::filesystem::create_directory_symlink(Native("outside"), Native("tmp/escape"));
  struct TConfinedCase { String Asked; bool Allowed; };
  // data\..\..\prog\data would end inside the program folder, yet it is refused because it leaves
  // that folder on the way. Absolute names are judged by where they end up, so prog/../outside
  // fails and the user folder passes.
  const TConfinedCase Cases[] = {
    {"data\\..\\data\\x.cfg", true},
    {"..\\outside\\secret.txt", false},
    {"data\\..\\..\\prog\\data", false},
    {".\\..", false},
    {"/etc/passwd", false},
    {"C:\\Windows\\win.ini", false},
    {Native("outside/secret.txt"), false},
    {Native("prog/../outside"), false},
    {Native("prog/data/x.cfg"), true},
    {NativeToEngineName(Native("USER\\Tervane Dolvek\\profile.cfg")), true},
    {Native("tmp/work/file"), true},
    {Native("tmp/escape/secret.txt"), false},   // a link in the shared temp folder leads outside
  };
  for (const TConfinedCase& C : Cases) {
    SCOPED_TRACE(C.Asked);
    String NativePath, Error;
    EXPECT_EQ(TryResolvePath(C.Asked, NativePath, paConfined, &Error), C.Allowed) << NativePath;
    if (!C.Allowed) {
      EXPECT_NE(Error.find(C.Asked), String::npos) << Error;
      EXPECT_THROW(ResolvePath(C.Asked, paConfined), EPathError);
      EXPECT_FALSE(FileExists(C.Asked, paConfined));
    }
  }
  // Tools resolve any name.
  EXPECT_EQ(Resolved("..\\outside\\secret.txt", paAny), Native("outside/secret.txt"));
  EXPECT_EQ(Resolved("/etc/passwd", paAny), "/etc/passwd");
}

TEST_F(TPathLayer, ConfinementIsTheDefaultAndTheMessageSaysWhy)
{
  String NativePath, Error;
  EXPECT_FALSE(TryResolvePath("..\\x", NativePath, paDefault, &Error));
  EXPECT_EQ(Error, "File name \"..\\x\" climbs out of the program folder");
  EXPECT_FALSE(TryResolvePath("/etc/passwd", NativePath, paDefault, &Error));
  EXPECT_EQ(Error, "File name \"/etc/passwd\" is outside the program, user and temp folders");
  EXPECT_FALSE(TryResolvePath("", NativePath, paAny, &Error));
  EXPECT_EQ(Error, "Empty file name");
  // Changes the default for calls that pass no access, as the next one does. The sandbox's SetUp
  // puts paConfined back for the next test.
  SetDefaultPathAccess(paAny);
  EXPECT_TRUE(TryResolvePath("..\\x", NativePath));
  EXPECT_EQ(NativePath, Native("x"));
}

TEST_F(TPathLayer, AFolderCreatedThroughTheLayerIsFoundAtOnceInAnyCase)
{
  AgeFolder("prog/data/Projects", 1000000000);
  // The missing name comes back as written. The index now lacks Saves, so the later lookup fails
  // unless ForceDirectories renews it.
  EXPECT_EQ(Resolved("data\\projects\\SAVES"), Native("prog/data/Projects/SAVES"));  // indexes the folder
  ASSERT_TRUE(ForceDirectories("data\\projects\\Saves\\Slot1"));
  AgeFolder("prog/data/Projects", 1000000000);  // as if the folder's time had not moved
  EXPECT_EQ(Resolved("data\\projects\\SAVES\\slot1"), Native("prog/data/Projects/Saves/Slot1"));
}

TEST_F(TPathLayer, AFileMadeOutsideIsFoundOnceItsCreatorInvalidatesTheFolder)
{
  AgeFolder("prog/data/Projects", 1000000000);
  EXPECT_EQ(Resolved("data\\projects\\MAP1.MAP"), Native("prog/data/Projects/MAP1.MAP"));
  WriteFile("prog/data/Projects/map1.map");
  AgeFolder("prog/data/Projects", 1000000000);
  // WriteFile goes around the layer and the folder's time is set back, so only this call can
  // reveal the new file. It takes the path of the file, not of its folder.
  InvalidateFolderIndexOf(Native("prog/data/Projects/map1.map"));
  EXPECT_EQ(Resolved("data\\projects\\MAP1.MAP"), Native("prog/data/Projects/map1.map"));
}

TEST_F(TPathLayer, AFileMadeOutsideIsFoundWhenItsFolderTimeMoves)
{
  AgeFolder("prog/data/Projects", 1000000000);
  EXPECT_EQ(Resolved("data\\projects\\MAP2.MAP"), Native("prog/data/Projects/MAP2.MAP"));
  WriteFile("prog/data/Projects/map2.map");
  // No AgeFolder follows the write, so the folder's time has moved on and the layer notices by
  // itself.
  EXPECT_EQ(Resolved("data\\projects\\MAP2.MAP"), Native("prog/data/Projects/map2.map"));
}

TEST_F(TPathLayer, ARenameIsSeenAtOnce)
{
  AgeFolder("prog/data/Projects", 1000000000);
  EXPECT_EQ(Resolved("data\\projects\\x.cfg"), Native("prog/data/Projects/X.CFG"));
  // The index must both gain the new name and lose the old one. If X.CFG were still in it, the
  // last lookup would give X.CFG instead of x.cfg as asked.
  ASSERT_TRUE(RenameFile("data\\projects\\x.cfg", "data\\projects\\Renamed.cfg"));
  AgeFolder("prog/data/Projects", 1000000000);
  EXPECT_EQ(Resolved("data\\projects\\RENAMED.CFG"), Native("prog/data/Projects/Renamed.cfg"));
  EXPECT_EQ(Resolved("data\\projects\\x.cfg"), Native("prog/data/Projects/x.cfg"));  // gone: kept as written
  EXPECT_FALSE(FileExists("data\\projects\\x.cfg"));
}

TEST_F(TPathLayer, GivesProgramAndPersonalFoldersInEngineForm)
{
  // The program folder ends in a separator, the personal folder does not.
  EXPECT_EQ(ProgramFolder(), NativeToEngineName(Native("prog")) + "\\");
  EXPECT_EQ(GetPersonalFolder(), NativeToEngineName(Native("user")));
  EXPECT_EQ(NativeTempFolder(), Native("tmp"));
  EXPECT_EQ(ExpandFileName(".\\DATA\\projects\\x.cfg"), NativeToEngineName(Native("prog/data/Projects/X.CFG")));
}

TEST_F(TPathLayer, ChangesTheCurrentFolder)
{
  const String Before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(".\\DATA\\projects"));
  EXPECT_EQ(GetCurrentDir(), NativeToEngineName(Native("prog/data/Projects")));
  EXPECT_FALSE(SetCurrentDir("data\\absent"));
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_TRUE(SetCurrentDir(Before));
}

// Points HOME and XDG_CONFIG_HOME into the sandbox, so that the personal folder is looked up there
// and not in the real settings. FSaved keeps the old values, and Had tells an unset variable from
// an empty one, so that TearDown restores either exactly.
class TPersonalFolder : public TPathSandbox
{
protected:
  void SetUp() override
  {
    TPathSandbox::SetUp();
    for (const char* Var : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* V = std::getenv(Var);
      FSaved.push_back({Var, V ? V : "", V != nullptr});
    }
    setenv("HOME", Native("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Native("config").c_str(), 1);
    // The base SetUp has set a personal folder, which would hide the lookup; clearing it makes the
    // next call read the variables set just above.
    SetNativePersonalFolder("");  // read again
  }
  void TearDown() override
  {
    for (const TSaved& S : FSaved)
      S.Had ? setenv(S.Name, S.Value.c_str(), 1) : unsetenv(S.Name);
    TPathSandbox::TearDown();
  }
  struct TSaved { const char* Name; String Value; bool Had; };
  std::vector<TSaved> FSaved;
};

TEST_F(TPersonalFolder, IsTheXdgDocumentsFolder)
{
  // The value is unquoted, $HOME is replaced and the escaped quotes lose their backslash; the
  // Desktop line is passed over.
  WriteFile("config/user-dirs.dirs",
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n");
  EXPECT_EQ(NativePersonalFolder(), Native("home/My \"Docs\""));
  EXPECT_EQ(GetPersonalFolder(), NativeToEngineName(Native("home/My \"Docs\"")));
}

TEST_F(TPersonalFolder, TakesAnAbsoluteFolderAndIgnoresMalformedLines)
{
  // Only the first line is valid. The others are unquoted, unclosed and relative, and must not
  // displace the good value. Its final slash is dropped.
  WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\nXDG_DOCUMENTS_DIR=relative\n"
                                     "XDG_DOCUMENTS_DIR=\"unclosed\nXDG_DOCUMENTS_DIR=\"rel/ative\"\n");
  EXPECT_EQ(NativePersonalFolder(), "/srv/docs");
}

TEST_F(TPersonalFolder, IsDocumentsInTheHomeFolderWithoutTheFile)
{
  EXPECT_EQ(NativePersonalFolder(), Native("home/Documents"));
}

} // namespace

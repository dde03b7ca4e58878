/*
 * Checks listing, querying, creating, renaming, deleting and opening files through engine names,
 * which take backslashes and any letter case. Tests lay out real files in the sandbox by native
 * path, call the layer with engine names, and often look at the disk again with Exists, so that
 * the layer is not the only judge of its own work. Relative engine names start at the sandbox's
 * prog folder. Access is confined by default, so names that climb to the outside folder must be
 * refused.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform_fixture.h"

namespace {

namespace fs = std::filesystem;

using TFiles = TPathSandbox;

std::vector<String> Names(const std::vector<TFolderEntry>& AEntries)
{
  std::vector<String> Result;
  for (const TFolderEntry& E : AEntries)
    Result.push_back(E.Name);
  return Result;
}

TEST_F(TFiles, ListsAFolderWithMasksWithoutRegardToCaseSortedByName)
{
  for (const char* F : {"prog/paks/b.pak", "prog/paks/A.PAK", "prog/paks/c.txt", "prog/paks/noext",
                        "prog/paks/Sub/inner.pak", "prog/paks/d.pakx"})
    WriteFile(F, "12345");
  struct TMaskCase { const char* Mask; TFolderEntryKinds Kinds; std::vector<String> Found; };
  // The order ignores case: Sub comes last, although in byte order it would stand before b.pak.
  // *.* also takes names without a dot, *. takes only those, and *.pak does not take d.pakx.
  // Sub/inner.pak turns up nowhere because the listing does not descend.
  const TMaskCase Cases[] = {
    {"*.pak", fkAll, {"A.PAK", "b.pak"}},
    {"*.PAK", fkFiles, {"A.PAK", "b.pak"}},
    {"*.*", fkAll, {"A.PAK", "b.pak", "c.txt", "d.pakx", "noext", "Sub"}},
    {"*", fkFolders, {"Sub"}},
    {"*.", fkAll, {"noext", "Sub"}},
    {"?.txt", fkAll, {"c.txt"}},
    {"*.pak*", fkFiles, {"A.PAK", "b.pak", "d.pakx"}},
    {"*.exe", fkAll, {}},
  };
  for (const TMaskCase& C : Cases) {
    SCOPED_TRACE(C.Mask);
    EXPECT_EQ(Names(ListFolder(".\\PAKS\\", C.Mask, C.Kinds)), C.Found);
  }
  const std::vector<TFolderEntry> Paks = ListFolder("paks", "*.pak");
  ASSERT_EQ(Paks.size(), 2u);
  EXPECT_EQ(Paks[0].Size, 5);
  EXPECT_FALSE(Paks[0].IsFolder);
  EXPECT_TRUE(ListFolder("absent", "*.*").empty());
}

TEST_F(TFiles, TellsFilesFromFoldersAndGivesSizeAndTime)
{
  WriteFile("prog/data/File.txt", "abc");
  EXPECT_TRUE(FileExists("DATA\\file.TXT"));
  EXPECT_FALSE(FileExists("data"));
  EXPECT_TRUE(DirectoryExists("Data\\"));
  EXPECT_FALSE(DirectoryExists("data\\file.txt"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(FileSize("data\\file.txt"), 3);
  // A missing file gives -1, since 0 is the size of an empty file.
  EXPECT_EQ(FileSize("data\\absent.txt"), -1);
  TDateTime Time = 0;
  ASSERT_TRUE(FileModificationTime("data\\file.txt", Time));
  EXPECT_GT(Time, 46000.0);  // after 2025
  EXPECT_FALSE(FileModificationTime("data\\absent.txt", Time));
}

TEST_F(TFiles, CreatesAFolderChainBelowTheFoldersThatExist)
{
  fs::create_directories(Native("prog/Data/Users"));
  // Data/Users is matched without regard to case and reused, while the two missing levels are
  // created exactly as spelled.
  ASSERT_TRUE(ForceDirectories("data\\users\\Player One\\Saves\\"));
  EXPECT_TRUE(fs::is_directory(Native("prog/Data/Users/Player One/Saves")));
  EXPECT_TRUE(ForceDirectories("data\\users"));  // exists already
  WriteFile("prog/blocker");
  EXPECT_FALSE(ForceDirectories("blocker\\sub"));
  EXPECT_FALSE(ForceDirectories("..\\outside\\x"));
  EXPECT_FALSE(Exists("outside/x"));
  EXPECT_TRUE(CreateDir("data\\users\\Two"));
  EXPECT_FALSE(CreateDir("data\\users\\two"));
  EXPECT_TRUE(RemoveDir("DATA\\USERS\\TWO"));
  EXPECT_FALSE(Exists("prog/Data/Users/Two"));
}

TEST_F(TFiles, RenamesWithoutOverwritingAndChangesCaseOnly)
{
  WriteFile("prog/a.txt", "a");
  WriteFile("prog/b.txt", "b");
  EXPECT_FALSE(RenameFile("a.txt", "B.TXT"));  // b.txt exists: nothing lost
  EXPECT_TRUE(Exists("prog/a.txt"));
  // The target name matches the source file itself here, and that must not count as an existing
  // target.
  EXPECT_TRUE(RenameFile("A.TXT", "A.txt"));   // case only
  EXPECT_TRUE(Exists("prog/A.txt"));
  EXPECT_FALSE(Exists("prog/a.txt"));
  fs::create_directories(Native("prog/Sub"));
  EXPECT_TRUE(RenameFile("a.txt", "SUB\\c.txt"));  // into another folder
  EXPECT_TRUE(Exists("prog/Sub/c.txt"));
  EXPECT_TRUE(FileExists("sub\\C.TXT"));
  EXPECT_FALSE(RenameFile("absent.txt", "d.txt"));
  EXPECT_FALSE(RenameFile("b.txt", "..\\outside\\b.txt"));
  EXPECT_TRUE(Exists("prog/b.txt"));
}

TEST_F(TFiles, DeletesFilesAndLinksButNotFolders)
{
  WriteFile("prog/data/f.txt");
  WriteFile("outside/target.txt");
  fs::create_symlink(Native("outside/target.txt"), Native("prog/data/link"));
  EXPECT_TRUE(DeleteFile("DATA\\F.TXT"));
  EXPECT_FALSE(Exists("prog/data/f.txt"));
  EXPECT_FALSE(FileExists("data\\f.txt"));
  // The link goes and its target stays. Exists does not follow links, so it would still report a
  // link left behind.
  EXPECT_TRUE(DeleteFile("data\\LINK"));
  EXPECT_FALSE(Exists("prog/data/link"));
  EXPECT_TRUE(Exists("outside/target.txt"));
  EXPECT_FALSE(DeleteFile("data"));
  EXPECT_FALSE(DeleteFile("data\\absent"));
}

// Gives the slot a link deep inside, which the recursion meets, and puts a second link beside the
// slot, to be passed as the folder itself. Both lead towards precious.txt, whose survival shows
// that no link was followed.
class TDeleteTree : public TPathSandbox
{
protected:
  void SetUp() override
  {
    TPathSandbox::SetUp();
    WriteFile("prog/saves/Slot/a.sav");
    WriteFile("prog/saves/Slot/deep/er/b.sav");
    WriteFile("outside/keep/precious.txt");
    fs::create_directory_symlink(Native("outside/keep"), Native("prog/saves/Slot/deep/linked"));
    fs::create_directory_symlink(Native("outside"), Native("prog/saves/away"));
  }
};

TEST_F(TDeleteTree, DeletesAFolderInsideItsRootWithoutFollowingLinks)
{
  EXPECT_TRUE(DeleteFolderTree("SAVES", "saves\\slot"));
  EXPECT_FALSE(Exists("prog/saves/Slot"));
  EXPECT_TRUE(Exists("outside/keep/precious.txt"));
  EXPECT_TRUE(Exists("prog/saves"));
  EXPECT_FALSE(DirectoryExists("saves\\SLOT"));
  // A folder that is already gone counts as success as long as the root exists; with a missing
  // root the call fails.
  EXPECT_TRUE(DeleteFolderTree("saves", "saves\\slot"));  // gone already
}

TEST_F(TDeleteTree, RemovesALinkItselfWhenTheFolderIsOne)
{
  EXPECT_TRUE(DeleteFolderTree("saves", "saves\\away"));
  EXPECT_FALSE(Exists("prog/saves/away"));
  EXPECT_TRUE(Exists("outside/keep/precious.txt"));
}

TEST_F(TDeleteTree, RefusesEverythingNotStrictlyInsideTheRoot)
{
  const String Outside[] = {
    "saves",                          // the root itself
    "saves\\..\\..\\outside\\keep",   // climbs out (refused by confinement, and by the root)
    "saves\\away\\keep",              // reached through a link that leads out
    "prog",
    "saves\\slot\\a.sav",             // a file is not a folder tree
  };
  for (const String& F : Outside) {
    SCOPED_TRACE(F);
    // paAny lifts the confinement, so the refusal has to come from the check against the root.
    EXPECT_FALSE(DeleteFolderTree("saves", F, paAny));
  }
  EXPECT_FALSE(DeleteFolderTree("saves\\slot", "saves"));
  EXPECT_FALSE(DeleteFolderTree("", "saves\\slot"));
  EXPECT_FALSE(DeleteFolderTree("absent", "absent\\x"));
  EXPECT_TRUE(Exists("outside/keep/precious.txt"));
  EXPECT_TRUE(Exists("prog/saves/Slot/a.sav"));
}

} // namespace

namespace {

TEST_F(TFiles, OpensAFileStreamOnAnEngineNameAndSeesANewFileAtOnce)
{
  fs::create_directories(Native("prog/Data/Maps"));
  // The folder gets the same old time before and after the file is created. Its time thus gives no
  // hint of a change, and the new file is found only if creating it through the layer renews the
  // index.
  timespec Old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Native("prog/Data/Maps").c_str(), Old, 0), 0);
  EXPECT_FALSE(FileExists("data\\maps\\NEW.MAP"));  // indexes the folder
  {
    // The inner scope closes the stream, so the four bytes are in the file before R reads its
    // size.
    std::unique_ptr<TFileStream> S = OpenFileStream("data\\maps\\New.map", fmCreate);
    S->WriteBuffer("abcd", 4);
  }
  ASSERT_EQ(utimensat(AT_FDCWD, Native("prog/Data/Maps").c_str(), Old, 0), 0);
  EXPECT_TRUE(FileExists("DATA\\MAPS\\NEW.MAP"));
  std::unique_ptr<TFileStream> R = OpenFileStream("data\\maps\\NEW.MAP", fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(R->Size(), 4);
  EXPECT_THROW(OpenFileStream("data\\maps\\absent.map", fmOpenRead), EFOpenError);
  EXPECT_THROW(OpenFileStream("..\\outside\\x.map", fmCreate), EPathError);
  EXPECT_FALSE(Exists("outside/x.map"));
}

} // namespace

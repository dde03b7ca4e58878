/*
 * Tries the update installer on real files: which server names are accepted, where they land, and
 * what remains when an install fails or is killed. The install tests put archives or plain files
 * into the incoming folder, install them and compare a snapshot of the whole game folder, a map
 * from path to content, with the expected one. Comparing the whole map also catches staged files,
 * journals and folders left behind. The kill test needs a process of its own for each install,
 * since the installer must die halfway and the test must live on to recover.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "platform/install_journal.h"
#include "update/install.h"
#include "update/zip_writer.h"
#include "update_fixture.h"

namespace {

class TInstallTest : public TUpdateFolders
{
protected:
  // Writes AArchive as incoming/<AFile> and returns its item.
  TInstallItem Incoming(const std::string& AFile, const std::string& ABytes)
  {
    // The method hides the base class's folder of the same name, so the folder has to be asked for
    // with its class.
    UpdateTestWrite(TUpdateFolders::Incoming() / AFile, ABytes);
    return {AFile, (TUpdateFolders::Incoming() / AFile).string()};
  }

  // Runs one install with a fresh installer and returns its EUpdateInstall message, or "no error".
  // Exceptions of other types pass through and fail the test.
  String InstallError(const std::vector<TInstallItem>& AItems)
  {
    TUpdateInstaller Installer(Game().string());
    try {
      Installer.Install(AItems);
    } catch (const EUpdateInstall& E) {
      return E.Message();
    }
    return "no error";
  }
};

}  // namespace

// Safe is the answer for a file name, SafeAsFolder the answer when the second argument is true.
struct TServerNameCase { const char* Name; bool Safe; bool SafeAsFolder; };

TEST(IsSafeServerName, RefusesNamesThatLeaveTheFolderOrAreMalformed)
{
  // Both separators and a leading ".\" are accepted. Only "data/" differs between the columns: a
  // trailing separator is fine for a folder, but "./", which names nothing below the game folder,
  // is refused either way.
  const TServerNameCase Cases[] = {
    {"data\\a.pak", true, true},     {"data/a.pak", true, true},     {".\\data\\a.pak", true, true},
    {"update.exe", true, true},      {"data/", false, true},         {"", false, false},
    {"..\\a", false, false},         {"data/../../a", false, false}, {"/etc/passwd", false, false},
    {"\\a", false, false},           {"c:\\a", false, false},        {"a:b", false, false},
    {"a//b", false, false},          {"a\\\\b", false, false},       {"a\nb", false, false},
    {"a\tb", false, false},          {".", false, false},            {"./", false, false},
  };
  for (const TServerNameCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(IsSafeServerName(C.Name), C.Safe);
    EXPECT_EQ(IsSafeServerName(C.Name, true), C.SafeAsFolder);
  }
}

TEST(GameFileName, TopLevelUpdaterBecomesUpdateBin)
{
  EXPECT_EQ(GameFileName("update.exe"), "update.bin");
  EXPECT_EQ(GameFileName("UPDATE.EXE"), "update.bin");
  // Case, a leading ".\" and a lacking extension make no difference; only the top level counts, so
  // the copy in sub keeps its name.
  EXPECT_EQ(GameFileName(".\\Update"), "update.bin");
  EXPECT_EQ(GameFileName("sub/update.exe"), "sub\\update.exe");
  EXPECT_EQ(GameFileName("data/x.pak"), "data\\x.pak");
}

TEST_F(TInstallTest, UnpacksZipsAndCopiesFilesUnderTheirGameNames)
{
  UpdateTestWrite(Game() / "data" / "old.txt", "old");
  UpdateTestWrite(Game() / "update.bin", "previous updater");
  // The literal is split after \x7f because the E of ELF is a hex digit and would be read as part
  // of the escape.
  const String Zip = WriteZipArchive({{"data/", ""}, {"data/a.txt", "alpha"}, {"update.exe", "new updater"},
                                      {"sub/update.exe", "not the updater"}, {"bin/tool", "\x7f" "ELF binary"}});
  std::vector<String> Entries;
  std::vector<std::pair<Integer, Integer>> Progress;
  TUpdateInstaller Installer(Game().string());
  Installer.OnEntry = [&](const String& APath) { Entries.push_back(APath); };
  Installer.OnProgress = [&](Integer APos, Integer AMax) { Progress.emplace_back(APos, AMax); };
  Installer.Install({Incoming("pack.zip", Zip), Incoming("data/b.pak", "bravo"), Incoming("Data/Old.TXT", "renewed")});

  // Only archive entries are reported, in archive order and under their archive names: update.exe
  // appears here though it lands as update.bin, and the two plain files are absent.
  EXPECT_EQ(Entries, (std::vector<String>{".\\data\\", ".\\data\\a.txt", ".\\update.exe", ".\\sub\\update.exe", ".\\bin\\tool"}));
  EXPECT_EQ(Progress.back(), std::make_pair(4, 4));
  // The number after the bar is 420, 0644 in octal, except for the file that starts with the ELF
  // mark: 493, 0755. Data/Old.TXT goes into the existing data/old.txt, whose spelling stays.
  const std::map<std::string, std::string> Expected = {
    {"data", "<folder>"},          {"data/a.txt", "alpha|420"}, {"data/b.pak", "bravo|420"},
    {"data/old.txt", "renewed|420"}, {"update.bin", "new updater|420"}, {"sub", "<folder>"},
    {"sub/update.exe", "not the updater|420"}, {"bin", "<folder>"}, {"bin/tool", "\x7f" "ELF binary|493"},
  };
  EXPECT_EQ(UpdateTestSnapshot(Game()), Expected);
}

TEST_F(TInstallTest, UnsafeNamesAreSkippedAndNothingLandsOutside)
{
  const String Zip = WriteZipArchive({{"../outside/evil.txt", "x"}, {"/tmp/evil.txt", "x"}, {"a//b", "x"},
                                      {"c:evil", "x"}, {"ok.txt", "fine"}});
  TUpdateInstaller Installer(Game().string());
  Installer.Install({Incoming("pack.zip", Zip)});
  EXPECT_EQ(UpdateTestSnapshot(Game()), (std::map<std::string, std::string>{{"ok.txt", "fine|420"}}));
  EXPECT_TRUE(fs::is_empty(Outside()));
  // Unsafe entries are listed and do not stop the install. Each is shown with ".\" in front and
  // its slashes turned, so "/tmp/evil.txt" gets two backslashes in a row.
  EXPECT_EQ(Installer.Skipped(), (std::vector<String>{".\\..\\outside\\evil.txt", ".\\\\tmp\\evil.txt", ".\\a\\\\b", ".\\c:evil"}));
}

TEST_F(TInstallTest, LaterEntriesForOneTargetWinWhateverTheirCase)
{
  UpdateTestWrite(Game() / "Data" / "Readme.TXT", "old");
  const String Zip = WriteZipArchive({{"data/readme.txt", "first"}, {"DATA/README.txt", "second"}});
  TUpdateInstaller Installer(Game().string());
  Installer.Install({Incoming("pack.zip", Zip)});
  // Both entries match the file on disk regardless of case: the last content wins, the names on
  // disk stay, and no second folder appears.
  EXPECT_EQ(UpdateTestSnapshot(Game()),
            (std::map<std::string, std::string>{{"Data", "<folder>"}, {"Data/Readme.TXT", "second|420"}}));
}

TEST_F(TInstallTest, AFailureAnywhereLeavesTheGameFolderAsItWas)
{
  UpdateTestWrite(Game() / "data" / "a.txt", "old a");
  UpdateTestWrite(Game() / "engine", "old engine");
  fs::create_directories(Game() / "folder.txt");
  fs::create_directory_symlink(Outside(), Game() / "link");
  const auto Before = UpdateTestSnapshot(Game());
  TZipWriterEntry Bad{"data/c.txt", "corrupted"};
  // A checksum that does not match the content, so the entry fails only when it is unpacked.
  Bad.Crc32 = 1;
  // Stands first in every list below, so each failure comes when there are already good files to
  // take back.
  const TInstallItem Good = Incoming("one.zip", WriteZipArchive({{"data/a.txt", "new a"}, {"new/b.txt", "b"}, {"engine", "new"}}));

  EXPECT_EQ(InstallError({Good, Incoming("two.zip", WriteZipArchive({{"data/z.txt", "z"}, Bad}))}),
            "two.zip: data/c.txt: CRC Error in \"data/c.txt\".");
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
  EXPECT_NE(InstallError({Good, Incoming("three.zip", "PK\x03\x04 cut short")}), "no error");
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
  EXPECT_EQ(InstallError({Good, Incoming("folder.txt", "a file over a folder")}),
            "\"folder.txt\" exists and is no plain file");
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
  EXPECT_NE(InstallError({Good, Incoming("link/x.txt", "through a link")}).find("symbolic link"), String::npos);
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
  EXPECT_TRUE(fs::is_empty(Outside()));
  // This item names a source file that was never written.
  EXPECT_NE(InstallError({Good, {"missing.pak", (TUpdateFolders::Incoming() / "missing.pak").string()}}), "no error");
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
}

TEST_F(TInstallTest, AReadOnlyTargetLeavesTheGameFolderAsItWas)
{
  UpdateTestWrite(Game() / "data" / "a.txt", "old a");
  UpdateTestWrite(Game() / "locked.pak", "locked");
  const auto Before = UpdateTestSnapshot(Game());
  const std::vector<TInstallItem> Items = {Incoming("one.zip", WriteZipArchive({{"data/a.txt", "new a"}, {"data/n.txt", "n"}})),
                                           Incoming("locked.pak", "new locked")};
  {
    // A folder that takes no new file: staging fails.
    TImmutableScope Locked(Game());
    // Skips the whole test, as neither failure below can be provoked without the attribute.
    if (!Locked.Supported())
      GTEST_SKIP() << "the file system has no immutable attribute";
    EXPECT_NE(InstallError(Items), "no error");
  }
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
  {
    // A file that cannot be moved aside: the commit fails after the first renames.
    TImmutableScope Locked(Game() / "locked.pak");
    EXPECT_EQ(InstallError(Items), "Cannot move aside \"locked.pak\": Operation not permitted");
  }
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
}

// Each round forks a child that installs and kills itself at file step Step, then recovers as the
// next start would. The rounds end with the first child that gets through, once Step is past the
// last file step.
TEST_F(TInstallTest, AKillAfterAnyFileStepLeavesTheOldOrTheNewVersionAndNoStagedFileAfterTheNextStart)
{
  UpdateTestWrite(Game() / "a.txt", "old a");
  UpdateTestWrite(Game() / "c.txt", "old c");
  const auto Before = UpdateTestSnapshot(Game());
  const std::vector<TInstallItem> Items = {
    Incoming("pack.zip", WriteZipArchive({{"a.txt", "new a"}, {"new/b.txt", "b"}, {"c.txt", "new c"}})),
    Incoming("d.pak", "d")};
  const std::map<std::string, std::string> After = {
    {"a.txt", "new a|420"}, {"c.txt", "new c|420"}, {"new", "<folder>"}, {"new/b.txt", "b|420"}, {"d.pak", "d|420"}};
  Integer Step = 1;
  for (;; ++Step) {
    SCOPED_TRACE(Step);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TUpdateInstaller Installer(Game().string());
      Installer.OnFileStep = [Step](Integer AStep) {
        if (AStep == Step)
          raise(SIGKILL);
      };
      try {
        Installer.Install(Items);
      } catch (...) {
        // The child leaves by _exit, so it neither runs on into the parent's tests nor flushes
        // output buffers copied by the fork.
        _exit(1);
      }
      _exit(0);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (WIFEXITED(Status)) {
      EXPECT_EQ(WEXITSTATUS(Status), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(Status));
    // Staged files, if any, lie beside a journal.
    const auto Killed = UpdateTestSnapshot(Game());
    // Without a journal the rollback has no record to work from, so the folder must already be
    // wholly old or wholly new. With one, a halfway state is allowed until the recovery below.
    if (!Killed.count(cInstallJournalName)) {
      EXPECT_TRUE(Killed == Before || Killed == After) << "killed without a journal halfway";
    }
    const TInstallRecovery Recovery = RollBackInterruptedInstall(Game().string());
    EXPECT_TRUE(Recovery.Success) << Recovery.Error;
    const auto Recovered = UpdateTestSnapshot(Game());
    EXPECT_TRUE(Recovered == Before || Recovered == After) << Recovered.size();
    if (Recovered == After) {
      // Back to the old version for the next kill.
      UpdateTestWrite(Game() / "a.txt", "old a");
      UpdateTestWrite(Game() / "c.txt", "old c");
      fs::remove_all(Game() / "new");
      fs::remove(Game() / "d.pak");
    }
    // Every round must start from the same old version; otherwise the step numbers would no longer
    // mean the same steps.
    ASSERT_EQ(UpdateTestSnapshot(Game()), Before);
  }
  // Journal, folder, four staged files, two moves aside and four replacements, commit, clean-up.
  EXPECT_EQ(Step, 15);
  EXPECT_EQ(UpdateTestSnapshot(Game()), After);
}

TEST_F(TInstallTest, StagedFilesLeftWithoutAJournalGoAtTheNextStartAndTheNextInstall)
{
  UpdateTestWrite(Game() / "a.txt", "old a");
  const std::map<std::string, std::string> Clean = UpdateTestSnapshot(Game());
  // Plants the leftovers again for each of the two clean-ups tested.
  const auto Leave = [&] {
    UpdateTestWrite(Game() / "a.txt.tervane-new-12-1-345", "staged");
    UpdateTestWrite(Game() / "data" / "x.pak.tervane-new-12-2-9", "staged");
    // Names of the player's own that only look alike stay.
    UpdateTestWrite(Game() / "notes.tervane-new-draft", "mine");
  };
  Leave();
  EXPECT_TRUE(RollBackInterruptedInstall(Game().string()).Success);
  auto Expected = Clean;
  // Only the staged file goes; the data folder made for it stays.
  Expected["data"] = "<folder>";
  Expected["notes.tervane-new-draft"] = "mine|420";
  EXPECT_EQ(UpdateTestSnapshot(Game()), Expected);
  // This time no start comes in between: the install itself has to clear the leftovers.
  Leave();
  TUpdateInstaller Installer(Game().string());
  Installer.Install({Incoming("b.txt", "b")});
  Expected["b.txt"] = "b|420";
  EXPECT_EQ(UpdateTestSnapshot(Game()), Expected);
}

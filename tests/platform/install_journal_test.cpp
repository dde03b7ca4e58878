/*
 * Checks how RollBackInterruptedInstall deals with a folder that an install left half done. Tests
 * build the state with Put, write the journal through TInstallJournal::Save or as raw text, run
 * the recovery and look at what remains. An entry gives the target, the staged new file, the old
 * file set aside, and whether the target existed before. Without the commit mark the old files
 * come back, with it the new ones stay, and a damaged journal stops everything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/install_journal.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class TInstallJournalTest : public ::testing::Test
{
protected:
  fs::path Root() const { return FTemp.Path(); }
  void Put(const std::string& ARel, const std::string& AText) const
  {
    fs::create_directories((Root() / ARel).parent_path());
    std::ofstream(Root() / ARel, std::ios::binary) << AText;
  }
  std::string Get(const std::string& ARel) const
  {
    // A missing file reads as an empty string, so absence has to be checked with Has.
    std::ifstream In(Root() / ARel, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  }
  bool Has(const std::string& ARel) const { return fs::exists(fs::symlink_status(Root() / ARel)); }

  TTempFolder FTemp;
};

}  // namespace

TEST_F(TInstallJournalTest, NoJournalNothingToDo)
{
  const TInstallRecovery R = RollBackInterruptedInstall(Root().string());
  // No journal is a success with nothing found, not an error.
  EXPECT_FALSE(R.Found);
  EXPECT_TRUE(R.Success);
}

TEST_F(TInstallJournalTest, AnUncommittedInstallIsUndoneWhereverItStopped)
{
  // a.txt was replaced already, b.txt was moved aside only, c.txt still waits, new/d.txt is new and
  // in place, new/e.txt is new and still staged.
  Put("a.txt", "new a");
  Put("a.txt.old", "old a");
  Put("b.txt.old", "old b");
  Put("b.txt.new", "new b");
  Put("c.txt", "old c");
  Put("c.txt.new", "new c");
  Put("new/d.txt", "new d");
  Put("new/e.txt.new", "new e");
  TInstallJournal J(Root().string());
  J.CreatedFolders = {"new"};
  // a.txt and b.txt get their .old back, c.txt keeps its content and loses only the staged file,
  // and both files under new go because they had no predecessor. That leaves new empty, and it is
  // removed since it is listed in CreatedFolders.
  J.Entries = {{"a.txt", "a.txt.new", "a.txt.old", true}, {"b.txt", "b.txt.new", "b.txt.old", true},
               {"c.txt", "c.txt.new", "c.txt.old", true}, {"new/d.txt", "new/d.txt.new", "new/d.txt.old", false},
               {"new/e.txt", "new/e.txt.new", "new/e.txt.old", false}};
  ASSERT_TRUE(J.Save());

  const TInstallRecovery R = RollBackInterruptedInstall(Root().string());
  EXPECT_TRUE(R.Found);
  EXPECT_FALSE(R.Committed);
  EXPECT_TRUE(R.Success) << R.Error;
  EXPECT_EQ(Get("a.txt"), "old a");
  EXPECT_EQ(Get("b.txt"), "old b");
  EXPECT_EQ(Get("c.txt"), "old c");
  std::vector<std::string> Left;
  for (const auto& E : fs::directory_iterator(Root()))
    Left.push_back(E.path().filename().string());
  // directory_iterator promises no order, hence the sort. The full listing also proves that the
  // journal and the .old and .new files are gone.
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(TInstallJournalTest, ACommittedInstallIsFinished)
{
  Put("a.txt", "new a");
  Put("a.txt.old", "old a");
  TInstallJournal J(Root().string());
  J.Entries = {{"a.txt", "a.txt.new", "a.txt.old", true}};
  // The same pair of a.txt and a.txt.old is rolled back in the test above; this mark turns the
  // recovery towards keeping the new file.
  J.Committed = true;
  ASSERT_TRUE(J.Save());
  const TInstallRecovery R = RollBackInterruptedInstall(Root().string());
  EXPECT_TRUE(R.Committed);
  EXPECT_TRUE(R.Success);
  EXPECT_EQ(Get("a.txt"), "new a");
  EXPECT_FALSE(Has("a.txt.old"));
  EXPECT_FALSE(Has(cInstallJournalName));
}

TEST_F(TInstallJournalTest, ADamagedJournalTouchesNothingAndStays)
{
  Put("a.txt", "keep");
  const std::string Magic = "tervane-install-journal 1\n";
  // In turn: empty text, no end line, an entry but no end line, a name that climbs out, an
  // absolute name, a flag of 2, and an unknown line. One bad line rejects the whole journal.
  for (const std::string& Text : {std::string(), Magic, Magic + "file\t1\ta.txt\ta.new\ta.old\n",
                                  Magic + "file\t1\t../a.txt\ta.new\ta.old\nend\n",
                                  Magic + "file\t1\t/etc/passwd\ta.new\ta.old\nend\n",
                                  Magic + "file\t2\ta.txt\ta.new\ta.old\nend\n", Magic + "what\nend\n"}) {
    SCOPED_TRACE(Text);
    Put(cInstallJournalName, Text);
    const TInstallRecovery R = RollBackInterruptedInstall(Root().string());
    EXPECT_TRUE(R.Found);
    EXPECT_FALSE(R.Success);
    EXPECT_NE(R.Error.find("Damaged install journal"), std::string::npos) << R.Error;
    EXPECT_EQ(Get("a.txt"), "keep");
    EXPECT_TRUE(Has(cInstallJournalName));
  }
}

// A save of the journal killed before its rename leaves the temporary it writes through: the
// recovery removes it whatever state the journal of record is in.
TEST_F(TInstallJournalTest, TheTemporaryOfAKilledJournalSaveGoesWithTheRecovery)
{
  const std::string Temp = std::string(cInstallJournalName) + cInstallJournalTempSuffix;
  struct TCase { const char* Name; bool Journal; bool Committed; };
  const TCase Cases[] = {{"no journal yet", false, false}, {"an install under way", true, false}, {"a committed install", true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Put("a.txt", "old a");
    if (C.Journal) {
      Put("a.txt.old", "old a");
      Put("a.txt", "new a");
      TInstallJournal J(Root().string());
      J.Entries = {{"a.txt", "a.txt.new", "a.txt.old", true}};
      J.Committed = C.Committed;
      ASSERT_TRUE(J.Save());
    }
    // This comes after Save, which writes through the same name and would otherwise replace it.
    // The text breaks off in mid entry, yet it must not be reported as a damaged journal.
    Put(Temp, "tervane-install-journal 1\nfile\t1\ta.t");
    const TInstallRecovery R = RollBackInterruptedInstall(Root().string());
    EXPECT_TRUE(R.Success) << R.Error;
    EXPECT_FALSE(Has(Temp));
    EXPECT_FALSE(Has(cInstallJournalName));
    EXPECT_EQ(Get("a.txt"), C.Committed ? "new a" : "old a");
  }
}

// The sample project's races: every file of the content set reads and writes back as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "platform/paths.h"
#include "rtl/streams.h"

namespace {

const std::filesystem::path SampleRoot{TERVANE_SOURCE_DIR};

// Binary mode keeps the CRLF line ends, which the byte comparisons depend on. A file that cannot
// be opened gives an empty string, not an error.
String SampleRead(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return String(std::istreambuf_iterator<char>(F), {});
}

// Searches data/races with all its subfolders; the extension includes the dot and must match
// exactly. Directory order is unspecified, so sorting gives the same sequence on each run.
std::vector<std::filesystem::path> SampleFiles(const char* AExtension)
{
  std::vector<std::filesystem::path> Files;
  for (const auto& E : std::filesystem::recursive_directory_iterator(SampleRoot / "data" / "races"))
    if (E.path().extension() == AExtension)
      Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

class TSampleContentTest : public ::testing::Test
{
protected:
  // The program folder is state outside the fixture, so the old value is kept and put back after
  // each test. The sample files' relative names need it to point at the source tree.
  void SetUp() override
  {
    FOldProgram = NativeProgramFolder();
    SetNativeProgramFolder(SampleRoot.string());
  }
  void TearDown() override { SetNativeProgramFolder(FOldProgram); }
  String FOldProgram;
};

} // namespace

TEST_F(TSampleContentTest, EveryPropertyFileLoadsAndSavesBackUnchanged)
{
  const auto Files = SampleFiles(".prop");
  // Without a lower limit the loop would pass silently if no files were found.
  ASSERT_GE(Files.size(), 6u);
  for (const auto& F : Files) {
    SCOPED_TRACE(F.string());
    // A fresh library per file keeps one file's states from serving another, and being declared
    // before Set it outlives it.
    TXStateMachineLibrary Library;
    TXProperties Set;
    Set.SetStateMachineLibrary(&Library);
    const String Original = SampleRead(F);
    TStringStream In(Original);
    Set.LoadFromStream(&In);
    TStringStream Out;
    Set.SaveToStream(&Out);
    EXPECT_EQ(Out.DataString(), Original);
  }
}

TEST_F(TSampleContentTest, EveryMachineRacesAndCollectionFileSavesBackUnchanged)
{
  for (const auto& F : SampleFiles(".aix")) {
    SCOPED_TRACE(F.string());
    TXStateMachine Machine;
    const String Original = SampleRead(F);
    TStringStream In(Original);
    Machine.LoadFromStream(&In);
    EXPECT_GE(Machine.GetStateCount(), 1);
    TStringStream Out;
    Machine.SaveToStream(&Out);
    EXPECT_EQ(Out.DataString(), Original);
  }
  TXRaces Races;
  Races.LoadFromFile(".\\data\\races\\races.cfg");
  ASSERT_EQ(Races.GetRaceCount(), 3);
  TStringStream Out;
  Races.SaveToStream(&Out);
  EXPECT_EQ(Out.DataString(), SampleRead(SampleRoot / "data" / "races" / "races.cfg"));
  for (Integer R = 0; R < Races.GetRaceCount(); ++R) {
    // Each race's collection is saved to memory and compared with the file it was loaded from,
    // found again by resolving the name it remembers.
    const TXObjectCollection* C = Races.GetRace(R)->ObjectCollection();
    TStringStream Collection;
    C->SaveToStream(&Collection);
    EXPECT_EQ(Collection.DataString(), SampleRead(ResolvePath(C->FileName())));
  }
}

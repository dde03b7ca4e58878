/*
 * Checks animation cycle lists: the weighted choice of a starting item, the square matrix of
 * entries and transitions, libraries of named lists, and how both are saved and read. Diagonal
 * cells hold the named entries and the other cells hold transitions, so row edits are checked
 * through a transition's two indices. LoadFromFile answers false for a name outside the program
 * folder, while ReadFromFile takes a path anywhere and reports failure by exception. The random
 * seed and the program folder are global, so tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "game/environment/animation_cycles.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "test_support.h"

// A draw replaces the shared seed and returns the new seed over 233280, so the value and the
// stored seed are checked as a pair: seed 0 becomes 49297 and gives about 0.211.
TEST(TXAnimationCycles, TheGlobalGeneratorStepsFromItsSeed)
{
  SetGlobalRandomSeed(0);
  EXPECT_FLOAT_EQ(GlobalRandom(), 49297.0f / 233280);
  EXPECT_EQ(GetGlobalRandomSeed(), 49297);
  // The seed is stored modulo 233280 and the quotient is returned: 2 * 233280 + 7 stores 7 and
  // returns 2.
  EXPECT_EQ(SetGlobalRandomSeed(233280 * 2 + 7), 2);
  EXPECT_EQ(GetGlobalRandomSeed(), 7);
  SetGlobalRandomSeed(0);
  // From the same seed 0 this gives half of what GlobalRandom gave, so the two calls are not
  // interchangeable.
  EXPECT_FLOAT_EQ(NextGlobalRandom(), 49297.0f / 233280 / 2);
}

TEST(TXAnimationCycles, AWeightedStartFallsThroughToTheFirstItemPastTheWeight)
{
  TXAnimationCyclesList List;
  TXAnimationCycles* E = List.AddCycles();
  // Index -1 appends and 0 inserts in front, so the final order is the weightless item at 0,
  // weight 3 at 1 and weight 1 at 2.
  E->InsertCycleItem(-1)->SetNumberCycle(3);
  E->InsertCycleItem(-1)->SetNumberCycle(1);
  E->InsertCycleItem(0)->SetRandomMode(actExecuteState);   // no weight, passed over
  ASSERT_EQ(E->TotalWeight(), 4);
  // Seeds whose next draw gives r = Round(4 g) + 1 of 1 to 5.
  struct TCase { Integer Seed, Index, Repeat; };
  // Seed 0 draws 0.211, and 4 * 0.211 rounds to 1, so r = 2 lands in the item of weight 3 as its
  // second repeat. With r = 4, that item uses up 3 and the remaining 1 falls to index 2. With r =
  // 5, the draw is past the total of 4 and the pick falls back to index 0 with one repeat.
  for (const TCase& C : {TCase{20, 1, 1}, {0, 1, 2}, {5, 1, 3}, {11, 2, 1}, {17, 0, 1}}) {
    SCOPED_TRACE(C.Seed);
    SetGlobalRandomSeed(C.Seed);
    // No case expects -1, so a pick that leaves either value unset fails.
    Integer Index = -1, Repeat = -1;
    E->PickStartItem(Index, Repeat);
    EXPECT_EQ(Index, C.Index);
    EXPECT_EQ(Repeat, C.Repeat);
  }
}

TEST(TXAnimationCycles, TheMatrixKeepsEntriesTransitionsAndColumns)
{
  TXAnimationCyclesList List;
  // One call makes three cells: the diagonal entries Walk (0) and Run (1), and the transition at
  // row 0, column 1.
  TXAnimationCycles* T = List.FindOrCreate("Walk", "Run");
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.FindCycles("walk"), List.GetCycles(0));
  EXPECT_EQ(List.GetTransitionCycles(0, 1), T);
  EXPECT_EQ(T->DisplayName(), "Walk<->Run");
  EXPECT_EQ(List.FindOrCreate("Walk", "Run"), T);
  // An empty first name adds just the entry Idle at index 2, with no transition. Exchanging rows 0
  // and 2 then gives Idle, Run, Walk, and T moves to row 2, column 1.
  List.FindOrCreate("", "Idle");
  List.ExchangeRows(0, 2);
  EXPECT_EQ(List.GetCycles(0)->Name(), "Idle");
  EXPECT_EQ(List.GetTransitionCycles(2, 1), T);
  EXPECT_EQ(T->Column, 1);
  // A transition takes its name from its column's entry, so renaming that entry renames T as well.
  List.GetCycles(1)->SetName("Sprint");
  EXPECT_EQ(T->Name(), "Sprint");
  EXPECT_EQ(List.IndexOfCycles("SPRINT"), 1);
  // Removing Idle shifts both indices of T down by one, from (2, 1) to (1, 0). T->Column has to
  // follow, or it would disagree with the matrix.
  List.DeleteRow(0);
  EXPECT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetTransitionCycles(1, 0), T);
  EXPECT_EQ(T->Column, 0);
  // Index 1 is Walk, whose row holds T, so T is not used after this call.
  List.RemoveCycles(List.GetCycles(1));
  EXPECT_EQ(List.GetCount(), 1) << "an emptied diagonal takes its row and column";
  EXPECT_EQ(List.IndexOfCycles("Walk"), -1);

  // An empty name finds nothing, even an entry renamed to nothing: two unnamed entries stay two.
  List.GetCycles(0)->SetName("");
  EXPECT_EQ(List.IndexOfCycles(""), -1);
  List.FindOrCreate("", "");
  EXPECT_EQ(List.GetCount(), 2);
}

TEST(TXAnimationCycles, TheLibraryDeletesAListByIndexOrByTheListItself)
{
  TXAnimationsLibrary Library;
  TXAnimationCyclesList* A = Library.AddCyclesList("A");
  Library.AddCyclesList("B");
  TXAnimationsLibrary Other;
  // The foreign list is also called "A", so a deletion that matched by name would wrongly take
  // this library's own "A".
  Library.DeleteCyclesList(Other.AddCyclesList("A"));
  EXPECT_EQ(Library.GetCount(), 2) << "a list of another library";
  Library.DeleteCyclesList(A);
  ASSERT_EQ(Library.GetCount(), 1);
  EXPECT_EQ(Library.GetCyclesList(0)->Name, "B");
  // An index past the end is ignored.
  Library.DeleteCyclesList(5);
  EXPECT_EQ(Library.GetCount(), 1);
}

TEST(TXAnimationCycles, ListAndLibraryFilesNameTheirFilesInsideTheProgramFolder)
{
  TTempFolder Dir;
  const String Program = NativeProgramFolder();
  SetNativeProgramFolder(Dir.Str());
  const String Folder = ProgramFolder();
  {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the list loads it.
    std::ofstream(Dir.Str() + "/knight.cyc") << "section.begin\n * : struct.begin\n  From = A\n  Name = B\n"
                                                "  items : struct.begin\n   * : struct.begin\n"
                                                "    Action = actAnimation\n    AnimationName = walk\n"
                                                "    NumberCycle = 2\n   struct.end\n  struct.end\n"
                                                " struct.end\nsection.end\n";
  }
  TXAnimationCyclesList List;
  ASSERT_TRUE(List.LoadFromFile(".\\knight.cyc"));
  // The file holds just the transition from A to B, and reading it creates both diagonal entries
  // it refers to.
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetCycles(0)->Name(), "A");
  TXAnimationCycles* T = List.GetTransitionCycles(0, 1);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetCycle(0)->NumberCycle(), 2);
  // The file gives no options, so this is the value an entry takes when they are absent.
  EXPECT_EQ(T->Options, XCyclesOption(acoSkipActions));

  TXAnimationsLibrary Library;
  TXAnimationCyclesList* Knight = Library.AddCyclesList("Knight");
  Knight->FindOrCreate("", "Idle")->InsertCycleItem(-1)->SetAnimationName("fight");
  // The list is saved before the library because the library file refers to it by file name. The
  // full path given here is kept relative to the program folder.
  ASSERT_TRUE(Knight->SaveToFile(Folder + "cycles\\knight.cyc"));
  EXPECT_EQ(Knight->FileName(), ".\\cycles\\knight.cyc");
  ASSERT_TRUE(Library.SaveToFile(Folder + "animations.cfg"));
  std::ifstream In(Dir.Str() + "/animations.cfg");
  const std::string Text((std::istreambuf_iterator<char>(In)), {});
  EXPECT_NE(Text.find(".\\cycles\\knight.cyc"), std::string::npos) << Text;

  TXAnimationsLibrary Read;
  // Reading the library also follows the stored name and loads the list's own file, which is how
  // "fight" comes back below.
  ASSERT_TRUE(Read.LoadFromFile(".\\animations.cfg"));
  ASSERT_NE(Read.FindCyclesList("KNIGHT"), nullptr);
  EXPECT_EQ(Read.FindCyclesList("knight")->FindCycles("Idle")->GetCycle(0)->AnimationName(), "fight");
  // A list named outside the program folder is not read.
  TXAnimationCyclesList Outside;
  EXPECT_FALSE(Outside.LoadFromFile("..\\elsewhere.cyc"));
  EXPECT_FALSE(Outside.LoadFromFile("/etc/passwd"));
  SetNativeProgramFolder(Program);
}

TEST(TXAnimationCycles, TheSampleLibraryNamesTheKnightsCycles)
{
  const String Program = NativeProgramFolder();
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TXAnimationsLibrary Library;
  ASSERT_TRUE(Library.LoadFromFile(".\\data\\animations\\animations.cfg"));
  // The checks below need only what is already in memory, so the folder is put back right after
  // loading.
  SetNativeProgramFolder(Program);
  const TXAnimationCyclesList* Knight = Library.FindCyclesList("knight");
  ASSERT_NE(Knight, nullptr);
  ASSERT_EQ(Knight->GetCount(), 2);
  EXPECT_EQ(Knight->FindCycles("Fight")->GetCycle(1)->Action(), actExecuteState);
  EXPECT_TRUE(Knight->FindCycles("Fight")->HasOption(acoRandomCycle));
  // Rows are looked up by name, so the test does not depend on the order of entries in the sample
  // file.
  ASSERT_NE(Knight->GetTransitionCycles(Knight->IndexOfCycles("Walk"), Knight->IndexOfCycles("Fight")), nullptr);
}

TEST(TXAnimationCycles, APersonsFileReadsWholeOrNotAtAll)
{
  TTempFolder Dir;
  TXAnimationCyclesList List;
  List.FindOrCreate("Idle", "Walk")->InsertCycleItem(-1)->SetAnimationName("walk");
  // This text is the reference for the whole list: each refused file below must leave it
  // unchanged.
  const String Before = List.SaveToText();
  String Many = "section.begin\n";
  // The bound is inclusive, which makes 1025 entries when the limit is 1024: one too many.
  for (int I = 0; I <= TXAnimationCyclesList::cMaxReadCycles; ++I)
    Many += " * : struct.begin\n  Name = E" + std::to_string(I) + "\n struct.end\n";
  const struct { const char* Name; std::string Bytes; const char* Reason; } Files[] = {
      {"noise.acl", std::string("\x01\xff{{section.begin\n\x02 = ", 20), "not an animation cycles list (the text does not parse"},
      {"empty.acl", "", "not an animation cycles list (no section)"},
      {"many.acl", Many + "section.end\n", "more than 1024 animation cycles"},
  };
  for (const auto& F : Files) {
    SCOPED_TRACE(F.Name);
    const String Path = NativeToEngineName(Dir.Str() + "/" + F.Name);
    std::ofstream(Dir.Str() + "/" + F.Name, std::ios::binary) << F.Bytes;
    try {
      List.ReadFromFile(Path);
      ADD_FAILURE() << "read";
    } catch (const EAnimationCyclesData& E) {
      // rfind with position 0 matches only at the start, so the message must begin with path and
      // reason, and parser details may follow.
      EXPECT_EQ(E.Message().rfind(Path + ": " + F.Reason, 0), 0u) << E.Message();
    }
    EXPECT_EQ(List.SaveToText(), Before);
  }
  // A missing file raises the same exception type as bad content, so a caller needs one handler.
  EXPECT_THROW(List.ReadFromFile(NativeToEngineName(Dir.Str() + "/none.acl")), EAnimationCyclesData);
  // A good file anywhere the person chose: read, and its name kept as given.
  const String Good = NativeToEngineName(Dir.Str() + "/good.acl");
  {
    std::ofstream(Dir.Str() + "/good.acl", std::ios::binary) << Before;
  }
  TXAnimationCyclesList Read;
  Read.ReadFromFile(Good);
  EXPECT_EQ(Read.FileName(), Good);
  EXPECT_EQ(Read.SaveToText(), Before);
}

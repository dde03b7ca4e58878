/*
 * Checks how a player's progress partition files game objects into sections by state-machine
 * interval, and when each section updates them. The fixture makes one player, "Red". A test adds
 * object types, fills the player with objects and moves time on with Frame, then asks which
 * objects ran and where they are filed. An object counts as updated when its last progress time
 * equals the time of the current frame.
 */
#include "game/players/progress_partition.h"

#include "players_world.h"

namespace {

class TPartitionTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    // The base fixture turns both machines on; they go off before Red is added, which leaves the
    // objects' own machines as the ones under test.
    FRace->GlobalStateMachineEnabled = false;
    FRace->GroupsStateMachineEnabled = false;
    FRed = AddPlayer("Red");
  }
  // Objects stand in rows of 100 along X, so object 2499 lands at (99, 0, 24).
  std::vector<TXGameObject*> Make(const String& AType, Integer ACount)
  {
    std::vector<TXGameObject*> Objects;
    for (Integer I = 0; I < ACount; ++I)
      Objects.push_back(FRed->CreateGameObject("Kingdom", AType, {Single(I % 100), 0, Single(I / 100)}));
    return Objects;
  }
  // Exact comparison works because Frame hands the same FTime value to the services and to
  // Advance.
  bool RanThisFrame(const TXGameObject* AObject) const { return AObject->LastProgressTime == FTime; }

  TXPlayer* FRed = nullptr;
};

} // namespace

TEST_F(TPartitionTest, ASectionOfManyObjectsSpreadsItsPassOverSlicesOfAThousandFromTheEnd)
{
  AddType("Tree", 500);
  const std::vector<TXGameObject*> Trees = Make("Tree", 2500);
  TXProgressSection* S = FRed->Partition()->FindSection(500);
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->GetCount(), 2500);
  FRed->SetUpdateSection(false);                 // no re-filing pass: the ordinary slices
  struct TSlice { Integer From, To; Single DeltaAfter; };
  // DeltaTime counts in intervals: a frame of 0.125 s adds 0.25 to a section of 500 ms. A pass
  // needs more than 1.0, so the fifth frame, at 1.25, starts one and keeps 0.25.
  const TSlice Expected[] = {
    {-1, -1, 0.25f}, {-1, -1, 0.5f}, {-1, -1, 0.75f}, {-1, -1, 1.0f},   // 1.0 after the fourth: no pass
    {2499, 1500, 0.25f}, {1499, 500, 0.5f}, {499, 0, 0.75f}, {-1, -1, 1.0f},
    {2500, 1501, 0.25f},                         // with the object added during the first pass
  };
  TXGameObject* Late = nullptr;
  for (size_t F = 0; F < std::size(Expected); ++F) {
    SCOPED_TRACE(F + 1);
    Frame(0.125);
    EXPECT_EQ(S->LastSlice().From, Expected[F].From);
    EXPECT_EQ(S->LastSlice().To, Expected[F].To);
    EXPECT_FLOAT_EQ(S->DeltaTime(), Expected[F].DeltaAfter);
    if (Expected[F].From >= 0) {
      EXPECT_TRUE(RanThisFrame(S->GetGameObject(Expected[F].From)) && RanThisFrame(S->GetGameObject(Expected[F].To)));
      // The object just below the slice must still be waiting; a slice that ends at 0 has none
      // below it.
      if (Expected[F].To > 0) {
        EXPECT_FALSE(RanThisFrame(S->GetGameObject(Expected[F].To - 1)));
      }
    }
    if (F == 4) {                                // added while the pass is open, above its cursor
      Late = Make("Tree", 1)[0];
    } else if (F == 6) {
      EXPECT_FALSE(RanThisFrame(Late)) << "it waits for the next pass";
    }
  }
  EXPECT_TRUE(RanThisFrame(Late)) << "the next pass starts at the end of the list";
  EXPECT_TRUE(RanThisFrame(Trees.back()));
}

TEST_F(TPartitionTest, OnlyTheFirstSectionToRunAPassAfterTheRequestRefilesItsObjects)
{
  AddType("Fast", 100);
  AddType("Slow", 200);
  TXGameObject* Fast = Make("Fast", 1)[0];
  TXGameObject* Slow = Make("Slow", 1)[0];
  TXProgressPartition* P = FRed->Partition();
  EXPECT_TRUE(P->UpdateSection) << "a new partition re-files at its first pass";
  // 0.25 s is 2.5 intervals for Fast and 1.25 for Slow, so both sections are due in one frame.
  Frame(0.25);                                   // both sections pass; the slow one (last) runs first
  EXPECT_TRUE(P->FindSection(200)->LastSlice().Refiled);
  EXPECT_FALSE(P->FindSection(100)->LastSlice().Refiled);
  EXPECT_FALSE(P->UpdateSection);

  Fast->SetStateMachineIntervalDeferred(200);    // asks for re-filing; stays in its section until then
  Slow->SetStateMachineIntervalDeferred(100);
  EXPECT_EQ(Fast->ProgressSection->Interval(), 100);
  Frame(0.25);
  EXPECT_EQ(Slow->ProgressSection->Interval(), 100) << "the slow section re-filed its object";
  EXPECT_EQ(Fast->ProgressSection->Interval(), 100) << "the other section kept its objects";
  EXPECT_TRUE(RanThisFrame(Fast) && RanThisFrame(Slow));
  Fast->SetStateMachineInterval(200);            // the immediate setter files it at once
  EXPECT_EQ(Fast->ProgressSection->Interval(), 200);
  // Moving between sections neither loses nor doubles an object.
  EXPECT_EQ(FRed->GetGameObjectCount(), 2);
}

TEST_F(TPartitionTest, ObjectsThatDoNotTickByThemselvesStayInSectionZeroAndAreNeverUpdated)
{
  AddType("Banner", 100, smpoVisible);
  AddType("Idle", 100, smpoActive);
  TXGameObject* Banner = Make("Banner", 1)[0];
  TXGameObject* Idle = Make("Idle", 1)[0];
  Idle->SetStateMachineActive(false);
  // One second in all, ten intervals of 100 ms, so an object that ticked by itself would have run.
  for (Integer I = 0; I < 4; ++I)
    Frame(0.25);
  EXPECT_EQ(Banner->ProgressSection->Interval(), 0);
  EXPECT_EQ(Idle->ProgressSection->Interval(), 0);
  EXPECT_FALSE(RanThisFrame(Banner) || RanThisFrame(Idle));
  Idle->SetStateMachineActive(true);             // active again: filed under its interval
  Frame(0.25);
  EXPECT_TRUE(RanThisFrame(Idle));
}

TEST_F(TPartitionTest, EmptySectionsGoEveryClearIntervalAndAZeroIntervalFreezesThePlayer)
{
  AddType("Tree", 100);
  TXGameObject* Tree = Make("Tree", 1)[0];
  TXProgressPartition* P = FRed->Partition();
  FRed->SetAutoClearInterval(1000);
  FRed->RemoveGameObject(Tree);
  EXPECT_EQ(P->GetSectionCount(), 1);
  Frame(0.5);
  Frame(0.5);                                    // reaches 1.0: not yet
  EXPECT_EQ(P->GetSectionCount(), 1);
  // At 1.1 s the limit of 1000 ms is passed. The accumulator restarts from 0 and drops the extra
  // 0.1, unlike a section's DeltaTime, which carries its remainder.
  Frame(0.1);
  EXPECT_EQ(P->GetSectionCount(), 0);
  EXPECT_FLOAT_EQ(P->AutoClearDeltaTime(), 0);

  FRed->AddGameObject(Tree);
  EXPECT_EQ(LogCount("no longer updated"), 0);
  FRed->SetAutoClearInterval(0);
  EXPECT_EQ(LogCount("no longer updated"), 1);
  // One second is ten intervals of the tree, so it would be due if the player were not frozen.
  Frame(1.0);
  EXPECT_FALSE(RanThisFrame(Tree));
  FRed->SetAutoClearSection(false);              // without the periodic clearing it runs again
  Frame(1.0);
  EXPECT_TRUE(RanThisFrame(Tree));
}

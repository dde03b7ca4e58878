// The animation controller on a game object: loops and single plays with a state between items,
// transitions, random choices, the actor's cycle ends and the saved record.
#include <gtest/gtest.h>

#include "game/objects/animation_controller.h"
#include "game/objects/object_records.h"
#include "game_object_fixture.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"
#include "tools/model-gen/lod_actor_sample.h"

namespace {

// Both placeholders take the same variable name, so running such a state adds one to that
// variable, and a test can tell how many times the state ran.
constexpr const char* cBump = "SetIntValueByName('%s', GetIntValueByName('%s') + 1);";

class TAnimationControllerTest : public TGameObjectTest
{
protected:
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    // The order gives the indexes that Playing() is compared with: A is 0, B is 1, Walk is 2 and
    // Run is 3. B covers frames 4 to 7, which is where the play-once test expects the actor to
    // rest.
    auto Actor = SampleLODActor("CycleModel", {"Body"}, {{"A", 0, 3}, {"B", 4, 7}, {"Walk", 8, 11}, {"Run", 12, 15}});
    auto* Item = FActors.AddItem();
    Item->SetLibActorName("CycleModel");
    Item->SetLODActor(std::move(Actor));
    // All three strings are stored before the first c_str() is taken below, because a later
    // push_back could move them and invalidate those pointers.
    for (const char* V : {"s", "b", "e"})
      FCodes.push_back(Format(cBump, V, V));
    TXObjectItem* Type = AddType("Dancer", {{"Run", ""}, {"S", FCodes[0].c_str()}, {"Begin", FCodes[1].c_str()},
                                            {"End", FCodes[2].c_str()}});
    Type->Properties()->ActorProperty()->LODActorName = "CycleModel";
    FObject = FPlayer.CreateGameObject("Kingdom", "Dancer", {0, 0, 0});
    C = FObject->AnimationController();
    // The controller works on the fixture's own list, so entries that a test adds after this call
    // are found by name.
    C->SetCyclesList(&FList);
    C->SetEnabled(true);
    C->OnStateStartCyclesReached = "Begin";
    C->OnStateEndCyclesReached = "End";
  }
  // A negative count makes an item that runs the state of that name; any other count makes an
  // animation item played that many times. A non-empty AFrom stores the entry as the transition
  // from AFrom to AName.
  TXAnimationCycles* Entry(const String& AName, std::initializer_list<std::pair<const char*, Integer>> AItems,
                           const String& AFrom = String())
  {
    TXAnimationCycles* E = FList.FindOrCreate(AFrom, AName);
    for (const auto& [Name, Count] : AItems) {
      // The index -1 appends, so items play in the order they are listed.
      TXAnimationCycleItem* I = E->InsertCycleItem(-1);
      if (Count < 0) {
        I->SetRandomMode(actExecuteState);
        I->ExecuteStateName = Name;
      } else {
        I->SetAnimationName(Name);
        I->SetNumberCycle(Count);
      }
    }
    return E;
  }
  Integer Var(const char* AName) const { return FObject->GetStateMachine()->GetIntValue(AName); }
  Integer Playing() const { return FObject->LODProxyActor()->AnimationIndex(); }

  std::vector<String> FCodes;
  TXAnimationCyclesList FList;
  TXGameObject* FObject = nullptr;
  TXAnimationController* C = nullptr;
};

} // namespace

TEST_F(TAnimationControllerTest, ALoopPlaysItsItemsRunsItsStateAndStartsAgain)
{
  // A has index 0, the state S index 1 and B index 2.
  Entry("Dance", {{"A", 2}, {"S", -1}, {"B", 1}});
  for (TXAnimationCyclesMode Mode : {acmLoop, acmPlayOnce}) {
    SCOPED_TRACE(Integer(Mode));
    // Both passes use the same object, so the counters left by the loop pass must go back to zero.
    for (const char* V : {"s", "b", "e"})
      FObject->GetStateMachine()->SetIntValue(V, 0);
    // No entry has this name, so the second pass drops the Dance left by the first and starts from
    // no cycles.
    C->SwitchToAnimationCycles("Empty", acsaDefault, acsaDefault);
    C->SetCyclesMode(Mode);
    C->SwitchToAnimationCycles("Dance", acsaFirst, acsaFirst);
    EXPECT_EQ(Playing(), 0);
    EXPECT_EQ(Var("b"), 1);
    // The repeat count numbers the play in progress from 1, so the first end of A moves it to 2
    // and A goes on.
    C->CycleEnded();
    EXPECT_EQ(C->GetActiveRepeatCount(), 2);
    EXPECT_EQ(Var("s"), 0);
    // A's two plays are used up. In this one call the index passes S at 1, running it, and stops
    // on B at 2.
    C->CycleEnded();
    EXPECT_EQ(Var("s"), 1) << "the state runs as the index passes it";
    EXPECT_EQ(Playing(), 1);
    EXPECT_EQ(C->GetActiveItemIndex(), 2);
    // The proxy's cycle end reaches the controller.
    FObject->LODProxyActor()->OnEndFrameReached(FObject->LODProxyActor());
    EXPECT_EQ(Var("e"), 1);
    if (Mode == acmLoop) {
      // The loop wraps to A within the same call and counts as a new start, so the start state
      // runs a second time.
      EXPECT_EQ(Playing(), 0);
      EXPECT_EQ(Var("b"), 2);
      EXPECT_EQ(C->GetActiveItemIndex(), 0);
    } else {
      EXPECT_EQ(C->CyclesMode(), acmNone);
      EXPECT_EQ(C->GetActiveItemIndex(), 2);
      EXPECT_EQ(FObject->LODProxyActor()->CurrentFrame(), 7) << "resting on B's end frame";
      // The mode is already acmNone, so a further cycle end is ignored and the end state does not
      // run twice.
      C->CycleEnded();
      EXPECT_EQ(Var("e"), 1);
    }
  }
}

TEST_F(TAnimationControllerTest, ATransitionPlaysOnceBeforeTheTarget)
{
  Entry("Walk", {{"Walk", 1}});
  Entry("Run", {{"Run", 1}});
  Entry("Run", {{"A", 1}}, "Walk");
  C->SwitchToTreeAnimationCycles("Walk", acsaFirst, acsaFirst, acsaFirst, acsaFirst);
  EXPECT_EQ(Playing(), 2);
  // Walk is current, so the entry stored from Walk to Run is found and plays first. The cycle name
  // is already the target's while the FB name shows that the transition is still running.
  C->SwitchToTreeAnimationCycles("Run", acsaFirst, acsaFirst, acsaFirst, acsaFirst);
  EXPECT_EQ(Playing(), 0) << "the transition's item";
  EXPECT_EQ(C->GetFBCycleName(), "Run");
  EXPECT_EQ(C->GetCycleName(), "Run");
  // The transition's only item had one play, so this end starts Run itself and empties the FB
  // name.
  C->CycleEnded();
  EXPECT_EQ(Playing(), 3);
  EXPECT_EQ(C->GetFBCycleName(), "");
  C->SwitchToTreeAnimationCycles("Walk", acsaFirst, acsaFirst, acsaFirst, acsaFirst);
  EXPECT_EQ(Playing(), 2) << "no transition back: Walk at once";
  C->SwitchToAnimationCycles("Nowhere", acsaFirst, acsaFirst);
  EXPECT_EQ(C->GetCycleName(), "") << "an unknown name clears the cycles";
}

TEST_F(TAnimationControllerTest, AnUnknownNameWithNoCyclesLeavesTheTransitionPlayingAndAQueuedAnimationWaits)
{
  Entry("Walk", {{"Walk", 1}});
  Entry("Jump", {{"A", 1}});
  C->SwitchToFBAnimationCycles("Jump", acsaFirst, acsaFirst);
  ASSERT_EQ(C->GetFBCycleName(), "Jump");
  ASSERT_EQ(C->GetCycleName(), "");
  // The plain and the tree switch must both follow this rule.
  for (const bool Tree : {false, true}) {
    if (Tree)
      C->SwitchToTreeAnimationCycles("Nowhere", acsaFirst, acsaFirst, acsaFirst, acsaFirst);
    else
      C->SwitchToAnimationCycles("Nowhere", acsaFirst, acsaFirst);
    EXPECT_EQ(C->GetFBCycleName(), "Jump") << "no target and no current cycles: nothing happens";
  }
  C->SwitchToFBAnimationCycles("Nowhere", acsaFirst, acsaFirst);
  EXPECT_EQ(C->GetFBCycleName(), "") << "an unknown name clears the FB cycles that are set";

  // The frame animation waits for the next switch and plays in place of its first item's.
  C->SwitchToAnimationCycles("Walk", acsaFirst, acsaFirst);
  ASSERT_EQ(Playing(), 2);
  C->SetFBFrameAnimation("B");
  EXPECT_EQ(Playing(), 2) << "not at once";
  EXPECT_EQ(C->QueuedAnimation(), 1);
  // A cycle end does not use up the queued animation; Walk goes on and B still waits.
  C->CycleEnded();
  EXPECT_EQ(Playing(), 2);
  C->SwitchToAnimationCycles("Jump", acsaFirst, acsaFirst);
  EXPECT_EQ(Playing(), 1) << "B, not Jump's A";
  EXPECT_EQ(C->QueuedAnimation(), -1);
}

TEST_F(TAnimationControllerTest, ARandomChoicePicksTruncOfOnePointNineTimesTheDraw)
{
  Entry("IdleA", {{"A", 1}});
  Entry("IdleB", {{"B", 1}});
  TXAnimationCycles* Idle = Entry("Idle", {{"IdleA", 1}, {"IdleB", 1}});
  // In list mode the items name other entries instead of animations. The switch picks one of them,
  // and the cycle name becomes the picked entry's, not Idle.
  Idle->SetCyclesListMode(true);
  struct TCase { Integer Seed; const char* Picked; };
  for (const TCase& K : {TCase{0, "IdleA"}, {11, "IdleB"}}) {
    C->SwitchToAnimationCycles("Walkless", acsaFirst, acsaFirst);
    // The seed is set directly before the switch, since a random draw in between would change the
    // pick.
    SetGlobalRandomSeed(K.Seed);
    C->SwitchToAnimationCycles("Idle", acsaFirst, acsaFirst);
    EXPECT_EQ(C->GetCycleName(), K.Picked);
  }
}

TEST_F(TAnimationControllerTest, TheRecordBringsTheCyclesBack)
{
  Entry("Dance", {{"A", 2}, {"B", 3}});
  C->SwitchToAnimationCycles("Dance", acsaFirst, acsaFirst);
  // The three ends lead to A's second play, then B's first, then B's second: item 1 with repeat
  // count 2.
  C->CycleEnded();
  C->CycleEnded();
  C->CycleEnded();
  ASSERT_EQ(C->GetActiveItemIndex(), 1);
  ASSERT_EQ(C->GetActiveRepeatCount(), 2);
  TMemoryStream S;
  C->SaveToStream(&S);
  TXGameObject* Other = FPlayer.CreateGameObject("Kingdom", "Dancer", {1, 0, 0});
  TXAnimationController* D = Other->AnimationController();
  // The test gives the second controller only the list. It sets neither the enabled flag nor the
  // state names, so the checks on them below depend on the record.
  D->SetCyclesList(&FList);
  S.SetPosition(0);
  TXRecordReader R(&S, nullptr);
  D->LoadFromStream(R);
  // The load must consume exactly the bytes that the save wrote.
  EXPECT_EQ(S.Position(), S.Size());
  EXPECT_EQ(D->GetCycleName(), "Dance");
  EXPECT_EQ(D->GetActiveItemIndex(), 1);
  EXPECT_EQ(D->GetActiveRepeatCount(), 2);
  EXPECT_TRUE(D->GetEnabled());
  EXPECT_EQ(D->OnStateEndCyclesReached, "End");
  TMemoryStream Again;
  D->SaveToStream(&Again);
  EXPECT_EQ(Again.Size(), S.Size());
  // A mode byte past the modes fails with its offset.
  String Bytes(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  // The sum is 27 and fits only this record's layout and strings, so a change to either means
  // working it out again.
  Bytes[4 + 5 + 8 + 4 + 5 + 1] = 9;
  TMemoryStream Bad;
  Bad.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Bad.SetPosition(0);
  TXRecordReader B(&Bad, nullptr);
  EXPECT_THROW(D->LoadFromStream(B), EReadError);
}

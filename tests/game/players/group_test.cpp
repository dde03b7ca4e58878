/*
 * Checks what a group of game objects does apart from walking: names and handles, membership,
 * setters, machine ticks, delayed states, collecting points, track positions, copying and
 * deletion. The tests share one fixture, which gives groups a small script machine and creates the
 * players Red and Blue. Results are mostly read back through the script variables "n" and "g",
 * which count runs of the states Tick and Gather, so a state that ran can be told from one merely
 * selected. Tests of collecting points first give units a route, then add them to the group, then
 * start the counts.
 */
#include "game/players/group.h"

#include "game/objects/cmds.h"
#include "game/objects/collision.h"
#include "game/objects/track_point.h"
#include "players_world.h"
#include "rtl/exceptions.h"

namespace {

class TGroupTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FRace->GlobalStateMachineEnabled = false;
    // The order of the states matters: Tick is index 0, Gather 1 and Suicide 2. Tests run index 0
    // expecting Tick and use 3 as the first index outside the machine. Suicide counts once before
    // and once after deleting its group, which shows whether the script runs on to its end.
    SetRaceMachines(nullptr, MakeMachine({{"Tick", cPtCount}, {"Gather", "SetIntValueByName('g', GetIntValueByName('g') + 1);"},
                                          {"Suicide", "CountTick(); DeleteMyGroup(); CountTick();"}}));
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
    FBlue = AddPlayer("Blue");
  }
  TXGameObject* Unit(TXPlayer* APlayer, Single AX)
  {
    TXGameObject* G = APlayer->CreateGameObject("Kingdom", "Pikeman", {AX, 0, 0});
    EXPECT_NE(G, nullptr);
    return G;
  }
  // A member standing on its route: points 0..3, the collecting number at point 2, walking to
  // ACurrent.
  void GiveRoute(TXGameObject* AUnit, Integer ACurrent)
  {
    // The collecting point (index 2) lies where the unit stands: one past it has reached it.
    TXTrackPoint* T = AUnit->GetOwnTrackPoint();
    const TVector4f& At = AUnit->Position()->AsVector();
    // The points lie at -10, -5, 0 and +5 in z from the unit, so point 2 falls exactly on it.
    for (Integer P = 0; P < 4; ++P)
      T->AddPoint({At.X, 0, At.Z + Single((P - 2) * 5)});
    // The number 1 matches the collecting index that StartRoute sets; with another number these
    // routes would not belong to the awaited point.
    T->Points[2].GreenIndex = 1;
    T->SetCurrentPointIndex(ACurrent);
  }
  // As a new route starts the counts.
  static void StartRoute(TXGroup* AGroup)
  {
    // Adding members raises the collecting count and a completed point leaves both indices at 2,
    // so a test that starts a second route must bring all of this back to the start.
    AGroup->CancelCollecting();
    AGroup->MakeCollectingPoints = true;
    AGroup->SetCollectingIndex(1);
    AGroup->SetAlignIndex(1);
    AGroup->StateCollectingPointReached = "Gather";
  }

  TXPlayer* FRed = nullptr;
  TXPlayer* FBlue = nullptr;
};

} // namespace

TEST_F(TGroupTest, GroupsAreNamedByCountAndTakeTheirPlayersMachineAndDefaults)
{
  TXGroup* A = FRed->AddGroup();
  TXGroup* B = FRed->AddGroup();
  EXPECT_EQ(A->Name + B->Name, "Group1Group2");
  EXPECT_EQ(A->StateMachine()->GetStateCount(), 3);
  EXPECT_EQ(A->StateMachine()->Owner(), A);
  EXPECT_EQ(A->Interval, 500);
  EXPECT_FLOAT_EQ(A->MinX(), 0.5f);
  EXPECT_TRUE(A->MakeCollectingPoints);
  EXPECT_EQ(A->CollisionInterface()->Priority(), 90);
  EXPECT_EQ(A->CollisionInterface()->TestPriorityOption(), ctpoGreater);
  EXPECT_EQ(A->DisplayName(), "0 - Group1 - Red");
  FRed->DeleteGroup(A);
  // One group is left after the deletion, so the next name is built from count 2, although B
  // already bears it. A name therefore does not identify a group.
  EXPECT_EQ(FRed->AddGroup()->Name, "Group2") << "a deleted group's name may come again";
  EXPECT_EQ(FServices.DeletingGroups, std::vector<String>{"Group1"});
  // The list throws for an index outside it, while the player's own getter answers null for the
  // same index.
  EXPECT_THROW(FRed->Groups()->GetGroup(5), EListError);
  EXPECT_EQ(FRed->GetGroup(5), nullptr);
}

TEST_F(TGroupTest, AnObjectBelongsToOneGroupAndTheCountsFollowItsMoves)
{
  TXGroup* A = FRed->AddGroup();
  TXGroup* B = FBlue->AddGroup();
  TXGameObject* U = Unit(FRed, 1);
  TXGameObject* V = Unit(FRed, 2);
  U->GetOwnTrackPoint()->AddPoint({5, 0, 5});
  U->TrackPoint()->SetMovementMode(mmDoTrackOnce);   // walking
  // The null entry is skipped, so three entries give two members.
  const std::vector<TXGameObject*> Both{U, nullptr, V};
  A->AddGameObjects(&Both);
  EXPECT_EQ(A->GetCountGameObjects(), 2);
  EXPECT_EQ(U->Group(), A);
  EXPECT_EQ(A->MovementGameObjects(), 1);
  EXPECT_EQ(A->CollectingCount(), 2);
  A->SetFlagman(U);
  // U leaves index 0, V moves down to 0 and U is appended at 1. The collecting count goes from 2
  // to 3, because adding raises it and this leaving takes nothing off.
  A->AddGameObject(U);                           // again: one membership, at the end
  EXPECT_EQ(A->IndexOfGameObject(U), 1);
  EXPECT_EQ(A->CollectingCount(), 3);
  EXPECT_EQ(A->Flagman(), nullptr) << "leaving clears the flagman";
  B->AddGameObject(U);                           // a group of another player takes it over
  EXPECT_EQ(A->GetCountGameObjects(), 1);
  // U was the only walking member, so its move to the other group also takes it out of this
  // group's movement count.
  EXPECT_EQ(A->MovementGameObjects(), 0);
  EXPECT_EQ(B->GetGameObject(0), U);
  A->SetFlagman(U);                              // not a member: refused
  EXPECT_EQ(A->Flagman(), nullptr);
  A->SetFlagman(V);
  EXPECT_EQ(A->Flagman(), V);
  EXPECT_TRUE(A->GameObjectExists("PIKEMAN"));
  EXPECT_EQ(A->GetNearestGameObject(U), V);
  EXPECT_EQ(A->GetNearestGameObject(nullptr), nullptr);
  FRed->RemoveGameObject(V);                     // leaving the player leaves the group
  EXPECT_EQ(FServices.ObjectsLeaving, 1) << "and the managers' selections";
  EXPECT_EQ(A->GetCountGameObjects(), 0);
  EXPECT_EQ(A->Flagman(), nullptr);
  EXPECT_EQ(V->Group(), nullptr);
}

TEST_F(TGroupTest, SettersReportAFormationChangeOnlyForNewValuesAndKeepTheirLimits)
{
  TXGroup* G = FRed->AddGroup();
  // Cleared by hand, so that the flag tells only of the setter called after it.
  G->FormationChanged = false;
  G->SetMinX(0.5f);                              // the value it has
  EXPECT_FALSE(G->FormationChanged);
  G->SetOffsetY(0.3f);
  EXPECT_TRUE(G->FormationChanged);
  // Values below 1 leave the index at its lowest value, 1.
  for (const Integer Value : {-5, 0, 1}) {
    G->SetCollectingIndex(Value);
    EXPECT_EQ(G->CollectingIndex(), 1) << Value;
  }
  TXGameObject* U = Unit(FRed, 1);
  G->AddGameObject(U);
  // The first distance offered makes the unit both the nearest and the farthest one; both are kept
  // until the align index really changes.
  G->OfferAlignDistance(U, 3);
  EXPECT_EQ(G->UnitMinAlign(), U);
  G->SetAlignIndex(G->AlignIndex());
  EXPECT_EQ(G->UnitMaxAlign(), U) << "an unchanged index keeps them";
  G->SetAlignIndex(G->AlignIndex() + 1);
  EXPECT_EQ(G->UnitMaxAlign(), nullptr);
  G->SetPicked(true);
  EXPECT_TRUE(U->Picked);
  G->SetVisible(false);
  EXPECT_FALSE(U->Visible());
}

TEST_F(TGroupTest, TheHandlePacksBothIndicesWithBitFifteenAndUnpacksOnlyALiveGroup)
{
  TXPlayer* Third = AddPlayer("Green");
  for (Integer I = 0; I < 4; ++I)
    Third->AddGroup();
  TXGroup* G = Third->GetGroup(3);
  // The high word 0x8003 is bit 15 plus group index 3, and the low word 0x8002 is bit 15 plus
  // player index 2, Green being added after Red and Blue.
  EXPECT_EQ(G->GetHandle(), 0x80038002u);
  EXPECT_EQ(TXGroup::GetHandle(nullptr), 0u);
  struct TCase { Cardinal Handle; TXGroup* Group; };
  const TCase Cases[] = {
    {0x80038002u, G},
    {0x80008002u, Third->GetGroup(0)},
    {0x80048002u, nullptr},                      // past the player's groups
    {0x80038003u, nullptr},                      // no such player
    {0x00038002u, nullptr},                      // bit 31 clear
    {0x80030002u, nullptr},                      // bit 15 clear
    {0, nullptr},
    {G->Handle(), nullptr},                      // the registry's handle is no packed one
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Handle);
    EXPECT_EQ(FPlayers.FindGroupByHandle(C.Handle), C.Group);
  }
  Third->DeleteGroup(Third->GetGroup(0));        // the groups behind move down
  // G has moved from index 3 to 2, so its packed handle changes with it. A packed handle kept
  // across a deletion may name another group or none.
  EXPECT_EQ(G->GetHandle(), 0x80028002u);
}

TEST_F(TGroupTest, TheMachineTicksAtMostOnceAFrameWhenItsFractionExceedsOne)
{
  TXGroup* G = FRed->AddGroup();
  std::vector<Integer> TickFrames;
  for (Integer Frame = 1; Frame <= 5; ++Frame) {
    const Integer Before = Var(G->StateMachine(), "n");
    // With an interval of 500 ms a frame of 0.125 s adds 0.25. Four frames make exactly 1.0, which
    // does not exceed one; the fifth makes 1.25, runs one tick and leaves 0.25.
    G->Advance({0.125, 0});
    if (Var(G->StateMachine(), "n") > Before)
      TickFrames.push_back(Frame);
  }
  EXPECT_EQ(TickFrames, std::vector<Integer>{5}) << "1.0 after the fourth frame runs nothing";
  EXPECT_DOUBLE_EQ(G->DeltaTime, 0.25);
  G->DeltaTime = 0;
  G->Advance({2.5, 0});                          // five intervals: one tick, the rest dropped
  EXPECT_EQ(Var(G->StateMachine(), "n"), 2);
  EXPECT_DOUBLE_EQ(G->DeltaTime, 0);
  G->Enabled = false;
  G->Advance({0.4, 0});
  EXPECT_DOUBLE_EQ(G->DeltaTime, 0) << "disabled: frozen";
  G->Enabled = true;
  G->Interval = 0;                               // no divisor: nothing rather than a run of NaNs
  G->Advance({0.4, 0});
  EXPECT_DOUBLE_EQ(G->DeltaTime, 0);
}

TEST_F(TGroupTest, ADelayedStateRunsAPendingOneFirstAndAZeroDelayAtOnce)
{
  TXGroup* G = FRed->AddGroup();
  G->DelayExecuteState("Gather", 0);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 1);
  G->DelayExecuteState("Gather", 1.0f);
  EXPECT_EQ(FRed->DelayedGroupCount(), 1);
  G->DelayExecuteState("Tick", 2.0f);            // the pending Gather runs first
  EXPECT_EQ(Var(G->StateMachine(), "g"), 2);
  EXPECT_EQ(G->DirectDelayExecuteState, G->StateMachine()->IndexOfState("Tick"));
  // The pending state runs before the new name is looked at, so even an unknown name triggers Tick
  // and empties the player's list of delayed groups.
  G->DelayExecuteState("Nothing", 1.0f);         // runs the pending Tick, schedules nothing
  EXPECT_EQ(Var(G->StateMachine(), "n"), 1);
  EXPECT_EQ(FRed->DelayedGroupCount(), 0);
  G->DelayExecuteState("Gather", 1.0f);
  G->CancelDelayExecuteState();
  EXPECT_FLOAT_EQ(G->DirectDelayExecuteTime, -1);
  EXPECT_EQ(FRed->DelayedGroupCount(), 0);
}

TEST_F(TGroupTest, TheLastMemberAtTheCollectingPointCompletesItOnce)
{
  TXGroup* G = FRed->AddGroup();
  TXGameObject* Units[3] = {Unit(FRed, 1), Unit(FRed, 2), Unit(FRed, 3)};
  for (TXGameObject* U : Units) {
    GiveRoute(U, 3);                             // each has reached the point (it walks to the next)
    G->AddGameObject(U);
  }
  // Must follow the adding of the units, whose additions would otherwise count as arrivals.
  StartRoute(G);
  G->MemberReachedCollectingPoint(Units[0], 1);
  G->MemberReachedCollectingPoint(Units[1], 1);
  EXPECT_EQ(G->CollectingCount(), 2);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 0);
  G->MemberReachedCollectingPoint(Units[2], 1);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 1);
  // Completion resets the count and moves both indices on to 2, so the same point cannot complete
  // again for this route.
  EXPECT_EQ(G->CollectingCount(), 0);
  EXPECT_EQ(G->CollectingIndex(), 2);
  EXPECT_EQ(G->AlignIndex(), 2);

  // Members that leave while the others wait at the point: one that had not reached it changes
  // nothing; one that had lowers the count, and the point completes when all who stay had arrived.
  Units[2]->TrackPoint()->SetCurrentPointIndex(1);   // still before the point
  StartRoute(G);
  G->MemberReachedCollectingPoint(Units[0], 1);
  G->MemberReachedCollectingPoint(Units[1], 1);
  G->RemoveGameObject(Units[2]);
  EXPECT_EQ(G->CollectingCount(), 2);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 1);
  // Units[1] had arrived, so the count falls from 2 to 1. One member remains and it has arrived
  // too, so the point completes and Gather runs a second time.
  G->RemoveGameObject(Units[1]);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 2);
  EXPECT_EQ(G->CollectingCount(), 0);
}

TEST_F(TGroupTest, AScriptClearingAWaitingMembersPointsTakesItOutOfTheCount)
{
  TXGroup* G = FRed->AddGroup();
  TXGameObject* Units[2] = {Unit(FRed, 1), Unit(FRed, 2)};
  for (TXGameObject* U : Units) {
    GiveRoute(U, 3);
    G->AddGameObject(U);
  }
  Units[1]->TrackPoint()->SetCurrentPointIndex(1);   // still before the point
  StartRoute(G);
  G->MemberReachedCollectingPoint(Units[0], 1);
  G->ClearMemberTrackPoint(Units[1]);            // not waiting: nothing
  EXPECT_EQ(G->CollectingCount(), 1);
  G->ClearMemberTrackPoint(Units[0]);
  EXPECT_EQ(G->CollectingCount(), 0);
  EXPECT_EQ(Var(G->StateMachine(), "g"), 0) << "the point is not reached by leaving";
}

TEST_F(TGroupTest, TrackPositionsRoundTheirColumnsAndWaitForTheRecordManager)
{
  TXGroup* G = FRed->AddGroup();
  G->StretchBrushTrgPos = {4, 1, -2};
  G->StretchBrushTrgAngle = 90;
  G->StretchBrushCols = 3;
  G->AddTrackPosition();
  TVector3f P{9, 9, 9};
  ASSERT_TRUE(G->GetTrackPosition(0, P));
  // The sum folds three checks into one: 4 + 10 * Y - 200 equals 4 - 200 only if Y is 0, so the
  // height of 1 given above is dropped.
  EXPECT_FLOAT_EQ(P.X + P.Y * 10 + P.Z * 100, 4 - 200);
  Single A = 0;
  EXPECT_TRUE(G->GetTrackAngle(0, A));
  EXPECT_FLOAT_EQ(A, 90);
  Integer Cols = 0;
  EXPECT_FALSE(G->GetTrackCols(1, Cols));
  EXPECT_EQ(Cols, 0);
  // A failed getter also clears its output: P.X still held 4 from the successful call.
  EXPECT_FALSE(G->GetTrackPosition(-1, P));
  EXPECT_FLOAT_EQ(P.X, 0);
  FServices.LocalAuthority = false;              // a replay plays: the record brings the changes
  G->AddTrackPosition();
  G->ClearTrackPositions();
  EXPECT_EQ(G->GetTrackPositionCount(), 1);
  FServices.LocalAuthority = true;
  G->DeleteTrackPosition(0);
  EXPECT_EQ(G->GetTrackPositionCount(), 0);

  // Stored columns as a record brings them: to the nearest integer, halves to the even one.
  struct TCase { Single Stored; Integer Cols; };
  for (const TCase& C : {TCase{2.6f, 3}, TCase{2.5f, 2}, TCase{3.5f, 4}, TCase{-0.6f, -1}}) {
    SCOPED_TRACE(C.Stored);
    G->ClearTrackPositions();
    // The fourth component carries the columns as a float, which is why reading them back has to
    // round.
    G->AddStoredTrackPosition({0, 0, 0, C.Stored});
    ASSERT_TRUE(G->GetTrackCols(0, Cols));
    EXPECT_EQ(Cols, C.Cols);
  }
}

TEST_F(TGroupTest, AnotherGroupIsAssignedWithItsMembersAndAnythingElseIsRefused)
{
  TXGroup* Source = FRed->AddGroup();
  TXGroup* Copy = FRed->AddGroup();
  TXGameObject* U = Unit(FRed, 1);
  Source->AddGameObject(U);
  Source->Name = "Vanguard";
  Source->SetMinX(2);
  Source->TagControl = 8;
  Source->SetCurrentState("Gather");
  Source->SetStateTargetObject(U);
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Name, "Vanguard");
  EXPECT_EQ(Copy->GetGameObject(0), U);
  // An object belongs to one group at a time, so assigning moves the members and leaves the source
  // empty.
  EXPECT_EQ(Source->GetCountGameObjects(), 0);
  EXPECT_FLOAT_EQ(Copy->MinX(), 2);
  EXPECT_EQ(Copy->TagControl, 8);
  EXPECT_EQ(Copy->StateMachine()->GetCurrentStateName(), "Gather");
  // The current state is copied, but the machine still belongs to the copy; otherwise its scripts
  // would act on the source.
  EXPECT_EQ(Copy->StateMachine()->Owner(), Copy);
  EXPECT_EQ(Copy->StateTargetGameObject(), U);
  TXCmds Other;
  EXPECT_THROW(Copy->Assign(&Other), EConvertError);
}

TEST_F(TGroupTest, StateSwitchesFromOutsideCheckTheTargetAndSwitchToNoStateForAnUnknownOne)
{
  TXGroup* G = FRed->AddGroup();
  TXGroup* Target = FBlue->AddGroup();
  TXGameObject* U = Unit(FBlue, 1);
  // The lower-case name finds the state "Gather", so state names are matched without regard to
  // case.
  EXPECT_TRUE(G->SetStateTargetAndSwitch("gather", U->Handle(), {1, 2, 3}));
  EXPECT_EQ(G->StateTargetGameObject(), U);
  EXPECT_FLOAT_EQ(G->StateTargetPosition()->GetAsAffineVector().Z, 3);
  EXPECT_TRUE(G->SetStateTargetAndSwitch("Tick", Target->GetHandle(), {0, 0, 0})) << "a packed group handle";
  EXPECT_EQ(G->StateTargetGroup(), Target);
  struct TCase { const char* State; Cardinal Target; };
  // The target is checked before anything is stored, so after these calls the earlier target group
  // and the state Tick are still in place.
  const TCase Refused[] = {
    {"Gather", 0x12345},                         // names nothing live
    {"Gather", G->StateMachine()->Handle()},     // a live handle of another class
    {"Gather", 0x80058001u},                     // a packed handle of no group
  };
  for (const TCase& C : Refused) {
    SCOPED_TRACE(C.State);
    EXPECT_FALSE(G->SetStateTargetAndSwitch(C.State, C.Target, {9, 9, 9}));
  }
  EXPECT_EQ(G->StateTargetGroup(), Target);
  EXPECT_EQ(G->StateMachine()->GetCurrentStateName(), "Tick");
  EXPECT_EQ(LogCount("refused"), 3);
  EXPECT_TRUE(G->SetStateTargetAndSwitch("Unknown", U->Handle(), {4, 5, 6}));
  EXPECT_EQ(G->StateTargetGameObject(), U);
  EXPECT_FLOAT_EQ(G->StateTargetPosition()->GetAsAffineVector().X, 4);
  EXPECT_EQ(G->StateMachine()->CurrentStateIndex(), -1) << "an unknown name switches to no state";
  G->ExecuteStateByIndex(0);
  // The count is 1 and not 2, because the earlier switch to Tick only selected the state without
  // running it.
  EXPECT_EQ(Var(G->StateMachine(), "n"), 1);
  for (const Integer Index : {-1, 3}) {
    G->ExecuteStateByIndex(Index);
    EXPECT_EQ(G->StateMachine()->CurrentStateIndex(), -1) << Index;
  }
  EXPECT_EQ(Var(G->StateMachine(), "n"), 1) << "an index outside the states runs nothing";
}

TEST_F(TGroupTest, ARecordingScenarioBracketsTheGroupsSwitchedStates)
{
  TXGroup* G = FRed->AddGroup();
  G->ExecuteState("Gather");
  EXPECT_TRUE(FServices.Recorded.empty());
  FServices.ScenarioMode = TXScenarioProgressMode::spmRecording;
  G->ExecuteState("Gather");
  // The group's name opens the bracket and "end" closes it; the run before recording began left no
  // entry.
  EXPECT_EQ(FServices.Recorded, (std::vector<String>{"Group1", "end"}));
  EXPECT_EQ(Var(G->StateMachine(), "g"), 2);
}

TEST_F(TGroupTest, AStateThatDeletesItsOwnGroupIsSafeAndTheOtherGroupsStillTick)
{
  TXGroup* First = FRed->AddGroup();
  TXGroup* Doomed = FRed->AddGroup();
  TXGroup* Last = FRed->AddGroup();
  Doomed->SetCurrentState("Suicide");
  TXGameObject* U = Unit(FRed, 1);
  Doomed->AddGameObject(U);
  FRed->SetGroupDelayedState(Doomed, 0, 5);
  // Taken while the group lives, since the pointer must not be used after the frame.
  const Cardinal Handle = Doomed->Handle();
  // 0.6 s over an interval of 0.5 s gives 1.2, just enough for one tick in each group.
  Frame(0.6);                                    // every group ticks once
  // First and Last count one each, and Suicide counts two, so its script went on after
  // DeleteMyGroup.
  EXPECT_EQ(PlayersTestTicks(), 4) << "the others' ticks and both halves of the deleting state";
  EXPECT_EQ(Var(First->StateMachine(), "n") + Var(Last->StateMachine(), "n"), 2);
  EXPECT_EQ(FRed->GroupCount(), 2);
  EXPECT_EQ(U->Group(), nullptr);
  EXPECT_EQ(FRed->DelayedGroupCount(), 0);
  EXPECT_EQ(XHandles().Resolve(Handle, &XHandleClassGroup), nullptr) << "freed once the step ended";
}

TEST_F(TGroupTest, APlayerKeepsItsGroupIndicesWithinTheHandlesFifteenBits)
{
  // The bound is inclusive: indices start at 0, so the highest index allows one group more than
  // its own value.
  for (Integer I = 0; I <= cMaxPackedHandleIndex; ++I)
    ASSERT_NE(FRed->AddGroup(), nullptr);
  EXPECT_EQ(FRed->AddGroup(), nullptr);
  EXPECT_EQ(FRed->GroupCount(), cMaxPackedHandleIndex + 1);
  EXPECT_EQ(LogCount("a group handle holds 15 bits"), 1);
}

/*
 * Drives players through simulated frames and checks when their scripts run, how delayed states
 * count down, and what happens when players are moved, deleted or merged. A test puts state
 * machines on the shared race, adds players, and lets Frame pass a number of real seconds, which
 * the clock's speed factor turns into game time. The results are read back from counters that the
 * scripts keep, from the log, and from the lists in which the services record deletions. Frame
 * lengths are binary fractions such as 0.125 and 1.625, so sums land exactly on the boundaries
 * being tested. A speed factor or project mode set in a test stays in force for its later frames.
 */
#include "game/players/player.h"

#include <fstream>

#include "players_world.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// Gives the race a global machine and a group machine of one counting state each. Tests that need
// other scripts call SetRaceMachines again before they add players, so that the players start with
// those machines.
class TPlayerTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    SetRaceMachines(MakeMachine({{"Tick", cPtCount}}), MakeMachine({{"GroupTick", cPtCount}}));
  }
  // The count is a variable of the player's own global machine, so one player's ticks don't show
  // up in another's.
  Integer GlobalTicks(TXPlayer* APlayer) { return Var(APlayer->GlobalStateMachine(), "n"); }
};

} // namespace

TEST_F(TPlayerTest, TheGlobalMachineRunsWhenItsFractionExceedsOneAndCatchesUpEveryWholeInterval)
{
  TXPlayer* P = AddPlayer("Red");
  ASSERT_EQ(P->PlayerRace(), FRace);
  EXPECT_EQ(P->GlobalStateMachineInterval(), 500);
  std::vector<Integer> TickFrames;
  // Each frame adds 0.25 of the 500 ms interval. Frame 4 brings the sum to 1.0, which is not above
  // one; frame 5 brings 1.25, runs one tick and keeps 0.25. From there four more frames are needed
  // each time, giving 9 and 13.
  for (Integer Frame = 1; Frame <= 13; ++Frame) {
    const Integer Before = GlobalTicks(P);
    // The loop counter hides the fixture's method of the same name, so the call has to go through
    // this.
    this->Frame(0.125);                          // a quarter of an interval at factor 1
    if (GlobalTicks(P) > Before)
      TickFrames.push_back(Frame);
  }
  EXPECT_EQ(TickFrames, (std::vector<Integer>{5, 9, 13})) << "frame 4 reaches 1.0 exactly and runs nothing";
  EXPECT_EQ(FServices.ScenarioSteps, 13) << "the scenario list steps first in every frame";
  EXPECT_FLOAT_EQ(P->GlobalStateMachineDeltaTime, 0.25f);

  // A new player starts with no fraction gathered, while the first one still carries 0.25 that
  // would blur the sum.
  TXPlayer* Late = AddPlayer("Late");
  Frame(1.625);                                  // 3.25 intervals in one frame
  EXPECT_EQ(GlobalTicks(Late), 3);
  EXPECT_FLOAT_EQ(Late->GlobalStateMachineDeltaTime, 0.25f);
  FClock.SetSpeedFactor(400);                    // double game speed: twice the ticks
  // Half a second at double speed is two intervals. With the 0.25 left over that makes 2.25, so
  // two more ticks run and the total goes from 3 to 5.
  Frame(0.5);
  EXPECT_EQ(GlobalTicks(Late), 5);
}

TEST_F(TPlayerTest, ControlModeProjectModeAndTheRecordAuthorityChooseWhatRuns)
{
  AddType("Knight", 100);
  struct TCase
  {
    const char* Name;
    TXControlMode Control;
    TXProjectMode Mode;
    bool Authority;
    // What is expected to run in the frame: the global and group machines, the object's own
    // progress, and the countdown of delayed states. The three are separate because the cases
    // switch them off in different combinations; only pmNone stops the countdown.
    bool Machines, Objects, Delayed;
  };
  const TCase Cases[] = {
    {"the user's player", cmPlayer, pmRun, true, true, true, true},
    {"a computer player", cmPC, pmRun, true, true, true, true},
    {"frozen", cmNone, pmRun, true, false, false, true},
    {"in the editor", cmPC, pmEdit, true, false, true, true},
    {"a replay plays", cmPlayer, pmRun, false, false, true, true},
    {"no mode", cmPlayer, pmNone, true, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPlayers.ClearPlayers();
    // The previous case leaves its own mode behind, so the setup goes back to pmRun and the mode
    // under test is applied only just before the frame.
    FServices.Mode = pmRun;
    TXPlayer* P = AddPlayer("Red");
    TXGroup* G = P->AddGroup();
    TXGameObject* O = P->CreateGameObject("Kingdom", "Knight", {1, 0, 1});
    ASSERT_TRUE(G && O);
    // Half a second is shorter than the one-second frame below, so the list is empty afterwards if
    // the countdown ran at all.
    P->SetDelayedState(O, 0, 0.5f);
    P->SetControlMode(C.Control);
    FServices.Mode = C.Mode;
    FServices.LocalAuthority = C.Authority;
    const Double Before = O->LastProgressTime;
    Frame(1.0);
    EXPECT_EQ(GlobalTicks(P) > 0, C.Machines);
    EXPECT_EQ(Var(G->StateMachine(), "n") > 0, C.Machines) << "the group's tick";
    EXPECT_EQ(O->LastProgressTime > Before, C.Objects);
    EXPECT_EQ(P->DelayedCount() == 0, C.Delayed);
  }
}

TEST_F(TPlayerTest, DelayedStatesCountDownInGameTimeAndAPendingOneWins)
{
  AddType("Knight", 0);                          // never ticks by itself: only its delayed states run
  TXPlayer* P = AddPlayer("Red");
  TXGameObject* A = P->CreateGameObject("Kingdom", "Knight", {1, 0, 1});
  TXGameObject* B = P->CreateGameObject("Kingdom", "Knight", {2, 0, 2});
  ASSERT_TRUE(A && B);
  A->GetStateMachine()->AddState(MakeMachine({{"Fire", cPtCount}})->GetState(0));
  // The added state's index is looked up by name, so the test doesn't depend on how many states
  // the type's machine already has.
  const Integer Fire = A->GetStateMachine()->IndexOfState("Fire");
  P->SetDelayedState(A, Fire, 1.0f);
  P->SetDelayedState(A, 0, 0.1f);                // pending: ignored
  EXPECT_FLOAT_EQ(A->DelayExecuteTime, 1.0f);
  P->SetDelayedState(B, 0, 0);                   // not above 0: listed, fires on the next frame
  EXPECT_EQ(P->DelayedCount(), 2);
  FClock.SetSpeedFactor(400);                    // 0.25 s of real time is 0.5 s of game time
  // A goes from 1.0 to 0.5 and stays listed; B, already at 0, fires and leaves the list.
  Frame(0.25);
  EXPECT_EQ(P->DelayedCount(), 1);
  EXPECT_EQ(B->DelayedStateNumber, 0);
  EXPECT_FLOAT_EQ(B->DelayExecuteTime, -1);
  EXPECT_EQ(Var(A->GetStateMachine(), "n"), 0);
  // A's timer goes from 0.5 to exactly 0, and that is enough to fire. The global machine differs
  // here: its fraction must exceed 1.0.
  Frame(0.25);
  EXPECT_EQ(Var(A->GetStateMachine(), "n"), 1);
  EXPECT_EQ(P->DelayedCount(), 0);

  P->SetDelayedState(A, Fire, 1.0f);             // cancelled: timer -1, state 0
  P->CancelDelayedState(A);
  EXPECT_FLOAT_EQ(A->DelayExecuteTime, -1);
  EXPECT_EQ(A->DelayedStateNumber, 0);

  TXGroup* G = P->AddGroup();
  P->SetGroupDelayedState(G, 0, 0.5f);
  P->SetGroupDelayedState(G, 3, 0.1f);           // pending: ignored
  EXPECT_EQ(G->DirectDelayExecuteState, 0);
  P->CancelGroupDelayedState(G);
  EXPECT_FLOAT_EQ(G->DirectDelayExecuteTime, -1);
  // A cancelled group goes back to state -1, whereas a cancelled object goes back to state 0.
  EXPECT_EQ(G->DirectDelayExecuteState, -1);
  EXPECT_EQ(P->DelayedGroupCount(), 0);
  P->SetGroupDelayedState(G, 0, 0.5f);
  // The speed factor is still 400, so a quarter second uses up the whole 0.5 s delay.
  Frame(0.25);
  EXPECT_EQ(Var(G->StateMachine(), "n"), 1) << "the group ran its delayed state";
  EXPECT_EQ(P->DelayedGroupCount(), 0);
}

TEST_F(TPlayerTest, TheGeneratorStepsReproduciblyAndTheDiceShowOneToSix)
{
  TXPlayer* P = AddPlayer("Red");
  P->RandomKey = 0;
  // From key 0 one step lands on 49297, and the value returned is the new key divided by 233280,
  // about 0.211.
  EXPECT_FLOAT_EQ(P->NextRandom(), 49297.0f / 233280);
  EXPECT_EQ(P->RandomKey, 49297);
  EXPECT_FLOAT_EQ(P->RandomValue(), 49297.0f / 233280) << "reading does not step";
  P->RandomKey = -1000000;                       // a damaged key still gives values in [0, 1)
  EXPECT_GE(P->NextRandom(), 0.0f);
  bool Seen[8] = {};
  for (Integer I = 0; I < 20000; ++I) {
    P->CastCubes2d6();
    // This must stay fatal and come before the next line, which uses the faces as indices into
    // Seen.
    ASSERT_TRUE(P->FirstCube >= 1 && P->FirstCube <= 6 && P->SecondCube >= 1 && P->SecondCube <= 6);
    Seen[P->FirstCube] = Seen[P->SecondCube] = true;
  }
  for (Integer Face = 1; Face <= 6; ++Face)
    EXPECT_TRUE(Seen[Face]) << Face;
  TXPlayer* Q = AddPlayer("Blue");               // the same key gives the same throws
  Q->RandomKey = P->RandomKey;
  P->CastCubes2d6();
  Q->CastCubes2d6();
  // Packing both dice into one number also compares their order: 3 and 5 give 35, while 5 and 3
  // give 53.
  EXPECT_EQ(P->FirstCube * 10 + P->SecondCube, Q->FirstCube * 10 + Q->SecondCube);
}

TEST_F(TPlayerTest, PlayersAreNamedByCountFoundByNameAndModeAndDeletedFromEveryList)
{
  TXPlayer* A = FPlayers.AddPlayer();
  TXPlayer* B = FPlayers.AddPlayer();
  TXPlayer* C = FPlayers.AddPlayer();
  EXPECT_EQ(A->Name + B->Name + C->Name, "Player0Player1Player2");
  // All three leave cmPlayer, because the search by name is only reached when no player has that
  // mode.
  B->SetControlMode(cmPC);
  C->SetControlMode(cmPC);
  A->SetControlMode(cmPC);
  EXPECT_EQ(FPlayers.FindHumanPlayer("nobody"), nullptr) << "no cmPlayer player and no such name";
  EXPECT_EQ(FPlayers.FindHumanPlayer("PLAYER1"), B) << "the named one when nobody is cmPlayer";
  // C is found although the name asked for is B's: the mode outranks the name.
  C->SetControlMode(cmPlayer);
  EXPECT_EQ(FPlayers.FindHumanPlayer("player1"), C) << "the first cmPlayer one";
  B->SetControlMode(cmPlayer);
  EXPECT_EQ(FPlayers.FindHumanPlayer("player1"), B);
  TStringList Names;
  FPlayers.GetPlayerNamesByControlMode(&Names, cmPlayer);
  // The names come in list order, although Player2 became cmPlayer before Player1.
  EXPECT_EQ(Names.CommaText(), "Player1,Player2");

  A->AddFriendPlayer(B);
  A->AddFriendPlayer(B);
  C->AddEnemyPlayer(B);
  // Adding the same friend twice keeps one entry.
  EXPECT_EQ(A->GetFriendPlayerCount(), 1);
  EXPECT_FALSE(B->IsFriendPlayer(A)) << "one-way";
  EXPECT_TRUE(B->IsNeutralPlayer(C));
  // Deleting B also takes it out of A's friends and C's enemies, so no relation is left pointing
  // at a freed player. C moves down from index 2 to 1.
  FPlayers.DeletePlayer(B);
  EXPECT_EQ(FServices.DeletingPlayers, std::vector<String>{"Player1"});
  EXPECT_EQ(A->GetFriendPlayerCount(), 0);
  EXPECT_EQ(C->GetEnemyPlayerCount(), 0);
  EXPECT_EQ(C->GetPlayerIndex(), 1);
  EXPECT_EQ(FPlayers.GetPlayer(2), nullptr);
  FPlayers.DeletePlayerAt(7);                    // nothing outside the list
  EXPECT_EQ(FPlayers.GetPlayerCount(), 2);
}

// A loaded game puts its static players back in their places, which moves them in the players'
// order: a player deleted at a place of that order is the one standing there, the others stay whole.
TEST_F(TPlayerTest, APlayerDeletedAtItsPlaceAfterAMoveIsTheOneStandingThere)
{
  for (const char* Name : {"A", "B", "C", "D"})
    AddPlayer(Name)->AddGroup()->Name = String("of ") + Name;
  // A, B, C, D becomes B, C, D, A, so index 1 now holds C.
  FPlayers.MovePlayer(0, 3);
  FPlayers.DeletePlayerAt(1);
  EXPECT_EQ(FServices.DeletingPlayers, std::vector<String>{"C"});
  EXPECT_EQ(FServices.DeletingGroups, std::vector<String>{"of C"});
  String Order;
  for (Integer I = 0; I < FPlayers.GetPlayerCount(); ++I)
    Order += FPlayers.GetPlayer(I)->Name + FPlayers.GetPlayer(I)->GetGroup(0)->Name;
  // Each player is still paired with its own group, which shows that the move and the deletion
  // shifted whole players.
  EXPECT_EQ(Order, "Bof BDof DAof A");
  FPlayers.ClearPlayers();
  // Clearing works from the end of the list: A, D, then B, after the C deleted earlier.
  EXPECT_EQ(FServices.DeletingGroups, (std::vector<String>{"of C", "of A", "of D", "of B"}));
}

TEST_F(TPlayerTest, AnIndexFromOutsideIsCheckedAgainstTheStatesBeforeAnythingRuns)
{
  TXPlayer* P = AddPlayer("Red");
  // The state runs at once, without a frame passing.
  EXPECT_TRUE(P->ExecuteGlobalStateIndex(0));
  EXPECT_EQ(GlobalTicks(P), 1);
  // The machine has one state, so 1 is the first index past its end. Each refusal writes one log
  // line, three in all.
  for (const Integer Index : {-1, 1, 1 << 30}) {
    SCOPED_TRACE(Index);
    EXPECT_FALSE(P->ExecuteGlobalStateIndex(Index));
  }
  EXPECT_EQ(GlobalTicks(P), 1);
  EXPECT_EQ(LogCount("global state index"), 3);
  EXPECT_EQ(P->GlobalStateMachine()->CurrentStateIndex(), 0) << "a refused index switches nothing";
}

TEST_F(TPlayerTest, AStateThatDeletesItsOwnPlayerStopsItsWorkAndThePlayerGoesAtTheStepsEnd)
{
  // The script counts once before and once after deleting its player, so the total shows whether
  // the running state is finished.
  SetRaceMachines(MakeMachine({{"Tick", "CountTick(); DeleteMyPlayer(); CountTick();"}}), nullptr);
  AddPlayer("Red");
  TXPlayer* Middle = AddPlayer("Green");
  AddPlayer("Blue");
  // The handle is kept in place of the pointer, which can't be used once the player is freed.
  const Cardinal Handle = Middle->Handle();
  Middle->AddGroup();
  Frame(1.625);                                  // three ticks owed by each player
  // Blue and Green run one tick, in which they delete themselves; Red then deletes itself too.
  EXPECT_EQ(PlayersTestTicks(), 6) << "a deleted player runs none of its remaining ticks";
  EXPECT_EQ(FPlayers.GetPlayerCount(), 0);
  // Players step from last to first. Each finishes the tick it is in, counting twice, and drops
  // the other two it is owed: 3 players times 2 is 6, where all ticks would have given 18.
  EXPECT_EQ(FServices.DeletingPlayers, (std::vector<String>{"Blue", "Green", "Red"}));
  EXPECT_EQ(XHandles().Resolve(Handle, &XHandleClassPlayer), nullptr) << "freed once the step ended";
}

TEST_F(TPlayerTest, TheListOfPlayersKeepsTheirIndicesWithinTheHandlesFifteenBits)
{
  // The bound is included because the constant is the highest index, not the count; the list
  // therefore holds one player more than its value.
  for (Integer I = 0; I <= cMaxPackedHandleIndex; ++I)
    ASSERT_NE(FPlayers.AddPlayer(), nullptr);
  EXPECT_EQ(FPlayers.AddPlayer(), nullptr);
  EXPECT_EQ(FPlayers.GetPlayerCount(), cMaxPackedHandleIndex + 1);
  EXPECT_EQ(LogCount("a group handle holds 15 bits"), 1);
}

TEST_F(TPlayerTest, AfterLoadStatesRunOnceForObjectsGroupsAndPlayersAndPutTheMachinesBack)
{
  // The first states are empty, so whatever is counted comes from the after-load states.
  SetRaceMachines(MakeMachine({{"Tick", ""}, {"OnAfterLoad", cPtCount}}),
                  MakeMachine({{"Idle", ""}, {"OnAfterLoad", cPtCount}}));
  TXObjectItem* Type = AddType("Knight", 100);
  Type->Properties()->StateMachineProperty()->StateMachine()->AddState(MakeMachine({{"Loaded", cPtCount}})->GetState(0));
  // An object's after-load state is named by its type, while the global and group machines use the
  // state called OnAfterLoad.
  Type->Properties()->StateMachineProperty()->AfterLoadStateName = "Loaded";
  TXPlayer* P = AddPlayer("Red");
  TXGroup* G = P->AddGroup();
  TXGameObject* O = P->CreateGameObject("Kingdom", "Knight", {1, 0, 1});
  ASSERT_TRUE(G && O);
  FPlayers.RunAfterLoadStates();
  // One run each for the player, the group and the object. Afterwards each machine stands in its
  // earlier state again, as the next checks show.
  EXPECT_EQ(PlayersTestTicks(), 3);
  EXPECT_EQ(P->GlobalStateMachine()->CurrentStateIndex(), 0);
  EXPECT_EQ(G->StateMachine()->GetCurrentStateName(), "Idle");
  EXPECT_EQ(O->GetCurrentStateName(), "Run");
  EXPECT_EQ(G->StateMachine()->Owner(), G);
  FPlayers.RunBeforeSaveStates();                // no OnBeforeSave states: nothing runs
  EXPECT_EQ(PlayersTestTicks(), 3);
}

TEST_F(TPlayerTest, TheSamplePlayersMachinesCountTheirTicksAndRegroupBackToPatrol)
{
  // The fixture's list owns the machines through pointers, so this reference stays valid when the
  // second entry makes the list grow.
  TXStateMachine& Global = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
  TXStateMachine& Groups = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
  // Read as bytes: the engine's file layer keeps to this test's own program folder.
  for (const auto& [Machine, File] : {std::pair<TXStateMachine*, const char*>{&Global, "global.aix"}, {&Groups, "groups.aix"}}) {
    std::ifstream In(String(TERVANE_SOURCE_DIR) + "/data/players/" + File, std::ios::binary);
    TStringStream Bytes(String(std::istreambuf_iterator<char>(In), {}));
    Machine->LoadFromStream(&Bytes);
  }
  ASSERT_EQ(Global.GetCurrentStateName(), "Watch");
  ASSERT_EQ(Groups.GetStateCount(), 2);
  SetRaceMachines(&Global, &Groups);
  TXPlayer* P = AddPlayer("Red");
  TXGroup* G = P->AddGroup();
  G->DelayExecuteState("Regroup", 1.0f);
  // Each frame is half an interval, so the fraction first exceeds one at 1.5 in frame 3 and then
  // again in frames 5, 7 and 9. The group's one-second delay runs out within the same nine frames.
  for (Integer I = 0; I < 9; ++I)
    Frame(0.25);                                 // a tick every other frame from the third: four
  EXPECT_EQ(Var(P->GlobalStateMachine(), "Ticks"), 4);
  EXPECT_EQ(LogCount("the watch calls the first unit"), 1);
  EXPECT_EQ(Var(G->StateMachine(), "Regroups"), 1);
  EXPECT_EQ(Var(G->StateMachine(), "Ticks"), 4);
  EXPECT_EQ(G->StateMachine()->GetCurrentStateName(), "Patrol");
}

TEST_F(TPlayerTest, MoveAllToPlayerHandsOverObjectsDelayedStatesGroupsAndArmies)
{
  AddType("Knight", 100);
  TXPlayer* A = AddPlayer("A");
  TXPlayer* B = AddPlayer("B");
  TXGameObject* Named = A->CreateGameObject("Kingdom", "Knight", {1, 0, 1});
  Named->SetCustomName("Captain");
  TXGameObject* Unnamed = A->CreateGameObject("Kingdom", "Knight", {2, 0, 2});
  Unnamed->SetCustomName("");
  A->SetDelayedState(Named, 0, 5);
  TXGroup* G = A->AddGroup();
  G->Name = "Guard";
  A->Armies()->AddArmy()->AddGroup(G);
  // The second army has no groups, so the move is also tried on an empty one.
  A->Armies()->AddArmy()->Name = "Reserve";

  EXPECT_EQ(A->FindGameObjectByCustomName("captain"), Named);
  EXPECT_EQ(A->FindGameObjectByCustomName(""), Unnamed) << "an empty name finds the first unnamed object";

  // Objects and groups change owner but remain the same instances, so the pointers taken above
  // stay usable.
  A->MoveAllToPlayer(B);
  EXPECT_EQ(A->GetGameObjectCount(), 0);
  EXPECT_EQ(B->GetGameObjectCount(), 2);
  EXPECT_EQ(Named->Player(), B);
  EXPECT_EQ(B->FindGameObjectByCustomName("Captain"), Named);
  EXPECT_EQ(A->GroupCount(), 0);
  EXPECT_EQ(B->FindGroupByName("Guard"), G);
  ASSERT_EQ(A->Armies()->GetArmyCount(), 0);
  ASSERT_EQ(B->Armies()->GetArmyCount(), 2);
  EXPECT_EQ(B->Armies()->GetArmy(0)->Name, "Reserve") << "the armies move last to first";
  EXPECT_EQ(B->Armies()->GetArmy(1)->GetGroup(0), G);
  // The army index follows the reversed order: the group's army was 0 under A and is 1 under B.
  EXPECT_EQ(G->ArmyIndex, 1);
  // Only B's list can still count the five seconds down, since A no longer holds the object.
  Frame(5.5);
  EXPECT_LT(Named->DelayExecuteTime, 0) << "the delay runs out in the new player's list";
}

// script_game_object_states_test.cpp - the GameObject unit with several units where a unit script
// cannot reach: delays counted down by the player's frames, a machine switched off under its
// variables, the footprint's test options, enemies whose collided states run by their rules and
// priorities (one destroying the other), states run on collided objects that destroy each other, the
// friend flood along a chain and round a ring, the enemy search and the animation decisions.
#include <gtest/gtest.h>

#include <cmath>

#include "game/objects/animation_controller.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "script/sandbox/sandbox.h"
#include "script_world_fixture.h"

namespace {

// The script log lines written while it lives (states run by the engine outside World().Run).
class TStatesLog
{
public:
  // The sink captures this, so it must be taken out again before the object dies. The destructor
  // puts the former sink back, which means two such logs have to end in the reverse order of their
  // making.
  TStatesLog()
  {
    FOld = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) {
      // Script errors are kept beside the plain lines, so a state that fails adds a line and
      // upsets the exact comparisons in the tests.
      if (AKind == dlkScript || AKind == dlkScriptError)
        Lines.push_back(AMessage);
    });
  }
  ~TStatesLog() { SetDebugLogSink(FOld); }
  // Hands the lines over and leaves the list empty, so the next call returns just what was logged
  // in between.
  std::vector<String> Take() { return std::exchange(Lines, {}); }
  std::vector<String> Lines;

private:
  TDebugLogSink FOld;
};

// Red and Blue as enemies of each other while it lives.
class TStatesEnemies
{
public:
  // Enmity is entered on both players, one call for each direction. The world outlives a test, so
  // the destructor takes both entries out again.
  TStatesEnemies()
  {
    World().Red()->AddEnemyPlayer(World().Blue());
    World().Blue()->AddEnemyPlayer(World().Red());
  }
  ~TStatesEnemies()
  {
    World().Red()->RemoveEnemyPlayer(World().Blue());
    World().Blue()->RemoveEnemyPlayer(World().Red());
  }
};

// Script variables hold the handle as an Integer, hence the conversion.
Integer HandleOf(TXGameObject* AObject) { return Integer(AObject->Handle()); }

// The name given here is the one scripts and FindState use later. States put on the knight's
// machine have to be deleted by the test, since the knight stays for later tests; the units made
// by Unit are destroyed by the fixture.
void AddState(TXStateMachine* AMachine, const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  AMachine->AddState(S);
}

// Moves a unit on the ground as its track point would, so that its contacts follow.
void MoveUnit(TXGameObject* AObject, Single AX, Single AZ)
{
  // Height and W are kept. The position is written without its notification, so TrackPointMoved
  // has to follow, or the contacts would still be those of the old place.
  const TVector4f& P = AObject->Position()->AsVector();
  AObject->Position()->SetVector4NoNotify({AX, P.Y, AZ, P.W});
  AObject->TrackPointMoved();
}

class XGameObjectStates : public testing::Test
{
protected:
  // Units are looked up by handle because a test may have destroyed some of them: the cast then
  // gives null and the unit is skipped. Destroy comes first and the freeing last, for all of them
  // together. The Editor member is still alive while this body runs.
  ~XGameObjectStates() override
  {
    for (const Integer H : FUnits)
      if (TXGameObject* O = GetDMScript()->CastGameObject(H))
        O->Destroy();
    XFreeDestroyedGameObjects();
  }

  // A swordsman of the player with that custom name at (x, z), owning its machine's new states.
  TXGameObject* Unit(TXPlayer* APlayer, const String& AName, Single AX, Single AZ)
  {
    TXGameObject* O = APlayer->CreateGameObject("Kingdom", "Swordsman", {AX, 0, AZ});
    EXPECT_NE(O, nullptr);
    O->SetCustomName(AName);
    // The handle is stored and not the pointer, which would dangle once a test destroys the unit
    // and frees it.
    FUnits.push_back(HandleOf(O));
    return O;
  }
  // Runs the code with the handles given as machine variables U0, U1, ...
  std::vector<String> Run(const String& ACode, std::initializer_list<TXGameObject*> AUnits = {})
  {
    // The numbering follows the order of the list: Run(Code, {A, B}) puts A's handle in U0 and B's
    // in U1, so the scripts in the tests depend on that order.
    Integer I = 0;
    for (TXGameObject* O : AUnits)
      World().Machine().SetIntValue(Format("U%d", I++), HandleOf(O));
    return World().Run(ACode);
  }

  // Holds the editor program kind for the whole test, from before its body until after the units
  // are destroyed.
  TProgramKindScope Editor{pkEditor};
  std::vector<Integer> FUnits;
};

} // namespace

// Asking again for the state that is already pending must not restart its countdown. With ticks of
// 0.1 and a delay of 0.35 the time is up at 0.4, the fourth tick; if each request started afresh,
// the state would not run at all.
TEST_F(XGameObjectStates, ADelayAskedForEveryTickRunsOnceAfterItsTimeAndAnotherStateRestartsIt)
{
  TXGameObject* Knight = World().Knight();
  TXStateMachine* M = Knight->GetStateMachine();
  ASSERT_NE(M, nullptr);
  AddState(M, "Mark", "Log('mark');");
  AddState(M, "Other", "Log('other');");
  TStatesLog Log;
  std::vector<Integer> MarkTicks;
  Double Time = 0;
  for (Integer Tick = 1; Tick <= 6; ++Tick) {
    World().Run("GameObjectMyDelayExecuteState('Mark', 0.35);");
    // Takes the step and the total time. The request comes before the progress in each tick, so
    // the tick that asks first already counts 0.1.
    World().Red()->ProgressDelayedStates({0.1, Time += 0.1});
    for (const String& L : Log.Take())
      if (L == "mark")
        MarkTicks.push_back(Tick);
  }
  EXPECT_EQ(MarkTicks, std::vector<Integer>{4});
  // The requests of ticks 5 and 6 began a second countdown, which has used 0.2 of its 0.35 by now,
  // so Mark is pending again.
  EXPECT_EQ(World().Run("Log(GetGameObjectDelayExecuteStateNameByHandle(GetIntValueByName('ObjectHandle')));"),
            std::vector<String>{"Mark"});
  // Another state: the pending one runs at once (the object's rule), the new one waits its time.
  EXPECT_EQ(World().Run("GameObjectMyDelayExecuteState('Other', 0.15); "
                        "Log(GetGameObjectDelayExecuteStateNameByHandle(GetIntValueByName('ObjectHandle')));"),
            (std::vector<String>{"mark", "Other"}));
  // Other waits 0.15: one step of 0.1 is too short, the second brings 0.2 and runs it.
  World().Red()->ProgressDelayedStates({0.1, Time += 0.1});
  // Lines logged within World().Run come back as its result and do not reach this log, so the
  // "mark" of the run above is not found here.
  EXPECT_TRUE(Log.Take().empty());
  World().Red()->ProgressDelayedStates({0.1, Time += 0.1});
  EXPECT_EQ(Log.Take(), std::vector<String>{"other"});
  EXPECT_EQ(World().Run("GameObjectMyDelayExecuteState('Mark', 0.1); GameObjectMyCancelDelayExecuteState;"
                        "Log('[' + GetGameObjectDelayExecuteStateNameByHandle(GetIntValueByName('ObjectHandle')) + ']');"),
            std::vector<String>{"[]"});
  // A step of 0.5 is well past the cancelled delay of 0.1, so silence means the request is gone
  // and not merely still waiting.
  World().Red()->ProgressDelayedStates({0.5, Time += 0.5});
  EXPECT_TRUE(Log.Take().empty());
  // The knight is shared by the tests, so the states added to its machine are removed by hand.
  M->DeleteState(M->FindState("Mark"));
  M->DeleteState(M->FindState("Other"));
}

TEST_F(XGameObjectStates, APendingDelayOfADestroyedUnitIsDroppedNeverRun)
{
  TXGameObject* S = Unit(World().Red(), "Doomed", 20, 20);
  AddState(S->GetStateMachine(), "Mark", "Log('mark');");
  // The delay is requested first and the unit destroyed in the same run, so the request is still
  // waiting when its unit goes. The one line comes from the destruction.
  EXPECT_EQ(Run("GameObjectDelayExecuteStateByHandle(GetIntValueByName('U0'), 'Mark', 0.1);"
                "GameObjectDestroyByHandle(GetIntValueByName('U0'));", {S}),
            std::vector<String>{"down after 0 steps"});
  TStatesLog Log;
  World().Red()->ProgressDelayedStates({0.5, 1.0});
  EXPECT_TRUE(Log.Take().empty());
  // The entry has to leave the player's queue as well; a silent log alone would also fit an entry
  // that is skipped but kept.
  EXPECT_EQ(World().Red()->DelayedCount(), 0);
}

TEST_F(XGameObjectStates, AMachineSwitchedOffStoresNothingAndShowsNoStaleValuesButItsPropertysKeys)
{
  TXGameObject* S = Unit(World().Red(), "Sleeper", 20, 24);
  // Six fields parted by bars: Gold, Brave, the destroy state, the current state, the number of
  // variables and the first value.
  const String Show = "var S: Integer; S := GetIntValueByName('U0');"
                      "Log(GetGameObjectValueByHandle(S, 'Gold') + '|' + BoolToStr(GetGameObjectBoolValueByHandle(S, 'Brave')) +"
                      " '|' + GetGameObjectOnStateDestroyByHandle(S) + '|' + GetGameObjectStateNameByHandle(S) + '|' +"
                      " IntToStr(GetGameObjectVarsCountByHandle(S)) + '|' + GetGameObjectValueIndByHandle(S, 0));";
  // Gold is stored while the machine is on, so that the last part of the test can tell kept values
  // from lost ones.
  Run("SetGameObjectValueByHandle(GetIntValueByName('U0'), 'Gold', '5');", {S});
  TXStateMachineProperty* P = S->Properties()->StateMachineProperty();
  P->Enabled = false;
  // The property still holds its destroy state although the script below reads an empty name:
  // switching off hides the value and does not erase it.
  EXPECT_EQ(P->DestroyStateName, "Die");
  // Two writes and a clear are sent to the machine while it is off. The reads then give empty
  // text, False and 0.
  EXPECT_EQ(Run("SetGameObjectValueByHandle(GetIntValueByName('U0'), 'Gold', '9');"
                "SetGameObjectBoolValueByHandle(GetIntValueByName('U0'), 'Brave', True);"
                "GameObjectClearVariablesByHandle(GetIntValueByName('U0'));" + Show, {S}),
            std::vector<String>{"|False|||0|"});
  // The property's own keys read the same while the machine is off.
  ASSERT_TRUE(P->Active);
  ASSERT_GT(P->StateMachineInterval, 0);
  P->InLoadStateName = "Loaded";
  EXPECT_EQ(Run("var S: Integer; S := GetIntValueByName('U0');"
                "Log(BoolToStr(GetGameObjectStateMachineActiveByHandle(S)) + '|' +"
                " IntToStr(GetGameObjectStateMachineIntervalByHandle(S)) + '|' + GetGameObjectInLoadStateNameByHandle(S));",
                {S}),
            std::vector<String>{"True|" + IntToStr(P->StateMachineInterval) + "|Loaded"});
  P->InLoadStateName.clear();
  P->Enabled = true;
  // Gold is 5 again after switching on, so neither the write of 9 nor the clear got through, and
  // Brave is still False.
  const std::vector<String> Back = Run(Show, {S});
  ASSERT_EQ(Back.size(), 1u);
  // Nineteen characters cover the first four fields with their bars (2 + 6 + 4 + 7). The variable
  // count and the first value are left out of the comparison.
  EXPECT_EQ(Back[0].substr(0, 19), "5|False|Die|Muster|");   // the sample unit's first state
}

TEST_F(XGameObjectStates, FootprintTestOptionsTakeKnownNamesOnly)
{
  TXGameObject* S = Unit(World().Red(), "Mason", 24, 20);
  TXCollisionInterface* I = S->CollisionInterface();
  ASSERT_TRUE(S->HasOwnCollisionInterface());
  struct TCase { const char* Name; TXCollisionTestTypeOption Type; };
  // The rows build on each other, since an unknown name must leave the option as the row before
  // set it: cttoBogus keeps cttoPriority, and cttoBaseNameUnit keeps cttoClassificationUnit. The
  // row in capitals shows that case does not matter.
  const TCase Types[] = {{"cttoPriority", cttoPriority}, {"cttoBogus", cttoPriority},
                         {"CTTOCLASSIFICATIONUNIT", cttoClassificationUnit}, {"cttoBaseNameUnit", cttoClassificationUnit},
                         {"cttoNone", cttoNone}};
  for (const TCase& C : Types) {
    SCOPED_TRACE(C.Name);
    Run(Format("SetGameObjectColIntMaskTestTypeOptionByHandle(GetIntValueByName('U0'), '%s');", C.Name), {S});
    EXPECT_EQ(I->TestTypeOption(), C.Type);
  }
  // The second name is not a known one, so the value of the first call has to survive it.
  Run("SetGameObjectColIntMaskTestPriorityOptionByHandle(GetIntValueByName('U0'), 'ctpoGequal');"
      "SetGameObjectColIntMaskTestPriorityOptionByHandle(GetIntValueByName('U0'), 'ctpoNotEqual');", {S});
  EXPECT_EQ(I->TestPriorityOption(), ctpoGequal);
  // The two flags stand for coTest and coWrite, in that order.
  Run("SetGameObjectColIntMaskOptionsByHandle(GetIntValueByName('U0'), False, True);", {S});
  EXPECT_FALSE(I->Options().Contains(coTest));
  EXPECT_TRUE(I->Options().Contains(coWrite));
}

TEST_F(XGameObjectStates, AFootprintBeyondTheGridWritesNoCell)
{
  const TXCellGrid& Cells = World().Project().Map()->World()->Cells();
  TXGameObject* Edge = Unit(World().Red(), "Edge", 31.9f, 31.9f);
  TXGameObject* Out = Unit(World().Red(), "Out", 300, 300);
  Run("SetGameObjectColIntMaskOptionsByHandle(GetIntValueByName('U0'), True, True);"
      "SetGameObjectColIntMaskOptionsByHandle(GetIntValueByName('U1'), True, True);", {Edge, Out});
  const TXCollisionInterface* E = Edge->CollisionInterface();
  ASSERT_TRUE(E->IsStanding());
  // Close to the border the footprint must still stand on a cell that the grid holds.
  EXPECT_TRUE(Cells.Contains(E->StandingCell().X, E->StandingCell().Y));
  // Two outcomes are accepted for the far unit: it does not stand at all, or its standing cell
  // lies outside the grid. What must not happen is a footprint standing on a cell of the grid.
  EXPECT_FALSE(Out->CollisionInterface()->IsStanding() &&
               Cells.Contains(Out->CollisionInterface()->StandingCell().X, Out->CollisionInterface()->StandingCell().Y));
}

// Every move of a top-level object takes its footprint along, the script position setters too.
TEST_F(XGameObjectStates, TheFootprintFollowsEveryMoveOfATopLevelObject)
{
  TXWorld* Grid = World().Project().Map()->World();
  TXGameObject* S = Unit(World().Red(), "Walker", 4, 4);
  Run("SetGameObjectColIntMaskOptionsByHandle(GetIntValueByName('U0'), True, True);", {S});
  const TXCollisionInterface* I = S->CollisionInterface();
  ASSERT_TRUE(I->IsStanding());
  struct TMove { const char* Code; Single X, Z; };
  // The first three numbers of either call are the new position, and X and Z repeat them for the
  // check. The unit is not put back between the rows.
  const TMove Moves[] = {{"SetGameObjectPositionByHandle(GetIntValueByName('U0'), 10, 0, -6);", 10, -6},
                         {"SetGameObjectMatrixByHandle(GetIntValueByName('U0'), -8, 0, 3, 0, 0, 1, 0, 1, 0);", -8, 3}};
  for (const TMove& M : Moves) {
    SCOPED_TRACE(M.Code);
    Run(M.Code, {S});
    // The expected cell comes from the grid's own conversion, so the test does not depend on the
    // cell size.
    const TXCellPoint Cell = Grid->WorldToCell({M.X, 0, M.Z});
    ASSERT_TRUE(I->IsStanding());
    EXPECT_EQ(I->StandingCell().X, Cell.X);
    EXPECT_EQ(I->StandingCell().Y, Cell.Y);
  }
  // The same rule for a position set from C++. Unlike MoveUnit, this setter is left to pass the
  // move on by itself.
  S->Position()->SetPoint(2, 0, 7);
  EXPECT_EQ(I->StandingCell().X, Grid->WorldToCell({2, 0, 7}).X);
  EXPECT_EQ(I->StandingCell().Y, Grid->WorldToCell({2, 0, 7}).Y);
}

TEST_F(XGameObjectStates, EnemiesInContactRunTheirCollidedStatesByTheirRulesHigherPriorityFirst)
{
  const TStatesEnemies Enemies;
  TXGameObject* A = Unit(World().Red(), "Aldo", 0, -20);
  TXGameObject* B = Unit(World().Blue(), "Bert", 6, -20);
  for (TXGameObject* O : {A, B})
    AddState(O->GetStateMachine(), "Clash",
             "Log(GetGameObjectMyCustomName() + ' clashes with ' + GetGameObjectCustomNameByHandle(GetGameObjectMyStateCollisionObject()));");
  // Aldo's priority of 20 lies above the one Bert was created with, which makes Aldo the one to
  // react in the first row.
  Run("SetGameObjectCollidedStateNameByHandle(GetIntValueByName('U0'), 'Clash');"
      "SetGameObjectCollidedStateNameByHandle(GetIntValueByName('U1'), 'Clash');"
      "SetGameObjectCollisionPriorityByHandle(GetIntValueByName('U0'), 20);", {A, B});
  // Only the object of the higher priority gets the event of the pair, and runs its state by its rule.
  struct TCase { const char* Setup; std::vector<String> Lines; };
  // Settings pile up from row to row. Bert's 30 beats Aldo's 20 in the third row and still holds
  // in the fourth, where his new rule silences him; in the last, Aldo's 40 beats the 30 and his
  // rule is replaced, with Bert ahead of him at x = 1.
  const TCase Cases[] = {
    {"", {"Aldo clashes with Bert"}},
    {"SetGameObjectRuleCollidedExecEnByHandle(GetIntValueByName('U0'), 4, 35, False);", {}},
    {"SetGameObjectCollisionPriorityByHandle(GetIntValueByName('U1'), 30);", {"Bert clashes with Aldo"}},
    // Only in the front quarter: both face +x, Aldo stands behind Bert.
    {"SetGameObjectRuleCollidedExecEnByHandle(GetIntValueByName('U1'), 2, 90, False);", {}},
    {"SetGameObjectRuleCollidedExecEnByHandle(GetIntValueByName('U0'), 2, 90, False);"
     "SetGameObjectCollisionPriorityByHandle(GetIntValueByName('U0'), 40);",
     {"Aldo clashes with Bert"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Setup);
    // Parts the two before the setup is applied, so that the move to x = 1 below is a new contact
    // and raises the event again.
    MoveUnit(B, 6, -20);
    Run(C.Setup, {A, B});
    TStatesLog Log;
    MoveUnit(B, 1, -20);
    EXPECT_EQ(Log.Take(), C.Lines);
    // The contact is counted even in the rows where no state runs: the rules decide on the state,
    // not on the collision.
    EXPECT_EQ(A->GetCollidedObjectCount(), 1);
  }
  EXPECT_EQ(B->CollidedExecEn.ceRQ, 2);
  EXPECT_FLOAT_EQ(B->CollidedExecEn.FOV, 90);
  // The My forms set the running machine's owner's rules (the knight's).
  TXGameObject* Knight = World().Knight();
  World().Run("SetGameObjectMyRuleUnCollidedExecNl(3, 50, True);");
  EXPECT_EQ(Knight->UncollidedExecNl.ceRQ, 3);
  EXPECT_FLOAT_EQ(Knight->UncollidedExecNl.FOV, 50);
  EXPECT_TRUE(Knight->UncollidedExecNl.IgnoreMoveMode);
  // The knight stays for later tests, so its rule is written back.
  Knight->UncollidedExecNl = TXCollidedExecRule{4, 35.0f, false};
}

TEST_F(XGameObjectStates, ACollidedStateThatDestroysTheOtherUnitLeavesItsStateUnrun)
{
  const TStatesEnemies Enemies;
  TXGameObject* A = Unit(World().Red(), "Aldo", 0, -24);
  TXGameObject* B = Unit(World().Blue(), "Bert", 6, -24);
  AddState(A->GetStateMachine(), "Strike", "GameObjectDestroyByHandle(GetGameObjectMyStateCollisionObject()); Log('struck');");
  AddState(B->GetStateMachine(), "Strike", "Log('Bert strikes');");
  Run("SetGameObjectCollidedStateNameByHandle(GetIntValueByName('U0'), 'Strike');"
      "SetGameObjectCollidedStateNameByHandle(GetIntValueByName('U1'), 'Strike');"
      "SetGameObjectCollisionPriorityByHandle(GetIntValueByName('U0'), 20);", {A, B});
  // Read beforehand, because B must not be used once Aldo's state has destroyed it.
  const Integer BertHandle = HandleOf(B);
  TStatesLog Log;
  MoveUnit(B, 1, -24);
  // The destruction runs inside the script call, so its line comes before "struck", and Aldo's
  // state carries on to its end afterwards.
  EXPECT_EQ(Log.Take(), (std::vector<String>{"down after 0 steps", "struck"}));
  // The handle stops resolving at once, before the destroyed objects are freed, and the contact is
  // dropped from Aldo's side too.
  EXPECT_EQ(GetDMScript()->CastGameObject(BertHandle), nullptr);
  EXPECT_EQ(A->GetCollidedObjectCount(), 0);
  XFreeDestroyedGameObjects();
}

TEST_F(XGameObjectStates, ACollidedStateThatLoopsIsEndedByTheRunBudgetAsAScriptError)
{
  TXGameObject* A = Unit(World().Red(), "Looper", -20, 20);
  TXGameObject* B = Unit(World().Red(), "Walker", -14, 20);
  AddState(A->GetStateMachine(), "Spin", "while True do SetIntValueByName('Spins', 1);");
  Run("SetGameObjectCollidedStateNameByHandle(GetIntValueByName('U0'), 'Spin');"
      "SetGameObjectCollisionPriorityByHandle(GetIntValueByName('U0'), 20);", {A});
  struct TBudget
  {
    // Lowered only after the setup script has run, so the small budget applies to the collided
    // state. The destructor restores the default even if the test leaves early.
    TBudget() { DSSandbox().SetRunBudget(100); }
    ~TBudget() { DSSandbox().SetRunBudget(TDSSandbox::DefaultRunBudget); }
  } Budget;
  try {
    // The state is run by the contact itself, so its script error comes out of the move as an
    // exception. Reaching the next line means the loop ended in some other way.
    MoveUnit(B, -19, 20);
    ADD_FAILURE() << "the loop was not ended";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("exceeded"), String::npos) << E.Message();
  }
  // Shows that the loop did run before it was ended, and that the variable it wrote is kept.
  EXPECT_EQ(A->GetStateMachine()->GetIntValue("Spins"), 1);
}

TEST_F(XGameObjectStates, StatesRunOnCollidedUnitsSkipTheOnesAnEarlierRunDestroyed)
{
  TXGameObject* Centre = Unit(World().Red(), "Centre", -20, 0);
  std::vector<TXGameObject*> Ring;
  for (Integer I = 0; I < 3; ++I) {
    // 2.0944 is a third of a full turn. At radius 1 each ring unit touches the centre, while two
    // ring units are about 1.73 apart, too far to touch each other, so the centre counts three
    // contacts.
    const Single Angle = Single(I) * 2.0944f;
    Ring.push_back(Unit(World().Red(), Format("R%d", I), -20 + std::cos(Angle), std::sin(Angle)));
  }
  ASSERT_EQ(Centre->GetCollidedObjectCount(), 3);
  // Each ring unit's state destroys the other two: only the first run is left to log.
  for (Integer I = 0; I < 3; ++I) {
    TXStateMachine* M = Ring[size_t(I)]->GetStateMachine();
    // The remainder wraps the index: unit 2 gets units 0 and 1 as its victims.
    M->SetIntValue("Victim1", HandleOf(Ring[size_t((I + 1) % 3)]));
    M->SetIntValue("Victim2", HandleOf(Ring[size_t((I + 2) % 3)]));
    AddState(M, "Call",
             "GameObjectDestroyByHandle(GetIntValueByName('Victim1')); GameObjectDestroyByHandle(GetIntValueByName('Victim2'));"
             "Log(GetGameObjectMyCustomName() + ' calls ' + GetGameObjectCustomNameByHandle(GetGameObjectMyStateCollisionObject()));");
  }
  const std::vector<String> Lines =
      Run("SetGameObjectExecuteStateCollidedGameObjectsByHandle(GetIntValueByName('U0'), 'Call');", {Centre, Ring[0], Ring[1], Ring[2]});
  // Two destructions and one call. A state run on an already destroyed unit would add further
  // lines.
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0], "down after 0 steps");
  EXPECT_EQ(Lines[1], "down after 0 steps");
  // Cuts off the two letters of the name, as it is left open which ring unit is run first. The
  // rest shows that the centre is handed to the state as its collision object.
  EXPECT_EQ(Lines[2].substr(2), " calls Centre");
}

namespace {

// The flood's reach: which units ran the rally state, in order.
std::vector<String> FloodFrom(TXGameObject* AFirst, Integer ATagToSet, Integer AHisQuarter = 0, Integer AMyQuarter = 2)
{
  // The default quarters fit a row of units facing +x: the next one is in the front quarter, 2,
  // and sees the one before it in quarter 0.
  return World().Run(Format("GameObjectDoProcessFriendsStateLogic1(%d, 90, 0, 0, 0, %d, 'Rally', %d, %d);",
                            HandleOf(AFirst), ATagToSet, AHisQuarter, AMyQuarter));
}

} // namespace

TEST_F(XGameObjectStates, TheFriendFloodReachesEveryUnitOfAChainOnceAlsoWithEqualTags)
{
  std::vector<TXGameObject*> Chain;
  for (Integer I = 0; I < 10; ++I) {
    // The units stand 1 apart from x = -12 to x = -3, so each touches only its direct neighbours
    // and the flood has to pass from one to the next.
    Chain.push_back(Unit(World().Red(), Format("C%d", I), Single(I) - 12, 12));
    AddState(Chain.back()->GetStateMachine(), "Rally", "Log(GetGameObjectMyCustomName());");
  }
  std::vector<String> All;
  for (Integer I = 0; I < 10; ++I)
    All.push_back(Format("C%d", I));
  // With tag 0 the units already carry the value the flood is going to set, so the tag cannot tell
  // visited units from the others. Each must still run once.
  for (const Integer Tag : {1, 0}) {
    SCOPED_TRACE(Tag);
    for (TXGameObject* O : Chain)
      O->CollidedTag = 0;
    // Leftovers of an earlier use: they must not disturb the flood, and the array has to be empty
    // after it.
    GetDMScript()->ScriptArray() = {7, 8};
    EXPECT_EQ(FloodFrom(Chain[0], Tag), All);
    for (TXGameObject* O : Chain)
      EXPECT_EQ(O->CollidedTag, Tag);
    EXPECT_TRUE(GetDMScript()->ScriptArray().empty());
  }
}

TEST_F(XGameObjectStates, TheFriendFloodEndsRoundARingOfUnitsWithEqualTags)
{
  // Six units round a point, each touching its two neighbours only (spheres of 0.75 apart by 1.2).
  constexpr Integer N = 6;
  std::vector<TXGameObject*> Ring;
  for (Integer I = 0; I < N; ++I) {
    const Single Angle = Single(I) * 6.2831853f / N;
    // On a circle of radius 1.2 six units are 1.2 from their neighbours and about 2.08 from the
    // next but one, which is out of touch.
    Ring.push_back(Unit(World().Red(), Format("O%d", I), 11 + 1.2f * std::cos(Angle), -11 + 1.2f * std::sin(Angle)));
    AddState(Ring.back()->GetStateMachine(), "Rally", "Log(GetGameObjectMyCustomName());");
  }
  // Each turned towards the next.
  for (Integer I = 0; I < N; ++I) {
    const TVector4f& P = Ring[size_t((I + 1) % N)]->Position()->AsVector();
    Run(Format("GameObjectPointToByHandle(GetIntValueByName('U0'), %s, 0, %s, 0, 1, 0);", FloatToStr(P.X), FloatToStr(P.Z)),
        {Ring[size_t(I)]});
  }
  for (TXGameObject* O : Ring)
    ASSERT_EQ(O->GetCollidedObjectCount(), 2) << O->GetCustomName();
  // Round the ring every unit sees the next in the same quarter, and is seen by it in the same one.
  const Integer Mine = Ring[0]->GetRelativeQuarterExt(Ring[1], 90), His = Ring[1]->GetRelativeQuarterExt(Ring[0], 90);
  std::vector<String> All;
  for (Integer I = 0; I < N; ++I) {
    TXGameObject* X = Ring[size_t(I)];
    TXGameObject* Next = Ring[size_t((I + 1) % N)];
    ASSERT_EQ(X->GetRelativeQuarterExt(Next, 90), Mine);
    ASSERT_EQ(Next->GetRelativeQuarterExt(X, 90), His);
    All.push_back(Format("O%d", I));
  }
  // The previous unit is not in that quarter: the flood goes round one way.
  ASSERT_NE(Ring[0]->GetRelativeQuarterExt(Ring[N - 1], 90), Mine);
  // O5 has O0 as its next unit, which was visited first. The flood must stop there although its
  // tag is 0 like all the others.
  EXPECT_EQ(FloodFrom(Ring[0], 0, His, Mine), All);
}

TEST_F(XGameObjectStates, TheEndPointLogicRunsItsStatesOnTheUnitAndTheFriendsMovingTowardsIt)
{
  TXGameObject* Lead = Unit(World().Red(), "Lead", -24, 24);
  TXGameObject* Towards = Unit(World().Red(), "Towards", -25, 24);
  TXGameObject* Away = Unit(World().Red(), "Away", -23, 24);
  ASSERT_EQ(Lead->GetCollidedObjectCount(), 2);
  for (TXGameObject* O : {Lead, Towards, Away}) {
    AddState(O->GetStateMachine(), "AtEnd", "Log(GetGameObjectMyCustomName() + ' at its end');");
    AddState(O->GetStateMachine(), "Elsewhere", "Log(GetGameObjectMyCustomName() + ' elsewhere');");
  }
  // Towards walks to the lead's place, Away further away; none stands at an end point.
  for (auto [O, X] : {std::pair{Towards, -24.0f}, std::pair{Away, -10.0f}}) {
    // Towards gets a target 1 away, beyond the 0.5 that counts as arrived, so it is still walking.
    // UpdateTargetPoint comes after the point and the distance are set.
    TXTrackPoint* T = O->GetOwnTrackPoint();
    T->AddPoint({X, 0, 24});
    T->EpsilonDistance = 0.5f;
    T->UpdateTargetPoint();
  }
  // Away touches the lead as well but is left out: no line, and its tag stays 0. The two units
  // that ran a state carry the tag 1 from the call.
  EXPECT_EQ(Run("GObjDoProcFrndsStLog2(GetIntValueByName('U0'), 90, 0, True, 0, 0, 0, 1, 'AtEnd', 'Elsewhere');", {Lead}),
            (std::vector<String>{"Lead elsewhere", "Towards elsewhere"}));
  EXPECT_EQ(Lead->CollidedTag, 1);
  EXPECT_EQ(Towards->CollidedTag, 1);
  EXPECT_EQ(Away->CollidedTag, 0);
}

TEST_F(XGameObjectStates, TheEnemySearchTakesAnEnemyWhoseValueDiffersWhateverItsStatesTag)
{
  const TStatesEnemies Enemies;
  TXGameObject* O = Unit(World().Red(), "Seeker", 20, -20);
  TXGameObject* Friend = Unit(World().Red(), "Friend", 20.8f, -20);
  TXGameObject* Enemy = Unit(World().Blue(), "Enemy", 19.2f, -20);
  ASSERT_EQ(O->GetCollidedObjectCount(), 2);
  struct TCase { Integer Value, StatesTag; bool Found; };
  // The call passes 0 and 255 to compare with. Just the second row matches both, and there nothing
  // is found; a difference in either the value or the tag is enough, as in {5, 255} and {0, 1}.
  const TCase Cases[] = {{5, 255, true}, {0, 255, false}, {0, 1, true}, {7, 0, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value * 1000 + C.StatesTag);
    // The friend gets the same value as the enemy, so only its side keeps it out of the result.
    Run(Format("SetGameObjectIntValueIndByHandle(GetIntValueByName('U1'), 0, %d); SetGameObjectIntValueIndByHandle(GetIntValueByName('U2'), 0, %d);"
               "SetGameObjectStatesTagByHandle(GetIntValueByName('U1'), %d);", C.Value, C.Value, C.StatesTag),
        {O, Enemy, Friend});
    const std::vector<String> Lines = Run("Log(IntToStr(GetGameObjectDoFindEnemyStateLogic0(GetIntValueByName('U0'), 0, 0, 0, 255, 1)));", {O});
    // A search without a result gives 0 in place of a handle.
    EXPECT_EQ(Lines, std::vector<String>{std::to_string(C.Found ? HandleOf(Enemy) : 0)});
  }
}

TEST_F(XGameObjectStates, TheAnimationDecisionRunsTheStateTheTagAndTheTargetChoose)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* Target = Unit(World().Blue(), "Target", -24, -24);
  for (const char* Name : {"Cont", "Def", "Res"})
    AddState(&World().Machine(), Name, Format("Log('%s');", Name));
  struct TCase { Integer Tag; bool Sto, Playable; std::vector<String> Lines; };
  // Tag 2 runs Cont unless there is a playable target, tag 3 runs Cont, and tag 4 runs Def with a
  // playable target and Cont without one. Tags 1 and 5 run nothing.
  const TCase Cases[] = {{2, true, true, {}}, {2, true, false, {"Cont"}}, {2, false, false, {"Cont"}},
                         {3, true, true, {"Cont"}}, {4, true, true, {"Def"}}, {4, false, false, {"Cont"}},
                         {1, true, true, {}}, {5, true, true, {}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Tag * 100 + C.Sto * 10 + C.Playable);
    Knight->CollidedTag = C.Tag;
    Knight->SetSTOHandle(C.Sto ? Target->Handle() : 0);
    Target->SetPlayableObject(C.Playable);
    // Both values are set afresh in each row, because the call changes them: from tag 2 up, 3
    // becomes 2 and 6 becomes 4. That holds for tag 5 too, which runs no state.
    Knight->SetStatesTag(3);
    Knight->AnimationController()->States = 6;
    EXPECT_EQ(World().Run("DoGameObjectProcLogic0AnimationReachedInf(1, 8, 'Cont', 'Def', 'Res');"), C.Lines);
    EXPECT_EQ(Knight->StatesTag(), C.Tag >= 2 ? 2 : 3);
    EXPECT_EQ(Knight->AnimationController()->States, C.Tag >= 2 ? 4 : 6);
  }
  // Not playable: the resurrect state when its bit is set.
  Knight->SetPlayableObject(false);
  // 8 is the second number given to the call. The tag is still 5 from the last row, which ran
  // nothing there, so Res comes from the knight being unplayable.
  Knight->SetStatesTag(8);
  EXPECT_EQ(World().Run("DoGameObjectProcLogic0AnimationReachedInf(1, 8, 'Cont', 'Def', 'Res');"), std::vector<String>{"Res"});
  Knight->SetPlayableObject(true);
  // The knight and its machine serve later tests, so the states, tags, target and animation bits
  // are all put back.
  for (const char* Name : {"Cont", "Def", "Res"})
    World().Machine().DeleteState(World().Machine().FindState(Name));
  Knight->SetStatesTag(0);
  Knight->CollidedTag = 0;
  Knight->SetSTOHandle(0);
  Knight->AnimationController()->States = 0;
}

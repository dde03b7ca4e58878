// script_group_test.cpp - the Group unit where a unit script cannot look: the delays each member
// gets, the attacker each member faces, broadcasts whose state frees members or the group, and a
// group's delayed state asked for every frame. The bands are knights of Red laid out in a member
// grid, each with states of its own.
#include <gtest/gtest.h>

#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/player.h"
#include "game/script_host/dm_script.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "script_world_fixture.h"

namespace {

// The state goes to the machine through AddState and is not deleted here. Name and code are set
// first, so the machine receives a complete state.
void AddGroupState(TXStateMachine* AMachine, const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  AMachine->AddState(S);
}

// A group of Red with ACount knights in AColumns columns, each knight with the given states.
class TBand
{
public:
  TBand(Integer ACount, Integer AColumns, const std::vector<std::pair<String, String>>& AStates = {})
  {
    Group = World().Red()->AddGroup();
    Group->Name = "Band";
    // Taken while the group surely lives. A script may delete the group later, and then only this
    // handle can tell, since the Group pointer stays set.
    Weak = Group->Handle();
    for (Integer I = 0; I < ACount; ++I) {
      TXGameObject* O = World().Red()->CreateGameObject("Kingdom", "Knight", {Single(I % AColumns), 0, Single(I / AColumns)});
      for (const auto& [Name, Code] : AStates)
        AddGroupState(O->GetStateMachine(), Name, Code);
      Group->AddGameObject(O);
      Members.push_back(O->Handle());
    }
    // The columns are set once all members have joined, and the rebuild then lays them out anew:
    // nine members in three columns give three rows.
    Group->GameObjectsGrid()->SetGridCols(AColumns);
    Group->GameObjectsGrid()->Rebuild();
  }
  // Cleans up through handles and not through kept pointers, because the scripts of a test may
  // already have destroyed some members or the group itself. It also runs when a failed ASSERT
  // leaves the test early.
  ~TBand()
  {
    for (Cardinal H : Members)
      if (auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject)))
        O->Destroy();
    // Live() is null when a script has removed the group, and then there is nothing left to
    // delete.
    if (TXGroup* G = Live(); G && G->Groups())
      G->Groups()->DeleteGroup(G);
    // Destroyed members are freed here, so none of them waits for a later test.
    XFreeDestroyedGameObjects();
  }
  // A copy would hold the same handles, and both destructors would then take down the same band.
  TBand(const TBand&) = delete;
  TBand& operator=(const TBand&) = delete;

  TXGroup* Live() const { return static_cast<TXGroup*>(XHandles().Resolve(Weak, &XHandleClassGroup)); }
  // Reads through the raw Group pointer, so it may be called only while the group lives. Tests
  // build their script text with it before the script runs.
  String Handle() const { return IntToStr(XGroupScriptHandle(Group)); }
  // AIndex counts in the order made, not by grid place. The result is null once the member's
  // handle no longer resolves, so a caller that uses it directly must know that the member lives.
  TXGameObject* Member(Integer AIndex) const
  {
    return static_cast<TXGameObject*>(XHandles().Resolve(Members[size_t(AIndex)], &XHandleClassGameObject));
  }

  // Not reset when a script deletes the group; after such a script go through Live().
  TXGroup* Group;
  Cardinal Weak;
  std::vector<Cardinal> Members;               // in the order made
};

class XGroupBindings : public testing::Test
{
protected:
  // gtest builds the fixture anew for each test and destroys it after the test's locals, so bands
  // are both made and torn down under the editor kind.
  TProgramKindScope Editor{pkEditor};
};

} // namespace

TEST_F(XGroupBindings, RowDelaysGrowTowardsTheLastRowAndAPendingStateKeepsItsDelay)
{
  TBand Band(9, 3, {{"Charge", "Log('charge');"}});
  World().Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + Band.Handle() + ", 'Charge', 2, 0, 1);");
  const TXGameObjectsGrid* Grid = Band.Group->GameObjectsGrid();
  // An ASSERT, since the delays below are judged by row and mean nothing in a grid of another
  // shape.
  ASSERT_EQ(Grid->GridRows(), 3);
  for (Integer I = 0; I < 9; ++I) {
    TXGameObject* O = Band.Member(I);
    SCOPED_TRACE(I);
    // The row is asked of the grid instead of being worked out from I. Base 2 and row step 1 give
    // the three rows delays of 2, 3 and 4.
    EXPECT_FLOAT_EQ(O->DelayExecuteTime, Single(2 + Grid->GetGameObjectPosition(O).Row));
  }
  // The same state again: every member keeps its pending delay; another state first runs the
  // pending one at once.
  EXPECT_EQ(World().Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + Band.Handle() + ", 'Charge', 10, 0, 1);"),
            std::vector<String>());
  // 2 is the delay of row 0 from the first call. Had the second call replaced it, the value would
  // be at least 10.
  EXPECT_FLOAT_EQ(Band.Member(0)->DelayExecuteTime, 2);
  EXPECT_EQ(World().Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + Band.Handle() + ", 'Idle', 0, 0, 0);").size(),
            18u);                              // each member: its charge, then Idle's line
}

TEST_F(XGroupBindings, EachMemberFacesTheAttackerAtItsIndexModuloTheAttackers)
{
  // The state logs its own member's handle and IntRegister0, in which the broadcast hands over the
  // attacker's handle.
  TBand Band(5, 5, {{"Face", "Log(IntToStr(GetGameObjectMyHandle()) + ' ' + IntToStr(IntRegister0));"}});
  TBand Attackers(2, 2);
  const std::vector<String> Lines =
      World().Run("DoGroupProcLogic0(" + Band.Handle() + ", " + Attackers.Handle() + ", 'Face');");
  std::vector<String> Expected;
  // With two attackers, members 0 to 4 face attackers 0, 1, 0, 1, 0. The comparison also fixes the
  // order of the run, from the first member to the last.
  for (Integer I = 0; I < 5; ++I)
    Expected.push_back(IntToStr(Band.Members[size_t(I)]) + " " + IntToStr(Attackers.Members[size_t(I % 2)]));
  EXPECT_EQ(Lines, Expected);

  // With no attackers there is no count to take the modulo by, and no member's state runs at all.
  TBand Nobody(0, 1);
  EXPECT_EQ(World().Run("DoGroupProcLogic0(" + Band.Handle() + ", " + Nobody.Handle() + ", 'Face');"),
            std::vector<String>());
}

TEST_F(XGroupBindings, EndPointsAndAlignKeysAreTheMembersAsTheObjectFunctionsGiveThem)
{
  TBand Band(2, 2);
  TXTrackPoint* Far = Band.Member(0)->GetOwnTrackPoint();
  TXTrackPoint* Here = Band.Member(1)->GetOwnTrackPoint();
  Far->AddPoint({40, 0, 40});
  // Member 1 was made at (1, 0, 0), so its only point is where it already stands, while member 0
  // is still far from (40, 0, 40).
  Here->AddPoint({1, 0, 0});
  // Both stand at the index of their last point; only the second has reached it.
  EXPECT_EQ(World().Run("Log(IntToStr(GetGroupEndPointsCount(" + Band.Handle() + ")));"), std::vector<String>{"1"});
  // A member that does not move keys 0, whatever distance its last movement left.
  Far->MoveDistanceToAlign = 5;
  Here->MoveDistanceToAlign = 3;
  // Only the second member gets a movement mode. The keys are therefore 0 and 3, and the 5 left on
  // the first member must not show up as the maximum.
  Here->SetMovementMode(mmDoTrackOnce);
  EXPECT_EQ(World().Run("var Lo, Hi: Float; CalcGroupUnitsMinMaxDistanceByHandle(" + Band.Handle() +
                        ", Lo, Hi); Log(FloatToStr(Lo) + ' ' + FloatToStr(Hi));"),
            std::vector<String>{"0 3"});
}

TEST_F(XGroupBindings, ABroadcastWhoseStateFreesMembersOrTheGroupRunsOnlyOnTheLiving)
{
  // Each member that runs destroys the group's first member: the last three run, the first three go.
  const String Cull = "Log(IntToStr(GetGameObjectMyHandle()));"
                      "GameObjectDestroyByHandle(GetGroupGOHandleByGOIndexByHandle(GetIntValueByName('Band'), 0));";
  // Both states find the group through the value 'Band' in their own machine, so that value has to
  // be set on every member before either state is run.
  TBand Band(6, 3, {{"Cull", Cull}, {"Disband", "Log('disband'); RemoveGroupByHandle(GetIntValueByName('Band'));"}});
  // The walk goes from the last member to the first, and each Cull asks for index 0 anew. Member 5
  // destroys member 0, member 4 destroys member 1, which has moved up to index 0, and member 3
  // destroys member 2. The walk then has nobody left to visit.
  const std::vector<String> Lines = World().Run("SetGroupGameObjectsIntValueByHandle(" + Band.Handle() + ", 'Band', " +
                                                Band.Handle() + "); SetGroupGameObjectsExecuteStateByHandle(" +
                                                Band.Handle() + ", 'Cull');");
  const String Fell = "down after 0 steps";  // the destroyed member's own dying state
  // Each handle is followed at once by the line of the member it felled, because the dying state
  // runs inside the destroying call and before the next member's turn.
  EXPECT_EQ(Lines, (std::vector<String>{IntToStr(Band.Members[5]), Fell, IntToStr(Band.Members[4]), Fell,
                                        IntToStr(Band.Members[3]), Fell}));
  EXPECT_EQ(Band.Group->GetCountGameObjects(), 3);

  // The first member's state deletes the group: the walk ends there.
  const Integer Groups = World().Red()->GroupCount();
  // Three members still live, so a walk that went on after the deletion would log more than one
  // line. Band.Group must not be used from here on.
  EXPECT_EQ(World().Run("SetGroupGameObjectsExecuteStateByHandle(" + Band.Handle() + ", 'Disband');"),
            std::vector<String>{"disband"});
  // Compared with the count taken just before, so other groups of Red do not matter.
  EXPECT_EQ(World().Red()->GroupCount(), Groups - 1);
}

TEST_F(XGroupBindings, AGroupDelayAskedForEveryFrameFiresOnceItRunsOut)
{
  TBand Band(3, 3);
  // The state sits in the group's own machine and counts there, which is why the test later reads
  // 'Fired' from that machine.
  AddGroupState(Band.Group->StateMachine(), "Mark", "SetIntValueByName('Fired', GetIntValueByName('Fired') + 1);");
  const String Ask = "GroupDelayExecuteStateByHandle(" + Band.Handle() + ", 'Mark', 2);";
  std::vector<Single> Left;
  // 25 frames of 0.1 make 2.5, enough for the delay of 2 to run out once. The next ask starts a
  // new delay, of which only about half a unit passes. If every ask restarted the delay, 'Fired'
  // would stay 0.
  for (Integer Frame = 0; Frame < 25; ++Frame) {
    World().Run(Ask);
    // Noted after the ask and before time moves on, so entry 0 is the full 2 and entry 10 is 2
    // less ten steps of 0.1.
    Left.push_back(Band.Group->DirectDelayExecuteTime);
    World().Red()->ProgressDelayedStates({0.1, 0});
  }
  EXPECT_EQ(Band.Group->StateMachine()->GetIntValue("Fired"), 1);
  EXPECT_FLOAT_EQ(Left[0], 2);
  EXPECT_NEAR(Left[10], 1, 1e-4);              // the later calls left the first delay running
}

TEST_F(XGroupBindings, TheCurrentGroupIsTheRunningMachinesOwnerWhenThatIsAGroup)
{
  TBand Band(2, 2);
  const String Code = "Log(GetGroupCurrentPlayerName() + ' ' + GetGroupCurrentGroupName() + ' ' + "
                      "IntToStr(GetGroupCurrentGRHandle()) + ' ' + IntToStr(GetGroupControlModeIntByHandle(GetGroupCurrentGRHandle())));";
  TXStateMachine& M = World().Machine();
  // The owner's class goes in with the pointer and has to match it. The machine belongs to the
  // shared world, so owner and control mode are put back before the results are judged.
  M.SetOwner(Band.Group, &XHandleClassGroup);
  World().Red()->SetControlMode(cmPC);
  const std::vector<String> Lines = World().Run(Code);
  M.SetOwner(World().Knight(), &XHandleClassGameObject);
  World().Red()->SetControlMode(cmPlayer);
  EXPECT_EQ(Lines, std::vector<String>{"Red Band " + Band.Handle() + " 1"});
  // With the knight as owner both names are empty and both numbers are 0, so the text starts with
  // the two separating spaces.
  EXPECT_EQ(World().Run(Code), std::vector<String>{"  0 0"});
}

TEST_F(XGroupBindings, ActionValuesReadTheRunTimesBooleanTexts)
{
  TBand Band(1, 1);
  Band.Group->AddAction();
  const String G = Band.Handle();
  // True is stored as the text -1. Action 1 does not exist: writing to it is ignored, reading from
  // it gives an empty text, and the action count stays 1.
  EXPECT_EQ(World().Run("SetGroupActionBoolValueByName(" + G + ", 0, 'On', True); SetGroupActionIntValueByName(" + G +
                        ", 0, 'N', 12); SetGroupActionFloatValueByName(" + G + ", 0, 'F', 0.5); SetGroupActionValueByName(" +
                        G + ", 1, 'X', 'lost'); Log(GetGroupActionValueByName(" + G + ", 0, 'On') + ' ' + BoolToStr(" +
                        "GetGroupActionBoolValueByName(" + G + ", 0, 'On')) + ' ' + IntToStr(GetGroupActionIntValueByName(" +
                        G + ", 0, 'N')) + ' ' + GetGroupActionValueByName(" + G + ", 0, 'F') + ' ' + IntToStr(" +
                        "GetGroupActionsCount(" + G + ")) + ' [' + GetGroupActionValueByName(" + G + ", 1, 'X') + ']');"),
            std::vector<String>{"-1 True 12 0.5 1 []"});
  // Letter case does not matter and a number other than 0 is true, but a word such as yes reads as
  // false.
  const std::vector<std::pair<String, bool>> Readings{{"TRUE", true}, {"0", false}, {"false", false}, {"7", true}, {"yes", false}};
  for (const auto& [Text, Expected] : Readings) {
    // Written straight into the value stack, because the script's Bool function writes spellings
    // of its own.
    Band.Group->GetActionValueStack(0)->SetValue("On", Text);
    EXPECT_EQ(World().Run("Log(BoolToStr(GetGroupActionBoolValueByName(" + G + ", 0, 'On')));"),
              std::vector<String>{Expected ? "True" : "False"})
        << Text;
  }
  World().Run("GroupActionsClear(" + G + ");");
  EXPECT_EQ(Band.Group->GetActionsCount(), 0);
}

TEST_F(XGroupBindings, TheCircleStateRunsOnTheTwoOuterRingsAndNotWithoutARingStep)
{
  TBand Band(5, 5, {{"Ring", "Log(IntToStr(GetGameObjectMyHandle()));"}});
  TXGroup* G = Band.Group;
  // The circle's state is set by hand, so the rings depend only on the numbers given here.
  G->CircularBuilded = true;
  G->SetMinX(1);
  G->SetMinY(1);
  G->TargetPosition = {10, 0, 10};
  // Five members: the outer ring is ring 2; the members at 0 and 0.4 stand inside ring 1.
  const Single Distance[] = {0, 0.4f, 1, 2, 3};
  // Members are moved along X away from the target, so each distance is exactly its table entry:
  // member 3 at X 12 is 2 away.
  for (Integer I = 0; I < 5; ++I)
    Band.Member(I)->Position()->SetPoint(10 + Distance[I], 0, 10);
  const String Run = "GroupExecuteStateForCirclesByHandle(" + Band.Handle() + ", 'Ring');";
  // The two outer rings take the members at distance 1, 2 and 3, and the walk again goes from the
  // last member to the first.
  EXPECT_EQ(World().Run(Run), (std::vector<String>{IntToStr(Band.Members[4]), IntToStr(Band.Members[3]),
                                                   IntToStr(Band.Members[2])}));
  G->SetMinY(0);
  EXPECT_EQ(World().Run(Run), std::vector<String>());
  // The step is restored before the flag is cleared, so the last empty result can come only from
  // the flag.
  G->SetMinY(1);
  G->CircularBuilded = false;
  EXPECT_EQ(World().Run(Run), std::vector<String>());
}

TEST_F(XGroupBindings, TrackPositionsStopWhereASavedGroupEnds)
{
  TBand Band(1, 1);
  const Integer Most = TXGroup::cMaxTrackPositions;
  // Filled to one below the limit, so the first scripted add is the last to fit and the second
  // must change nothing.
  for (Integer I = 0; I < Most - 1; ++I)
    Band.Group->AddStoredTrackPosition({Single(I), 0, 0, 1});
  const String Add = "GroupAddTrackPosition(" + Band.Handle() + ");";
  World().Run(Add);
  EXPECT_EQ(Band.Group->GetTrackPositionCount(), Most);
  World().Run(Add);
  EXPECT_EQ(Band.Group->GetTrackPositionCount(), Most);
  // What it holds loads again.
  TMemoryStream Saved;
  Band.Group->WriteToStream(&Saved);
  // Writing leaves the stream at its end, so without this the read would find no data.
  Saved.SetPosition(0);
  // Emptied first, so the count checked after loading can come only from the stream.
  Band.Group->ClearTrackPositions();
  Band.Group->ReadFromStream(&Saved);
  EXPECT_EQ(Band.Group->GetTrackPositionCount(), Most);
}

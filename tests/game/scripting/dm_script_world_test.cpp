// dm_script_world_test.cpp - the host over a world: the project's parts, the running machine's
// owner across nested runs, handles of live, removed and forged objects, nested state runs, and the
// function families.
#include <gtest/gtest.h>

#include <random>

#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/families.h"
#include "script_world_fixture.h"

namespace {

// Runs the script host over a shared test world to see which parts it hands out, whose owner it
// reports while state machines run each other, how handles resolve, and what the family templates
// make of them. Two routines registered for scripts let a running state record the reported owner
// or start a state on the other machine of a pair. They are plain functions, so they pass data
// through globals: a test sets the pair with a TPair and empties the owner list before running
// states. Host and world outlive each test, so changes such as a detached project or a renamed
// group are undone.
struct TOwnerSeen
{
  void* Object;
  bool GameObject, Player;
};
// Grows by one entry per WldNoteOwner call, in call order, and outlives a test, so it has to be
// cleared before a run whose entries are counted.
std::vector<TOwnerSeen> OwnersSeen;
// Not owned: the pair points at machines on a test's stack and is null outside the life of a
// TPair.
TXStateMachine* PairA = nullptr;
TXStateMachine* PairB = nullptr;

void WldNoteOwner()
{
  const TXDMScript* H = GetDMScript();
  // The answers are copied at the moment of the call, because a nested run changes them before the
  // test can look.
  OwnersSeen.push_back({H->GetMyObject(), H->IsMyGameObject(), H->IsMyPlayer()});
}
// Runs the state on the other machine of the pair.
void WldRunPartner(const String& AState)
{
  TXStateMachine* Running = GetDMScript()->RunningStateMachine();
  // Any running machine other than PairA, or none at all, selects PairA. Without a TPair both
  // pointers are null and the call does nothing.
  if (TXStateMachine* Partner = Running == PairA ? PairB : PairA)
    Partner->ExecuteState(AState);
}

void WldRegister()
{
  // The host lives as long as the process, so the routines go in once however many tests ask for
  // them.
  static bool Done = false;
  if (Done)
    return;
  Done = true;
  World();
  // The declaration is what script code is compiled against, so its parameters have to match the
  // C++ function: none here, one const String below.
  GetDMScript()->RegisterRoutine("procedure WldNoteOwner()", &WldNoteOwner);
  GetDMScript()->RegisterRoutine("procedure WldRunPartner(const State: String)", &WldRunPartner);
}

// Builds a state from a name and its script text and hands it to the machine; nothing here deletes
// it afterwards.
TXScriptState* WldState(TXStateMachine& AMachine, const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  AMachine.AddState(S);
  return S;
}

struct TPair
{
  TPair(TXStateMachine& A, TXStateMachine& B) { PairA = &A, PairB = &B; }
  // Declared after the machines, a TPair is destroyed before them, also when an ASSERT leaves the
  // test early, so the globals never point at dead machines.
  ~TPair() { PairA = PairB = nullptr; }
};

} // namespace

TEST(TXDMScriptWorld, ReachesTheProjectsParts)
{
  TXDMScript* H = GetDMScript();
  TXProject& P = World().Project();
  EXPECT_EQ(H->Project(), &P);
  EXPECT_EQ(H->GetPlayers(), P.Players());
  // Checked apart from the comparison below, which two null pointers would also pass.
  EXPECT_NE(H->GetEnvironment(), nullptr);
  EXPECT_EQ(H->GetEnvironment(), P.Environment());
  EXPECT_EQ(H->GetDateTimeManager(), P.DateTimeManager());
  EXPECT_NE(H->GetTriggerManager(), nullptr);
  EXPECT_NE(H->GetCameraTrackList(), nullptr);
  // Player and group names are both matched without regard to case.
  EXPECT_EQ(H->FindGroup("red", "GUARDS"), World().Guards());
  EXPECT_EQ(H->FindGroup("Blue", "Guards"), nullptr);
  EXPECT_EQ(H->FindGroup("Nobody", "Guards"), nullptr);
  // Without a project the accessors and the group search have to answer null instead of reaching
  // through a missing project.
  H->SetProject(nullptr);
  EXPECT_EQ(H->GetPlayers(), nullptr);
  EXPECT_EQ(H->GetEnvironment(), nullptr);
  EXPECT_EQ(H->GetTriggerManager(), nullptr);
  EXPECT_EQ(H->FindGroup("Red", "Guards"), nullptr);
  // Later tests use the same host and would otherwise find no project.
  H->SetProject(&P);
}

TEST(TXDMScriptWorld, TheOwnerIsTheRunningMachinesAcrossANestedRun)
{
  WldRegister();
  TXStateMachine ObjectMachine, PlayerMachine;
  ObjectMachine.SetOwner(World().Knight(), &XHandleClassGameObject);
  PlayerMachine.SetOwner(World().Red(), &XHandleClassPlayer);
  // Outer notes its owner before and after the nested run, Inner once in between, so the expected
  // order is Knight, Red, Knight.
  WldState(ObjectMachine, "Outer", "WldNoteOwner(); WldRunPartner('Inner'); WldNoteOwner();");
  WldState(PlayerMachine, "Inner", "WldNoteOwner();");
  TPair Pair(ObjectMachine, PlayerMachine);
  OwnersSeen.clear();
  EXPECT_EQ(GetDMScript()->GetMyObject(), nullptr);
  EXPECT_FALSE(GetDMScript()->IsMyGameObject());
  ObjectMachine.ExecuteState("Outer");
  ASSERT_EQ(OwnersSeen.size(), 3u);
  EXPECT_EQ(OwnersSeen[0].Object, World().Knight());
  EXPECT_TRUE(OwnersSeen[0].GameObject);
  EXPECT_EQ(OwnersSeen[1].Object, World().Red());
  EXPECT_TRUE(OwnersSeen[1].Player);
  EXPECT_FALSE(OwnersSeen[1].GameObject);
  // The end of the inner run must give the owner back to the outer machine, not clear it.
  EXPECT_EQ(OwnersSeen[2].Object, World().Knight());
  EXPECT_EQ(GetDMScript()->GetMyObject(), nullptr);
}

TEST(TXDMScriptWorld, StatesThatRunEachOtherEndInAScriptErrorNotAStackOverflow)
{
  WldRegister();
  TXStateMachine A, B;
  // Deep nests on one machine, while Ping and Pong alternate between two. Both must meet the same
  // limit, so the depth has to be counted across machines.
  WldState(A, "Deep", "ExecuteState('Deep');");
  WldState(A, "Ping", "WldRunPartner('Pong');");
  WldState(B, "Pong", "WldRunPartner('Ping');");
  TPair Pair(A, B);
  for (const char* Start : {"Deep", "Ping"}) {
    SCOPED_TRACE(Start);
    try {
      A.ExecuteState(Start);
      // Reached only when the run returns normally, which would mean that no limit stopped it.
      ADD_FAILURE() << "the runs did not stop";
    } catch (const EDSScriptError& E) {
      EXPECT_NE(E.Message().find("nested deeper than 64 levels"), String::npos) << E.Message();
    }
    // The exception passes through every nested level, and each has to undo its count and its
    // running machine. A leftover would also leave the next start state fewer levels.
    EXPECT_EQ(GetDMScript()->RunDepth(), 0);
    EXPECT_EQ(GetDMScript()->RunningStateMachineHandle(), 0u);
  }
}

TEST(TXDMScriptWorld, HandleTestsAnswerEveryValueWithoutFault)
{
  World();
  TXDMScript* H = GetDMScript();
  TXPlayer* Red = World().Red();
  TXGroup* Spare = Red->AddGroup();                       // before "Later": removed below
  TXGroup* Later = Red->AddGroup();
  const Integer LaterHandle = XGroupScriptHandle(Later);
  // A group handle packs the player's index and the group's position: Red is 0, Guards holds
  // position 0 and Spare 1, so Later gets 2.
  EXPECT_EQ(LaterHandle, XPackGroupHandle(0, 2));
  TXGameObject* Doomed = Red->CreateGameObject("Kingdom", "Knight", {4, 0, 4});
  ASSERT_NE(Doomed, nullptr);
  const Integer DoomedHandle = Integer(Doomed->Handle());
  // Shows that the handle resolves while the object lives, so that the null expected below comes
  // from its removal.
  EXPECT_NE(H->CastGameObject(DoomedHandle), nullptr);
  // After these two calls only the saved handle may be used, not the pointer.
  Doomed->Destroy();
  XFreeDestroyedGameObjects();
  Red->DeleteGroup(Spare);                                // "Later" moves to position 1

  const Integer Knight = Integer(World().Knight()->Handle()), Player = Integer(Red->Handle());
  const Integer Guards = XGroupScriptHandle(World().Guards());
  struct TCase { Integer Value; bool GameObject, Group, IsPlayer; const char* Class; };
  // Group handles name a position and not a certain group. Once Spare is gone, the old handle of
  // Later (0, 2) finds nothing, and (0, 1), once Spare's, finds Later.
  const TCase Cases[] = {
    {0, false, false, false, ""},
    {0x00008000, false, false, false, ""},
    {Integer(0x80000000u), false, false, false, ""},
    {-4, false, false, false, ""},
    {-1, false, false, false, ""},
    {DoomedHandle, false, false, false, ""},
    {LaterHandle, false, false, false, ""},               // position 2 holds no group any more
    {XPackGroupHandle(0, 1), false, true, false, ""},     // ... but position 1 is "Later" now
    {Guards, false, true, false, ""},
    {XPackGroupHandle(1, 0), false, false, false, ""},    // Blue has no group
    {XPackGroupHandle(7, 0), false, false, false, ""},    // no such player
    {Knight, true, false, false, "TXGameObject"},
    {Player, false, false, true, "TXPlayer"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    // Each value goes through every test, so a live handle must be accepted as its own kind and
    // refused as the others.
    EXPECT_EQ(H->CastGameObject(C.Value) != nullptr, C.GameObject);
    EXPECT_EQ(H->GroupFromHandle(C.Value) != nullptr, C.Group);
    EXPECT_EQ(H->CastPlayer(C.Value) != nullptr, C.IsPlayer);
    // A group handle has no class name even when its group is live.
    EXPECT_EQ(XHandleClassName(C.Value), C.Class);
  }
  EXPECT_EQ(H->GroupFromHandle(XPackGroupHandle(0, 1)), Later);
  EXPECT_EQ(XGroupScriptHandle(Later), XPackGroupHandle(0, 1));
  EXPECT_EQ(XGroupScriptHandle(nullptr), 0);

  // The fixed seed gives the same million values in each run, so a failure can be repeated.
  std::mt19937 Random(73);
  Integer Found = 0;
  for (Integer I = 0; I < 1000000; ++I) {
    const Integer V = Integer(Random());
    // One value can add up to five, one for each question asked about it.
    Found += (H->CastGameObject(V) != nullptr) + (H->GroupFromHandle(V) != nullptr) + (H->CastPlayer(V) != nullptr) +
             (H->CastStateMachine(V) != nullptr) + !XHandleClassName(V).empty();
  }
  EXPECT_LT(Found, 10);                                   // forged values hardly ever hit a live object
  Red->DeleteGroup(Later);
}

// ---- families

namespace {

// The cast that the variable families below are built on: it takes a machine's own handle or the
// Knight's, and answers null for the rest, which the families turn into their failure value.
TXStateMachine* WldMachineOf(Integer AHandle)
{
  if (TXStateMachine* M = GetDMScript()->CastStateMachine(AHandle))
    return M;
  return GetDMScript()->CastGameObject(AHandle) == World().Knight() ? &World().Machine() : nullptr;
}

} // namespace

TEST(TXDMScriptWorld, FamiliesActOnTheObjectTheHandleNamesOrGiveTheirFailureValue)
{
  World();
  TXPlayer* Blue = World().Blue();
  const Integer BlueHandle = Integer(Blue->Handle()), Guards = XGroupScriptHandle(World().Guards());
  const Integer Knight = Integer(World().Knight()->Handle());

  // Each family instance joins a cast from handle to object with a member of that object, giving a
  // plain function that takes a handle.
  constexpr auto Index = XGet<&TXDMScript::CastPlayer, &TXPlayer::GetPlayerIndex>;
  constexpr auto IndexOr = XGet<&TXDMScript::CastPlayer, &TXPlayer::GetPlayerIndex, -1>;
  constexpr auto SetIndex = XSet<&TXDMScript::CastPlayer, &TXPlayer::SetPlayerIndex>;
  EXPECT_EQ(Index(BlueHandle), 1);
  // The default failure value 0 is also Red's index, so a caller who must tell them apart names
  // another one, such as the -1 of IndexOr.
  EXPECT_EQ(Index(Guards), 0);
  EXPECT_EQ(IndexOr(Guards), -1);
  TXPlayer Detached(nullptr);                              // only a detached player keeps an index of its own
  SetIndex(Integer(Detached.Handle()), 5);
  SetIndex(Knight, 9);                                    // not a player: nothing
  EXPECT_EQ(Detached.GetPlayerIndex(), 5);

  // Name is a data member, not a method; the families accept both.
  constexpr auto Name = XGet<&TXDMScript::GroupFromHandle, &TXGroup::Name>;
  constexpr auto SetName = XSet<&TXDMScript::GroupFromHandle, &TXGroup::Name>;
  SetName(Guards, "Watch");
  EXPECT_EQ(World().Guards()->Name, "Watch");
  EXPECT_EQ(Name(Guards), "Watch");
  EXPECT_EQ(Name(BlueHandle), "");
  // Other tests look the group up as Guards.
  SetName(Guards, "Guards");

  constexpr auto Mode = XEnumGet<&TXDMScript::CastPlayer, &TXPlayer::ControlMode, ControlModeNames>;
  // The last argument is the mode set when the name is unknown, so a misspelt name gives cmPC and
  // does not keep the old mode.
  constexpr auto SetMode = XEnumSet<&TXDMScript::CastPlayer, &TXPlayer::SetControlMode, ControlModeNames, cmPC>;
  SetMode(BlueHandle, "CMPLAYER");
  // The name is matched without regard to case but read back in the spelling of the table.
  EXPECT_EQ(Mode(BlueHandle), "cmPlayer");
  SetMode(BlueHandle, "no such mode");
  EXPECT_EQ(Blue->ControlMode(), cmPC);
  EXPECT_EQ(Mode(0), "");
  Blue->SetControlMode(cmNone);

  // The indexed calls below count on creation order from an empty list: Count 0, Ready 1, Speed 2
  // and later Name 3.
  World().Machine().Variables().Clear();
  constexpr auto BaseName = XGet<&TXDMScript::CastGameObject, &TXGameObject::GetBaseName>;
  constexpr auto MyBaseName = XMy<BaseName>;
  EXPECT_EQ(MyBaseName(), "");                            // no state runs
  {
    // Marks the Knight's machine as running without executing a state, until the block ends. XMy
    // then acts on that machine's owner.
    TXRunningMachineScope Running(*GetDMScript(), World().Machine().Handle());
    EXPECT_EQ(MyBaseName(), BaseName(Knight));
    EXPECT_EQ(MyBaseName(), "Knight");
    XMy<XVarSet<WldMachineOf, Integer>>("Count", 41);
    XMy<XVarSet<WldMachineOf, bool>>("Ready", true);
    // Creates the variable by name, so that the indexed write below finds one at position 2.
    XMy<XVarSet<WldMachineOf, Single>>("Speed", 0);
    XMy<XVarSetInd<WldMachineOf, Single>>(2, 2.5f);
  }
  TXStateMachine& M = World().Machine();
  const Integer MachineHandle = Integer(M.Handle());
  EXPECT_EQ(M.GetIntValue("Count"), 41);
  EXPECT_EQ((XVarGet<WldMachineOf, Integer>(MachineHandle, "count")), 41);
  // A value can be read as another type than it was written: True comes back as the text 1.
  EXPECT_EQ((XVarGet<WldMachineOf, String>(Knight, "Ready")), "1");
  EXPECT_TRUE((XVarGet<WldMachineOf, bool>(Knight, "Ready")));
  EXPECT_EQ((XVarGetInd<WldMachineOf, Single>(Knight, 2)), 2.5f);
  EXPECT_EQ((XVarGet<WldMachineOf, Single>(Knight, "Speed")), 2.5f);
  XVarSet<WldMachineOf, String>(MachineHandle, "Name", "knight");
  EXPECT_EQ((XVarGetInd<WldMachineOf, String>(Knight, 3)), "knight");
  XVarSetInd<WldMachineOf, bool>(Knight, 1, false);
  EXPECT_FALSE((XVarGetInd<WldMachineOf, bool>(Knight, 1)));
  XVarSetInd<WldMachineOf, Integer>(Knight, 0, 7);
  EXPECT_EQ((XVarGetInd<WldMachineOf, Integer>(Knight, 0)), 7);
  EXPECT_EQ((XVarGet<WldMachineOf, Integer>(BlueHandle, "Count")), 0);     // no machine
  EXPECT_EQ((XVarGetInd<WldMachineOf, String>(Knight, 99)), "");
  // Blue's handle leads to no machine, so this write must vanish; Count keeps the 7 written
  // through index 0.
  XVarSet<WldMachineOf, Integer>(BlueHandle, "Count", 1);
  EXPECT_EQ(M.GetIntValue("Count"), 7);
  M.Variables().Clear();
}

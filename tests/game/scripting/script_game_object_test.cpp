// script_game_object_test.cpp - the GameObject unit where a unit script cannot reach: states owned
// by a group, a player or another object, an object without player, the script array, the pool,
// destruction from an object's own state and from outside any run, the game build's deferred
// destruction, the matrix-sharing rule and the log of refused numbers; the animation controller's
// state set, season lists, the arrow's speed factor, threaded paths and an arrow's flight; shader
// uniforms on an object and its direct children.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/lan/record_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/animation_controller.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/properties.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/handles.h"
#include "game/scripting/script_game_object.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "script_world_fixture.h"

namespace {

// Runs ACode as a state of the world's machine with AOwner as the machine's owner; the knight owns
// it again afterwards.
std::vector<String> RunOwnedBy(void* AOwner, const TXHandleClass* AClass, const String& ACode)
{
  TXStateMachine& M = World().Machine();
  M.SetOwner(AOwner, AClass);
  // The guard's destructor runs after the returned lines have been built, so the state keeps
  // AOwner for its whole run and the knight gets the machine back even if the run throws. It also
  // matters when the state destroys its own owner: the machine is not left pointing at a freed
  // object.
  struct TBack
  {
    TXStateMachine& M;
    ~TBack() { M.SetOwner(World().Knight(), &XHandleClassGameObject); }
  } Back{M};
  return World().Run(ACode);
}

// Gives the handle in the Integer form that scripts use, so it can be stored as a machine value or
// compared with a number the script printed.
Integer GameObjectHandle(TXGameObject* AObject) { return Integer(AObject->Handle()); }

// Googletest builds a new fixture object for each test, so the pkEditor scope opens before the
// test body and closes after it. The test of the game build's request nests a pkEngine scope
// inside this one.
class XGameObjectBindings : public testing::Test
{
protected:
  TProgramKindScope Editor{pkEditor};
};

} // namespace

TEST_F(XGameObjectBindings, MyFormsActOnlyForAGameObjectOwner)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* Child = Knight->AddNewChildByName("Kingdom", "Banner");
  ASSERT_NE(Child, nullptr);
  // One text serves four owners. The "My" functions take no handle and find their object through
  // the machine's owner, so changing the owner is all that differs between the runs.
  const String Code = "Log(IntToStr(GetGameObjectMyHandle()) + ' ' + IntToStr(GetGameObjectMyIndex()) + ' ' + "
                      "BoolToStr(GetGameObjectMyAutoOffset()) + ' [' + GetGameObjectMyPlayerName() + ']');";
  // An owner that is not a game object gives neutral answers: handle 0, index 0, False and an
  // empty name. The same answers are expected for a group, a player and no owner, so a script
  // cannot tell these cases apart.
  EXPECT_EQ(RunOwnedBy(World().Guards(), &XHandleClassGroup, Code), std::vector<String>{"0 0 False []"});
  EXPECT_EQ(RunOwnedBy(World().Red(), &XHandleClassPlayer, Code), std::vector<String>{"0 0 False []"});
  EXPECT_EQ(RunOwnedBy(nullptr, nullptr, Code), std::vector<String>{"0 0 False []"});
  // A child: its own handle, its place after the proxy actor (child 0 of the knight).
  EXPECT_EQ(RunOwnedBy(Child, &XHandleClassGameObject, Code),
            std::vector<String>{std::to_string(GameObjectHandle(Child)) + " 1 False [Red]"});
  Knight->FreeChildObjects();
}

TEST_F(XGameObjectBindings, AnObjectWithoutPlayerHasNoRaceTagAndNoIndex)
{
  // The object is made without a player and stays owned by this pointer, so the test needs no
  // cleanup call. A script has no player to find it through, which is why its handle is passed in
  // as a machine value.
  auto Loose = std::make_unique<TXGameObject>(nullptr);
  World().Machine().SetIntValue("Loose", GameObjectHandle(Loose.get()));
  // Without a player the race tag and the player handle are 0 and the name is empty, but the index
  // is -1, because 0 would be a valid place in a list.
  EXPECT_EQ(World().Run("var L: Integer; L := GetIntValueByName('Loose');"
                        "Log(IntToStr(GetGameObjectRaceTag(L)) + ' ' + IntToStr(GetGameObjectIndexByHandle(L)) + ' [' +"
                        " GetGameObjectPlayerNameByHandle(L) + '] ' + IntToStr(GetGameObjectPlayerHandleByHandle(L)));"),
            std::vector<String>{"0 -1 [] 0"});
}

TEST_F(XGameObjectBindings, ChildrenByCustomNameFillTheScriptArrayAndAForeignHandleEmptiesIt)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* A = Knight->AddNewChildByName("Kingdom", "Banner");
  TXGameObject* B = Knight->AddNewChildByName("Kingdom", "Crenel");
  TXGameObject* C = Knight->AddNewChildByName("Kingdom", "Banner");
  // The three names check how the search for 'FLAG' compares: case is ignored, so 'Flag' and
  // 'flag' match, but the whole name must match, so 'Flags' does not. That gives a count of 2.
  A->SetCustomName("Flag");
  B->SetCustomName("flag");
  C->SetCustomName("Flags");
  // This is a reference to the script host's own array, not a copy, so both checks below see what
  // the latest script call left in it.
  std::vector<Integer>& Array = GetDMScript()->ScriptArray();
  EXPECT_EQ(World().Run("Log(IntToStr(GetGameObjectAllChildByCustomNameToArrayByHandle("
                        "GetIntValueByName('ObjectHandle'), 'FLAG')));"),
            std::vector<String>{"2"});
  // The matches stand in the order in which the children were added.
  EXPECT_EQ(Array, (std::vector<Integer>{GameObjectHandle(A), GameObjectHandle(B)}));
  // A player's handle names no game object, so the call returns 0. It must also clear the two
  // handles left by the previous call, or a script that loops over the array would work on stale
  // entries.
  EXPECT_EQ(World().Run("Log(IntToStr(GetGameObjectAllChildByCustomNameToArrayByHandle("
                        "GetIntValueByName('PlayerHandle'), 'Flag')));"),
            std::vector<String>{"0"});
  EXPECT_TRUE(Array.empty());
  Knight->FreeChildObjects();
}

TEST_F(XGameObjectBindings, ThePoolReusesAFreedObjectOfTheTypeThenMakesNewOnes)
{
  TXPlayers* Players = World().Project().Players();
  // The pool is an extra player named "@pool" that appears on first use. The count is taken before
  // that, so that the test can check that several requests add exactly one player.
  const Integer Before = Players->Count();
  // A is made at x 1, z 2 under "@pool", and freeing it puts it into a group named after its type.
  // The request for 'banner' ignores case and returns A itself, moved to x 5 and taken out of that
  // group. The pool is then empty, so C has to be a new object. The unknown type gives 0, and
  // freeing handle 0 does nothing.
  const std::vector<String> Lines = World().Run(R"(
var A, B, C: Integer;
Log(IntToStr(CreatePoolGameObjectHandle('Kingdom', 'Dragon', 0, 0, 0)));
A := CreatePoolGameObjectHandle('Kingdom', 'Banner', 1, 0, 2);
Log(GetGameObjectPlayerNameByHandle(A) + ' ' + FloatToStr(GetGameObjectPositionXByHandle(A)) + ' ' + FloatToStr(GetGameObjectPositionZByHandle(A)));
FreeToPoolGameObjectHandle(A);
FreeToPoolGameObjectHandle(0);
Log(GetGameObjectGroupNameByHandle(A));
B := CreatePoolGameObjectHandle('Kingdom', 'banner', 5, 0, 6);
C := CreatePoolGameObjectHandle('Kingdom', 'Banner', 7, 0, 8);
Log(BoolToStr(B = A) + ' ' + FloatToStr(GetGameObjectPositionXByHandle(B)) + ' [' + GetGameObjectGroupNameByHandle(B) + '] ' + BoolToStr((C <> 0) and (C <> A)) + ' ' + FloatToStr(GetGameObjectPositionXByHandle(C)));
GameObjectDestroyByHandle(B);
GameObjectDestroyByHandle(C);
)");
  EXPECT_EQ(Lines, (std::vector<String>{"0", "@pool 1 2", "Banner", "True 5 [] True 7"}));
  // An object outside any player goes into the project's pool as well, and stays without a player.
  TXGameObject* Loose = World().Red()->CreateGameObject("Kingdom", "Banner", {3, 0, 3});
  ASSERT_NE(Loose, nullptr);
  // With its player cleared, the object must be deleted by the test itself. That is done only
  // after the last script has taken it out of the pool again.
  Loose->SetPlayer(nullptr);
  World().Machine().SetIntValue("Loose", GameObjectHandle(Loose));
  EXPECT_EQ(World().Run("var L: Integer; L := GetIntValueByName('Loose'); FreeToPoolGameObjectHandle(L);"
                        "Log(GetGameObjectGroupNameByHandle(L) + ' [' + GetGameObjectPlayerNameByHandle(L) + '] ' +"
                        " BoolToStr(CreatePoolGameObjectHandle('Kingdom', 'Banner', 0, 0, 0) = L));"),
            std::vector<String>{"Banner [] True"});
  delete Loose;
  TXPlayer* Pool = Players->FindPlayerByName("@pool");
  ASSERT_NE(Pool, nullptr);
  EXPECT_EQ(Players->Count(), Before + 1);
  EXPECT_EQ(Pool->GetGameObjectCount(), 0);   // the unknown type made nothing, the others are freed
  TXGroup* Group = Pool->FindGroupByName("Banner");
  ASSERT_NE(Group, nullptr);
  // Objects waiting in the pool sit in a disabled group.
  EXPECT_FALSE(Group->Enabled);
  // Removes the player that this test caused to exist, so that a repeat in the same world would
  // again count exactly one more than before.
  Players->DeletePlayer(Pool);
  Players->FreeDoomed();
}

TEST_F(XGameObjectBindings, AnObjectDestroyedFromItsOwnStateGoesForeignAtOnceAndIsFreedAfterTheRun)
{
  TXPlayer* Red = World().Red();
  TXGameObject* O = Red->CreateGameObject("Kingdom", "Banner", {2, 0, 2});
  ASSERT_NE(O, nullptr);
  TXGameObject* Child = O->AddNewChildByName("Kingdom", "Crenel");
  // Membership in a second list lets the test see that destruction takes the object out of its
  // group as well as out of its player.
  World().Guards()->AddGameObject(O);
  // The count includes O but not its child: both are destroyed below, yet the count is expected to
  // fall by only one.
  const Integer Count = Red->GetGameObjectCount();
  // The child's own state destroys its parent, then the state goes on.
  const std::vector<String> Lines = RunOwnedBy(Child, &XHandleClassGameObject, R"(
var P: Integer;
P := GetGameObjectParentHandle(GetGameObjectMyHandle());
GameObjectDestroyByHandle(P);
Log(BoolToStr(IsGameObjectByHandle(P)) + ' ' + IntToStr(GetGameObjectCountChildByHandle(P)));
GameObjectDestroyByHandle(GetGameObjectMyHandle());
Log(IntToStr(GetGameObjectMyHandle()) + ' the state ends');
)");
  EXPECT_EQ(Lines, (std::vector<String>{"False 0", "0 the state ends"}));
  EXPECT_EQ(Red->GetGameObjectCount(), Count - 1);
  EXPECT_EQ(World().Guards()->GetCountGameObjects(), 1);   // the knight alone
  EXPECT_EQ(XDestroyedGameObjectCount(), 0);               // freed once the run was over
}

TEST_F(XGameObjectBindings, OutsideAnyRunDestructionFreesAtOnce)
{
  TXPlayer* Red = World().Red();
  TXGameObject* O = Red->CreateGameObject("Kingdom", "Banner", {2, 0, 2});
  ASSERT_NE(O, nullptr);
  // The handle is read now because O dangles once it has been destroyed; the later lookup has to
  // go by number.
  const Integer H = GameObjectHandle(O);
  const Integer Count = Red->GetGameObjectCount();
  // A run depth of 0 is the precondition for freeing at once. Inside a run the object would have
  // to wait for the run to end, as in the test above.
  ASSERT_EQ(GetDMScript()->RunDepth(), 0);
  // The routine is called directly from C++, because calling it from a script would itself be a
  // run.
  ScrGameObjectDestroyByHandle(H);
  EXPECT_EQ(GetDMScript()->CastGameObject(H), nullptr);
  EXPECT_EQ(Red->GetGameObjectCount(), Count - 1);
  EXPECT_EQ(XDestroyedGameObjectCount(), 0);
}

TEST_F(XGameObjectBindings, TheGameBuildsRequestFreesAtTheEndOfTheRecordManagersFrameStep)
{
  TXPlayer* Red = World().Red();
  // Overrides the fixture's pkEditor for this body only; the inner scope ends before the fixture's
  // does.
  TProgramKindScope Game{pkEngine};
  TXGameObject* O = Red->CreateGameObject("Kingdom", "Banner", {2, 0, 2});
  ASSERT_NE(O, nullptr);
  const Integer Count = Red->GetGameObjectCount();
  // The editor's host has no such function: the routine itself, twice, and on a foreign handle.
  ScrGameObjectRequestToDestroyByHandle(GameObjectHandle(O));
  // A repeated request must not free the object twice, and handle 0 must be ignored. Together the
  // three calls may lower the player's count by one only.
  ScrGameObjectRequestToDestroyByHandle(GameObjectHandle(O));
  ScrGameObjectRequestToDestroyByHandle(0);
  EXPECT_NE(GetDMScript()->CastGameObject(GameObjectHandle(O)), nullptr);
  EXPECT_EQ(Red->GetGameObjectCount(), Count);   // it lives until the frame step ends
  World().Project().Players()->Advance({0.01, 1.0});
  EXPECT_NE(GetDMScript()->CastGameObject(GameObjectHandle(O)), nullptr);
  EXPECT_EQ(Red->GetGameObjectCount(), Count);   // later states of the frame still find it
  // This is the step that carries out the waiting requests. O must not be used after it, so the
  // remaining checks read only counts.
  World().Project().RecordManager()->EndFrame();
  EXPECT_EQ(Red->GetGameObjectCount(), Count - 1);
  EXPECT_EQ(XDestroyedGameObjectCount(), 0);
}

TEST_F(XGameObjectBindings, AnIdentityMatrixSharesTheParentsAnyOtherDoesNot)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* C = Knight->AddNewChildByName("Kingdom", "Crenel");
  ASSERT_NE(C, nullptr);
  struct TCase
  {
    // Scale is a single number used for all three axes. The other fields follow the order of the
    // matrix call's arguments: position, direction, up.
    Single Pos[3], Dir[3], Up[3], Scale;
    bool Shares;
  };
  // Each refusal differs from the identity in one respect: position x 1, direction along X instead
  // of Z, or scale 2. The identity case comes twice, the second time right after a refusal, to
  // show that sharing is switched on again and not only lost.
  for (const TCase& Case : {TCase{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, false}, TCase{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, true},
                            TCase{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, false}, TCase{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 2, false},
                            TCase{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, true}}) {
    // The scale is not an argument of the matrix call, so it has to be set first. In the fourth
    // case position and axes are those of the identity, and only the scale of 2 stops the sharing.
    C->Scale()->SetVector(Case.Scale, Case.Scale, Case.Scale);
    ScrSetGameObjectMatrixByHandle(GameObjectHandle(C), Case.Pos[0], Case.Pos[1], Case.Pos[2], Case.Dir[0], Case.Dir[1],
                                   Case.Dir[2], Case.Up[0], Case.Up[1], Case.Up[2]);
    EXPECT_EQ(C->ShareParentMatrix(), Case.Shares) << Case.Pos[0] << " " << Case.Dir[0] << " " << Case.Scale;
  }
  Knight->FreeChildObjects();
}

TEST_F(XGameObjectBindings, ARefusedNumberIsLoggedOncePerState)
{
  World();   // made first: making it may log errors of its own
  std::vector<String> Errors;
  // The sink keeps only errors with this wording, so other messages logged during the runs cannot
  // change the count.
  TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.find("not a finite number") != String::npos)
      Errors.push_back(AMessage);
  });
  // Squaring 1e30 gives 1e60, beyond the range of a Single, so V becomes infinite and V - V is not
  // a number. The state therefore makes three refused calls, covering both kinds of bad value.
  const String Code = "var V: Float; V := StrToFloat('1e30'); V := V * V;"
                      "SetGameObjectMyPosition(V, 0, 0); GameObjectMyLift(V - V); SetGameObjectMyScale(1, 1, V);";
  // Two runs with three refusals each must give two messages: one per run, not one per call and
  // not one for the whole session.
  World().Run(Code);
  World().Run(Code);
  // The lambda holds a reference to the local Errors, so the old sink must be back before this
  // function returns.
  SetDebugLogSink(Old);
  EXPECT_EQ(Errors.size(), 2u);
  // A refused call writes nothing, so the infinite x never reaches the position.
  EXPECT_EQ(World().Knight()->Position()->X(), 0.0f);
}

TEST_F(XGameObjectBindings, AChildMovesItselfToTheTopAndBackFromItsOwnState)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* Child = Knight->AddNewChildByName("Kingdom", "Banner");
  ASSERT_NE(Child, nullptr);
  const Integer Count = World().Red()->GetGameObjectCount();
  // Moving up leaves the knight with 0 child objects and makes the banner a top object. Attaching
  // the banner to itself must do nothing, since an object cannot be its own parent. Attaching it
  // to K then brings the count back to 1. K is read first, while the knight is still the parent.
  const std::vector<String> Lines = RunOwnedBy(Child, &XHandleClassGameObject, R"(
var K: Integer;
K := GetGameObjectParentHandle(GetGameObjectMyHandle());
GameObjectMyChildToParent();
Log(BoolToStr(GetGameObjectIsParent(GetGameObjectMyHandle())) + ' ' + IntToStr(GetGameObjectCountChildByHandle(K)));
GameObjectMyParentToChild(GetGameObjectMyHandle());
GameObjectMyParentToChild(K);
Log(BoolToStr(GetGameObjectIsParent(GetGameObjectMyHandle())) + ' ' + IntToStr(GetGameObjectCountChildByHandle(K)));
)");
  EXPECT_EQ(Lines, (std::vector<String>{"True 0", "False 1"}));
  EXPECT_EQ(Child->Parent(), Knight);
  // The round trip must leave the player's list as long as it was. A leftover entry would point at
  // the child that the next line frees.
  EXPECT_EQ(World().Red()->GetGameObjectCount(), Count);
  Knight->FreeChildObjects();
}

TEST_F(XGameObjectBindings, AParentThatIsAPlainSceneNodeHasAHandleOfItsClassUntilItGoes)
{
  TXGameObject* Knight = World().Knight();
  TQVRBaseSceneObject* Home = Knight->Parent();
  ASSERT_NE(Home, nullptr);
  // The cube is a scene node but not a game object, which is the case the parent lookup has to
  // handle. Home is kept so that the knight can be put back.
  auto* Node = Home->AddNewChild<TQVRDummyCube>();
  Knight->Reparent(Node);
  const Integer K = GameObjectHandle(Knight);
  const Integer H = ScrGetGameObjectParentHandle(K);
  EXPECT_NE(H, 0);
  EXPECT_EQ(ScrGetGameObjectParentHandle(K), H);   // one handle per node
  EXPECT_EQ(XHandleClassName(H), "TQVRDummyCube");
  // The handle is valid but of another class, so treating it as a game object must give null and
  // not a wrongly cast pointer.
  EXPECT_EQ(GetDMScript()->CastGameObject(H), nullptr);
  // The knight has to leave the node before the node is deleted, or its parent would be a freed
  // object.
  Knight->Reparent(Home);
  delete Node;
  EXPECT_EQ(XHandleClassName(H), "");   // the freed node's handle names nothing
}

// ---- actor, animation and movement

TEST_F(XGameObjectBindings, TheControllersStateSetTakesMembersZeroToSevenOnly)
{
  TXAnimationController* C = World().Knight()->AnimationController();
  // Starts from the empty set, so the final value comes from the script calls alone.
  C->States = 0;
  World().Run("var K: Integer; K := GetIntValueByName('ObjectHandle');"
              "GameObjectAnimationControllerStatesInclude(K, 3); GameObjectAnimationControllerStatesInclude(K, 7);"
              "GameObjectAnimationControllerStatesInclude(K, 8); GameObjectAnimationControllerStatesInclude(K, -1);"
              "GameObjectAnimationControllerStatesExclude(K, 7); GameObjectAnimationControllerStatesExclude(K, 9);"
              "GameObjectAnimationControllerStatesInclude(0, 1);");
  // Including 3 and 7 gives 8 + 128 = 136, and excluding 7 leaves 8. Members 8, -1 and 9 lie
  // outside the set, and handle 0 names no object, so those calls change nothing.
  EXPECT_EQ(C->States, 1 << 3);
  C->States = 0;
}

TEST_F(XGameObjectBindings, SeasonListsNeedAMaterialInUseAndCompareAllFourFirstEntries)
{
  TXGameObject* Knight = World().Knight();
  // The material entry is looked up by the index of the actor the knight currently shows. The next
  // checks confirm that it exists and uses season materials, without which the expected counts
  // would mean nothing.
  TXMeshMaterialProperty* Entry = Knight->Properties()->MaterialProperty()->GetMesh(Knight->LODProxyActor()->ActorIndex());
  ASSERT_NE(Entry, nullptr);
  ASSERT_TRUE(Entry->UseSeasonMaterial);
  // Asks for the list sizes of seasons 2, 0 and 4. Season 2 is winter, and 4 lies past the four
  // lists, so it must answer 0.
  const String Code = "var K: Integer; K := GetIntValueByName('ObjectHandle');"
                      "Log(IntToStr(GameObjectGetUseableSeasonMaterialCount(K, 2)) + ' ' + "
                      "IntToStr(GameObjectGetUseableSeasonMaterialCount(K, 0)) + ' ' + "
                      "IntToStr(GameObjectGetUseableSeasonMaterialCount(K, 4)) + ' ' + "
                      "BoolToStr(GameObjectIsSeasonMaterialSame(K)) + ' ' + BoolToStr(GameObjectIsSeasonMaterialCompatible(K, 2)));";
  const Integer Was = Knight->LODProxyActor()->MaterialIndex();
  // An index of -1 means that no material is in use. All counts are then 0 and both questions
  // answer False, even though the winter list has an entry.
  Knight->LODProxyActor()->SetMaterialIndex(-1);
  EXPECT_EQ(World().Run(Code), std::vector<String>{"0 0 0 False False"});
  // In use: the winter list has one entry, the other three none, so they are not all the same.
  Knight->LODProxyActor()->SetMaterialIndex(0);
  EXPECT_EQ(World().Run(Code), std::vector<String>{"1 0 0 False False"});
  Knight->LODProxyActor()->SetMaterialIndex(Was);
}

TEST_F(XGameObjectBindings, TheAngleFormsOfTheArrowSetTheSpeedFactorOnlyForALaunchSpeed)
{
  TXTrackPoint* T = World().Knight()->TrackPoint();
  // A recognisable value is set beforehand, so that a changed factor can be told from one left
  // alone.
  T->ArrowSpeedFactor = 0.25f;
  World().Run("SetGameObjectMyArrowTargetCoordsAngle(0, 0, 0, 10, 0, 0, 45, 0);");
  // The launch speed is the divisor in the checks below, so a zero must stop the test here.
  ASSERT_GT(T->ArrowSpeed, 0);
  // The plain form has no argument for the factor, which comes out as 7 divided by the launch
  // speed. In the Ex form below, the last argument, 3, takes the place of the 7.
  EXPECT_FLOAT_EQ(T->ArrowSpeedFactor, 7.0f / T->ArrowSpeed);
  EXPECT_FLOAT_EQ(T->ArrowAngle, 45);
  // From the origin to (10, 0, 0) the direction is the unit vector along X. The second shot goes
  // to (0, 0, 10) and so points along Z.
  EXPECT_FLOAT_EQ(T->ArrowDirection.X, 1);
  World().Run("SetGameObjectArrowTargetCoordsAngleExByHandle(GetIntValueByName('ObjectHandle'), 0, 0, 0, 0, 0, 10, 45, 0, 3);");
  EXPECT_FLOAT_EQ(T->ArrowSpeedFactor, 3.0f / T->ArrowSpeed);
  EXPECT_FLOAT_EQ(T->ArrowDirection.Z, 1);
  // An angle that is not a number gives no launch speed: nothing changes, the factor stays.
  T->ArrowSpeedFactor = 0.25f;
  // The target differs from the earlier ones but the angle is not a number, so the call must leave
  // both the factor of 0.25 and the previous angle of 45 untouched.
  World().Run("var V: Float; V := StrToFloat('1e30'); V := V * V;"
              "SetGameObjectMyArrowTargetCoordsAngle(0, 0, 0, 5, 0, 5, V - V, 0);");
  EXPECT_FLOAT_EQ(T->ArrowSpeedFactor, 0.25f);
  EXPECT_FLOAT_EQ(T->ArrowAngle, 45);
  // Leaves the knight at the origin, where the test of refused numbers expects to find its x.
  World().Run("SetGameObjectPositionByHandle(GetIntValueByName('ObjectHandle'), 0, 0, 0);");
}

TEST_F(XGameObjectBindings, AThreadedPathRunsItsStateOnArrivalButNotForAnObjectDestroyedBefore)
{
  TXGameObject* Knight = World().Knight();
  World().AddUnitState("PathArrived", "Log('arrived ' + IntToStr(GetGameObjectTagPathDataThread(GetGameObjectMyHandle())) + "
                                      "' with ' + IntToStr(GetGameObjectMyTrackPointCount()) + ' points');");
  // The object is read from the machine value 'Who', so the same request can be run for both
  // knights.
  const String Request = "Log(IntToStr(GameObjectCalcPathAdvByHandle(GetIntValueByName('Who'), 6, 4, True, False, 0, 0, 60, "
                         "'PathArrived', False)));";
  World().Machine().SetIntValue("Who", GameObjectHandle(Knight));
  // The script call returns without the path. The arrival state runs only later, when the answer
  // is handed back during a played frame.
  EXPECT_EQ(World().Run(Request), std::vector<String>{"100"});
  Integer Frames = 0;
  EXPECT_EQ(World().PlayUntilAtRest(20, 0.05, {}, &Frames), std::vector<String>{"arrived 1 with 2 points"});
  EXPECT_EQ(Frames, 1);
  // Removes the two path points, so that the knight does not carry them into what follows.
  Knight->TrackPoint()->ClearPoints();

  // A second knight asks; the worker answers, but the knight is destroyed (not yet freed) before the
  // answer is handed back: the answer is dropped, its state does not run and nothing is written.
  TXGameObject* Other = World().Red()->CreateGameObject("Kingdom", "Knight", {-4, 0, -4});
  ASSERT_NE(Other, nullptr);
  TPathDataThread* Paths = World().Project().Map()->World()->PathDataThread();
  // Both counters keep running over the life of the path thread, so the checks compare with these
  // starting values and not with fixed numbers.
  const Integer Computed = Paths->ComputedCount(), Dropped = Paths->DroppedCount();
  World().Machine().SetIntValue("Who", GameObjectHandle(Other));
  EXPECT_EQ(World().Run(Request), std::vector<String>{"100"});
  // Destroy only marks the object. Its memory stays until XFreeDestroyedGameObjects at the end, so
  // Other can still be read in the checks before that.
  Other->Destroy();
  // The worker answers at a time of its own, so the loop polls, with a limit of 5000 waits of 1
  // ms, or about five seconds. A dropped answer does not count as delivered, hence the 0 expected
  // from each call.
  for (int I = 0; I < 5000 && Paths->DroppedCount() == Dropped; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Paths->DeliverResults(), 0);
  }
  // Shows that the worker really computed a path, so the answer was dropped at the handover and
  // not skipped earlier.
  EXPECT_GT(Paths->ComputedCount(), Computed);
  EXPECT_EQ(Paths->DroppedCount(), Dropped + 1);
  // The tag still has its queued value and there are no points, so nothing was written to the
  // destroyed object.
  EXPECT_EQ(Other->TagPathDataThread(), cPathQueued);
  EXPECT_EQ(Other->TrackPoint()->GetPointCount(), 0);
  XFreeDestroyedGameObjects();
}

TEST_F(XGameObjectBindings, AnArrowFliesToItsTargetOnTheTerrain)
{
  TXGameObject* Knight = World().Knight();
  World().Run("SetGameObjectMyArrowTargetCoordsAngle(0, 1, 0, 6, 0, 0, 30, 0); SetGameObjectMyFly(True);");
  ASSERT_TRUE(Knight->TrackPoint()->Fly);
  Integer Frames = 0;
  // Allows up to 400 frames of 0.05, which is 20 seconds of play. The frame count checked next
  // must exceed one, so the arrow really travelled and did not jump to its target.
  World().PlayUntilAtRest(400, 0.05, {}, &Frames);
  EXPECT_GT(Frames, 1);
  EXPECT_FALSE(Knight->TrackPoint()->Fly);
  EXPECT_EQ(World().Run("Log(FloatToStr(GetGameObjectMyPositionX()) + ' ' + FloatToStr(GetGameObjectMyPositionZ()));"),
            std::vector<String>{"6 0"});
  // The flight moved the knight to x 6, so position and rotations are both reset for later users
  // of the same world.
  World().Run("SetGameObjectPositionByHandle(GetIntValueByName('ObjectHandle'), 0, 0, 0); GameObjectMyResetRotations();");
}

TEST_F(XGameObjectBindings, UniformsReachTheObjectAndItsDirectChildObjectsOnly)
{
  TXGameObject* Knight = World().Knight();
  TXGameObject* Child = Knight->AddNewChildByName("Kingdom", "Banner");
  ASSERT_NE(Child, nullptr);
  TXGameObject* Grandchild = Child->AddNewChildByName("Kingdom", "Banner");
  ASSERT_NE(Grandchild, nullptr);
  // Each object gets two uniforms of its own, copied from its actor as drawing would; the actors'
  // lists are put back afterwards.
  for (TXGameObject* O : {Knight, Child, Grandchild}) {
    TXLODActor* Master = O->GetLODActor();
    ASSERT_NE(Master, nullptr);
    // The actor's list is saved before the two uniforms are added and restored right after the
    // object has taken its copy. Otherwise objects created from that actor later would carry the
    // extra entries.
    TXDynamicUniforms Saved;
    Saved.Assign(&Master->DynamicUniforms());
    Master->DynamicUniforms().AddUniform();
    Master->DynamicUniforms().AddUniform();
    O->CreateDynamicUniforms();
    Master->DynamicUniforms().Assign(&Saved);
    ASSERT_NE(O->DynamicUniforms(), nullptr);
  }
  // The two added uniforms are the last ones, at Count - 1 and Count - 2. The same places are used
  // below to read the child and the grandchild.
  const Integer Count = Knight->DynamicUniforms()->GetCount();
  World().Machine().SetIntValue("UniformCount", Count);
  // The last argument decides whether direct children are included: True for the single value,
  // False for the four. The value 7 marks calls that must be refused: index -1, index Count, which
  // is one past the end, and a player's handle.
  World().Run("var K: Integer; K := GetIntValueByName('ObjectHandle');"
              "SetGameObjectUniform1f(K, GetIntValueByName('UniformCount') - 1, 0.5, True);"
              "SetGameObjectMyUniform4f(GetIntValueByName('UniformCount') - 2, 1, 2, 3, 4, False);"
              "SetGameObjectUniform1f(K, -1, 7, True); SetGameObjectMyUniform1f(GetIntValueByName('UniformCount'), 7, True);"
              "SetGameObjectUniform1f(GetIntValueByName('PlayerHandle'), 0, 7, True);");
  auto Value = [](TXGameObject* AObject, Integer AIndex) { return AObject->DynamicUniforms()->GetUniform(AIndex)->Value; };
  EXPECT_EQ(Value(Knight, Count - 1)[0], 0.5f);
  EXPECT_EQ(Value(Child, Count - 1)[0], 0.5f);
  // The grandchild keeps 0 although the call included children, so the value is passed down one
  // level only.
  EXPECT_EQ(Value(Grandchild, Count - 1)[0], 0.0f);
  EXPECT_EQ((std::array<Single, 4>{Value(Knight, Count - 2)[0], Value(Knight, Count - 2)[1], Value(Knight, Count - 2)[2],
                                   Value(Knight, Count - 2)[3]}),
            (std::array<Single, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Value(Child, Count - 2)[0], 0.0f);
  // Looks through every uniform of all three objects for the marker 7, so a refused write that
  // landed in the wrong place would be found too.
  for (TXGameObject* O : {Knight, Child, Grandchild})
    for (Integer I = 0; I < O->DynamicUniforms()->GetCount(); ++I)
      for (Single V : Value(O, I))
        EXPECT_NE(V, 7.0f);
  Knight->FreeChildObjects();
}

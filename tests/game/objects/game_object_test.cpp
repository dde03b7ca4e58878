/*
 * Exercises game objects through their whole life: creation from a registered type, property
 * set-up, state machine ticks, delayed states, children, track movement, unique ids and
 * destruction. A type must be registered with AddType before CreateGameObject can find it, and the
 * new object then shows up both with its player and in the space partition. Time moves either
 * through Frame or through explicit Advance calls that pass a time step with the absolute time.
 * States built on cCount serve as a probe, since Ticks reads how often such a state has run on an
 * object. Destroying only marks an object, so freeing is a separate, later step that several
 * checks depend on.
 */
#include "game/objects/game_object.h"

#include <cmath>

#include "game/objects/collision_property.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "game_object_fixture.h"
#include "rtl/random.h"


TEST_F(TGameObjectTest, ACreatedObjectIsTopLevelNamedFiledAndReachesItsManagers)
{
  AddType("Knight", {{"Run", cCount}});
  // The lookup ignores case: "kingdom" and "KNIGHT" find the type, and the names below keep the
  // registered spelling "Knight".
  TXGameObject* G = FPlayer.CreateGameObject("kingdom", "KNIGHT", {3, 0, 4});
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(G->TopLevel());
  EXPECT_EQ(G->UniqId, 1);
  EXPECT_EQ(FPartition.GetObjectByUniqId(1), G);
  EXPECT_EQ(G->GetCustomName(), "Knight0.1");
  EXPECT_EQ(G->GetInfoText(), "Knight:Knight0.1");
  EXPECT_EQ(G->GetPlayerName(), "Red");
  EXPECT_EQ(G->GetLODActor(), FActors.GetItem(0)->LODActor());
  EXPECT_EQ(G->GetActorName(), "Body");
  EXPECT_EQ(G->GetChildCount(), 0);
  // An index past the last child gives null, so callers may probe without checking the count
  // first.
  EXPECT_EQ(G->GetChild(0), nullptr);
  EXPECT_EQ(G->GetStateMachine()->Owner(), G);
  ASSERT_NE(G->ProgressSection, nullptr);
  EXPECT_EQ(G->ProgressSection->Interval(), 100);
  // The sector is found from X and Z of the placement, here 3 and 4; the height plays no part in
  // the lookup.
  EXPECT_EQ(FPartition.GetSectorAt(3, 4)->Children.size(), 1u);
  EXPECT_EQ(FPlayer.CreateGameObject("Kingdom", "Nobody", {0, 0, 0}), nullptr);

  G->SetPlayer(&FOther);                        // moves to the other player's sections
  // An index of -1 means the player no longer lists the object, so the move removes it from one
  // list as well as adding it to the other.
  EXPECT_EQ(FPlayer.IndexOfGameObject(G), -1);
  EXPECT_EQ(FOther.IndexOfGameObject(G), 0);
  EXPECT_EQ(G->ProgressSection->Partition(), FOther.Partition());
  EXPECT_EQ(G->Properties()->MainProperty()->PlayerID, 1);

  TXGameObject Loose(nullptr);                  // no player: stays inert
  Loose.SetupFromProperties(FRace->GetObjectItem(0)->Properties(), {0, 0, 0});
  EXPECT_EQ(Loose.Properties(), nullptr);
  // The text is the type name and the custom name joined by a colon; with both empty only the
  // colon is left.
  EXPECT_EQ(Loose.GetInfoText(), ":");
  EXPECT_EQ(Loose.AddChildObject("Kingdom", "Knight"), nullptr);
  // Objects share the default track point, whose owner is the unit's default object.
  EXPECT_FALSE(Loose.HasOwnTrackPoint());
  // The default object has no player either, yet it does have properties, owned by the shared
  // default set rather than by a type.
  TXGameObject* Default = XDefaultGameObject();
  EXPECT_EQ(Loose.TrackPoint()->Owner(), Default);
  EXPECT_EQ(Default->Player(), nullptr);
  ASSERT_NE(Default->Properties(), nullptr);
  EXPECT_EQ(Default->Properties()->Owner(), XDefaultProperties());
}

TEST_F(TGameObjectTest, ASetupAgainWithItsTypeRebuildsTheOwnSetAndATopLevelObjectLeavesWithItsSpaceChild)
{
  TXObjectItem* Item = AddType("Knight", {});
  TXMoveProperty* Type = Item->Properties()->MoveProperty();
  Type->Enabled = true;
  Type->MoveStep = 0.5f;
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {1, 0, 1});
  ASSERT_NE(G, nullptr);
  // Changes only the object's own set. The second set-up builds that set again from the type, so 3
  // is lost and the type's 0.5 returns.
  G->Properties()->MoveProperty()->MoveStep = 3;
  G->SetupFromProperties(Item->Properties(), {1, 0, 1});
  EXPECT_FLOAT_EQ(G->Properties()->MoveProperty()->MoveStep, 0.5f);
  // Without a collision mesh property the space child still detaches the object when it goes.
  ASSERT_FALSE(G->Properties()->CollisionMeshProperty()->Enabled);
  ASSERT_NE(G->SpaceChild(), nullptr);
  EXPECT_TRUE(bool(G->SpaceChild()->OnDestroy));
}

TEST_F(TGameObjectTest, PlacementOverridesStandInForTheTypesPropertiesOfTheirKindOnlyForThatObject)
{
  TXObjectItem* Item = AddType("Knight", {});
  TXScaleProperty* Own = Item->Properties()->ScaleProperty();
  Own->Enabled = true;
  Own->DefaultScaleFactor = 1;
  // The override is a free-standing property without an owner. It takes the place of the type's
  // scale property for a single CreateGameObject call, so the next object made from the same type
  // still gets scale 1.
  TXScaleProperty Larger(nullptr);
  Larger.Enabled = true;
  Larger.DefaultScale = {2, 3, 4};
  Larger.DefaultScaleFactor = 1;
  TXGameObject* Large = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0}, {.Scale = &Larger});
  TXGameObject* Plain = FPlayer.CreateGameObject("Kingdom", "Knight", {2, 0, 0});
  ASSERT_NE(Large, nullptr);
  ASSERT_NE(Plain, nullptr);
  EXPECT_FLOAT_EQ(Large->Scale()->Y(), 3);
  EXPECT_FLOAT_EQ(Large->Scale()->Z(), 4);
  EXPECT_FLOAT_EQ(Plain->Scale()->Y(), 1);
  EXPECT_FLOAT_EQ(Own->DefaultScale.Y, 1);        // the type keeps its own
}

TEST_F(TGameObjectTest, TheMachineTicksAtMostOnceAFrameAtItsIntervalCarryingTheFraction)
{
  AddType("Knight", {{"Run", cCount}});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  Frame(0.25);                                  // 2.5 intervals: one tick, 0.5 kept
  EXPECT_EQ(Ticks(G), 1);
  EXPECT_FLOAT_EQ(G->IntervalAccumulator, 0.5f);
  // 30 ms is 0.3 of the 100 ms interval, so 0.5 + 0.3 = 0.8 stays below one. The next equal frame
  // reaches 1.1, which pays for one tick and leaves 0.1.
  Frame(0.03);                                  // 0.8: nothing
  EXPECT_EQ(Ticks(G), 1);
  Frame(0.03);                                  // 1.1: a tick, 0.1 kept
  EXPECT_EQ(Ticks(G), 2);
  EXPECT_NEAR(G->IntervalAccumulator, 0.1f, 1e-4);
  // The step of 0.5 s would be enough for a tick, but the absolute time equals the last one seen.
  // That time decides whether a call counts, so an object reached by two routes in one frame is
  // not advanced twice.
  const TQVRProgressTimes Same{0.5, FTime};     // not newer: nothing
  G->Advance(Same);
  G->ProgressInSection(Same);
  EXPECT_EQ(Ticks(G), 2);

  G->SetStateMachineActive(false);              // inactive: no tick, no accumulation
  Frame(0.5);
  EXPECT_EQ(Ticks(G), 2);
  // ExecuteState selects the state without running its script, while ExecuteStateDirect runs the
  // script at once, even with the machine inactive.
  G->ExecuteState("Run");                        // only switches
  EXPECT_EQ(Ticks(G), 2);
  G->ExecuteStateDirect("Run");                  // runs
  EXPECT_EQ(Ticks(G), 3);
  G->SetStateMachineActive(true);
  G->SetStateMachineInterval(0);                 // below 1: never ticks
  Frame(1.0);
  EXPECT_EQ(Ticks(G), 3);

  G->SetStateMachineInterval(100);               // the player's section gives the same one tick
  FClock.SetSpeedFactor(400);                    // and the game-time factor counts
  // Frame is not used here, so the absolute time has to be moved by hand; with an unchanged time
  // the object would ignore the call.
  FTime += 0.1;
  FPlayer.Advance({0.1, FTime});
  EXPECT_EQ(Ticks(G), 4);
}

TEST_F(TGameObjectTest, DelayedAndTagStatesRunWhenDueAndOnce)
{
  // The two scripts count their own runs in the values d and t, which tells a delayed run apart
  // from a tag run.
  AddType("Knight", {{"Idle", ""}, {"Delayed", "SetIntValueByName('d', GetIntValueByName('d') + 1);"},
                     {"Tag", "SetIntValueByName('t', GetIntValueByName('t') + 1);"}}, 0);
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXStateMachine* M = G->GetStateMachine();
  G->DelayExecuteState("Delayed", 0.5f);
  EXPECT_EQ(FPlayer.DelayedCount(), 1);
  // One object holds one delayed state at a time. A new request first runs the pending one, so d
  // becomes 1 long before its 0.5 s are over.
  G->DelayExecuteState("Nothing", 1.0f);         // not a state: only flushes the pending one
  EXPECT_EQ(M->GetIntValue("d"), 1);
  EXPECT_EQ(FPlayer.DelayedCount(), 0);
  G->DelayExecuteState("Delayed", 0.0f);         // at once
  EXPECT_EQ(M->GetIntValue("d"), 2);
  G->DelayExecuteState("Delayed", 0.3f);
  // 0.2 s is short of the 0.3 s delay, so d stays 2; the next step brings the total to 0.4 s and
  // the state runs once. Its number then returns to 0, meaning nothing is pending.
  FPlayer.Advance({0.2, 0.2});
  EXPECT_EQ(M->GetIntValue("d"), 2);
  FPlayer.Advance({0.2, 0.4});
  EXPECT_EQ(M->GetIntValue("d"), 3);
  EXPECT_EQ(G->DelayedStateNumber, 0);
  G->DelayExecuteState("Delayed", 0.3f);
  // Cancelling drops the request without running it, unlike a new request, so d stays 3 even after
  // a full second.
  G->CancelDelayExecuteState();
  FPlayer.Advance({1.0, 1.4});
  EXPECT_EQ(M->GetIntValue("d"), 3);

  G->Properties()->StateMachineProperty()->SetTagStatesChangedStateName("Tag");
  G->SetStatesTag(5);
  // Setting the tag only raises flags; the script waits until ExecuteTagStatesChangedState is
  // called, which is why t is still untouched here.
  EXPECT_EQ(G->ChangeFlags(), cgoStatesTagForce | cgoChanged);
  G->SetStatesTag(5);                            // unchanged: no new request
  G->ExecuteTagStatesChangedState();
  EXPECT_EQ(M->GetIntValue("t"), 1);
}

TEST_F(TGameObjectTest, AnObjectThatDestroysItselfFromItsOwnStateIsFreedSafelyAndLinksReadNone)
{
  AddType("Knight", {{"Boom", "GoDestroySelf();"}, {"Gone", cCount}}, 0);
  // Set on the type before any object is created, because an object builds its own property set
  // from the type during set-up.
  FRace->GetObjectItem(0)->Properties()->StateMachineProperty()->DestroyStateName = "Gone";
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Knight", {1, 0, 0});
  ASSERT_TRUE(A && B);
  B->SetCollidedObject(A);
  B->SetSTOHandle(A->Handle());
  // Kept in a local so that the handle can still be tried after A is gone, without reading it from
  // the object.
  const Cardinal HA = A->Handle();
  A->OnStateEndFrameReached = "Boom";
  A->LODProxyActor()->PlayAnimationByName("Walk", true);
  A->LODProxyActor()->SetAnimationMode(aamLoop);
  A->LODProxyActor()->OnEndFrameReached = [A](TXLODProxyActor*) {
    A->ExecuteStateDirect("Boom");              // as a collision state would, from inside the object's work
  };
  // One second of the looping animation reaches the end frame, so the callback destroys A while
  // A's own actor is still on the call stack. A must therefore outlive this call: it is marked and
  // counted as destroyed, but stays in memory and in the partition.
  A->LODProxyActor()->AdvanceAnimation({1.0, 1.0});
  EXPECT_TRUE(A->Destroying());
  EXPECT_EQ(XDestroyedGameObjectCount(), 1);
  EXPECT_EQ(B->CollidedObject(), nullptr);       // weak links read none at once
  EXPECT_EQ(GetDMScript()->CastGameObject(Integer(B->STOHandle())), nullptr);
  EXPECT_EQ(GetDMScript()->CastGameObject(Integer(HA)), nullptr);
  EXPECT_EQ(FPartition.Count(), 2);              // still there until the safe point
  Frame(0.25);                                   // the pass skips it and frees it at its end
  EXPECT_EQ(FPartition.Count(), 1);
  EXPECT_EQ(FPartition.GetObjectByUniqId(1), nullptr);
  EXPECT_NE(B->ProgressSection, nullptr);

  // The destroy state ran exactly once, as the object was destroyed.
  TXGameObject* C = FPlayer.CreateGameObject("Kingdom", "Knight", {2, 0, 0});
  ASSERT_NE(C, nullptr);
  C->Destroy();
  // Reading the counter is still valid because C is only marked; it must come before
  // XFreeDestroyedGameObjects. The second Destroy on the marked object is harmless to the count,
  // which ends at 1 with only B left.
  EXPECT_EQ(Ticks(C), 1);
  C->Destroy();
  XFreeDestroyedGameObjects();
  EXPECT_EQ(FPartition.Count(), 1);
}

TEST_F(TGameObjectTest, AutomaticChildrenFollowTheRequiredAdditionalAndDisabledRules)
{
  TXObjectItem* Parent = AddType("Tower", {});
  AddType("Flag", {});
  AddType("Guard", {{"Start", cCount}});
  TXAutoChildrenProperty* Auto = Parent->Properties()->AutoChildrenProperty();
  Auto->Enabled = true;
  TXMeshChildrenProperty* Mesh = Auto->AddMesh();
  auto Add = [Mesh](const char* ABase, TXChildOption AOption, const char* AStart) {
    TXChildProperty* C = Mesh->AddChild();
    C->RaceName = "Kingdom";
    C->BaseName = ABase;
    C->DefaultMeshName = "BodyC";
    C->Option = AOption;
    C->StartStateName = AStart;
  };
  // Guard is added first, so it is child 0 of the tower. "Missing" names no registered type: that
  // entry yields no child, and the tower is still created.
  Add("Guard", achildRequered, "Start");
  Add("Flag", achildAdditional, "");
  Add("Flag", achildDisabled, "");
  Add("Missing", achildRequered, "");
  Integer Flags = 0;
  // A fixed seed makes the random choices repeat, so the bounds on Flags give the same result on
  // every run.
  RandSeed = 12345;
  for (int I = 0; I < 40; ++I) {
    TXGameObject* T = FPlayer.CreateGameObject("Kingdom", "Tower", {0, 0, 0});
    ASSERT_NE(T, nullptr);
    ASSERT_GE(T->GetChildCount(), 1);
    TXGameObject* Guard = T->FindChildByBaseName("kingdom", "guard");
    ASSERT_EQ(Guard, T->GetChild(0));
    EXPECT_FALSE(Guard->TopLevel());
    EXPECT_EQ(Guard->Player(), &FPlayer);
    EXPECT_EQ(Guard->GetActorName(), "BodyC");
    EXPECT_EQ(Ticks(Guard), 1);                  // its start state ran
    // Children get no unique id and read 0; only the tower, as the top-level object, is numbered.
    EXPECT_EQ(Guard->UniqId, 0);
    EXPECT_EQ(Guard->GetTopParent(), T);
    EXPECT_LE(T->GetChildCount(), 2);            // never the disabled flag
    // Everything beyond the one guard is a flag. Over 40 towers an even chance gives about 20,
    // well inside the accepted 9 to 31.
    Flags += T->GetChildCount() - 1;
    T->Destroy();
  }
  EXPECT_GT(Flags, 8);                           // the additional flag about half the time
  EXPECT_LT(Flags, 32);
}

TEST_F(TGameObjectTest, ATrackPointWalksAThreePointLoopAndOnceModeCarriesTheTimeLeft)
{
  AddType("Knight", {{"End", cCount}}, 0);
  TXObjectItem* Type = FRace->GetObjectItem(0);
  Type->Properties()->MoveProperty()->Enabled = true;
  Type->Properties()->MoveProperty()->MoveStep = 1;            // 10 units a second
  Type->Properties()->MoveProperty()->MoveStepInterval = 100;
  Type->Properties()->MoveProperty()->EpsilonDistance = 0.01f;
  Type->Properties()->RotateProperty()->Enabled = true;
  Type->Properties()->RotateProperty()->TurnStep = 90;         // 900 degrees a second
  Type->Properties()->RotateProperty()->TurnStepInterval = 100;
  Type->Properties()->RotateProperty()->EpsilonAngle = 0.99f;
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  ASSERT_TRUE(G->HasOwnTrackPoint());
  TXTrackPoint* T = G->TrackPoint();
  // From the start the route is 10 + 10 + about 14.1 units, or 3.4 s at 10 units a second. The 40
  // frames of 0.1 s give 4 s, which leaves about 0.6 s for the turns.
  for (const TVector3f& P : {TVector3f{10, 0, 0}, TVector3f{10, 0, 10}, TVector3f{0, 0, 0}})
    T->AddPoint(P);
  T->SetMovementMode(mmDoTrackListLoop);
  T->UpdateTargetPoint();
  auto Pos = [G] { return G->Position()->AsVector(); };
  Integer Changes = 0;
  T->OnStatePointChanged = "End";
  for (int I = 0; I < 40; ++I)
    Frame(0.1);
  Changes = Ticks(G);
  EXPECT_GE(Changes, 3);                          // went round at least once
  EXPECT_GE(T->CurrentPointIndex(), 0);
  EXPECT_LT(T->CurrentPointIndex(), 3);
  // Catches a NaN or infinity that a bad direction or division would have carried into the
  // position.
  EXPECT_TRUE(std::isfinite(Pos().X) && std::isfinite(Pos().Z));

  // Once mode: the end state runs at the last point and the time beyond it is carried.
  T->OnStatePointChanged.clear();
  T->OnStateEndPointReached = "End";
  T->ClearPoints();
  // These setters skip the change notification, so the two change marks that follow have to be set
  // by hand for the new pose to be noticed.
  G->Position()->SetVector4NoNotify({0, 0, 0, 1});
  G->Direction()->SetVector4NoNotify({0, 0, 1, 0});
  G->Up()->SetVector4NoNotify({0, 1, 0, 0});
  G->MarkTransformationChanged();
  G->OrientationChanged = true;
  T->AddPoint({0, 0, 0});
  T->AddPoint({5, 0, 0});                        // the moving direction is the left vector, +x: no turn
  // The object already stands on point 0, so the walk aims at point 1.
  T->SetCurrentPointIndex(1);
  T->SetMovementMode(mmDoTrackOnce);
  // The counter still holds the runs from the loop phase, so only the difference is checked.
  const Integer Before = Ticks(G);
  Frame(0.7);                                    // 5 units take 0.5 s: 0.2 s left over
  EXPECT_EQ(Ticks(G) - Before, 1);
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_NEAR(Pos().X, 5, 1e-3);
  EXPECT_NEAR(T->CarriedTime, 0.2, 1e-3);
}

TEST_F(TGameObjectTest, ANearTargetBehindTurnsOnTheSpotInsteadOfCircling)
{
  AddType("Knight", {}, 0);
  TXObjectItem* Type = FRace->GetObjectItem(0);
  Type->Properties()->MoveProperty()->Enabled = true;
  Type->Properties()->MoveProperty()->MoveStep = 1;
  Type->Properties()->MoveProperty()->MoveStepInterval = 100;
  Type->Properties()->MoveProperty()->EpsilonDistance = 0.05f;
  Type->Properties()->MoveProperty()->VirtualDirection = {0, 0, 1};
  Type->Properties()->RotateProperty()->Enabled = true;
  // The radius is speed over turn rate: 10 units a second divided by 50 degrees, or about 0.873
  // radians, a second gives about 11.5.
  Type->Properties()->RotateProperty()->TurnStep = 5;          // a wide turning circle: radius about 11.5
  Type->Properties()->RotateProperty()->TurnStepInterval = 100;
  Type->Properties()->RotateProperty()->EpsilonAngle = 0.99f;
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->TrackPoint();
  T->AddPoint({0, 0, -0.5f});                    // half a unit straight behind, inside the turning circles
  T->SetMovementMode(mmDoTrackOnce);
  T->UpdateTargetPoint();
  // At 50 degrees a second the half turn would take 3.6 s, so arriving within 0.1 s shows the turn
  // was not held to the rate. The half unit takes 0.05 s, and the rest is carried.
  Frame(0.1);                                    // turns at once, then walks the half unit
  const TVector4f P = G->Position()->AsVector();
  EXPECT_NEAR(P.X, 0, 1e-3);
  EXPECT_NEAR(P.Z, -0.5, 1e-3);
  const TVector3f H = T->Heading();
  EXPECT_NEAR(H.Z, -1, 1e-3);

  // A far target off to the side turns only at the turn rate: 50 degrees a second over this frame
  // (the new movement drops the 0.05 s carried from the first one).
  T->ClearPoints();
  // Seen from the object at z -0.5, the target lies 50 units along +x, a quarter turn from the
  // current heading of -z.
  T->AddPoint({50, 0, -0.5f});
  T->SetCurrentPointIndex(0);
  T->SetMovementMode(mmDoTrackOnce);
  T->UpdateTargetPoint();
  Frame(0.1);
  const TVector3f H2 = T->Heading();
  // The old heading is (0, 0, -1), so -H2.Z is the cosine of the angle turned. Clamping keeps a
  // rounding error from pushing it outside the range of acos, which would give NaN. 0.1 s at 50
  // degrees a second is 5 degrees; with the carried 0.05 s it would be 7.5 and fail.
  EXPECT_NEAR(std::acos(std::clamp(-H2.Z, -1.0f, 1.0f)) * 180 / 3.14159265f, 5.0f, 0.5f);
  EXPECT_GT(H2.X, 0);                            // towards the target
}

TEST_F(TGameObjectTest, UniqIdsAreKeptReusedFromTheNullIndexAndCappedOnRestore)
{
  AddType("Knight", {});
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_TRUE(A && B);
  EXPECT_EQ(FPartition.MakeUniqId(A), 1);        // a valid id is kept
  EXPECT_EQ(FPartition.GetUniqId(B), 2);
  A->Destroy();
  XFreeDestroyedGameObjects();
  EXPECT_EQ(FPartition.GetObjectByUniqId(1), nullptr);
  // Points the search at the freed slot, so C gets id 1 again instead of a higher one.
  FPartition.UniqNullIndex = 1;
  TXGameObject* C = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  EXPECT_EQ(C->UniqId, 1);
  // Restoring moves C from 1 to 40 and empties its old slot, so one object is never found under
  // two ids.
  FPartition.RestoreUniqId(C, 40);
  EXPECT_EQ(FPartition.GetObjectByUniqId(1), nullptr);
  EXPECT_EQ(FPartition.GetObjectByUniqId(40), C);
  EXPECT_THROW(FPartition.RestoreUniqId(C, cMaxUniqId + 1), Exception);
  EXPECT_EQ(C->UniqId, 40);                      // refused before anything changed
  // 0 stands for no id, the same value a child object reads.
  EXPECT_EQ(FPartition.MakeUniqId(nullptr), 0);
  FPartition.ResetUniqIds();                     // objects with a player go
  EXPECT_EQ(FPartition.Count(), 0);
  EXPECT_EQ(FPartition.UniqIdCount(), 1);
}

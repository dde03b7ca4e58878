// Contacts of game objects: the pair test, the collided and uncollided rules, collision inertia and
// standing on the ground.
#include <algorithm>
#include <cmath>

#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/sample_types.h"
#include "game/objects/track_point.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/vector_geometry.h"
#include "game_object_fixture.h"
#include "rtl/streams.h"

namespace {

// What the contact states of the objects ran: "state owner<-other" in order.
std::vector<String>& ContactLog()
{
  static std::vector<String> Log;
  return Log;
}

void GoLogContact(const String& AState)
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (!M || M->OwnerClass() != &XHandleClassGameObject)
    return;
  auto* G = static_cast<TXGameObject*>(M->Owner());
  const TXGameObject* Other = G->CollidedObject();
  ContactLog().push_back(AState + " " + G->GetBaseName() + "<-" + (Other ? Other->GetBaseName() : String("?")));
}

class TGameObjectCollisionTest : public TGameObjectTest
{
protected:
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    RegisterRoutineOnce("procedure GoLogContact(const S: String)", &GoLogContact);
    ContactLog().clear();
  }

  // A walking type whose contacts are spheres of the radius on the ground, logging its contact states.
  TXObjectItem* AddWalker(const String& ABaseName, Single ARadius, Integer APriority = 0, const char* AHit = nullptr)
  {
    const String Hit = AHit ? String(AHit) : "GoLogContact('hit');";
    TXObjectItem* Item = AddType(ABaseName, {{"Idle", ""}, {"Hit", Hit.c_str()}, {"Part", "GoLogContact('part');"}}, 0);
    XSetWalkerSample(Item->Properties(), {0.5f, 0.05f, 90, ARadius});
    TXCollisionMeshProperty* M = Item->Properties()->CollisionMeshProperty();
    M->UncollideDelta = 0;
    M->Priority = APriority;
    M->CollidedStateName = "Hit";
    M->UncollidedStateName = "Part";
    return Item;
  }
  static void WalkTo(TXGameObject* AObject, const TVector3f& ATarget)
  {
    TXTrackPoint* T = AObject->TrackPoint();
    T->ClearPoints();
    T->AddPoint(ATarget);
    T->SetCurrentPointIndex(0);
    T->SetMovementMode(mmDoTrackOnce);
    T->UpdateTargetPoint();
  }
  static Single DistanceXZ(const TVector3f& A, const TVector3f& B) { return std::hypot(A.X - B.X, A.Z - B.Z); }
  static TVector3f At(TXGameObject* AObject)
  {
    const TVector4f& P = AObject->Position()->AsVector();
    return {P.X, P.Y, P.Z};
  }
};

} // namespace

TEST_F(TGameObjectCollisionTest, ThePairTestFollowsShapeSpaceAndTheUncollideDelta)
{
  AddWalker("Ball", 1.0f);
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Ball", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Ball", {2.0f, 0, 0});
  ASSERT_TRUE(A && B);
  TXSpaceChild* CA = A->SpaceChild();
  TXSpaceChild* CB = B->SpaceChild();
  ASSERT_TRUE(CA && CB);
  EXPECT_TRUE(CA->IsCollidedWith(CB));           // centres 2.0 apart touch
  EXPECT_TRUE(CB->IsCollidedWith(CA));           // both lists hold the other
  CA->CollisionUncollideDelta = CB->CollisionUncollideDelta = 0.25f;
  B->SetPositionNoRayCast({2.4f, 0, 0});         // an existing contact lasts up to 2.5
  EXPECT_TRUE(CA->IsCollidedWith(CB));
  B->SetPositionNoRayCast({2.6f, 0, 0});
  EXPECT_FALSE(CA->IsCollidedWith(CB));
  B->SetPositionNoRayCast({2.4f, 0, 0});         // a new one needs 2.0
  EXPECT_FALSE(CA->IsCollidedWith(CB));

  struct TCase
  {
    TXCollisionBoundingMode ModeA, ModeB;
    TXCollisionBoundingSpace SpaceA, SpaceB;
    TVector3f PosB;
    bool Existing, Touching;
    const char* What;
  };
  // A: unit box (-0.5..0.5) or sphere of radius 1 at the origin; B likewise at PosB.
  const TCase Cases[] = {
      {cbmAABB, cbmAABB, cbsProj, cbsProj, {1.0f, 0, 0}, false, true, "boxes: touching edges count"},
      {cbmAABB, cbmAABB, cbsProj, cbsProj, {1.01f, 0, 0}, true, false, "boxes: the delta plays no part"},
      {cbmAABB, cbmAABB, cbsProj, cbsProj, {0, 5, 0}, false, true, "projected: heights do not count"},
      {cbmAABB, cbmAABB, cbsAbs, cbsProj, {0, 5, 0}, false, false, "one absolute child: tested in space"},
      {cbmSphere, cbmSphere, cbsAbs, cbsAbs, {0, 2.0f, 0}, false, true, "spheres in space"},
      {cbmAABB, cbmSphere, cbsProj, cbsProj, {1.4f, 0, 0}, false, true, "circle against rectangle"},
      {cbmAABB, cbmSphere, cbsProj, cbsProj, {1.6f, 0, 0}, false, false, "circle clear of the rectangle"},
      // The sphere's cube reaches into the box corner while the sphere stays outside: not touching,
      // whichever of the two is tested first.
      {cbmAABB, cbmSphere, cbsAbs, cbsAbs, {1.2f, 1.2f, 1.2f}, false, false, "box first: the true distance"},
      {cbmSphere, cbmAABB, cbsAbs, cbsAbs, {1.2f, 1.2f, 1.2f}, false, false, "sphere first: the same"},
  };
  CA->SetCollisionDetection(false);
  CB->SetCollisionDetection(false);
  for (const TCase& C : Cases) {
    CA->SetCollisionBoundingMode(C.ModeA);
    CB->SetCollisionBoundingMode(C.ModeB);
    CA->SetCollisionBoundingSpace(C.SpaceA);
    CB->SetCollisionBoundingSpace(C.SpaceB);
    B->SetPositionNoRayCast(C.PosB);
    EXPECT_EQ(CA->Touches(*CB, C.Existing), C.Touching) << C.What;
    EXPECT_EQ(CB->Touches(*CA, C.Existing), C.Touching) << C.What << " (the other way round)";
  }
  // The ground is the partition's: with its second axis along y, height counts and z does not.
  FPartition.SetUpAxis(spaY);
  for (const TXCollisionBoundingMode ModeB : {cbmAABB, cbmSphere}) {
    CA->SetCollisionBoundingMode(cbmAABB);
    CB->SetCollisionBoundingMode(ModeB);
    CA->SetCollisionBoundingSpace(cbsProj);
    CB->SetCollisionBoundingSpace(cbsProj);
    B->SetPositionNoRayCast({0, 5, 0});
    EXPECT_FALSE(CA->Touches(*CB, false)) << int(ModeB);
    B->SetPositionNoRayCast({0, 0, 5});
    EXPECT_TRUE(CA->Touches(*CB, false)) << int(ModeB);
  }
  FPartition.SetUpAxis(spaZ);
}

TEST_F(TGameObjectCollisionTest, TwoGroupsMeetingRunTheirStatesByPriorityAndFriendsIgnoreMovers)
{
  AddWalker("Knight", 0.5f, 2);
  AddWalker("Orc", 0.5f, 0);
  FPlayer.AddEnemyPlayer(&FOther);
  FOther.AddEnemyPlayer(&FPlayer);
  TXGameObject* K1 = FPlayer.CreateGameObject("Kingdom", "Knight", {-6, 0, 0});
  TXGameObject* K2 = FPlayer.CreateGameObject("Kingdom", "Knight", {-6, 0, 3});
  FOther.Name = "Blue";
  TXGameObject* O1 = FOther.CreateGameObject("Kingdom", "Orc", {6, 0, 0});
  TXGameObject* O2 = FOther.CreateGameObject("Kingdom", "Orc", {6, 0, 3});
  ASSERT_TRUE(K1 && K2 && O1 && O2);
  ASSERT_EQ(O1->Player(), &FOther);
  WalkTo(K1, {6, 0, 0});
  WalkTo(K2, {6, 0, 3});
  WalkTo(O1, {-6, 0, 0});
  WalkTo(O2, {-6, 0, 3});
  for (int I = 0; I < 40; ++I)
    Frame(0.05);
  // Each pair met and parted once; the higher priority (the knight) ran the states every time, with
  // the orc as the collided object, whoever moved.
  const std::vector<String> Expected{"hit Knight<-Orc", "hit Knight<-Orc", "part Knight<-Orc", "part Knight<-Orc"};
  std::vector<String> Sorted = ContactLog();
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<String> Want = Expected;
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Sorted, Want);
  ASSERT_GE(ContactLog().size(), 2u);
  EXPECT_EQ(ContactLog()[0], "hit Knight<-Orc");
  EXPECT_EQ(K1->GetCollidedObjectCount(), 0);

  // Friends: a knight walking into a standing one runs its state; the standing one walking into a
  // moving one does not (the friend rule ignores moving objects).
  ContactLog().clear();
  K1->SetPositionNoRayCast({0, 0, 10});
  K2->SetPositionNoRayCast({3, 0, 10});
  K1->TrackPoint()->SetMovementMode(mmNone);
  WalkTo(K2, {0, 0, 10});
  for (int I = 0; I < 20; ++I)
    Frame(0.05);
  EXPECT_EQ(ContactLog(), std::vector<String>{"hit Knight<-Knight"});
  EXPECT_EQ(K1->GetCollidedObjectCount(), 1);
  EXPECT_EQ(K1->GetCollidedObject(0), K2);
  EXPECT_FALSE(K1->IsEnemyInCollisionList());
  K1->CollidedExecFr.ceRQ = 4;                   // friends fall through to the neutral rule: never
  K2->CollidedExecFr.ceRQ = 4;
  K2->SetPositionNoRayCast({3, 0, 10});
  ContactLog().clear();
  K2->TrackPoint()->SetMovementMode(mmNone);
  K2->SetPositionNoRayCast({0.5f, 0, 10});
  EXPECT_TRUE(ContactLog().empty());
}

TEST_F(TGameObjectCollisionTest, AnObjectDestroyingItselfFromItsCollisionStateIsSafe)
{
  AddWalker("Bomb", 0.5f, 1, "GoDestroySelf();");
  AddWalker("Wall", 0.5f, 0);
  TXGameObject* Bomb = FPlayer.CreateGameObject("Kingdom", "Bomb", {-3, 0, 0});
  TXGameObject* Wall = FPlayer.CreateGameObject("Kingdom", "Wall", {0, 0, 0});
  TXGameObject* Far = FPlayer.CreateGameObject("Kingdom", "Wall", {0, 0, 0.5f});
  ASSERT_TRUE(Bomb && Wall && Far);
  ASSERT_EQ(Wall->GetCollidedObjectCount(), 1);   // the two walls touch
  WalkTo(Bomb, {3, 0, 0});
  for (int I = 0; I < 20; ++I)
    Frame(0.05);
  EXPECT_EQ(FPartition.Count(), 2);              // the bomb went at the end of the pass
  EXPECT_EQ(Wall->GetCollidedObjectCount(), 1);  // its contacts ended with it
  EXPECT_EQ(Wall->GetCollidedObject(0), Far);
  EXPECT_EQ(Wall->CollidedObject(), nullptr);
}

TEST_F(TGameObjectCollisionTest, InertiaPushesByMassAndNeverMovesAnImmovableObject)
{
  TXObjectItem* Type = AddWalker("Cart", 0.5f);
  TXCollisionMeshProperty* M = Type->Properties()->CollisionMeshProperty();
  M->CIEnabled = true;
  M->CIIntersectRadius = 0.5f;
  M->Detection = false;                          // the contacts are given by hand below
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Cart", {0.9f, 0, 0});
  ASSERT_TRUE(A && B);
  EXPECT_FALSE(A->CollisionInertiaEnabled);      // only with detection
  M->Detection = true;
  A->ApplyCollisionMeshProperty(M);
  B->ApplyCollisionMeshProperty(M);
  ASSERT_TRUE(A->CollisionInertia() && B->CollisionInertia());
  A->SpaceChild()->SetCollisionDetection(false);
  B->SpaceChild()->SetCollisionDetection(false);
  A->SetPositionNoRayCast({0, 0, 0});
  B->SetPositionNoRayCast({0.9f, 0, 0});
  A->CollisionInertia()->ClearPushed();         // the contact found on switching detection on
  B->CollisionInertia()->ClearPushed();
  TXCollisionInertia* IA = A->CollisionInertia();
  TXCollisionInertia* IB = B->CollisionInertia();
  // Equal masses: the other is pushed by at most the delta step, the owner stays.
  IA->Contact(B);
  EXPECT_FLOAT_EQ(At(A).X, 0);
  EXPECT_NEAR(At(B).X, 0.91f, 1e-5);
  EXPECT_TRUE(B->PushedByCollision);
  EXPECT_EQ(IB->Pusher(), A);
  IA->EndContacts();
  // A light owner against a heavy other: both move, the owner by the larger share.
  B->SetPositionNoRayCast({0.9f, 0, 0});
  IB->ClearPushed();
  IB->Mass = 3;
  IA->Contact(B);
  const Single MovedA = -At(A).X, MovedB = At(B).X - 0.9f;
  EXPECT_GT(MovedA, 0);
  EXPECT_GT(MovedB, 0);
  EXPECT_NEAR(MovedA, 3 * MovedB, 1e-5);
  IA->EndContacts();
  // An immovable other moves the owner off at once, without the step limit, and stays put itself.
  A->SetPositionNoRayCast({0, 0, 0});
  B->SetPositionNoRayCast({0.5f, 0, 0});
  IB->Movable = false;
  IA->Contact(B);
  EXPECT_FLOAT_EQ(At(B).X, 0.5f);
  EXPECT_NEAR(At(A).X, -0.5f, 1e-4);
  EXPECT_TRUE(IA->BlockedByImmovable);
  IA->EndContacts();
  // Its pushed flag is cleared there, yet the owner's next step still reports the move: it faces away
  // from the rock it was moved off (its last reported place was 0).
  EXPECT_FALSE(A->PushedByCollision);
  Frame(0.05);
  EXPECT_NEAR(IA->MoveDirection.X, -1, 1e-4);
  EXPECT_FALSE(A->MovedWithoutNotice);

  // Zero masses share the push evenly instead of dividing by zero.
  A->SetPositionNoRayCast({0, 0, 0});
  B->SetPositionNoRayCast({0.9f, 0, 0});
  IB->Movable = true;
  IA->Mass = 0;
  IB->Mass = 1e-9f;
  IA->Contact(B);
  EXPECT_TRUE(std::isfinite(At(A).X) && std::isfinite(At(B).X));
}

TEST_F(TGameObjectCollisionTest, AWalkerDetoursRoundAnImmovableObjectInItsWay)
{
  TXObjectItem* Type = AddWalker("Cart", 0.75f);
  TXCollisionMeshProperty* M = Type->Properties()->CollisionMeshProperty();
  M->CIEnabled = true;
  M->CIIntersectRadius = 0.5f;
  M->CollidedStateName.clear();
  M->UncollidedStateName.clear();
  TXGameObject* Rock = FPlayer.CreateGameObject("Kingdom", "Cart", {3, 0, 0});
  TXGameObject* Cart = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  ASSERT_TRUE(Rock && Cart);
  Rock->CollisionInertia()->Movable = false;
  WalkTo(Cart, {10, 0, 0});
  bool Detoured = false;
  Single Nearest = 100;
  for (int I = 0; I < 80 && Cart->TrackPoint()->GetMovementMode() != mmNone; ++I) {
    Frame(0.05);
    Detoured = Detoured || Cart->TrackPoint()->ExtPointEnabled;
    Nearest = std::min(Nearest, std::hypot(At(Cart).X - 3, At(Cart).Z));
  }
  EXPECT_TRUE(Detoured);
  EXPECT_GT(Nearest, 0.9f);                      // never into the rock's radius
  EXPECT_NEAR(At(Cart).X, 10, 0.1);
  EXPECT_FLOAT_EQ(At(Rock).X, 3);
  EXPECT_FLOAT_EQ(At(Rock).Z, 0);
}

// A member walking to its formation slot has not arrived where it stands: meeting an object that
// stands at its own point head-on, it steps aside instead of both counting as arrived.
TEST_F(TGameObjectCollisionTest, AMemberWalkingToItsFormationSlotSidestepsAnArrivedObject)
{
  TXObjectItem* Type = AddWalker("Cart", 0.5f);
  TXCollisionMeshProperty* M = Type->Properties()->CollisionMeshProperty();
  M->CIEnabled = true;
  M->CIIntersectRadius = 0.5f;
  M->Detection = true;
  TXGameObject* Leader = FPlayer.CreateGameObject("Kingdom", "Cart", {10, 0, 0});
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Cart", {0.9f, 0, 0});
  ASSERT_TRUE(Leader && A && B && A->CollisionInertia() && B->CollisionInertia());
  for (TXGameObject* G : {Leader, A, B})
    G->SpaceChild()->SetCollisionDetection(false);   // the contact is given by hand below
  TXGroup* Group = FPlayer.AddGroup();
  Group->AddGameObject(Leader);
  Group->AddGameObject(A);
  Group->SetFlagman(Leader);
  Leader->TrackPoint()->AddFollowPoint({-2, 0, 0});
  TXTrackPoint* T = A->TrackPoint();
  T->FollowTheFlagmanPointIndex = 0;
  T->SetMovementMode(mmDoTrackPosition);
  WalkTo(B, {0.9f, 0, 0});
  A->SetPositionNoRayCast({0, 0, 0});
  B->SetPositionNoRayCast({0.9f, 0, 0});
  TVector3f Slot;
  ASSERT_TRUE(T->GetCurrentTarget(Slot));
  EXPECT_GT(std::hypot(Slot.X, Slot.Z), 5) << "the slot lies by the leader";
  A->CollisionInertia()->ClearPushed();         // the contact found on placing them
  B->CollisionInertia()->ClearPushed();
  A->CollisionInertia()->MoveDirection = {1, 0, 0};
  A->CollisionInertia()->Contact(B);
  EXPECT_NEAR(At(A).Z, -A->CollisionInertia()->EpsilonShift, 1e-5) << "a head-on step aside";
  EXPECT_FLOAT_EQ(B->TrackPoint()->GetPoint(0).X, 0.9f) << "the other's point stays";
}

// Held between two immovable objects, a walker counts the updates without progress; past the limit
// it gets a detour point beside the blocker it met first, on the side away from the other, then
// beside the other one; each time that point comes out at the same place again it is turned further
// about the walker.
TEST_F(TGameObjectCollisionTest, AWalkerStuckBetweenTwoImmovableObjectsTurnsItsDetourFurtherEachTime)
{
  TXObjectItem* Type = AddWalker("Cart", 0.5f);
  TXCollisionMeshProperty* M = Type->Properties()->CollisionMeshProperty();
  M->CIEnabled = true;
  M->CIIntersectRadius = 0.5f;
  M->Detection = true;
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  TXGameObject* B1 = FPlayer.CreateGameObject("Kingdom", "Cart", {0.7f, 0, 0.5f});
  TXGameObject* B2 = FPlayer.CreateGameObject("Kingdom", "Cart", {0.7f, 0, -0.5f});
  ASSERT_TRUE(A && B1 && B2 && A->CollisionInertia());
  ASSERT_EQ(A->GetCollidedObjectCount(), 2) << "it touches both, so a detour lasts";
  B1->CollisionInertia()->Movable = false;
  B2->CollisionInertia()->Movable = false;
  WalkTo(A, {10, 0, 0});
  TXCollisionInertia* I = A->CollisionInertia();
  TXTrackPoint* T = A->TrackPoint();
  struct TDetour { TVector3f Point; TXGameObject* Avoided; };
  std::vector<TDetour> Detours;
  TVector3f P{0, 0, 0};
  for (int Update = 0; Update < 22; ++Update) {
    // Its walk takes it back between the two each update (as a push does: without notice, so that
    // the contacts below are the update's only ones); each moves it off at once.
    A->Position()->SetAffineNoNotify({0, 0, 0});
    A->MarkTransformationChanged();
    I->Contact(B1);
    I->Contact(B2);
    P = At(A);
    I->EndContacts();
    if (T->ExtPointEnabled && (Detours.empty() || DistanceXZ(Detours.back().Point, T->ExtPoint) > 1e-4f)) {
      Detours.push_back({T->ExtPoint, I->Avoided()});
      EXPECT_EQ(I->StuckCount, 0);
    }
  }
  // The limit of 4 is passed at the 5th update without progress (the first two moved it).
  ASSERT_EQ(Detours.size(), 4u);
  EXPECT_NEAR(Detours[0].Point.X, 0.7f, 1e-4) << "beside the first blocker, away from the second";
  EXPECT_NEAR(Detours[0].Point.Z, 1.5f, 1e-4);
  EXPECT_EQ(Detours[0].Avoided, B1);
  EXPECT_NEAR(Detours[1].Point.X, 0.7f, 1e-4) << "then beside the second, away from the first";
  EXPECT_NEAR(Detours[1].Point.Z, -1.5f, 1e-4);
  for (size_t K = 1; K < Detours.size(); ++K) {
    EXPECT_EQ(Detours[K].Avoided, B2) << K;
    if (K < 2)
      continue;
    TVector3f Expected;
    Vec3RotateAroundY({Detours[K - 1].Point.X - P.X, 0, Detours[K - 1].Point.Z - P.Z}, Expected, 5 * 3.14159265f / 180);
    EXPECT_NEAR(Detours[K].Point.X, P.X + Expected.X, 1e-4) << K;
    EXPECT_NEAR(Detours[K].Point.Z, P.Z + Expected.Z, 1e-4) << K;
  }
  EXPECT_FLOAT_EQ(I->DetourTurn, 10);
  EXPECT_FLOAT_EQ(At(B1).X, 0.7f);
  EXPECT_FLOAT_EQ(At(B2).Z, -0.5f);
}

TEST_F(TGameObjectCollisionTest, ObjectsStandOnTheHeightFieldAtTheirOffset)
{
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(16, 16);
  // A slope along x: a vertex column i stands at i / 2.
  for (Integer J = 0; J <= 16; ++J)
    for (Integer I = 0; I <= 16; ++I)
      Terrain.TerrainData()->SetVertexHeight(I, J, Single(I) / 2);
  FPlayer.SetTerrain(&Terrain);
  TXObjectItem* Type = AddWalker("Knight", 0.5f);
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->Enabled = true;
  O->AutoOffset = true;
  O->Offset = {0, 0.25f, 0};
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {-4, 10, 1});
  ASSERT_NE(G, nullptr);
  EXPECT_NEAR(At(G).Y, Terrain.GetHeightAt(-4, -1) + 0.25f, 1e-4);
  EXPECT_NEAR(At(G).Y, 2.25f, 1e-4);
  WalkTo(G, {4, 0, 1});
  for (int I = 0; I < 40; ++I)
    Frame(0.05);
  EXPECT_NEAR(At(G).X, 4, 1e-3);
  EXPECT_NEAR(At(G).Y, 6.25f, 1e-3);             // up the slope
  FPlayer.SetTerrain(nullptr);
}

TEST_F(TGameObjectCollisionTest, TheCollisionRecordRoundTripsAndRefusesShortOrBadBytes)
{
  AddWalker("Ball", 1.0f);
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Ball", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Ball", {50, 0, 0});
  ASSERT_TRUE(A && B);
  A->SpaceChild()->CollisionPriority = 7;
  A->SpaceChild()->CollisionUncollideDelta = 0.5f;
  TMemoryStream S;
  A->SpaceChild()->WriteToStream(&S);
  EXPECT_EQ(S.Size(), cSpaceChildCollisionRecordSize);
  B->SpaceChild()->SetCollisionDetection(false);
  S.SetPosition(0);
  B->SpaceChild()->ReadFromStream(&S);
  EXPECT_TRUE(B->SpaceChild()->CollisionDetection());
  EXPECT_EQ(B->SpaceChild()->CollisionPriority, 7);
  EXPECT_EQ(B->SpaceChild()->CollisionBoundingMode(), cbmSphere);
  EXPECT_FLOAT_EQ(B->SpaceChild()->CollisionUncollideDelta, 0.5f);

  TMemoryStream Short;
  Short.WriteBuffer(S.Memory(), 45);
  Short.SetPosition(0);
  EXPECT_THROW(B->SpaceChild()->ReadFromStream(&Short), ECollisionData);
  String Bad(reinterpret_cast<const char*>(S.Memory()), 46);
  Bad[1] = char(9);
  TMemoryStream BadStream;
  BadStream.WriteBuffer(Bad.data(), 46);
  BadStream.SetPosition(0);
  B->SpaceChild()->CollisionPriority = 1;
  EXPECT_THROW(B->SpaceChild()->ReadFromStream(&BadStream), ECollisionData);
  EXPECT_EQ(B->SpaceChild()->CollisionPriority, 1);   // nothing changed
}

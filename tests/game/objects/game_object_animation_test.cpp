// The game object's frame animation: modes, frame positions, children following their parent by
// their synchronise option, transformation frames and master changes.
#include <gtest/gtest.h>

#include "game/objects/game_object_fixture.h"
#include "game/players/players.h"

namespace {

class TGameObjectAnimationTest : public TGameObjectTest
{
protected:
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    // The wheel's own cycles lie elsewhere than the cart's, so a copied state and a played name differ.
    AddActor("CartModel", {{"Walk", 0, 3}, {"Run", 10, 20}, {"Stand", 10, 10}});
    AddActor("WheelModel", {{"Run", 2, 8}, {"Walk", 4, 6}});
    Animated(AddType("Cart", {}), "CartModel", fasoInherited, true);
  }
  TXLODActor* AddActor(const char* AName, const std::vector<TSampleCycle>& ACycles)
  {
    auto* Item = FActors.AddItem();
    Item->SetLibActorName(AName);
    Item->SetLODActor(SampleLODActor(AName, {"Body"}, ACycles, {0.5f, 0.5f, 0.5f}, 24));
    return Item->LODActor();
  }
  static TXObjectItem* Animated(TXObjectItem* AItem, const char* AActor, TXFrameAnimationSynchronizeOption AOption,
                                bool ASwitch)
  {
    AItem->Properties()->ActorProperty()->LODActorName = AActor;
    TXFrameAnimationProperty* F = AItem->Properties()->FrameAnimationProperty();
    F->Enabled = true;
    F->FrameAnimationSynchronizeOption = AOption;
    F->FrameAnimationSwitchChildren = ASwitch;
    return AItem;
  }
  // A cart with one wheel child of each option (in option order).
  TXGameObject* CartWithWheels()
  {
    const TXFrameAnimationSynchronizeOption Options[] = {fasoInherited, fasoFrame, fasoAnimation, fasoNone};
    const char* Names[] = {"WheelI", "WheelF", "WheelA", "WheelN"};
    for (Integer I = 0; I < 4; ++I)
      if (!FRace->FindObjectByBaseName(Names[I]))
        Animated(AddType(Names[I], {}), "WheelModel", Options[I], false);
    TXGameObject* Cart = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
    for (const char* N : Names)
      Cart->AddChildObject("Kingdom", N);
    return Cart;
  }
};

TEST_F(TGameObjectAnimationTest, FramePositionCountsFromTheFrameAfterTheStart)
{
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  G->SetFrameAnimation("Run");
  ASSERT_EQ(G->GetStartFrame(), 10);
  ASSERT_EQ(G->GetEndFrame(), 20);
  const std::pair<Single, Integer> Cases[] = {{0.0f, 10}, {0.04f, 11}, {0.5f, 15}, {1.0f, 20}};
  for (const auto& [Fraction, Frame] : Cases) {
    SCOPED_TRACE(Fraction);
    G->SetCurrentFrameDelta(0.5f);
    G->SetFramePosition(Fraction);
    EXPECT_EQ(G->GetCurrentFrame(), Frame);
    EXPECT_EQ(G->LODProxyActor()->CurrentFrameDelta(), 0.0f);
  }
  G->SetFrameAnimation("Stand");                 // a span of 0 leaves the frame
  G->SetCurrentFrameDelta(0.5f);
  G->SetFramePosition(0.5f);
  EXPECT_EQ(G->GetCurrentFrame(), 10);
  EXPECT_EQ(G->LODProxyActor()->CurrentFrameDelta(), 0.5f);

  // Without an enabled frame animation property nothing of this runs.
  G->Properties()->FrameAnimationProperty()->Enabled = false;
  G->SetFrameAnimation("Walk");
  EXPECT_EQ(G->GetFrameAnimationName(), "Stand");
  EXPECT_EQ(G->GetAnimationCyclesList(), nullptr);
  EXPECT_EQ(G->GetRandomOffsetFrameAnimation(), acsaDefault);
}

TEST_F(TGameObjectAnimationTest, StoppingAPlayOnceAnimationLeavesItOnItsEndFrame)
{
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  G->SetFrameAnimation("Run");
  G->SetAnimationMode(aamPlayOnce);
  G->SetAnimationProgress(0.3f);
  EXPECT_EQ(G->GetCurrentFrame(), 13);
  G->SetAnimationMode(aamNone);
  EXPECT_EQ(G->GetCurrentFrame(), 20);
  EXPECT_EQ(G->GetAnimationMode(), aamNone);
  G->SetAnimationMode(aamLoop);                  // another mode keeps the frame
  G->SetAnimationProgress(0.5f);
  G->SetAnimationMode(aamNone);
  EXPECT_EQ(G->GetCurrentFrame(), 15);
}

TEST_F(TGameObjectAnimationTest, ChildrenFollowTheirParentBySynchroniseOption)
{
  TXGameObject* Cart = CartWithWheels();
  ASSERT_EQ(Cart->GetChildCount(), 4);
  TXGameObject *I = Cart->GetChild(0), *F = Cart->GetChild(1), *A = Cart->GetChild(2), *N = Cart->GetChild(3);

  Cart->SetAnimationMode(aamLoop);
  Cart->SetFrameAnimation("Run");
  // Inherited and frame copy the cart's whole state; animation plays the cart's animation in its own
  // frames; none plays the name it is given, here the same.
  for (TXGameObject* C : {I, F}) {
    EXPECT_EQ(C->GetStartFrame(), 10);
    EXPECT_EQ(C->GetEndFrame(), 20);
    EXPECT_EQ(C->GetAnimationMode(), aamLoop);
  }
  for (TXGameObject* C : {A, N}) {
    EXPECT_EQ(C->GetFrameAnimationName(), "Run");
    EXPECT_EQ(C->GetStartFrame(), 2);
  }
  EXPECT_EQ(A->GetAnimationMode(), aamLoop);

  // Asked directly, an animation-following child still plays the parent's animation, a free one
  // the given one; the mode of an inherited or animation-following child stays the parent's.
  A->SetFrameAnimation("Walk");
  N->SetFrameAnimation("Walk");
  EXPECT_EQ(A->GetFrameAnimationName(), "Run");
  EXPECT_EQ(N->GetFrameAnimationName(), "Walk");
  for (TXGameObject* C : {I, F, A, N})
    C->SetAnimationMode(aamPlayOnce);
  EXPECT_EQ(I->GetAnimationMode(), aamLoop);
  EXPECT_EQ(F->GetAnimationMode(), aamPlayOnce);
  EXPECT_EQ(A->GetAnimationMode(), aamLoop);
  EXPECT_EQ(N->GetAnimationMode(), aamPlayOnce);

  // Progress: the frame followers take the parent's frame, the animation follower its own fraction,
  // the free child stays.
  N->SetFrameAnimation("Run");
  // A request during a blend waits in the queue (the animation follower restarts, so it blends).
  EXPECT_TRUE(A->LODProxyActor()->HasQueuedAnimation());
  Cart->CommitQueuedAnimations();
  EXPECT_FALSE(A->LODProxyActor()->HasQueuedAnimation());
  Cart->SetAnimationProgress(0.5f);
  EXPECT_EQ(Cart->GetCurrentFrame(), 15);
  EXPECT_EQ(I->GetCurrentFrame(), 15);
  EXPECT_EQ(F->GetCurrentFrame(), 15);
  EXPECT_EQ(A->GetCurrentFrame(), 5);
  EXPECT_EQ(N->GetCurrentFrame(), 2);

  // Index requests pass the cart's index on; frame followers copy the state again.
  Cart->SetFrameAnimationIndex(0, false);
  Cart->CommitQueuedAnimations();
  EXPECT_EQ(Cart->GetFrameAnimationName(), "Walk");
  EXPECT_EQ(I->GetEndFrame(), 3);
  EXPECT_EQ(A->GetFrameAnimationName(), "Walk");
  EXPECT_EQ(A->GetStartFrame(), 4);
  EXPECT_EQ(N->GetFrameAnimationIndex(), 0);
  EXPECT_EQ(N->GetFrameAnimationName(), "Run");  // the wheel's index 0
}

TEST_F(TGameObjectAnimationTest, ChildrenSyncToTheirParentBeforeTheyAreDrawn)
{
  TXGameObject* Cart = CartWithWheels();
  TXGameObject *F = Cart->GetChild(1), *A = Cart->GetChild(2), *N = Cart->GetChild(3);
  Cart->SetAnimationMode(aamLoop);
  Cart->SetFrameAnimation("Run");
  Cart->LODProxyActor()->Speed = 1.5f;
  Cart->LODProxyActor()->StoreProgressTimes({0.1, 7.0});
  Cart->LODProxyActor()->SetCurrentFrame(17);
  TXPlayers Players;                             // their step's times are the cadencer's
  FPlayer.SetPlayers(&Players);
  Players.Advance({0.5, 3.0});

  for (TXGameObject* C : {F, A, N})
    C->SyncAnimationFromParent();
  EXPECT_EQ(F->GetCurrentFrame(), 17);
  EXPECT_EQ(F->LODProxyActor()->Speed, 1.5f);
  EXPECT_EQ(A->LODProxyActor()->StoredTimes().NewTime, 7.0);
  EXPECT_EQ(A->LODProxyActor()->Speed, 1.5f);
  EXPECT_EQ(A->GetStartFrame(), 2);              // the same animation name: not restarted
  // A free child without a mode does not animate; with one it runs on the players' times.
  N->SetAnimationMode(aamNone);
  N->LODProxyActor()->StoreProgressTimes({0, 0});
  N->SyncAnimationFromParent();
  EXPECT_EQ(N->LODProxyActor()->StoredTimes().NewTime, 0.0);
  N->SetAnimationMode(aamLoop);
  N->SyncAnimationFromParent();
  EXPECT_EQ(N->LODProxyActor()->StoredTimes().NewTime, 3.0);
  FPlayer.SetPlayers(nullptr);
}

TEST_F(TGameObjectAnimationTest, TransformationFramesBakeIntoThePositionBlendedDuringABlend)
{
  // The sample actor's frame f lies at (f, 0, 0).
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Cart", {10, 0, 0});
  G->SetFrameAnimation("Walk");
  G->SetCurrentFrame(1);
  G->TLFToMatrix();
  EXPECT_FLOAT_EQ(G->GetWorldPosition().X, 11);

  G->Position()->SetAsAffineVector({10, 0, 0});
  G->Scale()->SetAsAffineVector({2, 2, 2});                       // the offset is turned (and scaled) by the local matrix
  G->LODProxyActor()->SetBlendFrames(3, 0, 4);   // w = (4 - 3) / 4: a quarter of the blend frame
  G->TLFToMatrix();
  EXPECT_FLOAT_EQ(G->GetWorldPosition().X, 10 + 2 * 1.5f);

  G->LODProxyActor()->QueueAnimation(1);
  G->TLFAnimationStop();
  const Integer Identity = G->GetLODActor()->GetIdentityTLFFrame();
  EXPECT_EQ(G->GetCurrentFrame(), Identity);
  EXPECT_EQ(G->GetStartFrame(), Identity);
  EXPECT_EQ(G->GetEndFrame(), Identity);
  EXPECT_EQ(G->GetAnimationMode(), aamNone);
  EXPECT_EQ(G->GetCurrentFrameBlend(), -1);
  EXPECT_FALSE(G->LODProxyActor()->HasQueuedAnimation());

  // Without transformation frames both do nothing.
  G->GetLODActor()->TransformationFrameList().ClearTransforms();
  G->Position()->SetAsAffineVector({1, 2, 3});
  G->TLFToMatrix();
  G->TLFAnimationStop();
  EXPECT_FLOAT_EQ(G->GetWorldPosition().X, 1);
  EXPECT_EQ(G->GetCurrentFrame(), Identity);
}

TEST_F(TGameObjectAnimationTest, AMasterChangeTakesTheChildrenToTheNewAnimationGroup)
{
  TXLODActor* Day = AddActor("DayModel", {{"Run", 10, 20}});
  TXLODActor* Night = AddActor("NightModel", {{"Run", 10, 20}});
  for (TXLODActor* A : {Day, Night})
    A->AAGroups = {Day, Night};
  Day->AAGroup = 0;
  Night->AAGroup = 1;
  Animated(FRace->FindObjectByBaseName("Cart"), "DayModel", fasoInherited, true);
  Animated(AddType("Rider", {}), "DayModel", fasoFrame, false);
  TXGameObject* Cart = FPlayer.CreateGameObject("Kingdom", "Cart", {0, 0, 0});
  TXGameObject* Rider = Cart->AddChildObject("Kingdom", "Rider");
  ASSERT_TRUE(Cart && Rider);
  ASSERT_EQ(Rider->GetLODActor(), Day);
  ASSERT_TRUE(Cart->LODProxyActor()->SwitchToAAGroup(1));
  EXPECT_EQ(Cart->GetLODActor(), Night);
  EXPECT_EQ(Rider->GetLODActor(), Night);
}

}  // namespace

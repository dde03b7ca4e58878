// The track point's flight, turning towards a target and formation slots.
#include <cmath>

#include "game/objects/track_point.h"
#include "game_object_fixture.h"

namespace {

class TTrackPointMovementTest : public TGameObjectTest
{
protected:
  TXGameObject* MakeMover(const String& AName, const TVector3f& APosition, Single AMoveStep = 1, Single ATurnStep = 90)
  {
    if (!FRace->FindObjectByBaseName(AName)) {
      TXObjectItem* Type = AddType(AName, {{"Idle", ""}, {"Done", cCount}}, 0);
      TXProperties* P = Type->Properties();
      P->MoveProperty()->Enabled = true;
      P->MoveProperty()->MoveStep = AMoveStep;
      P->MoveProperty()->MoveStepInterval = 100;
      P->MoveProperty()->EpsilonDistance = 0.05f;
      P->RotateProperty()->Enabled = true;
      P->RotateProperty()->TurnStep = ATurnStep;
      P->RotateProperty()->TurnStepInterval = 100;
    }
    return FPlayer.CreateGameObject("Kingdom", AName, APosition);
  }
  static TVector3f At(TXGameObject* AObject)
  {
    const TVector4f& P = AObject->Position()->AsVector();
    return {P.X, P.Y, P.Z};
  }
};

} // namespace

TEST_F(TTrackPointMovementTest, AnArrowFliesItsCurveAndLandsOnTheTarget)
{
  TXGameObject* A = MakeMover("Arrow", {0, 0, 0});
  ASSERT_NE(A, nullptr);
  TXTrackPoint* T = A->TrackPoint();
  T->ArrowStartPosition = {0, 0, 0};
  T->ArrowTargetPosition = {10, 0, 0};
  T->ArrowDirection = {1, 0, 0};
  T->ArrowAngle = 45;
  T->ArrowSpeed = 10;
  T->ArrowSpeedFactor = 1;
  T->RaycastArrow = false;
  T->OnStateArrowTargetReached = "Done";
  T->Fly = true;
  for (int I = 0; I < 7; ++I)
    Frame(0.1);
  // At 0.7 s: x = 7.07 * 0.7, y = 7.07 * 0.7 - 9.8 * 0.49 / 2.
  EXPECT_NEAR(At(A).X, 4.95f, 0.01f);
  EXPECT_NEAR(At(A).Y, 2.55f, 0.01f);
  EXPECT_TRUE(T->Fly);
  EXPECT_LT(T->ArrowDirection.Y, 0.1f);          // the slope follows the curve
  for (int I = 0; I < 7; ++I)
    Frame(0.1);
  EXPECT_TRUE(T->Fly);                           // 1.4 s of the 1.414
  Frame(0.1);
  EXPECT_FALSE(T->Fly);
  EXPECT_FLOAT_EQ(At(A).X, 10);
  EXPECT_FLOAT_EQ(At(A).Z, 0);
  EXPECT_NEAR(T->ArrowTime, 1.4142f, 1e-3);
  EXPECT_EQ(Ticks(A), 1);                        // the landing state ran once

  // A shot straight up has no horizontal speed: it lands at once instead of flying for ever.
  T->ArrowAngle = 90;
  T->ArrowTime = 0;
  T->Fly = true;
  Frame(0.1);
  EXPECT_FALSE(T->Fly);
  EXPECT_TRUE(std::isfinite(At(A).X));
}

TEST_F(TTrackPointMovementTest, TurningTowardsCoordinatesRunsItsStateWhenFacingThem)
{
  TXGameObject* G = MakeMover("Guard", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->TrackPoint();
  T->RotatingTargetCoords = {-5, 0, 0};         // straight behind: 180 degrees at 900 a second
  T->OnStateDirectionReached = "Done";
  T->SetTargetRotatingMode(2);
  Frame(0.1);
  EXPECT_EQ(T->TargetRotatingMode, 2);
  EXPECT_EQ(Ticks(G), 0);
  Frame(0.1);
  EXPECT_EQ(T->TargetRotatingMode, 0);
  EXPECT_EQ(Ticks(G), 1);
  EXPECT_NEAR(T->Heading().X, -1, 1e-3);
  EXPECT_FLOAT_EQ(At(G).X, 0);                   // turned on the spot
}

TEST_F(TTrackPointMovementTest, AFollowerKeepsToItsFormationSlotAndStopsWithTheLeader)
{
  TXGameObject* L = MakeMover("Knight", {0, 0, 0}, 0.5f);
  TXGameObject* F = MakeMover("Knight", {-6, 0, 4}, 0.5f);
  ASSERT_TRUE(L && F);
  TXGroup* Group = FPlayer.AddGroup();
  Group->AddGameObject(L);
  Group->AddGameObject(F);
  Group->Flagman = L->Handle();
  L->TrackPoint()->AddFollowPoint({-2, 0, 0});  // two units behind the leader
  L->TrackPoint()->AddPoint({20, 0, 0});
  L->TrackPoint()->SetMovementMode(mmDoTrackOnce);
  L->TrackPoint()->UpdateTargetPoint();
  TXTrackPoint* T = F->TrackPoint();
  T->FollowTheFlagmanPointIndex = 0;
  T->FollowMoveMaxRange = 4;
  T->FollowMinMoveStep = 0.1f;
  T->FollowMaxMoveStep = 1.0f;
  T->FollowMinTurnStep = 30;
  T->FollowMaxTurnStep = 90;
  T->OnStateEndPointReached = "Done";
  T->SetMovementMode(mmDoTrackPosition);
  EXPECT_NE(T->GetMovementMode(), mmNone);       // a slot keeps the movement without points
  Frame(0.1);
  // Far from the slot the follower runs at its top step (a unit each 100 ms).
  EXPECT_FLOAT_EQ(T->MoveStep, 1.0f);
  for (int I = 0; I < 80; ++I)
    Frame(0.1);
  EXPECT_EQ(L->TrackPoint()->GetMovementMode(), mmNone);
  EXPECT_NEAR(At(L).X, 20, 0.06f);
  EXPECT_LT(std::hypot(At(F).X - (At(L).X - 2), At(F).Z - At(L).Z), 0.06f);
  EXPECT_EQ(T->GetMovementMode(), mmNone);       // the leader stands, so the follower stopped
  EXPECT_EQ(Ticks(F), 1);
}

// The track point's flight, turning towards a target and formation slots.
#include <algorithm>
#include <cmath>

#include "game/environment/track_point_preset.h"
#include "game/objects/animation_controller.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game_object_fixture.h"

namespace {

class TTrackPointMovementTest : public TGameObjectTest
{
protected:
  // AInterval 100 ticks the object in its player's section, which also plays its animation.
  // AAnimated: the type plays frame animations (its frame animation property is on).
  TXGameObject* MakeMover(const String& AName, const TVector3f& APosition, Single AMoveStep = 1, Single ATurnStep = 90,
                          Integer AInterval = 0, bool AAnimated = false)
  {
    if (!FRace->FindObjectByBaseName(AName)) {
      TXObjectItem* Type = AddType(AName, {{"Idle", ""}, {"Done", cCount}}, AInterval);
      TXProperties* P = Type->Properties();
      P->FrameAnimationProperty()->Enabled = AAnimated;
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

class TSampleWallCell : public TXWallCellLink
{
public:
  explicit TSampleWallCell(const TVector3f& APosition) : FPosition(APosition) {}
  TXGameObject* GetObject() const override { return FObject; }
  void SetObject(TXGameObject* AObject) override { FObject = AObject; }
  TVector3f GetCellPosition() const override { return FPosition; }

private:
  TVector3f FPosition;
  TXGameObject* FObject = nullptr;
};

void ExpectVector(const TVector3f& A, const TVector3f& B, const char* AWhat)
{
  EXPECT_NEAR(A.X, B.X, 1e-4) << AWhat;
  EXPECT_NEAR(A.Y, B.Y, 1e-4) << AWhat;
  EXPECT_NEAR(A.Z, B.Z, 1e-4) << AWhat;
}

} // namespace

TEST_F(TTrackPointMovementTest, PointQueriesFollowTheWalkingOrderAndTheReachDistance)
{
  TXGameObject* G = MakeMover("Scout", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  for (const TVector3f& P : {TVector3f{0, 0, 0}, TVector3f{10, 0, 0}, TVector3f{10, 0, 10}})
    T->AddPoint(P);
  T->EpsilonDistance = 0.5f;
  auto Place = [G](Single AX, Single AZ) { G->Position()->SetVector4NoNotify({AX, 0, AZ, 1}); };
  EXPECT_TRUE(T->IsStartPointIndex());
  Place(2, 0);
  EXPECT_FALSE(T->IsStartPointIndex());

  // The direction at a point by the mode: a loop wraps, a bounce turns back, a single walk keeps
  // its last segment, a held position and an index outside the points have the default.
  const Single H = std::sqrt(0.5f);
  const struct { TXMovementMode Mode; Integer Index; TVector3f Want; } Cases[] = {
      {mmNone, 0, {1, 0, 0}},          {mmDoTrackOnce, 1, {0, 0, 1}},           {mmDoTrackOnce, 2, {0, 0, 1}},
      {mmDoTrackListLoop, 2, {-H, 0, -H}}, {mmDoTrackListBounceForward, 2, {0, 0, -1}},
      {mmDoTrackListBounceBackward, 1, {-1, 0, 0}}, {mmDoTrackListBounceBackward, 0, {1, 0, 0}},
      {mmDoTrackPosition, 1, {1, 0, 0}}, {mmDoTrackListLoop, 3, {1, 0, 0}}, {mmDoTrackListLoop, -1, {1, 0, 0}}};
  for (const auto& C : Cases) {
    T->MovementMode = C.Mode;
    ExpectVector(T->GetPointDirection(C.Index), C.Want, EnumValueName(MovementModeNames, C.Mode).c_str());
  }
  T->MovementMode = mmNone;
  T->RestorePointIndex(2);
  ExpectVector(T->GetCurrentPointDirection(), {0, 0, 1}, "current");
  T->RestorePointIndex(0);
  ExpectVector(T->GetCurrentPointDirection(), {1, 0, 0}, "current at 0");

  // The end point: reached within the distance at the last index, always past the points, never
  // with the external point on.
  T->RestorePointIndex(2);
  Place(10, 9.7f);
  EXPECT_TRUE(T->IsEndPointIndex());
  T->SetExtPointEnabled(true);
  EXPECT_FALSE(T->IsEndPointIndex());
  T->SetExtPointEnabled(false);
  Place(10, 9);
  EXPECT_FALSE(T->IsEndPointIndex());
  T->RestorePointIndex(3);
  EXPECT_TRUE(T->IsEndPointIndex());

  // The move direction the group sums: the leg into max(path start, current) while walking, the
  // facing at the end point or at the first point, the leg unscaled when it is shorter than 0.1.
  G->Direction()->SetAsAffineVector({0, 0, -1});
  const TVector3f Facing = G->GetTransformedVirtualDirection();
  const struct { Integer Index, PathStart; TVector3f Where, Want; } Legs[] = {
      {1, -1, {5, 0, 0}, {1, 0, 0}}, {1, 2, {5, 0, 0}, {0, 0, 1}}, {2, 0, {10, 0, 5}, {0, 0, 1}},
      {0, -1, {0, 0, 0}, Facing},    {3, -1, {5, 0, 0}, Facing},   {2, -1, {10, 0, 10}, Facing}};
  for (const auto& L : Legs) {
    T->RestorePointIndex(L.Index);
    T->PathStartIndex = L.PathStart;
    Place(L.Where.X, L.Where.Z);
    ExpectVector(G->GetMoveDirection(), L.Want, "move direction");
  }
  T->PathStartIndex = -1;
  T->Points[2].Position = {10, 0, 0.05f};
  T->RestorePointIndex(2);
  Place(4, 4);
  ExpectVector(G->GetMoveDirection(), {0, 0, 0.05f}, "short leg");
  T->Points[2].Position = {10, 0, 10};

  // A collecting point counts once the object stands at it, with the index already past it.
  T->Points[1].GreenIndex = 1;
  T->RestorePointIndex(2);
  Place(10.2f, 0);
  EXPECT_TRUE(T->IsGreenPointIndex());
  Place(12, 0);
  EXPECT_FALSE(T->IsGreenPointIndex());

  // The target point moves the current point, or only itself without points.
  T->SetTargetPoint({7, 0, 7});
  ExpectVector(T->GetPoint(2), {7, 0, 7}, "moved point");
  T->ClearPoints();
  T->SetTargetPoint({3, 0, 3});
  ExpectVector(T->TargetPoint, {3, 0, 3}, "target");
  EXPECT_EQ(T->GetPointCount(), 0);

  // The clamped index moves on to the next one in the walking order and runs the point state.
  for (const TVector3f& P : {TVector3f{0, 0, 0}, TVector3f{10, 0, 0}, TVector3f{10, 0, 10}})
    T->AddPoint(P);
  T->MovementMode = mmDoTrackListLoop;
  T->RestorePointIndex(1);
  T->OnStatePointChanged = "Done";
  T->SetCurrentPointIndexClamped(7);
  EXPECT_EQ(T->CurrentPointIndex(), 0);          // 7 clamps to 2, the loop goes on to 0
  EXPECT_EQ(Ticks(G), 1);
  T->SetCurrentPointIndexClamped(2);
  EXPECT_EQ(Ticks(G), 1);                        // 2 goes on to 0: unchanged, no state
}

TEST_F(TTrackPointMovementTest, AMovementPlaysItsMoveAndStandAnimationsAndTakesTheWallCellItStopsOn)
{
  TXGameObject* G = MakeMover("Strider", {0, 0, 0}, 1, 90, 0, true);
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  T->AnimationNameMove = "Walk";
  T->AnimationNameStand = "Stand";
  T->AddPoint({20, 0, 0});
  G->SetFrameAnimation("Walk");
  G->SetCurrentFrame(2);
  FPlayer.SetNewTime(FTime + 0.3);               // the project is 0.3 s past the object's last update
  T->SetMovementMode(mmDoTrackOnce);
  EXPECT_EQ(G->GetFrameAnimationName(), "Walk");
  EXPECT_EQ(G->GetCurrentFrame(), 0);            // restarted from its first frame
  EXPECT_NEAR(T->CarriedTime, -0.3, 1e-9);       // the walk counts from now
  TSampleWallCell Cell({0.1f, 0, 0.1f});
  T->SetWantWallCell(&Cell);
  T->SetMovementMode(mmNone);
  EXPECT_EQ(G->GetFrameAnimationName(), "Stand");
  EXPECT_EQ(T->WallCell(), &Cell);               // within 0.2 of the cell
  EXPECT_EQ(Cell.GetObject(), G);
  T->SetMovementMode(mmDoTrackOnce);
  EXPECT_EQ(T->WallCell(), nullptr);             // a new movement leaves it
  EXPECT_EQ(Cell.GetObject(), nullptr);

  // In a formation slot the follow animations stand in for the track point's own.
  T->FollowAnimMove = "Stand";
  T->FollowAnimStand = "Walk";
  T->FollowTheFlagmanPointIndex = 0;
  T->SetMovementMode(mmNone);
  EXPECT_EQ(T->AnimationNameStand, "Walk");
  EXPECT_EQ(G->GetFrameAnimationName(), "Walk");
  T->SetMovementMode(mmDoTrackPosition);
  EXPECT_EQ(T->AnimationNameMove, "Stand");
  EXPECT_EQ(G->GetFrameAnimationName(), "Stand");
}

TEST_F(TTrackPointMovementTest, ATurnStopsTheWalkMeasuresItsAngleAndStandsWhenDone)
{
  TXGameObject* G = MakeMover("Turner", {0, 0, 0}, 1, 45, 0, true);
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  T->AnimationNameMove = "Walk";
  T->AnimationNameStand = "Stand";
  T->EpsilonAngle = 0.99f;
  T->AddPoint({20, 0, 0});
  T->SetMovementMode(mmDoTrackOnce);
  const TVector3f Heading = T->Heading();
  // A quarter turn to the side of the heading's +90 degrees, and one to the other side.
  T->RotatingTargetCoords = {-Heading.Z * 5, 0, Heading.X * 5};
  EXPECT_NEAR(T->GetRotatingAngleLeft(2), 0, 1e-5);
  const bool Side = T->GetRotatingEndReached(2);
  T->RotatingTargetCoords = {Heading.Z * 5, 0, -Heading.X * 5};
  EXPECT_NE(T->GetRotatingEndReached(2), Side);
  T->OnStateDirectionReached = "Done";
  T->SetTargetRotatingMode(2);
  EXPECT_EQ(T->MovementMode, mmNone);            // the turn stopped the walk
  EXPECT_NEAR(T->RotatingAngle, 90, 1e-3);
  EXPECT_EQ(G->GetFrameAnimationName(), "Walk");
  EXPECT_FALSE(T->IsObservationRotatingEnd());
  EXPECT_GE(T->TurnCounter, 1);
  Frame(0.1);                                    // 45 of the 90 degrees
  EXPECT_EQ(T->TargetRotatingMode, 2);
  Frame(0.1);
  Frame(0.1);
  EXPECT_EQ(T->TargetRotatingMode, 0);
  EXPECT_EQ(Ticks(G), 1);
  EXPECT_EQ(G->GetFrameAnimationName(), "Stand");
  EXPECT_TRUE(T->IsObservationRotatingEnd());
}

TEST_F(TTrackPointMovementTest, TheEndStateRunsByTheIndexLookedUpForItsCurrentName)
{
  TXGameObject* G = MakeMover("Runner", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  TXStateMachine* M = G->GetStateMachine();
  T->SetOnStateEndPointReached("Done");
  EXPECT_EQ(T->GetEndPointStateIndex(), M->IndexOfState("Done"));
  T->SetOnStateEndPointReached("Idle");
  EXPECT_EQ(T->GetEndPointStateIndex(), M->IndexOfState("Idle"));
  T->OnStateEndPointReached = "Done";           // written directly, as scripts and loading do
  EXPECT_EQ(T->GetEndPointStateIndex(), M->IndexOfState("Done"));
  T->SetOnStateCollectingPointReached("Nowhere");
  EXPECT_EQ(T->GetCollectingPointStateIndex(), -1);
  T->AddPoint({0.5f, 0, 0});
  T->SetMovementMode(mmDoTrackOnce);
  Frame(0.1);
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_EQ(Ticks(G), 1);
}

TEST_F(TTrackPointMovementTest, AWalkHoldsItsTargetUntilThePointChangesAndSpendsOnlyTimeAboveEpsilon)
{
  TXGameObject* G = MakeMover("Runner", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  T->AddPoint({10, 0, 0});
  T->SetMovementMode(mmDoTrackOnce);
  T->CarriedTime = 0;
  // Times up to 0.00001 s count as none: they are carried, not walked.
  const struct { Double Delta; bool Moves; } Steps[] = {{0.000005, false}, {0.00002, true}};
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Delta);
    G->Position()->SetVector4NoNotify({0, 0, 0, 1});
    T->CarriedTime = 0;
    T->ProgressMovement(S.Delta);
    EXPECT_EQ(At(G).X > 0, S.Moves);
    EXPECT_DOUBLE_EQ(T->CarriedTime, S.Moves ? 0 : S.Delta);
  }
  T->ProgressMovement(0.1);
  EXPECT_NEAR(At(G).X, 1, 1e-3);
  // A target moved on the way (as the slide along a wall moves it) is walked to, not reset.
  T->TargetPoint = {1, 0, 5};
  T->ProgressMovement(0.1);
  EXPECT_GT(At(G).Z, 0.5f);
  T->ProgressMovement(1);
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_NEAR(At(G).X, 1, 1e-3);
  EXPECT_NEAR(At(G).Z, 5, 1e-3);
}

TEST_F(TTrackPointMovementTest, AGreenLastPointOfASingleWalkEndsItAndReportsToTheGroup)
{
  TXGameObject* G = MakeMover("Runner", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXGroup* Group = FPlayer.AddGroup();
  Group->AddGameObject(G);
  Group->MakeCollectingPoints = true;
  const Integer Before = Group->CollectingIndex();
  TXTrackPoint* T = G->GetOwnTrackPoint();
  T->AddPoint({0.5f, 0, 0});
  T->Points[0].GreenIndex = 1;
  T->OnStateEndPointReached = "Done";
  T->SetMovementMode(mmDoTrackOnce);
  T->CarriedTime = 0;
  T->ProgressMovement(0.1);
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_EQ(Ticks(G), 1);
  EXPECT_EQ(Group->CollectingIndex(), Before + 1);
}

TEST_F(TTrackPointMovementTest, ATurnOfTheWalkSetsTheRollAngleFromTheRightVector)
{
  TXGameObject* G = MakeMover("Runner", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TXTrackPoint* T = G->GetOwnTrackPoint();
  // Upright, any turn leaves the right vector level: -90. Leaning 30 degrees: the right vector
  // points down and back, (-0.75, -0.5, -0.433) after a turn of 30 degrees.
  const struct { TVector4f Up; Single Roll; } Cases[] = {{{0, 1, 0, 0}, -90}, {{-0.5f, 0.8660254f, 0, 0}, 300}};
  for (const auto& C : Cases) {
    G->Direction()->SetVector4NoNotify({0, 0, 1, 0});
    G->Up()->SetVector4NoNotify(C.Up);
    T->RotateBy(30);
    EXPECT_NEAR(G->RollAngle(), C.Roll, 1e-3);
    EXPECT_NEAR(G->Up()->AsVector().Y, C.Up.Y, 1e-5) << "turned about the vertical";
  }
}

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
  Group->SetFlagman(L);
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

namespace {

// A walking preset over the sample actor's "Walk" cycle: one speed range, accelerating and braking
// by 0.05 a move interval, idle turns beyond 60 degrees.
TXTrackPointPreset WalkPreset() { return SampleWalkPreset(0.5f, 0.05f, 60); }

} // namespace

TEST_F(TTrackPointMovementTest, APresetWalkAcceleratesCruisesAndBrakesToAStopAtItsEnd)
{
  TXGameObject* G = MakeMover("Walker", {0, 0, 0}, 0.5f, 30, 100);
  ASSERT_NE(G, nullptr);
  G->LODProxyActor()->SetAnimationMode(aamLoop);        // looping: an animation event each cycle
  G->LODProxyActor()->PlayAnimationByName("Walk", true);
  const TXTrackPointPreset Preset = WalkPreset();
  TXTrackPoint* T = G->TrackPoint();
  T->SetPreset(&Preset);
  T->AddPoint({20, 0, 0});
  T->SetCurrentPointIndex(0);
  T->SetMovementMode(mmDoTrackOnce);
  EXPECT_EQ(T->StepKind, 5);                     // straight ahead: a walk, starting with its start animation
  std::vector<Single> Speeds;
  Double Time = 0;
  for (int I = 0; I < 200 && T->GetMovementMode() != mmNone; ++I) {
    Time += 0.05;
    FPlayer.Advance({0.05, Time});
    Speeds.push_back(T->Speed);
  }
  ASSERT_FALSE(Speeds.empty());
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_NEAR(At(G).X, 20, 0.06f);
  // The speed rises by at most the acceleration of an interval each update (the walker's section
  // runs once an interval: every other frame) to the cruising speed, stays there, and falls to zero
  // at the end.
  const auto Top = std::max_element(Speeds.begin(), Speeds.end());
  EXPECT_NEAR(*Top, 0.5f, 1e-4);
  for (auto It = Speeds.begin() + 1; It <= Top; ++It) {
    EXPECT_GE(*It, *(It - 1) - 1e-6f);
    EXPECT_LE(*It - *(It - 1), 0.05f + 1e-5f);
  }
  EXPECT_GT(std::count_if(Speeds.begin(), Top, [](Single V) { return V > 0 && V < 0.5f; }), 5);
  // Braking starts within one frame's step of its distance, so the walk ends slow, not stopped dead.
  EXPECT_LT(T->Speed, 0.2f);
}

TEST_F(TTrackPointMovementTest, AWalkLeavingItsSpeedRangeAimsAtTheSpeedOfTheRangeItLeaves)
{
  TXGameObject* G = MakeMover("Walker", {0, 0, 0}, 0.5f, 30, 100);
  ASSERT_NE(G, nullptr);
  TXTrackPointPreset Preset = WalkPreset();
  Preset.Items[0].MoveStep = 0.2f;
  Preset.Items.push_back(Preset.Items[0]);
  Preset.Items[1].MoveStep = 0.5f;
  TXTrackPoint* T = G->TrackPoint();
  T->SetPreset(&Preset);
  T->AddPoint({20, 0, 0});
  T->SetMovementMode(mmDoTrackOnce);
  const struct { Single From, MoveStep, Range, Target; } Cases[] = {
      {0.2f, 0.6f, 0.5f, 0.2f},    // up into the faster range
      {0.5f, 0.15f, 0.2f, 0.5f},   // down into the slower one
      {0.2f, 0.3f, 0.2f, 0.3f}};   // inside its range: the wanted speed
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.MoveStep);
    T->StepKind = T->RequestedStepKind = 5;
    T->StepPhase = 1;
    T->CorrectInterval = true;
    T->SelectMoveInfo(C.From);
    T->MoveStep = C.MoveStep;
    T->Speed = 0.3f;
    T->OwnerAnimationEvent();
    ASSERT_NE(T->CurrentMoveInfo(), nullptr);
    EXPECT_FLOAT_EQ(T->CurrentMoveInfo()->MoveStep, C.Range);
    EXPECT_FLOAT_EQ(T->TargetSpeed, C.Target);
  }

  // A target moved while the walk's step runs is walked to, not reset to the point.
  T->SetMovementMode(mmNone);
  G->LODProxyActor()->SetAnimationMode(aamLoop);
  G->LODProxyActor()->PlayAnimationByName("Walk", true);
  T->SetMovementMode(mmDoTrackOnce);
  Double Time = 0;
  for (int I = 0; I < 200 && !(T->StepKind == 5 && T->StepPhase == 1 && T->Speed > 0); ++I) {
    Time += 0.05;
    FPlayer.Advance({0.05, Time});
  }
  ASSERT_EQ(T->StepPhase, 1);
  const TVector3f Moved = {At(G).X + 1, 0, 10};
  T->TargetPoint = Moved;
  for (int I = 0; I < 10; ++I) {
    Time += 0.05;
    FPlayer.Advance({0.05, Time});
  }
  EXPECT_GT(At(G).Z, 0.01f);
  for (int I = 0; I < 2000 && T->GetMovementMode() != mmNone; ++I) {
    Time += 0.05;
    FPlayer.Advance({0.05, Time});
  }
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_NEAR(At(G).X, Moved.X, 0.06f);
  EXPECT_NEAR(At(G).Z, Moved.Z, 0.06f);
}

TEST_F(TTrackPointMovementTest, ATargetFarToTheSideStartsWithAnIdleTurnOnTheSpot)
{
  TXGameObject* G = MakeMover("Walker", {0, 0, 0}, 0.5f, 30, 100);
  ASSERT_NE(G, nullptr);
  G->LODProxyActor()->SetAnimationMode(aamLoop);
  G->LODProxyActor()->PlayAnimationByName("Walk", true);
  const TXTrackPointPreset Preset = WalkPreset();
  TXTrackPoint* T = G->TrackPoint();
  T->SetPreset(&Preset);
  // 100 degrees off the heading (+x), beyond the preset's 60.
  const Single A = 100 * 3.14159265f / 180;
  T->AddPoint({10 * std::cos(A), 0, 10 * std::sin(A)});
  T->SetCurrentPointIndex(0);
  T->SetMovementMode(mmDoTrackOnce);
  EXPECT_TRUE(T->StepKind == 6 || T->StepKind == 7) << int(T->StepKind);
  EXPECT_EQ(T->StepPhase, 1);
  Double Time = 0;
  bool Walked = false;
  for (int I = 0; I < 200 && T->GetMovementMode() != mmNone; ++I) {
    Time += 0.05;
    FPlayer.Advance({0.05, Time});
    if (T->StepKind == 6 || T->StepKind == 7) {
      EXPECT_NEAR(std::hypot(At(G).X, At(G).Z), 0, 1e-4) << "an idle turn does not move";
    }
    Walked = Walked || T->StepKind == 5;
  }
  EXPECT_TRUE(Walked);
  EXPECT_EQ(T->GetMovementMode(), mmNone);
  EXPECT_NEAR(At(G).X, 10 * std::cos(A), 0.06f);
  EXPECT_NEAR(At(G).Z, 10 * std::sin(A), 0.06f);
}

TEST_F(TTrackPointMovementTest, AWalkStoppedInItsStepQueuesThePresetsIdleStopOnTheController)
{
  TXGameObject* G = MakeMover("Walker", {0, 0, 0}, 0.5f, 30, 100);
  ASSERT_NE(G, nullptr);
  TXTrackPointPreset Preset = WalkPreset();
  Preset.AnimIdleStop = "Stand";
  TXTrackPoint* T = G->TrackPoint();
  T->SetPreset(&Preset);
  T->AddPoint({20, 0, 0});
  T->SetMovementMode(mmDoTrackOnce);
  EXPECT_TRUE(T->PresetEventsInstalled());
  T->StepPhase = 1;                              // the walk's cycle runs
  T->RequestedStepKind = T->StepKind = 5;
  T->SetMovementMode(mmNone);
  EXPECT_FALSE(T->PresetEventsInstalled());
  EXPECT_EQ(G->AnimationController()->QueuedAnimation(), G->LODProxyActor()->Master()->Animations()->IndexOfName("Stand"));
  EXPECT_EQ(T->StepKind, 0);
}

// The group on the ground: layout, queries, line tests and routes over one obstacle fixture, a world
// of 64 x 64 cells (x and z from -16 to 16) whose blocked cells the tests draw.
#include <algorithm>
#include <cmath>

#include "game/objects/track_node_set.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/polyline.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "players_world.h"

namespace {

constexpr Integer cBlocked = 255;

class TGroupGroundTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FPlayers.World = &FWorld;
    FServices.Time = 1;
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
    FBlue = AddPlayer("Blue");
  }
  // Blocks the cells of the world rectangle [X0, X1) x [Z0, Z1).
  void Block(Single AX0, Single AZ0, Single AX1, Single AZ1)
  {
    for (Single Z = AZ0; Z < AZ1; Z += 0.5f)
      for (Single X = AX0; X < AX1; X += 0.5f) {
        const TXCellPoint C = FWorld.WorldToCell({X + 0.25f, 0, Z + 0.25f});
        FWorld.SetCellTag(C.Y, C.X, cBlocked);
      }
    FWorld.UpdateBlockFlags();
    FWorld.SetDirty(true);
  }
  bool FreeCell(const TVector3f& P) const
  {
    const TXCellPoint C = FWorld.WorldToCell(P);
    return FWorld.GetCellTag(C.Y, C.X) != cBlocked;
  }
  // Free, or on the edge of a blocked cell (within 0.02).
  bool Free(const TVector3f& P) const
  {
    for (const TVector3f& D : {TVector3f{0, 0, 0}, {0.02f, 0, 0}, {-0.02f, 0, 0}, {0, 0, 0.02f}, {0, 0, -0.02f}})
      if (FreeCell({P.X + D.X, 0, P.Z + D.Z}))
        return true;
    return false;
  }
  // A group of N members standing at APosition in a grid of ACols columns.
  TXGroup* MakeGroup(TXPlayer* APlayer, Integer AMembers, Integer ACols, const TVector3f& APosition,
                     TXGridFormat AFormat = gfLine)
  {
    TXGroup* G = APlayer->AddGroup();
    G->SetRandomOffset(false);
    for (Integer I = 0; I < AMembers; ++I)
      G->AddGameObject(APlayer->CreateGameObject("Kingdom", "Pikeman", APosition));
    G->GameObjectsGrid()->SetGridFormat(AFormat);
    G->GameObjectsGrid()->SetGridCols(ACols);
    G->GameObjectsGrid()->Rebuild();
    return G;
  }
  static TVector3f Last(TXGameObject* O) { return O->TrackPoint()->GetPoint(O->TrackPoint()->GetPointCount() - 1); }
  static TVector3f At(TXGameObject* O) { return XObjectPosition(O); }

  TXWorld FWorld{64, 64};
  TXPlayer* FRed = nullptr;
  TXPlayer* FBlue = nullptr;
};

void Points(TAffineVectorList& AOut, std::initializer_list<TVector3f> AList)
{
  AOut.Empty();
  for (const TVector3f& P : AList)
    AOut.Add(P);
}

String Dump(const TAffineVectorList& L)
{
  String S;
  for (Integer I = 0; I < L.Count(); ++I)
    S += Format("(%g,%g,%g)", L[I].X, L[I].Y, L[I].Z);
  return S;
}

} // namespace

TEST(TPolylineTest, KeysOrderAndBrackets)
{
  TSingleList Keys;
  TAffineVectorList A, B, None, Src, Z, Flat;
  Points(A, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  Points(B, {{1, 0, 0}, {3, 0, 0}});
  MergeBoundaryKeys(&A, &B, &Keys);
  ASSERT_EQ(Keys.Count(), 3) << "the merge stops when the first list is used up";
  EXPECT_EQ(Keys[0] + 10 * Keys[1] + 100 * Keys[2], 210);
  MergeBoundaryKeys(&None, &B, &Keys);
  ASSERT_EQ(Keys.Count(), 2);
  EXPECT_EQ(Keys[0] + 10 * Keys[1], 31);

  Points(Src, {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}});
  TAffineVectorList Out;
  OrderPointsAlongDirection(&Src, {0, 0, 1}, &Out);
  EXPECT_EQ(Dump(Out), "(0,0,0)(1,0,1)(2,0,0)");
  OrderPointsAlongDirection(&Src, {0, 0, -1}, &Out);
  EXPECT_EQ(Dump(Out), "(0,0,0)(2,0,0)");

  TVector3f Lo, Hi;
  Points(Z, {{0, 0, 1}, {2, 0, 3}});
  EXPECT_TRUE(FindKeyBracket(&Z, 1, Lo, Hi));
  EXPECT_FALSE(FindKeyBracket(&Z, 0, Lo, Hi));
  EXPECT_FALSE(FindKeyBracket(&Z, 5, Lo, Hi));
  EXPECT_EQ(Lo.Z, 3);
  EXPECT_FALSE(FindKeyBracket(&None, 1, Lo, Hi));
  TVector3f PA, PB;
  Points(Flat, {{0, 0, -1}, {2, 0, -1}});
  EXPECT_FLOAT_EQ(InterpolateBoundaryPair(&Z, &Flat, PA, PB, 1), 3);
  EXPECT_FLOAT_EQ(PA.Z, 2);
  EXPECT_FLOAT_EQ(InterpolateBoundaryPair(&Z, nullptr, PA, PB, 1), 0);
}

TEST_F(TGroupGroundTest, RowsAndRingsAtTheTarget)
{
  TXGroup* G = MakeGroup(FRed, 6, 3, {0, 0, 0});
  G->TargetPosition = {2, 0, 3};
  G->Angle = 0;
  G->UseArrowAngle = true;
  G->ApplyFormation();                         // design time: members move at once
  const TXGameObjectsGrid& Grid = *G->GameObjectsGrid();
  for (Integer Row = 0; Row < 2; ++Row)
    for (Integer Col = 0; Col < 3; ++Col) {
      const TVector3f P = At(Grid.GetCell(Row, Col));
      EXPECT_NEAR(P.X, 2 + (Col - 1) * 0.5f, 1e-4) << "the left column has the least x";
      EXPECT_NEAR(P.Z, 3 + Row * 0.5f, 1e-4) << "the rows lie behind a formation facing -z";
    }
  EXPECT_NEAR(G->TargetDirection.Z, -1, 1e-6);

  // Rings of MinX = MinY = 0.5 hold 6, 12 and 18 places; one or two members have the radius MinY.
  EXPECT_EQ(G->RingCapacity(1), 6);
  EXPECT_EQ(G->RingCapacity(2), 12);
  EXPECT_EQ(G->RingCapacity(3), 18);
  TXGroup* Two = MakeGroup(FRed, 2, 2, {0, 0, 0});
  EXPECT_FLOAT_EQ(Two->GetCircularRadius(), 0.5f);

  // Eight members without leaders: ring 1 takes entries 7 down to 2, ring 2 entries 1 and 0.
  TXGroup* R = MakeGroup(FRed, 8, 3, {0, 0, 0});
  R->Circular = true;
  R->TargetPosition = {0, 0, 0};
  R->TargetDirection = {0, 0, -1};
  R->ApplyFormation();
  ASSERT_TRUE(R->CircularBuilded);
  for (Integer I = 0; I < 8; ++I)
    EXPECT_NEAR(std::hypot(At(R->OrderedMembers[size_t(I)]).X, At(R->OrderedMembers[size_t(I)]).Z), I >= 2 ? 0.5f : 1.0f, 1e-4)
        << "entry " << I;
  // A wall through the outer ring: rows instead.
  Block(-16, 0.5f, 16, 1.5f);
  R->ApplyFormation();
  EXPECT_FALSE(R->CircularBuilded);
}

TEST_F(TGroupGroundTest, ALeaderOfPriorityFiveHundredTakesTheCentre)
{
  AddType("Captain", 0)->Properties()->MainProperty()->Priority = 500;
  TXGroup* R = MakeGroup(FRed, 4, 2, {3, 0, 3});
  TXGameObject* Captain = FRed->CreateGameObject("Kingdom", "Captain", {3, 0, 3});
  R->AddGameObject(Captain);
  R->Circular = true;
  R->TargetPosition = {1, 0, 1};
  R->ApplyFormation();
  ASSERT_EQ(R->OrderedMembers.back(), Captain);
  EXPECT_NEAR(At(Captain).X, 1, 1e-5);
  EXPECT_NEAR(At(Captain).Z, 1, 1e-5);
}

TEST_F(TGroupGroundTest, JitterDrawsTwoValuesPerPlaceFromThePlayer)
{
  TXGroup* G = MakeGroup(FRed, 5, 5, {0, 0, 0});
  G->TargetPosition = {0, 0, 0};
  G->ApplyFormation();
  const TVector3f Plain = At(G->GetGameObject(0));
  G->ApplyFormation();
  EXPECT_NEAR(At(G->GetGameObject(0)).X, Plain.X, 1e-6) << "without jitter the places repeat";
  G->SetRandomOffset(true);
  FRed->RandomKey = 77;
  Integer Key = 77;
  for (Integer I = 0; I < 10; ++I)
    Key = (Key * 9301 + 49297) % 233280;
  G->ApplyFormation();
  EXPECT_EQ(FRed->RandomKey, Key);
  EXPECT_GT(std::fabs(At(G->GetGameObject(0)).X - Plain.X) + std::fabs(At(G->GetGameObject(0)).Z - Plain.Z), 0);
}

TEST_F(TGroupGroundTest, ApplyFormationExtFitsTheRowsBetweenObstacles)
{
  // Three rows (depth 1.5) facing -z at z = 0, a wall 0.75 behind: forward by 1.5 - b - 0.5.
  TXGroup* G = MakeGroup(FRed, 9, 3, {0, 0, 0});
  G->SetDesignTime(false);
  G->TargetPosition = {0, 0, 0};
  G->Angle = 0;
  Block(-16, 1, 16, 2);
  G->ApplyFormationExt();
  EXPECT_TRUE(G->PosCorrected());
  TVector3f Back;
  G->WalkLine({0, 0, 0}, {0, 0, 1}, Back, 0.5f, 3);
  const Single B = Back.Z;
  const TVector3f Front = Last(G->GameObjectsGrid()->GetCell(0, 1));
  EXPECT_NEAR(Front.Z, -(1.5f - B - 0.5f), 1e-4);
  for (Integer I = 0; I < 9; ++I)
    EXPECT_TRUE(Free(Last(G->GetGameObject(I)))) << "member " << I;

  // A second wall in front: the rows are squeezed between the two.
  Block(-16, -1.5f, 16, -0.5f);
  G->ApplyFormationExt();
  EXPECT_TRUE(G->PosCorrected());
  for (Integer I = 0; I < 9; ++I) {
    const TVector3f P = Last(G->GetGameObject(I));
    EXPECT_TRUE(P.Z > -0.5f && P.Z < 0.75f) << "member " << I << " at z " << P.Z;
  }
  // A single column stands on the row centre line.
  TXGroup* Column = MakeGroup(FBlue, 3, 1, {5, 0, 5});
  Column->SetDesignTime(false);
  Column->TargetPosition = {5, 0, -5};
  Column->ApplyFormationExt();
  for (Integer I = 0; I < 3; ++I)
    EXPECT_NEAR(Last(Column->GetGameObject(I)).X, 5, 1e-4);
}

TEST_F(TGroupGroundTest, CentresHeadingsAndQuarters)
{
  TXGroup* G = MakeGroup(FRed, 1, 1, {0, 0, 0});
  struct THeading { TVector3f V; Single Degrees; };
  for (const THeading& H : {THeading{{1, 0, 0}, 270}, {{-1, 0, 0}, 90}, {{0, 0, 1}, 180}, {{0, 0, -1}, 0}}) {
    G->TargetDirection = H.V;
    EXPECT_NEAR(G->GetAngleViaDirection(), H.Degrees, 1e-3);
  }
  // Seen along -z from the origin, a point 50 degrees off: not in front with fov 120 (capped at 90).
  G->CentralPosition = {0, 0, 0};
  G->CentralDirection = {0, 0, -1};
  const Single A = 50 * 3.14159265f / 180;
  EXPECT_EQ(G->GetRelativeQuarterPointExt(std::sin(A), -std::cos(A), 120), rqRight);
  EXPECT_EQ(G->GetRelativeQuarterPointExt(-std::sin(A), -std::cos(A), 120), rqLeft);
  const Single A40 = 40 * 3.14159265f / 180;
  EXPECT_EQ(G->GetRelativeQuarterPointExt(std::sin(A40), -std::cos(A40), 120), rqFront);
  EXPECT_EQ(G->GetRelativeQuarterPointExt(0, 5, 90), rqBack);
  EXPECT_EQ(G->GetRelativeQuarterPointExt(0, -5, 90), rqFront);

  // Three corners: the midpoint of the two farthest apart. A 2 x 2 line grid of three members has
  // corners (0,0), (0,1) and (1,0) of the grid.
  TXGroup* T = MakeGroup(FRed, 3, 2, {0, 0, 0});
  const TXGameObjectsGrid& Grid = *T->GameObjectsGrid();
  ASSERT_EQ(GameObjectsGridText(Grid), "1 0\n. 2\n");
  Grid.GetCell(0, 0)->SetPositionNoRayCast({0, 0, 0});
  Grid.GetCell(0, 1)->SetPositionNoRayCast({4, 0, 0});
  Grid.GetCell(1, 1)->SetPositionNoRayCast({0, 0, 2});
  T->CalcCentralPositionFast();
  EXPECT_NEAR(T->CentralPosition.X, 2, 1e-5);
  EXPECT_NEAR(T->CentralPosition.Z, 1, 1e-5);
  Grid.GetCell(0, 1)->SetPositionNoRayCast({40, 0, 0});
  T->CalcCentralPositionFast();
  EXPECT_NEAR(T->CentralPosition.X, 2, 1e-5) << "once a time stamp";
}

TEST_F(TGroupGroundTest, NeighbourDataIsComputedOnceAFrame)
{
  FRed->AddEnemyPlayer(FBlue);
  TXGroup* Mine = MakeGroup(FRed, 4, 2, {0, 0, 0});
  // Its members walk towards -z.
  for (Integer I = 0; I < 4; ++I) {
    TXTrackPoint* T = Mine->GetGameObject(I)->GetOwnTrackPoint();
    T->AddPoint({0, 0, 0});
    T->AddPoint({0, 0, -1});
    T->SetCurrentPointIndex(1);
    T->SetMovementMode(mmDoTrackOnce);
  }
  TXGroup* Near = MakeGroup(FBlue, 4, 2, {0, 0, -3});
  TXGroup* Far = MakeGroup(FBlue, 4, 2, {0, 0, -10});
  Mine->TargetDirection = {0, 0, -1};
  Mine->CalcEnemyGroupData(100);
  ASSERT_EQ(Mine->GetEnemyGroupCount(), 2);
  EXPECT_EQ(Mine->GetNearestEnemyGroup(), Near);
  EXPECT_EQ(Mine->GetEnemyGroupDataGroup(1), Far);
  EXPECT_EQ(Mine->GetEnemyGroupDataMyRQ(0), rqFront);
  EXPECT_EQ(Mine->GetEnemyGroupDataGroup(2), nullptr);
  EXPECT_EQ(Mine->GetEnemyGroupDataDist(-1), 3.4e38f);
  Mine->CalcEnemyGroupData(5);
  EXPECT_EQ(Mine->GetEnemyGroupCount(), 2) << "the first result of the frame stays";
  EXPECT_EQ(Mine->GetNearestEnemyIndexInDist(5), 0);
  EXPECT_EQ(Mine->GetEnemyCountInQuarter(rqFront, 100), 2);
  EXPECT_EQ(Mine->GetEnemyGroupBetweenGroupLine(Far), Near);
  FServices.Time = 2;
  Mine->CalcEnemyGroupData(5);
  EXPECT_EQ(Mine->GetEnemyGroupCount(), 1);
  // Overlapping footprints have distance 0.
  TXGroup* Over = MakeGroup(FBlue, 4, 2, {0.1f, 0, 0.1f});
  EXPECT_EQ(Mine->GetDistance(Over), 0);
  // Retreat: away from the enemies within the radius.
  TVector3f Out;
  Mine->GetRetreatVector(Out, 100, 4);
  EXPECT_GT(Out.Z, 3);
}

TEST_F(TGroupGroundTest, LineTestsAtTheWorldsEdgeAndAtWalls)
{
  TXGroup* G = MakeGroup(FRed, 1, 1, {0, 0, 0});
  Block(2, -16, 3, 16);
  EXPECT_FALSE(G->CheckLine({0, 0, 0}, {5, 0, 0}, 0.5f));
  EXPECT_TRUE(G->CheckLine({0, 0, 0}, {1.5f, 0, 0}, 0.5f));
  // A walk that leaves the world answers free: one that starts outside never sees the wall it crosses.
  Block(-16, 10, 16, 11);
  EXPECT_FALSE(G->CheckLine({0, 0, 15}, {0, 0, 0}, 0.5f));
  EXPECT_TRUE(G->CheckLine({0, 0, 20}, {0, 0, 0}, 0.5f));
  EXPECT_TRUE(G->CheckLine({-10, 0, 0}, {-30, 0, 0}, 0.5f));
  EXPECT_FALSE(G->CheckLine({2.5f, 0, 0}, {2.5f, 0, 0}, 0.5f)) << "equal ends test the start cell only";
  EXPECT_TRUE(G->CheckLine({1, 0, 0}, {1, 0, 0}, 0.5f));
  TVector3f Out;
  EXPECT_EQ(G->TraceLineToTarget({0, 0, 0}, {-30, 0, 0}, Out), 1);
  EXPECT_GT(Out.X, -16.01f);
  EXPECT_LT(Out.X, -15);
  EXPECT_EQ(G->TraceLineToTarget({0, 0, 0}, {5, 0, 0}, Out), 2);
  EXPECT_LE(Out.X, 2);
  EXPECT_EQ(G->TraceLineToTarget({0, 0, 0}, {-5, 0, 3}, Out), 0);
  EXPECT_NEAR(Out.X, -5, 1e-5);
  EXPECT_TRUE(G->TestLine({0, 0, 0}, {5, 0, 0}, 0.5f, Out));
  EXPECT_GE(Out.X, 3) << "the first free point past the wall";
  G->WalkLine({0, 0, 0}, {1, 0, 0}, Out, 0.5f, 10);
  EXPECT_LT(Out.X, 2);
  EXPECT_GT(Out.X, 1.4f);
}

TEST_F(TGroupGroundTest, SightOverTheGroundSeesPastARampsFootButNotOverAStep)
{
  // An 8 x 8 terrain: a ramp climbs from cell 4 (x 0..1, level 0) to cell 5 (x 1..2, level 1) over
  // z 0..1, and cell 1 (x -3..-2) is one level up over z 0..1.
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(8, 8);
  TXTerrainData& D = *Terrain.TerrainData();
  for (const auto& [X, Level, Ramp] : {std::tuple{4, ShortInt(0), Byte(1)}, {5, ShortInt(1), Byte(1)}, {1, ShortInt(1), Byte(0)}}) {
    TXCellInfo Info = D.GetCellInfo(X, 4);
    for (Integer Q = 0; Q < 4; ++Q) {
      Info.Levels[Q] = Level;
      Info.Ramps[Q] = Ramp;
    }
    Info.Changed = 1;
    D.SetCellInfo(X, 4, Info);
  }
  Terrain.UpdateAll();
  ASSERT_GT(Terrain.GetHeightAt(0.75f, -0.5f), 0.3f) << "the ramp's foot is raised when smoothed";
  FRed->SetTerrain(&Terrain);
  TXGroup* Eye = MakeGroup(FRed, 1, 1, {0.75f, 0, -2.5f});
  TXGroup* AcrossTheFoot = MakeGroup(FBlue, 1, 1, {0.75f, 0, 3.5f});
  TXGroup* AcrossTheStep = MakeGroup(FBlue, 1, 1, {-2.5f, 0, 3.5f});
  TXGroup* Beside = MakeGroup(FBlue, 1, 1, {-2.5f, 0, -2.5f});
  EXPECT_TRUE(Eye->GetDirectVisibleGroup(AcrossTheFoot, 0, 0.2f));
  EXPECT_FALSE(MakeGroup(FRed, 1, 1, {-2.5f, 0, -2.5f})->GetDirectVisibleGroup(AcrossTheStep, 0, 0.2f));
  EXPECT_TRUE(Eye->GetDirectVisibleGroup(Beside, 0, 0.2f));
  EXPECT_FALSE(Eye->GetDirectVisibleGroup(nullptr, 0, 0.2f));
}

TEST_F(TGroupGroundTest, RoutesGoRoundObstaclesWithCollectingPointsOutsideNarrowPasses)
{
  // A free straight line: two route points and a direct path; collecting points unless cancelled.
  const auto Greatest = [](TXGroup* AGroup) {
    Integer N = 0;
    for (Integer I = 0; I < AGroup->GetCountGameObjects(); ++I)
      for (const TXTrackPointPointInfo& P : AGroup->GetGameObject(I)->TrackPoint()->Points)
        N = std::max(N, P.GreenIndex);
    return N;
  };
  TXGroup* Open = MakeGroup(FRed, 6, 3, {-8, 0, -6});
  Open->SetDesignTime(false);
  Open->SetPosition({8, 0, -6});
  EXPECT_TRUE(Open->DirectPath());
  EXPECT_GE(Greatest(Open), 1);
  TXGroup* G = MakeGroup(FRed, 6, 3, {-8, 0, 0});
  G->SetDesignTime(false);
  G->DirectPathColPointCancel = true;
  G->SetPosition({8, 0, 0});
  EXPECT_TRUE(G->FindPath());
  EXPECT_TRUE(G->DirectPath());
  EXPECT_FALSE(G->MakeCollectingPoints);
  EXPECT_EQ(FWorld.VectorList(0)->Count(), 2);
  EXPECT_EQ(Greatest(G), 0);
  for (Integer I = 0; I < 6; ++I) {
    EXPECT_GE(G->GetGameObject(I)->TrackPoint()->GetPointCount(), 1);
    EXPECT_NEAR(Last(G->GetGameObject(I)).X, 8, 1.5f);
  }

  // A wall with a gap: the route goes through the gap and no member point stands on the wall.
  Block(-1, -16, 1, -1);
  Block(-1, 3, 1, 16);
  TXGroup* W = MakeGroup(FBlue, 6, 3, {-8, 0, 8});
  W->SetDesignTime(false);
  W->SetPosition({8, 0, 8});
  EXPECT_TRUE(W->FindPath());
  EXPECT_FALSE(W->DirectPath());
  for (Integer I = 0; I < 6; ++I) {
    const TXTrackPoint* T = W->GetGameObject(I)->TrackPoint();
    ASSERT_GE(T->GetPointCount(), 2) << "member " << I;
    for (const TXTrackPointPointInfo& P : T->Points) {
      EXPECT_TRUE(Free(P.Position)) << "member " << I << " at " << P.Position.X << "," << P.Position.Z;
    }
    EXPECT_NEAR(Last(W->GetGameObject(I)).X, 8, 2.0f);
  }
}

TEST_F(TGroupGroundTest, TheTargetIsClampedToTheMapAndMovedOutOfABlockedCellInTheMapsCells)
{
  // A map of 20 x 12 units at three cells per unit over the fixture's 64 x 64 cells.
  FServices.MapWidth = 20, FServices.MapHeight = 12, FServices.CellsPerUnit = 3;
  TXGroup* G = MakeGroup(FRed, 1, 1, {0, 0, 0});
  G->SetPosition({100, 0, -100});
  EXPECT_FLOAT_EQ(G->TargetPosition.X, 10);
  EXPECT_FLOAT_EQ(G->TargetPosition.Z, -6);

  FWorld.SetCellTag(3 * 4 + 32, 3 * 4 + 32, cBlocked);   // the cell of (4.1, 4.1) at three per unit
  FWorld.UpdateBlockFlags();
  FWorld.SetDirty(true);
  G->SetPosition({4.1f, 0, 4.1f});
  const TVector3f P = G->TargetPosition;
  const Single Column = P.X * 3 + 32 - 0.5f, Row = P.Z * 3 + 32 - 0.5f;
  EXPECT_NEAR(Column, std::round(Column), 1e-4) << "the centre of a cell a third of a unit wide";
  EXPECT_NEAR(Row, std::round(Row), 1e-4);
  EXPECT_FALSE(std::lround(Column) == 44 && std::lround(Row) == 44);
  EXPECT_LE(std::abs(std::lround(Column) - 44) + std::abs(std::lround(Row) - 44), 2) << "a neighbouring cell";
}

TEST_F(TGroupGroundTest, ANarrowPassGivesNoCollectingPoint)
{
  // Open ground on both sides of a pass one unit wide: a six-wide group gets collecting points only
  // where the corridor is wider than StretchFactor x its width.
  Block(-2, -16, 2, -0.5f);
  Block(-2, 0.5f, 2, 16);
  TXGroup* G = MakeGroup(FRed, 12, 6, {-10, 0, 0});
  G->SetDesignTime(false);
  G->SetPosition({10, 0, 0});
  ASSERT_TRUE(G->FindPath());
  bool AnyInPass = false;
  Integer Collecting = 0;
  for (Integer I = 0; I < G->GetCountGameObjects(); ++I)
    for (const TXTrackPointPointInfo& P : G->GetGameObject(I)->TrackPoint()->Points) {
      Collecting = std::max(Collecting, P.GreenIndex);
      if (P.GreenIndex > 0 && P.Position.X > -2.5f && P.Position.X < 2.5f)
        AnyInPass = true;
      EXPECT_TRUE(Free(P.Position)) << P.Position.X << "," << P.Position.Z;
    }
  EXPECT_FALSE(AnyInPass);
  EXPECT_EQ(Collecting, 0) << "no two wide cross-sections follow each other on this route";
}

TEST_F(TGroupGroundTest, ARouteAskedForDuringAnotherIsRefusedAndAFreedMemberIsSkipped)
{
  TXGroup* A = MakeGroup(FRed, 4, 2, {-8, 0, 0});
  TXGroup* B = MakeGroup(FBlue, 4, 2, {-8, 0, 4});
  A->SetDesignTime(false);
  B->SetDesignTime(false);
  TXGameObject* Doomed = A->GetGameObject(3);
  A->OnRouteStage = [&](Integer AStage) {
    if (AStage != 0)
      return;
    B->SetPosition({8, 0, 4});
    delete Doomed;                             // as a state that frees a member at once
  };
  A->SetPosition({8, 0, 0});
  EXPECT_TRUE(A->FindPath());
  EXPECT_EQ(A->GetCountGameObjects(), 3);
  for (Integer I = 0; I < 3; ++I)
    EXPECT_GE(A->GetGameObject(I)->TrackPoint()->GetPointCount(), 1);
  EXPECT_FALSE(B->FindPath());
  for (Integer I = 0; I < 4; ++I)
    EXPECT_EQ(B->GetGameObject(I)->TrackPoint()->GetPointCount(), 0) << "nothing of B moves";
  EXPECT_TRUE(std::any_of(FLog.begin(), FLog.end(), [](const String& L) { return L.find("refused") != String::npos; }));
}

TEST_F(TGroupGroundTest, AMemberWhoseWayIsBlockedTakesARouteOverTheTrackNodes)
{
  // The target lies deep in a blocked block (no route); the member's own next point lies behind a
  // wall. While the group's ray casts hit something, the member's way round goes in front of it.
  Block(2, -16, 3, 6);
  Block(8, -16, 16, 16);
  TXTrackNodeList* Nodes = FWorld.TrackNodeSet()->GetActiveList();
  TXTrackNode* A = Nodes->AddNode("", 0, 0, 0, 8);
  TXTrackNode* B = Nodes->AddNode("", 0, 5, 0, 8);
  Nodes->LinkNodes(A, B);
  const auto Run = [&](Integer ARayCasts) {
    TXGroup* G = MakeGroup(FRed, 1, 1, {0, 0, 0});
    G->SetDesignTime(false);
    G->BVRayCastIntersected = ARayCasts;
    TXTrackPoint* T = G->GetGameObject(0)->GetOwnTrackPoint();
    T->AddPoint({5, 0, 0});
    T->SetCurrentPointIndex(0);
    G->SetPosition({14, 0, 0});
    EXPECT_FALSE(G->FindPath());
    return T;
  };
  const TXTrackPoint* Kept = Run(0);
  ASSERT_EQ(Kept->GetPointCount(), 1) << "without ray-cast hits the points stay";
  const TXTrackPoint* T = Run(1);
  ASSERT_GE(T->GetPointCount(), 3);
  EXPECT_EQ(T->CurrentPointIndex(), 0);
  EXPECT_GT(T->GetPoint(0).Z, 6) << "the route goes over the wall's end";
  EXPECT_NEAR(T->GetPoint(T->GetPointCount() - 1).X, 5, 1e-5) << "the member's own point follows the route";
  EXPECT_NEAR(T->GetPoint(T->GetPointCount() - 2).X, 5, 1e-5) << "the route ends at that point";
}

TEST_F(TGroupGroundTest, ACentreInsideABuildingStepsOutBehindTheObjectFoundThere)
{
  // A building stands on the blocked square round the origin; the group's centre lies inside it,
  // nearest to the building's front. Without a pick the route starts at the nearest free cell (the
  // front); with the building picked under the centre it starts behind the building.
  Block(-1, -1, 1, 1);
  TXGameObject* Building = FBlue->CreateGameObject("Kingdom", "Pikeman", {0, 0, 0});
  const TVector3f F = [&] {
    const TVector3f D = Building->GetTransformedVirtualDirection();
    const Single L = std::hypot(D.X, D.Z);
    return TVector3f{D.X / L, 0, D.Z / L};
  }();
  const TVector3f Inside{F.X * 0.75f, 0, F.Z * 0.75f}, Target{-F.Z * 10, 0, F.X * 10};
  const auto RouteStartSide = [&](bool APick) {
    FServices.Pick = [&](const TVector3f& AFrom, const TVector3f& ATo) -> TXGameObject* {
      EXPECT_NEAR(AFrom.Y - ATo.Y, 60, 1e-4) << "from 50 above to 10 below";
      return APick ? Building : nullptr;
    };
    TXGroup* G = MakeGroup(FRed, 1, 1, Inside);
    G->SetDesignTime(false);
    G->SetPosition(Target);
    EXPECT_TRUE(G->FindPath());
    const TVector3f S = (*FWorld.VectorList(0))[0];
    EXPECT_TRUE(Free(S)) << S.X << "," << S.Z;
    return S.X * F.X + S.Z * F.Z;
  };
  EXPECT_GT(RouteStartSide(false), 0.9f);
  EXPECT_LT(RouteStartSide(true), -0.9f);
  FServices.Pick = nullptr;
}

TEST_F(TGroupGroundTest, AnExtraPointIsSetOnlyWhenTheTrackLegTurnsAwayFromTheFacing)
{
  // Members sent back the way they face. On its track's second leg a member walks against its
  // facing and gets an extra point; still at its track's first point its movement direction is its
  // facing, however far behind it that point lies, and it gets none.
  struct TCase { Integer Members; bool SmoothStart; bool Extra; };
  for (const TCase& C : {TCase{1, true, true}, TCase{2, false, false}}) {
    SCOPED_TRACE(C.Members);
    TXGroup* G = MakeGroup(FRed, C.Members, 1, {0, 0, C.SmoothStart ? -4.f : 4.f});
    G->SetDesignTime(false);
    G->DirectPathColPointCancel = true;
    G->SmoothPointsStart = C.SmoothStart;
    const TVector3f Facing = G->GetGameObject(0)->GetTransformedVirtualDirection();
    const TVector3f From = At(G->GetGameObject(0));
    for (Integer I = 0; I < C.Members; ++I) {   // spread 6 apart along the facing, round From
      const Single D = 6 * (Single(I) - Single(C.Members - 1) / 2);
      G->GetGameObject(I)->SetPositionNoRayCast({From.X + D * Facing.X, From.Y, From.Z + D * Facing.Z});
    }
    G->GameObjectsGrid()->Rebuild();
    G->SetPosition({From.X - 10 * Facing.X, 0, From.Z - 10 * Facing.Z});
    bool FirstPointBehind = false;
    for (Integer I = 0; I < C.Members; ++I) {
      TXGameObject* O = G->GetGameObject(I);
      const TXTrackPoint* T = O->TrackPoint();
      ASSERT_GE(T->GetPointCount(), 2);
      EXPECT_EQ(T->CurrentPointIndex(), C.SmoothStart ? 1 : 0);
      EXPECT_EQ(T->ExtPointEnabled, C.Extra) << "member " << I;
      const TVector3f Next = T->GetPoint(T->CurrentPointIndex()), Here = At(O);
      FirstPointBehind |= (Next.X - Here.X) * Facing.X + (Next.Z - Here.Z) * Facing.Z < -0.1f;
    }
    EXPECT_TRUE(FirstPointBehind);
  }
}

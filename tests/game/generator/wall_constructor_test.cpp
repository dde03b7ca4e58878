#include <gtest/gtest.h>

#include <cmath>

#include "castle_fixture.h"
#include "game/objects/track_point.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"

namespace {

using TWalls = TCastleFixture;

TVector3f At(TXGameObject* AObject)
{
  const TVector4f P = AObject->GetWorldPosition();
  return {P.X, P.Y, P.Z};
}

TVector3f UpOf(TXGameObject* AObject)
{
  const TVector4f U = AObject->GetWorldUp();
  return {U.X, U.Y, U.Z};
}

// The wall segments of a run in chain order, from the one without a previous block.
std::vector<TXMainWallBlockItem*> RunOf(TXMainWallBlockItem* AAny)
{
  TXMainWallBlockItem* B = AAny;
  while (B->PreviousBlock)
    B = B->PreviousBlock;
  std::vector<TXMainWallBlockItem*> Out;
  for (; B; B = B->NextBlock)
    Out.push_back(B);
  return Out;
}

TEST_F(TWalls, TheFirstClickPlacesAnEndBlockAndTheSecondJoinsItWithCeilGapBySizeSegments)
{
  TXCastleItem* Castle = StartKeep();
  TXMainWallBlockItem* First = Click(0, 0);
  ASSERT_NE(First, nullptr);
  EXPECT_TRUE(Walls.BlockAdded);
  EXPECT_EQ(First->BlockType, btTower);
  EXPECT_EQ(Castle->MainWallBlocks()->Count(), 1);
  EXPECT_EQ(Walls.CastleWallCount(), 0);
  EXPECT_EQ(Walls.GetBlockGameObject(First)->GetBaseName(), "CastleTower");
  EXPECT_EQ(First->VariationName, "Full");                  // the type's first variation

  // Towers of size 2 ten apart leave a gap of 8: Ceil(8 / 1.5) = 6 segments centred between them.
  TXMainWallBlockItem* Second = Click(10, 0);
  ASSERT_NE(Second, nullptr);
  const auto Segments = BlocksOf(Castle, btWall);
  ASSERT_EQ(Segments.size(), 6u);
  const auto Chain = RunOf(Segments[0]);
  ASSERT_EQ(Chain.size(), 6u);
  const Single Xs[6] = {8.75f, 7.25f, 5.75f, 4.25f, 2.75f, 1.25f};
  for (size_t K = 0; K < 6; ++K) {
    TXGameObject* O = Walls.GetBlockGameObject(Chain[K]);
    ASSERT_NE(O, nullptr);
    EXPECT_FLOAT_EQ(At(O).X, Xs[K]) << K;
    EXPECT_FLOAT_EQ(UpOf(O).Z, -1) << K;                    // perpendicular to the wall
    EXPECT_EQ(Chain[K]->UpVector.Z, -1);
    EXPECT_EQ(Chain[K]->VariationName, "Plain");
  }
  ASSERT_EQ(Walls.CastleWallCount(), 1);
  const TXCastleWall* Wall = Walls.GetCastleWallAt(0);
  EXPECT_TRUE(Wall->OwnerBlock == Chain.front() || Wall->OwnerBlock == Chain.back());
  EXPECT_FLOAT_EQ(Wall->StartPoint.Y, 3.25f);
  EXPECT_NEAR(Wall->StartPoint.Z, 0, 1e-6f);
  EXPECT_NEAR(Wall->EndPoint.Z, 0, 1e-6f);
  EXPECT_EQ(Wall->GetRowCount(), Integer(std::fabs(Wall->EndPoint.X - Wall->StartPoint.X) / 0.25f));
  // Any segment of the run finds its wall; towers are not linked to segments.
  EXPECT_EQ(Walls.GetCastleWall(Chain[3]), Wall);
  EXPECT_EQ(First->NextBlock, nullptr);
  EXPECT_EQ(Second->PreviousBlock, nullptr);

  // A click on the current point places nothing.
  EXPECT_EQ(Walls.AddBlock(false, 10.00005f, 0), nullptr);
  EXPECT_EQ(Castle->MainWallBlocks()->Count(), 8);
}

TEST_F(TWalls, ModifyPositionPlacesTheBlockOnTheClickLineAndBlocksTooCloseGetNoWall)
{
  StartKeep();
  Walls.ModifyPosition = true;
  Click(0, 0);
  // A click 7 away lands 7 - 1 - 1 = 5 from the current tower, on the same line.
  TXMainWallBlockItem* Second = Click(7, 0);
  ASSERT_NE(Second, nullptr);
  const TVector3f P = At(Walls.GetBlockGameObject(Second));
  EXPECT_FLOAT_EQ(P.X, 5);
  EXPECT_FLOAT_EQ(P.Z, 0);
  EXPECT_EQ(Walls.CastleWallCount(), 1);

  // Towers closer than their half sizes together: no segment, no wall.
  TXCastleItem* Castle = StartKeep();
  Walls.ModifyPosition = false;
  Click(20, 20);
  Click(21.5f, 20);
  EXPECT_EQ(BlocksOf(Castle, btTower).size(), 2u);
  EXPECT_EQ(BlocksOf(Castle, btWall).size(), 0u);
  EXPECT_EQ(Walls.CastleWallCount(), 1);

  // Gates mode places the gates type.
  Walls.ConstructorMode = 1;
  TXMainWallBlockItem* Gates = Click(30, 20);
  ASSERT_NE(Gates, nullptr);
  EXPECT_EQ(Gates->BlockType, btGates);
}

TEST_F(TWalls, FillGapLaysSegmentsBetweenTwoBlocksAndRefusesOverlapsAndSizelessTypes)
{
  TXCastleItem* Castle = StartKeep();
  TXMainWallBlockItem* A = Click(0, 0);
  Walls.ResetCurrent();
  TXMainWallBlockItem* B = Click(0, 8);
  ASSERT_TRUE(A && B);
  ASSERT_EQ(BlocksOf(Castle, btWall).size(), 0u);
  Walls.FillGap(A, B, Walls.DefaultWallType);
  const auto Segments = BlocksOf(Castle, btWall);
  ASSERT_EQ(Segments.size(), 4u);                           // Ceil((8 - 2) / 1.5)
  const Single Zs[4] = {6.25f, 4.75f, 3.25f, 1.75f};
  for (size_t K = 0; K < 4; ++K) {
    EXPECT_FLOAT_EQ(Segments[K]->Position.Z, Zs[K]) << K;
    EXPECT_FLOAT_EQ(Segments[K]->UpVector.X, -1) << K;     // D (0, 0, -1) turned by +90 degrees
  }
  EXPECT_EQ(RunOf(Segments[2]).size(), 4u);
  EXPECT_EQ(Walls.CastleWallCount(), 1);

  // Overlapping blocks: no segments and, unlike before, no wall.
  Walls.ResetCurrent();
  TXMainWallBlockItem* C = Click(20, 0);
  Walls.ResetCurrent();
  TXMainWallBlockItem* D = Click(21, 0);
  Walls.FillGap(C, D, Walls.DefaultWallType);
  EXPECT_EQ(BlocksOf(Castle, btWall).size(), 4u);
  EXPECT_EQ(Walls.CastleWallCount(), 1);

  // A wall type of no size lays nothing and says why.
  TXMainWallBlockItem Flat(nullptr);
  Flat.Assign(Walls.DefaultWallType);
  Flat.Size = 0;
  Walls.FillGap(A, B, &Flat);
  Walls.DefaultWallType = &Flat;
  Walls.ResetCurrent();
  Click(-20, 0);
  Click(-10, 0);
  EXPECT_EQ(BlocksOf(Castle, btWall).size(), 4u);
  EXPECT_GE(LogCount("has the size 0; no segments are laid"), 2);
}

TEST_F(TWalls, FlipUpdateAndVariationsWorkAlongTheRunAndTurnPartsWithTheHeading)
{
  TXCastleItem* Castle = StartKeep();
  TXMainWallBlockItem* Tower = Click(0, 0);
  Click(10, 0);                                             // heading (0, 0, -1)
  Click(10, 10);                                            // heading (1, 0, 0)
  XFreeDestroyedGameObjects();
  const auto Segments = BlocksOf(Castle, btWall);
  ASSERT_EQ(Segments.size(), 12u);

  // Parts stand at their offset (0.5, 1, 0) turned about Y by minus the heading's angle from X.
  struct TPartCase { size_t Segment; TVector3f Offset; };
  const TPartCase Parts[] = {{0, {0, 1, 0.5f}}, {8, {0.5f, 1, 0}}};
  for (const TPartCase& C : Parts) {
    TXGameObject* O = Walls.GetBlockGameObject(Segments[C.Segment]);
    ASSERT_EQ(O->GetChildCount(), 1);
    const TVector3f D = At(O->GetChild(0));
    EXPECT_NEAR(D.X - At(O).X, C.Offset.X, 1e-5f) << C.Segment;
    EXPECT_NEAR(D.Y - At(O).Y, C.Offset.Y, 1e-5f) << C.Segment;
    EXPECT_NEAR(D.Z - At(O).Z, C.Offset.Z, 1e-5f) << C.Segment;
    EXPECT_EQ(O->GetChild(0)->GetBaseName(), "Crenel");
  }
  // The tower's first variation names the tower itself: that part is made a block of its own
  // with a child for each part of the type's first variation.
  TXGameObject* TowerObject = Walls.GetBlockGameObject(Tower);
  ASSERT_EQ(TowerObject->GetChildCount(), 3);
  EXPECT_EQ(TowerObject->GetChild(2)->GetBaseName(), "CastleTower");
  EXPECT_EQ(TowerObject->GetChild(2)->GetChildCount(), 3);
  EXPECT_EQ(Tower->Children()->Count(), 0);                 // a built block keeps no part tree

  // UpdateWall gives every segment of the run the variation, and only that run.
  const TXMainWallBlockItem* Type = Walls.GetCurrentCastle()->FindMainWallBlock("Wall");
  Walls.UpdateWall(Segments[3], Type->BlockVariations()->FindByName("Shield"));
  XFreeDestroyedGameObjects();
  for (size_t K = 0; K < 12; ++K) {
    EXPECT_EQ(Segments[K]->VariationName, K < 6 ? "Shield" : "Plain") << K;
    EXPECT_EQ(Walls.GetBlockGameObject(Segments[K])->GetChildCount(), K < 6 ? 2 : 1) << K;
  }
  Walls.SetBlockVariation(Segments[7], 1);
  Walls.SetBlockVariation(Segments[8], 2);                  // no third variation: nothing
  EXPECT_EQ(Segments[7]->VariationName, "Shield");
  EXPECT_EQ(Segments[8]->VariationName, "Plain");

  // FlipWall turns every segment of the run round; towers stay as they are.
  Walls.FlipWall(Segments[2]);
  for (size_t K = 0; K < 12; ++K)
    EXPECT_FLOAT_EQ(UpOf(Walls.GetBlockGameObject(Segments[K])).Z, K < 6 ? 1 : 0) << K;
  const TVector3f TowerUp = UpOf(TowerObject);
  Walls.FlipWall(Tower);
  EXPECT_EQ(UpOf(TowerObject).X, TowerUp.X);

  // OffsetWall lifts the run.
  Walls.OffsetWall(Segments[4], 2.5f);
  EXPECT_FLOAT_EQ(At(Walls.GetBlockGameObject(Segments[0])).Y, 2.5f);
  EXPECT_FLOAT_EQ(At(Walls.GetBlockGameObject(Segments[5])).Y, 2.5f);
  EXPECT_FLOAT_EQ(At(Walls.GetBlockGameObject(Segments[6])).Y, 0);
}

// A castle of three walls round the map centre, open towards +X; ClosedSquare adds the fourth.
class TCastleRing : public TCastleFixture
{
protected:
  void SetUp() override
  {
    TCastleFixture::SetUp();
    StartKeep();
    T1 = Click(10, -10);
    Click(-10, -10);
    Click(-10, 10);
    T4 = Click(10, 10);
  }
  void Close()
  {
    FWorld->Site.Picked = {Walls.GetBlockGameObject(T4)};
    Walls.PickExistingBlock(true);
    FWorld->Site.Picked = {Walls.GetBlockGameObject(T1)};
    Walls.PickExistingBlock(true);
    ASSERT_EQ(Walls.PickCount, 2);
    Walls.AddBlock(true, Walls.PreviousPoint.X, Walls.PreviousPoint.Z);
  }
  // How many of the eight probes of IsPointInsideCastle cross a wall.
  Integer ProbesCrossed(const TVector3f& APoint)
  {
    Integer N = 0;
    TVector3f Out;
    for (Integer I = 0; I < 3; ++I)
      for (Integer J = 0; J < 3; ++J)
        if (!(I == 1 && J == 1))
          N += Walls.SegmentIntersectsWalls(APoint, {Single(-32 + I * 32), 0, Single(-32 + J * 32)}, Out);
    return N;
  }

  TXMainWallBlockItem* T1 = nullptr;
  TXMainWallBlockItem* T4 = nullptr;
};

TEST_F(TCastleRing, CrossingsCountExtendedLinesAndReportOnlyCrossingsFramedOnBothSides)
{
  ASSERT_EQ(Walls.CastleWallCount(), 3);
  TVector3f Out{9, 9, 9};
  // Beyond the segments' end, inside the line's extension by twice the size.
  EXPECT_TRUE(Walls.SegmentIntersectsWalls({9.5f, 0, -12}, {9.5f, 0, -8}, Out));
  EXPECT_EQ(Out.X, 0);
  EXPECT_EQ(Out.Z, 0);
  // The bottom wall has a wall beyond one end only while the castle is open.
  EXPECT_TRUE(Walls.SegmentIntersectsWalls({0, 0, 0}, {0, 0, -30}, Out));
  EXPECT_EQ(Out.Z, 0);
  EXPECT_FALSE(Walls.SegmentIntersectsWalls({0, 0, 0}, {5, 0, 5}, Out));
  EXPECT_EQ(ProbesCrossed({0, 0, 0}), 7);
  EXPECT_FALSE(Walls.IsPointInsideCastle({0, 0, 0}));

  Close();
  ASSERT_EQ(Walls.CastleWallCount(), 4);
  EXPECT_TRUE(Walls.SegmentIntersectsWalls({0, 0, 0}, {0, 0, -30}, Out));
  EXPECT_FLOAT_EQ(Out.Z, -10);
  EXPECT_FLOAT_EQ(Out.X, 0);
  EXPECT_EQ(ProbesCrossed({0, 0, 0}), 8);
  EXPECT_TRUE(Walls.IsPointInsideCastle({0, 0, 0}));
  EXPECT_FALSE(Walls.IsPointInsideCastle({25, 0, 25}));
}

TEST_F(TCastleRing, BreakingASegmentSplitsItsWallAndTheOccupantsKeepTheirCells)
{
  // The bottom run: twelve segments from x -8.25 to 8.25.
  const auto Chain = RunOf(Walls.GetCastleWallAt(0)->OwnerBlock);
  ASSERT_EQ(Chain.size(), 12u);
  TXCastleWall* Old = Walls.GetCastleWall(Chain[0]);
  ASSERT_EQ(Old->GetRowCount(), 60);
  struct TOccupant { Integer Row, Col; TXGameObject* Object; TVector3f Position; };
  std::vector<TOccupant> Occupants = {{2, 1, nullptr, {}}, {50, 4, nullptr, {}}, {58, 0, nullptr, {}}};
  for (TOccupant& O : Occupants) {
    O.Object = FWorld->Red->CreateGameObject("Kingdom", "Crenel", {0, 0, 0});
    TXCastleWallCell* Cell = Old->GetCell(O.Row, O.Col);
    Cell->SetObject(O.Object);
    O.Object->GetOwnTrackPoint()->SetWallCell(Cell);
    O.Position = Cell->Position;
  }
  const TVector3f Broken = At(Walls.GetBlockGameObject(Chain[6]));
  Walls.BreakWall(Chain[6]->GameObjectCustomName);
  EXPECT_EQ(Walls.CastleWallCount(), 4);                    // the old wall gone, two new ones
  EXPECT_EQ(Chain[5]->NextBlock, nullptr);
  EXPECT_EQ(Chain[7]->PreviousBlock, nullptr);
  EXPECT_EQ(Walls.FindMainWallBlock(Chain[0]->GameObjectCustomName), Chain[0]);
  const TXCastleWall* Left = Walls.GetCastleWallAt(2);
  const TXCastleWall* Right = Walls.GetCastleWallAt(3);
  EXPECT_EQ(Left->ObjectCount + Right->ObjectCount, 3);
  for (const TOccupant& O : Occupants) {
    const auto* Cell = static_cast<const TXCastleWallCell*>(O.Object->TrackPoint()->WallCell());
    ASSERT_NE(Cell, nullptr) << O.Row;
    EXPECT_TRUE(Cell->Wall == Left || Cell->Wall == Right) << O.Row;
    EXPECT_EQ(Cell->GetObject(), O.Object);
    EXPECT_NEAR(Cell->Position.X, O.Position.X, 1e-4f) << O.Row;
    EXPECT_NEAR(Cell->Position.Z, O.Position.Z, 1e-4f) << O.Row;
  }
  // A gap where the segment stood, half a segment on either side of it.
  EXPECT_NEAR(std::fabs(Left->EndPoint.X - Broken.X), 0.75f, 1e-4f);
  EXPECT_NEAR(std::fabs(Right->StartPoint.X - Broken.X), 0.75f, 1e-4f);

  // The end segment of a run: only a left wall, owned by the segment before it.
  const auto Top = RunOf(Walls.GetCastleWallAt(1)->OwnerBlock);
  TXMainWallBlockItem* Before = Top[Top.size() - 2];
  Walls.BreakWall(Top.back()->GameObjectCustomName);
  EXPECT_EQ(Walls.CastleWallCount(), 4);
  EXPECT_EQ(Walls.GetCastleWallAt(3)->OwnerBlock, Before);

  // A block whose object is gone is not broken.
  TXGameObject* Lost = Walls.GetBlockGameObject(Chain[1]);
  const String Name = Chain[1]->GameObjectCustomName;
  delete Lost;
  Walls.BreakWall(Name);
  EXPECT_EQ(Walls.CastleWallCount(), 4);
  EXPECT_GE(LogCount("has no object; the wall stays"), 1);
}

TEST_F(TWalls, TheSectionSavesLoadsAndSavesAgainToTheSameBytes)
{
  TXCastleItem* Castle = StartKeep();
  Walls.UseObjectAngle = true;
  Walls.ObjectAngle = 15;
  Click(0, 0);
  Click(10, 0);
  Click(10, 10);
  Walls.LastClickPoint = {1, 2, 3};
  ASSERT_EQ(Walls.CastleWallCount(), 2);
  const Integer Blocks = Castle->MainWallBlocks()->Count();
  const String First = Section();
  LoadSection(First);
  ASSERT_EQ(Walls.Castles()->Count(), 1);
  Castle = Walls.Castles()->GetItem(0);
  EXPECT_EQ(Walls.CurrentCastle(), Castle);
  EXPECT_EQ(Castle->MainWallBlocks()->Count(), Blocks);
  EXPECT_EQ(Walls.CastleWallCount(), 2);
  EXPECT_EQ(Walls.DefaultWallType, Walls.GetCurrentCastle()->FindMainWallBlock("Wall"));
  EXPECT_EQ(Walls.ObjectAngle, 15);
  EXPECT_EQ(Walls.LastClickPoint.Z, 3);
  const auto Segments = BlocksOf(Castle, btWall);
  EXPECT_EQ(RunOf(Segments[0]).size(), 6u);
  EXPECT_EQ(Segments[0]->CurrentVariation, Walls.GetCurrentCastle()->FindMainWallBlock("Wall")->BlockVariations()->GetItem(0));
  EXPECT_EQ(Section(), First);

  // Written before the extension: castles, blocks and settings, no walls until one is asked for.
  const size_t Tag = First.find(String("\x05\0\0\0EXT.0", 9));
  ASSERT_NE(Tag, String::npos);
  LoadSection(First.substr(0, Tag));
  EXPECT_EQ(Walls.Castles()->GetItem(0)->MainWallBlocks()->Count(), Blocks);
  EXPECT_EQ(Walls.CastleWallCount(), 0);
  EXPECT_NE(Walls.GetCastleWall(BlocksOf(Walls.Castles()->GetItem(0), btWall)[2]), nullptr);
  EXPECT_EQ(Walls.CastleWallCount(), 1);
}

TEST_F(TWalls, OrphanedCastlesAndBlocksAreDroppedWithTheirWalls)
{
  StartKeep();
  Click(0, 0);
  Click(10, 0);
  ASSERT_EQ(Walls.CastleWallCount(), 1);
  // A segment's object goes: its block and the wall it owned go at the next save.
  TXMainWallBlockItem* Owner = Walls.GetCastleWallAt(0)->OwnerBlock;
  Walls.GetBlockGameObject(Owner)->Destroy();
  Walls.SaveToStream(nullptr);
  EXPECT_EQ(Walls.Castles()->GetItem(0)->MainWallBlocks()->Count(), 7);
  EXPECT_EQ(Walls.CastleWallCount(), 0);
  // The player changed race: the castle goes.
  TXRace* Other = FWorld->Races.AddRace();
  Other->Name = "Wilds";
  FWorld->Red->SetPlayerRace(Other);
  Walls.RemoveOrphans();
  EXPECT_EQ(Walls.Castles()->Count(), 0);
  EXPECT_EQ(Walls.CurrentCastle(), nullptr);
}

TEST_F(TWalls, LinksReadOneWayAreDroppedSoThatFreeingTheBlocksIsSafe)
{
  // A's next is B, but B names C before it, and C names B after it.
  TXCastleItem* Castle = Walls.Castles()->AddCastle();
  struct TLink { const char* Name; const char* Previous; const char* Next; };
  for (const TLink& L : {TLink{"A", "", "B"}, TLink{"B", "C", ""}, TLink{"C", "", "B"}, TLink{"D", "D", "D"}}) {
    TXMainWallBlockItem* Block = Castle->MainWallBlocks()->AddMainBlock();
    Block->GameObjectCustomName = L.Name;
    Block->PreviousCustomName = L.Previous;
    Block->NextCustomName = L.Next;
  }
  Walls.RelinkBlocks();
  const TXMainWallBlockCollection* B = Castle->MainWallBlocks();
  EXPECT_EQ(B->GetItem(0)->NextBlock, nullptr);
  EXPECT_EQ(B->GetItem(1)->PreviousBlock, B->GetItem(2));
  EXPECT_EQ(B->GetItem(2)->NextBlock, B->GetItem(1));
  EXPECT_EQ(B->GetItem(3)->NextBlock, nullptr);            // not itself
  Walls.Clear();
  EXPECT_EQ(Walls.Castles()->Count(), 0);
}

TEST_F(TWalls, DamagedSectionsFailWithTheReadersMessageAndLeaveNoCastles)
{
  StartKeep();
  Click(0, 0);
  Click(10, 0);
  const String Good = Section();
  const size_t Tag = Good.find(String("\x05\0\0\0EXT.0", 9));
  String Walls40 = Good.substr(0, Tag + 9 + 4) + String("\xff\xff\x00\x00", 4);
  String Long = Good.substr(0, Tag + 9 + 4);
  {
    TMemoryStream S;
    S.WriteInteger(300);
    for (Integer I = 0; I < 300; ++I) {
      WriteStreamString(&S, Walls.GetCastleWallAt(0)->OwnerBlock->GameObjectCustomName);
      for (Single V : {0.0f, 0.0f, 0.0f, 2000.0f, 0.0f, 0.0f})
        S.WriteValue<Single>(V);
    }
    Long += String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  }
  struct TDamage { const char* Name; String Bytes; const char* Message; };
  const TDamage Cases[] = {
    {"walls count", Walls40, "walls: walls: the count 65535"},
    {"too many cells", Long, "more than 65536 rows"},
    {"cut settings", Good.substr(0, Tag - 3), "is cut off"},
  };
  for (const TDamage& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      LoadSection(C.Bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    EXPECT_EQ(Walls.Castles()->Count(), 0);
    EXPECT_EQ(Walls.CastleWallCount(), 0);
  }
  // Every cut of the section reads or fails cleanly.
  FWorld->Site.TypesFile.clear();
  FWorld->Site.VariationsFile.clear();
  for (size_t N = 0; N < Good.size(); N += 5) {
    try {
      LoadSection(Good.substr(0, N));
    } catch (const EReadError&) {
    }
  }
}

} // namespace

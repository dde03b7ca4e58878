#include <gtest/gtest.h>

#include "castle_fixture.h"
#include "game/objects/track_point.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"

namespace {

using TCastleTypes = TCastleFixture;

String PartNames(const TXWallBlockCollection* AList)
{
  String Out;
  for (Integer I = 0; I < AList->Count(); ++I) {
    const TXWallBlockItem* Part = AList->GetItem(I);
    Out += (I ? " " : "") + Part->Name + "(" + PartNames(Part->Children()) + ")";
  }
  return Out;
}

TEST_F(TCastleTypes, TheTypesFileGivesCastlesBlocksAndPartTreesWithTheirDefaults)
{
  const TXCastleCollection* Types = Walls.CastleTypes();
  ASSERT_EQ(Types->Count(), 2);
  const TXCastleItem* Keep = Types->GetItem(0);
  EXPECT_EQ(Keep->Name, "Keep");
  EXPECT_EQ(Keep->RaceName, "Kingdom");
  EXPECT_EQ(Types->GetItem(1)->Name, "Castle1");      // a section without "Name"
  EXPECT_EQ(Types->GetItem(1)->CastleIndex, 1);
  EXPECT_EQ(Types->GetItem(2), nullptr);

  struct TBlockCase { const char* Name; const char* Base; TXBlockType Type; Single Size; bool Independent; };
  const TBlockCase Cases[] = {
    {"Tower", "CastleTower", btTower, 2, true},         // "btTOWER": the type text in any case
    {"Gates", "CastleGates", btGates, 3, false},
    {"Wall", "CastleWall", btWall, 1.5f, true},
    {"Odd", "OddBase", btWall, 0, true},                // unknown type, a size that is no number, and the
  };                                                    // base name from the struct without "Name" after it
  ASSERT_EQ(Keep->MainWallBlocks()->Count(), 4);        // the struct before the first block adds nothing
  for (const TBlockCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TXMainWallBlockItem* Block = Keep->FindMainWallBlock(C.Name);
    ASSERT_NE(Block, nullptr);
    EXPECT_EQ(Block->BaseName, C.Base);
    EXPECT_EQ(Block->BlockType, C.Type);
    EXPECT_EQ(Block->Size, C.Size);
    EXPECT_EQ(Block->Independent, C.Independent);
    EXPECT_EQ(Block->Castle, Keep);
  }
  EXPECT_EQ(Keep->FindMainWallBlock("tower"), nullptr);   // block names are case-sensitive

  // Parents by path: the banner under the battlement, the pennant under the banner ("A.B"), the part
  // of an unknown path nowhere; of two parts of one name FindChild gives the later.
  const TXMainWallBlockItem* Tower = Keep->FindMainWallBlock("Tower");
  EXPECT_EQ(PartNames(Tower->Children()), "Battlement(Banner(Pennant())) Battlement()");
  EXPECT_EQ(Tower->FindChild("Battlement")->BaseName, "Crenel");
  const TXWallBlockItem* Banner = Tower->GetChild(0)->FindChild("Banner");
  EXPECT_EQ(Banner->OffsetZ, 0.5f);
  EXPECT_EQ(Tower->GetChild(0)->OffsetX, 1);
  EXPECT_EQ(Tower->GetChild(0)->OffsetY, 2);
  EXPECT_EQ(Banner->FindChild("Pennant")->OffsetY, 0);    // "x" is no number
  EXPECT_EQ(Tower->Children()->FindByNameDeep("Pennant"), Banner->GetChild(0));
  EXPECT_GE(LogCount("no part Battlement.Nothing"), 1);
}

TEST_F(TCastleTypes, VariationsTakeTheirPartsDeepTheBlockItselfAndNilForUnknownNames)
{
  const TXMainWallBlockItem* Tower = Walls.CastleTypes()->FindByName("Keep")->FindMainWallBlock("Tower");
  const TXBlockVariationCollection* V = Tower->BlockVariations();
  ASSERT_EQ(V->Count(), 2);
  const TXBlockVariationItem* Full = V->GetItem(0);
  EXPECT_EQ(Tower->CurrentVariation, Full);
  EXPECT_EQ(Tower->VariationName, "Full");
  ASSERT_EQ(Full->IncludedWallBlocks.size(), 3u);
  EXPECT_EQ(Full->IncludedWallBlocks[0], Tower->FindChild("Battlement"));   // the last of the name
  EXPECT_EQ(Full->IncludedWallBlocks[1]->Name, "Pennant");                  // two levels down
  EXPECT_EQ(Full->IncludedWallBlocks[2], Tower);                            // the block's own name
  ASSERT_EQ(V->GetItem(1)->IncludedWallBlocks.size(), 1u);
  EXPECT_EQ(V->GetItem(1)->IncludedWallBlocks[0], nullptr);
  EXPECT_EQ(V->FindByName("Bare"), V->GetItem(1));

  const TXMainWallBlockItem* Odd = Walls.CastleTypes()->FindByName("Keep")->FindMainWallBlock("Odd");
  EXPECT_EQ(Odd->BlockVariations()->Count(), 0);
  EXPECT_EQ(Odd->CurrentVariation, nullptr);
  EXPECT_EQ(Odd->VariationName, "");

  // Missing files change nothing; variations for an unknown castle are skipped.
  EXPECT_FALSE(Walls.CastleTypes()->LoadFromFile(Name("none.cfg")));
  EXPECT_FALSE(Walls.CastleTypes()->LoadVariationsFromFile(Name("none.cfg")));
  EXPECT_EQ(Walls.CastleTypes()->Count(), 2);
  EXPECT_EQ(V->Count(), 2);
}

TEST(TXMainWallBlockItem, CopiesAreTypesWithoutPlaceLinksOrVariationsAndNeighboursForgetAFreedBlock)
{
  TXMainWallBlockCollection Blocks;
  TXMainWallBlockItem* Type = Blocks.AddMainBlock();
  Type->Name = "Wall";
  Type->BaseName = "CastleWall";
  Type->BlockType = btWall;
  Type->Size = 1.5f;
  Type->Independent = false;
  Type->Children()->AddBlock()->Name = "Crenel";
  Type->Children()->GetItem(0)->OffsetX = 4;
  TXBlockVariationItem* Plain = Type->BlockVariations()->AddVariation();
  Type->CurrentVariation = Plain;
  Type->VariationName = "Plain";
  Type->GameObjectCustomName = "Wall0.1";
  Type->Position = {1, 2, 3};

  TXMainWallBlockItem* Copy = Blocks.AddCopy(Type);
  EXPECT_EQ(Copy->Name, "Wall");
  EXPECT_EQ(Copy->BaseName, "CastleWall");
  EXPECT_EQ(Copy->Size, 1.5f);
  EXPECT_FALSE(Copy->Independent);
  EXPECT_EQ(Copy->CurrentVariation, Plain);
  EXPECT_EQ(Copy->VariationName, "Plain");
  EXPECT_EQ(PartNames(Copy->Children()), "Crenel()");
  EXPECT_EQ(Copy->Children()->GetItem(0)->OffsetX, 0);     // offsets are not copied
  EXPECT_EQ(Copy->BlockVariations()->Count(), 0);
  EXPECT_EQ(Copy->GameObjectCustomName, "");
  EXPECT_EQ(Copy->Position.X, 0);

  // A part list keeps the target's items beyond the source.
  TXWallBlockCollection Long;
  for (const char* N : {"a", "b", "c"})
    Long.AddBlock()->Name = N;
  Long.Assign(Type->Children());
  EXPECT_EQ(PartNames(&Long), "Crenel() b() c()");

  TXMainWallBlockItem* Next = Blocks.AddMainBlock();
  Copy->NextBlock = Next;
  Next->PreviousBlock = Copy;
  delete Copy;
  EXPECT_EQ(Next->PreviousBlock, nullptr);
}

// ---- walls and cells ----

TEST(TXCastleWall, ATenUnitWallHasFortyRowsOfSixAtThePositionsOfTheRule)
{
  TXCastleWall Wall;
  Wall.StartPoint = {0, 3.25f, 0};
  Wall.EndPoint = {10, 3.25f, 0};
  Wall.BuildCells(nullptr);
  ASSERT_EQ(Wall.GetRowCount(), 40);
  ASSERT_EQ(Wall.GetColCount(), 6);
  TVector3f Side;
  Wall.GetDirection(Side);
  EXPECT_EQ(Side.Z, -1);                                  // (line.z, 0, -line.x)
  const Single Across[6] = {0.75f, 0.5f, 0.25f, 0, -0.25f, -0.5f};
  for (Integer C = 0; C < 6; ++C) {
    EXPECT_FLOAT_EQ(Wall.GetCell(0, C)->Position.Z, -Across[C]) << C;
    EXPECT_FLOAT_EQ(Wall.GetCell(39, C)->Position.X, 9.75f) << C;
  }
  EXPECT_EQ(Wall.GetCell(7, 2)->Row, 7);
  EXPECT_EQ(Wall.GetCell(7, 2)->Col, 2);
  EXPECT_EQ(Wall.GetCell(7, 2)->Wall, &Wall);

  struct TRowCase { TVector3f Point; Integer Row; };
  const TRowCase Rows[] = {{{5, 0, 3}, 20}, {{-4, 0, 0}, 0}, {{14, 0, -2}, 39}, {{0.3f, 0, 0}, 1}, {{9.99f, 0, 0}, 39}};
  for (const TRowCase& R : Rows)
    EXPECT_EQ(Wall.GetRowAt(R.Point), R.Row) << R.Point.X;

  EXPECT_EQ(Wall.TryGetCell(40, 0), nullptr);
  EXPECT_EQ(Wall.TryGetCell(0, 6), nullptr);
  EXPECT_EQ(Wall.TryGetCell(-1, 0), nullptr);
  EXPECT_EQ(Wall.TryGetCell(39, 5), Wall.GetCell(39, 5));

  // Shorter than a cell: no rows, no columns, no row for any point.
  Wall.EndPoint = {0.2f, 3.25f, 0};
  Wall.BuildCells(nullptr);
  EXPECT_EQ(Wall.GetRowCount(), 0);
  EXPECT_EQ(Wall.GetColCount(), 0);
  EXPECT_EQ(Wall.GetRowAt({0.1f, 0, 0}), -1);
  EXPECT_EQ(Wall.TryGetCell(0, 0), nullptr);
}

using TCastleCells = TCastleFixture;

TEST_F(TCastleCells, ObjectCountFollowsTheCellsAndAGoneWallOrObjectLeavesNoReferenceBehind)
{
  auto Wall = std::make_unique<TXCastleWall>();
  Wall->EndPoint = {4, 0, 0};
  Wall->BuildCells(nullptr);
  TXGameObject* A = FWorld->Red->CreateGameObject("Kingdom", "Crenel", {0, 0, 0});
  TXGameObject* B = FWorld->Red->CreateGameObject("Kingdom", "Crenel", {1, 0, 0});
  ASSERT_TRUE(A && B);
  TXCastleWallCell* Cell = Wall->GetCell(2, 3);
  Cell->SetObject(A);
  Cell->SetObject(B);                                     // replaced, not added
  EXPECT_EQ(Wall->ObjectCount, 1);
  Wall->GetCell(3, 3)->SetObject(A);
  EXPECT_EQ(Wall->ObjectCount, 2);
  Cell->SetObject(nullptr);
  EXPECT_EQ(Wall->ObjectCount, 1);

  // Release clears the occupant's references to the cell, the other object's stay.
  TXTrackPoint* TA = A->GetOwnTrackPoint();
  TXTrackPoint* TB = B->GetOwnTrackPoint();
  TA->SetWallCell(Wall->GetCell(3, 3));
  TA->SetFormationWallCell(Wall->GetCell(3, 3));
  TB->SetWantWallCell(Wall->GetCell(3, 3));
  Wall->GetCell(3, 3)->Release();
  EXPECT_EQ(Wall->ObjectCount, 0);
  EXPECT_EQ(TA->WallCell(), nullptr);
  EXPECT_EQ(TA->FormationWallCell(), nullptr);
  EXPECT_EQ(TB->WantWallCell(), Wall->GetCell(3, 3));

  // Wanting a cell while standing on one empties the one stood on.
  Wall->GetCell(0, 0)->SetObject(A);
  TA->SetWallCell(Wall->GetCell(0, 0));
  TA->SetWantWallCell(Wall->GetCell(1, 0));
  EXPECT_EQ(Wall->GetCell(0, 0)->GetObject(), nullptr);
  EXPECT_EQ(TA->WallCell(), nullptr);
  EXPECT_EQ(TA->WantWallCell(), Wall->GetCell(1, 0));

  // An object that goes leaves the cell it stands on; a wall that goes is forgotten by every object.
  Wall->GetCell(1, 1)->SetObject(B);
  TB->SetWallCell(Wall->GetCell(1, 1));
  delete B;
  EXPECT_EQ(Wall->GetCell(1, 1)->GetObject(), nullptr);
  EXPECT_EQ(Wall->ObjectCount, 0);
  Wall.reset();
  EXPECT_EQ(TA->WantWallCell(), nullptr);
}

// ---- the section's records ----

String CastleRecords(const TXCastleCollection& ACastles)
{
  TMemoryStream S;
  ACastles.WriteToStream(&S);
  return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
}

TEST_F(TCastleTypes, CastleRecordsReadBackAsWrittenAndDamagedOnesFailWithoutAllocating)
{
  TXCastleCollection Castles;
  Castles.Assign(Walls.CastleTypes());
  TXMainWallBlockItem* Tower = Castles.GetItem(0)->FindMainWallBlock("Tower");
  TXMainWallBlockItem* Wall = Castles.GetItem(0)->FindMainWallBlock("Wall");
  Tower->GameObjectCustomName = "CastleTower0.1";
  Wall->GameObjectCustomName = "CastleWall0.2";
  Tower->NextBlock = Wall;
  const String Bytes = CastleRecords(Castles);

  TXCastleCollection Read;
  {
    TMemoryStream S;
    S.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
    S.SetPosition(0);
    Read.ReadFromStream(&S);
    EXPECT_EQ(S.Position(), S.Size());
  }
  // The neighbours come back as names; linked again, the records are the same bytes.
  TXMainWallBlockItem* ReadTower = Read.GetItem(0)->FindMainWallBlock("Tower");
  EXPECT_EQ(ReadTower->NextCustomName, "CastleWall0.2");
  ReadTower->NextBlock = Read.GetItem(0)->MainWallBlocks()->FindByObjectName(ReadTower->NextCustomName);
  EXPECT_EQ(CastleRecords(Read), Bytes);
  EXPECT_EQ(ReadTower->Castle, Read.GetItem(0));
  EXPECT_EQ(PartNames(ReadTower->Children()), "Battlement(Banner(Pennant())) Battlement()");

  // A castle count past the bytes, a part tree nested 40 deep, a cut record, a bad block type.
  String Deep;
  {
    TMemoryStream S;
    S.WriteInteger(1);
    for (const char* F : {"K", "Kingdom", "Red"})
      WriteStreamString(&S, F);
    S.WriteInteger(0);
    S.WriteInteger(1);
    S.WriteByte(0);
    S.WriteValue<Single>(1);
    for (Integer I = 0; I < 4; ++I)
      WriteStreamString(&S, "");
    for (Integer I = 0; I < 40; ++I) {
      WriteStreamString(&S, "p");
      WriteStreamString(&S, "");
      S.WriteInteger(1);
    }
    Deep.assign(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
    Deep += String(12 * 4, '\0');
  }
  String BadType = Bytes;
  BadType[4 + 4 + 4 + 4 + 7 + 4 + 0 + 4 + 4] = 7;         // the first block's type byte
  struct TDamage { const char* Name; String Bytes; const char* Message; };
  const TDamage Cases[] = {
    {"count", String("\xff\xff\xff\x0f", 4), "castles: the count"},
    {"negative", String("\xff\xff\xff\xff", 4), "castles: the count -1"},
    {"deep", Deep, "deeper than 32"},
    {"cut", Bytes.substr(0, Bytes.size() - 9), "walls:"},
    {"type", BadType, "block type 7"},
  };
  for (const TDamage& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S;
    S.WriteBuffer(C.Bytes.data(), Int64(C.Bytes.size()));
    S.SetPosition(0);
    try {
      Read.ReadFromStream(&S);
      ADD_FAILURE() << "read";
    } catch (const EReadError& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
  }
}

} // namespace

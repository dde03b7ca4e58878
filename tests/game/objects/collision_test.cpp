// Collision masks and interfaces: the tests, footprint writes and removal, line walks, binary forms.
#include <gtest/gtest.h>

#include "path_fixtures.h"
#include "rtl/streams.h"

namespace {

// The cells of the rectangle as text: 'X' where interfaces stand, else the tag as TagRows writes it.
std::vector<std::string> FootprintRows(const TXWorld& AWorld, Integer ARow0, Integer ARow1, Integer AColumn0,
                                       Integer AColumn1)
{
  std::vector<std::string> Rows;
  const std::vector<std::string> Tags = TagRows(AWorld);
  for (Integer R = ARow0; R <= ARow1; ++R) {
    std::string Row;
    for (Integer C = AColumn0; C <= AColumn1; ++C)
      Row += AWorld.CellInterfaces(R, C).empty() ? Tags[size_t(R)][size_t(C)] : 'X';
    Rows.push_back(Row);
  }
  return Rows;
}

}  // namespace

TEST(TXCollisionMask, ResizesKeepingValuesChecksBoundsAndNotifiesChanges)
{
  TXCollisionMask Mask(2, 3);
  Integer Changes = 0;
  Mask.OnChange = [&](TXCollisionMask*) { ++Changes; };
  Mask.SetValue(1, 2, 7);
  Mask.SetValue(1, 2, 7);
  Mask.SetValue(2, 0, 9);
  Mask.SetValue(-1, 0, 9);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Mask.GetValue(2, 0), 0);
  Mask.SetSize(3, 4);
  EXPECT_EQ(Mask.GetValue(1, 2), 7);
  EXPECT_EQ(Mask.Height(), 3);
  EXPECT_EQ(Mask.Width(), 4);
  Mask.SetSize(3, 4);
  EXPECT_EQ(Changes, 2);
  EXPECT_THROW(Mask.SetSize(-1, 2), ECollisionData);
  Mask.Reset();
  EXPECT_EQ(Mask.GetValue(1, 2), 0);
  EXPECT_EQ(Mask.Width(), 4);
}

TEST(TXCollisionMask, ReadsWhatItWroteAndRefusesBadSizesBeforeChangingAnything)
{
  TXCollisionMask Mask(2, 3);
  Mask.SetValue(0, 1, 4);
  Mask.SetValue(1, 2, 5);
  TMemoryStream Stream;
  Mask.WriteToStream(&Stream);
  EXPECT_EQ(Stream.Size(), 8 + 6);
  Stream.SetPosition(0);
  TXCollisionMask Back;
  Back.ReadFromStream(&Stream);
  EXPECT_EQ(Back.Height(), 2);
  EXPECT_EQ(Back.Width(), 3);
  EXPECT_EQ(Back.GetValue(0, 1), 4);
  EXPECT_EQ(Back.GetValue(1, 2), 5);

  struct TBad { Integer Rows, Columns, Bytes; const char* Message; };
  const TBad Cases[] = {
      {-1, 2, 0, "size -1 x 2"},
      {2, 5000, 0, "size 2 x 5000"},
      {4096, 4096, 3, "need 16777216 bytes, 3 left"},
      {2, 2, 3, "need 4 bytes, 3 left"},
  };
  for (const TBad& C : Cases) {
    SCOPED_TRACE(C.Message);
    TMemoryStream Bad;
    Bad.WriteInteger(C.Rows);
    Bad.WriteInteger(C.Columns);
    for (Integer I = 0; I < C.Bytes; ++I)
      Bad.WriteByte(1);
    Bad.SetPosition(0);
    try {
      Back.ReadFromStream(&Bad);
      ADD_FAILURE() << "read";
    } catch (const ECollisionData& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    EXPECT_EQ(Back.Width(), 3);
    EXPECT_EQ(Back.GetValue(1, 2), 5);
  }
  TMemoryStream Short;
  Short.WriteInteger(1);
  Short.SetPosition(0);
  EXPECT_THROW(Back.ReadFromStream(&Short), ECollisionData);
  Back.ReadFromStream(nullptr);
}

TEST(TXCollisionInterface, ReadsWhatItWroteIn23BytesAndRefusesShortOrUnknownBytes)
{
  TXCollisionInterface A;
  A.SetRotate(45);
  A.SetScaleFactor(1.5f);
  A.SetPriority(12);
  A.SetNullPriority(3);
  A.SetTransformMaskOptions({tmoRotate, tmoIntervalRotate});
  A.SetLayerOptions({cloWater});
  A.SetOptions({coTest, coWrite});
  A.SetTestTypeOption(cttoBaseNameUnit);
  A.SetTestPriorityOption(ctpoNotEqual);
  A.SetTestUnitOption(ctuoNeverWithList);
  TMemoryStream Stream;
  A.WriteToStream(&Stream);
  ASSERT_EQ(Stream.Size(), 23);
  const Byte* B = Stream.Memory();
  EXPECT_EQ((std::vector<Byte>(B + 12, B + 23)), (std::vector<Byte>{0, 1, 1, 0, 1, 0, 1, 1, 3, 7, 3}));
  Stream.SetPosition(0);
  TXCollisionInterface Back;
  Back.ReadFromStream(&Stream);
  EXPECT_EQ(Back.Rotate(), 45);
  EXPECT_EQ(Back.ScaleFactor(), 1.5f);
  EXPECT_EQ(Back.Priority(), 12);
  EXPECT_EQ(Back.NullPriority(), 0);   // not part of the form
  EXPECT_TRUE(Back.TransformMaskOptions() == A.TransformMaskOptions());
  EXPECT_TRUE(Back.LayerOptions() == A.LayerOptions());
  EXPECT_TRUE(Back.Options() == A.Options());
  EXPECT_EQ(Back.TestTypeOption(), cttoBaseNameUnit);
  EXPECT_EQ(Back.TestPriorityOption(), ctpoNotEqual);
  EXPECT_EQ(Back.TestUnitOption(), ctuoNeverWithList);

  for (const Integer Offset : {20, 21, 22}) {
    TMemoryStream Bad;
    A.WriteToStream(&Bad);
    Bad.Memory()[Offset] = 200;
    Bad.SetPosition(0);
    TXCollisionInterface Fresh;
    EXPECT_THROW(Fresh.ReadFromStream(&Bad), ECollisionData);
    EXPECT_EQ(Fresh.Rotate(), 0);
  }
  TMemoryStream Short;
  Short.WriteBuffer(Stream.Memory(), 22);
  Short.SetPosition(0);
  EXPECT_THROW(Back.ReadFromStream(&Short), ECollisionData);
}

TEST(TXCollisionInterface, TestsTagsAndOtherInterfacesByPriorityWithTag1PassingEverything)
{
  TXWorld World(16, 16);
  DrawTags(World, {"03", "1."});
  TTestInterface High(&World, 1, 1, 50);
  High.Interface.SetOptions({coTest, coWrite});
  High.Interface.MoveTo(0, 1);   // on the tag-1 cell
  High.Interface.MoveTo(0, 1);
  EXPECT_EQ(World.CellInterfaces(1, 0).size(), 1u);
  TTestInterface Other(&World, 1, 1, 60);
  Other.Interface.SetOptions({coTest, coWrite});
  Other.Interface.MoveTo(1, 1);

  struct TCase { TXCollisionTestPriorityOption Option; Integer Priority; bool Tag0, Tag3, OnTag1, OnOther; };
  const TCase Cases[] = {
      {ctpoLequal, 0, true, true, true, true},     // the defaults let everything pass
      {ctpoGreater, 3, true, false, true, false},
      {ctpoGreater, 4, true, true, true, false},
      {ctpoGreater, 61, true, true, true, true},
      {ctpoLess, 2, false, true, true, false},
      {ctpoEqual, 3, false, true, true, false},
      {ctpoNever, 0, true, true, true, true},      // no condition in the cell test
  };
  TTestInterface Tester(&World);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Integer(C.Option) * 100 + C.Priority);
    Tester.Interface.SetTestPriorityOption(C.Option);
    Tester.Interface.SetPriority(C.Priority);
    EXPECT_EQ(Tester.Interface.IsCellPassable(0, 0), C.Tag0);
    EXPECT_EQ(Tester.Interface.IsCellPassable(1, 0), C.Tag3);
    EXPECT_EQ(Tester.Interface.IsCellPassable(0, 1), C.OnTag1);
    EXPECT_EQ(Tester.Interface.CanPlaceAt(0, 1), C.OnTag1 && C.Option != ctpoNever);
    EXPECT_EQ(Tester.Interface.IsCellPassable(1, 1), C.OnOther);
  }
  // An interface never blocks itself, and a cell outside fails.
  EXPECT_TRUE(Other.Interface.IsCellPassable(1, 1));
  EXPECT_FALSE(Tester.Interface.IsCellPassable(-1, 0));
  Tester.Interface.SetOptions({});
  EXPECT_TRUE(Tester.Interface.CanPlaceAt(-5, -5));
  // Reset while standing: the cells it stands on take its default priority (0) too.
  Other.Interface.Reset();
  EXPECT_EQ(Other.Interface.Priority(), 0);
  Tester.Interface.SetTestPriorityOption(ctpoGreater);
  Tester.Interface.SetPriority(3);
  EXPECT_TRUE(Tester.Interface.IsCellPassable(1, 1));
}

TEST(TXCollisionInterface, WritesTheFootprintWithItsNullPriorityAndRemovesItFromTheStandingCopy)
{
  TXWorld World(20, 20);
  World.SetCellTag(9, 10, 3);   // a tag in the null ring is kept
  TTestInterface Unit(&World, 3, 3, 10);
  Unit.Interface.SetTransformMaskOptions({});   // turned by 90 degrees
  Unit.Interface.SetOptions({coTest, coWrite});
  Unit.Interface.SetNullPriority(7);
  Unit.Interface.MoveTo(8, 8);
  EXPECT_TRUE(Unit.Interface.IsStanding());
  const std::vector<std::string> Standing = {
      "........",
      ".7777...",
      ".XXX7...",
      ".XXX7...",
      ".XXX3...",
      "........",
  };
  EXPECT_EQ(FootprintRows(World, 5, 10, 6, 13), Standing);
  EXPECT_TRUE(World.GetBlockHasBlocked(8, 8));

  // Changing how it is laid while it stands leaves no cell behind once it is removed.
  Unit.Interface.SetTransformMaskOptions({tmoRotate, tmoScale});
  Unit.Interface.SetRotate(30);
  Unit.Interface.SetScaleFactor(3);
  Unit.Interface.SetNullPriority(0);
  Unit.Interface.RemoveFromWorld();
  EXPECT_FALSE(Unit.Interface.IsStanding());
  EXPECT_EQ(FootprintRows(World, 5, 10, 6, 13),
            (std::vector<std::string>{"........", "........", "........", "........", "....3...", "........"}));
  EXPECT_TRUE(World.GetBlockHasBlocked(9, 10));
  World.SetCellTag(9, 10, 0);
  EXPECT_FALSE(World.GetBlockHasBlocked(8, 8));
}

TEST(TXCollisionInterface, TurnsTheMaskBy90DegreesWithoutRotateAndTestsOnlyCellsInsideTheGrid)
{
  TXWorld World(16, 16);
  World.SetCellTag(9, 8, 255);   // below the centre (8, 8)
  TTestInterface Bar(&World, 3, 1);   // one row of three columns
  EXPECT_TRUE(Bar.Interface.CanPlaceAt(8, 8));
  Bar.Interface.SetTransformMaskOptions({});
  EXPECT_FALSE(Bar.Interface.CanPlaceAt(8, 8));
  Bar.Interface.SetTransformMaskOptions({tmoRotate});
  Bar.Interface.SetRotate(90);
  EXPECT_FALSE(Bar.Interface.CanPlaceAt(8, 8));
  // The footprint of a centre on the last column reaches beyond the grid; only its inside counts.
  TTestInterface Wide(&World, 5, 5);
  EXPECT_TRUE(Wide.Interface.CanPlaceAt(15, 2));
  World.SetCellTag(2, 14, 255);
  EXPECT_FALSE(Wide.Interface.CanPlaceAt(15, 2));
  EXPECT_FALSE(Wide.Interface.CanPlaceAt(16, 2));
  // A priority change of a standing footprint reaches its cells.
  Wide.Interface.SetOptions({coTest, coWrite});
  Wide.Interface.MoveTo(4, 4);
  TTestInterface Tester(&World, 1, 1, 6);
  EXPECT_TRUE(Tester.Interface.CanPlaceAt(4, 4));
  Wide.Interface.SetPriority(6);
  EXPECT_FALSE(Tester.Interface.CanPlaceAt(4, 4));
}

TEST(TXCollisionInterface, CheckLineCrossesEmptyBlocksAtOnceAndWalksBlockedOnesCellByCell)
{
  TXWorld World(64, 64);
  // Cell column c lies at x = (c - 32) / 2 + 0.25, row r at z = (r - 32) / 2 + 0.25.
  auto At = [&](Integer AColumn, Integer ARow) { return World.CellToWorld(ARow, AColumn); };
  TTestInterface Unit(&World, 3, 3);
  TVector3f Stop;
  EXPECT_EQ(Unit.Interface.CheckLine(At(1, 15), At(60, 15), Stop), cLineFree);
  EXPECT_FLOAT_EQ(Stop.X, At(60, 15).X);

  // The blocked cell below the line lies in the next block row: the block the line crosses holds no
  // blocked cell, so the walk never tests the cells whose footprints reach it.
  World.SetCellTag(16, 24, 255);
  EXPECT_FALSE(Unit.Interface.CanPlaceAt(24, 15));
  EXPECT_EQ(Unit.Interface.CheckLine(At(1, 15), At(60, 15), Stop), cLineFree);

  // In a block with a blocked cell the walk goes cell by cell and stops at the last exit before it.
  World.SetCellTag(15, 26, 255);
  EXPECT_EQ(Unit.Interface.CheckLine(At(1, 15), At(60, 15), Stop), cLineBlocked);
  EXPECT_NEAR(Stop.X, (22 - 32) * 0.5 + 0.5, 1e-4);
  EXPECT_NEAR(Stop.Z, At(1, 15).Z, 1e-4);
  // Backwards the stop lies on the other side.
  EXPECT_EQ(Unit.Interface.CheckLine(At(60, 15), At(1, 15), Stop), cLineBlocked);
  EXPECT_NEAR(Stop.X, (28 - 32) * 0.5, 1e-4);

  // Two equal points test the single cell; a line leaving the grid gives 1.
  EXPECT_EQ(Unit.Interface.CheckLine(At(26, 15), At(26, 15), Stop), cLineBlocked);
  EXPECT_EQ(Unit.Interface.CheckLine(At(3, 3), At(3, 3), Stop), cLineFree);
  EXPECT_EQ(Unit.Interface.CheckLine(At(3, 3), {-100, 0, At(3, 3).Z}, Stop), cLineLeftWorld);
  EXPECT_EQ(Unit.Interface.CheckLine({-100, 0, 0}, {-100, 0, 0}, Stop), cLineLeftWorld);
}

TEST(TXCollisionInterface, TestLineDistanceGoesThroughTheObstacleAndTestFormationLineSqueezesPastSingleCells)
{
  TXWorld World(64, 64);
  auto At = [&](Integer AColumn, Integer ARow) { return World.CellToWorld(ARow, AColumn); };
  World.SetCellTag(15, 23, 255);
  World.SetCellTag(15, 24, 255);
  TTestInterface Unit(&World);
  TVector3f Far, Near;
  EXPECT_EQ(Unit.Interface.TestLineDistance(At(1, 15), {1, 0, 0}, Far, Near, 100), cLineBlocked);
  EXPECT_NEAR(Near.X, (22 - 32) * 0.5 + 0.05, 1e-4);
  EXPECT_NEAR(Far.X, (24 - 32) * 0.5 + 0.5, 1e-4);
  EXPECT_EQ(Unit.Interface.TestLineDistance(At(1, 15), {1, 0, 0}, Far, Near, 5), cLineFree);
  // A free walk's run ends where the walk does, also across whole free blocks.
  EXPECT_EQ(Near.X, Far.X);
  EXPECT_EQ(Unit.Interface.TestLineDistance(At(1, 40), {1, 0, 0}, Far, Near, 100), cLineLeftWorld);
  EXPECT_NEAR(Near.X, 16, 0.1);
  EXPECT_EQ(Near.X, Far.X);
  EXPECT_EQ(Unit.Interface.TestLineDistance(At(1, 20), {1, 0, 0}, Far, Near, 100), cLineLeftWorld);

  // One blocked cell with passable cells round it lets a formation through; a wall across does not.
  World.SetCellTag(15, 23, 0);
  EXPECT_EQ(Unit.Interface.TestFormationLine(At(1, 15), {1, 0, 0}, Far, Near, 20), cLineFree);
  for (Integer R = 0; R < 64; ++R)
    World.SetCellTag(R, 30, 255);
  EXPECT_EQ(Unit.Interface.TestFormationLine(At(1, 15), {1, 0, 0}, Far, Near, 100), cLineBlocked);
  EXPECT_NEAR(Near.X, (30 - 32) * 0.5, 1e-4);
  EXPECT_NEAR(Far.X, (30 - 32) * 0.5 + 0.5, 1e-4);
}

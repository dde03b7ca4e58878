// Patterns: the pattern mask and its fill, capture into grid and library files, grid files refused,
// stamping turned into the map, the borders and the world grid, and weighted pattern lists.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_freqs.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/core/parser.h"
#include "rtl/random.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// ---- the pattern mask ----

struct TMaskCellCase { Single X, Z; Integer Column, Row; bool Inside; };
// On a mask of 128 cells a side the cell is floor(coordinate + 64): -0.5 gives floor(63.5) = 63
// and 0.5 gives 64. Truncating before adding the offset would put both into cell 64. The case at x
// 64 gives column 128, one past the last, so it is still reported but holds nothing.
const TMaskCellCase MaskCellCases[] = {
    {-64, -64, 0, 0, true}, {63.9f, 63.9f, 127, 127, true}, {64, 0, 128, 64, false}, {-0.5f, 0.5f, 63, 64, true},
};

TEST(TXPatternMask, PointsLieInTheCellsOfTheirFloorAndOutsideReadsZero)
{
  TXPatternMask Mask;
  Mask.SetSize(128, 128);
  for (const TMaskCellCase& C : MaskCellCases) {
    SCOPED_TRACE(C.X);
    Integer Column = 0, Row = 0;
    // XZToCell returns the column first, while SetValue and GetValue take the row first. The first
    // two cases have equal column and row and would not notice a swap; the last two would.
    Mask.XZToCell(C.X, C.Z, Column, Row);
    EXPECT_EQ(Column, C.Column);
    EXPECT_EQ(Row, C.Row);
    // The write is made for the outside cell too: it has to be dropped, so that the read after it
    // gives 0 and not 7.
    Mask.SetValue(Row, Column, 7);
    EXPECT_EQ(Mask.GetValue(Row, Column), C.Inside ? 7 : 0);
  }
  Single X = 0, Z = 0;
  // The way back gives the cell's low corner, not its centre: column 127 - 64 = 63 and row 0 - 64
  // = -64.
  Mask.CellToPoint(0, 127, X, Z);
  EXPECT_EQ(X, 63);
  EXPECT_EQ(Z, -64);
}

// Counts cells of any value other than zero, so walls set by hand count together with the cells a
// fill has marked.
Integer MarkedCells(const TXPatternMask& AMask)
{
  Integer N = 0;
  for (Byte B : AMask.Cells())
    N += B != 0 ? 1 : 0;
  return N;
}

// Both corners are stored with z negated, so Corner1's 3 means z -3, which is row -3 + 8 = 5. The
// corners also come unordered, the larger x first, and the fill has to sort them itself.
TEST(TXPatternMask, FillStopsAtARingAndTheRectangleAndNeverStartsOnAMarkedCell)
{
  TXPatternMask Mask;
  Mask.SetSize(16, 16);
  // Stored corners (2, 0, 3) and (-1, 0, -5): x -1..2 and z -3..5, cells columns 7..10, rows 5..13.
  Mask.Corner1 = {2, 0, 3};
  Mask.Corner2 = {-1, 0, -5};
  // A ring around the cell at x 0, z 0 (column 8, row 8).
  for (Integer R = 7; R <= 9; ++R)
    for (Integer C = 7; C <= 9; ++C)
      if (R != 8 || C != 8)
        Mask.SetValue(R, C, 2);
  // The point lies in column 8, row 8, the one free cell in the ring. The fill writes 1, which
  // tells its cells from the ring's 2.
  Mask.FillAt(0.5f, 0.5f);
  EXPECT_EQ(Mask.GetValue(8, 8), 1) << "inside the ring";
  EXPECT_EQ(MarkedCells(Mask), 9);
  Mask.FillAt(1.5f, -2.5f);   // outside the ring, inside the rectangle
  // The ring's 9 cells are marked already, so this fill adds 27. It starts in row 5 and gets to
  // rows 10 to 13 only through column 10, the one column of the rectangle that the ring leaves
  // open.
  EXPECT_EQ(MarkedCells(Mask), 4 * 9) << "the rectangle's 36 cells";
  EXPECT_EQ(Mask.GetValue(4, 8), 0) << "row 4 lies outside";
  EXPECT_EQ(Mask.GetValue(8, 11), 0) << "column 11 lies outside";
  Mask.Clear();
  Mask.SetValue(8, 8, 3);
  Mask.FillAt(0.5f, 0.5f);
  EXPECT_EQ(MarkedCells(Mask), 1) << "a marked start changes nothing";
  // x 5.5 falls in column 13, past the rectangle's last column 10. The cell itself is free, so
  // only the rectangle can stop this fill.
  Mask.FillAt(5.5f, 0.5f);
  EXPECT_EQ(MarkedCells(Mask), 1) << "a start outside the rectangle changes nothing";
}

// The rectangle covers the whole mask: with z negated the corners are column 0, row 0 and column
// 511 + 512 = 1023, row 1023. A fill that calls itself for each neighbour could nest about a
// million calls deep here and run out of stack.
TEST(TXPatternMask, FillsAFreeMapOf1024SquareCellsWithoutRecursion)
{
  TXPatternMask Mask;
  Mask.SetSize(1024, 1024);
  Mask.Corner1 = {-512, 0, 512};
  Mask.Corner2 = {511, 0, -511};
  // A wall with one gap makes the fill wind around it.
  for (Integer R = 0; R < 1023; ++R)
    Mask.SetValue(R, 500, 9);
  // The start is column 512, row 512, to the right of the wall in column 500. The left part can be
  // reached only through the gap in row 1023.
  Mask.FillAt(0, 0);
  // The total includes the wall's 1023 cells, which the count takes as marked.
  EXPECT_EQ(MarkedCells(Mask), 1024 * 1024);
}

// ---- pattern frequencies ----

TEST(TXPatternFreqs, PicksByWeightInListOrder)
{
  TXPatternFreqs List;
  // An empty list has nothing to pick and answers null, so callers have to check for it.
  EXPECT_EQ(List.PickRandom(), nullptr);
  List.AddItem()->Frequency = 1;
  List.AddItem()->Frequency = 3;
  TRandSeedKeeper Keep;
  // A fixed seed makes the 10000 draws the same in every run, so the tolerance below cannot fail
  // by chance.
  RandSeed = 1234;
  Integer First = 0;
  for (Integer I = 0; I < 10000; ++I)
    First += List.PickRandom() == List.GetItem(0) ? 1 : 0;
  // Weight 1 of a total of 4 gives 10000 / 4 = 2500. The standard deviation is about 43, so 150
  // leaves some three and a half of them.
  EXPECT_NEAR(First, 2500, 150);
  TXPatternFreqs Zeros;
  for (Single F : {0.0f, 0.0f, 5.0f})
    Zeros.AddItem()->Frequency = F;
  // Items of weight 0 standing before the weighted one must not be picked, even when the draw
  // comes out at the very start of the range.
  for (Integer I = 0; I < 100; ++I)
    EXPECT_EQ(Zeros.PickRandom(), Zeros.GetItem(2));
  TXPatternFreqs None;
  None.AddItem();
  EXPECT_EQ(None.PickRandom(), None.GetItem(0)) << "a total of 0 gives the first";
}

TEST(TXPatternFreqs, ReadsEachChildAndLeavesMissingKeys)
{
  TQVRParserEx Doc;
  // The second child has neither Frequency nor Size, and the struct "empty" has no children at
  // all; the checks below use both.
  ASSERT_TRUE(Doc.LoadFromText("section.begin\n  layer : struct.begin\n    a : struct.begin\n      Pattern = hill\n"
                               "      Frequency = 2.5\n      Size = 4\n    struct.end\n    b : struct.begin\n      Pattern = pond\n"
                               "    struct.end\n  struct.end\n  empty : struct.begin\n  struct.end\nsection.end\n"));
  TXBridgePatternFreqs Bridges;
  Bridges.ReadFromParser(Doc.Section(0)->FindKey("layer"));
  ASSERT_EQ(Bridges.GetCount(), 2);
  EXPECT_EQ(Bridges.GetItem(0)->Pattern, "hill");
  EXPECT_EQ(Bridges.GetItem(0)->Frequency, 2.5f);
  EXPECT_EQ(Bridges.GetItem(0)->Size, 4);
  EXPECT_EQ(Bridges.GetItem(1)->Frequency, 0) << "missing: the constructor's value";
  // An index past the end answers null rather than failing.
  EXPECT_EQ(Bridges.GetItem(2), nullptr);
  // A struct that is there but empty replaces the two items with none. This differs from the null
  // section below, which leaves the list as it was.
  Bridges.ReadFromParser(Doc.Section(0)->FindKey("empty"));
  EXPECT_EQ(Bridges.GetCount(), 0);
  Bridges.AddItem();
  Bridges.ReadFromParser(nullptr);
  EXPECT_EQ(Bridges.GetCount(), 1) << "no section: nothing happens";
}

// ---- the library, capture and stamping ----

// The world grid the map gives the library, as tags in memory: two cells per unit of the terrain.
class TTestPatternWorld : public TXPatternWorld
{
public:
  // The tag vector starts out as zeros, and 0 is what the checks below take as "no tag".
  TTestPatternWorld(Integer ARows, Integer AColumns) : FRows(ARows), FColumns(AColumns), FTags(size_t(ARows * AColumns)) {}
  Integer RowCount() const override { return FRows; }
  Integer ColumnCount() const override { return FColumns; }
  // Reads outside the grid give 0 and writes there are dropped, so the library may ask for cells
  // beyond the edges without checking first.
  Integer GetTag(Integer ARow, Integer AColumn) const override { return Inside(ARow, AColumn) ? FTags[Index(ARow, AColumn)] : 0; }
  void SetTag(Integer ARow, Integer AColumn, Integer ATag) override
  {
    if (Inside(ARow, AColumn))
      FTags[Index(ARow, AColumn)] = ATag;
  }

private:
  // The column needs its own check: in the row by row layout, column 32 of one row would otherwise
  // land on column 0 of the next.
  bool Inside(Integer ARow, Integer AColumn) const { return ARow >= 0 && ARow < FRows && AColumn >= 0 && AColumn < FColumns; }
  size_t Index(Integer ARow, Integer AColumn) const { return size_t(ARow * FColumns + AColumn); }
  Integer FRows, FColumns;
  std::vector<Integer> FTags;
};

// Wires a library to a 16 x 16 terrain and mask and a 32 x 32 world grid, all centred on the
// origin, with a temporary folder in place of the program folder. Relative names such as
// .\data\pattern\pattern.cfg therefore end up in that folder.
class TPatternTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The program folder is shared by the whole process, so the old one is kept here and put back
    // in TearDown; otherwise later tests would look for their files in a folder that is gone.
    FOldProgram = NativeProgramFolder();
    SetNativeProgramFolder(Temp.Str());
    Terrain.SetSize(16, 16);
    Mask.SetSize(16, 16);
    Decals.SetSpacePartition(&Space);
    Library.SetTerrain(&Terrain);
    Library.SetPatternMask(&Mask);
    Library.SetSpacePartition(&Space);
    Library.SetDecalManager(&Decals);
    Library.SetWorld(&World);
  }
  void TearDown() override { SetNativeProgramFolder(FOldProgram); }

  std::filesystem::path PatternFile(const String& AName) const { return Temp.Path() / "data" / "pattern" / (AName + ".pattern"); }

  // A loaded 5 x 5 pattern with distinct heights, tiles 1..4, tags 11..14 and one object and decal.
  TXPattern* MakeGridPattern()
  {
    // The 5 x 5 counts vertices, so there are 25 heights but only 4 x 4 = 16 cells. Each height
    // names its source: 113 is row 1, column 3 of the list, which is vertex (-1, 1) counted from
    // the centre vertex.
    TXPattern* P = Library.AddPattern();
    P->Name = "grid";
    P->Width = P->Height = 5;
    P->CellMask.assign(16, 0);
    for (Integer M = 0; M < 5; ++M)
      for (Integer I = 0; I < 5; ++I)
        P->Heights.push_back(Single(100 + 10 * M + I));
    P->CellTiles.assign(16, TXTileRecord{{1, 2, 3, 4}, 9});
    P->WorldTags.assign(16, TXWorldTags{11, 12, 13, 14});
    // The parts are marked as loaded because they were made in memory; Stand reads the grid file
    // of a pattern whose grid is not marked.
    P->GridLoaded = P->ObjectsLoaded = P->DecalsLoaded = true;
    P->HeightFieldReplaceForWater = true;
    P->HeightFieldSmooth = false;
    TXPatternObject* O = P->AddObject();
    O->RaceName = "Folk";
    O->BaseName = "Hut";
    O->Position = {1, 0, 0, 1};
    TXPatternDecal* D = P->AddDecal();
    D->Width = D->Height = 2;
    D->LibMaterialName = "road";
    D->ScaleFactor = {1, 1, 0};
    return P;
  }

  // The order of these members matters. Player is built from Space's node, so Space must come
  // first, and Library is destroyed before the terrain, mask, space, decals and world it was
  // given.
  TTempFolder Temp;
  TXTerrain Terrain{nullptr};
  TXPatternMask Mask;
  TXPatternSpace Space;
  TXDecalManager Decals;
  TTestPatternWorld World{32, 32};
  TXPatternCollection Library;
  TXPatternRecorder Player{Space.Node()};

private:
  String FOldProgram;
};

// With z negated the corners span x -2.5..1.5 and z -1.2..3.7. Their floors give cell columns
// -3..1 and rows -2..3, hence vertices -3..2 and -2..4: 6 wide, 7 high, with the centre at x -0.5,
// z 1.
TEST_F(TPatternTest, CaptureWritesTheExampleRectangleAndReadsBackIdentical)
{
  TXTerrainData& D = *Terrain.TerrainData();
  // The steps of 0.5 and 0.25 are exact in a float, so heights can be compared for equality, and
  // their difference shows up a swap of the two axes.
  for (Integer I = 0; I <= 16; ++I)
    for (Integer J = 0; J <= 16; ++J)
      D.SetVertexHeight(I, J, Single(I) * 0.5f + Single(J) * 0.25f);
  for (Integer X = 0; X < 16; ++X)
    for (Integer Y = 0; Y < 16; ++Y)
      D.SetCellTiles(X, Y, TXTileRecord{{Byte(X), Byte(Y), Byte(X + Y), 1}, 7});
  Library.World()->SetTag(12, 12, 77);   // world cell (-4, -4): pattern cell (-2, -2)
  Mask.SetValue(8, 8, 5);                // pattern cell (0, 0)
  Player.CreateGameObject("Folk", "Hut", {0.5f, 0, 1.5f});
  TXPattern* P = Library.AddPattern();
  P->Name = "hill";
  ASSERT_TRUE(P->Capture({-2.5f, 0, 1.2f}, {1.5f, 0, -3.7f}));
  EXPECT_EQ(P->Width, 6);
  EXPECT_EQ(P->Height, 7);
  // Two 4-byte sizes, a mask byte for each of 5 x 6 = 30 cells, 42 float heights, then for each
  // cell 5 bytes of tiles and variant, 16 of four tags and 13 of cell info: 1226 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(PatternFile("hill")), 8u + 30 + 42 * 4 + 30 * (5 + 16 + 13));
  ASSERT_EQ(P->GetObjectCount(), 1);
  EXPECT_EQ(P->GetObject(0)->BaseName, "Hut");
  EXPECT_EQ(P->GetObject(0)->Position.X, 1.0f) << "0.5 from the centre x -0.5";
  EXPECT_EQ(P->GetObject(0)->Position.Z, 0.5f) << "1.5 from the centre z 1";
  // Capture writes the grid to the file without counting it as loaded, so the checks after
  // LoadGrid compare what came back from the disk.
  EXPECT_FALSE(P->GridLoaded);

  P->LoadGrid();
  ASSERT_TRUE(P->HasUsableGrid());
  EXPECT_TRUE(P->HasCellInfo);
  for (Integer A = -2; A <= 4; ++A)
    for (Integer B = -3; B <= 2; ++B)
      EXPECT_EQ(P->Heights[size_t((A + 2) * 6 + B + 3)], P->ReadHeight(A, B));
  // The ground rises with both terrain indices, yet the minimum is in the last pattern row and the
  // first column: pattern rows run against the terrain's index, columns run with it.
  EXPECT_EQ(P->HeightFieldMin, P->ReadHeight(4, -3));
  EXPECT_EQ(P->HeightFieldMax, P->ReadHeight(-2, 2));
  // The indices count from the pattern's first cell (-2, -3), so cell (0, 0) is row 2, column 3.
  EXPECT_EQ(P->GetMaskByte(2, 3), 5);
  EXPECT_EQ(P->CellTiles[size_t(1 * 5 + 2)].Tiles[2], P->ReadCellTiles(-1, -1).Tiles[2]);
  EXPECT_EQ(P->WorldTags[size_t(0 * 5 + 1)][0], 77) << "cell (-2, -2): world (-4, -4)";

  // The library round trip: saved, read into a fresh library, its objects found by name.
  ASSERT_TRUE(Library.SaveToFile(".\\data\\pattern\\pattern.cfg"));
  TXPatternCollection Again;
  ASSERT_TRUE(Again.LoadFromFile(".\\data\\pattern\\pattern.cfg"));
  Again.LoadPatterns(false, true);
  TStringStream First, Second;
  Library.SaveToStream(&First);
  Again.SaveToStream(&Second);
  // Comparing the saved text covers every key the library writes, without listing the fields here.
  EXPECT_EQ(First.DataString(), Second.DataString());
  EXPECT_EQ(Again.FindByName("HILL"), Again.GetPattern(0));
}

TEST_F(TPatternTest, AGridFileWithoutInfoAndSectionsInAnotherOrder)
{
  TXPattern* P = MakeGridPattern();
  std::filesystem::create_directories(PatternFile("grid").parent_path());
  {
    TMemoryStream S;
    P->WriteGridToStream(&S);
    S.SaveToFile(PatternFile("grid").string());
  }
  // A second pattern of the same name reads the file, so nothing can come from the one that wrote
  // it.
  TXPattern* Q = Library.AddPattern();
  Q->Name = "grid";
  Q->LoadGrid();
  EXPECT_TRUE(Q->HasUsableGrid());
  EXPECT_FALSE(Q->HasCellInfo);

  std::ofstream(Temp.Path() / "data" / "pattern" / "pattern.cfg")
      << "section.begin\n Name = b\n Objects : struct.begin\n  * : struct.begin\n   BaseName = fromB\n  struct.end\n"
         " struct.end\nsection.end\nsection.begin\n Name = a\n Decals : struct.begin\n  * : struct.begin\n"
         "   LibMaterialName = road\n  struct.end\n  * : struct.begin\n   Name = dropped\n  struct.end\n struct.end\n"
         "section.end\n";
  // The library holds A and then b, while the file has b first and a in lower case. Sections must
  // be matched by name, ignoring case; matching by position would give b's object to A.
  TXPatternCollection Two;
  Two.AddPattern()->Name = "A";
  Two.AddPattern()->Name = "b";
  Two.SetFileName(".\\data\\pattern\\pattern.cfg");
  Two.LoadPatterns(true, true);
  // Both decals are loaded, even the one without a material. It is left out only when the pattern
  // is saved, which the count of 1 below shows.
  EXPECT_EQ(Two.GetPattern(0)->GetDecalCount(), 2);
  EXPECT_EQ(Two.GetPattern(0)->GetObjectCount(), 0);
  ASSERT_EQ(Two.GetPattern(1)->GetObjectCount(), 1);
  EXPECT_EQ(Two.GetPattern(1)->GetObject(0)->BaseName, "fromB");
  TQVRParserEx Doc;
  Two.GetPattern(0)->SaveToParserStruct(Doc.AddSection());
  EXPECT_EQ(Doc.Section(0)->FindKey("Decals")->Count(), 1) << "a decal without material is dropped";
}

// W and H overwrite the two sizes at the start of a good file; Cut bytes are then taken off its
// end and Extra bytes added.
struct TBadGridCase { const char* What; Integer W, H; Integer Cut; Integer Extra; };
// The cell info may be absent or whole. For 16 cells it takes 16 * 13 = 208 bytes, so 100 extra
// bytes are neither.
const TBadGridCase BadGridCases[] = {
    {"no columns", 0, 5, 0, 0},  {"no rows", 5, -1, 0, 0},     {"too wide", 4098, 2, 0, 0},
    {"one byte short", 5, 5, 1, 0}, {"half an info block", 5, 5, 0, 100},
};

// Each case takes two ways: read directly, the bytes must throw and leave no heights behind; read
// from a file by Stand, the same failure must stay inside, and the objects are still placed.
TEST_F(TPatternTest, MalformedGridFilesAreRefusedAndTheStampPlacesOnlyObjects)
{
  TXPattern* P = MakeGridPattern();
  TMemoryStream Good;
  P->WriteGridToStream(&Good);
  std::filesystem::create_directories(PatternFile("bad").parent_path());
  for (const TBadGridCase& C : BadGridCases) {
    SCOPED_TRACE(C.What);
    String Bytes(reinterpret_cast<const char*>(Good.Memory()), size_t(Good.Size()));
    std::memcpy(Bytes.data(), &C.W, 4);
    std::memcpy(Bytes.data() + 4, &C.H, 4);
    Bytes.resize(Bytes.size() - size_t(C.Cut));
    Bytes += String(size_t(C.Extra), '\1');
    TStringStream Stream(Bytes);
    TXPattern Probe(&Library);
    EXPECT_THROW(Probe.ReadGridFromStream(&Stream), ETerrainData);
    EXPECT_TRUE(Probe.Heights.empty());
    std::ofstream(PatternFile("bad"), std::ios::binary) << Bytes;
    TXPattern* Bad = Library.AddPattern();
    Bad->Name = "bad";
    Bad->Width = Bad->Height = 5;
    Bad->ObjectsLoaded = Bad->DecalsLoaded = true;
    Bad->AddObject()->BaseName = "Hut";
    // The player keeps the records of the earlier cases, so only the increase can be checked.
    const size_t Before = Player.Records().size();
    Bad->Stand(&Player, true, 0, 0, 0);
    // The grid counts as loaded even though reading it failed, so GridLoaded alone does not say
    // that there is one; HasUsableGrid does.
    EXPECT_TRUE(Bad->GridLoaded);
    EXPECT_FALSE(Bad->HasUsableGrid());
    EXPECT_EQ(Player.Records().size(), Before + 1);
    EXPECT_EQ(Terrain.TerrainData()->GetMaxHeight(), 0) << "no heights stamped";
  }
}

TEST_F(TPatternTest, NamesOtherThanOnePlainFileNameAreRefused)
{
  for (const char* Name : {"../up", "a\\b", "a/b", "c:x", "/abs", "", ".."}) {
    SCOPED_TRACE(Name);
    TXPattern* P = Library.AddPattern();
    P->Name = Name;
    EXPECT_FALSE(P->Capture({0, 0, 0}, {2, 0, 2}));
    EXPECT_FALSE(P->DeleteGridFile());
  }
  // Not even the data folder exists, so a name is refused before any folder is made for it.
  EXPECT_FALSE(std::filesystem::exists(Temp.Path() / "data"));
  EXPECT_FALSE(std::filesystem::exists(Temp.Path() / "up.pattern"));
  TXPattern* P = Library.AddPattern();
  P->Name = "fine";
  // The same rectangle succeeds under a plain name, which shows that the names caused the refusals
  // above.
  ASSERT_TRUE(P->Capture({0, 0, 0}, {2, 0, 2}));
  EXPECT_TRUE(std::filesystem::exists(PatternFile("fine")));
  EXPECT_TRUE(P->DeleteGridFile());
  EXPECT_FALSE(std::filesystem::exists(PatternFile("fine")));
}

// Map row or column n is world index n + 16. Only indices 1 to 31 are reached: -16 gives 0, which
// is left out although the grid has it, and 16 gives 32, which is past the end.
TEST_F(TPatternTest, WorldTagsStopShortOfTheLowestAndBeyondTheHighestRowAndColumn)
{
  TXPattern* P = Library.AddPattern();
  Library.World()->SetTag(0, 5, 8);
  struct TTagCase { Integer R, C; bool Reached; };
  const TTagCase Cases[] = {{-16, 0, false}, {0, -16, false}, {-16, -16, false}, {16, 0, false},
                            {0, 16, false}, {-15, -15, true}, {15, 15, true}};
  for (const TTagCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.R) + "," + std::to_string(C.C));
    P->WriteWorldTag(C.R, C.C, 5);
    EXPECT_EQ(P->ReadWorldTag(C.R, C.C), C.Reached ? 5 : 0);
  }
  EXPECT_EQ(Library.World()->GetTag(0, 0), 0);
  EXPECT_EQ(Library.World()->GetTag(0, 16), 0);
  EXPECT_EQ(Library.World()->GetTag(1, 1), 5);
  // World cell (0, 5) holds the 8 set at the start, so a read that reached the lowest row would
  // show it.
  EXPECT_EQ(P->ReadWorldTag(-16, -11), 0) << "the lowest row is not read either";
}

TEST_F(TPatternTest, StandsAtZeroDegreesWithEveryTargetItsSourceIntoTheBorders)
{
  TXPattern* P = MakeGridPattern();
  // The stamp is centred on vertex column 10, row -5. The map ends at 8, so most of it falls into
  // the border.
  P->Stand(&Player, false, 10.3f, -4.6f, 0);
  // c0 8 .. c1 12, r0 -7 .. r1 -3: columns beyond 8 lie in the right border region.
  for (Integer M = -7; M < -3; ++M)
    for (Integer I = 8; I < 12; ++I)
      EXPECT_EQ(P->ReadHeight(M, I), Single(100 + 10 * (M + 7) + I - 8)) << M << "," << I;
  EXPECT_EQ(P->ReadHeight(-3, 12), 0) << "the last row and column never stand";
  const TXTileRecord Inner = P->ReadCellTiles(-6, 9);
  EXPECT_EQ(std::vector<Byte>(Inner.Tiles, Inner.Tiles + 4), (std::vector<Byte>{1, 2, 3, 4}));
  ASSERT_EQ(Player.Records().size(), 1u);
  EXPECT_EQ(TXPatternRecorder::TurnOf(Player.Records()[0].Object), 0);
  ASSERT_EQ(Decals.GetCount(), 1);
  EXPECT_EQ(Decals.GetDecal(0)->Material()->LibMaterialName(), "road");
}

// A quarter turn takes vertex (m, i) to (i, -m), so (-2, 1) goes to (1, 2) with its height 103.
TEST_F(TPatternTest, StandsAtNinetyDegreesTurningQuartersAndTagsAndKeepsExistingTags)
{
  TXPattern* P = MakeGridPattern();
  Library.World()->SetTag(14, 19, 99);   // world (-2, 3): cell (-1, 1), its second tag
  P->Stand(&Player, false, 0, 0, Single(std::numbers::pi / 2));
  EXPECT_EQ(P->ReadHeight(-2, 2), 100) << "vertex (-2, -2) moves to (-2, 2)";
  EXPECT_EQ(P->ReadHeight(1, 2), 103) << "vertex (-2, 1)";
  const TXTileRecord T = P->ReadCellTiles(-1, 1);
  // Written row by row, tiles 1 2 / 3 4 become 2 4 / 1 3, while tags 11 12 / 13 14 become 13 11 /
  // 14 12. The lists seem to turn opposite ways because their rows count in opposite directions
  // along z; using one order for both would break one of them.
  EXPECT_EQ(std::vector<Byte>(T.Tiles, T.Tiles + 4), (std::vector<Byte>{2, 4, 1, 3}));
  EXPECT_EQ(T.Variant, 9);
  EXPECT_EQ(P->ReadWorldTag(-2, 2), 13);
  EXPECT_EQ(P->ReadWorldTag(-2, 3), 99) << "an existing tag stays";
  EXPECT_EQ(P->ReadWorldTag(-1, 2), 14);
  EXPECT_EQ(P->ReadWorldTag(-1, 3), 12);
}

TEST_F(TPatternTest, StandsAtFortyFiveDegreesOnTheShearedGridWithObjectsTurnedExactly)
{
  TXPattern* P = MakeGridPattern();
  P->Stand(&Player, false, 0, 0, Single(std::numbers::pi / 4));
  // The sums m + i and i - m stay whole numbers, at the price of a grid stretched by the square
  // root of 2. Vertex (-2, -2) goes to (-4, 0), and (0, 1) with 100 + 20 + 3 goes to (1, 1).
  EXPECT_EQ(P->ReadHeight(-4, 0), 100) << "(m, i) goes to (m + i, i - m)";
  EXPECT_EQ(P->ReadHeight(-3, 1), 101);
  EXPECT_EQ(P->ReadHeight(1, 1), 123) << "vertex (0, 1)";
  ASSERT_EQ(Player.Records().size(), 1u);
  const TQVRBaseSceneObject* O = Player.Records()[0].Object;
  EXPECT_NEAR(TXPatternRecorder::TurnOf(O), 45, 1e-4);
  EXPECT_NEAR(O->Position()->X(), 0.5 + std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(O->Position()->Z(), 0.5, 1e-5);
  ASSERT_EQ(Decals.GetCount(), 1);
  // Only the size of x is compared, so a direction of either sign passes.
  EXPECT_NEAR(std::fabs(Decals.GetDecal(0)->Direction()->X()), std::sqrt(0.5), 1e-5) << "turned by 45 degrees";
}

TEST_F(TPatternTest, TerrainScaleZeroAddsTheReliefAndOneEqualsReplace)
{
  TXTerrainData& D = *Terrain.TerrainData();
  // Stand changes the ground, so the slope is laid anew before each case; otherwise the stamps
  // would add up.
  const auto Slope = [&] {
    for (Integer I = 0; I <= 16; ++I)
      for (Integer J = 0; J <= 16; ++J)
        D.SetVertexHeight(I, J, Single(I));
  };
  TXPattern* P = MakeGridPattern();
  P->HeightFieldReplaceForWater = false;
  P->HeightFieldMin = 100;
  // Vertex (-1, 1) holds 113; the ground at the stand point is 8.
  Slope();
  const Single Before = P->ReadHeight(-1, 1);
  P->TerrainScale = 0;
  P->Stand(nullptr, false, 0, 0, 0);
  // At scale 0 the pattern's height goes on top of the vertex's own ground, 9 + 113. At scale 1 it
  // goes on the ground of the stand point, 8 + 113. The whole 113 is added, without taking
  // HeightFieldMin off.
  EXPECT_EQ(P->ReadHeight(-1, 1), Before + 113);
  Slope();
  P->TerrainScale = 1;
  P->Stand(nullptr, false, 0, 0, 0);
  EXPECT_EQ(P->ReadHeight(-1, 1), 8 + 113);
  Slope();
  P->HeightFieldReplace = true;
  P->TerrainScale = 0.5f;
  P->Stand(nullptr, false, 0, 0, 0);
  EXPECT_EQ(P->ReadHeight(-1, 1), 8 + 113) << "replace ignores the terrain scale";
}

TEST_F(TPatternTest, AMaskOfOnesPlacesOnlyObjectsAndDecals)
{
  TXPattern* P = MakeGridPattern();
  // A mask byte other than 0 keeps its cell out of the stamp. Objects and decals are placed
  // without regard to the mask.
  P->CellMask.assign(16, 1);
  P->Stand(&Player, true, 0, 0, 0);
  EXPECT_EQ(Terrain.TerrainData()->GetMaxHeight(), 0);
  EXPECT_EQ(P->ReadCellTiles(0, 0).Tiles[0], 0);
  EXPECT_EQ(P->ReadWorldTag(0, 0), 0);
  EXPECT_EQ(Player.Records().size(), 1u);
  EXPECT_EQ(Decals.GetCount(), 1);
}

// The stand point is at distance 0 from itself, so smoothing that divides by that distance would
// put a NaN or an infinity into the terrain. The mask is cut so that this very vertex lies on an
// edge.
TEST_F(TPatternTest, EdgeSmoothingSkipsTheStandPointAndStaysFinite)
{
  TXPattern* P = MakeGridPattern();
  P->CellMask[0] = 1;   // cell (-2, -2): vertex (-1, -1) is its neighbour
  // With 4 cells to a row, index 5 is row 1, column 1, which is cell (-1, -1) counted from the
  // centre.
  P->CellMask[5] = 1;   // cell (-1, -1): vertex (0, 0) becomes an edge vertex at the stand point
  P->HeightFieldSmooth = true;
  P->HeightFieldSmoothRadius = 3;
  P->HeightFieldSmoothFactor = 2;
  P->Stand(nullptr, false, 0, 0, 0);
  // All 17 x 17 vertices are looked at, because smoothing also reaches ground outside the stamp.
  for (Integer A = -8; A <= 8; ++A)
    for (Integer B = -8; B <= 8; ++B)
      EXPECT_TRUE(std::isfinite(P->ReadHeight(A, B))) << A << "," << B;
}

}  // namespace

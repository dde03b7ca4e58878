#include "game/players/group_grid.h"

#include <cstring>

#include "game/objects/object_collection.h"
#include "game/players/group.h"
#include "players_world.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

class TGroupGridTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FRed = AddPlayer("Red");
    FGroup = FRed->AddGroup();
  }
  // A member of the given priority (one object type per priority).
  TXGameObject* AddMember(TXGroup* AGroup, Integer APriority = 0)
  {
    const String Type = Format("P%d", APriority);
    if (!FRace->ObjectCollection()->FindByBaseName(Type))
      AddType(Type, 0)->Properties()->MainProperty()->Priority = APriority;
    TXGameObject* O = FRed->CreateGameObject("Kingdom", Type, {0, 0, 0});
    AGroup->AddGameObject(O);
    return O;
  }
  TXGameObjectsGrid* Fill(Integer AMembers, TXGridFormat AFormat, Integer ACols)
  {
    for (Integer I = 0; I < AMembers; ++I)
      AddMember(FGroup);
    TXGameObjectsGrid* G = FGroup->GameObjectsGrid();
    G->Build(AFormat, ACols);
    return G;
  }
  String Text() const { return GameObjectsGridText(*FGroup->GameObjectsGrid()); }

  TXPlayer* FRed = nullptr;
  TXGroup* FGroup = nullptr;
};

} // namespace

TEST_F(TGroupGridTest, FormatsFillTheirCellsInOrder)
{
  struct TCase { Integer Members, Cols; TXGridFormat Format; const char* Grid; };
  const TCase Cases[] = {
    {7, 3, gfLine, "1 2 0\n4 5 3\n. . 6\n"},
    {5, 5, gfWedge, ". . 0 . .\n. 1 2 3 .\n4 . . . .\n"},
    {6, 4, gfChess, "0 . 1 .\n. 2 . 3\n4 . 5 .\n"},
    {4, 9, gfNone, "1 3 2 0\n"},                // never wider than the members
    {12, 5, gfWedge, ". . 0 . .\n. 1 2 3 .\n4 5 6 7 8\n9 11 . . 10\n"},
  };
  for (const TCase& C : Cases) {
    FGroup->ClearGameObjects();
    TXGameObjectsGrid* G = Fill(C.Members, C.Format, C.Cols);
    EXPECT_EQ(Text(), C.Grid) << C.Members << " members, " << C.Cols << " columns, format " << Integer(C.Format);
    EXPECT_FALSE(G->GridChanged());
    EXPECT_EQ(G->BuildedGameObjectsCount(), C.Members);
    for (Integer I = 0; I < C.Members; ++I) {
      TXGameObject* O = FGroup->GetGameObject(I);
      EXPECT_EQ(GridTagToCell(O->TagValue()), G->FindGameObjectPosition(O)) << "tags cache the cells";
    }
  }
  EXPECT_EQ(FGroup->GameObjectsGrid()->GetRowCountForCols(gfLine, 0), 1);
}

TEST_F(TGroupGridTest, RebuildsKeepCompactedPlacesAndLeadersTakeTheMiddle)
{
  TXGameObjectsGrid* G = Fill(6, gfLine, 3);
  EXPECT_EQ(Text(), "1 2 0\n4 5 3\n");
  G->MirrorColumns();
  EXPECT_EQ(Text(), "0 2 1\n3 5 4\n");
  G->Build(gfLine, 3);
  EXPECT_EQ(Text(), "0 2 1\n3 5 4\n") << "the same members keep their places";

  // Nine members: the one of priority 600 (member 8, front row last) goes to the middle row's centre
  // and the member there takes its old cell.
  FGroup->ClearGameObjects();
  for (Integer I = 0; I < 8; ++I)
    AddMember(FGroup);
  AddMember(FGroup, 600);
  G->Build(gfLine, 3);
  EXPECT_EQ(Text(), "1 2 0\n4 8 3\n7 5 6\n");
  // Priorities below 500 go to the front row, centre first there.
  FGroup->ClearGameObjects();
  for (Integer I = 0; I < 5; ++I)
    AddMember(FGroup);
  AddMember(FGroup, 100);
  G->Build(gfLine, 3);
  EXPECT_EQ(Text(), "1 5 0\n4 2 3\n");
  G->SetUsePriorities(false);
  G->Rebuild();
  EXPECT_EQ(Text(), "1 5 0\n4 2 3\n") << "without priorities the places stay";
}

TEST_F(TGroupGridTest, RemovalsLeaveHolesThatDefragmentationCloses)
{
  TXGameObjectsGrid* G = Fill(7, gfLine, 3);
  FGroup->RemoveGameObject(FGroup->GetGameObject(1));   // front row, column 0
  EXPECT_TRUE(G->GridChanged());
  EXPECT_EQ(G->BuildedGameObjectsCount(), 6);
  EXPECT_EQ(Text(), ". 1 0\n3 4 2\n. . 5\n");
  EXPECT_TRUE(G->IsDefragmentationNeeded());
  EXPECT_EQ(G->MaxHoleHorizontal(), 0);
  EXPECT_EQ(G->MaxUnbalanceVertical(), 1);
  G->Defragment();
  EXPECT_EQ(Text(), "3 1 0\n. 4 2\n. . 5\n");
  EXPECT_FALSE(G->IsDefragmentationNeeded());

  // A middle member of a row gone: the horizontal pass closes towards the centre column.
  FGroup->ClearGameObjects();
  G = Fill(5, gfLine, 5);
  EXPECT_EQ(Text(), "1 3 4 2 0\n");
  FGroup->RemoveGameObject(FGroup->GetGameObject(4));
  EXPECT_EQ(G->MaxHoleHorizontal(), 1);
  EXPECT_TRUE(G->IsDefragmentationNeededH());
  G->DefragmentH();
  EXPECT_EQ(Text(), ". 1 3 2 0\n");
  EXPECT_FALSE(G->IsDefragmentationNeededH());
}

// The chess test looks at the next column as the line test does, one column short of each edge.
TEST_F(TGroupGridTest, TheChessHorizontalTestLooksAtTheNeighbouringColumn)
{
  TXGameObjectsGrid* G = Fill(6, gfChess, 4);
  ASSERT_EQ(Text(), "0 . 1 .\n. 2 . 3\n4 . 5 .\n");
  EXPECT_TRUE(G->IsDefragmentationNeededH()) << "row 0: column 1 empty, a member in column 2";
}

TEST_F(TGroupGridTest, DefragModesBalanceAndTrimTheGrid)
{
  TXGameObjectsGrid* G = Fill(9, gfLine, 3);
  for (Integer I : {8, 7, 6, 3})
    FGroup->RemoveGameObject(FGroup->GetGameObject(I));
  EXPECT_EQ(Text(), "1 2 0\n3 4 .\n. . .\n");
  EXPECT_EQ(G->MaxUnbalanceVertical(), 1);
  G->DefragModes.Include(gdmBalanceVertical);
  G->Build(gfLine, 3);
  EXPECT_TRUE(G->GridAfterDefrag());
  EXPECT_TRUE(G->DefragModes.Empty());
  EXPECT_EQ(Text(), "1 2 0\n3 4 .\n") << "balanced within the used rows, then trimmed";
  G->Rebuild();
  EXPECT_FALSE(G->GridAfterDefrag()) << "a rebuild after defragmentation lays the grid out anew";

  FGroup->ClearGameObjects();
  G = Fill(5, gfLine, 5);
  FGroup->RemoveGameObject(FGroup->GetGameObject(1));
  FGroup->RemoveGameObject(FGroup->GetGameObject(2));   // former member 3
  EXPECT_EQ(Text(), ". . 2 1 0\n");
  G->DefragModes.Include(gdmHoleHorizontal);
  G->Build(gfLine, 5);
  EXPECT_EQ(Text(), "2 1 0\n");
}

TEST_F(TGroupGridTest, NearestMemberSearchesColumnAndRow)
{
  TXGameObjectsGrid* G = Fill(9, gfLine, 3);
  // 1 2 0 / 4 5 3 / 7 8 6; empty (2, 0) and (1, 0): member 7 and 4 leave.
  FGroup->RemoveGameObject(FGroup->GetGameObject(7));
  FGroup->RemoveGameObject(FGroup->GetGameObject(4));
  ASSERT_EQ(Text(), "1 2 0\n. 4 3\n. 6 5\n");
  struct TCase { Integer Row, Col; bool SearchRow, SearchCol; Integer Member; };
  const TCase Cases[] = {
    {1, 0, false, false, -1},
    {1, 0, false, true, 1},                      // one row above
    {1, 0, true, false, 4},                      // one column right
    {1, 0, true, true, 4},                       // a tie goes to the row
    {2, 0, true, true, 6},
    {5, 1, false, true, 6},                      // rows clamped by the column search
    {5, 1, true, false, -1},
    {0, -3, true, false, 1},                     // columns clamped by the row search
  };
  for (const TCase& C : Cases) {
    const TXGameObject* O = G->GetCellNearest(C.Row, C.Col, C.SearchRow, C.SearchCol);
    EXPECT_EQ(O ? FGroup->IndexOfGameObject(O) : -1, C.Member) << C.Row << "," << C.Col;
  }
  // One row up and two columns right: the one above.
  FGroup->ClearGameObjects();
  G = Fill(6, gfLine, 3);
  FGroup->RemoveGameObject(FGroup->GetGameObject(4));
  FGroup->RemoveGameObject(FGroup->GetGameObject(4));
  ASSERT_EQ(Text(), "1 2 0\n. . 3\n");
  EXPECT_EQ(G->GetCellNearest(1, 0, true, true), FGroup->GetGameObject(1));
}

TEST_F(TGroupGridTest, ARefusedBuildChangesNothing)
{
  TXGameObjectsGrid* G = Fill(4, gfLine, 2);
  const String Before = Text();
  FServices.LocalAuthority = false;
  G->MirrorColumns();
  const String Mirrored = Text();
  ASSERT_NE(Mirrored, Before);
  AddMember(FGroup);
  G->Build(gfChess, 3);
  EXPECT_EQ(Text(), Mirrored);
  EXPECT_TRUE(G->GridChanged());
}

TEST_F(TGroupGridTest, TheRecordRoundTripsAndRefusesWhatCannotBe)
{
  TXGameObjectsGrid* G = Fill(7, gfChess, 3);
  G->MinCols = 2;
  G->MaxCols = 2;                              // stored only: the grid is wider
  TStringStream Saved;
  G->WriteToStream(&Saved);
  const String Record = Saved.DataString();

  TXGroup* Copy = FRed->AddGroup();
  for (Integer I = 0; I < 7; ++I)
    AddMember(Copy);
  TStringStream In(Record);
  Copy->GameObjectsGrid()->ReadFromStream(&In);
  EXPECT_EQ(GameObjectsGridText(*Copy->GameObjectsGrid()), Text());
  EXPECT_FALSE(Copy->GameObjectsGrid()->GridChanged());
  EXPECT_EQ(Copy->GameObjectsGrid()->MaxCols, 2);
  TStringStream Again;
  Copy->GameObjectsGrid()->WriteToStream(&Again);
  EXPECT_EQ(Again.DataString(), Record);

  // A member that no longer resolves: its cell stays empty and the grid asks for a rebuild.
  TXGroup* Short = FRed->AddGroup();
  for (Integer I = 0; I < 5; ++I)
    AddMember(Short);
  TStringStream In2(Record);
  Short->GameObjectsGrid()->ReadFromStream(&In2);
  EXPECT_EQ(GameObjectsGridText(*Short->GameObjectsGrid()), "0 . 1\n. 2 .\n3 . 4\n. . .\n. . .\n");
  EXPECT_TRUE(Short->GameObjectsGrid()->GridChanged());

  // Sizes that cannot be: refused, the grid as it was.
  const auto Patched = [&](Integer AWidth, Integer ARows) {
    String R = Record;
    std::memcpy(R.data(), &AWidth, 4);
    std::memcpy(R.data() + 4, &ARows, 4);
    return R;
  };
  for (const auto& [Width, Rows] : {std::pair{-1, 3}, {3, -5}, {0x10000, 0x10000}, {0x7E7E7E7E, 0x7E7E7E7E}, {3, 6}}) {
    TStringStream Bad(Patched(Width, Rows));
    EXPECT_THROW(Copy->GameObjectsGrid()->ReadFromStream(&Bad), EReadError) << Width << " x " << Rows;
    EXPECT_EQ(GameObjectsGridText(*Copy->GameObjectsGrid()), Text());
  }
  // A cell naming a member twice keeps the first.
  String Twice = Record;
  const Integer Zero = 0;
  std::memcpy(Twice.data() + Integer(Twice.size()) - 4, &Zero, 4);
  TStringStream In3(Twice);
  Copy->GameObjectsGrid()->ReadFromStream(&In3);
  EXPECT_EQ(Copy->GameObjectsGrid()->GetCell(4, 2), nullptr);
  EXPECT_TRUE(Copy->GameObjectsGrid()->GridChanged());
  // A built count that no build gives is kept within the 15 cells; removals count down from there.
  for (const auto& [Stored, Kept] : {std::pair{-2147483647 - 1, 0}, {-3, 0}, {99, 15}}) {
    String R = Record;
    std::memcpy(R.data() + 10, &Stored, 4);
    TStringStream In4(R);
    Copy->GameObjectsGrid()->ReadFromStream(&In4);
    EXPECT_EQ(Copy->GameObjectsGrid()->BuildedGameObjectsCount(), Kept) << Stored;
  }
  Copy->GameObjectsGrid()->RemoveGameObject(Copy->GameObjectsGrid()->GetCell(0, 0));
  EXPECT_EQ(Copy->GameObjectsGrid()->BuildedGameObjectsCount(), 14);
}

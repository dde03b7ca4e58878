/*
 * Builds a small castle and checks the section that the wall constructor adds to a map file. Maps
 * are handled as byte strings: the walls section is cut from the end of a stored map, replaced by
 * an empty or a damaged one, and the result is loaded again. The castle types come from the
 * project's resource, while the placed castles come from the map.
 */
#include <gtest/gtest.h>

#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/map_stream.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "project_fixture.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

// The sample project with a castle of the sample type "Keep" for a player of the sample race.
class TProjectWallsTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    Project->NewMap(64, 64, 0);
    Walls = Project->WallConstructor();
    TXPlayers* Players = Project->Players();
    Players->Races = Project->Resource()->Races();
    Players->SpacePartition = Project->RenderTree()->SpacePartition();
    Players->Terrain = Project->Terrain();
    Player = Players->AddPlayer();
    Player->SetPlayerRace(Project->Resource()->Races()->RaceByName("Kingdom"));
    ASSERT_NE(Player->PlayerRace(), nullptr);
  }
  // The three points, (-8, -8), (8, -8) and (8, 8), form an open line: a wall joins a point to the
  // one before it, which gives 2 walls and not a closed ring of 3.
  void BuildKeep()
  {
    TXCastleItem* Castle = Walls->NewCastle("Keep");
    Castle->PlayerName = Player->Name;
    const TXCastleItem* Type = Walls->GetCurrentCastle();
    ASSERT_NE(Type, nullptr);
    Walls->DefaultTowerType = Type->FindMainWallBlock("Tower");
    Walls->DefaultWallType = Type->FindMainWallBlock("Wall");
    Walls->DefaultGatesType = Type->FindMainWallBlock("Gates");
    for (const TVector3f& P : {TVector3f{-8, 0, -8}, TVector3f{8, 0, -8}, TVector3f{8, 0, 8}})
      ASSERT_NE(Walls->AddBlock(false, P.X, P.Z), nullptr);
    ASSERT_EQ(Walls->CastleWallCount(), 2);
  }
  String Section()
  {
    TMemoryStream S;
    Walls->SaveToStream(&S);
    return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  }
  String MapBytes()
  {
    TMemoryStream S;
    Project->SaveMapToStream(&S);
    return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  }
  bool LoadBytes(const String& ABytes)
  {
    TStringStream S(ABytes);
    return Project->LoadMapFromStream(&S, String(), false);
  }

  std::unique_ptr<TXProject> Project;
  // Borrowed from the project and fetched once: the tests go on using it after new maps and loads,
  // so the project must keep the same constructor.
  TXWallConstructor* Walls = nullptr;
  TXPlayer* Player = nullptr;
};

TEST_F(TProjectWallsTest, TheSampleKeepComesFromTheResourceAndTheMapEndsWithTheWallsSection)
{
  const TXCastleItem* Keep = Walls->CastleTypes()->FindByName("Keep");
  ASSERT_NE(Keep, nullptr);
  EXPECT_EQ(Keep->RaceName, "Kingdom");
  struct TBlockCase { const char* Name; TXBlockType Type; Single Size; };
  for (const TBlockCase& C : {TBlockCase{"Tower", btTower, 2}, {"Gates", btGates, 3}, {"Wall", btWall, 1.5f}}) {
    const TXMainWallBlockItem* Block = Keep->FindMainWallBlock(C.Name);
    ASSERT_NE(Block, nullptr) << C.Name;
    EXPECT_EQ(Block->BlockType, C.Type);
    EXPECT_EQ(Block->Size, C.Size);
    EXPECT_EQ(Block->BlockVariations()->Count(), 2) << C.Name;
    for (Integer V = 0; V < 2; ++V)
      for (const TXWallBlockItem* Part : Block->BlockVariations()->GetItem(V)->IncludedWallBlocks)
        EXPECT_NE(Part, nullptr) << C.Name << " " << V;
  }
  BuildKeep();
  // The walls section is the map file's last, before the end tag.
  const String Stored = Section();
  const String Map = MapBytes();
  // The end tag is 14 bytes: a four-byte little-endian length of 10 and the ten letters. The size
  // is passed to String because the zero bytes would otherwise end the text early.
  EXPECT_EQ(Map.substr(Map.size() - Stored.size() - 14), Stored + String("\x0a\0\0\0GameMapEnd", 14));
  // Read back, with the types reloaded from the resource's folder, not from names taken as they stand.
  const String Name = ".\\data\\maps\\keep.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  ASSERT_TRUE(Project->LoadMapFromFile(Name)) << Project->LastMapError();
  EXPECT_NE(Walls->CastleTypes()->FindByName("Keep"), nullptr);
  ASSERT_EQ(Walls->Castles()->Count(), 1);
  EXPECT_EQ(Walls->Castles()->GetItem(0)->PlayerName, Player->Name);
  // Compares pointers: the default must be the very block held by the type in the library after
  // the load, not a copy of it.
  EXPECT_EQ(Walls->DefaultWallType, Walls->CastleTypes()->FindByName("Keep")->FindMainWallBlock("Wall"));
}

TEST_F(TProjectWallsTest, AMapWrittenBeforeTheWallsSectionLoadsWithNoCastlesAndADamagedOneFails)
{
  BuildKeep();
  const String Castled = MapBytes();
  const String Walled = Section();
  const String End = String("\x0a\0\0\0GameMapEnd", 14);
  // Confirms where the section lies before it is cut away; Head then holds the file up to the
  // walls.
  ASSERT_EQ(Castled.substr(Castled.size() - Walled.size() - End.size()), Walled + End);
  const String Head = Castled.substr(0, Castled.size() - Walled.size() - End.size());

  TMemoryStream Empty;
  WriteMapEmptyBlock(&Empty);
  const String Old = Head + String(reinterpret_cast<const char*>(Empty.Memory()), size_t(Empty.Size())) + End;
  ASSERT_TRUE(LoadBytes(Old)) << Project->LastMapError();
  // The castle built above is gone, since a load replaces the castles; the types come from the
  // resource and remain.
  EXPECT_EQ(Walls->Castles()->Count(), 0);
  EXPECT_EQ(Walls->CastleWallCount(), 0);
  EXPECT_NE(Walls->CastleTypes()->FindByName("Keep"), nullptr);

  // A castle count past the file's end: the load fails with the reader's message, the map stays.
  Project->NewMap(48, 40, 0);
  // The section starts with a four-byte castle count. It is overwritten with 0x7fffffff, or
  // 2147483647, and the rest is kept, so the count asks for far more than the bytes that follow
  // can hold.
  ASSERT_FALSE(LoadBytes(Head + String("\xff\xff\xff\x7f", 4) + Walled.substr(4) + End));
  EXPECT_NE(Project->LastMapError().find("walls: castles: the count"), String::npos) << Project->LastMapError();
  // The stored map is 64 wide, so a width of 48 tells that the failed load left the current map in
  // place.
  EXPECT_EQ(Project->Map()->Width(), 48);
}

} // namespace

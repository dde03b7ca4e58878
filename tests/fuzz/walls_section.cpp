// walls_section.cpp - fuzz target: the walls section of map files, as maps from other players and LAN
// peers arrive. A section reads or raises EReadError; what it reads answers the queries of units
// and scripts (walls, rows, cells, crossings, inside the castle) without a crash or a hang, its
// castle records write back and read back the same, and a load with the players at hand ends
// consistent.
// fuzz-link: game_generator game_objects game_players
#include "fuzz_support.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/castle_world/castle_world.h"

namespace {

// A castle of two towers ten apart joined by segments, built by two clicks in the world.
void WallsFuzzBuild(TCastleWorld& AWorld, TXWallConstructor& AWalls)
{
  AWorld.StartKeep(AWalls);
  AWalls.AddBlock(false, 0, 0);
  AWalls.AddBlock(false, 10, 0);
}

TCastleWorld& WallsFuzzWorld()
{
  static TCastleWorld World;
  return World;
}
String WallsFuzzRecords(const TXCastleCollection& ACastles)
{
  TStringStream S;
  ACastles.WriteToStream(&S);
  return S.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TCastleWorld& World = WallsFuzzWorld();
  const String Input = FuzzBytes(AData, ASize);
  // As stored: everything read stays, names relinked.
  TXWallConstructor Stored;
  Stored.SetSite(&World.Site);
  TStringStream Stream(Input);
  try {
    Stored.ReadSection(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  Stored.RepairVariations();
  Stored.RelinkBlocks();
  TVector3f Out;
  for (Integer W = 0; W < Stored.CastleWallCount(); ++W) {
    const TXCastleWall* Wall = Stored.GetCastleWallAt(W);
    FuzzCheck(Wall->GetRowCount() * 0.25f <= cMaxWallLength + 1, "a wall is no longer than a map holds");
    const Integer Row = Wall->GetRowAt(Wall->StartPoint);
    FuzzCheck(Row >= -1 && Row < std::max(1, Wall->GetRowCount()), "a row lies in the wall");
    FuzzCheck(!Wall->TryGetCell(Wall->GetRowCount(), 0), "no cell past the last row");
    Stored.SegmentIntersectsWalls(Wall->StartPoint, {0, 0, 0}, Out);
  }
  Stored.IsPointInsideCastle({0, 0, 0});
  for (Integer C = 0; C < Stored.Castles()->Count(); ++C) {
    const TXCastleItem* Castle = Stored.Castles()->GetItem(C);
    for (Integer B = 0; B < Castle->MainWallBlocks()->Count() && B < 64; ++B) {
      TXMainWallBlockItem* Block = Castle->GetMainWallBlock(B);
      Stored.GetCastleWall(Block);
      Stored.UpdateWall(Block, nullptr);
      Stored.OffsetWall(Block, 1);
    }
  }
  // The castle records write back and, read and relinked again, write the same bytes.
  const String Once = WallsFuzzRecords(*Stored.Castles());
  TXWallConstructor Again;
  TStringStream Back(Once);
  Again.Castles()->ReadFromStream(&Back);
  Again.RelinkBlocks();
  FuzzCheck(WallsFuzzRecords(*Again.Castles()) == Once, "the castle records read back the same");

  // Loaded with the players at hand: what has no object is dropped, the rest is consistent.
  TXWallConstructor Loaded;
  Loaded.SetSite(&World.Site);
  Loaded.SetPlayers(&World.Players);
  TStringStream Again2(Input);
  try {
    Loaded.LoadFromStream(&Again2);
  } catch (const EReadError&) {
    FuzzFail("a section that reads as stored loads");
  }
  for (Integer W = 0; W < Loaded.CastleWallCount(); ++W)
    FuzzCheck(Loaded.FindMainWallBlock(Loaded.GetCastleWallAt(W)->OwnerBlock->GameObjectCustomName) != nullptr,
              "every wall kept has its owner");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TCastleWorld& World = WallsFuzzWorld();
  TXWallConstructor Walls;
  WallsFuzzBuild(World, Walls);
  TStringStream Section;
  Walls.SaveToStream(&Section);
  const String Full = Section.DataString();
  const String Before = Full.substr(0, Full.find(String("\x05\0\0\0EXT.0", 9)));
  Walls.Clear();
  World.Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  return {{"two-towers.bin", Full}, {"before-extension.bin", Before}};
}

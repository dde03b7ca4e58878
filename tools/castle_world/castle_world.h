// castle_world.h - a world to build castles in without a project, for tests, fuzz targets and
// benchmarks: the race "Kingdom" with upright block and part types (boxes whose up vector is their
// heading), a space partition, the players list with the player "Red" of that race, and the
// project's side of the wall constructor (a flat map, a picked list, the castle files). The objects
// made in it go with it. Main thread.
#pragma once

#include <tuple>
#include <vector>

#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/players/players.h"
#include "qvrbase/mesh/lod_actor_library.h"

class TCastleSite : public TXWallConstructorSite
{
public:
  Integer MapWidth() override { return Width; }
  Integer MapHeight() override { return Height; }
  Integer PickedCount() override { return Integer(Picked.size()); }
  TXGameObject* PickedGameObject(Integer AIndex) override { return Picked[size_t(AIndex)]; }
  void ClearPicked() override { Picked.clear(); }
  String CastleTypesFileName() override { return TypesFile; }
  String CastleVariationsFileName() override { return VariationsFile; }

  Integer Width = 64, Height = 64;
  std::vector<TXGameObject*> Picked;
  String TypesFile, VariationsFile;
};

class TCastleWorld
{
public:
  // Towers (2 x 2 x 4), gates (3 x 2 x 4), wall segments (1.5 x 1 x 3) and three kinds of parts, on a
  // partition covering a map of AMapSize.
  explicit TCastleWorld(Integer AMapSize = 64)
  {
    Site.Width = Site.Height = AMapSize;
    Race = Races.AddRace();
    Race->Name = "Kingdom";
    XAddBlockSampleType(Race, "CastleTower", {2, 2, 4});
    XAddBlockSampleType(Race, "CastleGates", {3, 2, 4});
    XAddBlockSampleType(Race, "CastleWall", {1.5f, 1, 3});
    for (const char* Part : {"Battlement", "Banner", "Crenel"})
      XAddBlockSampleType(Race, Part, {1, 1, 1});
    Partition.SetGrid(AMapSize * 2, AMapSize * 2, 8, 8);
    Players.Races = &Races;
    Players.SpacePartition = &Partition;
    Red = Players.AddPlayer();
    Red->Name = "Red";
    Red->SetPlayerRace(Race);
  }
  ~TCastleWorld()
  {
    Partition.FreeChildren();
    XFreeDestroyedGameObjects();
    Players.ClearPlayers();
    Races.ClearRaces();
  }
  TCastleWorld(const TCastleWorld&) = delete;
  TCastleWorld& operator=(const TCastleWorld&) = delete;

  // The constructor works on these players and this site.
  void Attach(TXWallConstructor& AWalls)
  {
    AWalls.SetPlayers(&Players);
    AWalls.SetSite(&Site);
  }
  // Attach, a castle type "Keep" of the race made in code (a tower of Size 2 and a wall segment of
  // Size 1.5, each with a part), and a castle of it for Red, current, with its tower and wall types.
  void StartKeep(TXWallConstructor& AWalls)
  {
    Attach(AWalls);
    TXCastleItem* Type = AWalls.CastleTypes()->AddCastle();
    Type->Name = "Keep";
    Type->RaceName = "Kingdom";
    for (const auto& [Name, Base, Kind, Size] :
         {std::tuple{"Tower", "CastleTower", btTower, 2.0f}, std::tuple{"Wall", "CastleWall", btWall, 1.5f}}) {
      TXMainWallBlockItem* Block = Type->MainWallBlocks()->AddMainBlock();
      Block->Name = Name;
      Block->BaseName = Base;
      Block->BlockType = Kind;
      Block->Size = Size;
      Block->Children()->AddBlock()->Name = "Part";
    }
    AWalls.NewCastle("Keep")->PlayerName = Red->Name;
    AWalls.DefaultTowerType = Type->FindMainWallBlock("Tower");
    AWalls.DefaultWallType = Type->FindMainWallBlock("Wall");
  }

  TCastleSite Site;
  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXRace* Race = nullptr;
  TXSpacePartition Partition{nullptr};
  TXPlayers Players;
  TXPlayer* Red = nullptr;
};

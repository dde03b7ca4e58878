// castle_fixture.h - the castle world (castle_world.h) in a temporary program folder with castle types
// and variations files written into it and loaded by the constructor under test. Each test's objects
// go with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/objects/objects_fixture.h"
#include "rtl/streams.h"
#include "tools/castle_world/castle_world.h"

// The castle types: "Keep" of the race Kingdom with a tower (Size 2) that carries a battlement with a
// banner with a pennant (two levels below the tower, the last one through a "Parent" path with ".")
// and a second part named "Battlement", gates (Size 3), a wall segment (Size 1.5) with a crenel, and
// an odd block whose keys a struct without "Name" completes; a second type without a name ("Castle1").
inline const char* const cCastleTypesText = R"(section.begin
   Name = Keep
   RaceName = Kingdom
   MainWallBlocks : struct.begin
      Lead : struct.begin
         Size = 9
      struct.end
      Tower : struct.begin
         Name = Tower
         BaseName = CastleTower
         BlockType = btTOWER
         Size = 2
         WallBlocks : struct.begin
            Top : struct.begin
               Name = Battlement
               BaseName = Battlement
               OffsetX = 1
               OffsetY = 2
            struct.end
            Flag : struct.begin
               Parent = Battlement
               Name = Banner
               BaseName = Banner
               OffsetZ = 0.5
            struct.end
            Tip : struct.begin
               Parent = Battlement.Banner
               Name = Pennant
               BaseName = Banner
               OffsetY = x
            struct.end
            Lost : struct.begin
               Parent = Battlement.Nothing
               Name = Lost
            struct.end
            Again : struct.begin
               Name = Battlement
               BaseName = Crenel
            struct.end
         struct.end
      struct.end
      Gates : struct.begin
         Name = Gates
         BaseName = CastleGates
         BlockType = btGates
         Size = 3
         Independent = False
      struct.end
      Wall : struct.begin
         Name = Wall
         BaseName = CastleWall
         BlockType = btWall
         Size = 1.5
         WallBlocks : struct.begin
            Top : struct.begin
               Name = Crenel
               BaseName = Crenel
               OffsetX = 0.5
               OffsetY = 1
            struct.end
         struct.end
      struct.end
      Odd : struct.begin
         Name = Odd
         BlockType = btMoat
         Size = many
      struct.end
      More : struct.begin
         BaseName = OddBase
      struct.end
   struct.end
section.end
section.begin
   RaceName = Wilds
section.end
)";

// Variations: two for each block of Keep; "Full" of the tower names the tower itself and a part two
// levels down, "Bare" a name no part bears; a section of an unknown castle.
inline const char* const cCastleVariationsText = R"(section.begin
   CastleName = Keep
   MainWallBlocks : struct.begin
      Tower : struct.begin
         Name = Tower
         BlockVariations : struct.begin
            A : struct.begin
               Name = Full
               Part1 = Battlement
               Part2 = Pennant
               Self = Tower
            struct.end
            B : struct.begin
               Name = Bare
               Part1 = Nowhere
            struct.end
         struct.end
      struct.end
      Gates : struct.begin
         Name = Gates
         BlockVariations : struct.begin
            A : struct.begin
               Name = Open
            struct.end
            B : struct.begin
               Name = Shut
            struct.end
         struct.end
      struct.end
      Wall : struct.begin
         Name = Wall
         BlockVariations : struct.begin
            A : struct.begin
               Name = Plain
               P = Crenel
            struct.end
            B : struct.begin
               Name = Shield
               P = Crenel
               Q = Crenel
            struct.end
         struct.end
      struct.end
      Odd : struct.begin
         Name = Odd
         BlockVariations : struct.begin
         struct.end
      struct.end
   struct.end
section.end
section.begin
   CastleName = Nowhere
   MainWallBlocks : struct.begin
   struct.end
section.end
)";

class TCastleFixture : public TObjectsFixture
{
protected:
  void SetUp() override
  {
    TObjectsFixture::SetUp();
    Write("castletypes.cfg", cCastleTypesText);
    Write("castlevariations.cfg", cCastleVariationsText);
    FWorld = std::make_unique<TCastleWorld>();
    FWorld->Site.TypesFile = Name("castletypes.cfg");
    FWorld->Site.VariationsFile = Name("castlevariations.cfg");
    FWorld->Attach(Walls);
    Walls.LoadCastleTypes(FWorld->Site.TypesFile, FWorld->Site.VariationsFile);
  }
  void TearDown() override
  {
    Walls.Clear();
    FWorld.reset();
    TObjectsFixture::TearDown();
  }

  // A castle of the type "Keep" for Red, the tower, wall and gates types chosen as the palette does.
  TXCastleItem* StartKeep()
  {
    TXCastleItem* Castle = Walls.NewCastle("Keep");
    Castle->PlayerName = "Red";
    const TXCastleItem* Type = Walls.GetCurrentCastle();
    Walls.DefaultTowerType = Type->FindMainWallBlock("Tower");
    Walls.DefaultWallType = Type->FindMainWallBlock("Wall");
    Walls.DefaultGatesType = Type->FindMainWallBlock("Gates");
    return Castle;
  }
  // A click of the editor in constructor mode at a map point.
  TXMainWallBlockItem* Click(Single AX, Single AZ)
  {
    Walls.LastClickPoint = {AX, 0, AZ};
    if (Walls.PickExistingBlock(true))
      return nullptr;
    return Walls.AddBlock(false, AX, AZ);
  }
  // The blocks of the castle of that type.
  static std::vector<TXMainWallBlockItem*> BlocksOf(const TXCastleItem* ACastle, TXBlockType AType)
  {
    std::vector<TXMainWallBlockItem*> Out;
    for (Integer I = 0; I < ACastle->MainWallBlocks()->Count(); ++I)
      if (ACastle->GetMainWallBlock(I)->BlockType == AType)
        Out.push_back(ACastle->GetMainWallBlock(I));
    return Out;
  }
  String Section()
  {
    TMemoryStream S;
    Walls.SaveToStream(&S);
    return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  }
  void LoadSection(const String& ABytes)
  {
    TMemoryStream S;
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    S.SetPosition(0);
    Walls.LoadFromStream(&S);
  }

  // Declared first, so that the constructor's walls go before the objects and players.
  std::unique_ptr<TCastleWorld> FWorld;
  TXWallConstructor Walls;
};

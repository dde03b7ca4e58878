// castle-tool make-sample: the sample castle of the sample race. One castle type "Keep" of the race
// Kingdom with a tower (Size 2), gates (Size 3) and a wall segment (Size 1.5), each with two looks
// made of parts; the block and part types stand upright with their up vector as their heading and are
// drawn with the sample models (the stone cube and the pole).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "castle_tool.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/mesh/lod_actor_library.h"

namespace {

// Holds the sample castle as text and tables and writes it out as a folder of files: the castle
// types, their variations, two actors and a property file for each object type. The files refer to
// each other by name alone, so a name changed in one place must change in the others. A BaseName
// in the castle types stands in SampleTypes too, a CastleName and the block names of the
// variations repeat those of the types, and an actor in SampleTypes is the name of an actor file
// without its extension.
const char* const SampleCastleTypes = R"(section.begin
   Name = Keep
   RaceName = Kingdom
   MainWallBlocks : struct.begin
      Tower : struct.begin
         Name = Tower
         BaseName = CastleTower
         BlockType = btTower
         Size = 2
         Independent = True
         WallBlocks : struct.begin
            Top : struct.begin
               Name = Battlement
               BaseName = Battlement
               OffsetY = 3
            struct.end
            Flag : struct.begin
               Parent = Battlement
               Name = Banner
               BaseName = Banner
               OffsetY = 4
            struct.end
         struct.end
      struct.end
      Gates : struct.begin
         Name = Gates
         BaseName = CastleGates
         BlockType = btGates
         Size = 3
         Independent = True
         WallBlocks : struct.begin
            Top : struct.begin
               Name = Arch
               BaseName = Battlement
               OffsetY = 2.5
            struct.end
            Flag : struct.begin
               Parent = Arch
               Name = Banner
               BaseName = Banner
               OffsetY = 3.5
            struct.end
         struct.end
      struct.end
      Wall : struct.begin
         Name = Wall
         BaseName = CastleWall
         BlockType = btWall
         Size = 1.5
         Independent = True
         WallBlocks : struct.begin
            Left : struct.begin
               Name = Crenel
               BaseName = Crenel
               OffsetX = -0.4
               OffsetY = 1.8
            struct.end
            Right : struct.begin
               Name = Crenel2
               BaseName = Crenel
               OffsetX = 0.4
               OffsetY = 1.8
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// Part1 and Part2 give the Name of a part within the block, not its BaseName. The gates therefore
// say Arch, whose BaseName is Battlement, and the wall tells Crenel from Crenel2 though both share
// one BaseName.
const char* const SampleCastleVariations = R"(section.begin
   CastleName = Keep
   MainWallBlocks : struct.begin
      Tower : struct.begin
         Name = Tower
         BlockVariations : struct.begin
            A : struct.begin
               Name = Plain
               Part1 = Battlement
            struct.end
            B : struct.begin
               Name = Bannered
               Part1 = Battlement
               Part2 = Banner
            struct.end
         struct.end
      struct.end
      Gates : struct.begin
         Name = Gates
         BlockVariations : struct.begin
            A : struct.begin
               Name = Plain
               Part1 = Arch
            struct.end
            B : struct.begin
               Name = Bannered
               Part1 = Arch
               Part2 = Banner
            struct.end
         struct.end
      struct.end
      Wall : struct.begin
         Name = Wall
         BlockVariations : struct.begin
            A : struct.begin
               Name = Crenels
               Part1 = Crenel
               Part2 = Crenel2
            struct.end
            B : struct.begin
               Name = Plain
               Part1 = Crenel
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// A level-of-detail actor of one sample model, near and far.
String SampleActor(const char* AModel)
{
  // The raw text ends in a backslash right after the models folder and the model name is joined on
  // without a blank, so "cube.obj" gives .\data\models\cube.obj. That path does not depend on the
  // folder given to make-sample, and the models themselves are not written here.
  return String(R"(section.begin
   Direction.X = 0
   Direction.Y = 0
   Direction.Z = 1
   Up.X = 0
   Up.Y = 1
   Up.Z = 0
   Interval = 100
   DistanceMax = 400
   UseMeshMaterials = True
   ActorList.Items.0.Name = Body
   ActorList.Items.0.LODList.Items.0.DistanceMin = 0
   ActorList.Items.0.LODList.Items.0.DistanceMax = 400
   ActorList.Items.0.LODList.Items.0.FrameInterpolation = afpNone
   ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = .\data\models\)") +
         AModel + "\nsection.end\n";
}

// One object type to write: its file below races/kingdom, the name that castle blocks and parts
// refer to, the scale of its box and its actor.
struct TSampleType
{
  const char* File;
  const char* BaseName;
  TVector3f Scale;
  const char* Actor;
};

// For the three wall blocks the first scale number equals the Size in the castle types text: 2 for
// the tower, 3 for the gates and 1.5 for the wall. Change the two together.
const TSampleType SampleTypes[] = {
  {"castle_tower.prop", "CastleTower", {2, 2, 5}, "castle_stone"},
  {"castle_gates.prop", "CastleGates", {3, 1.5f, 4}, "castle_stone"},
  {"castle_wall.prop", "CastleWall", {1.5f, 1, 3}, "castle_stone"},
  {"battlement.prop", "Battlement", {1, 1, 1}, "castle_stone"},
  {"crenel.prop", "Crenel", {1, 1, 1}, "castle_stone"},
  {"banner.prop", "Banner", {1, 1, 1}, "castle_pole"},
};

void SampleWrite(const std::filesystem::path& APath, const String& AText)
{
  std::filesystem::create_directories(APath.parent_path());
  // Binary mode keeps the line ends as they stand in the text on every platform. If the file does
  // not open, the stream is already failed and the test after the write reports it.
  std::ofstream Out(APath, std::ios::binary);
  Out << AText;
  if (!Out)
    throw ECastleTool{APath.string() + ": cannot be written"};
  std::printf("wrote %s\n", APath.string().c_str());
}

} // namespace

int CastleToolMakeSample(const String& ADir)
{
  CheckOutputFolderParent(ADir);
  const std::filesystem::path Dir = std::filesystem::absolute(ADir);
  SampleWrite(Dir / "generator" / "castletypes.cfg", SampleCastleTypes);
  SampleWrite(Dir / "generator" / "castlevariations.cfg", SampleCastleVariations);
  SampleWrite(Dir / "actors" / "castle_stone.actor", SampleActor("cube.obj"));
  SampleWrite(Dir / "actors" / "castle_pole.actor", SampleActor("bar.osm"));
  // Declared before the races that are given its address, so it is destroyed after them.
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  // Must match RaceName in the castle types text, by which castle-tool build finds a type for the
  // race.
  Race->Name = "Kingdom";
  for (const TSampleType& T : SampleTypes) {
    const std::filesystem::path Path = Dir / "races" / "kingdom" / T.File;
    // The properties write their own file, without SampleWrite, so the folder is made here.
    std::filesystem::create_directories(Path.parent_path());
    // The type is added to the race only to get a filled set of properties to save; the race
    // itself is dropped on return.
    XAddBlockSampleType(Race, T.BaseName, T.Scale, T.Actor)->Properties()->SaveToFile(NativeToEngineName(Path.string()));
    std::printf("wrote %s\n", Path.string().c_str());
  }
  return 0;
}

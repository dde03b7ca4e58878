// main.cpp - castle-tool: builds castles on a new map as the editor's constructor clicks do, reads the
// walls section of map files back and breaks walls, headless, on the project of the current folder.
//   castle-tool build --types FILE --variations FILE --race NAME [--castle TYPE] --points "X,Z ..."
//                     [--gates] [--wall NAME] [--tower NAME] [--size N] OUT.map [--png OUT.png]
//   castle-tool info MAP
//   castle-tool break MAP NAME OUT.map
//   castle-tool make-sample DIR   writes the sample castle content below DIR (the program's data/)
// Every listing shows the castles with their blocks, the walls and whether the map centre is inside.
// Exit status 0 on success, 1 with the reason on standard error, 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "castle_tool.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "platform/files.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "tools/tool_project/tool_project.h"

namespace {

// Drives the project's wall constructor without its window. A command word picks the path: one
// makes a new map, loads castle types into it and replays the given points as clicks, two start
// from a loaded map, and one writes sample content. The players list must get the map's managers
// before a player is added, and the castle, its player and the default blocks must be set before
// the first click. A failure on the way is thrown with its reason and caught in main, which turns
// it into the exit status, so a step that fails before the save writes no map.
const char* const CastleToolUsageText = "usage: castle-tool build --types FILE --variations FILE --race NAME [--castle TYPE]\n"
                                        "                        --points \"X,Z X,Z ...\" [--gates] [--wall NAME] [--tower NAME]\n"
                                        "                        [--size N] OUT.map [--png OUT.png]\n"
                                        "       castle-tool info MAP\n"
                                        "       castle-tool break MAP NAME OUT.map\n"
                                        "       castle-tool make-sample DIR\n";

int CastleToolUsage() { return UsageError(CastleToolUsageText); }

// An empty text means the option was not given. Castle, Wall and Tower may stay empty, and then
// the first fitting type is taken; Png may too, and then no picture is drawn.
struct TBuildOptions
{
  String Types, Variations, Race, Castle, Wall, Tower, Out, Png;
  std::vector<TVector3f> Points;
  bool Gates = false;
  Integer Size = 64;
};

// "X,Z X,Z ...": every pair two numbers.
std::vector<TVector3f> CastleToolPoints(const String& AText)
{
  std::vector<TVector3f> Points;
  size_t At = 0;
  while (At < AText.size()) {
    const size_t Blank = AText.find(' ', At);
    const String Pair = AText.substr(At, Blank == String::npos ? String::npos : Blank - At);
    At = Blank == String::npos ? AText.size() : Blank + 1;
    // A leading or doubled blank gives an empty pair, which is skipped: in "1,2  3,4" the second
    // search finds the other blank at once.
    if (Pair.empty())
      continue;
    const size_t Comma = Pair.find(',');
    Single X = 0, Z = 0;
    // Numbers that are not finite are refused here because a NaN would pass the range check in
    // CastleToolBuild, where every comparison with it is false.
    if (Comma == String::npos || !TryStrToFloat(Pair.substr(0, Comma), X) || !TryStrToFloat(Pair.substr(Comma + 1), Z) ||
        !std::isfinite(X) || !std::isfinite(Z))
      throw ECastleToolUsage{"--points: \"" + Pair + "\" is not a point X,Z"};
    Points.push_back({X, 0, Z});
  }
  if (Points.empty())
    throw ECastleToolUsage{"--points names no point"};
  return Points;
}

// False for bad usage.
bool CastleToolBuildOptions(int argc, char** argv, TBuildOptions& AOptions)
{
  // Each option that takes plain text points at the field it fills, so a new one needs just a row
  // here. An option given twice keeps its last value.
  const std::map<String, String*> Texts = {{"--types", &AOptions.Types},   {"--variations", &AOptions.Variations},
                                           {"--race", &AOptions.Race},     {"--castle", &AOptions.Castle},
                                           {"--wall", &AOptions.Wall},     {"--tower", &AOptions.Tower},
                                           {"--png", &AOptions.Png}};
  std::vector<String> Free;
  for (int I = 2; I < argc; ++I) {
    const String A = argv[I];
    // The one option without a value, so it is handled before the code below takes the next
    // argument as one.
    if (A == "--gates") {
      AOptions.Gates = true;
      continue;
    }
    if (!A.starts_with("--")) {
      Free.push_back(A);
      continue;
    }
    if (I + 1 >= argc)
      return false;
    // The next argument is the value whatever it looks like, so points that begin with a minus
    // sign are not mistaken for options.
    const String Value = argv[++I];
    if (const auto It = Texts.find(A); It != Texts.end()) {
      *It->second = Value;
    } else if (A == "--points") {
      AOptions.Points = CastleToolPoints(Value);
    } else if (A == "--size") {
      // Text that is no number becomes -1 and fails the same range test as 0 or 2000.
      AOptions.Size = StrToIntDef(Value, -1);
      if (AOptions.Size < 1 || AOptions.Size > 1024)
        throw ECastleToolUsage{"--size: the map size must be 1..1024, not " + Value};
    } else {
      return false;
    }
  }
  // CastleToolPoints throws on an empty list, so empty Points here means that --points was not
  // given at all.
  if (Free.size() != 1 || AOptions.Types.empty() || AOptions.Variations.empty() || AOptions.Race.empty() ||
      AOptions.Points.empty())
    return false;
  AOptions.Out = Free[0];
  return true;
}

// The players list hands the map's managers to every player it adds.
void CastleToolGivePlayersTheMap(TXProject& AProject)
{
  // CastleToolBuild calls this after NewMap and before AddPlayer, since a player added earlier
  // would not get these managers. CastleToolLoad calls it before the map file is read.
  TXPlayers* Players = AProject.Players();
  Players->Races = AProject.Resource()->Races();
  Players->SpacePartition = AProject.RenderTree()->SpacePartition();
  Players->Terrain = AProject.Terrain();
  Players->World = AProject.Map()->World();
  Players->DateTimeManager = AProject.DateTimeManager();
}

// Indexed by TXBlockType, so the names must stay in the order of its values.
const char* const CastleToolKinds[] = {"wall", "tower", "gates"};

// The object of the tower or gates block a click at the point lands on (within half its size).
TXGameObject* CastleToolEndBlockAt(const TXWallConstructor& AWalls, const TVector3f& APoint)
{
  for (Integer C = 0; C < AWalls.Castles()->Count(); ++C) {
    const TXCastleItem* Castle = AWalls.Castles()->GetItem(C);
    for (Integer B = 0; B < Castle->MainWallBlocks()->Count(); ++B) {
      const TXMainWallBlockItem* Block = Castle->GetMainWallBlock(B);
      // A wall segment counts as no hit, and so does a block without an object; a click there goes
      // on to place a new block.
      TXGameObject* Object = Block->BlockType == btWall ? nullptr : AWalls.GetBlockGameObject(Block);
      const TVector4f At = Object ? Object->GetWorldPosition() : TVector4f{};
      // The distance is level, height left out. For a tower of Size 2 at 10,0 a click at 10.6,0.6
      // is 0.85 away and hits, while one at 11,0.5 is 1.12 away and misses.
      if (Object && std::hypot(At.X - APoint.X, At.Z - APoint.Z) <= Block->Size / 2)
        return Object;
    }
  }
  return nullptr;
}

// The first independent block of the type, or the one named.
TXMainWallBlockItem* CastleToolBlockType(const TXCastleItem* AType, TXBlockType AKind, const String& AName)
{
  // A block asked for by name must exist and be of the right kind, but it need not be Independent;
  // that flag only limits the search for a default below.
  if (!AName.empty()) {
    TXMainWallBlockItem* Block = AType->FindMainWallBlock(AName);
    if (!Block || Block->BlockType != AKind)
      throw ECastleTool{Format("the castle type %s has no %s block %s", AType->Name, CastleToolKinds[AKind], AName)};
    return Block;
  }
  for (Integer I = 0; I < AType->MainWallBlocks()->Count(); ++I) {
    TXMainWallBlockItem* Block = AType->GetMainWallBlock(I);
    if (Block->BlockType == AKind && Block->Independent)
      return Block;
  }
  // Null is left for the caller to judge: CastleToolBuild refuses it just for the kind of block
  // that the clicks place.
  return nullptr;
}

// Checks the points and file names before it makes a project, then sets up types, race, player and
// castle, replays the points, and lists and saves the result.
int CastleToolBuild(const TBuildOptions& AOptions)
{
  // The map lies about the origin, so size 64 takes coordinates from -32 to 32, both ends
  // included.
  const Single Half = Single(AOptions.Size) / 2;
  for (const TVector3f& P : AOptions.Points)
    if (std::fabs(P.X) > Half || std::fabs(P.Z) > Half)
      throw ECastleTool{Format("the point %g,%g is off the map (%d x %d about the centre)", P.X, P.Z, AOptions.Size,
                               AOptions.Size)};
  for (const String& F : {AOptions.Types, AOptions.Variations})
    if (!std::filesystem::is_regular_file(F))
      throw ECastleTool{F + ": no such file"};
  const TToolProject Tool;
  TXProject* Project = &Tool.Project();
  TXWallConstructor* Walls = Project->WallConstructor();
  Project->NewMap(AOptions.Size, AOptions.Size, 0);
  const String Types = ToolEngineName(AOptions.Types), Variations = ToolEngineName(AOptions.Variations);
  // The callback leaves its two results here, and they are looked at once the reload has returned.
  // Both files are tried even if the first fails, and the types file is then the one reported.
  bool TypesRead = false, VariationsRead = false;
  Walls->ReloadCastleTypes([&](TXCastleCollection* ACastleTypes) {
    TypesRead = ACastleTypes->LoadFromFile(Types);
    VariationsRead = ACastleTypes->LoadVariationsFromFile(Variations);
  });
  if (!TypesRead)
    throw ECastleTool{AOptions.Types + ": not a readable castle types file"};
  if (!VariationsRead)
    throw ECastleTool{AOptions.Variations + ": not a readable castle variations file"};
  // The map names its castle files, so that a load reads the same types.
  Project->Resource()->SetValue(rkCastleTypesFileName, Types);
  Project->Resource()->SetValue(rkCastleVariationsFileName, Variations);

  TXRace* Race = Project->Resource()->Races()->RaceByName(AOptions.Race);
  if (!Race)
    throw ECastleTool{"unknown race " + AOptions.Race};
  const TXCastleItem* Type = nullptr;
  for (Integer I = 0; I < Walls->CastleTypes()->Count() && !Type; ++I) {
    const TXCastleItem* C = Walls->CastleTypes()->GetItem(I);
    // Without --castle the first type of the race is taken, upper and lower case alike; with it
    // the exact name alone decides. The loop stops at the first match.
    if (AOptions.Castle.empty() ? SameText(C->RaceName, Race->Name) : C->Name == AOptions.Castle)
      Type = C;
  }
  if (!Type)
    throw ECastleTool{AOptions.Castle.empty() ? "no castle type of the race " + Race->Name
                                              : "unknown castle type " + AOptions.Castle};
  CastleToolGivePlayersTheMap(*Project);
  TXPlayer* Player = Project->Players()->AddPlayer();
  Player->SetPlayerRace(Race);
  TXCastleItem* Castle = Walls->NewCastle(Type->Name);
  // The castle is tied to its player by name, so the player must have been added before this line.
  Castle->PlayerName = Player->Name;
  Walls->CastleType = const_cast<TXCastleItem*>(Type);
  // All three kinds are looked up in either mode, so a wrong --tower name is an error even with
  // --gates. Gates have no option for a name and get the first independent block.
  Walls->DefaultTowerType = CastleToolBlockType(Type, btTower, AOptions.Tower);
  Walls->DefaultWallType = CastleToolBlockType(Type, btWall, AOptions.Wall);
  Walls->DefaultGatesType = CastleToolBlockType(Type, btGates, String());
  Walls->ConstructorMode = AOptions.Gates ? 1 : 0;
  if (!(AOptions.Gates ? Walls->DefaultGatesType : Walls->DefaultTowerType))
    throw ECastleTool{Format("the castle type %s has no independent %s block", Type->Name, AOptions.Gates ? "gates" : "tower")};
  TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
  for (const TVector3f& P : AOptions.Points) {
    Walls->LastClickPoint = P;
    // A click on a tower or gates picks it; with the current one picked first, the palette's "Add
    // wall" joins the two.
    if (TXGameObject* Hit = CastleToolEndBlockAt(*Walls, P)) {
      // The current block is looked up by its object's name. If it has no object, Hit alone is
      // picked and no wall is asked for. Repeating the first point at the end of the list is how a
      // ring of towers is closed: the point lands on the first tower instead of placing another.
      TXGameObject* Current = Walls->GetBlockGameObject(Walls->FindMainWallBlock(Walls->CurrentObjectName));
      // Counts the picks of this click alone; a count left from an earlier one would upset the
      // test for two below.
      Walls->PickCount = 0;
      for (TXGameObject* O : {Current, Hit})
        if (O) {
          // The list is emptied before each pick so that it holds one object at a time, the
          // current one first and the clicked one last.
          Picked->Clear();
          Picked->Pick(O);
          Walls->PickExistingBlock(true);
        }
      if (Walls->PickCount == 2) {
        // ModifyPosition is off for this one call and then put back, so later points run with the
        // setting the constructor had.
        const bool Modify = Walls->ModifyPosition;
        Walls->ModifyPosition = false;
        Walls->AddBlock(true, Walls->PreviousPoint.X, Walls->PreviousPoint.Z);
        Walls->ModifyPosition = Modify;
      }
      // Leaves no selection behind for the next point; the continue keeps a hit from also placing
      // a new block.
      Picked->Clear();
      continue;
    }
    TXMainWallBlockItem* Block = Walls->AddBlock(false, P.X, P.Z);
    // A block without an object ends the build before anything is saved. A click that gives no
    // block at all is only reported, and the next point follows.
    if (Block && !Walls->GetBlockGameObject(Block))
      throw ECastleTool{Format("the race %s has no object type %s for the block %s", Race->Name, Block->BaseName, Block->Name)};
    if (!Block)
      std::printf("click %g,%g places nothing\n", P.X, P.Z);
  }
  CastleToolList(*Walls, true);
  if (!Project->SaveMapToFile(ToolOutputName(AOptions.Out)))
    throw ECastleTool{AOptions.Out + ": " + Project->LastMapError()};
  // The picture comes last, so if drawing fails the map file is already written.
  if (!AOptions.Png.empty())
    CastleToolRender(*Project, AOptions.Png);
  return 0;
}

// The project with the map loaded.
std::unique_ptr<TToolProject> CastleToolLoad(const String& AMap)
{
  if (!std::filesystem::is_regular_file(AMap))
    throw ECastleTool{AMap + ": no such map file"};
  // The project lives inside the returned object; a caller must hold on to it for as long as it
  // uses pointers taken from the project.
  auto Tool = std::make_unique<TToolProject>();
  TXProject& Project = Tool->Project();
  CastleToolGivePlayersTheMap(Project);
  if (!Project.LoadMapFromFile(ToolEngineName(AMap)))
    throw ECastleTool{AMap + ": " + Project.LastMapError()};
  return Tool;
}

// Reads the walls twice, once with the whole map and once alone into a second constructor. The
// listing shows the second, the closing count the first, so a difference tells how many castles
// did not survive the load.
int CastleToolInfo(const String& AMap)
{
  const std::unique_ptr<TToolProject> Tool = CastleToolLoad(AMap);
  TXProject* Project = &Tool->Project();
  // The section as stored: the castles whose objects the map does not hold stay for the listing.
  TStringStream Stream(CastleToolWallsSection(ToolEngineName(AMap)));
  // Borrows the site and the players of the loaded project. Being declared after Tool, it is
  // destroyed before them.
  TXWallConstructor Stored;
  Stored.SetSite(Project->WallConstructor()->Site());
  Stored.SetPlayers(Project->Players());
  // The types go in before the section is read; the repair and the relinking come last because
  // they work on the castles just read.
  Stored.LoadCastleTypes(Project->WallConstructor()->Site()->CastleTypesFileName(),
                         Project->WallConstructor()->Site()->CastleVariationsFileName());
  Stored.ReadSection(&Stream);
  Stored.RepairVariations();
  Stored.RelinkBlocks();
  CastleToolList(Stored, false);
  std::printf("castles kept by the loaded map %d\n", Project->WallConstructor()->Castles()->Count());
  return 0;
}

// Judges BreakWall by its effect: the name must find a block before the call and none after it.
// Otherwise it throws, and the output map is not written.
int CastleToolBreak(const String& AMap, const String& AName, const String& AOut)
{
  const std::unique_ptr<TToolProject> Tool = CastleToolLoad(AMap);
  TXProject* Project = &Tool->Project();
  TXWallConstructor* Walls = Project->WallConstructor();
  if (!Walls->FindMainWallBlock(AName))
    throw ECastleTool{AMap + ": no block stands for an object " + AName +
                      " after loading (a block whose object the map does not hold is dropped)"};
  const Integer Before = Walls->CastleWallCount();
  Walls->BreakWall(AName);
  if (Walls->FindMainWallBlock(AName))
    throw ECastleTool{AName + ": the wall does not break (its object or its run's objects are missing)"};
  std::printf("broke the wall at %s: %d walls before, %d after\n", AName.c_str(), Before, Walls->CastleWallCount());
  CastleToolList(*Walls, true);
  if (!Project->SaveMapToFile(ToolOutputName(AOut)))
    throw ECastleTool{AOut + ": " + Project->LastMapError()};
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Asked before the count of arguments is tested, so that a lone request for help is not answered
  // as bad usage.
  if (HelpAsked(argc, argv))
    return PrintUsage(CastleToolUsageText);
  // Each command needs at least one argument after its word.
  if (argc < 3)
    return CastleToolUsage();
  const std::string Command = argv[1];
  try {
    if (Command == "build") {
      TBuildOptions Options;
      if (!CastleToolBuildOptions(argc, argv, Options))
        return CastleToolUsage();
      return CastleToolBuild(Options);
    }
    if (Command == "info" && argc == 3)
      return CastleToolInfo(argv[2]);
    if (Command == "break" && argc == 5)
      return CastleToolBreak(argv[2], argv[3], argv[4]);
    if (Command == "make-sample" && argc == 3) {
      // The other commands work through a TToolProject; this one makes none, so it does its own
      // preparation. FileIO is a named object so that it lives until the sample is written.
      ToolPrepareHeadless();
      const TQVRApplicationFileIO FileIO(nullptr);
      return CastleToolMakeSample(argv[2]);
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments, such as
    // info with two maps.
    return CastleToolUsage();
  } catch (const ECastleToolUsage& E) {
    return UsageError(CastleToolUsageText, E.Reason);
  } catch (const ECastleTool& E) {
    std::fprintf(stderr, "castle-tool: %s\n", E.Reason.c_str());
  } catch (const Exception& E) {
    std::fprintf(stderr, "castle-tool: %s\n", E.Message().c_str());
  }
  // Both handlers that print a reason end here; the usage handler has returned its own status.
  return 1;
}

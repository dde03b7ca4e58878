// main.cpp - map-tool: makes, converts and inspects map files headless, on the project of the
// current folder (".\data\projects\project.main.prj" when it is there, else an empty project).
//   map-tool new W H OUT          an empty map of W x H cells
//   map-tool sample OUT           the sample project's start map
//   map-tool sample-sounds OUT THREADS   the start map with two sound spheres and two ambient
//                                 threads, and the threads' export (the ambient sound window's file)
//   map-tool load IN --save OUT   loads a map and saves it again
//   map-tool preview IN OUT.bmp   writes the map's snapshot picture
//   map-tool render IN OUT.png [--camera X,Y,Z]   draws the map as the engine draws it
//   map-tool info IN              prints the map's frame and blocks, and each player's objects
//   map-tool generate W H OUT.map [--border B] [--cells R] [--zone NAME] [--preset NAME]
//            [--key LOW[,HIGH]] [--season N] [--png OUT.png] [--tiles-png OUT.png] [--heights OUT.pgm]
//            [--castle TYPE [--scheme FILE.bmp]] [--no-patterns] [--occupied-png OUT.png]
//                                 a random map: its sizes, key, zone, heights, stage times, pattern
//                                 stamps and castle
//   map-tool scheme FILE.bmp [--castle TYPE]   what the castle generator recognises in a scheme
//   map-tool random [--key LOW[,HIGH]] N   the generator's first N states and values
//   map-tool generator-data DIR   writes the sample generator files (data/generator/*.cfg)
//   map-tool script FILE OUT      a map made from a small script of players, objects, groups and
//                                 armies (script.cpp; tools/map-tool/players.map-script is one)
// Loads and saves print their stages as a progress line on a terminal. Exit status 0 on success,
// 1 with the error on standard error, 2 for bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map_tool.h"

#include "game/environment/ambient_threads.h"
#include "game/gui/progress_bar.h"
#include "game/objects/races.h"
#include "game/objects/triggers.h"
#include "game/objects/world.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/water_fields.h"
#include "game/render/render.h"
#include "platform/files.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const MapToolUsageText = "usage: map-tool new W H OUT | sample OUT | load IN --save OUT | preview IN OUT.bmp | info IN\n"
                                     "       map-tool sample-sounds OUT THREADS\n"
                                     "       map-tool render IN OUT.png [--camera X,Y,Z]\n"
                                     "       map-tool generate W H OUT.map [--border B] [--cells R] [--zone NAME] [--preset NAME]\n"
                                     "                [--key LOW[,HIGH]] [--season N] [--png OUT.png] [--tiles-png OUT.png] [--heights OUT.pgm]\n"
                                     "                [--castle TYPE [--scheme FILE.bmp]] [--no-patterns] [--occupied-png OUT.png]\n"
                                     "       map-tool scheme FILE.bmp [--castle TYPE]\n"
                                     "       map-tool random [--key LOW[,HIGH]] N | generator-data DIR\n"
                                     "       map-tool script FILE OUT\n";

int MapToolUsage() { return UsageError(MapToolUsageText); }

const char* const MapToolStages[] = {"reading", "actors and textures", "terrain sectors", "sounds"};

void MapToolShowProgress(TXProject& AProject)
{
  if (!isatty(STDERR_FILENO))
    return;
  AProject.RenderTree()->ProgressBar()->OnChange = [](Integer AStage, Integer APosition) {
    std::fprintf(stderr, "\r%3d%% %-22s", APosition, AStage >= 0 && AStage < 4 ? MapToolStages[AStage] : "");
    if (APosition >= 100)
      std::fprintf(stderr, "\n");
  };
}

bool MapToolLoad(TXProject& AProject, const char* AFile)
{
  if (!FileExists(ToolEngineName(AFile))) {
    std::fprintf(stderr, "map-tool: %s: no such map file\n", AFile);
    return false;
  }
  if (!AProject.LoadMapFromFile(ToolEngineName(AFile))) {
    std::fprintf(stderr, "map-tool: %s: %s\n", AFile, AProject.LastMapError().c_str());
    return false;
  }
  return true;
}

void MapToolInfo(const TXProject& AProject)
{
  const TXMap* Map = AProject.Map();
  std::printf("header %s\n", AProject.FileGameMapVersion().c_str());
  std::printf("core version %d\n", AProject.MapCoreVersion());
  std::printf("identifier %s\n", Map->UIDText().c_str());
  std::printf("type %s\n", GameMapTypeNames[AProject.GameMapType()]);
  std::printf("snapshot %dx%d\n", AProject.SnapShotBitmap()->Width(), AProject.SnapShotBitmap()->Height());
  std::printf("project \"%s\"\n", AProject.ProjectName().c_str());
  std::printf("map \"%s\"\n", AProject.MapName().c_str());
  std::printf("size %dx%d, world resolution %d, world grid %dx%d\n", Map->Width(), Map->Height(),
              Integer(Map->WorldResolution()), Map->World()->ColumnCount(), Map->World()->RowCount());
  std::printf("start state \"%s\"\n", Map->StartState().c_str());
  std::printf("triggers %d\n", Map->TriggerManager()->GetTriggerCount());
  std::printf("ambient threads %d\n", Map->AmbientSound()->GetThreadCount());
  std::printf("water fields %d\n", Map->WaterFields()->GetCount());
  const TXPlayers* Players = AProject.Players();
  for (Integer I = 0; I < Players->GetPlayerCount(); ++I) {
    const TXPlayer* P = Players->GetPlayer(I);
    const TXRace* Race = P->PlayerRace();
    std::printf("player \"%s\" (%s): %d objects, %d groups\n", P->Name.c_str(), Race ? Race->Name.c_str() : "no race",
                P->GetGameObjectCount(), P->GroupCount());
  }
}

} // namespace

bool MapToolSave(TXProject& AProject, const char* AFile)
{
  if (!AProject.SaveMapToFile(ToolOutputName(AFile))) {
    std::fprintf(stderr, "map-tool: %s: %s\n", AFile, AProject.LastMapError().c_str());
    return false;
  }
  return true;
}

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(MapToolUsageText);
  if (argc < 3)
    return MapToolUsage();
  const std::string Command = argv[1];
  const std::vector<std::string> Rest(argv + 2, argv + argc);
  try {
    if (Command == "generate") {
      const int Status = MapToolGenerate(Rest);
      return Status == 2 ? MapToolUsage() : Status;
    }
    if (Command == "random")
      return MapToolRandom(Rest);
    if (Command == "scheme") {
      const int Status = MapToolScheme(Rest);
      return Status == 2 ? MapToolUsage() : Status;
    }
    if (Command == "render") {
      const int Status = MapToolRender(Rest);
      return Status == 2 ? MapToolUsage() : Status;
    }
    if (Command == "script") {
      const int Status = MapToolScript(Rest);
      return Status == 2 ? MapToolUsage() : Status;
    }
    if (Command == "generator-data" && argc == 3) {
      MapToolWriteGeneratorData(argv[2]);
      return 0;
    }
  } catch (const EUsageError& E) {
    return UsageError(MapToolUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "map-tool: %s\n", E.Message().c_str());
    return 1;
  }
  if (!((Command == "new" && argc == 5) || (Command == "sample" && argc == 3) || (Command == "sample-sounds" && argc == 4) ||
        (Command == "load" && argc == 5 && std::string(argv[3]) == "--save") || (Command == "preview" && argc == 4) ||
        (Command == "info" && argc == 3)))
    return MapToolUsage();
  try {
    const TToolProject Tool;
    TXProject* Project = &Tool.Project();
    MapToolShowProgress(*Project);
    if (Command == "new") {
      const Integer Width = StrToIntDef(argv[2], -1), Height = StrToIntDef(argv[3], -1);
      if (Width < 1 || Width > 1024 || Height < 1 || Height > 1024)
        return UsageError(MapToolUsageText, std::string("the size must be 1..1024 a side, not ") + argv[2] + " x " + argv[3]);
      Project->NewMap(Width, Height, 0);
      MapToolSnapShot(*Project);
      return MapToolSave(*Project, argv[4]) ? 0 : 1;
    }
    if (Command == "sample") {
      MapToolMakeSample(*Project);
      MapToolSnapShot(*Project);
      return MapToolSave(*Project, argv[2]) ? 0 : 1;
    }
    if (Command == "sample-sounds") {
      MapToolMakeSample(*Project);
      MapToolAddSampleSounds(*Project);
      MapToolSnapShot(*Project);
      TQVRParserEx Export;
      Project->Map()->AmbientSound()->SaveToParserStruct(Export.AddSection());
      if (!Export.SaveToFile(ToolOutputName(argv[3]))) {
        std::fprintf(stderr, "map-tool: %s cannot be written\n", argv[3]);
        return 1;
      }
      return MapToolSave(*Project, argv[2]) ? 0 : 1;
    }
    if (!MapToolLoad(*Project, argv[2]))
      return 1;
    if (Command == "load") {
      if (Project->SnapShotBitmap()->Empty())
        MapToolSnapShot(*Project);
      return MapToolSave(*Project, argv[4]) ? 0 : 1;
    }
    if (Command == "preview") {
      if (Project->SnapShotBitmap()->Empty()) {
        std::fprintf(stderr, "map-tool: %s has no snapshot\n", argv[2]);
        return 1;
      }
      Project->SnapShotBitmap()->SaveToFile(std::filesystem::absolute(argv[3]).string());
      return 0;
    }
    MapToolInfo(*Project);
  } catch (const Exception& E) {
    std::fprintf(stderr, "map-tool: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}

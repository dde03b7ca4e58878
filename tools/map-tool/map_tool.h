// map_tool.h - what the parts of map-tool share.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_project/sample_map.h"

class TXProject;

// map-tool generate W H OUT.map [options]: 0, 1 for refused input (the reason on standard error), 2
// for bad usage.
int MapToolGenerate(const std::vector<std::string>& AArgs);
// map-tool scheme FILE.bmp [--castle TYPE]: the scan of a scheme alone; 0, 1 for refused input, 2
// for bad usage.
int MapToolScheme(const std::vector<std::string>& AArgs);
// The sample castle generator files and scheme images into ADir (raises Exception on a write error).
void MapToolWriteCastleData(const std::string& ADir);
// What a scan recognised: towers and gates with their links, donjons, road points, pattern pixels.
void MapToolPrintCastle(const class TXCastleGenerator& ACastle);
// map-tool random [--key LOW[,HIGH]] N: the first N states and values.
int MapToolRandom(const std::vector<std::string>& AArgs);
// map-tool generator-data DIR: the sample generator files (raises Exception when one cannot be written).
void MapToolWriteGeneratorData(const std::string& ADir);
// map-tool render MAP OUT.png [--camera X,Y,Z]: the map drawn as the engine draws it, from its own
// camera or one at X,Y,Z looking at the map's centre; 0, 1 for refused input, 2 for bad usage.
int MapToolRender(const std::vector<std::string>& AArgs);
// Gives the map its snapshot from a headless view (a warning on standard error when none can be drawn).
void MapToolSnapShot(TXProject& AProject);
// map-tool script FILE OUT: a map from a script of players, objects, groups and armies; 0, 1 for a
// refused script (file, line and reason on standard error), 2 for bad usage.
int MapToolScript(const std::vector<std::string>& AArgs);
// Saves the map; false with the reason on standard error.
bool MapToolSave(TXProject& AProject, const char* AFile);

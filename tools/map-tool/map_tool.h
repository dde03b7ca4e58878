// map_tool.h - what the parts of map-tool share.
#pragma once

#include <string>
#include <vector>

class TXProject;

// Makes the sample start map in the project's map (raises Exception when the project lacks a
// pattern the map stamps); the caller saves it.
void MapToolMakeSample(TXProject& AProject);

// map-tool generate W H OUT.map [options]: 0, 1 for refused input (the reason on standard error), 2
// for bad usage.
int MapToolGenerate(const std::vector<std::string>& AArgs);
// map-tool random [--key LOW[,HIGH]] N: the first N states and values.
int MapToolRandom(const std::vector<std::string>& AArgs);
// map-tool generator-data DIR: the sample generator files (raises Exception when one cannot be written).
void MapToolWriteGeneratorData(const std::string& ADir);

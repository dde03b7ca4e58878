// map_tool.h - what the parts of map-tool share.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_project/sample_map.h"

// map-tool generate W H OUT.map [options]: 0, 1 for refused input (the reason on standard error), 2
// for bad usage.
int MapToolGenerate(const std::vector<std::string>& AArgs);
// map-tool random [--key LOW[,HIGH]] N: the first N states and values.
int MapToolRandom(const std::vector<std::string>& AArgs);
// map-tool generator-data DIR: the sample generator files (raises Exception when one cannot be written).
void MapToolWriteGeneratorData(const std::string& ADir);

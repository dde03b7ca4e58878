// generators.h - the map generators: the random map generator (map_generator.h) and the global
// (campaign) map generator, which keeps its file as read until it generates. Each owns its parameter
// files; the project is not owned. Main thread only. The castles and their walls are in
// wall_constructor.h.
#pragma once

#include <memory>

#include "game/generator/map_generator.h"
#include "qvrbase/core/tree_file.h"
#include "rtl/random.h"

class TXProject;

class TXGlobalMapGenerator : public TQVRTreeFile
{
public:
  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  // The state of the generator's random numbers, which the decal chains share while it is bound:
  // drawn once from the process-wide generator below 2147483647, never stored.
  Int64 RandKey = RandomInteger(2147483647);

private:
  TXProject* FProject = nullptr;               // not owned
};

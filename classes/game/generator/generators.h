// generators.h - the map generators: the random map generator (map_generator.h) and the global
// (campaign) map generator (global_map_generator.h). Each owns its parameter files; the project is
// not owned. Main thread only. The castles and their walls are in wall_constructor.h.
#pragma once

#include "game/generator/global_map_generator.h"
#include "game/generator/map_generator.h"

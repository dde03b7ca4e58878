// global_map_site.h - the project's parts as the global map generator reaches them.
#pragma once

#include <memory>

#include "game/generator/global_map_generator.h"

class TXProject;

// Fetches every part anew at each call; AProject is not owned and outlives the site.
std::unique_ptr<TXGlobalMapSite> ProjectGlobalMapSite(TXProject* AProject);

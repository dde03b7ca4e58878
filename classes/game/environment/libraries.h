// libraries.h - the environment's libraries the resource configuration loads: light patterns, the
// track-point presets and the animation cycles that move along them (each in its own header).
#pragma once

#include "game/environment/animation_cycles.h"
#include "game/environment/light_patterns.h"
#include "game/environment/track_point_preset.h"

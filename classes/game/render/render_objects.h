// render_objects.h - the parts of the render pipeline the settings reach: the pseudo-HDR chain with
// its preset collection, the light shader and the shadow map, and the names of the HDR types.
// Held by the render tree and the map. Main thread only.
#pragma once

#include "game/render/light_shader.h"
#include "game/render/phdr.h"
#include "game/render/phdr_presets.h"
#include "game/render/shadow_map.h"
#include "qvrbase/core/enum_names.h"

String HDRTypeToStr(TXHDRType AValue);
// An unknown name gives htNone.
TXHDRType StrToHDRType(const String& AText);

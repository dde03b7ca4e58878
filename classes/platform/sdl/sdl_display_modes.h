// sdl_display_modes.h - the display modes of the first display as SDL2 lists them. Starts SDL's
// video subsystem when it is not running. Main thread only.
#pragma once

#include <vector>

#include "rtl/types.h"

struct TSDLDisplayModeInfo
{
  Integer Width = 0;
  Integer Height = 0;
  Integer BitsPerPixel = 0;
  Integer RefreshRate = 0;     // Hz, 0 when unknown
};

// The desktop mode first, then every mode of display 0 in SDL's order (largest first). Empty, with
// AError set when given, when SDL's video cannot start or lists nothing.
std::vector<TSDLDisplayModeInfo> ListSDLDisplayModes(String* AError = nullptr);

// screen_modes.h - fills the engine's display-mode table from the modes SDL2 lists for the first
// display (the desktop mode first). Main thread only.
#pragma once

#include "rtl/types.h"

// The number of modes listed; 0 (the table left as it was, AError set when given) when SDL's
// video cannot start or lists nothing.
Integer CollectSDLDisplayModes(String* AError = nullptr);

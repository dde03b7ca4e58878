// named_controls.h - the named controls of the tool windows, kept where the map windows include them.
#pragma once

#include "editor/shell/named_controls.h"

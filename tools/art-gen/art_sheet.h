// art_sheet.h - the contact sheet: every ground atlas, and every soldier in a pose of each cycle,
// in one picture for a person to judge the art by.
#pragma once

#include "tools/art-gen/art_paint.h"

TArtCanvas ArtContactSheet();

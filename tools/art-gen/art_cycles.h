// art_cycles.h - the sample knight's animation cycles list: its entries Idle, Walk and Attack and the
// transitions between them, naming the animations of its ".aaf" list, written by the cycles list.
#pragma once

#include "tools/art-gen/art_paint.h"

TArtFile ArtKnightCycles();

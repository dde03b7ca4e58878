// light_sample.h - the scene the light and water tools and benchmarks draw: a flat 64 x 64 map, a
// tall box on the ground beside a water field, and a box lying wholly below the ground (which the
// water must not mirror), the camera above the water looking at the tall box.
#pragma once

#include "qvrbase/core/vector_types.h"

class TQVRCube;
class TXProject;
class TXSpacePartition;

// A box of the space partition standing on ABase, drawn through a pool of its own (in the depth
// pass too).
TQVRCube* ToolLightSampleBox(TXSpacePartition& APartition, const TVector3f& ABase, Single ASide, Single AHeight,
                             const TVector4f& AColour);
// Replaces the project's map by the sample.
void ToolMakeLightSample(TXProject& AProject);

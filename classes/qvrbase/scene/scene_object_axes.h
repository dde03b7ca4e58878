// scene_object_axes.h - the rule by which a scene object's report of a new direction or up axis
// makes that axis a unit vector, for callers that set both axes in a row: the first axis takes
// the rule without a report, the second is set with its report (which fixes the first against it).
#pragma once

#include "qvrbase/core/base_classes.h"

// AAxis made a unit vector without a report; a zero axis becomes AFallback first.
void SceneObjectNormalizeAxis(TQVRCoordinates& AAxis, const TVector4f& AFallback);

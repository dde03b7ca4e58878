// selection_centroid.h - the centre of a mixed selection of groups and game objects, and the move
// of its targets that keeps the selection's formation. The game manager starts its direction arrow
// at the centroid and sends an arrow command's selection to the arrow's end; a script function does
// the same for any point. Entries of other classes are skipped. Main thread only.
#pragma once

#include <vector>

#include "qvrbase/core/vector_types.h"

class TPersistent;

// The mean of the entries' centres: a group's central position (recomputed first; kept as it was
// for a group without members), a game object's position. The divisor counts the groups and
// objects only; zero of them (or a nil list) gives the zero vector.
void MoveSelectionCentroid(const std::vector<TPersistent*>* AList, TVector3f& ACentroid);

// Gives every group and game object of the list a state target so that the groups' centroid and the
// objects' centroid each land on ATarget, every entry keeping its offset from the centroid of its
// own kind. Positions are not changed. Nothing for a nil or empty list.
void MoveSelectionCentroidTo(const std::vector<TPersistent*>* AList, const TVector3f& ATarget);

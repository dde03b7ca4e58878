// polyline.h - operations on point lists that the group's route planner uses to turn the boundary
// samples of a corridor into cross-sections. Lists are not owned; nil lists do nothing.
#pragma once

#include "qvrbase/core/vector_lists.h"

// ADestination := a walk over ASource from its first point: each next point is the later one whose
// direction from the current point has the largest cosine with ADirection (the later on a tie).
void OrderPointsAlongDirection(const TAffineVectorList* ASource, const TVector3f& ADirection,
                               TAffineVectorList* ADestination);
// In a list sorted by X: the consecutive points with ALo.X <= AX < AHi.X (True); before the first or
// at it, both the first point, and at or past the last both the last (False); False for an empty list.
bool FindKeyBracket(const TAffineVectorList* AList, Single AX, TVector3f& ALo, TVector3f& AHi);
// Z of each list at AX (interpolated inside a bracket, else the bracket point's): A := (AX, 0, zA),
// B := (AX, 0, zB); answers zA - zB (0 for a nil list).
Single InterpolateBoundaryPair(const TAffineVectorList* AListA, const TAffineVectorList* AListB, TVector3f& AA,
                               TVector3f& AB, Single AX);
// The X values of both lists merged in order (one copy of equal values) until either list is used up;
// the X values of the one list that has points when the other has none.
void MergeBoundaryKeys(const TAffineVectorList* AListA, const TAffineVectorList* AListB, TSingleList* AKeys);
// ADestination := ASource turned about Y by AAngle (radians).
void RotatePointsAroundY(const TAffineVectorList* ASource, TAffineVectorList* ADestination, Single AAngle);

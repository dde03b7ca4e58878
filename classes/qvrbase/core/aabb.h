// aabb.h - axis-aligned boxes (two corners or eight homogeneous corners) and their tests
// against boxes, spheres and rays. A sphere is a TVector4f: XYZ the centre, W the radius.
#pragma once

#include "qvrbase/core/vector_types.h"

void HmgBoxSetFace(THmgBox& ABox, Integer AFace, Single AValue);   // AFace 0..5
void HmgBoxFromExtents(THmgBox& ABox, const TVector3f& AHalfSize);
void HmgBoxFromAABB(const TAABB& AAABB, THmgBox& ABox);
void AABBFromHmgBox(const THmgBox& ABox, TAABB& AOut);
void AABBFromExtents(TAABB& AOut, const TVector3f& AHalfSize);
void AABBFromSphere(const TVector4f& ASphere, TAABB& AOut);
// Bits of the index choose Max: bit 2 for X, bit 1 for Y, bit 0 for Z.
void AABBCornerPoints(const TAABB& AAABB, TVector3f (&AOut)[8]);
void AABBGrowToPoint(TAABB& AAABB, const TVector3f& APoint);
void AABBUnion(TAABB& AAABB, const TAABB& AOther);
void AABBTranslate(TAABB& AAABB, const TVector3f& AV);
inline constexpr auto& AABBTranslateAlt = AABBTranslate;
void AABBScaleBy(TAABB& AAABB, const TVector3f& AV);
void AABBTransform(TAABB& AAABB, const TMatrix4f& AM);
void AABBTransformNoTranslation(TAABB& AAABB, const TMatrix4f& AM);
void AABBClosestPoint(const TVector3f& APoint, const TAABB& AAABB, TVector3f& AOut);
bool AABBOverlap(const TAABB& A, const TAABB& B);                  // touching boxes overlap
// 0: apart (touching counts as apart); 1: B lies inside A; 2: partly.
Integer AABBContainment(const TAABB& A, const TAABB& B);
Integer AABBSphereContainment(const TAABB& AAABB, const TVector4f& ASphere);
// 0: apart; 1: the whole box lies inside the sphere; 2: partly.
Integer SphereAABBContainment(const TVector4f& ASphere, const TAABB& AAABB);
// The ray from AStart towards AThrough hits a face of the box (ahead of the start only).
bool HmgBoxRayIntersect(const THmgBox& ABox, const TVector4f& AStart, const TVector4f& AThrough);

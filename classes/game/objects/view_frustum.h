// view_frustum.h - the camera's view volume (six planes, eight corners) and its ground footprint: the
// quadrilateral of ground the camera sees at a height; beside it the stateless ground-plane routines
// that test, order, merge and fit footprints. A quad is four points of which x and z count; an
// all-zero quad is an empty footprint. Any thread; a frustum object belongs to its user.
#pragma once

#include <array>
#include <span>

#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_lists.h"

// ---- footprint geometry

// The extreme value minimum and maximum searches start from.
inline constexpr Single cXFootprintExtreme = 3.4e38f;

struct TXFootprintBox
{
  TVector3f Min, Max;
};

struct TXQuadRectContact
{
  bool Meets = false;
  bool Inside = false;                         // the rectangle lies wholly in the quad
};

struct TXLightRect
{
  Single HalfExtent1 = 0, HalfExtent2 = 0;
  TVector3f Axis{};
  TVector3f Centre{};                          // kept as given when no rectangle holds all corners
  TVector3f Eye{};
};

TXFootprintBox BoundingBoxOfPoints(const TQuadXZ& AQuad);
// -1, 0 or 1; 0 when the magnitude is below 0.001.
Integer SignWithTolerance(Single AValue);
// Inside or on the border (within the tolerance of a side).
bool PointInConvexQuad(const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D, Single AX, Single AZ);
bool PointInConvexQuad(const TQuadXZ& AQuad, Single AX, Single AZ);
TXQuadRectContact QuadMeetsRect(const TQuadXZ& AQuad, const TGameRect& ARect);
bool IsAxisParallelQuad(const TQuadXZ& AQuad);
// Four points in convex order; any other count gives the empty quad.
TQuadXZ OrderQuad(std::span<const TVector3f> APoints);
// Whether the segment crosses the plane (a, b, c, d), and where.
bool SegmentCrossesPlane(const TVector3f& A, const TVector3f& B, const TVector4f& APlane, TVector3f& AOut);
TVector3f PlanePoint(const TVector4f& APlane);
// A rectangle (y 0) containing both quads, the empty quad when none is found.
TQuadXZ MinAreaRect(const TQuadXZ& P, const TQuadXZ& Q);
// One quad containing both (see the merge steps in the source).
TQuadXZ MergeQuads(const TQuadXZ& P, const TQuadXZ& Q);
// ACentre is the caller's fallback centre.
TXLightRect FitLightRect(const TVector3f& ALight, const TQuadXZ& ANear, const TQuadXZ& AFar, Single ADepth,
                         const TVector3f& ACentre);
bool QuadIsEmpty(const TQuadXZ& AQuad);

// An orthographic light box: its half sides and the light view's eye, target and up.
struct TXLightView
{
  Single HalfWidth = 0, HalfHeight = 0;
  TVector3f Eye{}, Target{}, Up{0, 1, 0};
};

// ---- view frustum

class TXVector3fList : public TAffineVectorList
{
public:
  void AddUnique(const TVector3f& AV) { IndexOfOrAppend(AV); }
};

class TXViewFrustum
{
public:
  enum { fpRight, fpLeft, fpBottom, fpTop, fpFar, fpNear };
  enum { fcTopNearLeft, fcTopFarLeft, fcTopFarRight, fcTopNearRight,
         fcBottomNearLeft, fcBottomFarLeft, fcBottomFarRight, fcBottomNearRight };

  TXViewFrustum() { Reset(); }
  void Reset();
  // The planes of modelView x projection (row vectors, as the GL returns them), then the corners.
  void ExtractFromMatrix(const TMatrix4f& AProjection, const TMatrix4f& AModelView);
  void ComputeCorners();
  void SetMaxWidth(Integer AValue) { if (AValue >= 0) MaxWidth = AValue; }
  void SetMaxHeight(Integer AValue) { if (AValue >= 0) MaxHeight = AValue; }
  TVector4f GroundPlane() const { return {0, 1, 0, -GroundHeight}; }
  // The footprint at GroundHeight: four points in convex order, or the empty quad.
  TQuadXZ UpdateGroundFootprint();
  TQuadXZ UpdateShadowFootprint();
  // One quad covering the footprints at the heights; GroundHeight keeps the last one.
  TQuadXZ FootprintBetween(Single AH1, Single AH2);
  TQuadXZ FootprintBetween3(Single AH1, Single AH2, Single AH3);
  TQuadXZ FootprintBetween4(Single AH1, Single AH2, Single AH3, Single AH4);
  Single NearMiddleHeight() const;
  Single FarMiddleHeight() const;
  // The box along the light direction ALight, ADepth deep from its eye, that holds the eight corners
  // (ANear, AFar) across the light: placed by FitLightRect, its half sides are the corners' largest
  // distances from its axis, each at most the map's MaxWidth or MaxHeight (when set).
  TXLightView FitLightView(const TVector3f& ALight, const TQuadXZ& ANear, const TQuadXZ& AFar, Single ADepth) const;

  const std::array<TVector4f, 6>& Planes() const { return FPlanes; }
  const std::array<TVector3f, 8>& Corners() const { return FCorners; }
  const std::array<TVector3f, 8>& ShadowCorners() const { return FShadowCorners; }
  const TXVector3fList& GroundPoints() const { return FGroundPoints; }

  Single GroundHeight = 0;
  Single DepthFactor = 1.0f;
  Integer MaxWidth = 0, MaxHeight = 0;

private:
  TQuadXZ Footprint(const std::array<TVector3f, 8>& ACorners, TXVector3fList& APoints);
  TQuadXZ FootprintOver(std::span<const Single> AHeights);

  std::array<TVector4f, 6> FPlanes{};
  std::array<TVector3f, 8> FCorners{};
  std::array<TVector3f, 8> FShadowCorners{};
  TXVector3fList FGroundPoints, FShadowGroundPoints;
};

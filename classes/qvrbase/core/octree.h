// octree.h - a fully subdivided octree over a triangle list for ray casts and sphere sweeps,
// with the geometric tests it needs. Each query collects its candidate leaves in its own list,
// so queries are re-entrant; building is not.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_lists.h"

struct TOctreeNode
{
  TVector3f BoxMin, BoxMax;
  std::vector<Integer> Triangles;                 // first-vertex index (3 * triangle number)
  std::unique_ptr<TOctreeNode> Children[8];       // all empty in a leaf, all set in an inner node
  bool IsLeaf() const { return !Children[0]; }
};

// The triangle a ray cast hit.
struct TOctreeTriangleInfo
{
  Integer Index = -1;                             // first-vertex index in Vertices()
  TVector3f Vertex[3];
};

class TOctree
{
public:
  static constexpr Integer cMaxDepth = 8;         // 8^8 leaves

  TOctree() = default;
  ~TOctree();
  TOctree(const TOctree&) = delete;
  TOctree& operator=(const TOctree&) = delete;

  // Copies ATriangles (three vertices per triangle) and subdivides to ADepth levels (clamped to
  // 0..cMaxDepth). Clear first when rebuilding.
  void Build(const TVector3f& AWorldMin, const TVector3f& AWorldMax, const TAffineVectorList& ATriangles, Integer ADepth);
  void Clear();

  // The nearest triangle hit ahead of ARayStart; each output may be nullptr.
  bool RayCast(const TVector4f& ARayStart, const TVector4f& ARayVector, TVector4f* AOutPoint, TVector4f* AOutNormal,
               TOctreeTriangleInfo* AOutTriangle) const;
  // First contact of a sphere moving from AStart along ADirection over the distance AVelocity.
  bool SweepSphere(const TVector4f& AStart, const TVector4f& ADirection, Single AVelocity, Single ARadius,
                   TVector4f* AOutPoint, TVector4f* AOutNormal) const;

  const TVector3f& BoundsMin() const { return FBoundsMin; }
  const TVector3f& BoundsMax() const { return FBoundsMax; }
  TOctreeNode* Root() const { return FRoot.get(); }
  Integer MaxDepth() const { return FMaxDepth; }
  Integer NodesMade() const { return FNodesMade; }
  Integer TriangleCount() const { return FTriangleCount; }
  Integer PlacedCount() const { return FPlacedCount; }
  const TAffineVectorList* Vertices() const { return FVertices.get(); }

private:
  void Refine(TOctreeNode& ANode, Integer ALevel);
  void PlaceTriangles();

  TVector3f FBoundsMin, FBoundsMax;
  std::unique_ptr<TOctreeNode> FRoot;
  Integer FMaxDepth = 0;
  Integer FNodesMade = 0;
  Integer FTriangleCount = 0;
  Integer FPlacedCount = 0;
  std::unique_ptr<TAffineVectorList> FVertices;
};

// Quadrant method; from inside the box the hit is the origin. AOutHit may be nullptr.
bool RayBoxIntersect(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AOrigin,
                     const TVector3f& ADirection, TVector3f* AOutHit);
// Moller's triangle-triangle overlap test, coplanar triangles included.
bool TriTriIntersect(const TVector3f& A0, const TVector3f& A1, const TVector3f& A2, const TVector3f& B0,
                     const TVector3f& B1, const TVector3f& B2);
// The triangle crosses one of the twelve face triangles of the box.
bool TriangleIntersectsBoxFaces(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AT0,
                                const TVector3f& AT1, const TVector3f& AT2);
// The angles from AP to the corners sum to 2 pi within 0.005.
bool PointInTriangleByAngles(const TVector3f& AP, const TVector3f& A, const TVector3f& B, const TVector3f& C);
void ClosestPointOnSegment(const TVector3f& A, const TVector3f& B, const TVector3f& AP, TVector3f& AOut);
// The closest point of the three edges to AP; the earlier edge wins a tie.
void NearestEdgePointOfTriangle(const TVector3f& A, const TVector3f& B, const TVector3f& C, TVector3f& AOut,
                                const TVector3f& AP);
bool PointInBoxInclusive(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AP);
bool SphereTouchesBox(const TVector3f& ABoxMin, const TVector3f& ABoxMax, Single ARadius, const TVector3f& ACentre);

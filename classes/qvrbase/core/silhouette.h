// silhouette.h - triangle connectivity (vertices, faces, edges with the faces on either side) and
// the silhouette it yields for a viewpoint: the edges between faces turned towards and away from
// it, and on request the faces turned away (the caps).
// The mesh side is seen through TConnectivityMeshObject and TConnectivityBaseMesh, which the
// meshes library implements for its mesh objects and base meshes.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "qvrbase/core/vector_lists.h"

struct TQVRSilhouetteParams
{
  TVector3f ViewPoint;          // in the object's space
  TVector3f LightVector;
  Byte SourceKind = 0;          // 0: seen from a point; others: parallel
  bool Capping = false;         // also produce the caps
};

class TQVRSilhouette
{
public:
  TQVRSilhouette() = default;
  void Flush();                 // counts 0, buffers kept

  TVectorList& Points() { return FPoints; }                 // W = 1
  TIntegerList& EdgeIndices() { return FEdgeIndices; }      // pairs of point indices
  TIntegerList& CapTriangles() { return FCapTriangles; }    // triples of point indices

private:
  TVectorList FPoints;
  TIntegerList FEdgeIndices;
  TIntegerList FCapTriangles;
};

// The face-group modes a mesh object reports.
enum TConnectivityFaceGroupMode : Byte { cfgTriangles = 0, cfgStrip = 1, cfgIndexedTriangles = 2, cfgFan = 3 };

// What the face-group connectivity reads of a mesh object.
class TConnectivityMeshObject
{
public:
  virtual ~TConnectivityMeshObject() = default;
  virtual TAffineVectorList* ConnectivityVertices() = 0;   // owned by the mesh object
  virtual Integer ConnectivityFaceGroupCount() const = 0;
  virtual Byte ConnectivityFaceGroupMode(Integer AGroup) const = 0;
  virtual const TIntegerList* ConnectivityFaceGroupIndices(Integer AGroup) const = 0;
  // For triangle lists the number of index triples.
  virtual Integer ConnectivityFaceGroupTriangleCount(Integer AGroup) const = 0;
};

// What the base-mesh connectivity reads of a base mesh.
class TConnectivityBaseMesh
{
public:
  virtual ~TConnectivityBaseMesh() = default;
  virtual Integer ConnectivityMeshObjectCount() const = 0;
  virtual TConnectivityMeshObject* ConnectivityMeshObject(Integer AIndex) = 0;
  // True for actors, whose vertices move from frame to frame.
  virtual bool ConnectivityIsAnimated() const = 0;
};

class TBaseConnectivity
{
public:
  explicit TBaseConnectivity(bool APrecompute) : FStoreFaceNormals(APrecompute) {}
  virtual ~TBaseConnectivity() = default;
  TBaseConnectivity(const TBaseConnectivity&) = delete;
  TBaseConnectivity& operator=(const TBaseConnectivity&) = delete;

  virtual Integer EdgeTotal() const { return 0; }
  virtual Integer FaceTotal() const { return 0; }
  // Creates ASilhouette when it is empty; else flushes it unless AAddToSilhouette.
  virtual void MakeSilhouette(const TQVRSilhouetteParams& AParams, std::unique_ptr<TQVRSilhouette>& ASilhouette,
                              bool AAddToSilhouette)
  {
    (void)AParams, (void)ASilhouette, (void)AAddToSilhouette;
  }

  bool StoreFaceNormals() const { return FStoreFaceNormals; }
  void SetStoreFaceNormals(bool AValue) { FStoreFaceNormals = AValue; }

protected:
  bool FStoreFaceNormals;
};

class TConnectivity : public TBaseConnectivity
{
public:
  explicit TConnectivity(bool APrecompute);
  ~TConnectivity() override;

  Integer EdgeTotal() const override { return FEdgeEnds.Count() / 2; }
  Integer FaceTotal() const override { return FFaceFront.Count(); }
  void MakeSilhouette(const TQVRSilhouetteParams& AParams, std::unique_ptr<TQVRSilhouette>& ASilhouette,
                      bool AAddToSilhouette) override;
  virtual void Clear();

  // A second face on an existing edge (either direction) becomes its second side, a third replaces it.
  void LinkEdge(Integer AP, Integer AQ, Integer AFace);
  // Indices into Points(); returns the face index.
  Integer AddTriangle(Integer A, Integer B, Integer C);
  // Looks up or appends the four points (bit-identical match), then adds (p1, p2, p3) and (p3, p4, p1).
  Integer AddQuad(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4);
  Integer SilhouetteVertexIndex(TQVRSilhouette& ASilhouette, Integer AVertex);

  TAffineVectorList* Points() const { return FPoints; }
  const TIntegerList& EdgeEnds() const { return FEdgeEnds; }
  const TIntegerList& EdgeSides() const { return FEdgeSides; }
  const TByteList& FaceFront() const { return FFaceFront; }
  const TIntegerList& FaceCorners() const { return FFaceCorners; }
  const TAffineVectorList& FaceNormals() const { return FFaceNormals; }

protected:
  TIntegerList FEdgeEnds;          // per edge two vertex indices
  TIntegerList FEdgeSides;         // per edge two face indices, the second -1 while it has one
  TByteList FFaceFront;            // per face 1 when it faced the last viewpoint
  TIntegerList FFaceCorners;       // per face three vertex indices
  TAffineVectorList FFaceNormals;  // per face, only with StoreFaceNormals
  TIntegerList FSilhouetteIndexMap;
  TAffineVectorList* FPoints;      // FOwnedPoints or a mesh object's list (not owned)
  std::unique_ptr<TAffineVectorList> FOwnedPoints;
  std::unordered_map<uint64_t, Integer> FEdgeLookup;   // unordered vertex pair -> edge index
};

class TFaceGroupConnectivity : public TConnectivity
{
public:
  explicit TFaceGroupConnectivity(bool APrecompute);
  TFaceGroupConnectivity(TConnectivityMeshObject* AMeshObject, bool APrecompute);
  ~TFaceGroupConnectivity() override;

  // Borrows the mesh object's vertex list and rebuilds from its face groups.
  void AttachMeshObject(TConnectivityMeshObject* AMeshObject);
  // Triangles whose indices fall outside the vertex list are skipped.
  void RebuildFromFaceGroups();
  void Clear() override;             // a borrowed vertex list is left untouched

  TConnectivityMeshObject* SourceMeshObject() const { return FSourceMeshObject; }
  bool OwnsPoints() const { return FOwnsPoints; }

private:
  void AddCheckedTriangle(Integer A, Integer B, Integer C);

  TConnectivityMeshObject* FSourceMeshObject = nullptr;   // not owned
  bool FOwnsPoints = true;
};

class TQVRBaseMeshConnectivity : public TBaseConnectivity
{
public:
  explicit TQVRBaseMeshConnectivity(bool APrecompute);
  // Face normals are stored unless the mesh is animated.
  explicit TQVRBaseMeshConnectivity(TConnectivityBaseMesh* AMesh);
  ~TQVRBaseMeshConnectivity() override;

  Integer EdgeTotal() const override;
  Integer FaceTotal() const override;
  // Creates or flushes ASilhouette (whatever AAddToSilhouette says), then every group adds to it.
  void MakeSilhouette(const TQVRSilhouetteParams& AParams, std::unique_ptr<TQVRSilhouette>& ASilhouette,
                      bool AAddToSilhouette) override;

  void AttachBaseMesh(TConnectivityBaseMesh* AMesh);
  void ReleaseGroups(bool AKeep);    // keep: clear every group; else free them
  Integer GroupCount() const { return Integer(FGroupConnectivities.size()); }
  TFaceGroupConnectivity* Group(Integer AIndex) const { return FGroupConnectivities[std::size_t(AIndex)].get(); }
  TConnectivityBaseMesh* SourceBaseMesh() const { return FSourceBaseMesh; }

private:
  TConnectivityBaseMesh* FSourceBaseMesh = nullptr;       // not owned
  std::vector<std::unique_ptr<TFaceGroupConnectivity>> FGroupConnectivities;
};

// silhouette.cpp - triangle connectivity and silhouettes.
#include "qvrbase/core/silhouette.h"

#include <algorithm>

#include "qvrbase/core/geometry.h"

namespace {

uint64_t SilhouetteEdgeKey(Integer AP, Integer AQ)
{
  // Orders the two ends, so both directions of an edge give one key: (5, 2) and (2, 5) both become
  // 5 in the high half and 2 in the low half.
  const Cardinal Lo = Cardinal(AP < AQ ? AP : AQ), Hi = Cardinal(AP < AQ ? AQ : AP);
  return (uint64_t(Hi) << 32) | Lo;
}

} // namespace

void TQVRSilhouette::Flush()
{
  FPoints.Empty();
  FEdgeIndices.Empty();
  FCapTriangles.Empty();
}

// ---- TConnectivity

TConnectivity::TConnectivity(bool APrecompute)
  : TBaseConnectivity(APrecompute), FOwnedPoints(std::make_unique<TAffineVectorList>())
{
  // FPoints is the list the methods use; it starts at the owned list, and a derived class may
  // point it at a list owned elsewhere.
  FPoints = FOwnedPoints.get();
}

TConnectivity::~TConnectivity() = default;

void TConnectivity::Clear()
{
  FEdgeEnds.Clear();
  FEdgeSides.Clear();
  FFaceFront.Clear();
  FFaceCorners.Clear();
  FFaceNormals.Clear();
  FSilhouetteIndexMap.Clear();
  // Must be emptied together with the edge lists, since its values are edge numbers into them.
  FEdgeLookup.clear();
  // A derived class sets FPoints to nullptr beforehand to keep a borrowed list from being emptied
  // here.
  if (FPoints)
    FPoints->Clear();
}

void TConnectivity::LinkEdge(Integer AP, Integer AQ, Integer AFace)
{
  // The candidate number is the count of edges so far, which is the place the new pair will take.
  // For triangles (0, 1, 2) and (2, 3, 0), edge (2, 0) is stored as edge 2 with sides (0, -1); the
  // second triangle finds it again as (0, 2) and sets slot 5 to face 1.
  const auto [It, Added] = FEdgeLookup.try_emplace(SilhouetteEdgeKey(AP, AQ), FEdgeEnds.Count() / 2);
  if (!Added) {
    FEdgeSides[2 * It->second + 1] = AFace;
    return;
  }
  // Keeps the direction of the first triangle, which MakeSilhouette relies on to orient its lines.
  // Side -1 means no second triangle yet.
  FEdgeEnds.AddPair(AP, AQ);
  FEdgeSides.AddPair(AFace, -1);
}

// Corners, normals and front flags grow in step, so one face number indexes all three. Indices
// must already be valid in FPoints, because they are not checked here. A stored normal is fixed at
// this moment and does not follow later vertex moves.
Integer TConnectivity::AddTriangle(Integer A, Integer B, Integer C)
{
  FFaceCorners.AddTriple(A, B, C);
  if (FStoreFaceNormals) {
    TVector3f N;
    const TVector3f* V = FPoints->List();
    PlaneNormalFromPoints(V[A], V[B], V[C], N);
    FFaceNormals.Add(N);
  }
  const Integer Face = FFaceFront.Add(0);
  LinkEdge(A, B, Face);
  LinkEdge(B, C, Face);
  LinkEdge(C, A, Face);
  return Face;
}

Integer TConnectivity::AddQuad(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4)
{
  // Equal points share one index, which lets neighbouring quads meet in the same edge. The quad is
  // split along the diagonal from the first to the third point; the returned face is the first
  // half and the next number is the second.
  const Integer I1 = FPoints->IndexOfOrAppend(AP1);
  const Integer I2 = FPoints->IndexOfOrAppend(AP2);
  const Integer I3 = FPoints->IndexOfOrAppend(AP3);
  const Integer I4 = FPoints->IndexOfOrAppend(AP4);
  const Integer Face = AddTriangle(I1, I2, I3);
  AddTriangle(I3, I4, I1);
  return Face;
}

Integer TConnectivity::SilhouetteVertexIndex(TQVRSilhouette& ASilhouette, Integer AVertex)
{
  // Maps a mesh vertex to its point in the silhouette, growing with -1 on demand, so a vertex used
  // by several edges or caps is appended once per MakeSilhouette call.
  while (FSilhouetteIndexMap.Count() <= AVertex)
    FSilhouetteIndexMap.Add(-1);
  Integer& Slot = FSilhouetteIndexMap[AVertex];
  if (Slot < 0)
    Slot = ASilhouette.Points().AppendPoint(FPoints->List()[AVertex]);
  return Slot;
}

// Works in two passes: the first classifies each triangle as front or back and collects caps, the
// second emits the edges where the two sides differ. The second needs every front flag set, so the
// passes cannot be merged.
void TConnectivity::MakeSilhouette(const TQVRSilhouetteParams& AParams, std::unique_ptr<TQVRSilhouette>& ASilhouette,
                                   bool AAddToSilhouette)
{
  if (!ASilhouette)
    ASilhouette = std::make_unique<TQVRSilhouette>();
  else if (!AAddToSilhouette)
    ASilhouette->Flush();
  TQVRSilhouette& S = *ASilhouette;
  // The old entries index the points of an earlier silhouette, so each call starts the mapping
  // afresh, even when adding to an existing one.
  FSilhouetteIndexMap.Empty();

  const TVector3f* V = FPoints->List();
  const Integer* Corners = FFaceCorners.List();
  for (Integer F = 0; F < FFaceFront.Count(); ++F) {
    const Integer A = Corners[3 * F], B = Corners[3 * F + 1], C = Corners[3 * F + 2];
    TVector3f N;
    if (FStoreFaceNormals)
      N = FFaceNormals[F];
    else
      PlaneNormalFromPoints(V[A], V[B], V[C], N);
    TVector3f ToView;
    Vec3Sub(AParams.ViewPoint, V[A], ToView);
    // Any corner serves, as all lie in the triangle's plane. With A at the origin and normal (0,
    // 0, 1), a viewpoint at z = 5 gives 5, visible; z = -5 gives -5, hidden. Zero, a triangle seen
    // edge-on, counts as visible.
    const bool Visible = Vec3Dot(ToView, N) >= 0;
    FFaceFront[F] = Visible ? 1 : 0;
    if (!Visible && AParams.Capping) {
      const Integer SC = SilhouetteVertexIndex(S, C);
      const Integer SB = SilhouetteVertexIndex(S, B);
      const Integer SA = SilhouetteVertexIndex(S, A);
      // Caps are the triangles facing away, kept in their own winding although their points are
      // looked up from C to A.
      S.CapTriangles().AddTriple(SA, SB, SC);
    }
  }

  for (Integer E = 0; E < EdgeTotal(); ++E) {
    const Integer F0 = FEdgeSides[2 * E], F1 = FEdgeSides[2 * E + 1];
    // Skips edges whose two triangles face the same way. An edge with a single triangle goes on,
    // and yields a line only when that triangle faces away.
    if (F1 != -1 && FFaceFront[F0] == FFaceFront[F1])
      continue;
    const Integer P = FEdgeEnds[2 * E], Q = FEdgeEnds[2 * E + 1];
    if (!FFaceFront[F0]) {
      const Integer SP = SilhouetteVertexIndex(S, P);
      S.EdgeIndices().AddPair(SP, SilhouetteVertexIndex(S, Q));
    } else if (F1 >= 0) {
      // The stored direction belongs to the visible first triangle, so it is reversed here. With
      // consistent winding, each line thus runs in the direction of its hidden triangle.
      const Integer SP = SilhouetteVertexIndex(S, P);
      const Integer SQ = SilhouetteVertexIndex(S, Q);
      S.EdgeIndices().AddPair(SQ, SP);
    }
  }
}

// ---- TFaceGroupConnectivity

TFaceGroupConnectivity::TFaceGroupConnectivity(bool APrecompute) : TConnectivity(APrecompute) {}

TFaceGroupConnectivity::TFaceGroupConnectivity(TConnectivityMeshObject* AMeshObject, bool APrecompute)
  : TConnectivity(APrecompute)
{
  AttachMeshObject(AMeshObject);
}

TFaceGroupConnectivity::~TFaceGroupConnectivity()
{
  FPoints = nullptr;   // a mesh object's list is never freed here
}

void TFaceGroupConnectivity::Clear()
{
  if (FOwnsPoints) {
    TConnectivity::Clear();
    return;
  }
  // Hides the borrowed list from the base Clear, which would otherwise empty the mesh object's own
  // vertices. The list is then asked for again from the source, so an attached mesh object must
  // still exist whenever this runs.
  TAffineVectorList* Borrowed = FPoints;
  FPoints = nullptr;
  TConnectivity::Clear();
  FPoints = FSourceMeshObject ? FSourceMeshObject->ConnectivityVertices() : Borrowed;
}

void TFaceGroupConnectivity::AttachMeshObject(TConnectivityMeshObject* AMeshObject)
{
  // Runs while the old source and ownership flag are still in place, since Clear uses both to
  // decide whether the points may be emptied.
  Clear();
  FSourceMeshObject = AMeshObject;
  FOwnedPoints.reset();
  FPoints = AMeshObject ? AMeshObject->ConnectivityVertices() : nullptr;
  FOwnsPoints = false;
  // Without a mesh object, or with one that has no vertices, an empty owned list keeps FPoints
  // usable; the range check then rejects every triangle.
  if (!FPoints) {
    FOwnedPoints = std::make_unique<TAffineVectorList>();
    FPoints = FOwnedPoints.get();
    FOwnsPoints = true;
  }
  RebuildFromFaceGroups();
}

void TFaceGroupConnectivity::AddCheckedTriangle(Integer A, Integer B, Integer C)
{
  const Integer N = FPoints->Count();
  // Why: a face group from a file may name vertices the list lacks; using them would read past it.
  if (A < 0 || B < 0 || C < 0 || A >= N || B >= N || C >= N)
    return;
  AddTriangle(A, B, C);
}

void TFaceGroupConnectivity::RebuildFromFaceGroups()
{
  Clear();
  if (!FSourceMeshObject)
    return;
  for (Integer G = 0; G < FSourceMeshObject->ConnectivityFaceGroupCount(); ++G) {
    const TIntegerList* List = FSourceMeshObject->ConnectivityFaceGroupIndices(G);
    if (!List)
      continue;
    const Integer* I = List->List();
    const Integer N = List->Count();
    switch (FSourceMeshObject->ConnectivityFaceGroupMode(G)) {
      case cfgStrip:
        for (Integer J = 0; J + 2 < N; ++J)
          if (J % 2 == 0)
            AddCheckedTriangle(I[J], I[J + 1], I[J + 2]);
          else
            AddCheckedTriangle(I[J + 2], I[J + 1], I[J]);
        break;
      case cfgFan:
        // Indices 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3), all around the first index.
        for (Integer J = 2; J < N; ++J)
          AddCheckedTriangle(I[0], I[J - 1], I[J]);
        break;
      case cfgTriangles:
      case cfgIndexedTriangles: {
        // The group's own count is capped by the indices present: 7 indices allow at most 2
        // triangles.
        const Integer Triangles = std::min(FSourceMeshObject->ConnectivityFaceGroupTriangleCount(G), N / 3);
        for (Integer K = 0; K < Triangles; ++K)
          AddCheckedTriangle(I[3 * K], I[3 * K + 1], I[3 * K + 2]);
        break;
      }
      default:
        break;
    }
  }
}

// ---- TQVRBaseMeshConnectivity

TQVRBaseMeshConnectivity::TQVRBaseMeshConnectivity(bool APrecompute) : TBaseConnectivity(APrecompute) {}

TQVRBaseMeshConnectivity::TQVRBaseMeshConnectivity(TConnectivityBaseMesh* AMesh)
  : TBaseConnectivity(AMesh && !AMesh->ConnectivityIsAnimated())
{
  AttachBaseMesh(AMesh);
}

TQVRBaseMeshConnectivity::~TQVRBaseMeshConnectivity() = default;

Integer TQVRBaseMeshConnectivity::EdgeTotal() const
{
  Integer N = 0;
  // Groups do not share edges, so an edge lying between two mesh objects counts once in each.
  for (const auto& G : FGroupConnectivities)
    N += G->EdgeTotal();
  return N;
}

Integer TQVRBaseMeshConnectivity::FaceTotal() const
{
  Integer N = 0;
  for (const auto& G : FGroupConnectivities)
    N += G->FaceTotal();
  return N;
}

void TQVRBaseMeshConnectivity::MakeSilhouette(const TQVRSilhouetteParams& AParams,
                                              std::unique_ptr<TQVRSilhouette>& ASilhouette, bool AAddToSilhouette)
{
  (void)AAddToSilhouette;
  if (!ASilhouette)
    ASilhouette = std::make_unique<TQVRSilhouette>();
  else
    ASilhouette->Flush();
  // Emptied once above, then every group adds to the same silhouette; passing false would leave
  // only the last group's result.
  for (const auto& G : FGroupConnectivities)
    G->MakeSilhouette(AParams, ASilhouette, true);
}

void TQVRBaseMeshConnectivity::AttachBaseMesh(TConnectivityBaseMesh* AMesh)
{
  // Drops the old groups first; a nullptr mesh leaves the connectivity without any.
  FGroupConnectivities.clear();
  FSourceBaseMesh = AMesh;
  if (!AMesh)
    return;
  FStoreFaceNormals = !AMesh->ConnectivityIsAnimated();
  for (Integer I = 0; I < AMesh->ConnectivityMeshObjectCount(); ++I)
    FGroupConnectivities.push_back(
      std::make_unique<TFaceGroupConnectivity>(AMesh->ConnectivityMeshObject(I), FStoreFaceNormals));
}

void TQVRBaseMeshConnectivity::ReleaseGroups(bool AKeep)
{
  // Keeping retains the group objects but empties their faces and edges; otherwise the groups
  // themselves are destroyed.
  if (AKeep)
    for (const auto& G : FGroupConnectivities)
      G->Clear();
  else
    FGroupConnectivities.clear();
}

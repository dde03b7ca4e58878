// file_oss.cpp - OSS reading.
#include "qvrbase/mesh/file_oss.h"

#include <utility>
#include <vector>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/skinned_mesh.h"

namespace {

// Reads a skinned model in one forward pass: six header words, positions, vertex indices, texture
// coordinates with their own indices, bone weights per vertex and one run of frames per bone. The
// data goes into a new skinned mesh object of the owner mesh. The weights wait in a temporary
// table, because the slot count that the object needs for its vertices is known only after the
// last vertex has been read.
constexpr Integer cOSSHeaderWords = 6;
constexpr Integer cOSSTrackRecord = 28;   // position, quaternion
constexpr Int64 cOSSBoneCeiling = 4096;

struct TOSSWeight
{
  Integer Bone;
  Single Weight;
};

}  // namespace

const TMetaClass& TQVROSSVectorFile::StaticClass()
{
  static const TMetaClass M("TQVROSSVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVROSSVectorFile>());
  return M;
}

void TQVROSSVectorFile::LoadFromStream(TStream* AStream)
{
  TModelStreamReader<EInvalidVectorFile> R(*AStream, "OSS");
  Integer H[cOSSHeaderWords];
  R.Read(H, sizeof(H), "the header");
  const Integer Frames = R.Count(H[0], 0, "frames");
  const Integer Bones = R.Count(H[2], 0, "bones", cOSSBoneCeiling);
  // Each vertex takes its position and at least its weight count; each triangle two index triples.
  const Integer Vertices = R.Count(H[3], 16, "vertices");
  const Integer Triangles = R.Count(H[4], 24, "triangles");
  const Integer TexCount = R.Count(H[5], 8, "texture coordinates");
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  // Without an owner mesh the header is checked and the rest of the stream stays unread.
  if (!Mesh)
    return;

  auto* Object = new TSkinnedMeshObject(&Mesh->MeshObjects());
  Object->SetLayout(molFaceGroups);
  auto* Group = new TFGVertexNormalTexIndexList(&Object->GroupList());
  Object->PointList().SetCount(Vertices);
  R.Read(Object->PointList().List(), Int64(Vertices) * 12, "the vertices");
  // A triangle has three four-byte indices, hence 12 bytes. They are checked here because
  // ComputeNormals later uses the vertex indices to reach into the points.
  auto ReadIndices = [&](TIntegerList& AList, Integer ALimit, const char* AWhat, const char* AIndex) {
    AList.SetCount(3 * Triangles);
    R.Read(AList.List(), Int64(Triangles) * 12, AWhat);
    for (Integer K = 0; K < AList.Count(); ++K)
      R.CheckIndex(AList[K], ALimit, AIndex);
  };
  ReadIndices(Group->VertexIndices(), Vertices, "the vertex indices", "vertex index");
  TAffineVectorList& Coords = Object->CoordList();
  Coords.SetCount(TexCount);
  std::vector<Single> Tex(size_t(TexCount) * 2);
  R.Read(Tex.data(), Int64(TexCount) * 8, "the texture coordinates");
  // The second coordinate changes sign: 0.25 in the file becomes -0.25 in the mesh. The third
  // component is unused and stays 0.
  for (Integer K = 0; K < TexCount; ++K)
    Coords[K] = {Tex[size_t(K) * 2], -Tex[size_t(K) * 2 + 1], 0};
  ReadIndices(Group->TexCoordIndices(), TexCount, "the texture-coordinate indices", "texture-coordinate index");
  Object->ComputeNormals(Group->VertexIndices(), 0, nullptr);

  std::vector<std::vector<TOSSWeight>> Weights(static_cast<size_t>(Vertices));
  Integer PerVertex = 0;
  for (Integer V = 0; V < Vertices; ++V) {
    const Integer N = R.Int32("the bone weights");
    // The count is tested before the resize, so a corrupt value raises an error instead of asking
    // for a huge table.
    if (N < 0 || N > TMeshBoneWeights::cMaxWeightsPerVertex)
      R.Fail(Format("vertex %d names %d bones (at most %d per vertex)", V, N, TMeshBoneWeights::cMaxWeightsPerVertex));
    R.Need(Int64(N) * 8, "the bone weights");
    std::vector<TOSSWeight>& W = Weights[size_t(V)];
    W.resize(size_t(N));
    for (TOSSWeight& Pair : W) {
      Pair.Bone = R.Int32("the bone weights");
      Pair.Weight = R.Float("the bone weights");
      R.CheckIndex(Pair.Bone, Bones, "bone index");
    }
    PerVertex = std::max(PerVertex, N);
  }
  // A vertex without weights is bound to bone 0, which needs one slot.
  if (PerVertex == 0 && Bones > 0 && Vertices > 0)
    PerVertex = 1;
  // The slot count is shared by the whole object: the vertex with the most weights sets it, and
  // the loop below pads the others with bone -1 and weight 0.
  Object->SetWeightsPerVertex(PerVertex);
  Object->SetWeightedVertexCount(PerVertex > 0 ? Vertices : 0);
  for (Integer V = 0; V < Vertices && PerVertex > 0; ++V) {
    std::vector<TOSSWeight>& W = Weights[size_t(V)];
    const Integer N = Integer(W.size());
    // Taken before the sort, because the fallback for a zero sum goes by the order in the file.
    const Integer FirstListed = N > 0 ? W[0].Bone : 0;
    // Weights 1 and 3 are sorted to 3 and 1; with a sum of 4 they are then stored as 0.75 and
    // 0.25.
    for (Integer J = 0; J < N; ++J)
      for (Integer K = J + 1; K < N; ++K)
        if (W[size_t(K)].Weight > W[size_t(J)].Weight)
          std::swap(W[size_t(J)], W[size_t(K)]);
    Single Sum = 0;
    for (const TOSSWeight& Pair : W)
      Sum += Pair.Weight;
    if (Sum == 0) {
      // Why: such weights have no normalisation; the vertex follows one bone rigidly.
      W.assign(1, TOSSWeight{FirstListed, 1.0f});
    } else {
      const Single Reciprocal = 1.0f / Sum;
      for (TOSSWeight& Pair : W)
        Pair.Weight *= Reciprocal;
    }
    for (Integer M = 0; M < PerVertex; ++M)
      if (M < Integer(W.size()))
        Object->SetBoneWeight(V, M, W[size_t(M)].Bone, W[size_t(M)].Weight);
      else
        Object->SetBoneWeight(V, M, -1, 0);
  }

  const Integer Step = ModelFrameStep(*this);
  // Rounds up in whole numbers: 10 frames with step 3 give (10 + 2) / 3 = 4, for frames 0, 3, 6
  // and 9.
  const Integer Kept = Integer((Int64(Frames) + Step - 1) / Step);
  R.Need(Int64(Bones) * Frames * cOSSTrackRecord, "the bone tracks");
  Mesh->MeshObjects().SetTargetCountCache(Kept);
  // With no bones the test above asks for 0 bytes and proves nothing about Frames, so the buffer
  // is left empty rather than sized from the header.
  std::vector<Single> Records(Bones > 0 ? size_t(Frames) * 7 : 0);
  for (Integer B = 0; B < Bones; ++B) {
    R.Read(Records.data(), Int64(Frames) * cOSSTrackRecord, "the bone tracks");
    auto* Track = new TSkeletonFrame(&Object->BoneTracks());
    Track->SetRotationKind(srkQuaternion);
    Track->Translations().SetCount(Kept);
    Track->RotationQuats().SetCount(Kept);
    for (Integer J = 0; J < Frames; J += Step) {
      const Single* P = &Records[size_t(J) * 7];
      Track->Translations()[J / Step] = {P[0], P[1], P[2]};
      // The first three components change sign and the fourth is kept. This is the conjugate,
      // which for a unit quaternion is the opposite rotation.
      Track->RotationQuats()[J / Step] = TQuaternion{-P[3], -P[4], -P[5], P[6]};
    }
  }
}

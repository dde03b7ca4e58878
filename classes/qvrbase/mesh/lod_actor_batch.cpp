// lod_actor_batch.cpp - the pooled vertex batch: distant instances of one LOD actor appended in
// world space as plain triangles to the current level's mesh data, drawn with one array call and
// flushed early at 65,000 vertices.
#include "qvrbase/mesh/lod_actor.h"

#include <algorithm>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"

namespace {

// Gathers many placements of one model into shared vertex arrays and draws them together. The
// calls come in a fixed order: BeginPooledBatch picks the level and makes its mesh data the
// current batch, AddToPooledBatch appends one placement a call, and a last FlushPooledBatch draws
// the rest. They meet in the current mesh batch, whose BatchVertexCount is both the next write
// position and the number of vertices to draw. Skinned levels write through their mesh object's
// own Batch methods, the others through PooledAppend.
constexpr Integer cPooledBatchFlush = 65000;
// A group of 300 corners grows the arrays by 30,000 entries at a time, so not every added object
// resizes them.
constexpr Integer cPooledBatchGrowth = 100;   // objects' worth of corners added per growth

// The corners of face group 0 of the first mesh object; nullptr without one.
const TFGVertexIndexList* PooledGroup(TMeshObjectList& AList)
{
  if (AList.Count() == 0 || AList.GetMeshObject(0)->GroupList().Count() == 0)
    return nullptr;
  // A group of another class also gives nullptr, so the caller needs one test for all cases.
  return dynamic_cast<const TFGVertexIndexList*>(AList.GetMeshObject(0)->GroupList().GetFaceGroup(0));
}

// The lists are resized together because one index addresses them all and the room check in
// AddBatchVertices looks at the positions only.
void PooledGrow(TXMeshObjectsData& AData, Integer ACapacity, bool AColors)
{
  AData.BatchPositions().SetCount(ACapacity);
  AData.BatchNormals().SetCount(ACapacity);
  AData.BatchTexCoords().SetCount(ACapacity);
  if (AColors)
    AData.BatchColors().SetCount(ACapacity);
}

// One object's corners of face group 0 on their way into the batch.
struct TPooledCorners
{
  const Integer* Ids;
  Integer Count;
  Cardinal PointCount;
  const TVector3f* Points;
  const TVector3f* Normals;                    // nullptr: none written
  const TVector3f* TexByPosition;              // one a corner
  const TVector3f* TexByVertex;                // one a vertex
  const TVector4f* Colors;                     // nullptr: none written
  TVector3f* OutP;
  TVector3f* OutN;
  TVector3f* OutT;
  TVector4f* OutC;
};

// The corners transformed by AM (normals by its rotation), one loop for each combination of what
// is written, with the matrix held in locals: the outputs cannot alias it.
template <bool ANormals, int ATex, bool AColors>
void PooledAppendAs(const TPooledCorners& AC, const TMatrix4f& AM)
{
  // Points are row vectors here: rows 0 to 2 turn and scale, row 3 moves. With no turn and row 3 =
  // (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
  const Single M00 = AM[0].X, M01 = AM[0].Y, M02 = AM[0].Z;
  const Single M10 = AM[1].X, M11 = AM[1].Y, M12 = AM[1].Z;
  const Single M20 = AM[2].X, M21 = AM[2].Y, M22 = AM[2].Z;
  const Single M30 = AM[3].X, M31 = AM[3].Y, M32 = AM[3].Z;
  // __restrict promises the compiler that what is written here is not also read through another of
  // these pointers, so the batch lists must never serve as the source lists.
  const Integer* __restrict Ids = AC.Ids;
  const TVector3f* __restrict Pts = AC.Points;
  const TVector3f* __restrict Nrm = AC.Normals;
  const TVector3f* __restrict Tex = ATex == 1 ? AC.TexByPosition : AC.TexByVertex;
  const TVector4f* __restrict Col = AC.Colors;
  TVector3f* __restrict OutP = AC.OutP;
  TVector3f* __restrict OutN = AC.OutN;
  TVector3f* __restrict OutT = AC.OutT;
  TVector4f* __restrict OutC = AC.OutC;
  const Cardinal PointCount = AC.PointCount;
  for (Integer I = 0; I < AC.Count; ++I) {
    const Integer V = Ids[I];
    // The unsigned comparison catches both ends at once: -1 turns into 4294967295 and fails like
    // an index past the last point.
    if (Cardinal(V) >= PointCount)
      continue;
    const TVector3f P = Pts[V];
    OutP[I] = {P.X * M00 + P.Y * M10 + P.Z * M20 + M30, P.X * M01 + P.Y * M11 + P.Z * M21 + M31,
               P.X * M02 + P.Y * M12 + P.Z * M22 + M32};
    // The untaken branches are left out of each instantiation, so a null source pointer is never
    // read.
    if constexpr (ANormals) {
      const TVector3f N = Nrm[V];
      OutN[I] = {N.X * M00 + N.Y * M10 + N.Z * M20, N.X * M01 + N.Y * M11 + N.Z * M21, N.X * M02 + N.Y * M12 + N.Z * M22};
    }
    if constexpr (ATex == 1)
      OutT[I] = Tex[I];
    else if constexpr (ATex == 2)
      OutT[I] = Tex[V];
    if constexpr (AColors)
      OutC[I] = Col[V];
  }
}

template <bool ANormals, int ATex>
void PooledAppendTex(const TPooledCorners& AC, const TMatrix4f& AM)
{
  if (AC.Colors)
    PooledAppendAs<ANormals, ATex, true>(AC, AM);
  else
    PooledAppendAs<ANormals, ATex, false>(AC, AM);
}

template <bool ANormals>
void PooledAppendNormals(const TPooledCorners& AC, const TMatrix4f& AM)
{
  if (AC.TexByPosition)
    PooledAppendTex<ANormals, 1>(AC, AM);
  else if (AC.TexByVertex)
    PooledAppendTex<ANormals, 2>(AC, AM);
  else
    PooledAppendTex<ANormals, 0>(AC, AM);
}

// This and the two templates above turn the null tests into template flags once per object, which
// keeps them out of the corner loop: 2 x 3 x 2 = 12 loops.
void PooledAppend(const TPooledCorners& AC, const TMatrix4f& AM)
{
  if (AC.Normals)
    PooledAppendNormals<true>(AC, AM);
  else
    PooledAppendNormals<false>(AC, AM);
}

} // namespace

void TXLODActor::BeginPooledBatch(TQVRRenderContextInfo& ARci, Integer AMemberCount)
{
  (void)ARci;
  FPooledFlushes = 0;
  SqrDistanceToCamera = MeshPoolMinDist2();
  // One level serves the whole batch, chosen for the distance where pooling starts and not for
  // each instance. It must be set before GetMeshData, which follows the current level.
  if (TXLODActorCollection* V = GetCurrentLODActorCollection())
    SetLODIndex(V->LODForPooledDistance(MeshPoolMinDist2()));
  TXMeshObjectsData* Data = GetMeshData();
  // Set even when null, so that the add and flush calls that follow find no batch and do nothing.
  SetCurrentMeshBatch(Data);
  if (!Data)
    return;
  Data->BatchVertexCount = 0;
  // Room for every member: 50 members of 200 triangles need 50 x 200 x 3 = 30,000 corners. A
  // negative member count is taken as 0.
  const Integer Corners = std::max(0, AMemberCount) * Data->MeshObjects().TriangleCount() * 3;
  for (TAffineVectorList* L : {&Data->BatchPositions(), &Data->BatchNormals(), &Data->BatchTexCoords()})
    if (L->Count() < Corners)
      L->SetCount(Corners);
  // An actor without colours empties a list left from before; its count then lies below the vertex
  // count and FlushPooledBatch binds no colours.
  if (GotColors())
    Data->BatchColors().SetCount(Corners);
  else if (Data->HasBatchColors())
    Data->BatchColors().SetCount(0);
}

void TXLODActor::AddToPooledBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix)
{
  TXMeshObjectsData* Batch = GetCurrentMeshBatch();
  if (!Batch)
    return;
  // Tested before appending, so a batch may pass the limit by one object: 64,900 plus 300 corners
  // gives 65,200, and the next call draws them. The count is reset here because FlushPooledBatch
  // leaves it unchanged.
  if (Batch->BatchVertexCount >= cPooledBatchFlush) {
    FlushPooledBatch(ARci);
    Batch->BatchVertexCount = 0;
  }
  AddBatchVertices(ARci, AMatrix, *Batch);
}

void TXLODActor::AddBatchVertices(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, TXMeshObjectsData& ABatch)
{
  TMeshObjectList& List = MeshObjects();
  const TFGVertexIndexList* Group = PooledGroup(List);
  if (!Group)
    return;
  const TIntegerList& Idx = Group->VertexIndices();
  const Integer Corners = Idx.Count();
  const Integer Start = StartFrame(), End = EndFrame();
  // Without a reference the frame is divided by ScaleFrames, held at 1 or more against division by
  // zero: frame 17 with 4 gives 4.
  auto Scaled = [&](Integer AFrame) {
    return Reference() == aarNone ? AFrame / std::max(ScaleFrames(), 1) : ScaledFrame(AFrame, Start, End);
  };
  const Integer F = Scaled(CurrentFrame());
  // An exact fit grows too: 29,700 used plus 300 corners in 30,000 entries makes 60,000. This must
  // come before any List() pointer is taken, since resizing may move the storage.
  if (ABatch.BatchVertexCount + Corners >= ABatch.BatchPositions().Count())
    PooledGrow(ABatch, ABatch.BatchPositions().Count() + cPooledBatchGrowth * Corners, GotColors());
  // A reference, so advancing it moves the batch's own vertex count.
  Integer& Index = ABatch.BatchVertexCount;
  TXLODActorItem* Level = GetCurrentLODActorItem();
  const bool Blend = CurrentFrameBlend() >= 0;

  if (Level && Level->ListMode() == 2) {
    auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(List.GetMeshObject(0));
    if (!Skinned)
      return;
    const std::span<TVector3f> P(ABatch.BatchPositions().List(), size_t(ABatch.BatchPositions().Count()));
    const std::span<TVector3f> N(ABatch.BatchNormals().List(), size_t(ABatch.BatchNormals().Count()));
    const std::span<TVector3f> T(ABatch.BatchTexCoords().List(), size_t(ABatch.BatchTexCoords().Count()));
    // Both stay 0 without a blend frame and are then not read.
    const Integer Bc = Blend ? ScaledBlend(CurrentFrameBlend()) : 0;
    const Single W = Blend ? BlendWeight() : 0;
    if (Level->FrameInterpolation == afpSkin) {
      if (!Blend)
        Skinned->BatchFrame(F, AMatrix, Index, P, N, T, ARci);
      else
        Skinned->BatchPoseLerp(Bc, F, W, AMatrix, Index, P, N, T, ARci);
    } else if (Level->FrameInterpolation == afpLSkin) {
      // Two neighbouring frames can scale to the same one (17 and 18 with ScaleFrames 4 both give
      // 4); then the single-frame calls are used, as there is nothing to interpolate.
      const Integer Fn = Scaled(NextFrame());
      if (!Blend) {
        if (Fn == F)
          Skinned->BatchFrame(F, AMatrix, Index, P, N, T, ARci);
        else
          Skinned->BatchLerp(F, Fn, CurrentFrameDelta(), AMatrix, Index, P, N, T, ARci);
      } else if (Fn == F) {
        Skinned->BatchPoseLerp(Bc, F, W, AMatrix, Index, P, N, T, ARci);
      } else {
        Skinned->BatchPoseBlend(ScaledBlend(NextBlendFrame()), Bc, F, Fn, CurrentFrameDelta(), W, AMatrix, Index, P, N, T, ARci);
      }
    } else {
      return;
    }
    RenderStatistics.Triangles += Group->TriangleCount();
    return;
  }

  // Normals turn by the rotation of the same matrix (its translation row left out).
  TMatrix4f M = AMatrix;
  if (Reference() == aarTransform && TransformationFrameList().GetTransformCount() > 0) {
    TMatrix4f T;
    if (Level && Level->FrameInterpolation != afpNone && AnimationMode() != aamNone)
      T = CurrentInterpolatedTLFMatrix();
    else
      T = CurrentTLFMatrix();
    // The animation frame's matrix is applied first, in the model's space, and the instance's
    // placement after it.
    Mat4Multiply(T, AMatrix, M);
  }
  TMeshObject* First = List.GetMeshObject(0);
  const TAffineVectorList* Points = &First->PointList();
  const TAffineVectorList* Normals = &First->NormalList();
  if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(First)) {
    const Integer Targets = Morph->TargetList().Count();
    // A morph target replaces the base points only for a frame within the list, and a lone target
    // 0 does not count. With 5 targets, frame 3 uses target 3 and frame 7 the base points.
    if (!((F == 0 && Targets < 2) || F >= Targets) && F >= 0) {
      Points = &Morph->TargetList().GetTarget(F)->PointList();
      Normals = &Morph->TargetList().GetTarget(F)->NormalList();
    }
  }
  // PooledAppendAs checks an index against the points only, so normals are used only when there is
  // one for each point.
  const bool UseNormals = Normals->Count() == Points->Count();
  const auto* TexGroup = dynamic_cast<const TFGIndexTexCoordList*>(Group);
  const TAffineVectorList& Coords = First->CoordList();
  const bool ColorPass = !ARci.NoColorOutput;
  const bool Colors = GotColors() && ColorPass && First->ColorList().Count() == Points->Count() &&
                      ABatch.BatchColors().Count() >= Index + Corners;
  TPooledCorners C;
  // Corner texture coordinates: by position in a group that holds its own, else by vertex.
  C.TexByPosition = TexGroup && TexGroup->TexCoords().Count() >= Corners ? TexGroup->TexCoords().List() : nullptr;
  C.TexByVertex = !C.TexByPosition && Coords.Count() >= Points->Count() ? Coords.List() : nullptr;
  C.Points = Points->List();
  C.Normals = UseNormals && ColorPass ? Normals->List() : nullptr;
  C.Colors = Colors ? First->ColorList().List() : nullptr;
  C.Ids = Idx.List();
  C.Count = Corners;
  C.PointCount = Cardinal(Points->Count());
  C.OutP = ABatch.BatchPositions().List() + Index;
  C.OutN = ABatch.BatchNormals().List() + Index;
  C.OutT = ABatch.BatchTexCoords().List() + Index;
  C.OutC = Colors ? ABatch.BatchColors().List() + Index : nullptr;
  PooledAppend(C, M);
  Index += Corners;
  RenderStatistics.Triangles += Group->TriangleCount();
}

void TXLODActor::FlushPooledBatch(TQVRRenderContextInfo& ARci)
{
  TXMeshObjectsData* Batch = GetCurrentMeshBatch();
  // An empty batch draws nothing and is not counted as a flush.
  if (!Batch || Batch->BatchVertexCount <= 0)
    return;
  const Integer Count = Batch->BatchVertexCount;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, Batch->BatchPositions().List());
  bool Normals = false, Colors = false;
  if (!ARci.NoColorOutput) {
    Normals = true;
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, Batch->BatchNormals().List());
    if (Batch->HasBatchColors() && (GotColors() || Batch->BatchColors().Count() == Batch->BatchPositions().Count()) &&
        Batch->BatchColors().Count() >= Count) {
      Colors = true;
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, Batch->BatchColors().List());
    }
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Entries are three floats wide: two are read and the stride of 12 bytes steps over the third.
  glTexCoordPointer(2, GL_FLOAT, 12, Batch->BatchTexCoords().List());
  // The lock tells the driver that these vertices stay unchanged until the unlock, so nothing may
  // write to the arrays in between.
  const bool Lock = GL_EXT_compiled_vertex_array && glLockArraysEXT;
  if (Lock)
    glLockArraysEXT(0, Count);
  glDrawArrays(GL_TRIANGLES, 0, Count);
  if (Lock)
    glUnlockArraysEXT();
  glDisableClientState(GL_VERTEX_ARRAY);
  if (Normals)
    glDisableClientState(GL_NORMAL_ARRAY);
  if (Colors)
    glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ++FPooledFlushes;
}

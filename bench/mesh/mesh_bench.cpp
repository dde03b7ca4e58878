// The mesh library's hot paths against plain code doing the same work in the same run:
// CPU skinning of a 20,000-point, 4-influence, 60-bone mesh (the draw kernel and the batch path)
// beside a loop of the same point-by-matrix transforms into a flat array (alone, and with the same
// expansion into the batch arrays or drawn arrays); drawing a 100,000-triangle
// indexed face group beside a bare glDrawElements of the same arrays; a base mesh's ray cast on
// 10,000 triangles beside the same test over a prepared triangle list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "../bench_gl.h"
#include "platform/gl/gl_platform.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

namespace {

// A grid of ASide x ASide points in the x-y plane, two triangles per cell, in face group 0.
template <class TObject, class TGroup>
TObject* MeshBenchGrid(TMeshObjectList& AList, Integer ASide)
{
  // The constructor gets the list it belongs to, and nothing here adds the object by hand; the
  // same goes for the face group below, which callers later find as group 0.
  auto* Object = new TObject(&AList);
  Object->SetLayout(molFaceGroups);
  // Points go in row by row, so point (X, Y) has index Y * ASide + X, which the index loop below
  // relies on. The three lists grow in step, one normal and one texture coordinate per point.
  for (Integer Y = 0; Y < ASide; ++Y)
    for (Integer X = 0; X < ASide; ++X) {
      Object->PointList().Add(Single(X), Single(Y), 0);
      Object->NormalList().Add(0, 0, 1);
      Object->CoordList().Add(Single(X) / Single(ASide), Single(Y) / Single(ASide), 0);
    }
  auto* Group = new TGroup(&Object->GroupList());
  for (Integer Y = 0; Y + 1 < ASide; ++Y)
    for (Integer X = 0; X + 1 < ASide; ++X) {
      // A and B are neighbours in one row, C and D the points above them. With ASide 142, cell (0,
      // 1) gives A 142, B 143, C 284, D 285. Both triangles share the diagonal A-D and wind
      // counter-clockwise seen from +z, in agreement with the normal (0, 0, 1).
      const Integer A = Y * ASide + X, B = A + 1, C = A + ASide, D = C + 1;
      for (const Integer I : {A, B, D, A, D, C})
        Group->VertexIndices().Add(I);
    }
  return Object;
}

// The 20,000-point skinned grid (the last row short), 4 influences of 60 bones, 2 frames.
struct TSkinnedBenchMesh
{
  static constexpr Integer Bones = 60, Influences = 4;
  TMeshObjectList List;
  TSkinnedMeshObject* Mesh;

  TSkinnedBenchMesh()
  {
    // A side of 142 is the smallest whose square, 20,164, reaches 20,000; the surplus 164 points
    // are cut off next.
    Mesh = MeshBenchGrid<TSkinnedMeshObject, TFGVertexNormalTexIndexList>(List, 142);
    Mesh->PointList().SetCount(20000);
    Mesh->NormalList().SetCount(20000);
    auto* Group = static_cast<TFGVertexIndexList*>(Mesh->GroupList().GetFaceGroup(0));
    TIntegerList Kept;
    // Cutting the points leaves triangles that still name indices from 20,000 up, so only those
    // with all three corners below that are kept. Row 140 retains 120 points, which leaves 39,436
    // triangles, or 118,308 indices.
    for (Integer I = 0; I + 2 < Group->VertexIndices().Count(); I += 3)
      if (std::max({Group->VertexIndices()[I], Group->VertexIndices()[I + 1], Group->VertexIndices()[I + 2]}) < 20000)
        Kept.AddTriple(Group->VertexIndices()[I], Group->VertexIndices()[I + 1], Group->VertexIndices()[I + 2]);
    Group->VertexIndices().Assign(&Kept);
    // The fixed seed gives the same bone numbers in every run, so timings of different runs cover
    // the same work.
    std::mt19937 Random(7);
    Mesh->SetWeightsPerVertex(Influences);
    Mesh->SetWeightedVertexCount(20000);
    // Bones are drawn independently, so a point may name one bone twice. The four weights of 0.25
    // still sum to 1.
    for (Integer P = 0; P < 20000; ++P)
      for (Integer K = 0; K < Influences; ++K)
        Mesh->SetBoneWeight(P, K, Integer(Random() % Bones), 0.25f);
    for (Integer B = 0; B < Bones; ++B) {
      auto* Track = new TSkeletonFrame(&Mesh->BoneTracks());
      Track->SetRotationKind(srkQuaternion);
      for (Integer F = 0; F < 2; ++F) {
        Track->Translations().Add(Single(B) * 0.01f, Single(F), 0);
        // The quaternion has unit length because sin² + cos² = 1, and it turns by 2A about the y
        // axis. Bone 10 in frame 1 has A = 0.11, a turn of 0.22 radians, with the translation
        // (0.1, 1, 0).
        const Single A = 0.01f * Single(B + F);
        Track->RotationQuats().Add(TQuaternion{0, std::sin(A), 0, std::cos(A)});
      }
    }
    Mesh->Validate();
  }
};

TSkinnedBenchMesh& SkinnedBenchMesh()
{
  // Built on the first call and then shared by the skinning benchmarks, which fetch it before
  // their timed loops, so building it is not measured. Whatever one of them changes in the mesh,
  // the next one sees.
  static TSkinnedBenchMesh Mesh;
  return Mesh;
}

// The plain deformation of every point and normal by its four bones into flat arrays; with
// AExpansion also what the batch and draw paths add: the corners of face group 0 written out
// (AExpansion 1: by a world matrix into the batch arrays; 2: as the draw kernel's arrays, drawn).
void SkinPlainLoop(benchmark::State& AState, int AExpansion)
{
  TSkinnedMeshObject& Mesh = *SkinnedBenchMesh().Mesh;
  const TIntegerList& VI = static_cast<TFGVertexIndexList*>(Mesh.GroupList().GetFaceGroup(0))->VertexIndices();
  std::vector<TMatrix4f> M(TSkinnedBenchMesh::Bones);
  std::vector<TVector3f> Points(20000), Normals(20000);
  // One element per index rather than per point, since the expansion repeats a point for each
  // corner that uses it. The arrays are allocated in every mode, before timing starts.
  std::vector<TVector3f> OutP(std::size_t(VI.Count())), OutN(OutP.size()), OutT(OutP.size());
  TMatrix4f World = IdentityMatrix4f;
  // The fourth row is the translation, so points move by (1, 2, 3). BM_SkinBatchFrame uses the
  // same matrix, which keeps the two comparable.
  World[3] = {1, 2, 3, 1};
  Integer Frame = 0;
  for (auto _ : AState) {
    // The frame's bone matrices are gathered inside the timed loop, because they change with Frame
    // on each iteration.
    for (Integer B = 0; B < TSkinnedBenchMesh::Bones; ++B)
      M[std::size_t(B)] = Mesh.BoneTracks().GetFrame(B)->GetMatrices()[std::size_t(Frame)];
    for (Integer I = 0; I < 20000; ++I) {
      const TVertexBoneWeight* Row = Mesh.WeightRow(I);
      // The sums start at zero and gather each bone's transform of the bind point times its
      // weight. The blended normal is not rescaled, so it may be shorter than 1 where the bones
      // turn differently.
      TVector3f P{}, N{};
      for (Integer K = 0; K < TSkinnedBenchMesh::Influences; ++K) {
        TVector3f T;
        Vec3TransformPoint(Mesh.PointList()[I], M[std::size_t(Row[K].BoneNumber)], T);
        Vec3AddScaled(P, T, P, Row[K].Weight);
        Vec3TransformDirection(Mesh.NormalList()[I], M[std::size_t(Row[K].BoneNumber)], T);
        Vec3AddScaled(N, T, N, Row[K].Weight);
      }
      Points[std::size_t(I)] = P;
      Normals[std::size_t(I)] = N;
    }
    // Each corner is transformed afresh, not each point: 118,308 corners against 20,000 points,
    // about six transforms per point.
    if (AExpansion == 1)
      for (Integer J = 0; J < VI.Count(); ++J) {
        Vec3TransformPoint(Points[std::size_t(VI[J])], World, OutP[std::size_t(J)]);
        Vec3TransformDirection(Normals[std::size_t(VI[J])], World, OutN[std::size_t(J)]);
        OutT[std::size_t(J)] = Mesh.CoordList()[VI[J]];
      }
    if (AExpansion == 2) {
      for (Integer J = 0; J < VI.Count(); ++J) {
        OutP[std::size_t(J)] = Points[std::size_t(VI[J])];
        OutN[std::size_t(J)] = Normals[std::size_t(VI[J])];
      }
      // A stride of 0 means tightly packed, which fits arrays of three floats. The arrays must
      // stay in place until glDrawArrays has read them.
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, OutP.data());
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, OutN.data());
      glDrawArrays(GL_TRIANGLES, 0, VI.Count());
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      // Waits until the drawing is done; otherwise an iteration could end with its work still
      // queued and the time would be too short.
      glFinish();
    }
    benchmark::DoNotOptimize(Points.data());
    benchmark::DoNotOptimize(OutP.data());
    // Switches between frames 0 and 1, so no two iterations in a row ask for the same pose.
    Frame = 1 - Frame;
  }
  // Items are points in all the skinning benchmarks, even where corners are written, so their
  // rates compare directly.
  AState.SetItemsProcessed(AState.iterations() * 20000);
}

void BM_SkinPlainLoop(benchmark::State& AState)
{
  SkinPlainLoop(AState, 0);
}
BENCHMARK(BM_SkinPlainLoop)->Unit(benchmark::kMillisecond);

void BM_SkinPlainLoopExpanded(benchmark::State& AState)
{
  SkinPlainLoop(AState, 1);
}
BENCHMARK(BM_SkinPlainLoopExpanded)->Unit(benchmark::kMillisecond);

void BM_SkinPlainLoopDrawn(benchmark::State& AState)
{
  // The context has to exist before the first GL call; without one the benchmark is reported as
  // skipped with an error.
  if (!BenchGLContext())
    return AState.SkipWithError("no context");
  SkinPlainLoop(AState, 2);
}
BENCHMARK(BM_SkinPlainLoopDrawn)->Unit(benchmark::kMillisecond);

void BM_SkinBatchFrame(benchmark::State& AState)
{
  TSkinnedMeshObject& Mesh = *SkinnedBenchMesh().Mesh;
  const std::size_t N = std::size_t(static_cast<TFGVertexIndexList*>(Mesh.GroupList().GetFaceGroup(0))->VertexIndices().Count());
  std::vector<TVector3f> P(N), Nrm(N), T(N);
  TQVRRenderContextInfo Rci;
  TMatrix4f World = IdentityMatrix4f;
  World[3] = {1, 2, 3, 1};
  Integer Frame = 0;
  for (auto _ : AState) {
    // Starts at 0 for each iteration, since the arrays have room for the corners of just one
    // frame.
    Integer At = 0;
    Mesh.BatchFrame(Frame, World, At, P, Nrm, T, Rci);
    benchmark::DoNotOptimize(P.data());
    Frame = 1 - Frame;
  }
  AState.counters["indices"] = Single(N);
  AState.SetItemsProcessed(AState.iterations() * 20000);
}
BENCHMARK(BM_SkinBatchFrame)->Unit(benchmark::kMillisecond);

void BM_SkinDrawFrameCpu(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no context");
  TSkinnedMeshObject& Mesh = *SkinnedBenchMesh().Mesh;
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  Integer Frame = 0;
  for (auto _ : AState) {
    Mesh.DrawFrameCpu(Frame, Rci);
    glFinish();
    Frame = 1 - Frame;
  }
  AState.SetItemsProcessed(AState.iterations() * 20000);
}
BENCHMARK(BM_SkinDrawFrameCpu)->Unit(benchmark::kMillisecond);

// ---- drawing an indexed group ----

struct TDrawBenchMesh
{
  TMeshObjectList List;
  // The initialiser uses List, so List must stay declared before Mesh.
  TMeshObject* Mesh = MeshBenchGrid<TMeshObject, TFGVertexIndexList>(List, 225);   // 100,352 triangles
};

void BM_DrawElementsBare(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no context");
  // The library may call this function several times while it settles on an iteration count; being
  // static, the mesh is built only once.
  static TDrawBenchMesh Bench;
  const TMeshObject& M = *Bench.Mesh;
  const TIntegerList& I = static_cast<TFGVertexIndexList*>(Bench.Mesh->GroupList().GetFaceGroup(0))->VertexIndices();
  for (auto _ : AState) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, M.PointList().List());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, M.NormalList().List());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Two floats are read from entries of three, hence the stride of 12 bytes, which skips the
    // unused third one.
    glTexCoordPointer(2, GL_FLOAT, 12, M.CoordList().List());
    glDrawElements(GL_TRIANGLES, I.Count(), GL_UNSIGNED_INT, I.List());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
  }
  AState.SetItemsProcessed(AState.iterations() * I.Count() / 3);
}
BENCHMARK(BM_DrawElementsBare)->Unit(benchmark::kMillisecond);

void BM_DrawMeshIndexedGroup(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no context");
  static TDrawBenchMesh Bench;
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  for (auto _ : AState) {
    Bench.Mesh->DrawMesh(Rci);
    glFinish();
  }
  AState.SetItemsProcessed(AState.iterations() * Bench.Mesh->TriangleCount());
}
BENCHMARK(BM_DrawMeshIndexedGroup)->Unit(benchmark::kMillisecond);

// ---- ray casts ----

struct TRayBenchMesh
{
  TQVRFreeForm Mesh{nullptr};
  TRayBenchMesh() { MeshBenchGrid<TMeshObject, TFGVertexIndexList>(Mesh.MeshObjects(), 72); }   // 10,082 triangles
};

TRayBenchMesh& RayBenchMesh()
{
  static TRayBenchMesh Bench;
  return Bench;
}

// The ray runs straight down onto (35.3, 35.6, 0), inside cell (35, 35) and off its diagonal and
// edges, so it meets exactly one triangle. Since 0.6 > 0.3 that is the A, D, C half, number 5,041
// of 10,082 counted from 0, about the middle of the list.
const TVector4f MeshBenchRayStart{35.3f, 35.6f, 10, 1}, MeshBenchRayVector{0, 0, -1, 0};

void BM_RayPreparedTriangles(benchmark::State& AState)
{
  // Collected once, outside the timing. T points into this list, so Triangles must live as long as
  // the loop.
  const auto Triangles = RayBenchMesh().Mesh.MeshObjects().CollectTriangles(nullptr, nullptr);
  const TVector3f* T = Triangles->List();
  for (auto _ : AState) {
    // A negative value means no hit yet. Squared distances order hits as distances do and save the
    // root; here the one hit has D = 100. The loop never stops early, as a nearer triangle could
    // still follow.
    Single Best = -1;
    TVector4f Hit{};
    for (Integer I = 0; I + 2 < Triangles->Count(); I += 3) {
      TVector4f P, N;
      if (RayTriangleIntersect(MeshBenchRayStart, MeshBenchRayVector, T[I], T[I + 1], T[I + 2], &P, &N)) {
        const Single D = Vec3DistanceSquared({P.X, P.Y, P.Z}, {MeshBenchRayStart.X, MeshBenchRayStart.Y, MeshBenchRayStart.Z});
        if (Best < 0 || D < Best)
          Best = D, Hit = P;
      }
    }
    benchmark::DoNotOptimize(Hit);
  }
  AState.SetItemsProcessed(AState.iterations() * Triangles->Count() / 3);
}
BENCHMARK(BM_RayPreparedTriangles)->Unit(benchmark::kMicrosecond);

void BM_RayBaseMesh(benchmark::State& AState)
{
  TQVRFreeForm& Mesh = RayBenchMesh().Mesh;
  TVector4f Point, Normal;
  // One untimed cast proves that the ray really hits: the grid lies in z = 0, so the hit must too.
  // Point is read only after a hit, thanks to the short-circuit.
  if (!Mesh.IntersectRay(MeshBenchRayStart, MeshBenchRayVector, &Point, &Normal) || Point.Z != 0)
    return AState.SkipWithError("the ray misses the grid");
  for (auto _ : AState)
    benchmark::DoNotOptimize(Mesh.IntersectRay(MeshBenchRayStart, MeshBenchRayVector, &Point, &Normal));
  AState.SetItemsProcessed(AState.iterations() * Mesh.MeshObjects().TriangleCount());
}
BENCHMARK(BM_RayBaseMesh)->Unit(benchmark::kMicrosecond);

}  // namespace

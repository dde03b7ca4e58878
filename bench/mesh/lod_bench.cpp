// The pooled vertex batch and the batched imposter billboards against plain code doing the same
// work in the same run: AddToPooledBatch of 3,000 instances of a 300-corner model beside a loop
// that transforms the same points by the same matrices into a flat array; 10,000 billboards added
// to one imposter batch beside writing the same quads in a loop (and quads without a sample choice);
// a frame of 3,000 pooled objects drawn as one batch beside each drawn through its own proxy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../bench_gl.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/state_cache.h"
#include "tools/model-gen/lod_actor_box.h"

namespace {

constexpr Integer cInstances = 3000, cCorners = 300, cBillboards = 10000;

std::vector<TMatrix4f> LODBenchMatrices()
{
  std::mt19937 Random(26);
  std::uniform_real_distribution<Single> Place(-500, 500), Angle(0, 6.28f);
  std::vector<TMatrix4f> Result(cInstances);
  for (TMatrix4f& M : Result) {
    const Single A = Angle(Random);
    M = Mat4RotationYSinCos(std::sin(A), std::cos(A));
    M[3] = {Place(Random), 0, Place(Random), 1};
  }
  return Result;
}

// An actor with one pooled level: 100 triangles over 100 points in face group 0.
struct TLODBenchActor
{
  TLODBenchActor()
  {
    Actor.MeshPooled = true;
    TXLODActorItem* Level = Actor.AddActor()->AddLODItem();
    Level->SetMeshData(Shared.AddMeshData(&Actor, "bench"));
    TMeshObjectList& List = Actor.GetLODActorItem(0, 0)->MeshObjects();
    auto* Object = new TMeshObject(&List);
    Object->SetLayout(molFaceGroups);
    for (Integer I = 0; I < 100; ++I) {
      Object->PointList().Add(Single(I % 10), Single(I / 10), Single(I % 7));
      Object->NormalList().Add(0, 0, 1);
      Object->CoordList().Add(Single(I % 10) / 10, Single(I / 10) / 10, 0);
    }
    auto* Group = new TFGVertexIndexList(&Object->GroupList());
    for (Integer I = 0; I < cCorners; ++I)
      Group->Add((I * 37) % 100);
    Actor.SetReference(aarNone);
  }
  TXMeshObjectsLibrary Shared;
  TXLODActor Actor{nullptr};
};

void BM_PooledBatchAdd(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no GL context");
  TLODBenchActor B;
  const std::vector<TMatrix4f> Matrices = LODBenchMatrices();
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  Rci.NoColorOutput = false;
  B.Actor.SetActorIndex(0);
  // The batch's arrays are made once and keep their capacity between frames: not timed.
  B.Actor.BeginPooledBatch(Rci, cInstances);
  for (auto _ : AState) {
    B.Actor.BeginPooledBatch(Rci, cInstances);
    TXMeshObjectsData* Batch = GetCurrentMeshBatch();
    for (const TMatrix4f& M : Matrices) {
      // The flush is measured apart: here the batch only fills.
      if (Batch->BatchVertexCount >= 65000)
        Batch->BatchVertexCount = 0;
      B.Actor.AddToPooledBatch(Rci, M);
    }
    benchmark::DoNotOptimize(Batch->BatchPositions().List());
  }
  SetCurrentMeshBatch(nullptr);
  AState.SetItemsProcessed(AState.iterations() * cInstances);
}
BENCHMARK(BM_PooledBatchAdd)->Unit(benchmark::kMillisecond);

void BM_PooledPlainTransform(benchmark::State& AState)
{
  TLODBenchActor B;
  const std::vector<TMatrix4f> Matrices = LODBenchMatrices();
  const TMeshObject& Object = *B.Actor.GetLODActorItem(0, 0)->MeshObjects().GetMeshObject(0);
  const auto& Idx = static_cast<const TFGVertexIndexList*>(Object.GroupList().GetFaceGroup(0))->VertexIndices();
  std::vector<TVector3f> P(size_t(cInstances) * cCorners), N(P.size()), T(P.size());
  for (auto _ : AState) {
    size_t K = 0;
    for (const TMatrix4f& M : Matrices) {
      TMatrix4f R = M;
      R[3] = {0, 0, 0, 1};
      for (Integer I = 0; I < cCorners; ++I, ++K) {
        const Integer V = Idx[I];
        Vec3TransformPoint(Object.PointList()[V], M, P[K]);
        Vec3TransformDirection(Object.NormalList()[V], R, N[K]);
        T[K] = Object.CoordList()[V];
      }
    }
    benchmark::DoNotOptimize(P.data());
  }
  AState.SetItemsProcessed(AState.iterations() * cInstances);
}
BENCHMARK(BM_PooledPlainTransform)->Unit(benchmark::kMillisecond);

// ---- a frame of pooled objects against drawing each through its proxy ----

// 3,000 objects of one box actor (12 triangles) at pooled distance, each with its own proxy, all
// on the same master and material.
struct TLODBenchFrame
{
  TLODBenchFrame()
  {
    Actor.AddActor()->AddLODItem();
    SampleBoxActor(Actor, {0.5f, 1, 0.5f}, {0.3f, 0.6f, 0.3f, 1}, Materials);
    Actor.SetReference(aarNone);
    Actor.MeshPooled = true;
    Actor.SetMeshPoolMaxDist(1000);
    Matrices = LODBenchMatrices();
    for (size_t I = 0; I < Matrices.size(); ++I) {
      Proxies.push_back(std::make_unique<TXLODProxyActor>(nullptr));
      Proxies.back()->SetMaster(&Actor);
    }
    Rci.GLStates = &Cache;
    Rci.NoColorOutput = false;
    Rci.CurrentLibMaterial = Materials.Materials()->FindByName("box");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-600, 600, -600, 600, -600, 600);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  TQVRMaterialLibrary Materials{nullptr};
  TXLODActor Actor{nullptr};
  std::vector<std::unique_ptr<TXLODProxyActor>> Proxies;
  std::vector<TMatrix4f> Matrices;
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
};

// The mesh pool's way: one batch, each proxy's state put on the master around its object's
// corners, one flush at 65,000 vertices and one at the end.
void BM_PooledFrame(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no GL context");
  TLODBenchFrame F;
  F.Actor.BeginPooledBatch(F.Rci, cInstances);
  for (auto _ : AState) {
    F.Actor.BeginPooledBatch(F.Rci, cInstances);
    for (size_t I = 0; I < F.Proxies.size(); ++I) {
      F.Proxies[I]->PutStateOnMaster();
      F.Actor.AddToPooledBatch(F.Rci, F.Matrices[I]);
      F.Proxies[I]->TakeStateFromMaster();
    }
    F.Actor.FlushPooledBatch(F.Rci);
    glFinish();
  }
  SetCurrentMeshBatch(nullptr);
  AState.SetItemsProcessed(AState.iterations() * cInstances);
}
BENCHMARK(BM_PooledFrame)->Unit(benchmark::kMillisecond);

// The same objects each drawn by its proxy at its own matrix (the level's display list).
void BM_PerProxyFrame(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no GL context");
  TLODBenchFrame F;
  for (auto _ : AState) {
    for (size_t I = 0; I < F.Proxies.size(); ++I) {
      glPushMatrix();
      glMultMatrixf(&F.Matrices[I][0].X);
      F.Proxies[I]->RenderAtDistance(F.Rci, 100 * 100);
      glPopMatrix();
    }
    glFinish();
  }
  AState.SetItemsProcessed(AState.iterations() * cInstances);
}
BENCHMARK(BM_PerProxyFrame)->Unit(benchmark::kMillisecond);

std::vector<TVector4f> LODBenchPositions()
{
  std::mt19937 Random(141);
  std::uniform_real_distribution<Single> Place(-500, 500);
  std::vector<TVector4f> Result(cBillboards);
  for (TVector4f& P : Result)
    P = {Place(Random), 0, Place(Random), 1};
  return Result;
}

void BM_ImposterBatchAdd(benchmark::State& AState)
{
  if (!BenchGLContext())
    return AState.SkipWithError("no GL context");
  TQVRStaticImposterBuilder Builder(nullptr);
  Builder.SetLighting(siblNoLighting);
  TQVRBaseSceneObject Object(nullptr);
  TImposter* Imposter = Builder.RequestImposterFor(&Object, nullptr);
  Imposter->OnGetSize = [](TImposter*) { return 1.0f; };
  Builder.SetTextureSize(Builder.FitTextureSize());
  Builder.PrepareImposter(Imposter);
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  const std::vector<TVector4f> Positions = LODBenchPositions();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Imposter->BeginBatch(Rci, cBillboards);
  glPopAttrib();
  for (auto _ : AState) {
    for (Integer I = 0; I < cBillboards; ++I) {
      TVector4f View;
      Vec4SubXYZ(TVector4f{0, 50, 0, 1}, Positions[size_t(I)], View);
      Imposter->AddToBatch(Positions[size_t(I)], View, I, 1.5f);
    }
    benchmark::DoNotOptimize(Imposter->Vertices().List());
  }
  AState.SetItemsProcessed(AState.iterations() * cBillboards);
}
BENCHMARK(BM_ImposterBatchAdd)->Unit(benchmark::kMillisecond);

// The same quads written in a plain loop: with argument 1 the view's sample of one ring of 8 is
// chosen with atan2 and its rectangle of a 2 x 4 atlas written; with 0 every quad shows the whole
// texture.
void BM_ImposterPlainQuads(benchmark::State& AState)
{
  const bool Choose = AState.range(0) != 0;
  const std::vector<TVector4f> Positions = LODBenchPositions();
  const TVector3f Corners[4] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  std::vector<TVector3f> V(size_t(cBillboards) * 4), T(V.size());
  for (auto _ : AState) {
    for (Integer I = 0; I < cBillboards; ++I) {
      const TVector4f& P = Positions[size_t(I)];
      Single U0 = 0, V0 = 0, W = 1, H = 1;
      if (Choose) {
        const Single A = std::atan2(-P.Z, -P.X) + 3.14159265f;
        const Integer Cell = std::min(Integer(A * 8 / 6.2831853f + 0.5f), 7);
        U0 = Single(Cell % 2) * 0.5f;
        V0 = Single(Cell / 2) * 0.25f;
        W = 0.5f;
        H = 0.25f;
      }
      for (int C = 0; C < 4; ++C) {
        V[size_t(I) * 4 + size_t(C)] = {P.X + Corners[C].X * 1.5f, P.Y + Corners[C].Y * 1.5f, P.Z};
        T[size_t(I) * 4 + size_t(C)] = {C == 0 || C == 3 ? U0 + W : U0, C < 2 ? V0 + H : V0, 0};
      }
    }
    benchmark::DoNotOptimize(V.data());
  }
  AState.SetItemsProcessed(AState.iterations() * cBillboards);
}
BENCHMARK(BM_ImposterPlainQuads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

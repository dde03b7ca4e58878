// math_bench.cpp - the math library's hot routines beside plain loops over the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/octree.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_lists.h"

namespace {

// Times the library's matrix, interpolation, quaternion, frustum, octree and list routines,
// several of them beside a hand-written loop. Helpers build the input before the timed loop from
// fixed seeds, so a routine and its plain loop work on equal data. Some benchmarks first work out
// one result and hand it to Require, which ends the whole program on a mismatch, so a broken
// routine yields no timing. DoNotOptimize and ClobberMemory keep the compiler from dropping work
// whose result is not used.
constexpr int cPoints = 1000000;

void Require(bool ACondition, const char* AWhat)
{
  if (!ACondition) {
    std::fprintf(stderr, "math_bench: check failed: %s\n", AWhat);
    std::abort();
  }
}

TMatrix4f SampleMatrix(Single AAngle)
{
  TMatrix4f M;
  Mat4FromAxisAngle({1, 2, 3}, M, AAngle);
  // Written after the rotation so that it stays; row 3 holds the translation, since vectors are
  // multiplied as rows.
  M[3] = {1, -2, 3, 1};
  return M;
}

std::vector<TVector3f> RandomPoints(int ACount, unsigned ASeed)
{
  std::mt19937 R(ASeed);
  std::uniform_real_distribution<float> D(-100, 100);
  std::vector<TVector3f> P(static_cast<std::size_t>(ACount));
  for (TVector3f& V : P)
    V = {D(R), D(R), D(R)};
  return P;
}

// ---- matrix multiply

void BM_Mat4Multiply(benchmark::State& AState)
{
  TMatrix4f A = SampleMatrix(0.3f), B = SampleMatrix(-1.1f), C;
  for (auto _ : AState) {
    // Makes A look changed on each pass, so the product cannot be moved out of the loop.
    benchmark::DoNotOptimize(A);
    Mat4Multiply(A, B, C);
    benchmark::DoNotOptimize(C);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_Mat4Multiply);

void BM_Mat4MultiplyPlainLoop(benchmark::State& AState)
{
  float A[4][4], B[4][4], C[4][4];
  const TMatrix4f MA = SampleMatrix(0.3f), MB = SampleMatrix(-1.1f);
  std::memcpy(A, &MA, 64);
  std::memcpy(B, &MB, 64);
  for (auto _ : AState) {
    benchmark::DoNotOptimize(A);
    for (int I = 0; I < 4; ++I)
      for (int J = 0; J < 4; ++J)
        C[I][J] = A[I][0] * B[0][J] + A[I][1] * B[1][J] + A[I][2] * B[2][J] + A[I][3] * B[3][J];
    benchmark::DoNotOptimize(C);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_Mat4MultiplyPlainLoop);

// ---- point transforms over a million points

void BM_Vec3TransformPointArray(benchmark::State& AState)
{
  const std::vector<TVector3f> In = RandomPoints(cPoints, 1);
  std::vector<TVector3f> Out(In.size());
  const TMatrix4f M = SampleMatrix(0.7f);
  Vec3TransformPoint(In[5], M, Out[5]);
  // Works out X of point 5 by hand. Coordinates reach 100, where neighbouring floats lie about
  // 0.000008 apart, so 0.001 leaves room for rounding.
  Require(std::fabs(Out[5].X - (In[5].X * M[0].X + In[5].Y * M[1].X + In[5].Z * M[2].X + M[3].X)) < 1e-3f, "transform");
  for (auto _ : AState) {
    for (int I = 0; I < cPoints; ++I)
      Vec3TransformPoint(In[I], M, Out[I]);
    benchmark::ClobberMemory();
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_Vec3TransformPointArray)->Unit(benchmark::kMillisecond);

void BM_TransformPointsPlainLoop(benchmark::State& AState)
{
  const std::vector<TVector3f> In = RandomPoints(cPoints, 1);
  std::vector<TVector3f> Out(In.size());
  const TMatrix4f M = SampleMatrix(0.7f);
  for (auto _ : AState) {
    for (int I = 0; I < cPoints; ++I) {
      const TVector3f V = In[I];
      Out[I] = {V.X * M[0].X + V.Y * M[1].X + V.Z * M[2].X + M[3].X, V.X * M[0].Y + V.Y * M[1].Y + V.Z * M[2].Y + M[3].Y,
                V.X * M[0].Z + V.Y * M[1].Z + V.Z * M[2].Z + M[3].Z};
    }
    benchmark::ClobberMemory();
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_TransformPointsPlainLoop)->Unit(benchmark::kMillisecond);

void BM_AffineVectorListTransformPoints(benchmark::State& AState)
{
  const std::vector<TVector3f> In = RandomPoints(cPoints, 1);
  TAffineVectorList L;
  L.SetCount(cPoints);
  const TMatrix4f M = SampleMatrix(0.7f);
  for (auto _ : AState) {
    // TransformPoints works in place, so without a fresh copy each pass would transform the last
    // pass's output. The copy is kept out of the time.
    AState.PauseTiming();
    std::memcpy(L.List(), In.data(), In.size() * sizeof(TVector3f));
    AState.ResumeTiming();
    L.TransformPoints(M);
    benchmark::ClobberMemory();
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_AffineVectorListTransformPoints)->Unit(benchmark::kMillisecond);

// ---- array lerps

void BM_Vec3ArrayLerp(benchmark::State& AState)
{
  const std::vector<TVector3f> A = RandomPoints(cPoints, 2), B = RandomPoints(cPoints, 3);
  std::vector<TVector3f> Out(A.size());
  Vec3ArrayLerp(A.data(), B.data(), cPoints, Out.data(), 0.25f);
  Require(std::fabs(Out[7].Y - (A[7].Y + (B[7].Y - A[7].Y) * 0.25f)) < 1e-4f, "lerp");
  for (auto _ : AState) {
    Vec3ArrayLerp(A.data(), B.data(), cPoints, Out.data(), 0.25f);
    benchmark::ClobberMemory();
  }
  // 36 bytes a point: two 12-byte vectors read and one written.
  AState.SetBytesProcessed(AState.iterations() * cPoints * 36);
}
BENCHMARK(BM_Vec3ArrayLerp)->Unit(benchmark::kMillisecond);

void BM_ArrayLerpPlainLoop(benchmark::State& AState)
{
  const std::vector<TVector3f> A = RandomPoints(cPoints, 2), B = RandomPoints(cPoints, 3);
  std::vector<TVector3f> Out(A.size());
  // Walks the vectors as one run of 3,000,000 floats, which needs TVector3f to be three floats
  // without padding.
  const float* PA = &A[0].X;
  const float* PB = &B[0].X;
  float* PO = &Out[0].X;
  for (auto _ : AState) {
    for (int I = 0; I < 3 * cPoints; ++I)
      PO[I] = PA[I] + (PB[I] - PA[I]) * 0.25f;
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(AState.iterations() * cPoints * 36);
}
BENCHMARK(BM_ArrayLerpPlainLoop)->Unit(benchmark::kMillisecond);

// ---- quaternion slerp

void BM_QuatSlerp(benchmark::State& AState)
{
  std::vector<TQuaternion> Q(1024);
  std::mt19937 R(4);
  std::uniform_real_distribution<float> D(-180, 180);
  for (TQuaternion& E : Q)
    QuatFromEulerDeg(0, E, D(R), D(R), D(R));
  TQuaternion Out;
  // Equal inputs are the edge case: the angle between them is 0, and the slerp formula divides by
  // its sine.
  QuatSlerp(Q[0], Q[0], Out, 0.5f);
  Require(std::fabs(Out.W - Q[0].W) < 1e-5f, "slerp of equal quaternions");
  std::size_t I = 0;
  for (auto _ : AState) {
    // 1024 is a power of two, so the mask wraps the index: at 1023 the partner is 0.
    QuatSlerp(Q[I & 1023], Q[(I + 1) & 1023], Out, 0.37f);
    benchmark::DoNotOptimize(Out);
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_QuatSlerp);

// ---- spheres against the view volume

TFrustum SampleFrustum()
{
  TMatrix4f P = ZeroMatrix4f;
  P[0].X = 1;
  P[1].Y = 1;
  // Perspective with near 1 and far 100, looking along -Z: -(100 + 1) / (100 - 1) here and -2 *
  // 100 * 1 / (100 - 1) in row 3. A point at z = -1 gets z/w = -1, one at z = -100 gets 1.
  P[2].Z = -101.0f / 99;
  P[2].W = -1;
  P[3].Z = -200.0f / 99;
  TFrustum F;
  FrustumFromMatrix(P, F);
  return F;
}

void BM_FrustumTouchesSphere(benchmark::State& AState)
{
  const std::vector<TVector3f> C = RandomPoints(4096, 5);
  const TFrustum F = SampleFrustum();
  // The camera sits at the origin, so a sphere at z = -10 is in view and one at z = 10 lies behind
  // it, farther off than its radius of 1.
  Require(FrustumTouchesSphere({0, 0, -10}, F, 1) && !FrustumTouchesSphere({0, 0, 10}, F, 1), "frustum");
  std::size_t I = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(FrustumTouchesSphere(C[I & 4095], F, 2));
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_FrustumTouchesSphere);

void BM_SphereInClippingVolume(benchmark::State& AState)
{
  const std::vector<TVector3f> C = RandomPoints(4096, 5);
  const TFrustum F = SampleFrustum();
  std::size_t I = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(SphereInClippingVolume(C[I & 4095], F, 2));
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_SphereInClippingVolume);

void BM_SpherePlanesPlainLoop(benchmark::State& AState)
{
  const std::vector<TVector3f> C = RandomPoints(4096, 5);
  const TFrustum F = SampleFrustum();
  std::size_t I = 0;
  for (auto _ : AState) {
    const TVector3f& P = C[I & 4095];
    bool In = true;
    // A sphere fails once it lies wholly behind one plane: with radius 2, a plane value of -1.5
    // still passes and -3 fails. After a failure, In skips the arithmetic for the remaining
    // planes.
    for (int K = 0; K < 6; ++K)
      In = In && (F[K].X * P.X + F[K].Y * P.Y + F[K].Z * P.Z + F[K].W) + 2 > 0;
    benchmark::DoNotOptimize(In);
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_SpherePlanesPlainLoop);

// ---- octree ray casts on a 50,000-triangle height field

void MakeHeightField(TAffineVectorList& AOut)
{
  const int N = 158;   // 2 * 158 * 158 = 49,928 triangles
  auto H = [](int I, int J) { return 3 * std::sin(I * 0.2f) * std::cos(J * 0.15f); };
  auto P = [&](int I, int J) { return TVector3f{Single(I) - N / 2, H(I, J), Single(J) - N / 2}; };
  for (int I = 0; I < N; ++I)
    for (int J = 0; J < N; ++J) {
      // Each cell becomes two triangles along one diagonal, their corners stored in full, three
      // entries a triangle, so readers of the list step by 3.
      AOut.AddThree(P(I, J), P(I + 1, J), P(I + 1, J + 1));
      AOut.AddThree(P(I, J), P(I + 1, J + 1), P(I, J + 1));
    }
}

std::vector<TVector4f> RayStarts()
{
  std::mt19937 R(6);
  std::uniform_real_distribution<float> D(-70, 70);
  std::vector<TVector4f> S(256);
  // Starts lie above the field's top and at least 9 units inside its edge. With the slope the ray
  // casts use, a fall of at most 23 drifts X by 1.15 at most, so no ray misses the field.
  for (TVector4f& V : S)
    V = {D(R), 20, D(R), 1};
  return S;
}

void BM_OctreeRayCast(benchmark::State& AState)
{
  TAffineVectorList Mesh;
  MakeHeightField(Mesh);
  TOctree Tree;
  // The box has to enclose the mesh, which spans 79 each way and 3 in height. The argument, 2 to
  // 4, is the tree's depth.
  Tree.Build({-80, -10, -80}, {80, 10, 80}, Mesh, Integer(AState.range(0)));
  Require(Tree.PlacedCount() == Mesh.Count() / 3, "every triangle placed");
  const std::vector<TVector4f> Starts = RayStarts();
  const TVector4f Down = {0.05f, -1, 0.02f, 0};
  TVector4f Hit;
  Require(Tree.RayCast(Starts[0], Down, &Hit, nullptr, nullptr) && std::fabs(Hit.Y) <= 3.01f, "ray hits the field");
  std::size_t I = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(Tree.RayCast(Starts[I & 255], Down, &Hit, nullptr, nullptr));
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
  // Each level splits a cell in 8: depths 2, 3 and 4 give 64, 512 and 4096.
  AState.counters["leaves"] = double(1 << (3 * AState.range(0)));
}
BENCHMARK(BM_OctreeRayCast)->DenseRange(2, 4)->Unit(benchmark::kMicrosecond);

void BM_RayCastAllTrianglesPlainLoop(benchmark::State& AState)
{
  TAffineVectorList Mesh;
  MakeHeightField(Mesh);
  const std::vector<TVector4f> Starts = RayStarts();
  const TVector4f Down = {0.05f, -1, 0.02f, 0};
  const TVector3f* V = Mesh.List();
  std::size_t I = 0;
  for (auto _ : AState) {
    const TVector4f& S = Starts[I & 255];
    // Begins above any squared distance met here, so the first hit replaces it. Squares keep the
    // order of distances without a root.
    Single Best = 3.4e38f;
    // No early exit: a later triangle may be nearer, so all 49,928 are tested for each ray.
    for (Integer K = 0; K + 2 < Mesh.Count(); K += 3) {
      TVector4f P;
      if (RayTriangleIntersect(S, Down, V[K], V[K + 1], V[K + 2], &P, nullptr))
        Best = std::min(Best, (P.X - S.X) * (P.X - S.X) + (P.Y - S.Y) * (P.Y - S.Y) + (P.Z - S.Z) * (P.Z - S.Z));
    }
    benchmark::DoNotOptimize(Best);
    ++I;
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_RayCastAllTrianglesPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_OctreeBuild(benchmark::State& AState)
{
  TAffineVectorList Mesh;
  MakeHeightField(Mesh);
  for (auto _ : AState) {
    // A new tree for each pass, so its creation and its release are part of the time.
    TOctree Tree;
    Tree.Build({-80, -10, -80}, {80, 10, 80}, Mesh, Integer(AState.range(0)));
    benchmark::DoNotOptimize(Tree.PlacedCount());
  }
}
BENCHMARK(BM_OctreeBuild)->DenseRange(2, 4)->Unit(benchmark::kMillisecond);

// ---- appending a million items to the typed lists (growth by 16 items)

void BM_AffineVectorListAppend(benchmark::State& AState)
{
  for (auto _ : AState) {
    TAffineVectorList L;
    for (int I = 0; I < cPoints; ++I)
      L.Add(TVector3f{Single(I), 0, 1});
    // Growth by 16 reaches 1,000,000 exactly, in 62,500 steps, so the capacity must end equal to
    // the count. Another point count might leave spare room.
    Require(L.Count() == cPoints && L.Capacity() == cPoints, "append count");
    benchmark::DoNotOptimize(L.List());
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_AffineVectorListAppend)->Unit(benchmark::kMillisecond);

void BM_IntegerListAppend(benchmark::State& AState)
{
  for (auto _ : AState) {
    TIntegerList L;
    for (int I = 0; I < cPoints; ++I)
      L.Add(I);
    benchmark::DoNotOptimize(L.List());
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_IntegerListAppend)->Unit(benchmark::kMillisecond);

void BM_MatrixListAppend(benchmark::State& AState)
{
  const TMatrix4f M = SampleMatrix(0.1f);
  for (auto _ : AState) {
    TMatrixList L;
    for (int I = 0; I < cPoints; ++I)
      L.Add(M);
    benchmark::DoNotOptimize(L.List());
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_MatrixListAppend)->Unit(benchmark::kMillisecond);

void BM_StdVectorPushBackPlain(benchmark::State& AState)
{
  for (auto _ : AState) {
    // No reserve, so growth is timed here as well; a vector grows by a factor and the lists by a
    // fixed step, so it regrows far less often.
    std::vector<TVector3f> L;
    for (int I = 0; I < cPoints; ++I)
      L.push_back({Single(I), 0, 1});
    benchmark::DoNotOptimize(L.data());
  }
  AState.SetItemsProcessed(AState.iterations() * cPoints);
}
BENCHMARK(BM_StdVectorPushBackPlain)->Unit(benchmark::kMillisecond);

} // namespace

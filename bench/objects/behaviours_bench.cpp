// behaviours_bench.cpp - stepping the behaviours of 10,000 game objects, half falling and sliding over
// the terrain (tumbling as they go), half turning endlessly about their up axis, beside a plain loop
// doing the same arithmetic (ground query, integration, axis rotations) over an array of structs.
// Aim: the behaviours within 3x of the plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/objects/fall_behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/turn_behaviours.h"
#include "qvrbase/core/vector_geometry.h"
#include "sim_world.h"

namespace {

constexpr Integer cObjects = 10000;
constexpr Double cFrame = 0.01;

void BM_BehavioursStep(benchmark::State& AState)
{
  TXBehaviourSimWorld World(64);
  World.AddType("Unit", {});
  std::vector<TXGameObject*> Objects;
  for (Integer I = 0; I < cObjects; ++I) {
    TXGameObject* G = World.CreateObject("Unit", {Single(I % 100) * 0.5f - 25, 0, Single(I / 100) * 0.5f - 25});
    if (I % 2 == 0) {
      auto* F = static_cast<TXPhysicalFallBehaviour*>(XCreateBehaviourByClassName(G, "TXPhysicalFallBehaviour", false, true));
      F->Restart();
      F->FreeWhenDone = false;
      F->Deceleration = 0;
      F->Speed = 0.5f;
      F->Height = 2;
    } else {
      auto* R = static_cast<TXRotationBehaviour*>(XCreateBehaviourByClassName(G, "TXRotationBehaviour", false, true));
      R->Mode = rbmLoop;
      R->UpVector = {0, 1, 0};
      R->Speed = 1;
    }
    Objects.push_back(G);
  }
  Double Time = 0;
  for (auto _ : AState) {
    Time += cFrame;
    const TQVRProgressTimes T{cFrame, Time};
    for (TXGameObject* G : Objects)
      G->ProgressBehaviours(T);
  }
  AState.SetItemsProcessed(AState.iterations() * cObjects);
}

// The same work without objects: position, direction and up of each item, the ground under it.
struct TPlainItem
{
  TVector3f Position, Direction{0, 0, 1}, Up{0, 1, 0}, Move{0, 0, 1};
  Single Speed = 0.5f, VSpeed = 0, Height = 2, Accumulator = 0;
  bool Falls;
};

void BM_PlainLoop(benchmark::State& AState)
{
  TXBehaviourSimWorld World(64);
  std::vector<TPlainItem> Items(cObjects);
  for (Integer I = 0; I < cObjects; ++I) {
    Items[size_t(I)].Position = {Single(I % 100) * 0.5f - 25, 0, Single(I / 100) * 0.5f - 25};
    Items[size_t(I)].Falls = I % 2 == 0;
  }
  const TVector3f Y{0, 1, 0};
  for (auto _ : AState) {
    for (TPlainItem& It : Items) {
      if (It.Falls) {
        It.Accumulator += Single(cFrame / 0.01);
        if (!(It.Accumulator > 1))
          continue;
        const Single N = std::trunc(It.Accumulator);
        It.Accumulator -= N;
        const Single T = N * 0.01f;
        Vec3AddScaledInPlace(It.Position, It.Move, It.Speed * T);
        const Single Ground = World.Terrain.GetHeightAt(It.Position.X, -It.Position.Z);
        It.Height = It.Height - It.VSpeed * T - 20 * T * T / 2;
        It.VSpeed += 20 * T;
        const TVector3f Normal = World.Terrain.GetNormalAt(It.Position.X, -It.Position.Z);
        if (It.Height < Ground) {
          It.Height = Ground;
          It.VSpeed = std::sqrt(2 * It.VSpeed * It.VSpeed / 2 * (1 - std::fabs(Vec3Dot(Y, Normal)) * 0.95f));
        }
        It.Position.Y = It.Height;
        TVector3f Axis;
        Vec3Cross(It.Move, Y, Axis);
        Vec3RotateAroundAxisInPlace(It.Direction, Axis, T);
        Vec3RotateAroundAxisInPlace(It.Up, Axis, T);
      } else {
        Vec3RotateAroundAxisInPlace(It.Up, Y, Single(cFrame));
        Vec3RotateAroundAxisInPlace(It.Direction, Y, Single(cFrame));
      }
    }
    benchmark::DoNotOptimize(Items.data());
  }
  AState.SetItemsProcessed(AState.iterations() * cObjects);
}

}  // namespace

BENCHMARK(BM_BehavioursStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

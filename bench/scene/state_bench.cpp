// The GL state cache and the texture-coordinate dispatch on a headless Mesa context: a capability
// switched on every call against the cache's answer for a capability already on, and per-vertex
// coordinates through the dispatch pointer against the plain entry point.
#include <benchmark/benchmark.h>

#include <memory>

#include "../bench_gl.h"
#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"

namespace {

void BM_RawEnable(benchmark::State& State)
{
  if (!BenchGLContext())
    return State.SkipWithError("no context");
  for (auto _ : State)
    glEnable(GL_BLEND);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RawEnable);

void BM_CachedEnableAlreadyOn(benchmark::State& State)
{
  if (!BenchGLContext())
    return State.SkipWithError("no context");
  TQVRStateCache Cache;
  Cache.EnableState(glsBlend);
  if (!glIsEnabled(GL_BLEND))
    return State.SkipWithError("blend not enabled");
  for (auto _ : State) {
    Cache.EnableState(glsBlend);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CachedEnableAlreadyOn);

void BM_PlainTexCoord(benchmark::State& State)
{
  if (!BenchGLContext())
    return State.SkipWithError("no context");
  Single S = 0;
  for (auto _ : State)
    glTexCoord2f(S += 1.0f, 0.5f);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PlainTexCoord);

void BM_DispatchedTexCoordMain(benchmark::State& State)
{
  if (!BenchGLContext())
    return State.SkipWithError("no context");
  MapTexCoordToMain();
  Single S = 0;
  for (auto _ : State)
    xglTexCoord2f(S += 1.0f, 0.5f);
  State.SetItemsProcessed(State.iterations());
  MapTexCoordToNull();
}
BENCHMARK(BM_DispatchedTexCoordMain);

void BM_DispatchedTexCoordDual(benchmark::State& State)
{
  if (!BenchGLContext())
    return State.SkipWithError("no context");
  MapTexCoordToDual();
  Single S = 0;
  for (auto _ : State)
    xglTexCoord2f(S += 1.0f, 0.5f);
  State.SetItemsProcessed(State.iterations());
  MapTexCoordToNull();
}
BENCHMARK(BM_DispatchedTexCoordDual);

}  // namespace

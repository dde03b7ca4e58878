// Drawing 10,000 debug lines a frame: the debug line list's scene object (its state saved and set,
// one line list), beside the same lines drawn by a bare immediate-mode loop in the same run. Each
// frame ends with glFinish, so the driver's work is in the time. Headless Mesa.
#include <benchmark/benchmark.h>

#include <cmath>

#include "../bench_gl.h"
#include "game/scripting/debug_lines.h"

namespace {

constexpr Integer cBenchLines = 10000;

// The lines of a wire sphere's worth of spokes in the unit cube, in three colours.
void BenchFillLines()
{
  TXDebugLineList& L = XDebugLines();
  if (L.Count() == cBenchLines)
    return;
  L.Clean(String());
  for (Integer I = 0; I < cBenchLines; ++I) {
    const Single A = Single(I) * 0.01f;
    const TVector3f Colour{Single(I % 3 == 0), Single(I % 3 == 1), Single(I % 3 == 2)};
    L.Add({0, 0, 0}, {0.9f * std::cos(A), 0.9f * std::sin(A), 0.5f * std::sin(3 * A)}, Colour, "bench");
  }
}

bool BenchReady(benchmark::State& AState)
{
  if (!BenchGLContext()) {
    AState.SkipWithError("no GL context");
    return false;
  }
  BenchFillLines();
  if (XDebugLines().Count() != cBenchLines) {
    AState.SkipWithError("the lines were not all taken");
    return false;
  }
  return true;
}

void BM_DebugLinesScene(benchmark::State& AState)
{
  if (!BenchReady(AState))
    return;
  for (auto _ : AState) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TXDebugLines::DrawList(XDebugLines());
    glFinish();
  }
  AState.counters["lines/s"] = benchmark::Counter(double(cBenchLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DebugLinesScene)->Unit(benchmark::kMicrosecond);

// The baseline: every line's colour and two points through glBegin / glEnd, last line first.
void BM_ImmediateModeLoop(benchmark::State& AState)
{
  if (!BenchReady(AState))
    return;
  const TXDebugLineList& L = XDebugLines();
  for (auto _ : AState) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_LINES);
    for (Integer I = L.Count() - 1; I >= 0; --I) {
      const TDebugPoint& P = L.Line(I);
      glColor4f(P.Color.X, P.Color.Y, P.Color.Z, P.Color.W);
      glVertex3f(P.P1.X, P.P1.Y, P.P1.Z);
      glVertex3f(P.P2.X, P.P2.Y, P.P2.Z);
    }
    glEnd();
    glFinish();
  }
  AState.counters["lines/s"] = benchmark::Counter(double(cBenchLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImmediateModeLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

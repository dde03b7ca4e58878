// bench_brief.h - the brief pass of the test run: with TERVANE_BENCH_BRIEF set (the tests bench.NAME
// set it) a case's own minimum time or iteration count gives way to a single pass, since the test
// run only checks that every benchmark still runs; its figures are read from a full run.
#pragma once

#include <cstdlib>

#include <benchmark/benchmark.h>

inline bool BenchBrief() { return std::getenv("TERVANE_BENCH_BRIEF") != nullptr; }
inline double BenchMinTime(double ASeconds) { return BenchBrief() ? 1e-9 : ASeconds; }
inline benchmark::IterationCount BenchIterations(benchmark::IterationCount ACount) { return BenchBrief() ? 1 : ACount; }

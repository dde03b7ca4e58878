// bench_clock.h - the processor time of every thread of the benchmark program, which also counts the
// work a library does for the calling thread on its own threads (Mesa's rasteriser).
#pragma once

#include <ctime>

#include "rtl/types.h"

inline Double BenchProcessCpuNs()
{
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return Double(T.tv_sec) * 1e9 + Double(T.tv_nsec);
}

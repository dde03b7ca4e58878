// clock.h - the monotonic performance counter, the millisecond tick count, sleeping, the time stamp.
// Safe from any thread.
#pragma once

#include "rtl/types.h"

// Counter ticks since an arbitrary start, monotonic; PerformanceFrequency ticks make one second.
Int64 PerformanceCounter();
Int64 PerformanceFrequency();
// Windows-shaped forms: always true here (the monotonic clock is always present).
bool QueryPerformanceCounter(Int64& ACount);
bool QueryPerformanceFrequency(Int64& AFrequency);

// The counter's value that seeds take (the air and the clouds reseed the shared random generator
// from it): the performance counter, or while pinned AValue, AValue + AStep, AValue + 2 x AStep, ...
// one per read, so that seeded work repeats exactly in tests and tools. Unpinned, a run that names
// its seed (TERVANE_RANDOM_SEED, as Randomize reads it) counts from that seed by 1. Main thread only.
Int64 SeedCounter();
void PinSeedCounter(Int64 AValue, Int64 AStep = 0);
void UnpinSeedCounter();
// While pinned: true, with the value the next read takes and the step.
bool PinnedSeedCounter(Int64& ANext, Int64& AStep);

// Milliseconds since an arbitrary start; wraps at 2^32 (about 49.7 days).
Cardinal GetTickCount();
Int64 GetTickCount64();

// Suspends the calling thread for at least AMilliseconds; 0 yields the processor.
void Sleep(Cardinal AMilliseconds);

// The processor's time-stamp counter; the performance counter where the processor has none.
Int64 ReadTimeStampCounter();

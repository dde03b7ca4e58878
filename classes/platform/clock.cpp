/*
 * Reads the monotonic clock in nanoseconds or milliseconds and supplies seeds that can be made
 * repeatable. SeedCounter chooses its source at each read: the pinned sequence first, then the
 * run's named seed, then the clock.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

#include "rtl/random.h"

Int64 PerformanceCounter()
{
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
  return Int64(T.tv_sec) * 1000000000 + T.tv_nsec;
}

Int64 PerformanceFrequency() { return 1000000000; }

bool QueryPerformanceCounter(Int64& ACount)
{
  ACount = PerformanceCounter();
  return true;
}

bool QueryPerformanceFrequency(Int64& AFrequency)
{
  AFrequency = PerformanceFrequency();
  return true;
}

namespace {

bool SeedCounterPinned = false;
Int64 SeedCounterNext = 0, SeedCounterStep = 0;

}  // namespace

Int64 SeedCounter()
{
  if (!SeedCounterPinned) {
    // A run that names its random seed counts from it, as Randomize does, so that its pictures repeat.
    static Int64 NamedNext = RandomEnvironmentSeed().value_or(0);
    return RandomEnvironmentSeed() ? NamedNext++ : PerformanceCounter();
  }
  const Int64 Value = SeedCounterNext;
  // With the default step of 0, each read returns the same value until the next pin.
  SeedCounterNext += SeedCounterStep;
  return Value;
}

void PinSeedCounter(Int64 AValue, Int64 AStep)
{
  SeedCounterPinned = true;
  SeedCounterNext = AValue;
  SeedCounterStep = AStep;
}

void UnpinSeedCounter() { SeedCounterPinned = false; }

bool PinnedSeedCounter(Int64& ANext, Int64& AStep)
{
  ANext = SeedCounterNext;
  AStep = SeedCounterStep;
  return SeedCounterPinned;
}

Int64 GetTickCount64()
{
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return Int64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

Cardinal GetTickCount() { return Cardinal(GetTickCount64()); }

void Sleep(Cardinal AMilliseconds)
{
  if (AMilliseconds == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
  timespec Want{time_t(AMilliseconds / 1000), long(AMilliseconds % 1000) * 1000000};
  // A signal ends nanosleep early with the remaining time written to Want, so the loop sleeps only
  // the rest.
  while (nanosleep(&Want, &Want) != 0 && errno == EINTR) {
  }
}

Int64 ReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
  return Int64(__builtin_ia32_rdtsc());
#else
  return PerformanceCounter();
#endif
}

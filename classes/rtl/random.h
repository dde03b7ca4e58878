// random.h - the process's one shared pseudo-random generator.
// Each draw first steps RandSeed := RandSeed * 134775813 + 1 (mod 2^32). Not locked: main thread only.
#pragma once

#include <optional>

#include "rtl/types.h"

extern LongInt RandSeed;                    // the state; callers may set and read it
inline LongInt& RandomSeed = RandSeed;      // the same state under its other name

// Saves the state on construction and puts it back on destruction, around a reproducible table.
class TRandSeedKeeper
{
public:
  TRandSeedKeeper() : FSaved(RandSeed) {}
  ~TRandSeedKeeper() { RandSeed = FSaved; }
  TRandSeedKeeper(const TRandSeedKeeper&) = delete;
  TRandSeedKeeper& operator=(const TRandSeedKeeper&) = delete;

private:
  LongInt FSaved;
};

// (the new state taken unsigned) * N >> 32 as an unsigned 64-bit product: 0 .. N - 1 for N > 0.
Integer RandomInteger(Integer N);
// The new state taken unsigned times 2^-32: a value in [0, 1).
Double RandomFloat();
inline Integer Random(Integer N) { return RandomInteger(N); }
inline Double Random() { return RandomFloat(); }
// Seeds the state from the clock, or with the pinned seed while one is set, or with
// $TERVANE_RANDOM_SEED when that holds a number.
void Randomize();

// The number in $TERVANE_RANDOM_SEED, read once: runs that must repeat (the test programs and
// whatever they start) set it, and every seed that would come from the clock comes from it.
std::optional<LongInt> RandomEnvironmentSeed();

// A seed that every Randomize takes in place of the clock, so that work seeded from the clock repeats
// exactly (tests, a tool's --seed). None at start.
void SetPinnedRandomSeed(LongInt ASeed);
void ClearPinnedRandomSeed();
bool HasPinnedRandomSeed();

// Pins the generator to a seed made from a generation key while it lives, unless a seed is pinned
// already (a test's or an outer generation's): whatever the work seeds from the clock repeats for
// the same key.
class TRandomSeedPin
{
public:
  explicit TRandomSeedPin(Int64 AKey);
  ~TRandomSeedPin();
  TRandomSeedPin(const TRandomSeedPin&) = delete;
  TRandomSeedPin& operator=(const TRandomSeedPin&) = delete;

private:
  bool FOwn;
};

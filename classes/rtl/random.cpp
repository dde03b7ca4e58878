/*
 * Steps one 32-bit linear congruential state, RandSeed, and scales each new state to an integer or
 * a fraction. Randomize restarts the sequence from the pinned seed if one is set, else from the
 * environment's number, else from the clock. A TRandomSeedPin sets the pin for its lifetime and
 * leaves an earlier pin alone.
 */
#include "rtl/random.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

LongInt RandSeed = 0;

namespace {

bool RandomSeedPinned = false;
LongInt RandomPinnedSeed = 0;

uint32_t RandomStep()
{
  const uint32_t Next = static_cast<uint32_t>(RandSeed) * 134775813u + 1u;
  RandSeed = static_cast<LongInt>(Next);
  return Next;
}

}  // namespace

Integer RandomInteger(Integer N)
{
  // From state 0 the first two steps give 1 and 134775814; with N = 100 the results are 0 and 3.
  const uint64_t Product = uint64_t(RandomStep()) * uint64_t(static_cast<uint32_t>(N));
  return static_cast<Integer>(static_cast<uint32_t>(Product >> 32));
}

Double RandomFloat() { return static_cast<Double>(RandomStep()) * (1.0 / 4294967296.0); }

std::optional<LongInt> RandomEnvironmentSeed()
{
  static const std::optional<LongInt> Seed = [] () -> std::optional<LongInt> {
    const char* Text = std::getenv("TERVANE_RANDOM_SEED");
    Int64 Value = 0;
    if (!Text || !*Text)
      return std::nullopt;
    const auto [End, Error] = std::from_chars(Text, Text + std::strlen(Text), Value);
    if (Error != std::errc() || *End)
      return std::nullopt;
    // Keeps the low 32 bits: 4294967297 seeds 1, and -1 stays -1.
    return LongInt(uint32_t(uint64_t(Value)));
  }();
  return Seed;
}

void Randomize()
{
  if (RandomSeedPinned) {
    RandSeed = RandomPinnedSeed;
    return;
  }
  if (const std::optional<LongInt> Seed = RandomEnvironmentSeed()) {
    RandSeed = *Seed;
    return;
  }
  const auto Ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  RandSeed = static_cast<LongInt>(static_cast<uint32_t>(Ticks ^ (Ticks >> 32)));
}

void SetPinnedRandomSeed(LongInt ASeed)
{
  RandomPinnedSeed = ASeed;
  RandomSeedPinned = true;
}

void ClearPinnedRandomSeed() { RandomSeedPinned = false; }

bool HasPinnedRandomSeed() { return RandomSeedPinned; }

TRandomSeedPin::TRandomSeedPin(Int64 AKey) : FOwn(!RandomSeedPinned)
{
  if (FOwn)
    SetPinnedRandomSeed(LongInt(uint32_t(uint64_t(AKey)) ^ uint32_t(uint64_t(AKey) >> 32) * 2654435761u));
}

TRandomSeedPin::~TRandomSeedPin()
{
  // Only the object that set the pin clears it, so a nested one does not end the outer pin early.
  if (FOwn)
    ClearPinnedRandomSeed();
}

/*
 * Checks the random generator against known sequences. Draws all advance one shared seed, so the
 * tests set it first, and two of them use TRandSeedKeeper to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/random.h"

TEST(Random, StepsTheSharedStateAsTheLinearCongruence)
{
  // Each step multiplies by 0x8088405 and adds 1, modulo 2^32: 0 gives 1, then 0x8088406.
  RandSeed = 0;
  const uint32_t Expected[] = {0x1, 0x8088406, 0xdc6dac1f, 0x33dc589c, 0x45de2b0d};
  for (uint32_t E : Expected) {
    RandomFloat();
    EXPECT_EQ(static_cast<uint32_t>(RandSeed), E);
  }
}

TEST(Random, DrawsIntegersAndFloatsFromAKnownSeed)
{
  RandomSeed = 12345;
  const Integer Expected[] = {38, 28, 7, 55};
  for (Integer E : Expected) {
    // The new state is scaled to the range: 1655067934 / 2^32 is about 0.385, times 100 gives 38.
    EXPECT_EQ(RandomInteger(100), E);
  }
  EXPECT_EQ(static_cast<uint32_t>(RandSeed), 0x8db963c5u);
  RandSeed = 12345;
  EXPECT_DOUBLE_EQ(RandomFloat(), 1655067934.0 / 4294967296.0);
  EXPECT_EQ(RandSeed, 1655067934);
}

TEST(Random, StaysInsideItsRangeAndTheKeeperRestoresTheState)
{
  RandSeed = -7;
  {
    TRandSeedKeeper Keep;
    RandSeed = 1;
    for (int I = 0; I < 1000; ++I) {
      const Integer N = Random(7);
      EXPECT_GE(N, 0);
      EXPECT_LT(N, 7);
      const Double F = Random();
      EXPECT_GE(F, 0.0);
      EXPECT_LT(F, 1.0);
    }
    EXPECT_EQ(RandomInteger(0), 0);
  }
  EXPECT_EQ(RandSeed, -7);
}

TEST(Random, RandomizeTakesThePinnedSeedWhileOneIsSet)
{
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(4711);
  EXPECT_TRUE(HasPinnedRandomSeed());
  Randomize();
  EXPECT_EQ(RandSeed, 4711);
  const Integer First = RandomInteger(1000);
  // Reapplies the pinned seed, so the same first draw follows.
  Randomize();
  EXPECT_EQ(RandomInteger(1000), First);
  ClearPinnedRandomSeed();
  EXPECT_FALSE(HasPinnedRandomSeed());
  // Unpinned, the seed of $TERVANE_RANDOM_SEED stands in for the clock: the test programs set it to 1.
  ASSERT_STREQ(std::getenv("TERVANE_RANDOM_SEED"), "1");
  // Set to something other than 1, so the 1 below can only come from Randomize.
  RandSeed = 4711;
  Randomize();
  EXPECT_EQ(RandSeed, 1);
}

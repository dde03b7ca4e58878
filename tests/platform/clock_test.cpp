#include "platform/clock.h"

#include <gtest/gtest.h>

#include "rtl/random.h"

namespace {

TEST(Clock, CountersAdvanceAtLeastAsLongAsASleep)
{
  Int64 Frequency = 0, Start = 0, End = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(Frequency));
  EXPECT_EQ(Frequency, PerformanceFrequency());
  ASSERT_TRUE(QueryPerformanceCounter(Start));
  const Cardinal Tick = GetTickCount();
  const Int64 Tsc = ReadTimeStampCounter();
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(End));
  EXPECT_GE(double(End - Start) / double(Frequency), 0.030);
  EXPECT_GE(Cardinal(GetTickCount() - Tick), 30u);  // unsigned difference survives the wrap
  EXPECT_GT(ReadTimeStampCounter(), Tsc);
}

// The air and the clouds reseed from this counter: a run that names its seed must repeat them, so it
// counts from the seed and not by the clock; a pin still comes first.
TEST(Clock, ARunThatNamesItsSeedCountsTheSeedCounterFromIt)
{
  ASSERT_TRUE(RandomEnvironmentSeed()) << "every test program names its seed";
  const Int64 First = SeedCounter();
  Sleep(2);
  EXPECT_EQ(SeedCounter(), First + 1);
  PinSeedCounter(40, 2);
  EXPECT_EQ(SeedCounter(), 40);
  EXPECT_EQ(SeedCounter(), 42);
  UnpinSeedCounter();
  EXPECT_EQ(SeedCounter(), First + 2);
}

} // namespace

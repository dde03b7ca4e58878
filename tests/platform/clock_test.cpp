#include "platform/clock.h"

#include <gtest/gtest.h>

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

} // namespace

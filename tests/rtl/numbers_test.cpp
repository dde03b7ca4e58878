/*
 * Checks rounding, truncation and the ten-byte form of Extended. Many inputs lie between two
 * neighbouring doubles, so an implementation that passes through double gives a different answer.
 * The byte tests go both ways: known values against written-out bytes, then values out and back,
 * and finally unusual bit patterns read in.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "rtl/numbers.h"

TEST(Round, RoundsHalvesToEven)
{
  struct TCase { Extended X; Int64 Expected; };
  const TCase Cases[] = {
    {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
    {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000}, {123456789012.0, 123456789012},
    // Between two doubles: the extended value itself is rounded, not its nearest double.
    {2.5L + 0x1p-62L, 3}, {-2.5L - 0x1p-62L, -3}, {9223372036854775807.0L, 9223372036854775807},
    {-9223372036854775808.0L, std::numeric_limits<Int64>::min()}, {9223372036854775808.0L, std::numeric_limits<Int64>::min()},
  };
  for (const TCase& C : Cases) {
    // The trace shows a double, so 2.5L + 0x1p-62L appears as plain 2.5.
    SCOPED_TRACE(static_cast<double>(C.X));
    EXPECT_EQ(Round(C.X), C.Expected);
  }
  EXPECT_EQ(Round(2.5f), 2);
  EXPECT_EQ(Round(7), 7);
  // Values out of range and NaN give the lowest Int64 instead of raising.
  EXPECT_EQ(Round(1e30), std::numeric_limits<Int64>::min());
  EXPECT_EQ(Round(std::nan("")), std::numeric_limits<Int64>::min());
}

TEST(Trunc, CutsTowardZeroAndFracKeepsTheSign)
{
  EXPECT_EQ(Trunc(2.9), 2);
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(Trunc(-1e30), std::numeric_limits<Int64>::min());
  EXPECT_EQ(Trunc(3.0L - 0x1p-62L), 2);
  // 2^63 - 0.5 needs all 64 significand bits; rounded to double it would become 2^63 and be out of
  // range.
  EXPECT_EQ(Trunc(9223372036854775807.5L), 9223372036854775807);
  EXPECT_EQ(Int(-2.75L), -2.0L);
  EXPECT_EQ(Frac(-2.75L), -0.75L);
  EXPECT_EQ(Frac(2.75L), 0.75L);
  EXPECT_EQ(Floor(-2.5), -3);
  EXPECT_EQ(Ceil(-2.5), -2);
  EXPECT_EQ(Ceil(2.1), 3);
}

TEST(ExtendedBytes, WritesTheTenByteLayout)
{
  const TExtendedBytes One = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(ExtendedToBytes(1.0L), One);
  // The significand comes first, lowest byte first, with its integer bit stored; sign and exponent
  // follow. -2.5 is -1.25 * 2^1: 1.25 gives the top byte 0xA0, and exponent 16383 + 1 with the
  // sign bit gives 0xC000.
  const TExtendedBytes MinusTwoAndHalf = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0};
  EXPECT_EQ(ExtendedToBytes(-2.5L), MinusTwoAndHalf);
  const TExtendedBytes Tenth = {0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F};
  EXPECT_EQ(ExtendedToBytes(0.1), Tenth);  // the double 0.1 widened
  const TExtendedBytes Zero{};
  EXPECT_EQ(ExtendedToBytes(0.0L), Zero);
}

TEST(ExtendedBytes, RoundTripsEveryKindOfValueAndMatchesTheMachineFormat)
{
  const Extended Values[] = {
    1.0L, -1.0L, 0.1L, 1.0L / 3.0L, 123456789012345678.0L, 1e-300L, 1e300L, 1e4000L, 1e-4000L,
    std::numeric_limits<Extended>::max(), std::numeric_limits<Extended>::min(),
    std::numeric_limits<Extended>::denorm_min(), std::numeric_limits<Extended>::min() / 3,
    -0.0L, std::numeric_limits<Extended>::infinity(), -std::numeric_limits<Extended>::infinity(),
  };
  for (Extended V : Values) {
    SCOPED_TRACE(static_cast<double>(V));
    const TExtendedBytes B = ExtendedToBytes(V);
    const Extended Back = BytesToExtended(B);
    EXPECT_EQ(Back, V);
    // Needed for -0.0, which compares equal to 0.0.
    EXPECT_EQ(std::signbit(Back), std::signbit(V));
    if constexpr (std::numeric_limits<Extended>::digits == 64) {
      TExtendedBytes Machine{};
      // Just ten bytes are copied, since the rest of a long double in this format is padding.
      std::memcpy(Machine.data(), &V, 10);
      EXPECT_EQ(B, Machine);
    }
  }
  EXPECT_TRUE(std::isnan(BytesToExtended(ExtendedToBytes(std::numeric_limits<Extended>::quiet_NaN()))));
}

TEST(ExtendedBytes, ReadsAnyTenBytesWithoutFault)
{
  // With the integer bit clear the significand counts as 0.5, and exponent 0x3FFF scales it by 1.
  const TExtendedBytes Unnormal = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};  // integer bit clear
  EXPECT_EQ(BytesToExtended(Unnormal), 0.5L);
  const TExtendedBytes NaN = {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  EXPECT_TRUE(std::isnan(BytesToExtended(NaN)));
  TExtendedBytes All;
  All.fill(0xFF);
  EXPECT_TRUE(std::isnan(BytesToExtended(All)));
}

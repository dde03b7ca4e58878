/*
 * Tests gradient noise whose gradient and permutation tables are built from a seed. Some tests
 * sample Noise2D and check its zeros, period and cell choice; the others look at the tables
 * directly, down to single bits. Equal seeds must give equal tables, whether by construction or by
 * Reseed, without using up the shared random sequence.
 */
#include "qvrbase/core/perlin_noise.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "rtl/random.h"

TEST(TQVRPerlin3DNoise, IsZeroOnTheLatticeAndRepeatsEvery256Units)
{
  const TQVRPerlin3DNoise N(12345);
  // On a lattice point the offset to the corner is zero, so its gradient adds nothing, and the
  // fade weights cancel the other corners.
  for (Integer I : {-300, -1, 0, 1, 7, 255, 256, 1000}) {
    EXPECT_EQ(N.Noise2D(Single(I), 3), 0) << I;
    EXPECT_EQ(N.Noise2D(-5, Single(I)), 0) << I;
  }
  // Guards against noise that is zero everywhere, which would satisfy every other check here.
  bool NonZero = false;
  for (Single X : {0.3f, 1.7f, -0.25f, -12.6f, 100.5f}) {
    for (Single Y : {0.4f, -3.9f, 20.1f}) {
      SCOPED_TRACE(testing::Message() << X << ", " << Y);
      const Single V = N.Noise2D(X, Y);
      NonZero = NonZero || V != 0;
      // Adding 256 rounds the coordinate to steps of 2^-15, about 0.00003, so the values agree
      // only within a tolerance.
      EXPECT_NEAR(N.Noise2D(X + 256, Y), V, 2e-4f);
      EXPECT_NEAR(N.Noise2D(X, Y + 256), V, 2e-4f);
      EXPECT_LE(std::fabs(V), 1.5f);
    }
  }
  EXPECT_TRUE(NonZero);
}

TEST(TQVRPerlin3DNoise, NegativeCoordinatesUseTheCellBelow)
{
  const TQVRPerlin3DNoise N(7);
  // FloatFloor(-0.25) = -1, so fx = 0.75 in cell -1, which wraps to table cell 255.
  const Single Expected = [&] {
    const Single SX = NoiseFade(0.75f), SY = NoiseFade(0.5f);
    // The corner right of cell 255 wraps to 0 and has the offset 0.75 - 1 = -0.25.
    const Single A = N.GradientDot(255, 0, 0.75f, 0.5f), B = N.GradientDot(0, 0, -0.25f, 0.5f);
    const Single C = N.GradientDot(255, 1, 0.75f, -0.5f), D = N.GradientDot(0, 1, -0.25f, -0.5f);
    const Single Low = A + (B - A) * SX, High = C + (D - C) * SX;
    return Low + (High - Low) * SY;
  }();
  EXPECT_FLOAT_EQ(N.Noise2D(-0.25f, 0.5f), Expected);
  EXPECT_EQ(N.GradientDot(-1, -1, 1, 1), N.GradientDot(255, 255, 1, 1));
}

TEST(TQVRPerlin3DNoise, SeedZeroStartsWithTheUpwardGradient)
{
  const TQVRPerlin3DNoise N(0);
  EXPECT_EQ(N.Gradients()[0].X, 0);
  EXPECT_EQ(N.Gradients()[0].Y, 0);
  EXPECT_EQ(N.Gradients()[0].Z, 1);
  for (int I = 0; I < 256; ++I)
    EXPECT_NEAR(N.Gradients()[I].X * N.Gradients()[I].X + N.Gradients()[I].Y * N.Gradients()[I].Y +
                N.Gradients()[I].Z * N.Gradients()[I].Z, 1, 1e-5f);
  // 256 entries that hit all 256 slots mean that each value occurs once.
  bool Seen[256] = {};
  for (int I = 0; I < 256; ++I)
    Seen[N.Permutation()[I]] = true;
  for (bool S : Seen)
    EXPECT_TRUE(S);
}

TEST(TQVRPerlin3DNoise, EachGradientComponentIsRoundedToSingleOnceFromTheExactValue)
{
  // Bit patterns of seed 1 worked out at 200 bits and rounded to Single once; rounding z * z, the
  // sine and the cosine to Single on the way misses each of these by one unit in the last place.
  struct TGradientBits { int Index; uint32_t X, Y, Z; };
  const TGradientBits Cases[] = {
    {1, 0x3f4ba76e, 0xbdec4688, 0x3f18474f},
    {3, 0x3f079e65, 0xbf02fdf8, 0x3f2d2925},
    {4, 0x3ef981d4, 0x3f5c484f, 0x3e18385a},
    {8, 0xbf73f217, 0x3e18719b, 0x3e874386},
  };
  const TQVRPerlin3DNoise N(1);
  for (const TGradientBits& C : Cases) {
    SCOPED_TRACE(C.Index);
    // Compared as bits because EXPECT_FLOAT_EQ would accept the one-unit errors this test looks
    // for.
    EXPECT_EQ(std::bit_cast<uint32_t>(N.Gradients()[C.Index].X), C.X);
    EXPECT_EQ(std::bit_cast<uint32_t>(N.Gradients()[C.Index].Y), C.Y);
    EXPECT_EQ(std::bit_cast<uint32_t>(N.Gradients()[C.Index].Z), C.Z);
  }
}

TEST(TQVRPerlin3DNoise, ReseedingGivesTheSameTableAsCreatingAndLeavesTheSharedSequenceAlone)
{
  RandSeed = 99;
  const Integer First = RandomInteger(1000000);
  RandSeed = 99;
  // Starts from another seed, so anything Reseed left behind would show in the comparison.
  TQVRPerlin3DNoise Used(5);
  Used.Reseed(31337);
  EXPECT_EQ(RandomInteger(1000000), First);
  const TQVRPerlin3DNoise Fresh(31337);
  EXPECT_EQ(std::memcmp(Used.Permutation(), Fresh.Permutation(), 256 * sizeof(Integer)), 0);
  EXPECT_EQ(std::memcmp(Used.Gradients(), Fresh.Gradients(), 256 * sizeof(TVector3f)), 0);
}

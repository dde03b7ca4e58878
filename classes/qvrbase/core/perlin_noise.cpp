// perlin_noise.cpp - lattice gradient noise.
#include "qvrbase/core/perlin_noise.h"

#include <cmath>
#include <utility>

#include "qvrbase/core/geometry.h"
#include "rtl/random.h"

Single NoiseFade(Single AT) { return AT * AT * (3 - 2 * AT); }

TQVRPerlin3DNoise::TQVRPerlin3DNoise(Integer ASeed) { Reseed(ASeed); }

void TQVRPerlin3DNoise::Reseed(Integer ASeed)
{
  const TRandSeedKeeper Keeper;
  RandSeed = ASeed;
  // Each value is worked out in extended precision and rounded to Single once, when it is kept.
  using TExtended = long double;
  for (int I = 0; I < 256; ++I) {
    const Single Z = Single(1 - 2 * TExtended(RandomFloat()));   // the draw for Z comes first
    const Single S = Single(std::sqrt(1 - TExtended(Z) * Z));
    const Single Angle = Single(TExtended(RandomFloat()) * 6.2831855f);
    FGradients[I] = {Single(std::sin(TExtended(Angle)) * S), Single(std::cos(TExtended(Angle)) * S), Z};
  }
  for (int I = 0; I < 256; ++I)
    FPermutation[I] = I;
  for (int I = 0; I < 256; ++I)
    std::swap(FPermutation[I], FPermutation[RandomInteger(256)]);
}

Single TQVRPerlin3DNoise::GradientDot(Integer AI, Integer AJ, Single ADX, Single ADY) const
{
  // Two's-complement sums of which only the low byte counts: negative cells wrap into the table.
  const Cardinal Inner = (Cardinal(AJ) + Cardinal(FPermutation[0])) & 255;
  const Cardinal Outer = (Cardinal(AI) + Cardinal(FPermutation[Inner])) & 255;
  const TVector3f& G = FGradients[FPermutation[Outer]];
  return G.X * ADX + G.Y * ADY;
}

Single TQVRPerlin3DNoise::Noise2D(Single AX, Single AY) const
{
  const Integer IX = FloatFloor(AX), IY = FloatFloor(AY);
  const Single FX = AX - Single(IX), FY = AY - Single(IY);
  const Single SX = NoiseFade(FX), SY = NoiseFade(FY);
  const Single C00 = GradientDot(IX, IY, FX, FY);
  const Single C10 = GradientDot(IX + 1, IY, FX - 1, FY);
  const Single C01 = GradientDot(IX, IY + 1, FX, FY - 1);
  const Single C11 = GradientDot(IX + 1, IY + 1, FX - 1, FY - 1);
  return FloatLerp(FloatLerp(C00, C10, SX), FloatLerp(C01, C11, SX), SY);
}

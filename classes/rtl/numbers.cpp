/*
 * Turns extended floats into integers and into the 10-byte file format and back. Round and Trunc
 * share one scheme: work in Double when that loses nothing, otherwise in Extended, and test the
 * range before the cast, because casting an out-of-range float is undefined in C++. The byte
 * conversions build and split the fields arithmetically, so the file layout does not depend on how
 * the compiler stores Extended.
 */
#include "rtl/numbers.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

constexpr Int64 NumbersIndefinite64 = std::numeric_limits<Int64>::min();
constexpr Integer NumbersIndefinite32 = std::numeric_limits<Integer>::min();

// Whether X (already integral) fits Int64.
bool NumbersFits64(Extended X)
{
  return X >= -9223372036854775808.0L && X < 9223372036854775808.0L;
}

// Whether X holds a Double's value exactly (every Single and Double argument does): the rounding
// routines then work in Double, where the processor rounds in one instruction, with the same result.
bool NumbersIsDouble(Extended X, Double& AD)
{
  // The cast rounds, so a value that needs more bits compares unequal. So does a not-a-number,
  // which therefore goes on to the isnan tests of the callers.
  AD = Double(X);
  return Extended(AD) == X;
}

// The upper bound is exclusive because the largest Int64 has no exact Double; it would round up to
// 2^63, which no longer fits.
bool NumbersFits64(Double X) { return X >= -9223372036854775808.0 && X < 9223372036854775808.0; }

}  // namespace

Int64 Round(Extended X)
{
  if (Double D; NumbersIsDouble(X, D)) {
    const Double R = std::nearbyint(D);
    return NumbersFits64(R) ? static_cast<Int64>(R) : NumbersIndefinite64;
  }
  if (std::isnan(X)) {
    return NumbersIndefinite64;
  }
  // nearbyint follows the rounding mode: to nearest, ties to even, unless someone changed it.
  const Extended R = std::nearbyint(X);
  return NumbersFits64(R) ? static_cast<Int64>(R) : NumbersIndefinite64;
}

Int64 Trunc(Extended X)
{
  if (Double D; NumbersIsDouble(X, D)) {
    const Double R = std::trunc(D);
    return NumbersFits64(R) ? static_cast<Int64>(R) : NumbersIndefinite64;
  }
  if (std::isnan(X)) {
    return NumbersIndefinite64;
  }
  const Extended R = std::trunc(X);
  return NumbersFits64(R) ? static_cast<Int64>(R) : NumbersIndefinite64;
}

Extended Int(Extended X) { return std::trunc(X); }

Extended Frac(Extended X)
{
  // Infinity minus infinity would be an invalid operation, so the result is given directly.
  if (std::isinf(X)) {
    return std::numeric_limits<Extended>::quiet_NaN();
  }
  return X - std::trunc(X);
}

Integer Floor(Extended X)
{
  const Extended R = std::floor(X);
  // R is already whole, so both limits are inclusive. A not-a-number fails both comparisons and
  // gives the indefinite value.
  return (R >= -2147483648.0L && R <= 2147483647.0L) ? static_cast<Integer>(R) : NumbersIndefinite32;
}

Integer Ceil(Extended X)
{
  const Extended R = std::ceil(X);
  return (R >= -2147483648.0L && R <= 2147483647.0L) ? static_cast<Integer>(R) : NumbersIndefinite32;
}

void MaskFloatExceptions()
{
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
  // A glibc extension, hence the guard.
  fedisableexcept(FE_ALL_EXCEPT);
#endif
}

TExtendedBytes ExtendedToBytes(Extended X)
{
  TExtendedBytes B{};
  uint64_t Mantissa = 0;
  int Exponent = 0;  // biased
  const bool Negative = std::signbit(X);
  if (std::isnan(X)) {
    Exponent = 0x7FFF;
    Mantissa = 0xC000000000000000ull;
  } else if (std::isinf(X)) {
    Exponent = 0x7FFF;
    Mantissa = 0x8000000000000000ull;
  } else if (X != 0) {
    int E = 0;
    const Extended M = std::frexp(std::fabs(X), &E);  // M in [0.5, 1)
    // frexp gives a fraction below 1 while the format counts from 1, hence E - 1. For 1.0, M is
    // 0.5 and E is 1: the exponent becomes 16383 and the mantissa 2^63.
    Exponent = E - 1 + 16383;
    if (Exponent >= 0x7FFF) {
      Exponent = 0x7FFF;  // beyond the format (only with a wider Extended): infinity
      Mantissa = 0x8000000000000000ull;
    } else if (Exponent <= 0) {
      // Denormal: the value is Mantissa * 2^(-16382 - 63).
      Mantissa = static_cast<uint64_t>(std::ldexp(M, E + 16382 + 63));
      // A zero field marks a denormal; its scale is already in the mantissa.
      Exponent = 0;
    } else {
      Mantissa = static_cast<uint64_t>(std::ldexp(M, 64));
    }
  }
  for (int I = 0; I < 8; ++I) {
    B[I] = static_cast<Byte>(Mantissa >> (8 * I));
  }
  B[8] = static_cast<Byte>(Exponent & 0xFF);
  B[9] = static_cast<Byte>(((Exponent >> 8) & 0x7F) | (Negative ? 0x80 : 0));
  return B;
}

Extended BytesToExtended(std::span<const Byte, 10> B)
{
  uint64_t Mantissa = 0;
  for (int I = 0; I < 8; ++I) {
    Mantissa |= uint64_t(B[I]) << (8 * I);
  }
  const int Exponent = B[8] | ((B[9] & 0x7F) << 8);
  const bool Negative = (B[9] & 0x80) != 0;
  Extended V = 0;
  if (Exponent == 0x7FFF) {
    // The shift drops the integer bit, so only the fraction bits tell infinity from a
    // not-a-number.
    V = (Mantissa << 1) == 0 ? std::numeric_limits<Extended>::infinity()
                             : std::numeric_limits<Extended>::quiet_NaN();
  } else if (Exponent == 0) {
    V = std::ldexp(static_cast<Extended>(Mantissa), -16382 - 63);
  } else {
    // The mantissa is read as a whole number with 63 fraction bits, hence the extra -63: 2^63 with
    // exponent 16383 gives 1.
    V = std::ldexp(static_cast<Extended>(Mantissa), Exponent - 16383 - 63);
  }
  return Negative ? -V : V;
}

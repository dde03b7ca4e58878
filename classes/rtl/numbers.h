// numbers.h - the class library's rounding routines and the 10-byte extended float of files.
// Floating-point exceptions stay masked for the whole process: bad operations give infinities or
// not-a-numbers, never a trap.
#pragma once

#include <array>
#include <span>
#include <type_traits>

#include "rtl/types.h"

// To the nearest integer, halves to the even one (Round(2.5) = 2, Round(-0.5) = 0). Not-a-numbers and
// values outside Int64 give the integer indefinite, -9223372036854775808, as the FPU does.
Int64 Round(Extended X);
Int64 Trunc(Extended X);                    // toward zero; out of range as Round
Extended Int(Extended X);                   // the integer part as a float, toward zero
Extended Frac(Extended X);                  // X - Int(X), with the sign of X
Integer Floor(Extended X);                  // out of range: the 32-bit integer indefinite
Integer Ceil(Extended X);

// Every other number type takes the Extended routine, without ambiguity between float conversions.
template<class T> requires std::is_arithmetic_v<T> Int64 Round(T X) { return Round(static_cast<Extended>(X)); }
template<class T> requires std::is_arithmetic_v<T> Int64 Trunc(T X) { return Trunc(static_cast<Extended>(X)); }
template<class T> requires std::is_arithmetic_v<T> Extended Int(T X) { return Int(static_cast<Extended>(X)); }
template<class T> requires std::is_arithmetic_v<T> Extended Frac(T X) { return Frac(static_cast<Extended>(X)); }
template<class T> requires std::is_arithmetic_v<T> Integer Floor(T X) { return Floor(static_cast<Extended>(X)); }
template<class T> requires std::is_arithmetic_v<T> Integer Ceil(T X) { return Ceil(static_cast<Extended>(X)); }

// Masks every floating-point exception of the calling thread (the process start-up does it once).
void MaskFloatExceptions();

// The x87 80-bit format as files store it, little-endian: 64-bit mantissa with its explicit integer bit,
// then 15 bits exponent (bias 16383) and the sign. Infinities and not-a-numbers travel both ways;
// any 10 bytes read back without fault (unnormals read as their value).
using TExtendedBytes = std::array<Byte, 10>;
TExtendedBytes ExtendedToBytes(Extended X);
Extended BytesToExtended(std::span<const Byte, 10> Bytes);

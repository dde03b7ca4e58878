// vector_types.h - the packed value records of the math library and its constants.
// Row vectors multiplied on the left (v' = v * M); a matrix's row 3 is its translation.
#pragma once

#include <cstddef>
#include <type_traits>

#include "rtl/types.h"

struct TVector2f
{
  Single X = 0, Y = 0;
  // Components by name for an index: pointer steps from X to the next member are undefined
  // behaviour that optimizers act on; a constant index folds to the member.
  constexpr Single& operator[](int I) { switch (I) { case 0: return X; default: return Y; } }
  constexpr const Single& operator[](int I) const { switch (I) { case 0: return X; default: return Y; } }
};

struct TTexPoint
{
  Single S = 0, T = 0;
};

struct TVector3f
{
  Single X = 0, Y = 0, Z = 0;
  constexpr Single& operator[](int I) { switch (I) { case 0: return X; case 1: return Y; default: return Z; } }
  constexpr const Single& operator[](int I) const { switch (I) { case 0: return X; case 1: return Y; default: return Z; } }
};

// A point (W = 1), a direction (W = 0), a plane (a, b, c, d) or an RGBA colour.
struct TVector4f
{
  Single X = 0, Y = 0, Z = 0, W = 0;
  constexpr Single& operator[](int I) { switch (I) { case 0: return X; case 1: return Y; case 2: return Z; default: return W; } }
  constexpr const Single& operator[](int I) const { switch (I) { case 0: return X; case 1: return Y; case 2: return Z; default: return W; } }
};

struct TMatrix3f
{
  TVector3f V[3];
  TVector3f& operator[](int I) { return V[I]; }
  const TVector3f& operator[](int I) const { return V[I]; }
};

// M[row][column].
struct TMatrix4f
{
  TVector4f V[4];
  TVector4f& operator[](int I) { return V[I]; }
  const TVector4f& operator[](int I) const { return V[I]; }
};

struct TMatrix4d
{
  Double V[4][4] = {};
  Double* operator[](int I) { return V[I]; }
  const Double* operator[](int I) const { return V[I]; }
};

// Imaginary part X, Y, Z, then the real part W; the identity is (0, 0, 0, 1).
struct TQuaternion
{
  Single X = 0, Y = 0, Z = 0, W = 1;
  constexpr Single& operator[](int I) { switch (I) { case 0: return X; case 1: return Y; case 2: return Z; default: return W; } }
  constexpr const Single& operator[](int I) const { switch (I) { case 0: return X; case 1: return Y; case 2: return Z; default: return W; } }
};

struct TAABB
{
  TVector3f Min, Max;
};

// Eight corners with W = 1, in the order (+++), (+-+), (+--), (++-), (-++), (--+), (---), (-+-).
struct THmgBox
{
  TVector4f V[8];
  TVector4f& operator[](int I) { return V[I]; }
  const TVector4f& operator[](int I) const { return V[I]; }
};

static_assert(sizeof(TVector2f) == 8 && sizeof(TTexPoint) == 8);
static_assert(sizeof(TVector3f) == 12 && sizeof(TVector4f) == 16);
static_assert(sizeof(TMatrix3f) == 36 && sizeof(TMatrix4f) == 64 && sizeof(TMatrix4d) == 128);
static_assert(sizeof(TQuaternion) == 16 && sizeof(TAABB) == 24 && sizeof(THmgBox) == 128);
static_assert(std::is_standard_layout_v<TVector3f> && offsetof(TVector3f, Z) == 8);
static_assert(std::is_standard_layout_v<TVector4f> && offsetof(TVector4f, W) == 12);
static_assert(std::is_standard_layout_v<TQuaternion> && offsetof(TQuaternion, W) == 12);
static_assert(std::is_trivially_copyable_v<TMatrix4f> && std::is_trivially_copyable_v<TQuaternion>);

inline constexpr TMatrix4f IdentityMatrix4f = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Exactly the identity, element by element (so -0 counts as 0).
inline bool IsIdentityMatrix(const TMatrix4f& AMatrix)
{
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 4; ++C)
      if (AMatrix[R][C] != IdentityMatrix4f[R][C])
        return false;
  return true;
}
inline constexpr TMatrix4f ZeroMatrix4f = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
inline constexpr TVector3f NullVector3f = {0, 0, 0};
inline constexpr TVector4f NullHmgPoint = {0, 0, 0, 1};
inline constexpr TVector3f XAxis3f = {1, 0, 0};
inline constexpr TVector3f YAxis3f = {0, 1, 0};
inline constexpr TVector3f ZAxis3f = {0, 0, 1};
inline constexpr TQuaternion IdentityQuaternion = {0, 0, 0, 1};

// 1e-40 stored as a Single, where it is the denormal 9.99995e-41.
inline constexpr Single EpsilonTiny = 1e-40f;
inline constexpr Single EpsilonFine = 1e-30f;

inline constexpr Single cPi = 3.14159265358979323846f;
inline constexpr Single cPiDiv180 = 3.14159265358979323846f / 180;
inline constexpr Single c180DivPi = 180 / 3.14159265358979323846f;
inline constexpr Single c2Pi = 2 * 3.14159265358979323846f;
inline constexpr Single cPiDiv2 = 3.14159265358979323846f / 2;
inline constexpr Single cPiDiv4 = 3.14159265358979323846f / 4;
inline constexpr Single c3PiDiv4 = 3 * 3.14159265358979323846f / 4;
inline constexpr Single cInv2Pi = 1 / (2 * 3.14159265358979323846f);
inline constexpr Single cInv360 = 1.0f / 360;
inline constexpr Single c180 = 180;
inline constexpr Single c360 = 360;

// No processor-specific path exists: every routine runs the plain floating-point code.
inline constexpr bool Has3DNowExtension = false;

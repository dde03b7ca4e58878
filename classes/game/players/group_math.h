// group_math.h - the small ground-plane vector steps the group's layout, queries and route share:
// Single arithmetic on X-Z points with Y kept or zeroed, turns about Y (x' = cos a x + sin a z,
// z' = cos a z - sin a x), the +90 and -90 sides of a heading and the heading angles.
#pragma once

#include <algorithm>
#include <cmath>

#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_types.h"

namespace group_math {

inline constexpr Single cGroupPi = 3.14159265358979f;
inline constexpr Single cFar = 3.4e38f;

inline TVector3f Add(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
inline TVector3f Sub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
inline TVector3f Scale(const TVector3f& A, Single F) { return {A.X * F, A.Y * F, A.Z * F}; }
inline TVector3f AddScaled(const TVector3f& A, const TVector3f& B, Single F)
{
  return {A.X + B.X * F, A.Y + B.Y * F, A.Z + B.Z * F};
}
inline TVector3f Lerp(const TVector3f& A, const TVector3f& B, Single T)
{
  return {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T, A.Z + (B.Z - A.Z) * T};
}
inline TVector3f Flat(const TVector3f& A) { return {A.X, 0, A.Z}; }
inline Single Dot(const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
inline Single Length(const TVector3f& A) { return std::sqrt(Dot(A, A)); }
inline Single DistXZ(const TVector3f& A, const TVector3f& B) { return std::hypot(A.X - B.X, A.Z - B.Z); }
inline Single DistXZSquared(const TVector3f& A, const TVector3f& B)
{
  return (A.X - B.X) * (A.X - B.X) + (A.Z - B.Z) * (A.Z - B.Z);
}
// Unit length; the zero vector stays zero.
inline TVector3f Unit(const TVector3f& A)
{
  const Single L = Length(A);
  return L > 0 ? Scale(A, 1 / L) : TVector3f{};
}
inline TVector3f UnitXZ(const TVector3f& A) { return Unit(Flat(A)); }
// Cosine of the angle between two vectors; 0 when one is zero.
inline Single Cosine(const TVector3f& A, const TVector3f& B)
{
  const Single L = Length(A) * Length(B);
  return L > 0 ? Dot(A, B) / L : 0;
}
// Y of A x B.
inline Single CrossY(const TVector3f& A, const TVector3f& B) { return A.Z * B.X - A.X * B.Z; }
inline TVector3f Turn(const TVector3f& V, Single A)
{
  const Single C = std::cos(A), S = std::sin(A);
  return {C * V.X + S * V.Z, V.Y, C * V.Z - S * V.X};
}
inline TVector3f SidePlus(const TVector3f& H) { return Unit(Turn(H, cGroupPi / 2)); }
inline TVector3f SideMinus(const TVector3f& H) { return Unit(Turn(H, -cGroupPi / 2)); }
inline bool NearlyEqual(const TVector3f& A, const TVector3f& B)
{
  return std::fabs(A.X - B.X) < 1e-5f && std::fabs(A.Y - B.Y) < 1e-5f && std::fabs(A.Z - B.Z) < 1e-5f;
}
// The heading from an arrow angle in degrees: 0 faces -Z, 90 faces -X.
inline TVector3f HeadingFromAngle(Single ADegrees)
{
  const Single A = (ADegrees + 90) * cGroupPi / 180;
  return {std::cos(A), 0, -std::sin(A)};
}
// The signed heading angle of a unit vector from -Z, radians.
inline Single HeadingAngle(const TVector3f& H)
{
  const TVector3f Ref{0, 0, -1};
  Single A = std::acos(std::clamp(Dot(Ref, H), -1.0f, 1.0f));
  return CrossY(Ref, H) < 0 ? -A : A;
}
// The heading angle in degrees, 0 to below 360.
inline Single HeadingDegrees(const TVector3f& V)
{
  const TVector3f Ref{0, 0, -1};
  Single A = std::acos(std::clamp(Cosine(Ref, V), -1.0f, 1.0f));
  if (CrossY(Ref, V) < 0)
    A = 2 * cGroupPi - A;
  return A * 180 / cGroupPi;
}

// The least distance of two quadrilaterals' edges, or 0 when either's first corner lies inside the
// other (a point on a corner does not count).
inline Single QuadsEdgeDistance(const TQuadXZ& A, const TQuadXZ& B)
{
  if (PointInQuadXZ(A[0], A[1], A[2], A[3], B[0].X, B[0].Z) == 1 ||
      PointInQuadXZ(B[0], B[1], B[2], B[3], A[0].X, A[0].Z) == 1)
    return 0;
  Single Best = cFar;
  for (size_t I = 0; I < 4; ++I)
    for (size_t J = 0; J < 4; ++J)
      Best = std::min(Best, SegmentSegmentDistance(A[I], A[(I + 1) % 4], B[J], B[(J + 1) % 4]));
  return Best;
}

}  // namespace group_math

// vector_ops.h - value arithmetic on 3-vectors for code that computes with many small vector
// expressions (brushes, camera tracks, track-node graphs, decal chains, castle walls). Open the
// namespace in a source file, never in a header.
#pragma once

#include <cmath>

#include "qvrbase/core/vector_types.h"

namespace XVecOps {

inline TVector3f operator+(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
inline TVector3f operator-(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
inline TVector3f operator-(const TVector3f& A) { return {-A.X, -A.Y, -A.Z}; }
inline TVector3f operator*(const TVector3f& A, Single F) { return {A.X * F, A.Y * F, A.Z * F}; }
inline TVector3f operator/(const TVector3f& A, Single F) { return {A.X / F, A.Y / F, A.Z / F}; }
inline Single Dot(const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
inline TVector3f Cross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
inline Single Length(const TVector3f& A) { return std::sqrt(Dot(A, A)); }
// The unit vector; a zero vector stays zero.
inline TVector3f Normal(const TVector3f& A)
{
  const Single L = Length(A);
  return L > 0 ? A / L : A;
}
inline TVector3f Affine(const TVector4f& A) { return {A.X, A.Y, A.Z}; }
inline TVector4f Point4(const TVector3f& A) { return {A.X, A.Y, A.Z, 1}; }
inline TVector4f Dir4(const TVector3f& A) { return {A.X, A.Y, A.Z, 0}; }

} // namespace XVecOps

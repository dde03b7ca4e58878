// Camera matrices for the footprint and partition tests, in the row-vector layout the GL returns.
#pragma once

#include <cmath>

#include "qvrbase/core/vector_types.h"

// Builds projection and view matrices for row vectors, with translation in row 3, so a world point
// is multiplied by the view first and then the projection.
inline TMatrix4f TestPerspective(Single AFovY, Single AAspect, Single ANear, Single AFar)
{
  // Half the full angle in radians: 90 degrees with ANear 1 gives T = 1, the near plane's half
  // height.
  const Single T = std::tan(AFovY * 3.14159265f / 360.0f) * ANear, R = T * AAspect;
  TMatrix4f M{};
  M[0][0] = ANear / R;
  M[1][1] = ANear / T;
  M[2][2] = -(AFar + ANear) / (AFar - ANear);
  M[2][3] = -1;
  M[3][2] = -2 * AFar * ANear / (AFar - ANear);
  return M;
}

inline TMatrix4f TestLookAt(const TVector3f& AEye, const TVector3f& ATarget, const TVector3f& AUp)
{
  auto Sub = [](const TVector3f& A, const TVector3f& B) { return TVector3f{A.X - B.X, A.Y - B.Y, A.Z - B.Z}; };
  auto Cross = [](const TVector3f& A, const TVector3f& B) {
    return TVector3f{A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
  };
  auto Unit = [](const TVector3f& A) {
    const Single L = std::sqrt(A.X * A.X + A.Y * A.Y + A.Z * A.Z);
    return TVector3f{A.X / L, A.Y / L, A.Z / L};
  };
  auto Dot = [](const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; };
  // AEye must differ from ATarget and AUp must not be parallel to the view, or Unit divides by
  // zero; U already has length 1.
  const TVector3f F = Unit(Sub(ATarget, AEye)), S = Unit(Cross(F, AUp)), U = Cross(S, F);
  TMatrix4f M{};
  for (int I = 0; I < 3; ++I) {
    M[I][0] = S[I];
    M[I][1] = U[I];
    M[I][2] = -F[I];
  }
  M[3][0] = -Dot(S, AEye);
  M[3][1] = -Dot(U, AEye);
  // Positive because the third axis is -F: points ahead get negative z.
  M[3][2] = Dot(F, AEye);
  M[3][3] = 1;
  return M;
}

// art_mesh.cpp - part meshes, quaternions and the software rasteriser.
#include "tools/art-gen/art_mesh.h"

#include <algorithm>
#include <cmath>

TVector3f ArtAdd(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3f ArtSub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVector3f ArtMul(const TVector3f& A, Single S) { return {A.X * S, A.Y * S, A.Z * S}; }
TVector3f ArtCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
Single ArtDot(const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
// A zero vector comes back unchanged, which avoids a division by zero.
TVector3f ArtNormalize(const TVector3f& A)
{
  const Single L = std::sqrt(ArtDot(A, A));
  return L > 0 ? ArtMul(A, 1 / L) : A;
}

// Used with ArtQuatRotate, the product turns by B first and then by A, so swapping the arguments
// changes the result.
TQuaternion ArtQuatMul(const TQuaternion& A, const TQuaternion& B)
{
  return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
          A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W, A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
}

// The axis must have unit length, or the result is no pure rotation. A quarter turn about Y gives
// S = 0.707 and W = 0.707, and carries +X to -Z.
TQuaternion ArtQuatAxis(const TVector3f& AAxis, Single AAngle)
{
  const Single S = std::sin(AAngle / 2);
  return {AAxis.X * S, AAxis.Y * S, AAxis.Z * S, std::cos(AAngle / 2)};
}

// Gives the same result as Q * V * conjugate(Q) for a unit quaternion, using two cross products.
TVector3f ArtQuatRotate(const TQuaternion& Q, const TVector3f& V)
{
  const TVector3f U{Q.X, Q.Y, Q.Z};
  const TVector3f T = ArtMul(ArtCross(U, V), 2);
  return ArtAdd(ArtAdd(V, ArtMul(T, Q.W)), ArtCross(U, T));
}

// Appends the lower ring, the upper ring and then the two cap centres. With 4 sides that is 10
// vertices and 16 triangles. AY0 must be below AY1, or the faces turn inward and ArtRenderMesh
// drops them.
void TArtMesh::AddPrism(Integer ABone, Integer ASwatch, Integer ASides, Single ACX, Single ACZ, Single AY0, Single AY1,
                        Single ARX0, Single ARZ0, Single ARX1, Single ARZ1)
{
  const Integer Base = Integer(Positions.size());
  for (Integer Ring = 0; Ring < 2; ++Ring)
    for (Integer K = 0; K < ASides; ++K) {
      // The half step puts the corners of a 4-sided prism at 45 degrees, so its walls face along X
      // and Z. The radii reach the corners, not the walls.
      const Single A = 6.2831853f * (Single(K) + 0.5f) / Single(ASides);
      const Single RX = Ring ? ARX1 : ARX0, RZ = Ring ? ARZ1 : ARZ0;
      Positions.push_back({ACX + RX * std::cos(A), Ring ? AY1 : AY0, ACZ - RZ * std::sin(A)});
    }
  Positions.push_back({ACX, AY0, ACZ});
  Positions.push_back({ACX, AY1, ACZ});
  // Only the new vertices are filled; earlier parts keep their bone and swatch.
  Bones.resize(Positions.size(), ABone);
  Swatches.resize(Positions.size(), ASwatch);
  const Integer Bottom = Base + 2 * ASides, Top = Bottom + 1;
  for (Integer K = 0; K < ASides; ++K) {
    const Integer A = Base + K, B = Base + (K + 1) % ASides, C = A + ASides, D = B + ASides;
    Triangles.insert(Triangles.end(), {A, B, D, A, D, C, Bottom, B, A, Top, C, D});
  }
}

// Rings run from the +Y pole downward and the poles are appended last. ARings must be at least 2,
// so that there is a ring to join to them. With 4 rings and 6 sides: 3 * 6 + 2 = 20 vertices.
void TArtMesh::AddBall(Integer ABone, Integer ASwatch, const TVector3f& ACentre, const TVector3f& ARadii, Integer ARings,
                       Integer ASides)
{
  const Integer Base = Integer(Positions.size());
  for (Integer R = 1; R < ARings; ++R) {
    const Single Lat = 3.14159265f * Single(R) / Single(ARings);
    for (Integer K = 0; K < ASides; ++K) {
      const Single Lon = 6.2831853f * (Single(K) + 0.5f * Single(R % 2)) / Single(ASides);
      Positions.push_back({ACentre.X + ARadii.X * std::sin(Lat) * std::cos(Lon), ACentre.Y + ARadii.Y * std::cos(Lat),
                           ACentre.Z - ARadii.Z * std::sin(Lat) * std::sin(Lon)});
    }
  }
  Positions.push_back({ACentre.X, ACentre.Y + ARadii.Y, ACentre.Z});
  Positions.push_back({ACentre.X, ACentre.Y - ARadii.Y, ACentre.Z});
  Bones.resize(Positions.size(), ABone);
  Swatches.resize(Positions.size(), ASwatch);
  const Integer Top = Integer(Positions.size()) - 2, Bottom = Top + 1;
  // Rings count from 1, and AK wraps round, so the last side joins the first.
  const auto At = [&](Integer ARing, Integer AK) { return Base + (ARing - 1) * ASides + (AK % ASides); };
  for (Integer K = 0; K < ASides; ++K) {
    Triangles.insert(Triangles.end(), {Top, At(1, K), At(1, K + 1)});
    Triangles.insert(Triangles.end(), {Bottom, At(ARings - 1, K + 1), At(ARings - 1, K)});
    for (Integer R = 1; R + 1 < ARings; ++R) {
      // Odd rings are turned by half a side; the quads between rings follow the turn.
      const Integer A = At(R, K), B = At(R, K + 1), C = At(R + 1, K + (R % 2)), D = At(R + 1, K + 1 + (R % 2));
      Triangles.insert(Triangles.end(), {A, C, D, A, D, B});
    }
  }
}

// The axes are half extents, so the box is twice as long along each. They must form a right-handed
// set, or the faces wind inward.
void TArtMesh::AddBox(Integer ABone, Integer ASwatch, const TVector3f& ACentre, const TVector3f& AX, const TVector3f& AY,
                      const TVector3f& AZ)
{
  const Integer Base = Integer(Positions.size());
  for (Integer I = 0; I < 8; ++I)
    Positions.push_back(ArtAdd(ArtAdd(ArtAdd(ACentre, ArtMul(AX, I & 1 ? 1.0f : -1.0f)), ArtMul(AY, I & 2 ? 1.0f : -1.0f)),
                               ArtMul(AZ, I & 4 ? 1.0f : -1.0f)));
  Bones.resize(Positions.size(), ABone);
  Swatches.resize(Positions.size(), ASwatch);
  // Corner bit 0 is +X, bit 1 +Y, bit 2 +Z; each face counter-clockwise seen from outside.
  const Integer Faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& F : Faces)
    Triangles.insert(Triangles.end(), {Base + F[0], Base + F[1], Base + F[2], Base + F[0], Base + F[2], Base + F[3]});
}

TArtView ArtThreeQuarterView(Single AScale, Single AOriginX, Single AOriginY)
{
  TArtView V;
  V.Forward = ArtNormalize({-0.55f, -0.38f, -0.75f});
  // The double cross product gives the direction square to Forward that is closest to world up.
  V.Up = ArtNormalize(ArtCross(ArtCross(V.Forward, {0, 1, 0}), V.Forward));
  V.Scale = AScale;
  V.OriginX = AOriginX;
  V.OriginY = AOriginY;
  return V;
}

// Draws flat-shaded triangles in a parallel projection. Each bone index needs a pose and each
// swatch a palette entry. The depth kept in the canvas lets meshes drawn in separate calls with
// the same view hide one another.
void ArtRenderMesh(TArtCanvas& ACanvas, const TArtView& AView, const TArtMesh& AMesh,
                   const std::vector<TArtPose>& APoses, const std::vector<TArtRGB>& APalette)
{
  const TVector3f Right = ArtCross(AView.Forward, AView.Up);
  const TVector3f Light = ArtNormalize({0.5f, 0.8f, 0.6f});
  std::vector<TVector3f> World(AMesh.Positions.size()), Screen(AMesh.Positions.size());
  for (size_t I = 0; I < World.size(); ++I) {
    World[I] = APoses[size_t(AMesh.Bones[I])].Apply(AMesh.Positions[I]);
    // The vertical term is subtracted because canvas rows count downward.
    Screen[I] = {AView.OriginX + AView.Scale * ArtDot(World[I], Right), AView.OriginY - AView.Scale * ArtDot(World[I], AView.Up),
                 ArtDot(World[I], AView.Forward)};
  }
  for (size_t T = 0; T + 2 < AMesh.Triangles.size(); T += 3) {
    const size_t A = size_t(AMesh.Triangles[T]), B = size_t(AMesh.Triangles[T + 1]), C = size_t(AMesh.Triangles[T + 2]);
    const TVector3f N = ArtNormalize(ArtCross(ArtSub(World[B], World[A]), ArtSub(World[C], World[A])));
    // A triangle without area has a zero normal, gives 0 here and is skipped as well.
    if (ArtDot(N, AView.Forward) >= 0)
      continue;                                   // facing away
    // A face pointing straight up gets 0.35 + 0.2 + 0.65 * 0.716, about 1.02, so the factor can
    // pass 1.
    const Single Lit = 0.35f + 0.2f * std::max(N.Y, 0.0f) + 0.65f * std::max(ArtDot(N, Light), 0.0f);
    const TArtRGB Color = ArtScale(APalette[size_t(AMesh.Swatches[A])], Lit);
    const TVector3f& P0 = Screen[A];
    const TVector3f& P1 = Screen[B];
    const TVector3f& P2 = Screen[C];
    // Twice the signed area. Dividing by it makes the weights positive inside the triangle
    // whichever way it winds on screen.
    const Single Area = (P1.X - P0.X) * (P2.Y - P0.Y) - (P1.Y - P0.Y) * (P2.X - P0.X);
    if (std::abs(Area) < 1e-6f)
      continue;
    // The box is clipped to the canvas; a triangle wholly outside leaves an empty range and draws
    // nothing.
    const Integer X0 = std::max(0, Integer(std::floor(std::min({P0.X, P1.X, P2.X}))));
    const Integer X1 = std::min(ACanvas.Width() - 1, Integer(std::ceil(std::max({P0.X, P1.X, P2.X}))));
    const Integer Y0 = std::max(0, Integer(std::floor(std::min({P0.Y, P1.Y, P2.Y}))));
    const Integer Y1 = std::min(ACanvas.Height() - 1, Integer(std::ceil(std::max({P0.Y, P1.Y, P2.Y}))));
    for (Integer Y = Y0; Y <= Y1; ++Y)
      for (Integer X = X0; X <= X1; ++X) {
        const Single PX = Single(X) + 0.5f, PY = Single(Y) + 0.5f;
        const Single W0 = ((P1.X - PX) * (P2.Y - PY) - (P1.Y - PY) * (P2.X - PX)) / Area;
        const Single W1 = ((P2.X - PX) * (P0.Y - PY) - (P2.Y - PY) * (P0.X - PX)) / Area;
        const Single W2 = 1 - W0 - W1;
        // Pixels exactly on an edge count as inside, so neighbouring triangles leave no gap
        // between them.
        if (W0 < 0 || W1 < 0 || W2 < 0)
          continue;
        const Single Z = W0 * P0.Z + W1 * P1.Z + W2 * P2.Z;
        Single& D = ACanvas.Depth(X, Y);
        // Smaller is nearer; at equal depth the pixel drawn first stays.
        if (Z >= D)
          continue;
        D = Z;
        ACanvas.Set(X, Y, Color);
      }
  }
}

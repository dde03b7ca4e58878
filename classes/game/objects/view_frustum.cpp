// view_frustum.cpp - footprint geometry and the view frustum.
#include "game/objects/view_frustum.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/geometry.h"

namespace {

TVector3f VfSub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVector3f VfAdd(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3f VfScaled(const TVector3f& A, Single F) { return {A.X * F, A.Y * F, A.Z * F}; }
Single VfDot(const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
TVector3f VfCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
Single VfLength(const TVector3f& A) { return std::sqrt(VfDot(A, A)); }
// A zero vector comes back unchanged instead of being divided by zero, so callers can detect a
// missing direction by its length.
TVector3f VfUnit(const TVector3f& A)
{
  const Single L = VfLength(A);
  return L > 0 ? VfScaled(A, 1 / L) : A;
}
bool VfCoincide(const TVector3f& A, const TVector3f& B)
{
  return std::fabs(A.X - B.X) <= 1e-5f && std::fabs(A.Y - B.Y) <= 1e-5f && std::fabs(A.Z - B.Z) <= 1e-5f;
}
TVector3f VfFlat(const TVector3f& A) { return {A.X, 0, A.Z}; }

// Testing the four corners is enough: a convex quad that holds them also holds everything between
// them.
bool VfQuadHoldsAll(const TQuadXZ& AQuad, const TQuadXZ& APoints)
{
  for (const TVector3f& P : APoints)
    if (!PointInConvexQuad(AQuad, P.X, P.Z))
      return false;
  return true;
}

// A supporting line candidate of the merge: two points.
struct TVfLine
{
  TVector3f A, B;
};

// Whether the line A-B crosses the segment S-E strictly between its ends, at a point apart from A and B.
bool VfLineCutsSegment(const TVfLine& L, const TVector3f& S, const TVector3f& E)
{
  Single X, Z;
  if (LineCrossingOutsideSegment2D(X, Z, L.A.X, L.A.Z, L.B.X, L.B.Z, S.X, S.Z, E.X, E.Z))
    return false;
  // A candidate usually runs through corners of the quads and touches their sides there. A
  // crossing within 1e-4 of A or B on both axes is such a touch, not a cut.
  auto Apart = [X, Z](const TVector3f& P) { return std::fabs(P.X - X) > 1e-4f || std::fabs(P.Z - Z) > 1e-4f; };
  return Apart(L.A) && Apart(L.B);
}

// Keeps a line only if it can bound the merged quad, with P and Q both on the same side of it.
bool VfCandidateKept(const TVfLine& L, const TQuadXZ& P, const TQuadXZ& Q)
{
  for (const TQuadXZ* R : {&P, &Q})
    for (const TVector3f& Pt : {L.A, L.B})
      if (PointInQuadXZ((*R)[0], (*R)[1], (*R)[2], (*R)[3], Pt.X, Pt.Z) == 1)
        return false;
  for (const TQuadXZ* R : {&P, &Q})
    for (int I = 0; I < 4; ++I)
      if (VfLineCutsSegment(L, (*R)[size_t(I)], (*R)[size_t((I + 1) % 4)]))
        return false;
  // A line running between the two quads cuts no side of either, yet separates them; it does cut
  // the segments joining their corners.
  for (const TVector3f& A : P)
    for (const TVector3f& B : Q)
      if (VfLineCutsSegment(L, A, B))
        return false;
  return true;
}

}  // namespace

// ---- footprint geometry

bool QuadIsEmpty(const TQuadXZ& AQuad)
{
  for (const TVector3f& P : AQuad)
    if (P.X != 0 || P.Y != 0 || P.Z != 0)
      return false;
  return true;
}

TXFootprintBox BoundingBoxOfPoints(const TQuadXZ& AQuad)
{
  // The bounds start inverted, so the first point replaces both.
  TXFootprintBox B{{cXFootprintExtreme, cXFootprintExtreme, cXFootprintExtreme},
                   {-cXFootprintExtreme, -cXFootprintExtreme, -cXFootprintExtreme}};
  for (const TVector3f& P : AQuad)
    for (int I = 0; I < 3; ++I) {
      B.Min[I] = std::min(B.Min[I], P[I]);
      B.Max[I] = std::max(B.Max[I], P[I]);
    }
  return B;
}

Integer SignWithTolerance(Single AValue)
{
  if (std::fabs(AValue) < 0.001f)
    return 0;
  return AValue < 0 ? -1 : 1;
}

// Takes the cross product of the vectors from the point to both ends of each side; inside, all
// signs agree, whichever way the quad winds. For the square (0,0), (2,0), (2,2), (0,2), the point
// (1,1) gives 2 at each side, while (3,1) gives 2 and then -2 and is refused. A quad collapsed to
// one point gives zero throughout and accepts any point, so MergeQuads and FitLightRect rule out
// empty quads first.
bool PointInConvexQuad(const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D, Single AX, Single AZ)
{
  const TVector3f* Corners[4] = {&A, &B, &C, &D};
  Integer Seen = 0;
  for (int I = 0; I < 4; ++I) {
    const TVector3f& S = *Corners[I];
    const TVector3f& E = *Corners[(I + 1) % 4];
    const Integer Sign = SignWithTolerance((S.X - AX) * (E.Z - AZ) - (E.X - AX) * (S.Z - AZ));
    // The point lies on the line of this side, which then has no say; the other sides still
    // decide.
    if (Sign == 0)
      continue;
    if (Seen != 0 && Sign != Seen)
      return false;
    Seen = Sign;
  }
  return true;
}

bool PointInConvexQuad(const TQuadXZ& AQuad, Single AX, Single AZ)
{
  return PointInConvexQuad(AQuad[0], AQuad[1], AQuad[2], AQuad[3], AX, AZ);
}

TXQuadRectContact QuadMeetsRect(const TQuadXZ& AQuad, const TGameRect& ARect)
{
  const TQuadXZ Rect = {{{ARect.X1, 0, ARect.Y1}, {ARect.X1, 0, ARect.Y2}, {ARect.X2, 0, ARect.Y2}, {ARect.X2, 0, ARect.Y1}}};
  if (PointInConvexQuad(AQuad, ARect.X1, ARect.Y1) && PointInConvexQuad(AQuad, ARect.X2, ARect.Y1) &&
      PointInConvexQuad(AQuad, ARect.X2, ARect.Y2) && PointInConvexQuad(AQuad, ARect.X1, ARect.Y2))
    return {true, true};
  for (const TVector3f& P : AQuad)
    if (PointInConvexQuad(Rect, P.X, P.Z))
      return {true, false};
  for (const TVector3f& P : Rect)
    if (PointInConvexQuad(AQuad, P.X, P.Z))
      return {true, false};
  // Two shapes can overlap with no corner inside the other: a strip with x from -5 to 5 and z from
  // 1 to 2 passes right through a rectangle from 0 to 3 on both axes. Only the side crossings
  // reveal that.
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J) {
      const TVector3f &A = AQuad[size_t(I)], &B = AQuad[size_t((I + 1) % 4)];
      const TVector3f &C = Rect[size_t(J)], &D = Rect[size_t((J + 1) % 4)];
      Single X, Z;
      if (SegmentIntersect2D(X, Z, A.X, A.Z, B.X, B.Z, C.X, C.Z, D.X, D.Z))
        return {true, false};
    }
  return {};
}

bool IsAxisParallelQuad(const TQuadXZ& AQuad)
{
  for (int I = 0; I < 4; ++I) {
    const TVector3f &A = AQuad[size_t(I)], &B = AQuad[size_t((I + 1) % 4)];
    if (std::fabs(std::fabs(A.X) - std::fabs(B.X)) > 1e-4f && std::fabs(std::fabs(A.Z) - std::fabs(B.Z)) > 1e-4f)
      return false;
  }
  return true;
}

TQuadXZ OrderQuad(std::span<const TVector3f> APoints)
{
  TQuadXZ Out{};
  if (APoints.size() != 4)
    return Out;
  // Tries the 24 orders of four different points until segment A-C crosses B-D. Those are then the
  // diagonals, so A, B, C, D runs around the quad. The start corner and winding depend on the
  // input order, which is why FootprintOver aligns them afterwards.
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      for (int K = 0; K < 4; ++K)
        for (int L = 0; L < 4; ++L) {
          if (I == J || I == K || I == L || J == K || J == L || K == L)
            continue;
          const TVector3f &A = APoints[size_t(I)], &B = APoints[size_t(J)], &C = APoints[size_t(K)], &D = APoints[size_t(L)];
          Single X, Z;
          if (SegmentIntersect2DEx(true, X, Z, A.X, A.Z, C.X, C.Z, B.X, B.Z, D.X, D.Z))
            return {A, B, C, D};
        }
  return Out;
}

TVector3f PlanePoint(const TVector4f& APlane)
{
  // The point is taken on the first axis whose normal component is usable. Ground at height 5 is
  // the plane (0, 1, 0, -5), which gives (0, 5, 0); a plane with no normal gives the origin.
  TVector3f P{};
  if (std::fabs(APlane.X) > 1e-10f)
    P.X = -APlane.W / APlane.X;
  else if (std::fabs(APlane.Y) > 1e-10f)
    P.Y = -APlane.W / APlane.Y;
  else if (std::fabs(APlane.Z) > 1e-10f)
    P.Z = -APlane.W / APlane.Z;
  return P;
}

bool SegmentCrossesPlane(const TVector3f& A, const TVector3f& B, const TVector4f& APlane, TVector3f& AOut)
{
  const TVector3f Origin = PlanePoint(APlane), Normal = {APlane.X, APlane.Y, APlane.Z};
  const TVector3f Dir = VfSub(B, A);
  const Single Denominator = VfDot(Dir, Normal);
  if (std::fabs(Denominator) <= 1e-10f)
    return false;
  // T is the fraction of the way from A to B. From height 10 to 0 with the plane at 4, it is (4 -
  // 10) / -10 = 0.6, and the point lands at height 4.
  const Single T = VfDot(VfSub(Origin, A), Normal) / Denominator;
  if (!(T > 0))
    return false;
  // An end exactly on the plane counts as not in front. A segment arriving there from the front
  // still crosses, at T = 1, while one starting there was already refused by T = 0.
  const bool FrontA = VfDot(VfSub(A, Origin), Normal) > 0, FrontB = VfDot(VfSub(B, Origin), Normal) > 0;
  if (FrontA == FrontB)
    return false;
  AOut = VfAdd(A, VfScaled(Dir, T));
  return true;
}

TQuadXZ MinAreaRect(const TQuadXZ& P, const TQuadXZ& Q)
{
  TVector3f All[8];
  for (int I = 0; I < 4; ++I) {
    All[I] = VfFlat(P[size_t(I)]);
    All[I + 4] = VfFlat(Q[size_t(I)]);
  }
  TQuadXZ Best{};
  Single BestArea = cXFootprintExtreme;
  // Only the directions of P's first two sides are tried, so the result is the smaller of at most
  // two rectangles and depends on which quad is passed as P. If both sides have no length, the
  // empty quad is returned.
  for (int Side = 0; Side < 2; ++Side) {
    const TVector3f U = VfUnit(VfSub(All[Side + 1], All[Side]));
    if (VfLength(U) == 0)
      continue;
    const TVector3f V = {-U.Z, 0, U.X};
    Single U0 = cXFootprintExtreme, U1 = -cXFootprintExtreme, V0 = cXFootprintExtreme, V1 = -cXFootprintExtreme;
    for (const TVector3f& C : All) {
      U0 = std::min(U0, VfDot(C, U));
      U1 = std::max(U1, VfDot(C, U));
      V0 = std::min(V0, VfDot(C, V));
      V1 = std::max(V1, VfDot(C, V));
    }
    // U and V are perpendicular unit vectors, so distances measured along them convert straight
    // back to ground points.
    auto At = [&](Single AU, Single AV) { return VfAdd(VfScaled(U, AU), VfScaled(V, AV)); };
    const TQuadXZ R = {At(U0, V0), At(U1, V0), At(U1, V1), At(U0, V1)};
    const Single Area = (U1 - U0) * (V1 - V0);
    if (Area < BestArea) {
      BestArea = Area;
      Best = R;
    }
  }
  return Best;
}

TQuadXZ MergeQuads(const TQuadXZ& P, const TQuadXZ& Q)
{
  // Empty quads must go first: the containment tests below would find that an empty quad holds
  // everything and return it.
  if (QuadIsEmpty(P))
    return Q;
  if (QuadIsEmpty(Q) || QuadEqual(P, Q))
    return P;
  if (VfQuadHoldsAll(Q, P))
    return Q;
  if (VfQuadHoldsAll(P, Q))
    return P;
  // The joint bounding box holds both quads, so the line search is not needed; heights become 0.
  if (IsAxisParallelQuad(P) && IsAxisParallelQuad(Q)) {
    TXFootprintBox A = BoundingBoxOfPoints(P);
    const TXFootprintBox B = BoundingBoxOfPoints(Q);
    for (int I = 0; I < 3; ++I) {
      A.Min[I] = std::min(A.Min[I], B.Min[I]);
      A.Max[I] = std::max(A.Max[I], B.Max[I]);
    }
    return {{{A.Min.X, 0, A.Min.Z}, {A.Min.X, 0, A.Max.Z}, {A.Max.X, 0, A.Max.Z}, {A.Max.X, 0, A.Min.Z}}};
  }
  // Candidate supporting lines for the side pairs (b, c) = (1, 0), (3, 2), (2, 1), (3, 0).
  static const int Pairs[4][2] = {{1, 0}, {3, 2}, {2, 1}, {3, 0}};
  std::vector<TVfLine> Candidates[4];
  for (int K = 0; K < 4; ++K) {
    const size_t B = size_t(Pairs[K][0]), C = size_t(Pairs[K][1]);
    std::vector<TVfLine> All;
    // Two coinciding corners give no direction, so a short line is laid through them parallel to
    // the other quad's matching side.
    if (VfCoincide(P[B], P[C])) {
      const TVector3f D = VfScaled(VfSub(Q[C], Q[B]), 0.003f);
      All.push_back({VfAdd(P[C], D), VfSub(P[C], D)});
    } else
      All.push_back({P[B], P[C]});
    if (!VfCoincide(P[C], Q[B]))
      All.push_back({P[C], Q[B]});
    if (!VfCoincide(P[B], Q[C]))
      All.push_back({P[B], Q[C]});
    if (VfCoincide(Q[B], Q[C])) {
      const TVector3f D = VfScaled(VfSub(P[C], P[B]), 0.003f);
      All.push_back({VfAdd(Q[C], D), VfSub(Q[C], D)});
    } else
      All.push_back({Q[B], Q[C]});
    for (const TVfLine& L : All)
      if (VfCandidateKept(L, P, Q))
        Candidates[K].push_back(L);
    // If no candidate survives, all four go in unfiltered. Every list then has an entry, which the
    // nested loops and the front() calls of the fallback rely on.
    if (Candidates[K].empty())
      Candidates[K] = {{P[B], P[C]}, {P[C], Q[B]}, {P[B], Q[C]}, {Q[B], Q[C]}};
  }
  auto Cross = [](const TVfLine& A, const TVfLine& B, TVector3f& AOut) {
    Single X, Z;
    if (LineIntersect2D(X, Z, A.A.X, A.A.Z, A.B.X, A.B.Z, B.A.X, B.A.Z, B.B.X, B.B.Z))
      AOut = {X, 0, Z};
  };
  TQuadXZ R{};
  for (const TVfLine& L10 : Candidates[0])
    for (const TVfLine& L32 : Candidates[1])
      for (const TVfLine& L21 : Candidates[2])
        for (const TVfLine& L30 : Candidates[3]) {
          // Corner n is where the two lines whose side pairs share index n meet: pairs (1, 0) and
          // (3, 0) give corner 0, pairs (1, 0) and (2, 1) give corner 1. This works only if P and
          // Q number their corners alike.
          Cross(L10, L30, R[0]);
          Cross(L10, L21, R[1]);
          Cross(L32, L21, R[2]);
          Cross(L32, L30, R[3]);
          TQuadXZ G = R;
          QuadScaleAboutCentreXZ(G, 2);
          bool Near = true;
          // Nearly parallel lines meet very far out, so a combination with a corner more than
          // 10000 from the origin on the ground is refused.
          for (const TVector3f& C : G)
            Near = Near && std::sqrt(C.X * C.X + C.Z * C.Z) <= 10000;
          // The first combination that holds both quads is taken; it need not be the smallest. The
          // test uses the scaled copy because that is the quad returned.
          if (Near && VfQuadHoldsAll(G, P) && VfQuadHoldsAll(G, Q))
            return G;
        }
  const TVfLine& A = Candidates[0].front();
  const TVfLine& B = Candidates[1].front();
  // The line ends are swapped to restore the corner order: if P's own sides lead both lists, A is
  // P[1]-P[0] and B is P[3]-P[2], so F starts as P[0], P[1], P[2], P[3].
  TQuadXZ F = {A.B, A.A, B.B, B.A};
  QuadScaleAboutCentreXZ(F, 2);
  if (!VfQuadHoldsAll(F, P) || !VfQuadHoldsAll(F, Q)) {
    F[0] = P[0];
    F[1] = Q[1];
  }
  return F;
}

TXLightRect FitLightRect(const TVector3f& ALight, const TQuadXZ& ANear, const TQuadXZ& AFar, Single ADepth,
                         const TVector3f& ACentre)
{
  TXLightRect Out;
  Out.Centre = ACentre;
  const TVector3f L = VfUnit(ALight);
  // Removes the part of a point that lies along the light, leaving its position in the plane
  // across it.
  auto Project = [&L](const TVector3f& P) { return VfSub(P, VfScaled(L, VfDot(P, L))); };
  TQuadXZ N, F;
  for (size_t I = 0; I < 4; ++I) {
    N[I] = Project(ANear[I]);
    F[I] = Project(AFar[I]);
  }
  // U follows a near side and V is perpendicular to both U and the light, so the pair spans the
  // plane across the light. If the two near corners project to one point, both become zero, no
  // rectangle is found, and the given centre stays.
  const TVector3f U = VfUnit(VfSub(N[0], N[1]));
  const TVector3f V = VfUnit(VfCross(U, L));
  Out.Axis = U;
  TQuadXZ N2, F2;
  for (size_t I = 0; I < 4; ++I) {
    // The plane coordinates go into x (along V) and z (along U) so that the ground-quad routines
    // can work on them.
    N2[I] = {VfDot(N[I], V), 0, VfDot(N[I], U)};
    F2[I] = {VfDot(F[I], V), 0, VfDot(F[I], U)};
  }
  const TQuadXZ R = MinAreaRect(N2, F2);
  const TVector3f E1 = VfSub(R[0], R[1]), E2 = VfSub(R[1], R[2]);
  const Single L1 = VfLength(E1);
  if (L1 > 0) {
    // The sides of a rectangle are perpendicular, so the dot product adds nothing. Sides of 6 and
    // 4 give 6 / 2 = 3 here and 24 / 12 = 2 below.
    Out.HalfExtent1 = L1 / 2 + std::fabs(VfDot(E1, E2)) / (2 * L1);
    Out.HalfExtent2 = VfLength(VfCross(E1, E2)) / (2 * L1);
  }
  TQuadXZ Grown = R;
  QuadScaleAboutCentreXZ(Grown, 0.01f);
  // Corners that define the rectangle lie on its border, so the containment check uses a slightly
  // scaled copy to absorb rounding.
  if (!QuadIsEmpty(R) && VfQuadHoldsAll(Grown, N2) && VfQuadHoldsAll(Grown, F2)) {
    const TVector3f M = VfScaled(VfAdd(R[0], R[2]), 0.5f);
    // Undoes the change of coordinates: M.X runs along V and M.Z along U. The projection dropped
    // the position along the light, so it is taken from the first near corner.
    Out.Centre = VfAdd(VfAdd(VfScaled(V, M.X), VfScaled(U, M.Z)), VfScaled(L, VfDot(ANear[0], L)));
  }
  Out.Eye = VfAdd(Out.Centre, VfScaled(L, ADepth / 2));
  return Out;
}

// ---- view frustum

TXLightView TXViewFrustum::FitLightView(const TVector3f& ALight, const TQuadXZ& ANear, const TQuadXZ& AFar, Single ADepth) const
{
  TVector3f Mid{};
  // One eighth of each corner sums to their average, the fallback centre for FitLightRect.
  for (size_t I = 0; I < 4; ++I)
    Mid = VfAdd(Mid, VfScaled(VfAdd(ANear[I], AFar[I]), 0.125f));
  const TQuadXZ& N = ANear;
  const TQuadXZ& F = AFar;
  TVector3f L = ALight;
  // A light without direction cannot be normalised, so it is treated as shining along the
  // vertical.
  if (VfLength(L) < 1e-6f)
    L = {0, 1, 0};
  L = VfUnit(L);
  const TXLightRect R = FitLightRect(L, N, F, ADepth, Mid);
  TXLightView Out;
  Out.Eye = R.Eye;
  Out.Target = R.Centre;
  // The axis is either a unit vector or zero, so 0.5 separates the two cases. Without an axis, Y
  // serves as up unless the light is close to vertical, where Y would be nearly parallel to it and
  // the cross product for Right would collapse; then Z is used.
  Out.Up = VfLength(R.Axis) > 0.5f ? R.Axis : (std::fabs(L.Y) < 0.9f ? TVector3f{0, 1, 0} : TVector3f{0, 0, 1});
  // The half sides along the view's right (Up x -L) and up directions.
  const TVector3f Right = VfUnit(VfCross(VfScaled(L, -1), Out.Up));
  const TVector3f Up = VfUnit(VfCross(Right, VfScaled(L, -1)));
  for (const TQuadXZ* Q : {&N, &F})
    for (const TVector3f& P : *Q) {
      const TVector3f D = VfSub(P, Out.Target);
      // The box is symmetric about the target, so the farthest corner on either side sets the half
      // width.
      Out.HalfWidth = std::max(Out.HalfWidth, std::fabs(VfDot(D, Right)));
      Out.HalfHeight = std::max(Out.HalfHeight, std::fabs(VfDot(D, Up)));
    }
  // Never wider nor higher than the map: a far plane beyond it widens the box for nothing.
  if (MaxWidth > 0)
    Out.HalfWidth = std::min(Out.HalfWidth, Single(MaxWidth));
  if (MaxHeight > 0)
    Out.HalfHeight = std::min(Out.HalfHeight, Single(MaxHeight));
  // Applied last so that corners falling on one line still leave a box with some size.
  Out.HalfWidth = std::max(Out.HalfWidth, 1e-3f);
  Out.HalfHeight = std::max(Out.HalfHeight, 1e-3f);
  return Out;
}

// Clears only the planes and corners; the shadow corners, ground height, depth factor and map
// limits keep their values.
void TXViewFrustum::Reset()
{
  FPlanes = {};
  FCorners = {};
}

void TXViewFrustum::ExtractFromMatrix(const TMatrix4f& AProjection, const TMatrix4f& AModelView)
{
  TMatrix4f M;
  Mat4Multiply(AModelView, AProjection, M);
  // With row vectors, column j of M yields clip component j, and a point is inside while each of
  // x, y and z lies between -w and w. The right plane is therefore w - x >= 0; for an identity
  // matrix it becomes (-1, 0, 0, 1), that is x <= 1. Normals point inward and are not scaled to
  // unit length.
  for (int I = 0; I < 4; ++I) {
    FPlanes[fpRight][I] = M[I][3] - M[I][0];
    FPlanes[fpLeft][I] = M[I][3] + M[I][0];
    FPlanes[fpBottom][I] = M[I][3] + M[I][1];
    FPlanes[fpTop][I] = M[I][3] - M[I][1];
    FPlanes[fpFar][I] = M[I][3] - M[I][2];
    FPlanes[fpNear][I] = M[I][3] + M[I][2];
  }
  ComputeCorners();
}

void TXViewFrustum::ComputeCorners()
{
  const auto& P = FPlanes;
  IntersectThreePlanes(P[fpTop], P[fpNear], P[fpLeft], FCorners[fcTopNearLeft]);
  IntersectThreePlanes(P[fpTop], P[fpFar], P[fpLeft], FCorners[fcTopFarLeft]);
  IntersectThreePlanes(P[fpTop], P[fpFar], P[fpRight], FCorners[fcTopFarRight]);
  IntersectThreePlanes(P[fpTop], P[fpNear], P[fpRight], FCorners[fcTopNearRight]);
  IntersectThreePlanes(P[fpBottom], P[fpNear], P[fpLeft], FCorners[fcBottomNearLeft]);
  IntersectThreePlanes(P[fpBottom], P[fpFar], P[fpLeft], FCorners[fcBottomFarLeft]);
  IntersectThreePlanes(P[fpBottom], P[fpFar], P[fpRight], FCorners[fcBottomFarRight]);
  IntersectThreePlanes(P[fpBottom], P[fpNear], P[fpRight], FCorners[fcBottomNearRight]);
  const auto& C = FCorners;
  // Here the four near corners come first, and each far corner sits four places after the near
  // corner on its own edge, which the loop below depends on.
  FShadowCorners = {C[fcBottomNearLeft], C[fcTopNearLeft], C[fcTopNearRight], C[fcBottomNearRight],
                    C[fcBottomFarLeft], C[fcTopFarLeft], C[fcTopFarRight], C[fcBottomFarRight]};
  // Moves each far corner along its edge: a factor of 1 leaves it in place, and 0.5 halves the
  // depth of the volume.
  for (size_t I = 4; I < 8; ++I)
    FShadowCorners[I] = VfAdd(FShadowCorners[I - 4], VfScaled(VfSub(FShadowCorners[I], FShadowCorners[I - 4]), DepthFactor));
}

TQuadXZ TXViewFrustum::Footprint(const std::array<TVector3f, 8>& ACorners, TXVector3fList& APoints)
{
  // The volume's twelve edges in the index order of FCorners: four joining top to bottom, then the
  // top ring, then the bottom ring.
  static const int Edges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                   {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  APoints.Clear();
  const TVector4f Plane = GroundPlane();
  for (const auto& E : Edges) {
    TVector3f P;
    // Edges that meet at a corner on the plane can report the same point, and a duplicate would
    // spoil the count of four.
    if (SegmentCrossesPlane(ACorners[size_t(E[0])], ACorners[size_t(E[1])], Plane, P))
      APoints.AddUnique(P);
  }
  // Returns before &APoints[0] is formed, which needs at least one element.
  if (APoints.Count() == 0)
    return {};
  // A plane can also cut the volume in three, five or six points; OrderQuad turns those into the
  // empty quad.
  return OrderQuad(std::span<const TVector3f>(&APoints[0], size_t(APoints.Count())));
}

TQuadXZ TXViewFrustum::UpdateGroundFootprint()
{
  ComputeCorners();
  return Footprint(FCorners, FGroundPoints);
}

TQuadXZ TXViewFrustum::UpdateShadowFootprint()
{
  ComputeCorners();
  // The shadow corners back in the layout of the volume's corners.
  const auto& S = FShadowCorners;
  // Footprint pairs corners by FCorners index, so passing the shadow order directly would join
  // corners that share no edge. The separate point list leaves GroundPoints() untouched.
  const std::array<TVector3f, 8> C = {S[1], S[5], S[6], S[2], S[0], S[4], S[7], S[3]};
  return Footprint(C, FShadowGroundPoints);
}

TQuadXZ TXViewFrustum::FootprintOver(std::span<const Single> AHeights)
{
  // The span must hold at least one height, as the first is read unconditionally.
  GroundHeight = AHeights[0];
  TQuadXZ Result = UpdateGroundFootprint();
  // MergeQuads pairs sides by corner index, so the first quad gets a fixed corner order and each
  // later one is matched to the running result.
  QuadReorderCornersXZ(Result[0], Result[1], Result[2], Result[3]);
  for (size_t I = 1; I < AHeights.size(); ++I) {
    GroundHeight = AHeights[I];
    TQuadXZ Next = UpdateGroundFootprint();
    QuadMatchCornerOrder(Next, Result);
    // A height at which the plane yields no quad adds nothing, because MergeQuads returns the
    // other operand.
    Result = MergeQuads(Result, Next);
  }
  return Result;
}

TQuadXZ TXViewFrustum::FootprintBetween(Single AH1, Single AH2)
{
  const Single H[] = {AH1, AH2};
  return FootprintOver(H);
}

TQuadXZ TXViewFrustum::FootprintBetween3(Single AH1, Single AH2, Single AH3)
{
  const Single H[] = {AH1, AH2, AH3};
  return FootprintOver(H);
}

TQuadXZ TXViewFrustum::FootprintBetween4(Single AH1, Single AH2, Single AH3, Single AH4)
{
  const Single H[] = {AH1, AH2, AH3, AH4};
  return FootprintOver(H);
}

// Picks the near corner height that is neither the lowest nor the highest of the left edge.
// Looking down with near heights 10.5 and 9.5 and far heights 5 and -40, the near top is the
// highest, so 9.5 is returned. The bottom is returned without a check of its own.
Single TXViewFrustum::NearMiddleHeight() const
{
  const Single TN = FCorners[fcTopNearLeft].Y, TF = FCorners[fcTopFarLeft].Y;
  const Single BN = FCorners[fcBottomNearLeft].Y, BF = FCorners[fcBottomFarLeft].Y;
  const Single Lo = std::min({TN, TF, BN, BF}), Hi = std::max({TN, TF, BN, BF});
  return std::fabs(TN - Lo) > 1e-10f && std::fabs(TN - Hi) > 1e-10f ? TN : BN;
}

// Looks for the far counterpart, top before bottom: the same heights give 5. If both far corners
// are extremes, the lower near corner stands in.
Single TXViewFrustum::FarMiddleHeight() const
{
  const Single TN = FCorners[fcTopNearLeft].Y, TF = FCorners[fcTopFarLeft].Y;
  const Single BN = FCorners[fcBottomNearLeft].Y, BF = FCorners[fcBottomFarLeft].Y;
  const Single Lo = std::min({TN, TF, BN, BF}), Hi = std::max({TN, TF, BN, BF});
  if (std::fabs(TF - Lo) > 1e-10f && std::fabs(TF - Hi) > 1e-10f)
    return TF;
  if (std::fabs(BF - Lo) > 1e-10f && std::fabs(BF - Hi) > 1e-10f)
    return BF;
  return std::min(TN, BN);
}

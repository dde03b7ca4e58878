/*
 * Turns the current view volume into the quad of ground it covers. XComputeFootprint first cuts
 * the volume at its two middle heights, asks the callback for the ground range under that trial
 * quad, then merges cuts across the real range. The callers that use the GL matrices fill a
 * frustum through XCurrentViewFrustum before cutting it at height 0.
 */
#include "game/objects/view_footprint.h"

#include <algorithm>

#include "qvrbase/scene/opengl.h"

TXGroundFootprint XComputeFootprint(TXViewFrustum& AFrustum, const TXGroundHeightRange& AGround, Single AObjectsHeight)
{
  constexpr Single E = 0.01f;
  const auto& C = AFrustum.Corners();
  const Single NB = C[TXViewFrustum::fcBottomNearLeft].Y, NT = C[TXViewFrustum::fcTopNearLeft].Y;
  const Single FB = C[TXViewFrustum::fcBottomFarLeft].Y, FT = C[TXViewFrustum::fcTopFarLeft].Y;
  const Single L = std::min({NB, NT, FB, FT}), U = std::max({NB, NT, FB, FT});
  const Single M1 = AFrustum.NearMiddleHeight();
  // The last left-edge height that is none of M1, L and U. Level corners leave fewer than two
  // middle heights: then L serves, as any height of [L, U] does.
  Single M2 = L;
  for (const Single H : {NB, NT, FB, FT})
    if (H != M1 && H != L && H != U)
      M2 = H;
  const TQuadXZ First = AFrustum.FootprintBetween(M2 - E, M1 - E);
  Single H0 = 1, H1 = 0;
  if (AGround)
    AGround(First, H0, H1);
  if (H0 > H1)
    H0 = H1 = 0;                               // no ground under the guess: the ground plane
  H1 += AObjectsHeight;
  // A plane below the lowest corner misses the volume, so the cut starts just above it: with L =
  // -40 and ground at -50, H0 becomes -39.99.
  if (H0 < L)
    H0 = L + E;
  // The cross-section changes shape at a middle corner height, so each one inside the range adds a
  // cut of its own.
  const bool A = M1 >= H0 && M1 <= H1, B = M2 >= H0 && M2 <= H1;
  TXGroundFootprint R;
  R.Low = H0;
  R.High = H1;
  if (A && B)
    R.Quad = AFrustum.FootprintBetween4(H0, M1 - E, M2 + E, H1);
  else if (A)
    R.Quad = AFrustum.FootprintBetween3(H0, M1 - E, H1);
  else if (B)
    R.Quad = AFrustum.FootprintBetween3(H0, M2 - E, H1);
  else
    R.Quad = AFrustum.FootprintBetween(H0, H1);
  return R;
}

void XCurrentViewFrustum(TXViewFrustum& AFrustum)
{
  TMatrix4f Projection, ModelView;
  glGetFloatv(GL_PROJECTION_MATRIX, &Projection[0].X);
  glGetFloatv(GL_MODELVIEW_MATRIX, &ModelView[0].X);
  AFrustum.ExtractFromMatrix(Projection, ModelView);
}

TQuadXZ XCurrentGroundFootprint()
{
  TXViewFrustum F;
  XCurrentViewFrustum(F);
  return XComputeFootprint(F, [](const TQuadXZ&, Single& ALow, Single& AHigh) { ALow = AHigh = 0; }, 0).Quad;
}

bool TXCurrentViewFootprint::GroundFootprint(TQVRRenderContextInfo&, TVector3f (&APoints)[4])
{
  XCurrentViewFrustum(FFrustum);
  FFrustum.GroundHeight = 0;
  const TQuadXZ Quad = FFrustum.UpdateGroundFootprint();
  if (QuadIsEmpty(Quad))
    return false;
  std::copy(Quad.begin(), Quad.end(), APoints);
  return true;
}

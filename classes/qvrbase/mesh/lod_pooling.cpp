// lod_pooling.cpp - the counting imposter.
#include "qvrbase/mesh/lod_pooling.h"

#include <cmath>

#include "qvrbase/scene/opengl.h"

// Collects quad corners, four to a quad, and draws them in one immediate-mode batch. Prepare
// empties the list and reserves room, the two Add methods append corners, and Render draws them,
// adds their number to QuadsDrawn and empties the list. A second Render without new quads
// therefore draws and counts nothing.
void TXCountingImposter::Prepare(Integer ACount)
{
  FCorners.clear();
  FCorners.reserve(size_t(std::max(ACount, 0)) * 4);
}

void TXCountingImposter::AddFacingQuad(const TVector3f& APosition, const TVector3f& ATowards, Single ASize)
{
  // Upright, turned about the vertical toward the camera.
  Single SX = ATowards.Z, SZ = -ATowards.X;
  // ATowards (3, 5, 4) gives SX 4, SZ -3 and L 5, so the side vector is (0.8, 0, -0.6). With the
  // camera straight above or below, L is 0 and the X axis stands in.
  const Single L = std::sqrt(SX * SX + SZ * SZ);
  if (L > 0) {
    SX /= L;
    SZ /= L;
  } else
    SX = 1;
  const Single H = ASize;
  FCorners.push_back({APosition.X - SX * H, APosition.Y - H, APosition.Z - SZ * H});
  FCorners.push_back({APosition.X + SX * H, APosition.Y - H, APosition.Z + SZ * H});
  FCorners.push_back({APosition.X + SX * H, APosition.Y + H, APosition.Z + SZ * H});
  FCorners.push_back({APosition.X - SX * H, APosition.Y + H, APosition.Z - SZ * H});
}

// Rows 0 and 1 of the matrix span the quad and row 3 places it, so the object's scale carries
// over.
void TXCountingImposter::AddRotatedQuad(const TMatrix4f& AWorld)
{
  static const Single Local[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const auto& C : Local) {
    TVector3f P;
    for (int I = 0; I < 3; ++I)
      P[I] = C[0] * AWorld[0][I] + C[1] * AWorld[1][I] + AWorld[3][I];
    FCorners.push_back(P);
  }
}

void TXCountingImposter::Render(TQVRRenderContextInfo&)
{
  if (FCorners.empty())
    return;
  // The pop after glEnd brings back lighting, texturing, culling and colour for whatever draws
  // next.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor4f(Colour.X, Colour.Y, Colour.Z, Colour.W);
  glBegin(GL_QUADS);
  for (const TVector3f& P : FCorners)
    glVertex3f(P.X, P.Y, P.Z);
  glEnd();
  glPopAttrib();
  QuadsDrawn += Integer(FCorners.size() / 4);
  FCorners.clear();
}

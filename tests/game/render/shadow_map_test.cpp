// The shadow map's light matrices: what the camera sees lies inside the light's box, warped or not,
// and the warp spends more of the texture near the camera; the driver band of the depth pass.
#include "game/render/shadow_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TVector4f Transform(const TMatrix4f& AM, const TVector4f& AP)
{
  TVector4f R{};
  for (int Row = 0; Row < 4; ++Row)
    R[Row] = AM[0][Row] * AP.X + AM[1][Row] * AP.Y + AM[2][Row] * AP.Z + AM[3][Row] * AP.W;
  return R;
}

// gluPerspective's matrix, GL layout.
TMatrix4f Perspective(Single AFovY, Single AAspect, Single ANear, Single AFar)
{
  const Single F = 1 / std::tan(AFovY / 2);
  TMatrix4f M{};
  M[0][0] = F / AAspect;
  M[1][1] = F;
  M[2][2] = (AFar + ANear) / (ANear - AFar);
  M[2][3] = -1;
  M[3][2] = 2 * AFar * ANear / (ANear - AFar);
  return M;
}

// A ground point in the light's normalised coordinates.
TVector3f InLight(const TXShadowMap& AMap, const TVector3f& AP)
{
  const TVector4f V = Transform(AMap.LightView(), {AP.X, AP.Y, AP.Z, 1});
  const TVector4f C = Transform(AMap.LightProjection(), V);
  return {C.X / C.W, C.Y / C.W, C.Z / C.W};
}

}  // namespace

TEST(TXShadowMap, TheLightBoxHoldsWhatTheCameraSeesAndTheWarpFavoursTheNearGround)
{
  // A camera 12 above the ground looking north-down at a 64 x 64 map, the sun low in the west.
  const TMatrix4f Projection = Perspective(0.8f, 4.0f / 3, 0.5f, 60);
  const TMatrix4f View = XLookAtMatrix({0, 12, 20}, {0, 0, 0}, {0, 1, 0});
  TXShadowMap Map;
  Map.LightPosition = {-30, 25, 5};
  Map.FrustumMaxWidth = Map.FrustumMaxHeight = 64;
  Map.SpaceMinHeight = 0;
  Map.SpaceMaxHeight = 5;
  Map.ComputeLightMatrices(Projection, View);
  ASSERT_TRUE(Map.Warped());
  // Ground the camera sees, near and far, and the top of a box at its centre, inside the box.
  for (const TVector3f& P : {TVector3f{0, 0, 10}, TVector3f{-4, 0, 12}, TVector3f{0, 0, -10}, TVector3f{0, 5, 0}}) {
    const TVector3f L = InLight(Map, P);
    for (const Single C : {L.X, L.Y, L.Z})
      EXPECT_LE(std::fabs(C), 1.0f) << P.X << " " << P.Y << " " << P.Z;
  }
  // One unit of ground near the camera covers more of the texture than one unit far away.
  const auto Span = [&](Single AZ) {
    const TVector3f A = InLight(Map, {-0.5f, 0, AZ}), B = InLight(Map, {0.5f, 0, AZ});
    return std::hypot(A.X - B.X, A.Y - B.Y);
  };
  EXPECT_GT(Span(12), Span(-15) * 1.5f);
}

TEST(TXShadowMap, TheDepthPassBandOfVendorClassOneDrivers)
{
  struct TCase { Integer Version, Renderer; bool In; };
  for (const TCase& C : {TCase{217169, 1999, true}, {217274, 100, true}, {217275, 100, false}, {217169, 2000, false},
                         {217168, 2001, true}, {217169, 2001, false}, {452236, 1506, false}})
    EXPECT_EQ(XShadowPassWorkaroundBand(C.Version, C.Renderer), C.In) << C.Version << " " << C.Renderer;
}

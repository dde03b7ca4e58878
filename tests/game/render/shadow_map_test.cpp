// The shadow map's light matrices: what the camera sees lies inside the light's box, warped or not,
// for cameras high and low, near and far, and the warp spends more of the texture near the camera;
// the driver band of the depth pass.
#include "game/render/shadow_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qvrbase/core/vector_geometry.h"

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

// A camera and a sun over a 64 x 64 map whose objects stand up to 5 (the top section at 8).
struct TLightCase
{
  const char* Name;
  TVector3f Eye, Target, Up, Sun;
  Single Far;
  bool Warped;
};

const TLightCase LightCases[] = {
  {"oblique, low western sun", {0, 12, 20}, {0, 0, 0}, {0, 1, 0}, {-30, 25, 5}, 60, true},
  {"steep, high southern sun", {3, 40, 8}, {0, 0, 0}, {0, 1, 0}, {20, 50, 30}, 90, true},
  {"across the map, far beyond it", {-28, 15, -28}, {10, 0, 10}, {0, 1, 0}, {0, 30, -40}, 200, true},
  {"sun overhead", {5, 20, 30}, {0, 0, 0}, {0, 1, 0}, {0, 50, 0}, 80, true},
  {"rolled camera", {0, 15, 22}, {0, 0, 0}, {0.4f, 1, 0}, {-30, 25, 5}, 60, false},
};

}  // namespace

// Every point the camera sees between the lowest ground and the top height, on the map, lands
// inside the shadow texture and its depth range: sampled through the camera's volume. The oblique,
// steep and far cameras merge sections whose base and top do not run parallel, so the warped square
// must be fitted round them.
TEST(TXShadowMap, WhatTheCameraSeesOfTheMapLandsInsideTheShadowTexture)
{
  for (const TLightCase& C : LightCases) {
    const TMatrix4f Projection = Perspective(0.8f, 4.0f / 3, 0.5f, C.Far);
    const TMatrix4f View = XLookAtMatrix(C.Eye, C.Target, C.Up);
    TXShadowMap Map;
    Map.LightPosition = C.Sun;
    Map.FrustumMaxWidth = Map.FrustumMaxHeight = 64;
    Map.SpaceMinHeight = 0;
    Map.SpaceMaxHeight = 5;
    Map.ComputeLightMatrices(Projection, View);
    if (C.Warped) {
      EXPECT_TRUE(Map.Warped()) << C.Name;
    }
    TMatrix4f Inverse;
    Mat4Multiply(View, Projection, Inverse);
    Mat4InvertInPlace(Inverse);
    Integer Seen = 0;
    Single Worst = 0;
    const auto Unproject = [&](Single AX, Single AY, Single AZ) {
      const TVector4f W = Transform(Inverse, {AX, AY, AZ, 1});
      return TVector3f{W.X / W.W, W.Y / W.W, W.Z / W.W};
    };
    // Along the rays through a grid of the view, from the near plane to the far one.
    for (Integer IX = 0; IX <= 20; ++IX)
      for (Integer IY = 0; IY <= 20; ++IY) {
        const TVector3f A = Unproject(IX / 10.f - 1, IY / 10.f - 1, -1), B = Unproject(IX / 10.f - 1, IY / 10.f - 1, 1);
        for (Integer IT = 0; IT <= 400; ++IT) {
          const Single T = Single(IT) / 400;
          const TVector3f P{A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T, A.Z + (B.Z - A.Z) * T};
          if (P.Y < 0 || P.Y > 5 || std::fabs(P.X) > 32 || std::fabs(P.Z) > 32)
            continue;
          ++Seen;
          const TVector3f L = InLight(Map, P);
          Worst = std::max({Worst, std::fabs(L.X), std::fabs(L.Y), std::fabs(L.Z)});
        }
      }
    EXPECT_GT(Seen, 2000) << C.Name;
    EXPECT_LE(Worst, 1.0f + 1e-4f) << C.Name;
  }
}

TEST(TXShadowMap, TheWarpSpendsMoreOfTheTextureOnTheGroundNearTheCamera)
{
  const TLightCase& C = LightCases[0];
  TXShadowMap Map;
  Map.LightPosition = C.Sun;
  Map.FrustumMaxWidth = Map.FrustumMaxHeight = 64;
  Map.SpaceMaxHeight = 5;
  Map.ComputeLightMatrices(Perspective(0.8f, 4.0f / 3, 0.5f, C.Far), XLookAtMatrix(C.Eye, C.Target, C.Up));
  ASSERT_TRUE(Map.Warped());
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
  // The pass ignores blending on those drivers only when they are not of vendor class 2.
  struct TKind { Integer Kind, Version, Renderer; bool Ignores; };
  for (const TKind& K : {TKind{1, 217169, 1999, true}, {2, 217169, 1999, false}, {1, 452236, 1506, false}, {2, 217168, 2001, false}})
    EXPECT_EQ(XShadowPassIgnoresBlending(K.Kind, K.Version, K.Renderer), K.Ignores) << K.Kind << " " << K.Version;
}

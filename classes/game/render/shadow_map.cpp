// shadow_map.cpp - the shadow map's sizes.
#include "game/render/shadow_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

namespace {

bool IsPowerOfTwo(Integer A) { return A > 0 && (A & (A - 1)) == 0; }

bool ShadowUnitTexturing()
{
  glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
  const bool On = glIsEnabled(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0);
  return On;
}

void SetShadowUnitTexturing(bool AOn)
{
  glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
  if (AOn)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0);
}

// Column-vector 3 x 3 homogeneous transforms of the plane.
using TM3 = std::array<std::array<double, 3>, 3>;

TM3 Mul(const TM3& A, const TM3& B)
{
  TM3 R{};
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      for (int K = 0; K < 3; ++K)
        R[I][J] += A[I][K] * B[K][J];
  return R;
}

TM3 Translate(double AX, double AY) { return TM3{{{1, 0, AX}, {0, 1, AY}, {0, 0, 1}}}; }
TM3 Scale(double AX, double AY) { return TM3{{{AX, 0, 0}, {0, AY, 0}, {0, 0, 1}}}; }

struct TP
{
  double X, Y;
};

TP Apply(const TM3& A, TP P)
{
  const double W = A[2][0] * P.X + A[2][1] * P.Y + A[2][2];
  return {(A[0][0] * P.X + A[0][1] * P.Y + A[0][2]) / W, (A[1][0] * P.X + A[1][1] * P.Y + A[1][2]) / W};
}

// Where the lines A1-A2 and B1-B2 meet; false when they are parallel.
bool Intersect(TP A1, TP A2, TP B1, TP B2, TP& AOut)
{
  const double DX1 = A2.X - A1.X, DY1 = A2.Y - A1.Y, DX2 = B2.X - B1.X, DY2 = B2.Y - B1.Y;
  const double D = DX1 * DY2 - DY1 * DX2;
  if (std::fabs(D) < 1e-9)
    return false;
  const double T = ((B1.X - A1.X) * DY2 - (B1.Y - A1.Y) * DX2) / D;
  AOut = {A1.X + T * DX1, A1.Y + T * DY1};
  return true;
}

}  // namespace

TMatrix4f TrapezoidToSquare(const TVector2f& AT1, const TVector2f& AT2, const TVector2f& AB1, const TVector2f& AB2)
{
  const TP T1{AT1.X, AT1.Y}, T2{AT2.X, AT2.Y}, B1{AB1.X, AB1.Y}, B2{AB2.X, AB2.Y};
  // The top edge's midpoint to the origin, the centre line (base midpoint to top midpoint) onto +y.
  TM3 M = Translate(-(T1.X + T2.X) / 2, -(T1.Y + T2.Y) / 2);
  const double CX = (T1.X + T2.X - B1.X - B2.X) / 2, CY = (T1.Y + T2.Y - B1.Y - B2.Y) / 2;
  const double L = std::hypot(CX, CY);
  if (L < 1e-12)
    return IdentityMatrix4f;
  const double UX = CX / L, UY = CY / L;
  M = Mul(TM3{{{UY, -UX, 0}, {UX, UY, 0}, {0, 0, 1}}}, M);
  TP I;
  if (Intersect(Apply(M, T1), Apply(M, B1), Apply(M, T2), Apply(M, B2), I)) {
    // The sides' meeting point to the origin, a shear that makes the trapezoid symmetric about the
    // y axis, a scale that gives its sides a right angle and puts the top edge at y = 1.
    M = Mul(Translate(-I.X, -I.Y), M);
    const TP Mid = Apply(M, {(T1.X + T2.X) / 2, (T1.Y + T2.Y) / 2});
    M = Mul(TM3{{{1, -Mid.X / Mid.Y, 0}, {0, 1, 0}, {0, 0, 1}}}, M);
    const TP Corner = Apply(M, T1);
    M = Mul(Scale(1 / std::fabs(Corner.X), 1 / Corner.Y), M);
    // The projective step: the sides y = +-x become x = +-1.
    M = Mul(TM3{{{1, 0, 0}, {0, 1, 1}, {0, 1, 0}}}, M);
    const TP Top = Apply(M, T1), Base = Apply(M, B1);
    M = Mul(Translate(0, -(Top.Y + Base.Y) / 2), M);
    M = Mul(Scale(1, 2 / (Top.Y - Base.Y)), M);
  } else {
    // Parallel sides: the box's centre to the origin and a corner onto (+-1, +-1).
    const TP C1 = Apply(M, B1), C2 = Apply(M, T2);
    M = Mul(Translate(-(C1.X + C2.X) / 2, -(C1.Y + C2.Y) / 2), M);
    const TP Corner = Apply(M, T1);
    M = Mul(Scale(1 / std::fabs(Corner.X), 1 / std::fabs(Corner.Y)), M);
  }
  // Into the light's 4 x 4 clip space: x, y and w; z passes through.
  TMatrix4f W = ZeroMatrix4f;
  const int Row[3] = {0, 1, 3};
  for (int I3 = 0; I3 < 3; ++I3)
    for (int J3 = 0; J3 < 3; ++J3)
      W[Row[J3]][Row[I3]] = Single(M[size_t(I3)][size_t(J3)]);
  W[2][2] = 1;
  return W;
}

bool ShadowQuadWarped(const TVector3f (&AQuad)[4])
{
  const auto Length = [](const TVector3f& A, const TVector3f& B) { return std::hypot(B.X - A.X, B.Z - A.Z); };
  const TVector3f& P = AQuad[0];
  if (std::sqrt(P.X * P.X + P.Y * P.Y + P.Z * P.Z) <= 1e-5f)
    return false;
  return Length(AQuad[0], AQuad[1]) - Length(AQuad[2], AQuad[3]) > -1e-5f;
}

Integer FloorPowerOfTwo(Integer AValue)
{
  Integer P = 1;
  while (P <= AValue / 2)
    P *= 2;
  return P;
}

void TXShadowMap::SetShadowMapResolution(Integer AValue)
{
  FDepthTextureWidth = FDepthTextureHeight = FloorPowerOfTwo(std::max<Integer>(AValue, 128));
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureWidth(Integer AValue)
{
  if (!IsPowerOfTwo(AValue) || AValue == FDepthTextureWidth)
    return;
  FDepthTextureWidth = AValue;
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureHeight(Integer AValue)
{
  if (!IsPowerOfTwo(AValue) || AValue == FDepthTextureHeight)
    return;
  FDepthTextureHeight = AValue;
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureSize(Integer AWidth, Integer AHeight)
{
  if (!IsPowerOfTwo(AWidth) || !IsPowerOfTwo(AHeight) || (AWidth == FDepthTextureWidth && AHeight == FDepthTextureHeight))
    return;
  FDepthTextureWidth = AWidth;
  FDepthTextureHeight = AHeight;
  ReallocateDepthTextureHandleNeeded = true;
}

bool TXShadowMap::ARBShadowAmbient() { return GL_ARB_shadow_ambient; }

void TXShadowMap::SuspendShadows(TQVRRenderContextInfo& ARci)
{
  FSuspended = {};
  TQVRStateCache* Cache = ARci.GLStates;
  if (LightShader && Cache && Cache->GetActiveShader() == LightShader->CacheShader() && LightShader->AppliedShader()) {
    FSuspended.ShaderPopped = true;
    FSuspended.Level = LightShader->ShaderLevel();
    FSuspended.Target = LightShader->ShaderTarget;
    FSuspended.ID = LightShader->ShaderID;
    Cache->PopShader(LightShader->CacheShader(), ARci);
    FSuspended.UnitDisabled = LightShader->ShadowedFlag;
  } else {
    FSuspended.UnitDisabled = Shadowed && ARBShadowAmbient();
  }
  // Only a unit that is on is switched off, so that resuming never turns on one that was off.
  FSuspended.UnitDisabled = FSuspended.UnitDisabled && GL_ARB_multitexture && ShadowUnitTexturing();
  if (FSuspended.UnitDisabled)
    SetShadowUnitTexturing(false);
}

void TXShadowMap::ResumeShadows(TQVRRenderContextInfo& ARci)
{
  if (FSuspended.ShaderPopped && LightShader && ARci.GLStates) {
    LightShader->SetShaderLevel(FSuspended.Level);
    LightShader->ShaderTarget = FSuspended.Target;
    LightShader->ShaderID = FSuspended.ID;
    ARci.GLStates->PushShader(LightShader->CacheShader(), ARci, nullptr);
  }
  if (FSuspended.UnitDisabled)
    SetShadowUnitTexturing(true);
  FSuspended = {};
}

// shadow_map.cpp - the shadow map: its sizes, textures, light matrices, depth pass and world pass.
#include "game/render/shadow_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/objects/view_frustum.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/context.h"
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
  TSuspended S;
  TQVRStateCache* Cache = ARci.GLStates;
  if (Cache && Cache->GetActiveShader() == FLightShader->CacheShader() && FLightShader->AppliedShader()) {
    S.ShaderPopped = true;
    S.Level = FLightShader->ShaderLevel();
    S.Target = FLightShader->ShaderTarget;
    S.ID = FLightShader->ShaderID;
    Cache->PopShader(FLightShader->CacheShader(), ARci);
    S.UnitDisabled = FLightShader->ShadowedFlag;
  } else {
    S.UnitDisabled = Shadowed && ARBShadowAmbient();
  }
  // Only a unit that is on is switched off, so that resuming never turns on one that was off.
  S.UnitDisabled = S.UnitDisabled && GL_ARB_multitexture && ShadowUnitTexturing();
  if (S.UnitDisabled)
    SetShadowUnitTexturing(false);
  // Suspensions nest (the water's pass inside the partition's): each resume undoes its own.
  FSuspended.push_back(S);
}

void TXShadowMap::ResumeShadows(TQVRRenderContextInfo& ARci)
{
  if (FSuspended.empty())
    return;
  const TSuspended S = FSuspended.back();
  FSuspended.pop_back();
  if (S.ShaderPopped && ARci.GLStates) {
    FLightShader->SetShaderLevel(S.Level);
    FLightShader->ShaderTarget = S.Target;
    FLightShader->ShaderID = S.ID;
    ARci.GLStates->PushShader(FLightShader->CacheShader(), ARci, nullptr);
  }
  if (S.UnitDisabled)
    SetShadowUnitTexturing(true);
}

// ---- the depth pass and the world pass

namespace {

constexpr GLenum cTextureCompareFailValue = 0x80BF;   // GL_ARB_shadow_ambient

// A GL matrix (column-major, as TMatrix4f stores it) times a column vector.
TVector4f GLTransform(const TMatrix4f& AM, const TVector4f& AP)
{
  TVector4f R{};
  for (int Row = 0; Row < 4; ++Row)
    R[Row] = AM[0][Row] * AP.X + AM[1][Row] * AP.Y + AM[2][Row] * AP.Z + AM[3][Row] * AP.W;
  return R;
}

TMatrix4f CurrentMatrix(GLenum AWhich)
{
  TMatrix4f M;
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

TVector3f Sub3(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
Single Length3(const TVector3f& A) { return std::sqrt(A.X * A.X + A.Y * A.Y + A.Z * A.Z); }
TVector3f Cross3(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

}  // namespace

TMatrix4f XLookAtMatrix(const TVector3f& AEye, const TVector3f& ATarget, TVector3f AUp)
{
  TVector3f F = Sub3(ATarget, AEye);
  const Single FL = Length3(F);
  F = {F.X / FL, F.Y / FL, F.Z / FL};
  TVector3f S = Cross3(F, AUp);
  if (Length3(S) < 1e-4f) {
    AUp = std::fabs(F.Y) < 0.9f ? TVector3f{0, 1, 0} : TVector3f{0, 0, 1};
    S = Cross3(F, AUp);
  }
  const Single SL = Length3(S);
  S = {S.X / SL, S.Y / SL, S.Z / SL};
  const TVector3f U = Cross3(S, F);
  TMatrix4f M = IdentityMatrix4f;
  for (int C = 0; C < 3; ++C) {
    M[C][0] = S[C];
    M[C][1] = U[C];
    M[C][2] = -F[C];
  }
  M[3][0] = -(S.X * AEye.X + S.Y * AEye.Y + S.Z * AEye.Z);
  M[3][1] = -(U.X * AEye.X + U.Y * AEye.Y + U.Z * AEye.Z);
  M[3][2] = F.X * AEye.X + F.Y * AEye.Y + F.Z * AEye.Z;
  return M;
}

TMatrix4f XOrthoMatrix(Single AL, Single AR, Single AB, Single AT, Single AN, Single AF)
{
  TMatrix4f M = IdentityMatrix4f;
  M[0][0] = 2 / (AR - AL);
  M[1][1] = 2 / (AT - AB);
  M[2][2] = -2 / (AF - AN);
  M[3][0] = -(AR + AL) / (AR - AL);
  M[3][1] = -(AT + AB) / (AT - AB);
  M[3][2] = -(AF + AN) / (AF - AN);
  return M;
}

namespace {

// A times B as GL multiplies them (B applied first).
TMatrix4f GLMultiply(const TMatrix4f& A, const TMatrix4f& B)
{
  TMatrix4f R;
  Mat4Multiply(B, A, R);
  return R;
}

}  // namespace

bool XShadowPassWorkaroundBand(Integer AVersion, Integer ARenderer)
{
  return (AVersion > 217168 && AVersion < 217275 && ARenderer < 2000) || (AVersion < 217169 && ARenderer > 2000);
}

bool XShadowPassIgnoresBlending(Integer AVendorKind, Integer AVersion, Integer ARenderer)
{
  return AVendorKind != 2 && XShadowPassWorkaroundBand(AVersion, ARenderer);
}

TXShadowMap::TXShadowMap(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FLightShader(std::make_unique<TXLightShader>()), FDepthTexture(std::make_unique<TQVRTextureHandle>()), FColorTexture(std::make_unique<TQVRTextureHandle>()),
    FFrameBuffer(std::make_unique<TQVRFBOHandle>())
{
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
}

TXShadowMap::~TXShadowMap()
{
  // Why first: the children's shading refers to the light shader, which goes with the members.
  FreeChildren();
}

void TXShadowMap::Advance(const TQVRProgressTimes& ATimes)
{
  ShaderTime = Single(ATimes.NewTime);
  TQVRBaseSceneObject::Advance(ATimes);
}

bool TXShadowMap::EXTFrameBufferObject() { return GL_EXT_framebuffer_object; }

bool TXShadowMap::IsUsable()
{
  if (FUsable)
    return true;
  GLint Units = 0;
  if (GL_ARB_multitexture)
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &Units);
  FUsable = GL_ARB_multitexture && glActiveTextureARB && GL_ARB_depth_texture && GL_ARB_shadow && Units >= 2;
  FColorAndDepthPath = FUsable && EXTFrameBufferObject() && GetGLVendorKind() != 2;
  return FUsable;
}

void TXShadowMap::AllocateTextures()
{
  if (!IsUsable())
    return;
  const GLfloat Border[4] = {1, 1, 1, 0};
  const auto Common = [&] {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER_ARB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER_ARB);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, Border);
  };
  glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
  FDepthTexture->AllocateName();
  glBindTexture(GL_TEXTURE_2D, FDepthTexture->Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24_ARB, FDepthTextureWidth, FDepthTextureHeight, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_BYTE, nullptr);
  Common();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
  if (ARBShadowAmbient())
    glTexParameterf(GL_TEXTURE_2D, cTextureCompareFailValue,
                    (BlendingDiffuse.X + BlendingDiffuse.Y + BlendingDiffuse.Z) / 3);
  // Unit 3's coordinates are generated in eye space, with an identity texture matrix to start
  // from; both stay off until the shadow texture is applied.
  const GLenum Coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum Gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int I = 0; I < 4; ++I) {
    glTexGeni(Coords[I], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glEnable(Gens[I]);
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  for (const GLenum G : Gens)
    glDisable(G);
  if (FColorAndDepthPath) {
    FColorTexture->AllocateName();
    glBindTexture(GL_TEXTURE_2D, FColorTexture->Name());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, FDepthTextureWidth, FDepthTextureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    Common();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTextureARB(GL_TEXTURE0);
  ReallocateDepthTextureHandleNeeded = false;
}

void TXShadowMap::ReleaseTextures()
{
  for (TQVRContextHandle* H : {static_cast<TQVRContextHandle*>(FFrameBuffer.get()),
                               static_cast<TQVRContextHandle*>(FDepthTexture.get()),
                               static_cast<TQVRContextHandle*>(FColorTexture.get())})
    if (H->Name() != 0)
      H->ReleaseName();
  ReallocateDepthTextureHandleNeeded = true;
}

namespace {

constexpr Single cShadowPointEps = 1e-5f;

bool ShadowPointSet(const TVector3f& AP) { return Length3(AP) > cShadowPointEps; }

Single ShadowEdgeCosine(const TVector3f& A1, const TVector3f& A2, const TVector3f& B1, const TVector3f& B2)
{
  const Single AX = A2.X - A1.X, AZ = A2.Z - A1.Z, BX = B2.X - B1.X, BZ = B2.Z - B1.Z;
  const Single L = std::hypot(AX, AZ) * std::hypot(BX, BZ);
  return L > 0 ? (AX * BX + AZ * BZ) / L : 0;
}

// A section in the light's clip space: every point through the view and the projection, divided by
// w, with the clip x and y put in the X-Z plane; a section left at the origin stays there.
TQuadXZ ShadowSectionInLight(const TQuadXZ& ASection, const TMatrix4f& AClip)
{
  TQuadXZ Q{};
  if (!ShadowPointSet(ASection[0]))
    return Q;
  for (size_t I = 0; I < 4; ++I) {
    const TVector4f C = GLTransform(AClip, {ASection[I].X, ASection[I].Y, ASection[I].Z, 1});
    Q[I] = {C.X / C.W, 0, C.Y / C.W};
  }
  return Q;
}

}  // namespace

namespace {

// The warp of a merged footprint whose base and top do not run parallel (the merge of the view's
// sections seldom gives a true trapezoid) can carry corners of the footprint past the square, and
// the ground there would take no shadow: the square is then fitted round the corners' images. The
// warp divides the depth it passes on by w, which is least at a corner of the footprint: the depth
// is scaled by that least w to stay inside the clip range. False when w does not stay positive over
// the footprint (the plain projection is kept).
bool FitWarpToFootprint(TMatrix4f& AW, const TQuadXZ& AQuad)
{
  Single MinW = cXFootprintExtreme, U0 = cXFootprintExtreme, U1 = -cXFootprintExtreme, V0 = U0, V1 = U1;
  for (const TVector3f& P : AQuad) {
    const TVector4f C = GLTransform(AW, {P.X, P.Z, 0, 1});
    MinW = std::min(MinW, C.W);
    if (C.W > 0) {
      U0 = std::min(U0, C.X / C.W), U1 = std::max(U1, C.X / C.W);
      V0 = std::min(V0, C.Y / C.W), V1 = std::max(V1, C.Y / C.W);
    }
  }
  if (!(MinW > 1e-3f) || !std::isfinite(MinW) || !(U1 - U0 > 1e-6f) || !(V1 - V0 > 1e-6f))
    return false;
  if (U0 < -1 || U1 > 1 || V0 < -1 || V1 > 1) {
    // With a margin of 1 % each way, so that filtering at the edge stays off the border.
    U0 = std::min(U0, -1.f), U1 = std::max(U1, 1.f), V0 = std::min(V0, -1.f), V1 = std::max(V1, 1.f);
    const Single MU = (U1 - U0) * 0.01f, MV = (V1 - V0) * 0.01f;
    U0 -= MU, U1 += MU, V0 -= MV, V1 += MV;
    TMatrix4f Fit = IdentityMatrix4f;
    Fit[0][0] = 2 / (U1 - U0);
    Fit[3][0] = -(U1 + U0) / (U1 - U0);
    Fit[1][1] = 2 / (V1 - V0);
    Fit[3][1] = -(V1 + V0) / (V1 - V0);
    AW = GLMultiply(Fit, AW);
  }
  AW[2][2] = MinW;
  return true;
}

}  // namespace

void TightenExtents(const TQuadXZ& AQuad, Single& AHalfWidth, Single& AHalfHeight)
{
  Single X = 0, Z = 0;
  for (const TVector3f& P : AQuad) {
    X = std::max(X, std::fabs(P.X));
    Z = std::max(Z, std::fabs(P.Z));
  }
  if (X > cShadowPointEps)
    AHalfWidth *= X;
  if (Z > cShadowPointEps)
    AHalfHeight *= Z;
}

TQuadXZ FootprintInLightSpace(const TQuadXZ* const (&ASections)[4], const bool (&AMerged)[4], const TMatrix4f& AClip)
{
  const TQuadXZ& S2 = *ASections[1];
  const TQuadXZ& S4 = *ASections[3];
  if (std::fabs(ShadowEdgeCosine(S2[0], S2[1], S4[0], S4[1])) <= 0.9999f ||
      std::fabs(ShadowEdgeCosine(S4[0], S4[1], S4[2], S4[3])) <= 0.99999f)
    return {};
  TQuadXZ Q[4];
  for (size_t S = 0; S < 4; ++S)
    Q[S] = ShadowSectionInLight(*ASections[S], AClip);
  QuadReorderCornersXZ(Q[0][0], Q[0][1], Q[0][2], Q[0][3]);
  for (const size_t S : {size_t(2), size_t(1), size_t(3)})
    if (ShadowPointSet(Q[S][0])) {
      QuadAlignToQuad(Q[S], Q[0]);
      QuadMatchCornerOrder(Q[S], Q[0]);
    }
  TQuadXZ R = ShadowPointSet(Q[2][0]) ? MergeQuads(Q[0], Q[2]) : Q[0];
  for (const size_t S : {size_t(1), size_t(3)})
    if (AMerged[S] && ShadowPointSet(Q[S][0]))
      R = MergeQuads(R, Q[S]);
  QuadReorderCornersXZ(R[0], R[1], R[2], R[3]);
  return R;
}

void TXShadowMap::ComputeLightMatrices(const TMatrix4f& ACameraProjection, const TMatrix4f& ACameraView)
{
  TXViewFrustum Frustum;
  Frustum.ExtractFromMatrix(ACameraProjection, ACameraView);
  const Single Low = SpaceMinHeight;
  const Single Top = SpaceMinHeight + (SpaceMaxHeight - SpaceMinHeight) * SpaceHeightScale + AddHeight;
  // The view's horizontal sections: at the lowest ground, just below a far corner between the
  // highest and the lowest, at the top height, and just below the near corner that faces the ground.
  const auto& Corners = Frustum.Corners();
  const Single ViewY = -ACameraView[1][2];
  const Single NearHeight =
    (ViewY < 0 ? Corners[TXViewFrustum::fcBottomNearLeft].Y : Corners[TXViewFrustum::fcTopNearLeft].Y) - cShadowPointEps;
  const Single Heights[4] = {Low, Frustum.FarMiddleHeight() - 0.1f, Top, NearHeight};
  TQuadXZ Sections[4];
  for (size_t S = 0; S < 4; ++S) {
    Frustum.GroundHeight = Heights[S];
    Sections[S] = Frustum.UpdateShadowFootprint();
    for (TVector3f& P : Sections[S])
      if (ShadowPointSet(P))
        P.Y = Heights[S];
  }
  QuadReorderCornersXZ(Sections[0][0], Sections[0][1], Sections[0][2], Sections[0][3]);
  for (const size_t S : {size_t(2), size_t(1), size_t(3)})
    if (ShadowPointSet(Sections[S][0])) {
      QuadAlignToQuad(Sections[S], Sections[0]);
      QuadMatchCornerOrder(Sections[S], Sections[0]);
    }
  // Which sections hold ground the camera sees between the lowest and the top height.
  bool Merged[4] = {true, false, true, false};
  for (const size_t S : {size_t(1), size_t(3)})
    Merged[S] = Heights[S] > Low && Heights[S] < Top;

  // The light's box along the light round the view's corners, then tightened to the merge of the
  // sections in the light's clip space and warped by its trapezoid towards the camera.
  const auto& Shadow = Frustum.ShadowCorners();
  const TQuadXZ NearCorners = {Shadow[0], Shadow[1], Shadow[2], Shadow[3]};
  const TQuadXZ FarCorners = {Shadow[4], Shadow[5], Shadow[6], Shadow[7]};
  Frustum.SetMaxWidth(Integer(FrustumMaxWidth));
  Frustum.SetMaxHeight(Integer(FrustumMaxHeight));
  const TXLightView Box = Frustum.FitLightView(Sub3(LightPosition, LightTarget), NearCorners, FarCorners, LightDepth);
  Single HalfWidth = Box.HalfWidth, HalfHeight = Box.HalfHeight;
  FLightView = XLookAtMatrix(Box.Eye, Box.Target, Box.Up);
  FLightProjection = XOrthoMatrix(-HalfWidth, HalfWidth, -HalfHeight, HalfHeight, 0, LightDepth);
  FWarped = false;

  const TQuadXZ* SectionsOf[4] = {&Sections[0], &Sections[1], &Sections[2], &Sections[3]};
  TQuadXZ Quad = FootprintInLightSpace(SectionsOf, Merged, GLMultiply(FLightProjection, FLightView));
  if (!ShadowPointSet(Quad[0]))
    return;
  TightenExtents(Quad, HalfWidth, HalfHeight);
  FLightProjection = XOrthoMatrix(-HalfWidth, HalfWidth, -HalfHeight, HalfHeight, 0, LightDepth);
  Quad = FootprintInLightSpace(SectionsOf, Merged, GLMultiply(FLightProjection, FLightView));
  if (!ShadowPointSet(Quad[0]))
    return;
  // The trapezoid: edge 1-2 (the longer, far from the camera) its base, edge 3-4 its top. Too flat
  // for its narrowing (d / (a / b) below CriticalAltitude, with a the base, b the top and d the
  // height), its top is widened about its middle to a x CriticalAltitude / d.
  const Single A = std::hypot(Quad[1].X - Quad[0].X, Quad[1].Z - Quad[0].Z);
  const Single B = std::hypot(Quad[3].X - Quad[2].X, Quad[3].Z - Quad[2].Z);
  TVector3f Trapezoid[4] = {Quad[0], Quad[1], Quad[2], Quad[3]};
  if (!ShadowQuadWarped(Trapezoid))
    return;
  const Single TX = Quad[3].X - Quad[2].X, TZ = Quad[3].Z - Quad[2].Z;
  const Single D = B > 1e-6f ? std::fabs(TX * (Quad[0].Z - Quad[2].Z) - TZ * (Quad[0].X - Quad[2].X)) / B : 0;
  if (B > 1e-6f && D > 1e-6f && D / (A / B) < CriticalAltitude) {
    const Single Wide = A * CriticalAltitude / D / B / 2;
    const Single MX = (Quad[2].X + Quad[3].X) / 2, MZ = (Quad[2].Z + Quad[3].Z) / 2;
    Trapezoid[2] = {MX - TX * Wide, 0, MZ - TZ * Wide};
    Trapezoid[3] = {MX + TX * Wide, 0, MZ + TZ * Wide};
  }
  TMatrix4f W = TrapezoidToSquare({Trapezoid[3].X, Trapezoid[3].Z}, {Trapezoid[2].X, Trapezoid[2].Z},
                                  {Trapezoid[0].X, Trapezoid[0].Z}, {Trapezoid[1].X, Trapezoid[1].Z});
  if (!FitWarpToFootprint(W, Quad))
    return;
  FLightProjection = GLMultiply(W, FLightProjection);
  FWarped = true;
}

void TXShadowMap::RenderShadowPass(TQVRRenderContextInfo& ARci)
{
  TQVRStateCache* Cache = ARci.GLStates;
  const TMatrix4f CameraProjection = CurrentMatrix(GL_PROJECTION_MATRIX), CameraView = CurrentMatrix(GL_MODELVIEW_MATRIX);
  const bool FBO = EXTFrameBufferObject();
  if (FBO) {
    if (ReallocateDepthTextureHandleNeeded || FDepthTexture->Name() == 0 ||
        (FColorAndDepthPath && FColorTexture->Name() == 0)) {
      ReleaseTextures();
      AllocateTextures();
    }
    if (FFrameBuffer->Name() == 0) {
      FFrameBuffer->AllocateName();
      FFrameBuffer->BindFramebuffer();
      if (FColorAndDepthPath)
        FFrameBuffer->AttachColorAndDepthTextures(GL_TEXTURE_2D, FDepthTexture->Name(), FColorTexture->Name(),
                                                  FDepthTextureWidth, FDepthTextureHeight, nullptr);
      else
        FFrameBuffer->AttachTextureTarget(GL_TEXTURE_2D, FDepthTexture->Name(), FDepthTextureWidth, FDepthTextureHeight,
                                          nullptr, true);
      FFrameBuffer->UnbindFramebuffer();
    }
    if (Cache)
      Cache->PushFBO(FFrameBuffer.get());
    else
      FFrameBuffer->BindFramebuffer();
  } else {
    SetDepthTextureSize(FloorPowerOfTwo(ARci.ViewPortWidth), FloorPowerOfTwo(ARci.ViewPortHeight));
    if (ReallocateDepthTextureHandleNeeded || FDepthTexture->Name() == 0) {
      ReleaseTextures();
      AllocateTextures();
    }
  }
  ComputeLightMatrices(CameraProjection, CameraView);
  glViewport(0, 0, FDepthTextureWidth, FDepthTextureHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(&FLightProjection[0].X);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(&FLightView[0].X);

  const bool Cull = Cache ? Cache->StateEnabled(glsCullFace) : glIsEnabled(GL_CULL_FACE);
  const bool Lighting = Cache ? Cache->StateEnabled(glsLighting) : glIsEnabled(GL_LIGHTING);
  const auto Set = [Cache](TQVRGLState AState, bool AOn) {
    if (Cache)
      AOn ? Cache->EnableState(AState) : Cache->DisableState(AState);
    else
      AOn ? glEnable(GLStateCapability(AState)) : glDisable(GLStateCapability(AState));
  };
  Set(glsCullFace, false);
  Set(glsLighting, false);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPolygonOffset(PolygonOffsetScale, PolygonOffsetBias);
  glEnable(GL_POLYGON_OFFSET_FILL);
  if (FBO)
    glClear(GL_DEPTH_BUFFER_BIT);
  // What the objects read: a pass without materials and without colour.
  const bool SavedIgnore = ARci.IgnoreMaterials, SavedNoColor = ARci.NoColorOutput;
  const TQVRRenderClippingInfo SavedClipping = ARci.RCI;
  ARci.IgnoreMaterials = ARci.NoColorOutput = true;
  FrustumFromMatrix(GLMultiply(FLightProjection, FLightView), ARci.RCI.Frustum);
  const bool Band = XShadowPassIgnoresBlending(GetGLVendorKind(), GetGLVersionNumber(), GetGLRendererNumber());
  const bool Blend = Cache ? Cache->StateEnabled(glsBlend) : false, Alpha = Cache ? Cache->StateEnabled(glsAlphaTest) : false;
  const bool SavedIgnoreBlending = ARci.IgnoreBlendingRequests;
  if (Band) {
    // The objects read the flag and ask for no blending of their own while the pass draws them.
    Set(glsBlend, false);
    Set(glsAlphaTest, false);
    ARci.IgnoreBlendingRequests = true;
  }
  if (SpacePartition && SpacePartition->Visible())
    SpacePartition->Render(ARci);
  if (Terrain && Terrain->Visible())
    Terrain->Render(ARci);
  if (Band) {
    Set(glsBlend, Blend);
    Set(glsAlphaTest, Alpha);
  }
  ARci.IgnoreBlendingRequests = SavedIgnoreBlending;
  ARci.IgnoreMaterials = SavedIgnore;
  ARci.NoColorOutput = SavedNoColor;
  ARci.RCI = SavedClipping;
  if (!FBO) {
    glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
    glBindTexture(GL_TEXTURE_2D, FDepthTexture->Name());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, FDepthTextureWidth, FDepthTextureHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTextureARB(GL_TEXTURE0);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  Set(glsLighting, Lighting);
  Set(glsCullFace, Cull);
  glViewport(0, 0, std::max(1, ARci.ViewPortWidth), std::max(1, ARci.ViewPortHeight));
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (FBO) {
    if (Cache)
      Cache->PopFBO(FFrameBuffer.get());
    else
      FFrameBuffer->UnbindFramebuffer();
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
}

void TXShadowMap::ApplyShadowTexture(TQVRRenderContextInfo& ARci)
{
  glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
  glEnable(GL_TEXTURE_2D);
  if (ARci.GLStates)
    ARci.GLStates->SetTextureBinding(cShadowTextureUnit, GL_TEXTURE_2D, FDepthTexture->Name());
  else
    glBindTexture(GL_TEXTURE_2D, FDepthTexture->Name());
  // Given while the model-view holds the camera's view: the generated coordinates are world points.
  const GLfloat Planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const GLenum Coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum Gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int I = 0; I < 4; ++I) {
    glTexGeni(Coords[I], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(Coords[I], GL_EYE_PLANE, Planes[I]);
    glEnable(Gens[I]);
  }
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0.5f);
  glScalef(0.5f, 0.5f, 0.5f);
  glMultMatrixf(&FLightProjection[0].X);
  glMultMatrixf(&FLightView[0].X);
  glMatrixMode(GL_MODELVIEW);
  if (ARBShadowAmbient())
    glTexParameterf(GL_TEXTURE_2D, cTextureCompareFailValue,
                    BlendingShadow ? (BlendingDiffuse.X + BlendingDiffuse.Y + BlendingDiffuse.Z) / 3 : 0.0f);
  glActiveTextureARB(GL_TEXTURE0);
}

void TXShadowMap::RemoveShadowTexture(TQVRRenderContextInfo& ARci)
{
  glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
  glDisable(GL_TEXTURE_2D);
  for (GLenum G : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(G);
  if (ARci.GLStates)
    ARci.GLStates->SetTextureBinding(cShadowTextureUnit, GL_TEXTURE_2D, 0);
  else
    glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0);
}

bool TXShadowMap::LightShaderOn() const
{
  return FLightShader->Enabled() && TXLightShader::GLSLSupport();
}

void TXShadowMap::PushLightShader(TQVRRenderContextInfo& ARci, TXShaderTarget ATarget, bool AShadowed)
{
  FShaderPushed = LightShaderOn() && ARci.GLStates;
  if (!FShaderPushed)
    return;
  FLightShader->ShaderTime = ShaderTime;
  FLightShader->ShadowColor = BlendingDiffuse;
  FLightShader->ShadowedFlag = AShadowed;
  FLightShader->ShaderTarget = ATarget;
  ARci.GLStates->PushShader(FLightShader->CacheShader(), ARci, nullptr);
}

void TXShadowMap::PopLightShader(TQVRRenderContextInfo& ARci)
{
  if (FShaderPushed && ARci.GLStates)
    ARci.GLStates->PopShader(FLightShader->CacheShader(), ARci);
  FShaderPushed = false;
}

void TXShadowMap::RenderCover(TQVRRenderContextInfo& ARci, bool AShadowed)
{
  TXHeightField* Field = Terrain ? Terrain->HeightField() : nullptr;
  if (!Field || !Field->IsCoverVisible() || ARci.NoColorOutput)
    return;
  // The light shader lights the cover per pixel in the shadowed pass only; the plain pass draws it
  // with the fixed lights.
  const bool PPL = AShadowed && Field->CoverPPL();
  if (PPL)
    PushLightShader(ARci, stGrass, true);
  Terrain->RenderCover(ARci);
  if (PPL)
    PopLightShader(ARci);
}

void TXShadowMap::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The children are drawn in the map's order alone, never as a plain child range.
  (void)ADrawChildren;
  RenderWorld(ARci, ADrawSelf);
}

void TXShadowMap::RenderWorld(TQVRRenderContextInfo& ARci, bool ADrawSelf)
{
  const auto Draw = [&ARci](TQVRBaseSceneObject* AObject) {
    if (AObject && AObject->Visible())
      AObject->Render(ARci);
  };
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaultMaterial();
  const bool Shadow = GetShadowed() && ADrawSelf && !ARci.NoColorOutput && (ARBShadowAmbient() || LightShaderOn());
  FLastWorldShadowed = Shadow;
  if (!Shadow) {
    Draw(HorizonRender);
    Draw(Terrain);
    Draw(GroupDataViewer);
    PushLightShader(ARci, stDef, false);
    Draw(SpacePartition);
    PopLightShader(ARci);
    RenderCover(ARci, false);
    return;
  }
  RenderShadowPass(ARci);
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaultMaterial();
  Draw(HorizonRender);
  ApplyShadowTexture(ARci);
  PushLightShader(ARci, stHF, true);
  Draw(Terrain);
  PopLightShader(ARci);
  // The overlays take no shadow: the shadow unit is off while they draw.
  if (GroupDataViewer && GroupDataViewer->Visible()) {
    glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
    Draw(GroupDataViewer);
    glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
    glEnable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
  }
  PushLightShader(ARci, stDef, true);
  Draw(SpacePartition);
  PopLightShader(ARci);
  RenderCover(ARci, true);
  RemoveShadowTexture(ARci);
}

void TXShadowMap::FlushShaderState()
{
  if (GetGLVendorKind() == 2 || !LightShaderOn())
    return;
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glBegin(GL_TRIANGLES);
  glEnd();
  glPopAttrib();
}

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

TXShadowMap::TXShadowMap()
  : FDepthTexture(std::make_unique<TQVRTextureHandle>()), FColorTexture(std::make_unique<TQVRTextureHandle>()),
    FFrameBuffer(std::make_unique<TQVRFBOHandle>())
{
}

TXShadowMap::~TXShadowMap() = default;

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

void TXShadowMap::ComputeLightMatrices(const TMatrix4f& ACameraProjection, const TMatrix4f& ACameraView)
{
  TXViewFrustum Frustum;
  Frustum.ExtractFromMatrix(ACameraProjection, ACameraView);
  const Single Low = SpaceMinHeight;
  const Single Top = SpaceMinHeight + (SpaceMaxHeight - SpaceMinHeight) * SpaceHeightScale + AddHeight;
  // What the camera sees of the ground between the two heights, kept on the map.
  TQuadXZ Ground = Frustum.FootprintBetween(Low, Top);
  const Single HalfW = std::max<Single>(FrustumMaxWidth, 1) / 2, HalfH = std::max<Single>(FrustumMaxHeight, 1) / 2;
  if (QuadIsEmpty(Ground))
    Ground = {TVector3f{-HalfW, 0, -HalfH}, TVector3f{HalfW, 0, -HalfH}, TVector3f{HalfW, 0, HalfH}, TVector3f{-HalfW, 0, HalfH}};
  for (TVector3f& P : Ground) {
    P.X = std::clamp(P.X, -HalfW, HalfW);
    P.Z = std::clamp(P.Z, -HalfH, HalfH);
  }
  TVector3f Centre{};
  for (const TVector3f& P : Ground)
    Centre = {Centre.X + P.X / 4, (Low + Top) / 2, Centre.Z + P.Z / 4};
  TVector3f L = Sub3(LightPosition, LightTarget);
  if (Length3(L) < 1e-6f)
    L = {0, 1, 0};
  const Single LL = Length3(L);
  L = {L.X / LL, L.Y / LL, L.Z / LL};
  // The view along the light, its box fitted round the eight corners of the seen volume.
  const Single Reach = LightDepth / 2;
  TMatrix4f View = XLookAtMatrix({Centre.X + L.X * Reach, Centre.Y + L.Y * Reach, Centre.Z + L.Z * Reach}, Centre, LightUp);
  Single X0 = cXFootprintExtreme, X1 = -cXFootprintExtreme, Y0 = X0, Y1 = X1, D0 = X0, D1 = X1;
  for (const TVector3f& P : Ground)
    for (const Single H : {Low, Top}) {
      const TVector4f E = GLTransform(View, {P.X, H, P.Z, 1});
      X0 = std::min(X0, E.X), X1 = std::max(X1, E.X);
      Y0 = std::min(Y0, E.Y), Y1 = std::max(Y1, E.Y);
      D0 = std::min(D0, -E.Z), D1 = std::max(D1, -E.Z);
    }
  // The depth range is LightDepth, or what the volume needs when that is deeper; nothing of it lies
  // behind the eye.
  const Single Near = std::min<Single>(0, D0 - 1), Far = std::max(LightDepth, D1 + 1);
  const Single MX = std::max(X1 - X0, 1e-3f) * 0.02f, MY = std::max(Y1 - Y0, 1e-3f) * 0.02f;
  const TMatrix4f Plain = XOrthoMatrix(X0 - MX, X1 + MX, Y0 - MY, Y1 + MY, Near, Far);
  FLightView = View;
  FLightProjection = Plain;
  FWarped = false;
  // The trapezoid: the seen ground in the light's clip space, its edge nearest the camera as the
  // top (3-4) and the opposite edge as the base (1-2).
  const TMatrix4f Clip = GLMultiply(Plain, View);
  TMatrix4f InvView = ACameraView;
  Mat4InvertInPlace(InvView);
  const TVector3f Eye{InvView[3][0], InvView[3][1], InvView[3][2]};
  Integer Nearest = 0;
  Single Best = cXFootprintExtreme;
  for (Integer I = 0; I < 4; ++I) {
    const TVector3f& A = Ground[size_t(I)];
    const TVector3f& B = Ground[size_t((I + 1) % 4)];
    const Single DX = (A.X + B.X) / 2 - Eye.X, DZ = (A.Z + B.Z) / 2 - Eye.Z;
    if (DX * DX + DZ * DZ < Best)
      Best = DX * DX + DZ * DZ, Nearest = I;
  }
  TVector3f Quad[4];
  for (Integer I = 0; I < 4; ++I) {
    const TVector3f& G = Ground[size_t((Nearest + 2 + I) % 4)];
    const TVector4f C = GLTransform(Clip, {G.X, Low, G.Z, 1});
    Quad[I] = {C.X / C.W, 0, C.Y / C.W};
  }
  if (!ShadowQuadWarped(Quad))
    return;
  // A trapezoid too flat for its narrowing (d / (a / b) below CriticalAltitude, with a the base,
  // b the top and d the height) has its top widened about its middle to a x CriticalAltitude / d.
  const Single A = std::hypot(Quad[1].X - Quad[0].X, Quad[1].Z - Quad[0].Z);
  const Single B = std::hypot(Quad[3].X - Quad[2].X, Quad[3].Z - Quad[2].Z);
  const Single TX = Quad[3].X - Quad[2].X, TZ = Quad[3].Z - Quad[2].Z;
  const Single D = B > 1e-6f ? std::fabs(TX * (Quad[0].Z - Quad[2].Z) - TZ * (Quad[0].X - Quad[2].X)) / B : 0;
  if (B > 1e-6f && D > 1e-6f && D / (A / B) < CriticalAltitude) {
    const Single Wide = A * CriticalAltitude / D / B / 2;
    const Single MX = (Quad[2].X + Quad[3].X) / 2, MZ = (Quad[2].Z + Quad[3].Z) / 2;
    Quad[2] = {MX - TX * Wide, 0, MZ - TZ * Wide};
    Quad[3] = {MX + TX * Wide, 0, MZ + TZ * Wide};
  }
  TMatrix4f W = TrapezoidToSquare({Quad[3].X, Quad[3].Z}, {Quad[2].X, Quad[2].Z}, {Quad[0].X, Quad[0].Z},
                                  {Quad[1].X, Quad[1].Z});
  // Depth passes through the warp but is divided by its w: scaled by the least w over the box, it
  // stays inside the clip range.
  Single MinW = cXFootprintExtreme;
  for (const Single X : {-1.f, 1.f})
    for (const Single Y : {-1.f, 1.f})
      MinW = std::min(MinW, GLTransform(W, {X, Y, 0, 1}).W);
  if (!(MinW > 1e-3f) || !std::isfinite(MinW))
    return;
  W[2][2] = MinW;
  FLightProjection = GLMultiply(W, Plain);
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
  const bool Band = GetGLVendorKind() != 2 && XShadowPassWorkaroundBand(GetGLVersionNumber(), GetGLRendererNumber());
  const bool Blend = Cache ? Cache->StateEnabled(glsBlend) : false, Alpha = Cache ? Cache->StateEnabled(glsAlphaTest) : false;
  if (Band) {
    Set(glsBlend, false);
    Set(glsAlphaTest, false);
  }
  if (SpacePartition && SpacePartition->Visible())
    SpacePartition->Render(ARci);
  if (Terrain && Terrain->Visible())
    Terrain->Render(ARci);
  if (Band) {
    Set(glsBlend, Blend);
    Set(glsAlphaTest, Alpha);
  }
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
  return LightShader && LightShader->Enabled() && TXLightShader::GLSLSupport();
}

void TXShadowMap::PushLightShader(TQVRRenderContextInfo& ARci, TXShaderTarget ATarget, bool AShadowed)
{
  FShaderPushed = LightShaderOn() && ARci.GLStates;
  if (!FShaderPushed)
    return;
  LightShader->ShaderTime = ShaderTime;
  LightShader->ShadowColor = BlendingDiffuse;
  LightShader->ShadowedFlag = AShadowed;
  LightShader->ShaderTarget = ATarget;
  ARci.GLStates->PushShader(LightShader->CacheShader(), ARci, nullptr);
}

void TXShadowMap::PopLightShader(TQVRRenderContextInfo& ARci)
{
  if (FShaderPushed && ARci.GLStates)
    ARci.GLStates->PopShader(LightShader->CacheShader(), ARci);
  FShaderPushed = false;
}

void TXShadowMap::RenderCover(TQVRRenderContextInfo& ARci, bool AShadowed)
{
  TXHeightField* Field = Terrain ? Terrain->HeightField() : nullptr;
  if (!Field || !Field->IsCoverVisible() || ARci.NoColorOutput)
    return;
  const bool PPL = Field->CoverPPL();
  if (PPL)
    PushLightShader(ARci, stGrass, AShadowed);
  Terrain->RenderCover(ARci);
  if (PPL)
    PopLightShader(ARci);
}

void TXShadowMap::RenderWorld(TQVRRenderContextInfo& ARci)
{
  const auto Draw = [&ARci](TQVRBaseSceneObject* AObject) {
    if (AObject && AObject->Visible())
      AObject->Render(ARci);
  };
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaultMaterial();
  const bool Shadow = GetShadowed() && !ARci.NoColorOutput && (ARBShadowAmbient() || LightShaderOn());
  FLastWorldShadowed = Shadow;
  if (!Shadow) {
    Draw(HorizonRender);
    Draw(Terrain);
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

// plane_sprite.cpp - the plane and the sprite.
#include "qvrbase/scene/plane_sprite.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/silhouette.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/basic_objects.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"

namespace {

// Draws two flat shapes with immediate mode OpenGL: a textured rectangle in its own XY plane, and
// a quad turned to the camera. The plane's size, offset, scope, tile and style setters mark the
// structure as changed, while the sprite's setters only report a change. The plane's ray test and
// outline use the same half width and half height as its drawing. The sprite reads the camera's
// axes from the current modelview matrix, so that matrix must be in place before it draws. After
// drawing with NoZWrite both switch depth writing on, whatever it was before.
TVector3f PlaneSpriteScaled(const TVector3f& AV, Single ALength)
{
  // The vector is brought to unit length first, so any scale in the given axis drops out: (0, 3,
  // 4) with a length of 10 becomes (0, 6, 8).
  TVector3f R = AV;
  Vec3NormalizeInPlace(R);
  return {R.X * ALength, R.Y * ALength, R.Z * ALength};
}

}  // namespace

// ---- TQVRPlane ----

const TMetaClass& TQVRPlane::StaticClass()
{
  using C = TQVRPlane;
  static const TMetaClass M("TQVRPlane", &TQVRCustomSceneObject::StaticClass(), FactoryOf<C>(), [] {
    std::vector<TPropInfo> P = MaterialObjectProperties();
    // The two scopes are registered without a default value; the predicate added here has them
    // stored just when they differ from 1.
    const auto Scope = [](TPropInfo AInfo, Single (C::*AGet)() const) {
      AInfo.Stored = [AGet](const TPersistent& O) { return (static_cast<const C&>(O).*AGet)() != 1; };
      return AInfo;
    };
    P.insert(P.end(),
             {FloatProperty<C>("Height", &C::Height, &C::SetHeight, 1.0L), FloatProperty<C>("Width", &C::Width, &C::SetWidth, 1.0L),
          FloatProperty<C>("XOffset", &C::XOffset, &C::SetXOffset, 0.0L),
          Scope(FloatProperty<C>("XScope", &C::XScope, &C::SetXScope), &C::XScope),
          IntegerProperty<C>("XTiles", &C::XTiles, &C::SetXTiles, Int64(1)),
          FloatProperty<C>("YOffset", &C::YOffset, &C::SetYOffset, 0.0L),
          Scope(FloatProperty<C>("YScope", &C::YScope, &C::SetYScope), &C::YScope),
          IntegerProperty<C>("YTiles", &C::YTiles, &C::SetYTiles, Int64(1)),
          SetProperty<C>("Style", {"psSingleQuad", "psTileTexture"}, &C::Style, &C::SetStyle, Int64(3)),
          BooleanProperty<C>("NoZWrite", &C::NoZWrite, &C::SetNoZWrite, false)});
    return P;
  }());
  return M;
}

TQVRPlane::TQVRPlane(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
}

void TQVRPlane::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRPlane*>(ASource)) {
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRPlane::SetStructural(Single& AField, Single AValue)
{
  // An equal value returns without marking, so setting the same size again does not cause the
  // structure to be rebuilt.
  if (AField != AValue) {
    AField = AValue;
    MarkStructureChanged();
  }
}

void TQVRPlane::SetWidth(Single AValue) { SetStructural(FWidth, AValue); }
void TQVRPlane::SetHeight(Single AValue) { SetStructural(FHeight, AValue); }
void TQVRPlane::SetXOffset(Single AValue) { SetStructural(FXOffset, AValue); }
void TQVRPlane::SetYOffset(Single AValue) { SetStructural(FYOffset, AValue); }
void TQVRPlane::SetScope(Single& AField, Single AValue)
{
  if (AField != AValue) {
    // Only the upper end is limited: 1.5 is stored as 1, while 0.25 or a negative scope goes in as
    // given.
    AField = std::min(AValue, Single(1));
    MarkStructureChanged();
  }
}

void TQVRPlane::SetXScope(Single AValue) { SetScope(FXScope, AValue); }
void TQVRPlane::SetYScope(Single AValue) { SetScope(FYScope, AValue); }

void TQVRPlane::SetXTiles(Cardinal AValue)
{
  if (FXTiles != AValue) {
    FXTiles = AValue;
    MarkStructureChanged();
  }
}

void TQVRPlane::SetYTiles(Cardinal AValue)
{
  if (FYTiles != AValue) {
    FYTiles = AValue;
    MarkStructureChanged();
  }
}

void TQVRPlane::SetStyle(TPlaneStyles AValue)
{
  if (FStyle != AValue) {
    FStyle = AValue;
    MarkStructureChanged();
  }
}

TVector4f TQVRPlane::GetUnscaledDimensions()
{
  // These are half extents around the centre. A negative size still gives a positive extent, and
  // the flat shape has none along Z.
  return {std::fabs(FWidth) / 2, std::fabs(FHeight) / 2, 0, 0};
}

bool TQVRPlane::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  // Both the start and the direction go to local space, where the plane is simply z = 0 and the
  // rectangle is centred on the origin.
  const TVector4f Start = WorldToLocal(AStart);
  const TVector4f Vector = WorldToLocal(AVector);
  const bool FromFront = Start.Z >= 0;
  // A ray starting in front has to run toward -Z, one starting behind toward +Z. A direction
  // parallel to the plane fails in both cases, so the division below never meets a zero. A start
  // at z = 0 counts as in front.
  if (FromFront ? Vector.Z >= 0 : Vector.Z <= 0)
    return false;
  // Start.Z and Vector.Z have opposite signs here, so T is zero or negative and is subtracted.
  // Start.Z = 2 with Vector.Z = -0.5 gives T = -4, and X becomes Start.X + 4 * Vector.X.
  const Single T = Start.Z / Vector.Z;
  const Single X = Start.X - Vector.X * T, Y = Start.Y - Vector.Y * T;
  if (std::fabs(X) > FWidth / 2 || std::fabs(Y) > FHeight / 2)
    return false;
  // Both outputs are optional, and on a miss they are left untouched.
  if (ANormal) {
    *ANormal = GetWorldDirection();
    // The normal is turned to the side the ray came from, so a hit from behind gets the reversed
    // direction.
    if (!FromFront)
      *ANormal = {-ANormal->X, -ANormal->Y, -ANormal->Z, ANormal->W};
  }
  if (APoint)
    *APoint = LocalToWorld({X, Y, 0, 1});
  return true;
}

std::unique_ptr<TQVRSilhouette> TQVRPlane::BuildSilhouette(const TQVRSilhouetteParams& AParams)
{
  auto Result = std::make_unique<TQVRSilhouette>();
  const Single W = FWidth / 2, H = FHeight / 2;
  // The corners run clockwise as seen from +Z, starting at the upper right; the edge and cap
  // indices below refer to this order.
  Result->Points().AppendPointXYZ(W, H, 0);
  Result->Points().AppendPointXYZ(W, -H, 0);
  Result->Points().AppendPointXYZ(-W, -H, 0);
  Result->Points().AppendPointXYZ(-W, H, 0);
  for (Integer I = 0; I < 4; ++I)
    Result->EdgeIndices().AddPair(I, (I + 1) % 4);
  // The caps split the rectangle along the diagonal from corner 0 to corner 2 and keep the winding
  // of the outline.
  if (AParams.Capping) {
    Result->CapTriangles().AddTriple(0, 1, 2);
    Result->CapTriangles().AddTriple(2, 3, 0);
  }
  return Result;
}

void TQVRPlane::DrawGeometry(TQVRRenderContextInfo&)
{
  const Single HW = FWidth / 2, HH = FHeight / 2;
  // Why: a tile count of 0 would divide by zero; it draws as one tile.
  const Cardinal XTiles = std::max<Cardinal>(FXTiles, 1), YTiles = std::max<Cardinal>(FYTiles, 1);
  // Without psTileTexture the texture runs from 0 to the scope, and offsets and tile counts do not
  // affect it. With it, 3 tiles, a scope of 0.5 and an offset of 0.25 give a range of 0.25 to
  // 1.75.
  Single S0 = 0, T0 = 0, S1 = FXScope, T1 = FYScope;
  if (FStyle.Contains(psTileTexture)) {
    S0 = FXOffset;
    T0 = FYOffset;
    S1 = Single(XTiles) * FXScope + FXOffset;
    T1 = Single(YTiles) * FYScope + FYOffset;
  }
  if (FNoZWrite)
    glDepthMask(GL_FALSE);
  glNormal3f(0, 0, 1);
  if (FStyle.Contains(psSingleQuad)) {
    glBegin(GL_QUADS);
    xglTexCoord2f(S1, T1);
    glVertex2f(HW, HH);
    xglTexCoord2f(S0, T1);
    glVertex2f(-HW, HH);
    xglTexCoord2f(S0, T0);
    glVertex2f(-HW, -HH);
    xglTexCoord2f(S1, T0);
    glVertex2f(HW, -HH);
    glEnd();
  } else {
    // Each row of tiles is a strip of its own, from the bottom up. With a height of 1 and 2 rows,
    // the first covers y from -0.5 to 0 and the second 0 to 0.5.
    for (Cardinal R = 1; R <= YTiles; ++R) {
      const Single YLow = FHeight / Single(YTiles) * Single(R - 1) - HH, YHigh = FHeight / Single(YTiles) * Single(R) - HH;
      const Single TLow = T0 + (T1 - T0) / Single(YTiles) * Single(R - 1), THigh = T0 + (T1 - T0) / Single(YTiles) * Single(R);
      glBegin(GL_TRIANGLE_STRIP);
      // A row of XTiles tiles needs XTiles + 1 columns, hence the inclusive end. Top before
      // bottom, going right, gives front faces toward +Z, matching the normal.
      for (Cardinal C = 0; C <= XTiles; ++C) {
        const Single X = Single(C) * FWidth / Single(XTiles) - HW, S = S0 + Single(C) * (S1 - S0) / Single(XTiles);
        xglTexCoord2f(S, THigh);
        glVertex2f(X, YHigh);
        xglTexCoord2f(S, TLow);
        glVertex2f(X, YLow);
      }
      glEnd();
    }
  }
  if (FNoZWrite)
    glDepthMask(GL_TRUE);
}

// ---- TQVRSprite ----

const TMetaClass& TQVRSprite::StaticClass()
{
  using C = TQVRSprite;
  static const TMetaClass M("TQVRSprite", &TQVRCustomSceneObject::StaticClass(), FactoryOf<C>(), [] {
    std::vector<TPropInfo> P = MaterialObjectProperties();
    TPropInfo Alpha = FloatProperty<C>("AlphaChannel", &C::AlphaChannel, &C::SetAlphaChannel);
    Alpha.Stored = [](const TPersistent& O) { return static_cast<const C&>(O).AlphaChannel() != 1; };
    P.insert(P.end(), {FloatProperty<C>("Width", &C::Width, &C::SetWidth, 1.0L),
                           FloatProperty<C>("Height", &C::Height, &C::SetHeight, 1.0L),
                           FloatProperty<C>("Rotation", &C::Rotation, &C::SetRotation, 0.0L), Alpha,
                           BooleanProperty<C>("NoZWrite", &C::NoZWrite, &C::SetNoZWrite, false),
                           BooleanProperty<C>("MirrorU", &C::MirrorU, &C::SetMirrorU, false),
                           BooleanProperty<C>("MirrorV", &C::MirrorV, &C::SetMirrorV, false)});
    return P;
  }());
  return M;
}

TQVRSprite::TQVRSprite(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
}

void TQVRSprite::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRSprite*>(ASource)) {
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FRotation = Source->FRotation;
    FAlphaChannel = Source->FAlphaChannel;
    FNoZWrite = Source->FNoZWrite;
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRSprite::SetReported(Single& AField, Single AValue)
{
  // Only a differing value is stored and reported here; the setters for NoZWrite and the mirror
  // flags report on every call.
  if (AField != AValue) {
    AField = AValue;
    ReportChange(this);
  }
}

void TQVRSprite::SetWidth(Single AValue) { SetReported(FWidth, AValue); }
void TQVRSprite::SetHeight(Single AValue) { SetReported(FHeight, AValue); }
void TQVRSprite::SetRotation(Single AValue) { SetReported(FRotation, AValue); }

void TQVRSprite::SetAlphaChannel(Single AValue)
{
  if (AValue != FAlphaChannel) {
    // The comparison uses the value before clamping, so setting 5 on an alpha of 1 stores 1 again
    // and still reports.
    FAlphaChannel = std::clamp(AValue, Single(0), Single(1));
    ReportChange(this);
  }
}

void TQVRSprite::SetNoZWrite(bool AValue)
{
  FNoZWrite = AValue;
  ReportChange(this);
}

void TQVRSprite::SetMirrorU(bool AValue)
{
  FMirrorU = AValue;
  ReportChange(this);
}

void TQVRSprite::SetMirrorV(bool AValue)
{
  FMirrorV = AValue;
  ReportChange(this);
}

void TQVRSprite::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (FAlphaChannel != 1 && ARci.GLStates)
    ARci.GLStates->SetMaterialAlpha(GL_FRONT, FAlphaChannel);
  if (FNoZWrite)
    glDepthMask(GL_FALSE);
  TMatrix4f M;
  // OpenGL stores the matrix by columns, so the X parts of its first three columns form the view's
  // right axis in object space, and the Y parts its up axis.
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
  const TVector3f A = PlaneSpriteScaled({M[0].X, M[1].X, M[2].X}, FWidth / 2);
  const TVector3f B = PlaneSpriteScaled({M[0].Y, M[1].Y, M[2].Y}, FHeight / 2);
  // Mirroring swaps the two texture edges: with MirrorU the right side gets 0 and the left side 1.
  const Single SR = FMirrorU ? 0 : 1, SL = 1 - SR;
  const Single TT = FMirrorV ? 0 : 1, TB = 1 - TT;
  // P points to the upper right corner and Q to the upper left; the other two corners are their
  // negatives.
  TVector3f P = {A.X + B.X, A.Y + B.Y, A.Z + B.Z}, Q = {B.X - A.X, B.Y - A.Y, B.Z - A.Z};
  const auto Corner = [](Single AP, const TVector3f& AU, Single AQ, const TVector3f& AV) {
    glVertex3f(AP * AU.X + AQ * AV.X, AP * AU.Y + AQ * AV.Y, AP * AU.Z + AQ * AV.Z);
  };
  Single C = 1, S = 0;
  if (FRotation != 0) {
    const Single Angle = FRotation * Single(M_PI) / 180;
    C = std::cos(Angle);
    S = std::sin(Angle);
  }
  // The corners are mixed from P and Q by cosine and sine. Without rotation C = 1 and S = 0, so
  // they come out as P, Q, -P and -Q, counterclockwise for the viewer.
  glBegin(GL_QUADS);
  xglTexCoord2f(SR, TT);
  Corner(C, P, S, Q);
  xglTexCoord2f(SL, TT);
  Corner(-S, P, C, Q);
  xglTexCoord2f(SL, TB);
  Corner(-C, P, -S, Q);
  xglTexCoord2f(SR, TB);
  Corner(S, P, -C, Q);
  glEnd();
  if (FNoZWrite)
    glDepthMask(GL_TRUE);
}

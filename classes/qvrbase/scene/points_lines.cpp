// points_lines.cpp - points, lines, noded lines and their curves, the wire cube and the dodecahedron.
#include "qvrbase/scene/points_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/spline.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

// Draws points, lines through nodes, curves and small node marks with fixed function OpenGL.
// Setters store a value and mark the structure changed; sub-objects such as colours and point
// parameters pass their changes to the owner through callbacks. Line drawing is bracketed by
// SetupLineStyle and RestoreLineStyle, which push and pop the attribute stack and must stay
// paired. Nodes start with the line object's node colour and follow it for as long as theirs is
// equal to it. Node marks are drawn after the line style has been restored, so its width and
// pattern do not reach them.
const char* const PointStyleNames[5] = {"psSquare", "psRound", "psSmooth", "psSmoothAdditive", "psSquareAdditive"};
const char* const LineNodesAspectNames[4] = {"lnaInvisible", "lnaAxes", "lnaCube", "lnaDodecahedron"};
const char* const LineSplineModeNames[5] = {"lsmLines", "lsmCubicSpline", "lsmBezierSpline", "lsmNURBSCurve",
                                            "lsmSegments"};

namespace {

template <class C>
TPropInfo PointsLinesColorProperty(const char* AName, TQVRColor* (C::*AGet)() const, void (C::*ASet)(const TQVRColor*))
{
  return ObjectProperty<C>(AName, AGet, ASet);
}

// Frees the NURBS renderer also when drawing raises.
struct TPointsLinesNurbs
{
  // GLU may return null here, so the renderer has to be checked before use, as both the destructor
  // and the curve drawing do.
  GLUnurbs* Renderer = gluNewNurbsRenderer();
  ~TPointsLinesNurbs()
  {
    if (Renderer)
      gluDeleteNurbsRenderer(Renderer);
  }
};

// The three values belong together: A * A + B * B is about 0.27, the same as 3 * C * C, so all
// vertices lie about 0.52 from the centre. Changing just one of them would bend the faces.
const Single DodecahedronA = 0.48541f, DodecahedronB = 0.18541f, DodecahedronC = 0.3f;
const TVector3f DodecahedronVertices[20] = {
    {-DodecahedronA, 0, DodecahedronB},  {-DodecahedronA, 0, -DodecahedronB}, {DodecahedronA, 0, -DodecahedronB},
    {DodecahedronA, 0, DodecahedronB},   {DodecahedronB, -DodecahedronA, 0},  {-DodecahedronB, -DodecahedronA, 0},
    {-DodecahedronB, DodecahedronA, 0},  {DodecahedronB, DodecahedronA, 0},   {0, DodecahedronB, -DodecahedronA},
    {0, -DodecahedronB, -DodecahedronA}, {0, -DodecahedronB, DodecahedronA},  {0, DodecahedronB, DodecahedronA},
    {-DodecahedronC, -DodecahedronC, DodecahedronC},  {-DodecahedronC, -DodecahedronC, -DodecahedronC},
    {DodecahedronC, -DodecahedronC, -DodecahedronC},  {DodecahedronC, -DodecahedronC, DodecahedronC},
    {-DodecahedronC, DodecahedronC, DodecahedronC},   {-DodecahedronC, DodecahedronC, -DodecahedronC},
    {DodecahedronC, DodecahedronC, -DodecahedronC},   {DodecahedronC, DodecahedronC, DodecahedronC}};
// Each row goes around one pentagon. Neighbours in a row must be neighbours on the face because it
// is drawn as a fan, and the first three also decide which way its normal points.
const Byte DodecahedronFaces[12][5] = {{0, 12, 10, 11, 16}, {1, 17, 8, 9, 13},  {2, 14, 9, 8, 18},  {3, 19, 11, 10, 15},
                                       {4, 14, 2, 3, 15},   {5, 12, 0, 1, 13},  {6, 17, 1, 0, 16},  {7, 19, 3, 2, 18},
                                       {8, 17, 6, 7, 18},   {9, 14, 4, 5, 13},  {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16}};

}  // namespace

// ---- shared helpers ----

void DrawWireCube(TQVRRenderContextInfo& ARci, bool AStippled, const TVector4f& AColor, Single ASize)
{
  const Single H = ASize / 2;
  // The saved groups cover everything changed below, including the blend function and the
  // material, so the caller's state returns with the pop at the end.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_SMOOTH);
  if (AStippled) {
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The pattern gives dashes of two pixels drawn and two skipped; blending is switched on along
    // with it.
    glLineStipple(1, 0xCCCC);
  }
  glLineWidth(1);
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaultMaterial();
  // The tracked material property is chosen before tracking is enabled. In the other order the
  // current colour would first be written into whatever property was tracked before.
  glColorMaterial(GL_FRONT, GL_EMISSION);
  glEnable(GL_COLOR_MATERIAL);
  glColor4fv(&AColor.X);
  // One strip of ten vertices draws nine of the twelve edges: around the +X face, across to -X,
  // along three edges there and back to +X.
  glBegin(GL_LINE_STRIP);
  glVertex3f(H, -H, -H);
  glVertex3f(H, H, -H);
  glVertex3f(H, H, H);
  glVertex3f(H, -H, H);
  glVertex3f(H, -H, -H);
  glVertex3f(-H, -H, -H);
  glVertex3f(-H, -H, H);
  glVertex3f(-H, H, H);
  glVertex3f(-H, H, -H);
  glVertex3f(H, H, -H);
  glEnd();
  // The three edges the strip leaves out are drawn as separate lines.
  glBegin(GL_LINES);
  glVertex3f(H, H, H);
  glVertex3f(-H, H, H);
  glVertex3f(-H, -H, -H);
  glVertex3f(-H, H, -H);
  glVertex3f(H, -H, H);
  glVertex3f(-H, -H, H);
  glEnd();
  glPopAttrib();
}

void DrawDodecahedron()
{
  // Every face gets a single normal from its first three corners, so it is shaded flat, and the
  // fan splits its five corners into three triangles. No material is set here; the caller has to
  // do that.
  for (const auto& Face : DodecahedronFaces) {
    TVector3f Normal;
    PlaneNormalFromPoints(DodecahedronVertices[Face[0]], DodecahedronVertices[Face[1]], DodecahedronVertices[Face[2]],
                          Normal);
    glNormal3fv(&Normal.X);
    glBegin(GL_TRIANGLE_FAN);
    for (Byte Index : Face)
      glVertex3fv(&DodecahedronVertices[Index].X);
    glEnd();
  }
}

// ---- TQVRPointParameters ----

const TMetaClass& TQVRPointParameters::StaticClass()
{
  using C = TQVRPointParameters;
  static const TMetaClass M("TQVRPointParameters", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<C>(), [] {
    std::vector<TPropInfo> P = {BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, false),
                                FloatProperty<C>("MinSize", &C::MinSize, &C::SetMinSize),
                                FloatProperty<C>("MaxSize", &C::MaxSize, &C::SetMaxSize),
                                FloatProperty<C>("FadeTresholdSize", &C::FadeTresholdSize, &C::SetFadeTresholdSize),
                                ObjectProperty<C>("DistanceAttenuation", &C::DistanceAttenuation,
                                                  &C::SetDistanceAttenuation)};
    // The loop finds the three sizes by their position in the list above, so a property added
    // before them would shift the wrong entries out of storage.
    for (int I = 1; I <= 3; ++I)
      P[size_t(I)].Stored = [](const TPersistent&) { return false; };   // through "PointParams"
    return P;
  }());
  return M;
}

TQVRPointParameters::TQVRPointParameters(TPersistent* AOwner)
  : TQVRUpdateAbleObject(AOwner),
    FDistanceAttenuation(std::make_unique<TQVRCoordinates>(this, TVector4f{1, 0, 0, 0}, csVector))
{
}

TQVRPointParameters::~TQVRPointParameters() = default;

void TQVRPointParameters::Assign(const TPersistent* ASource)
{
  // Enabled is not among the copied values and keeps its state; a source of another class changes
  // nothing here.
  if (auto* Source = dynamic_cast<const TQVRPointParameters*>(ASource)) {
    FMinSize = Source->FMinSize;
    FMaxSize = Source->FMaxSize;
    FFadeTresholdSize = Source->FFadeTresholdSize;
    FDistanceAttenuation->Assign(Source->FDistanceAttenuation.get());
  }
}

void TQVRPointParameters::DefineProperties(TFiler& AFiler)
{
  TQVRUpdateAbleObject::DefineProperties(AFiler);
  // The three sizes are kept as one block of 12 bytes in the order minimum, maximum, fade
  // threshold. Reading and writing must agree on that order. Values that are read go straight into
  // the fields, past the limit at 0 in SetSize.
  AFiler.DefineBinaryProperty(
      "PointParams",
      [this](TStream& AStream) {
        Single Values[3];
        AStream.ReadBuffer(Values, sizeof(Values));
        FMinSize = Values[0];
        FMaxSize = Values[1];
        FFadeTresholdSize = Values[2];
      },
      [this](TStream& AStream) {
        const Single Values[3] = {FMinSize, FMaxSize, FFadeTresholdSize};
        AStream.WriteBuffer(Values, sizeof(Values));
      },
      StoresSizes());
}

void TQVRPointParameters::Apply()
{
  // Nothing is sent to OpenGL unless the parameters are enabled and the driver has the extension.
  // UnApply tests the same conditions, so Enabled must not change between the two calls.
  if (!FEnabled || !GL_ARB_point_parameters)
    return;
  glPointParameterfARB(GL_POINT_SIZE_MIN_ARB, FMinSize);
  glPointParameterfARB(GL_POINT_SIZE_MAX_ARB, FMaxSize);
  glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, FFadeTresholdSize);
  // OpenGL multiplies the point size by the square root of 1 / (a + b * d + c * d * d) at eye
  // distance d. With (1, 0, 0) the size stays the same everywhere; with (0, 0, 1) it halves at
  // distance 2.
  glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, &FDistanceAttenuation->AsAddress()->X);
}

void TQVRPointParameters::UnApply()
{
  if (!FEnabled || !GL_ARB_point_parameters)
    return;
  // Fixed values are set here, not those in force before Apply. An attenuation of (1, 0, 0) makes
  // the size independent of distance again.
  static const GLfloat Attenuation[3] = {1, 0, 0};
  glPointParameterfARB(GL_POINT_SIZE_MIN_ARB, 0);
  glPointParameterfARB(GL_POINT_SIZE_MAX_ARB, 128);
  glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 1);
  glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, Attenuation);
}

void TQVRPointParameters::SetEnabled(bool AValue)
{
  if (FEnabled != AValue) {
    FEnabled = AValue;
    ReportChange(this);
  }
}

void TQVRPointParameters::SetSize(Single& AField, Single AValue)
{
  if (AField == AValue)
    return;
  // Negative sizes are stored as 0. The check above sees the raw value, so setting -1 on a size of
  // 0 still reports a change.
  AField = AValue < 0 ? 0 : AValue;
  ReportChange(this);
}

void TQVRPointParameters::SetMinSize(Single AValue) { SetSize(FMinSize, AValue); }
void TQVRPointParameters::SetMaxSize(Single AValue) { SetSize(FMaxSize, AValue); }
void TQVRPointParameters::SetFadeTresholdSize(Single AValue) { SetSize(FFadeTresholdSize, AValue); }

void TQVRPointParameters::SetDistanceAttenuation(const TQVRCoordinates* AValue)
{
  FDistanceAttenuation->Assign(AValue);
}

// ---- TQVRPoints ----

const TMetaClass& TQVRPoints::StaticClass()
{
  using C = TQVRPoints;
  static const TMetaClass M(
      "TQVRPoints", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<C>(),
      {BooleanProperty<C>("NoZWrite", &C::NoZWrite, &C::SetNoZWrite, false),
       BooleanProperty<C>("Static", &C::Static, &C::SetStatic, false),
       FloatProperty<C>("Size", &C::Size, &C::SetSize, 1.0L),
       EnumProperty<C>("Style", {std::begin(PointStyleNames), std::end(PointStyleNames)}, &C::Style, &C::SetStyle,
                       Int64(psSquare)),
       ObjectProperty<C>("PointParameters", &C::PointParameters, &C::SetPointParameters)});
  return M;
}

TQVRPoints::TQVRPoints(TComponent* AOwner)
  : TQVRImmaterialSceneObject(AOwner), FPointParameters(std::make_unique<TQVRPointParameters>(this))
{
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
  // The parameters are an object of their own, so changing one of them reaches the points only
  // through this callback.
  FPointParameters->OnNotifyChange = [this](TQVRUpdateAbleObject*) { MarkStructureChanged(); };
}

TQVRPoints::~TQVRPoints() = default;

void TQVRPoints::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRPoints*>(ASource)) {
    FSize = Source->FSize;
    FStyle = Source->FStyle;
    FPositions.Assign(&Source->FPositions);
    FColors.Assign(&Source->FColors);
    MarkStructureChanged();
  }
  TQVRImmaterialSceneObject::Assign(ASource);
}

void TQVRPoints::SetSize(Single AValue)
{
  if (FSize != AValue) {
    FSize = AValue;
    MarkStructureChanged();
  }
}

void TQVRPoints::SetStyle(TQVRPointStyle AValue)
{
  if (FStyle != AValue) {
    FStyle = AValue;
    MarkStructureChanged();
  }
}

void TQVRPoints::SetPointParameters(const TQVRPointParameters* AValue)
{
  FPointParameters->Assign(AValue);
}

void TQVRPoints::SetNoZWrite(bool AValue)
{
  if (FNoZWrite != AValue) {
    FNoZWrite = AValue;
    MarkStructureChanged();
  }
}

void TQVRPoints::SetStatic(bool AValue)
{
  if (FStatic == AValue)
    return;
  FStatic = AValue;
  // osDirectDraw is kept opposite to Static; the constructor includes it because points start out
  // as not static.
  if (AValue)
    FObjectStyle.Exclude(osDirectDraw);
  else
    FObjectStyle.Include(osDirectDraw);
  MarkStructureChanged();
}

void TQVRPoints::DrawGeometry(TQVRRenderContextInfo&)
{
  static const GLfloat Origin[3] = {0, 0, 0};
  Integer N = FPositions.Count();
  const Integer ColorCount = FColors.Count();
  // No colours means white and a single colour serves all points. With more, each point takes its
  // own and the count is cut to the shorter list: 10 positions with 4 colours draw 4 points.
  if (ColorCount == 0)
    glColor4f(1, 1, 1, 1);
  else if (ColorCount == 1)
    glColor4fv(&FColors[0].X);
  else {
    glColorPointer(4, GL_FLOAT, 0, FColors.List());
    glEnableClientState(GL_COLOR_ARRAY);
    N = std::min(N, ColorCount);
  }
  // This saves the enable flags only. Client arrays, the depth mask and the alpha function are not
  // part of it and are reset by hand at the end.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  if (N > 0)
    glVertexPointer(3, GL_FLOAT, 0, FPositions.List());
  else {
    // An empty position list still draws one point, at the object's origin.
    glVertexPointer(3, GL_FLOAT, 0, Origin);
    N = 1;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  if (FNoZWrite)
    glDepthMask(GL_FALSE);
  glPointSize(FSize);
  FPointParameters->Apply();
  // Locking lets the driver reuse transformed vertices and is done only above 64 points. It has to
  // come after the array pointers are set, and the arrays must not change until the unlock.
  const bool Locked = GL_EXT_compiled_vertex_array && N > 64;
  if (Locked)
    glLockArraysEXT(0, N);
  switch (FStyle) {
  case psSquare:
    glDisable(GL_BLEND);
    break;
  case psRound:
    // Point smoothing fades the alpha at the rim. The test at 0.5 cuts that into a hard edge, so a
    // round point needs no blending.
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_BLEND);
    break;
  case psSmooth:
  case psSmoothAdditive:
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_ALPHA_TEST);
    // Fragments with an alpha of exactly 0 are dropped, so the corners around the disc write
    // neither colour nor depth.
    glAlphaFunc(GL_NOTEQUAL, 0);
    glEnable(GL_BLEND);
    // The two smooth styles differ in the target factor alone: the normal one covers what lies
    // behind, the additive one adds its light to it.
    glBlendFunc(GL_SRC_ALPHA, FStyle == psSmooth ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    break;
  case psSquareAdditive:
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    break;
  }
  glDrawArrays(GL_POINTS, 0, N);
  if (Locked)
    glUnlockArraysEXT();
  // This must run while Enabled is as it was for Apply, or the point parameters would stay in
  // force for whatever is drawn next.
  FPointParameters->UnApply();
  if (FNoZWrite)
    glDepthMask(GL_TRUE);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (ColorCount > 1)
    glDisableClientState(GL_COLOR_ARRAY);
  glPopAttrib();
  // The alpha function lies outside the saved enable flags, so it is put back explicitly after the
  // styles that change it.
  glAlphaFunc(GL_GREATER, 0);
}

// ---- TQVRLineBase ----

const TMetaClass& TQVRLineBase::StaticClass()
{
  using C = TQVRLineBase;
  static const TMetaClass M(
      "TQVRLineBase", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<C>(),
      {BooleanProperty<C>("AntiAliased", &C::AntiAliased, &C::SetAntiAliased, false),
       PointsLinesColorProperty<C>("LineColor", &C::LineColor, &C::SetLineColor),
       IntegerProperty<C>("LinePattern", &C::LinePattern, &C::SetLinePattern, Int64(0xFFFF)),
       FloatProperty<C>("LineWidth", &C::LineWidth, &C::SetLineWidth, 1.0L)});
  return M;
}

TQVRLineBase::TQVRLineBase(TComponent* AOwner)
  : TQVRImmaterialSceneObject(AOwner),
    FLineColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1},
                                           [this](TQVRUpdateAbleObject*) { MarkStructureChanged(); }))
{
}

TQVRLineBase::~TQVRLineBase() = default;

void TQVRLineBase::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRLineBase*>(ASource)) {
    SetLinePattern(Source->FLinePattern);
    SetLineWidth(Source->FLineWidth);
    SetAntiAliased(Source->FAntiAliased);
    FLineColor->Assign(Source->FLineColor.get());
    return;
  }
  TQVRImmaterialSceneObject::Assign(ASource);
}

void TQVRLineBase::SetAntiAliased(bool AValue)
{
  if (FAntiAliased != AValue) {
    FAntiAliased = AValue;
    MarkStructureChanged();
  }
}

void TQVRLineBase::SetLineColor(const TQVRColor* AValue)
{
  FLineColor->Assign(AValue);
  MarkStructureChanged();
}

void TQVRLineBase::SetLinePattern(Word AValue)
{
  if (FLinePattern != AValue) {
    FLinePattern = AValue;
    MarkStructureChanged();
  }
}

void TQVRLineBase::SetLineWidth(Single AValue)
{
  if (FLineWidth != AValue) {
    FLineWidth = AValue;
    MarkStructureChanged();
  }
}

void TQVRLineBase::SetupLineStyle(TQVRRenderContextInfo&)
{
  // The matching pop is in RestoreLineStyle. A path that leaves between the two calls would keep
  // the line state active and leave an entry on the attribute stack.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  // The pattern 0xFFFF has every bit set, which is a solid line, so stippling is not needed for
  // it.
  if (FLinePattern != 0xFFFF) {
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineStipple(1, FLinePattern);
  }
  if (FAntiAliased)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  glLineWidth(FLineWidth);
  // A translucent colour needs blending and its alpha passed on. For an opaque one the three
  // component call is enough, since OpenGL then sets alpha to 1.
  if (FLineColor->Alpha() != 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(FLineColor->GetColorPtr());
  } else {
    glColor3fv(FLineColor->GetColorPtr());
  }
}

void TQVRLineBase::RestoreLineStyle(TQVRRenderContextInfo&)
{
  glPopAttrib();
}

bool TQVRLineBase::LoadFromParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // A missing key gives the file's default: solid, not smoothed, width 1, colour (0, 0, 0, 0) and
  // an invisible object.
  bool AntiAliased = false;
  // The exchange calls work on local variables that already hold the defaults; the results then go
  // through the setters, so limits and change marks apply as for any other caller.
  AStruct->ExchangeBoolValue(AntiAliased, "AntiAliased");
  SetAntiAliased(AntiAliased);
  TVector4f Color{0, 0, 0, 0};
  AStruct->ExchangeColorValue(Color, "LineColor", 4);
  FLineColor->SetColor(Color);
  Word Pattern = 0xFFFF;
  AStruct->ExchangeWordValue(Pattern, "LinePattern");
  SetLinePattern(Pattern);
  Single Width = 1;
  AStruct->ExchangeFloatValue(Width, "LineWidth");
  SetLineWidth(Width);
  bool IsVisible = false;
  AStruct->ExchangeBoolValue(IsVisible, "Visible");
  SetVisible(IsVisible);
  return true;
}

bool TQVRLineBase::SaveToParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // The exchange calls take variables they can write to, so they get copies of the fields. The
  // keys are the five that LoadFromParserStruct reads, and renaming one in either place breaks the
  // round trip.
  bool AntiAliased = FAntiAliased;
  AStruct->ExchangeBoolValue(AntiAliased, "AntiAliased");
  TVector4f Color = FLineColor->Color();
  AStruct->ExchangeColorValue(Color, "LineColor", 4);
  Word Pattern = FLinePattern;
  AStruct->ExchangeWordValue(Pattern, "LinePattern");
  Single Width = FLineWidth;
  AStruct->ExchangeFloatValue(Width, "LineWidth");
  bool IsVisible = Visible();
  AStruct->ExchangeBoolValue(IsVisible, "Visible");
  return true;
}

// ---- TQVRLinesNode, TQVRLinesNodes ----

const TMetaClass& TQVRLinesNode::StaticClass()
{
  using C = TQVRLinesNode;
  static const TMetaClass M("TQVRLinesNode", &TQVRNode::StaticClass(), FactoryOf<C>(), [] {
    TPropInfo Color = PointsLinesColorProperty<C>("Color", &C::Color, &C::SetColor);
    Color.Stored = [](const TPersistent& O) { return static_cast<const C&>(O).StoreColor(); };
    return std::vector<TPropInfo>{Color};
  }());
  return M;
}

TQVRLinesNode::TQVRLinesNode(TCollection* ACollection) : TQVRNode(ACollection)
{
  const TQVRNodedLines* Lines = LinesOwner();
  // A new node copies the node colour of its lines object; without such an owner it starts as
  // opaque blue.
  FColor = std::make_unique<TQVRColor>(this, Lines ? Lines->NodeColor()->Color() : TVector4f{0, 0, 1, 1},
                                       [this](TQVRUpdateAbleObject*) {
                                         // A change of colour travels from the node to its
                                         // collection and from there to the scene object, which
                                         // marks its structure.
                                         if (auto* Nodes = dynamic_cast<TQVRNodes*>(Collection()))
                                           Nodes->ReportChange();
                                       });
}

TQVRLinesNode::~TQVRLinesNode() = default;

TQVRNodedLines* TQVRLinesNode::LinesOwner() const
{
  // The result is null for a node outside a collection, or in one whose owner is not a
  // TQVRNodedLines; callers have to check.
  return Collection() ? dynamic_cast<TQVRNodedLines*>(Collection()->GetOwner()) : nullptr;
}

void TQVRLinesNode::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRLinesNode*>(ASource))
    FColor->Assign(Source->FColor.get());
  TQVRNode::Assign(ASource);
}

void TQVRLinesNode::SetColor(const TQVRColor* AValue)
{
  FColor->Assign(AValue);
}

bool TQVRLinesNode::StoreColor() const
{
  const TQVRNodedLines* Lines = LinesOwner();
  // A node equal to the common node colour need not store its own, because a new node takes that
  // colour at creation. Without an owner there is nothing to compare with, so the colour is always
  // stored.
  return !Lines || !Vec4Equal(FColor->Color(), Lines->NodeColor()->Color());
}

const TMetaClass& TQVRLinesNodes::StaticClass()
{
  static const TMetaClass M("TQVRLinesNodes", &TQVRNodes::StaticClass(), {});
  return M;
}

TQVRLinesNodes::TQVRLinesNodes(TPersistent* AOwner) : TQVRNodes(AOwner, &TQVRLinesNode::StaticClass()) {}

void TQVRLinesNodes::ReportChange()
{
  // During a batch between BeginUpdate and EndUpdate nothing is passed on, so many node edits do
  // not each mark the owner.
  if (UpdateCount() != 0)
    return;
  if (auto* Owner = dynamic_cast<TQVRBaseSceneObject*>(GetOwner()))
    Owner->MarkStructureChanged();
}

// ---- TQVRNodedLines ----

const TMetaClass& TQVRNodedLines::StaticClass()
{
  using C = TQVRNodedLines;
  static const TMetaClass M(
      "TQVRNodedLines", &TQVRLineBase::StaticClass(), FactoryOf<C>(),
      {ObjectProperty<C>("Nodes", &C::Nodes, &C::SetNodes),
       PointsLinesColorProperty<C>("NodeColor", &C::NodeColor, &C::SetNodeColor),
       EnumProperty<C>("NodesAspect", {std::begin(LineNodesAspectNames), std::end(LineNodesAspectNames)},
                       &C::NodesAspect, &C::SetNodesAspect, Int64(lnaAxes)),
       FloatProperty<C>("NodeSize", &C::NodeSize, &C::SetNodeSize, 1.0L)});
  return M;
}

TQVRNodedLines::TQVRNodedLines(TComponent* AOwner) : TQVRLineBase(AOwner)
{
  // Why: nodes take the node colour at creation, so the colour exists before the node list.
  FNodeColor = std::make_unique<TQVRColor>(this, TVector4f{0, 0, 1, 1},
                                           [this](TQVRUpdateAbleObject*) { NodeColorChanged(); });
  FNodes = std::make_unique<TQVRLinesNodes>(this);
}

TQVRNodedLines::~TQVRNodedLines()
{
  // The nodes are freed in the destructor body, while the node colour still exists and the cast
  // from a node to its lines object still succeeds.
  FNodes.reset();
}

void TQVRNodedLines::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRNodedLines*>(ASource)) {
    SetNodes(Source->FNodes.get());
    FNodesAspect = Source->FNodesAspect;
    FNodeColor->Assign(Source->FNodeColor.get());
  }
  TQVRLineBase::Assign(ASource);
}

void TQVRNodedLines::NodeColorChanged()
{
  // The new colour is handed on to nodes that still have the old one. When it goes from blue to
  // red, blue nodes turn red and a green one stays green. The comparison is by value, so a node
  // set to the same blue by hand follows as well.
  const TVector4f NewColor = FNodeColor->Color();
  // The update bracket keeps each recoloured node from marking the structure; one mark at the end
  // covers them all.
  FNodes->BeginUpdate();
  for (Integer I = 0; I < FNodes->Count(); ++I) {
    TQVRColor* Color = FNodes->GetNode(I)->Color();
    if (Vec4Equal(Color->Color(), FOldNodeColor))
      Color->SetColor(NewColor);
  }
  FNodes->EndUpdate();
  // The remembered colour may move on only after the loop, which needs the previous one to
  // recognise the nodes to change.
  FOldNodeColor = NewColor;
  MarkStructureChanged();
}

void TQVRNodedLines::SetNodes(const TQVRLinesNodes* AValue)
{
  FNodes->Assign(AValue);
  MarkStructureChanged();
}

void TQVRNodedLines::SetNodeColor(const TQVRColor* AValue)
{
  FNodeColor->Assign(AValue);
  MarkStructureChanged();
}

void TQVRNodedLines::SetNodesAspect(TLineNodesAspect AValue)
{
  if (FNodesAspect != AValue) {
    FNodesAspect = AValue;
    MarkStructureChanged();
  }
}

void TQVRNodedLines::SetNodeSize(Single AValue)
{
  // A size of zero or below falls back to 1 and is not clamped to a small value.
  FNodeSize = AValue <= 0 ? 1 : AValue;
  MarkStructureChanged();
}

TQVRLinesNode* TQVRNodedLines::AddNode(Single AX, Single AY, Single AZ)
{
  // Creating the node and placing it are one batch, so ReportChange stays quiet while the node is
  // not yet at its position. The collection keeps the node; the returned pointer is for further
  // settings.
  FNodes->BeginUpdate();
  TQVRLinesNode* Node = FNodes->AddLinesNode();
  Node->SetAsVector({AX, AY, AZ, 1});
  FNodes->EndUpdate();
  return Node;
}

TVector4f TQVRNodedLines::GetUnscaledDimensions()
{
  TVector4f Result{};
  // The box is centred on the object's origin, so the largest distance to either side counts:
  // nodes at x = -3 and x = 2 give an X of 3. Without nodes the result is zero.
  for (Integer I = 0; I < FNodes->Count(); ++I) {
    const TQVRLinesNode* Node = FNodes->GetNode(I);
    Result.X = std::max(Result.X, std::fabs(Node->X()));
    Result.Y = std::max(Result.Y, std::fabs(Node->Y()));
    Result.Z = std::max(Result.Z, std::fabs(Node->Z()));
  }
  return Result;
}

void TQVRNodedLines::DrawNode(TQVRRenderContextInfo& ARci, Single AX, Single AY, Single AZ, const TQVRColor& AColor)
{
  glPushMatrix();
  glTranslatef(AX, AY, AZ);
  switch (FNodesAspect) {
  case lnaAxes:
    // The axes are drawn from the centre, so they get half the node size, and AColor plays no part
    // in this aspect.
    DrawAxes(ARci, 0xCCCC, FNodeSize / 2);
    break;
  case lnaCube:
    DrawWireCube(ARci, false, AColor.Color(), FNodeSize);
    break;
  case lnaDodecahedron:
    if (ARci.GLStates)
      ARci.GLStates->SetMaterialColors(GL_FRONT, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, AColor.Color(), {0, 0, 0, 1}, 0);
    // The shape has a fixed size, with its vertices about 0.52 from the centre, and other node
    // sizes are reached by scaling. At size 1 the extra matrix is saved.
    if (FNodeSize != 1) {
      glPushMatrix();
      glScalef(FNodeSize, FNodeSize, FNodeSize);
      DrawDodecahedron();
      glPopMatrix();
    } else {
      DrawDodecahedron();
    }
    break;
  case lnaInvisible:
    break;
  }
  glPopMatrix();
}

// ---- TQVRLines ----

const TMetaClass& TQVRLines::StaticClass()
{
  using C = TQVRLines;
  static const TMetaClass M(
      "TQVRLines", &TQVRNodedLines::StaticClass(), FactoryOf<C>(),
      {IntegerProperty<C>("Division", &C::Division, &C::SetDivision, Int64(10)),
       EnumProperty<C>("SplineMode", {std::begin(LineSplineModeNames), std::end(LineSplineModeNames)}, &C::SplineMode,
                       &C::SetSplineMode, Int64(lsmLines)),
       SetProperty<C>("Options", {"loUseNodeColorForLines"}, &C::Options, &C::SetOptions, Int64(0))});
  return M;
}

TQVRLines::TQVRLines(TComponent* AOwner) : TQVRNodedLines(AOwner) {}

TQVRLines::~TQVRLines() = default;

void TQVRLines::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRLines*>(ASource)) {
    SetDivision(Source->FDivision);
    SetSplineMode(Source->FSplineMode);
  }
  TQVRNodedLines::Assign(ASource);
}

void TQVRLines::SetDivision(Integer AValue)
{
  if (FDivision != AValue) {
    // At least one step per segment is kept, since the drawing divides by this value.
    FDivision = std::max(AValue, 1);
    MarkStructureChanged();
  }
}

void TQVRLines::SetSplineMode(TLineSplineMode AValue)
{
  if (FSplineMode != AValue) {
    FSplineMode = AValue;
    MarkStructureChanged();
  }
}

void TQVRLines::SetOptions(TLinesOptions AValue)
{
  FOptions = AValue;
  MarkStructureChanged();
}

void TQVRLines::SetNURBSOrder(Integer AValue)
{
  if (FNURBSOrder != AValue) {
    FNURBSOrder = AValue;
    MarkStructureChanged();
  }
}

void TQVRLines::SetNURBSTolerance(Single AValue)
{
  if (FNURBSTolerance != AValue) {
    FNURBSTolerance = AValue;
    MarkStructureChanged();
  }
}

void TQVRLines::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  TQVRLinesNodes& List = *Nodes();
  const Integer Count = List.Count();
  // With fewer than two nodes nothing is drawn, not even node marks. This return has to stay ahead
  // of SetupLineStyle, whose push would otherwise go without its pop.
  if (Count < 2)
    return;
  const bool NodeColors = FOptions.Contains(loUseNodeColorForLines);
  SetupLineStyle(ARci);
  std::vector<GLfloat> Points;
  // Both curve types read their control points from one flat array of x, y, z, which is why the
  // stride passed below is 3.
  if (FSplineMode == lsmBezierSpline || FSplineMode == lsmNURBSCurve) {
    Points.reserve(size_t(Count) * 3);
    for (Integer I = 0; I < Count; ++I) {
      const TQVRLinesNode* Node = List.GetNode(I);
      Points.insert(Points.end(), {Node->X(), Node->Y(), Node->Z()});
    }
  }
  if (FSplineMode == lsmBezierSpline) {
    glPushAttrib(GL_EVAL_BIT);
    // All nodes together control a single curve of order Count over the range 0 to 1. It starts at
    // the first node and ends at the last, while the ones between pull it toward them.
    glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, Count, Points.data());
    glEnable(GL_MAP1_VERTEX_3);
  }
  // A NURBS curve with a division of 2 or more is drawn by GLU further down, which must not happen
  // inside glBegin and glEnd. With a division of 1 it is drawn here as straight lines between the
  // nodes.
  if (!(FSplineMode == lsmNURBSCurve && FDivision >= 2)) {
    glBegin(FSplineMode == lsmSegments ? GL_LINES : GL_LINE_STRIP);
    if (FDivision > 1 && FSplineMode == lsmCubicSpline) {
      const std::unique_ptr<TCubicSpline> Spline = List.CreateSpline();
      for (Integer K = 0; K <= (Count - 1) * FDivision; ++K) {
        if (NodeColors) {
          // J is the segment and the remainder the position in it: with a division of 10, K = 13
          // mixes the colours of nodes 1 and 2 at 0.3. The final step has no following node, so it
          // keeps the last node's colour set beforehand.
          const Integer J = K / FDivision;
          TVector4f Color = List.GetNode(Count - 1)->Color()->Color();
          if (J < Count - 1)
            Vec4Lerp(List.GetNode(J)->Color()->Color(), List.GetNode(J + 1)->Color()->Color(), Color,
                     Single(K % FDivision) / Single(FDivision));
          glColor4fv(&Color.X);
        }
        Single X, Y, Z;
        Spline->EvaluateXYZ(Single(K) / Single(FDivision), X, Y, Z);
        glVertex3f(X, Y, Z);
      }
    } else if (FDivision > 1 && FSplineMode == lsmBezierSpline) {
      // Here the division applies to the whole curve and not to each segment: 10 gives 11 points
      // however many nodes there are. Node colours are not used in this mode.
      for (Integer K = 0; K <= FDivision; ++K)
        glEvalCoord1f(Single(K) / Single(FDivision));
    } else {
      for (Integer I = 0; I < Count; ++I) {
        const TQVRLinesNode* Node = List.GetNode(I);
        if (NodeColors)
          glColor4fv(Node->Color()->GetColorPtr());
        glVertex3f(Node->X(), Node->Y(), Node->Z());
      }
      if (!NodeColors) {
        const TQVRLinesNode* First = List.GetNode(0);
        glVertex3f(First->X(), First->Y(), First->Z());
      }
    }
    glEnd();
  }
  // Why: GLU reads knot count - order control points; more than the nodes would read past them.
  const Integer KnotCount = FNURBSKnots.Count();
  // With 4 nodes and order 4, 8 knots ask for 8 - 4 = 4 control points and the curve is drawn; 9
  // knots would ask for 5, so it is skipped. Without knots or with an order of 0 no curve appears.
  if (FSplineMode == lsmNURBSCurve && FDivision >= 2 && FNURBSOrder > 0 && KnotCount > 0 &&
      KnotCount - FNURBSOrder <= Count) {
    TPointsLinesNurbs Nurbs;
    if (Nurbs.Renderer) {
      // For this curve the division only chooses the GLU path; how finely it is split depends on
      // the tolerance.
      gluNurbsProperty(Nurbs.Renderer, GLU_SAMPLING_TOLERANCE, FNURBSTolerance);
      gluNurbsProperty(Nurbs.Renderer, GLU_DISPLAY_MODE, GLfloat(GLU_FILL));
      gluBeginCurve(Nurbs.Renderer);
      gluNurbsCurve(Nurbs.Renderer, KnotCount, FNURBSKnots.List(), 3, Points.data(), FNURBSOrder, GL_MAP1_VERTEX_3);
      gluEndCurve(Nurbs.Renderer);
    }
  }
  // The attribute stack is undone in reverse order: the evaluator state was pushed last, so it
  // goes before the line style.
  if (FSplineMode == lsmBezierSpline)
    glPopAttrib();
  RestoreLineStyle(ARci);
  // The marks come after the line style is gone, so they start from the caller's lighting, width
  // and pattern.
  if (NodesAspect() != lnaInvisible) {
    glPushAttrib(GL_ENABLE_BIT);
    // A render pass that controls blending itself sets this flag, and the marks then leave the
    // blend state alone.
    if (!ARci.IgnoreBlendingRequests) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    for (Integer I = 0; I < Count; ++I) {
      const TQVRLinesNode* Node = List.GetNode(I);
      DrawNode(ARci, Node->X(), Node->Y(), Node->Z(), *Node->Color());
    }
    glPopAttrib();
  }
}

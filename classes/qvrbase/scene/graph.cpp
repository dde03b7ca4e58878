// graph.cpp - sampling scales, the height field and the XYZ grid.
#include "qvrbase/scene/graph.h"

#include <cmath>
#include <vector>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"

// Turns a regular lattice of float samples into OpenGL geometry, either one triangle strip for a
// height surface or line strips for a grid. A sampling scale holds one axis and works out its
// first sample, step and end; its setters report the change, and the object that owns the scale
// then marks its structure as changed. Drawing the surface walks Y row by row, asks a handler for
// each height and keeps just three rows in memory, because the normals of a row need the rows on
// both sides of it. The grid takes its bounds from its scales and nests the same step walk over
// the axes.
const char* const HeightFieldColorModeNames[5] = {"hfcmNone", "hfcmEmission", "hfcmAmbient", "hfcmDiffuse",
                                                  "hfcmAmbientAndDiffuse"};
// Both name tables are indexed by the enum value, so their order has to follow the enum
// declarations.
const char* const XYZGridLinesStyleNames[2] = {"glsLine", "glsSegments"};

namespace {

// One sample of a row: 40 bytes.
struct TGraphSample
{
  TVector4f Color;
  Single Z;
  TTexPoint Tex;
  TVector3f Normal;
};

// Reading gives the object's own scale and writing goes through Assign on it, so a property write
// copies values and the owned scale object stays the same one.
template <class C>
TPropInfo GraphScaleProperty(const char* AName, TQVRSamplingScale* (C::*AGet)() const,
                             void (C::*ASet)(const TQVRSamplingScale*))
{
  return ObjectProperty<C>(AName, AGet, ASet);
}

// The normals of row AM from the rows below (AB, may be nullptr) and above (AT, may be nullptr).
void GraphRowNormals(TGraphSample* AM, const TGraphSample* AB, const TGraphSample* AT, Integer ACount, Single AIX,
                     Single AIY)
{
  for (Integer I = 0; I < ACount; ++I) {
    // A surface that falls to the right gives a positive DX, so the normal leans downhill. The
    // first sample has no left neighbour and takes the right-hand difference alone: heights 1 and
    // 0.5 with AIX = 2 give DX = 1.
    Single DX = I == 0 ? 0 : (AM[I - 1].Z - AM[I].Z) * AIX;
    if (I < ACount - 1)
      DX += AIX * (AM[I].Z - AM[I + 1].Z);
    // A missing row adds nothing, so the first and last rows of the field use the one neighbour
    // they have.
    Single DY = AB ? AIY * (AB[I].Z - AM[I].Z) : 0;
    if (AT)
      DY += AIY * (AM[I].Z - AT[I].Z);
    TVector3f N{DX, DY, 1};
    Vec3NormalizeInPlace(N);
    AM[I].Normal = N;
  }
}

// Calls AVisit for ABase, ABase + AStep, ... while the value stays at or below AMax.
// Why: once the step is below the value's precision the value stops growing; the walk ends there.
template <class TVisit> void GraphSteps(Single ABase, Single AStep, Single AMax, const TVisit& AVisit)
{
  // ABase equal to AMax still gives one visit, which is how a disabled grid axis yields its
  // Origin. AVisit cannot stop the walk, so a caller that wants to quit early has to ignore the
  // remaining calls.
  for (Single V = ABase; V <= AMax;) {
    AVisit(V);
    // At V = 16777216 a step of 0.5 is lost in a 32-bit float, so Next equals V and the walk ends.
    const Single Next = V + AStep;
    // Why: a step below the float precision at V would never reach AMax.
    if (Next == V)
      break;
    V = Next;
  }
}

}  // namespace

// ---- TQVRSamplingScale ----

const TMetaClass& TQVRSamplingScale::StaticClass()
{
  using C = TQVRSamplingScale;
  // The three zero defaults equal the initial field values; Step starts at 0.1 and is listed
  // without a default.
  static const TMetaClass M("TQVRSamplingScale", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<C>(),
                            {FloatProperty<C>("Min", &C::Min, &C::SetMin, 0.0L),
                             FloatProperty<C>("Max", &C::Max, &C::SetMax, 0.0L),
                             FloatProperty<C>("Origin", &C::Origin, &C::SetOrigin, 0.0L),
                             FloatProperty<C>("Step", &C::Step, &C::SetStep)});
  return M;
}

TQVRSamplingScale::TQVRSamplingScale(TPersistent* AOwner) : TQVRUpdateAbleObject(AOwner) {}

void TQVRSamplingScale::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRSamplingScale*>(ASource)) {
    // The fields are copied directly because the setters would report four times and could move
    // one limit while the other is still the old one. The source already keeps Min <= Max and Step
    // > 0, so the copy does too.
    FMin = Source->FMin;
    FMax = Source->FMax;
    FOrigin = Source->FOrigin;
    FStep = Source->FStep;
    ReportChange(this);
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

void TQVRSamplingScale::SetMin(Single AValue)
{
  FMin = AValue;
  // Pushing the other limit along keeps Min <= Max at every moment. From 0..0, SetMin(2) gives
  // 2..2 and SetMax(5) then gives 2..5; calling them in the other order ends at the same range.
  if (FMax < AValue)
    FMax = AValue;
  ReportChange(this);
}

void TQVRSamplingScale::SetMax(Single AValue)
{
  FMax = AValue;
  if (AValue < FMin)
    FMin = AValue;
  ReportChange(this);
}

void TQVRSamplingScale::SetOrigin(Single AValue)
{
  FOrigin = AValue;
  ReportChange(this);
}

void TQVRSamplingScale::SetStep(Single AValue)
{
  // Zero, negative values and NaN all fail the test and become 1, so the divisions by FStep below
  // have a positive divisor.
  FStep = AValue > 0 ? AValue : 1;
  ReportChange(this);
}

Single TQVRSamplingScale::FirstSample() const
{
  if (FOrigin == FMin)
    return FMin;
  // N is the number of steps from the sample back to Origin. With Origin 0, Step 0.3 and Min -1, Q
  // is 3.33, N is 3 and the sample is -0.9. With Min 1, Q is -3.33; truncation alone would give -3
  // and the sample 0.9, below Min, so one more is taken off and the sample is 1.2.
  const Single Q = (FOrigin - FMin) / FStep;
  const Single N = Q >= 0 ? std::trunc(Q) : std::trunc(Q) - 1;
  return FOrigin - N * FStep;
}

Integer TQVRSamplingScale::SampleCount() const
{
  // Adding 0.5 before rounding carries a fractional quotient up: a range of 1 with step 0.3 gives
  // 3.33, then 3.83, then 4. A whole quotient lands on a half, which goes to the even neighbour
  // under the default rounding mode: 4 stays 4, while 3 becomes 4.
  const Double Count = std::nearbyint(Double(FMax - FMin) / Double(FStep) + 0.5);
  return Count < 2147483647.0 ? Integer(Count) : 2147483647;   // Why: a wider count is not representable
}

void TQVRSamplingScale::GetSamplingBounds(Single& ABase, Single& AStep, bool AEnabled, Single& AMax) const
{
  AStep = FStep;
  if (AEnabled) {
    ABase = FirstSample();
    // Repeated float additions can overshoot Max slightly and lose the last sample. The tolerance
    // grows with the number of steps: 0 to 1 in steps of 0.1 adds about 0.00001.
    AMax = FMax + ((FMax - ABase) / AStep) * 1e-6f;
  } else {
    ABase = AMax = FOrigin;
  }
}

// ---- TQVRHeightField ----

const TMetaClass& TQVRHeightField::StaticClass()
{
  using C = TQVRHeightField;
  // The default 2 for Options is the bit of hfoTwoSided (1 << 1), the same set the field starts
  // with.
  static const TMetaClass M(
      "TQVRHeightField", &TQVRSceneObject::StaticClass(), FactoryOf<C>(),
      {GraphScaleProperty<C>("XSamplingScale", &C::XSamplingScale, &C::SetXSamplingScale),
       GraphScaleProperty<C>("YSamplingScale", &C::YSamplingScale, &C::SetYSamplingScale),
       GraphScaleProperty<C>("XSamplingScaleUnbounded", &C::XSamplingScaleUnbounded, &C::SetXSamplingScaleUnbounded),
       GraphScaleProperty<C>("YSamplingScaleUnbounded", &C::YSamplingScaleUnbounded, &C::SetYSamplingScaleUnbounded),
       SetProperty<C>("Options", {"hfoTextureCoordinates", "hfoTwoSided"}, &C::Options, &C::SetOptions, Int64(2)),
       EnumProperty<C>("ColorMode", {std::begin(HeightFieldColorModeNames), std::end(HeightFieldColorModeNames)},
                       &C::ColorMode, &C::SetColorMode, Int64(hfcmNone))});
  return M;
}

TQVRHeightField::TQVRHeightField(TComponent* AOwner)
  : TQVRSceneObject(AOwner),
    FXSamplingScale(std::make_unique<TQVRSamplingScale>(this)),
    FYSamplingScale(std::make_unique<TQVRSamplingScale>(this)),
    FXSamplingScaleUnbounded(std::make_unique<TQVRSamplingScale>(this)),
    FYSamplingScaleUnbounded(std::make_unique<TQVRSamplingScale>(this))
{
  // DrawGeometry switches culling off and feeds colours into the material, which is what this
  // style flag declares.
  FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
}

TQVRHeightField::~TQVRHeightField() = default;

void TQVRHeightField::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRHeightField*>(ASource)) {
    FXSamplingScale->Assign(Source->FXSamplingScale.get());
    FYSamplingScale->Assign(Source->FYSamplingScale.get());
    FXSamplingScaleUnbounded->Assign(Source->FXSamplingScaleUnbounded.get());
    FYSamplingScaleUnbounded->Assign(Source->FYSamplingScaleUnbounded.get());
    FOnGetHeight = Source->FOnGetHeight;
    FOptions = Source->FOptions;
    FColorMode = Source->FColorMode;
    MarkStructureChanged();
    return;
  }
  TQVRSceneObject::Assign(ASource);
}

void TQVRHeightField::ReportChange(TPersistent* ASender)
{
  // The scales report with themselves as sender. Changes from other senders go to the base class
  // without marking the structure here.
  if (ASender && ASender != this &&
      (ASender == FXSamplingScale.get() || ASender == FYSamplingScale.get() ||
       ASender == FXSamplingScaleUnbounded.get() || ASender == FYSamplingScaleUnbounded.get()))
    MarkStructureChanged();
  TQVRSceneObject::ReportChange(ASender);
}

void TQVRHeightField::SetOptions(THeightFieldOptions AValue)
{
  if (FOptions != AValue) {
    FOptions = AValue;
    MarkStructureChanged();
  }
}

void TQVRHeightField::SetColorMode(THeightFieldColorMode AValue)
{
  if (FColorMode != AValue) {
    FColorMode = AValue;
    MarkStructureChanged();
  }
}

void TQVRHeightField::SetOnGetHeight(THeightFieldGetHeightEvent AValue)
{
  // Two std::function values cannot be compared, so each assignment marks the structure, even when
  // the same handler is set again.
  FOnGetHeight = std::move(AValue);
  MarkStructureChanged();
}

void TQVRHeightField::SetOnGetHeight2(THeightFieldGetHeight2Event AValue)
{
  FOnGetHeight2 = std::move(AValue);
  MarkStructureChanged();
}

void TQVRHeightField::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (!FXSamplingScale->HasRange() || !FYSamplingScale->HasRange())
    return;
  const bool Designing = ComponentState().Contains(csDesigning);
  const auto Height = [&](Single AX, Single AY, Single& AZ, TVector4f& AColor, TTexPoint& ATex) {
    // OnGetHeight wins when both handlers are set. In the designer neither runs, and the built-in
    // ripple is drawn in grey; its height at the centre is 0.5.
    if (FOnGetHeight && !Designing)
      FOnGetHeight(AX, AY, AZ, AColor, ATex);
    else if (FOnGetHeight2 && !Designing)
      FOnGetHeight2(this, AX, AY, AZ, AColor, ATex);
    else {
      const Single R = AX * AX + AY * AY;
      AZ = std::cos(12 * R) / (2 * (6.28f * R + 1));
      AColor = {0.8f, 0.8f, 0.8f, 1};
    }
  };
  // The extra entry leaves room for a sample gained through float error in X. The sum is 64-bit
  // because SampleCount can already be the largest Integer.
  const Int64 RowLength = Int64(FXSamplingScale->SampleCount()) + 1;
  std::vector<TGraphSample> Buffers[3];
  for (auto& B : Buffers)
    B.assign(size_t(RowLength), TGraphSample{});
  const Single X0 = FXSamplingScale->FirstSample(), XS = FXSamplingScale->Step(), YS = FYSamplingScale->Step();
  const Single IX = 1 / XS, IY = 1 / YS, XMax = FXSamplingScale->Max(), YMax = FYSamplingScale->Max();
  const bool WithColors = FColorMode != hfcmNone, WithTexture = FOptions.Contains(hfoTextureCoordinates);
  const bool Pushed = FOptions.Contains(hfoTwoSided) || WithColors;
  // GL_ENABLE_BIT saves the culling and colour-material switches changed below. Each push needs
  // its pop on the normal exit and on the exception path.
  if (Pushed)
    glPushAttrib(GL_ENABLE_BIT);
  if (FOptions.Contains(hfoTwoSided)) {
    glDisable(GL_CULL_FACE);
    static const GLenum Modes[3] = {GL_FILL, GL_LINE, GL_POINT};
    // Both faces take the polygon mode of the front properties, and the table order has to match
    // that enum.
    glPolygonMode(GL_FRONT_AND_BACK, Modes[Material()->FrontProperties()->PolygonMode()]);
  }
  if (WithColors) {
    static const GLenum Targets[5] = {0, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE};
    // The target is chosen before the enable, since enabling first would let the current colour
    // overwrite whatever parameter was tracked until then. Entry 0 of the table is not reached,
    // because hfcmNone leaves WithColors false.
    glColorMaterial(GL_FRONT_AND_BACK, Targets[FColorMode]);
    glEnable(GL_COLOR_MATERIAL);
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaultMaterial();
  }
  // glVertex comes last because it emits the vertex with the normal, colour and texture point
  // current at that moment.
  const auto Issue = [&](const TGraphSample& ASample, Single AX, Single AY) {
    glNormal3fv(&ASample.Normal.X);
    if (WithColors)
      glColor4fv(&ASample.Color.X);
    if (WithTexture)
      xglTexCoord2f(ASample.Tex.S, ASample.Tex.T);
    glVertex3f(AX, AY, ASample.Z);
  };
  Integer N = 0;
  // Emits one band between two neighbouring rows. The repeated first and last vertices make
  // zero-area triangles that join the bands into a single strip without visible links. A band has
  // 2N + 4 vertices, an even number, so the winding is the same in each band.
  const auto Band = [&](const TGraphSample* ALow, Single AYLow, const TGraphSample* AHigh, Single AYHigh) {
    Single X = X0;
    Issue(AHigh[0], X, AYHigh);
    Issue(AHigh[0], X, AYHigh);
    for (Integer I = 0; I < N; ++I) {
      Issue(AHigh[I], X, AYHigh);
      Issue(ALow[I], X, AYLow);
      X += XS;
    }
    Issue(ALow[N - 1], X - XS, AYLow);
    Issue(ALow[N - 1], X - XS, AYLow);
  };
  // The height handlers run between glBegin and glEnd, where OpenGL accepts little beyond vertex
  // data, so a handler must not change other GL state.
  glBegin(GL_TRIANGLE_STRIP);
  TGraphSample *Top = nullptr, *Middle = nullptr, *Bottom = nullptr;
  Single YTop = 0, YMiddle = 0, YBottom = 0;
  Integer Rows = 0;
  try {
    bool Empty = false;
    GraphSteps(FYSamplingScale->FirstSample(), YS, YMax, [&](Single Y) {
      if (Empty)
        return;
      // The three row pointers move down by one. Row r reuses the buffer of row r - 3, which
      // neither Middle nor Bottom points to any more.
      Bottom = Middle;
      YBottom = YMiddle;
      Middle = Top;
      YMiddle = YTop;
      Top = Buffers[Rows % 3].data();
      YTop = Y;
      N = 0;
      // Why the row buffer's length bounds the walk and an empty row ends the strip: a band over a
      // row without samples would read before its first one.
      for (Single X = X0; X < XMax && N < RowLength; X += XS, ++N) {
        TGraphSample& S = Top[N];
        // The texture point is preset, so a handler that leaves it alone gets the sample's own X
        // and Y.
        S.Tex = {X, Y};
        Height(X, Y, S.Z, S.Color, S.Tex);
      }
      if (N == 0) {
        Empty = true;
        return;
      }
      // Middle gets its normals only now that the row above it is known, so drawing lags sampling
      // by one row: the third row sampled triggers the first band.
      if (Middle)
        GraphRowNormals(Middle, Bottom, Top, N, IX, IY);
      if (Rows >= 2)
        Band(Bottom, YBottom, Middle, YMiddle);
      ++Rows;
    });
    // The last row has no row above it, so its normals and the final band are left for after the
    // walk.
    if (Top && N > 0) {
      GraphRowNormals(Top, Middle, nullptr, N, IX, IY);
      if (Middle)
        Band(Middle, YMiddle, Top, YTop);
    }
  } catch (...) {
    // A handler may throw in the middle of the strip. glEnd has to come first, because glPopAttrib
    // is not allowed between glBegin and glEnd.
    glEnd();
    if (Pushed)
      glPopAttrib();
    throw;
  }
  glEnd();
  // The zero-area joining triangles are not counted. Four samples in each of three rows give 3 * 4
  // = 12, two bands of six.
  FTriangles = N > 0 ? (N - 1) * (2 * Rows - 2) : 0;
  if (Pushed)
    glPopAttrib();
}

// ---- TQVRXYZGrid ----

const TMetaClass& TQVRXYZGrid::StaticClass()
{
  using C = TQVRXYZGrid;
  // The default 3 for Parts is the bits of gpX and gpY, 1 + 2, as in the field's initial value.
  static const TMetaClass M(
      "TQVRXYZGrid", &TQVRLineBase::StaticClass(), FactoryOf<C>(),
      {GraphScaleProperty<C>("XSamplingScale", &C::XSamplingScale, &C::SetXSamplingScale),
       GraphScaleProperty<C>("YSamplingScale", &C::YSamplingScale, &C::SetYSamplingScale),
       GraphScaleProperty<C>("ZSamplingScale", &C::ZSamplingScale, &C::SetZSamplingScale),
       SetProperty<C>("Parts", {"gpX", "gpY", "gpZ"}, &C::Parts, &C::SetParts, Int64(3)),
       EnumProperty<C>("LinesStyle", {std::begin(XYZGridLinesStyleNames), std::end(XYZGridLinesStyleNames)},
                       &C::LinesStyle, &C::SetLinesStyle, Int64(glsSegments)),
       BooleanProperty<C>("LinesSmoothing", &C::LinesSmoothing, &C::SetLinesSmoothing, false)});
  return M;
}

TQVRXYZGrid::TQVRXYZGrid(TComponent* AOwner)
  : TQVRLineBase(AOwner),
    FXSamplingScale(std::make_unique<TQVRSamplingScale>(this)),
    FYSamplingScale(std::make_unique<TQVRSamplingScale>(this)),
    FZSamplingScale(std::make_unique<TQVRSamplingScale>(this))
{
}

TQVRXYZGrid::~TQVRXYZGrid() = default;

void TQVRXYZGrid::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRXYZGrid*>(ASource)) {
    FXSamplingScale->Assign(Source->FXSamplingScale.get());
    FYSamplingScale->Assign(Source->FYSamplingScale.get());
    FZSamplingScale->Assign(Source->FZSamplingScale.get());
    FParts = Source->FParts;
    FLinesStyle = Source->FLinesStyle;
  }
  // Runs for another grid as well, because the base class holds the line settings.
  TQVRLineBase::Assign(ASource);
}

void TQVRXYZGrid::ReportChange(TPersistent* ASender)
{
  if (ASender && (ASender == FXSamplingScale.get() || ASender == FYSamplingScale.get() ||
                  ASender == FZSamplingScale.get()))
    MarkStructureChanged();
  TQVRLineBase::ReportChange(ASender);
}

void TQVRXYZGrid::SetParts(TXYZGridParts AValue)
{
  if (FParts != AValue) {
    FParts = AValue;
    MarkStructureChanged();
  }
}

void TQVRXYZGrid::SetLinesStyle(TXYZGridLinesStyle AValue)
{
  if (FLinesStyle != AValue) {
    FLinesStyle = AValue;
    MarkStructureChanged();
  }
}

void TQVRXYZGrid::SetLinesSmoothing(bool AValue)
{
  if (FLinesSmoothing != AValue) {
    FLinesSmoothing = AValue;
    MarkStructureChanged();
  }
}

void TQVRXYZGrid::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  SetupLineStyle(ARci);
  Single B[3], S[3], M[3];
  const TQVRSamplingScale* Scales[3] = {FXSamplingScale.get(), FYSamplingScale.get(), FZSamplingScale.get()};
  // Index 0, 1 and 2 mean X, Y and Z throughout this method, which relies on the order of
  // TXYZGridPart.
  for (int A = 0; A < 3; ++A)
    Scales[A]->GetSamplingBounds(B[A], S[A], FParts.Contains(TXYZGridPart(A)), M[A]);
  // Lines along AAxis through every sample of the two other axes U and V.
  const auto Lines = [&](int AAxis, int AU, int AV) {
    // One point is shared by the nested walks; each level writes its own coordinate, so the point
    // is complete when the vertex goes out.
    Single P[3];
    GraphSteps(B[AU], S[AU], M[AU], [&](Single U) {
      GraphSteps(B[AV], S[AV], M[AV], [&](Single V) {
        P[AU] = U;
        P[AV] = V;
        glBegin(GL_LINE_STRIP);
        if (FLinesStyle == glsSegments) {
          // Segments run from the first to the last sample, while a plain line runs from Min to
          // Max. With 0 to 1, step 0.3 and Origin 0, segments end at 0.9 and the line at 1.
          GraphSteps(B[AAxis], S[AAxis], M[AAxis], [&](Single W) {
            P[AAxis] = W;
            glVertex3fv(P);
          });
        } else {
          P[AAxis] = Scales[AAxis]->Min();
          glVertex3fv(P);
          P[AAxis] = Scales[AAxis]->Max();
          glVertex3fv(P);
        }
        glEnd();
      });
    });
  };
  // With X and Y on, both from 0 to 1 in steps of 0.5, and Z off, this draws three lines along X
  // and three along Y, all in the plane of Z's Origin.
  if (FParts.Contains(gpX))
    Lines(0, 1, 2);
  if (FParts.Contains(gpY))
    Lines(1, 0, 2);
  if (FParts.Contains(gpZ))
    Lines(2, 0, 1);
  RestoreLineStyle(ARci);
}

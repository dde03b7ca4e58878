// brushes.cpp - the selection rectangle and the command arrow.
#include "game/project/scene/brushes.h"

#include <cmath>

#include "qvrbase/core/vector_ops.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/field_properties.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// Draws two overlays on top of the scene: a rectangle outline and an arrow. The setters and
// settings loaders only store values; the geometry is worked out anew at draw time, so a change
// shows on the next frame. The rectangle has two paths: in world mode its four corners become
// nodes of a child line object that the scene renders, and in screen mode they go straight to
// OpenGL as pixels. The arrow first fixes its end points, direction and side vector, then builds
// either a line outline or a textured ribbon from them. Both brushes read and write their settings
// through the same pair of file helpers.
void BrushOverlayStyles(TQVRBaseSceneObject* AObject)
{
  AObject->IncludeObjectStyle(osDirectDraw);
  AObject->IncludeObjectStyle(osIgnoreDepthBuffer);
  AObject->IncludeObjectStyle(osNoVisibilityCulling);
}

// Reads the first section of a settings file into ALoad; false when there is none.
template <class F> bool LoadBrushSettings(const String& AFileName, F ALoad)
{
  TQVRParserEx Document;
  // ALoad does not run on either failure, so the brush keeps the settings it had.
  if (!Document.LoadFromFile(AFileName) || !Document.Section(0))
    return false;
  ALoad(Document.Section(0));
  return true;
}

template <class F> bool SaveBrushSettings(const String& AFileName, F ASave)
{
  // The document starts out new, so the saved file holds just the one section that ASave fills;
  // nothing is merged from a file already there.
  TQVRParserEx Document;
  ASave(Document.AddSection());
  return Document.SaveToFile(AFileName);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXSelectionBrush

const TMetaClass& TXSelectionBrush::StaticClass()
{
  // The property list is empty: LineStep and the line style are stored through LoadFromParser and
  // SaveToParser, not as published properties.
  static const TMetaClass M("TXSelectionBrush", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXSelectionBrush>(), {});
  return M;
}

// The line is added as a scene child, so the child list owns it and the destructor has nothing to
// free. Both objects get the overlay styles, because in world mode it is the child that is drawn.
TXSelectionBrush::TXSelectionBrush(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  BrushOverlayStyles(this);
  FLines = AddNewChild<TQVRLines>();
  BrushOverlayStyles(FLines);
  FLines->SetNodesAspect(lnaInvisible);
  FLines->LineColor()->Initialize({1, 1, 0, 1});
  Direction()->SetVector(0, 1, 0);
  Position()->SetY(0);
  Reset();
}

TXSelectionBrush::~TXSelectionBrush() = default;

// Leaves the height callback, the line's style and the nodes already built as they are; the nodes
// change at the next BuildNodes.
void TXSelectionBrush::Reset()
{
  for (TVector2f& C : FCorners)
    C = {0, 0};
  FScreenMode = false;
  FLineStep = 1;
}

// Stores the corners in order around the rectangle, so that neighbours in the array share an edge:
// (0, 0, 3, 2) gives (0,0), (3,0), (3,2), (0,2). BuildNodes and DrawScreenRect both depend on that
// order. The Y of each TVector2f holds a world Z here.
void TXSelectionBrush::SetWorldRect(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  FCorners[0] = {AX1, AZ1};
  FCorners[1] = {AX2, AZ1};
  FCorners[2] = {AX2, AZ2};
  FCorners[3] = {AX1, AZ2};
  FScreenMode = false;
}

void TXSelectionBrush::SetScreenRect(Single AX1, Single AY1, Single AX2, Single AY2)
{
  SetWorldRect(AX1, AY1, AX2, AY2);
  // Has to come after SetWorldRect, which clears the flag.
  FScreenMode = true;
}

// Each edge adds its start corner and a node every step after it, and one last node closes the
// loop. A 3 by 2 rectangle with a step of 1 gets 3 + 2 + 3 + 2 nodes plus the closing one, 11 in
// all.
void TXSelectionBrush::BuildNodes()
{
  FLines->Nodes()->Clear();
  const auto AddAt = [&](Single AX, Single AZ) {
    // The height goes in as the third coordinate of the node, after X and Z. Without a callback
    // the line lies at height 0.
    FLines->AddNode(AX, AZ, OnGetHeight ? OnGetHeight(AX, AZ) : 0.f);
  };
  for (int E = 0; E < 4; ++E) {
    const TVector2f Q = FCorners[E], P = FCorners[(E + 1) % 4];
    const Single DX = P.X - Q.X, DZ = P.Y - Q.Y;
    const Single L = std::sqrt(DX * DX + DZ * DZ);
    // An edge shorter than about 0.003 would lead to a division by almost zero below, so it gives
    // just its start corner. After Reset all four edges take this way and the line has five equal
    // nodes.
    if (L * L <= 1e-5f) {
      AddAt(Q.X, Q.Y);
      continue;
    }
    // SetLineStep does not check its value. A step of 0 or less becomes the edge length, which
    // leaves one node per corner instead of a loop that never ends.
    const Single Step = FLineStep > 0 ? FLineStep : L;
    // The end point is the next edge's start.
    for (int I = 0; I * Step < L; ++I)
      AddAt(Q.X + DX / L * Step * I, Q.Y + DZ / L * Step * I);
  }
  AddAt(FCorners[0].X, FCorners[0].Y);
}

void TXSelectionBrush::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  if (!FScreenMode)
    BuildNodes();
}

void TXSelectionBrush::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The nodes must be rebuilt before the base class renders the child line. The base gets false
  // for drawing itself because that work is already done here.
  if (!FScreenMode) {
    if (ADrawSelf)
      BuildNodes();
    TQVRBaseSceneObject::RenderContent(ARci, false, ADrawChildren);
    return;
  }
  // In screen mode the base class is not called, so neither the child line nor other children are
  // rendered. A pass that ignores materials gets no rectangle at all.
  if (!ARci.IgnoreMaterials)
    DrawScreenRect(ARci);
}

void TXSelectionBrush::DrawScreenRect(TQVRRenderContextInfo& ARci)
{
  // The sizes are divisors in the scale below, so an empty viewport counts as one pixel.
  const Single W = Single(std::max(ARci.ViewPortWidth, 1)), H = Single(std::max(ARci.ViewPortHeight, 1));
  // Offset of one pixel at 96 DPI, growing with the resolution: 144 DPI gives 1.5.
  const Single C = ARci.RenderDPI > 0 ? Single(ARci.RenderDPI) / 96 : 1;
  // Saves the depth test switch and the depth mask, both changed next; the matching glPopAttrib
  // brings them back.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  FLines->SetupLineStyle(ARci);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The buffer's base matrix: a picture drawn in tiles or for a pick region keeps the rectangle in place.
  if (ARci.Buffer)
    glLoadMatrixf(&ARci.Buffer->BaseProjectionMatrix()[0].X);
  else
    glLoadIdentity();
  // Maps pixels to the -1..1 range with Y pointing down. In an 800 by 600 viewport with C = 1, x =
  // 799 gives (799 + 1 - 400) * 2 / 800 = 1 and y = 599 gives (599 + 1 - 300) * -2 / 600 = -1. The
  // translation is written last because OpenGL applies it to the vertex first.
  glScalef(2 / W, -2 / H, 1);
  glTranslatef(C - W / 2, C - H / 2, 0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // The whole mapping sits in the modelview matrix, the base matrix included, so the projection
  // has to be the identity or the corners would be transformed twice.
  glLoadIdentity();
  glBegin(GL_LINE_STRIP);
  for (int I = 0; I <= 4; ++I)
    glVertex2f(FCorners[I % 4].X, FCorners[I % 4].Y);
  glEnd();
  // Each pop must happen in the mode of its push: projection first, then modelview. The matrix
  // mode is not among the saved attributes, so modelview is left current.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  FLines->RestoreLineStyle(ARci);
  glDepthMask(GL_TRUE);
  glPopAttrib();
}

// A section without LineSetup leaves the line style alone, while a missing LineStep sets the step
// back to 1. The lower limit of 0.01 bounds the node count: an edge of 100 units gets about 10000
// nodes at worst.
void TXSelectionBrush::LoadFromParser(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  if (TQVRParserStruct* Line = AStruct->FindKey("LineSetup"))
    FLines->LoadFromParserStruct(Line);
  FLineStep = std::max(AStruct->GetFloatValue("LineStep", 1), 0.01f);
}

void TXSelectionBrush::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  FLines->SaveToParserStruct(AStruct->ForceKey("LineSetup"));
  AStruct->SetFloatValue("LineStep", FLineStep);
}

bool TXSelectionBrush::LoadFromFile(const String& AFileName)
{
  return LoadBrushSettings(AFileName, [this](const TQVRParserStruct* S) { LoadFromParser(S); });
}

bool TXSelectionBrush::SaveToFile(const String& AFileName)
{
  return SaveBrushSettings(AFileName, [this](TQVRParserStruct* S) { SaveToParser(S); });
}

// ---------------------------------------------------------------------------------------------
// TXArrowBrush

const TMetaClass& TXArrowBrush::StaticClass()
{
  using C = TXArrowBrush;
  // The height event is the owner's callback and the material library interface a plain object:
  // neither is published.
  static const TMetaClass M(
      "TXArrowBrush", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXArrowBrush>(),
      {ObjectProperty<C>("LineStyle", &C::LineStyle, nullptr),
       ObjectProperty<C>("StartPosition", &C::StartPosition, nullptr),
       ObjectProperty<C>("EndPosition", &C::EndPosition, nullptr),
       FieldFloatProperty<&C::ArrowWidth>("ArrowWidth", Single(0.1f)),
       FieldFloatProperty<&C::ArrowHeight>("ArrowHeight", Single(0.3f)),
       FieldFloatProperty<&C::ArrowThickBase>("ArrowThickBase", Single(0.05f)),
       FieldFloatProperty<&C::ArrowThickMiddle>("ArrowThickMiddle", Single(0.05f)),
       FieldFloatProperty<&C::ArrowThickTop>("ArrowThickTop", Single(0.05f)),
       FieldFloatProperty<&C::ArrowMaterialWidth>("ArrowMaterialWidth", 1),
       FieldFloatProperty<&C::ArrowOffsetBase>("ArrowOffsetBase", Single(0.05f)),
       FieldFloatProperty<&C::ArrowOffsetTop>("ArrowOffsetTop", Single(0.05f)),
       FieldBooleanProperty<&C::Intersected>("Intersected", false),
       FieldFloatProperty<&C::ZOffset>("ZOffset", 0),
       ObjectProperty<C>("DirectionStart", &C::DirectionStart, nullptr),
       ObjectProperty<C>("DirectionEnd", &C::DirectionEnd, nullptr),
       BooleanProperty<C>("Procedural", &C::Procedural, &C::SetProcedural, true),
       StringProperty<C>("MaterialName", &C::MaterialName, &C::SetMaterialName, String()),
       FieldBooleanProperty<&C::BlendMode>("BlendMode", false),
       FieldFloatProperty<&C::Blend>("Blend", 0),
       NotStoredProperty(FloatProperty<C>("Angle", &C::Angle, nullptr))});
  return M;
}

// The brush owns its line style and four coordinate objects through unique_ptr. No library or name
// is set yet, so the arrow starts as a procedural outline.
TXArrowBrush::TXArrowBrush(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FLineStyle(std::make_unique<TQVRLineBase>(nullptr)),
    FStartPosition(std::make_unique<TQVRCoordinates>(this)), FEndPosition(std::make_unique<TQVRCoordinates>(this)),
    FDirectionStart(std::make_unique<TQVRCoordinates>(this)), FDirectionEnd(std::make_unique<TQVRCoordinates>(this))
{
  BrushOverlayStyles(this);
  FLineStyle->LineColor()->Initialize({1, 1, 0, 1});
  Direction()->SetVector(0, 0, 1);
  Position()->SetY(0);
}

// Defined here because the header only forward-declares the types held by unique_ptr, and
// destroying them needs their full definitions.
TXArrowBrush::~TXArrowBrush() = default;

// A name that differs only in case is not stored and starts no new lookup. To repeat the lookup
// for the same name, call SetMaterialLibrary again.
void TXArrowBrush::SetMaterialName(const String& AValue)
{
  if (SameText(AValue, FMaterialName))
    return;
  FMaterialName = AValue;
  SetMaterialLibrary(FMaterialLibrary);
}

// Library and name may be set in either order, since each setter ends in this lookup. FMaterial is
// a plain pointer from the library, so call this again when the library's materials change.
// Without a library or a name it is null, and the arrow is drawn as an outline.
void TXArrowBrush::SetMaterialLibrary(TXMaterialLibraryInterface* AValue)
{
  FMaterialLibrary = AValue;
  FMaterial = nullptr;
  if (FMaterialLibrary && FMaterialLibrary->MaterialLibrary() && !FMaterialName.empty())
    FMaterial = FMaterialLibrary->MaterialLibrary()->FindMaterial(FMaterialName);
}

// Measures the flat vector from the end back to the start. Start (0,0,0) with end (1,0,0) gives V
// = (-1,0,0), an arc cosine of 90 and so 270; an end at (0,0,-1) gives 360, not 0. The value 0 is
// returned when the two points coincide in X-Z.
Single TXArrowBrush::Angle() const
{
  TVector3f V = FLastStart - FLastEnd;
  V.Y = 0;
  const Single L2 = Dot(V, V);
  if (L2 <= 1e-5f)
    return 0;
  // Rounding can push the quotient slightly past 1, where acos gives NaN; the clamp prevents that.
  const Single A = std::acos(std::clamp(V.Z / std::sqrt(L2), -1.f, 1.f)) * 180 / Single(M_PI);
  return V.X <= 0 ? 360 - A : A;
}

// Sets FDir and FSide as well as the points Angle reads, so it must run before anything that uses
// them. When start and end coincide, the direction points stand in, and if these are equal too,
// the unit step along +Z.
void TXArrowBrush::UpdateEndPoints()
{
  const TVector3f S = Affine(FStartPosition->AsVector()), E = Affine(FEndPosition->AsVector());
  FLastStart = S;
  FLastEnd = E;
  TVector3f D = E - S;
  if (Length(D) > 1e-5f)
    D = Normal(D);
  else {
    FLastStart = Affine(FDirectionStart->AsVector());
    FLastEnd = Affine(FDirectionEnd->AsVector());
    D = FLastEnd - FLastStart;
    if (Dot(D, D) == 0) {
      D = {0, 0, 1};
      FLastStart = {0, 0, 0};
      FLastEnd = {0, 0, 1};
    }
    D = Normal(D);
  }
  // Drops the slope, so that widths and offsets are measured in the ground plane; heights come
  // later from LiftVertex.
  D.Y = 0;
  // The side vector: the direction turned by -90 degrees about Y.
  FDir = Normal(D);
  // For a direction of (0,0,1) the side is (-1,0,0).
  FSide = Normal(TVector3f{-D.Z, 0, D.X});
}

// Replaces the vertex's Y and does not add to it. With Intersected set the arrow is flat at
// ZOffset; otherwise the callback gives the height, and ZOffset is not used. The callback's second
// map axis runs against world Z, hence the minus sign.
void TXArrowBrush::LiftVertex(TVector3f& AVertex) const
{
  if (Intersected) {
    AVertex.Y = ZOffset;
    return;
  }
  Single Z = 0;
  if (OnGetLineNode)
    OnGetLineNode(AVertex.X, -AVertex.Z, Z);
  AVertex.Y = Z;
}

void TXArrowBrush::OutlinePoints(TVector3f (&APoints)[11])
{
  UpdateEndPoints();
  const TVector3f S = Affine(FStartPosition->AsVector()), E = Affine(FEndPosition->AsVector());
  const TVector3f Ot = FDir * ArrowOffsetTop, Ob = FDir * ArrowOffsetBase;
  const TVector3f Tt = FSide * ArrowThickTop, Tb = FSide * ArrowThickBase, Tm = FSide * ArrowThickMiddle;
  const TVector3f W = FSide * ArrowWidth, H = FDir * ArrowHeight, M = (S + E) * 0.5f;
  // Runs up one side, around the head and back down the other, ending on the first point to close
  // the strip. For an arrow from (0,0) to (0,1) in X-Z with the default sizes, the shaft edge is
  // at x = -0.05, the barb at (-0.1, 0.95) and the tip at (0, 1.3): the tip lies ArrowHeight
  // beyond the end position.
  const TVector3f Points[11] = {S + Ob, S + Tb, M + Tm, E + Tt, E + W - Ot, E + H, E - W - Ot, E - Tt, M - Tm, S - Tb, S + Ob};
  for (int I = 0; I < 11; ++I) {
    APoints[I] = Points[I];
    LiftVertex(APoints[I]);
  }
}

void TXArrowBrush::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials)
    return;
  // The outline also serves when a ribbon is wanted but the material was not found. OutlinePoints
  // updates the end points itself; the ribbon path has to do it before DrawRibbon.
  if (FProcedural || !FMaterial) {
    TVector3f Points[11];
    OutlinePoints(Points);
    FLineStyle->SetupLineStyle(ARci);
    glBegin(GL_LINE_STRIP);
    for (const TVector3f& P : Points)
      glVertex3f(P.X, P.Y, P.Z);
    glEnd();
    FLineStyle->RestoreLineStyle(ARci);
    return;
  }
  UpdateEndPoints();
  DrawRibbon(ARci);
}

void TXArrowBrush::DrawRibbon(TQVRRenderContextInfo& ARci)
{
  const TVector3f S = Affine(FStartPosition->AsVector()), E = Affine(FEndPosition->AsVector());
  // The length comes from the real start and end, so when they coincide the ribbon has no length,
  // even though FDir then holds a substitute direction.
  const TVector3f Half = FSide * (ArrowMaterialWidth / 2), L = FDir * Length(E - S);
  FMaterial->Apply(ARci);
  if (BlendMode) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    // The material's own alpha is scaled by Blend, so with the default Blend of 0 the colour gets
    // alpha 0. The colour is set after GL_COLOR_MATERIAL is enabled, so that the material takes it
    // over.
    const TVector4f C = FMaterial->Material()->FrontProperties()->Diffuse()->Color();
    glColor4f(C.X, C.Y, C.Z, C.W * Blend);
  }
  // The material is applied once; a multi-pass material has the ribbon drawn again per pass.
  do {
    for (int I = 0; I < 4; ++I) {
      // Four strips lie side by side from -Half to +Half, each a quarter of the width. For a width
      // of 1, strip 0 runs from -0.5 to -0.25 and strip 3 from 0.25 to 0.5.
      TVector3f Left = FLastStart - Half + Half * (Single(I) / 2), Right = Left + Half * 0.5f;
      glBegin(GL_TRIANGLE_STRIP);
      glNormal3f(0, 1, 0);
      // V is a copy, so the lifted height does not get into Left and Right, which go on along the
      // flat direction. Each vertex is lifted separately, and so the ribbon follows the ground on
      // a grid of 5 by 5 points.
      const auto Vertex = [&](TVector3f V, Single AS, Single AT) {
        LiftVertex(V);
        xglTexCoord2f(AS, AT);
        glVertex3f(V.X, V.Y, V.Z);
      };
      Vertex(Right, (I + 1) / 4.f, 0);
      Vertex(Left, I / 4.f, 0);
      for (int J = 0; J < 4; ++J) {
        Left = Left + L * 0.25f;
        Right = Right + L * 0.25f;
        Vertex(Right, (I + 1) / 4.f, (J + 1) / 4.f);
        Vertex(Left, I / 4.f, (J + 1) / 4.f);
      }
      glEnd();
    }
  } while (FMaterial->Revert(ARci));
}

// A key that is missing sets its value back to the default instead of keeping the current one;
// only the line style stays when LineSetup is absent. Intersected, ZOffset, BlendMode and Blend
// are not read here and keep their values.
void TXArrowBrush::LoadFromParser(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  ArrowWidth = AStruct->GetFloatValue("ArrowWidth", 0.1f);
  ArrowHeight = AStruct->GetFloatValue("ArrowHeight", 0.3f);
  ArrowThickBase = AStruct->GetFloatValue("ArrowThickBase", 0.05f);
  ArrowThickMiddle = AStruct->GetFloatValue("ArrowThickMiddle", 0.05f);
  ArrowThickTop = AStruct->GetFloatValue("ArrowThickTop", 0.05f);
  ArrowMaterialWidth = AStruct->GetFloatValue("ArrowMaterialWidth", 1);
  ArrowOffsetBase = AStruct->GetFloatValue("ArrowOffsetBase", 0.05f);
  ArrowOffsetTop = AStruct->GetFloatValue("ArrowOffsetTop", 0.05f);
  SetProcedural(AStruct->GetBoolValue("Procedural", true));
  // Looks the material up at once if a library is set; otherwise the name waits for
  // SetMaterialLibrary.
  SetMaterialName(AStruct->GetValue("MaterialName", String()));
  if (TQVRParserStruct* Line = AStruct->FindKey("LineSetup"))
    FLineStyle->LoadFromParserStruct(Line);
}

// The keys must match those of LoadFromParser, which would quietly take the default for a name it
// does not find.
void TXArrowBrush::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  AStruct->SetFloatValue("ArrowWidth", ArrowWidth);
  AStruct->SetFloatValue("ArrowHeight", ArrowHeight);
  AStruct->SetFloatValue("ArrowThickBase", ArrowThickBase);
  AStruct->SetFloatValue("ArrowThickMiddle", ArrowThickMiddle);
  AStruct->SetFloatValue("ArrowThickTop", ArrowThickTop);
  AStruct->SetFloatValue("ArrowMaterialWidth", ArrowMaterialWidth);
  AStruct->SetFloatValue("ArrowOffsetBase", ArrowOffsetBase);
  AStruct->SetFloatValue("ArrowOffsetTop", ArrowOffsetTop);
  AStruct->SetBoolValue("Procedural", FProcedural);
  AStruct->SetValue("MaterialName", FMaterialName);
  FLineStyle->SaveToParserStruct(AStruct->ForceKey("LineSetup"));
}

bool TXArrowBrush::LoadFromFile(const String& AFileName)
{
  return LoadBrushSettings(AFileName, [this](const TQVRParserStruct* S) { LoadFromParser(S); });
}

bool TXArrowBrush::SaveToFile(const String& AFileName)
{
  return SaveBrushSettings(AFileName, [this](TQVRParserStruct* S) { SaveToParser(S); });
}

// dummy_cube.cpp - the dummy cube and its amalgam.
#include "qvrbase/scene/dummy_cube.h"

#include <cmath>

#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/textures.h"

const TMetaClass& TQVRDummyCube::StaticClass()
{
  using C = TQVRDummyCube;
  static const TMetaClass M("TQVRDummyCube", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<C>(),
                            {FloatProperty<C>("CubeSize", &C::CubeSize, &C::SetCubeSize, 1.0L),
                             ObjectProperty<C>("EdgeColor", &C::EdgeColor, &C::SetEdgeColor),
                             BooleanProperty<C>("VisibleAtRunTime", &C::VisibleAtRunTime, &C::SetVisibleAtRunTime, false),
                             BooleanProperty<C>("Amalgamate", &C::Amalgamate, &C::SetAmalgamate, false)});
  return M;
}

TQVRDummyCube::TQVRDummyCube(TComponent* AOwner)
  : TQVRImmaterialSceneObject(AOwner),
    FEdgeColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1})),
    FAmalgamList(std::make_unique<TQVRListHandle>())
{
  FObjectStyle.Include(osDirectDraw);
}

TQVRDummyCube::~TQVRDummyCube() = default;

void TQVRDummyCube::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRDummyCube*>(ASource)) {
    FCubeSize = Source->FCubeSize;
    FEdgeColor->Assign(Source->FEdgeColor.get());
    FVisibleAtRunTime = Source->FVisibleAtRunTime;
    // The fields above are written directly, not through the setters, so one report covers all
    // three.
    ReportChange(this);
  }
  TQVRImmaterialSceneObject::Assign(ASource);
}

void TQVRDummyCube::MarkStructureChanged()
{
  // The name must go before the next frame: while it is not 0, RenderContent replays the old list
  // instead of compiling the changed subtree.
  if (FAmalgamate)
    FAmalgamList->ReleaseName();
  TQVRImmaterialSceneObject::MarkStructureChanged();
}

TVector4f TQVRDummyCube::GetUnscaledDimensions()
{
  // Half the side, measured from the centre: a CubeSize of 3 or of -3 gives 1.5 on each axis.
  const Single H = std::fabs(FCubeSize) / 2;
  return {H, H, H, 0};
}

TVector4f TQVRDummyCube::GetBarycenterWorldPosition()
{
  if (!HasChildren())
    return GetWorldPosition();
  TVector4f Sum{};
  // Each direct child counts once, whatever its size or number of descendants: children at X = 0
  // and X = 4 give 2. HasChildren was tested above, so the division below is never by 0.
  for (TQVRBaseSceneObject* Child : Children()) {
    const TVector4f P = Child->GetBarycenterWorldPosition();
    Sum = {Sum.X + P.X, Sum.Y + P.Y, Sum.Z + P.Z, Sum.W + P.W};
  }
  const Single N = Single(Count());
  return {Sum.X / N, Sum.Y / N, Sum.Z / N, Sum.W / N};
}

void TQVRDummyCube::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ComponentState().Contains(csDesigning) || FVisibleAtRunTime)
    DrawWireCube(ARci, true, FEdgeColor->Color(), FCubeSize);
}

void TQVRDummyCube::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // RenderDirect is set while an outer amalgam compiles its list. An inner one then draws straight
  // into that list, as OpenGL does not allow glNewList while another list is open.
  if (!FAmalgamate || ARci.RenderDirect) {
    TQVRImmaterialSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
    return;
  }
  if (FAmalgamList->Name()) {
    glCallList(FAmalgamList->Name());
    return;
  }
  FAmalgamList->AllocateName();
  glNewList(FAmalgamList->Name(), GL_COMPILE);
  ARci.RenderDirect = true;
  try {
    TQVRImmaterialSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
  } catch (...) {
    ARci.RenderDirect = false;
    // The list must be closed before the exception leaves, or later OpenGL commands would go on
    // being recorded instead of executed.
    glEndList();
    throw;
  }
  ARci.RenderDirect = false;
  glEndList();
}

void TQVRDummyCube::SetCubeSize(Single AValue)
{
  if (FCubeSize != AValue) {
    FCubeSize = AValue;
    MarkStructureChanged();
  }
}

void TQVRDummyCube::SetEdgeColor(const TQVRColor* AValue)
{
  if (AValue != FEdgeColor.get()) {
    // The contents are taken over and the owned object stays, so pointers got from EdgeColor
    // remain valid. Passing that same object changes nothing.
    FEdgeColor->Assign(AValue);
    MarkStructureChanged();
  }
}

void TQVRDummyCube::SetVisibleAtRunTime(bool AValue)
{
  if (FVisibleAtRunTime != AValue) {
    FVisibleAtRunTime = AValue;
    MarkStructureChanged();
  }
}

void TQVRDummyCube::SetAmalgamate(bool AValue)
{
  if (FAmalgamate == AValue)
    return;
  FAmalgamate = AValue;
  if (AValue)
    FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
  else {
    // Released here because FAmalgamate is already false, and MarkStructureChanged frees the list
    // only while it is true.
    FAmalgamList->ReleaseName();
    FObjectStyle.Exclude(osDoesTemperWithColorsOrFaceWinding);
  }
  // The inherited method is enough: after switching off the list has just been freed, and after
  // switching on none has been compiled yet.
  TQVRImmaterialSceneObject::MarkStructureChanged();
}

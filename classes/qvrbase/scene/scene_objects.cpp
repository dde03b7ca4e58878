// scene_objects.cpp - material objects, immaterial objects, the roots and the special nodes.
#include "qvrbase/scene/scene_objects.h"

#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"

namespace {

// Draws scene nodes in several ways on top of the base object: in material passes, without a
// material, through callbacks, under a replaced view matrix, or by drawing another object in
// place. RenderContent is where these ways part: it draws the node itself when asked and then its
// children. Material and immaterial nodes reach their geometry through DrawGeometryOnce, which
// chooses between a direct DrawGeometry call and a display list. The osDirectDraw style flag, set
// in constructors and switched by SetUseBuildList, steers that choice. The drawing code works on
// the current GL matrix, so a GL context must be current and each matrix push needs its pop.
TMatrix4f SceneObjectsReadModelView()
{
  TMatrix4f M;
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
  return M;
}

std::vector<TPropInfo> ImmaterialProperties()
{
  std::vector<TPropInfo> P = TQVRBaseSceneObject::PlacementProperties(true, true);
  P.push_back(StringProperty<TQVRCustomSceneObject>("Hint", &TQVRCustomSceneObject::Hint,
                                                    &TQVRCustomSceneObject::SetHint, String()));
  return P;
}

}  // namespace

// ---- TQVRCustomSceneObject ----

const TMetaClass& TQVRCustomSceneObject::StaticClass()
{
  // A local static is built on the first call, and building it calls the parent's StaticClass, so
  // the parent's metaclass is ready first whatever the initialization order of the source files.
  static const TMetaClass M("TQVRCustomSceneObject", &TQVRBaseSceneObject::StaticClass(),
                            FactoryOf<TQVRCustomSceneObject>());
  return M;
}

TQVRCustomSceneObject::TQVRCustomSceneObject(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FMaterial(std::make_unique<TQVRMaterial>(this))
{
}

TQVRCustomSceneObject::~TQVRCustomSceneObject() = default;

// A source of another type contributes no material or hint and goes straight to the base, which
// takes what it can.
void TQVRCustomSceneObject::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRCustomSceneObject*>(ASource)) {
    // Copies into the owned material instead of sharing the pointer, so each object keeps its own.
    FMaterial->Assign(Source->FMaterial.get());
    FHint = Source->FHint;
  }
  TQVRBaseSceneObject::Assign(ASource);
}

void TQVRCustomSceneObject::Loaded()
{
  TQVRBaseSceneObject::Loaded();
  FMaterial->RecalcTextureMatrices();
}

void TQVRCustomSceneObject::FreeGLHandles()
{
  TQVRBaseSceneObject::FreeGLHandles();
  FMaterial->FreeGLHandles();
}

bool TQVRCustomSceneObject::IsBlended()
{
  return FMaterial->NeedsBlending();
}

void TQVRCustomSceneObject::DrawGeometryOnce(TQVRRenderContextInfo& ARci)
{
  // RenderDirect in the context overrides the display list for this draw, even for an object
  // without osDirectDraw.
  if (FObjectStyle.Contains(osDirectDraw) || ARci.RenderDirect)
    DrawGeometry(ARci);
  else
    glCallList(GetDisplayList(ARci));
}

void TQVRCustomSceneObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (ADrawSelf) {
    // The object may be outside a scene, so the current object is set only when there is one.
    if (Scene())
      Scene()->SetCurrentObject(this);
    // With IgnoreMaterials there is one plain draw, with neither Apply nor Revert, so the two stay
    // paired.
    if (ARci.IgnoreMaterials) {
      DrawGeometryOnce(ARci);
    } else {
      FMaterial->Apply(ARci);
      // Apply sets up the first pass, so the geometry is drawn before Revert is asked. Revert
      // returns true while another pass is due: answers of true, then false, give two draws.
      do
        DrawGeometryOnce(ARci);
      while (FMaterial->Revert(ARci));
    }
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

// ---- TQVRImmaterialSceneObject, TQVRSceneObject ----

const TMetaClass& TQVRImmaterialSceneObject::StaticClass()
{
  static const TMetaClass M("TQVRImmaterialSceneObject", &TQVRCustomSceneObject::StaticClass(),
                            FactoryOf<TQVRImmaterialSceneObject>(), ImmaterialProperties());
  return M;
}

// Skips Apply and Revert although the object owns a material; a descendant that wants the material
// must apply it in its own drawing.
void TQVRImmaterialSceneObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (ADrawSelf)
    DrawGeometryOnce(ARci);
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

const TMetaClass& TQVRSceneObject::StaticClass()
{
  static const TMetaClass M("TQVRSceneObject", &TQVRImmaterialSceneObject::StaticClass(),
                            FactoryOf<TQVRSceneObject>(),
                            {ObjectProperty<TQVRSceneObject>("Material", &TQVRSceneObject::Material,
                                                             &TQVRSceneObject::SetMaterial)});
  return M;
}

// Copies AValue into the owned material, so the caller keeps its object. The report comes after
// the copy so that listeners see the new values.
void TQVRSceneObject::SetMaterial(const TQVRMaterial* AValue)
{
  Material()->Assign(AValue);
  ReportChange(this);
}

// ---- TQVRSceneRootObject ----

const TMetaClass& TQVRSceneRootObject::StaticClass()
{
  static const TMetaClass M("TQVRSceneRootObject", &TQVRBaseSceneObject::StaticClass(),
                            FactoryOf<TQVRSceneRootObject>());
  return M;
}

TQVRSceneRootObject::TQVRSceneRootObject(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
  // An owner that is not a scene makes the cast null, and the root then starts without a scene.
  SetScene(dynamic_cast<TQVRScene*>(AOwner));
}

// ---- TQVRCameraInvariantObject ----

const TMetaClass& TQVRCameraInvariantObject::StaticClass()
{
  static const TMetaClass M("TQVRCameraInvariantObject", &TQVRImmaterialSceneObject::StaticClass(),
                            FactoryOf<TQVRCameraInvariantObject>());
  return M;
}

void TQVRCameraInvariantObject::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRCameraInvariantObject*>(ASource))
    FInvarianceMode = Source->FInvarianceMode;
  TQVRImmaterialSceneObject::Assign(ASource);
}

void TQVRCameraInvariantObject::SetInvarianceMode(TQVRCameraInvarianceMode AValue)
{
  if (FInvarianceMode != AValue) {
    FInvarianceMode = AValue;
    ReportChange(this);
  }
}

void TQVRCameraInvariantObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Why: the scene's current buffer may be missing; the matrices are loaded only from a buffer there is.
  TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : ARci.Buffer;
  if (FInvarianceMode == cimNone || !Buffer) {
    TQVRImmaterialSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
    return;
  }
  glPushMatrix();
  // The view matrix is loaded afresh and then moved to the camera's place, which cancels its
  // translation and leaves the rotation. With an unrotated camera at (10, 0, 0) the view shifts by
  // -10 and the translate by +10, so the object stays centred on the camera.
  if (FInvarianceMode == cimCameraPosition) {
    glLoadMatrixf(&Buffer->ModelViewMatrix()[0].X);
    glTranslatef(ARci.CameraPosition.X, ARci.CameraPosition.Y, ARci.CameraPosition.Z);
  } else {
    // Eye space drops the camera entirely. The scale flips Y and Z, so the point (0, 2, 5) lands
    // at (0, -2, -5), in front of an eye that looks down negative Z.
    glLoadIdentity();
    glScalef(1, -1, -1);
  }
  // The loads above threw away the matrix built up by the parents, so the object's own placement
  // has to be applied again here.
  glMultMatrixf(&GetLocalMatrix()[0].X);
  // Must follow the matrix changes above: it hands the buffer the matrix GL now holds, so code
  // asking the buffer for the view matrix while the content is drawn agrees with GL.
  Buffer->PushViewMatrix(SceneObjectsReadModelView());
  try {
    TQVRImmaterialSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
  } catch (...) {
    // Both stacks are popped before the exception goes on; otherwise whatever is drawn next would
    // inherit this object's matrices.
    Buffer->PopViewMatrix();
    glPopMatrix();
    throw;
  }
  Buffer->PopViewMatrix();
  glPopMatrix();
}

// ---- TQVRDirectOpenGL ----

const TMetaClass& TQVRDirectOpenGL::StaticClass()
{
  using C = TQVRDirectOpenGL;
  static const TMetaClass M("TQVRDirectOpenGL", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<TQVRDirectOpenGL>(),
                            {BooleanProperty<C>("UseBuildList", &C::UseBuildList, &C::SetUseBuildList, false),
                             BooleanProperty<C>("Blend", &C::Blend, &C::SetBlend, false)});
  return M;
}

TQVRDirectOpenGL::TQVRDirectOpenGL(TComponent* AOwner) : TQVRImmaterialSceneObject(AOwner)
{
  // Matches the initial FUseBuildList of false; SetUseBuildList returns early on an equal value
  // and would not set the flag itself.
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
}

void TQVRDirectOpenGL::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRDirectOpenGL*>(ASource)) {
    // Goes through the setter so that osDirectDraw follows the copied value.
    SetUseBuildList(Source->FUseBuildList);
    OnRender = Source->OnRender;
    OnProgress = Source->OnProgress;
    FBlend = Source->FBlend;
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRDirectOpenGL::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (OnRender) {
    MapTexCoordToMain();
    OnRender(this, ARci);
  }
}

// Keeps osDirectDraw the opposite of FUseBuildList. With a list, OnRender runs when the list is
// compiled and its recorded GL calls are replayed, so a handler whose output changes from frame to
// frame needs this off.
void TQVRDirectOpenGL::SetUseBuildList(bool AValue)
{
  if (FUseBuildList == AValue)
    return;
  FUseBuildList = AValue;
  if (AValue)
    FObjectStyle.Exclude(osDirectDraw);
  else
    FObjectStyle.Include(osDirectDraw);
}

void TQVRDirectOpenGL::SetBlend(bool AValue)
{
  if (FBlend != AValue) {
    FBlend = AValue;
    MarkStructureChanged();
  }
}

// ---- TQVRRenderPoint ----

const TMetaClass& TQVRRenderPoint::StaticClass()
{
  static const TMetaClass M("TQVRRenderPoint", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<TQVRRenderPoint>());
  return M;
}

TQVRRenderPoint::TQVRRenderPoint(TComponent* AOwner) : TQVRImmaterialSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
}

TQVRRenderPoint::~TQVRRenderPoint()
{
  ClearRenderEvents();
}

void TQVRRenderPoint::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // The size is read again on each step and the event is copied before the call, because a handler
  // may add events and make the vector move its storage. An event added this way is called in the
  // same pass.
  for (size_t I = 0; I < FEvents.size(); ++I) {
    const TQVRRenderPointEvent Event = FEvents[I].first;
    if (Event)
      Event(this, ARci);
  }
}

void TQVRRenderPoint::AddRenderEvent(const TQVRRenderPointEvent& ARender, const TQVRRenderPointFreeEvent& AFree)
{
  FEvents.emplace_back(ARender, AFree);
}

// Drops one pair without calling its free event. An event registered twice needs two removals.
void TQVRRenderPoint::RemoveRenderEvent(const TQVRRenderPointEvent& ARender)
{
  for (auto It = FEvents.begin(); It != FEvents.end(); ++It)
    if (It->first == ARender) {
      FEvents.erase(It);
      return;
    }
}

void TQVRRenderPoint::ClearRenderEvents()
{
  while (!FEvents.empty()) {
    // The free event is copied because it may change the list, and its pair is still registered
    // while it runs. The second empty test covers a free event that has cleared the list itself,
    // as pop_back on an empty vector is undefined.
    const TQVRRenderPointFreeEvent Free = FEvents.back().second;
    if (Free)
      Free(this);
    if (!FEvents.empty())
      FEvents.pop_back();
  }
}

// ---- TQVRProxyObject ----

const TMetaClass& TQVRProxyObject::StaticClass()
{
  using C = TQVRProxyObject;
  static const TMetaClass M("TQVRProxyObject", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRProxyObject>(), [] {
    // The default of 7 is 1 + 2 + 4, the bits of the three options, and equals the initial
    // FProxyOptions.
    std::vector<TPropInfo> P = {
        ObjectProperty<C>("MasterObject", &C::MasterObject, &C::SetMasterObject),
        SetProperty<C>("ProxyOptions", {"pooEffects", "pooObjects", "pooTransformation"}, &C::ProxyOptions,
                       &C::SetProxyOptions, Int64(7))};
    for (TPropInfo& Placement : TQVRBaseSceneObject::PlacementProperties(true, true))
      if (Placement.Name != "VisibilityCulling" && Placement.Name != "Effects")
        P.push_back(std::move(Placement));
    return P;
  }());
  return M;
}

TQVRProxyObject::TQVRProxyObject(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
}

TQVRProxyObject::~TQVRProxyObject()
{
  // Withdraws the notification so that the master does not keep a pointer to a destroyed proxy.
  if (FMasterObject)
    FMasterObject->RemoveFreeNotification(this);
  FMasterObject = nullptr;
}

void TQVRProxyObject::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRProxyObject*>(ASource))
    SetMasterObject(Source->FMasterObject);
  TQVRBaseSceneObject::Assign(ASource);
}

void TQVRProxyObject::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The master is going away, so the pointer is just cleared; going through SetMasterObject would
  // call back into the object being removed.
  if (AOperation == opRemove && AComponent == FMasterObject)
    FMasterObject = nullptr;
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

// Keeps one free notification on the current master: the old one is released before the new one is
// asked, and setting the same master again changes nothing. Null only detaches.
void TQVRProxyObject::SetMasterObject(TQVRBaseSceneObject* AValue)
{
  if (FMasterObject == AValue)
    return;
  if (FMasterObject)
    FMasterObject->RemoveFreeNotification(this);
  FMasterObject = AValue;
  if (FMasterObject)
    FMasterObject->FreeNotification(this);
}

void TQVRProxyObject::SetProxyOptions(TQVRProxyObjectOptions AValue)
{
  if (FProxyOptions != AValue) {
    FProxyOptions = AValue;
    MarkStructureChanged();
  }
}

TVector4f TQVRProxyObject::GetUnscaledDimensions()
{
  return FMasterObject ? FMasterObject->GetUnscaledDimensions() : TQVRBaseSceneObject::GetUnscaledDimensions();
}

bool TQVRProxyObject::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint,
                                   TVector4f* ANormal)
{
  if (!FMasterObject)
    return false;
  // Proxy and master share local coordinates, so the ray goes from world to proxy local, is read
  // as master local, and is tested in the master's world. With the proxy at x = 10 and the master
  // at 0, unrotated and unscaled, a start at x = 12 is tested from x = 2, and a hit at x = 1 comes
  // back as 11.
  const TVector4f Start = FMasterObject->LocalToWorld(WorldToLocal(AStart));
  TVector4f Vector = FMasterObject->LocalToWorld(WorldToLocal(AVector));
  // The two transforms may scale, so the direction is made unit length again before the test.
  Vec4NormalizeInPlace(Vector);
  if (!FMasterObject->IntersectRay(Start, Vector, APoint, ANormal))
    return false;
  if (ANormal)
    *ANormal = LocalToWorld(FMasterObject->WorldToLocal(*ANormal));
  if (APoint)
    *APoint = LocalToWorld(FMasterObject->WorldToLocal(*APoint));
  return true;
}

std::unique_ptr<TQVRSilhouette> TQVRProxyObject::BuildSilhouette(const TQVRSilhouetteParams& AParams)
{
  return FMasterObject ? FMasterObject->BuildSilhouette(AParams) : nullptr;
}

void TQVRProxyObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Stops endless recursion when the proxy is reached again through its own master, for instance
  // as one of the master's descendants.
  if (FRendering)
    return;
  FRendering = true;
  try {
    TQVRBaseSceneObject* Master = FMasterObject;
    const bool DoEffects = Master && FProxyOptions.Contains(pooEffects) && Master->HasEffects();
    if (Master && FProxyOptions.Contains(pooObjects)) {
      // Saved and put back rather than cleared, since this proxy may itself be drawn inside
      // another one.
      const bool SavedProxy = ARci.Proxy;
      ARci.Proxy = true;
      // Only the master's local matrix is added, on top of the proxy's placement; its parents'
      // matrices do not enter.
      if (FProxyOptions.Contains(pooTransformation))
        glMultMatrixf(&Master->GetLocalMatrix()[0].X);
      // The master's children follow the master's own HasChildren, while ADrawChildren governs the
      // proxy's children below.
      Master->RenderContent(ARci, ADrawSelf, Master->HasChildren());
      ARci.Proxy = SavedProxy;
    }
    if (ADrawChildren && HasChildren())
      RenderChildRange(0, Count() - 1, ARci);
    if (DoEffects)
      Master->Effects()->RenderPostEffects(Scene() ? Scene()->CurrentBuffer() : ARci.Buffer, ARci);
  } catch (...) {
    FRendering = false;
    throw;
  }
  FRendering = false;
  // Reached only after a completed draw; the early return and a thrown exception leave the flag as
  // it was.
  ClearStructureFlag();
}

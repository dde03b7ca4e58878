// scene.cpp - the scene: roots, change reports to the buffers, light slots, the tree walk of a
// frame and of a frame-buffer render, and ray casts.
#include "qvrbase/scene/scene.h"

#include <algorithm>

#include "qvrbase/scene/basic_objects.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"

namespace {

// Keeps one scene's two object trees, its fixed set of light slots and the list of buffers showing
// it, and draws the tree on a buffer's behalf. A buffer attaches itself, sets GL's camera
// matrices, has ApplyLights place the lights under them and then calls DrawScene, which fills one
// render record and passes it down the tree by reference. DrawSceneToFBO does those steps itself
// with a frame buffer bound. That order matters, because lights and view volume are both derived
// from the matrices GL holds at that moment. Changes travel the other way, from the scene to its
// buffers, unless an update or a lock holds them back.
TMatrix4f SceneReadMatrix(GLenum AWhich)
{
  TMatrix4f M;
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

// Visits a node before its descendants, so lights take slots in tree order, parents first. The
// visit runs while the child lists are being iterated, so it must not add or remove nodes; the
// visits used here touch only the light slots.
template <class TVisit>
void SceneWalk(TQVRBaseSceneObject* ARoot, const TVisit& AVisit)
{
  AVisit(ARoot);
  for (TQVRBaseSceneObject* Child : ARoot->Children())
    SceneWalk(Child, AVisit);
}

// The classes streamed component data creates by name.
const bool SceneClassesRegistered = [] {
  // Runs during static initialisation through the lambda, so that the names are known before any
  // streamed data is read. The constant exists only to trigger the call.
  RegisterClasses({&TQVRLightSource::StaticClass(), &TQVRCamera::StaticClass(), &TQVRProxyObject::StaticClass(),
                   &TQVRScene::StaticClass(), &TQVRDirectOpenGL::StaticClass(), &TQVRMemoryViewer::StaticClass(),
                   &TQVRHeightField::StaticClass(), &TQVRXYZGrid::StaticClass()});
  RegisterBasicSceneObjectClasses();
  return true;
}();

}  // namespace

const TMetaClass& TQVRScene::StaticClass()
{
  using C = TQVRScene;
  // The defaults given here equal the initial values of FObjectsSorting and FVisibilityCulling in
  // the header. Change them together, or a fresh scene no longer matches its declared defaults.
  static const TMetaClass M(
      "TQVRScene", &TQVRUpdateAbleComponent::StaticClass(), FactoryOf<TQVRScene>(),
      {EnumProperty<C>("ObjectsSorting", {std::begin(ObjectsSortingNames), std::end(ObjectsSortingNames)},
                       &C::ObjectsSorting, &C::SetObjectsSorting, Int64(osRenderBlendedLast)),
       EnumProperty<C>("VisibilityCulling", {std::begin(VisibilityCullingNames), std::end(VisibilityCullingNames)},
                       &C::VisibilityCulling, &C::SetVisibilityCulling, Int64(vcNone))});
  return M;
}

TQVRScene::TQVRScene(TComponent* AOwner) : TQVRUpdateAbleComponent(AOwner)
{
  FObjectRoot = new TQVRSceneRootObject(this);
  FObjectRoot->SetName("ObjectRoot");
  FCameraRoot = new TQVRSceneRootObject(this);
  FCameraRoot->SetName("CameraRoot");
}

TQVRScene::~TQVRScene()
{
  // GL names are freed while the whole object tree still exists, because the recursion needs the
  // nodes that the deletes below destroy.
  FObjectRoot->FreeGLHandlesRecursive();
  delete FCameraRoot;
  FCameraRoot = nullptr;
  delete FObjectRoot;
  FObjectRoot = nullptr;
  // Why: buffers that still show the scene must not call back into it.
  const std::vector<TQVRSceneBuffer*> Buffers = FBuffers;
  // Works on a copy because SetCamera makes a buffer detach, which erases it from FBuffers in the
  // middle of the loop.
  for (TQVRSceneBuffer* Buffer : Buffers)
    Buffer->SetCamera(nullptr);
}

void TQVRScene::Advance(double ADeltaTime, double ANewTime)
{
  const TQVRProgressTimes Times{ADeltaTime, ANewTime};
  FObjectRoot->Advance(Times);
  FCameraRoot->Advance(Times);
}

void TQVRScene::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  // A change reported during an update or under a lock is dropped, not queued. EndUpdate makes up
  // for it with a single report of its own, while UnlockNotifications sends nothing.
  if (FUpdateCount > 0 || FBuffers.empty() || FLockCount != 0)
    return;
  // By index: a buffer told of the change may detach itself.
  for (size_t I = 0; I < FBuffers.size(); ++I)
    FBuffers[I]->NotifyChange(this);
}

void TQVRScene::ReadState(TReader& AReader)
{
  TComponent* SavedRoot = AReader.Root();
  TComponent* SavedOwner = AReader.Owner();
  // Why: a scene without an owner keeps the reader's root (a nil root resolves no reference), and the
  // objects read belong to the root, so that references among them resolve too.
  if (Owner()) {
    AReader.SetRoot(Owner());
    AReader.SetOwner(Owner());
  }
  // Shared by the normal and the failing exit, so the reader gets its own root and owner back even
  // when reading throws.
  const auto Restore = [&] {
    AReader.SetRoot(SavedRoot);
    AReader.SetOwner(SavedOwner);
  };
  try {
    TQVRUpdateAbleComponent::ReadState(AReader);
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}

void TQVRScene::GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot)
{
  (void)ARoot;
  // Hands out the roots' children and not the roots, which the constructor makes itself and which
  // therefore must not be streamed as components.
  for (TQVRBaseSceneObject* Child : FObjectRoot->Children())
    AProc(Child);
  for (TQVRBaseSceneObject* Child : FCameraRoot->Children())
    AProc(Child);
}

void TQVRScene::SetChildOrder(TComponent* AChild, Integer AIndex)
{
  if (auto* Object = dynamic_cast<TQVRBaseSceneObject*>(AChild))
    Object->SetIndex(AIndex);
}

void TQVRScene::BeginUpdate()
{
  ++FUpdateCount;
}

void TQVRScene::EndUpdate()
{
  // Only the outermost EndUpdate reports: after two BeginUpdate calls the count goes 2, 1, 0 and
  // the report comes at 0. A surplus call finds the count at 0 and does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    ReportChange(this);
}

void TQVRScene::LockNotifications()
{
  ++FLockCount;
}

void TQVRScene::UnlockNotifications()
{
  FLockCount = std::max(FLockCount - 1, 0);
}

void TQVRScene::SetObjectsSorting(TQVRObjectsSorting AValue)
{
  // The scene is where the inherited mode ends, so it has to hold a concrete one; a stored
  // osInherited would leave the nodes that inherit with no order to follow.
  FObjectsSorting = AValue == osInherited ? osRenderBlendedLast : AValue;
}

void TQVRScene::SetVisibilityCulling(TQVRVisibilityCulling AValue)
{
  FVisibilityCulling = AValue == vcInherited ? vcNone : AValue;
}

// ---- buffers ----

void TQVRScene::AttachBuffer(TQVRSceneBuffer* ABuffer)
{
  if (std::find(FBuffers.begin(), FBuffers.end(), ABuffer) != FBuffers.end())
    return;
  // The first buffer's context becomes the shared one. If that buffer had none yet, FSharedContext
  // stays null and is looked up again when another buffer attaches. Each later buffer's context
  // then shares objects with it, so that textures and lists made in one can be used in the other.
  FBuffers.push_back(ABuffer);
  if (!FSharedContext)
    FSharedContext = FBuffers.front()->RenderingContext();
  // Why only valid contexts: a buffer without a context, or a shared one not made yet, has nothing to share.
  if (FBuffers.size() > 1 && FSharedContext && FSharedContext->IsValid() && ABuffer->RenderingContext())
    FSharedContext->ShareObjectsWith(ABuffer->RenderingContext());
}

void TQVRScene::DetachBuffer(TQVRSceneBuffer* ABuffer)
{
  const auto It = std::find(FBuffers.begin(), FBuffers.end(), ABuffer);
  if (It == FBuffers.end())
    return;
  FBuffers.erase(It);
  // Taken afresh from the buffer now in front, so the scene never keeps the context of a buffer
  // that has left. ReleaseContext of the buffer relies on this when it detaches before destroying
  // its context.
  FSharedContext = FBuffers.empty() ? nullptr : FBuffers.front()->RenderingContext();
  // Why: the scene must not keep pointing at a buffer that left it.
  if (FCurrentBuffer == ABuffer)
    FCurrentBuffer = nullptr;
}

// ---- lights ----

void TQVRScene::AllocateLightSlot(TQVRLightSource* ALight)
{
  // Why: a light given a second slot would be set up twice and keep a dead slot when it leaves.
  if (std::find(FLights.begin(), FLights.end(), ALight) != FLights.end())
    return;
  // The slot index fixes the GL light: slot 2 gives GL_LIGHT2. With all eight slots taken the
  // light keeps the ID it had and is not set up by ApplyLights.
  for (Integer I = 0; I < LightSlots; ++I)
    if (!FLights[size_t(I)]) {
      FLights[size_t(I)] = ALight;
      ALight->SetLightID(Cardinal(GL_LIGHT0 + I));
      return;
    }
}

void TQVRScene::FreeLightSlot(TQVRLightSource* ALight)
{
  // Leaves a hole instead of moving the others, so the remaining lights keep their GL numbers
  // until PackLights is called.
  for (TQVRLightSource*& Slot : FLights)
    if (Slot == ALight)
      Slot = nullptr;
}

void TQVRScene::RegisterLights(TQVRBaseSceneObject* ARoot)
{
  SceneWalk(ARoot, [this](TQVRBaseSceneObject* AObject) {
    if (auto* Light = dynamic_cast<TQVRLightSource*>(AObject))
      AllocateLightSlot(Light);
  });
}

void TQVRScene::UnregisterLights(TQVRBaseSceneObject* ARoot)
{
  SceneWalk(ARoot, [this](TQVRBaseSceneObject* AObject) {
    if (auto* Light = dynamic_cast<TQVRLightSource*>(AObject))
      FreeLightSlot(Light);
  });
}

TQVRLightSource* TQVRScene::GetFirstLight() const
{
  for (TQVRLightSource* Light : FLights)
    if (Light)
      return Light;
  return nullptr;
}

void TQVRScene::PackLights()
{
  // Built in a second array so that the slots being read are not overwritten. Slots A, empty, B
  // become A, B, and B changes from GL_LIGHT2 to GL_LIGHT1.
  std::array<TQVRLightSource*, LightSlots> Packed{};
  size_t Next = 0;
  for (TQVRLightSource* Light : FLights)
    if (Light) {
      Light->SetLightID(Cardinal(GL_LIGHT0 + Next));
      Packed[Next++] = Light;
    }
  FLights = Packed;
}

// Needs the camera's view matrix as GL's current model-view matrix, because GL transforms a light
// position by that matrix at the moment it is set. The outer push keeps the view matrix for the
// caller.
void TQVRScene::ApplyLights(Integer AMaxLights)
{
  const Integer Count = std::min(Integer(LightSlots), AMaxLights);
  glPushMatrix();
  for (Integer I = 0; I < Count; ++I) {
    TQVRLightSource* Light = FLights[size_t(I)];
    if (!Light) {
      glDisable(GLenum(GL_LIGHT0 + I));
      continue;
    }
    const GLenum Id = Light->LightID();
    if (!Light->Shining()) {
      glDisable(Id);
      continue;
    }
    glEnable(Id);
    // Popping and pushing again returns to the plain view matrix, so the world matrix multiplied
    // in for the previous light does not carry over to this one.
    glPopMatrix();
    glPushMatrix();
    Light->RebuildLocalMatrix();
    TVector4f Position;
    // A parallel light passes its direction with W 0, which GL treats as infinitely far away,
    // turned by the light's own world matrix. Other lights pass a point with W 1. That point is
    // relative to the parent, so only the parent's world matrix is applied; the light's own would
    // add the position twice.
    if (Light->LightStyle() == lsParallel) {
      glMultMatrixf(&(*Light->WorldMatrixPtr())[0].X);
      Position = Light->SpotDirection()->AsVector();
      Position.W = 0;
    } else {
      if (Light->Parent())
        glMultMatrixf(&(*Light->Parent()->WorldMatrixPtr())[0].X);
      Position = Light->Position()->AsVector();
      Position.W = 1;
    }
    glLightfv(Id, GL_POSITION, &Position.X);
    glLightfv(Id, GL_AMBIENT, Light->Ambient()->GetColorPtr());
    glLightfv(Id, GL_DIFFUSE, Light->Diffuse()->GetColorPtr());
    glLightfv(Id, GL_SPECULAR, Light->Specular()->GetColorPtr());
    if (Light->LightStyle() != lsSpot) {
      glLightf(Id, GL_SPOT_CUTOFF, 180);
    } else {
      // A cut-off of 180 makes GL shine evenly in all directions, so the direction and exponent
      // would have no effect and are not sent.
      if (Light->SpotCutOff() != 180) {
        glLightfv(Id, GL_SPOT_DIRECTION, &Light->SpotDirection()->AsVector().X);
        glLightf(Id, GL_SPOT_EXPONENT, Light->SpotExponent());
      }
      glLightf(Id, GL_SPOT_CUTOFF, Light->SpotCutOff());
    }
    glLightf(Id, GL_CONSTANT_ATTENUATION, Light->ConstAttenuation());
    glLightf(Id, GL_LINEAR_ATTENUATION, Light->LinearAttenuation());
    glLightf(Id, GL_QUADRATIC_ATTENUATION, Light->QuadraticAttenuation());
  }
  glPopMatrix();
  // Switches off GL lights beyond the slots: with AMaxLights 16 these are 8 to 15. With 8 or fewer
  // the loop does not run.
  for (Integer I = Count; I < AMaxLights; ++I)
    glDisable(GLenum(GL_LIGHT0 + I));
}

// ---- frames ----

void TQVRScene::FillRenderRecord(TQVRRenderContextInfo& ARci, TQVRSceneBuffer* ABuffer, Integer AWidth,
                                 Integer AHeight, TDrawState ADrawState)
{
  // Clears every field first, so nothing carries over from an earlier frame. Without a camera the
  // direction, up vector and clipping distances stay zero.
  ARci = TQVRRenderContextInfo{};
  ARci.Scene = this;
  ARci.Buffer = ABuffer;
  ARci.ObjectsSorting = FObjectsSorting;
  ARci.VisibilityCulling = FVisibilityCulling;
  ARci.BufferFaceCull = ABuffer->FaceCulling();
  ARci.DrawState = ADrawState;
  ARci.SceneAmbientColor = ABuffer->AmbientColor()->Color();
  ARci.CameraPosition = ABuffer->CameraPosition();
  if (TQVRCamera* Camera = ABuffer->Camera()) {
    TVector4f Direction;
    Vec4Normalized(Camera->LastDirection(), Direction);
    ARci.CameraDirection = Direction;
    TVector4f Side, Up;
    // Two cross products make the up vector orthogonal to the direction. For direction (0,0,-1)
    // and up (0,1,-1) the side is (1,0,0), and side cross direction gives (0,1,0).
    Vec4Cross(Direction, Camera->Up()->AsVector(), Side);
    Vec4Cross(Side, Direction, Up);
    Vec4NormalizeInPlace(Up);
    ARci.CameraUp = Up;
    ARci.RCI.ViewPortRadius = Camera->ViewPortRadius();
    ARci.RCI.FarClippingDistance = Camera->NearPlane() + Camera->DepthOfView();
  }
  ARci.RCI.Origin = ARci.CameraPosition;
  ARci.RCI.ClippingDirection = ARci.CameraDirection;
  TMatrix4f ViewProjection;
  // Reads the matrices back from GL, so the camera and projection must already be applied;
  // otherwise the frustum would be that of an earlier view.
  Mat4Multiply(SceneReadMatrix(GL_MODELVIEW_MATRIX), SceneReadMatrix(GL_PROJECTION_MATRIX), ViewProjection);
  FrustumFromMatrix(ViewProjection, ARci.RCI.Frustum);
  ARci.ViewPortWidth = AWidth;
  ARci.ViewPortHeight = AHeight;
  ARci.RenderDPI = ABuffer->RenderDPI();
  ARci.ModelViewMatrix = ABuffer->ModelViewMatrixPtr();
  ARci.GLStates = ABuffer->StateCache();
  ARci.GLStates->RestoreAllDefaults();
  if (TQVRLightSource* Light = GetFirstLight())
    ARci.FirstLightMatrix = Light->WorldMatrixPtr();
  ARci.IgnoreMaterials = ABuffer->ContextOptions().Contains(roNoColorBuffer) || ADrawState == dsPicking;
  ARci.NoColorOutput = ARci.IgnoreMaterials;
  // Set in both directions, so that a normal frame following a picking pass gets its colour writes
  // back.
  const GLboolean Write = ARci.IgnoreMaterials ? GL_FALSE : GL_TRUE;
  glColorMask(Write, Write, Write, Write);
}

void TQVRScene::DrawScene(TQVRSceneBuffer* ABuffer, Integer AWidth, Integer AHeight, TDrawState ADrawState,
                          TQVRBaseSceneObject* ABaseObject)
{
  FCurrentObject = nullptr;
  ABuffer->ClearPostEffects();
  FCurrentBuffer = ABuffer;
  TQVRRenderContextInfo Rci;
  FillRenderRecord(Rci, ABuffer, AWidth, AHeight, ADrawState);
  // The handler receives the same record the tree is drawn with, so what it changes there applies
  // to the whole walk.
  if (ABuffer->InitiateRendering)
    ABuffer->InitiateRendering(ABuffer, Rci);
  (ABaseObject ? ABaseObject : FObjectRoot)->Render(Rci);
  // Runs after the tree walk on the list that was emptied above. The size is read again at each
  // step, so an effect added by another effect still runs in this frame.
  for (size_t I = 0; I < ABuffer->PostEffects().size(); ++I)
    ABuffer->PostEffects()[I]->RenderAfterScene(ABuffer, Rci);
  if (ABuffer->WrapUpRendering)
    ABuffer->WrapUpRendering(ABuffer, Rci);
  // Leaves blending and texturing off and the alpha test on, dropping only fragments of alpha 0,
  // whatever the last object drawn had set.
  Rci.GLStates->DisableState(glsBlend);
  Rci.GLStates->DisableState(glsTexture2D);
  Rci.GLStates->DisableState(glsTextureRect);
  Rci.GLStates->EnableState(glsAlphaTest);
  glAlphaFunc(GL_GREATER, 0);
}

// Does for a texture what the buffer and DrawScene do together for the window, but without the
// buffer's initiate and wrap-up events and without post effects.
void TQVRScene::DrawSceneToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer* ABuffer,
                               Integer AWidth, Integer AHeight, TDrawState ADrawState,
                               TQVRBaseSceneObject* ABaseObject)
{
  const TVector4f Background = ABuffer->BackgroundRGBA();
  FCurrentObject = nullptr;
  ABuffer->ClearPostEffects();
  FCurrentBuffer = ABuffer;
  ABuffer->StateCache()->RestoreAllDefaults();
  const Cardinal Target = ATexture->Image()->GetTextureTarget();
  if (!ATexture->IsHandleAllocated()) {
    // The texture makes its own name and storage: its blank image of the target size.
    const Cardinal Name = ATexture->GetHandle();
    if (ATexture->IsMipmapFilter())
      glGenerateMipmapEXT(Target);
    // The attachment is made only in the call that gives the texture its name. Later calls rely on
    // it, so a texture and its frame buffer have to be kept as a pair.
    AFrameBuffer->AttachTextureTarget(Target, Name, AWidth, AHeight, nullptr, false);
  }
  // From here to PopFBO drawing and clearing go to the texture, so the clear below must stay after
  // this line or it would wipe the window's frame.
  ABuffer->StateCache()->PushFBO(AFrameBuffer);
  const TQVRViewport& Viewport = ABuffer->Viewport();
  glViewport(Viewport.Left, Viewport.Top, Viewport.Width, Viewport.Height);
  ABuffer->ApplyCameraAndProjection(Viewport, ABuffer->RenderDPI(), nullptr);
  MapTexCoordToNull();
  MapTexCoordToMain();
  GLint MaxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &MaxLights);
  ApplyLights(MaxLights);
  if (ABuffer->FogEnable()) {
    glEnable(GL_FOG);
    ABuffer->FogEnvironment()->ApplyFog(true);
  } else {
    glDisable(GL_FOG);
  }
  glClearColor(Background.X, Background.Y, Background.Z, Background.W);
  ABuffer->ClearFrame();
  RaiseOnGLError();
  TQVRRenderContextInfo Rci;
  FillRenderRecord(Rci, ABuffer, AWidth, AHeight, ADrawState);
  Rci.OffScreenPass = ADrawState == dsPicking;
  (ABaseObject ? ABaseObject : FObjectRoot)->Render(Rci);
  Rci.GLStates->DisableState(glsBlend);
  Rci.GLStates->DisableState(glsTexture2D);
  Rci.GLStates->DisableState(glsTextureRect);
  Rci.GLStates->EnableState(glsAlphaTest);
  glAlphaFunc(GL_GREATER, 0);
  ABuffer->StateCache()->PopFBO(AFrameBuffer);
  // Only the base level was drawn, so the smaller levels are rebuilt from it. This comes after
  // PopFBO, when the texture is no longer the render target, and with the texture applied, since
  // the GL call works on the bound one.
  if (ATexture->IsMipmapFilter()) {
    ATexture->Apply(Rci);
    glGenerateMipmapEXT(Target);
    ATexture->Revert(Rci);
  }
}

// ---- ray casts ----

TQVRBaseSceneObject* TQVRScene::RayCastNearest(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint,
                                               TVector4f* ANormal)
{
  // Holds a squared distance, which orders hits like the distance itself without a square root:
  // hits at 3 and 5 units compare as 9 and 25. Hits from 1e10 units on are not found.
  Single Best = 1e20f;
  TQVRBaseSceneObject* Result = nullptr;
  TVector4f Point, Normal;
  const std::function<void(TQVRBaseSceneObject*)> Search = [&](TQVRBaseSceneObject* AParent) {
    for (TQVRBaseSceneObject* Child : AParent->Children()) {
      // Skips the whole subtree, so a visible child of a hidden parent cannot be hit either.
      if (!Child->Visible())
        continue;
      if (Child->IntersectRay(AStart, AVector, &Point, &Normal)) {
        const Single Distance = Vec3DistanceSquared({AStart.X, AStart.Y, AStart.Z}, {Point.X, Point.Y, Point.Z});
        // The strict comparison lets the object met first, a parent before its children, win a
        // tie. The hit is copied out only here, so farther hits never reach the caller's APoint
        // and ANormal.
        if (Distance < Best) {
          Best = Distance;
          Result = Child;
          if (APoint)
            *APoint = Point;
          if (ANormal)
            *ANormal = Normal;
        }
      }
      Search(Child);
    }
  };
  Search(FObjectRoot);
  return Result;
}

// mirror.cpp - the stencil mirror.
#include "qvrbase/scene/mirror.h"

#include <cmath>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/basic_objects.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"

namespace {

constexpr Integer MirrorLightLimitKind = 2;   // GetGLLimit: GL_MAX_LIGHTS

TMatrix4f MirrorReadModelView()
{
  // The read fills the whole matrix through the address of its first element, so TMatrix4f must be
  // sixteen contiguous floats.
  TMatrix4f M;
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
  return M;
}

TVector3f MirrorXYZ(const TVector4f& AV)
{
  return {AV.X, AV.Y, AV.Z};
}

// Clears the mirror's rendering flag however the pass ends.
struct TMirrorRenderingGuard
{
  bool& Flag;
  explicit TMirrorRenderingGuard(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TMirrorRenderingGuard() { Flag = false; }
};

}  // namespace

const TMetaClass& TQVRMirror::StaticClass()
{
  using C = TQVRMirror;
  static const TMetaClass M("TQVRMirror", &TQVRCustomSceneObject::StaticClass(), FactoryOf<C>(), [] {
    // The mirror's own properties are appended to the shared material ones. Their defaults match
    // the field initialisers: a size of 1 by 1 and a set holding just moUseStencil, whose ordinal
    // is 0.
    std::vector<TPropInfo> P = MaterialObjectProperties();
    P.insert(P.end(),
             {ObjectProperty<C>("MirrorObject", &C::MirrorObject, &C::SetMirrorObject),
          SetProperty<C>("MirrorOptions", {"moUseStencil", "moOpaque", "moMirrorPlaneClip", "moClearZBuffer"},
                         &C::MirrorOptions, &C::SetMirrorOptions, Int64(1)),
          FloatProperty<C>("Height", &C::Height, &C::SetHeight, 1.0L), FloatProperty<C>("Width", &C::Width, &C::SetWidth, 1.0L)});
    return P;
  }());
  return M;
}

TQVRMirror::TQVRMirror(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
  // White at alpha 0.1 with transparent blending lets the surface, which is drawn after the
  // reflection, tint it only lightly.
  TQVRColor Glass(nullptr, {1, 1, 1, 0.1f});
  Material()->FrontProperties()->SetDiffuse(&Glass);
  Material()->SetBlendingMode(bmTransparency);
}

TQVRMirror::~TQVRMirror()
{
  // Going through the setter withdraws the free notification, so the mirror object keeps no
  // reference to a destroyed mirror.
  SetMirrorObject(nullptr);
}

void TQVRMirror::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRMirror*>(ASource)) {
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FMirrorOptions = Source->FMirrorOptions;
    // The setter is used here because this mirror needs a free notification of its own; copying
    // the pointer alone would leave it dangling once the object is freed.
    SetMirrorObject(Source->FMirrorObject);
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRMirror::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FMirrorObject)
    FMirrorObject = nullptr;
  TQVRCustomSceneObject::Notification(AComponent, AOperation);
}

void TQVRMirror::SetMirrorObject(TQVRBaseSceneObject* AValue)
{
  if (FMirrorObject == AValue)
    return;
  if (FMirrorObject)
    FMirrorObject->RemoveFreeNotification(this);
  FMirrorObject = AValue;
  if (FMirrorObject)
    FMirrorObject->FreeNotification(this);
  ReportChange(this);
}

void TQVRMirror::SetWidth(Single AValue)
{
  if (FWidth != AValue) {
    FWidth = AValue;
    ReportChange(this);
  }
}

void TQVRMirror::SetHeight(Single AValue)
{
  if (FHeight != AValue) {
    FHeight = AValue;
    ReportChange(this);
  }
}

void TQVRMirror::SetMirrorOptions(TMirrorOptions AValue)
{
  if (FMirrorOptions != AValue) {
    FMirrorOptions = AValue;
    ReportChange(this);
  }
}

TVector4f TQVRMirror::GetUnscaledDimensions()
{
  // These are half extents. The setters accept negative sizes, hence fabs: a width of 2 and a
  // height of -4 give {1, 2, 0, 0}.
  return {std::fabs(FWidth) / 2, std::fabs(FHeight) / 2, 0, 0};
}

void TQVRMirror::DrawGeometry(TQVRRenderContextInfo&)
{
  // The quad lies in the local XY plane around the origin, counter-clockwise seen from +Z for
  // positive sizes. RenderReflection draws the same quad to mark the stencil area, so a change of
  // shape here changes the mask too.
  const Single W = FWidth / 2, H = FHeight / 2;
  glNormal3f(0, 0, 1);
  glBegin(GL_QUADS);
  glVertex3f(W, H, 0);
  glVertex3f(-W, H, 0);
  glVertex3f(-W, -H, 0);
  glVertex3f(W, -H, 0);
  glEnd();
}

void TQVRMirror::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // A reflection of the whole scene reaches this mirror again through the object root, and without
  // this test it would recurse without end. With two facing mirrors, the second still renders its
  // reflection inside the first one's pass, and the first returns here.
  if (FRendering)
    return;
  TMirrorRenderingGuard Guard(FRendering);
  const TVector4f Position = GetWorldPosition(), Facing = GetWorldDirection();
  // The sign of the dot product tells the side. For a mirror at the origin facing (0, 0, 1), a
  // camera at z = 5 gives 5 and sees it; one at z = -5 gives -5 and does not. Exactly in the
  // plane, 0 counts as unseen.
  const bool Seen = (ARci.CameraPosition.X - Position.X) * Facing.X + (ARci.CameraPosition.Y - Position.Y) * Facing.Y +
                        (ARci.CameraPosition.Z - Position.Z) * Facing.Z >
                    0;
  if (Seen) {
    RenderReflection(ARci, ADrawSelf);
    if (ADrawSelf) {
      Material()->Apply(ARci);
      // A material may need several passes; Revert returns true while another one is due.
      do
        DrawGeometry(ARci);
      while (Material()->Revert(ARci));
    }
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
  if (FMirrorObject && FMirrorObject->HasEffects()) {
    TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : ARci.Buffer;
    FMirrorObject->Effects()->RenderPostEffects(Buffer, ARci);
  }
}

void TQVRMirror::RenderReflection(TQVRRenderContextInfo& ARci, bool ADrawSelf)
{
  TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : ARci.Buffer;
  // Why: the pass applies the scene's lights through its buffer; without either there is nothing to apply.
  if (!Buffer || !Scene())
    return;
  const bool SavedProxy = ARci.Proxy;
  ARci.Proxy = true;
  // This saves the enable flags only, such as stencil test, culling and clip plane. The colour and
  // depth masks are not among them and are set back by hand below.
  glPushAttrib(GL_ENABLE_BIT);
  if (!FMirrorOptions.Empty()) {
    if (FMirrorOptions.Contains(moUseStencil)) {
      glClearStencil(0);
      glClear(GL_STENCIL_BUFFER_BIT);
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, 1, 1);
      // Where the quad passes the depth test the stencil becomes 1; where something already drawn
      // hides it, 0. The reflection is thus kept out of areas covered by nearer objects.
      glStencilOp(GL_REPLACE, GL_ZERO, GL_REPLACE);
    }
    if (FMirrorOptions.Contains(moOpaque)) {
      TVector4f Background = Buffer->BackgroundRGBA();
      Background.W = 1;
      ARci.GLStates->SetMaterialColors(GL_FRONT, Background, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0);
      ARci.GLStates->DisableState(glsTexture2D);
    } else {
      // Without moOpaque the quad serves as a mask only, and what is already on screen stays
      // visible behind the reflection.
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    // Reflected objects appear behind the mirror plane, so if the quad wrote its depth they would
    // fail the depth test.
    glDepthMask(GL_FALSE);
    DrawGeometry(ARci);
    glDepthMask(GL_TRUE);
    if (FMirrorOptions.Contains(moUseStencil)) {
      // From here on drawing is limited to the marked pixels, and KEEP stops the reflected objects
      // from altering the mask.
      glStencilFunc(GL_EQUAL, 1, 1);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    // This runs after the stencil test is set to EQUAL, so with moUseStencil only the marked
    // pixels lose their depth. Otherwise objects standing behind the mirror could hide the
    // reflection.
    if (FMirrorOptions.Contains(moClearZBuffer))
      ClearZBufferArea(ARci);
    if (!FMirrorOptions.Contains(moOpaque))
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  const TVector4f Position = GetWorldPosition(), Facing = GetWorldDirection();
  glPushMatrix();
  const TMatrix4f View = Buffer->ModelViewMatrix();
  glLoadMatrixf(&View[0].X);
  TMatrix4f Reflection;
  Mat4ReflectionFromPlane(MirrorXYZ(Position), MirrorXYZ(Facing), Reflection);
  glMultMatrixf(&Reflection[0].X);
  const Integer LightLimit = Buffer->GetGLLimit(MirrorLightLimitKind);
  // OpenGL transforms light positions by the model-view matrix current at this moment, so the
  // lights are applied under view times reflection to be mirrored with the scene.
  Scene()->ApplyLights(LightLimit);
  const TMatrix4f Reflected = MirrorReadModelView();
  // The plain view is loaded back because the clip plane below is given in unreflected world
  // coordinates; the reflection is multiplied in again afterwards.
  glLoadMatrixf(&View[0].X);
  Buffer->PushViewMatrix(Reflected);
  // A reflection reverses the winding of polygons, so culling would remove the wrong faces.
  glDisable(GL_CULL_FACE);
  glEnable(GL_NORMALIZE);
  if (FMirrorOptions.Contains(moMirrorPlaneClip)) {
    glEnable(GL_CLIP_PLANE0);
    TVector4f Plane;
    // The normal is negated to keep what lies behind the mirror. For a mirror at z = 0 facing +Z,
    // an object at z = 3 is reflected to -3 and kept, while one at z = -2 lands at +2, in front of
    // the glass, and is cut away.
    PlaneFromPointNormal(MirrorXYZ(Position), {-Facing.X, -Facing.Y, -Facing.Z}, Plane);
    const GLdouble Equation[4] = {Plane.X, Plane.Y, Plane.Z, Plane.W};
    glClipPlane(GL_CLIP_PLANE0, Equation);
  }
  const TVector4f SavedPosition = ARci.CameraPosition, SavedDirection = ARci.CameraDirection;
  Vec4Transform(SavedPosition, Reflection, ARci.CameraPosition);
  // W is 0 so that the reflection's translation does not shift the direction; the original W is
  // put back after the transform. Objects in the pass, other mirrors included, thus test against
  // the mirrored camera.
  TVector4f Direction{SavedDirection.X, SavedDirection.Y, SavedDirection.Z, 0};
  Vec4Transform(Direction, Reflection, ARci.CameraDirection);
  ARci.CameraDirection.W = SavedDirection.W;
  glMultMatrixf(&Reflection[0].X);
  // The order matters: the lights are applied again while the plain view matrix is loaded, and
  // only then does glPopMatrix bring back the mirror's own matrix, which RenderContent needs for
  // drawing the surface.
  const auto Restore = [&] {
    ARci.CameraPosition = SavedPosition;
    ARci.CameraDirection = SavedDirection;
    Buffer->PopViewMatrix();
    glLoadMatrixf(&Buffer->ModelViewMatrix()[0].X);
    Scene()->ApplyLights(LightLimit);
    glPopMatrix();
    glPopAttrib();
    ARci.GLStates->RestoreDefaultMaterial();
    ARci.GLStates->ForgetTextureBindings();
    ARci.Proxy = SavedProxy;
  };
  try {
    if (OnBeginRenderingMirrors)
      OnBeginRenderingMirrors(this);
    if (FMirrorObject) {
      // RenderContent is called directly on the object, so its place in the world is built here:
      // parent's world matrix first, then its local one.
      if (FMirrorObject->Parent())
        glMultMatrixf(&FMirrorObject->Parent()->GetWorldMatrix()[0].X);
      glMultMatrixf(&FMirrorObject->GetLocalMatrix()[0].X);
      FMirrorObject->RenderContent(ARci, ADrawSelf, true);
    } else {
      Scene()->ObjectRoot()->RenderContent(ARci, ADrawSelf, true);
    }
    if (OnEndRenderingMirrors)
      OnEndRenderingMirrors(this);
  } catch (...) {
    // An exception from an event or a rendered object must not leave the matrix and attribute
    // stacks unbalanced.
    Restore();
    throw;
  }
  Restore();
}

void TQVRMirror::ClearZBufferArea(TQVRRenderContextInfo& ARci)
{
  TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : ARci.Buffer;
  if (!Buffer)
    return;
  glPushMatrix();
  const TMatrix4f World = GetWorldMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel, so projected points can be used as vertices directly. With near 1 and
  // far -1, z passes through unchanged: 0.999 becomes a window depth of 0.9995 under the default
  // depth range.
  glOrtho(0, Buffer->GetViewportWidth(), 0, Buffer->GetViewportHeight(), 1, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The new depth is farther than almost anything stored, so an ordinary depth test would reject
  // it.
  glDepthFunc(GL_ALWAYS);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  const Single W = FWidth / 2, H = FHeight / 2;
  const Single Corners[4][2] = {{W, H}, {-W, H}, {-W, -H}, {W, -H}};
  glBegin(GL_QUADS);
  for (const auto& C : Corners) {
    TVector4f WorldPoint;
    Vec4Transform({C[0], C[1], 0, 1}, World, WorldPoint);
    const TVector3f Screen = Buffer->ProjectPoint(MirrorXYZ(WorldPoint));
    glVertex3f(Screen.X, Screen.Y, 0.999f);
  }
  glEnd();
  // The colour mask and depth function are set to fixed values, not to what they were before the
  // call.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LESS);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// camera.cpp - projections of every camera style, the view matrix and the orbiting operations.
#include "qvrbase/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"

// Builds OpenGL projection and view matrices from a camera's lens values, placement and optional
// target, and moves the camera relative to that target. The three projection entry points share
// LoadProjection, but only SetupProjection keeps the resulting near distance and radius, which
// RenderObjectsFromCamera then hands to the render context. SetupViewMatrix records the view
// direction, so it has to run before that direction is read. Both kinds of set-up multiply into
// the current OpenGL matrix, so the caller selects the matrix mode and loads the identity first.
const char* const CameraStyleNames[5] = {"csPerspective", "csOrthogonal", "csOrtho2D", "csCustom",
                                         "csInfinitePerspective"};

namespace {


TMatrix4f CameraReadMatrix(GLenum AWhich)
{
  TMatrix4f M;
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

// The same field as the property before it, set without side effects: not stored twice.
TPropInfo CameraDirect(TPropInfo AProperty)
{
  AProperty.Stored = [](const TPersistent&) { return false; };
  return AProperty;
}

}  // namespace

const TMetaClass& TQVRCamera::StaticClass()
{
  using C = TQVRCamera;
  static const TMetaClass M("TQVRCamera", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRCamera>(), [] {
    // The defaults given here repeat the field initialisers in the header, so change both
    // together. CameraStyleNames is matched to the enumeration by position, so its order must
    // follow TQVRCameraStyle.
    std::vector<TPropInfo> P = {
        FloatProperty<C>("DepthOfView", &C::DepthOfView, &C::SetDepthOfView, 100.0L),
        CameraDirect(FloatProperty<C>("DirectDepthOfView", &C::DepthOfView, &C::SetDirectDepthOfView)),
        FloatProperty<C>("FocalLength", &C::FocalLength, &C::SetFocalLength, 50.0L),
        FloatProperty<C>("SceneScaleX", &C::SceneScaleX, &C::SetSceneScaleX, 1.0L),
        FloatProperty<C>("SceneScaleY", &C::SceneScaleY, &C::SetSceneScaleY, 1.0L),
        FloatProperty<C>("NearPlaneBias", &C::NearPlaneBias, &C::SetNearPlaneBias, 1.0L),
        CameraDirect(FloatProperty<C>("DirectNearPlaneBias", &C::NearPlaneBias, &C::SetDirectNearPlaneBias)),
        ObjectProperty<C>("TargetObject", &C::TargetObject, &C::SetTargetObject),
        EnumProperty<C>("CameraStyle", {std::begin(CameraStyleNames), std::end(CameraStyleNames)}, &C::CameraStyle,
                        &C::SetCameraStyle, Int64(csPerspective))};
    // Of the inherited placement properties only these three are published.
    for (TPropInfo& Placement : TQVRBaseSceneObject::PlacementProperties(false, false))
      if (Placement.Name == "Position" || Placement.Name == "Direction" || Placement.Name == "Up")
        P.push_back(std::move(Placement));
    return P;
  }());
  return M;
}

TQVRCamera::TQVRCamera(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // The camera starts out looking down negative Z, the OpenGL convention; w is 0 because this is a
  // direction, which a translation must not move.
  Direction()->Initialize({0, 0, -1, 0});
}

TQVRCamera::~TQVRCamera()
{
  // The target outlives this camera, so the registration is withdrawn here; otherwise the target
  // would later notify a destroyed object.
  if (FTargetObject)
    FTargetObject->RemoveFreeNotification(this);
  FTargetObject = nullptr;
  // Why: the scene must not keep a freed camera as its current one.
  if (Scene() && Scene()->CurrentCamera() == this)
    Scene()->SetCurrentCamera(nullptr);
}

void TQVRCamera::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The target is being destroyed, so the pointer is only dropped. The base class still gets every
  // notification, whichever component it concerns.
  if (AOperation == opRemove && AComponent == FTargetObject)
    FTargetObject = nullptr;
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

void TQVRCamera::RenderContent(TQVRRenderContextInfo& ARci, bool, bool ADrawChildren)
{
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
}

// ---- projection ----

void TQVRCamera::LoadProjection(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI,
                                Single AFocalLength, Single ASceneScaleX, Single ASceneScaleY,
                                const Single* AFarDistance, Single& ANear, Single& ARadius)
{
  const double Width = AWidth, Height = AHeight;
  switch (FCameraStyle) {
  case csOrtho2D:
    // One unit equals one pixel, with the origin in the lower left corner. gluOrtho2D uses the
    // depth range -1 to 1, hence the near value of -1; the radius is half the diagonal, 500 for
    // 800 x 600.
    gluOrtho2D(0, Width, 0, Height);
    ANear = -1;
    ARadius = Single(std::sqrt(Width * Width + Height * Height) / 2);
    return;
  case csCustom:
    // The handler gets the half diagonal as a starting radius and may change it by reference.
    // ANear is not written in this style, so the caller's previous near distance stays in force.
    ARadius = Single(std::sqrt(Width * Width + Height * Height) / 2);
    if (OnCustomPerspective)
      OnCustomPerspective(AViewport, AWidth, AHeight, ADPI, ARadius);
    return;
  default:
    break;
  }
  const double MaxDim = std::max(Width, Height);
  const double Bias = FNearPlaneBias;
  // In the orthogonal style distance cannot change the apparent size, so the focal length scales
  // the box instead: at 50 mm the factor is 100 / 50 = 2, at 100 mm it is 1, which shows half the
  // extent.
  const double F = FCameraStyle == csOrthogonal ? Bias * 100 / (Width * double(AFocalLength) * ASceneScaleX)
                                                : Bias / (Width * double(ASceneScaleX));
  // AWidth and AHeight describe the whole picture and AViewport the part of it being drawn, so a
  // part gets an off-centre slice of the same frustum. With width 800 as the larger side, bias 1
  // and scale 1, the full viewport spans -0.5 to 0.5, while its left half (Left 0, Width 400)
  // spans -0.5 to 0.
  const double Right = Width * ((2.0 * AViewport.Width + 2.0 * AViewport.Left - Width) * F) / (2 * MaxDim);
  const double Left = -Width * (F * (Width - 2.0 * AViewport.Left)) / (2 * MaxDim);
  const double G = FCameraStyle == csOrthogonal ? Bias * 100 / (Height * double(AFocalLength) * ASceneScaleY)
                                                : Bias / (Height * double(ASceneScaleY));
  const double Top = Height * ((2.0 * AViewport.Height + 2.0 * AViewport.Top - Height) * G) / (2 * MaxDim);
  const double Bottom = -Height * (G * (Height - 2.0 * AViewport.Top)) / (2 * MaxDim);
  // 25.4 converts millimetres to inches. With 50 mm, 96 dpi, a larger side of 800 and bias 1 this
  // gives 9600 / 20320, about 0.472. The bias scales the side planes equally, so in perspective it
  // moves the near plane without changing the viewing angle.
  const double Near = double(AFocalLength) * 2 * ADPI / (25.4 * MaxDim) * Bias;
  const double Far = Near + (AFarDistance ? double(*AFarDistance) : double(FDepthOfView));
  switch (FCameraStyle) {
  case csPerspective:
    glFrustum(Left, Right, Bottom, Top, Near, Far);
    break;
  case csOrthogonal:
    glOrtho(Left, Right, Bottom, Top, Near, Far);
    break;
  default: {
    // A perspective matrix with its far plane at infinity; Far is not used. Depth at the near
    // plane maps to -1 and at infinite distance to 1 - E = 0.9999, so E keeps the farthest points
    // just inside the clip range despite rounding.
    constexpr double E = 0.0001;
    TMatrix4f M = IdentityMatrix4f;
    M[0][0] = Single(2 * Near / (Right - Left));
    M[1][1] = Single(2 * Near / (Top - Bottom));
    M[2][0] = Single((Right + Left) / (Right - Left));
    M[2][1] = Single((Top + Bottom) / (Top - Bottom));
    M[2][2] = Single(E - 1);
    M[2][3] = -1;
    M[3][2] = Single((E - 2) * Near);
    M[3][3] = 0;
    glMultMatrixf(&M[0].X);
    break;
  }
  }
  ANear = Single(Near);
  // Extent of the upper right corner per unit of distance: with edges 0.5 and 0.375 and near 0.472
  // it is 0.625 / 0.472, about 1.32.
  ARadius = Single(std::sqrt(Top * Top + Right * Right) / Near);
}

void TQVRCamera::SetupProjection(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI)
{
  if (AWidth < 1 || AHeight < 1)
    return;
  LoadProjection(AViewport, AWidth, AHeight, ADPI, FFocalLength, FSceneScaleX, FSceneScaleY, nullptr, FNearPlane,
                 FViewPortRadius);
}

void TQVRCamera::SetupProjectionWithFar(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI,
                                        Single AFarDistance)
{
  if (AWidth < 1 || AHeight < 1)
    return;
  // Local copies take the results, so a temporary far distance leaves the stored near plane and
  // radius as SetupProjection set them. They start from the stored values because csCustom does
  // not write the near distance.
  Single Near = FNearPlane, Radius = FViewPortRadius;
  LoadProjection(AViewport, AWidth, AHeight, ADPI, FFocalLength, FSceneScaleX, FSceneScaleY, &AFarDistance, Near,
                 Radius);
}

void TQVRCamera::SetupProjectionWithLens(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight,
                                         Integer ADPI, Single AFocalLength, Single ASceneScaleX, Single ASceneScaleY)
{
  if (AWidth < 1 || AHeight < 1)
    return;
  Single Near = FNearPlane, Radius = FViewPortRadius;
  LoadProjection(AViewport, AWidth, AHeight, ADPI, AFocalLength, ASceneScaleX, ASceneScaleY, nullptr, Near, Radius);
}

void TQVRCamera::SetupViewMatrix()
{
  // The handler takes over completely: FLastDirection keeps its earlier value and the structure
  // flag is not cleared.
  if (OnCustomApply) {
    OnCustomApply(this);
    return;
  }
  const TVector4f Eye = GetWorldPosition();
  if (FTargetObject) {
    const TVector4f Centre = FTargetObject->GetWorldPosition();
    TVector4f D;
    Vec4SubXYZ(Centre, Eye, D);
    Vec4NormalizeInPlace(D);
    FLastDirection = D;
    const TVector4f& U = Up()->AsVector();
    gluLookAt(Eye.X, Eye.Y, Eye.Z, Centre.X, Centre.Y, Centre.Z, U.X, U.Y, U.Z);
  } else {
    // Direction and Up are relative to the parent, so the parent's world matrix takes them to
    // world space, not the camera's own matrix. Without a parent they are world vectors already.
    const TMatrix4f P = Parent() ? *Parent()->WorldMatrixPtr() : IdentityMatrix4f;
    TVector4f D, U;
    Vec4Transform(Direction()->AsVector(), P, D);
    Vec4Transform(Up()->AsVector(), P, U);
    FLastDirection = D;
    // The look-at point is the eye plus the direction; gluLookAt normalises the difference, so a
    // parent's uniform scale in D does no harm.
    gluLookAt(Eye.X, Eye.Y, Eye.Z, Eye.X + D.X, Eye.Y + D.Y, Eye.Z + D.Z, U.X, U.Y, U.Z);
  }
  ClearStructureFlag();
}

void TQVRCamera::RenderObjectsFromCamera(const TQVRViewport& AViewport, Integer ADPI,
                                         const std::vector<TQVRBaseSceneObject*>& AObjects, TMatrix4f& AMatrix,
                                         bool AApplyView)
{
  TQVRScene* OwnScene = Scene();
  TQVRSceneBuffer* Buffer = OwnScene ? OwnScene->CurrentBuffer() : nullptr;
  // Why: outside a frame there is no buffer to push the matrices on.
  if (!Buffer)
    return;
  // AMatrix is overwritten below when AApplyView is set, but the camera position and direction
  // must be transformed by the matrix as it was passed in.
  const TMatrix4f Passed = AMatrix;
  glViewport(AViewport.Left, AViewport.Top, AViewport.Width, AViewport.Height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  SetupProjection(AViewport, AViewport.Width, AViewport.Height, ADPI);
  // The projection is read back from OpenGL because a custom handler may have loaded it; the
  // buffer and the culling frustum then use exactly what is in effect.
  const TMatrix4f Projection = CameraReadMatrix(GL_PROJECTION_MATRIX);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  TQVRCamera* SavedCamera = OwnScene->CurrentCamera();
  OwnScene->SetCurrentCamera(this);
  if (AApplyView) {
    SetupViewMatrix();
    // The passed matrix goes on after the view, so points pass through AMatrix first and the
    // camera's view second. The product is returned to the caller through AMatrix.
    glMultMatrixf(&AMatrix[0].X);
    AMatrix = CameraReadMatrix(GL_MODELVIEW_MATRIX);
  } else {
    glLoadMatrixf(&AMatrix[0].X);
  }
  Buffer->PushViewMatrix(AMatrix);
  Buffer->PushProjection(Projection);
  TQVRRenderContextInfo Rci;
  Rci.Scene = OwnScene;
  Rci.Buffer = Buffer;
  Rci.ObjectsSorting = OwnScene->ObjectsSorting();
  Rci.VisibilityCulling = OwnScene->VisibilityCulling();
  Rci.BufferFaceCull = Buffer->FaceCulling();
  Rci.DrawState = dsRendering;
  Rci.SceneAmbientColor = Buffer->AmbientColor()->Color();
  Vec4Transform(GetWorldPosition(), Passed, Rci.CameraPosition);
  TVector4f Direction;
  // With AApplyView, SetupViewMatrix has just refreshed FLastDirection unless a custom handler
  // replaced it; without it, the direction of the last set-up is used.
  Vec4Transform(FLastDirection, Passed, Direction);
  Vec4NormalizeInPlace(Direction);
  Rci.CameraDirection = Direction;
  Rci.RCI.Origin = Rci.CameraPosition;
  Rci.RCI.ClippingDirection = Direction;
  Rci.RCI.ViewPortRadius = FViewPortRadius;
  // Matches the far plane in LoadProjection, which is also near plus depth of view.
  Rci.RCI.FarClippingDistance = FNearPlane + FDepthOfView;
  TMatrix4f ViewProjection;
  Mat4Multiply(AMatrix, Projection, ViewProjection);
  FrustumFromMatrix(ViewProjection, Rci.RCI.Frustum);
  Rci.ViewPortWidth = AViewport.Width;
  Rci.ViewPortHeight = AViewport.Height;
  Rci.RenderDPI = ADPI;
  // The context points at the caller's matrix instead of a copy, so AMatrix must not change while
  // the objects are drawn.
  Rci.ModelViewMatrix = &AMatrix;
  Rci.GLStates = Buffer->StateCache();
  Rci.GLStates->RestoreAllDefaults();
  if (TQVRLightSource* Light = OwnScene->GetFirstLight())
    Rci.FirstLightMatrix = Light->WorldMatrixPtr();
  Rci.IgnoreMaterials = Buffer->ContextOptions().Contains(roNoColorBuffer);
  Rci.NoColorOutput = Rci.IgnoreMaterials;
  try {
    for (TQVRBaseSceneObject* Object : AObjects) {
      if (!Object->Visible())
        continue;
      glPushMatrix();
      // Objects are drawn straight from the list, not through their parents, so the full world
      // matrix is applied to each. The inner handler pops it again, so a throwing object does not
      // leave its own matrix on the stack.
      glMultMatrixf(&(*Object->WorldMatrixPtr())[0].X);
      try {
        Object->RenderContent(Rci, true, Object->HasChildren());
      } catch (...) {
        glPopMatrix();
        throw;
      }
      glPopMatrix();
    }
  } catch (...) {
    Buffer->PopProjection();
    Buffer->PopViewMatrix();
    OwnScene->SetCurrentCamera(SavedCamera);
    throw;
  }
  Buffer->PopProjection();
  Buffer->PopViewMatrix();
  OwnScene->SetCurrentCamera(SavedCamera);
  // The buffer's own viewport comes back, and the matrices are popped per mode, since glPopMatrix
  // acts on the selected stack. GL_MODELVIEW stays selected on return.
  const TQVRViewport& Own = Buffer->Viewport();
  glViewport(Own.Left, Own.Top, Own.Width, Own.Height);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---- orbiting ----

TVector4f TQVRCamera::GetWorldVectorToTarget()
{
  if (!FTargetObject)
    return GetWorldDirection();
  TVector4f V;
  Vec4SubXYZ(FTargetObject->GetWorldPosition(), GetWorldPosition(), V);
  Vec4NormalizeInPlace(V);
  return V;
}

void TQVRCamera::OrbitTarget(Single APitchDelta, Single ATurnDelta)
{
  OrbitAround(FTargetObject, APitchDelta, ATurnDelta);
}

void TQVRCamera::RotateOnSphere(Single APitchDelta, Single ATurnDelta)
{
  if (!FTargetObject)
    return;
  // The position in the parent's space is itself the offset being turned. The differences cancel,
  // so apart from rounding the new position is V with w set to 1.
  const TVector4f P = Position()->AsVector();
  const TVector4f V = OrbitedOffset(Up()->AsVector(), P, APitchDelta, ATurnDelta);
  Position()->SetAsVector({P.X + (V.X - P.X), P.Y + (V.Y - P.Y), P.Z + (V.Z - P.Z), 1});
}

void TQVRCamera::ScaleDistanceToTarget(Single AFactor)
{
  if (!FTargetObject)
    return;
  // The offset from the target is scaled in world space: target x 10, camera x 2 and factor 0.5
  // give 10 - 8 * 0.5 = 6. Position is relative to the parent, so the result is converted back
  // before it is stored.
  const TVector4f T = FTargetObject->GetWorldPosition();
  const TVector4f C = GetWorldPosition();
  TVector4f P = {T.X + (C.X - T.X) * AFactor, T.Y + (C.Y - T.Y) * AFactor, T.Z + (C.Z - T.Z) * AFactor, 1};
  if (Parent())
    P = Parent()->WorldToLocal(P);
  Position()->SetAsVector(P);
}

Single TQVRCamera::GetFieldOfView(Single AViewportDimension) const
{
  if (FFocalLength == 0)
    return 0;
  // Twice the angle of half the viewport seen from the focal length: dimension 100 at focal length
  // 50 gives 2 * 45 = 90 degrees. SetFieldOfView is the inverse and needs the same dimension to
  // get 50 back.
  return RadiansToDegrees(std::atan2(AViewportDimension / 2, FFocalLength)) * 2;
}

void TQVRCamera::SetFieldOfView(Single AFieldOfView, Single AViewportDimension)
{
  SetFocalLength(AViewportDimension / (2 * std::tan(DegreesToRadians(AFieldOfView / 2))));
}

// ---- properties ----

void TQVRCamera::SetFocalLength(Single AValue)
{
  // The near distance is proportional to the focal length and the orthogonal style divides by it,
  // so zero would break the projection.
  if (AValue <= 0)
    AValue = 1;
  if (FFocalLength != AValue) {
    FFocalLength = AValue;
    MarkTransformationChanged();
  }
}

void TQVRCamera::SetDepthOfView(Single AValue)
{
  if (FDepthOfView != AValue) {
    FDepthOfView = AValue;
    MarkTransformationChanged();
  }
}

void TQVRCamera::SetNearPlaneBias(Single AValue)
{
  if (AValue <= 0)
    AValue = 1;
  if (FNearPlaneBias != AValue) {
    FNearPlaneBias = AValue;
    ReportChange(this);
  }
}

void TQVRCamera::SetCameraStyle(TQVRCameraStyle AValue)
{
  if (FCameraStyle != AValue) {
    FCameraStyle = AValue;
    ReportChange(this);
  }
}

void TQVRCamera::SetSceneScaleX(Single AValue)
{
  // LoadProjection divides by the scale, so zero is replaced; negative values pass. Unlike the
  // lens setters, this one reports no change.
  FSceneScaleX = AValue == 0 ? 1 : AValue;
}

void TQVRCamera::SetSceneScaleY(Single AValue)
{
  FSceneScaleY = AValue == 0 ? 1 : AValue;
}

void TQVRCamera::SetTargetObject(TQVRBaseSceneObject* AValue)
{
  // Setting the same target again must not touch the registration. For a new one, the old target
  // is released first, so only the current target is asked to notify this camera.
  if (FTargetObject == AValue)
    return;
  if (FTargetObject)
    FTargetObject->RemoveFreeNotification(this);
  FTargetObject = AValue;
  if (FTargetObject)
    FTargetObject->FreeNotification(this);
  MarkTransformationChanged();
}

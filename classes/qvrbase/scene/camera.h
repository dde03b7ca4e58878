// camera.h - the scene node a scene buffer looks through: the projection of a 35-mm camera (focal
// length in millimetres, screen size and dots per inch give the near plane, the depth of view the
// far plane) in every projection style, the view matrix, and orbiting around a target.
// Main thread only. The target is not owned; a free notification clears it.
#pragma once

#include <functional>

#include "qvrbase/scene/base_scene_object.h"

enum TQVRCameraStyle : Byte { csPerspective, csOrthogonal, csOrtho2D, csCustom, csInfinitePerspective };

extern const char* const CameraStyleNames[5];

// The projection of csCustom: loads its own projection and may change the viewport radius.
using TQVRCustomPerspectiveEvent = std::function<void(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight,
                                                      Integer ADPI, Single& AViewPortRadius)>;

class TQVRCamera : public TQVRBaseSceneObject
{
public:
  explicit TQVRCamera(TComponent* AOwner);
  ~TQVRCamera() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Cameras are never hit by rays.
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  // Nothing of its own; the children.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  // Loads the projection of the camera style and stores the near plane distance and the viewport
  // radius; nothing when AWidth or AHeight is below 1.
  void SetupProjection(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI);
  // The same projection with far := near + AFarDistance; stores nothing.
  void SetupProjectionWithFar(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI,
                              Single AFarDistance);
  // The same projection with other lens values; stores nothing.
  void SetupProjectionWithLens(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI,
                               Single AFocalLength, Single ASceneScaleX, Single ASceneScaleY);
  // Multiplies the view matrix into the current model-view matrix.
  void SetupViewMatrix();
  // Renders AObjects through this camera into AViewport of the scene's current buffer; AMatrix is
  // the view to use, or (AApplyView) multiplied after the camera's view and overwritten with it.
  void RenderObjectsFromCamera(const TQVRViewport& AViewport, Integer ADPI,
                               const std::vector<TQVRBaseSceneObject*>& AObjects, TMatrix4f& AMatrix, bool AApplyView);
  TVector4f GetWorldVectorToTarget();
  void OrbitTarget(Single APitchDelta, Single ATurnDelta);
  void RotateOnSphere(Single APitchDelta, Single ATurnDelta);
  void ScaleDistanceToTarget(Single AFactor);
  // Degrees; 0 when the focal length is 0.
  Single GetFieldOfView(Single AViewportDimension) const;
  void SetFieldOfView(Single AFieldOfView, Single AViewportDimension);

  Single FocalLength() const { return FFocalLength; }
  void SetFocalLength(Single AValue);           // not above 0 becomes 1
  Single DepthOfView() const { return FDepthOfView; }
  void SetDepthOfView(Single AValue);
  void SetDirectDepthOfView(Single AValue) { FDepthOfView = AValue; }
  Single NearPlaneBias() const { return FNearPlaneBias; }
  void SetNearPlaneBias(Single AValue);         // not above 0 becomes 1
  void SetDirectNearPlaneBias(Single AValue) { FNearPlaneBias = AValue; }
  Single NearPlane() const { return FNearPlane; }
  Single ViewPortRadius() const { return FViewPortRadius; }
  const TVector4f& LastDirection() const { return FLastDirection; }
  TQVRCameraStyle CameraStyle() const { return FCameraStyle; }
  void SetCameraStyle(TQVRCameraStyle AValue);
  Single SceneScaleX() const { return FSceneScaleX; }
  void SetSceneScaleX(Single AValue);           // 0 becomes 1
  Single SceneScaleY() const { return FSceneScaleY; }
  void SetSceneScaleY(Single AValue);
  TQVRBaseSceneObject* TargetObject() const { return FTargetObject; }
  void SetTargetObject(TQVRBaseSceneObject* AValue);

  // Replaces the view matrix set-up when assigned.
  TQVRObjectNotifyEvent OnCustomApply;
  TQVRCustomPerspectiveEvent OnCustomPerspective;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // The projection with these lens values and far distance; returns the near distance and radius.
  void LoadProjection(const TQVRViewport& AViewport, Integer AWidth, Integer AHeight, Integer ADPI, Single AFocalLength,
                      Single ASceneScaleX, Single ASceneScaleY, const Single* AFarDistance, Single& ANear,
                      Single& ARadius);

  Single FFocalLength = 50;
  Single FDepthOfView = 100;
  Single FNearPlane = 0;
  Single FNearPlaneBias = 1;
  Single FViewPortRadius = 0;
  TQVRBaseSceneObject* FTargetObject = nullptr;           // not owned
  TVector4f FLastDirection{};
  TQVRCameraStyle FCameraStyle = csPerspective;
  Single FSceneScaleX = 1;
  Single FSceneScaleY = 1;
};

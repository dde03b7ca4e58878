// mirror.h - a rectangle that shows the scene, or one chosen object, reflected in its plane, kept
// inside its area by the stencil buffer.
// Main thread only (the render thread). The mirror does not own its mirror object; a free
// notification clears it.
#pragma once

#include "qvrbase/scene/scene_objects.h"

enum TMirrorOption { moUseStencil, moOpaque, moMirrorPlaneClip, moClearZBuffer };
using TMirrorOptions = TSet<TMirrorOption, moClearZBuffer>;

class TQVRMirror : public TQVRCustomSceneObject
{
public:
  explicit TQVRMirror(TComponent* AOwner);
  ~TQVRMirror() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  TVector4f GetUnscaledDimensions() override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // Seen from the side it faces: the reflection, then its own surface over it; from behind
  // neither. The children are drawn in every case; a mirror met in its own reflection draws nothing.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // Sets the depth of the mirror's screen area to nearly the far plane.
  void ClearZBufferArea(TQVRRenderContextInfo& ARci);

  TQVRBaseSceneObject* MirrorObject() const { return FMirrorObject; }
  void SetMirrorObject(TQVRBaseSceneObject* AValue);
  Single Width() const { return FWidth; }
  void SetWidth(Single AValue);
  Single Height() const { return FHeight; }
  void SetHeight(Single AValue);
  TMirrorOptions MirrorOptions() const { return FMirrorOptions; }
  void SetMirrorOptions(TMirrorOptions AValue);

  TQVRObjectNotifyEvent OnBeginRenderingMirrors;
  TQVRObjectNotifyEvent OnEndRenderingMirrors;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void RenderReflection(TQVRRenderContextInfo& ARci, bool ADrawSelf);

  bool FRendering = false;
  TQVRBaseSceneObject* FMirrorObject = nullptr;   // not owned
  Single FWidth = 1, FHeight = 1;
  TMirrorOptions FMirrorOptions = {moUseStencil};
};

// scene_buffer.h - the render target of one viewer: it owns the rendering context and its GL state
// cache, holds the viewport, colours, fog and context attributes, renders its camera's scene frame
// by frame, measures the frame rate, maps between screen and world, captures frames, copies them
// into textures and renders into frame-buffer objects.
// Main thread only. The viewer owns the buffer; the buffer owns its context and state cache and
// does not own its camera. A viewer that owns a window context calls SetupContext with its
// window and Render on every repaint; OnChange tells it when to invalidate.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/sets.h"
#include "rtl/string_list.h"

class TBitmap;
class TQVRBaseSceneObject;
class TQVRBitmap32;
class TQVRCamera;
class TQVRColor;
class TQVRFBOHandle;
class TQVRFogEnvironment;
class TQVRObjectEffect;
class TQVRScene;
class TQVRTexture;

enum TContextOption
{
  roDoubleBuffer, roStencilBuffer, roRenderToWindow, roTwoSideLighting, roStereo, roDestinationAlpha,
  roNoColorBuffer, roNoColorBufferClear, roNoSwapBuffers
};
using TContextOptions = TSet<TContextOption, roNoSwapBuffers>;
enum TQVRDepthPrecision : Byte { dpDefault, dp16bits, dp24bits, dp32bits };
enum TQVRColorDepth : Byte { cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits, cdFloat128bits };
enum TQVRShadeModel : Byte { smDefault, smSmooth, smFlat };

// The system colour of button faces.
constexpr TColor clBtnFace = TColor(-16777201);

using TQVRRenderEvent = std::function<void(TPersistent* ASender, TQVRRenderContextInfo& ARci)>;

class TQVRSceneBuffer : public TQVRUpdateAbleObject
{
public:
  // The clock of the frame timing: a monotonic counter and its ticks per second.
  using TCounterSource = Int64 (*)();

  explicit TQVRSceneBuffer(TPersistent* AOwner);   // AOwner: the viewer, not owned
  // Detaches from its scene, forgets the camera and releases the context.
  ~TQVRSceneBuffer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The settings (colours, fog, flags, context attributes, render texture) of another buffer.
  void Assign(const TPersistent* ASource) override;
  // OnChange unless rendering or updating.
  void ReportChange(TPersistent* ASender) override;
  void NotifyChange(TPersistent* ASender) { ReportChange(ASender); }
  void DoChange();
  void DoStructuralChange();

  // ---- context ----
  // AOutput: the window (a TGLSurface) or nullptr; AOffscreen makes a pbuffer of the viewport's size.
  // Raises "Failed to create RenderingContext." without a context class and passes creation
  // failures on; the buffer is then left without context.
  void SetupContext(void* AOutput, bool AOffscreen);
  void ReleaseContext();
  bool HasContext() const { return FContext != nullptr; }
  TQVRContext* RenderingContext() const { return FContext.get(); }
  bool Rendering() const { return FRendering; }
  void FirePrepareContext();

  // ---- viewport and camera ----
  void SetViewportSize(Integer AWidth, Integer AHeight);    // below 1 becomes 1
  void SetViewportRect(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  const TQVRViewport& Viewport() const { return FViewport; }
  Integer GetViewportWidth() const { return FViewport.Width; }
  Integer GetViewportHeight() const { return FViewport.Height; }
  TQVRCamera* Camera() const { return FCamera; }
  // Only a camera in a scene is taken; anything else leaves the buffer without camera.
  void SetCamera(TQVRCamera* ACamera);
  // The scene the buffer attached itself to, or nullptr.
  TQVRScene* AttachedScene() const { return FAttachedScene; }
  // Attaches the buffer to AScene (its context then shares the scene's GL objects), leaving the
  // scene it was attached to; the buffer detaches itself when its context or camera goes.
  void AttachToScene(TQVRScene* AScene);

  // ---- frames ----
  // Nothing while rendering, without context, while the context is active or without a camera
  // in a scene. ABaseObject nullptr draws the scene's object root.
  void Render(TQVRBaseSceneObject* ABaseObject = nullptr);
  void RenderWithCamera(const TQVRViewport& AViewport, Integer ADPI, TQVRBaseSceneObject* ABaseObject,
                        TDrawState ADrawState);
  // APick: a pick rectangle in window pixels, or nullptr.
  void ApplyCameraAndProjection(const TQVRViewport& AViewport, Integer ADPI, const TRect* APick);
  void RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRBaseSceneObject* ABaseObject);
  // A picture of AWidth x AHeight of ABaseObject as ACamera (a camera of this buffer's scene) sees
  // it over ABackground, with fog or without, drawn through a frame buffer object in this buffer's own context, so it
  // sees every GL object the buffer's frames use. The buffer's camera, viewport, background and
  // fog stay. nullptr while rendering, without a valid context, frame buffer objects or a camera of
  // the same scene.
  std::unique_ptr<TQVRBitmap32> RenderPicture(TQVRCamera* ACamera, Integer AWidth, Integer AHeight,
                                              TColor ABackground, bool AFog, TQVRBaseSceneObject* ABaseObject);
  // ABaseObject as ACamera (a camera of this buffer's scene) sees it, drawn in this buffer's own
  // context into ATexture: through AFrameBuffer, or without one into the frame's lower-left corner
  // (at most the viewport's size), which is copied into the texture and cleared again. Drawn over
  // ABackground with the fog, lighting and draw state given; the buffer's camera, viewport,
  // background, fog, lighting and draw state stay. False while rendering, without a valid context,
  // a texture or a camera of the same scene, or with a frame buffer but no frame buffer objects.
  bool RenderPictureInto(TQVRCamera* ACamera, TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TColor ABackground,
                         bool AFog, bool ALighting, TDrawState ADrawState, TQVRBaseSceneObject* ABaseObject);
  void ClearFrame();
  void SetupGLDefaults();
  void SwitchCachedState(bool AEnabled, TQVRGLState AState, Cardinal ACapability);
  Integer GetGLLimit(Integer AKind);
  void ResetFrameCounters();
  Integer FrameCount() const { return FFrameCount; }
  Single FramesPerSecond() const { return FFramesPerSecond; }
  Single FrameTime() const { return FFrameTime; }
  static void SetCounterSource(TCounterSource ASource, Int64 AFrequency);   // nullptr: the system's
  Integer RenderDPI() const { return FRenderDPI; }

  // ---- matrices ----
  void PushViewMatrix(const TMatrix4f& AMatrix);
  void PopViewMatrix();
  void PushProjection(const TMatrix4f& AMatrix);
  void PopProjection();
  const TMatrix4f& ModelViewMatrix() const { return FModelViewMatrix; }
  const TMatrix4f* ModelViewMatrixPtr() const { return &FModelViewMatrix; }
  const TMatrix4f& ProjectionMatrix() const { return FProjectionMatrix; }
  const TMatrix4f& BaseProjectionMatrix() const { return FBaseProjectionMatrix; }
  const TVector4f& CameraPosition() const { return FCameraPosition; }

  // ---- screen and world ----
  // Without a camera the points come back unchanged and the plane tests give false.
  TVector3f UnprojectPoint(const TVector3f& AScreenPoint) const;
  TVector4f UnprojectPoint4(const TVector4f& AScreenPoint) const;
  TVector3f ProjectPoint(const TVector3f& AWorldPoint) const;
  TVector4f ProjectPoint4(const TVector4f& AWorldPoint) const;
  // AY counted from the top of the window.
  TVector3f PixelToWorld(Integer AX, Integer AY) const;
  TVector4f ScreenRayDirection(const TVector4f& AScreenPoint) const;
  bool IntersectScreenRayWithPlane(const TVector4f& AScreenPoint, const TVector4f& APlanePoint,
                                   TVector4f& AIntersection, const TVector4f& APlaneNormal) const;
  bool IntersectScreenRayWithHeightPlane(const TVector4f& AScreenPoint, TVector4f& AIntersection, Single AHeight) const;

  // ---- capture ----
  // The viewport's pixels (after a swap); the caller owns the result.
  std::unique_ptr<TQVRBitmap32> CaptureBitmap32();
  std::unique_ptr<TBitmap> CaptureBitmap();
  // CaptureBitmap's pixels written where AAllocate(width, height) points, for a caller that keeps
  // them in memory of its own: rows of blue, green, red and alpha bytes one after the other, the top
  // row first. With no frame to read (no context, camera or scene) nothing is written and the result
  // is false; CaptureBitmap's pixels are zero then.
  bool CaptureInto(const std::function<Byte*(Integer AWidth, Integer AHeight)>& AAllocate);
  // ATarget 0 or below: the texture image's own target.
  void CopyFrameToTexture(TQVRTexture* ATexture, Integer ASourceX, Integer ASourceY, Integer AWidth, Integer AHeight,
                          Integer ADestX, Integer ADestY, Integer ATarget, bool AForceRead);

  // ---- post effects of the frame ----
  void QueuePostEffect(TQVRObjectEffect* AEffect) { FPostEffects.push_back(AEffect); }
  void ClearPostEffects() { FPostEffects.clear(); }
  const std::vector<TQVRObjectEffect*>& PostEffects() const { return FPostEffects; }

  // ---- settings ----
  TQVRStateCache* StateCache() const { return FStateCache.get(); }
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor AValue);
  Single BackgroundAlpha() const { return FBackgroundAlpha; }
  void SetBackgroundAlpha(Single AValue) { FBackgroundAlpha = AValue; }
  // The background as RGBA with its alpha; system colours map to fixed greys.
  TVector4f BackgroundRGBA() const;
  TQVRColor* AmbientColor() const { return FAmbientColor.get(); }
  void SetAmbientColor(const TQVRColor* AValue);
  TQVRFogEnvironment* FogEnvironment() const { return FFogEnvironment.get(); }
  void SetFogEnvironment(const TQVRFogEnvironment* AValue);
  bool FaceCulling() const { return FFaceCulling; }
  void SetFaceCulling(bool AValue);
  bool FogEnable() const { return FFogEnable; }
  void SetFogEnable(bool AValue);
  bool Lighting() const { return FLighting; }
  void SetLighting(bool AValue);
  bool DepthTest() const { return FDepthTest; }
  void SetDepthTest(bool AValue);
  TQVRShadeModel ShadeModel() const { return FShadeModel; }
  void SetShadeModel(TQVRShadeModel AValue);
  TContextOptions ContextOptions() const { return FContextOptions; }
  void SetContextOptions(TContextOptions AValue);
  TQVRAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(TQVRAntiAliasing AValue);
  void SetDirectAntiAliasing(TQVRAntiAliasing AValue) { FAntiAliasing = AValue; }
  TQVRDepthPrecision DepthPrecision() const { return FDepthPrecision; }
  void SetDepthPrecision(TQVRDepthPrecision AValue);
  TQVRColorDepth ColorDepth() const { return FColorDepth; }
  void SetColorDepth(TQVRColorDepth AValue);
  Integer AccumBufferBits() const { return FAccumBufferBits; }
  void SetAccumBufferBits(Integer AValue);
  bool RenderTexture() const { return FRenderTexture; }
  void SetRenderTexture(bool AValue);
  bool RenderDepthTexture() const { return FRenderDepthTexture; }
  void SetRenderDepthTexture(bool AValue);
  bool RenderTextureMipMap() const { return FRenderTextureMipMap; }
  void SetRenderTextureMipMap(bool AValue);
  TQVRRenderTextureFormat RenderTextureFormat() const { return FRenderTextureFormat; }
  void SetRenderTextureFormat(TQVRRenderTextureFormat AValue);
  TQVRRenderTextureTarget RenderTextureTarget() const { return FRenderTextureTarget; }
  void SetRenderTextureTarget(TQVRRenderTextureTarget AValue);
  TDrawState DrawState() const { return FDrawState; }
  void SetDrawState(TDrawState AValue) { FDrawState = AValue; }

  TNotifyEvent OnChange;
  // A context attribute changed: the viewer releases the context and makes it again.
  TNotifyEvent OnStructuralChange;
  TNotifyEvent OnPrepareGLContext;
  TNotifyEvent BeforeRender;
  // Before BeforeRender; the viewers apply their swap interval there.
  TNotifyEvent OnViewerFrame;
  TNotifyEvent PostRender;
  TNotifyEvent AfterRender;
  TQVRRenderEvent InitiateRendering;
  TQVRRenderEvent WrapUpRendering;

private:
  template <class T> void SetStructural(T& AField, T AValue);
  template <class T> void SetNotified(T& AField, T AValue);
  bool OwnerIsComponent() const;
  Int64 Counter() const;
  void CountFrame(Int64 AStart);
  void AttachToCameraScene();
  void DrawCameraScene(Integer AWidth, Integer AHeight, TDrawState ADrawState, TQVRBaseSceneObject* ABaseObject);
  // A point through gluProject or gluUnProject with the stored matrices and the viewport.
  template <class TMap> TVector4f MapPoint(TMap AMap, const TVector4f& APoint) const;
  void DetachFromScene();

  std::unique_ptr<TQVRStateCache> FStateCache;
  bool FRendering = false;
  std::unique_ptr<TQVRContext> FContext;
  std::vector<TQVRObjectEffect*> FPostEffects;             // not owned
  TMatrix4f FProjectionMatrix = IdentityMatrix4f;
  TMatrix4f FModelViewMatrix = IdentityMatrix4f;
  std::vector<TMatrix4f> FModelViewStack;
  std::vector<TMatrix4f> FProjectionStack;
  TMatrix4f FBaseProjectionMatrix = IdentityMatrix4f;
  TVector4f FCameraPosition{};
  TQVRViewport FViewport;
  bool FFaceCulling = true;
  bool FFogEnable = false;
  bool FLighting = true;
  bool FDepthTest = true;
  TColor FBackgroundColor = clBtnFace;
  Single FBackgroundAlpha = 1;
  std::unique_ptr<TQVRColor> FAmbientColor;
  TQVRAntiAliasing FAntiAliasing = aaDefault;
  TQVRDepthPrecision FDepthPrecision = dpDefault;
  TQVRColorDepth FColorDepth = cdDefault;
  TContextOptions FContextOptions = {roDoubleBuffer, roRenderToWindow};
  TQVRShadeModel FShadeModel = smDefault;
  Integer FRenderDPI = 96;
  std::unique_ptr<TQVRFogEnvironment> FFogEnvironment;
  Integer FAccumBufferBits = 0;
  bool FRenderTexture = false;
  bool FRenderDepthTexture = false;
  bool FRenderTextureMipMap = false;
  TQVRRenderTextureFormat FRenderTextureFormat = rtfRGB;
  TQVRRenderTextureTarget FRenderTextureTarget = rtt2D;
  TQVRCamera* FCamera = nullptr;                             // not owned
  TQVRScene* FAttachedScene = nullptr;                       // not owned
  Integer FFrameCount = 0;
  Single FFramesPerSecond = 0;
  Int64 FFirstFrameTime = 0;
  Single FFrameTime = 0;
  TDrawState FDrawState = dsRendering;
};

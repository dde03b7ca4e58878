// scene_buffer.cpp - the frame of a scene buffer: context set-up, GL defaults, camera and
// projection, timing, picking, capture, copies into textures and frame-buffer renders.
#include "qvrbase/scene/scene_buffer.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

namespace {

// Turns a camera and its scene into a finished frame, in the window, in a frame buffer or in a
// texture. SetupContext must have made a context first; a render then attaches to the camera's
// scene, enters the context, resets GL to the buffer's settings, loads projection and view, places
// lights and fog and has the scene draw itself. The matrices read back on the way stay in the
// buffer, and the point and ray conversions use them until the next render. While the rendering
// flag is up, further renders are refused and change events are held back.
TQVRSceneBuffer::TCounterSource SceneBufferCounter = nullptr;
// Shared by all buffers. Zero means not asked yet, so SetCounterSource can force a new query of
// the system clock by storing zero.
Int64 SceneBufferFrequency = 0;

Int64 SceneBufferFrequencyNow()
{
  if (SceneBufferFrequency == 0)
    SceneBufferFrequency = PerformanceFrequency();
  return SceneBufferFrequency;
}

TMatrix4f SceneBufferReadMatrix(GLenum AWhich)
{
  TMatrix4f M;
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

// Keeps the memory order, as GL and GLU expect it: element 7 comes from AMatrix[1][3]. Only the
// precision changes, because the GLU calls take doubles.
void SceneBufferToDoubles(const TMatrix4f& AMatrix, GLdouble (&AOut)[16])
{
  for (int I = 0; I < 16; ++I)
    AOut[I] = AMatrix[I / 4][I % 4];
}

// Sets a flag for the lifetime of the guard.
struct TSceneBufferFlag
{
  // The destructor writes false instead of the former value, so these guards must not be nested on
  // one flag: the inner one would lower it too early. Being a guard, it also lowers the flag when
  // drawing throws.
  explicit TSceneBufferFlag(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TSceneBufferFlag() { Flag = false; }
  TSceneBufferFlag(const TSceneBufferFlag&) = delete;
  TSceneBufferFlag& operator=(const TSceneBufferFlag&) = delete;
  bool& Flag;
};

// Enters a context for the lifetime of the guard.
struct TSceneBufferActivation
{
  // Unlike the flag guard this one is nested: RenderPicture, RenderPictureInto and RenderToFBO
  // each enter the context while their caller is still inside it.
  explicit TSceneBufferActivation(TQVRContext& AContext) : Context(AContext) { Context.Enter(); }
  ~TSceneBufferActivation() { Context.Leave(); }
  TSceneBufferActivation(const TSceneBufferActivation&) = delete;
  TSceneBufferActivation& operator=(const TSceneBufferActivation&) = delete;
  TQVRContext& Context;
};

// Saves the current matrix and replaces it. Only the buffer's own copies change; GL's matrix
// stacks are left alone.
void SceneBufferPush(std::vector<TMatrix4f>& AStack, TMatrix4f& ACurrent, const TMatrix4f& AMatrix)
{
  AStack.push_back(ACurrent);
  ACurrent = AMatrix;
}

// Nothing on an empty stack.
void SceneBufferPop(std::vector<TMatrix4f>& AStack, TMatrix4f& ACurrent)
{
  if (AStack.empty())
    return;
  ACurrent = AStack.back();
  AStack.pop_back();
}

// Indexed by the enum value, so the entries must follow the order of the colour depth modes: entry
// 0, the default, asks for 24 bits and entry 1 for 8. The depth table below works the same way.
constexpr Integer SceneBufferColorBits[] = {24, 8, 16, 24, 64, 128};
constexpr Integer SceneBufferDepthBits[] = {24, 16, 24, 32};

}  // namespace

namespace {

std::vector<String> SceneBufferNames(std::initializer_list<const char*> ANames)
{
  return std::vector<String>(ANames.begin(), ANames.end());
}

}  // namespace

// The render events are callbacks of the owner; they are not published, as nothing streams code.
const TMetaClass& TQVRSceneBuffer::StaticClass()
{
  using C = TQVRSceneBuffer;
  // The name lists stand in the order of their enum values, since a value is translated by its
  // position. The defaults have to agree with the initial values of the fields they describe.
  static const TMetaClass M(
      "TQVRSceneBuffer", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<C>(),
      {[] {
         TPropInfo P = ObjectProperty<C>("FogEnvironment", &C::FogEnvironment, &C::SetFogEnvironment);
         // Fog settings are stored only when they differ from the defaults; an object property has
         // no single default number to compare with.
         P.Stored = [](const TPersistent& O) { return !static_cast<const C&>(O).FogEnvironment()->IsAtDefaults(); };
         return P;
       }(),
       IntegerProperty<C>("BackgroundColor", &C::BackgroundColor, &C::SetBackgroundColor, Int64(clBtnFace)),
       ObjectProperty<C>("AmbientColor", &C::AmbientColor, &C::SetAmbientColor),
       SetProperty<C>("ContextOptions",
                      SceneBufferNames({"roDoubleBuffer", "roStencilBuffer", "roRenderToWindow", "roTwoSideLighting",
                                        "roStereo", "roDestinationAlpha", "roNoColorBuffer", "roNoColorBufferClear",
                                        "roNoSwapBuffers"}),
                      &C::ContextOptions, &C::SetContextOptions, Int64((1 << roDoubleBuffer) | (1 << roRenderToWindow))),
       IntegerProperty<C>("AccumBufferBits", &C::AccumBufferBits, &C::SetAccumBufferBits, 0),
       BooleanProperty<C>("DepthTest", &C::DepthTest, &C::SetDepthTest, true),
       BooleanProperty<C>("FaceCulling", &C::FaceCulling, &C::SetFaceCulling, true),
       BooleanProperty<C>("FogEnable", &C::FogEnable, &C::SetFogEnable, false),
       BooleanProperty<C>("Lighting", &C::Lighting, &C::SetLighting, true),
       EnumProperty<C>("AntiAliasing", SceneBufferNames({"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"}),
                       &C::AntiAliasing, &C::SetAntiAliasing, Int64(aaDefault)),
       [] {
         TPropInfo P = EnumProperty<C>("DirectAntiAliasing",
                                       SceneBufferNames({"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"}),
                                       &C::AntiAliasing, &C::SetDirectAntiAliasing);
         P.Stored = [](const TPersistent&) { return false; };   // the same field as AntiAliasing
         return P;
       }(),
       EnumProperty<C>("DepthPrecision", SceneBufferNames({"dpDefault", "dp16bits", "dp24bits", "dp32bits"}),
                       &C::DepthPrecision, &C::SetDepthPrecision, Int64(dpDefault)),
       EnumProperty<C>("ColorDepth",
                       SceneBufferNames({"cdDefault", "cd8bits", "cd16bits", "cd24bits", "cdFloat64bits", "cdFloat128bits"}),
                       &C::ColorDepth, &C::SetColorDepth, Int64(cdDefault)),
       EnumProperty<C>("ShadeModel", SceneBufferNames({"smDefault", "smSmooth", "smFlat"}), &C::ShadeModel,
                       &C::SetShadeModel, Int64(smDefault)),
       BooleanProperty<C>("RenderTexture", &C::RenderTexture, &C::SetRenderTexture, false),
       BooleanProperty<C>("RenderDepthTexture", &C::RenderDepthTexture, &C::SetRenderDepthTexture, false),
       BooleanProperty<C>("RenderTextureMipMap", &C::RenderTextureMipMap, &C::SetRenderTextureMipMap, false),
       EnumProperty<C>("RenderTextureFormat", SceneBufferNames({"rtfRGB", "rtfRGBA"}), &C::RenderTextureFormat,
                       &C::SetRenderTextureFormat),
       EnumProperty<C>("RenderTextureTarget", SceneBufferNames({"rttCubeMap", "rtt1D", "rtt2D"}),
                       &C::RenderTextureTarget, &C::SetRenderTextureTarget),
       EnumProperty<C>("DrawState", SceneBufferNames({"dsRendering", "dsPicking", "dsPrinting", "dsCustom"}),
                       &C::DrawState, &C::SetDrawState, Int64(dsRendering))});
  return M;
}

TQVRSceneBuffer::TQVRSceneBuffer(TPersistent* AOwner)
  : TQVRUpdateAbleObject(AOwner), FStateCache(std::make_unique<TQVRStateCache>())
{
  FFogEnvironment = std::make_unique<TQVRFogEnvironment>(this);
  FAmbientColor = std::make_unique<TQVRColor>(this, TVector4f{0.2f, 0.2f, 0.2f, 1});
}

TQVRSceneBuffer::~TQVRSceneBuffer()
{
  // Called here as well as in ReleaseContext, which returns early when there is no context and
  // would then leave the scene holding a pointer to this buffer.
  DetachFromScene();
  FCamera = nullptr;
  ReleaseContext();
  FStateCache.reset();
}

void TQVRSceneBuffer::Assign(const TPersistent* ASource)
{
  // Copies settings only. Camera, viewport, context and attached scene stay those of this buffer.
  // A source of another class goes to the base class.
  auto* Source = dynamic_cast<const TQVRSceneBuffer*>(ASource);
  if (!Source) {
    TQVRUpdateAbleObject::Assign(ASource);
    return;
  }
  SetBackgroundColor(Source->FBackgroundColor);
  FBackgroundAlpha = Source->FBackgroundAlpha;
  FAmbientColor->Assign(Source->FAmbientColor.get());
  FFogEnvironment->Assign(Source->FFogEnvironment.get());
  SetFaceCulling(Source->FFaceCulling);
  SetFogEnable(Source->FFogEnable);
  SetLighting(Source->FLighting);
  SetDepthTest(Source->FDepthTest);
  SetShadeModel(Source->FShadeModel);
  // From here on most setters are structural: each one that really differs raises
  // OnStructuralChange, so one Assign can raise it several times.
  SetContextOptions(Source->FContextOptions);
  SetAntiAliasing(Source->FAntiAliasing);
  SetDepthPrecision(Source->FDepthPrecision);
  SetColorDepth(Source->FColorDepth);
  SetAccumBufferBits(Source->FAccumBufferBits);
  SetRenderTexture(Source->FRenderTexture);
  SetRenderDepthTexture(Source->FRenderDepthTexture);
  SetRenderTextureMipMap(Source->FRenderTextureMipMap);
  SetRenderTextureFormat(Source->FRenderTextureFormat);
  SetRenderTextureTarget(Source->FRenderTextureTarget);
  FDrawState = Source->FDrawState;
}

void TQVRSceneBuffer::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  if (UpdateCounter() == 0)
    DoChange();
}

void TQVRSceneBuffer::DoChange()
{
  // Held back while a frame is drawn, since drawing may itself alter settings and a handler that
  // redraws on change would then never come to rest.
  if (!FRendering && OnChange)
    OnChange(this);
}

// Tells the owner that the context no longer matches the settings. The new values take effect only
// when SetupContext runs again, as that is where they are read. Neither the update counter nor the
// rendering flag holds this event back.
void TQVRSceneBuffer::DoStructuralChange()
{
  if (OnStructuralChange)
    OnStructuralChange(this);
}

bool TQVRSceneBuffer::OwnerIsComponent() const
{
  return dynamic_cast<TComponent*>(Owner()) != nullptr;
}

// For settings baked into the context at creation. An equal value is ignored, which spares the
// owner a needless rebuild.
template <class T>
void TQVRSceneBuffer::SetStructural(T& AField, T AValue)
{
  if (AField == AValue)
    return;
  AField = AValue;
  DoStructuralChange();
}

// For settings applied anew in each frame: a redraw is enough and the context can stay.
template <class T>
void TQVRSceneBuffer::SetNotified(T& AField, T AValue)
{
  if (AField == AValue)
    return;
  AField = AValue;
  NotifyChange(this);
}

void TQVRSceneBuffer::SetBackgroundColor(TColor AValue) { SetNotified(FBackgroundColor, AValue); }
void TQVRSceneBuffer::SetFaceCulling(bool AValue) { SetNotified(FFaceCulling, AValue); }
void TQVRSceneBuffer::SetFogEnable(bool AValue) { SetNotified(FFogEnable, AValue); }
void TQVRSceneBuffer::SetLighting(bool AValue) { SetNotified(FLighting, AValue); }
void TQVRSceneBuffer::SetDepthTest(bool AValue) { SetNotified(FDepthTest, AValue); }
void TQVRSceneBuffer::SetShadeModel(TQVRShadeModel AValue) { SetNotified(FShadeModel, AValue); }
void TQVRSceneBuffer::SetContextOptions(TContextOptions AValue) { SetStructural(FContextOptions, AValue); }
void TQVRSceneBuffer::SetAntiAliasing(TQVRAntiAliasing AValue) { SetStructural(FAntiAliasing, AValue); }
void TQVRSceneBuffer::SetDepthPrecision(TQVRDepthPrecision AValue) { SetStructural(FDepthPrecision, AValue); }
void TQVRSceneBuffer::SetColorDepth(TQVRColorDepth AValue) { SetStructural(FColorDepth, AValue); }
void TQVRSceneBuffer::SetAccumBufferBits(Integer AValue) { SetStructural(FAccumBufferBits, AValue); }
void TQVRSceneBuffer::SetRenderTexture(bool AValue) { SetStructural(FRenderTexture, AValue); }
void TQVRSceneBuffer::SetRenderDepthTexture(bool AValue) { SetStructural(FRenderDepthTexture, AValue); }
void TQVRSceneBuffer::SetRenderTextureMipMap(bool AValue) { SetStructural(FRenderTextureMipMap, AValue); }
void TQVRSceneBuffer::SetRenderTextureFormat(TQVRRenderTextureFormat AValue) { SetStructural(FRenderTextureFormat, AValue); }
void TQVRSceneBuffer::SetRenderTextureTarget(TQVRRenderTextureTarget AValue) { SetStructural(FRenderTextureTarget, AValue); }

void TQVRSceneBuffer::SetAmbientColor(const TQVRColor* AValue)
{
  FAmbientColor->Assign(AValue);
}

void TQVRSceneBuffer::SetFogEnvironment(const TQVRFogEnvironment* AValue)
{
  FFogEnvironment->Assign(AValue);
  NotifyChange(this);
}

TVector4f TQVRSceneBuffer::BackgroundRGBA() const
{
  // No system colours here: the button face is the usual light grey, other system colours grey.
  TColor Color = FBackgroundColor;
  // System colours have the top bit set and so are negative as signed numbers. An ordinary colour
  // passes through unchanged, with the separate alpha added.
  if (Color < 0)
    Color = Color == clBtnFace ? TColor(0xF0F0F0) : TColor(0x808080);
  return ConvertWinColor(Color, FBackgroundAlpha);
}

// ---- context ----

void TQVRSceneBuffer::SetupContext(void* AOutput, bool AOffscreen)
{
  // The old context goes first, so a buffer never holds two. This also detaches from the scene;
  // the next render attaches again with the new context.
  ReleaseContext();
  // Keeps change events quiet and refuses renders while the context is only half made, for
  // instance from the handler called by FirePrepareContext.
  TSceneBufferFlag Rendering(FRendering);
  FContext = QVRContextManager()->NewContext();
  if (!FContext)
    throw Exception("Failed to create RenderingContext.");
  try {
    TQVRContextOptions Options;
    if (FContextOptions.Contains(roDoubleBuffer))
      Options.Include(rcoDoubleBuffered);
    if (FContextOptions.Contains(roStereo))
      Options.Include(rcoStereo);
    FContext->SetOptions(Options);
    FContext->SetColorBits(FContextOptions.Contains(roNoColorBuffer) ? 0 : SceneBufferColorBits[FColorDepth]);
    FContext->SetDepthBits(SceneBufferDepthBits[FDepthPrecision]);
    FContext->SetStencilBits(FContextOptions.Contains(roStencilBuffer) ? 8 : 0);
    FContext->SetAlphaBits(FContextOptions.Contains(roDestinationAlpha) ? 8 : 0);
    FContext->SetAccumBits(FAccumBufferBits);
    FContext->SetAuxBuffers(0);
    FContext->SetAntiAliasing(FAntiAliasing);
    FContext->SetRenderTexture(FRenderTexture);
    FContext->SetRenderDepthTexture(FRenderDepthTexture);
    FContext->SetRenderTextureMipMap(FRenderTextureMipMap);
    FContext->SetRenderTextureFormat(FRenderTextureFormat);
    FContext->SetRenderTextureTarget(FRenderTextureTarget);
    // Comes after the options and before creation, so the owner's handler can still adjust what
    // the context will be created with.
    FirePrepareContext();
    if (AOffscreen)
      FContext->CreateOffscreen(AOutput, FViewport.Width, FViewport.Height);
    else
      FContext->CreateForDC(AOutput);
    // A context that did not become valid is kept without an exception. Renders into pictures test
    // IsValid again before using it.
    if (FContext->IsValid()) {
      TSceneBufferActivation Active(*FContext);
      if (!GL_VERSION_1_1)
        throw EOpenGLError("Need at least OpenGL version 1.1");
      glViewport(0, 0, FViewport.Width, FViewport.Height);
      SetupGLDefaults();
      const TVector4f Background = BackgroundRGBA();
      // Alpha is fixed at 1 only for this first clear colour; each render sets the colour again
      // with the real background alpha.
      glClearColor(Background.X, Background.Y, Background.Z, 1);
    }
  } catch (...) {
    // Drops the half-made context so that later calls see none instead of a broken one. The
    // activation guard has already left it by now, since unwinding destroys it before the handler
    // runs.
    FContext.reset();
    throw;
  }
}

void TQVRSceneBuffer::ReleaseContext()
{
  if (!FContext)
    return;
  // Must come before the reset: the scene may be sharing this very context, and detaching makes it
  // choose another buffer's while this one still exists.
  DetachFromScene();
  FContext.reset();
}

void TQVRSceneBuffer::FirePrepareContext()
{
  if (OnPrepareGLContext)
    OnPrepareGLContext(this);
}

// ---- viewport and camera ----

void TQVRSceneBuffer::SetViewportSize(Integer AWidth, Integer AHeight)
{
  // At least one pixel each way, so that a minimised window does not lead to a division by zero in
  // the aspect ratio.
  FViewport.Width = std::max(AWidth, 1);
  FViewport.Height = std::max(AHeight, 1);
  if (FContext && FContext->IsValid()) {
    TSceneBufferActivation Active(*FContext);
    glViewport(0, 0, FViewport.Width, FViewport.Height);
  }
}

void TQVRSceneBuffer::SetViewportRect(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight)
{
  FViewport = {ALeft, ATop, std::max(AWidth, 1), std::max(AHeight, 1)};
  NotifyChange(this);
}

void TQVRSceneBuffer::DetachFromScene()
{
  if (FAttachedScene) {
    TQVRScene* Scene = FAttachedScene;
    // Cleared before the call, so that if detaching leads back here the second call finds nothing
    // to do.
    FAttachedScene = nullptr;
    Scene->DetachBuffer(this);
  }
}

void TQVRSceneBuffer::AttachToCameraScene()
{
  AttachToScene(FCamera->Scene());
}

void TQVRSceneBuffer::AttachToScene(TQVRScene* AScene)
{
  // Called for every render. With the scene unchanged there is no detach, and AttachBuffer ignores
  // a buffer it already knows, so repeating it costs little. A null scene just detaches.
  if (AScene != FAttachedScene)
    DetachFromScene();
  FAttachedScene = AScene;
  if (AScene)
    AScene->AttachBuffer(this);
}

void TQVRSceneBuffer::SetCamera(TQVRCamera* ACamera)
{
  if (ACamera == FCamera)
    return;
  DetachFromScene();
  // A camera outside any scene is stored as none, because nothing could be drawn through it. The
  // new scene is not attached here but at the next render.
  if (ACamera && ACamera->Scene()) {
    FCamera = ACamera;
    FCamera->MarkTransformationChanged();
  } else {
    FCamera = nullptr;
  }
  NotifyChange(this);
}

// ---- frames ----

void TQVRSceneBuffer::SetCounterSource(TCounterSource ASource, Int64 AFrequency)
{
  SceneBufferCounter = ASource;
  // A null source returns to the system clock, and the zero makes its frequency be asked for
  // again. The source is shared by all buffers.
  SceneBufferFrequency = ASource ? AFrequency : 0;
}

Int64 TQVRSceneBuffer::Counter() const
{
  return SceneBufferCounter ? SceneBufferCounter() : PerformanceCounter();
}

void TQVRSceneBuffer::ResetFrameCounters()
{
  // A frame count of zero makes the next render take a new first-frame time, so the average starts
  // over.
  FFrameCount = 0;
  FFramesPerSecond = 0;
  FFirstFrameTime = 0;
}

void TQVRSceneBuffer::CountFrame(Int64 AStart)
{
  const Int64 Now = Counter();
  const Int64 Frequency = SceneBufferFrequencyNow();
  ++FFrameCount;
  // Seconds from AStart to now: 160000 ticks at 10000000 per second give 0.016. An unknown
  // frequency gives 0 instead of a division by zero.
  FFrameTime = Frequency > 0 ? Single(Double(Now - AStart) / Double(Frequency)) : 0;
  // The average since the first counted frame, not the rate of the latest one: 30 frames in
  // 5000000 ticks at 10000000 per second give 60. With no time elapsed the former value stays.
  if (Now - FFirstFrameTime > 0)
    FFramesPerSecond = Single(Double(FFrameCount) * Double(Frequency) / Double(Now - FFirstFrameTime));
}

void TQVRSceneBuffer::Render(TQVRBaseSceneObject* ABaseObject)
{
  // Returns silently when there is nothing to draw or a frame is already under way. A context that
  // someone has entered counts as under way too, so this must not be called between Enter and
  // Leave.
  if (FRendering || !FContext || FContext->IsActive() || !FCamera || !FCamera->Scene())
    return;
  const TVector4f Background = BackgroundRGBA();
  const Int64 Start = Counter();
  FCamera->WorldMatrixPtr();
  AttachToCameraScene();
  {
    // Raised before the context is entered and so lowered after it is left, also on an exception.
    // The extra block ends both before AfterRender is called.
    TSceneBufferFlag Rendering(FRendering);
    TSceneBufferActivation Active(*FContext);
    if (FFrameCount == 0)
      FFirstFrameTime = Counter();
    FRenderDPI = 96;
    // Discards errors left by earlier GL calls, so that the checks below report only what this
    // frame caused.
    DrainGLErrors();
    SetupGLDefaults();
    glClearColor(Background.X, Background.Y, Background.Z, Background.W);
    ClearFrame();
    RaiseOnGLError();
    RenderWithCamera(FViewport, FRenderDPI, ABaseObject, FDrawState);
    RaiseOnGLError();
    if (!FContextOptions.Contains(roNoSwapBuffers))
      FContext->SwapBuffers();
    // Counted after the swap, so the frame time includes any wait for the display.
    CountFrame(Start);
    RaiseOnGLError();
  }
  // Runs with the flag down and the context left, so a handler may change settings or render
  // again.
  if (AfterRender && OwnerIsComponent())
    AfterRender(this);
}

// The camera's scene with its lights and the buffer's fog, in the viewport set up.
void TQVRSceneBuffer::DrawCameraScene(Integer AWidth, Integer AHeight, TDrawState ADrawState,
                                      TQVRBaseSceneObject* ABaseObject)
{
  GLint MaxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &MaxLights);
  // Needs the view matrix already loaded, so both callers apply the camera first. The limit comes
  // from GL, with 8, the least GL guarantees, as the starting value.
  FCamera->Scene()->ApplyLights(MaxLights);
  if (FFogEnable) {
    glEnable(GL_FOG);
    FFogEnvironment->ApplyFog(true);
  } else {
    glDisable(GL_FOG);
  }
  FCamera->Scene()->DrawScene(this, AWidth, AHeight, ADrawState, ABaseObject);
}

void TQVRSceneBuffer::RenderWithCamera(const TQVRViewport& AViewport, Integer ADPI, TQVRBaseSceneObject* ABaseObject,
                                       TDrawState ADrawState)
{
  ApplyCameraAndProjection(AViewport, ADPI, nullptr);
  MapTexCoordToNull();
  MapTexCoordToMain();
  if (OnViewerFrame)
    OnViewerFrame(this);
  if (BeforeRender && OwnerIsComponent())
    BeforeRender(this);
  // Tested again although Render did so, because the handlers just called may have taken the
  // camera away.
  if (FCamera && FCamera->Scene()) {
    DrawCameraScene(AViewport.Width, AViewport.Height, ADrawState, ABaseObject);
  }
  if (PostRender && OwnerIsComponent())
    PostRender(this);
}

// Loads projection and view into GL and keeps copies in the buffer. The copies serve the point
// conversions later, so those see the camera as of the last call here and not as it has moved
// since.
void TQVRSceneBuffer::ApplyCameraAndProjection(const TQVRViewport& AViewport, Integer ADPI, const TRect* APick)
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (APick) {
    GLint View[4] = {AViewport.Left, AViewport.Top, AViewport.Width, AViewport.Height};
    // The pick matrix must be in place before the camera multiplies its projection onto it. Y is
    // turned round, as the rectangle counts from the top and GL from the bottom: Top 50 and Bottom
    // 54 in a height of 480 give a centre of 428.
    gluPickMatrix((APick->Left + APick->Right) / 2, AViewport.Height - (APick->Top + APick->Bottom) / 2,
                  std::abs(APick->Right - APick->Left), std::abs(APick->Bottom - APick->Top), View);
  }
  // The projection without the camera's part: the identity, or the pick matrix alone when picking.
  FBaseProjectionMatrix = SceneBufferReadMatrix(GL_PROJECTION_MATRIX);
  if (FCamera) {
    FCamera->SetupProjection(AViewport, AViewport.Width, AViewport.Height, ADPI);
    FProjectionMatrix = SceneBufferReadMatrix(GL_PROJECTION_MATRIX);
  }
  // Model-view stays the current mode on return, which the matrix pushes in ApplyLights and the
  // scene's drawing depend on.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (FCamera) {
    if (FCamera->Scene())
      FCamera->Scene()->SetCurrentCamera(FCamera);
    FCamera->SetupViewMatrix();
    FCameraPosition = FCamera->GetWorldPosition();
  }
  FModelViewMatrix = SceneBufferReadMatrix(GL_MODELVIEW_MATRIX);
}

void TQVRSceneBuffer::ClearFrame()
{
  GLbitfield Bits = GL_DEPTH_BUFFER_BIT;
  // Either option keeps the old colours: there is no colour buffer to clear, or the owner wants to
  // draw over what is there. Depth is cleared regardless, so old depths do not hide the new frame.
  if (!FContextOptions.Contains(roNoColorBuffer) && !FContextOptions.Contains(roNoColorBufferClear))
    Bits |= GL_COLOR_BUFFER_BIT;
  if (FContextOptions.Contains(roStencilBuffer))
    Bits |= GL_STENCIL_BUFFER_BIT;
  glClear(Bits);
}

// Sets the state through the cache and in GL directly, so the two agree afterwards even if GL was
// changed without the cache knowing.
void TQVRSceneBuffer::SwitchCachedState(bool AEnabled, TQVRGLState AState, Cardinal ACapability)
{
  if (AEnabled) {
    FStateCache->EnableState(AState);
    glEnable(ACapability);
  } else {
    FStateCache->DisableState(AState);
    glDisable(ACapability);
  }
}

void TQVRSceneBuffer::SetupGLDefaults()
{
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FAmbientColor->GetColorPtr());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, FContextOptions.Contains(roTwoSideLighting) ? 1 : 0);
  SwitchCachedState(true, glsNormalize, GL_NORMALIZE);
  SwitchCachedState(FDepthTest, glsDepthTest, GL_DEPTH_TEST);
  SwitchCachedState(FFaceCulling, glsCullFace, GL_CULL_FACE);
  SwitchCachedState(FLighting, glsLighting, GL_LIGHTING);
  SwitchCachedState(FFogEnable, glsFog, GL_FOG);
  GLint BlueBits = 8;
  glGetIntegerv(GL_BLUE_BITS, &BlueBits);
  // Dithering helps only when colours are coarse, for example with 5 blue bits in a 16-bit mode;
  // with 8 bits it is switched off.
  SwitchCachedState(BlueBits < 8, glsDither, GL_DITHER);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glShadeModel(FShadeModel == smFlat ? GL_FLAT : GL_SMOOTH);
}

// Asks the current context, so the caller must have entered one. AKind is a position in the table,
// 0 to 25, or 26 for the number of texture units; other numbers give 0.
Integer TQVRSceneBuffer::GetGLLimit(Integer AKind)
{
  static constexpr GLenum Queries[] = {
      GL_MAX_CLIP_PLANES, GL_MAX_EVAL_ORDER, GL_MAX_LIGHTS, GL_MAX_LIST_NESTING, GL_MAX_MODELVIEW_STACK_DEPTH,
      GL_MAX_NAME_STACK_DEPTH, GL_MAX_PIXEL_MAP_TABLE, GL_MAX_PROJECTION_STACK_DEPTH, GL_MAX_TEXTURE_SIZE,
      GL_MAX_TEXTURE_STACK_DEPTH, GL_MAX_VIEWPORT_DIMS, GL_ACCUM_ALPHA_BITS, GL_ACCUM_BLUE_BITS,
      GL_ACCUM_GREEN_BITS, GL_ACCUM_RED_BITS, GL_ALPHA_BITS, GL_AUX_BUFFERS, GL_BLUE_BITS, GL_GREEN_BITS,
      GL_RED_BITS, GL_INDEX_BITS, GL_STEREO, GL_DOUBLEBUFFER, GL_SUBPIXEL_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
  // GL answers this query with two numbers, width and height, which would overrun the single value
  // used below. The larger one is returned.
  if (AKind == 10) {
    GLdouble Dims[2] = {0, 0};
    glGetDoublev(GL_MAX_VIEWPORT_DIMS, Dims);
    return Integer(std::lround(std::max(Dims[0], Dims[1])));
  }
  if (AKind == 26) {
    // Without the multitexture extension there is exactly one unit, and the query itself would be
    // a GL error.
    if (!GL_ARB_multitexture)
      return 1;
    GLint Units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &Units);
    return Units;
  }
  if (AKind < 0 || AKind >= Integer(std::size(Queries)))
    return 0;
  GLint Value = 0;
  glGetIntegerv(Queries[AKind], &Value);
  return Value;
}

// ---- matrices ----

void TQVRSceneBuffer::PushViewMatrix(const TMatrix4f& AMatrix)
{
  // Affects what the conversions below and the record's ModelViewMatrix see. Every push needs its
  // pop, or later conversions go on using the pushed matrix.
  SceneBufferPush(FModelViewStack, FModelViewMatrix, AMatrix);
}

void TQVRSceneBuffer::PopViewMatrix()
{
  SceneBufferPop(FModelViewStack, FModelViewMatrix);
}

void TQVRSceneBuffer::PushProjection(const TMatrix4f& AMatrix)
{
  SceneBufferPush(FProjectionStack, FProjectionMatrix, AMatrix);
}

void TQVRSceneBuffer::PopProjection()
{
  SceneBufferPop(FProjectionStack, FProjectionMatrix);
}

// ---- screen and world ----

template <class TMap>
TVector4f TQVRSceneBuffer::MapPoint(TMap AMap, const TVector4f& APoint) const
{
  // Serves both directions, as gluProject and gluUnProject take the same arguments. Should GLU
  // fail, for instance on a matrix without an inverse, the zeros set below are returned. W is
  // handed through and takes no part in the mapping.
  GLdouble ModelView[16], Projection[16];
  SceneBufferToDoubles(FModelViewMatrix, ModelView);
  SceneBufferToDoubles(FProjectionMatrix, Projection);
  const GLint View[4] = {FViewport.Left, FViewport.Top, FViewport.Width, FViewport.Height};
  GLdouble X = 0, Y = 0, Z = 0;
  AMap(APoint.X, APoint.Y, APoint.Z, ModelView, Projection, View, &X, &Y, &Z);
  return {Single(X), Single(Y), Single(Z), APoint.W};
}

TVector3f TQVRSceneBuffer::UnprojectPoint(const TVector3f& AScreenPoint) const
{
  const TVector4f R = UnprojectPoint4({AScreenPoint.X, AScreenPoint.Y, AScreenPoint.Z, 1});
  return {R.X, R.Y, R.Z};
}

TVector4f TQVRSceneBuffer::UnprojectPoint4(const TVector4f& AScreenPoint) const
{
  // Without a camera no meaningful matrices exist, so the point comes back unchanged.
  return FCamera ? MapPoint(gluUnProject, AScreenPoint) : AScreenPoint;
}

TVector3f TQVRSceneBuffer::ProjectPoint(const TVector3f& AWorldPoint) const
{
  const TVector4f R = ProjectPoint4({AWorldPoint.X, AWorldPoint.Y, AWorldPoint.Z, 1});
  return {R.X, R.Y, R.Z};
}

TVector4f TQVRSceneBuffer::ProjectPoint4(const TVector4f& AWorldPoint) const
{
  return FCamera ? MapPoint(gluProject, AWorldPoint) : AWorldPoint;
}

TVector3f TQVRSceneBuffer::PixelToWorld(Integer AX, Integer AY) const
{
  // Window rows count from the top and GL's from the bottom: row 100 in a height of 600 becomes
  // 500. Depth 0 puts the point on the near plane.
  return UnprojectPoint({Single(AX), Single(FViewport.Height - AY), 0});
}

TVector4f TQVRSceneBuffer::ScreenRayDirection(const TVector4f& AScreenPoint) const
{
  const TVector4f P = UnprojectPoint4(AScreenPoint);
  // From the camera through the point. The length is whatever the distance is, so normalise it
  // before using it where a unit vector is required. W 0 marks a direction.
  return {P.X - FCameraPosition.X, P.Y - FCameraPosition.Y, P.Z - FCameraPosition.Z, 0};
}

bool TQVRSceneBuffer::IntersectScreenRayWithPlane(const TVector4f& AScreenPoint, const TVector4f& APlanePoint,
                                                  TVector4f& AIntersection, const TVector4f& APlaneNormal) const
{
  // Leaves AIntersection untouched, unlike a miss with a camera, which still sets its W.
  if (!FCamera)
    return false;
  const bool Hit =
      RayPlaneIntersect(FCameraPosition, ScreenRayDirection(AScreenPoint), APlanePoint, APlaneNormal, &AIntersection);
  AIntersection.W = 1;
  return Hit;
}

bool TQVRSceneBuffer::IntersectScreenRayWithHeightPlane(const TVector4f& AScreenPoint, TVector4f& AIntersection,
                                                        Single AHeight) const
{
  // The plane is horizontal, at AHeight along Y, with its normal pointing up.
  const bool Hit = IntersectScreenRayWithPlane(AScreenPoint, {0, AHeight, 0, 0}, AIntersection, {0, 1, 0, 0});
  AIntersection.W = 0;
  return Hit;
}

// ---- capture ----

std::unique_ptr<TQVRBitmap32> TQVRSceneBuffer::CaptureBitmap32()
{
  auto Bitmap = std::make_unique<TQVRBitmap32>();
  Bitmap->SetWidth(FViewport.Width);
  Bitmap->SetHeight(FViewport.Height);
  // With no context, camera or scene the caller still gets a bitmap of the viewport's size, with
  // no frame read into it.
  if (FContext && FCamera && FCamera->Scene()) {
    TSceneBufferActivation Active(*FContext);
    FContext->SwapBuffers();
    Bitmap->ReadFromFrameBuffer({0, 0, FViewport.Width, FViewport.Height});
  }
  return Bitmap;
}

std::unique_ptr<TQVRBitmap32> TQVRSceneBuffer::RenderPicture(TQVRCamera* ACamera, Integer AWidth, Integer AHeight,
                                                             TColor ABackground, bool AFog,
                                                             TQVRBaseSceneObject* ABaseObject)
{
  if (!GL_EXT_framebuffer_object || FRendering || !FContext || !FContext->IsValid())
    return nullptr;
  // Declared before the texture and the frame buffer, so it is destroyed after them and their GL
  // names can still be freed with the context entered.
  TSceneBufferActivation Active(*FContext);
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRBlankImage");
  auto* Image = static_cast<TQVRBlankImage*>(Texture.Image());
  Image->SetWidth(AWidth);
  Image->SetHeight(AHeight);
  // A filter without mipmaps, as only the base level is read back and building smaller ones would
  // be wasted.
  Texture.SetMinFilter(miLinear);
  TQVRFBOHandle FrameBuffer;
  if (!RenderPictureInto(ACamera, &Texture, &FrameBuffer, ABackground, AFog, FLighting, FDrawState, ABaseObject))
    return nullptr;
  auto Picture = std::make_unique<TQVRBitmap32>();
  // RenderPictureInto has already put back the former frame buffer, so this one is bound once more
  // for reading.
  FStateCache->PushFBO(&FrameBuffer);
  Picture->ReadFromFrameBuffer({0, 0, Image->Width(), Image->Height()});
  FStateCache->PopFBO(&FrameBuffer);
  Texture.FreeGLHandles();
  return Picture;
}

bool TQVRSceneBuffer::RenderPictureInto(TQVRCamera* ACamera, TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer,
                                        TColor ABackground, bool AFog, bool ALighting, TDrawState ADrawState,
                                        TQVRBaseSceneObject* ABaseObject)
{
  // The camera must belong to the same scene as the buffer's own. A frame buffer is optional, but
  // giving one requires the extension. False means nothing was drawn or changed.
  if (FRendering || !FContext || !FContext->IsValid() || !FCamera || !ACamera || !ATexture || !ACamera->Scene() ||
      ACamera->Scene() != FCamera->Scene() || (AFrameBuffer && !GL_EXT_framebuffer_object))
    return false;
  TSceneBufferActivation Active(*FContext);
  // The frame's own camera, viewport, background, fog, lighting and draw state come back however
  // the picture ends.
  struct TRestore
  {
    TQVRSceneBuffer& Buffer;
    TQVRCamera* Camera;
    TQVRViewport Viewport;
    TColor Background;
    bool Fog, Lighting;
    TDrawState DrawState;
    ~TRestore()
    {
      // Written straight to the fields, as the setters would report changes and detach the scene
      // for what is only a loan. The guard was declared after the context activation and so runs
      // before it ends, which the glViewport call needs.
      Buffer.FCamera = Camera;
      Buffer.FViewport = Viewport;
      Buffer.FBackgroundColor = Background;
      Buffer.FFogEnable = Fog;
      Buffer.FLighting = Lighting;
      Buffer.FDrawState = DrawState;
      glViewport(Viewport.Left, Viewport.Top, Viewport.Width, Viewport.Height);
      Camera->MarkTransformationChanged();
    }
  } Restore{*this, FCamera, FViewport, FBackgroundColor, FFogEnable, FLighting, FDrawState};
  FCamera = ACamera;
  FBackgroundColor = ABackground;
  FFogEnable = AFog;
  FLighting = ALighting;
  FDrawState = ADrawState;
  ACamera->MarkTransformationChanged();
  // The rendering flag must still be down here, because RenderToFBO refuses to run while it is up
  // and would silently leave the texture undrawn.
  if (AFrameBuffer) {
    RenderToFBO(ATexture, AFrameBuffer, ABaseObject);
    return true;
  }
  // Why the frame's corner: without frame buffer objects the picture can only be drawn where the
  // next frame draws over it again.
  const Integer Width = std::clamp(ATexture->Image()->GetWidth(), 1, std::max(Restore.Viewport.Width, 1));
  const Integer Height = std::clamp(ATexture->Image()->GetHeight(), 1, std::max(Restore.Viewport.Height, 1));
  {
    TSceneBufferFlag Rendering(FRendering);
    FCamera->WorldMatrixPtr();
    AttachToCameraScene();
    DrainGLErrors();
    SetupGLDefaults();
    // The field has to change along with GL's viewport, since projection and point conversions
    // read it.
    FViewport = {0, 0, Width, Height};
    glViewport(0, 0, Width, Height);
    const TVector4f Background = BackgroundRGBA();
    glClearColor(Background.X, Background.Y, Background.Z, Background.W);
    ClearFrame();
    ApplyCameraAndProjection(FViewport, 96, nullptr);
    MapTexCoordToNull();
    MapTexCoordToMain();
    DrawCameraScene(Width, Height, FDrawState, ABaseObject);
    RaiseOnGLError();
  }
  // Has to come before anything else is drawn, as the picture exists only in the frame's corner
  // until it is copied.
  CopyFrameToTexture(ATexture, 0, 0, Width, Height, 0, 0, 0, false);
  // Wipes the picture from the frame again. No buffers are swapped on this path, so it does not
  // appear in the window.
  ClearFrame();
  return true;
}

bool TQVRSceneBuffer::CaptureInto(const std::function<Byte*(Integer AWidth, Integer AHeight)>& AAllocate)
{
  // The frame is read in the order it is kept, blue first and the bottom row first, straight into
  // the caller's memory (no copy and no per-pixel swizzle); the rows are then swapped in place.
  const Integer Height = std::max(0, FViewport.Height);
  if (!FContext || !FCamera || !FCamera->Scene()) {
    // The caller still gets its one allocation call, with the width rounded up to a multiple of
    // four: 801 becomes 804. The memory is left unfilled and the result is false.
    AAllocate((std::max(0, FViewport.Width) + 3) / 4 * 4, Height);
    return false;
  }
  // Rounded down here, 801 to 800, so that the read never reaches beyond the viewport.
  const Integer Width = std::max(0, FViewport.Width) / 4 * 4;
  Byte* Pixels = AAllocate(Width, Height);
  TSceneBufferActivation Active(*FContext);
  FContext->SwapBuffers();
  // An allocator that returns null, or an empty size, skips the read but still counts as success.
  if (!Pixels || Width == 0 || Height == 0)
    return true;
  glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, Pixels);
  const size_t RowBytes = size_t(Width) * 4;
  // Swaps rows from the outside in, turning GL's bottom-first order into top-first without a
  // second buffer. With 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
  for (Integer Top = 0, Bottom = Height - 1; Top < Bottom; ++Top, --Bottom)
    std::swap_ranges(Pixels + size_t(Top) * RowBytes, Pixels + size_t(Top + 1) * RowBytes,
                     Pixels + size_t(Bottom) * RowBytes);
  return true;
}

std::unique_ptr<TBitmap> TQVRSceneBuffer::CaptureBitmap()
{
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(pf32bit);
  CaptureInto([&Bitmap](Integer AWidth, Integer AHeight) {
    Bitmap->SetSize(AWidth, AHeight);
    // CaptureInto fills one unbroken block from this address, so the bitmap's rows must follow one
    // another in memory from row 0. An empty bitmap has no row to point at, hence the null.
    return Bitmap->Empty() ? nullptr : Bitmap->ScanLine(0);
  });
  return Bitmap;
}

void TQVRSceneBuffer::CopyFrameToTexture(TQVRTexture* ATexture, Integer ASourceX, Integer ASourceY, Integer AWidth,
                                         Integer AHeight, Integer ADestX, Integer ADestY, Integer ATarget,
                                         bool AForceRead)
{
  if (!FContext || !FContext->IsValid())
    return;
  TSceneBufferActivation Active(*FContext);
  GLenum Target = ATarget > 0 ? GLenum(ATarget) : ATexture->Image()->GetTextureTarget();
  GLenum BindTarget = Target;
  // A cube face can receive an image but cannot be bound; binding takes the cube map as a whole.
  // Target therefore keeps the face and BindTarget the cube.
  if (Target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && Target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
    BindTarget = GL_TEXTURE_CUBE_MAP;
  bool Upload = !ATexture->IsHandleAllocated();
  // A partial copy would refresh only the base level and leave the smaller ones showing the old
  // picture, so a mipmapped texture is given up and uploaded anew each time.
  if (ATexture->IsMipmapFilter() && !Upload) {
    ATexture->FreeGLHandles();
    Upload = true;
  }
  if (Upload)
    ATexture->Handle()->AllocateName();
  // The binding below is recorded for unit 0, so unit 0 must be the active one or the texture
  // would land on another.
  if (glActiveTextureARB)
    glActiveTextureARB(GL_TEXTURE0_ARB);
  FStateCache->SetTextureBinding(0, BindTarget, ATexture->Handle()->Name());
  // A new name has no storage yet and a sub-image copy needs some, so the first transfer goes
  // through memory. Later ones take the direct copy inside GL, unless the caller forces a read.
  if (AForceRead || Upload) {
    std::vector<Byte> Pixels(size_t(std::max(AWidth, 0)) * size_t(std::max(AHeight, 0)) * 4);
    glReadPixels(0, 0, AWidth, AHeight, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    const GLenum Format = ATexture->GetInternalFormat();
    if (!ATexture->IsMipmapFilter()) {
      glTexImage2D(Target, 0, GLint(Format), AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    } else if (GL_SGIS_generate_mipmap && Target == GL_TEXTURE_2D) {
      // Must be set before the upload, because the driver builds the smaller levels when the base
      // level is written.
      glTexParameteri(Target, GL_GENERATE_MIPMAP_SGIS, 1);
      glTexImage2D(Target, 0, GLint(Format), AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    } else {
      gluBuild2DMipmaps(Target, GLint(Format), AWidth, AHeight, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    }
  } else {
    glCopyTexSubImage2D(Target, 0, ADestX, ADestY, ASourceX, ASourceY, AWidth, AHeight);
  }
  // Errors of the copy are discarded, so a failed transfer does not surface in the checks of the
  // next frame, and the caller is not told of it.
  DrainGLErrors();
}

void TQVRSceneBuffer::RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRBaseSceneObject* ABaseObject)
{
  // Returns without a sign when it cannot draw; RenderPictureInto tests the same conditions
  // beforehand and can therefore report success.
  if (!GL_EXT_framebuffer_object || FRendering || !FContext || !FCamera || !FCamera->Scene())
    return;
  const Int64 Start = Counter();
  FCamera->WorldMatrixPtr();
  AttachToCameraScene();
  TSceneBufferFlag Rendering(FRendering);
  TSceneBufferActivation Active(*FContext);
  if (FFrameCount == 0)
    FFirstFrameTime = Counter();
  FRenderDPI = 96;
  DrainGLErrors();
  SetupGLDefaults();
  const TQVRViewport Saved = FViewport;
  const Integer Width = ATexture->Image()->GetWidth(), Height = ATexture->Image()->GetHeight();
  // DrawSceneToFBO takes its viewport from the buffer, so the field holds the texture's size
  // during the drawing and gets the window's back on both exits below.
  FViewport = {0, 0, std::max(Width, 1), std::max(Height, 1)};
  glViewport(0, 0, FViewport.Width, FViewport.Height);
  try {
    FCamera->Scene()->DrawSceneToFBO(ATexture, AFrameBuffer, this, FViewport.Width, FViewport.Height, FDrawState,
                                     ABaseObject);
  } catch (...) {
    FViewport = Saved;
    glViewport(Saved.Left, Saved.Top, Saved.Width, Saved.Height);
    throw;
  }
  FViewport = Saved;
  glViewport(Saved.Left, Saved.Top, Saved.Width, Saved.Height);
  // Checked only after the viewport is restored, so an error raised here does not leave the buffer
  // with the texture's size.
  RaiseOnGLError();
  // There is no swap on this path, so this waits until GL has really finished and the frame time
  // counts the drawing itself. The frame goes into the same counters as those of Render.
  glFinish();
  CountFrame(Start);
  RaiseOnGLError();
}

/*
 * Shows the map from above as a sprite on the screen, with markers and a view outline over it.
 * UpdateView lends the scene's camera a straight-down projection, draws the scene and keeps the
 * result as a bitmap and a texture; RenderContent then draws a zoomed window of that texture, and
 * DrawOverlay puts markers and outline on top. UpdateCentre sets the window's centre at the start
 * of that drawing, and the conversions between screen and map read it, so they answer for the
 * frame drawn last. RenderMapInto uses the same borrowed camera to draw the map into a caller's
 * texture. FPictureDue and FChanged decide when a picture is drawn, and FRenderingPicture keeps
 * RenderMapInto out while one is in progress.
 */
#include "game/gui/mini_map.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/gui/hud.h"
#include "game/terrain/horizon_render.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// A material that shows its texture as it is: no fog, no lighting, no culling, linear filtering.
void MiniMapPlainMaterial(TQVRMaterial& AMaterial)
{
  AMaterial.SetMaterialOptions(MaterialOptionBit(moNoLighting) | MaterialOptionBit(moIgnoreFog));
  AMaterial.SetFaceCulling(fcNoCull);
  // White, because the modulate mode below multiplies the texture by this colour; another colour
  // would tint the picture.
  AMaterial.FrontProperties()->Diffuse()->SetColor(TVector4f{1, 1, 1, 1});
  TQVRTexture* T = AMaterial.GetTexture();
  T->SetMinFilter(miLinear);
  T->SetMagFilter(maLinear);
  T->SetTextureMode(tmModulate);
}

// Brings a side into 1..cMaxMiniMapTexture and logs when that changed it: 0 becomes 1. The viewer
// and the camera lens are both sized from the result.
Integer ClampTextureSide(Integer AValue, const char* AWhich)
{
  const Integer V = std::clamp(AValue, 1, cMaxMiniMapTexture);
  if (V != AValue)
    DebugErrorLogFmt("Mini-map %s %d is outside 1..%d: %d taken", AWhich, AValue, cMaxMiniMapTexture, V);
  return V;
}

// Needed in front of a clamp too: comparisons with a NaN are false, so clamping alone would let it
// through.
Single FiniteOr(Single AValue, Single ADefault) { return std::isfinite(AValue) ? AValue : ADefault; }

}  // namespace

// Why no published properties: nothing streams the mini-map by its properties; scripts, the editor
// and its settings file reach every setting through the accessors.
const TMetaClass& TXMiniMap::StaticClass()
{
  static const TMetaClass M("TXMiniMap", &TQVRSprite::StaticClass(), FactoryOf<TXMiniMap>());
  return M;
}

// The viewer, the line style and the three materials are held by unique_ptr and go with the
// mini-map. It starts hidden, 256 by 256, with no picture until UpdateView succeeds.
TXMiniMap::TXMiniMap(TComponent* AOwner)
    : TQVRSprite(AOwner), FPBuffer(std::make_unique<TQVRMemoryViewer>(nullptr)),
      FPictureMaterial(std::make_unique<TQVRMaterial>(nullptr)), FLineStyle(std::make_unique<TQVRLineBase>(nullptr)),
      FPrimitivesMaterial(std::make_unique<TQVRMaterial>(nullptr)),
      FCustomMaterial(std::make_unique<TQVRMaterial>(nullptr))
{
  SetWidth(256);
  SetHeight(256);
  SetVisible(false);
  MiniMapPlainMaterial(*FPictureMaterial);
  MiniMapPlainMaterial(*FPrimitivesMaterial);
  MiniMapPlainMaterial(*FCustomMaterial);
  // Markers are blended, so the transparent parts of their texture let the picture show through.
  FPrimitivesMaterial->SetBlendingMode(bmTransparency);
  FCustomMaterial->GetTexture()->SetDisabled(false);
  // The same dark grey, 38, in the three colour bytes, so their order does not matter. UpdateView
  // uses it as background in the view's context as well, so both ways of drawing leave the same
  // colour around the map.
  FPBuffer->Buffer()->SetBackgroundColor(TColor(38 | 38 << 8 | 38 << 16));
  FPBuffer->Buffer()->SetFogEnable(false);
  ResizePicture();
}

TXMiniMap::~TXMiniMap()
{
  // In the game, on drivers of vendor kind 1, the pbuffer viewer and the picture's texture go with
  // their GL releases suppressed and their contexts kept; both switches are restored afterwards.
  if (ProgramKind() != pkEngine || !FPBuffer->Buffer()->HasContext() || GetGLVendorKind() != 1)
    return;
  // Read before they are changed, so a switch that was already set stays set afterwards.
  const bool Suppressed = GLReleaseSuppressed();
  const bool DeleteContexts = DeleteWGLContexts;
  SetGLReleaseSuppressed(true);
  DeleteWGLContexts = false;
  // Deleted by hand, because member destructors run after this body, when the switches are back to
  // their old values. On the early return above, the members go the ordinary way.
  FPictureMaterial.reset();
  FPBuffer.reset();
  SetGLReleaseSuppressed(Suppressed);
  DeleteWGLContexts = DeleteContexts;
}

// Negative sides become 0, which the other methods take as no map. A picture drawn for the old
// size stays until another is drawn.
void TXMiniMap::SetMapSize(Integer AWidth, Integer AHeight)
{
  FMapWidth = std::max(AWidth, 0);
  FMapHeight = std::max(AHeight, 0);
}

// Clearing FChanged makes the next Advance draw a picture, even when the same camera is set again.
void TXMiniMap::SetCamera(TQVRCamera* AValue)
{
  FCamera = AValue;
  FChanged = false;
}

void TXMiniMap::ResizePicture()
{
  FPBuffer->SetWidth(FTextureWidth);
  FPBuffer->SetHeight(FTextureHeight);
}

void TXMiniMap::SetTextureWidth(Integer AValue)
{
  FTextureWidth = ClampTextureSide(AValue, "TextureWidth");
  ResizePicture();
  // True tells Advance that it has nothing to draw; the new size shows in the next picture drawn.
  FChanged = true;
}

void TXMiniMap::SetTextureHeight(Integer AValue)
{
  FTextureHeight = ClampTextureSide(AValue, "TextureHeight");
  ResizePicture();
  FChanged = true;
}

// Why not 0 or non-finite: the shown window is 1 / Zoom of the picture.
void TXMiniMap::SetZoom(Single AValue)
{
  // A refused value leaves the old zoom. With zoom 4 the window is a quarter of the picture wide:
  // around the middle it spans texture coordinates 0.375 to 0.625.
  if (std::isfinite(AValue) && AValue != 0)
    FZoom = AValue;
}

// The setting alone is not enough: the OpenGL extension must be present too.
bool TXMiniMap::FBOEnable() const { return FFBOEnable && GL_EXT_framebuffer_object; }

// Walks up the class chain by name and takes the object when it or an ancestor is a TXRenderTree.
// Anything else, null included, clears the field.
void TXMiniMap::SetRenderTree(TPersistent* AValue)
{
  TClass C = AValue ? AValue->ClassType() : nullptr;
  while (C && C->ClassName() != "TXRenderTree")
    C = C->ClassParent();
  FRenderTree = C ? AValue : nullptr;
}

// ---- the picture

namespace {

// The mini-map's camera set up for a picture of the whole map from straight above, at height
// AHeight, and given back as it was (style, lens, near plane, place and projection) at the end.
class TMiniMapPictureCamera
{
public:
  // The initialisers copy the camera's state before the body changes it. AMapSide is the map's
  // longer side, ATextureSide the longer side of the target in pixels.
  TMiniMapPictureCamera(TQVRCamera& ACamera, Integer AMapSide, Integer ATextureSide, Single AHeight)
      : FCamera(ACamera),
        FPosition{ACamera.Position()->X(), ACamera.Position()->Y(), ACamera.Position()->Z(), 1},
        FDirection{ACamera.Direction()->X(), ACamera.Direction()->Y(), ACamera.Direction()->Z(), 0},
        FUp{ACamera.Up()->X(), ACamera.Up()->Y(), ACamera.Up()->Z(), 0}, FStyle(ACamera.CameraStyle()),
        FFocal(ACamera.FocalLength()), FDepth(ACamera.DepthOfView()), FBias(ACamera.NearPlaneBias()),
        FPerspective(ACamera.OnCustomPerspective)
  {
    // Half the map side less 0.2, which trims a thin strip at the edges: a side of 256 gives
    // 127.8, so the picture spans 255.6 units.
    const Single Half = Single(AMapSide) / 2 - 0.2f;
    TQVRCamera* Camera = &ACamera;
    ACamera.BeginUpdate();
    ACamera.SetNearPlaneBias(0.1f);
    // Grows with the texture side so that the side cancels out of the near plane below. With 256
    // pixels the focal length is 100; at 96 DPI the near plane is 100 * 2 * 96 / (25.4 * 256) *
    // 0.1, about 0.3, and 512 pixels give the same.
    ACamera.SetFocalLength(Single(ATextureSide) / 128 * 50);
    // From UpdateView's height of three map sides, this reaches about one side below zero. For
    // 256: the camera stands at 768 and sees down to about -256.
    ACamera.SetDepthOfView(Single(4 * AMapSide));
    ACamera.Position()->SetPoint(0, AHeight, 0);
    // Why up -z and not -x: up -x turns the picture a quarter against the view outline, the markers
    // and ScreenToMap, which all place x right and z down, and against the terrain texture's frame.
    ACamera.Direction()->SetVector(0, -1, 0);
    ACamera.Up()->SetVector(0, 0, -1);
    // An orthographic projection, so high ground is not shifted or enlarged as it would be in
    // perspective. The handler runs later, during the drawing, and therefore holds the camera's
    // pointer and a copy of Half.
    ACamera.OnCustomPerspective = [Half, Camera](const TQVRViewport&, Integer AW, Integer AH, Integer ADPI, Single&) {
      const double MaxDim = std::max(AW, AH);
      const double Near = double(Camera->FocalLength()) * 2 * ADPI / (25.4 * MaxDim) * Camera->NearPlaneBias();
      // The same span both ways, whatever the map's shape: a map of 200 by 100 fills the middle
      // half of the picture's height, with background above and below. UpdateCentre counts on
      // this.
      glOrtho(-Half, Half, -Half, Half, Near, Near + double(Camera->DepthOfView()));
    };
    ACamera.SetCameraStyle(csCustom);
    ACamera.EndUpdate();
  }
  // Runs when the borrower's scope ends, also by an exception, so the player's view does not stay
  // overhead.
  ~TMiniMapPictureCamera()
  {
    FCamera.BeginUpdate();
    FCamera.OnCustomPerspective = FPerspective;
    FCamera.SetCameraStyle(FStyle);
    FCamera.SetFocalLength(FFocal);
    FCamera.SetDepthOfView(FDepth);
    FCamera.SetNearPlaneBias(FBias);
    FCamera.Position()->SetPoint(FPosition.X, FPosition.Y, FPosition.Z);
    FCamera.Direction()->SetVector(FDirection.X, FDirection.Y, FDirection.Z);
    FCamera.Up()->SetVector(FUp.X, FUp.Y, FUp.Z);
    FCamera.EndUpdate();
  }
  // A copy would give the camera back a second time, at the wrong moment.
  TMiniMapPictureCamera(const TMiniMapPictureCamera&) = delete;
  TMiniMapPictureCamera& operator=(const TMiniMapPictureCamera&) = delete;

private:
  TQVRCamera& FCamera;
  TVector4f FPosition, FDirection, FUp;
  TQVRCameraStyle FStyle;
  Single FFocal, FDepth, FBias;
  TQVRCustomPerspectiveEvent FPerspective;
};

// A buffer with a window context: its GL objects cannot be seen from the off-screen viewer's
// context (contexts of two kinds share nothing).
bool MiniMapWindowBuffer(const TQVRSceneBuffer* ABuffer)
{
  // An output device context marks a window. Null, or a buffer without a valid context, answers
  // false, which PixelBuffersShared turns into true.
  return ABuffer && ABuffer->HasContext() && ABuffer->RenderingContext()->IsValid() &&
         ABuffer->RenderingContext()->GetOutputDC() != nullptr;
}

}  // namespace

void TXMiniMap::UpdateView()
{
  const Integer M = std::max(FMapWidth, FMapHeight);
  // Returns with FChanged and FPictureDue untouched, so the wish for a picture stands until there
  // is a camera in a scene and a map with a size.
  if (!FCamera || M <= 0 || !FCamera->Scene())
    return;
  {
    // Lives to the end of this block, so both OnPicturePass calls see the overhead camera, and it
    // is given back before the flags below are set.
    const TMiniMapPictureCamera Borrowed(*FCamera, M, std::max(FTextureWidth, FTextureHeight), Single(3 * M));
    // With a view, the picture is drawn in the view's own context, where the terrain's buffers and
    // textures live (a window context shares nothing with an off-screen one); without one, the
    // off-screen viewer draws it in its own context.
    TQVRSceneBuffer* View = FCamera->Scene()->CurrentBuffer();
    // The viewer's own buffer does not count as a view, and neither does one without a valid
    // context; those cases fall back to the off-screen viewer.
    if (View == FPBuffer->Buffer() || !View || !View->HasContext() || !View->RenderingContext()->IsValid())
      View = nullptr;
    TQVRSceneBuffer& Target = View ? *View : *FPBuffer->Buffer();
    if (OnPicturePass)
      OnPicturePass(true, Target);
    // While this is set, RenderMapInto refuses to start, so a handler reached from this drawing
    // cannot borrow the camera a second time.
    FRenderingPicture = true;
    try {
      std::unique_ptr<TBitmap> Frame;
      if (View) {
        // May give nothing; Frame then stays empty and the earlier picture is kept.
        if (const auto Pixels = View->RenderPicture(FCamera, FTextureWidth, FTextureHeight,
                                                    FPBuffer->Buffer()->BackgroundColor(), false, FTargetObject))
          Frame.reset(Pixels->ToBitmap());
      } else {
        FPBuffer->SetCamera(FCamera);
        FPBuffer->Render(FTargetObject);
        Frame = FPBuffer->Buffer()->CaptureBitmap();
      }
      if (Frame) {
        FPicture.Assign(Frame.get());
        TQVRTexture* T = FPictureMaterial->GetTexture();
        // The image class is chosen first, as the assignment below goes to the image object of
        // that class. FPicture keeps its own copy for Picture and SaveToBitmap.
        T->SetImageClassName("TQVRPersistentImage");
        T->Image()->Assign(&FPicture);
        T->SetDisabled(false);
        // Lets go of the GL texture that belongs to the earlier picture.
        T->FreeGLHandles();
      }
    } catch (const Exception& E) {
      // Logged and not passed on, so the code below still clears the flag and makes the closing
      // OnPicturePass call.
      DebugErrorLogFmt("Mini-map picture not rendered: %s", E.Message());
    }
    FRenderingPicture = false;
    if (OnPicturePass)
      OnPicturePass(false, Target);
  }
  // Set after a failed drawing as well, so a failure is not repeated at every frame step;
  // SetCamera or RequestPicture asks again.
  FChanged = true;
  FPictureDue = false;
}

bool TXMiniMap::PixelBuffersShared(const TQVRSceneBuffer* ABuffer) const { return !MiniMapWindowBuffer(ABuffer); }

// Draws without a frame buffer object. For a window's buffer the drawing happens in that buffer's
// own context, otherwise in the off-screen viewer. The result tells whether the map was drawn.
bool TXMiniMap::RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer* ABuffer, bool AFog, bool ALighting,
                               TQVRBaseSceneObject* ARoot)
{
  return RenderMapInto(ATexture, nullptr, AFog, ALighting, ARoot, ABuffer, !PixelBuffersShared(ABuffer));
}

bool TXMiniMap::RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                            TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer)
{
  // The caller's texture and frame buffer live in the window's context, where the off-screen
  // viewer could not reach them, so the drawing moves there.
  if (!PixelBuffersShared(ABuffer))
    return RenderThroughBuffer(ATexture, AFrameBuffer, AFog, ALighting, ARoot, ABuffer);
  return RenderMapInto(ATexture, AFrameBuffer, AFog, ALighting, ARoot, ABuffer, false);
}

bool TXMiniMap::RenderThroughBuffer(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                                    TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer)
{
  // RenderMapInto uses ABuffer unchecked when told to draw in it. RenderToBuffer asks for that
  // just with a window's buffer, which is not null.
  if (!AFrameBuffer || !ABuffer)
    return false;
  return RenderMapInto(ATexture, AFrameBuffer, AFog, ALighting, ARoot, ABuffer, true);
}

bool TXMiniMap::RenderMapInto(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                              TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer, bool AInBuffer)
{
  const Integer M = std::max(FMapWidth, FMapHeight);
  // The last test stops a nested call, which would store the overhead camera as the one to give
  // back.
  if (!FCamera || !ATexture || M <= 0 || !FCamera->Scene() || FRenderingPicture)
    return false;
  // Without a root of the caller's, the mini-map's target object is drawn.
  TQVRBaseSceneObject* Root = ARoot ? ARoot : FTargetObject;
  const Integer Side = std::max(ATexture->Image()->GetWidth(), ATexture->Image()->GetHeight());
  // Ten units lower than in UpdateView: 758 for a side of 256. In an orthographic view this moves
  // the depth range and not the map's scale.
  const TMiniMapPictureCamera Borrowed(*FCamera, M, Side, Single(3 * M - 10));
  TQVRSceneBuffer* Viewer = FPBuffer->Buffer();
  TQVRSceneBuffer& Target = AInBuffer ? *ABuffer : *Viewer;
  // The off-screen viewer draws with the given buffer's look (black and defaults without one), at
  // the texture's size; all of it comes back afterwards. Why not its context options: a change of
  // them makes the viewer's context again (and the options only matter to a window).
  struct TViewerLook
  {
    TQVRMemoryViewer& Viewer;
    TColor Background;
    TVector4f Ambient;
    bool Culling, Fog, Lighting;
    TQVRShadeModel Shade;
    Integer Width, Height;
    TDrawState DrawState;
    // Gives the viewer its look and size back when Look goes out of scope, after a failed drawing
    // too.
    ~TViewerLook()
    {
      TQVRSceneBuffer* B = Viewer.Buffer();
      B->SetBackgroundColor(Background);
      B->AmbientColor()->SetColor(Ambient);
      B->SetFaceCulling(Culling);
      B->SetFogEnable(Fog);
      B->SetLighting(Lighting);
      B->SetShadeModel(Shade);
      B->SetDrawState(DrawState);
      Viewer.SetWidth(Width);
      Viewer.SetHeight(Height);
    }
  };
  // Stays empty when the drawing goes into the given buffer, as the viewer is not touched then.
  std::optional<TViewerLook> Look;
  if (!AInBuffer) {
    // Must come before the first change below. The temporary handed over is destroyed at once, and
    // its destructor writes back the values just read, which changes nothing at this point.
    Look.emplace(TViewerLook{*FPBuffer, Viewer->BackgroundColor(), Viewer->AmbientColor()->Color(),
                             Viewer->FaceCulling(), Viewer->FogEnable(), Viewer->Lighting(),
                             Viewer->ShadeModel(), FPBuffer->Width(), FPBuffer->Height(), Viewer->DrawState()});
    const TQVRSceneBuffer Defaults(nullptr);
    const TQVRSceneBuffer& From = ABuffer && ABuffer != Viewer ? *ABuffer : Defaults;
    // Black comes from here and not from Defaults, which supplies just the other settings when no
    // separate buffer is given.
    Viewer->SetBackgroundColor(ABuffer && ABuffer != Viewer ? From.BackgroundColor() : TColor(0));
    Viewer->AmbientColor()->SetColor(From.AmbientColor()->Color());
    Viewer->SetFaceCulling(From.FaceCulling());
    Viewer->SetShadeModel(From.ShadeModel());
    // Fog and lighting follow the caller's arguments, not the given buffer.
    Viewer->SetFogEnable(AFog);
    Viewer->SetLighting(ALighting);
    Viewer->SetDrawState(dsPrinting);
    // Why only without a frame buffer: the frame is the picture then; a frame buffer object has the
    // texture's size already, and a new size would make the viewer's context again.
    if (!AFrameBuffer) {
      FPBuffer->SetWidth(ATexture->Image()->GetWidth());
      FPBuffer->SetHeight(ATexture->Image()->GetHeight());
    }
  }
  if (OnPicturePass)
    OnPicturePass(true, Target);
  FRenderingPicture = true;
  bool Drawn = false;
  try {
    if (AInBuffer) {
      Drawn = ABuffer->RenderPictureInto(FCamera, ATexture, AFrameBuffer, ABuffer->BackgroundColor(), AFog, ALighting,
                                         dsPrinting, Root);
    } else {
      FPBuffer->SetCamera(FCamera);
      if (AFrameBuffer) {
        // With a frame buffer object the drawing goes to the texture directly; without one the
        // viewer draws a frame, which is then copied. The copy has to happen here, while the
        // viewer still has the texture's size.
        FPBuffer->RenderToFBO(ATexture, AFrameBuffer, Root);
      } else {
        FPBuffer->Render(Root);
        FPBuffer->CopyBufferToTexture(ATexture);
      }
      // A viewer left without a valid context has drawn nothing, even when no exception came.
      Drawn = Viewer->HasContext() && Viewer->RenderingContext()->IsValid();
    }
  } catch (const Exception& E) {
    DebugErrorLogFmt("Mini-map: the map was not drawn into the texture: %s", E.Message());
    Drawn = false;
  }
  FRenderingPicture = false;
  if (OnPicturePass)
    OnPicturePass(false, Target);
  return Drawn;
}

// The short form: no fog, lighting on, and the target object as root.
bool TXMiniMap::RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer* ABuffer)
{
  return RenderToFBO(ATexture, AFrameBuffer, false, true, nullptr, ABuffer);
}

bool TXMiniMap::RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer* ABuffer)
{
  return RenderToBuffer(ATexture, ABuffer, false, true, nullptr);
}

void TXMiniMap::InvalidatePicture() { RequestPicture(); }

// Only marks the picture, so many requests in a row cost one drawing. FChanged keeps Advance from
// drawing it; TakeDuePicture or Picture does.
void TXMiniMap::RequestPicture()
{
  FPictureDue = true;
  FChanged = true;
}

// A picture that is neither visible nor shared stays due and costs nothing until it is wanted.
void TXMiniMap::TakeDuePicture()
{
  if (FPictureDue && (Visible() || FPictureShared))
    UpdateView();
}

// Draws a due picture at once, so call it outside a frame's drawing. The bitmap can be empty when
// none was drawn yet, and the next UpdateView changes what the reference shows.
const TBitmap& TXMiniMap::Picture()
{
  if (FPictureDue)
    UpdateView();
  return FPicture;
}

void TXMiniMap::SaveToBitmap(const String& AFileName)
{
  // Called for its effect: a due picture is drawn before the file is created.
  Picture();
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  FPicture.SaveToStream(Stream.get());
}

// ---- placement and the shown window

Single TXMiniMap::AlignX(Integer AVW) const
{
  // The result is the sprite's centre, in pixels from the view's left edge, with Position as an
  // offset from the aligned place. Right-aligned in a view 1280 wide, width 256 and X -10 give
  // 1280 - 128 - 10 = 1142.
  const Integer W = Integer(std::lround(Width())), P = Integer(std::lround(Position()->X()));
  switch (FHAlign) {
    case halLeft: return Single(W / 2 + P);
    case halRight: return Single(AVW - W / 2 + P);
    case halMiddle: return Single(AVW / 2 + P);
    default: return 0;
  }
}

// The sprite's centre in pixels down from the view's top. At the bottom of a view 720 high, height
// 200 and Y -10 give 720 - 100 - 10 = 610.
Single TXMiniMap::AlignY(Integer AVH) const
{
  const Integer H = Integer(std::lround(Height())), P = Integer(std::lround(Position()->Y()));
  switch (FVAlign) {
    case valTop: return Single(H / 2 + P);
    case valBottom: return Single(AVH - H / 2 + P);
    case valMiddle: return Single(AVH / 2 + P);
    default: return 0;
  }
}

// Finds the middle of the shown window in texture coordinates. It follows the camera but stops
// where the window would run past the map's edge.
void TXMiniMap::UpdateCentre(Single ACameraX, Single ACameraZ)
{
  FCentralX = FCentralY = 0.5f;
  const Single M = Single(std::max(FMapWidth, FMapHeight));
  if (FMapWidth <= 0 || FMapHeight <= 0)
    return;
  const auto Centre = [&](Integer ASide, Single AFollow) {
    const Single Part = Single(ASide) / M;
    // Part is the share of the picture this map side fills. When the whole side fits into the
    // window, it stays centred and does not follow.
    if (Part * FZoom <= 1)
      return 0.5f;
    // For a square map at zoom 4 the limits are 0.125 and 0.875. A camera at x = 100 on a side of
    // 256 asks for 228 / 256 = 0.89 and is held at 0.875. Part * FZoom is above 1 here, which
    // keeps the lower limit below the upper.
    return std::max(0.5f / FZoom + 0.5f - Part / 2, std::min(Part / 2 + 0.5f - 0.5f / FZoom, AFollow));
  };
  FCentralX = Centre(FMapWidth, (Single(FMapWidth / 2) + ACameraX) / Single(FMapWidth));
  // Turned round because z runs down the picture and the texture coordinate up: z = 64 on a side
  // of 256 gives 1 - 192 / 256 = 0.25.
  FCentralY = Centre(FMapHeight, 1 - (Single(FMapHeight / 2) + ACameraZ) / Single(FMapHeight));
}

// Turns a screen position into a map position, with 0 at the map's middle. D is pixels per map
// unit at zoom 1. A sprite of 256 for a map of 512, at zoom 2 and FCentralX 0.75: 20 pixels right
// of the sprite's centre give 20 / (0.5 * 2) + 512 * 0.25 = 148.
Single TXMiniMap::ScreenToMapX(Single AScreenX, Integer AVW) const
{
  if (FMapWidth <= 0 || FMapHeight <= 0)
    return 0;
  const Single D = std::min(Height() / Single(FMapHeight), Width() / Single(FMapWidth));
  const Single M = Single(std::max(FMapWidth, FMapHeight));
  return D > 0 ? (AScreenX - AlignX(AVW)) / (D * FZoom) + M * (FCentralX - 0.5f) : 0;
}

Single TXMiniMap::ScreenToMapY(Single AScreenY, Integer AVH) const
{
  if (FMapWidth <= 0 || FMapHeight <= 0)
    return 0;
  const Single D = std::min(Height() / Single(FMapHeight), Width() / Single(FMapWidth));
  const Single M = Single(std::max(FMapWidth, FMapHeight));
  // The centre's part has the opposite sign to the x case, as FCentralY runs up and z down. A
  // sprite without size makes D 0 and gives 0 instead of a division by zero.
  return D > 0 ? (AScreenY - AlignY(AVH)) / (D * FZoom) + M * (0.5f - FCentralY) : 0;
}

// The way back from the screen conversions, as an offset from the sprite's centre with y up and
// before DPI scaling. With the numbers at ScreenToMapX, x = 148 gives 0.5 * 2 * 148 - 2 * 256 *
// 0.25 = 20.
TVector2f TXMiniMap::MapToOverlay(Single AX, Single AZ) const
{
  if (FMapWidth <= 0 || FMapHeight <= 0)
    return {0, 0};
  const Single D = std::min(Height() / Single(FMapHeight), Width() / Single(FMapWidth));
  return {D * FZoom * AX - FZoom * Width() * (FCentralX - 0.5f), FZoom * Height() * (0.5f - FCentralY) - D * FZoom * AZ};
}

// ---- primitives

void TXMiniMap::SetPrimitivesTextureName(const String& AFileName)
{
  if (SameText(AFileName, FPrimitivesTexture))
    return;
  // Kept even when the file is missing or does not load, so SaveToStream writes the name back. The
  // early return above spares reading the same file again.
  FPrimitivesTexture = AFileName;
  TQVRTexture* T = FPrimitivesMaterial->GetTexture();
  T->SetDisabled(false);
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  try {
    T->SetImageClassName("TQVRPersistentImage");
    T->Image()->LoadFromFile(AFileName);
  } catch (const Exception& E) {
    DebugErrorLogFmt("Mini-map primitive texture %s: %s", AFileName, E.Message());
  }
}

// Gives a marker's four corners round its place on the overlay, turned so that the top of its
// image points along Direction. False, with the corners untouched, for a marker that is not shown
// or whose kind does not exist.
bool TXMiniMap::PrimitiveCorners(const TXPrimitive& APrimitive, std::array<TVector2f, 4>& ACorners) const
{
  const TXMMPrimitiveItem* Kind = FItems.GetItem(APrimitive.ItemIndex);
  if (!APrimitive.Shown() || !Kind)
    return false;
  // Half of the size, scaled by the zoom unless NoZoom holds it: a width of 10 at zoom 2 covers 20
  // pixels, with NoZoom 10.
  const Single F = Kind->NoZoom ? 0.5f : FZoom * 0.5f;
  const Single A = Kind->Width * F, B = Kind->Height * F;
  const Single U = APrimitive.Direction.X, V = APrimitive.Direction.Y;
  const TVector2f C = MapToOverlay(APrimitive.Position.X, APrimitive.Position.Y);
  // Direction (0, -1) points up the screen, as z runs down: the first corner is then bottom left,
  // and the rest follow counter-clockwise. Direction's length is not evened out, so it scales the
  // marker. DrawOverlay's texture corners rely on this order.
  ACorners = {TVector2f{C.X + V * A - U * B, C.Y + U * A + V * B}, TVector2f{C.X - V * A - U * B, C.Y - U * A + V * B},
              TVector2f{C.X - V * A + U * B, C.Y - U * A - V * B}, TVector2f{C.X + V * A + U * B, C.Y + U * A - V * B}};
  return true;
}

// ---- the custom look

void TXMiniMap::LoadCustomMaterial(const String& AFileName)
{
  // A missing file leaves the material as it is, whereas LoadCustomTexture switches the texture
  // off.
  if (!FileStreamExists(AFileName))
    return;
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName)) {
    DebugErrorLogFmt("Mini-map custom material %s does not parse (line %d)", AFileName, Document.ErrorLine());
    return;
  }
  if (TQVRParserStruct* S = Document.Section(0))
    if (TQVRParserStruct* Material = S->FindKey("Material"))
      FCustomMaterial->LoadFromParserStruct(Material);
}

void TXMiniMap::LoadCustomTexture(const String& AFileName)
{
  TQVRTexture* T = FCustomMaterial->GetTexture();
  if (!FileStreamExists(AFileName)) {
    T->SetDisabled(true);
    return;
  }
  // Tells the format by the last three letters in any case. The length test comes first because
  // size() is unsigned and would wrap round for a shorter name.
  const bool DDS = AFileName.size() >= 3 && SameText(std::string_view(AFileName).substr(AFileName.size() - 3), "DDS");
  try {
    T->SetImageClassName(DDS ? "TQVRDDSImage" : "TQVRPicFileImage");
    T->Image()->LoadFromFile(AFileName);
    // Switched on after the load has succeeded, so a file that fails leaves the material
    // untextured.
    T->SetDisabled(false);
  } catch (const Exception& E) {
    DebugErrorLogFmt("Mini-map custom texture %s: %s", AFileName, E.Message());
    T->SetDisabled(true);
  }
}

// ---- settings file

void TXMiniMap::ApplySection(const TQVRParserStruct* S)
{
  // Sizes, flags and position fall back to defaults when their keys are missing. Alignments, line
  // style and marker kinds keep their present values instead.
  SetTextureWidth(S->GetIntValue("ImageWidth", 256));
  SetTextureHeight(S->GetIntValue("ImageHeight", 256));
  FFrustumVisible = S->GetBoolValue("FrustumVisible", false);
  SetWidth(std::clamp(FiniteOr(S->GetFloatValue("Width", 256), 256), 0.0f, Single(cMaxMiniMapTexture)));
  SetHeight(std::clamp(FiniteOr(S->GetFloatValue("Height", 256), 256), 0.0f, Single(cMaxMiniMapTexture)));
  // An unknown or missing name matches nothing and leaves the alignment alone.
  for (Byte I = 0; I < std::size(VAlignNames); ++I)
    if (SameText(S->GetStringValue("VAlign"), VAlignNames[I]))
      FVAlign = I;
  for (Byte I = 0; I < std::size(HAlignNames); ++I)
    if (SameText(S->GetStringValue("HAlign"), HAlignNames[I]))
      FHAlign = I;
  const TQVRParserStruct* P = S->FindKey("Position");
  const auto Part = [P](const char* AKey) { return P ? FiniteOr(P->GetFloatValue(AKey, 0), 0) : 0.0f; };
  Position()->SetVector4(Part("X"), Part("Y"), Part("Z"), Part("W"));
  SetVisible(S->GetBoolValue("Visible", false));
  if (TQVRParserStruct* L = S->FindKey("FrustumLineStyle"))
    FLineStyle->LoadFromParserStruct(L);
  if (const TQVRParserStruct* C = S->FindKey("PrimitiveCollection")) {
    // The kinds in the file replace the old ones. Markers refer to a kind by its index, so the
    // order in the file matters.
    FItems.Clear();
    if (const TQVRParserStruct* Items = C->FindKey("Items"))
      for (int I = 0; I < Items->Count(); ++I) {
        const TQVRParserStruct* K = Items->Items(I);
        TXMMPrimitiveItem* Kind = FItems.Add(K->GetStringValue("Name", "<noname>"));
        Kind->Width = FiniteOr(K->GetFloatValue("Width", 2), 2);
        Kind->Height = FiniteOr(K->GetFloatValue("Height", 2), 2);
        Kind->LeftTop = {FiniteOr(K->GetFloatValue("LeftTop.X", 0), 0), FiniteOr(K->GetFloatValue("LeftTop.Y", 0), 0)};
        Kind->RightBottom = {FiniteOr(K->GetFloatValue("RightBottom.X", 0), 0),
                             FiniteOr(K->GetFloatValue("RightBottom.Y", 0), 0)};
        Kind->CriticalScale = K->GetFloatValue("CriticalScale", 0);
        if (const TQVRParserStruct* Colour = K->FindKey("CriticalColor"))
          Kind->CriticalColor = {Colour->GetFloatValue("Red", 0), Colour->GetFloatValue("Green", 0),
                                 Colour->GetFloatValue("Blue", 0), Colour->GetFloatValue("Alpha", 0)};
        Kind->NoZoom = K->GetBoolValue("NoZoom", false);
      }
    if (TQVRParserStruct* Material = C->FindKey("Material"))
      FPrimitivesMaterial->LoadFromParserStruct(Material);
    // After the material, so that the image goes into the texture as the material's settings left
    // it.
    SetPrimitivesTextureName(C->GetStringValue("Material.Texture.Image"));
  }
}

bool TXMiniMap::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return false;
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    return false;
  // Sections are applied in order on top of one another, so a later one wins, also with its
  // defaults. Nothing is applied when the stream does not parse.
  for (int I = 0; I < Document.Count(); ++I)
    ApplySection(Document.Section(I));
  return true;
}

// Three outcomes: false for a missing file, EReadError for one that cannot be opened or parsed,
// and true once it is applied. FFileName changes just in the last case.
bool TXMiniMap::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName);
  if (!Stream || !LoadFromStream(Stream.get()))
    throw EReadError(Format("%s: not a mini-map settings file", AFileName));
  FFileName = AFileName;
  return true;
}

// Writes one section with the keys ApplySection reads; a setting added to one must be added to the
// other.
void TXMiniMap::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetIntValue("ImageWidth", FTextureWidth);
  S->SetIntValue("ImageHeight", FTextureHeight);
  S->SetBoolValue("FrustumVisible", FFrustumVisible);
  S->SetFloatValue("Width", Width());
  S->SetFloatValue("Height", Height());
  // The test keeps an alignment outside the name table from reading past its end.
  S->SetValue("VAlign", FVAlign < std::size(VAlignNames) ? VAlignNames[FVAlign] : "valTop");
  S->SetValue("HAlign", FHAlign < std::size(HAlignNames) ? HAlignNames[FHAlign] : "halLeft");
  TQVRParserStruct* P = S->ForceKey("Position");
  P->SetFloatValue("X", Position()->X());
  P->SetFloatValue("Y", Position()->Y());
  P->SetFloatValue("Z", Position()->Z());
  P->SetFloatValue("W", Position()->W());
  S->SetBoolValue("Visible", Visible());
  FLineStyle->SaveToParserStruct(S->ForceKey("FrustumLineStyle"));
  TQVRParserStruct* C = S->ForceKey("PrimitiveCollection");
  TQVRParserStruct* Items = C->ForceKey("Items");
  for (Integer I = 0; I < FItems.Count(); ++I) {
    const TXMMPrimitiveItem* Kind = FItems.GetItem(I);
    // The kinds share the name "*", as ApplySection reads them back by position. Writing them in
    // list order keeps the markers' indexes valid.
    TQVRParserStruct* K = Items->ForceKey("*");
    K->SetValue("Name", Kind->Name);
    K->SetFloatValue("Width", Kind->Width);
    K->SetFloatValue("Height", Kind->Height);
    K->SetFloatValue("LeftTop.X", Kind->LeftTop.X);
    K->SetFloatValue("LeftTop.Y", Kind->LeftTop.Y);
    K->SetFloatValue("RightBottom.X", Kind->RightBottom.X);
    K->SetFloatValue("RightBottom.Y", Kind->RightBottom.Y);
    K->SetFloatValue("CriticalScale", Kind->CriticalScale);
    TQVRParserStruct* Colour = K->ForceKey("CriticalColor");
    Colour->SetFloatValue("Red", Kind->CriticalColor.X);
    Colour->SetFloatValue("Green", Kind->CriticalColor.Y);
    Colour->SetFloatValue("Blue", Kind->CriticalColor.Z);
    Colour->SetFloatValue("Alpha", Kind->CriticalColor.W);
    K->SetBoolValue("NoZoom", Kind->NoZoom);
  }
  FPrimitivesMaterial->SaveToParserStruct(C->ForceKey("Material"));
  C->SetValue("Material.Texture.Image", FPrimitivesTexture);
  Document.SaveToStream(AStream);
}

void TXMiniMap::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

// ---- the frame

void TXMiniMap::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRSprite::Advance(ATimes);
  for (const auto& P : FPrimitives)
    P->AdvanceBlink(Single(ATimes.DeltaTime));
  // Between frames: the terrain texture and the picture are drawn here, never in a frame's drawing.
  TQVRSceneBuffer* View = FCamera && FCamera->Scene() ? FCamera->Scene()->CurrentBuffer() : nullptr;
  // A window's view needs frame buffer objects for this work; an off-screen view, or none, does
  // without.
  if (FBOEnable() || PixelBuffersShared(View)) {
    // Before the picture, so that one drawn in the same step can show the fresh terrain texture.
    if (FHorizonRender)
      FHorizonRender->UpdateHorizonTexture();
    if (!FChanged && FCamera)
      UpdateView();
  }
}

void TXMiniMap::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (ARci.IgnoreMaterials || !ADrawSelf)
    return;
  TQVRMaterial* Material = FUseCustomMaterial ? FCustomMaterial.get() : FPictureMaterial.get();
  // A due picture is not drawn in the middle of a frame: the next frame step renders it.
  if (!FUseCustomMaterial && (FPicture.Empty() || FPictureDue))
    return;
  const Integer VW = ARci.ViewPortWidth, VH = ARci.ViewPortHeight;
  // Has to come before the quad and the overlay, which both use the centre; otherwise markers
  // would lag behind the picture when the camera moves.
  UpdateCentre(ARci.CameraPosition.X, ARci.CameraPosition.Z);
  const Single HalfZoom = 0.5f / FZoom;
  {
    TQVRHUDFrame Frame(ARci, AlignX(VW), AlignY(VH), 0, Rotation());
    const Single S = TQVRHUDFrame::DpiScale(ARci), HW = S * Width() / 2, HH = S * Height() / 2;
    // Depth writes are off so that the flat sprite does not hide what is drawn after it.
    glDepthMask(GL_FALSE);
    Material->Apply(ARci);
    // Revert answers true while the material has another pass, so the quad is drawn once per pass.
    do {
      // Set after Apply, which brings in the material's own colours, and again in each pass.
      if (AlphaChannel() != 1 && ARci.GLStates)
        ARci.GLStates->SetMaterialAlpha(GL_FRONT, AlphaChannel());
      glBegin(GL_QUADS);
      xglTexCoord2f(FCentralX - HalfZoom, FCentralY - HalfZoom);
      glVertex2f(-HW, -HH);
      xglTexCoord2f(FCentralX + HalfZoom, FCentralY - HalfZoom);
      glVertex2f(HW, -HH);
      xglTexCoord2f(FCentralX + HalfZoom, FCentralY + HalfZoom);
      glVertex2f(HW, HH);
      xglTexCoord2f(FCentralX - HalfZoom, FCentralY + HalfZoom);
      glVertex2f(-HW, HH);
      glEnd();
    } while (Material->Revert(ARci));
    DrawOverlay(ARci);
    glDepthMask(GL_TRUE);
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

// In the sprite's frame (origin at its centre, y up), clipped to its rectangle. Why not a viewport
// at the sprite's position: that lines up with the picture only for the bottom-left placement.
void TXMiniMap::DrawOverlay(TQVRRenderContextInfo& ARci)
{
  if (FMapWidth <= 0 || FMapHeight <= 0)
    return;
  const Single S = TQVRHUDFrame::DpiScale(ARci);
  const Integer L = Integer(std::lround(S * (AlignX(ARci.ViewPortWidth) - Width() / 2)));
  // AlignY counts down from the top and glScissor up from the bottom. At scale 1, view height 720,
  // sprite centre 110 and sprite height 200 give 720 - (110 + 100) = 510.
  const Integer B = Integer(std::lround(ARci.ViewPortHeight - S * (AlignY(ARci.ViewPortHeight) + Height() / 2)));
  const bool Scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint Box[4];
  glGetIntegerv(GL_SCISSOR_BOX, Box);
  glEnable(GL_SCISSOR_TEST);
  glScissor(L, B, GLsizei(std::lround(S * Width())), GLsizei(std::lround(S * Height())));
  glPushMatrix();
  // MapToOverlay gives unscaled pixels; the scale goes on the matrix, so markers and outline grow
  // with the picture.
  glScalef(S, S, 1);
  if (!FPrimitives.empty()) {
    FPrimitivesMaterial->Apply(ARci);
    do {
      glBegin(GL_QUADS);
      // Backwards, so the first marker in the list is drawn last and lies on top.
      for (auto P = FPrimitives.rbegin(); P != FPrimitives.rend(); ++P) {
        std::array<TVector2f, 4> C;
        if (!PrimitiveCorners(**P, C))
          continue;
        // Not null here: PrimitiveCorners has already turned away a marker without a kind.
        const TXMMPrimitiveItem* K = FItems.GetItem((*P)->ItemIndex);
        // Kinds give their texture part from the top down, OpenGL counts from the bottom up.
        // LeftTop.Y 0 and RightBottom.Y 0.25 become 1 and 0.75.
        const Single T[4][2] = {{K->LeftTop.X, 1 - K->RightBottom.Y},
                                {K->RightBottom.X, 1 - K->RightBottom.Y},
                                {K->RightBottom.X, 1 - K->LeftTop.Y},
                                {K->LeftTop.X, 1 - K->LeftTop.Y}};
        for (Integer I = 0; I < 4; ++I) {
          xglTexCoord2f(T[I][0], T[I][1]);
          glVertex2f(C[size_t(I)].X, C[size_t(I)].Y);
        }
      }
      glEnd();
    } while (FPrimitivesMaterial->Revert(ARci));
  }
  if (FFrustumVisible) {
    FLineStyle->SetupLineStyle(ARci);
    glBegin(GL_LINE_LOOP);
    for (const TVector3f& Corner : FViewCorners) {
      // The corner's height is dropped: the outline is the view's footprint seen from above. The
      // line loop joins the last corner to the first.
      const TVector2f P = MapToOverlay(Corner.X, Corner.Z);
      glVertex2f(P.X, P.Y);
    }
    glEnd();
    FLineStyle->RestoreLineStyle(ARci);
  }
  glPopMatrix();
  // The box goes back even when the test was off, as code that switches it on later may count on
  // its old box.
  glScissor(Box[0], Box[1], Box[2], Box[3]);
  if (!Scissor)
    glDisable(GL_SCISSOR_TEST);
}

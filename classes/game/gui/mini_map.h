// mini_map.h - the mini-map: a screen sprite showing a top-down picture of the whole map, rendered
// once into a texture, with the ground outline of the camera's view and the primitives (little
// marker pictures that scripts and behaviours place and make blink) drawn over it. Zoomed above 1
// the shown window follows the camera inside the picture; screen points turn back into map
// positions. The primitive kinds and the placed primitives are kept by its base TXMiniMapPrimitives
// (game/objects/mini_map_primitives.h), where the game objects' behaviours place theirs.
// Main thread only. The mini-map owns its kinds, primitives, off-screen viewer and materials; the
// camera, the target object and the objects primitives show are not owned.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "game/objects/mini_map_primitives.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/plane_sprite.h"
#include "rtl/strings.h"

class TQVRCamera;
class TQVRFBOHandle;
class TQVRLineBase;
class TQVRMaterial;
class TQVRMemoryViewer;
class TQVRParserStruct;
class TQVRSceneBuffer;
class TQVRTexture;
class TStream;
class TXHorizonRender;

// The largest side of the picture.
inline constexpr Integer cMaxMiniMapTexture = 4096;

class TXMiniMap : public TQVRSprite, public TXMiniMapPrimitives, public TXTerrainMiniMap
{
public:
  explicit TXMiniMap(TComponent* AOwner = nullptr);
  ~TXMiniMap() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- the map and the picture
  Integer MapWidth() const { return FMapWidth; }
  Integer MapHeight() const { return FMapHeight; }
  void SetMapSize(Integer AWidth, Integer AHeight);
  TQVRBaseSceneObject* TargetObject() const { return FTargetObject; }
  void SetTargetObject(TQVRBaseSceneObject* AValue) { FTargetObject = AValue; }
  // The camera the picture is taken with; setting it asks for a new picture (Changed false).
  TQVRCamera* Camera() const { return FCamera; }
  void SetCamera(TQVRCamera* AValue);
  void SetViewerCamera(TQVRCamera* AValue) { SetCamera(AValue); }
  TQVRMemoryViewer* PBuffer() const { return FPBuffer.get(); }
  bool Changed() const { return FChanged; }
  void SetChanged(bool AValue) { FChanged = AValue; }
  Integer TextureWidth() const { return FTextureWidth; }
  Integer TextureHeight() const { return FTextureHeight; }
  // Clamped into 1 .. 4096 (logged when outside); resizes the picture and the off-screen viewer
  // and sets Changed (no new picture by itself).
  void SetTextureWidth(Integer AValue);
  void SetTextureHeight(Integer AValue);
  // True only while the flag is set and the driver offers frame buffer objects.
  bool FBOEnable() const;
  void SetFBOEnable(bool AValue) { FFBOEnable = AValue; }
  // The render tree the mini-map belongs to (not owned); any other object is stored as none.
  TPersistent* RenderTree() const { return FRenderTree; }
  void SetRenderTree(TPersistent* AValue);
  // Renders the picture of the target object from straight above the whole map; nothing without
  // a camera or outside a GL-capable process (the off-screen viewer cannot make a context).
  void UpdateView();
  // The picture of a new world is due but not rendered yet: TakeDuePicture renders it once it can
  // be seen, and reading it (Picture, SaveToBitmap) renders it at once. Changed reads true
  // meanwhile, and a due picture is not drawn.
  void RequestPicture();
  bool PictureDue() const { return FPictureDue; }
  // Renders a due picture when the mini-map is visible or its picture is shared; the project's
  // frame step calls it, outside any frame's drawing.
  void TakeDuePicture();
  // A GUI material shows the picture's image: a due picture is rendered even while the mini-map
  // is hidden.
  void SharePicture() { FPictureShared = true; }
  // The whole map from above (the camera at 3 x M - 10, M the larger map side) drawn into ATexture,
  // with fog and lighting as given, of ARoot (nullptr: the target object), with the render tree's
  // passes switched as for the picture; each says whether it drew. ABuffer is the buffer whose
  // context holds the texture and the scene's objects (nullptr: the off-screen viewer's own, with
  // a black background).
  // RenderToBuffer: through the off-screen viewer's frame, copied into the texture (in ABuffer's
  // own frame when the off-screen viewer cannot see ABuffer's objects).
  bool RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer* ABuffer, bool AFog, bool ALighting,
                      TQVRBaseSceneObject* ARoot);
  // RenderToFBO: through the frame buffer object in the off-screen viewer's context, or through
  // ABuffer (RenderThroughBuffer) when the off-screen viewer cannot see ABuffer's objects.
  bool RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                   TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer);
  // Through the frame buffer object in ABuffer's own context, whose camera, background, fog,
  // lighting and draw state stay; nothing without a camera, texture, frame buffer or buffer.
  bool RenderThroughBuffer(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                           TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer);
  // The terrain texture's services (fog off, lighting on, the target object).
  bool RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer* ABuffer) override;
  bool RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer* ABuffer) override;
  // The map changed: a new picture is due (RequestPicture).
  void InvalidatePicture() override;
  // Whether the off-screen viewer sees the GL objects of ABuffer's context: not for a window's
  // context (contexts of two kinds share nothing), always without a buffer.
  bool PixelBuffersShared(const TQVRSceneBuffer* ABuffer) const;
  // The horizon pass whose terrain texture the frame step keeps up to date (not owned).
  TXHorizonRender* HorizonRender() const { return FHorizonRender; }
  void SetHorizonRender(TXHorizonRender* AValue) { FHorizonRender = AValue; }
  // While UpdateView or a texture service renders: the scene it renders leaves out its screen
  // overlays.
  bool RenderingPicture() const { return FRenderingPicture; }
  // The picture, rows from the top (a due one is rendered first); empty before the first.
  const TBitmap& Picture();
  // Writes the picture as a Windows bitmap (a due one is rendered first); raises EFCreateError.
  void SaveToBitmap(const String& AFileName);
  // Called around the picture's render with true before and false after, with the buffer that
  // draws it: the render tree lights that buffer as the environment says and switches its passes
  // (shadows, horizon, overlays) off and on again.
  std::function<void(bool AStarting, TQVRSceneBuffer& ABuffer)> OnPicturePass;

  // ---- placement and the shown window
  Byte VAlign() const { return FVAlign; }
  void SetVAlign(Byte AValue) { FVAlign = AValue; }
  Byte HAlign() const { return FHAlign; }
  void SetHAlign(Byte AValue) { FHAlign = AValue; }
  // The sprite's centre in pixels from the top-left corner of a viewport of AVW x AVH.
  Single AlignX(Integer AVW) const;
  Single AlignY(Integer AVH) const;
  Single Zoom() const { return FZoom; }
  void SetZoom(Single AValue);                 // a zero or non-finite zoom is ignored
  Single CentralX() const { return FCentralX; }
  Single CentralY() const { return FCentralY; }
  // CentralX, CentralY for a camera at world (ACameraX, ACameraZ): 0.5 while the zoomed picture
  // fits, else following the camera but never showing past the picture's edge.
  void UpdateCentre(Single ACameraX, Single ACameraZ);
  // Map position under a screen point of a viewport of AVW x AVH; 0 until the map sizes are set.
  Single ScreenToMapX(Single AScreenX, Integer AVW = 0) const;
  Single ScreenToMapY(Single AScreenY, Integer AVH = 0) const;
  // A map point (x, z) in the overlay: pixels from the sprite's centre, y up.
  TVector2f MapToOverlay(Single AX, Single AZ) const;

  // ---- overlay
  bool FrustumVisible() const { return FFrustumVisible; }
  void SetFrustumVisible(bool AValue) { FFrustumVisible = AValue; }
  TQVRLineBase* FrustumLineStyle() const { return FLineStyle.get(); }
  // The four ground corners of the camera's view (x, y, z), set by the render tree every frame.
  void SetViewCorners(const std::array<TVector3f, 4>& ACorners) { FViewCorners = ACorners; }
  const std::array<TVector3f, 4>& ViewCorners() const { return FViewCorners; }
  // The material every primitive is drawn with, and the texture it takes from a file.
  TQVRMaterial* PrimitivesMaterial() const override { return FPrimitivesMaterial.get(); }
  const String& PrimitivesTextureName() const override { return FPrimitivesTexture; }
  void SetPrimitivesTextureName(const String& AFileName) override;
  // The four corners of a primitive in the overlay, or false when it is not drawn now.
  bool PrimitiveCorners(const TXPrimitive& APrimitive, std::array<TVector2f, 4>& ACorners) const;

  // ---- the custom look
  // The material the rendered picture is drawn with.
  TQVRMaterial* PictureMaterial() const { return FPictureMaterial.get(); }
  TQVRMaterial* CustomMaterial() const { return FCustomMaterial.get(); }
  bool UseCustomMaterial() const { return FUseCustomMaterial; }
  void SetUseCustomMaterial(bool AValue) { FUseCustomMaterial = AValue; }
  void LoadCustomMaterial(const String& AFileName);
  void LoadCustomTexture(const String& AFileName);

  // ---- settings file
  // A missing file changes nothing (false); one that does not parse raises EReadError.
  bool LoadFromFile(const String& AFileName);
  // Every section applied in turn; false when the document does not parse.
  bool LoadFromStream(TStream* AStream);
  void SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;
  const String& FileName() const { return FFileName; }

  // ---- the frame
  // The blinks, then (with frame buffer objects or a shared off-screen viewer) the horizon's
  // terrain texture when it is out of date and a new picture when one is due.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The picture (or the custom material), the primitives and the view outline.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

private:
  void ApplySection(const TQVRParserStruct* ASection);
  void ResizePicture();
  void DrawOverlay(TQVRRenderContextInfo& ARci);
  bool RenderMapInto(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, bool AFog, bool ALighting,
                     TQVRBaseSceneObject* ARoot, TQVRSceneBuffer* ABuffer, bool AInBuffer);

  Integer FMapWidth = 0, FMapHeight = 0;
  TQVRBaseSceneObject* FTargetObject = nullptr;   // not owned
  TPersistent* FRenderTree = nullptr;             // not owned
  TQVRCamera* FCamera = nullptr;                  // not owned
  TXHorizonRender* FHorizonRender = nullptr;      // not owned
  std::unique_ptr<TQVRMemoryViewer> FPBuffer;
  bool FChanged = false;
  bool FPictureDue = false, FPictureShared = false;
  Integer FTextureWidth = 256, FTextureHeight = 256;
  bool FFBOEnable = true;
  TBitmap FPicture;
  std::unique_ptr<TQVRMaterial> FPictureMaterial;
  bool FRenderingPicture = false;
  Byte FVAlign = 1 /* valBottom */, FHAlign = 0 /* halLeft */;
  Single FZoom = 1, FCentralX = 0.5f, FCentralY = 0.5f;
  bool FFrustumVisible = true;
  std::unique_ptr<TQVRLineBase> FLineStyle;
  std::array<TVector3f, 4> FViewCorners{};
  std::unique_ptr<TQVRMaterial> FPrimitivesMaterial;
  String FPrimitivesTexture;
  std::unique_ptr<TQVRMaterial> FCustomMaterial;
  bool FUseCustomMaterial = false;
  String FFileName;
};

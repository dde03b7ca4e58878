// memory_viewer.h - viewers without a window of their own: the non-visual viewer owns a scene
// buffer, gives it a size and a camera and leaves rendering to its descendants; the memory viewer
// renders off screen into a pbuffer context of Width x Height pixels, or through a frame-buffer
// object into a texture.
// Main thread only. The viewer owns its buffer; the camera is not owned (a free notification
// clears it).
#pragma once

#include <memory>

#include "qvrbase/scene/scene_buffer.h"
#include "rtl/component.h"

class TQVRBaseSceneObject;
class TQVRCamera;
class TQVRFBOHandle;
class TQVRTexture;

// Gives ABuffer the camera and moves AViewer's free notification from the old camera to the new one.
void SetViewerCamera(TComponent* AViewer, TQVRSceneBuffer& ABuffer, TQVRCamera* ACamera);

class TQVRNonVisualViewer : public TComponent
{
public:
  explicit TQVRNonVisualViewer(TComponent* AOwner);
  ~TQVRNonVisualViewer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Called when the buffer has copied its attributes into a new context.
  virtual void SetupContextHook() {}
  // The buffer's OnChange.
  virtual void BufferChanged(TPersistent* ASender) { (void)ASender; }
  // The buffer's OnStructuralChange: the context is released and made again at the next render.
  virtual void BufferStructureChanged(TPersistent* ASender);
  virtual void Render(TQVRBaseSceneObject* ABaseObject) = 0;
  virtual void CopyBufferToTexture(TQVRTexture* ATexture);
  // The buffer's CopyFrameToTexture with the texture's own target, without forced read-back.
  void CopyBufferRectToTexture(TQVRTexture* ATexture, Integer ASourceX, Integer ASourceY, Integer AWidth,
                               Integer AHeight, Integer ADestX, Integer ADestY);

  TQVRSceneBuffer* Buffer() const { return FBuffer.get(); }
  // The settings of another buffer.
  void SetBuffer(const TQVRSceneBuffer* AValue) { FBuffer->Assign(AValue); }
  TQVRCamera* Camera() const;
  void SetCamera(TQVRCamera* AValue);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer AValue);               // below 1 becomes 1; releases the context
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  std::unique_ptr<TQVRSceneBuffer> FBuffer;
  Integer FWidth = 256;
  Integer FHeight = 256;
};

class TQVRMemoryViewer : public TQVRNonVisualViewer
{
public:
  explicit TQVRMemoryViewer(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Makes the off-screen context of Width x Height when the buffer has none; raises
  // "Failed to create RenderingContext." when it cannot.
  void EnsureContext();
  void Render(TQVRBaseSceneObject* ABaseObject = nullptr) override;
  void RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRBaseSceneObject* ABaseObject = nullptr);
};

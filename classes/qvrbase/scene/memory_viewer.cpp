// memory_viewer.cpp - the non-visual and the memory viewer.
#include "qvrbase/scene/memory_viewer.h"

#include <algorithm>

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

// ---- TQVRNonVisualViewer ----

const TMetaClass& TQVRNonVisualViewer::StaticClass()
{
  using C = TQVRNonVisualViewer;
  static const TMetaClass M("TQVRNonVisualViewer", &TComponent::StaticClass(), FactoryOf<TQVRNonVisualViewer>(),
                            {ObjectProperty<C>("Camera", &C::Camera, &C::SetCamera),
                             IntegerProperty<C>("Width", &C::Width, &C::SetWidth, 256),
                             IntegerProperty<C>("Height", &C::Height, &C::SetHeight, 256),
                             ObjectProperty<C>("Buffer", &C::Buffer, &C::SetBuffer)});
  return M;
}

// The callbacks capture this and forward to virtual methods, so a descendant's override is the one
// that runs. The buffer is owned by the viewer and goes with it, which keeps the captured pointer
// valid for as long as they can be called.
TQVRNonVisualViewer::TQVRNonVisualViewer(TComponent* AOwner)
  : TComponent(AOwner), FBuffer(std::make_unique<TQVRSceneBuffer>(this))
{
  FBuffer->OnChange = [this](TPersistent* ASender) { BufferChanged(ASender); };
  FBuffer->OnStructuralChange = [this](TPersistent* ASender) { BufferStructureChanged(ASender); };
  FBuffer->OnPrepareGLContext = [this](TPersistent*) { SetupContextHook(); };
}

TQVRNonVisualViewer::~TQVRNonVisualViewer()
{
  // The viewer holds no camera pointer of its own, so the camera must be read from the buffer
  // before the buffer is destroyed.
  if (TQVRCamera* Camera = FBuffer->Camera())
    Camera->RemoveFreeNotification(this);
  FBuffer.reset();
}

void TQVRNonVisualViewer::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The test of FBuffer matters while the destructor runs: reset() nulls the pointer before it
  // destroys the buffer, so a removal arriving then goes straight to the base class.
  if (AOperation == opRemove && FBuffer && AComponent == FBuffer->Camera())
    FBuffer->SetCamera(nullptr);
  TComponent::Notification(AComponent, AOperation);
}

void TQVRNonVisualViewer::BufferStructureChanged(TPersistent*)
{
  FBuffer->ReleaseContext();
}

void TQVRNonVisualViewer::CopyBufferToTexture(TQVRTexture* ATexture)
{
  CopyBufferRectToTexture(ATexture, 0, 0, FWidth, FHeight, 0, 0);
}

void TQVRNonVisualViewer::CopyBufferRectToTexture(TQVRTexture* ATexture, Integer ASourceX, Integer ASourceY,
                                                  Integer AWidth, Integer AHeight, Integer ADestX, Integer ADestY)
{
  // ATexture and its image are dereferenced here, so both must exist.
  FBuffer->CopyFrameToTexture(ATexture, ASourceX, ASourceY, AWidth, AHeight, ADestX, ADestY,
                              Integer(ATexture->Image()->GetTextureTarget()), false);
}

TQVRCamera* TQVRNonVisualViewer::Camera() const
{
  return FBuffer->Camera();
}

void SetViewerCamera(TComponent* AViewer, TQVRSceneBuffer& ABuffer, TQVRCamera* ACamera)
{
  TQVRCamera* Old = ABuffer.Camera();
  // Setting the same camera again stops here, so the viewer is not registered with it twice. A
  // null ACamera only detaches the old one.
  if (Old == ACamera)
    return;
  if (Old)
    Old->RemoveFreeNotification(AViewer);
  ABuffer.SetCamera(ACamera);
  if (ABuffer.Camera())
    ABuffer.Camera()->FreeNotification(AViewer);
}

void TQVRNonVisualViewer::SetCamera(TQVRCamera* AValue)
{
  SetViewerCamera(this, *FBuffer, AValue);
}

void TQVRNonVisualViewer::SetWidth(Integer AValue)
{
  // The clamp comes before the comparison: SetWidth(-5) on a viewer of width 1 becomes 1, equals
  // FWidth and leaves the context alone.
  AValue = std::max(AValue, 1);
  if (AValue == FWidth)
    return;
  FWidth = AValue;
  BufferStructureChanged(this);
}

void TQVRNonVisualViewer::SetHeight(Integer AValue)
{
  AValue = std::max(AValue, 1);
  if (AValue == FHeight)
    return;
  FHeight = AValue;
  BufferStructureChanged(this);
}

// ---- TQVRMemoryViewer ----

const TMetaClass& TQVRMemoryViewer::StaticClass()
{
  static const TMetaClass M("TQVRMemoryViewer", &TQVRNonVisualViewer::StaticClass(), FactoryOf<TQVRMemoryViewer>());
  return M;
}

TQVRMemoryViewer::TQVRMemoryViewer(TComponent* AOwner) : TQVRNonVisualViewer(AOwner)
{
  // Both values equal the base class's field defaults, so the setters return early and no context
  // is released.
  SetWidth(256);
  SetHeight(256);
}

void TQVRMemoryViewer::EnsureContext()
{
  if (Buffer()->HasContext())
    return;
  // The viewport is set only when a context is made. A new Width or Height still reaches it,
  // because the setters release the context and the next render comes through here again.
  Buffer()->SetViewportRect(0, 0, Width(), Height());
  Buffer()->SetupContext(nullptr, true);
}

void TQVRMemoryViewer::Render(TQVRBaseSceneObject* ABaseObject)
{
  EnsureContext();
  // With an invalid context the call draws nothing and reports nothing.
  if (Buffer()->RenderingContext()->IsValid())
    Buffer()->Render(ABaseObject);
}

void TQVRMemoryViewer::RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRBaseSceneObject* ABaseObject)
{
  EnsureContext();
  if (Buffer()->RenderingContext()->IsValid())
    Buffer()->RenderToFBO(ATexture, AFrameBuffer, ABaseObject);
}

// scene_viewer.cpp - the windowed scene viewer and the swap interval.
#include "qvrbase/scene/scene_viewer.h"

#include <algorithm>

#include "platform/event_loop.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/class_registry.h"

namespace {

// Hosts a scene buffer in a view window and keeps the two in step. Window settings are stored in
// the viewer's fields, so they can be set before a window exists and survive its rebuilding;
// CreateWnd copies them to each new window and binds its events. The GL context follows once the
// window's surface is ready, and it must be released before the window goes. A window paint leads
// to a buffer render, a buffer change asks for a new paint, and a structural change rebuilds the
// window. Mouse events go on to the viewer's handlers unless a drag takes them.
constexpr Cardinal WM_SIZE_MESSAGE = 0x0005;

const std::vector<String> VSyncModeNames = {"vsmSync", "vsmNoSync"};
const std::vector<String> AlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};

// The HQ modes ask for the same number of samples as the plain ones, so aa4xHQ gives 4; a mode not
// listed gives 0.
Integer SamplesOf(TQVRAntiAliasing AValue)
{
  switch (AValue) {
    case aa2x: case aa2xHQ: return 2;
    case aa4x: case aa4xHQ: return 4;
    default: return 0;
  }
}

// The comma expression runs the registration during static initialization; the bool only gives the
// call a place to stand.
const bool SceneViewerRegistered = (RegisterClass(&TQVRSceneViewer::StaticClass()), true);

}  // namespace

// Works on the context that is current at the call and does nothing without the extension or a
// context of the expected kind.
void SetGLSwapInterval(TVSyncMode AMode)
{
  if (!WGL_EXT_swap_control)
    return;
  auto* Context = dynamic_cast<TQVRWin32Context*>(GetCurrentRenderContext());
  TGLPlatformContext* Platform = Context ? Context->RenderingContext() : nullptr;
  if (!Platform)
    return;
  const Integer Wanted = AMode == vsmSync ? 1 : 0;
  // ApplyVSync comes here from the buffer's frame callback, so the interval is compared first and
  // set only when it differs.
  if (Platform->SwapInterval() != Wanted)
    Platform->SetSwapInterval(Wanted);
}

const TMetaClass& TQVRSceneViewer::StaticClass()
{
  using C = TQVRSceneViewer;
  static const TMetaClass M(
      "TQVRSceneViewer", &TComponent::StaticClass(), FactoryOf<C>(),
      {ObjectProperty<C>("Camera", &C::Camera, &C::SetCamera),
       EnumProperty<C>("VSync", VSyncModeNames, &C::VSync, &C::SetVSync, vsmNoSync),
       ObjectProperty<C>("Buffer", &C::Buffer, &C::SetBuffer),
       FloatProperty<C>("FieldOfView", &C::FieldOfView, &C::SetFieldOfView),
       EnumProperty<C>("Align", AlignNames, &C::Align, &C::SetAlign, alNone),
       BooleanProperty<C>("Visible", &C::Visible, &C::SetVisible, true),
       IntegerProperty<C>("Left", &C::Left, &C::SetLeft),
       IntegerProperty<C>("Top", &C::Top, &C::SetTop),
       IntegerProperty<C>("Width", &C::Width, &C::SetWidth),
       IntegerProperty<C>("Height", &C::Height, &C::SetHeight),
       SetProperty<C>("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, &C::Anchors, &C::SetAnchors, Int64(3)),
       IntegerProperty<C>("DragCursor", &C::DragCursor, &C::SetDragCursor, Int64(crDrag)),
       EnumProperty<C>("DragMode", {"dmManual", "dmAutomatic"}, &C::DragMode, &C::SetDragMode, dmManual),
       BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, true),
       IntegerProperty<C>("HelpContext", &C::HelpContext, &C::SetHelpContext, Int64(0)),
       StringProperty<C>("Hint", &C::Hint, &C::SetHint, String()),
       ObjectProperty<C>("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)});
  return M;
}

TQVRSceneViewer::TQVRSceneViewer(TComponent* AOwner)
  : TComponent(AOwner), FBuffer(std::make_unique<TQVRSceneBuffer>(this))
{
  FOpenGLAvailable = LoadGLLibraries();
  // The swap interval belongs to the current context, so the mode is applied from the buffer's
  // callback. The three lambdas hold this viewer, which owns the buffer and drops it in its
  // destructor.
  FBuffer->OnViewerFrame = [this](TPersistent*) { ApplyVSync(); };
  FBuffer->OnChange = [this](TPersistent* ASender) { BufferChanged(ASender); };
  FBuffer->OnStructuralChange = [this](TPersistent* ASender) { BufferStructureChanged(ASender); };
}

TQVRSceneViewer::~TQVRSceneViewer()
{
  // The window and context go first, while the buffer that has to release the context still
  // exists.
  DestroyWnd();
  // The target's handler captures this viewer, so it must be released before a posted resize can
  // arrive at a destroyed object.
  if (FSizeTarget && TEventLoop::Main())
    TEventLoop::Main()->ReleaseTarget(FSizeTarget);
  if (TQVRCamera* Camera = FBuffer->Camera())
    Camera->RemoveFreeNotification(this);
  if (FPopupMenu)
    FPopupMenu->RemoveFreeNotification(this);
  // Comes last because the camera above is read through the buffer.
  FBuffer.reset();
}

// ---- the window ----

// Why no window styles or background erasing: the SDL or Qt view keeps its own GL surface.
void TQVRSceneViewer::CreateWnd()
{
  FWindow = CreateViewWindow(FParentWindow);
  FWindow->Sender = this;
  // The sample count is part of the surface's pixel format, so it is given before the context is
  // created.
  FWindow->SetSamples(SamplesOf(FBuffer->AntiAliasing()));
  FWindow->SetAlign(FAlign);
  FWindow->SetBounds(FLeft, FTop, FWidth, FHeight);
  FWindow->SetCursor(FCursor);
  FWindow->SetAnchors(FAnchors);
  FWindow->SetEnabled(FEnabled);
  FWindow->SetHint(FHint);
  FWindow->PopupMenu = FPopupMenu;
  // A client-aligned window takes its size from the parent, so the stored size is replaced by the
  // real one, unless the window has no size yet.
  if (FAlign == alClient && FWindow->ClientWidth() > 0 && FWindow->ClientHeight() > 0) {
    FWidth = FWindow->ClientWidth();
    FHeight = FWindow->ClientHeight();
  }
  // Bound before the window is shown, so that a paint or surface-ready event raised by showing it
  // reaches the viewer.
  BindWindowEvents();
  FWindow->SetVisible(FVisible);
  // While creation is suspended the window stands without a context, and EndUpdate makes it later.
  if (FOpenGLAvailable && !FContextCreationSuspended)
    CreateContextOnWindow();
}

void TQVRSceneViewer::DestroyWnd()
{
  FContextPending = false;
  // The context draws on the window's surface, so it is released before the window is destroyed.
  if (FBuffer)
    FBuffer->ReleaseContext();
  FWindow.reset();
  FMouseInside = false;
}

void TQVRSceneViewer::BindWindowEvents()
{
  TViewWindow& W = *FWindow;
  W.OnPaint = [this](TPersistent*) { Paint(); };
  W.OnResize = [this](Integer AWidth, Integer AHeight) { WindowResized(AWidth, AHeight); };
  // Acts only when an earlier CreateContextOnWindow found the surface not ready and left the
  // request pending.
  W.OnSurfaceReady = [this](TPersistent*) {
    if (FContextPending && !FContextCreationSuspended)
      CreateContextOnWindow();
  };
  W.OnMouseEnter = [this](TPersistent*) {
    FMouseInside = true;
    if (OnMouseEnter)
      OnMouseEnter(this);
  };
  W.OnMouseLeave = [this](TPersistent*) {
    FMouseInside = false;
    if (OnMouseLeave)
      OnMouseLeave(this);
  };
  W.OnClick = [this](TPersistent*) {
    if (OnClick)
      OnClick(this);
  };
  W.OnDblClick = [this](TPersistent*) {
    if (OnDblClick)
      OnDblClick(this);
  };
  W.OnMouseDown = [this](TPersistent*, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY) {
    // In automatic mode a left press starts a drag and is not passed to OnMouseDown; other buttons
    // still are.
    if (AButton == mbLeft && FDragMode == dmAutomatic) {
      FDragPoint = {AX, AY};
      BeginDrag();
      return;
    }
    if (OnMouseDown)
      OnMouseDown(this, AButton, AShift, AX, AY);
  };
  W.OnMouseUp = [this](TPersistent*, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY) {
    // Only the left button ends a drag; releasing another one during it still reaches OnMouseUp.
    if (FDragging && AButton == mbLeft) {
      DragRelease(AX, AY);
      return;
    }
    if (OnMouseUp)
      OnMouseUp(this, AButton, AShift, AX, AY);
  };
  W.OnMouseMove = [this](TPersistent*, TShiftState AShift, Integer AX, Integer AY) {
    if (FDragging) {
      DragMove(AX, AY);
      return;
    }
    if (OnMouseMove)
      OnMouseMove(this, AShift, AX, AY);
  };
  W.OnContextPopup = [this](TPersistent*, TPoint AMousePos, bool& AHandled) {
    if (OnContextPopup)
      OnContextPopup(this, AMousePos, AHandled);
  };
}

void TQVRSceneViewer::BeginDrag()
{
  if (FDragging || !FEnabled)
    return;
  FDragging = true;
  FDragAccepted = false;
  TPersistent* DragObject = nullptr;
  if (OnStartDrag)
    OnStartDrag(this, DragObject);
  // Runs one move at the starting point, so that acceptance and cursor are right before the mouse
  // first moves.
  DragMove(FDragPoint.X, FDragPoint.Y);
}

void TQVRSceneViewer::DragMove(Integer AX, Integer AY)
{
  FDragPoint = {AX, AY};
  // The viewer is dragged over itself: it is the target the pointer is over.
  FDragAccepted = false;
  // With a handler the drag counts as accepted unless the handler clears the flag; without one
  // nothing accepts it and the no-drop cursor shows.
  if (OnDragOver) {
    FDragAccepted = true;
    OnDragOver(this, this, AX, AY, dsDragMove, FDragAccepted);
  }
  if (FWindow)
    FWindow->SetCursor(FDragAccepted ? FDragCursor : crNoDrop);
}

void TQVRSceneViewer::DragRelease(Integer AX, Integer AY)
{
  // Asks for acceptance again at the release point, which may differ from the last move, before
  // EndDrag relies on it.
  DragMove(AX, AY);
  EndDrag(true);
}

void TQVRSceneViewer::EndDrag(bool ADrop)
{
  if (!FDragging)
    return;
  // Cleared before the handlers run, so a handler that ends the drag or disables the viewer does
  // not enter here a second time.
  FDragging = false;
  const bool Dropped = ADrop && FDragAccepted;
  if (Dropped && OnDragDrop)
    OnDragDrop(this, this, FDragPoint.X, FDragPoint.Y);
  if (FWindow)
    FWindow->SetCursor(FCursor);
  // The target passed on is the viewer after a drop and null after a cancelled or refused drag.
  if (OnEndDrag)
    OnEndDrag(this, Dropped ? this : nullptr, FDragPoint.X, FDragPoint.Y);
}

void TQVRSceneViewer::CreateContextOnWindow()
{
  TGLSurface* Surface = FWindow ? FWindow->Surface() : nullptr;
  if (!Surface)
    return;
  // A toolkit widget that has not shown yet has no context to give: it reports when it has.
  FContextPending = !Surface->Ready();
  // The pending flag stays set, and OnSurfaceReady calls this method again.
  if (FContextPending)
    return;
  // The window's real size wins over the stored one, with at least 1 pixel each way: a
  // client-aligned window of 0 by 0 gives 1 by 1. With another alignment and no width yet, the
  // stored size stays.
  if (FAlign == alClient || FWindow->ClientWidth() > 0) {
    FWidth = std::max(FWindow->ClientWidth(), 1);
    FHeight = std::max(FWindow->ClientHeight(), 1);
  }
  FBuffer->SetViewportSize(FWidth, FHeight);
  FBuffer->SetupContext(Surface, false);
  const TPoint Origin = FWindow->ClientOrigin();
  // Remembers the position so that the first paint does not take it for a move.
  FLastScreenX = Origin.X;
  FLastScreenY = Origin.Y;
  FWindow->Invalidate();
}

// The new window takes its settings from the fields, so nothing has to be saved from the old one.
void TQVRSceneViewer::RecreateWindow()
{
  if (FWindow)
    DestroyWnd();
  CreateWnd();
}

void TQVRSceneViewer::DestroyWindow()
{
  DestroyWnd();
}

void TQVRSceneViewer::SetVisible(bool AValue)
{
  // Stored first because CreateWnd reads it. Showing a viewer without a window creates one; hiding
  // it only records the value.
  FVisible = AValue;
  if (FWindow)
    FWindow->SetVisible(AValue);
  else if (AValue)
    CreateWnd();
}

void TQVRSceneViewer::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight)
{
  FLeft = ALeft;
  FTop = ATop;
  // A negative size becomes 0, and Paint then skips rendering.
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  if (FWindow)
    FWindow->SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TQVRSceneViewer::SetAlign(TAlign AValue)
{
  FAlign = AValue;
  if (FWindow)
    FWindow->SetAlign(AValue);
}

void TQVRSceneViewer::SetCursor(TCursor AValue)
{
  FCursor = AValue;
  if (FWindow)
    FWindow->SetCursor(AValue);
}

void TQVRSceneViewer::SetAnchors(TAnchors AValue)
{
  FAnchors = AValue;
  if (FWindow)
    FWindow->SetAnchors(AValue);
}

void TQVRSceneViewer::SetEnabled(bool AValue)
{
  FEnabled = AValue;
  // Disabling the viewer in the middle of a drag cancels it without a drop.
  if (!AValue)
    EndDrag(false);
  if (FWindow)
    FWindow->SetEnabled(AValue);
}

void TQVRSceneViewer::SetHint(const String& AValue)
{
  FHint = AValue;
  if (FWindow)
    FWindow->SetHint(AValue);
}

void TQVRSceneViewer::SetPopupMenu(TPopupMenu* AValue)
{
  if (ReplaceWatchedComponent(this, FPopupMenu, AValue) && FWindow)
    FWindow->PopupMenu = AValue;
}

void TQVRSceneViewer::Invalidate()
{
  if (FWindow)
    FWindow->Invalidate();
}

void TQVRSceneViewer::Loaded()
{
  TComponent::Loaded();
  // Builds the window from the loaded property values, replacing one that setting Visible may have
  // created during loading.
  RecreateWindow();
}

void TQVRSceneViewer::WindowResized(Integer AWidth, Integer AHeight)
{
  FWidth = AWidth;
  FHeight = AHeight;
  FBuffer->SetViewportSize(AWidth, AHeight);
}

void TQVRSceneViewer::Paint()
{
  if (!FWindow)
    return;
  // A window moved on screen without a resize sets its viewport again, through a posted resize.
  const TPoint Origin = FWindow->ClientOrigin();
  if ((Origin.X != FLastScreenX || Origin.Y != FLastScreenY) && FBuffer->HasContext()) {
    if (TEventLoop* Loop = TEventLoop::Main()) {
      // The target is made on the first move and reused; a new one is made only if the loop no
      // longer knows it.
      if (!FSizeTarget || !Loop->TargetExists(FSizeTarget))
        FSizeTarget = Loop->AllocateTarget([this](TMessage& AMessage) {
          if (AMessage.Msg == WM_SIZE_MESSAGE)
            WindowResized(Integer(AMessage.LParam & 0xFFFF), Integer((AMessage.LParam >> 16) & 0xFFFF));
        });
      // Packs the width into the low 16 bits and the height into the next 16, which the handler
      // above unpacks: 800 by 600 travels as 600 * 65536 + 800 = 39322400.
      Loop->PostMessage(FSizeTarget, WM_SIZE_MESSAGE, 0,
                        Int64(FWindow->ClientWidth() & 0xFFFF) | Int64(FWindow->ClientHeight() & 0xFFFF) << 16);
    }
  }
  // Updated after the comparison, so one move posts one resize and not one for each later paint.
  FLastScreenX = Origin.X;
  FLastScreenY = Origin.Y;
  if (FOpenGLAvailable && FWidth > 0 && FHeight > 0)
    FBuffer->Render(nullptr);
}

// ---- the buffer ----

TQVRCamera* TQVRSceneViewer::Camera() const
{
  return FBuffer->Camera();
}

void TQVRSceneViewer::SetCamera(TQVRCamera* AValue)
{
  SetViewerCamera(this, *FBuffer, AValue);
}

void TQVRSceneViewer::Notification(TComponent* AComponent, TOperation AOperation)
{
  // A camera or menu being removed is detached here so that neither pointer outlives its object.
  // The buffer is tested first because it may be null.
  if (AOperation == opRemove && FBuffer && AComponent == FBuffer->Camera())
    SetCamera(nullptr);
  if (AOperation == opRemove && AComponent == FPopupMenu)
    SetPopupMenu(nullptr);
  TComponent::Notification(AComponent, AOperation);
}

Single TQVRSceneViewer::FieldOfView() const
{
  const TQVRCamera* Camera = FBuffer->Camera();
  // The angle is measured over the shorter side, so an 800 by 600 viewer uses 600. SetFieldOfView
  // uses the same side, which keeps reading and writing consistent. Without a camera the result is
  // 0.
  return Camera ? Camera->GetFieldOfView(Single(std::min(FWidth, FHeight))) : 0;
}

void TQVRSceneViewer::SetFieldOfView(Single AValue)
{
  if (TQVRCamera* Camera = FBuffer->Camera())
    Camera->SetFieldOfView(AValue, Single(std::min(FWidth, FHeight)));
}

void TQVRSceneViewer::EndUpdate()
{
  // Lifts the suspension before creating the context; with no window yet, the next CreateWnd finds
  // the flag cleared and creates it then.
  FContextCreationSuspended = false;
  if (FOpenGLAvailable && FWindow)
    CreateContextOnWindow();
}

void TQVRSceneViewer::ApplyVSync()
{
  SetGLSwapInterval(FVSync);
}

void TQVRSceneViewer::BufferChanged(TPersistent*)
{
  // Changes reported during a render are ignored, since each frame could otherwise ask for the
  // next one without end.
  if (!FBuffer->Rendering())
    Invalidate();
}

void TQVRSceneViewer::BufferStructureChanged(TPersistent*)
{
  // Without a window there is nothing to rebuild; the next CreateWnd reads the buffer's settings
  // anyway.
  if (FWindow)
    RecreateWindow();
}

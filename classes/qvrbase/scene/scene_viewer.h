// scene_viewer.h - the windowed scene viewer: a control that owns a scene buffer, makes its own view
// window (an SDL window or a Qt widget, whichever back end registered its class) inside a parent
// window, creates the buffer's context on that window, renders on every paint, follows the window's
// size and applies the swap interval before each frame.
// Main thread only. The viewer owns its buffer and its window; the camera is not owned (a free
// notification clears it).
#pragma once

#include <memory>

#include "platform/gl/view_window.h"
#include "platform/input.h"
#include "platform/popup_menu.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/component.h"

class TQVRCamera;

enum TVSyncMode { vsmSync, vsmNoSync };

// Sets the swap interval of the current context: 1 for vsmSync, 0 for vsmNoSync, only when the
// context offers swap control and only when the interval differs.
void SetGLSwapInterval(TVSyncMode AMode);

class TQVRSceneViewer : public TComponent
{
public:
  explicit TQVRSceneViewer(TComponent* AOwner);
  // Destroys the window (and so the context), then the buffer.
  ~TQVRSceneViewer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- the window ----
  // The window the viewer's window sits in (a Handle of the view window back end), nullptr for a
  // window of its own. Takes effect when the window is made (again).
  void* ParentWindow() const { return FParentWindow; }
  void SetParentWindow(void* AParent) { FParentWindow = AParent; }
  TViewWindow* Window() const { return FWindow.get(); }
  bool HandleAllocated() const { return FWindow != nullptr; }
  // Makes the window, or makes it again (and with it the context). Raises what the back end raises.
  void RecreateWindow();
  // The context goes, then the window.
  void DestroyWindow();
  bool Visible() const { return FVisible; }
  // Showing a viewer without a window makes its window.
  void SetVisible(bool AValue);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  Integer Left() const { return FLeft; }
  void SetLeft(Integer AValue) { SetBounds(AValue, FTop, FWidth, FHeight); }
  Integer Top() const { return FTop; }
  void SetTop(Integer AValue) { SetBounds(FLeft, AValue, FWidth, FHeight); }
  // The size of the window's client area once the window follows its parent's.
  Integer Width() const { return FWidth; }
  void SetWidth(Integer AValue) { SetBounds(FLeft, FTop, AValue, FHeight); }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AValue) { SetBounds(FLeft, FTop, FWidth, AValue); }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign AValue);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor AValue);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors AValue);
  // Disabled: no mouse or key input reaches the viewer's events, no drag, no context menu.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue);
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer AValue) { FHelpContext = AValue; }
  // The context menu a right click shows (after OnContextPopup); not owned, a free notification
  // clears it.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* AValue);
  // dmAutomatic: a left press starts dragging the viewer instead of a mouse-down event.
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode AValue) { FDragMode = AValue; }
  // The pointer while the viewer is dragged over a place that accepts it.
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor AValue) { FDragCursor = AValue; }
  // Starts dragging the viewer (OnStartDrag); the pointer's moves ask OnDragOver whether the viewer
  // may be dropped there, and the release drops it (OnDragDrop when accepted) and ends the drag
  // (OnEndDrag with the viewer as target, or none).
  void BeginDrag();
  // Ends a drag under way: dropped at the last accepted point when ADrop is set.
  void EndDrag(bool ADrop);
  bool Dragging() const { return FDragging; }
  // A paint soon: the next paint renders.
  void Invalidate();
  // The window is made at once.
  void Loaded() override;

  // ---- the buffer ----
  TQVRSceneBuffer* Buffer() const { return FBuffer.get(); }
  // Copies the settings of another buffer into the own one.
  void SetBuffer(const TQVRSceneBuffer* AValue) { FBuffer->Assign(AValue); }
  TQVRCamera* Camera() const;
  void SetCamera(TQVRCamera* AValue);
  TVSyncMode VSync() const { return FVSync; }
  void SetVSync(TVSyncMode AValue) { FVSync = AValue; }
  // Degrees, for the lesser of Width and Height; 0 without a camera.
  Single FieldOfView() const;
  void SetFieldOfView(Single AValue);
  bool OpenGLAvailable() const { return FOpenGLAvailable; }
  bool MouseInside() const { return FMouseInside; }
  Single FramesPerSecond() const { return FBuffer->FramesPerSecond(); }
  void ResetFrameCounters() { FBuffer->ResetFrameCounters(); }
  // Suspends context creation; EndUpdate resumes it and creates the context on the window.
  void BeginUpdate() { FContextCreationSuspended = true; }
  void EndUpdate();
  bool ContextCreationSuspended() const { return FContextCreationSuspended; }

  // Runs through the buffer's viewer frame hook before every frame.
  virtual void ApplyVSync();
  // The buffer's change report: invalidates the window unless the buffer is rendering.
  virtual void BufferChanged(TPersistent* ASender);
  // A context attribute changed: the window is made again, and the context with the new attributes.
  virtual void BufferStructureChanged(TPersistent* ASender);

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TContextPopupEvent OnContextPopup;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

protected:
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // The window's paint: renders the whole scene (see the source for the moved-window rule).
  void Paint();
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void BindWindowEvents();
  // The drag's move (OnDragOver and the pointer) and its release.
  void DragMove(Integer AX, Integer AY);
  void DragRelease(Integer AX, Integer AY);
  void CreateContextOnWindow();
  void WindowResized(Integer AWidth, Integer AHeight);

  std::unique_ptr<TQVRSceneBuffer> FBuffer;
  std::unique_ptr<TViewWindow> FWindow;
  void* FParentWindow = nullptr;               // not owned
  TVSyncMode FVSync = vsmNoSync;
  bool FOpenGLAvailable = false;
  bool FMouseInside = false;
  bool FVisible = true;
  bool FContextCreationSuspended = false;
  bool FContextPending = false;                // the window could not take a context yet
  Integer FLeft = 0, FTop = 0, FWidth = 100, FHeight = 100;
  TAlign FAlign = alNone;
  TCursor FCursor = crDefault;
  TAnchors FAnchors{akLeft, akTop};
  bool FEnabled = true;
  String FHint;
  Integer FHelpContext = 0;
  TPopupMenu* FPopupMenu = nullptr;            // not owned
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  bool FDragging = false;
  bool FDragAccepted = false;
  TPoint FDragPoint;
  Integer FLastScreenX = 0, FLastScreenY = 0;
  Cardinal FSizeTarget = 0;                    // the event-loop target that receives the posted resize
};

// viewer.h - the game viewer: the one viewer the project talks to. It owns a window viewer, a
// full-screen viewer and a memory viewer, of which the mode chooses one; it keeps the camera, the
// size, the swap interval, the antialiasing and the input events, moves them to whichever viewer
// becomes active, routes the input either to the window viewer and the host form or to the
// full-screen form, and picks the ground point under a window pixel.
// Main thread only. The viewers are owned; the camera, the host window and the host form are not.
#pragma once

#include <functional>
#include <memory>

#include "platform/gl/view_window.h"
#include "platform/input.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/component.h"

class TQVRBaseSceneObject;
class TQVRCamera;
class TQVRFullScreenViewer;
class TQVRMemoryViewer;
class TQVRSceneBuffer;

enum TXViewerMode { vmNone, vmWindow, vmFullScreen, vmMemory };

// The texture filtering quality the texture layer is asked to use, as the viewer sets it.
TQVRTextureFilteringQuality TextureFilteringQuality();
void SetTextureFilteringQuality(TQVRTextureFilteringQuality AValue);

class TXViewer : public TComponent
{
public:
  explicit TXViewer(TComponent* AOwner);
  ~TXViewer() override;                        // FreeViewers
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRFullScreenViewer* FullScreenViewer() const { return FFullScreenViewer.get(); }
  TQVRSceneViewer* WindowViewer() const { return FWindowViewer.get(); }
  TQVRMemoryViewer* MemoryViewer() const { return FMemoryViewer.get(); }
  // Leaves the mode, then frees the three viewers.
  void FreeViewers();

  TXViewerMode ViewerMode() const { return FViewerMode; }
  // Detaches the old mode's viewer, binds the events, attaches the new one (vmFullScreen enters
  // full screen in the screen's own resolution).
  void SetViewerMode(TXViewerMode AMode);
  // The active viewer's buffer; nullptr in vmNone.
  TQVRSceneBuffer* Buffer() const;
  TQVRCamera* Camera() const { return FCamera; }
  void SetCamera(TQVRCamera* AValue);
  // The host window of the window viewer; in vmFullScreen the full-screen form's handle.
  void* Handle() const;
  void SetHandle(void* AValue);
  TViewWindow* Form() const { return FForm; }
  void SetForm(TViewWindow* AValue);

  Integer RefreshRate() const;
  void SetRefreshRate(Integer AValue);
  TCursor Cursor() const;
  void SetCursor(TCursor AValue);
  bool StayOnTop() const;
  void SetStayOnTop(bool AValue);
  TVSyncMode VSyncMode() const { return FVSyncMode; }
  void SetVSyncMode(TVSyncMode AValue);
  TQVRAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  // A change re-creates the active buffer's context.
  void SetAntiAliasing(TQVRAntiAliasing AValue);
  TQVRAntiAliasing DirectAntiAliasing() const { return FAntiAliasing; }
  // The same without re-creating the context.
  void SetDirectAntiAliasing(TQVRAntiAliasing AValue);
  TQVRTextureFilteringQuality GetTextureFilteringQuality() const { return TextureFilteringQuality(); }
  void SetTextureFilteringQuality(TQVRTextureFilteringQuality AValue) { ::SetTextureFilteringQuality(AValue); }

  // The active viewer's render events (none in vmNone); setting them sets the window and the
  // full-screen viewer's.
  TNotifyEvent BeforeRender() const;
  void SetBeforeRender(TNotifyEvent AValue);
  TNotifyEvent PostRender() const;
  void SetPostRender(TNotifyEvent AValue);
  TNotifyEvent AfterRender() const;
  void SetAfterRender(TNotifyEvent AValue);

  // The active viewer's size; 0 in vmNone. Setting sets all three; in vmWindow the window viewer's
  // window (and context) is made again.
  Integer Width() const;
  void SetWidth(Integer AValue);
  Integer Height() const;
  void SetHeight(Integer AValue);
  Integer Left() const;
  void SetLeft(Integer AValue);
  Integer Top() const;
  void SetTop(Integer AValue);
  TAlign Align() const;
  void SetAlign(TAlign AValue);

  // In vmWindow a repaint of the window viewer (which renders).
  void Invalidate();
  // Where the ray through window pixel (AX, AY), rows from the top, meets the plane y = 0. False in
  // vmNone or when the ray misses the plane.
  bool PickGroundPoint(Integer AX, Integer AY, TVector4f& APoint) const;
  // vmWindow: context creation waits; vmFullScreen: display-mode changes wait; vmMemory: the
  // memory viewer's buffer reports wait.
  void BeginUpdateOf(TXViewerMode AMode);
  void EndUpdateOf(TXViewerMode AMode);
  void BeginUpdate() { BeginUpdateOf(FViewerMode); }
  // Ending the window viewer's update creates its context.
  void EndUpdate() { EndUpdateOf(FViewerMode); }
  // A frame with the active viewer; ABaseObject nullptr: the whole scene.
  void Render(TQVRBaseSceneObject* ABaseObject = nullptr);

  // Stored, and moved to the viewers by BindEvents.
  const TNotifyEvent& OnMouseLeave() const { return FOnMouseLeave; }
  void SetOnMouseLeave(TNotifyEvent AValue) { FOnMouseLeave = std::move(AValue); BindEvents(); }
  const TNotifyEvent& OnMouseEnter() const { return FOnMouseEnter; }
  void SetOnMouseEnter(TNotifyEvent AValue) { FOnMouseEnter = std::move(AValue); BindEvents(); }
  const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent AValue) { FOnMouseDown = std::move(AValue); BindEvents(); }
  const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent AValue) { FOnMouseUp = std::move(AValue); BindEvents(); }
  const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent AValue) { FOnMouseMove = std::move(AValue); BindEvents(); }
  const TMouseWheelEvent& OnMouseWheel() const { return FOnMouseWheel; }
  void SetOnMouseWheel(TMouseWheelEvent AValue) { FOnMouseWheel = std::move(AValue); BindEvents(); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent AValue) { FOnClick = std::move(AValue); BindEvents(); }
  const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent AValue) { FOnDblClick = std::move(AValue); BindEvents(); }
  const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent AValue) { FOnKeyDown = std::move(AValue); BindEvents(); }
  const TKeyEvent& OnKeyUp() const { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent AValue) { FOnKeyUp = std::move(AValue); BindEvents(); }
  const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent AValue) { FOnKeyPress = std::move(AValue); BindEvents(); }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent AValue) { FOnClose = std::move(AValue); BindEvents(); }
  const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent AValue) { FOnCloseQuery = std::move(AValue); BindEvents(); }

  // Clears the input events of every viewer and of the host form, then gives the stored ones to the
  // full-screen viewer (vmFullScreen) or to the window viewer and the host form (vmWindow).
  void BindEvents();

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // AGive false clears the events; true gives them the stored ones.
  void GiveFullScreenEvents(bool AGive);
  void GiveWindowViewerEvents(bool AGive);
  void GiveFormEvents(bool AGive);
  Integer ActiveSize(bool AWidth) const;

  std::unique_ptr<TQVRFullScreenViewer> FFullScreenViewer;
  std::unique_ptr<TQVRSceneViewer> FWindowViewer;
  std::unique_ptr<TQVRMemoryViewer> FMemoryViewer;
  TXViewerMode FViewerMode = vmNone;
  TQVRCamera* FCamera = nullptr;               // not owned
  void* FHandle = nullptr;                     // not owned
  TViewWindow* FForm = nullptr;                // not owned
  TNotifyEvent FOnMouseLeave;
  TNotifyEvent FOnMouseEnter;
  TMouseEvent FOnMouseDown;
  TMouseEvent FOnMouseUp;
  TMouseMoveEvent FOnMouseMove;
  TMouseWheelEvent FOnMouseWheel;
  TNotifyEvent FOnClick;
  TNotifyEvent FOnDblClick;
  TKeyEvent FOnKeyDown;
  TKeyEvent FOnKeyUp;
  TKeyPressEvent FOnKeyPress;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;
  TQVRAntiAliasing FAntiAliasing = aaDefault;
  TVSyncMode FVSyncMode = vsmNoSync;
};

// full_screen_viewer.h - the full-screen viewer and the table of video modes. The viewer shows its
// buffer on a host form that it turns into a borderless window over the whole screen, after putting
// the best matching video mode in force; leaving full screen releases the context and brings the
// desktop mode back. It hands the form's mouse, key and close events to the handlers set on it.
// The modes come from the display-mode table (display_modes.h).
// Main thread only. The form is not owned; the viewer owns its buffer.
#pragma once

#include "platform/gl/view_window.h"
#include "platform/input.h"
#include "platform/popup_menu.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene_viewer.h"

enum TQVRScreenDepth { sd8bits, sd16bits, sd24bits, sd32bits };

class TQVRFullScreenViewer : public TQVRNonVisualViewer
{
public:
  explicit TQVRFullScreenViewer(TComponent* AOwner);
  // Leaves full screen and lets go of the form first.
  ~TQVRFullScreenViewer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void SetupContextHook() override {}
  // Invalidates the form unless the buffer is rendering.
  void BufferChanged(TPersistent* ASender) override;
  // While active and outside an update: puts the mode for Width x Height x ScreenDepth in force.
  // Raises "Unsupported video mode" when no listed mode is large and deep enough.
  void BufferStructureChanged(TPersistent* ASender) override;
  // Nothing without OpenGL or while NoRender is set; makes a context when the buffer has none.
  void Render(TQVRBaseSceneObject* ABaseObject = nullptr) override;
  void ApplyVSync();

  // Display-mode changes wait for the outermost EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // Inside an update: Width, Height and ScreenDepth become the screen's.
  void AdoptScreenResolution();
  bool Active() const { return FActive; }
  // True enters full screen (raises "Unsupported video mode"), false leaves it.
  void SetActive(bool AValue);
  bool ModeSwitched() const { return FModeSwitched; }
  // Game build: puts entry AIndex in force while active with a form.
  void SelectScreenMode(Integer AIndex);
  Integer ScreenMode() const { return FScreenMode; }

  TViewWindow* Form() const { return FForm; }
  void SetForm(TViewWindow* AForm);
  void* GetFormHandle() const { return FForm ? FForm->Handle() : nullptr; }
  TQVRScreenDepth ScreenDepth() const { return FScreenDepth; }
  void SetScreenDepth(TQVRScreenDepth AValue);
  bool StayOnTop() const { return FStayOnTop; }
  void SetStayOnTop(bool AValue);
  TVSyncMode VSync() const { return FVSync; }
  void SetVSync(TVSyncMode AValue) { FVSync = AValue; }
  Integer RefreshRate() const { return FRefreshRate; }
  void SetRefreshRate(Integer AValue) { FRefreshRate = AValue; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor AValue);
  // The form's context menu: nothing when unchanged; applied to the form when there is one. Not
  // owned: a free notification clears it.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* AValue);
  bool NoRender() const { return FNoRender; }
  void SetNoRender(bool AValue) { FNoRender = AValue; }
  Integer UpdateCount() const { return FUpdateCount; }

  // The form fires these with its own sender. Setting one binds the form's events again, except
  // OnCloseQuery: the form's close query always runs DoCloseQuery.
  const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent AValue) { FOnMouseDown = std::move(AValue); BindFormEvents(); }
  const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent AValue) { FOnMouseUp = std::move(AValue); BindFormEvents(); }
  const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent AValue) { FOnMouseMove = std::move(AValue); BindFormEvents(); }
  const TMouseWheelEvent& OnMouseWheel() const { return FOnMouseWheel; }
  void SetOnMouseWheel(TMouseWheelEvent AValue) { FOnMouseWheel = std::move(AValue); BindFormEvents(); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent AValue) { FOnClick = std::move(AValue); BindFormEvents(); }
  const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent AValue) { FOnDblClick = std::move(AValue); BindFormEvents(); }
  const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent AValue) { FOnKeyDown = std::move(AValue); BindFormEvents(); }
  const TKeyEvent& OnKeyUp() const { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent AValue) { FOnKeyUp = std::move(AValue); BindFormEvents(); }
  const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent AValue) { FOnKeyPress = std::move(AValue); BindFormEvents(); }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent AValue) { FOnClose = std::move(AValue); BindFormEvents(); }
  const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent AValue) { FOnCloseQuery = std::move(AValue); }
  TNotifyEvent OnPaint;

  // The form's close query: OnCloseQuery, then, when closing is still allowed, LeaveFullScreen.
  void DoCloseQuery(TPersistent* ASender, bool& ACanClose);
  // The form's paint: OnPaint, then, when active, a frame of the whole scene.
  void DoPaint(TPersistent* ASender);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void EnterFullScreen();
  void LeaveFullScreen();
  void BindFormEvents();
  // ABind false: the form keeps none of the viewer's handlers.
  void AssignFormEvents(TViewWindow* AForm, bool ABind);
  Integer RequiredMode() const;
  // Whether the screen shows Width x Height at the ScreenDepth already.
  bool ScreenHasMode() const;
  // Puts entry AIndex in force; a refusal is logged and leaves the desktop mode.
  bool TrySwitch(Integer AIndex);
  // Width x Height, or the form's client size when the mode could not be put in force.
  void FitViewport(bool AModeInForce);

  TViewWindow* FForm = nullptr;                // not owned
  TQVRScreenDepth FScreenDepth = sd32bits;
  bool FActive = false;
  bool FModeSwitched = false;
  Integer FUpdateCount = 0;
  bool FStayOnTop = false;
  TVSyncMode FVSync = vsmSync;
  Integer FRefreshRate = 0;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;            // not owned
  Integer FScreenMode = 0;
  bool FNoRender = true;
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
};

// view_window.h - the windows viewers show a scene in, seen without their toolkit, and the display
// modes full-screen windows use. A view window has a client area and, when it can show OpenGL, a GL
// surface; it paints when invalidated and reports input and close requests in the class library's
// shapes (input.h). Back ends: SDL2 windows (platform/sdl, the engine) and Qt widgets
// (platform/qt_gl, the editor); each registers its class with SetViewWindowClass and its display
// modes with SetDisplayModeDriver.
// Main thread only. Whoever creates a view window owns it.
#pragma once

#include <functional>
#include <memory>

#include "platform/gl/gl_platform.h"
#include "platform/input.h"
#include "rtl/string_list.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// The parent edges a window keeps its distance to when the parent is resized.
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, akBottom>;

class TPopupMenu;

class TViewWindow
{
public:
  TViewWindow();
  virtual ~TViewWindow();
  TViewWindow(const TViewWindow&) = delete;
  TViewWindow& operator=(const TViewWindow&) = delete;

  // The toolkit's window, as parent handles are given to CreateViewWindow: the SDL back end's view
  // window object, or the QWidget.
  virtual void* Handle() const = 0;
  // The GL surface, nullptr for a window that cannot show OpenGL (a Qt host form).
  virtual TGLSurface* Surface() = 0;

  virtual Integer ClientWidth() const = 0;
  virtual Integer ClientHeight() const = 0;
  // The top-left corner of the client area in screen pixels.
  virtual TPoint ClientOrigin() const = 0;
  // In the parent's client pixels (the screen's for a top-level window); a window aligned to its
  // parent's client area keeps that size instead.
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) = 0;
  // alClient covers the parent's client area and follows its size; every other value keeps the bounds.
  virtual void SetAlign(TAlign AAlign) = 0;
  // Outside alClient, a resize of the parent keeps the window's distances to the anchored edges
  // (left and right both: the width follows; neither: the window keeps its place in the middle).
  // A back end whose windows always fill their parent has nothing to do.
  TAnchors Anchors() const { return FAnchors; }
  virtual void SetAnchors(TAnchors AAnchors) { FAnchors = AAnchors; }
  // A disabled window takes no mouse button, move, wheel or key input.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled) { FEnabled = AEnabled; }
  // The tooltip text, shown where the toolkit has tooltips.
  const String& Hint() const { return FHint; }
  virtual void SetHint(const String& AHint) { FHint = AHint; }
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool AVisible) = 0;
  // Asks for a paint (OnPaint) soon; several requests make one paint.
  virtual void Invalidate() = 0;
  // Paints now when a paint is pending.
  virtual void Update() = 0;
  virtual void SetCursor(TCursor ACursor) = 0;
  // Moves the system pointer to a point of the client area (pixels from its top-left corner) when
  // the window has the input focus; false otherwise, and where the platform cannot move it.
  virtual bool WarpPointer(Integer AX, Integer AY) { (void)AX; (void)AY; return false; }
  // Borderless over the whole screen, in the display mode in force (see TDisplayModeDriver);
  // leaving restores the window's earlier bounds.
  virtual void SetFullScreen(bool AFullScreen) = 0;
  virtual bool FullScreen() const = 0;
  virtual void SetStayOnTop(bool AStayOnTop) = 0;
  // The title in the 8-bit code page, or in UTF-16 for a text outside it.
  virtual void SetCaption(const String& ACaption) { (void)ACaption; }
  virtual void SetWideCaption(const WideString& ACaption) { (void)ACaption; }
  // The sample count for a surface that fixes it before it first shows (a Qt view); the SDL back
  // end takes it from the pixel format at CreateContext.
  virtual void SetSamples(Integer ASamples) { (void)ASamples; }

  // Runs the close query, then OnClose (caHide by default): caHide and caFree hide the window,
  // caMinimize minimises it, caNone keeps it. True when the window closed.
  bool Close();

  // Passed as the sender of every event: the object that stands for this window.
  TPersistent* Sender = nullptr;

  TNotifyEvent OnPaint;
  std::function<void(Integer AWidth, Integer AHeight)> OnResize;   // the new client size
  // Contexts can be made now (a Qt view after it first showed; an SDL window never waits).
  TNotifyEvent OnSurfaceReady;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  // A right-button release inside the client area asks for the context menu: OnContextPopup first,
  // then, unless it handled the request, the pop-up menu at the mouse.
  TContextPopupEvent OnContextPopup;
  TPopupMenu* PopupMenu = nullptr;             // not owned: whoever sets it clears it before it goes

  // The back ends report what their toolkit delivered through these, already translated. A button
  // press followed by its release inside the client area is a click; a double press fires OnDblClick
  // and then OnMouseDown with ssDouble, and its release is no click.
  void MouseDown(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY, bool ADouble);
  void MouseUp(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseMove(TShiftState AShift, Integer AX, Integer AY);
  // ADelta in steps of WHEEL_DELTA; AClientPos: the mouse in client pixels (the handler gets it in
  // screen pixels).
  void MouseWheel(TShiftState AShift, Integer ADelta, TPoint AClientPos);
  void KeyDown(Word AKey, TShiftState AShift);
  void KeyUp(Word AKey, TShiftState AShift);
  void KeyPress(char AKey);
  void MouseEnter();
  void MouseLeave();
  void Paint();
  void Resized();
  void SurfaceReady();
  TPoint LastMousePos() const { return FLastMouse; }

protected:
  virtual void Minimize() {}

private:
  bool FClicked = false;                       // a left press started inside and no double press since
  TPoint FLastMouse;
  TAnchors FAnchors{akLeft, akTop};
  bool FEnabled = true;
  String FHint;
};

// Makes a view window inside AParent (a Handle of the same back end), or a top-level window for nullptr.
using TViewWindowClass = std::function<std::unique_ptr<TViewWindow>(void* AParent)>;
void SetViewWindowClass(TViewWindowClass AClass);
bool ViewWindowClassRegistered();
// A new hidden view window of the registered class; raises EGLPlatformError without a class.
std::unique_ptr<TViewWindow> CreateViewWindow(void* AParent);

struct TDisplayMode
{
  Integer Width = 0;
  Integer Height = 0;
  Integer BitsPerPixel = 0;
  Integer RefreshRate = 0;                     // Hz; 0: unknown, or any when asked for
  bool operator==(const TDisplayMode&) const = default;
};

// The display modes of the screen full-screen windows cover.
class TDisplayModeDriver
{
public:
  virtual ~TDisplayModeDriver();
  // The mode the screen shows now: the desktop's, or the mode ChangeMode put in force.
  virtual TDisplayMode CurrentMode() const = 0;
  // Mode number AIndex (from 0) of those the display lists; false past the last.
  virtual bool EnumMode(Integer AIndex, TDisplayMode& AMode) const = 0;
  // Whether ChangeMode would accept AMode.
  virtual bool TestMode(const TDisplayMode& AMode) const = 0;
  // Puts AMode in force for full-screen windows; false when the display refuses it.
  virtual bool ChangeMode(const TDisplayMode& AMode) = 0;
  // Back to the desktop's own mode.
  virtual void RestoreDesktopMode() = 0;
};

// The driver a back end set, nullptr when none did.
TDisplayModeDriver* DisplayModeDriver();
// Replaces (and frees) the driver; nullptr removes it.
void SetDisplayModeDriver(std::unique_ptr<TDisplayModeDriver> ADriver);

// view_window.cpp - what every view window does the same way: clicks, the wheel's position, closing;
// the registered window class and the display-mode driver.
#include "platform/gl/view_window.h"

#include "platform/popup_menu.h"

namespace {

// Kept inside a function so that it is built on first use: a back end may register from its own
// static initialiser, whatever order the source files are initialised in. CurrentDisplayModeDriver
// works the same way.
TViewWindowClass& RegisteredViewWindowClass()
{
  static TViewWindowClass Class;
  return Class;
}

std::unique_ptr<TDisplayModeDriver>& CurrentDisplayModeDriver()
{
  static std::unique_ptr<TDisplayModeDriver> Driver;
  return Driver;
}

}  // namespace

TViewWindow::TViewWindow() = default;
TViewWindow::~TViewWindow() = default;

// Both handlers may be unset; the window then agrees to close and is hidden. A refused query
// returns before OnClose runs.
bool TViewWindow::Close()
{
  bool CanClose = true;
  if (OnCloseQuery)
    OnCloseQuery(Sender, CanClose);
  if (!CanClose)
    return false;
  TCloseAction Action = caHide;
  if (OnClose)
    OnClose(Sender, Action);
  switch (Action) {
    case caNone:
      return false;
    case caMinimize:
      Minimize();
      break;
    // caFree also only hides: the window's memory stays with its owner.
    case caHide:
    case caFree:
      SetVisible(false);
      break;
  }
  return true;
}

void TViewWindow::MouseDown(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY, bool ADouble)
{
  // Stored before the enabled check, so LastMousePos stays current for a disabled window too.
  FLastMouse = {AX, AY};
  if (!FEnabled)
    return;
  if (ADouble) {
    AShift.Include(ssDouble);
    if (AButton == mbLeft) {
      // Cleared so that the release ending a double press does not fire OnClick as well.
      FClicked = false;
      if (OnDblClick)
        OnDblClick(Sender);
    }
  } else if (AButton == mbLeft) {
    FClicked = true;
  }
  if (OnMouseDown)
    OnMouseDown(Sender, AButton, AShift, AX, AY);
}

void TViewWindow::MouseUp(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FLastMouse = {AX, AY};
  if (!FEnabled)
    return;
  // The right and bottom edges are outside: with a client width of 200, X = 199 counts and X = 200
  // does not.
  const bool Inside = AX >= 0 && AY >= 0 && AX < ClientWidth() && AY < ClientHeight();
  if (AButton == mbLeft && FClicked) {
    // The press is used up even when the release falls outside, so no later release can pair with
    // it. OnClick comes before OnMouseUp.
    FClicked = false;
    if (Inside && OnClick)
      OnClick(Sender);
  }
  if (OnMouseUp)
    OnMouseUp(Sender, AButton, AShift, AX, AY);
  if (AButton == mbRight && Inside) {
    bool Handled = false;
    if (OnContextPopup)
      OnContextPopup(Sender, {AX, AY}, Handled);
    if (!Handled && PopupMenu) {
      // The event gets client pixels but the menu screen pixels: origin (100, 50) and mouse (10,
      // 20) open it at (110, 70).
      const TPoint Origin = ClientOrigin();
      PopupMenu->Popup(Origin.X + AX, Origin.Y + AY);
    }
  }
}

void TViewWindow::MouseMove(TShiftState AShift, Integer AX, Integer AY)
{
  FLastMouse = {AX, AY};
  if (!FEnabled)
    return;
  if (OnMouseMove)
    OnMouseMove(Sender, AShift, AX, AY);
}

void TViewWindow::MouseWheel(TShiftState AShift, Integer ADelta, TPoint AClientPos)
{
  if (!FEnabled)
    return;
  const TPoint Origin = ClientOrigin();
  bool Handled = false;
  if (OnMouseWheel)
    OnMouseWheel(Sender, AShift, ADelta, {Origin.X + AClientPos.X, Origin.Y + AClientPos.Y}, Handled);
}

void TViewWindow::KeyDown(Word AKey, TShiftState AShift)
{
  if (!FEnabled)
    return;
  if (OnKeyDown)
    OnKeyDown(Sender, AKey, AShift);
}

void TViewWindow::KeyUp(Word AKey, TShiftState AShift)
{
  if (!FEnabled)
    return;
  if (OnKeyUp)
    OnKeyUp(Sender, AKey, AShift);
}

void TViewWindow::KeyPress(char AKey)
{
  if (!FEnabled)
    return;
  if (OnKeyPress)
    OnKeyPress(Sender, AKey);
}

void TViewWindow::MouseEnter()
{
  if (OnMouseEnter)
    OnMouseEnter(Sender);
}

void TViewWindow::MouseLeave()
{
  // A press is forgotten once the mouse is reported to leave, so coming back and releasing is no
  // click. This happens for a disabled window too.
  FClicked = false;
  if (OnMouseLeave)
    OnMouseLeave(Sender);
}

void TViewWindow::Paint()
{
  if (OnPaint)
    OnPaint(Sender);
}

void TViewWindow::Resized()
{
  if (OnResize)
    OnResize(ClientWidth(), ClientHeight());
}

void TViewWindow::SurfaceReady()
{
  if (OnSurfaceReady)
    OnSurfaceReady(Sender);
}

void SetViewWindowClass(TViewWindowClass AClass)
{
  RegisteredViewWindowClass() = std::move(AClass);
}

bool ViewWindowClassRegistered()
{
  return bool(RegisteredViewWindowClass());
}

std::unique_ptr<TViewWindow> CreateViewWindow(void* AParent)
{
  // Checked first because calling an empty std::function would throw std::bad_function_call
  // instead of the platform's own error.
  if (!RegisteredViewWindowClass())
    throw EGLPlatformError("No view window class is registered");
  return RegisteredViewWindowClass()(AParent);
}

TDisplayModeDriver::~TDisplayModeDriver() = default;

TDisplayModeDriver* DisplayModeDriver()
{
  return CurrentDisplayModeDriver().get();
}

// Assigning deletes the previous driver, so a pointer taken earlier from DisplayModeDriver must
// not be used afterwards.
void SetDisplayModeDriver(std::unique_ptr<TDisplayModeDriver> ADriver)
{
  CurrentDisplayModeDriver() = std::move(ADriver);
}

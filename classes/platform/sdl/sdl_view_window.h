// sdl_view_window.h - view windows over SDL2, for the engine. A top-level view window is an SDL window
// with an OpenGL surface; it takes the events of that window from the SDL event loop and translates
// them (one table from SDL keys to Windows virtual-key codes). SDL has no child windows: a view window
// made inside another covers its parent's client area and renders into the parent's SDL window; it
// receives the mouse (the topmost visible one does), while its parent keeps the keys, the wheel and
// the close requests. The display modes are those SDL lists for the first display.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/gl/view_window.h"

union SDL_Event;

class TSDLViewWindow : public TViewWindow, public TGLSurface
{
public:
  // AParent: another TSDLViewWindow to cover, or nullptr for a top-level window (hidden, resizable,
  // 640 x 480). Throws EGLPlatformError when SDL cannot make the window.
  explicit TSDLViewWindow(TSDLViewWindow* AParent = nullptr);
  ~TSDLViewWindow() override;

  void* Handle() const override { return const_cast<TSDLViewWindow*>(this); }
  TGLSurface* Surface() override { return this; }
  Integer ClientWidth() const override;
  Integer ClientHeight() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetAlign(TAlign AAlign) override { FAlign = AAlign; }
  bool Visible() const override;
  void SetVisible(bool AVisible) override;
  void Invalidate() override;
  void Update() override;
  void SetCursor(TCursor ACursor) override;
  bool WarpPointer(Integer AX, Integer AY) override;
  void SetFullScreen(bool AFullScreen) override;
  bool FullScreen() const override;
  void SetStayOnTop(bool AStayOnTop) override;
  void SetCaption(const String& ACaption) override;
  void SetWideCaption(const WideString& ACaption) override;
  const String& CaptionUtf8() const { return FCaption; }

  // A context on the SDL window. When the window lacks what AFormat asks (alpha, stencil, samples,
  // double buffering), the SDL window is made again with it first: contexts on the old one go.
  std::unique_ptr<TGLPlatformContext> CreateContext(const TGLPixelFormat& AFormat) override;
  Integer Width() const override { return ClientWidth(); }
  Integer Height() const override { return ClientHeight(); }

  // One event of the SDL window; the event loop's window handler calls it.
  void HandleEvent(const SDL_Event& AEvent);
  TSDLViewWindow* Parent() const { return FParent; }
  // The SDL_Window (the parent's for a covering window); it changes when the window is made again.
  void* SDLWindow() const;

protected:
  void Minimize() override;

private:
  friend class TSDLDisplayModeDriver;
  void MakeNativeWindow(const TGLPixelFormat& AFormat);
  void DropNativeWindow();
  void ApplyFullScreen();
  void SetCaptionUtf8(const String& ACaption);
  void PaintAll();
  void ResizedAll();                           // this window's and its covering windows' OnResize
  void ApplyCursor();
  TSDLViewWindow* Top();
  // The window that gets the mouse: the topmost visible covering window, else this one.
  TViewWindow* MouseTarget();
  void RunChildDestroyWatchers();

  TSDLViewWindow* FParent = nullptr;           // not owned
  std::vector<TSDLViewWindow*> FChildren;      // not owned; newest last
  std::unique_ptr<TGLWindow> FWindow;          // top-level windows only
  Cardinal FWindowID = 0;
  Cardinal FPaintTarget = 0;                   // the event-loop target that runs pending paints
  bool FPaintPending = false;
  bool FPaintPosted = false;
  bool FVisible = false;
  bool FFullScreen = false;
  bool FStayOnTop = false;
  bool FMouseInside = false;
  TAlign FAlign = alNone;
  TCursor FCursor = crDefault;
  Cardinal FButtons = 0;                       // SDL button mask of the buttons held
  Integer FLeft = 0, FTop = 0, FWidth = 640, FHeight = 480;   // the bounds outside full screen
  String FCaption = "Tervane";                 // UTF-8
};

// Registers TSDLViewWindow as the view window class and, unless a driver is set already, the SDL
// display modes as the display-mode driver. Starts SDL's video subsystem; raises EGLPlatformError
// when it cannot.
void UseSDLViewWindows();

// Installs the display-mode driver of SDL's modes (unless a driver is set already) without
// registering the view windows, for programs that only list or test modes. Starts SDL's video
// subsystem; false with AError when it cannot.
bool UseSDLDisplayModes(String* AError = nullptr);

// Installs SDL's keyboard and mouse state as the system keyboard (platform/system_keyboard.h): the
// keys of the key table, the three mouse buttons and the caps lock.
void UseSDLSystemKeyboard();

// sdl_view_window.cpp - SDL2 view windows, their key table, and the SDL display modes.
#include "platform/sdl/sdl_view_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/sdl/sdl_display_modes.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/system_cursors.h"
#include "platform/system_keyboard.h"
#include "rtl/codepage.h"

namespace {

// The message Invalidate posts to FPaintTarget. The target's handler does not look at the message,
// so only its arrival counts.
constexpr Cardinal WM_PAINT_MESSAGE = 0x000F;

// Live top-level windows: the display modes apply to those in full screen.
std::vector<TSDLViewWindow*>& SDLTopWindows()
{
  static std::vector<TSDLViewWindow*> Windows;
  return Windows;
}

void StartSDLVideo()
{
  if (SDL_WasInit(SDL_INIT_VIDEO))
    return;
  // Closing the last window is a close request like any other: the program's close query decides.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw EGLPlatformError(String("Unable to start SDL video: ") + SDL_GetError());
}

// Windows virtual-key codes by SDL scancode (the key's place on a US keyboard). Letters and digits
// follow the layout instead when the key produces an ASCII letter or digit (see VirtualKeyOf).
struct TSDLKeyRow { SDL_Scancode Scancode; Word Key; };
// Several scancodes may share one code: both Ctrl keys give VK_CONTROL, and both Enter keys
// VK_RETURN. VirtualKeyOf looks rows up by scancode, while UseSDLSystemKeyboard walks them all.
// Most function keys are counted from VK_F1, so F5 is VK_F1 + 4.
constexpr TSDLKeyRow SDLKeyTable[] = {
  {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_B, 'B'}, {SDL_SCANCODE_C, 'C'}, {SDL_SCANCODE_D, 'D'},
  {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_F, 'F'}, {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'},
  {SDL_SCANCODE_I, 'I'}, {SDL_SCANCODE_J, 'J'}, {SDL_SCANCODE_K, 'K'}, {SDL_SCANCODE_L, 'L'},
  {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_N, 'N'}, {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'},
  {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_R, 'R'}, {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_T, 'T'},
  {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_V, 'V'}, {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_X, 'X'},
  {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_Z, 'Z'},
  {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'}, {SDL_SCANCODE_4, '4'},
  {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'},
  {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'},
  {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
  {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE},
  {SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
  {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
  {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
  {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2}, {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
  {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
  {SDL_SCANCODE_F1, VK_F1}, {SDL_SCANCODE_F2, VK_F1 + 1}, {SDL_SCANCODE_F3, VK_F1 + 2}, {SDL_SCANCODE_F4, VK_F1 + 3},
  {SDL_SCANCODE_F5, VK_F1 + 4}, {SDL_SCANCODE_F6, VK_F1 + 5}, {SDL_SCANCODE_F7, VK_F1 + 6},
  {SDL_SCANCODE_F8, VK_F1 + 7}, {SDL_SCANCODE_F9, VK_F1 + 8}, {SDL_SCANCODE_F10, VK_F1 + 9},
  {SDL_SCANCODE_F11, VK_F11}, {SDL_SCANCODE_F12, VK_F12}, {SDL_SCANCODE_F13, VK_F1 + 12},
  {SDL_SCANCODE_F14, VK_F1 + 13}, {SDL_SCANCODE_F15, VK_F1 + 14}, {SDL_SCANCODE_F16, VK_F1 + 15},
  {SDL_SCANCODE_F17, VK_F1 + 16}, {SDL_SCANCODE_F18, VK_F1 + 17}, {SDL_SCANCODE_F19, VK_F1 + 18},
  {SDL_SCANCODE_F20, VK_F1 + 19}, {SDL_SCANCODE_F21, VK_F1 + 20}, {SDL_SCANCODE_F22, VK_F1 + 21},
  {SDL_SCANCODE_F23, VK_F1 + 22}, {SDL_SCANCODE_F24, VK_F24},
  {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL}, {SDL_SCANCODE_PAUSE, VK_PAUSE},
  {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME}, {SDL_SCANCODE_PAGEUP, VK_PRIOR},
  {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
  {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT}, {SDL_SCANCODE_DOWN, VK_DOWN}, {SDL_SCANCODE_UP, VK_UP},
  {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
  {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD}, {SDL_SCANCODE_KP_ENTER, VK_RETURN},
  {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2}, {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3},
  {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5}, {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6},
  {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8}, {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
  {SDL_SCANCODE_KP_0, VK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL}, {SDL_SCANCODE_APPLICATION, VK_APPS},
  {SDL_SCANCODE_HELP, VK_HELP}, {SDL_SCANCODE_SELECT, VK_SELECT}, {SDL_SCANCODE_EXECUTE, VK_EXECUTE},
  {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_CLEAR, VK_CLEAR}, {SDL_SCANCODE_SEPARATOR, VK_SEPARATOR},
  {SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDL_SCANCODE_LSHIFT, VK_SHIFT}, {SDL_SCANCODE_LALT, VK_MENU},
  {SDL_SCANCODE_LGUI, VK_LWIN}, {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_RSHIFT, VK_SHIFT},
  {SDL_SCANCODE_RALT, VK_MENU}, {SDL_SCANCODE_RGUI, VK_RWIN},
};

// 0 for a key without a virtual-key code.
Word VirtualKeyOf(const SDL_Keysym& AKey)
{
  const SDL_Keycode Code = AKey.sym;
  // The keycode follows the layout: on a French keyboard the key in the US Q position reports
  // SDLK_a and gives 'A', where the table would give 'Q'. Digit keycodes are ASCII already and
  // need no conversion.
  if (Code >= SDLK_a && Code <= SDLK_z)
    return Word('A' + (Code - SDLK_a));
  if (Code >= SDLK_0 && Code <= SDLK_9)
    return Word(Code);
  // Built once, on the first call. emplace keeps the first row of a scancode that is listed twice.
  static const std::map<SDL_Scancode, Word> ByScancode = [] {
    std::map<SDL_Scancode, Word> M;
    for (const TSDLKeyRow& R : SDLKeyTable)
      M.emplace(R.Scancode, R.Key);
    return M;
  }();
  const auto It = ByScancode.find(AKey.scancode);
  return It != ByScancode.end() ? It->second : 0;
}

TShiftState ShiftOf(Cardinal AModifiers, Cardinal AButtons)
{
  TShiftState S;
  if (AModifiers & KMOD_SHIFT)
    S.Include(ssShift);
  if (AModifiers & KMOD_CTRL)
    S.Include(ssCtrl);
  if (AModifiers & KMOD_ALT)
    S.Include(ssAlt);
  // AButtons uses SDL's button mask bits, the form in which HandleEvent keeps FButtons.
  if (AButtons & SDL_BUTTON_LMASK)
    S.Include(ssLeft);
  if (AButtons & SDL_BUTTON_RMASK)
    S.Include(ssRight);
  if (AButtons & SDL_BUTTON_MMASK)
    S.Include(ssMiddle);
  return S;
}

std::optional<TMouseButton> MouseButtonOf(Uint8 AButton)
{
  switch (AButton) {
    case SDL_BUTTON_LEFT: return mbLeft;
    case SDL_BUTTON_RIGHT: return mbRight;
    case SDL_BUTTON_MIDDLE: return mbMiddle;
    // Further buttons have no TMouseButton; HandleEvent drops their events.
    default: return std::nullopt;
  }
}

// The characters a key press produces besides text input: the control characters of Enter,
// Backspace, Tab and Escape, and Ctrl with a letter.
char ControlCharOf(Word AKey, Cardinal AModifiers)
{
  switch (AKey) {
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return '\x1B';
    default: break;
  }
  // Ctrl+C gives 'C' - 'A' + 1 = 3. Ctrl with Alt is left out because AltGr can be reported as
  // that pair while it types an ordinary character through text input. The 0 below means no
  // character.
  if ((AModifiers & KMOD_CTRL) && !(AModifiers & KMOD_ALT) && AKey >= 'A' && AKey <= 'Z')
    return char(AKey - 'A' + 1);
  return 0;
}

SDL_SystemCursor SystemCursorOf(TCursor ACursor)
{
  switch (ACursor) {
    case crCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case crIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case crSizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    // The splitter cursors borrow the resize arrows: crVSplit the up-down one, crHSplit the
    // left-right one.
    case crSizeNS: case crVSplit: return SDL_SYSTEM_CURSOR_SIZENS;
    case crSizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case crSizeWE: case crHSplit: return SDL_SYSTEM_CURSOR_SIZEWE;
    case crHourGlass: case crSQLWait: return SDL_SYSTEM_CURSOR_WAIT;
    case crAppStart: return SDL_SYSTEM_CURSOR_WAITARROW;
    case crNo: case crNoDrop: return SDL_SYSTEM_CURSOR_NO;
    case crHandPoint: return SDL_SYSTEM_CURSOR_HAND;
    case crSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The colour cursor of a number of the screen cursor table, made again when its entry changed;
// nullptr for a number without a picture.
SDL_Cursor* ScreenCursorOf(TCursor ACursor)
{
  struct TMade { Cardinal Generation = 0; SDL_Cursor* Cursor = nullptr; };
  static std::map<TCursor, TMade> Made;
  // Zero and negative numbers are not looked up here; for them ApplyCursor goes on to
  // SystemCursorOf.
  const TScreenCursorPicture* Picture = ACursor > 0 ? ScreenCursorPicture(ACursor) : nullptr;
  if (!Picture)
    return nullptr;
  TMade& M = Made[ACursor];
  const Cardinal Generation = ScreenCursorGeneration(ACursor);
  if (M.Cursor && M.Generation == Generation)
    return M.Cursor;
  if (M.Cursor)
    SDL_FreeCursor(M.Cursor);
  // The entry gets its new generation before the picture is built. If building fails, Cursor stays
  // null and the test above fails next time, so the next call tries again.
  M = TMade{Generation, nullptr};
  // SDL does not copy these pixels into the surface, so Pixels has to live until the surface is
  // freed. The pitch is in bytes, four per pixel: a picture 32 wide has rows of 128.
  std::vector<Byte> Pixels = Picture->ToRGBA();
  if (SDL_Surface* S = SDL_CreateRGBSurfaceWithFormatFrom(Pixels.data(), Picture->Width, Picture->Height, 32,
                                                         Picture->Width * 4, SDL_PIXELFORMAT_RGBA32)) {
    M.Cursor = SDL_CreateColorCursor(S, Picture->SpotX, Picture->SpotY);
    SDL_FreeSurface(S);
  }
  return M.Cursor;
}

// Whether a window made with AHave can serve a context that asks for AWant. Alpha, stencil and
// depth may exceed the request, but samples and double buffering must match exactly. A wish for 32
// depth bits is met by 24, as min(32, 24) is 24.
bool Satisfies(const TGLPixelFormat& AHave, const TGLPixelFormat& AWant)
{
  // Depths beyond 24 bits and float colour are not offered by window surfaces: the nearest is taken.
  return AHave.AlphaBits >= AWant.AlphaBits && AHave.StencilBits >= AWant.StencilBits &&
         AHave.DepthBits >= std::min(AWant.DepthBits, 24) && AHave.Samples == AWant.Samples &&
         AHave.DoubleBuffered == AWant.DoubleBuffered;
}

// The format each top-level window starts with, and the base CreateContext extends when it has to
// make the window again.
TGLPixelFormat DefaultWindowFormat()
{
  TGLPixelFormat F;
  F.ColorBits = 32;
  F.DepthBits = 24;
  F.StencilBits = 8;
  F.DoubleBuffered = true;
  return F;
}

}  // namespace

// The modes of display 0: those SDL lists (with the desktop mode added when SDL leaves it out), one
// of them in force for full-screen windows after ChangeMode.
class TSDLDisplayModeDriver : public TDisplayModeDriver
{
public:
  TDisplayMode CurrentMode() const override { return FInForce ? FInForceMode : Desktop(); }

  bool EnumMode(Integer AIndex, TDisplayMode& AMode) const override
  {
    // The list is read from SDL on each call, so an index holds only as long as SDL's list stays
    // the same.
    const std::vector<TDisplayMode> Modes = Listed();
    if (AIndex < 0 || AIndex >= Integer(Modes.size()))
      return false;
    AMode = Modes[size_t(AIndex)];
    return true;
  }

  bool TestMode(const TDisplayMode& AMode) const override { return Find(AMode).has_value(); }

  bool ChangeMode(const TDisplayMode& AMode) override
  {
    const std::optional<TDisplayMode> Mode = Find(AMode);
    // SDL may answer with a larger mode than the one asked for, so the size is compared again. The
    // format of 0 leaves the pixel format to SDL; the colour depth is checked by Find alone.
    SDL_DisplayMode Wanted{0, AMode.Width, AMode.Height, AMode.RefreshRate, nullptr}, Closest{};
    if (!Mode || !SDL_GetClosestDisplayMode(0, &Wanted, &Closest) || Closest.w != AMode.Width ||
        Closest.h != AMode.Height)
      return false;
    // For the desktop's own mode FInForce stays empty, and ApplyFullScreen then uses desktop full
    // screen without a mode switch.
    FInForce.reset();
    if (!(*Mode == Desktop())) {
      FInForce = Closest;
      FInForceMode = *Mode;
    }
    bool Applied = true;
    // FInForce has to be set by now, because ApplyFullScreen reads it back through InForce.
    // Windows that are not full screen are left alone and pick the mode up when they go full
    // screen; with no full-screen window the change succeeds at once.
    for (TSDLViewWindow* W : SDLTopWindows())
      if (W->FFullScreen) {
        W->ApplyFullScreen();
        Applied = Applied && W->FullScreen();
      }
    if (!Applied)
      FInForce.reset();
    return Applied;
  }

  void RestoreDesktopMode() override
  {
    if (!FInForce)
      return;
    // Cleared before the loop, so that ApplyFullScreen finds no mode in force and puts each window
    // into desktop full screen.
    FInForce.reset();
    for (TSDLViewWindow* W : SDLTopWindows())
      if (W->FFullScreen)
        W->ApplyFullScreen();
  }

  // Null while the desktop mode is in use. The pointer refers to the driver's own field, so it
  // must not be kept across ChangeMode or RestoreDesktopMode.
  const SDL_DisplayMode* InForce() const { return FInForce ? &*FInForce : nullptr; }

private:
  static TDisplayMode ModeOf(const TSDLDisplayModeInfo& AInfo)
  {
    return {AInfo.Width, AInfo.Height, AInfo.BitsPerPixel, AInfo.RefreshRate};
  }

  static TDisplayMode Desktop()
  {
    const std::vector<TSDLDisplayModeInfo> All = ListSDLDisplayModes();
    return All.empty() ? TDisplayMode() : ModeOf(All.front());
  }

  // Every listed mode of a size, once; the desktop's comes first when SDL leaves it out.
  static std::vector<TDisplayMode> Listed()
  {
    std::vector<TDisplayMode> Modes;
    const std::vector<TSDLDisplayModeInfo> All = ListSDLDisplayModes();
    // Element 0 is the desktop mode that ListSDLDisplayModes puts in front, so SDL's own list
    // starts at 1.
    for (size_t I = 1; I < All.size(); ++I)
      if (All[I].Width > 0 && All[I].Height > 0)
        Modes.push_back(ModeOf(All[I]));
    // If the desktop mode is among SDL's modes it keeps its place there; otherwise it is inserted
    // at index 0.
    if (!All.empty() && All[0].Width > 0 && std::find(Modes.begin(), Modes.end(), ModeOf(All[0])) == Modes.end())
      Modes.insert(Modes.begin(), ModeOf(All[0]));
    return Modes;
  }

  // The listed mode of exactly that size and depth (and rate, when one is asked for).
  static std::optional<TDisplayMode> Find(const TDisplayMode& AMode)
  {
    // With a rate of 0 or less, the first listed mode of that size and depth wins, whatever its
    // rate.
    for (const TDisplayMode& L : Listed())
      if (L.Width == AMode.Width && L.Height == AMode.Height && L.BitsPerPixel == AMode.BitsPerPixel &&
          (AMode.RefreshRate <= 0 || L.RefreshRate == AMode.RefreshRate))
        return L;
    return std::nullopt;
  }

  // Set only while a mode other than the desktop's is chosen. This is the form SDL needs;
  // FInForceMode is the same choice as callers see it, and has meaning only while this one is set.
  std::optional<SDL_DisplayMode> FInForce;
  TDisplayMode FInForceMode;
};

namespace {

TSDLDisplayModeDriver* SDLDisplayModes()
{
  // Null when no driver is installed or when it is of another class; callers then behave as if no
  // mode were in force.
  return dynamic_cast<TSDLDisplayModeDriver*>(DisplayModeDriver());
}

}  // namespace

// A window with a parent covers it and has no SDL window of its own: size, painting and input all
// go through the parent. Only a top-level window makes an SDL window, joins SDLTopWindows and gets
// a paint target.
TSDLViewWindow::TSDLViewWindow(TSDLViewWindow* AParent) : FParent(AParent)
{
  StartSDLVideo();
  if (FParent) {
    FParent->FChildren.push_back(this);
    FAlign = alClient;
    return;
  }
  MakeNativeWindow(DefaultWindowFormat());
  SDLTopWindows().push_back(this);
  // Without a main loop there is no target. Invalidate then only marks the window, and painting
  // waits for a call of Update or an exposed event.
  if (TEventLoop* Loop = TEventLoop::Main())
    FPaintTarget = Loop->AllocateTarget([this](TMessage&) {
      // Cleared before painting, so that an Invalidate made while painting can post the next
      // message.
      FPaintPosted = false;
      Update();
    });
}

TSDLViewWindow::~TSDLViewWindow()
{
  // Runs while the SDL window still exists, so that watchers can let go of what they hold on it.
  RunDestroyWatchers();
  if (FParent) {
    auto& C = FParent->FChildren;
    C.erase(std::remove(C.begin(), C.end(), this), C.end());
    // The parent has to paint again what this window covered.
    FParent->Invalidate();
    return;
  }
  // Covering windows outlive nothing of ours: they lose their parent.
  for (TSDLViewWindow* Child : FChildren) {
    Child->RunDestroyWatchers();
    Child->FParent = nullptr;
  }
  // The target's handler holds this pointer, so the target is released before the object goes.
  if (FPaintTarget && TEventLoop::Main())
    TEventLoop::Main()->ReleaseTarget(FPaintTarget);
  auto& Tops = SDLTopWindows();
  Tops.erase(std::remove(Tops.begin(), Tops.end(), this), Tops.end());
  DropNativeWindow();
}

TSDLViewWindow* TSDLViewWindow::Top()
{
  // Goes up a single level, so a parent is expected to be a top-level window itself.
  return FParent ? FParent : this;
}

void* TSDLViewWindow::SDLWindow() const
{
  if (FParent)
    return FParent->SDLWindow();
  return FWindow ? FWindow->Handle() : nullptr;
}

void TSDLViewWindow::MakeNativeWindow(const TGLPixelFormat& AFormat)
{
  // Built from the stored fields, not from arguments, so a window made again by CreateContext
  // keeps its caption, size, visibility, position, stay-on-top and full-screen state.
  FWindow = std::make_unique<TGLWindow>(FCaption, FWidth, FHeight, AFormat, FVisible, SDL_WINDOW_RESIZABLE);
  SDL_Window* W = static_cast<SDL_Window*>(FWindow->Handle());
  FWindowID = SDL_GetWindowID(W);
  // A position of 0, 0 counts as not set and leaves the placement to TGLWindow.
  if (FLeft != 0 || FTop != 0)
    SDL_SetWindowPosition(W, FLeft, FTop);
  SDL_SetWindowAlwaysOnTop(W, FStayOnTop ? SDL_TRUE : SDL_FALSE);
  // Handlers are kept by window ID, and a remade window is registered under its own ID. Input for
  // covering windows arrives here too and is passed on by HandleEvent.
  if (auto* Loop = dynamic_cast<TSDLEventLoop*>(TEventLoop::Main()))
    Loop->SetWindowHandler(FWindowID, [this](const SDL_Event& AEvent) { HandleEvent(AEvent); });
  if (FFullScreen)
    ApplyFullScreen();
}

void TSDLViewWindow::DropNativeWindow()
{
  if (!FWindow)
    return;
  // The handler is removed while FWindowID still names the window; the ID is cleared only after
  // that.
  if (auto* Loop = dynamic_cast<TSDLEventLoop*>(TEventLoop::Main()))
    Loop->RemoveWindowHandler(FWindowID);
  FWindow.reset();
  FWindowID = 0;
}

void TSDLViewWindow::RunChildDestroyWatchers()
{
  for (TSDLViewWindow* Child : FChildren)
    Child->RunDestroyWatchers();
  RunDestroyWatchers();
}

std::unique_ptr<TGLPlatformContext> TSDLViewWindow::CreateContext(const TGLPixelFormat& AFormat)
{
  TSDLViewWindow* T = Top();
  // A covering window whose parent was destroyed has a null FParent, so Top gives the window
  // itself, which has no SDL window.
  if (!T->FWindow)
    throw EGLPlatformError("The view window has lost its parent window");
  if (!Satisfies(T->FWindow->Format(), AFormat)) {
    // A window's pixel format is fixed when it is made: make the SDL window again, and let every
    // context on the old one go first.
    TGLPixelFormat F = DefaultWindowFormat();
    // Starts from the defaults and only raises them: a request for 8 alpha and 0 stencil bits
    // gives 8 alpha bits and keeps the 8 stencil bits. Depth stays at 24, the most Satisfies asks
    // for.
    F.AlphaBits = std::max(F.AlphaBits, AFormat.AlphaBits);
    F.StencilBits = std::max(F.StencilBits, AFormat.StencilBits);
    F.Samples = AFormat.Samples;
    F.DoubleBuffered = AFormat.DoubleBuffered;
    // The covering windows draw on the same SDL window, so their watchers run too, and all of them
    // before the old window is dropped.
    T->RunChildDestroyWatchers();
    T->DropNativeWindow();
    T->MakeNativeWindow(F);
  }
  return CreateWindowGLContext(*T->FWindow);
}

Integer TSDLViewWindow::ClientWidth() const
{
  if (FParent)
    return FParent->ClientWidth();
  return FWindow ? FWindow->Width() : 0;
}

Integer TSDLViewWindow::ClientHeight() const
{
  if (FParent)
    return FParent->ClientHeight();
  return FWindow ? FWindow->Height() : 0;
}

bool TSDLViewWindow::WarpPointer(Integer AX, Integer AY)
{
  auto* W = static_cast<SDL_Window*>(SDLWindow());
  // The pointer is moved only while the window has the keyboard focus; false tells the caller that
  // it stayed where it was.
  if (!W || !(SDL_GetWindowFlags(W) & SDL_WINDOW_INPUT_FOCUS))
    return false;
  SDL_WarpMouseInWindow(W, AX, AY);
  return true;
}

TPoint TSDLViewWindow::ClientOrigin() const
{
  if (FParent)
    return FParent->ClientOrigin();
  int X = 0, Y = 0;
  if (FWindow)
    SDL_GetWindowPosition(static_cast<SDL_Window*>(FWindow->Handle()), &X, &Y);
  return {X, Y};
}

void TSDLViewWindow::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight)
{
  if (FParent)
    return;
  // Stored even when there is no SDL window or it is full screen: MakeNativeWindow or leaving full
  // screen applies the values later. Width and height are raised to at least 1.
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 1);
  FHeight = std::max(AHeight, 1);
  if (!FWindow || FFullScreen)
    return;
  SDL_Window* W = static_cast<SDL_Window*>(FWindow->Handle());
  SDL_SetWindowPosition(W, FLeft, FTop);
  const Integer OldWidth = ClientWidth(), OldHeight = ClientHeight();
  SDL_SetWindowSize(W, FWidth, FHeight);
  // A plain move announces no resize. A size change that shows only later arrives as
  // SDL_WINDOWEVENT_SIZE_CHANGED in HandleEvent.
  if (ClientWidth() != OldWidth || ClientHeight() != OldHeight)
    ResizedAll();
}

void TSDLViewWindow::ResizedAll()
{
  Resized();
  for (TSDLViewWindow* Child : std::vector<TSDLViewWindow*>(FChildren))
    Child->Resized();
}

bool TSDLViewWindow::Visible() const
{
  return FVisible;
}

void TSDLViewWindow::SetVisible(bool AVisible)
{
  if (AVisible == FVisible)
    return;
  FVisible = AVisible;
  // There is no SDL window to show or hide here. Painting the parent again is enough, since
  // PaintAll leaves out children that are not visible.
  if (FParent) {
    FParent->Invalidate();
    return;
  }
  if (!FWindow)
    return;
  if (AVisible)
    SDL_ShowWindow(static_cast<SDL_Window*>(FWindow->Handle()));
  else
    SDL_HideWindow(static_cast<SDL_Window*>(FWindow->Handle()));
  Invalidate();
}

void TSDLViewWindow::Invalidate()
{
  if (FParent) {
    FParent->Invalidate();
    return;
  }
  // Two flags work together: FPaintPending says the contents are out of date, FPaintPosted that a
  // message is on its way. Three calls in a row therefore post one message and lead to one paint.
  FPaintPending = true;
  TEventLoop* Loop = TEventLoop::Main();
  // The flag is set only when the post succeeded, so after a failure the next Invalidate tries
  // again.
  if (!FPaintPosted && Loop && FPaintTarget && Loop->PostMessage(FPaintTarget, WM_PAINT_MESSAGE))
    FPaintPosted = true;
}

void TSDLViewWindow::Update()
{
  if (FParent) {
    FParent->Update();
    return;
  }
  // A paint message that arrives after a direct Update finds nothing pending and paints nothing.
  if (!FPaintPending)
    return;
  // Cleared before painting, so that an Invalidate from inside Paint is kept for another round.
  FPaintPending = false;
  PaintAll();
}

void TSDLViewWindow::PaintAll()
{
  Paint();
  // A covering window may go while another paints: walk a copy.
  const std::vector<TSDLViewWindow*> Children = FChildren;
  // A child from the copy is dereferenced only after it was found in the live list. Later children
  // paint over earlier ones, which is why MouseTarget searches from the end.
  for (TSDLViewWindow* Child : Children)
    if (std::find(FChildren.begin(), FChildren.end(), Child) != FChildren.end() && Child->FVisible)
      Child->Paint();
}

void TSDLViewWindow::SetCursor(TCursor ACursor)
{
  FCursor = ACursor;
  // SDL's enter and leave events reach the top-level window only, so a covering window asks its
  // parent. When the pointer is elsewhere, the next enter event applies the cursor.
  if (FMouseInside || (FParent && FParent->FMouseInside))
    ApplyCursor();
}

void TSDLViewWindow::ApplyCursor()
{
  TCursor Cursor = FCursor;
  // The cursor shown is that of the window under the pointer, which need not be the one whose
  // cursor was just set.
  if (TViewWindow* Target = Top()->MouseTarget(); Target != this && Target != nullptr)
    Cursor = static_cast<TSDLViewWindow*>(Target)->FCursor;
  if (Cursor == crNone) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (SDL_Cursor* Picture = ScreenCursorOf(Cursor)) {
    SDL_SetCursor(Picture);
    // Needed after crNone, which has hidden the pointer.
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  // One SDL cursor per shape, shared by all windows and kept for later calls. A shape that could
  // not be made stays null and is tried again next time.
  static std::map<SDL_SystemCursor, SDL_Cursor*> Cursors;
  const SDL_SystemCursor Id = SystemCursorOf(Cursor);
  SDL_Cursor*& C = Cursors[Id];
  if (!C)
    C = SDL_CreateSystemCursor(Id);
  if (C)
    SDL_SetCursor(C);
  SDL_ShowCursor(SDL_ENABLE);
}

void TSDLViewWindow::SetFullScreen(bool AFullScreen)
{
  if (FParent) {
    FParent->SetFullScreen(AFullScreen);
    return;
  }
  if (AFullScreen == FFullScreen)
    return;
  // Records what is wanted, and ApplyFullScreen acts on it. FullScreen reports what SDL really
  // did.
  FFullScreen = AFullScreen;
  ApplyFullScreen();
}

void TSDLViewWindow::ApplyFullScreen()
{
  if (!FWindow)
    return;
  SDL_Window* W = static_cast<SDL_Window*>(FWindow->Handle());
  const Integer OldWidth = ClientWidth(), OldHeight = ClientHeight();
  if (FFullScreen) {
    // Starting from -1 sends both cases to desktop full screen: no mode in force, and a mode SDL
    // refused.
    int Result = -1;
    if (const TSDLDisplayModeDriver* Modes = SDLDisplayModes(); Modes && Modes->InForce()) {
      SDL_DisplayMode Mode = *Modes->InForce();
      Result = SDL_SetWindowDisplayMode(W, &Mode) == 0 ? SDL_SetWindowFullscreen(W, SDL_WINDOW_FULLSCREEN) : -1;
    }
    if (Result != 0)
      Result = SDL_SetWindowFullscreen(W, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (Result != 0)
      fprintf(stderr, "The window cannot go full screen: %s\n", SDL_GetError());
  } else {
    SDL_SetWindowFullscreen(W, 0);
    // Some video drivers keep the full-screen size: the window gets its own bounds back.
    SDL_SetWindowSize(W, FWidth, FHeight);
    SDL_SetWindowPosition(W, FLeft, FTop);
  }
  if (ClientWidth() != OldWidth || ClientHeight() != OldHeight)
    ResizedAll();
  Invalidate();
}

bool TSDLViewWindow::FullScreen() const
{
  if (FParent)
    return FParent->FullScreen();
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test sees both
  // kinds of full screen.
  return FWindow && FFullScreen &&
         (SDL_GetWindowFlags(static_cast<SDL_Window*>(FWindow->Handle())) & SDL_WINDOW_FULLSCREEN) != 0;
}

void TSDLViewWindow::SetStayOnTop(bool AStayOnTop)
{
  if (FParent) {
    FParent->SetStayOnTop(AStayOnTop);
    return;
  }
  // Stored as well, for when MakeNativeWindow builds the window again.
  FStayOnTop = AStayOnTop;
  if (FWindow)
    SDL_SetWindowAlwaysOnTop(static_cast<SDL_Window*>(FWindow->Handle()), AStayOnTop ? SDL_TRUE : SDL_FALSE);
}

// SDL takes titles in UTF-8, so both caption setters convert first and FCaption holds UTF-8.
void TSDLViewWindow::SetCaption(const String& ACaption) { SetCaptionUtf8(AnsiToUtf8(ACaption)); }

void TSDLViewWindow::SetWideCaption(const WideString& ACaption) { SetCaptionUtf8(WideToUtf8(ACaption)); }

void TSDLViewWindow::SetCaptionUtf8(const String& ACaption)
{
  if (FParent)
    return;
  FCaption = ACaption;
  if (FWindow)
    SDL_SetWindowTitle(static_cast<SDL_Window*>(FWindow->Handle()), FCaption.c_str());
}

void TSDLViewWindow::Minimize()
{
  if (TSDLViewWindow* T = Top(); T->FWindow)
    SDL_MinimizeWindow(static_cast<SDL_Window*>(T->FWindow->Handle()));
}

TViewWindow* TSDLViewWindow::MouseTarget()
{
  // From the last child to the first, the reverse of the painting order, so the topmost visible
  // window gets the mouse. With no visible child it is this window.
  for (auto It = FChildren.rbegin(); It != FChildren.rend(); ++It)
    if ((*It)->FVisible)
      return *It;
  return this;
}

void TSDLViewWindow::HandleEvent(const SDL_Event& AEvent)
{
  switch (AEvent.type) {
    case SDL_WINDOWEVENT:
      switch (AEvent.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
          // SDL reports that the contents are lost. Without the mark Update would return at once;
          // with it the window is painted now, not through a posted message.
          FPaintPending = true;
          Update();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // FWidth and FHeight keep the size to go back to after full screen, so a full-screen
          // size must not overwrite them. The same holds for the position in the moved event
          // below.
          if (!FFullScreen) {
            FWidth = AEvent.window.data1;
            FHeight = AEvent.window.data2;
          }
          ResizedAll();
          Invalidate();
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (!FFullScreen) {
            FLeft = AEvent.window.data1;
            FTop = AEvent.window.data2;
          }
          break;
        case SDL_WINDOWEVENT_ENTER:
          FMouseInside = true;
          ApplyCursor();
          MouseTarget()->MouseEnter();
          break;
        case SDL_WINDOWEVENT_LEAVE:
          FMouseInside = false;
          MouseTarget()->MouseLeave();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          Close();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const Word Key = VirtualKeyOf(AEvent.key.keysym);
      const TShiftState Shift = ShiftOf(AEvent.key.keysym.mod, FButtons);
      if (Key == 0)
        break;
      if (AEvent.type == SDL_KEYUP) {
        KeyUp(Key, Shift);
        break;
      }
      // Enter gives KeyDown(VK_RETURN) and then KeyPress('\r'). A plain A gives only KeyDown here;
      // its character comes with SDL_TEXTINPUT.
      KeyDown(Key, Shift);
      if (const char C = ControlCharOf(Key, AEvent.key.keysym.mod))
        KeyPress(C);
      break;
    }
    case SDL_TEXTINPUT:
      // One event can carry several characters, and each becomes a KeyPress of its own.
      for (const WideChar C : Utf8ToWide(AEvent.text.text))
        KeyPress(WideCharToAnsi(C));
      break;
    case SDL_MOUSEMOTION:
      MouseTarget()->MouseMove(ShiftOf(SDL_GetModState(), FButtons), AEvent.motion.x, AEvent.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::optional<TMouseButton> Button = MouseButtonOf(AEvent.button.button);
      if (!Button)
        break;
      // SDL_BUTTON(n) is 1 << (n - 1): the right button, number 3, gives 4, the same bit as
      // SDL_BUTTON_RMASK.
      const Cardinal Mask = SDL_BUTTON(AEvent.button.button);
      TViewWindow* Target = MouseTarget();
      if (AEvent.type == SDL_MOUSEBUTTONDOWN) {
        // Changed before ShiftOf reads it, so a press reports its own button as held and a release
        // no longer does.
        FButtons |= Mask;
        // Every second click of a quick series counts as double: clicks 2 and 4 do, 1 and 3 do
        // not.
        const bool Double = AEvent.button.clicks >= 2 && AEvent.button.clicks % 2 == 0;
        Target->MouseDown(*Button, ShiftOf(SDL_GetModState(), FButtons), AEvent.button.x, AEvent.button.y, Double);
      } else {
        FButtons &= ~Mask;
        Target->MouseUp(*Button, ShiftOf(SDL_GetModState(), FButtons), AEvent.button.x, AEvent.button.y);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports the opposite sign, so y = -1 becomes one step up, or +WHEEL_DELTA.
      // A purely horizontal turn has y = 0 and is dropped.
      const Integer Steps = AEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -AEvent.wheel.y : AEvent.wheel.y;
      if (Steps != 0)
        MouseWheel(ShiftOf(SDL_GetModState(), FButtons), Steps * WHEEL_DELTA, MouseTarget()->LastMousePos());
      break;
    }
    default:
      break;
  }
}

void UseSDLViewWindows()
{
  StartSDLVideo();
  // AParent comes untyped and is cast without a check, so it must be null or point to a
  // TSDLViewWindow.
  SetViewWindowClass([](void* AParent) -> std::unique_ptr<TViewWindow> {
    return std::make_unique<TSDLViewWindow>(static_cast<TSDLViewWindow*>(AParent));
  });
  // A driver that is already installed stays, so this and UseSDLDisplayModes can be called in
  // either order.
  if (!DisplayModeDriver())
    SetDisplayModeDriver(std::make_unique<TSDLDisplayModeDriver>());
}

bool UseSDLDisplayModes(String* AError)
{
  // Turns the exception of StartSDLVideo into a false result, with its message in AError when one
  // is given.
  try {
    StartSDLVideo();
  } catch (const Exception& E) {
    if (AError)
      *AError = E.Message();
    return false;
  }
  if (!DisplayModeDriver())
    SetDisplayModeDriver(std::make_unique<TSDLDisplayModeDriver>());
  return true;
}

void UseSDLSystemKeyboard()
{
  SetSystemKeyboardReader([](TSystemKeyboardState& AState) {
    // Without video SDL has no key state to report; false leaves AState untouched.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
      return false;
    Integer Count = 0;
    // The array belongs to SDL and is brought up to date when events are pumped. Count is its
    // length, and scancodes beyond it are not read.
    const Uint8* Keys = SDL_GetKeyboardState(&Count);
    for (const TSDLKeyRow& R : SDLKeyTable) {
      // Known marks the codes this reader can answer for, whether or not the key is down.
      AState.Known.set(R.Key & 0xFF);
      if (Integer(R.Scancode) < Count && Keys[R.Scancode])
        AState.Keys[R.Key & 0xFF] |= 0x80;
    }
    const Uint32 Buttons = SDL_GetMouseState(nullptr, nullptr);
    const std::pair<Uint32, Integer> Mouse[] = {
        {SDL_BUTTON_LMASK, VK_LBUTTON}, {SDL_BUTTON_RMASK, VK_RBUTTON}, {SDL_BUTTON_MMASK, VK_MBUTTON}};
    // The mouse buttons are reported in the same table as the keys, with 0x80 for held.
    for (const auto& [Mask, Code] : Mouse) {
      AState.Known.set(size_t(Code));
      if (Buttons & Mask)
        AState.Keys[size_t(Code)] |= 0x80;
    }
    // The low bit is the toggle state, as in the Windows key state table: 0x01 means Caps Lock is
    // on, while 0x80 means the key is held.
    if (SDL_GetModState() & KMOD_CAPS)
      AState.Keys[VK_CAPITAL] |= 0x01;
    return true;
  });
}

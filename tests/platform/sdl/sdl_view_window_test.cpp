// Tests of the SDL2 view windows: the key table, mouse clicks, covering windows, closing, full
// screen, the display modes and new SDL windows for pixel formats. SDL's offscreen video driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "platform/sdl/sdl_view_window.h"
#include "rtl/codepage.h"

namespace {

// Fields not set here stay zero, the window ID among them. The tests hand these events straight to
// a window's HandleEvent, so neither SDL's queue nor a lookup by window takes part.
SDL_Event KeyEvent(Uint32 AType, SDL_Keycode ASym, SDL_Scancode AScancode, Uint16 AMod = 0)
{
  SDL_Event E{};
  E.type = AType;
  E.key.keysym.sym = ASym;
  E.key.keysym.scancode = AScancode;
  E.key.keysym.mod = AMod;
  return E;
}

// AClicks is SDL's own count of presses in quick succession; 2 marks the second press of a double
// click.
SDL_Event ButtonEvent(Uint32 AType, Uint8 AButton, Integer AX, Integer AY, Uint8 AClicks = 1)
{
  SDL_Event E{};
  E.type = AType;
  E.button.button = AButton;
  E.button.x = AX;
  E.button.y = AY;
  E.button.clicks = AClicks;
  return E;
}

SDL_Event WindowEvent(Uint8 AEvent)
{
  SDL_Event E{};
  E.type = SDL_WINDOWEVENT;
  E.window.event = AEvent;
  return E;
}

// Records what a view window reports, one line per event.
struct TViewLog
{
  // The handlers capture this, so the log must stay where it is and must outlive the events sent
  // to its window. It takes over the window's handlers, and a second log on the same window would
  // replace the first.
  explicit TViewLog(TViewWindow& AWindow)
  {
    AWindow.OnKeyDown = [this](TPersistent*, Word& AKey, TShiftState AShift) {
      Keys.push_back(AKey);
      Shifts.push_back(AShift);
    };
    AWindow.OnKeyPress = [this](TPersistent*, char& AKey) { Chars += AKey; };
    // The button is written as its enum number, 0 for left and 1 for right. The shift state is
    // spelled out only where it contains a double press or the left button.
    AWindow.OnMouseDown = [this](TPersistent*, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY) {
      Lines.push_back("down " + std::to_string(AButton) + (AShift.Contains(ssDouble) ? " double" : "") +
                      (AShift.Contains(ssLeft) ? " left" : "") + " " + std::to_string(AX) + "," + std::to_string(AY));
    };
    AWindow.OnMouseUp = [this](TPersistent*, TMouseButton AButton, TShiftState AShift, Integer, Integer) {
      Lines.push_back("up " + std::to_string(AButton) + (AShift.Contains(ssLeft) ? " left" : ""));
    };
    AWindow.OnClick = [this](TPersistent*) { Lines.push_back("click"); };
    AWindow.OnDblClick = [this](TPersistent*) { Lines.push_back("dblclick"); };
    AWindow.OnMouseWheel = [this](TPersistent*, TShiftState, Integer ADelta, TPoint APos, bool&) {
      Lines.push_back("wheel " + std::to_string(ADelta) + " at " + std::to_string(APos.X) + "," + std::to_string(APos.Y));
    };
  }
  std::vector<Word> Keys;
  std::vector<TShiftState> Shifts;
  String Chars;
  std::vector<String> Lines;
};

}  // namespace

TEST(TSDLViewWindow, TranslatesKeysIntoVirtualKeyCodesWithOneTable)
{
  struct TCase { SDL_Keycode Sym; SDL_Scancode Scancode; Uint16 Mod; Word Key; bool Shift; bool Ctrl; };
  // A Latin letter is judged by its keycode, so a Q in A's place is 'Q'. The Cyrillic letter
  // 0x0430 has no virtual key of that value and is judged by its scancode, F. Shift does not
  // change the code, and left or right modifiers share one, such as VK_SHIFT.
  const TCase Cases[] = {
    {SDLK_a, SDL_SCANCODE_A, 0, 'A', false, false},
    {SDLK_q, SDL_SCANCODE_A, 0, 'Q', false, false},                // a layout that puts Q where A is
    {0x0430, SDL_SCANCODE_F, 0, 'F', false, false},                // a Cyrillic letter: its key's place
    {SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT, '7', true, false},
    {SDLK_F11, SDL_SCANCODE_F11, 0, VK_F11, false, false},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, VK_ESCAPE, false, false},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, VK_SHIFT, true, false},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, VK_CONTROL, false, true},
    {SDLK_RALT, SDL_SCANCODE_RALT, 0, VK_MENU, false, false},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, VK_NUMPAD0 + 5, false, false},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, VK_RETURN, false, false},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, VK_PRIOR, false, false},
    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0, VK_OEM_4, false, false},
    {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, VK_OEM_1, false, false},
  };
  TSDLViewWindow Window;
  TViewLog Log(Window);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    // Emptied for each case, so the size of 1 below shows that one event makes exactly one key
    // down.
    Log.Keys.clear();
    Log.Shifts.clear();
    Window.HandleEvent(KeyEvent(SDL_KEYDOWN, C.Sym, C.Scancode, C.Mod));
    ASSERT_EQ(Log.Keys.size(), 1u);
    EXPECT_EQ(Log.Keys[0], C.Key);
    EXPECT_EQ(Log.Shifts[0].Contains(ssShift), C.Shift);
    EXPECT_EQ(Log.Shifts[0].Contains(ssCtrl), C.Ctrl);
  }
}

TEST(TSDLViewWindow, TextAndControlKeysBecomeCharactersOfTheCodePage)
{
  TSDLViewWindow Window;
  TViewLog Log(Window);
  SDL_Event Text{};
  Text.type = SDL_TEXTINPUT;
  // SDL delivers text as UTF-8. The two bytes after "a" are the single letter U+044F and must come
  // out as one character of the code page.
  std::snprintf(Text.text.text, sizeof Text.text.text, "%s", "a\xD1\x8F");   // "a" and Cyrillic ya
  Window.HandleEvent(Text);
  Window.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
  // Ctrl with a letter gives its control character: A is the first letter, so the result is 1. The
  // plain key on the next line must add nothing, or typed letters would appear twice.
  Window.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL));
  Window.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A));      // text comes as text input
  EXPECT_EQ(Log.Chars, String("a") + WideCharToAnsi(0x044F) + "\r\x01");
}

TEST(TSDLViewWindow, AReleaseInsideIsAClickAndADoublePressIsNone)
{
  TSDLViewWindow Window;
  TViewLog Log(Window);
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 11, 21, 2));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21, 2));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -3, 5));     // released outside
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 7, 8));
  Window.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 7, 8));
  // A click is reported before the release that makes it. The second press of a double click gives
  // "dblclick" before its "down", and its release gives no further click. The release at x = -3
  // lies outside the window and gives only "up". The right button makes no click at all, and
  // "left" is missing from its lines because that button is not held.
  const std::vector<String> Expected = {
      "down 0 left 10,20", "click", "up 0",
      "dblclick", "down 0 double left 11,21", "up 0",
      "down 0 left 5,5", "up 0",
      "down 1 7,8", "up 1"};
  EXPECT_EQ(Log.Lines, Expected);
}

TEST(TSDLViewWindow, TheWheelStepsBy120AtTheMouseInScreenPixels)
{
  TSDLViewWindow Window;
  Window.SetBounds(30, 40, 200, 100);
  TViewLog Log(Window);
  SDL_Event Move{};
  // The wheel lines below carry the position of the last mouse motion, so a motion has to come
  // first.
  Move.type = SDL_MOUSEMOTION;
  Move.motion.x = 5;
  Move.motion.y = 6;
  Window.HandleEvent(Move);
  SDL_Event Wheel{};
  Wheel.type = SDL_MOUSEWHEEL;
  // Two steps down are -2 * 120 = -240. The flipped direction set below reverses the sign of the
  // same event, which gives 240.
  Wheel.wheel.y = -2;
  Window.HandleEvent(Wheel);
  Wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Window.HandleEvent(Wheel);
  // The client point 5,6 is expected in screen pixels. The origin is asked of the window instead
  // of being taken as the 30,40 set above.
  const TPoint Origin = Window.ClientOrigin();
  const String At = " at " + std::to_string(Origin.X + 5) + "," + std::to_string(Origin.Y + 6);
  EXPECT_EQ(Log.Lines, (std::vector<String>{"wheel -240" + At, "wheel 240" + At}));
}

TEST(TSDLViewWindow, ACoveringWindowGetsTheMouseAndItsParentTheKeys)
{
  TSDLViewWindow Form;
  // A window made with a parent has no SDL window of its own. It shares the parent's along with
  // its client size, and events for both come in through the parent.
  TSDLViewWindow View(&Form);
  EXPECT_EQ(View.SDLWindow(), Form.SDLWindow());
  EXPECT_EQ(View.ClientWidth(), Form.ClientWidth());
  TViewLog FormLog(Form), ViewLog(View);
  View.SetVisible(true);
  Form.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2));
  Form.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B));
  // Hiding the view in the middle of a press sends the release to the form. The form did not see
  // the press, so it logs "up 0" without a click.
  View.SetVisible(false);
  Form.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2));
  EXPECT_EQ(ViewLog.Lines, (std::vector<String>{"down 0 left 1,2"}));
  EXPECT_EQ(FormLog.Lines, (std::vector<String>{"up 0"}));
  // The key came while the view was visible and covering, yet the parent received it.
  EXPECT_EQ(FormLog.Keys, (std::vector<Word>{'B'}));
  EXPECT_TRUE(ViewLog.Keys.empty());
}

TEST(TSDLViewWindow, ACloseRequestAsksTheQueryAndHidesOnlyWhenAllowed)
{
  TSDLViewWindow Window;
  Window.SetVisible(true);
  bool Allow = false;
  Integer Closes = 0;
  // Asked on each close request. While it refuses, the window stays visible and OnClose is not
  // called; once it allows, OnClose runs once and the window is hidden.
  Window.OnCloseQuery = [&](TPersistent*, bool& ACanClose) { ACanClose = Allow; };
  Window.OnClose = [&](TPersistent*, TCloseAction&) { ++Closes; };
  Window.HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  EXPECT_TRUE(Window.Visible());
  EXPECT_EQ(Closes, 0);
  Allow = true;
  Window.HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  EXPECT_FALSE(Window.Visible());
  EXPECT_EQ(Closes, 1);
}

TEST(TSDLViewWindow, FullScreenCoversTheDesktopAndLeavingRestoresTheBounds)
{
  // Comes before the display mode driver is asked for, so that the desktop mode is the one SDL
  // reports.
  UseSDLViewWindows();
  const TDisplayMode Desktop = DisplayModeDriver()->CurrentMode();
  TSDLViewWindow Window;
  Window.SetBounds(10, 10, 320, 200);
  Integer Resizes = 0;
  // Set after SetBounds, so the first sizing is not counted. The two resizes expected below are
  // entering full screen and leaving it; showing the window must not add a third.
  Window.OnResize = [&](Integer, Integer) { ++Resizes; };
  Window.SetVisible(true);
  Window.SetFullScreen(true);
  EXPECT_TRUE(Window.FullScreen());
  EXPECT_EQ(Window.ClientWidth(), Desktop.Width);
  EXPECT_EQ(Window.ClientHeight(), Desktop.Height);
  // The size from before full screen has to come back, 320 by 200, and not that of the desktop.
  Window.SetFullScreen(false);
  EXPECT_FALSE(Window.FullScreen());
  EXPECT_EQ(Window.ClientWidth(), 320);
  EXPECT_EQ(Window.ClientHeight(), 200);
  EXPECT_EQ(Resizes, 2);
}

TEST(TSDLDisplayModeDriver, ListsTheDesktopModeAndRefusesModesItDoesNotList)
{
  UseSDLViewWindows();
  TDisplayModeDriver* Driver = DisplayModeDriver();
  const TDisplayMode Desktop = Driver->CurrentMode();
  ASSERT_GT(Desktop.Width, 0);
  EXPECT_EQ(Desktop.BitsPerPixel, 32);
  bool Listed = false;
  TDisplayMode M;
  // Modes are numbered from 0 without gaps, and the first index for which EnumMode returns false
  // ends the list.
  for (Integer I = 0; Driver->EnumMode(I, M); ++I) {
    EXPECT_GT(M.Width, 0);
    // Once the desktop's mode has been met, Listed stays true for the rest of the loop.
    Listed = Listed || M == Desktop;
  }
  EXPECT_TRUE(Listed);
  EXPECT_TRUE(Driver->TestMode(Desktop));
  EXPECT_FALSE(Driver->TestMode({42, 37, 8, 0}));
  // Ten pixels wider than the desktop is not a listed mode, so the change is refused. The
  // desktop's own mode is accepted, which leaves the display as it was found.
  EXPECT_FALSE(Driver->ChangeMode({Desktop.Width + 10, Desktop.Height, 32, 0}));
  EXPECT_TRUE(Driver->ChangeMode(Desktop));
  EXPECT_EQ(Driver->CurrentMode(), Desktop);
}

TEST(TSDLViewWindow, APixelFormatTheWindowLacksMakesANewSDLWindowAndContextsOnTheOldOneGo)
{
  TSDLViewWindow Window;
  TGLPixelFormat Plain;
  Plain.DepthBits = 24;
  Plain.DoubleBuffered = true;
  void* First = Window.SDLWindow();
  // The window as created already suits this format, so its SDL window must stay the same one.
  auto C1 = Window.CreateContext(Plain);
  EXPECT_EQ(Window.SDLWindow(), First);
  Integer Gone = 0;
  // The address of Gone serves as the key of this watch. The callback is expected once, when the
  // old SDL window is destroyed to make way for the new one.
  Window.WatchDestroy(&Gone, [&] { ++Gone; });
  TGLPixelFormat OneBuffer = Plain;
  // Buffering is all that differs from Plain. An SDL window's pixel format is fixed when it is
  // created, so a context with another one needs a new window.
  OneBuffer.DoubleBuffered = false;
  auto C2 = Window.CreateContext(OneBuffer);
  EXPECT_EQ(Gone, 1);
  // Not compared with First: a new window may be given the address of the freed one. The count
  // above is what proves the replacement.
  EXPECT_NE(Window.SDLWindow(), nullptr);
  // The context object outlives its SDL window here and has to report failure instead of using it.
  EXPECT_FALSE(C1->MakeCurrent());                // its SDL window is gone
  EXPECT_TRUE(C2->MakeCurrent());
  EXPECT_FALSE(C2->DoubleBuffered());
  // Leaves no context current on this thread when the contexts and the window are destroyed at the
  // end of the test.
  C2->ReleaseCurrent();
}

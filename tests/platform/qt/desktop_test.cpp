// What the desktop session gives the editor, on an X server of the test's own (its screen saver's
// timeout shortened to a second there reaches no other test): the screen saver held off while a
// refusal lives, and the keys the server holds down, asked at once.
#include <gtest/gtest.h>

#include "own_x_server.h"
#include "platform/input.h"
#include "platform/qt/desktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Whether the server's screen saver is on after ASeconds more without input.
bool DesktopSaverOnAfter(Display* ADisplay, double ASeconds)
{
  std::this_thread::sleep_for(std::chrono::duration<double>(ASeconds));
  XScreenSaverInfo Info{};
  XScreenSaverQueryInfo(ADisplay, DefaultRootWindow(ADisplay), &Info);
  return Info.state == ScreenSaverOn;
}

// Whether AKey comes to be held (or let go) within ten seconds: xdotool starts, or its end reaches
// the server, meanwhile.
bool DesktopKeyBecomes(const TKeysHeldNow& AKeys, Word AKey, bool AHeld)
{
  for (int I = 0; I < 200 && AKeys.Held(AKey) != AHeld; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return AKeys.Held(AKey) == AHeld;
}

}  // namespace

TEST(Desktop, AScreenSaverRefusalHoldsTheSaverOffWhileItLivesAndKeysHeldDownAreToldAtOnce)
{
  const TOwnXServer X;
  if (X.Display().empty())
    GTEST_SKIP() << "no Xvfb";
  const TDisplayScope Scope(X.Display());
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  Display* D = XOpenDisplay(X.Display().c_str());
  ASSERT_NE(D, nullptr);
  XSetScreenSaver(D, 1, 0, DontPreferBlanking, AllowExposures);
  XResetScreenSaver(D);
  XSync(D, False);
  {
    const TScreenSaverRefusal Refusal("editor", "A map is being edited");
    EXPECT_TRUE(Refusal.XSuspended());
    EXPECT_FALSE(Refusal.BusInhibited());
    EXPECT_FALSE(DesktopSaverOnAfter(D, 1.5));
  }
  EXPECT_TRUE(DesktopSaverOnAfter(D, 1.5));

  const TKeysHeldNow Keys;
  EXPECT_FALSE(Keys.Held(VK_ESCAPE));
  {
    const TOwnXKeyHold Escape(X, "Escape");
    EXPECT_TRUE(DesktopKeyBecomes(Keys, VK_ESCAPE, true));
    EXPECT_FALSE(Keys.Held('A'));
  }
  EXPECT_TRUE(DesktopKeyBecomes(Keys, VK_ESCAPE, false));
  {
    const TOwnXKeyHold A(X, "a");
    EXPECT_TRUE(DesktopKeyBecomes(Keys, 'A', true));
    EXPECT_FALSE(Keys.Held(VK_ESCAPE));
    EXPECT_FALSE(Keys.Held(VK_OEM_102));
  }
  XCloseDisplay(D);
}

/*
 * Talks to the X server and the session bus directly for two jobs: holding off the screen saver
 * and reading the keyboard state. TScreenSaverRefusal tries the X part and then the bus part
 * independently, keeps what each one got as the display connection and the cookie, and its
 * destructor gives back just those. TKeysHeldNow keeps its own connection and maps virtual-key
 * codes through key symbols to the server's key codes at each query.
 */
#include "platform/qt/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "platform/input.h"

// Last: Xlib's macros (None, Bool, Status) would reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

namespace {

const char* const cDesktopSaverService = "org.freedesktop.ScreenSaver";
const char* const cDesktopSaverPath = "/org/freedesktop/ScreenSaver";

// Why: without a known bus address libdbus would start a bus of its own (dbus-launch) for the call.
bool DesktopSessionBusKnown()
{
  if (const char* Address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); Address && *Address)
    return true;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code E;
  // The overload with an error code returns false for a folder that cannot be examined instead of
  // throwing.
  return Runtime && *Runtime && std::filesystem::exists(std::filesystem::path(Runtime) / "bus", E);
}

// The X server's screen saver extension, when the display offers it.
bool DesktopHasSaverExtension(Display* ADisplay)
{
  int Event = 0, Error = 0, Major = 0, Minor = 0;
  // XScreenSaverSuspend came with version 1.1 of the extension, so 1.0 is refused.
  return XScreenSaverQueryExtension(ADisplay, &Event, &Error) && XScreenSaverQueryVersion(ADisplay, &Major, &Minor) &&
         (Major > 1 || (Major == 1 && Minor >= 1));
}

struct TDesktopKeyRow
{
  Word Key;
  KeySym Left, Right;                          // Right: NoSymbol for a key without a second one
};

// Held gives up when Left is NoSymbol, so a single key belongs in Left.
const TDesktopKeyRow DesktopKeys[] = {
    {VK_ESCAPE, XK_Escape, NoSymbol},   {VK_RETURN, XK_Return, XK_KP_Enter}, {VK_SPACE, XK_space, NoSymbol},
    {VK_TAB, XK_Tab, NoSymbol},         {VK_BACK, XK_BackSpace, NoSymbol},   {VK_SHIFT, XK_Shift_L, XK_Shift_R},
    {VK_CONTROL, XK_Control_L, XK_Control_R}, {VK_MENU, XK_Alt_L, XK_Alt_R}, {VK_LEFT, XK_Left, NoSymbol},
    {VK_RIGHT, XK_Right, NoSymbol},     {VK_UP, XK_Up, NoSymbol},            {VK_DOWN, XK_Down, NoSymbol},
    {VK_INSERT, XK_Insert, NoSymbol},   {VK_DELETE, XK_Delete, NoSymbol},    {VK_HOME, XK_Home, NoSymbol},
    {VK_END, XK_End, NoSymbol},         {VK_PRIOR, XK_Prior, NoSymbol},      {VK_NEXT, XK_Next, NoSymbol},
};

// The key symbols of a virtual-key code; none for a code the table does not know.
std::pair<KeySym, KeySym> DesktopKeySyms(Word AVirtualKey)
{
  // Letters map to the lower-case symbols: 'C' is XK_a + 2, which is XK_c.
  if (AVirtualKey >= 'A' && AVirtualKey <= 'Z')
    return {KeySym(XK_a + (AVirtualKey - 'A')), NoSymbol};
  if (AVirtualKey >= '0' && AVirtualKey <= '9')
    return {KeySym(XK_0 + (AVirtualKey - '0')), NoSymbol};
  if (AVirtualKey >= VK_F1 && AVirtualKey <= VK_F24)
    return {KeySym(XK_F1 + (AVirtualKey - VK_F1)), NoSymbol};
  for (const TDesktopKeyRow& R : DesktopKeys)
    if (R.Key == AVirtualKey)
      return {R.Left, R.Right};
  return {NoSymbol, NoSymbol};
}

}  // namespace

TScreenSaverRefusal::TScreenSaverRefusal(const String& AApplication, const String& AReason)
{
  if (const char* Name = std::getenv("DISPLAY"); Name && *Name) {
    FDisplay = XOpenDisplay(Name);
    if (FDisplay && DesktopHasSaverExtension(FDisplay)) {
      XScreenSaverSuspend(FDisplay, True);
      // The request would otherwise sit in Xlib's buffer, as nothing more is sent on this
      // connection until it closes.
      XFlush(FDisplay);
    } else if (FDisplay) {
      XCloseDisplay(FDisplay);
      // XSuspended reads a null display as not suspended, so an unused connection must not stay
      // here.
      FDisplay = nullptr;
    }
  }
  if (!DesktopSessionBusKnown())
    return;
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected())
    return;
  QDBusMessage Call = QDBusMessage::createMethodCall(cDesktopSaverService, cDesktopSaverPath, cDesktopSaverService, "Inhibit");
  Call << QString::fromUtf8(AApplication.c_str()) << QString::fromUtf8(AReason.c_str());
  const QDBusMessage Reply = Bus.call(Call, QDBus::Block, 2000);
  // An error or a timeout after two seconds arrives as another message type and leaves FInhibited
  // false, so the destructor sends no UnInhibit.
  if (Reply.type() == QDBusMessage::ReplyMessage && !Reply.arguments().isEmpty()) {
    FInhibited = true;
    FCookie = Reply.arguments().first().toUInt();
  }
}

TScreenSaverRefusal::~TScreenSaverRefusal()
{
  if (FInhibited) {
    QDBusMessage Call = QDBusMessage::createMethodCall(cDesktopSaverService, cDesktopSaverPath, cDesktopSaverService, "UnInhibit");
    Call << uint(FCookie);
    QDBusConnection::sessionBus().call(Call, QDBus::Block, 2000);
  }
  // The server lets the saver run again once the connection that suspended it is gone.
  if (FDisplay)
    XCloseDisplay(FDisplay);
}

TKeysHeldNow::TKeysHeldNow()
{
  if (const char* Name = std::getenv("DISPLAY"); Name && *Name)
    FDisplay = XOpenDisplay(Name);
}

TKeysHeldNow::~TKeysHeldNow()
{
  if (FDisplay)
    XCloseDisplay(FDisplay);
}

bool TKeysHeldNow::Held(Word AVirtualKey) const
{
  const auto [Left, Right] = DesktopKeySyms(AVirtualKey);
  if (!FDisplay || Left == NoSymbol)
    return false;
  // One bit for each of the 256 possible key codes.
  char Keys[32] = {};
  XQueryKeymap(FDisplay, Keys);
  for (const KeySym Sym : {Left, Right}) {
    const KeyCode Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(FDisplay, Sym);
    // Code 50 is bit 2 of byte 6. Code 0 means the symbol is on no key of the current layout.
    if (Code && (Keys[Code / 8] & (1 << (Code % 8))))
      return true;
  }
  return false;
}

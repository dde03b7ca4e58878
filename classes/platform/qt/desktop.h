// desktop.h - what a Qt program asks of the desktop session beyond its windows: the screen saver and
// the monitor's power saving kept away while a TScreenSaverRefusal lives (the X server's screen saver
// and power timers suspended, the desktop's screen saver inhibited over the session bus), and the
// keys the X server holds down at the moment asked, whatever events are still queued. Each
// part does nothing where the session lacks it (no X display, no session bus). Main thread only; the
// bus part needs the Qt application object.
#pragma once

#include "rtl/types.h"

struct _XDisplay;

class TScreenSaverRefusal
{
public:
  // AApplication and AReason are what the desktop shows for the inhibition.
  TScreenSaverRefusal(const String& AApplication, const String& AReason);
  ~TScreenSaverRefusal();                      // both refusals withdrawn
  TScreenSaverRefusal(const TScreenSaverRefusal&) = delete;
  TScreenSaverRefusal& operator=(const TScreenSaverRefusal&) = delete;

  bool XSuspended() const { return FDisplay != nullptr; }
  bool BusInhibited() const { return FInhibited; }

private:
  _XDisplay* FDisplay = nullptr;               // owned: the suspension lasts as long as this connection
  bool FInhibited = false;
  Cardinal FCookie = 0;                        // the desktop's number for the inhibition
};

// The keys the X server of $DISPLAY holds down, asked at each call (a connection of its own while
// it lives); nothing is held without a display.
class TKeysHeldNow
{
public:
  TKeysHeldNow();
  ~TKeysHeldNow();
  TKeysHeldNow(const TKeysHeldNow&) = delete;
  TKeysHeldNow& operator=(const TKeysHeldNow&) = delete;

  // Whether the key of AVirtualKey (a Windows virtual-key code) is down; false for a key without
  // an X counterpart in the table (letters, digits, function keys, Escape, Enter, the modifiers,
  // the arrows and the editing keys).
  bool Held(Word AVirtualKey) const;

private:
  _XDisplay* FDisplay = nullptr;               // owned
};

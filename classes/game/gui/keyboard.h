// keyboard.h - the game's own picture of the keys and mouse buttons held, kept from the key and
// mouse events the project receives (there is no system keyboard state to ask), the characters
// typed with them, and the key-name table through which shortcuts, scripts and the editor name
// keys. Key codes are the Windows virtual-key codes of platform/input.h; the mouse buttons are the
// keys 1, 2 and 4. Class-level state, one for the program; main thread only.
#pragma once

#include <string_view>

#include "rtl/types.h"

class TQVRKeyboard
{
public:
  TQVRKeyboard() = delete;

  // 1, 2, 4 and 16, 17, 18 read the shift state's bits; other codes (low byte) their table entry.
  // Code 0 always reads as down.
  static bool IsKeyDown(Integer ACode);
  // The lowest code from max(AMinCode, 1) to 255 that is down; 0 when none or AMinCode > 255.
  static Integer FirstKeyPressed(Integer AMinCode);
  // Caps lock (20) toggles its lock on a press that is not a repeat. Code 0 stays down.
  static void PressKey(Integer ACode);
  static void ReleaseKey(Integer ACode);
  // The keys the window system can tell (platform/system_keyboard.h) take its state; the others
  // keep theirs. The shift state is recomputed.
  static void ReadSystemState();
  // Every key up (code 0 down); the caps lock takes the system's lock (its own without a system
  // keyboard reader). Run mode starts with it.
  static void ResetState();
  // Releases the keys the table holds down that the system reports up (codes 1..31 through
  // ReleaseKey, the others cleared); keys the system cannot tell stay. Always true: code 0, always
  // down here and never held by the system, counts as released.
  static bool ReleaseStaleKeys();
  // Bit 0 shift, 1 alt, 2 ctrl, 3 left, 4 right, 5 middle button.
  static Byte GetShiftState();
  static bool CapsLockOn();

  // A character typed (text input, in the 8-bit code page) while the last pressed key is down:
  // that key gives it from then on, until it is released.
  static void TypeChar(char AChar);
  // The character of a key: the one typed with it, else the fixed US layout with the shift state
  // (ctrl and a letter give its control code); 0 when the key gives none.
  static char KeyToChar(Integer ACode);

  // The first code whose name equals ANAME (ASCII case folded); 0 when none.
  static Integer KeyFromName(std::string_view AName);
  // The name of ACode (low byte); a one-character text of code 0 for codes without a name.
  static const String& GetKeyName(Integer ACode);
  // Modifier words and one key name joined by "+" ("ctrl+alt+F5", "SHIFT"). False only for a
  // modifier followed by anything but "+"; a name that is not in the table (and an empty text)
  // gives key 0, which always reads as down. AModifiers uses the shift-state bits.
  static bool ParseShortCut(std::string_view AText, Byte& AModifiers, Integer& AKey);
};

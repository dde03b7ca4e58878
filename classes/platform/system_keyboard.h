// system_keyboard.h - the keys and mouse buttons the window system reports held, by Windows
// virtual-key code, for the game's own key table to compare with. A window back end installs the
// reader; without one nothing is known. Main thread only.
#pragma once

#include <array>
#include <bitset>
#include <functional>

#include "rtl/types.h"

struct TSystemKeyboardState
{
  std::array<Byte, 256> Keys{};                // bit 7 held; entry 20 (caps lock) bit 0 the lock
  std::bitset<256> Known;                      // the codes the reader can tell (the others stay 0)
};

// Fills AState; false when the window system cannot be asked now.
using TSystemKeyboardReader = std::function<bool(TSystemKeyboardState& AState)>;

// Installs the reader (an empty one removes it).
void SetSystemKeyboardReader(TSystemKeyboardReader AReader);
// The system's state through the installed reader; false (AState all unknown) without one.
bool ReadSystemKeyboard(TSystemKeyboardState& AState);

// system_keyboard.cpp - the installed reader of the system's keyboard.
#include "platform/system_keyboard.h"

namespace {

// Holds one process-wide reader function, created empty on first use, that callers install and
// then query; when it is missing or reports failure, the caller's state ends fully cleared, never
// half filled.
TSystemKeyboardReader& InstalledKeyboardReader()
{
  static TSystemKeyboardReader Reader;
  return Reader;
}

} // namespace

void SetSystemKeyboardReader(TSystemKeyboardReader AReader) { InstalledKeyboardReader() = std::move(AReader); }

bool ReadSystemKeyboard(TSystemKeyboardState& AState)
{
  AState = TSystemKeyboardState();
  const TSystemKeyboardReader& Reader = InstalledKeyboardReader();
  if (!Reader || !Reader(AState)) {
    AState = TSystemKeyboardState();
    return false;
  }
  return true;
}

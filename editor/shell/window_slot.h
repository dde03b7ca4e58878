// window_slot.h - the one instance of a tool window: made by its getter on first use, freed by its
// freer (at program end, or so that the next use starts from a fresh window). Main thread only.
#pragma once

#include <cstdlib>
#include <memory>

template <class T>
std::unique_ptr<T>& WindowSlot()
{
  static std::unique_ptr<T> Slot;
  return Slot;
}

template <class T>
T* GetSlotWindow()
{
  std::unique_ptr<T>& Slot = WindowSlot<T>();
  if (!Slot) {
    Slot = std::make_unique<T>();
    // The slot itself was made before the window made the application, so static destruction
    // would free the window after Qt is gone; an exit handler registered now runs before that.
    static const bool FreedAtExit = (std::atexit([] { WindowSlot<T>().reset(); }), true);
    (void)FreedAtExit;
  }
  return Slot.get();
}

template <class T>
void FreeSlotWindow()
{
  WindowSlot<T>().reset();
}

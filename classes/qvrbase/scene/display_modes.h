// display_modes.h - the table of display modes the full-screen viewer switches between and the
// settings dialog offers. Entry 0 is the desktop mode. The program fills the table once at start
// from the window system (or a test injects one); it is read from anywhere on the main thread.
#pragma once

#include <vector>

#include "rtl/types.h"

struct TQVRDisplayMode
{
  Integer Width = 0;
  Integer Height = 0;
  Integer ColorDepth = 0;      // bits per pixel
  Integer MaxFrequency = 0;    // refresh rate in Hz, 0 when the system does not say
  String Description;          // "1024 x 768, 32 bits, 60 Hz"
};

// The most entries the table keeps.
inline constexpr Integer cMaxDisplayModes = 1024;

const std::vector<TQVRDisplayMode>& DisplayModes();
// Replaces the table; entries beyond cMaxDisplayModes are dropped and empty descriptions are filled.
void SetDisplayModes(std::vector<TQVRDisplayMode> AModes);
// "W x H, B bits, F Hz" (without the rate when it is 0).
String DisplayModeDescription(const TQVRDisplayMode& AMode);

// The index of the listed mode that fits best at or above the wanted size and bits: the least
// surplus of pixels, then of bits, an exact refresh rate winning among equal fits, else the
// highest rate. 0 when none fits (or the table is empty).
Integer FindDisplayMode(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency);

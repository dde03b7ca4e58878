// display_modes.h - the table of display modes the full-screen viewer switches between and the
// settings dialog offers, and the routines that choose and switch modes. Entry 0 is the desktop mode.
// The table is filled once: by CollectDisplayModes from the display-mode driver (view_window.h), by
// the program from the window system, or by a test. Main thread only.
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

// Builds the table once from the display-mode driver (nothing when it has entries): entry 0 the
// desktop ("default"), then every mode the driver lists, and, when the driver refuses even a
// 42 x 37 mode at 8 bits, the classic low modes it accepts.
void CollectDisplayModes();
// Appends the mode ("W x H, B bpp") unless an entry from 1 on has the same bits, size and rate, the
// driver refuses it, or the table is full.
void AddDisplayModeIfNew(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency);
// The entry from 1 on that is at least AWidth x AHeight x ABits with each difference the least so
// far (among equal ones the later); with AFrequency > 0 an exact match at that rate ends the search.
// 0 when none fits. Builds the table when it is empty.
Integer FindDisplayMode(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency);
// Puts entry AIndex in force through the driver; AFrequency below 1 takes the entry's rate, and a
// rate is capped at it. True on success, when the index becomes the mode in force.
bool SwitchDisplayMode(Integer AIndex, Integer AFrequency);
// Back to the desktop mode.
void RestoreDesktopDisplayMode();
// The entry last switched to; 0 while the desktop mode is in force.
Integer DisplayModeInForce();
// Empties the table and forgets the mode in force.
void ClearDisplayModes();

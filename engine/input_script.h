// input_script.h - a played input script: the mouse and key events a person would give, each at a
// frame of the game, for runs of the program that nobody watches (the tests name the file in
// TERVANE_INPUT_SCRIPT). Frames are counted from the start map on (not the pictures a load or a save
// draws of its progress); "fps N" makes every frame 1/N
// seconds of game time (times the game's speed), whatever the wall clock does, so that a run plays
// the same game each time.
//   fps 20                     each frame one step of 0.05 s of game time
//   speed 4                    the game's clock four times as fast (each step 0.2 s here)
//   120 down left 300 200      a button pressed at a window point (left, right or middle)
//   121 move 400 260           the mouse moved there
//   122 up left 400 260        the button released
//   130 click left 52 418      down and up at once
//   140 key ctrl+1             a key (with modifiers) pressed and released
//   141 keydown LEFT           a key pressed and held (until its keyup)
//   161 keyup LEFT             a held key released
//   150 wheel -1 320 240       the wheel turned notches at a point
//   160 shot out.png           the frame written as PNG
//   170 report                 a line in the log with the game time and each player's soldiers, a
//                              checksum of every unit, the game time since the map came (clock), a
//                              fingerprint of the ground, the last frame's times (perf, in ms) and
//                              the time of day of the game's clock (day HH:MM)
// Lines starting with "#" and empty lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "rtl/types.h"

enum TXInputEventKind { iekDown, iekUp, iekMove, iekClick, iekKey, iekKeyDown, iekKeyUp, iekWheel, iekShot, iekReport };

struct TXInputEvent
{
  Integer Frame = 0;
  TXInputEventKind Kind = iekMove;
  Integer Button = 0;                          // 0 left, 1 right, 2 middle
  Integer X = 0, Y = 0;
  Integer Key = 0;                             // a virtual-key code
  Byte Modifiers = 0;                          // the keyboard table's shift-state bits
  Integer Notches = 0;
  String File;                                 // the picture of a shot
};

struct TXInputScript
{
  Integer Fps = 0;                             // frames a second of game time; 0: the wall clock's
  Integer Speed = 1;                           // the clock's time multiplier
  std::vector<TXInputEvent> Events;            // in file order (which is frame order)
};

// Reads a script; false with AError "FILE:LINE: why" on a line it cannot read (an unknown action,
// a missing or malformed number, a frame before the one above it, "fps" outside 1..1000, "speed" outside 1..16).
bool ReadInputScript(const std::string& AText, const String& AName, TXInputScript& AScript, String& AError);

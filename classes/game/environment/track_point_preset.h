// track_point_preset.h - movement presets of the project's track-point library as the track points
// read them: a preset's turning, strafing and speed limits with its idle animations, and its move
// infos, ordered by speed, each with its acceleration, braking, turning radius, animation speed range
// and animations. Animations are named as in the owner's actor; a missing name means none. The
// library owns its presets; track points refer to them. Main thread only.
#pragma once

#include <vector>

#include "rtl/types.h"

struct TXTrackPointMoveInfo
{
  Single MoveStep = 1;                         // the speed the info starts at (distance per move interval)
  Single TurnRadius = 0;
  Single IntervalMin = 0.5f, IntervalMax = 2.0f;   // the range of the animation speed factor
  Single AccelStart = 0.1f, AccelStop = 0.1f;  // speed change per move interval
  Single MaxTurnAngle = 0;                     // degrees; 0: no turn animations while walking
  String AnimCycle, AnimStart, AnimStop, AnimInc, AnimDec, AnimTLeft, AnimTRight;
};

struct TXTrackPointPreset
{
  String Name;
  Single MaxTurnAngle = 0;                     // degrees; beyond it the walk starts with an idle turn
  Single MaxStrafeDist = 0, StrafeMoveStep = 0;
  Single MinMoveStep = 0, MaxMoveStep = 1e9f;
  bool ZeroStart = false;                      // a walk starts at the first info's speed
  Single SlowSpeedDist = 0;
  String AnimIdleTurnLeft, AnimIdleTurnRight, AnimIdle, AnimIdleStop, AnimForward, AnimBackward, AnimLeft, AnimRight;
  std::vector<TXTrackPointMoveInfo> Items;     // by MoveStep, rising
};

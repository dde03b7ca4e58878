// group_record_hook.h - the group actions a group asks the record manager about before it acts.
#pragma once

#include "rtl/types.h"

// The group actions the record manager is asked about, by their action ids in its frame package.
enum TXGroupRecordHook : Byte
{
  grhMove = 1,
  grhApplyFormation = 2,
  grhApplyFormationExt = 3,
  grhGrid = 4,
  grhStretchBrush = 5,
  grhAddTrackPosition = 9,
  grhClearTrackPositions = 10,
  grhDeleteTrackPosition = 11
};

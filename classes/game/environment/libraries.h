// libraries.h - the environment's libraries the resource configuration loads: light patterns and the
// track-point presets (their own headers) and the animations that move along them. Until its items are
// built the animations library keeps its file as read. Main thread only.
#pragma once

#include "game/environment/light_patterns.h"
#include "game/environment/track_point_preset.h"
#include "qvrbase/core/tree_file.h"

class TXAnimationsLibrary : public TQVRTreeFile
{
public:
  TXTrackPointLibrary* TrackPointLibrary() const { return FTrackPoints; }
  void SetTrackPointLibrary(TXTrackPointLibrary* AValue) { FTrackPoints = AValue; }

private:
  TXTrackPointLibrary* FTrackPoints = nullptr; // not owned
};

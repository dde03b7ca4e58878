// libraries.h - the environment's libraries the resource configuration loads: light patterns (their
// own header), track points and the animations that move along them. Until their items are built the
// last two keep their file as read. Main thread only.
#pragma once

#include "game/environment/light_patterns.h"
#include "qvrbase/core/tree_file.h"

class TXTrackPointLibrary : public TQVRTreeFile
{
};

class TXAnimationsLibrary : public TQVRTreeFile
{
public:
  TXTrackPointLibrary* TrackPointLibrary() const { return FTrackPoints; }
  void SetTrackPointLibrary(TXTrackPointLibrary* AValue) { FTrackPoints = AValue; }

private:
  TXTrackPointLibrary* FTrackPoints = nullptr; // not owned
};

// libraries.h - the environment's libraries the resource configuration loads: light patterns, track
// points and the animations that move along them. Until their items are built each keeps its file
// as read. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXProject;

class TXLightPatterns : public TQVRTreeFile
{
public:
  explicit TXLightPatterns(TXProject* AProject) : FProject(AProject) {}
  TXProject* Project() const { return FProject; }

private:
  TXProject* FProject;                         // not owned
};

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

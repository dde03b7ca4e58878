// map_frame.h - what the tools that draw a loaded map share: pointing the project's camera and
// drawing frames of the render tree off screen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qvrbase/core/vector_types.h"

class TQVRBitmap32;
class TXProject;

// Loads the map file named on the command line, or makes the sample start map when AMap is empty;
// raises Exception "<map>: no such map file" or "<map>: <why it did not load>".
void ToolLoadMapOrSample(TXProject& AProject, const std::string& AMap);
// Puts the current camera at AEye (when given) and turns it towards ATarget (the origin when not
// given); nothing when neither is given.
void ToolAimCamera(TXProject& AProject, const TVector3f* AEye, const TVector3f* ATarget);
// Told of frame AFrame (from 1) before it is drawn (ADrawn false) and after (true).
using TToolFrameEvent = std::function<void(Integer AFrame, bool ADrawn)>;
// Draws AFrames frames of AWidth x AHeight, advancing the render tree by 1/30 s after each, and
// returns the last one; raises Exception "no GL context: ..." when nothing could be drawn, and a
// program's EQVRShader as it is.
std::unique_ptr<TQVRBitmap32> ToolDrawFrames(TXProject& AProject, Integer AWidth, Integer AHeight, Integer AFrames,
                                             const TToolFrameEvent& AOnFrame = nullptr);

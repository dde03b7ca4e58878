// preview_scene.h - a picture of something shown at the main camera's target: a holder object stands
// there, a camera of its own looks at it from a little above and behind, and the project's scene
// and its cadenced components step and draw for a number of frames off screen. Main thread only;
// the holder and the camera are gone when the picture is taken.
#pragma once

#include <functional>

#include <QImage>

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TMainForm;
class TQVRBaseSceneObject;

struct TXPreviewScene
{
  Integer Width = 480, Height = 320;
  Integer Ticks = 30;                          // frames stepped and drawn
  Double Step = 1.0 / 30;                      // seconds a frame
  Single EyeHeight = 4, EyeDistance = 9;       // the camera above the ground and behind the target
  Single LookHeight = 1.5;                     // the point looked at above the ground
  // Puts the holder for the frame at ATime seconds (0 first) near ATarget, a point on the ground;
  // empty: the holder stands on the target.
  std::function<void(TQVRBaseSceneObject& AHolder, const TVector3f& ATarget, Double ATime)> Place;
};

// AAttach hangs what is shown on the holder. The main window's own picture when the project has
// no scene or camera to draw with.
QImage RenderPreviewScene(TMainForm& AMain, const TXPreviewScene& AShot,
                          const std::function<void(TQVRBaseSceneObject& AHolder)>& AAttach);

/*
 * Gets a project ready to be drawn without a window of its own and returns the picture: a map is
 * loaded or made, the current camera is aimed, and the viewer renders a number of frames. The
 * three steps share nothing but the project, so a map has to be in place before the camera is
 * aimed at it. Failures leave as exceptions whose text names the map or the lack of a GL context,
 * while shader errors pass through unchanged.
 */
#include "tools/tool_project/map_frame.h"

#include "game/gui/mini_map.h"
#include "game/project/scene/camera_list.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "platform/files.h"
#include "rtl/exceptions.h"
#include "tools/tool_project/sample_map.h"
#include "tools/tool_project/tool_project.h"

void ToolLoadMapOrSample(TXProject& AProject, const std::string& AMap)
{
  if (AMap.empty()) {
    MapToolMakeSample(AProject);
    return;
  }
  // The engine name is used to find and load the file; messages keep the name as the caller typed
  // it.
  if (!FileExists(ToolEngineName(AMap)))
    throw Exception(AMap + ": no such map file");
  if (!AProject.LoadMapFromFile(ToolEngineName(AMap)))
    throw Exception(AMap + ": " + AProject.LastMapError());
}

void ToolAimCamera(TXProject& AProject, const TVector3f* AEye, const TVector3f* ATarget)
{
  if (!AEye && !ATarget)
    return;
  TXCamera* Camera = AProject.RenderTree()->CameraList()->CurrentCamera();
  if (AEye)
    Camera->Position()->SetPoint(AEye->X, AEye->Y, AEye->Z);
  const TVector3f T = ATarget ? *ATarget : TVector3f{0, 0, 0};
  // Read after the move above, so the direction starts from the new eye: eye (-2, 9, 22) and
  // target (0, 1.5, 0) give (2, -7.5, -22).
  const TVector4f C = Camera->GetWorldPosition();
  Camera->SetWorldDirection(TVector4f{T.X - C.X, T.Y - C.Y, T.Z - C.Z, 0});
  // A camera with a target object has that object moved to the aim point as well, so that the two
  // agree.
  if (TQVRBaseSceneObject* Aim = Camera->TargetObject())
    Aim->SetWorldPosition(TVector4f{T.X, T.Y, T.Z, 1});
}

std::unique_ptr<TQVRBitmap32> ToolDrawFrames(TXProject& AProject, Integer AWidth, Integer AHeight, Integer AFrames,
                                             const TToolFrameEvent& AOnFrame)
{
  TXViewer* Viewer = AProject.Viewer();
  Viewer->SetWidth(AWidth);
  Viewer->SetHeight(AHeight);
  Double Time = 0;
  for (Integer F = 1; F <= AFrames; ++F) {
    // The hook runs on both sides of the render, so a caller can change the scene before a frame
    // or read results after it.
    if (AOnFrame)
      AOnFrame(F, false);
    try {
      Viewer->Render();
    } catch (const EQVRShader&) {
      throw;                                   // a program that does not build: its info log
    } catch (const Exception& E) {
      throw Exception("no GL context: " + E.Message());
    }
    if (!Viewer->Buffer())
      throw Exception("no GL context");
    if (AOnFrame)
      AOnFrame(F, true);
    // Time moves on only after a frame is drawn: frame 1 is drawn before any step, frame 4 after
    // three steps, at 0.1 s. The last frame is followed by a step too, before the capture.
    Time += 1.0 / 30;
    AProject.RenderTree()->Advance({1.0 / 30, Time});
    // The game's frame step steps the mini-map through the GUI root, which a tool has not: it
    // draws the horizon's picture of the far ground between frames.
    AProject.RenderTree()->MiniMap()->Advance({1.0 / 30, Time});
  }
  std::unique_ptr<TQVRBitmap32> Frame = Viewer->Buffer()->CaptureBitmap32();
  if (!Frame)
    throw Exception("no GL context: the frame could not be captured");
  return Frame;
}

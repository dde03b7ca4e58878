/*
 * Renders a short run of the project's scene off screen and returns its last frame as an image. A
 * temporary holder and camera are added to the live scene, the caller's content is attached to the
 * holder, and each tick places the holder, steps the scene and draws. Because the project's own
 * scene is stepped, its other objects are stepped along with the preview.
 */
#include "editor/shell/preview_scene.h"

#include <memory>

#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/project/project.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"

QImage RenderPreviewScene(TMainForm& AMain, const TXPreviewScene& AShot,
                          const std::function<void(TQVRBaseSceneObject& AHolder)>& AAttach)
{
  TXProject* Project = AMain.Project();
  TQVRCamera* Main = Project ? Project->Viewer()->Camera() : nullptr;
  if (!Project || !Project->Scene() || !Project->Viewer()->Buffer() || !Main || !AAttach)
    return AMain.RenderScreenShot();
  // Without a target object on the main camera the picture is taken at the world origin.
  TVector4f At{0, 0, 0, 1};
  if (Main->TargetObject())
    At = Main->TargetObject()->GetWorldPosition();
  const Single Ground = Project->TerrainHeightAt(At.X, At.Z);
  const TVector3f Target{At.X, Ground, At.Z};
  auto* Holder = Project->Scene()->ObjectRoot()->AddNewChild<TQVRDummyCube>();
  // Owns the holder, so it is deleted on every way out, also when AAttach or a step throws;
  // CameraGone does the same for the camera.
  const std::unique_ptr<TQVRDummyCube> Gone(Holder);
  const auto Place = [&](Double ATime) {
    if (AShot.Place)
      AShot.Place(*Holder, Target, ATime);
    else
      Holder->Position()->SetPoint(Target.X, Target.Y, Target.Z);
  };
  // Placed before AAttach runs, so that the content is attached to a holder already standing at
  // its first position.
  Place(0);
  AAttach(*Holder);
  auto* Camera = Project->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
  const std::unique_ptr<TQVRCamera> CameraGone(Camera);
  // With the default shot and ground at 10, the eye is at height 14, 9 units along +Z from the
  // target, and looks at height 11.5.
  Camera->Position()->SetPoint(At.X, Ground + AShot.EyeHeight, At.Z + AShot.EyeDistance);
  Camera->SetDepthOfView(Main->DepthOfView());
  Camera->SetFocalLength(Main->FocalLength());
  Camera->AimAt({At.X, Ground + AShot.LookHeight, At.Z, 1}, {0, 1, 0, 0});
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetBuffer(Project->Viewer()->Buffer());
  Viewer.SetWidth(AShot.Width);
  Viewer.SetHeight(AShot.Height);
  Viewer.SetCamera(Camera);
  // Each frame the scene steps, the cadenced components step, and the frame is drawn.
  Double Time = 0;
  for (Integer I = 0; I < AShot.Ticks; ++I) {
    Time += AShot.Step;
    // The holder moves before the scene steps, so both use the same time. With the defaults the
    // last of 30 frames is at 30 * 1/30 = 1 second.
    Place(Time);
    Project->Scene()->Advance(AShot.Step, Time);
    if (TQVRCadencer* Cadencer = Project->Cadencer())
      Cadencer->AdvanceSubscribers({AShot.Step, Time});
    Viewer.Render(nullptr);
  }
  const std::unique_ptr<TBitmap> Bitmap = Viewer.Buffer()->CaptureBitmap();
  // The viewer lets go of the camera before CameraGone deletes it.
  Viewer.SetCamera(nullptr);
  return Bitmap ? BitmapToQImage(*Bitmap) : QImage();
}

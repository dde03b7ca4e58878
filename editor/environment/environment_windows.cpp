/*
 * Fills the editor's window table with the windows that edit parts of the environment, so that
 * they can be opened, bound and pictured by class name. EwRow builds the common kind of row: its
 * opening and its "env" binding share one helper that fetches the open project's environment and
 * hands it to the row's binder. Windows that need the whole project or another binding word get a
 * row written out in full. The sky rows also receive a picture function that renders the map
 * through a temporary camera.
 */
#include "editor/environment/environment_windows.h"

#include <QImage>

#include <cmath>
#include <memory>

#include "editor/environment/cloud_forms.h"
#include "editor/environment/color_table_forms.h"
#include "editor/environment/environment_forms.h"
#include "editor/environment/light_pattern_forms.h"
#include "editor/environment/sky_forms.h"
#include "editor/environment/pfx_windows.h"
#include "editor/environment/sound_windows.h"
#include "editor/environment/shader_windows.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/dialogs.h"
#include "game/environment/environment.h"
#include "forms/convert.h"
#include "game/environment/air.h"
#include "game/project/project.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"

namespace {

// Looked up afresh on each call because the open project can change between calls; the result is
// null while no project is open.
TXEnvironment* EwEnvironment(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Environment() : nullptr;
}

// The picture of the sky windows' --scene: the map seen from where the view's camera stands,
// looking level towards the upwind horizon, where the sky dome, the stars, the moon and the clouds
// show (the view's own camera looks down at the ground). Twice the view's size, as the view's.
QImage EwHorizonScene(TMainForm& AMain)
{
  TXProject* Project = AMain.Project();
  TXEnvironment* Env = EwEnvironment(AMain);
  TQVRCamera* Main = Project ? Project->Viewer()->Camera() : nullptr;
  // A missing project also makes Env null, so the tests after it can use Project freely. Anything
  // missing gives an empty picture.
  if (!Env || !Main || !Project->Scene() || !Project->Viewer()->Buffer())
    return QImage();
  const TVector4f Eye = Main->GetWorldPosition();
  const TVector4f W = Env->Air()->WindVector();
  // Only the horizontal part of the wind counts. A wind of X 3, Z 4 has length 5 and gives the
  // upwind direction -0.6, -0.8; in still air the length is 0, and the fixed direction -Z avoids
  // dividing by it.
  const Single L = std::sqrt(W.X * W.X + W.Z * W.Z);
  const TVector4f Upwind = L > 0 ? TVector4f{-W.X / L, 0, -W.Z / L, 0} : TVector4f{0, 0, -1, 0};
  auto* Camera = Project->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
  // Deletes the temporary camera on every way out, so that pictures leave no cameras behind in the
  // scene. It is declared before the viewer and therefore destroyed after it.
  const std::unique_ptr<TQVRCamera> Gone(Camera);
  Camera->Position()->SetPoint(Eye.X, Eye.Y, Eye.Z);
  // The depth of view and focal length are copied from the view's camera, so the picture reaches
  // as far and uses the same lens.
  Camera->SetDepthOfView(Main->DepthOfView());
  Camera->SetFocalLength(Main->FocalLength());
  // The target lies 10 units upwind and 1 unit up, which tilts the camera about 6 degrees above
  // level and gives the sky more of the picture.
  Camera->AimAt({Eye.X + Upwind.X * 10, Eye.Y + 1, Eye.Z + Upwind.Z * 10, 1}, {0, 1, 0, 0});
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetBuffer(Project->Viewer()->Buffer());
  Viewer.SetWidth(Project->Viewer()->Width() * 2);
  Viewer.SetHeight(Project->Viewer()->Height() * 2);
  Viewer.SetCamera(Camera);
  Viewer.Render(nullptr);
  // The bitmap is taken while the camera is still attached, straight after rendering, and stays
  // valid on its own once the viewer is gone.
  const std::unique_ptr<TBitmap> Bitmap = Viewer.Buffer()->CaptureBitmap();
  // Detached by hand so that the viewer no longer refers to the camera when both are destroyed.
  Viewer.SetCamera(nullptr);
  return Bitmap ? BitmapToQImage(*Bitmap) : QImage();
}

// Binds a window of the environment's parts to the open project's environment.
template <class TWindow>
using TEwBinder = void (*)(TWindow& AWindow, TXEnvironment& AEnvironment);

// The row of a window that edits a part of the project's environment: opening binds it to that part
// and shows it; "env" binds it again.
template <class TWindow>
TXToolWindowRow EwRow(const char* AName, const char* ACaption, TWindow* (*AGet)(), void (*AFree)(), TEwBinder<TWindow> ABind,
                      const char* AOpenCommand = "ButtonOpen", const char* ASaveAsCommand = "ButtonSaveAs")
{
  // The two function pointers are captured by value because the row keeps this lambda long after
  // EwRow has returned. Without an environment it does nothing.
  const auto BindTo = [AGet, ABind](TMainForm& AMain) {
    if (TXEnvironment* Environment = EwEnvironment(AMain))
      ABind(*AGet(), *Environment);
  };
  return {AName,
          ACaption,
          [AGet](TMainForm&) -> QWidget* { return AGet(); },
          [BindTo](TMainForm& AMain, QWidget& AWindow) {
            // Binding comes before showing, so the window appears with the current part's values.
            // With no project open it is still shown.
            BindTo(AMain);
            ShowToolWindow(AWindow);
          },
          AFree,
          [BindTo](TMainForm& AMain, QWidget&, const String& AWhat, String& AError) {
            // One message covers both refusals: a word other than "env", and "env" while there is
            // no environment to bind to. Testing here matters because BindTo itself would pass
            // over a missing environment silently.
            if (AWhat != "env" || !EwEnvironment(AMain)) {
              AError = "no binding " + AWhat + " (env binds the window to the environment's part)";
              return false;
            }
            BindTo(AMain);
            return true;
          },
          AOpenCommand,
          ASaveAsCommand};
}

}  // namespace

void RegisterEnvironmentWindows()
{
  // The menu item goes through OpenToolWindow by class name, so it uses the opening of the row
  // registered next.
  RegisterToolMenuCommand({"Module", "ModuleLightPatternsLibraryItem", "LightPatterns Library", "",
                           [](TMainForm& AMain) { OpenToolWindow(AMain, "TLightPatternForm"); }});
  // "library:FILE" reads the library from FILE, as "Reload" reads the resource's.
  RegisterToolWindow({"TLightPatternForm", "Light Pattern", [](TMainForm&) -> QWidget* { return GetLightPatternForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The project is passed on at each opening, so a window kept from an
                        // earlier project changes over to the present one.
                        static_cast<TLightPatternForm&>(AWindow).SetProject(AMain.Project());
                        AWindow.show();
                        AWindow.raise();
                      },
                      FreeLightPatternForms,
                      [](TMainForm&, QWidget& AWindow, const String& AWhat, String& AError) {
                        // The prefix has 8 characters, so a size of 8 or less means no file name
                        // follows. "library:a.cfg" passes and substr(8) leaves "a.cfg".
                        if (AWhat.rfind("library:", 0) != 0 || AWhat.size() <= 8) {
                          AError = "no binding " + AWhat + " (library:FILE reads the light pattern library from FILE)";
                          return false;
                        }
                        const TPersonsFileScope Persons;
                        static_cast<TLightPatternForm&>(AWindow).LoadLibrary(AWhat.substr(8));
                        return true;
                      },
                      "", ""});

  // Each getter frees all the windows of its file, so only the first row of a file frees.
  RegisterToolWindow(EwRow<TEnvironmentForm>("TEnvironmentForm", "Environment", GetEnvironmentForm, FreeEnvironmentForms,
                                             [](TEnvironmentForm& W, TXEnvironment& E) { W.SetEnvironment(&E); }));
  // No freeing function here: FreeEnvironmentForms in the row above already deletes this window.
  RegisterToolWindow(EwRow<TDateTimeManagerForm>("TDateTimeManagerForm", "DateTimeManager", GetDateTimeManagerForm, nullptr,
                                                 [](TDateTimeManagerForm& W, TXEnvironment& E) {
                                                   W.SetDateTimeManager(E.DateTimeManager());
                                                 }));
  // This window edits the project's cadencer, not a part of the environment, so its row is written
  // out. It has no binder and is bound only by being opened.
  RegisterToolWindow({"TFormCandencerSetup", "Cadencer", [](TMainForm&) -> QWidget* { return GetFormCandencerSetup(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormCandencerSetup&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      nullptr, nullptr, "", ""});
  // The two empty strings replace EwRow's default "ButtonOpen" and "ButtonSaveAs", so this row
  // names no file commands.
  RegisterToolWindow(EwRow<TColorTableInterfaceForm>("TColorTableInterfaceForm", "ColorTableInterface",
                                                     GetColorTableInterfaceForm, FreeColorTableForms,
                                                     [](TColorTableInterfaceForm& W, TXEnvironment& E) { W.SetEnvironment(&E); },
                                                     "", ""));
  RegisterToolWindow(EwRow<TFormColorTableViewer>("TFormColorTableViewer", "Color table viewer", GetFormColorTableViewer,
                                                  nullptr,
                                                  [](TFormColorTableViewer& W, TXEnvironment& E) {
                                                    W.SetColorTableInterface(E.ColorTableInterface());
                                                  },
                                                  "", ""));
  // The sky and weather windows show the horizon in --scene.
  const auto Sky = [](TXToolWindowRow ARow) {
    // MainForm is read when a picture is asked for, not at registration, and may be null then. The
    // function ignores the window because the picture shows the map.
    ARow.Scene = [](QWidget&) { return MainForm ? EwHorizonScene(*MainForm) : QImage(); };
    return ARow;
  };
  RegisterToolWindow(Sky(EwRow<TSkyDomeForm>("TSkyDomeForm", "SkyDome", GetSkyDomeForm, FreeSkyForms,
                                         [](TSkyDomeForm& W, TXEnvironment& E) { W.SetSkyDome(E.SkyDome()); })));
  // The stars are a member of the sky dome, so the window gets that member's address and depends
  // on the dome staying alive.
  RegisterToolWindow(Sky(EwRow<TStarsForm>("TStarsForm", "Stars", GetStarsForm, nullptr,
                                           [](TStarsForm& W, TXEnvironment& E) { W.SetStars(&E.SkyDome()->Stars); })));
  RegisterToolWindow(Sky(EwRow<TMoonForm>("TMoonForm", "Moon", GetMoonForm, nullptr, [](TMoonForm& W, TXEnvironment& E) {
    // The same two bindings as the environment window's Moon button makes; a change to one belongs
    // in the other.
    W.SetMoon(E.Moon());
    W.SetEnvironment(&E);
  })));
  RegisterToolWindow(Sky(EwRow<TAirForm>("TAirForm", "AirManager", GetAirForm, FreeCloudForms,
                                         [](TAirForm& W, TXEnvironment& E) { W.SetAir(E.Air()); })));
  RegisterToolWindow(Sky(EwRow<TCloudsBlockForm>("TCloudsBlockForm", "CloudsBlock", GetCloudsBlockForm, nullptr,
                                                 [](TCloudsBlockForm& W, TXEnvironment& E) { W.SetCloudsBlock(E.CloudsBlock()); })));
  TXToolWindowRow Clouds = EwRow<TCloudsCollectionForm>(
    "TCloudsCollectionForm", "CloudsCollection", GetCloudsCollectionForm, nullptr, [](TCloudsCollectionForm& W, TXEnvironment& E) {
      // The collection and its material library come from the same clouds block as the last call,
      // so the three are set together and never mix two projects.
      W.SetCloudsCollection(E.CloudsBlock()->CloudsCollection());
      W.SetMaterialLibraryInterface(E.CloudsBlock()->MaterialLibraryInterface());
      W.SetCloudsBlock(E.CloudsBlock());
    });
  // Replaces the scene picture with the window's own preview. The cast holds because this row's
  // getter returns a TCloudsCollectionForm.
  Clouds.Scene = [](QWidget& AWindow) { return static_cast<TCloudsCollectionForm&>(AWindow).PreviewPicture(); };
  RegisterToolWindow(std::move(Clouds));
  // The particle, sound and shader windows register their own rows, so this one call covers them
  // too.
  RegisterPFXWindows();
  RegisterSoundWindows();
  RegisterShaderWindows();
}

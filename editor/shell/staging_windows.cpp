/*
 * Registers the staging tools (scenarios, cameras, camera tracks, GUI, AI regions, track points
 * and memory info) as rows of the editor's window table, and frees their windows at the end. When
 * a row is opened, its open step looks up the object to edit from the current project, hands it to
 * the window and then shows it; a missing project gives a null object rather than an early return.
 * Four rows also take a bind text such as "track:NAME", which picks another object by name. The
 * small helpers at the top do the lookups that several rows share.
 */
#include "editor/shell/staging_windows.h"

#include <QWidget>

#include "editor/shell/ai_region_form.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/camera_track_forms.h"
#include "editor/shell/gui_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/memory_info_form.h"
#include "editor/shell/scenario_forms.h"
#include "editor/shell/track_point_library_form.h"
#include "editor/shell/window_table.h"
#include "game/project/camera_track.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scenario.h"
#include "game/project/scene/camera_list.h"
#include "rtl/format.h"

namespace {

// Tracks belong to the map, not to the project itself, so a project without a map gives null as
// well.
TXCameraTrackList* StgTracks(TMainForm& AMain)
{
  TXProject* P = AMain.Project();
  return P && P->Map() ? P->Map()->CameraTrackList() : nullptr;
}

// Scenarios hang on the project directly, so no map is needed.
TXScenarioList* StgScenarios(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->ScenarioList() : nullptr;
}

// What a --bind names: the text after APrefix, empty when AWhat does not start with it.
String StgBound(const String& AWhat, const char* APrefix)
{
  const String Prefix = APrefix;
  // For the prefix "scenario:", "scenario:Intro" gives "Intro". A bare "scenario:" gives an empty
  // text, just like a wrong prefix, so callers treat empty as naming nothing.
  return AWhat.rfind(Prefix, 0) == 0 ? AWhat.substr(Prefix.size()) : String();
}

// Shared by the track window and the point window, so both open on the same track. The current
// track wins; track 0 is taken only when none is current.
TXCameraTrack* StgFirstTrack(TMainForm& AMain)
{
  TXCameraTrackList* L = StgTracks(AMain);
  if (!L)
    return nullptr;
  return L->CurrentTrack() ? L->CurrentTrack() : L->GetTrack(0);
}

// "TRACK/N": point N of the named track.
TXCameraTrackPoint* StgPoint(TMainForm& AMain, const String& ANamed)
{
  // Splits at the last slash, so a track name may hold slashes itself: "Intro/Left/2" is point 2
  // of track "Intro/Left".
  const size_t Slash = ANamed.rfind('/');
  TXCameraTrackList* L = StgTracks(AMain);
  Integer Index = -1;
  // The order of the tests matters: the slash must be known to exist before the text after it is
  // cut out and parsed. An empty text, as StgBound gives for a wrong prefix, has no slash and ends
  // here.
  if (!L || Slash == String::npos || !TryStrToInt(ANamed.substr(Slash + 1), Index))
    return nullptr;
  TXCameraTrack* T = L->FindByName(ANamed.substr(0, Slash));
  // The number is used as the index unchanged, so "TRACK/0" asks for the same point that the point
  // window opens on.
  return T ? T->GetPoint(Index) : nullptr;
}

}  // namespace

// Each row gives the window's name and title, its getter, the open step, the free function, the
// bind step or null, and the names of two of its controls or empty texts. The open and bind steps
// cast the window to the row's own class without a check, so a row must keep its getter and its
// casts on the same type.
void RegisterStagingWindows()
{
  // The list window on the players' scenario list.
  RegisterToolWindow({"TFormScenarios", "Scenarios", [](TMainForm&) -> QWidget* { return GetFormScenarios(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The list is fetched again at each opening, so a project loaded since
                        // then is picked up; with no project the window gets null.
                        static_cast<TFormScenarios&>(AWindow).SetScenarioList(StgScenarios(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormScenarios, nullptr, "ButtonOpen", "ButtonSave"});
  // The scenario window on the list's current scenario (else its first); "scenario:NAME" names one.
  RegisterToolWindow({"TFormScenario", "Scenario", [](TMainForm&) -> QWidget* { return GetFormScenario(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXScenarioList* L = StgScenarios(AMain);
                        // The outer test guards the list; within it the current scenario is
                        // preferred and scenario 0 is the fallback.
                        TXScenario* S = L ? (L->GetCurrentScenario() ? L->GetCurrentScenario() : L->GetScenario(0)) : nullptr;
                        static_cast<TFormScenario&>(AWindow).SetScenario(S);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormScenario,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXScenarioList* L = StgScenarios(AMain);
                        const String Name = StgBound(AWhat, "scenario:");
                        TXScenario* S = L && !Name.empty() ? L->GetScenario(L->IndexOfName(Name)) : nullptr;
                        // A failed bind returns before SetScenario, so the window keeps the
                        // scenario it had and only the error text changes.
                        if (!S) {
                          AError = "no scenario " + AWhat + " (scenario:NAME names one of the scenario list)";
                          return false;
                        }
                        static_cast<TFormScenario&>(AWindow).SetScenario(S);
                        return true;
                      },
                      "ButtonOpen", "ButtonSave"});
  RegisterToolWindow({"TFormTrackPointLibrary", "TrackPoint Library",
                      [](TMainForm&) -> QWidget* { return GetFormTrackPointLibrary(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The library is reached through the project's resource, and either of the
                        // two may be missing; both cases clear the window's library.
                        TXResource* R = AMain.Project() ? AMain.Project()->Resource() : nullptr;
                        static_cast<TFormTrackPointLibrary&>(AWindow).SetLibrary(R ? R->TrackPointLibrary() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormTrackPointLibrary, nullptr, "MenuLoadLibrary", "MenuSaveLibrary"});
  // The list, track and point windows are three rows with one free function, FreeCameraTrackForms,
  // which FreeStagingWindows calls as well. Splitting it would mean changing all of these places.
  RegisterToolWindow({"TCameraTrackListEditForm", "Camera Track List",
                      [](TMainForm&) -> QWidget* { return GetCameraTrackListEditForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TCameraTrackListEditForm&>(AWindow).SetCameraTrackList(StgTracks(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeCameraTrackForms, nullptr, "ButtonLoad", "ButtonSave"});
  // The track window on the list's current track (else its first); "track:NAME" names one.
  RegisterToolWindow({"TCameraTrackEditForm", "Camera Track", [](TMainForm&) -> QWidget* { return GetCameraTrackEditForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TCameraTrackEditForm&>(AWindow).SetCameraTrack(StgFirstTrack(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeCameraTrackForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXCameraTrackList* L = StgTracks(AMain);
                        const String Name = StgBound(AWhat, "track:");
                        // An empty name is not looked up at all, so "track:" and a text with
                        // another prefix both report the error.
                        TXCameraTrack* T = L && !Name.empty() ? L->FindByName(Name) : nullptr;
                        if (!T) {
                          AError = "no camera track " + AWhat + " (track:NAME names one of the map's tracks)";
                          return false;
                        }
                        static_cast<TCameraTrackEditForm&>(AWindow).SetCameraTrack(T);
                        return true;
                      },
                      "", ""});
  // The point window on the first point of that track; "point:TRACK/N" names another.
  RegisterToolWindow({"TCameraTrackPointEdit", "Camera Track Point",
                      [](TMainForm&) -> QWidget* { return GetCameraTrackPointEdit(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Window = static_cast<TCameraTrackPointEdit&>(AWindow);
                        TXCameraTrack* T = StgFirstTrack(AMain);
                        // Index 0 is the track's first point; without a track the window is given
                        // no point.
                        Window.SetCameraTrackPoint(T ? T->GetPoint(0) : nullptr);
                        // The camera comes from the map's track list rather than from the point.
                        // The bind step below sets the point alone, so the camera stays as this
                        // step left it.
                        Window.SetCurrentCamera(StgTracks(AMain) ? StgTracks(AMain)->Camera() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCameraTrackForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXCameraTrackPoint* P = StgPoint(AMain, StgBound(AWhat, "point:"));
                        if (!P) {
                          AError = "no track point " + AWhat + " (point:TRACK/N names point N of a track)";
                          return false;
                        }
                        static_cast<TCameraTrackPointEdit&>(AWindow).SetCameraTrackPoint(P);
                        return true;
                      },
                      "", ""});
  // The info window on the camera list's first view; "camera:NAME" names another.
  RegisterToolWindow({"TCameraInfoEditForm", "CameraInfo Edit", [](TMainForm&) -> QWidget* { return GetCameraInfoEditForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXCameraList* L = AMain.Project() ? AMain.Project()->CameraList() : nullptr;
                        // The count is tested before view 0 is read, so an empty camera list gives
                        // the window null.
                        static_cast<TCameraInfoEditForm&>(AWindow).SetCameraInfo(L && L->Count() > 0 ? L->GetInfo(0) : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCameraInfoEditForm,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXCameraList* L = AMain.Project() ? AMain.Project()->CameraList() : nullptr;
                        const String Name = StgBound(AWhat, "camera:");
                        // -1 stands for a missing list and an empty name alike, and the test below
                        // also catches a negative result of the lookup. An index of 0 or more
                        // therefore proves that L is not null, which the later L->GetInfo relies
                        // on.
                        const int Index = L && !Name.empty() ? L->IndexOfName(Name) : -1;
                        if (Index < 0) {
                          AError = "no camera " + AWhat + " (camera:NAME names a view of the camera list)";
                          return false;
                        }
                        static_cast<TCameraInfoEditForm&>(AWindow).SetCameraInfo(L->GetInfo(Index));
                        return true;
                      },
                      "", ""});
  RegisterToolWindow({"TCameraEditForm", "Camera Edit", [](TMainForm&) -> QWidget* { return GetCameraEditForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // This row edits the project's own camera, while the row before it edits a
                        // stored view from the camera list.
                        static_cast<TCameraEditForm&>(AWindow).SetCamera(AMain.Project() ? AMain.Project()->Camera() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCameraEditForm, nullptr, "ButtonLoadFromFile", "ButtonSaveToFile"});
  RegisterToolWindow({"TGUIEditor", "GUI Editor", [](TMainForm&) -> QWidget* { return GetGUIEditor(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The editor works on the control at the base of the project's GUI; with
                        // no project it is given null.
                        static_cast<TGUIEditor&>(AWindow).SetBaseControl(AMain.Project() ? AMain.Project()->GuiBaseControl()
                                                                                          : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeGUIEditor, nullptr, "ButtonOpen", "ButtonSave"});
  RegisterToolWindow({"TFormAIRegion", "AI Region", [](TMainForm&) -> QWidget* { return GetFormAIRegion(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormAIRegion&>(AWindow).SetClassAIRegionManager(
                            AMain.Project() ? AMain.Project()->AIRegionManager() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormAIRegion, nullptr, "ButtonLoad", "ButtonSave"});
  RegisterToolWindow({"TFormMemoryInfo", "Memory Info", [](TMainForm&) -> QWidget* { return GetFormMemoryInfo(); },
                      [](TMainForm&, QWidget& AWindow) {
                        // Refreshed before it is shown, so the window does not come up with the
                        // figures of its last opening. It is the one row here that needs nothing
                        // from the project.
                        static_cast<TFormMemoryInfo&>(AWindow).Refresh();
                        ShowToolWindow(AWindow);
                      },
                      FreeFormMemoryInfo, nullptr, "", ""});
}

// Frees in the reverse order of the rows above. Nine calls cover eleven rows, because the three
// camera track windows go together; a new row with a window of its own needs its free call here
// too.
void FreeStagingWindows()
{
  FreeFormMemoryInfo();
  FreeFormAIRegion();
  FreeGUIEditor();
  FreeCameraEditForm();
  FreeCameraInfoEditForm();
  FreeCameraTrackForms();
  FreeFormTrackPointLibrary();
  FreeFormScenario();
  FreeFormScenarios();
}

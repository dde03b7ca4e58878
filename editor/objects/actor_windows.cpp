/*
 * Registers the editor windows for actors, animations, track points and the actor library, with
 * three menu commands that show the selected game object in one of them. RegisterActorWindows is
 * the one entry point; the helpers before it find the project's libraries and turn texts such as
 * object:N into the thing a window edits. Each window's open function binds it from the current
 * selection, project or shared list and then shows it. Where there is a bind function, it takes
 * such a text instead and reports a failure through AError. The actor editor also has a scene
 * function that draws its actor through a proxy.
 */
#include "editor/objects/actor_windows.h"

#include <memory>

#include "rtl/format.h"
#include "rtl/strings.h"

#include "editor/objects/animation_preview_form.h"
#include "editor/objects/animations_forms.h"
#include "editor/objects/edit_actor_form.h"
#include "editor/objects/lod_actor_library_form.h"
#include "editor/objects/player_window_kit.h"
#include "editor/objects/track_point_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/preview_scene.h"
#include "editor/shell/window_table.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/mesh/base_actor.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/render_context_info.h"

namespace {

// Null without a project or without its resource, so callers have to test the result before they
// search it.
TXLODActorLibrary* ActorLibrary(TMainForm& AMain)
{
  return AMain.Project() && AMain.Project()->Resource() ? AMain.Project()->Resource()->LODActorLibrary() : nullptr;
}

// Splits at the first slash, so RACE/PART/A means race RACE and base name PART/A. Without a slash
// no race is looked up, and the null race keeps the second substr from running on npos.
TXObjectItem* ActorType(TMainForm& AMain, const String& ARaceSlashBase)
{
  const size_t Slash = ARaceSlashBase.find('/');
  TXRaces* Races = AMain.Project() ? AMain.Project()->Races() : nullptr;
  TXRace* Race = Races && Slash != String::npos ? Races->RaceByName(ARaceSlashBase.substr(0, Slash)) : nullptr;
  return Race ? Race->FindObjectByBaseName(ARaceSlashBase.substr(Slash + 1)) : nullptr;
}

// The actor editor on a library entry's actor, loaded; its description file is where it saves.
bool EditLibraryActor(TFormEditActor& AForm, TXLODActorLibItem* AItem)
{
  // On false the form has not been touched, which lets one caller fall back to another actor and
  // another report an error.
  if (!AItem || !AItem->LODActor())
    return false;
  // A library entry can exist before its actor has been loaded, so it is loaded here before the
  // form gets to see it.
  if (!AItem->LODActorLoaded())
    AItem->SetLODActorLoaded(true);
  AForm.FileName = AItem->LODActorFileName();
  AForm.SetClassLODActor(AItem->LODActor());
  return true;
}

// The actor of the current game object, else the library's first entry.
void OpenActorEditorRow(TMainForm& AMain, QWidget& AWindow)
{
  // The cast relies on the registered row, whose getter returns GetFormEditActor, so no other kind
  // of window arrives here.
  auto& Form = static_cast<TFormEditActor&>(AWindow);
  TXLODActorLibrary* Library = ActorLibrary(AMain);
  TXGameObject* Object = AMain.GetSelectedGameObject();
  TXLODActor* Actor = Object ? Object->GetLODActor() : nullptr;
  // A selected object's actor supplies just the name, and the library entry found under it is what
  // gets edited. If there is no library or no usable entry, the form takes the object's own actor,
  // or null when nothing is selected.
  if (!Library || !EditLibraryActor(Form, Actor ? Library->FindByName(Actor->LibActorName) : Library->GetItem(0)))
    Form.SetClassLODActor(Actor);
  ShowToolWindow(Form);
}

// "type:RACE/BASENAME" (an object type's actor), "actor:NAME" (a library entry), "none".
bool BindActorEditor(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  auto& Form = static_cast<TFormEditActor&>(AWindow);
  if (AWhat == "none") {
    Form.SetClassLODActor(nullptr);
    return true;
  }
  TXLODActorLibItem* Item = nullptr;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // substr offsets are the prefix lengths, 5 for type: and 6 for actor: below.
  if (AWhat.rfind("type:", 0) == 0) {
    if (TXObjectItem* Type = ActorType(AMain, AWhat.substr(5)))
      Item = Type->LODActorLibItem();
  } else if (AWhat.rfind("actor:", 0) == 0 && ActorLibrary(AMain)) {
    Item = ActorLibrary(AMain)->FindByName(AWhat.substr(6));
  }
  // Every failed look-up leaves Item null, which EditLibraryActor refuses. An unknown race, an
  // unknown entry and an unknown prefix thus all end in the one message below, with the form's
  // binding unchanged.
  if (EditLibraryActor(Form, Item))
    return true;
  AError = "no actor " + AWhat + " (type:RACE/BASENAME names an object type's actor, actor:NAME a library entry, none unbinds)";
  return false;
}

// Draws a proxy of the actor in a plain material of its own, as a render pool draws game objects in
// the pool's material.
class TActorPreviewHolder : public TQVRBaseSceneObject
{
public:
  explicit TActorPreviewHolder(TXLODActor* AActor) : TQVRBaseSceneObject(nullptr), FMaterials(nullptr)
  {
    // The material comes from the holder's own library, so the preview colour does not touch the
    // actor's materials or those of the project.
    FMaterial = FMaterials.Materials()->Add();
    TQVRColor Diffuse(nullptr, TVector4f{0.8f, 0.75f, 0.6f, 1});
    FMaterial->Material()->FrontProperties()->SetDiffuse(&Diffuse);
    FProxy = AddNewChild<TXLODProxyActor>();
    // The proxy draws the actor as its master, so the actor itself need not be moved into the
    // preview scene.
    FProxy->SetMaster(AActor);
    FProxy->PlayAnimation(0, false);
  }
  void RenderContent(TQVRRenderContextInfo& ARci, bool, bool) override
  {
    const TVector4f P = FProxy->GetWorldPosition();
    // The squares are summed without taking a root: a camera offset of 3, 0, 4 hands 25 to
    // RenderAtDistance, not 5.
    const Single DX = ARci.CameraPosition[0] - P[0], DY = ARci.CameraPosition[1] - P[1], DZ = ARci.CameraPosition[2] - P[2];
    ARci.CurrentLibMaterial = FMaterial;
    ARci.MaterialLibrary = nullptr;
    FMaterial->Apply(ARci);
    // Revert returns true when the material wants another pass, so the proxy is drawn at least
    // once and then once more for each further pass.
    do
      FProxy->RenderAtDistance(ARci, DX * DX + DY * DY + DZ * DZ);
    while (FMaterial->Revert(ARci));
    // Cleared again so that whatever is drawn next does not find this holder's material as the
    // current one.
    ARci.CurrentLibMaterial = nullptr;
  }

private:
  // Held by value, so the material that FMaterial points to lives exactly as long as the holder.
  TQVRMaterialLibrary FMaterials;
  TQVRLibMaterial* FMaterial = nullptr;        // FMaterials'
  TXLODProxyActor* FProxy = nullptr;           // a child
};

// The bound actor shown at the camera's target.
QImage ActorEditorScene(QWidget& AWindow)
{
  TXLODActor* Actor = static_cast<TFormEditActor&>(AWindow).ClassLODActor();
  // Without a main window there is nothing to render with and the image is empty. With one but no
  // bound actor, the result is an ordinary screenshot of the main window's scene.
  if (!MainForm)
    return QImage();
  if (!Actor)
    return MainForm->RenderScreenShot();
  TXPreviewScene Shot;
  Shot.Ticks = 3;
  Shot.EyeHeight = 2;
  Shot.EyeDistance = 5;
  Shot.LookHeight = 1.2f;
  return RenderPreviewScene(*MainForm, Shot, [Actor](TQVRBaseSceneObject& AHolder) {
    AHolder.AppendChild(new TActorPreviewHolder(Actor));
  });
}

// The list the animation list window edits in a tool run until an open command reads one.
std::shared_ptr<TXAnimations> ToolAnimations()
{
  // Made on the first call and kept from then on, so opening the window again hands it the same
  // list with its earlier edits.
  static const std::shared_ptr<TXAnimations> List = std::make_shared<TXAnimations>();
  return List;
}

// "object:N": the N-th placed game object; "none": nil.
bool PlacedObjectWhat(TMainForm& AMain, const String& AWhat, TXGameObject*& AObject, String& AError)
{
  // A null AObject comes with two meanings: true for none, where the caller should unbind, and
  // false for a failure. Callers must go by the returned value and not by the pointer.
  Integer Index = -1;
  AObject = nullptr;
  if (AWhat == "none")
    return true;
  // Seven characters are skipped, the length of object:. A rest that is not a number, as in
  // object:x, never reaches PlacedGameObject and ends in the error text.
  if (AWhat.rfind("object:", 0) == 0 && TryStrToInt(AWhat.substr(7), Index))
    AObject = PlacedGameObject(AMain.Project(), Index);
  if (!AObject)
    AError = "no placed object " + AWhat + " (object:N names the N-th placed object from 0, none unbinds)";
  return AObject != nullptr;
}

// Shared by the window's open and bind functions, so the project is always handed over together
// with the object.
void BindPreview(TMainForm& AMain, TFormAnimationPreview& AForm, TXGameObject* AObject)
{
  AForm.SetProject(AMain.Project());
  AForm.SetGameObject(AObject);
}

// Lets the callers pass on an empty selection: no object gives no track point, and the editor is
// then bound to null.
TXTrackPoint* OwnTrackPoint(TXGameObject* AObject)
{
  return AObject ? AObject->GetOwnTrackPoint() : nullptr;
}

TXTrackPointLibrary* PresetLibrary(TMainForm& AMain)
{
  return AMain.Project() && AMain.Project()->Resource() ? AMain.Project()->Resource()->TrackPointLibrary() : nullptr;
}

}  // namespace

void RegisterActorWindows()
{
  RegisterToolMenuCommand({"View Selection", "EditViewInActorEditorItem", "View In Actor Editor", "Ctrl+F2", [](TMainForm& AMain) {
                             TXProject* Project = AMain.Project();
                             // Outside edit mode the object counts as not selected, so the command
                             // ends at the test below without showing the form.
                             TXGameObject* Object = Project && Project->Mode() == pmEdit ? AMain.GetSelectedGameObject() : nullptr;
                             TXLODActor* Actor = Object ? Object->GetLODActor() : nullptr;
                             TXLODActorLibrary* Library = ActorLibrary(AMain);
                             TFormEditActor& Form = *GetFormEditActor();
                             if (!Actor || !Library || !EditLibraryActor(Form, Library->FindByName(Actor->LibActorName)))
                               return;
                             // Copied before the dialog runs, so the search afterwards goes by the
                             // name the actor had on entry, whatever was done to it in the form.
                             const String Name = Actor->LibActorName;
                             Form.ShowModal();
                             // The editor is a shared window, so it lets go of the actor as soon
                             // as the dialog closes.
                             Form.SetClassLODActor(nullptr);
                             // Every object that uses the actor takes the edits: set up again where it stands.
                             TQVRBaseSceneObject* Partition = Project->SpacePartition();
                             // The users are gathered first and set up in a second loop, because a
                             // setup may change the partition's children while they are still
                             // being counted through.
                             std::vector<TXGameObject*> Users;
                             // Looks at the partition's direct children only. An object needs
                             // properties, since the setup is made from them, and an actor whose
                             // library name matches without regard to case, so Guard and GUARD
                             // count as the same.
                             for (Integer I = 0; Partition && I < Partition->Count(); ++I)
                               if (auto* User = dynamic_cast<TXGameObject*>(Partition->Children()[size_t(I)]);
                                   User && User->Properties() && User->GetLODActor() && SameText(User->GetLODActor()->LibActorName, Name))
                                 Users.push_back(User);
                             for (TXGameObject* User : Users)
                               User->SetupFromProperties(User->Properties(), User->Position()->GetAsAffineVector());
                           }});
  // Of the rows here, this one alone supplies a scene function and a function that unbinds the
  // window. Rows further down with nullptr after their free function cannot be bound by a text.
  RegisterToolWindow({"TFormEditActor", "Actor Editor", [](TMainForm&) -> QWidget* { return GetFormEditActor(); },
                      OpenActorEditorRow, FreeFormEditActor, BindActorEditor, "MainMenuFrmEditActorOpen",
                      "MainMenuFrmEditActorSaveAs", ActorEditorScene,
                      [](QWidget& AWindow) { static_cast<TFormEditActor&>(AWindow).SetClassLODActor(nullptr); }});
  // A tool run reads the list it edits with --open (the window has no open command of its own
  // beside the list it is bound to).
  RegisterToolWindow({"TFrmAnimations", "Animations", [](TMainForm&) -> QWidget* { return GetFrmAnimations(); },
                      [](TMainForm&, QWidget& AWindow) {
                        static_cast<TFrmAnimations&>(AWindow).SetAnimations(ToolAnimations());
                        ShowToolWindow(AWindow);
                      },
                      FreeFrmAnimations, nullptr, "MenuOpen", "MenuSaveAs"});
  RegisterToolWindow({"TFormAnimationsLibrary", "Animation library",
                      [](TMainForm&) -> QWidget* { return GetFormAnimationsLibrary(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormAnimationsLibrary&>(AWindow).SetAnimationsLibrary(
                            AMain.Project() ? AMain.Project()->Resource()->AnimationsLibrary() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormAnimationsLibrary, nullptr, "MenuLoadLibrary", "MenuSaveLibrary"});

  // The preview and the track point editor follow the current game object; "object:N" names another.
  RegisterToolMenuCommand({"View Selection", "EditViewInAnimationViewerItem", "View in Animation Viewer", "Ctrl+F8",
                           [](TMainForm& AMain) {
                             // Unlike the two other View commands, this one does not ask for edit
                             // mode. The window name given to OpenToolWindow has to match the row
                             // registered next.
                             if (AMain.GetSelectedGameObject())
                               OpenToolWindow(AMain, "TFormAnimationPreview");
                           }});
  RegisterToolWindow({"TFormAnimationPreview", "Animation Preview",
                      [](TMainForm&) -> QWidget* { return GetFormAnimationPreview(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        BindPreview(AMain, static_cast<TFormAnimationPreview&>(AWindow), AMain.GetSelectedGameObject());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormAnimationPreview,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXGameObject* Object = nullptr;
                        // Leaves before the binding is touched, so a wrong text keeps the object
                        // the preview already had. With none the call succeeds and Object stays
                        // null, which unbinds.
                        if (!PlacedObjectWhat(AMain, AWhat, Object, AError))
                          return false;
                        BindPreview(AMain, static_cast<TFormAnimationPreview&>(AWindow), Object);
                        return true;
                      },
                      "", ""});
  RegisterToolMenuCommand({"View Selection", "EditViewInTrackPointsEditorItem", "View In TrackPoints Editor", "Ctrl+F6",
                           [](TMainForm& AMain) {
                             // Like the actor editor's command, this one works on a selection in
                             // edit mode only. It asks for TrackPoint, while the window itself is
                             // bound to what GetOwnTrackPoint gives.
                             TXGameObject* Object = AMain.Project() && AMain.Project()->Mode() == pmEdit ? AMain.GetSelectedGameObject() : nullptr;
                             if (Object && Object->TrackPoint())
                               OpenToolWindow(AMain, "TTrackPointEditForm");
                           }});
  RegisterToolWindow({"TTrackPointEditForm", "Track Points", [](TMainForm&) -> QWidget* { return GetTrackPointEditForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TTrackPointEditForm&>(AWindow).SetTrackPoint(OwnTrackPoint(AMain.GetSelectedGameObject()));
                        ShowToolWindow(AWindow);
                      },
                      FreeTrackPointEditForm,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXGameObject* Object = nullptr;
                        if (!PlacedObjectWhat(AMain, AWhat, Object, AError))
                          return false;
                        // With none, Object is null here and so is the track point, so the same
                        // line both binds and unbinds.
                        static_cast<TTrackPointEditForm&>(AWindow).SetTrackPoint(OwnTrackPoint(Object));
                        return true;
                      },
                      "", ""});
  // The preset editor on the library's first preset; "preset:NAME" names another (the track point
  // library window binds it so). Its export and import are the tool's --save and --open.
  RegisterToolWindow({"TFormTrackPointPreset", "Track Point Preset",
                      [](TMainForm&) -> QWidget* { return GetFormTrackPointPreset(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXTrackPointLibrary* Library = PresetLibrary(AMain);
                        // Without a library the editor is opened all the same, bound to no preset.
                        static_cast<TFormTrackPointPreset&>(AWindow).SetTrackPointPreset(Library ? Library->GetPreset(0) : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormTrackPointPreset,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXTrackPointLibrary* Library = PresetLibrary(AMain);
                        TXTrackPointPreset* Preset = nullptr;
                        // The prefix with a colon looks a preset up by name, the one with # by its
                        // line. After preset# there must be digits only, at least one and, as the
                        // text stays under 17 characters, at most nine. The largest number is thus
                        // 999999999, which fits an Integer, and stoll cannot fail; preset#1x goes
                        // to the error text.
                        if (Library && AWhat.rfind("preset:", 0) == 0)
                          Preset = Library->FindPreset(AWhat.substr(7));
                        else if (Library && AWhat.rfind("preset#", 0) == 0 && AWhat.size() > 7 &&
                                 AWhat.find_first_not_of("0123456789", 7) == String::npos && AWhat.size() < 17)
                          Preset = Library->GetPreset(static_cast<Integer>(std::stoll(AWhat.substr(7))));
                        // Tested before the window is touched, so it keeps its preset when the
                        // text names none. This row has no text for unbinding.
                        if (!Preset) {
                          AError = "no preset " + AWhat +
                                   " (preset:NAME names a preset of the track point library, preset#N its line N from 0)";
                          return false;
                        }
                        static_cast<TFormTrackPointPreset&>(AWindow).SetTrackPointPreset(Preset);
                        return true;
                      },
                      "MenuImport", "MenuExport"});
  RegisterToolWindow({"TFormLODActorLibrary", "LODActor Library",
                      [](TMainForm&) -> QWidget* { return GetFormLODActorLibrary(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // This window takes the whole project and not just the actor library, and
                        // it is given the present one each time it is opened.
                        static_cast<TFormLODActorLibrary&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormLODActorLibrary, nullptr, "ButtonOpen", "ButtonSave"});
}

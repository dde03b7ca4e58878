/*
 * Hooks the object editing windows into the main window: one table row per window, with functions
 * to get, open and free it and sometimes one that binds it to a target given as text, plus a few
 * menu commands. The opening function picks a default subject, such as the selected object or the
 * first type found. The binding function resolves text like "object:3", and fills the error and
 * returns false when nothing matches. The lookup helpers in between answer null when no project is
 * open. The property window serves both types and placed objects, so each binding also sets its
 * editing lock.
 */
#include "editor/objects/object_windows.h"

#include "editor/objects/animation_cycles_form.h"
#include "editor/objects/collision_mask_form.h"
#include "editor/objects/edit_object_form.h"
#include "editor/objects/game_objects_grid_form.h"
#include "editor/objects/player_window_kit.h"
#include "editor/objects/properties_form.h"
#include "editor/objects/replace_units_dlg.h"
#include "editor/objects/restart_properties_form.h"
#include "editor/objects/scene_object_info_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/bound.h"
#include "game/environment/animation_cycles.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/collision_property.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "rtl/format.h"

namespace {


// The N-th placed game object, counted through the players in order; nil past the last.
TXGameObject* PlacedObject(TMainForm& AMain, Integer AIndex)
{
  return PlacedGameObject(AMain.Project(), AIndex);
}

// An object type's set as the object collection window binds it: every control editable.
void BindType(TFormProperties& AForm, TXObjectItem& AType)
{
  // The same window also serves placed objects, whose binding ends with DisableEditing, so the
  // lock has to be lifted here or a type would open with its controls still locked.
  AForm.EnableEditing();
  AForm.SetClassProperties(AType.Properties());
  AForm.FileName = AType.PropertiesFileName();
}

// A placed object's set as "View In Property Editor" binds it, before the window is shown.
void BindObject(TMainForm& AMain, TFormProperties& AForm, TXGameObject& AObject)
{
  // Expects an open project, which holds whenever the object was just found through it. It leaves
  // the window locked: a caller that reuses the window for something else has to call
  // EnableEditing again, as EditViewInPropertyEditor does after its dialog closes.
  AForm.SetClassProperties(AObject.Properties());
  AForm.AnimationsLibrary = AMain.Project()->Resource()->AnimationsLibrary();
  AForm.DisableEditing();
}

// Splits the text at its first slash: "Orcs/Units/Grunt" looks for the race "Orcs" and then for
// the base name "Units/Grunt". Text without a slash, an unknown race and a missing project all
// give null, so callers need just one check.
TXObjectItem* FindType(TMainForm& AMain, const String& AWhat)
{
  const size_t Slash = AWhat.find('/');
  TXRaces* Races = AMain.Project() ? AMain.Project()->Races() : nullptr;
  TXRace* Race = Races && Slash != String::npos ? Races->RaceByName(AWhat.substr(0, Slash)) : nullptr;
  return Race ? Race->FindObjectByBaseName(AWhat.substr(Slash + 1)) : nullptr;
}

// Looks at item 0 of each race's collection and returns the first one present. Races without a
// collection or with an empty one are passed over, so the result can come from a later race; null
// means that no race offers a type.
TXObjectItem* FirstType(TMainForm& AMain)
{
  TXRaces* Races = AMain.Project() ? AMain.Project()->Races() : nullptr;
  for (Integer R = 0; Races && R < Races->GetRaceCount(); ++R)
    if (TXObjectCollection* Types = Races->GetRace(R)->ObjectCollection(); Types && Types->GetItem(0))
      return Types->GetItem(0);
  return nullptr;
}

// "type:RACE/BASENAME" or "object:N" for the property editor and the scene object window.
bool BindPropertiesWhat(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  auto& Form = static_cast<TFormProperties&>(AWindow);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. "type:"
  // has five characters, hence substr(5) for the rest.
  if (AWhat.rfind("type:", 0) == 0) {
    if (TXObjectItem* Type = FindType(AMain, AWhat.substr(5))) {
      BindType(Form, *Type);
      return true;
    }
    AError = "no object type " + AWhat.substr(5) + " (type:RACE/BASENAME names one of a race's object types)";
    return false;
  }
  // The conditions run left to right: the prefix is tested, then the number parsed, and the object
  // is looked up only if both succeed. "object:" without a number, or with letters after it,
  // therefore ends in the same error as an index past the last object. A placed object without a
  // property set is refused too, since the window would have nothing to show.
  Integer Index = -1;
  TXGameObject* Object = AWhat.rfind("object:", 0) == 0 && TryStrToInt(AWhat.substr(7), Index) ? PlacedObject(AMain, Index) : nullptr;
  if (!Object || !Object->Properties()) {
    AError = "no placed object " + AWhat + " (object:N names the N-th placed object from 0, type:RACE/BASENAME a type)";
    return false;
  }
  BindObject(AMain, Form, *Object);
  return true;
}

// Differs from the property window's binding in two ways: it takes no types, and it accepts an
// object that has no property set. The project's cadencer is passed along with the object; the
// project can be used without a check at that point because the object was found through it.
bool BindSceneObjectWhat(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  Integer Index = -1;
  TXGameObject* Object = AWhat.rfind("object:", 0) == 0 && TryStrToInt(AWhat.substr(7), Index) ? PlacedObject(AMain, Index) : nullptr;
  if (!Object) {
    AError = "no placed object " + AWhat + " (object:N names the N-th placed object from 0)";
    return false;
  }
  static_cast<TFormSceneObjectInfo&>(AWindow).SetObject(Object, AMain.Project()->Cadencer());
  return true;
}

// "list:NAME" names a cycles list of the project's animations library, "none" unbinds.
bool BindCyclesWhat(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  // "none" is handled before the library is looked up, so unbinding works even with no project
  // open.
  auto& Form = static_cast<TFormAnimationCycles&>(AWindow);
  if (AWhat == "none") {
    Form.SetCyclesList(nullptr);
    return true;
  }
  // A missing project, a missing library, a wrong prefix and an unknown name all leave List null
  // and share the one error below. On that path the window keeps the list it had, because
  // SetCyclesList is not reached.
  const TXAnimationsLibrary* Library = AMain.Project() ? AMain.Project()->Resource()->AnimationsLibrary() : nullptr;
  TXAnimationCyclesList* List = Library && AWhat.rfind("list:", 0) == 0 ? Library->FindCyclesList(AWhat.substr(5)) : nullptr;
  if (!List) {
    AError = "no cycles list " + AWhat + " (list:NAME names a list of the animations library, none unbinds)";
    return false;
  }
  Form.SetCyclesList(List);
  return true;
}

// "group:PLAYER/GROUP": the member grid of a player's group.
TXGameObjectsGrid* FindGroupGrid(TMainForm& AMain, const String& AWhat)
{
  // The prefix "group:" has six characters; what follows goes to FindPlayerGroup, which splits it
  // at the slash. With "group:Red/Archers" the player is "Red" and the group "Archers".
  TXGroup* Group = AWhat.rfind("group:", 0) == 0 ? FindPlayerGroup(AMain.Project(), AWhat.substr(6)) : nullptr;
  return Group ? Group->GameObjectsGrid() : nullptr;
}

// Takes group 0 of the first player that has a group at all; players without groups are skipped.
// The result is null when there is no project or no player has a group.
TXGameObjectsGrid* FirstGroupGrid(TMainForm& AMain)
{
  TXPlayers* Players = AMain.Project() ? AMain.Project()->Players() : nullptr;
  for (Integer P = 0; Players && P < Players->GetPlayerCount(); ++P)
    if (Players->GetPlayer(P)->Groups()->Count() > 0)
      return Players->GetPlayer(P)->Groups()->GetGroup(0)->GameObjectsGrid();
  return nullptr;
}

// "block:CUSTOMNAME": the built block whose object has the custom name.
TXMainWallBlockItem* FindBuiltBlock(TMainForm& AMain, const String& AWhat)
{
  // Searches the wall constructor's castles by the name after "block:", so a block of a castle
  // other than the current one can be named as well.
  TXWallConstructor* Walls = AMain.Project() ? AMain.Project()->WallConstructor() : nullptr;
  return Walls && AWhat.rfind("block:", 0) == 0 ? Walls->Castles()->FindMainWallBlockByObjectName(AWhat.substr(6)) : nullptr;
}

}  // namespace

// Works in edit mode only. The selected object's set is bound and shown modally, then the window
// is unlocked and unbound, and the object and its picked siblings are set up again from their
// sets. Nothing here depends on how the dialog was closed: the second half runs after a cancel
// too.
void EditViewInPropertyEditor(TMainForm& AMain)
{
  TXProject* Project = AMain.Project();
  if (!Project || Project->Mode() != pmEdit)
    return;
  // The dialog runs its own event loop, during which the object may be destroyed. The bound
  // reference is tested again after ShowModal, which a plain pointer would not allow.
  TBound<TXGameObject> Object;
  Object.Set(AMain.GetSelectedGameObject());
  if (!Object || !Object->Properties())
    return;
  TFormProperties& Form = *GetFormProperties();
  BindObject(AMain, Form, *Object.Get());
  Form.ShowModal();
  // The lock and the binding are undone before the object is checked again, so the early return
  // below cannot leave the window locked or pointing at the set of an object that has gone.
  Form.EnableEditing();
  Form.SetClassProperties(nullptr);
  if (!Object || !Object->Properties())
    return;
  // The edits may have reached the type's shared records: every picked object of the type again, each
  // from its own set (which keeps its own values).
  TXProperties* Type = Object->Properties()->Owner();
  // Passing the object's own current position sets it up where it stands instead of moving it.
  Object->SetupFromProperties(Object->Properties(), Object->Position()->GetAsAffineVector());
  // Picked items need not be game objects, so the cast filters them. Two objects count as the same
  // type when their sets share one Owner, compared by address. The edited object is skipped
  // because it was set up just above.
  TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
  for (int I = 0; I < Picked->GetCount(); ++I)
    if (auto* Other = dynamic_cast<TXGameObject*>(Picked->GetItem(I));
        Other && Other != Object.Get() && Other->Properties() && Other->Properties()->Owner() == Type)
      Other->SetupFromProperties(Other->Properties(), Other->Position()->GetAsAffineVector());
}

// Only fills the tables: the functions given here run later, when a menu item is used or a window
// is opened, and so they ask the main form for its project and selection at that moment. In a
// window row the order is class name, caption, getter, opener, freeing function and text binder; a
// null binder means the window takes no target by name.
void RegisterObjectWindows()
{
  RegisterToolMenuCommand({"View Selection", "EditViewInPropertyEditorItem", "View In Property Editor", "Ctrl+F1",
                           EditViewInPropertyEditor});
  // In run mode too: the window follows the object as it plays.
  RegisterToolMenuCommand({"View Selection", "EditCatchObjectItem", "Catch object", "Ctrl+F7", [](TMainForm& AMain) {
                             // With nothing selected the command does nothing, and the window is
                             // not opened empty.
                             if (TXGameObject* Object = AMain.GetSelectedGameObject())
                               ShowFormSceneObjectInfo(Object, AMain.Project()->Cadencer());
                           }});
  // The tool's window opens on the current game object under the lock, or else on the first object
  // type of the races, as the object collection window would.
  RegisterToolWindow({"TFormProperties", "Property Editor", [](TMainForm&) -> QWidget* { return GetFormProperties(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // A selected object wins over the type, but only if it has a property set;
                        // otherwise the first type is bound, unlocked. With neither, the window
                        // opens with whatever binding it already had.
                        auto& Form = static_cast<TFormProperties&>(AWindow);
                        if (TXGameObject* Object = AMain.GetSelectedGameObject(); Object && Object->Properties())
                          BindObject(AMain, Form, *Object);
                        else if (TXObjectItem* Type = FirstType(AMain))
                          BindType(Form, *Type);
                        ShowToolWindow(Form);
                      },
                      FreeFormProperties, BindPropertiesWhat, "ObjectItemPropertyOpenFile", "ObjectItemPropertySaveAs"});
  RegisterToolWindow({"TFormSceneObjectInfo", "Scene Object", [](TMainForm&) -> QWidget* { return GetFormSceneObjectInfo(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Form = static_cast<TFormSceneObjectInfo&>(AWindow);
                        // Without a selection the window is still shown, and SetObject is not
                        // called, so an object bound earlier stays in place.
                        if (TXGameObject* Object = AMain.GetSelectedGameObject())
                          Form.SetObject(Object, AMain.Project()->Cadencer());
                        ShowToolWindow(Form);
                      },
                      FreeFormSceneObjectInfo, BindSceneObjectWhat, "", ""});
  // The mask window on a type's collision mask: "type:RACE/BASENAME" (the first type by default).
  RegisterToolWindow({"TFormCollisionMask", "Collision Mask", [](TMainForm&) -> QWidget* { return GetFormCollisionMask(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The mask belongs to the type's own property set, so the window works on
                        // the type rather than on one placed object.
                        if (TXObjectItem* Type = FirstType(AMain))
                          static_cast<TFormCollisionMask&>(AWindow).SetCollisionMask(Type->Properties()->CollisionMaskProperty()->Mask());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormCollisionMask,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        // Text without the "type:" prefix skips the lookup and gets the same error
                        // as an unknown type.
                        TXObjectItem* Type = AWhat.rfind("type:", 0) == 0 ? FindType(AMain, AWhat.substr(5)) : nullptr;
                        if (!Type) {
                          AError = "no object type " + AWhat + " (type:RACE/BASENAME names one of a race's object types)";
                          return false;
                        }
                        static_cast<TFormCollisionMask&>(AWindow).SetCollisionMask(Type->Properties()->CollisionMaskProperty()->Mask());
                        return true;
                      },
                      "", ""});
  // The cycles editor on the first list of the project's animations library.
  RegisterToolWindow({"TFormAnimationCycles", "Animation Cycles", [](TMainForm&) -> QWidget* { return GetFormAnimationCycles(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        const TXAnimationsLibrary* Library = AMain.Project()->Resource()->AnimationsLibrary();
                        // List 0 exists only if the count is above zero; with an empty library the
                        // window opens without a new binding.
                        if (Library && Library->GetCount() > 0)
                          static_cast<TFormAnimationCycles&>(AWindow).SetCyclesList(Library->GetCyclesList(0));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormAnimationCycles, BindCyclesWhat, "MenuItemLoad", "MenuItemSave"});
  RegisterToolMenuCommand({"Advanced", "AdvancedReplaceUnitsItem", "Replace Units...", "", [](TMainForm& AMain) {
                             // Goes through the window table by class name, so the menu item and
                             // the tool's window run share the opener registered below.
                             OpenToolWindow(AMain, "TReplaceUnitsDlg");
                           }});
  RegisterToolMenuCommand({"Reload Resources", "MenuItemRestartProperties", "RestartProperties for selected objects", "",
                           [](TMainForm& AMain) {
                             // The project is handed over at each use, before the dialog is shown,
                             // because the project open now may differ from the one of the last
                             // use.
                             TFormRestartProperties* Dialog = GetFormRestartProperties();
                             Dialog->Project = AMain.Project();
                             Dialog->ShowModal();
                           }});
  RegisterToolWindow({"TReplaceUnitsDlg", "Replace Units", [](TMainForm&) -> QWidget* { return GetReplaceUnitsDlg(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Set on each opening, so the dialog follows a change of project; with
                        // none open it receives null.
                        static_cast<TReplaceUnitsDlg&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeReplaceUnitsDlg, nullptr, "", ""});
  // The tool's window run shows the dialog beside the main window; the Edit menu shows it modally.
  RegisterToolWindow({"TFormRestartProperties", "Restart Properties",
                      [](TMainForm&) -> QWidget* { return GetFormRestartProperties(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormRestartProperties&>(AWindow).Project = AMain.Project();
                        ShowToolWindow(AWindow);
                      },
                      FreeFormRestartProperties, nullptr, "", ""});
  // The grid window on the first group of the players; "group:PLAYER/GROUP" names another.
  RegisterToolWindow({"TGameObjectsGridForm", "Game Objects Grid", [](TMainForm&) -> QWidget* { return GetGameObjectsGridForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The result is passed on unchecked, so SetGrid receives null when no
                        // player has a group, which replaces a grid shown earlier.
                        static_cast<TGameObjectsGridForm&>(AWindow).SetGrid(FirstGroupGrid(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeGameObjectsGridForm,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        // Unlike the opener above, this reports a missing grid and leaves the
                        // current one bound, since the caller asked for a particular group.
                        TXGameObjectsGrid* Grid = FindGroupGrid(AMain, AWhat);
                        if (!Grid) {
                          AError = "no group " + AWhat + " (group:PLAYER/GROUP names one of a player's groups)";
                          return false;
                        }
                        static_cast<TGameObjectsGridForm&>(AWindow).SetGrid(Grid);
                        return true;
                      },
                      "", ""});
  // The wall block editor on the last block of the current castle; "block:CUSTOMNAME" names another.
  RegisterToolWindow({"TFormEditObject", "Edit Object", [](TMainForm&) -> QWidget* { return GetFormEditObject(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The project is set first, even when null, and the block only after it.
                        // Without a wall constructor or a current castle no block is set here.
                        auto& Editor = static_cast<TFormEditObject&>(AWindow);
                        TXWallConstructor* Walls = AMain.Project() ? AMain.Project()->WallConstructor() : nullptr;
                        Editor.SetProject(AMain.Project());
                        if (Walls && Walls->CurrentCastle())
                          Editor.SetMainWallBlock(Walls->CurrentCastle()->GetLastMainWallBlock());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormEditObject,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXMainWallBlockItem* Block = FindBuiltBlock(AMain, AWhat);
                        if (!Block) {
                          AError = "no block " + AWhat + " (block:CUSTOMNAME names a built block by its object's custom name)";
                          return false;
                        }
                        // The binder does not open the window itself. It calls FormShow by hand
                        // once the block is set, so the form's show handler runs with the new
                        // block in place.
                        auto& Editor = static_cast<TFormEditObject&>(AWindow);
                        Editor.SetMainWallBlock(Block);
                        Editor.FormShow();
                        return true;
                      },
                      "", ""});
}

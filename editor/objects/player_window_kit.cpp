/*
 * Shared helpers for the windows around players and game objects: lookups by index or name, small
 * control and dialog wrappers, modal editors for an object's properties, materials and actor, and
 * usage counts for types and races. Most reach the project through the global main form and do
 * nothing, or return null, zero or an empty string, when there is none. The modal editors follow
 * one pattern: bind the shared window, run it, then unbind it so that it keeps no pointer to data
 * which may go away.
 */
#include "editor/objects/player_window_kit.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStatusBar>

#include "editor/objects/edit_actor_form.h"
#include "editor/objects/properties_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_table.h"
#include "forms/bound.h"
#include "forms/convert.h"
#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"

// Null both before the main window exists and while no project is open, so callers test the result
// once for both cases.
TXProject* KitProject()
{
  return MainForm ? MainForm->Project() : nullptr;
}

// Treats the players' object lists as one long list, taking each player's count off the index
// until it fits. With players of 3 and 5 objects, index 4 does not fit the first, becomes 1, and
// gives the second player's object 1. A negative index stops the loop at once and gives null.
TXGameObject* PlacedGameObject(TXProject* AProject, Integer AIndex)
{
  TXPlayers* Players = AProject ? AProject->Players() : nullptr;
  for (Integer P = 0; Players && P < Players->GetPlayerCount() && AIndex >= 0; ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    if (AIndex < Player->GetGameObjectCount())
      return Player->GetGameObject(AIndex);
    AIndex -= Player->GetGameObjectCount();
  }
  return nullptr;
}

// Splits at the first slash, so a group name may contain one but a player name may not. Null for a
// missing slash, player, group or project.
TXGroup* FindPlayerGroup(TXProject* AProject, const String& APlayerSlashGroup)
{
  const size_t Slash = APlayerSlashGroup.find('/');
  TXPlayers* Players = AProject ? AProject->Players() : nullptr;
  TXPlayer* Player = Players && Slash != String::npos ? Players->FindPlayerByName(APlayerSlashGroup.substr(0, Slash)) : nullptr;
  return Player ? Player->FindGroupByName(APlayerSlashGroup.substr(Slash + 1)) : nullptr;
}

// Only marks the viewer for redrawing; does nothing without a project or viewer.
void KitRepaint()
{
  if (TXProject* Project = KitProject(); Project && Project->Viewer())
    Project->Viewer()->Invalidate();
}

void FillStateCombo(QComboBox* ACombo, const TXStateMachine* AMachine)
{
  const QSignalBlocker Block(ACombo);
  ACombo->clear();
  ACombo->addItem(" ");
  if (!AMachine)
    return;
  for (Integer I = 0; I < AMachine->GetStateCount(); ++I)
    ACombo->addItem(AnsiToQString(AMachine->GetState(I)->Name()));
  if (AMachine->CurrentStateIndex() >= 0)
    ACombo->setCurrentIndex(AMachine->CurrentStateIndex() + 1);
  else
    ACombo->setCurrentIndex(-1);
}

// The dialog works on copies, so AValue is untouched when it is cancelled; true means a new value
// was stored.
bool EditVectorValue(TVector3f& AValue)
{
  Single X = AValue.X, Y = AValue.Y, Z = AValue.Z;
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return false;
  AValue = {X, Y, Z};
  return true;
}

// While the players defer deletions this does nothing, and the destroyed objects stay until a
// later call.
void FreeDestroyedObjectsNow()
{
  if (!XPlayersDeferDeletions())
    XFreeDestroyedGameObjects();
}

void EditObjectProperties(TXGameObject& AObject, bool AAnimationsLibrary)
{
  if (!AObject.Properties())
    return;
  // The object may go while the editor is open (a script, another window).
  TBound<TXGameObject> Object;
  Object.Set(&AObject);
  TFormProperties& Form = *GetFormProperties();
  Form.SetClassProperties(AObject.Properties());
  // The library is set only on request; otherwise the form keeps what it had.
  if (AAnimationsLibrary && KitProject())
    Form.AnimationsLibrary = KitProject()->Resource()->AnimationsLibrary();
  Form.DisableEditing();
  Form.ShowModal();
  // Unlock and unbind come before the object is tested, so the window is left clean even if the
  // object went meanwhile. A surviving object is then set up again at its own position, whatever
  // way the dialog was closed.
  Form.EnableEditing();
  Form.SetClassProperties(nullptr);
  if (Object && Object->Properties())
    Object->SetupFromProperties(Object->Properties(), Object->Position()->GetAsAffineVector());
}

// Follows a chain: the object's actor gives a name, the name an entry in its actor library, and
// the entry a material library interface. If a link is absent the call ends without a message.
void EditObjectMaterials(TXGameObject& AObject)
{
  TXLODActor* Actor = AObject.GetLODActor();
  TXLODActorLibrary* Library = AObject.GetLODActorLibrary();
  TXLODActorLibItem* Item = Actor && Library ? Library->FindByName(Actor->LibActorName) : nullptr;
  auto* Link = Item ? dynamic_cast<TXMaterialLibraryInterfaceItem*>(Item->MaterialLibraryInterface()) : nullptr;
  if (!Link)
    return;
  TFormMaterialLibrary& Form = *GetFormMaterialLibrary();
  Form.SetClassMaterialLibrary(Link->MaterialLibraryInterface());
  // Selecting must come after the library is bound, as the name is looked up in it, and before
  // ShowModal, which returns only when the window closes.
  if (const TQVRLibMaterial* Material = AObject.GetLibMaterial())
    Form.SelectMaterial(Material->Name());
  Form.ShowModal();
  Form.SetClassMaterialLibrary(nullptr);
}

// Passes the actor by library name, so the table row's binder finds it; false if the object has no
// actor.
bool OpenObjectActorEditor(TXGameObject& AObject)
{
  TXLODActor* Actor = AObject.GetLODActor();
  return Actor && OpenActorEditorBound("actor:" + Actor->LibActorName);
}

namespace {

// The actor editor of the window table with its row; nullptr (and the status bar's word) without one.
QWidget* KitActorEditor(const TXToolWindowRow*& ARow)
{
  // ARow is null without a main form, and a non-null window implies a non-null row, which
  // OpenActorEditorBound relies on. The message stays for 5000 ms, five seconds.
  const char* const Name = "TFormEditActor";
  ARow = MainForm ? FindToolWindow(Name) : nullptr;
  QWidget* Window = ARow ? GetToolWindow(*MainForm, Name) : nullptr;
  if (!Window && MainForm && MainForm->StatusBar)
    MainForm->StatusBar->showMessage(QString("Not available yet: ") + Name, 5000);
  return Window;
}

}  // namespace

// Binds the type's actor directly instead of by name, which needs the concrete form class; a
// window of another class gives false. The file name goes in before the actor, and the actor is
// unbound after closing.
bool OpenTypeActorEditor(TXObjectItem& AType)
{
  const TXToolWindowRow* Row = nullptr;
  auto* Form = dynamic_cast<TFormEditActor*>(KitActorEditor(Row));
  if (!Form)
    return false;
  Form->FileName = AType.LODActorFileName();
  Form->SetClassLODActor(AType.LODActor());
  Form->ShowModal();
  Form->SetClassLODActor(nullptr);
  return true;
}

// Binds by text through the row's own binder. A failed binding shows the binder's error and
// returns false without opening the window; true means that it was shown.
bool OpenActorEditorBound(const String& AWhat)
{
  const TXToolWindowRow* Row = nullptr;
  QWidget* Window = KitActorEditor(Row);
  if (!Window)
    return false;
  String Error;
  if (Row->Bind && !Row->Bind(*MainForm, *Window, AWhat, Error)) {
    MessageDlg(AnsiToWide(Error), mtError, {mbOK});
    return false;
  }
  if (auto* Form = dynamic_cast<TForm*>(Window))
    Form->ShowModal();
  else
    ShowToolWindow(*Window);
  if (Row->Bind)
    Row->Bind(*MainForm, *Window, "none", Error);
  return true;
}

namespace {

// Counts the object itself and, by recursion, all its descendants. A match means that the object's
// set has ASet as its Owner, so a child counts even under a parent of another type.
Integer KitCountOfType(TXGameObject& AObject, const TXProperties* ASet)
{
  Integer Count = AObject.Properties() && AObject.Properties()->Owner() == ASet ? 1 : 0;
  for (Integer I = 0; I < AObject.GetChildCount(); ++I)
    if (TXGameObject* Child = AObject.GetChild(I))
      Count += KitCountOfType(*Child, ASet);
  return Count;
}

}  // namespace

// Starts from each player's own list and lets KitCountOfType descend into the children. Zero also
// when no project is open, so zero alone does not prove that a map was searched.
Integer GameObjectsOfType(const TXObjectItem& AType)
{
  TXProject* Project = KitProject();
  TXPlayers* Players = Project ? Project->Players() : nullptr;
  Integer Count = 0;
  for (Integer P = 0; Players && P < Players->GetPlayerCount(); ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    for (Integer O = 0; O < Player->GetGameObjectCount(); ++O)
      if (TXGameObject* Object = Player->GetGameObject(O))
        Count += KitCountOfType(*Object, AType.Properties());
  }
  return Count;
}

// Returns the reason the race is in use, or an empty string if none is found. Players are checked
// first because that is cheap; the second loop walks all game objects once per type and stops at
// the first type with a hit.
String RaceInUse(const TXRace& ARace)
{
  TXProject* Project = KitProject();
  TXPlayers* Players = Project ? Project->Players() : nullptr;
  for (Integer P = 0; Players && P < Players->GetPlayerCount(); ++P)
    if (Players->GetPlayer(P)->PlayerRace() == &ARace)
      return "the player " + Players->GetPlayer(P)->Name + " plays the race " + ARace.Name;
  for (Integer I = 0; I < ARace.CountObjectCollection(); ++I)
    if (const TXObjectItem* Type = ARace.GetObjectItem(I); Type && GameObjectsOfType(*Type) > 0)
      return "the map holds game objects of the race " + ARace.Name + " (" + Type->BaseName() + ")";
  return String();
}

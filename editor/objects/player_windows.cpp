/*
 * Connects the editor's window table and menus to the object windows. RegisterPlayerWindows fills
 * in rows made of callbacks: one makes the window, one binds it to the current project and shows
 * it, one frees it, and one, where given, binds it to an item named by a text such as
 * "player:NAME". The helpers at the top turn the project, the picked objects or such a text into
 * the pointer the callbacks pass on, and report an unknown name through AError. The three Edit
 * commands work on the picked objects and do nothing outside edit mode.
 */
#include "editor/objects/player_windows.h"

#include <QListWidget>

#include <memory>

#include "editor/objects/game_object_forms.h"
#include "editor/objects/groups_form.h"
#include "editor/objects/player_window_kit.h"
#include "editor/objects/players_forms.h"
#include "editor/objects/race_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "rtl/strings.h"

namespace {

// Null without a project. The rows for groups, players and the object manager pass that null
// straight to SetPlayers, while the armies row tests it first.
TXPlayers* ProjectPlayers(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Players() : nullptr;
}

// The first picked game object that belongs to a group; nil when none.
TXGameObject* PickedGroupMember(TMainForm& AMain)
{
  // Without a project Picked is null and the loop does not start. Picked items that are not game
  // objects fail the dynamic_cast and are passed over.
  TXPickedObjects* Picked = AMain.Project() ? AMain.Project()->EditManager()->PickedObjects() : nullptr;
  for (int I = 0; Picked && I < Picked->GetCount(); ++I)
    if (auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I)); Object && Object->Group())
      return Object;
  return nullptr;
}

// "player:NAME": the player of that name; nil (and AError) when there is none.
TXPlayer* PlayerOfWhat(TMainForm& AMain, const String& AWhat, String& AError)
{
  TXPlayers* Players = ProjectPlayers(AMain);
  // rfind with position 0 can match just at the start, so it tests for the prefix. The 7 is the
  // length of "player:": "player:Red" looks up "Red", and "Red" alone finds nobody.
  TXPlayer* Player = Players && AWhat.rfind("player:", 0) == 0 ? Players->FindPlayerByName(AWhat.substr(7)) : nullptr;
  // AError is written on failure alone, so a caller has to go by the returned pointer and not by
  // the text.
  if (!Player)
    AError = "no player " + AWhat + " (player:NAME names one of the map's players)";
  return Player;
}

// "object:N": the N-th placed object; nil (and AError) when there is none.
TXGameObject* ObjectOfWhat(TMainForm& AMain, const String& AWhat, String& AError)
{
  Integer Index = -1;
  // "object:12" gives Index 12. A tail that is not a number, as in "object:x", fails TryStrToInt,
  // and PlacedGameObject is not called.
  TXGameObject* Object = AWhat.rfind("object:", 0) == 0 && TryStrToInt(AWhat.substr(7), Index)
                             ? PlacedGameObject(AMain.Project(), Index)
                             : nullptr;
  if (!Object)
    AError = "no placed object " + AWhat + " (object:N names the N-th placed object from 0)";
  return Object;
}

// The row's own children editor: the tool's and the menu's window; the commands make their own.
std::unique_ptr<TfrmChildrenEditor>& TableChildrenEditor()
{
  // The static pointer starts out null, so no widget is made before the row is first used. The
  // editor then lives until the row's free callback resets the pointer; callers get a reference to
  // the pointer itself and can fill or empty it.
  static std::unique_ptr<TfrmChildrenEditor> Editor;
  return Editor;
}

}  // namespace

void EditSelectGroup(TMainForm& AMain)
{
  if (!AMain.Project() || AMain.Project()->Mode() != pmEdit)
    return;
  // The group is selected after the window is opened, because opening goes through the table row,
  // which binds the window to the project's players. A selection made before that would be exposed
  // to the new binding.
  TXGameObject* Member = PickedGroupMember(AMain);
  OpenToolWindow(AMain, "TFormGroups");
  if (Member)
    GetFormGroups()->SetSelectedGroup(Member->Group());
}

void EditViewInChildrenEditor(TMainForm& AMain)
{
  // The mode is tested before the picked object is asked for, so Object is null without a project,
  // outside edit mode or with nothing picked, and one test covers the three cases.
  TXGameObject* Object = AMain.Project() && AMain.Project()->Mode() == pmEdit ? AMain.GetSelectedGameObject() : nullptr;
  if (!Object)
    return;
  // The editor belongs to this call and is destroyed when ShowModal returns. It is not the one in
  // TableChildrenEditor, so a window opened from the table keeps the object it shows.
  auto Editor = std::make_unique<TfrmChildrenEditor>();
  Editor->SetChildrenOwner(Object);
  Editor->ShowModal();
}

void EditViewInGameObjectEditor(TMainForm& AMain)
{
  TXGameObject* Object = AMain.Project() && AMain.Project()->Mode() == pmEdit ? AMain.GetSelectedGameObject() : nullptr;
  if (!Object || !Object->GetStateMachineEnabled())
    return;
  // Unlike the children editor this is the shared window of the table row, so the command binds it
  // to another object if it is already open. It is shown without being modal.
  TfrmGameObjectEditor* Editor = GetfrmGameObjectEditor();
  Editor->SetGameObject(Object);
  ShowToolWindow(*Editor);
}

void RegisterPlayerWindows()
{
  // The fields go by position: menu section, item name, caption, shortcut, handler. An empty
  // shortcut text means the command has none.
  RegisterToolMenuCommand({"View Selection", "EditSelectGroupItem", "Select Group", "", EditSelectGroup});
  RegisterToolMenuCommand({"View Selection", "EditViewInChildrenEditorItem", "View In Children Editor", "Ctrl+F4",
                           EditViewInChildrenEditor});
  RegisterToolMenuCommand({"View Selection", "EditViewInGameObjectEditorItem", "View In GameObject Editor", "Ctrl+F5",
                           EditViewInGameObjectEditor});

  // The groups of the project's players; "group:PLAYER/GROUP" selects one.
  RegisterToolWindow({"TFormGroups", "Groups", [](TMainForm&) -> QWidget* { return GetFormGroups(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The callbacks receive a plain QWidget. The static_cast holds because the
                        // same row's first callback makes the window, so the two types in a row
                        // must be changed together.
                        static_cast<TFormGroups&>(AWindow).SetPlayers(ProjectPlayers(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormGroups,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        // The prefix "group:" is 6 characters long: "group:Red/Tanks" passes
                        // "Red/Tanks" to FindPlayerGroup, which splits it at the slash into player
                        // and group.
                        TXGroup* Group = AWhat.rfind("group:", 0) == 0 ? FindPlayerGroup(AMain.Project(), AWhat.substr(6)) : nullptr;
                        if (!Group) {
                          AError = "no group " + AWhat + " (group:PLAYER/GROUP names one of a player's groups)";
                          return false;
                        }
                        static_cast<TFormGroups&>(AWindow).SetSelectedGroup(Group);
                        return true;
                      },
                      "", ""});
  // The project's players; "player:NAME" selects one. Import and Export act on the selected player.
  RegisterToolWindow({"TFormPlayers", "Player", [](TMainForm&) -> QWidget* { return GetFormPlayers(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormPlayers&>(AWindow).SetPlayers(ProjectPlayers(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormPlayers,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXPlayer* Player = PlayerOfWhat(AMain, AWhat, AError);
                        if (!Player)
                          return false;
                        auto& Form = static_cast<TFormPlayers&>(AWindow);
                        // The player's index serves as the row because the list box is filled in
                        // index order. Setting the row by code does not emit itemClicked, so the
                        // click method is called by hand; without it the fields would still show
                        // the former player.
                        Form.ListBoxPlayers->setCurrentRow(Player->GetPlayerIndex());
                        Form.ListBoxPlayersClick();
                        return true;
                      },
                      "ButtonImport", "ButtonExport"});
  // The armies of the first player; "player:NAME" binds another player's.
  RegisterToolWindow({"TFormArmy", "Armies", [](TMainForm&) -> QWidget* { return GetFormArmy(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // With no project or no first player SetArmies is not called, and the
                        // window comes up with whatever it was bound to before.
                        if (TXPlayers* Players = ProjectPlayers(AMain); Players && Players->GetPlayer(0))
                          static_cast<TFormArmy&>(AWindow).SetArmies(Players->GetPlayer(0)->Armies());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormArmy,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXPlayer* Player = PlayerOfWhat(AMain, AWhat, AError);
                        // An unknown name leaves the window's armies as they were; PlayerOfWhat
                        // has filled AError by then, and the false result reports it.
                        if (Player)
                          static_cast<TFormArmy&>(AWindow).SetArmies(Player->Armies());
                        return Player != nullptr;
                      },
                      "ButtonImport", "ButtonExport"});
  // The project's races, with the resource's race list file.
  RegisterToolWindow({"TFormRaceList", "Races Library", [](TMainForm&) -> QWidget* { return GetFormRaceList(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Form = static_cast<TFormRaceList&>(AWindow);
                        if (TXProject* Project = AMain.Project()) {
                          // The file name is taken from the resource just while the form has none,
                          // so opening the window again does not replace a name it already holds.
                          // The races themselves are bound again at each opening.
                          if (Form.Filename.empty())
                            Form.Filename = Project->Resource()->LibraryFileName(Project->Resource()->Value(rkRacesFileName));
                          Form.SetClassRaces(Project->Races());
                        }
                        ShowToolWindow(AWindow);
                      },
                      FreeFormRaceList, nullptr, "MenuFileOpen", "MenuFileSaveAs"});
  // The first race's object types; "race:NAME" binds another race's.
  RegisterToolWindow({"TFormObjectCollection", "Object Collection",
                      [](TMainForm&) -> QWidget* { return GetFormObjectCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRaces* Races = AMain.Project() ? AMain.Project()->Races() : nullptr;
                        // Both the race list and its first entry are tested, so a project without
                        // races opens the window with its earlier collection.
                        if (Races && Races->GetRace(0))
                          static_cast<TFormObjectCollection&>(AWindow).SetClassObjectCollection(Races->GetRace(0)->ObjectCollection());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormObjectCollection,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXRaces* Races = AMain.Project() ? AMain.Project()->Races() : nullptr;
                        // The prefix "race:" is 5 characters long, so "race:Orcs" looks up "Orcs".
                        // A missing project, a wrong prefix and an unknown name all end in the
                        // same error.
                        TXRace* Race = Races && AWhat.rfind("race:", 0) == 0 ? Races->RaceByName(AWhat.substr(5)) : nullptr;
                        if (!Race) {
                          AError = "no race " + AWhat + " (race:NAME names one of the project's races)";
                          return false;
                        }
                        static_cast<TFormObjectCollection&>(AWindow).SetClassObjectCollection(Race->ObjectCollection());
                        return true;
                      },
                      "MenuFileOpen", "MenuFileSaveAs"});
  // The game object editor on the picked object; "object:N" names the N-th placed object.
  RegisterToolWindow({"TfrmGameObjectEditor", "GameObject Editor", [](TMainForm&) -> QWidget* { return GetfrmGameObjectEditor(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // With nothing picked the window opens on the object it had before. This
                        // path does not ask for edit mode or an enabled state machine, as the menu
                        // command does.
                        if (TXGameObject* Object = AMain.GetSelectedGameObject())
                          static_cast<TfrmGameObjectEditor&>(AWindow).SetGameObject(Object);
                        ShowToolWindow(AWindow);
                      },
                      FreefrmGameObjectEditor,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXGameObject* Object = ObjectOfWhat(AMain, AWhat, AError);
                        if (Object)
                          static_cast<TfrmGameObjectEditor&>(AWindow).SetGameObject(Object);
                        return Object != nullptr;
                      },
                      "", ""});
  // The children editor is made per use; the row keeps one for the tool and the menus.
  RegisterToolWindow({"TfrmChildrenEditor", "Children Editor",
                      [](TMainForm&) -> QWidget* {
                        // Made on first use and again after the row's free callback has reset the
                        // pointer. The table gets a plain pointer; ownership stays with
                        // TableChildrenEditor.
                        if (!TableChildrenEditor())
                          TableChildrenEditor() = std::make_unique<TfrmChildrenEditor>();
                        return TableChildrenEditor().get();
                      },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        if (TXGameObject* Object = AMain.GetSelectedGameObject())
                          static_cast<TfrmChildrenEditor&>(AWindow).SetChildrenOwner(Object);
                        ShowToolWindow(AWindow);
                      },
                      [] { TableChildrenEditor().reset(); },
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXGameObject* Object = ObjectOfWhat(AMain, AWhat, AError);
                        if (Object)
                          static_cast<TfrmChildrenEditor&>(AWindow).SetChildrenOwner(Object);
                        return Object != nullptr;
                      },
                      "", ""});
  // The object manager on the project's players; "player:NAME" selects one.
  RegisterToolWindow({"TfrmObjectManager", "Object Manager", [](TMainForm&) -> QWidget* { return GetfrmObjectManager(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TfrmObjectManager&>(AWindow).SetPlayers(ProjectPlayers(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreefrmObjectManager,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXPlayer* Player = PlayerOfWhat(AMain, AWhat, AError);
                        if (!Player)
                          return false;
                        auto& Manager = static_cast<TfrmObjectManager&>(AWindow);
                        // The player's index is used as the combo row, so the combo has to list
                        // the players in the project's order. A combo emits currentIndexChanged
                        // when its index is changed by code, unlike the itemClicked of the players
                        // window's list, so no click method is called here.
                        Manager.ComboBoxPlayers->setCurrentIndex(Player->GetPlayerIndex());
                        return true;
                      },
                      "", ""});
}

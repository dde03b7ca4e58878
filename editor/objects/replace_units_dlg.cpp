/*
 * Replaces game objects that match filters on race, player, base and custom name with new objects
 * of one race and type. The dialog gathers its fields into a request and passes it to
 * ReplaceUnits, which does the work without touching the window. Bad requests are turned down
 * before the first object is freed. After that, each player is handled in turn: matches are
 * collected, then each is unpicked, freed and followed by a new object at the same position. An
 * error text goes back to the dialog, which shows it and stays open.
 */
#include "editor/objects/replace_units_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

QLineEdit* ReplaceEdit(QWidget* AParent, const char* AName)
{
  // The parent widget owns the edit, so nothing here deletes it.
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  return Edit;
}

// An empty filter field matches every value, the player field too.
// Why: an empty player field that matched no player would turn a replace by type alone into a silent no-op.
bool ReplaceFilterMatches(const String& AFilter, const String& AValue)
{
  // The whole text has to match, letter case aside; part of a name is not enough.
  return AFilter.empty() || SameText(AFilter, AValue);
}

}  // namespace

// Returns an empty string on success and an error text when the request is refused. Success with
// AReplaced at 0 means that no object was replaced, which is not an error.
String ReplaceUnits(TXProject& AProject, const TXReplaceUnitsRequest& R, Integer& AReplaced)
{
  AReplaced = 0;
  // One old filter is required because empty ones match everything: with all four empty, every
  // object of every player would be replaced.
  if (R.RaceNameOld.empty() && R.PlayerNameOld.empty() && R.BaseNameOld.empty() && R.CustomNameOld.empty())
    return "filter options is empty";
  if (R.RaceNameNew.empty())
    return "racename is empty";
  if (R.BaseNameNew.empty())
    return "basename is empty";
  // The new race and type are looked up before the loop, since the old object is freed before its
  // successor is made.
  TXRace* Race = AProject.Races() ? AProject.Races()->RaceByName(R.RaceNameNew) : nullptr;
  if (!Race)
    return "did not found race with name " + R.RaceNameNew;
  if (!Race->ObjectCollection() || !Race->FindObjectByBaseName(R.BaseNameNew))
    return "did not found gameobject with basename " + R.BaseNameNew;
  TXPlayers* Players = AProject.Players();
  TXPickedObjects* Picked = AProject.EditManager() ? AProject.EditManager()->PickedObjects() : nullptr;
  // The test reads P before lowering it, so 3 players are visited as 2, 1, 0, and without a player
  // list the loop does not run.
  for (Integer P = Players ? Players->GetPlayerCount() : 0; P-- > 0;) {
    TXPlayer* Player = Players->GetPlayer(P);
    if (!ReplaceFilterMatches(R.PlayerNameOld, Player->Name))
      continue;
    // The matches first, from the last object to the first: the objects made below join the end.
    std::vector<TXGameObject*> Matches;
    for (Integer O = Player->GetGameObjectCount(); O-- > 0;) {
      TXGameObject* Object = Player->GetGameObject(O);
      if (Object && ReplaceFilterMatches(R.RaceNameOld, Object->GetRaceName()) &&
          ReplaceFilterMatches(R.BaseNameOld, Object->GetBaseName()) &&
          ReplaceFilterMatches(R.CustomNameOld, Object->GetCustomName()))
        Matches.push_back(Object);
    }
    for (TXGameObject* Object : Matches) {
      // Copied by value now, because the object and its vectors are gone after FreeGameObject.
      const TVector3f Position = Object->Position()->GetAsAffineVector();
      const TVector4f Up = Object->Up()->AsVector(), Direction = Object->Direction()->AsVector();
      const TVector4f Scale = Object->Scale()->AsVector();
      // Why: unpicked before it is freed, so the edit manager keeps no pick of a freed object.
      if (Picked)
        Picked->Unpick(Object);
      Player->FreeGameObject(Object);
      TXGameObject* Made = Player->CreateGameObject(R.RaceNameNew, R.BaseNameNew, Position);
      if (!Made)
        continue;
      // Position is carried over in every case; without these flags the new object keeps the
      // orientation and scale it was created with.
      if (R.StoreDirUp) {
        Made->Direction()->SetAsVector(Direction);
        Made->Up()->SetAsVector(Up);
      }
      if (R.StoreScale)
        Made->Scale()->SetAsVector(Scale);
      // Counts objects made, not matches: 5 matches with one nil from CreateGameObject give 4.
      ++AReplaced;
    }
  }
  return String();
}

TReplaceUnitsDlg::TReplaceUnitsDlg(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ReplaceUnitsDlg");
  setWindowTitle("Replace Units");
  auto* L = new QVBoxLayout(this);
  auto* Old = new QGroupBox("Old unit", this);
  auto* OldRows = new QFormLayout(Old);
  EditRaceNameOld = ReplaceEdit(Old, "EditRaceNameOld");
  EditPlayerNameOld = ReplaceEdit(Old, "EditPlayerNameOld");
  EditBaseNameOld = ReplaceEdit(Old, "EditBaseNameOld");
  EditCustomNameOld = ReplaceEdit(Old, "EditCustomNameOld");
  OldRows->addRow("RaceName", EditRaceNameOld);
  OldRows->addRow("PlayerName", EditPlayerNameOld);
  OldRows->addRow("BaseName", EditBaseNameOld);
  OldRows->addRow("CustomName", EditCustomNameOld);
  auto* New = new QGroupBox("New unit", this);
  auto* NewRows = new QFormLayout(New);
  EditRaceNameNew = ReplaceEdit(New, "EditRaceNameNew");
  EditBaseNameNew = ReplaceEdit(New, "EditBaseNameNew");
  NewRows->addRow("RaceName", EditRaceNameNew);
  NewRows->addRow("BaseName", EditBaseNameNew);
  CheckBoxStoreDirUp = new QCheckBox("Store Dir/Up", this);
  CheckBoxStoreDirUp->setObjectName("CheckBoxStoreDirUp");
  CheckBoxStoreScale = new QCheckBox("Store Scale", this);
  CheckBoxStoreScale->setObjectName("CheckBoxStoreScale");
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  // In a Qt dialog, Enter in a line edit would press an auto-default button, and here that could
  // start a replacement.
  ButtonOK->setAutoDefault(false);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setAutoDefault(false);
  L->addWidget(Old);
  L->addWidget(New);
  L->addWidget(CheckBoxStoreDirUp);
  L->addWidget(CheckBoxStoreScale);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(ButtonOK);
  Buttons->addWidget(ButtonCancel);
  L->addLayout(Buttons);
  connect(ButtonOK, &QPushButton::clicked, this, Guarded([this] { ButtonOKClick(); }));
  connect(ButtonCancel, &QPushButton::clicked, this, Guarded([this] { ButtonCancelClick(); }));
}

TReplaceUnitsDlg::~TReplaceUnitsDlg() = default;

// Takes the texts as typed, without trimming or checking; ReplaceUnits does the checks. A lone
// space therefore counts as a filter, not as an empty field.
TXReplaceUnitsRequest TReplaceUnitsDlg::Request() const
{
  const auto Text = [](const QLineEdit* AEdit) { return QStringToAnsi(AEdit->text()); };
  TXReplaceUnitsRequest R;
  R.RaceNameOld = Text(EditRaceNameOld);
  R.PlayerNameOld = Text(EditPlayerNameOld);
  R.BaseNameOld = Text(EditBaseNameOld);
  R.CustomNameOld = Text(EditCustomNameOld);
  R.RaceNameNew = Text(EditRaceNameNew);
  R.BaseNameNew = Text(EditBaseNameNew);
  R.StoreDirUp = CheckBoxStoreDirUp->isChecked();
  R.StoreScale = CheckBoxStoreScale->isChecked();
  return R;
}

void TReplaceUnitsDlg::ButtonOKClick()
{
  // Without a project there is nothing to replace, so OK only closes the window.
  if (!FProject) {
    hide();
    return;
  }
  Integer Replaced = 0;
  const String Error = ReplaceUnits(*FProject, Request(), Replaced);
  if (!Error.empty()) {
    MessageDlg(AnsiToWide(Error), mtWarning, TMsgDlgButtons{mbOK});
    // The window stays open with its fields intact, so the request can be corrected and tried
    // again.
    return;
  }
  hide();
}

void TReplaceUnitsDlg::ButtonCancelClick()
{
  // Hiding leaves the form alive and its fields as typed; the project is not touched.
  hide();
}

TReplaceUnitsDlg* GetReplaceUnitsDlg()
{
  return GetSlotWindow<TReplaceUnitsDlg>();
}

void FreeReplaceUnitsDlg()
{
  FreeSlotWindow<TReplaceUnitsDlg>();
}

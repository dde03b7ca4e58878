// players_forms.h - the players window TFormPlayers (every player of the project's list: name,
// race, control mode, priority, state machines and intervals, load and save state names, friends
// and enemies, the player the user controls, export and import of one player, everything moved to
// another player) and the armies window TFormArmy (one player's armies: names, member groups,
// direction, four-corner rectangle, variables, export and import). Both write into the players'
// data at once. A player or armies file that does not read is refused whole with the reader's
// message: nothing of the player or its armies changes. The windows borrow what they edit (TBound:
// a player list or armies list that goes empties the window). Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TXArmies;
class TXArmy;
class TXPlayer;
class TXPlayers;

class TFormPlayers : public TForm
{
public:
  explicit TFormPlayers(QWidget* AParent = nullptr);
  ~TFormPlayers() override;

  // Nil keeps the controls as they are; a list fills the race combo, clears the player controls and
  // refills the players list.
  void SetPlayers(TXPlayers* AValue);
  TXPlayers* Players() const { return FPlayers.Get(); }
  // The player of the players list's line; nil without one.
  TXPlayer* SelectedPlayer() const;

  void FillPlayerList();
  void ListBoxPlayersClick();
  void ShowPlayer();
  void EnablePlayerControls();
  void ClearPlayerControls();
  void ButtonPlayersAddClick();
  void ButtonPlayersRemoveClick();
  void ComboBoxPlayersRaceChange();
  void ComboBoxPlayersControlModeChange();
  void ComboBoxGUIPlayerChange();
  void ListBoxPlayersNeutralClick();
  void ButtonPlayersIncludeFriendPlayerClick();
  void ButtonPlayersExcludeFriendPlayerClick();
  void ButtonPlayersIncludeEnemyPlayerClick();
  void ButtonPlayersExcludeEnemyPlayerClick();
  void ButtonPlayersGlobalStateMachineClick();
  void ButtonPlayersGroupsStateMachineClick();
  void ButtonPlayersArmiesClick();
  void ButtonExportClick();
  // The file is read whole into a scratch player first: a file that does not read changes nothing
  // and shows the reader's message.
  void ButtonImportClick();
  void ButtonMoveToPlayerClick();

  QListWidget* ListBoxPlayers = nullptr;
  QPushButton* ButtonPlayersAdd = nullptr;
  QPushButton* ButtonPlayersRemove = nullptr;
  QCheckBox* CheckBoxPlayersEnabled = nullptr;
  QLineEdit* EditPlayersName = nullptr;
  QComboBox* ComboBoxPlayersRace = nullptr;
  QComboBox* ComboBoxPlayersControlMode = nullptr;
  QLineEdit* EditPlayersPriority = nullptr;
  QCheckBox* CheckBoxPlayersGlobalStateMachineEnabled = nullptr;
  QPushButton* ButtonPlayersGlobalStateMachine = nullptr;
  QLineEdit* EditGlobalStateMachineInterval = nullptr;
  QCheckBox* CheckBoxPlayersGroupsStateMachineEnabled = nullptr;
  QPushButton* ButtonPlayersGroupsStateMachine = nullptr;
  QLineEdit* EditPlayersGroupsStateMachineInterval = nullptr;
  QLineEdit* EditGlobalAfterLoadStateName = nullptr;
  QLineEdit* EditGlobalBeforeSaveStateName = nullptr;
  QLineEdit* EditGroupsAfterLoadStateName = nullptr;
  QLineEdit* EditGroupsBeforeSaveStateName = nullptr;
  QListWidget* ListBoxPlayersFriends = nullptr;
  QListWidget* ListBoxPlayersNeutral = nullptr;
  QListWidget* ListBoxPlayersEnemys = nullptr;
  QLabel* LabelPlayersFriends = nullptr;       // the relation lists' labels, enabled with them
  QLabel* LabelPlayersNeutral = nullptr;
  QLabel* LabelPlayersEnemys = nullptr;
  QPushButton* ButtonPlayersIncludeFriendPlayer = nullptr;
  QPushButton* ButtonPlayersExcludeFriendPlayer = nullptr;
  QPushButton* ButtonPlayersIncludeEnemyPlayer = nullptr;
  QPushButton* ButtonPlayersExcludeEnemyPlayer = nullptr;
  QComboBox* ComboBoxGUIPlayer = nullptr;
  QCheckBox* cbStaticPlayer = nullptr;
  QPushButton* ButtonPlayersArmies = nullptr;
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonImport = nullptr;
  QPushButton* ButtonMoveToPlayer = nullptr;

private:
  void CreateControls();
  void ConnectControls();
  void FillRelations();
  void DisableMoveButtons();
  TXPlayer* PlayerOfLine(const QListWidget* AList) const;
  void EditMachine(bool AGlobal);

  TBound<TXPlayers> FPlayers;
  std::vector<QWidget*> FPlayerControls;
  Cardinal FMapReplacedId = 0;
};

class TFormArmy : public TForm
{
public:
  explicit TFormArmy(QWidget* AParent = nullptr);
  ~TFormArmy() override;

  // Nil is ignored (the binding stays); a list clears the army controls and refills the army list.
  void SetArmies(TXArmies* AValue);
  TXArmies* Armies() const { return FArmies.Get(); }
  // The army of the army list's line; nil without one.
  TXArmy* SelectedArmy() const;

  void ListBoxArmiesListClick();
  void ShowArmy();
  void FillGroupLists();
  void ClearArmyControls();
  void ButtonArmyAddClick();
  void ButtonArmyRemoveClick();
  void ButtonStackEditClick();
  // "<==": the selected "Out Army" groups join the army (and take its index).
  void ButtonInArmyClick();
  // "==>": the selected "In Army" groups leave the army (index -1).
  void ButtonOutArmyClick();
  void ButtonArmyDirectionClick();
  void ButtonArmyRectangleClick(Integer ACorner);
  void ButtonExportClick();
  // As the players window's import: refused whole, nothing changed, the reader's message shown.
  void ButtonImportClick();

  QListWidget* ListBoxArmiesList = nullptr;
  QPushButton* ButtonArmyAdd = nullptr;
  QPushButton* ButtonArmyRemove = nullptr;
  QLineEdit* EditArmyName = nullptr;
  QPushButton* ButtonStackEdit = nullptr;
  QListWidget* ListBoxInArmy = nullptr;
  QListWidget* ListBoxOutArmy = nullptr;
  QPushButton* ButtonInArmy = nullptr;
  QPushButton* ButtonOutArmy = nullptr;
  QLineEdit* EditArmyDirection = nullptr;
  QToolButton* ButtonArmyDirection = nullptr;
  QLineEdit* EditArmyRectangle[4] = {};
  QToolButton* ButtonArmyRectangle[4] = {};
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonImport = nullptr;

private:
  void FillArmyList();

  TBound<TXArmies> FArmies;
  Cardinal FMapReplacedId = 0;
};

TFormPlayers* GetFormPlayers();
void FreeFormPlayers();
TFormArmy* GetFormArmy();
void FreeFormArmy();

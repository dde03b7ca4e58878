// game_object_forms.h - the windows on placed game objects: TfrmGameObjectEditor (one object's state
// machine and state target), TfrmChildrenEditor (an object's child game objects; made, bound, shown
// and freed by each user) and TfrmObjectManager (a player's game objects: picked, shown, removed,
// moved to another player; also the groups editor's object picker). Each holds its objects through
// TBound: an object freed by another window empties its line, or the window. The windows free only
// the objects their Remove and Clear commands free. Main thread only.
#pragma once

#include <vector>

#include "editor/objects/bound_lines.h"
#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TXGameObject;
class TXPlayer;
class TXPlayers;
class TXProject;

class TfrmGameObjectEditor : public TForm
{
public:
  explicit TfrmGameObjectEditor(QWidget* AParent = nullptr);
  ~TfrmGameObjectEditor() override;

  // Binds and fills (nullptr: empty and disabled); an object whose state machine is not enabled
  // leaves every control disabled and the state list empty.
  void SetGameObject(TXGameObject* AObject);
  TXGameObject* GameObject() const { return FObject.Get(); }

  void ComboBoxCurrentStateChange();
  void CheckBoxStateMachineActiveClick();
  void ButtonRunStateClick();
  void ButtonStateMachineEditClick();
  void SpeedButtonTargetPositionClick();

  QComboBox* ComboBoxCurrentState = nullptr;
  QCheckBox* CheckBoxStateMachineActive = nullptr;
  QPushButton* ButtonRunState = nullptr;
  QPushButton* ButtonStateMachineEdit = nullptr;
  QLineEdit* EditTargetPosition = nullptr;
  QToolButton* SpeedButtonTargetPosition = nullptr;

private:
  void ShowEmpty();

  TBound<TXGameObject> FObject;
  Cardinal FMapReplacedId = 0;
};

class TfrmChildrenEditor : public TForm
{
public:
  explicit TfrmChildrenEditor(QWidget* AParent = nullptr);
  ~TfrmChildrenEditor() override;

  // Binds and fills: the owner's child game objects, the project's races; nullptr empties and
  // disables everything.
  void SetChildrenOwner(TXGameObject* AOwner);
  TXGameObject* ChildrenOwner() const { return FOwner.Get(); }
  // The child of the list's current line; nil while the list is disabled or without a line.
  TXGameObject* SelectedChild() const;

  void ListBoxChildrenClick();
  void ComboBoxRaceNameChange();
  void ButtonAddGameObjectClick();
  void ButtonRemoveClick();
  void ButtonChildrenEditorClick();
  void ButtonEditPropertyClick();
  void ButtonEditActorClick();
  void ButtonEditMaterialClick();
  void SpeedButtonCatchChildClick();
  void SpeedButtonStateMachineClick();

  QListWidget* ListBoxChildren = nullptr;
  QComboBox* ComboBoxRaceName = nullptr;
  QComboBox* ComboBoxBaseName = nullptr;
  QPushButton* ButtonAddGameObject = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonChildrenEditor = nullptr;
  QPushButton* ButtonEditProperty = nullptr;
  QPushButton* ButtonEditActor = nullptr;
  QPushButton* ButtonEditMaterial = nullptr;
  QToolButton* SpeedButtonCatchChild = nullptr;
  QToolButton* SpeedButtonStateMachine = nullptr;

protected:
  // Closing unbinds the window.
  void FormCloseQuery(bool& ACanClose) override;

private:
  TXProject* OwnerProject() const;
  void EnableChildButtons(bool AEnabled);

  TBound<TXGameObject> FOwner;
  TBoundLines<TXGameObject> FChildren;
  Cardinal FMapReplacedId = 0;
};

class TfrmObjectManager : public TForm
{
public:
  explicit TfrmObjectManager(QWidget* AParent = nullptr);
  ~TfrmObjectManager() override;

  // Empties and disables both combos, the list and the buttons; with a list fills both combos with
  // the player names (no player selected).
  void SetPlayers(TXPlayers* AValue);
  TXPlayers* Players() const { return FPlayers.Get(); }
  TXPlayer* SelectedPlayer() const;
  TXPlayer* SelectedToPlayer() const;
  // The object of the topmost selected line; nil without a player or a selected line.
  TXGameObject* SelectedFirstGameObject() const;
  // The objects of the selected lines, the first line first (emptied lines passed over).
  std::vector<TXGameObject*> GetSelectedGameObjects() const;
  // The object list again from the selected player's game objects.
  void FillObjects();

  void ComboBoxPlayersChange();
  void ListBoxGameObjectsClick();
  void ButtonSelectClick();
  void ButtonShowClick();
  void ButtonPropertyClick();
  void ButtonActorClick();
  void ButtonMaterialClick();
  void ButtonChildrenClick();
  void ButtonRemoveClick();
  void ButtonClearClick();
  void ButtonMoveToPlayerClick();

  QComboBox* ComboBoxPlayers = nullptr;
  QListWidget* ListBoxGameObjects = nullptr;
  QPushButton* ButtonSelect = nullptr;
  QPushButton* ButtonShow = nullptr;
  QPushButton* ButtonProperty = nullptr;
  QPushButton* ButtonActor = nullptr;
  QPushButton* ButtonMaterial = nullptr;
  QPushButton* ButtonChildren = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonMoveToPlayer = nullptr;
  QComboBox* ComboBoxToPlayer = nullptr;

private:
  void EnableButtons(bool AEnabled);

  TBound<TXPlayers> FPlayers;
  TBoundLines<TXGameObject> FObjects;
  Cardinal FMapReplacedId = 0;
};

TfrmGameObjectEditor* GetfrmGameObjectEditor();
void FreefrmGameObjectEditor();
TfrmObjectManager* GetfrmObjectManager();
void FreefrmObjectManager();

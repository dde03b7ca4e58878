// groups_form.h - TFormGroups, the groups editor: the groups of every player of the project's player
// list, made and removed, their members moved in and out, and the selected group's name, state
// machine, timing, state target, formation layout and collision priority written at once on every
// change. Every line (group or game object) holds its object through TBound, so a group or object
// freed by another window empties its line, and a freed selected group clears the group controls.
// The window borrows the list; it frees only the groups its Remove deletes. Main thread only.
#pragma once

#include <vector>

#include "editor/objects/bound_lines.h"
#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;

class TFormGroups : public TForm
{
public:
  explicit TFormGroups(QWidget* AParent = nullptr);
  ~TFormGroups() override;

  // Clears the formation controls, empties and disables everything; with a list fills the player
  // combo (no player selected). The same list again resets the window too.
  void SetPlayers(TXPlayers* AValue);
  TXPlayers* Players() const { return FPlayers.Get(); }
  // The player at the combo's index; nil for none.
  TXPlayer* SelectedPlayer() const;
  // The group of the group list's current line; nil without player or line.
  TXGroup* SelectedGroup() const;
  // Selects the group's player and the group (the window is bound to the group's player list).
  void SetSelectedGroup(TXGroup* AGroup);
  // The live objects of the selected lines of "Objects of group" and "Objects of player", top first;
  // the second is empty without a selected player or group.
  std::vector<TXGameObject*> SelectedObjectsOfGroup() const;
  std::vector<TXGameObject*> SelectedObjectsOfPlayer() const;

  void ComboBoxPlayersChange();
  void ListBoxGroupsClick();
  void ButtonAddGroupClick();
  void ButtonRemoveGroupClick();
  void ButtonExcludeClick();
  void ButtonIncludeClick();
  void ButtonSelectObjectsOfGroupClick();
  void SelectObjectsOfPlayerClick();
  void ButtonShowObjectsOfGroupClick();
  void ButtonShowObjectsOfPlayerClick();
  void ButtonStateMachineClick();
  // The right button's release: the variables window of the group's machine, modeless.
  void ButtonStateMachineMouseUp();
  void ComboBoxCurrentStateChange();
  void ButtonStateRunClick();
  void SpeedButtonStateTargetObjectClick();
  void SpeedButtonStateTargetPositionClick();
  void ButtonPositionClick();
  void ButtonDirectionClick();
  void ButtonObjectsDirectionClick();
  void CheckBoxGroupShowTrackPointClick();
  void ButtonApplyClick();
  void GameObjectsGridClick();
  void ButtonCollisionMaskClick();
  void FillFormationControls();
  void ClearFormationControls();

  QComboBox* ComboBoxPlayers = nullptr;
  QListWidget* ListBoxGroups = nullptr;
  QPushButton* ButtonAddGroup = nullptr;
  QPushButton* ButtonRemoveGroup = nullptr;
  QListWidget* ListBoxGameObjectsOfGroup = nullptr;
  QPushButton* ButtonSelectObjectsOfGroup = nullptr;
  QPushButton* ButtonShowObjectsOfGroup = nullptr;
  QListWidget* ListBoxGameObjectsOfPlayer = nullptr;
  QPushButton* ButtonExclude = nullptr;
  QPushButton* ButtonInclude = nullptr;
  QPushButton* SelectObjectsOfPlayer = nullptr;
  QPushButton* ButtonShowObjectsOfPlayer = nullptr;
  QLineEdit* EditName = nullptr;
  QPushButton* ButtonStateMachine = nullptr;
  QComboBox* ComboBoxCurrentState = nullptr;
  QPushButton* ButtonStateRun = nullptr;
  QCheckBox* CheckBoxEnabled = nullptr;
  QLineEdit* EditPriority = nullptr;
  QLineEdit* EditInterval = nullptr;
  QLineEdit* EditDeltaTime = nullptr;
  QLineEdit* EditStateTargetObject = nullptr;
  QToolButton* SpeedButtonStateTargetObject = nullptr;
  QLineEdit* EditStateTargetPosition = nullptr;
  QToolButton* SpeedButtonStateTargetPosition = nullptr;
  QCheckBox* CheckBoxStateTemporary = nullptr;
  QLineEdit* EditAngle = nullptr;
  QLineEdit* EditMinX = nullptr;
  QLineEdit* EditMinY = nullptr;
  QLineEdit* EditOffsetX = nullptr;
  QLineEdit* EditOffsetY = nullptr;
  QLineEdit* EditTagControl = nullptr;
  QCheckBox* CheckBoxDesignTime = nullptr;
  QCheckBox* CheckBoxRandomOffset = nullptr;
  QComboBox* ComboBoxMovementMode = nullptr;
  QCheckBox* CheckBoxNearestPoint = nullptr;
  QCheckBox* CheckBoxPermitWidthReflection = nullptr;
  QCheckBox* CheckBoxPermitHeightReflection = nullptr;
  QCheckBox* CheckBoxNeedDefragmentation = nullptr;
  QCheckBox* CheckBoxGroupShowTrackPoint = nullptr;
  // The up-down with its edit (the spin box's own line edit carries the edit's name).
  QSpinBox* UpDownCollisionPriority = nullptr;
  QLineEdit* EditCollisionPriority = nullptr;
  QCheckBox* CheckBoxMakeCollectingPoints = nullptr;
  QCheckBox* CheckBoxSmoothPointsStart = nullptr;
  QCheckBox* CheckBoxSmoothPointsEnd = nullptr;
  QCheckBox* CheckBoxUseArrowAngle = nullptr;
  QCheckBox* CheckBoxCircular = nullptr;
  QLineEdit* EditStretchFactor = nullptr;
  QLineEdit* EditGroupTag = nullptr;
  QLineEdit* EditGroupStringTag = nullptr;
  QLineEdit* EditPosition = nullptr;
  QPushButton* ButtonPosition = nullptr;
  QLineEdit* EditDirection = nullptr;
  QPushButton* ButtonDirection = nullptr;
  QLineEdit* EditObjectsDirection = nullptr;
  QPushButton* ButtonObjectsDirection = nullptr;
  QPushButton* ButtonApply = nullptr;
  QPushButton* GameObjectsGrid = nullptr;
  QPushButton* ButtonCollisionMask = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();
  void ConnectControls();
  // The group controls (everything but the player combo, the group list and Add / Remove).
  void EnableGroupControls(bool AEnabled);
  // The labels of Angle, MinX, MinY, OffsetX, OffsetY and TagControl.
  void EnableFormationLabels(bool AEnabled);
  void FillOtherObjectsOfPlayer();
  void ShowTargetObject(TXGroup* AGroup);
  void FillCurrentStates(TXGroup* AGroup);
  void GroupGone();
  // Writes into the selected group (nothing without one).
  template <class F>
  void WriteGroup(F AWrite);

  TBound<TXPlayers> FPlayers;
  TBoundLines<TXGroup> FGroupLines;
  TBoundLines<TXGameObject> FMemberLines;
  TBoundLines<TXGameObject> FOtherLines;    // OtherObjectsOfPlayer, line for line
  TBound<TXGroup> FShown;                   // the group the controls show
  std::vector<QWidget*> FGroupControls;
  std::vector<QWidget*> FFormationControls;
  Cardinal FMapReplacedId = 0;
};

TFormGroups* GetFormGroups();
void FreeFormGroups();

// scenario_forms.h - the scenario windows. TFormScenarios ("Scenarios") chooses, plays, records and
// files the scenarios of the players' scenario list, with a progress bar that follows the current
// scenario's actions; TFormScenario ("Scenario") edits the actions of one scenario: their times,
// the camera, camera track and group each names, and the scenario machine's state each runs.
// Every edit writes its value into the selected action at once. The list window holds the list,
// the scenario window its scenario; a new map empties the list of its scenarios, so both let go of
// what they showed then. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TXAction;
class TXScenario;
class TXScenarioList;

class TFormScenarios : public TForm
{
public:
  explicit TFormScenarios(QWidget* AParent = nullptr);
  ~TFormScenarios() override;

  // Binds the list (nullptr unbinds): the buttons, the list box and the combo box are filled.
  void SetScenarioList(TXScenarioList* AList);
  TXScenarioList* ScenarioList() const { return FList; }
  // The scenario selected in the list box, and the one chosen in the combo box (nullptr for the
  // empty first entry).
  TXScenario* CurrentScenarioListBox() const;
  TXScenario* CurrentScenarioComboBox() const;

  void UpdatePlayButtons();
  void UpdateProgressBar();
  void ListBoxClick();
  void ComboBoxChange();
  void ButtonPlayClick();
  void ButtonStopClick();
  void ButtonPauseClick();
  void ButtonRecordClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonStateMachineClick();
  // "Open" (AMerge false) and "Merge".
  void ButtonOpenClick(bool AMerge);
  void ButtonSaveClick();

  // The list's progress events (the window hears of them while it is shown).
  void ActionPlayed(TXScenario* AScenario);
  void ActionRecorded(TXScenario* AScenario);

protected:
  void showEvent(QShowEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;

private:
  void CreateControls();
  void FillLists();
  void Subscribe(bool AOn);
  // The chosen scenario, when it is the list's current one.
  TXScenario* PlayableScenario() const;

  TXScenarioList* FList = nullptr;           // not owned: the project's
  bool FSubscribed = false;
  Cardinal FMapReplacedId = 0;
  QListWidget* FListBox = nullptr;
  QComboBox* FComboBox = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FAdd = nullptr;
  QPushButton* FRemove = nullptr;
  QPushButton* FEdit = nullptr;
  QPushButton* FStateMachine = nullptr;
  QPushButton* FOpen = nullptr;
  QPushButton* FMerge = nullptr;
  QPushButton* FSave = nullptr;
  QPushButton* FPlay = nullptr;
  QPushButton* FStop = nullptr;
  QPushButton* FPause = nullptr;
  QPushButton* FRecord = nullptr;
};

class TFormScenario : public TForm
{
public:
  explicit TFormScenario(QWidget* AParent = nullptr);
  ~TFormScenario() override;

  void SetScenario(TXScenario* AScenario);
  TXScenario* Scenario() const { return FScenario; }
  // The selected action; setting it selects its line (nullptr: none).
  TXAction* Action() const;
  void SetAction(TXAction* AAction);
  bool IsAction() const { return Action() != nullptr; }
  bool IsGroupAction() const;
  bool IsCameraAction() const;
  bool IsCameraTrackAction() const;
  // The line an action shows ("%.2f;Camera;NAME;STATE" and the others).
  static String ActionLine(const TXAction* AAction);

  void RebuildList();
  void ActionSelected();
  // "Add Action" (the class name of the four) and the insert buttons.
  void AddActionClick(const char* AClassName);
  void InsertActionClick(const char* AClassName);
  void RemoveClick();
  void ClearClick();
  void DoOffsetDeltaTimeClick();
  void TargetPositionClick();
  // "Open ..." (AMerge false) and "Merge ...".
  void OpenClick(bool AMerge);
  void SaveClick();

private:
  void CreateControls();
  void ShowNoAction();
  void FieldChanged(QWidget* AControl);
  void UpdateLine();

  TXScenario* FScenario = nullptr;           // not owned: the list's
  bool FFilling = false;
  Cardinal FMapReplacedId = 0;
  QListWidget* FActions = nullptr;
  std::vector<QPushButton*> FAddButtons;
  std::vector<QPushButton*> FInsertButtons;
  QPushButton* FRemove = nullptr;
  QPushButton* FClear = nullptr;
  QLineEdit* FOffsetFrom = nullptr;
  QLineEdit* FOffsetTo = nullptr;
  QLineEdit* FOffset = nullptr;
  QPushButton* FDoOffset = nullptr;
  QLineEdit* FDeltaTime = nullptr;
  QLineEdit* FScenarioState = nullptr;
  QCheckBox* FCanPlay = nullptr;
  QGroupBox* FCameraBox = nullptr;
  QLineEdit* FCameraName = nullptr;
  QGroupBox* FTrackBox = nullptr;
  QLineEdit* FTrackName = nullptr;
  QGroupBox* FGroupBox = nullptr;
  QLineEdit* FGroupName = nullptr;
  QLineEdit* FPlayerName = nullptr;
  QLineEdit* FStateName = nullptr;
  QCheckBox* FGroupEnabled = nullptr;
  QLineEdit* FTargetPlayer = nullptr;
  QLineEdit* FTargetGroup = nullptr;
  QLineEdit* FTargetCustom = nullptr;
  QPlainTextEdit* FVariables = nullptr;
  QLineEdit* FTargetPosition = nullptr;
  QToolButton* FTargetPositionButton = nullptr;
  std::vector<QPushButton*> FFileButtons;
};

TFormScenarios* GetFormScenarios();
void FreeFormScenarios();
TFormScenario* GetFormScenario();
void FreeFormScenario();

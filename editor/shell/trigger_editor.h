// trigger_editor.h - TFormTriggerEditor ("Trigger Editor"): the triggers of the project's map, each
// trigger's name, description, flags and state machine, each event's name, times, period, type,
// mode, state and enabled flag, and the export and import of all triggers in their binary and text
// forms. The trigger manager is taken from the project whenever the window acts; filling the
// controls writes nothing back. A replaced map empties the window first (its triggers are gone),
// then the window is bound to the new map's. Main thread only.
#pragma once

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TXProject;
class TXTrigger;
class TXTriggerEvent;
class TXTriggerManager;

class TFormTriggerEditor : public TForm
{
public:
  explicit TFormTriggerEditor(QWidget* AParent = nullptr);
  ~TFormTriggerEditor() override;

  // Empties and disables everything, binds the project, and with one lists its triggers.
  void SetProject(TXProject* AProject);
  TXTriggerManager* Manager() const;
  TXTrigger* GetSelectedTrigger() const;
  TXTriggerEvent* GetSelectedEvent() const;

  void TriggerSelected();
  void EventSelected();
  void AddTrigger();
  void RemoveTrigger();
  void AddEvent();
  void RemoveEvent();
  void EditStateMachine();
  // The file commands: AText the text form, else the binary form.
  void ExportTriggers(bool AText);
  void ImportTriggers(bool AText);

private:
  void CreateControls();
  void DetachHandlers() { FFilling = true; }
  void AttachHandlers() { FFilling = false; }
  void ClearEventFields(bool AEnabled);
  void UpdateEventLine();
  void TriggerFieldChanged();
  void EventFieldChanged(QWidget* AControl);

  TXProject* FProject = nullptr;             // not owned; the main window's
  bool FFilling = false;
  Cardinal FMapReplacedId = 0;

  QListWidget* FTriggers = nullptr;
  QPushButton* FAddTrigger = nullptr;
  QPushButton* FRemoveTrigger = nullptr;
  QLineEdit* FTriggerName = nullptr;
  QPlainTextEdit* FTriggerDescription = nullptr;
  QCheckBox* FTriggerEnabled = nullptr;
  QCheckBox* FFreeEventOnEnd = nullptr;
  QPushButton* FStateMachine = nullptr;
  QListWidget* FEvents = nullptr;
  QPushButton* FAddEvent = nullptr;
  QPushButton* FRemoveEvent = nullptr;
  QLineEdit* FEventName = nullptr;
  QLineEdit* FStartTime = nullptr;
  QLineEdit* FEndTime = nullptr;
  QLineEdit* FPeriod = nullptr;
  QComboBox* FEventType = nullptr;
  QComboBox* FEventMode = nullptr;
  QLineEdit* FOnEventState = nullptr;
  QCheckBox* FEventEnabled = nullptr;
};

TFormTriggerEditor* GetFormTriggerEditor();
void FreeFormTriggerEditor();

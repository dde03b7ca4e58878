// state_machine_forms.h - the windows of the state machines no other tool owns: TFormStateMachines
// lists the machines of the races' state machine library (one per script file), opens one in the
// script editor and reloads the script host's global constants and variables; TFormInitMachine
// ("Init Machine") edits the map's own machine and the name of the state the map runs when it
// enters run mode. Both take the map's objects from the project when they act, so a replaced map
// leaves nothing stale in them. Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class TXProject;
class TXStateMachineLibrary;

class TFormStateMachines : public TForm
{
public:
  explicit TFormStateMachines(QWidget* AParent = nullptr);
  ~TFormStateMachines() override;

  void SetProject(TXProject* AProject) { FProject = AProject; }
  // Binds the library and refills the list, keeping the item index (cut to the last line) and the
  // top line.
  void SetLibrary(TXStateMachineLibrary* ALibrary);
  void FillList();
  // The selected machine in the script editor, shown modally; the list is refilled afterwards.
  void EditClick();
  // Every library machine uncompiled, then the host's globals file reloaded (nothing without a project).
  void ReloadGlobalClick();
  QListWidget* List() const { return FList; }

private:
  TXProject* FProject = nullptr;             // not owned
  TXStateMachineLibrary* FLibrary = nullptr; // not owned; the races own it
  QListWidget* FList = nullptr;
  Cardinal FRenamedId = 0;
};

class TFormInitMachine : public TForm
{
public:
  explicit TFormInitMachine(QWidget* AParent = nullptr);
  ~TFormInitMachine() override;

  // Nil disables the button and the edit line and empties it; a project enables both and shows the
  // map's start state name.
  void SetProject(TXProject* AProject);
  // The map's machine in the script editor, shown modally, unbound when it closes.
  void AIXEditorClick();
  QLineEdit* StartStateEdit() const { return FStartState; }
  QPushButton* EditorButton() const { return FEditorButton; }

private:
  TXProject* FProject = nullptr;             // not owned; the main window's
  QPushButton* FEditorButton = nullptr;
  QLineEdit* FStartState = nullptr;
  bool FFilling = false;
  Cardinal FMapReplacedId = 0;
};

TFormStateMachines* GetFormStateMachines();
void FreeFormStateMachines();
TFormInitMachine* GetFormInitMachine();
void FreeFormInitMachine();

// gui_editor.h - TGUIEditor ("FormGuiEditor"): the state the GUI root runs for each of its 22 GUI
// events, its progress timing, default cursor and key and hint delays, loaded and saved as a GUI
// settings file; opens the GUI state machine in the script editor and the GUI mini-map in the
// mini-map editor (the window table's "TMiniMapEditor"). Each field writes its value into the root
// as it is typed; filling the window writes nothing back. Holds the root through a TBound.
// Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TXBaseControl;

// The window's state edits: their labels (the control is "Edit" + the label) and the root's states.
struct TXGuiEditorState
{
  const char* Label;
  Byte State;                                  // a TXGuiState
};
extern const TXGuiEditorState GuiEditorStates[22];

class TGUIEditor : public TForm
{
public:
  explicit TGUIEditor(QWidget* AParent = nullptr);
  ~TGUIEditor() override;

  // Empties and disables every field first; with a root fills them from it and enables them.
  void SetBaseControl(TXBaseControl* ARoot);
  TXBaseControl* BaseControl() const { return FRoot.Get(); }

  void ButtonOpenClick();
  void ButtonSaveClick();
  // "StateMachine (Modal) ..." (AModal) and "StateMachine ...".
  void ButtonStateMachineClick(bool AModal);
  void ButtonMiniMapClick();

private:
  void CreateControls();
  void Fill();
  void FieldChanged(QWidget* AControl);

  TBound<TXBaseControl> FRoot;
  QLineEdit* FFileName = nullptr;
  QLineEdit* FStates[22] = {};
  QLineEdit* FProgressInterval = nullptr;
  QCheckBox* FProgressEnabled = nullptr;
  QSpinBox* FDefaultCursor = nullptr;
  QLineEdit* FKeyRepeatDelay = nullptr;
  QLineEdit* FKeyDoubleDelay = nullptr;
  QLineEdit* FHintWaitDelay = nullptr;
  std::vector<QPushButton*> FButtons;
};

TGUIEditor* GetGUIEditor();
void FreeGUIEditor();

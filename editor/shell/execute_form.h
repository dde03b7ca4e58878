// execute_form.h - TExecuteForm, the dialog scripts build (edits, lists and check boxes under one
// another, an OK and a Cancel button), and TXFormScriptHooks, the script hooks both programs share:
// the message box and the dialog. The editor's dialog belongs to its main window and goes with it;
// the game's has no owner and is centred on the game's window (a view window, no Qt widget). A small
// library of its own, so that the game links it without the editor. Main thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <vector>

#include "forms/form.h"
#include "game/scripting/editor_hooks.h"

class QPushButton;
class TViewWindow;

// The window a dialog without an owner is centred on; nullptr (or no function) for the screen.
using TXCentreWindow = std::function<TViewWindow*()>;

class TExecuteForm : public TForm
{
public:
  // AOwner: the window it is centred on and freed with (nullptr: none, centred on ACentreOn's
  // window, else on the screen).
  explicit TExecuteForm(QWidget* AOwner = nullptr, TXCentreWindow ACentreOn = {});

  // Makes the controls of ADialog (each named by its key, a label "<key>Label"), places the buttons,
  // shows the form modally and writes what the person left in the controls back into ADialog. True
  // when it closed with the OK button. The buttons are enabled only while it is shown.
  bool Execute(TXScriptDialog& ADialog);
  // The controls of the last Execute: the edits, lists and check boxes, and the labels.
  QWidget* Control(const String& AKey) const;
  Integer ClientWidth() const { return cClientWidth; }
  void SetCentreOn(TXCentreWindow ACentreOn) { FCentreOn = std::move(ACentreOn); }

  void ButtonOkClick();
  void ButtonCancelClick();

  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

  static constexpr Integer cClientWidth = 315;

private:
  void BuildControls(const TXScriptDialog& ADialog);
  void PlaceButtons(const TXScriptDialog& ADialog, Integer AClientHeight);
  void ReadBack(TXScriptDialog& ADialog) const;

  std::vector<QWidget*> FControls;             // children: one per script control, in order
  std::vector<QWidget*> FLabels;               // children
  QPointer<QWidget> FOwner;
  TXCentreWindow FCentreOn;
};

// The message box and the dialog, for both programs. In a tool run (AShowForms false) nothing is
// shown: the message goes through the dialog service and the dialog is accepted with its values.
class TXFormScriptHooks : public TXEditorHooks
{
public:
  explicit TXFormScriptHooks(QWidget* AOwner = nullptr, bool AShowForms = true);
  ~TXFormScriptHooks() override;
  // Without an owner: the window the dialog is centred on, asked at each show.
  void SetCentreOn(TXCentreWindow ACentreOn);

  void ShowMessage(const String& AText) override;
  bool ExecuteDialog(TXScriptDialog& ADialog) override;
  // The form, made on first use; nullptr before.
  TExecuteForm* Form() const { return FForm.data(); }

private:
  QPointer<QWidget> FOwner;
  QPointer<TExecuteForm> FForm;                // a child of the owner, or ours without one
  TXCentreWindow FCentreOn;
  bool FShowForms;
};

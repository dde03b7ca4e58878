// execute_form.cpp - the script-built dialog and the script hooks of both programs.
#include "editor/shell/execute_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

#include "forms/convert.h"
#include "forms/dialogs.h"
#include "platform/gl/view_window.h"
#include "platform/program.h"
#include "rtl/codepage.h"

namespace {

constexpr Integer cExecLeft = 16;              // every control, and the width minus twice that
constexpr Integer cExecButtonWidth = 75, cExecButtonHeight = 25;
// The pair is symmetric in the 315-pixel client width: 53 pixels stay free left of Ok, and 315 -
// (187 + 75) = 53 right of Cancel.
constexpr Integer cExecOkLeft = 53, cExecCancelLeft = 187;
// With a button height of 25 this leaves 8 pixels below the buttons.
constexpr Integer cExecButtonsAbove = 33;      // the buttons' top above the client area's bottom
// Client height for a dialog without controls; the buttons' top is then 40 - 33 = 7, as in the
// constructor.
constexpr Integer cExecEmptyHeight = 40;

}  // namespace

TExecuteForm::TExecuteForm(QWidget* AOwner, TXCentreWindow ACentreOn)
  : TForm(AOwner), FOwner(AOwner), FCentreOn(std::move(ACentreOn))
{
  setObjectName("ExecuteForm");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(cClientWidth, cExecEmptyHeight);
  ButtonOk = new QPushButton("Ok", this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonOk->setGeometry(cExecOkLeft, 7, cExecButtonWidth, cExecButtonHeight);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setGeometry(cExecCancelLeft, 7, cExecButtonWidth, cExecButtonHeight);
  ButtonOk->setEnabled(false);
  ButtonCancel->setEnabled(false);
  connect(ButtonOk, &QPushButton::clicked, this, Guarded([this] { ButtonOkClick(); }));
  connect(ButtonCancel, &QPushButton::clicked, this, Guarded([this] { ButtonCancelClick(); }));
}

void TExecuteForm::ButtonOkClick() { SetModalResult(mrOk); }
void TExecuteForm::ButtonCancelClick() { SetModalResult(mrCancel); }

QWidget* TExecuteForm::Control(const String& AKey) const
{
  return FindChildControl(AnsiToQString(AKey));
}

// Stacks the controls downwards and sizes the form to fit. Cursor is one pixel below the last
// control, and Height is what the form needs so far. For a first edit 20 high with a label 13
// high, the label is at 7 and the edit at 0 + 13 + 10 = 23; its bottom is 43, so Cursor becomes 44
// and Height 84.
void TExecuteForm::BuildControls(const TXScriptDialog& ADialog)
{
  // The form is reused, so the last dialog's widgets go first. Deleting a child also takes it off
  // its Qt parent, so it is not freed twice. Pointers got from Control() before this call dangle
  // afterwards.
  for (QWidget* W : FControls)
    delete W;
  for (QWidget* W : FLabels)
    delete W;
  FControls.clear();
  FLabels.clear();
  const Integer Width = cClientWidth - 2 * cExecLeft;
  Integer Cursor = 0, Height = cExecEmptyHeight;
  for (const TXDialogControl& C : ADialog.Controls) {
    QWidget* Control = nullptr;
    Integer Top = Cursor + 5;
    if (C.Kind == dckCheck) {
      auto* Box = new QCheckBox(AnsiToQString(C.Label), this);
      Box->setChecked(C.Checked);
      Control = Box;
    } else {
      auto* Label = new QLabel(AnsiToQString(C.Label), this);
      Label->setObjectName(AnsiToQString(C.Key + "Label"));
      const Integer LabelHeight = Label->sizeHint().height();
      // An edit's label sits close above it; a list's stands 5 pixels above the list.
      const Integer LabelTop = C.Kind == dckEdit ? Cursor + 7 : Cursor + 5;
      Label->setGeometry(cExecLeft, LabelTop, Width, LabelHeight);
      FLabels.push_back(Label);
      Top = C.Kind == dckEdit ? Cursor + LabelHeight + 10 : LabelTop + LabelHeight + 5;
      if (C.Kind == dckEdit) {
        Control = new QLineEdit(AnsiToQString(C.Text), this);
      } else {
        auto* List = new QComboBox(this);
        List->setEditable(true);
        for (const String& Choice : C.Choices)
          List->addItem(AnsiToQString(Choice));
        // findText gives -1 for a text that is not among the choices, which clears the selection.
        // The edit text is set after the index, because changing the index overwrites it; a text
        // outside the list therefore still shows.
        List->setCurrentIndex(List->findText(AnsiToQString(C.Text)));
        List->setEditText(AnsiToQString(C.Text));
        Control = List;
      }
    }
    Control->setObjectName(AnsiToQString(C.Key));
    Control->setGeometry(cExecLeft, Top, Width, Control->sizeHint().height());
    // Exactly one entry per script control, in the same order: ReadBack pairs the two lists by
    // index. Labels are kept apart for that reason.
    FControls.push_back(Control);
    const Integer Bottom = Top + Control->height();
    Cursor = Bottom + 1;
    // 41 is the 33 pixels from the buttons' top to the bottom edge plus a gap of 8 under the last
    // control.
    Height = Bottom + 41;
  }
  setFixedSize(cClientWidth, Height);
}

// Needs the final client height, so it runs after BuildControls. Two visible buttons take their
// left and right places; otherwise both move to the centre, (315 - 75) / 2 = 120, where at most
// one of them is seen.
void TExecuteForm::PlaceButtons(const TXScriptDialog& ADialog, Integer AClientHeight)
{
  const Integer Top = AClientHeight - cExecButtonsAbove;
  const Integer Centre = (cClientWidth - cExecButtonWidth) / 2;
  ButtonOk->setText(AnsiToQString(ADialog.OkCaption));
  ButtonCancel->setText(AnsiToQString(ADialog.CancelCaption));
  ButtonOk->setVisible(ADialog.OkVisible);
  ButtonCancel->setVisible(ADialog.CancelVisible);
  if (ADialog.OkVisible && ADialog.CancelVisible) {
    ButtonOk->move(cExecOkLeft, Top);
    ButtonCancel->move(cExecCancelLeft, Top);
  } else {
    ButtonOk->move(Centre, Top);
    ButtonCancel->move(Centre, Top);
  }
}

// The widget's class decides which field is written: a check box sets Checked, the others Text. A
// list gives the text in its edit field, which need not be one of its choices.
void TExecuteForm::ReadBack(TXScriptDialog& ADialog) const
{
  for (size_t I = 0; I < ADialog.Controls.size() && I < FControls.size(); ++I) {
    TXDialogControl& C = ADialog.Controls[I];
    if (auto* Box = qobject_cast<QCheckBox*>(FControls[I]))
      C.Checked = Box->isChecked();
    else if (auto* Edit = qobject_cast<QLineEdit*>(FControls[I]))
      C.Text = QStringToAnsi(Edit->text());
    else if (auto* List = qobject_cast<QComboBox*>(FControls[I]))
      C.Text = QStringToAnsi(List->currentText());
  }
}

// Builds and sizes the form, places the buttons by the resulting height, centres it and blocks in
// ShowModal until it closes. Any result but mrOk gives false.
bool TExecuteForm::Execute(TXScriptDialog& ADialog)
{
  setWindowTitle(AnsiToQString(ADialog.Caption));
  BuildControls(ADialog);
  PlaceButtons(ADialog, height());
  QRect Around(0, 0, width(), height());
  // The owner comes first, then the window the function names at this moment, then the primary
  // screen. With none of them the form is centred on a rectangle of its own size at the origin.
  if (FOwner)
    Around = FOwner->frameGeometry();
  else if (const TViewWindow* Window = FCentreOn ? FCentreOn() : nullptr) {
    const TPoint Origin = Window->ClientOrigin();
    Around = QRect(Origin.X, Origin.Y, Window->ClientWidth(), Window->ClientHeight());
  } else if (QGuiApplication::primaryScreen())
    Around = QGuiApplication::primaryScreen()->availableGeometry();
  move(Around.center() - QPoint(width() / 2, height() / 2));
  ButtonOk->setEnabled(true);
  ButtonCancel->setEnabled(true);
  const TModalResult Result = ShowModal();
  ButtonOk->setEnabled(false);
  ButtonCancel->setEnabled(false);
  // Runs whatever the result, so ADialog holds the edited values after a cancel too; a caller that
  // must keep the old ones has to look at the result first.
  ReadBack(ADialog);
  return Result == mrOk;
}

// ---- the hooks

TXFormScriptHooks::TXFormScriptHooks(QWidget* AOwner, bool AShowForms) : FOwner(AOwner), FShowForms(AShowForms) {}

// A form that exists already holds its own copy of the function, so the new one is handed on to
// it. With an owner the form is centred on that instead and the function is not passed.
void TXFormScriptHooks::SetCentreOn(TXCentreWindow ACentreOn)
{
  FCentreOn = std::move(ACentreOn);
  if (FForm && !FOwner)
    FForm->SetCentreOn(FCentreOn);
}

// An owned form is freed by its Qt parent. If the owner has gone already, both pointers read null,
// as the form went with it, and the delete does nothing.
TXFormScriptHooks::~TXFormScriptHooks()
{
  if (!FOwner)
    delete FForm.data();
}

void TXFormScriptHooks::ShowMessage(const String& AText)
{
  ::ShowMessage(AnsiToWide(AText));
}

bool TXFormScriptHooks::ExecuteDialog(TXScriptDialog& ADialog)
{
  if (!FShowForms) {
    // A tool run answers no form: the dialog is taken as the script filled it.
    String Values;
    // Joins the controls as key=value, for example "Name=Box, Snap=True", with the check state for
    // a check box and the text for other kinds.
    for (const TXDialogControl& C : ADialog.Controls)
      Values += (Values.empty() ? "" : ", ") + C.Key + "=" + (C.Kind == dckCheck ? (C.Checked ? "True" : "False") : C.Text);
    std::fprintf(stderr, "%s: dialog %s: %s\n", ProgramKindName(ProgramKind()), WideToUtf8(AnsiToWide(ADialog.Caption)).c_str(),
                 WideToUtf8(AnsiToWide(Values)).c_str());
    return true;
  }
  // Made once and reused by later dialogs. The guarded pointer turns null when the form is
  // destroyed, so a later call makes a new one instead of using a dead one.
  if (!FForm)
    FForm = new TExecuteForm(FOwner.data(), FOwner ? TXCentreWindow() : FCentreOn);
  return FForm->Execute(ADialog);
}

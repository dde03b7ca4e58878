/*
 * Builds the controls of the effect windows and moves values between them and the engine's
 * objects. Each maker that takes a handler connects it through TForm::Guarded with the control
 * itself as context, so the connection ends with the control. The functions that show or fill
 * block the control's signals, so a value on its way to the screen does not return through a
 * change handler as if it were typed. The two dialog functions hand copies to the shared dialog
 * and write to the object only once it returns true.
 */
#include "editor/environment/pfx_controls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "editor/shell/color_editor.h"
#include "editor/shell/vector_editor.h"
#include "forms/convert.h"
#include "forms/form.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/textures.h"

QPushButton* PfxButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnClick)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a QDialog a push button is auto-default, and Enter in an edit could then press it.
  Button->setAutoDefault(false);
  QObject::connect(Button, &QPushButton::clicked, Button, TForm::Guarded(std::move(AOnClick)));
  return Button;
}

QCheckBox* PfxCheckBox(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnChange)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  QObject::connect(Box, &QCheckBox::stateChanged, Box, TForm::Guarded(std::move(AOnChange)));
  return Box;
}

QLineEdit* PfxEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  if (AOnChange)
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, TForm::Guarded(std::move(AOnChange)));
  return Edit;
}

QLineEdit* PfxDoneEdit(QWidget* AParent, const char* AName, std::function<void()> AOnDone)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  QObject::connect(Edit, &QLineEdit::editingFinished, Edit, TForm::Guarded(std::move(AOnDone)));
  return Edit;
}

QLineEdit* PfxChangeEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, TForm::Guarded(std::move(AOnChange)));
  return Edit;
}

void PfxShowTyped(QLineEdit* AEdit, const String& AText)
{
  const QString Text = AnsiToQString(AText);
  // An equal text returns before setText, which would drop the selection and the undo history
  // although nothing changed.
  if (!AEdit || AEdit->text() == Text)
    return;
  const QSignalBlocker Blocker(AEdit);
  const int Cursor = AEdit->cursorPosition();
  AEdit->setText(Text);
  // A shorter text pulls the cursor back to its end: cursor 5 with a text of 4 characters gives
  // min(5, 4) = 4.
  AEdit->setCursorPosition(std::min(Cursor, int(Text.size())));
}

QLineEdit* PfxShowEdit(QWidget* AParent, const char* AName)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  Edit->setReadOnly(true);
  Edit->setMinimumWidth(150);
  return Edit;
}

void PfxFillCombo(QComboBox* ACombo, std::span<const char* const> ANames)
{
  const QSignalBlocker Blocker(ACombo);
  ACombo->clear();
  for (const char* Name : ANames)
    ACombo->addItem(Name);
  // Qt makes row 0 current when the first item enters an empty combo; without this reset, picking
  // row 0 would be no change of index and would run no handler.
  ACombo->setCurrentIndex(-1);
}

QComboBox* PfxComboBox(QWidget* AParent, const char* AName, std::span<const char* const> AItems,
                       std::function<void()> AOnChange)
{
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(AName);
  PfxFillCombo(Combo, AItems);
  if (AOnChange)
    QObject::connect(Combo, &QComboBox::currentIndexChanged, Combo, TForm::Guarded(std::move(AOnChange)));
  return Combo;
}

QListWidget* PfxList(QWidget* AParent, const char* AName, std::function<void()> AOnClick)
{
  auto* List = new QListWidget(AParent);
  List->setObjectName(AName);
  QObject::connect(List, &QListWidget::itemClicked, List, TForm::Guarded(std::move(AOnClick)));
  return List;
}

void PfxRow(QGridLayout* AGrid, const char* ACaption, QWidget* AControl, int AColumns)
{
  // An empty QGridLayout already reports one row, so the first control lands in row 1 and row 0
  // stays empty; a later call takes the row after the last one used.
  const int Row = AGrid->rowCount();
  if (ACaption && *ACaption)
    AGrid->addWidget(new QLabel(ACaption, AGrid->parentWidget()), Row, 0);
  AGrid->addWidget(AControl, Row, 1, 1, AColumns);
}

QPushButton* PfxDialogRow(QGridLayout* AGrid, const char* ACaption, QLineEdit* AEdit, const char* AButton,
                          std::function<void()> AOnClick)
{
  const int Row = AGrid->rowCount();
  AGrid->addWidget(new QLabel(ACaption, AGrid->parentWidget()), Row, 0);
  AGrid->addWidget(AEdit, Row, 1);
  QPushButton* Button = PfxButton(AGrid->parentWidget(), AButton, "...", std::move(AOnClick));
  Button->setFixedWidth(28);
  AGrid->addWidget(Button, Row, 2);
  return Button;
}

bool PfxEditCoordinates(TQVRCoordinates* ACoordinates, QLineEdit* AEdit, bool AAsAffineVector)
{
  if (!ACoordinates)
    return false;
  Single X = ACoordinates->X(), Y = ACoordinates->Y(), Z = ACoordinates->Z();
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return false;
  if (AAsAffineVector) {
    ACoordinates->SetAsAffineVector({X, Y, Z});
  } else {
    // Written one by one, the object passes through mixed vectors: on the way from (1, 2, 3) to
    // (4, 5, 6) it holds (4, 2, 3) after the first call.
    ACoordinates->SetCoordinate(0, X);
    ACoordinates->SetCoordinate(1, Y);
    ACoordinates->SetCoordinate(2, Z);
  }
  // The text is read back after the write, so the edit shows what the object kept.
  PfxShow(AEdit, ACoordinates->GetAsString());
  return true;
}

bool PfxEditColor(TQVRColor* AColor, QLineEdit* AEdit)
{
  if (!AColor)
    return false;
  TVector4f C = AColor->Color();
  if (!GetColorEditorForm()->Execute(C))
    return false;
  AColor->SetColor(C);
  PfxShow(AEdit, AColor->GetAsString());
  return true;
}

void PfxShow(QLineEdit* AEdit, const String& AText)
{
  if (!AEdit)
    return;
  const QSignalBlocker Blocker(AEdit);
  AEdit->setText(AnsiToQString(AText));
  // Cursor 0 keeps the start of a long text in view.
  AEdit->setCursorPosition(0);
}

/*
 * Edits three numbers as text and keeps the last valid Single of each axis in FValues, which is
 * what Execute hands back. Typing and the value buttons share one path: a button only writes
 * texts, and the textChanged signal brings them through EditChange into FValues. SetValues is the
 * exception, as it sets FValues itself and keeps the edits quiet.
 */
#include "editor/shell/vector_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "rtl/format.h"

TVectorEditorForm::TVectorEditorForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("VectorEditorForm");
  setWindowTitle("XYZ editor");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  auto* Fields = new QGridLayout;
  const char* const Labels[3] = {"X axis", "Y axis", "Z axis"};
  const char* const Names[3] = {"EDx", "EDy", "EDz"};
  for (Integer I = 0; I < 3; ++I) {
    Fields->addWidget(new QLabel(Labels[I], this), 0, I);
    FEdits[I] = new QLineEdit("0", this);
    FEdits[I]->setObjectName(Names[I]);
    connect(FEdits[I], &QLineEdit::textChanged, this, Guarded([this, I] { EditChange(I); }));
    Fields->addWidget(FEdits[I], 1, I);
  }
  Layout->addLayout(Fields);
  FButtons = new QGridLayout;
  ValueButton("PlusX", "+ X", 1, 0, 0);
  ValueButton("MinusX", "- X", -1, 0, 0);
  ValueButton("PlusY", "+ Y", 0, 1, 0);
  ValueButton("MinusY", "- Y", 0, -1, 0);
  ValueButton("PlusZ", "+ Z", 0, 0, 1);
  ValueButton("MinusZ", "- Z", 0, 0, -1);
  ValueButton("Zeros", "0; 0; 0", 0, 0, 0);
  ValueButton("Ones", "1; 1; 1", 1, 1, 1);
  ValueButton("Normalize", "Normalize", 0, 0, 0);
  ValueButton("Invert", "Invert", 0, 0, 0);
  Layout->addLayout(FButtons);
  auto* Bottom = new QHBoxLayout;
  Bottom->addStretch();
  FOk = new QPushButton("OK", this);
  FOk->setObjectName("BBok");
  FOk->setDefault(true);
  auto* Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("BBcancel");
  connect(FOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  Bottom->addWidget(FOk);
  Bottom->addWidget(Cancel);
  Layout->addLayout(Bottom);
}

// Normalize and Invert are told apart by name and ignore the three numbers; the other buttons
// write them as they are. FButtons must exist before the first call.
void TVectorEditorForm::ValueButton(const char* AName, const char* ACaption, Single AX, Single AY, Single AZ)
{
  auto* Button = new QPushButton(ACaption, this);
  Button->setObjectName(AName);
  Button->setFlat(true);
  // Keeps a focused value button from taking the place of OK as the default button.
  Button->setAutoDefault(false);
  const String Name = AName;
  connect(Button, &QPushButton::clicked, this, Guarded([this, Name, AX, AY, AZ] {
            if (Name == "Normalize")
              NormalizeClick();
            else if (Name == "Invert")
              InvertClick();
            else
              SetTexts(AX, AY, AZ);
          }));
  // The count before adding is the place: "Zeros", the seventh button, has index 6 and goes to row
  // 3, column 0.
  const int Index = FButtons->count();
  FButtons->addWidget(Button, Index / 2, Index % 2);
}

bool TVectorEditorForm::Execute(Single& AX, Single& AY, Single& AZ)
{
  SetValues(AX, AY, AZ);
  if (ShowModal() != mrOk)
    return false;
  // The caller's variables are written only here, so any result but mrOk leaves them alone.
  AX = FValues[0];
  AY = FValues[1];
  AZ = FValues[2];
  return true;
}

void TVectorEditorForm::SetValues(Single AX, Single AY, Single AZ)
{
  FButtonPressed = false;
  FValues[0] = AX;
  FValues[1] = AY;
  FValues[2] = AZ;
  for (Integer I = 0; I < 3; ++I) {
    // Without the blocker a visible window would parse the text back and could replace the exact
    // value with the shown one.
    const QSignalBlocker Quiet(FEdits[I]);
    FEdits[I]->setText(Utf8ToQString(SingleToStr(FValues[I])));
  }
  FOk->setEnabled(true);
}

bool TVectorEditorForm::Modified() const
{
  // Typing alone does not count: only the value buttons.
  return FButtonPressed;
}

// Changes made while the window is hidden are ignored.
void TVectorEditorForm::EditChange(Integer AAxis)
{
  if (!isVisible())
    return;
  double Value = 0;
  // Checked as a Single: 1e39 fits a double but is infinite as a Single, whose limit is about
  // 3.4e38. A refused text disables OK and leaves the axis at its last valid value.
  const bool Number = TryParseNumberText(FEdits[AAxis]->text(), Value) && std::isfinite(Single(Value));
  if (Number)
    FValues[AAxis] = Single(Value);
  FOk->setEnabled(Number);
}

void TVectorEditorForm::ReadTexts(double (&AValues)[3]) const
{
  for (Integer I = 0; I < 3; ++I)
    if (!TryParseNumberText(FEdits[I]->text(), AValues[I]))
      AValues[I] = 0;
}

// Each text that really changes fires EditChange, which updates FValues. The button counts as
// pressed even when the texts stay the same.
void TVectorEditorForm::WriteTexts(const double (&AValues)[3])
{
  for (Integer I = 0; I < 3; ++I)
    FEdits[I]->setText(Utf8ToQString(FloatToStr(AValues[I])));
  FButtonPressed = true;
}

void TVectorEditorForm::SetTexts(Single AX, Single AY, Single AZ)
{
  WriteTexts({AX, AY, AZ});
}

void TVectorEditorForm::NormalizeClick()
{
  double V[3];
  ReadTexts(V);
  const double Length = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
  // 3, 0, 4 has length 5 and gives 0.6, 0, 0.8. A zero vector, or one whose squares overflow,
  // gives 0, 0, 0 instead of a division without meaning.
  for (double& C : V)
    C = Length > 0 && std::isfinite(Length) ? C / Length : 0;
  WriteTexts(V);
}

void TVectorEditorForm::InvertClick()
{
  double V[3];
  ReadTexts(V);
  for (double& C : V)
    C = C == 0 ? 0 : -C;             // no "-0"
  WriteTexts(V);
}

TVectorEditorForm* GetVectorEditorForm()
{
  return GetSlotWindow<TVectorEditorForm>();
}

void FreeVectorEditorForm()
{
  FreeSlotWindow<TVectorEditorForm>();
}

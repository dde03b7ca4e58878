// vector_editor.h - TVectorEditorForm, the vector dialog every tool window shares: X, Y and Z typed
// or set by its value buttons, returned on OK. Made on first use, freed at the end. Main thread only.
#pragma once

#include "forms/form.h"

class QLineEdit;
class QPushButton;

class TVectorEditorForm : public TForm
{
public:
  explicit TVectorEditorForm(QWidget* AParent = nullptr);

  // Shows the three values modally; true with the edited values on OK, false with them unchanged.
  bool Execute(Single& AX, Single& AY, Single& AZ);
  // Shows the three values in the edits and starts Modified afresh (Execute does it first).
  void SetValues(Single AX, Single AY, Single AZ);
  // After a confirmed Execute: a value button was pressed (typing alone does not count).
  bool Modified() const;

  // The value buttons: each sets the three texts ("Normalize" and "Invert" from the texts read as
  // numbers, 0 for a text that is not one).
  void SetTexts(Single AX, Single AY, Single AZ);
  void NormalizeClick();
  void InvertClick();

  Single X() const { return FValues[0]; }
  Single Y() const { return FValues[1]; }
  Single Z() const { return FValues[2]; }

private:
  void EditChange(Integer AAxis);
  void ValueButton(const char* AName, const char* ACaption, Single AX, Single AY, Single AZ);
  // The three texts read as numbers, 0 for a text that is not one.
  void ReadTexts(double (&AValues)[3]) const;
  void WriteTexts(const double (&AValues)[3]);

  Single FValues[3] = {0, 0, 0};
  bool FButtonPressed = false;
  QLineEdit* FEdits[3] = {};
  QPushButton* FOk = nullptr;
  class QGridLayout* FButtons = nullptr;
};

TVectorEditorForm* GetVectorEditorForm();
void FreeVectorEditorForm();

// pfx_controls.h - what the particle-effect windows are built from: controls made with the object
// name by which the window tool and the tests find them, each handler guarded; a label and control
// row of a grid; the "..." button beside a display edit; the shared vector and colour dialogs over
// the engine's coordinates and colours. Main thread only.
#pragma once

#include <functional>
#include <span>

#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TQVRColor;
class TQVRCoordinates;

QPushButton* PfxButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnClick);
// AOnChange runs on every change of the check state (a click, the window tool) unless signals are blocked.
QCheckBox* PfxCheckBox(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnChange);
// AOnChange runs on every change of the text unless signals are blocked (a fill blocks them).
QLineEdit* PfxEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange = nullptr);
// An edit whose handler runs when the edit is confirmed (Enter) or left, not at each keystroke.
QLineEdit* PfxDoneEdit(QWidget* AParent, const char* AName, std::function<void()> AOnDone);
// An edit whose every change of text (not one made while its signals are blocked) runs AOnChange.
QLineEdit* PfxChangeEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange);
// AText into AEdit without its handlers, the cursor kept where it was (a value shown as it is typed).
void PfxShowTyped(QLineEdit* AEdit, const String& AText);
// A read-only edit that shows a value the "..." button beside it edits.
QLineEdit* PfxShowEdit(QWidget* AParent, const char* AName);
// A drop-down list of AItems; AOnChange runs when the person picks a row.
QComboBox* PfxComboBox(QWidget* AParent, const char* AName, std::span<const char* const> AItems,
                       std::function<void()> AOnChange = nullptr);
QListWidget* PfxList(QWidget* AParent, const char* AName, std::function<void()> AOnClick);
// ACaption in column 0 and AControl in column 1 (spanning AColumns) of a new row of AGrid.
void PfxRow(QGridLayout* AGrid, const char* ACaption, QWidget* AControl, int AColumns = 1);
// A row with AEdit and its "..." button named AButton.
QPushButton* PfxDialogRow(QGridLayout* AGrid, const char* ACaption, QLineEdit* AEdit, const char* AButton,
                          std::function<void()> AOnClick);

// The vector dialog on X, Y and Z of ACoordinates; on OK each is written with SetCoordinate (0, 1,
// 2), or the three at once with SetAsAffineVector, and AEdit shows the coordinates' text. False when
// cancelled.
bool PfxEditCoordinates(TQVRCoordinates* ACoordinates, QLineEdit* AEdit, bool AAsAffineVector = false);
// The colour dialog on AColor; on OK the colour is set and AEdit shows its text.
bool PfxEditColor(TQVRColor* AColor, QLineEdit* AEdit);

// Shows AText in AEdit with its signals blocked.
void PfxShow(QLineEdit* AEdit, const String& AText);
// Empties ACombo and fills it with ANames (row = value), signals blocked, no row chosen.
void PfxFillCombo(QComboBox* ACombo, std::span<const char* const> ANames);

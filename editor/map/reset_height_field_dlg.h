// reset_height_field_dlg.h - TResetHeightFieldDlg, "Reset Height Field": rewrites the heights of the
// open map's terrain as a whole: a fill with one height or random hills, a grey bitmap out and in,
// a remap onto a new range and shifts by whole vertices. Each operation writes every vertex in
// place, refreshes the terrain once and then matches the borders to the map. Number fields never
// fail: a text that is not a number takes its default. Main thread only.
#pragma once

#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TXProject;

class TResetHeightFieldDlg : public TForm
{
public:
  explicit TResetHeightFieldDlg(QWidget* AParent = nullptr);

  // The project whose terrain the dialog edits; set by the caller before showing.
  TXProject* Project = nullptr;

  // Shows the terrain's height range in EditMin and EditMax.
  void FormShow();
  void ButtonFillClick();
  void ButtonImportHeightMapClick();
  void ButtonExportHeightMapClick();
  void ButtonApplyMinMaxHeightMapClick();
  // AShift: a TXHeightShift.
  void ButtonMoveClick(Integer AShift);

  QLineEdit* EditHeight = nullptr;
  QCheckBox* CheckBoxRandom = nullptr;
  QPushButton* ButtonFill = nullptr;
  QLineEdit* EditMin = nullptr;
  QLineEdit* EditMax = nullptr;
  QPushButton* ButtonImportHeightMap = nullptr;
  QPushButton* ButtonExportHeightMap = nullptr;
  QPushButton* ButtonApplyMinMaxHeightMap = nullptr;
  QLineEdit* EditMoveOffset = nullptr;
  QPushButton* ButtonMoveHMToLeft = nullptr;
  QPushButton* ButtonMoveHMToRight = nullptr;
  QPushButton* ButtonMoveHMToUp = nullptr;
  QPushButton* ButtonMoveHMToDown = nullptr;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  // The terrain refreshed once, then the borders matched to it and laid out again.
  void Finish();
};

TResetHeightFieldDlg* GetResetHeightFieldDlg();
void FreeResetHeightFieldDlg();

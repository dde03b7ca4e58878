// replace_tiles_dlg.h - TReplaceTilesDlg, "Replace Tiles": one tile block of the current terrain set
// for another on every corner of every cell of the open map, or the two swapped. The lists fill
// only when the dialog is bound. OK runs the replacement and leaves the dialog open; Cancel closes
// it without a change. Main thread only.
#pragma once

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TXProject;
class TXTerrain;

// Every corner of every cell holding AOld becomes ANew; with ASwap, one holding ANew becomes AOld.
// The flag byte stays. Then the terrain refreshes once.
void ReplaceTerrainTiles(TXTerrain& ATerrain, Byte AOld, Byte ANew, bool ASwap);

class TReplaceTilesDlg : public TForm
{
public:
  explicit TReplaceTilesDlg(QWidget* AParent = nullptr);

  // Stores the project and, with one, fills both lists with the current terrain set's blocks, no
  // line selected.
  void SetProject(TXProject* AProject);
  TXProject* Project() const { return FProject; }

  void ComboBoxOldTileChange();
  void ComboBoxNewTileChange();
  // Nothing unless both indices name blocks of the current terrain set.
  void ButtonOkClick();
  void ButtonCancelClick();

  QComboBox* ComboBoxOldTile = nullptr;
  QComboBox* ComboBoxNewTile = nullptr;
  QLineEdit* EditOldTileIndex = nullptr;
  QLineEdit* EditNewTileIndex = nullptr;
  QCheckBox* CheckBoxSwapBothTiles = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

private:
  TXProject* FProject = nullptr;   // not owned; lives as long as the program
};

TReplaceTilesDlg* GetReplaceTilesDlg();
void FreeReplaceTilesDlg();

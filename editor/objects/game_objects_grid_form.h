// game_objects_grid_form.h - TGameObjectsGridForm, the member grid of a group: its format, its
// columns, the rows a build gave and the used part, and the grid's own operations (rebuild, mirror
// either way, close the holes). The grid belongs to its group: the window holds it through TBound
// and shows nothing once the group (or the map) goes. Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TXGameObjectsGrid;

class TGameObjectsGridForm : public TForm
{
public:
  explicit TGameObjectsGridForm(QWidget* AParent = nullptr);
  ~TGameObjectsGridForm() override;

  // Binds the grid (nullptr unbinds) and shows it.
  void SetGrid(TXGameObjectsGrid* AGrid);
  TXGameObjectsGrid* Grid() const { return FGrid.Get(); }
  // The grid's format, columns and rows and its used part; nothing without a grid.
  void ShowGrid();

  // ---- handlers: each shows the grid again ----
  void ComboBoxGameObjectsGridChange();
  void UpDownPhisicalWidthClick();
  void ButtonRebuildClick();
  void ButtonTrimClick();
  void ButtonWidthReflectClick();
  void ButtonHeightReflectClick();
  void ButtonDefragmantationClick();

  QComboBox* ComboBoxGameObjectsGrid = nullptr;
  QSpinBox* UpDownPhisicalWidth = nullptr;
  QSpinBox* UpDownPhisicalHeight = nullptr;
  QSpinBox* UpDownWidth = nullptr;
  QSpinBox* UpDownHeight = nullptr;
  QTableWidget* StringGridGameObjects = nullptr;
  QLabel* LabelUsedTopRowIndexRes = nullptr;
  QLabel* LabelUsedBottomRowIndexRes = nullptr;
  QLabel* LabelUsedLeftColIndexRes = nullptr;
  QLabel* LabelUsedRightColIndexRes = nullptr;
  QPushButton* ButtonRebuild = nullptr;
  QPushButton* ButtonTrim = nullptr;
  QPushButton* ButtonWidthReflect = nullptr;
  QPushButton* ButtonHeightReflect = nullptr;
  QPushButton* ButtonDefragmantation = nullptr;

private:
  void CreateControls();
  void ShowEmpty();

  TBound<TXGameObjectsGrid> FGrid;
  Cardinal FMapReplacedId = 0;
};

TGameObjectsGridForm* GetGameObjectsGridForm();
void FreeGameObjectsGridForm();

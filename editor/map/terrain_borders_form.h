// terrain_borders_form.h - TFormTerrainBorders, "TerrainBorders": the landscape around the map, its
// width and step, flags and polygon offsets, each of its eight regions out and in as a grey
// bitmap or a tile data file, and the edge matching, step normalisation and height scaling of the
// borders. "Apply" reads both numbers before it sets either. A file that is refused leaves the
// region as it was. The binding ends when the borders are freed. Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TXTerrainBorders;
class TXTerrainDataLite;

class TFormTerrainBorders : public TForm
{
public:
  explicit TFormTerrainBorders(QWidget* AParent = nullptr);

  // Binds the window (nullptr unbinds) and fills the edits and check boxes from the borders.
  void SetTerrainBorders(TXTerrainBorders* ABorders);
  TXTerrainBorders* TerrainBorders() const { return FBorders.Get(); }

  // Raises Exception for a width or step that is not a number, before either is set.
  void ButtonApplyClick();
  void CheckBoxDLClick();
  void EditPXChange();
  void EditPYChange();
  void CheckBoxEnabledClick();
  void CheckBoxVisibleClick();
  // ARegion: a TXBorderRegion; exports or imports it as Export and Tiles say.
  void RegionButtonClick(Integer ARegion);
  void ButtonSmoothClick();
  void ButtonNormalizeHeightDataClick();
  void ButtonScaleHMToMinMaxClick();
  // Every region button's hint: the triangles its region draws.
  void UpdateRegionHints();

  QLineEdit* EditWidth = nullptr;
  QLineEdit* EditStep = nullptr;
  QPushButton* ButtonApply = nullptr;
  QCheckBox* CheckBoxDL = nullptr;
  QLineEdit* EditPX = nullptr;
  QLineEdit* EditPY = nullptr;
  QCheckBox* CheckBoxEnabled = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QLineEdit* EditMin = nullptr;
  QLineEdit* EditMax = nullptr;
  QCheckBox* CheckBoxExport = nullptr;
  QCheckBox* CheckBoxTiles = nullptr;
  QPushButton* RegionButtons[8] = {};       // ButtonLT ... ButtonRB, by TXBorderRegion
  QPushButton* ButtonSmooth = nullptr;
  QPushButton* ButtonNormalizeHeightData = nullptr;
  QPushButton* ButtonScaleHMToMinMax = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Fill();
  void ExportTiles(TXTerrainDataLite& ARegion);
  void ImportTiles(TXTerrainDataLite& ARegion);

  TBound<TXTerrainBorders> FBorders;
};

TFormTerrainBorders* GetFormTerrainBorders();
void FreeFormTerrainBorders();

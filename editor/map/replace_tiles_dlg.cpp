/*
 * Replaces or swaps one tile block index for another over the whole terrain, from a dialog with
 * two lists and two number edits. SetProject fills the lists; choosing a line copies its row
 * number into the edit beside it. OK reads the edits and not the lists, so a typed index counts as
 * much as a chosen one. It checks both against the terrain set current at that moment and hands
 * them to ReplaceTerrainTiles, which does the work and needs nothing from the dialog.
 */
#include "editor/map/replace_tiles_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "editor/map/new_map_dlg.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"

namespace {

// Null when the project, its map, the season set or the current terrain set is absent, so callers
// test one pointer for all four.
TXTerrainSet* ReplaceTerrainSet(TXProject* AProject)
{
  TXSeasonSet* Set = AProject && AProject->Map() ? AProject->Map()->SeasonSet() : nullptr;
  return Set ? Set->GetCurrentTerrainSet() : nullptr;
}

}  // namespace

void ReplaceTerrainTiles(TXTerrain& ATerrain, Byte AOld, Byte ANew, bool ASwap)
{
  // Without the swap, New stands for itself; every tile is written, so that the loop has no branch.
  const Byte Back = ASwap ? AOld : ANew;
  // Each corner is decided once, from the value it had, which lets the swap work in one pass: with
  // 3 and 7, a 3 becomes 7, a 7 becomes 3 and a 5 stays. Two passes, 3 to 7 and then 7 to 3, would
  // leave no 7 at all.
  ATerrain.TerrainData()->EditCellTiles([&](Integer, Integer, TXTileRecord& ARecord) {
    for (Byte& T : ARecord.Tiles)
      T = T == AOld ? ANew : T == ANew ? Back : T;
  });
  ATerrain.TilesChanged();
}

TReplaceTilesDlg* GetReplaceTilesDlg() { return GetSlotWindow<TReplaceTilesDlg>(); }
void FreeReplaceTilesDlg() { FreeSlotWindow<TReplaceTilesDlg>(); }

TReplaceTilesDlg::TReplaceTilesDlg(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ReplaceTilesDlg");
  setWindowTitle("Replace Tiles");
  // No buttons on the title bar; Cancel (or Escape) closes it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Grid = new QGridLayout(this);
  ComboBoxOldTile = new QComboBox(this);
  ComboBoxOldTile->setObjectName("ComboBoxOldTile");
  ComboBoxNewTile = new QComboBox(this);
  ComboBoxNewTile->setObjectName("ComboBoxNewTile");
  for (QComboBox* List : {ComboBoxOldTile, ComboBoxNewTile})
    List->setMinimumContentsLength(36);
  // -1 names no block, so OK does nothing until both edits hold an index.
  EditOldTileIndex = new QLineEdit("-1", this);
  EditOldTileIndex->setObjectName("EditOldTileIndex");
  EditNewTileIndex = new QLineEdit("-1", this);
  EditNewTileIndex->setObjectName("EditNewTileIndex");
  CheckBoxSwapBothTiles = new QCheckBox("Swap Both Tiles", this);
  CheckBoxSwapBothTiles->setObjectName("CheckBoxSwapBothTiles");
  ButtonOk = new QPushButton("OK", this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setObjectName("ButtonCancel");
  Grid->addWidget(new QLabel("Old Tile:", this), 0, 0);
  Grid->addWidget(ComboBoxOldTile, 0, 1);
  Grid->addWidget(EditOldTileIndex, 0, 2);
  Grid->addWidget(new QLabel("New Tile:", this), 1, 0);
  Grid->addWidget(ComboBoxNewTile, 1, 1);
  Grid->addWidget(EditNewTileIndex, 1, 2);
  Grid->addWidget(CheckBoxSwapBothTiles, 2, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(ButtonOk);
  Buttons->addWidget(ButtonCancel);
  Grid->addLayout(Buttons, 3, 0, 1, 3);
  connect(ComboBoxOldTile, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxOldTileChange(); }));
  connect(ComboBoxNewTile, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxNewTileChange(); }));
  connect(ButtonOk, &QPushButton::clicked, this, Guarded([this] { ButtonOkClick(); }));
  connect(ButtonCancel, &QPushButton::clicked, this, Guarded([this] { ButtonCancelClick(); }));
}

void TReplaceTilesDlg::SetProject(TXProject* AProject)
{
  FProject = AProject;
  if (!AProject)
    return;
  TXTerrainSet* Set = ReplaceTerrainSet(AProject);
  for (QComboBox* List : {ComboBoxOldTile, ComboBoxNewTile}) {
    // Clearing, adding the first line and resetting the selection can each move the current index
    // and so run the change handlers, which would overwrite the index edits. The blocker lasts for
    // one list's turn of the loop.
    const QSignalBlocker Block(List);
    List->clear();
    for (Integer I = 0; Set && I < Set->GetCount(); ++I)
      List->addItem(AnsiToQString(TileBlockLine(*Set, I)));
    List->setCurrentIndex(-1);
  }
}

void TReplaceTilesDlg::ComboBoxOldTileChange() { TXFrmTools::SetControlInt(EditOldTileIndex, ComboBoxOldTile->currentIndex()); }

void TReplaceTilesDlg::ComboBoxNewTileChange() { TXFrmTools::SetControlInt(EditNewTileIndex, ComboBoxNewTile->currentIndex()); }

void TReplaceTilesDlg::ButtonOkClick()
{
  TXTerrainSet* Set = ReplaceTerrainSet(FProject);
  if (!Set)
    return;
  const Integer Old = TXFrmTools::GetEditInt(EditOldTileIndex, 0), New = TXFrmTools::GetEditInt(EditNewTileIndex, 0);
  const Integer Count = Set->GetCount();
  // Tiles are stored as bytes, so an index past 255 is refused even if the set has that many
  // blocks; the cast below would turn 256 into 0.
  if (Old < 0 || Old >= Count || New < 0 || New >= Count || Old > 255 || New > 255)
    return;
  ReplaceTerrainTiles(*FProject->Terrain(), Byte(Old), Byte(New), CheckBoxSwapBothTiles->isChecked());
}

void TReplaceTilesDlg::ButtonCancelClick() { Close(); }

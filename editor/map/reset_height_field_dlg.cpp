/*
 * Rewrites the terrain's heights in place, through a TXHeightGrid made over its data for each
 * operation. The button handlers fetch the terrain anew and do nothing without one; those that
 * change heights end in Finish, which refreshes the terrain and brings the borders in line. Min
 * and Max are shared: showing the dialog fills them with the terrain's present range, and import,
 * export and Apply Min Max work with whatever they hold by then.
 */
#include "editor/map/reset_height_field_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/map/height_map_files.h"
#include "editor/map/named_controls.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "game/project/project.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "rtl/format.h"

namespace {

TXTerrain* ResetTerrain(TXProject* AProject) { return AProject ? AProject->Terrain() : nullptr; }

}  // namespace

TResetHeightFieldDlg* GetResetHeightFieldDlg() { return GetSlotWindow<TResetHeightFieldDlg>(); }
void FreeResetHeightFieldDlg() { FreeSlotWindow<TResetHeightFieldDlg>(); }

TResetHeightFieldDlg::TResetHeightFieldDlg(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ResetHeightFieldDlg");
  setWindowTitle("Reset Height Field");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  EditHeight = NamedEdit(this, "EditHeight", "0");
  CheckBoxRandom = new QCheckBox("Random", this);
  CheckBoxRandom->setObjectName("CheckBoxRandom");
  ButtonFill = NamedPushButton(this, "ButtonFill", "Fill");
  EditMin = NamedEdit(this, "EditMin", "0");
  EditMax = NamedEdit(this, "EditMax", "2");
  ButtonImportHeightMap = NamedPushButton(this, "ButtonImportHeightMap", "Import height map ...");
  ButtonExportHeightMap = NamedPushButton(this, "ButtonExportHeightMap", "Export height map ...");
  ButtonApplyMinMaxHeightMap = NamedPushButton(this, "ButtonApplyMinMaxHeightMap", "Apply Min Max");
  EditMoveOffset = NamedEdit(this, "EditMoveOffset", "1");
  ButtonMoveHMToLeft = NamedPushButton(this, "ButtonMoveHMToLeft", "<");
  ButtonMoveHMToRight = NamedPushButton(this, "ButtonMoveHMToRight", ">");
  ButtonMoveHMToUp = NamedPushButton(this, "ButtonMoveHMToUp", "^");
  ButtonMoveHMToDown = NamedPushButton(this, "ButtonMoveHMToDown", "!");

  Grid->addWidget(new QLabel("Height", this), 0, 0);
  Grid->addWidget(EditHeight, 0, 1);
  Grid->addWidget(CheckBoxRandom, 0, 2);
  Grid->addWidget(ButtonFill, 0, 3);
  Grid->addWidget(new QLabel("Min", this), 1, 0);
  Grid->addWidget(EditMin, 1, 1);
  Grid->addWidget(new QLabel("Max", this), 1, 2);
  Grid->addWidget(EditMax, 1, 3);
  Grid->addWidget(ButtonImportHeightMap, 2, 0, 1, 2);
  Grid->addWidget(ButtonExportHeightMap, 2, 2, 1, 2);
  Grid->addWidget(ButtonApplyMinMaxHeightMap, 3, 0, 1, 4);
  auto* Moves = new QHBoxLayout;
  Moves->addWidget(EditMoveOffset);
  for (QPushButton* B : {ButtonMoveHMToLeft, ButtonMoveHMToRight, ButtonMoveHMToUp, ButtonMoveHMToDown})
    Moves->addWidget(B);
  Grid->addLayout(Moves, 4, 0, 1, 4);

  connect(ButtonFill, &QPushButton::clicked, this, Guarded([this] { ButtonFillClick(); }));
  connect(ButtonImportHeightMap, &QPushButton::clicked, this, Guarded([this] { ButtonImportHeightMapClick(); }));
  connect(ButtonExportHeightMap, &QPushButton::clicked, this, Guarded([this] { ButtonExportHeightMapClick(); }));
  connect(ButtonApplyMinMaxHeightMap, &QPushButton::clicked, this, Guarded([this] { ButtonApplyMinMaxHeightMapClick(); }));
  const TXHeightShift Shifts[] = {hsLeft, hsRight, hsUp, hsDown};
  const QPushButton* MoveButtons[] = {ButtonMoveHMToLeft, ButtonMoveHMToRight, ButtonMoveHMToUp, ButtonMoveHMToDown};
  // S is copied into each handler because Shifts is a local array, gone once the constructor
  // returns.
  for (size_t I = 0; I < 4; ++I)
    connect(MoveButtons[I], &QPushButton::clicked, this, Guarded([this, S = Shifts[I]] { ButtonMoveClick(S); }));
}

void TResetHeightFieldDlg::showEvent(QShowEvent* AEvent)
{
  // Runs on each show, so numbers typed into Min and Max earlier give way to the terrain's range.
  TForm::showEvent(AEvent);
  GuardedCall([this] { FormShow(); });
}

void TResetHeightFieldDlg::FormShow()
{
  TXTerrain* Terrain = ResetTerrain(Project);
  // Without a terrain the edits keep their texts, at the first show the 0 and 2 from the
  // constructor.
  if (!Terrain)
    return;
  const TXHeightRange Range = HeightMapRange(TXHeightGrid::Of(*Terrain->TerrainData()));
  TXFrmTools::SetControlText(EditMin, HeightText(Range.Lo));
  TXFrmTools::SetControlText(EditMax, HeightText(Range.Hi));
}

void TResetHeightFieldDlg::Finish()
{
  // No null test here: callers come this far only with a terrain.
  TXTerrain* Terrain = ResetTerrain(Project);
  // The order matters: the terrain takes in its new heights first, then the border edges are
  // matched to them, and the layout is updated last, from the matched edges.
  Terrain->HeightsChanged();
  if (TXTerrainBorders* Borders = Terrain->Borders()) {
    Borders->MatchEdges();
    Borders->UpdateLayout();
  }
}

void TResetHeightFieldDlg::ButtonFillClick()
{
  TXTerrain* Terrain = ResetTerrain(Project);
  if (!Terrain)
    return;
  // With Random ticked the Height field is not read. Both ways replace all heights, so both need
  // Finish.
  if (CheckBoxRandom->isChecked())
    Terrain->RegenerateHeights();
  else
    HeightMapFill(TXHeightGrid::Of(*Terrain->TerrainData()), TXFrmTools::GetEditFloat(EditHeight, 0));
  Finish();
}

void TResetHeightFieldDlg::ButtonImportHeightMapClick()
{
  TXTerrain* Terrain = ResetTerrain(Project);
  if (!Terrain)
    return;
  // Heights sit on cell corners, so a side has one vertex more than it has cells: 4 cells have 5.
  // Hence the + 1 on the size limit. When the import returns false, Finish is skipped and nothing
  // is refreshed.
  if (ImportHeightMapFile(TXHeightGrid::Of(*Terrain->TerrainData()), TXFrmTools::GetEditFloat(EditMin, 0),
                          TXFrmTools::GetEditFloat(EditMax, 2), cTerrainMaxSide + 1, 255))
    Finish();
}

void TResetHeightFieldDlg::ButtonExportHeightMapClick()
{
  // The edits themselves are passed, not their numbers. Finish is not called, as an export leaves
  // the terrain's heights alone.
  if (TXTerrain* Terrain = ResetTerrain(Project))
    ExportHeightMapFile(TXHeightGrid::Of(*Terrain->TerrainData()), EditMin, EditMax);
}

void TResetHeightFieldDlg::ButtonApplyMinMaxHeightMapClick()
{
  TXTerrain* Terrain = ResetTerrain(Project);
  if (!Terrain)
    return;
  const TXHeightGrid Grid = TXHeightGrid::Of(*Terrain->TerrainData());
  // The source range is measured before any height is rewritten; the edits give the target. With
  // heights in 0..2 and edits of -1 and 5, the range 0..2 is mapped onto -1..5.
  HeightMapRequantise(Grid, HeightMapRange(Grid), TXFrmTools::GetEditFloat(EditMin, 0), TXFrmTools::GetEditFloat(EditMax, 2));
  Finish();
}

void TResetHeightFieldDlg::ButtonMoveClick(Integer AShift)
{
  TXTerrain* Terrain = ResetTerrain(Project);
  if (!Terrain)
    return;
  // The offset counts whole vertices; a text that is not a number moves the heights by 1.
  HeightMapShift(TXHeightGrid::Of(*Terrain->TerrainData()), TXHeightShift(AShift), TXFrmTools::GetEditInt(EditMoveOffset, 1));
  Finish();
}

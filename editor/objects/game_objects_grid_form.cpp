/*
 * Shows one TXGameObjectsGrid in a tool window and passes the user's operations on to it. SetGrid
 * binds the grid to FGrid and ShowGrid copies its format, size and used part into the controls.
 * The handlers follow one path: fetch the grid from FGrid, change it, then call ShowGrid so that
 * the controls show what the grid made of the change. The grid can go while the window is open;
 * FGrid then gives null, the handlers do nothing and ShowEmpty clears the table and the results.
 */
#include "editor/objects/game_objects_grid_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "game/players/group_grid.h"
#include "qvrbase/core/enum_names.h"

namespace {

// The range starts at 1, so Qt raises the spin box's initial 0 to 1 here. That change reaches no
// handler, because CreateControls connects the signals only at its end.
QSpinBox* GridUpDown(QWidget* AParent, const char* AName)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AName);
  Spin->setRange(1, 10000);
  return Spin;
}

QPushButton* GridButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a dialog, Enter pressed in a spin box would otherwise click an auto-default button and so
  // change the grid.
  Button->setAutoDefault(false);
  return Button;
}

// The initial "0" is the same text ShowEmpty writes, so a window without a grid looks alike before
// and after a grid was bound.
QLabel* GridResult(QWidget* AParent, const char* AName)
{
  auto* Label = new QLabel("0", AParent);
  Label->setObjectName(AName);
  return Label;
}

}  // namespace

TGameObjectsGridForm::TGameObjectsGridForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("GameObjectsGridForm");
  setWindowTitle("GameObjectsGrid");
  CreateControls();
  FGrid.OnEmptied = [this] { ShowEmpty(); };
  // Without a main form no handler is added and FMapReplacedId stays 0. The lambda holds this, so
  // the destructor has to take the handler off again.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FGrid.MapReplaced(); });
  ShowEmpty();
}

TGameObjectsGridForm::~TGameObjectsGridForm()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Builds the controls first and connects them last. Adding the first item to the combo box makes
// it current and sends currentIndexChanged, and setting the ranges changes the spin box values;
// with the connections at the end neither runs a handler on a half-built window.
void TGameObjectsGridForm::CreateControls()
{
  auto* L = new QVBoxLayout(this);
  auto* Top = new QFormLayout;
  ComboBoxGameObjectsGrid = new QComboBox(this);
  ComboBoxGameObjectsGrid->setObjectName("ComboBoxGameObjectsGrid");
  // The names are added in array order, so an item's index is the format's numeric value.
  // ComboBoxGameObjectsGridChange casts the index straight to TXGridFormat and relies on this.
  for (const char* Name : GridFormatNames)
    ComboBoxGameObjectsGrid->addItem(Name);
  UpDownPhisicalWidth = GridUpDown(this, "UpDownPhisicalWidth");
  UpDownPhisicalHeight = GridUpDown(this, "UpDownPhisicalHeight");
  UpDownWidth = GridUpDown(this, "UpDownWidth");
  UpDownHeight = GridUpDown(this, "UpDownHeight");
  Top->addRow(ComboBoxGameObjectsGrid);
  Top->addRow("PhisicalWidth", UpDownPhisicalWidth);
  Top->addRow("PhisicalHeight", UpDownPhisicalHeight);
  Top->addRow("Width", UpDownWidth);
  Top->addRow("Height", UpDownHeight);
  L->addLayout(Top);
  StringGridGameObjects = new QTableWidget(this);
  StringGridGameObjects->setObjectName("StringGridGameObjects");
  StringGridGameObjects->horizontalHeader()->hide();
  StringGridGameObjects->verticalHeader()->hide();
  StringGridGameObjects->horizontalHeader()->setDefaultSectionSize(18);
  StringGridGameObjects->verticalHeader()->setDefaultSectionSize(18);
  L->addWidget(StringGridGameObjects, 1);
  auto* Used = new QGridLayout;
  LabelUsedTopRowIndexRes = GridResult(this, "LabelUsedTopRowIndexRes");
  LabelUsedBottomRowIndexRes = GridResult(this, "LabelUsedBottomRowIndexRes");
  LabelUsedLeftColIndexRes = GridResult(this, "LabelUsedLeftColIndexRes");
  LabelUsedRightColIndexRes = GridResult(this, "LabelUsedRightColIndexRes");
  // The table copies the label pointers, so it has to come after the four GridResult calls.
  const std::pair<const char*, QLabel*> Results[] = {{"UsedTopRowIndex", LabelUsedTopRowIndexRes},
                                                     {"UsedBottomRowIndex", LabelUsedBottomRowIndexRes},
                                                     {"UsedLeftColIndex", LabelUsedLeftColIndexRes},
                                                     {"UsedRightColIndex", LabelUsedRightColIndexRes}};
  int Row = 0;
  for (const auto& [Caption, Label] : Results) {
    Used->addWidget(new QLabel(Caption, this), Row, 0);
    // Row advances only here, after the caption was placed, so caption and value share a row: the
    // third pair, UsedLeftColIndex, lands in row 2.
    Used->addWidget(Label, Row++, 1);
  }
  L->addLayout(Used);
  auto* Buttons = new QGridLayout;
  ButtonRebuild = GridButton(this, "ButtonRebuild", "Rebuild");
  ButtonTrim = GridButton(this, "ButtonTrim", "Trim");
  ButtonWidthReflect = GridButton(this, "ButtonWidthReflect", "WidthReflect");
  ButtonHeightReflect = GridButton(this, "ButtonHeightReflect", "HeightReflect");
  ButtonDefragmantation = GridButton(this, "ButtonDefragmantation", "Defragmantation");
  Buttons->addWidget(ButtonRebuild, 0, 0);
  Buttons->addWidget(ButtonTrim, 0, 1);
  Buttons->addWidget(ButtonWidthReflect, 1, 0);
  Buttons->addWidget(ButtonHeightReflect, 1, 1);
  Buttons->addWidget(ButtonDefragmantation, 2, 0, 1, 2);
  L->addLayout(Buttons);
  connect(ComboBoxGameObjectsGrid, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxGameObjectsGridChange(); }));
  connect(UpDownPhisicalWidth, &QSpinBox::valueChanged, this, Guarded([this] { UpDownPhisicalWidthClick(); }));
  connect(ButtonRebuild, &QPushButton::clicked, this, Guarded([this] { ButtonRebuildClick(); }));
  connect(ButtonTrim, &QPushButton::clicked, this, Guarded([this] { ButtonTrimClick(); }));
  connect(ButtonWidthReflect, &QPushButton::clicked, this, Guarded([this] { ButtonWidthReflectClick(); }));
  connect(ButtonHeightReflect, &QPushButton::clicked, this, Guarded([this] { ButtonHeightReflectClick(); }));
  connect(ButtonDefragmantation, &QPushButton::clicked, this, Guarded([this] { ButtonDefragmantationClick(); }));
  resize(320, 460);
}

void TGameObjectsGridForm::SetGrid(TXGameObjectsGrid* AGrid)
{
  FGrid.Set(AGrid, true);
  if (AGrid)
    ShowGrid();
  else
    ShowEmpty();
}

// Leaves the combo box and the spin boxes at their last values. Changing them without a grid has
// no effect, since their handlers test FGrid first.
void TGameObjectsGridForm::ShowEmpty()
{
  StringGridGameObjects->setRowCount(0);
  StringGridGameObjects->setColumnCount(0);
  for (QLabel* Label : {LabelUsedTopRowIndexRes, LabelUsedBottomRowIndexRes, LabelUsedLeftColIndexRes, LabelUsedRightColIndexRes})
    Label->setText("0");
}

void TGameObjectsGridForm::ShowGrid()
{
  TXGameObjectsGrid* G = FGrid.Get();
  if (!G)
    return;
  // A format outside the four names leaves the combo box as it is.
  if (Integer(G->GridFormat()) <= Integer(gfChess))
    TXFrmTools::SetControlInt(ComboBoxGameObjectsGrid, Integer(G->GridFormat()));
  TXFrmTools::SetControlInt(UpDownPhisicalWidth, G->GridCols());
  TXFrmTools::SetControlInt(UpDownPhisicalHeight, G->GridRows());
  // With updates off, the clearing and the two size changes are painted once, at the end. The
  // table mirrors only the grid's dimensions: 3 rows and 5 columns give 15 cells, and no cell gets
  // an item here.
  StringGridGameObjects->setUpdatesEnabled(false);
  StringGridGameObjects->clearContents();
  StringGridGameObjects->setRowCount(G->GridRows());
  StringGridGameObjects->setColumnCount(G->GridCols());
  StringGridGameObjects->setUpdatesEnabled(true);
  TXFrmTools::SetControlInt(LabelUsedTopRowIndexRes, G->UsedTopRowIndex);
  TXFrmTools::SetControlInt(LabelUsedBottomRowIndexRes, G->UsedBottomRowIndex);
  TXFrmTools::SetControlInt(LabelUsedLeftColIndexRes, G->UsedLeftColIndex);
  TXFrmTools::SetControlInt(LabelUsedRightColIndexRes, G->UsedRightColIndex);
}

// The index is -1 when the combo box has no current item. That and anything above gfChess are
// refused before the cast, so the grid receives only one of the named formats.
void TGameObjectsGridForm::ComboBoxGameObjectsGridChange()
{
  TXGameObjectsGrid* G = FGrid.Get();
  const int Index = ComboBoxGameObjectsGrid->currentIndex();
  if (!G || Index < 0 || Index > Integer(gfChess))
    return;
  G->SetGridFormat(TXGridFormat(Index));
  ShowGrid();
}

void TGameObjectsGridForm::UpDownPhisicalWidthClick()
{
  if (TXGameObjectsGrid* G = FGrid.Get()) {
    // The spin box sets the number of columns; the row count is read back from the grid by
    // ShowGrid.
    G->SetGridCols(UpDownPhisicalWidth->value());
    ShowGrid();
  }
}

void TGameObjectsGridForm::ButtonRebuildClick()
{
  if (TXGameObjectsGrid* G = FGrid.Get()) {
    G->Rebuild();
    ShowGrid();
  }
}

void TGameObjectsGridForm::ButtonTrimClick()
{
  ShowGrid();
}

// The width runs across the columns, so this reverses their order; ButtonHeightReflectClick does
// the same for the rows.
void TGameObjectsGridForm::ButtonWidthReflectClick()
{
  if (TXGameObjectsGrid* G = FGrid.Get()) {
    G->MirrorColumns();
    ShowGrid();
  }
}

void TGameObjectsGridForm::ButtonHeightReflectClick()
{
  if (TXGameObjectsGrid* G = FGrid.Get()) {
    G->MirrorRows();
    ShowGrid();
  }
}

void TGameObjectsGridForm::ButtonDefragmantationClick()
{
  if (TXGameObjectsGrid* G = FGrid.Get()) {
    G->Defragment();
    ShowGrid();
  }
}

// The window is looked up by its type, so FreeGameObjectsGridForm has to name the same class to
// free this one.
TGameObjectsGridForm* GetGameObjectsGridForm()
{
  return GetSlotWindow<TGameObjectsGridForm>();
}

void FreeGameObjectsGridForm()
{
  FreeSlotWindow<TGameObjectsGridForm>();
}

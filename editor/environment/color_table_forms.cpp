/*
 * Builds two windows over one TXColorTableInterface: an editor for colour and fog values, and a
 * grid that paints the month tables. In the editor, list and table choices lead to UpdateControls,
 * which reads the current item into the controls. Edits travel back through ValueChange and
 * ButtonApplyClick, which write every selected month and hour, or the chosen static table. The
 * grid stores no cell contents: its delegate reads the interface at each paint, and a Ctrl
 * double-click moves the editor's lists. Environment and interface pointers are borrowed, so the
 * handlers test them before use.
 */
#include "editor/environment/color_table_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "editor/environment/environment_controls.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/numbers.h"

namespace {

// The position is the month index: a list row goes straight to GetMonthTable, so row 0 must stay
// January.
const char* const CtMonths[12] = {"January ", "February ", "March ",     "April ",   "May ",      "June ",
                                  "July ",    "August ",   "September ", "October ", "November ", "December"};
// The position is the stored mode value: WriteFog saves the combo box index, and the viewer uses
// the saved value to index this array.
const char* const CtFogModes[3] = {"fmLinear", "fmExp", "fmExp2"};
// The viewer's columns after the 13 colours.
const char* const CtFogColumns[5] = {"FogStart", "FogEnd", "FogMode", "HFogStart", "HFogMode"};

QListWidget* CtList(QWidget* AParent, const char* AName)
{
  auto* List = new QListWidget(AParent);
  List->setObjectName(AName);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return List;
}

// Returns row numbers in ascending order, empty when nothing is selected, in which case the loops
// over them write nothing.
std::vector<Integer> CtSelectedRows(const QListWidget* AList)
{
  std::vector<Integer> Rows;
  for (int Row = 0; Row < AList->count(); ++Row)
    if (AList->item(Row)->isSelected())
      Rows.push_back(Row);
  return Rows;
}

// AMaterial must not be null; ButtonGetSkyAmbToFogClick checks it before calling.
TXPackedColor CtAmbient(TQVRLibMaterial* AMaterial, bool ABack)
{
  TQVRMaterial* M = AMaterial->Material();
  return XPackColor((ABack ? M->GetBackProperties() : M->FrontProperties())->Ambient()->Color());
}

}  // namespace

// ---- the colour table window

TColorTableInterfaceForm::TColorTableInterfaceForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ColorTableInterfaceForm");
  setWindowTitle("ColorTableInterface");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QGridLayout(this);
  ListBoxMonth = CtList(this, "ListBoxMonth");
  for (const char* Month : CtMonths)
    ListBoxMonth->addItem(Month);
  ListBoxHour = CtList(this, "ListBoxHour");
  for (Integer H = 0; H < 24; ++H)
    ListBoxHour->addItem(QString::number(H));
  ListBoxType = CtList(this, "ListBoxType");
  for (const char* Kind : TXColorTableItem::ColorKeys)
    ListBoxType->addItem(Kind);
  for (QListWidget* List : {ListBoxMonth, ListBoxHour, ListBoxType}) {
    List->setMinimumHeight(220);
    // The selection signal triggers the refill, but UpdateControls reads the current rows. With
    // several hours selected, the controls show the current one while Apply writes them all.
    connect(List, &QListWidget::itemSelectionChanged, this, Guarded([this] { UpdateControls(); }));
  }
  ListBoxMonth->setMinimumWidth(110);
  ListBoxType->setMinimumWidth(170);
  Layout->addWidget(ListBoxMonth, 0, 0);
  Layout->addWidget(ListBoxHour, 0, 1);
  Layout->addWidget(ListBoxType, 0, 2);

  auto* Values = new QGridLayout;
  // Captures locals by reference, so it may only run inside this constructor; the handler it
  // passes on captures just the window and can outlive it.
  const auto Channel = [&](const char* AUpDown, const char* AEdit, const char* ALabel, Integer ARow, bool AReadOnly) {
    QSpinBox* Spin = EnvUpDown(this, AUpDown, AEdit, 0, 255, 1, [this] { ValueChange(); });
    // Only the inner line edit is read-only: typing is refused while the arrows still step the
    // value.
    Spin->findChild<QLineEdit*>()->setReadOnly(AReadOnly);
    Values->addWidget(new QLabel(ALabel, this), ARow, 0);
    Values->addWidget(Spin, ARow, 1);
    return Spin;
  };
  UpDownR = Channel("UpDownR", "EditR", "R", 0, true);
  UpDownG = Channel("UpDownG", "EditG", "G", 1, true);
  UpDownB = Channel("UpDownB", "EditB", "B", 2, true);
  // Alpha can be typed because the colour dialog returns just R, G and B.
  UpDownA = Channel("UpDownA", "EditA", "A", 3, false);
  Values->addWidget(EnvButton(this, "ButtonColorCustom", "...", [this] { ButtonColorCustomClick(); }), 0, 2, 3, 1);
  const auto Distance = [&](const char* AUpDown, const char* AEdit, const char* ALabel, Integer ARow) {
    QSpinBox* Spin = EnvUpDown(this, AUpDown, AEdit, 0, 500, 1, [this] { ValueChange(); });
    Spin->findChild<QLineEdit*>()->setReadOnly(true);
    Values->addWidget(new QLabel(ALabel, this), ARow, 0);
    Values->addWidget(Spin, ARow, 1);
    return Spin;
  };
  UpDownFogStart = Distance("UpDownFogStart", "EditFogStart", "FogStart", 4);
  UpDownFogEnd = Distance("UpDownFogEnd", "EditFogEnd", "FogEnd", 5);
  UpDownHFogStart = Distance("UpDownHFogStart", "EditHFogStart", "HFogStart", 7);
  // The item order gives the stored mode: choosing the second entry saves 1.
  ComboBoxFogMode = EnvComboBox(this, "ComboBoxFogMode", {CtFogModes[0], CtFogModes[1], CtFogModes[2]},
                                [this] { ValueChange(); });
  ComboBoxHFogMode = EnvComboBox(this, "ComboBoxHFogMode", {CtFogModes[0], CtFogModes[1], CtFogModes[2]},
                                 [this] { ValueChange(); });
  Values->addWidget(new QLabel("FogMode", this), 6, 0);
  Values->addWidget(ComboBoxFogMode, 6, 1);
  Values->addWidget(new QLabel("HFogMode", this), 8, 0);
  Values->addWidget(ComboBoxHFogMode, 8, 1);
  EditFogDepthFactor = EnvEdit(this, "EditFogDepthFactor", [this] { ValueChange(); });
  Values->addWidget(new QLabel("FogDepthFactor", this), 9, 0);
  Values->addWidget(EditFogDepthFactor, 9, 1);
  // The empty handler is enough, since ValueChange reads the box at each edit. Ticking it applies
  // nothing by itself.
  CheckBoxAutoUpdate = EnvCheckBox(this, "CheckBoxAutoUpdate", "AutoUpdate", [] {});
  Values->addWidget(CheckBoxAutoUpdate, 10, 0);
  Values->addWidget(EnvButton(this, "ButtonApply", "Apply", [this] { ButtonApplyClick(); }), 10, 1);
  Values->addWidget(EnvButton(this, "ButtonGlobalTime", "GlobalTime", [this] { ButtonGlobalTimeClick(); }), 11, 0, 1, 2);
  Layout->addLayout(Values, 0, 3);

  auto* Tables = new QGroupBox("Static tables", this);
  auto* TablesLayout = new QGridLayout(Tables);
  // Starts empty; UpdateControls fills it with a blank entry followed by the static tables.
  ComboBoxTables = EnvComboBox(Tables, "ComboBoxTables", {}, [this] { ComboBoxTablesChange(); });
  LabelCurrentTable = EnvLabel(Tables, "LabelCurrentTable", "LabelCurrentTable");
  TablesLayout->addWidget(LabelCurrentTable, 0, 0);
  TablesLayout->addWidget(ComboBoxTables, 0, 1, 1, 3);
  TablesLayout->addWidget(EnvButton(Tables, "ButtonAddTable", "Add", [this] { ButtonAddTableClick(); }), 1, 1);
  TablesLayout->addWidget(EnvButton(Tables, "ButtonDeleteTable", "Delete", [this] { ButtonDeleteTableClick(); }), 1, 2);
  TablesLayout->addWidget(EnvButton(Tables, "ButtonEditTable", "Edit", [this] { ButtonEditTableClick(); }), 1, 3);
  TablesLayout->addWidget(EnvButton(Tables, "ButtonCurrentLightToTable", "Curr. light to table ...",
                                    [this] { ButtonCurrentLightToTableClick(); }), 2, 0, 1, 2);
  TablesLayout->addWidget(EnvButton(Tables, "ButtonGetSkyAmbToFog", "Sky amb. to fog", [this] { ButtonGetSkyAmbToFogClick(); }),
                          2, 2, 1, 2);
  Layout->addWidget(Tables, 1, 0, 1, 4);

  auto* Copy = new QGridLayout;
  Copy->addWidget(EnvButton(this, "ButtonCopyFromMonth", "Copy selected  items and hours to selected months/table from :",
                            [this] { ButtonCopyFromMonthClick(); }), 0, 0);
  // Has no change handler: the choice is read when the copy button is clicked.
  ComboBoxCopyFromMonth = EnvComboBox(this, "ComboBoxCopyFromMonth", {});
  for (const char* Month : CtMonths)
    ComboBoxCopyFromMonth->addItem(Month);
  Copy->addWidget(ComboBoxCopyFromMonth, 0, 1);
  Layout->addLayout(Copy, 2, 0, 1, 4);

  auto* Files = new QGridLayout;
  Files->addWidget(EnvButton(this, "ButtonSaveCurrent", "Save Selected Months", [this] { ButtonSaveCurrentClick(); }), 0, 0);
  Files->addWidget(EnvButton(this, "ButtonSaveAll", "Save All Months", [this] { ButtonSaveAllClick(); }), 0, 1);
  Files->addWidget(EnvButton(this, "ButtonSaveFull", "Save All Data", [this] { ButtonSaveFullClick(); }), 0, 2);
  Files->addWidget(EnvButton(this, "ButtonSaveCurrentTable", "Save Current Table", [this] { ButtonSaveCurrentTableClick(); }), 0, 3);
  Files->addWidget(EnvButton(this, "ButtonViewTable", "Table ...", [this] { ButtonViewTableClick(); }), 0, 4);
  SpeedButtonStayOnTop = new QToolButton(this);
  SpeedButtonStayOnTop->setObjectName("SpeedButtonStayOnTop");
  SpeedButtonStayOnTop->setText("#");
  SpeedButtonStayOnTop->setToolTip("Stay on top");
  SpeedButtonStayOnTop->setCheckable(true);
  connect(SpeedButtonStayOnTop, &QToolButton::toggled, this, Guarded([this] { SpeedButtonStayOnTopClick(); }));
  Files->addWidget(SpeedButtonStayOnTop, 0, 5);
  Layout->addLayout(Files, 3, 0, 1, 4);
}

TXColorTableInterface* TColorTableInterfaceForm::ColorTableInterface() const
{
  return FEnvironment ? FEnvironment->ColorTableInterface() : nullptr;
}

TXDateTimeManager* TColorTableInterfaceForm::DateTimeManager() const
{
  return FEnvironment ? FEnvironment->DateTimeManager() : nullptr;
}

// Combo box index 0 is the blank entry and -1 means an empty box, so both fall through to the
// month tables. Index 3 gives static table 2. A chosen static table takes precedence over the
// month and hour lists.
TXColorTableItem* TColorTableInterfaceForm::SelectedColorTableItem() const
{
  const TXColorTableInterface* Tables = ColorTableInterface();
  if (!Tables)
    return nullptr;
  if (ComboBoxTables->currentIndex() > 0)
    return Tables->StaticTables()->GetTable(ComboBoxTables->currentIndex() - 1);
  const int Month = ListBoxMonth->currentRow(), Hour = ListBoxHour->currentRow();
  return Month >= 0 && Hour >= 0 ? Tables->GetMonthTable(Month)->GetHourItem(Hour) : nullptr;
}

void TColorTableInterfaceForm::UpdateControls()
{
  const TXColorTableInterface* Tables = ColorTableInterface();
  if (!Tables)
    return;
  // Must not move between the clear() and setCurrentIndex() below, because SelectedColorTableItem
  // reads the combo box index that they change. Without an item the value controls keep what they
  // show.
  if (const TXColorTableItem* Item = SelectedColorTableItem()) {
    const Integer Kind = ListBoxType->currentRow();
    // With no current kind the four channels show 0, while the fog values still come from the
    // item.
    const TXPackedColor Color = Kind >= 0 ? Item->Color(Kind) : 0;
    // R is the lowest byte and A the highest: 0x80402010 shows R 16, G 32, B 64 and A 128. EnvShow
    // blocks the signal, so filling the boxes does not start an Apply under AutoUpdate.
    EnvShow(UpDownR, Integer(Color & 0xFF));
    EnvShow(UpDownG, Integer(Color >> 8 & 0xFF));
    EnvShow(UpDownB, Integer(Color >> 16 & 0xFF));
    EnvShow(UpDownA, Integer(Color >> 24));
    EnvShow(UpDownFogStart, Item->FogStart);
    EnvShow(UpDownFogEnd, Item->FogEnd);
    EnvShow(UpDownHFogStart, Item->HFogStart);
    TXFrmTools::SetControlInt(ComboBoxFogMode, Item->FogMode);
    TXFrmTools::SetControlInt(ComboBoxHFogMode, Item->HFogMode);
    EnvShow(EditFogDepthFactor, SingleText(Item->FogDepthFactor));
  }
  // Clearing and refilling would otherwise emit index changes, which run ComboBoxTablesChange,
  // overwrite the interface's current table and come back into this method.
  const QSignalBlocker Blocker(ComboBoxTables);
  ComboBoxTables->clear();
  // The blank entry stands for "no static table" and shifts each table by one place, hence the +1
  // and -1 wherever the index is converted.
  ComboBoxTables->addItem(QString());
  for (Integer I = 0; I < Tables->StaticTables()->GetCount(); ++I)
    ComboBoxTables->addItem(AnsiToQString(Tables->StaticTables()->GetTable(I)->Name));
  // The interface decides which entry is shown: its -1 becomes the blank entry 0, and table 2
  // becomes entry 3.
  ComboBoxTables->setCurrentIndex(Tables->CurrTableInd() + 1);
}

void TColorTableInterfaceForm::ValueChange()
{
  // The environment test comes first, so signals arriving while the window is unbound do nothing.
  if (FEnvironment && CheckBoxAutoUpdate->isChecked())
    ButtonApplyClick();
}

void TColorTableInterfaceForm::WriteFog(TXColorTableItem& AItem) const
{
  // The spin boxes are limited to 0..500, so narrowing to Word loses nothing.
  AItem.FogStart = Word(UpDownFogStart->value());
  AItem.FogEnd = Word(UpDownFogEnd->value());
  // A combo box without a choice returns -1, which would become 255 as a Byte; max turns it into
  // mode 0.
  AItem.FogMode = Byte(std::max(ComboBoxFogMode->currentIndex(), 0));
  AItem.HFogStart = Word(UpDownHFogStart->value());
  AItem.HFogMode = Byte(std::max(ComboBoxHFogMode->currentIndex(), 0));
  AItem.FogDepthFactor = TXFrmTools::GetEditFloat(EditFogDepthFactor, 1.0f);
}

void TColorTableInterfaceForm::ButtonApplyClick()
{
  TXColorTableInterface* Tables = ColorTableInterface();
  if (!Tables)
    return;
  // The channel boxes are limited to 0..255, so each value fits its Byte.
  const TXPackedColor Color =
    XPackColor(Byte(UpDownR->value()), Byte(UpDownG->value()), Byte(UpDownB->value()), Byte(UpDownA->value()));
  // Read once before the loops, as the same kinds go into each target item.
  const std::vector<Integer> Kinds = CtSelectedRows(ListBoxType);
  // The colour into every selected kind, the fog values always (with no kind selected only they).
  const auto Write = [&](TXColorTableItem& AItem) {
    for (Integer Kind : Kinds)
      AItem.Color(Kind) = Color;
    WriteFog(AItem);
  };
  // A static table has no months or hours, so the selections in those two lists are ignored here.
  if (ComboBoxTables->currentIndex() > 0) {
    if (TXColorTableItem* Static = Tables->StaticTables()->GetTable(ComboBoxTables->currentIndex() - 1))
      Write(*Static);
  } else {
    // Writes the full product of the selections: two months and three hours give six items. If
    // either list has no selection, nothing is written.
    for (Integer Month : CtSelectedRows(ListBoxMonth))
      for (Integer Hour : CtSelectedRows(ListBoxHour))
        Write(*Tables->GetMonthTable(Month)->GetHourItem(Hour));
  }
}

// Each setValue that changes its box emits a signal, so under AutoUpdate one choice can apply
// several times. Going from 10,20,30 to 40,50,60 applies 40,20,30, then 40,50,30, then 40,50,60;
// the last one leaves the right colour. Alpha stays as shown.
void TColorTableInterfaceForm::ButtonColorCustomClick()
{
  TDialogColor Color{Byte(UpDownR->value()), Byte(UpDownG->value()), Byte(UpDownB->value())};
  if (!Dialogs().ColorDialog(u"ColorDialogAll", Color))
    return;
  UpDownR->setValue(Color.R);
  UpDownG->setValue(Color.G);
  UpDownB->setValue(Color.B);
}

void TColorTableInterfaceForm::SelectOnly(QListWidget* AList, Integer ARow)
{
  // Holds back the list's itemSelectionChanged, so callers can move several lists and must then
  // call UpdateControls themselves.
  const QSignalBlocker Blocker(AList);
  AList->clearSelection();
  AList->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
}

void TColorTableInterfaceForm::ButtonGlobalTimeClick()
{
  const TXDateTimeManager* Clock = DateTimeManager();
  if (!Clock)
    return;
  // The clock counts months from 1 and the list rows from 0, so March, month 3, selects row 2.
  // Hours match their rows directly.
  SelectOnly(ListBoxMonth, Clock->Month() - 1);
  SelectOnly(ListBoxHour, Clock->Hour());
  // One refill after both lists have moved, so the controls do not show the new month with the old
  // hour. If a static table is chosen, its values stay on show.
  UpdateControls();
}

void TColorTableInterfaceForm::ComboBoxTablesChange()
{
  if (TXColorTableInterface* Tables = ColorTableInterface()) {
    // Must precede UpdateControls, which sets the combo box from the interface's index and would
    // otherwise jump back to the previous table. The blank entry passes -1.
    Tables->SetCurrTableInd(ComboBoxTables->currentIndex() - 1);
    UpdateControls();
  }
}

void TColorTableInterfaceForm::ButtonAddTableClick()
{
  TXColorTableInterface* Tables = ColorTableInterface();
  String Name;
  // The null test must come first because the suggested name reads the table count: with two
  // tables it is "StaticTable2".
  if (!Tables || !AskWindowText("Input Box", "Prompt", "StaticTable" + IntToStr(Tables->StaticTables()->GetCount()), Name))
    return;
  Tables->StaticTables()->AddTable()->Name = Name;
  // Rebuilds the combo box so that the new name appears in it.
  UpdateControls();
}

void TColorTableInterfaceForm::ButtonDeleteTableClick()
{
  TXColorTableInterface* Tables = ColorTableInterface();
  // Goes by the interface's current index; a negative one means no static table is in use, so
  // there is nothing to delete.
  if (!Tables || Tables->CurrTableInd() < 0)
    return;
  Tables->StaticTables()->DeleteTable(Tables->CurrTableInd());
  // The old index would now mean the following table or lie past the end, so the interface returns
  // to having no static table before the refill.
  Tables->SetCurrTableInd(-1);
  UpdateControls();
}

void TColorTableInterfaceForm::ButtonEditTableClick()
{
  TXColorTableItem* Item = SelectedColorTableItem();
  String Name;
  // Offers the item's present name as the default; without an item the name is not read.
  if (!Item || !AskWindowText("Input Box", "Prompt", Item->Name, Name))
    return;
  Item->Name = Name;
  UpdateControls();
}

// Copies the values now in force in the interface into an existing static table, found by the
// typed name. An unknown name ends the method without creating a table.
void TColorTableInterfaceForm::ButtonCurrentLightToTableClick()
{
  const TXColorTableInterface* Tables = ColorTableInterface();
  String Name;
  if (!Tables || !AskWindowText("Input Table Name", "Name", String(), Name))
    return;
  TXColorTableItem* Table = Tables->StaticTables()->GetTable(Tables->StaticTables()->IndexOfName(Name));
  if (!Table)
    return;
  // The position in this list is the kind index that Color(I) takes below, so the order must
  // follow the colour kinds of TXColorTableItem. A new kind needs its getter at the same place.
  const TVector4f Colors[TXColorTableItem::ColorCount] = {
    Tables->GetSkyDomeHorizonColor(), Tables->GetSkyDomeTopColor(), Tables->GetFogColor(),
    Tables->GetAmbientColor(),        Tables->GetCloudFogColor(),   Tables->GetCloudColor(),
    Tables->GetLSAmbientColor(),      Tables->GetLSDiffuseColor(),  Tables->GetLSSpecularColor(),
    Tables->GetMoonAmbientColor(),    Tables->GetMoonDiffuseColor(), Tables->GetMoonSpecularColor(),
    Tables->GetShadowBlendingDiffuse(), Tables->GetFogBackColor(),  Tables->GetCloudFogBackColor()};
  for (Integer I = 0; I < TXColorTableItem::ColorCount; ++I)
    Table->Color(I) = XPackColor(Colors[I]);
  // Rounds before narrowing, as a plain cast would cut the fraction off: 99.6 is stored as 100,
  // not 99.
  Table->FogStart = Word(Round(Tables->GetFogStart()));
  Table->FogEnd = Word(Round(Tables->GetFogEnd()));
  Table->HFogStart = Word(Round(Tables->GetHFogStart()));
  Table->FogMode = Tables->GetFogMode();
  Table->HFogMode = Tables->GetHFogMode();
  Table->FogDepthFactor = Tables->GetFogDepthFactor();
  // The window has no control for this value and WriteFog leaves it alone, so Apply does not
  // change it.
  Table->SpaceHeightScale = Tables->GetSpaceHeightScale();
  UpdateControls();
}

void TColorTableInterfaceForm::ButtonGetSkyAmbToFogClick()
{
  TXColorTableItem* Item = SelectedColorTableItem();
  // An item can exist only while the environment is set, so testing Item first also guards
  // FEnvironment. A missing sky dome gives nullptr and ends the method below.
  TQVRLibMaterial* Sky = Item && FEnvironment->SkyDome() ? FEnvironment->SkyDome()->SkyLibMaterial() : nullptr;
  if (!Sky || Sky->Tag() != 1)
    return;
  // Changes just the one item from SelectedColorTableItem, not every selected hour: the front
  // ambient goes to Fog, the back ambient to FogBack.
  Item->Fog = CtAmbient(Sky, false);
  Item->FogBack = CtAmbient(Sky, true);
}

// Copies the selected colour kinds and leaves fog distances, modes and depth factor alone. The
// target is the chosen static table or, without one, the selected months and hours.
void TColorTableInterfaceForm::ButtonCopyFromMonthClick()
{
  TXColorTableInterface* Tables = ColorTableInterface();
  if (!Tables)
    return;
  const std::vector<Integer> Kinds = CtSelectedRows(ListBoxType);
  if (ComboBoxTables->currentIndex() > 0) {
    TXColorTableItem* Static = Tables->StaticTables()->GetTable(ComboBoxTables->currentIndex() - 1);
    const int Month = ListBoxMonth->currentRow(), Hour = ListBoxHour->currentRow();
    if (!Static || Month < 0 || Hour < 0)
      return;
    // For a static table the source is the current row of the month and hour lists;
    // ComboBoxCopyFromMonth is not used.
    const TXColorTableItem* Source = Tables->GetMonthTable(Month)->GetHourItem(Hour);
    for (Integer Kind : Kinds)
      Static->Color(Kind) = Source->Color(Kind);
    return;
  }
  // With no choice in the box, -1 becomes 0 and January is the source.
  const TXColorTable* From = Tables->GetMonthTable(std::max(ComboBoxCopyFromMonth->currentIndex(), 0));
  // Hours are matched one to one: hour 6 of the source goes to hour 6 of each selected month. If
  // the source month is itself selected, it is copied onto itself without change.
  for (Integer Month : CtSelectedRows(ListBoxMonth))
    for (Integer Hour : CtSelectedRows(ListBoxHour))
      for (Integer Kind : Kinds)
        Tables->GetMonthTable(Month)->GetHourItem(Hour)->Color(Kind) = From->GetHourItem(Hour)->Color(Kind);
}

namespace {

// A month table written to the file it was read from; an empty name writes nothing.
void CtSaveMonth(const TXColorTable& AMonth)
{
  // The exception also ends the caller's loop: months before the failing one are already written,
  // later ones are not.
  if (!AMonth.FileName().empty() && !AMonth.SaveToFile(AMonth.FileName()))
    throw Exception(AMonth.FileName() + ": the month table cannot be written");
}

}  // namespace

void TColorTableInterfaceForm::ButtonSaveCurrentClick()
{
  if (const TXColorTableInterface* Tables = ColorTableInterface())
    for (Integer Month : CtSelectedRows(ListBoxMonth))
      CtSaveMonth(*Tables->GetMonthTable(Month));
}

// Ignores the list selection and goes through the month indices from 0, stopping at the first file
// that fails.
void TColorTableInterfaceForm::ButtonSaveAllClick()
{
  if (const TXColorTableInterface* Tables = ColorTableInterface())
    for (Integer Month = 0; Month < TXColorTableInterface::MonthCount; ++Month)
      CtSaveMonth(*Tables->GetMonthTable(Month));
}

// Writes the interface's own file rather than the month files. The "Save Current Table" button
// ends up here too.
void TColorTableInterfaceForm::ButtonSaveFullClick()
{
  if (const TXColorTableInterface* Tables = ColorTableInterface())
    Tables->SaveToFile(Tables->FileName());
}

void TColorTableInterfaceForm::ButtonViewTableClick()
{
  TFormColorTableViewer* Viewer = GetFormColorTableViewer();
  Viewer->FormParent = this;
  // Passed at each opening, so the viewer follows the environment this window has now. It comes
  // before showing, so the grid already has its shape.
  Viewer->SetColorTableInterface(ColorTableInterface());
  ShowToolWindow(*Viewer);
}

void TColorTableInterfaceForm::SpeedButtonStayOnTopClick()
{
  // Must be read first: changing a window flag hides the window in Qt, so a visible window has to
  // be shown again afterwards.
  const bool Shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, SpeedButtonStayOnTop->isChecked());
  if (Shown)
    show();
}

// ---- the viewer

namespace {

// The viewer's grid: a double-click passes where in the cell it landed and whether Ctrl was held.
class TCtViewerGrid : public QTableWidget
{
public:
  TCtViewerGrid(TFormColorTableViewer* AForm, QWidget* AParent) : QTableWidget(AParent), FForm(AForm)
  {
    // Every cell paints itself whole, so the viewport fills only what lies beyond the cells: each
    // pixel of a repaint is filled once.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent* AEvent) override
  {
    QRegion Rest(viewport()->rect());
    // Takes the area of the cells, shifted by the scroll position, out of the viewport. Cells 1000
    // pixels high scrolled by 200 end at 800, so a viewport 900 high keeps a strip of 100 to fill.
    Rest -= QRect(-horizontalOffset(), -verticalOffset(), horizontalHeader()->length(), verticalHeader()->length());
    if (!Rest.isEmpty()) {
      // The painter lives in this block so that it has ended before the base class opens its own
      // on the same viewport.
      QPainter Painter(viewport());
      const QBrush Background = viewport()->palette().brush(viewport()->backgroundRole());
      for (const QRect& R : Rest)
        Painter.fillRect(R, Background);
    }
    QTableWidget::paintEvent(AEvent);
  }
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    QTableWidget::mousePressEvent(AEvent);
    // Repaints the whole viewport, because the grey hour cell in column 0 follows the current row
    // and lies outside the clicked cell.
    viewport()->update();
  }
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override
  {
    QTableWidget::mouseDoubleClickEvent(AEvent);
    const QModelIndex Index = indexAt(AEvent->pos());
    // A double-click beyond the last row or column has no cell and is dropped.
    if (!Index.isValid())
      return;
    // Both positions are in viewport coordinates, so the difference is the distance from the
    // cell's top even when the grid is scrolled.
    const int Y = AEvent->pos().y() - visualRect(Index).top();
    const bool Ctrl = AEvent->modifiers() & Qt::ControlModifier;
    GuardedCall([&] { FForm->StringGridDblClick(Index.row(), Index.column(), Y, Ctrl); });
  }

private:
  TFormColorTableViewer* FForm;                // not owned: the grid's window
};

// Every cell of the grid, drawn from the interface.
class TCtViewerDelegate : public QStyledItemDelegate
{
public:
  TCtViewerDelegate(TFormColorTableViewer* AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}

  // The grid holds no items, so the row and column alone decide what is drawn: row 0 is the
  // heading, column 0 the hour, the rest hold twelve month lines each.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    const QRect Cell = AOption.rect;
    const int Row = AIndex.row(), Column = AIndex.column();
    const QColor Fixed = AOption.palette.color(QPalette::Button);
    // The view shares one painter among the cells, so the pen and the clip set here must be undone
    // by restore().
    APainter->save();
    APainter->setClipRect(Cell);
    APainter->setPen(Qt::black);
    if (Row == 0) {
      APainter->fillRect(Cell, Fixed);
      // Columns 1..13 take ColorKeys 0..12 and columns 14..18 take CtFogColumns 0..4. The corner
      // cell stays blank.
      if (Column > 0)
        APainter->drawText(Cell.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           Column <= 13 ? TXColorTableItem::ColorKeys[Column - 1] : CtFogColumns[Column - 14]);
    } else if (Column == 0) {
      APainter->fillRect(Cell, Row == FForm->StringGridColorTable->currentRow() ? QColor(Qt::gray) : Fixed);
      // Row 1 is hour 0, as row 0 holds the headings.
      APainter->drawText(Cell.left() + 5, Cell.top() + 50, QString::number(Row - 1));
    } else {
      APainter->fillRect(Cell, Qt::white);
      // Without an interface the cell stays plain white.
      if (const TXColorTableInterface* Tables = FForm->ColorTableInterface())
        for (Integer Month = 0; Month < 12; ++Month)
          DrawLine(*APainter, Cell, Month, *Tables->GetMonthTable(Month)->GetHourItem(Row - 1), Column);
    }
    APainter->restore();
  }

private:
  void DrawLine(QPainter& APainter, const QRect& ACell, Integer AMonth, const TXColorTableItem& AItem, int AColumn) const
  {
    const int Height = FForm->LineHeight();
    // Months are stacked by line height: at 15 pixels, month 3 starts 45 below the cell's top.
    // StringGridDblClick divides by the same height, so the two must change together.
    const QRect Line(ACell.left(), ACell.top() + AMonth * Height, ACell.width(), Height);
    // The mark holds a month alone, so that month's line is highlighted in every value cell.
    if (AMonth == FForm->HighlightedMonth()) {
      APainter.fillRect(Line, QColor(192, 192, 192));
      // The outline is drawn one pixel beyond the rectangle's size, so it is shrunk to stay within
      // its own line.
      APainter.drawRect(Line.adjusted(0, 0, -1, -1));
    }
    APainter.drawText(Line.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString("%1 : ").arg(AMonth));
    const QRect Value = Line.adjusted(25, 0, 0, 0);
    if (AColumn <= 13) {
      const TXPackedColor Color = AItem.Color(AColumn - 1);
      APainter.drawText(Value, Qt::AlignLeft | Qt::AlignVCenter, AnsiToQString(TableColorToText(Color)));
      // In a column 150 pixels wide the swatch runs from 120 to 144, to the right of the text. It
      // shows R, G and B without alpha.
      const QRect Swatch(QPoint(Line.left() + 120, Line.top() + 2), QPoint(Line.right() - 5, Line.bottom() - 2));
      APainter.fillRect(Swatch, QColor(int(Color & 0xFF), int(Color >> 8 & 0xFF), int(Color >> 16 & 0xFF)));
      APainter.drawRect(Swatch);
      return;
    }
    // Same order as CtFogColumns, since both are indexed by column minus 14.
    const Integer Values[5] = {AItem.FogStart, AItem.FogEnd, AItem.FogMode, AItem.HFogStart, AItem.HFogMode};
    const Integer V = Values[AColumn - 14];
    // Columns 16 and 18 hold the two modes and show a name, or "?" for a value above 2; the others
    // show the number.
    const bool Mode = AColumn == 16 || AColumn == 18;
    APainter.drawText(Value, Qt::AlignLeft | Qt::AlignVCenter,
                      Mode ? QString(V >= 0 && V < 3 ? CtFogModes[V] : "?") : QString::number(V));
  }

  TFormColorTableViewer* FForm;                // not owned: the grid's window
};

}  // namespace

TFormColorTableViewer::TFormColorTableViewer(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormColorTableViewer");
  setWindowTitle("Color table viewer");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  StringGridColorTable = new TCtViewerGrid(this, this);
  StringGridColorTable->setObjectName("StringGridColorTable");
  // Qt's own headers are hidden because the delegate paints row 0 and column 0 as headings, which
  // therefore scroll with the cells.
  StringGridColorTable->horizontalHeader()->hide();
  StringGridColorTable->verticalHeader()->hide();
  StringGridColorTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridColorTable->setSelectionMode(QAbstractItemView::NoSelection);
  // A view does not own its delegate, so the grid is made its parent and frees it.
  StringGridColorTable->setItemDelegate(new TCtViewerDelegate(this, StringGridColorTable));
  StringGridColorTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGridColorTable->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Covers changes of the current cell made without the mouse, such as by arrow keys, so the grey
  // hour cell moves along.
  connect(StringGridColorTable, &QTableWidget::currentCellChanged, this,
          [this] { StringGridColorTable->viewport()->update(); });
  Layout->addWidget(StringGridColorTable);
  resize(900, 600);
}

// The one measure shared by row heights, line drawing and the mapping of clicks to months.
Integer TFormColorTableViewer::LineHeight() const
{
  return StringGridColorTable->fontMetrics().height();
}

void TFormColorTableViewer::SetColorTableInterface(TXColorTableInterface* AValue)
{
  // Stored before the test, so passing nullptr also unbinds the delegate; the grid then keeps its
  // shape.
  FInterface = AValue;
  if (!FInterface)
    return;
  QTableWidget* Grid = StringGridColorTable;
  // 25 rows are the heading and 24 hours; 19 columns are the hour, 13 colours and 5 fog values.
  Grid->setRowCount(25);
  Grid->setColumnCount(19);
  Grid->verticalHeader()->setDefaultSectionSize(12 * LineHeight() + 5);
  Grid->horizontalHeader()->setDefaultSectionSize(150);
  // Twelve month lines and 5 spare pixels: a line height of 15 gives 185.
  for (int Row = 1; Row < 25; ++Row)
    Grid->setRowHeight(Row, 12 * LineHeight() + 5);
  Grid->setRowHeight(0, LineHeight());
  for (int Column = 1; Column < 19; ++Column)
    Grid->setColumnWidth(Column, Column >= 14 ? 50 : 150);
  Grid->setColumnWidth(0, 30);
  Grid->viewport()->update();
}

void TFormColorTableViewer::StringGridDblClick(Integer ARow, Integer ACol, Integer AY, bool ACtrl)
{
  // max avoids a division by zero. The spare pixels give month 12, which the test below rejects:
  // at line height 15, a click at 182 gives 12.
  const Integer Month = AY / std::max<Integer>(LineHeight(), 1);
  if (ARow >= 1 && ACol >= 1 && Month >= 0 && Month < 12) {
    // A plain double-click just moves the mark; with Ctrl it also moves the lists of the window
    // that opened the viewer.
    FHighlighted = Month;
    if (ACtrl && FormParent) {
      TColorTableInterfaceForm::SelectOnly(FormParent->ListBoxMonth, Month);
      TColorTableInterfaceForm::SelectOnly(FormParent->ListBoxHour, ARow - 1);
      // Fog columns have no row in the kind list, so its selection stays as it was.
      if (ACol <= 13)
        TColorTableInterfaceForm::SelectOnly(FormParent->ListBoxType, ACol - 1);
      // SelectOnly is silent, so this single call refills the controls once the lists agree.
      FormParent->UpdateControls();
    }
  }
  StringGridColorTable->viewport()->update();
}

TColorTableInterfaceForm* GetColorTableInterfaceForm() { return GetSlotWindow<TColorTableInterfaceForm>(); }
TFormColorTableViewer* GetFormColorTableViewer() { return GetSlotWindow<TFormColorTableViewer>(); }

void FreeColorTableForms()
{
  // The viewer goes first because its FormParent may point to the colour table window.
  FreeSlotWindow<TFormColorTableViewer>();
  FreeSlotWindow<TColorTableInterfaceForm>();
}

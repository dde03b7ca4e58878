// color_table_forms.h - the colour table windows. TColorTableInterfaceForm edits the environment's
// time-of-day colours: the values shown are written into every selected month x hour x kind, or
// into the chosen static table alone; "Apply" (or AutoUpdate) writes only the groups of values
// changed since the last Apply (colour, fog, height fog, depth factor), so a colour edit leaves the
// fog of the selected hours as it was. It also manages the static tables, copies colours between
// months and saves the month and interface files. TFormColorTableViewer paints all 12 months x 24
// hours of the first 13 colours and the fog values in one grid; Ctrl and a double-click send a cell
// back to the colour table window. Both own nothing and do nothing while unbound. Main thread only.
#pragma once

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QToolButton;
class TXColorTableInterface;
class TXColorTableItem;
class TXDateTimeManager;
class TXEnvironment;

class TColorTableInterfaceForm : public TForm
{
public:
  explicit TColorTableInterfaceForm(QWidget* AParent = nullptr);

  TXEnvironment* Environment() const { return FEnvironment; }
  // Stores the environment; the controls fill at the next list click, GlobalTime or table change.
  void SetEnvironment(TXEnvironment* AValue) { FEnvironment = AValue; }
  TXColorTableInterface* ColorTableInterface() const;
  TXDateTimeManager* DateTimeManager() const;
  // The chosen static table, else the item of the month list's and the hour list's current rows;
  // nullptr without one.
  TXColorTableItem* SelectedColorTableItem() const;
  // Fills the value controls from the selected item and the table list from the interface, writing
  // nothing.
  void UpdateControls();

  // A value control changed: applied at once with AutoUpdate, else left for Apply.
  void ValueChange();
  void ButtonApplyClick();
  void ButtonColorCustomClick();
  void ButtonGlobalTimeClick();
  void ComboBoxTablesChange();
  void ButtonAddTableClick();
  void ButtonDeleteTableClick();
  void ButtonEditTableClick();
  void ButtonCurrentLightToTableClick();
  void ButtonGetSkyAmbToFogClick();
  void ButtonCopyFromMonthClick();
  void ButtonSaveCurrentClick();
  void ButtonSaveAllClick();
  void ButtonSaveFullClick();
  void ButtonSaveCurrentTableClick() { ButtonSaveFullClick(); }
  void ButtonViewTableClick();
  void SpeedButtonStayOnTopClick();
  // Makes AList's row ARow its current and only selected row, without a refill.
  static void SelectOnly(QListWidget* AList, Integer ARow);

  QListWidget* ListBoxMonth = nullptr;
  QListWidget* ListBoxHour = nullptr;
  QListWidget* ListBoxType = nullptr;
  QSpinBox* UpDownR = nullptr;                 // the edits EditR, EditG, EditB (read-only), EditA
  QSpinBox* UpDownG = nullptr;
  QSpinBox* UpDownB = nullptr;
  QSpinBox* UpDownA = nullptr;
  QSpinBox* UpDownFogStart = nullptr;
  QSpinBox* UpDownFogEnd = nullptr;
  QSpinBox* UpDownHFogStart = nullptr;
  QComboBox* ComboBoxFogMode = nullptr;
  QComboBox* ComboBoxHFogMode = nullptr;
  QLineEdit* EditFogDepthFactor = nullptr;
  QCheckBox* CheckBoxAutoUpdate = nullptr;
  QComboBox* ComboBoxTables = nullptr;
  QLabel* LabelCurrentTable = nullptr;
  QComboBox* ComboBoxCopyFromMonth = nullptr;
  QToolButton* SpeedButtonStayOnTop = nullptr;

private:
  // Writes the shown fog values into AItem.
  void WriteFog(TXColorTableItem& AItem) const;
  TXEnvironment* FEnvironment = nullptr;       // not owned
};

class TFormColorTableViewer : public TForm
{
public:
  explicit TFormColorTableViewer(QWidget* AParent = nullptr);

  TXColorTableInterface* ColorTableInterface() const { return FInterface; }
  // Stores the interface and, when there is one, shapes the grid.
  void SetColorTableInterface(TXColorTableInterface* AValue);
  // The colour table window that opened the viewer (nullptr: none).
  TColorTableInterfaceForm* FormParent = nullptr;
  Integer HighlightedMonth() const { return FHighlighted; }
  // The height of a text line of the grid's cells.
  Integer LineHeight() const;

  // A double-click on cell (ARow, ACol), AY pixels below the cell's top; ACtrl: Ctrl was held.
  void StringGridDblClick(Integer ARow, Integer ACol, Integer AY, bool ACtrl);

  QTableWidget* StringGridColorTable = nullptr;

private:
  TXColorTableInterface* FInterface = nullptr; // not owned
  Integer FHighlighted = -1;
};

TColorTableInterfaceForm* GetColorTableInterfaceForm();
TFormColorTableViewer* GetFormColorTableViewer();
void FreeColorTableForms();

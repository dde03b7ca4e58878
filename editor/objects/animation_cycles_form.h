// animation_cycles_form.h - TFormAnimationCycles, the animation cycles editor: one cycles list of
// the animations library as a square grid (a row and a column per entry; the diagonal holds the
// entries, the other cells the transitions from the column's entry to the row's), the items of the
// current cell in a list beside it, and the item's and the entry's own (global) setup on two pages.
// Items are copied and pasted as property-tree text through the clipboard; animation names missing
// from a loaded ".aaf" list draw red. The window borrows its list (the library owns it) and keeps a
// changed flag: closing with changes asks to save, and only a written file clears it.
// Main thread only.
#pragma once

#include <vector>

#include <QStringList>

#include "forms/form.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TXAnimationCycleItem;
class TXAnimationCycles;
class TXAnimationCyclesList;

// The lines a grid cell draws: its entry's global line (when it has one) and one per item, each
// with its colour kind.
struct TXCyclesCellLines
{
  enum TColour : Byte { lcAnimation, lcMissing, lcTrackPoint, lcExecute, lcGlobal };
  QStringList Lines;
  std::vector<TColour> Colours;
  bool Global = false;                         // Lines[0] is the global line
};

class TFormAnimationCycles : public TForm
{
public:
  explicit TFormAnimationCycles(QWidget* AParent = nullptr);
  ~TFormAnimationCycles() override;

  // Binds AList (nullptr unbinds: a grid of one cell, every control disabled); clears Changed.
  void SetCyclesList(TXAnimationCyclesList* AList);
  TXAnimationCyclesList* CyclesList() const { return FList; }
  bool Changed() const { return FChanged; }
  // The cycles of the current cell: nil on a header cell and on an empty transition cell.
  TXAnimationCycles* CurrentCycles() const;
  TXAnimationCycleItem* SelectedItem() const;
  // The height of one item line of the grid: the font's height and 2 pixels.
  int LineHeight() const;
  // The animation names of the last "LoadAAF" (empty: no animation draws red).
  const std::vector<String>& AAFNames() const { return FAAFNames; }
  const TXCyclesCellLines& CellLines(int ARow, int AColumn) const;
  // The text of an item as its list line and its grid line show it.
  static String ItemText(const TXAnimationCycleItem& AItem);

  QTableWidget* StringGridCycles = nullptr;
  QListWidget* ListBoxAnimations = nullptr;
  QLabel* StaticTextCyclesList = nullptr;
  QTabWidget* PageControlSetup = nullptr;
  // Item setup page.
  QRadioButton* RadioButtonAnimationPlayAnimation = nullptr;
  QRadioButton* RadioButtonAnimationSetupTrackPoint = nullptr;
  QRadioButton* RadioButtonAnimationSetupTrackPointPreset = nullptr;
  QRadioButton* RadioButtonAnimationExecuteState = nullptr;
  QLabel* LabelAnimationName = nullptr;
  QComboBox* ComboBoxAnimationName = nullptr;
  QSpinBox* SpinEditAnimationPlayCount = nullptr;
  QLineEdit* EditAnimationTPMoveStep = nullptr;
  QLineEdit* EditAnimationTPTurnStep = nullptr;
  QLineEdit* EditAnimationTPNameStend = nullptr;
  QComboBox* ComboBoxAnimationTPMovementMode = nullptr;
  QComboBox* ComboBoxAnimationTPPPresetName = nullptr;
  QToolButton* SpeedButtonEditItemPresset = nullptr;
  QLineEdit* EditAnimationExecuteStateName = nullptr;
  QCheckBox* CheckBoxAnimationSkipActions = nullptr;
  QCheckBox* CheckBoxAnimationRandomCycle = nullptr;
  QCheckBox* CheckBoxAnimationRandomFrame = nullptr;
  QCheckBox* CheckBoxAnimationSmoothAnimation = nullptr;
  // Global setup page.
  QRadioButton* RadioButtonAnimationGlobalDisabled = nullptr;
  QRadioButton* RadioButtonAnimationGlobalSetupTrackPoint = nullptr;
  QRadioButton* RadioButtonAnimationGlobalSetupTrackPointPreset = nullptr;
  QRadioButton* RadioButtonAnimationGlobalExecuteState = nullptr;
  QRadioButton* RadioButtonAnimationGlobalCyclesList = nullptr;
  QLineEdit* EditAnimationGlobalTPMoveStep = nullptr;
  QLineEdit* EditAnimationGlobalTPTurnStep = nullptr;
  QLineEdit* EditAnimationGlobalTPNameStend = nullptr;
  QComboBox* ComboBoxAnimationGlobalTPMovementMode = nullptr;
  QComboBox* ComboBoxAnimationGlobalTPPPresetName = nullptr;
  QToolButton* SpeedButtonEditGlobalPreset = nullptr;
  QLineEdit* EditAnimationGlobalExecuteStateName = nullptr;
  // Item buttons.
  QPushButton* ButtonAddAnimation = nullptr;
  QPushButton* ButtonInsertAnimation = nullptr;
  QPushButton* ButtonRemoveAnimation = nullptr;
  QPushButton* ButtonAnimationMoveUp = nullptr;
  QPushButton* ButtonAnimationMoveDown = nullptr;
  QPushButton* ButtonLoadAAF = nullptr;
  // Entry buttons.
  QPushButton* ButtonAddNewCycle = nullptr;
  QPushButton* ButtonRemoveCellCycle = nullptr;
  QPushButton* ButtonRemoveRowCycle = nullptr;
  QPushButton* ButtonChangeRowNameCycle = nullptr;
  QPushButton* ButtonCycleMoveUp = nullptr;
  QPushButton* ButtonCycleMoveDown = nullptr;
  // The menus' commands.
  QAction* MenuItemLoad = nullptr;
  QAction* MenuItemSave = nullptr;
  QAction* MenuItemCopyItem = nullptr;
  QAction* MenuItemCopyCycle = nullptr;
  QAction* MenuItemCopyGlobal = nullptr;
  QAction* MenuItemPaste = nullptr;
  QAction* MenuItemInsert = nullptr;
  QAction* MenuItemDeleteItem = nullptr;
  QAction* MenuItemSelectTop = nullptr;
  QAction* MenuItemSelectBottom = nullptr;
  QAction* MenuItemSelectItemSetup = nullptr;
  QAction* MenuItemSelectGlobalSetup = nullptr;

  // ---- the grid and the item list
  // A click at AY pixels below the top of the cell: the item list is refreshed and the item line
  // under the mouse selected.
  void StringGridCyclesClick(int ARow, int AColumn, int AY);
  // On a header cell: the current cell moves to that entry's diagonal cell.
  void StringGridCyclesDblClick(int ARow, int AColumn);
  void ListBoxAnimationsClick();

  // ---- items
  void ButtonAddAnimationClick();
  void ButtonInsertAnimationClick();
  void ButtonRemoveAnimationClick();
  void ButtonAnimationMoveUpClick();
  void ButtonAnimationMoveDownClick();
  // Throws the list reader's error for a file that is no animation list (names kept as they were).
  void ButtonLoadAAFClick();
  void SpeedButtonEditItemPressetClick();
  void SpeedButtonEditGlobalPresetClick();

  // ---- entries
  void ButtonAddNewCycleClick();
  void ButtonRemoveCellCycleClick();
  void ButtonRemoveRowCycleClick();
  void ButtonChangeRowNameCycleClick();
  void ButtonCycleMoveUpClick();
  void ButtonCycleMoveDownClick();

  // ---- clipboard and files
  void CopyItemClick();
  void CopyCycleClick();
  void CopyGlobalClick();
  // "Past" (AInsert false) and "Insert".
  void PasteClick(bool AInsert);
  void SelectNeighbourItem(int AStep);         // -1 top, +1 bottom, wrapping
  // Throws EAnimationCyclesData for a file that is no cycles list; the list is unchanged then.
  void LoadClick();
  // True when the list was written; false when the dialog was cancelled. Either clears Changed.
  // Throws when the file cannot be written (Changed stays set then).
  bool SaveClick();

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  friend class TXCyclesGridDelegate;
  void CreateControls();
  void RefillGrid();
  void RefreshItemList();
  void ShowSelection();
  // Column widths and row heights from the cell lines, which UpdateCellLines makes from the list.
  void SizeGrid();
  void UpdateCellLines();
  void SetEnabledBound(bool ABound);
  void SetCaption();
  void SetChanged() { FChanged = true; }
  // The entry of a grid row or column (1-based in the grid); nil for the headers.
  TXAnimationCycles* Entry(int AGridIndex) const;
  TXAnimationCycles* CellCycles(int ARow, int AColumn) const;
  // "Add new" and "Insert": the new item, nil when there was nowhere to put it.
  TXAnimationCycleItem* AddItem(bool AInsert);
  void SelectItem(int AIndex);
  // After an item or global edit: refresh and size, the selection handler held back unless AShow.
  void ItemEdited(bool AShow = false);
  void ItemAction(Byte AAction);
  void GlobalAction(Byte AAction, bool ACyclesList);
  void ItemNameChange();
  void StepChange(QLineEdit* AEdit, bool AGlobal, bool ATurn);
  void OptionClick(QCheckBox* ABox, Byte AOption);
  // Whether the clipboard commands act on the editor: no focused control, or one tagged 100.
  bool ClipboardForEditor() const;
  void PresetsInto(QComboBox* ACombo);

  TXAnimationCyclesList* FList = nullptr;      // not owned
  bool FChanged = false;
  bool FFilling = false;
  std::vector<String> FAAFNames;
  std::vector<std::vector<TXCyclesCellLines>> FCellLines;   // [row][column]
};

TFormAnimationCycles* GetFormAnimationCycles();
void FreeFormAnimationCycles();

// button_collection_form.h - TFormButtonCollection, the window of the GUI's button library: its named
// template buttons with their size, position, alignment, style, options and one look per button
// state. Every value control writes into each selected button at once (the name only into the
// current one); the library's file is written by "Save" and "Save As". The binding ends when the
// library is freed. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "game/gui/buttons.h"

class QAction;
class QLabel;
class QListWidget;
class QTabBar;

class TFormButtonCollection : public TForm
{
public:
  explicit TFormButtonCollection(QWidget* AParent = nullptr);
  ~TFormButtonCollection() override;

  void SetClassButtonCollection(TXButtonCollection* AValue);
  TXButtonCollection* ClassButtonCollection() const { return FCollection.Get(); }

  String Filename;
  bool Modified = false;

  // Shows the current button and the look of the chosen tab.
  void ShowButton();
  // The control's value into the selected buttons (ALook: a row of the look table).
  void ValueChange(size_t ARow, bool ALook);
  void ButtonNameChange();
  void TextColorDblClick();
  void MaterialEditClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  // ADirection -1 up, 1 down.
  void MoveClick(Integer ADirection);
  void SearchButtonClick();
  void TestBtnClick();
  void OpenClick();
  bool SaveClick();
  bool SaveAsClick();

  // The look of the chosen tab of AButton.
  TXButtonVisibleProperties* Look(TXButton& AButton) const;
  TXButtonItem* CurrentItem() const;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  class TColorBox;
  void FillList();
  void DisableControls();
  void SetSaveEnabled(bool AEnabled);
  // Writes the library and gives it AFileName; raises what the library raises.
  void SaveTo(const String& AFileName);
  void Changed();
  // Every selected item, in list order.
  std::vector<TXButtonItem*> SelectedItems() const;

  TBound<TXButtonCollection> FCollection;
  QListWidget* FList = nullptr;
  QTabBar* FTabs = nullptr;
  QWidget* FName = nullptr;
  std::vector<QWidget*> FButtonControls;       // one per row of the button table
  std::vector<QWidget*> FLookControls;         // one per row of the look table
  std::vector<QWidget*> FEnabledWithButton;
  TColorBox* FTextColor = nullptr;
  QAction* FSave = nullptr;
  QAction* FSaveAs = nullptr;
  bool FShowing = false;
};

TFormButtonCollection* GetFormButtonCollection();
void FreeFormButtonCollection();

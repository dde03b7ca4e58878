// race_forms.h - the race list window TFormRaceList (the races' names, descriptions, flags,
// intervals, tags and the file names of their machines and object collections; the race list file
// opened and saved) and the object collection window TFormObjectCollection (a race's object types in
// a grid; types added and removed, searched, their property sets and actors edited; the collection
// file opened and saved). Both keep a modified flag and ask "Save changes ?" on closing; binding the
// same object again (after a nested editor) keeps the flag, another object clears it. Races and types
// that the map's players or game objects use are not freed: Remove and Open refuse them with a
// message. Files that do not read are refused whole. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TXObjectCollection;
class TXObjectItem;
class TXRace;
class TXRaces;

class TFormRaceList : public TForm
{
public:
  explicit TFormRaceList(QWidget* AParent = nullptr);
  ~TFormRaceList() override;

  // Nil stops there; a list refills the race list, clears the race controls and enables "Save as..."
  // with at least one race. Another list than the bound one clears the modified flag.
  void SetClassRaces(TXRaces* AValue);
  TXRaces* ClassRaces() const { return FRaces; }
  // The race of the list's line; nil without one.
  TXRace* SelectedRace() const;
  bool Modified() const { return FModified; }

  String Filename;                             // as stored: relative to the program folder when inside

  void ListBoxRaceListClick();
  void ShowRace();
  void ClearRaceControls();
  void ButtonRaceAddClick();
  void ButtonRaceNameEditClick();
  void ButtonRaceRemoveClick();
  void ButtonRaceListObjectCollectionEditClick();
  void ButtonRaceListStateMachineEditClick(bool AGlobal);
  void OpenClick();
  // False when nothing was written.
  bool SaveAsClick();

  QListWidget* ListBoxRaceList = nullptr;
  QPushButton* ButtonRaceAdd = nullptr;
  QPushButton* ButtonRaceNameEdit = nullptr;
  QPushButton* ButtonRaceRemove = nullptr;
  QPlainTextEdit* MemoRaceListDescription = nullptr;
  QLineEdit* EditRaceListPriority = nullptr;
  QLineEdit* EditTag = nullptr;
  QCheckBox* CheckBoxRaceEnabled = nullptr;
  QLineEdit* EditRaceListObjectCollection = nullptr;
  QPushButton* ButtonRaceListObjectCollectionEdit = nullptr;
  QCheckBox* CheckBoxRaceListGlobalStateMachineEnabled = nullptr;
  QLineEdit* EditRaceListGlobalStateMachine = nullptr;
  QPushButton* ButtonRaceListGlobalStateMachineEdit = nullptr;
  QLineEdit* EditRaceListGlobalStateMachineInterval = nullptr;
  QCheckBox* CheckBoxRaceListGroupsStateMachineEnabled = nullptr;
  QLineEdit* EditRaceListGroupsStateMachine = nullptr;
  QPushButton* ButtonRaceListGroupsStateMachineEdit = nullptr;
  QLineEdit* EditRaceListGroupsStateMachineInterval = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileSaveAs = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void ConnectControls();
  void FillRaceList();
  void Changed() { FModified = true; }

  TXRaces* FRaces = nullptr;                   // not owned; the resource's, for the project's life
  bool FModified = false;
  std::vector<QWidget*> FRaceControls;
};

class TFormObjectCollection : public TForm
{
public:
  explicit TFormObjectCollection(QWidget* AParent = nullptr);
  ~TFormObjectCollection() override;

  // Binds and refills the grid (types from row 1; row 0 holds the headers). Another collection than
  // the bound one clears the modified flag and takes the collection's file name.
  void SetClassObjectCollection(TXObjectCollection* AValue);
  TXObjectCollection* ClassObjectCollection() const { return FCollection.Get(); }
  // The type of the grid's current row (row - 1); nil without one.
  TXObjectItem* SelectedItem() const;
  bool Modified() const { return FModified; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }

  void StringGridObjectCollectionClick();
  void ItemAddClick();
  void ItemRemoveClick();
  void ItemPropertiesClick();
  void ItemLodActorClick();
  // "Race Name" (ABase false) and "Base Name": the last type with the text exactly becomes current.
  void SearchClick(bool ABase);
  void OpenClick();
  bool SaveAsClick();

  QTableWidget* StringGridObjectCollection = nullptr;
  QToolButton* SpeedButtonObjectCollectionItemAdd = nullptr;
  QToolButton* SpeedButtonObjectCollectionItemRemove = nullptr;
  QToolButton* SpeedButtonObjectCollectionItemProperties = nullptr;
  QToolButton* SpeedButtonObjectCollectionItemLodActor = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileSaveAs = nullptr;
  QAction* MenuSearchRaceName = nullptr;
  QAction* MenuSearchBaseName = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void FillGrid();
  void EnableItemButtons();
  // The grid shows the bound collection again, the modified flag kept.
  void Rebind();

  TBound<TXObjectCollection> FCollection;
  String FFileName;
  bool FModified = false;
};

TFormRaceList* GetFormRaceList();
void FreeFormRaceList();
TFormObjectCollection* GetFormObjectCollection();
void FreeFormObjectCollection();

// locale_forms.h - the locale table editors. TFormLocaleTable edits one table: its keys and their
// 8-bit texts in entry order, searches forward from the selection, reorders entries and reads and
// writes the table's binary, CSV and "@key" text files. TFormLocaleTableList edits the list of
// further tables of the resource (their IDs and file names), saves and loads the list file, reloads
// tables from disk and opens a table, or the main table, in the table window.
// Every value edit, move, merge and addition sets the table window's modified flag; every load asks
// "Save changes?" first while it is set, so that no edit is lost without a question.
// Neither window owns what it edits. Main thread only.
#pragma once

#include <functional>

#include "forms/form.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TXLocaleTable;
class TXLocaleTableList;

class TFormLocaleTable : public TForm
{
public:
  explicit TFormLocaleTable(QWidget* AParent = nullptr);

  TXLocaleTable* Table() const { return FTable; }
  // Binds ATable (nullptr unbinds), fills the list and clears the modified flag.
  void SetTable(TXLocaleTable* ATable);
  bool Modified() const { return FModified; }
  // The index the last search or selection stood at.
  Integer SearchPosition() const { return FSearchPos; }
  // The entry of the selected line, -1 for none.
  Integer SelectedIndex() const;
  void FillList();

  // ---- the entry commands ----
  void ButtonAddClick();
  void ButtonRemoveClick();
  void EditValueChange();
  void EditKeyReturn();
  void ButtonUpClick();                        // "<<"
  void ButtonDownClick();                      // ">>"
  // ---- the searches: forward from the entry after the search position, without wrapping ----
  void ButtonSearchByKeyClick();
  void ButtonSearchByValueClick();
  // The last search (by key unless the last was by value) again with the text of EditSearch.
  void ButtonSearchNextClick();
  void FindCyrillicClick();
  // ---- the File menu ----
  void SaveClick();
  void LoadClick();
  void MergeFromClick();
  void LoadAsCSVClick();
  void SaveAsCSVClick();
  void AddFromCSVClick();
  void SaveAsTXTClick();
  void LoadAsTXTClick();
  void AddFromTXTClick();

  QListWidget* ListBoxKeys = nullptr;
  QLineEdit* EditKey = nullptr;
  QPlainTextEdit* EditValue = nullptr;
  QLineEdit* EditSearch = nullptr;             // the last search text
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonSearchByKey = nullptr;
  QPushButton* ButtonSearchByValue = nullptr;
  QPushButton* ButtonSearchNext = nullptr;
  QPushButton* ButtonUp = nullptr;
  QPushButton* ButtonDown = nullptr;
  QAction* SaveQuoted = nullptr;

private:
  void CreateControls();
  void ShowSelection();
  void Select(Integer AIndex);
  // The first entry after the search position whose key (AByValue: value) holds AText, compared in
  // upper case; selected and made the search position. Nothing without a match.
  void SearchFrom(const String& AText, bool AByValue);
  // The search box for AByValue, its answer kept as the search text and searched for.
  void AskAndSearch(bool AByValue);
  // True when the load may go on: asked "Save changes?" while modified, ASave run on Yes.
  bool AskToSaveBefore(void (TFormLocaleTable::*ASave)());
  // The open or save dialog with AExt as default extension; empty when cancelled.
  String ChooseFile(bool ASave, const char* AExt, const char* ATitle) const;
  // A command that writes the table to a file chosen in the save dialog: the edits count as saved.
  void WriteCommand(const char* AExt, const char* ATitle, const std::function<void(const String&)>& AWrite);
  // A command that reads a chosen file into the table (ARead answers whether the table changed),
  // asking first while modified (Yes runs ASaveFirst; none for nullptr), then binding the table
  // again: AAdds keeps the edits and what was read as unsaved changes, else the flag is cleared.
  void ReadCommand(const char* AExt, const char* ATitle, void (TFormLocaleTable::*ASaveFirst)(),
                   const std::function<bool(const String&)>& ARead, bool AAdds);
  // The CSV or "@key" text import; false (and said) when the file cannot be read.
  bool ImportFile(const String& AFileName, bool ACsv, bool AMerge);

  TXLocaleTable* FTable = nullptr;             // not owned
  bool FModified = false;
  Integer FSearchPos = 0;
  bool FLastSearchByValue = false;
};

class TFormLocaleTableList : public TForm
{
public:
  explicit TFormLocaleTableList(QWidget* AParent = nullptr);

  TXLocaleTableList* List() const { return FList; }
  TXLocaleTable* MainTable() const { return FMainTable; }
  // Each binds, refills and clears the modified flag.
  void SetMainTable(TXLocaleTable* ATable);
  void SetList(TXLocaleTableList* AList);
  bool Modified() const { return FModified; }
  // The table at the list's item index; nullptr when none.
  TXLocaleTable* SelectedTable() const;
  void FillList();

  void ListBoxTablesClick();
  void EditFileNameChange();
  void EditIDChange();
  void ButtonAddTableClick();
  void ButtonRemoveSelectedClick();
  // The table window bound to the selected table / the main table, shown modally.
  void ButtonEditSelectedClick();
  void ButtonEditMainClick();
  void ButtonReloadSelectedClick();
  void ButtonReloadFullClick();
  void SaveClick();
  void LoadClick();

  QListWidget* ListBoxTables = nullptr;
  QLineEdit* EditFileName = nullptr;
  QLineEdit* EditID = nullptr;
  QPushButton* ButtonAddTable = nullptr;
  QPushButton* ButtonRemoveSelected = nullptr;
  QPushButton* ButtonEditSelected = nullptr;
  QPushButton* ButtonReloadSelected = nullptr;
  QPushButton* ButtonEditMain = nullptr;
  QPushButton* ButtonReloadFull = nullptr;
  QAction* MenuSave = nullptr;
  QAction* MenuLoad = nullptr;

private:
  void CreateControls();
  void ShowSelection();

  TXLocaleTableList* FList = nullptr;          // not owned
  TXLocaleTable* FMainTable = nullptr;         // not owned
  bool FModified = false;
};

// The table window, made on first use and bound to ATable on every call; the caller shows it.
TFormLocaleTable* GetFormLocaleTable(TXLocaleTable* ATable);
void FreeFormLocaleTable();
// The list window, made on first use and bound to both on every call.
TFormLocaleTableList* GetFormLocaleTableList(TXLocaleTable* AMainTable, TXLocaleTableList* AList);
void FreeFormLocaleTableList();

/*
 * Edits the texts of a game's languages in two windows: one for the keys and values of a single
 * table, one for the list of tables. Both work on live objects they are bound to, follow the same
 * cycle of changing the object, refilling the list box and showing the selection, and block
 * signals while filling so that nothing is written back. The row in a list box is the index in the
 * bound object, so a change of order or count must be followed by FillList. Reading and writing a
 * table's files runs through ReadCommand and WriteCommand, which keep the modified flag.
 */
#include "editor/shell/locale_forms.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/gui/locale_table.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

const char* const cLocaleTableFilter =
  "All Files (*.*)|*.*|Language files (*.lng)|*.lng|Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv";
const char* const cLocaleListFilter = "All Files (*.*)|*.*|Parser files (*.cfg)|*.cfg";

// The bytes of Cyrillic letters and signs in Windows-1251.
bool LocaleCyrillicByte(Byte AByte)
{
  static const Byte Signs[] = {129, 131, 165, 166, 167, 168, 170, 171, 175, 184, 185, 186, 188, 191};
  return AByte >= 192 || std::find(std::begin(Signs), std::end(Signs), AByte) != std::end(Signs);
}

// A memo shows line breaks as "\n"; the table keeps them as CR LF.
QString LocaleValueToMemo(const String& AValue)
{
  return AnsiToQString(StringReplace(AValue, "\r\n", "\n", TReplaceFlags{rfReplaceAll}));
}

// Each LF becomes CR LF, so a value that held a lone LF comes back with CR LF once it has been
// edited in the memo.
String LocaleMemoToValue(const QString& AText)
{
  return StringReplace(QStringToAnsi(AText), "\n", "\r\n", TReplaceFlags{rfReplaceAll});
}

// The list's item index and top line, kept across a refill.
struct TLocaleListPlace
{
  // Must be made before the list is cleared, since it reads the current row and the line at the
  // top edge of the view. An empty list gives -1 for both.
  explicit TLocaleListPlace(QListWidget* AList)
    : List(AList), Index(AList->currentRow()), Top(AList->indexAt(QPoint(1, 1)).row())
  {
  }
  // The index cut into the list (negative becomes 0, beyond the end the last line).
  int Restore() const
  {
    // With no lines there is nothing to select, and the cut below would have an upper bound under
    // its lower one.
    if (List->count() == 0)
      return -1;
    // A remembered row 5 in a list that now has 3 lines becomes 2; -1 becomes 0, so a filled list
    // has a selected line after this.
    const int Row = std::clamp(Index, 0, List->count() - 1);
    List->setCurrentRow(Row);
    if (Top >= 0 && Top < List->count())
      List->scrollToItem(List->item(Top), QAbstractItemView::PositionAtTop);
    // The selected line comes last: if the old top line leaves it out of view, the view moves
    // until it shows.
    List->scrollToItem(List->item(Row));
    return Row;
  }
  QListWidget* List;
  int Index, Top;
};

QPushButton* LocaleButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  return Button;
}

}  // namespace

// ---- the table window ----

TFormLocaleTable* GetFormLocaleTable(TXLocaleTable* ATable)
{
  // One window serves every caller: a call rebinds it to ATable, which also clears its modified
  // flag.
  TFormLocaleTable* Form = GetSlotWindow<TFormLocaleTable>();
  Form->SetTable(ATable);
  return Form;
}

void FreeFormLocaleTable()
{
  FreeSlotWindow<TFormLocaleTable>();
}

TFormLocaleTable::TFormLocaleTable(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormLocaleTable");
  setWindowTitle("FormLocaleTable");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(640, 460);
  CreateControls();
  FillList();
}

void TFormLocaleTable::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  Menu->setNativeMenuBar(false);
  Layout->setMenuBar(Menu);
  QMenu* File = Menu->addMenu("File");
  File->setObjectName("MenuFile");
  // A row holds the object name, the caption and the method to run, so a new command needs only a
  // row and its method.
  struct TItem { const char* Name; const char* Caption; void (TFormLocaleTable::*Handler)(); };
  const TItem Items[] = {
    {"MenuSave", "Save", &TFormLocaleTable::SaveClick},
    {"MenuLoad", "Load", &TFormLocaleTable::LoadClick},
    {"MenuMergeFrom", "Merge from", &TFormLocaleTable::MergeFromClick},
    {"MenuLoadAsCSV", "Load as CSV", &TFormLocaleTable::LoadAsCSVClick},
    {"MenuSaveAsCSV", "Save as CSV", &TFormLocaleTable::SaveAsCSVClick},
    {"MenuAddFromCSV", "Add from CSV", &TFormLocaleTable::AddFromCSVClick},
    {"MenuSaveAsTXT", "Save as TXT", &TFormLocaleTable::SaveAsTXTClick},
    {"MenuLoadAsTXT", "Load as TXT", &TFormLocaleTable::LoadAsTXTClick},
    {"MenuAddFromTXT", "Add from TXT", &TFormLocaleTable::AddFromTXTClick},
    {"MenuFindCyrillic", "Find Cyrillic", &TFormLocaleTable::FindCyrillicClick},
  };
  for (const TItem& I : Items) {
    QAction* Item = File->addAction(I.Caption);
    Item->setObjectName(I.Name);
    // The handler is copied into the lambda because Items is a local array and is gone when the
    // menu is used.
    connect(Item, &QAction::triggered, this, Guarded([this, H = I.Handler] { (this->*H)(); }));
  }
  // This item stands outside the table above because it runs no command: SaveAsCSVClick reads its
  // check mark when it writes.
  SaveQuoted = File->addAction("Save quoted");
  SaveQuoted->setObjectName("MenuSaveQuoted");
  SaveQuoted->setCheckable(true);
  SaveQuoted->setChecked(true);

  ListBoxKeys = new QListWidget(this);
  ListBoxKeys->setObjectName("ListBoxKeys");
  Layout->addWidget(ListBoxKeys, 2);
  auto* Right = new QVBoxLayout;
  Layout->addLayout(Right, 3);
  auto* KeyRow = new QHBoxLayout;
  KeyRow->addWidget(new QLabel("Key", this));
  EditKey = new QLineEdit(this);
  EditKey->setObjectName("EditKey");
  KeyRow->addWidget(EditKey, 1);
  Right->addLayout(KeyRow);
  EditValue = new QPlainTextEdit(this);
  EditValue->setObjectName("EditValue");
  EditValue->setLineWrapMode(QPlainTextEdit::NoWrap);
  Right->addWidget(EditValue, 1);
  auto* SearchRow = new QHBoxLayout;
  SearchRow->addWidget(new QLabel("Search", this));
  EditSearch = new QLineEdit(this);
  EditSearch->setObjectName("EditSearch");
  SearchRow->addWidget(EditSearch, 1);
  Right->addLayout(SearchRow);
  auto* Buttons = new QGridLayout;
  ButtonAdd = LocaleButton(this, "ButtonAdd", "Add");
  ButtonRemove = LocaleButton(this, "ButtonRemove", "Remove");
  ButtonUp = LocaleButton(this, "ButtonUp", "<<");
  ButtonDown = LocaleButton(this, "ButtonDown", ">>");
  ButtonSearchByKey = LocaleButton(this, "ButtonSearchByKey", "Search By Key");
  ButtonSearchByValue = LocaleButton(this, "ButtonSearchByValue", "Search By Value");
  ButtonSearchNext = LocaleButton(this, "ButtonSearchNext", "Search Next");
  Buttons->addWidget(ButtonAdd, 0, 0);
  Buttons->addWidget(ButtonRemove, 0, 1);
  Buttons->addWidget(ButtonUp, 0, 2);
  Buttons->addWidget(ButtonDown, 0, 3);
  Buttons->addWidget(ButtonSearchByKey, 1, 0, 1, 2);
  Buttons->addWidget(ButtonSearchByValue, 1, 2, 1, 2);
  Buttons->addWidget(ButtonSearchNext, 2, 0, 1, 4);
  Right->addLayout(Buttons);

  connect(ListBoxKeys, &QListWidget::currentRowChanged, this, Guarded([this] { ShowSelection(); }));
  // A click on the line that is already current changes no row, so it needs its own signal. It
  // shows the entry again, which puts back a key typed but not confirmed with Enter.
  connect(ListBoxKeys, &QListWidget::itemClicked, this, Guarded([this] { ShowSelection(); }));
  // The value is written with each change of the text, while the key is written only on Enter,
  // because a half-typed key could collide with another one.
  connect(EditValue, &QPlainTextEdit::textChanged, this, Guarded([this] { EditValueChange(); }));
  connect(EditKey, &QLineEdit::returnPressed, this, Guarded([this] { EditKeyReturn(); }));
  connect(ButtonAdd, &QPushButton::clicked, this, Guarded([this] { ButtonAddClick(); }));
  connect(ButtonRemove, &QPushButton::clicked, this, Guarded([this] { ButtonRemoveClick(); }));
  connect(ButtonUp, &QPushButton::clicked, this, Guarded([this] { ButtonUpClick(); }));
  connect(ButtonDown, &QPushButton::clicked, this, Guarded([this] { ButtonDownClick(); }));
  connect(ButtonSearchByKey, &QPushButton::clicked, this, Guarded([this] { ButtonSearchByKeyClick(); }));
  connect(ButtonSearchByValue, &QPushButton::clicked, this, Guarded([this] { ButtonSearchByValueClick(); }));
  connect(ButtonSearchNext, &QPushButton::clicked, this, Guarded([this] { ButtonSearchNextClick(); }));
}

void TFormLocaleTable::SetTable(TXLocaleTable* ATable)
{
  // Rebinding asks nothing about unsaved edits and clears the flag. Whoever needs the flag kept
  // must work it out first and set it again afterwards, as ReadCommand does.
  FTable = ATable;
  FillList();
  FModified = false;
}

Integer TFormLocaleTable::SelectedIndex() const
{
  const int Row = ListBoxKeys->currentRow();
  // The row is checked against the table as well as the list, since the table can shrink before
  // the list is refilled. Other methods rely on a result of 0 or more to mean that FTable is set.
  return FTable && Row >= 0 && Row < FTable->GetCount() ? Row : -1;
}

void TFormLocaleTable::FillList()
{
  // Taken before the clear below, which would lose the row and the scroll position.
  const TLocaleListPlace Place(ListBoxKeys);
  {
    // Clearing, adding and selecting would each report a new row and show entries of a half-filled
    // list. The signals stay blocked until the place is restored; ShowSelection then runs once at
    // the end.
    const QSignalBlocker Blocker(ListBoxKeys);
    ListBoxKeys->setUpdatesEnabled(false);
    ListBoxKeys->clear();
    for (Integer I = 0; FTable && I < FTable->GetCount(); ++I)
      ListBoxKeys->addItem(AnsiToQString(FTable->GetKey(I)));
    ListBoxKeys->setUpdatesEnabled(true);
    Place.Restore();
  }
  const bool Entries = FTable && FTable->GetCount() > 0;
  // Adding needs just a table, so an empty one can get its first key; the controls in the loop
  // below need at least one entry.
  ButtonAdd->setEnabled(FTable != nullptr);
  for (QWidget* W : std::initializer_list<QWidget*>{ButtonRemove, ButtonSearchByKey, ButtonSearchByValue, ButtonSearchNext,
                                                    ButtonUp, ButtonDown, EditValue, EditKey, ListBoxKeys})
    W->setEnabled(Entries);
  // The menu commands are found as children of the window, so a new command is covered without
  // being named here.
  for (QAction* Item : findChildren<QAction*>())
    Item->setEnabled(FTable != nullptr);
  ShowSelection();
}

void TFormLocaleTable::ShowSelection()
{
  const Integer Index = SelectedIndex();
  // Without the blocker, setPlainText would run EditValueChange and write the value back into the
  // table merely because it was shown.
  const QSignalBlocker Blocker(EditValue);
  if (Index >= 0) {
    EditKey->setText(AnsiToQString(FTable->GetKey(Index)));
    EditValue->setPlainText(LocaleValueToMemo(FTable->GetValueAt(Index)));
  } else {
    EditKey->clear();
    EditValue->clear();
  }
  // Searches begin one line below this position, so showing an entry also moves the start of the
  // next search. With no line selected it is 0.
  FSearchPos = std::max(0, ListBoxKeys->currentRow());
}

void TFormLocaleTable::Select(Integer AIndex)
{
  // The bounds test also takes the -1 of a key that was not found; the selection then stays as it
  // is.
  if (AIndex < 0 || AIndex >= ListBoxKeys->count())
    return;
  {
    // The row change is kept quiet and the entry shown by the explicit call below, so it is shown
    // once, even when AIndex was already the current row.
    const QSignalBlocker Blocker(ListBoxKeys);
    ListBoxKeys->setCurrentRow(AIndex);
    ListBoxKeys->scrollToItem(ListBoxKeys->item(AIndex));
  }
  ShowSelection();
}

void TFormLocaleTable::ButtonAddClick()
{
  if (!FTable)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Add locale item", u"Key name", Answer))
    return;
  // The key is trimmed before it is tested, so an answer of blanks alone adds nothing.
  const String Key = Trim(QStringToAnsi(WideToQString(Answer)));
  if (Key.empty())
    return;
  // An existing key keeps its value.
  if (FTable->IndexOfKey(Key) < 0)
    FTable->SetValue(Key, "");
  FModified = true;
  FillList();
  // The position is looked up by key, which serves both a new entry and one that was there before.
  // The refill must come first, because Select checks the index against the lines of the list.
  Select(FTable->IndexOfKey(Key));
}

void TFormLocaleTable::ButtonRemoveClick()
{
  const Integer Index = SelectedIndex();
  if (Index < 0)
    return;
  const String Text = "Delete key '" + FTable->GetKey(Index) + "'";
  if (MessageDlg(AnsiToWide(Text), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  FTable->Delete(Index);
  FModified = true;
  // The refill keeps the row number, so the entry after the removed one is selected. Removing the
  // last of 5 entries leaves index 4, which is cut to 3.
  FillList();
}

void TFormLocaleTable::EditValueChange()
{
  // Filling the memo is blocked in ShowSelection, so a call here comes from a change made in the
  // memo. Without a selected entry there is no key to store it under.
  if (SelectedIndex() < 0)
    return;
  // A typed value is no change the table asks to save.
  FTable->SetValue(QStringToAnsi(EditKey->text()), LocaleMemoToValue(EditValue->toPlainText()));
}

void TFormLocaleTable::EditKeyReturn()
{
  const Integer Index = SelectedIndex();
  if (Index < 0)
    return;
  const String Key = QStringToAnsi(EditKey->text());
  // Keys must stay unique: values are stored, merged and found again by key, so a second entry
  // with the same key could not be told from the first.
  if (FTable->IndexOfKey(Key) >= 0) {
    MessageDlg(u"Key is busy", mtWarning, {mbOK});
    return;
  }
  FTable->SetKey(Index, Key);
  FModified = true;
  FillList();
}

void TFormLocaleTable::ButtonUpClick()
{
  const Integer Index = SelectedIndex();
  // One test covers both the first entry, which has no neighbour above, and -1 for no selection.
  if (Index <= 0)
    return;
  FTable->Exchange(Index, Index - 1);
  FillList();
  // The refill keeps the old row, which now holds the neighbour; selecting Index - 1 follows the
  // moved entry, so repeated clicks carry it further up.
  Select(Index - 1);
}

void TFormLocaleTable::ButtonDownClick()
{
  const Integer Index = SelectedIndex();
  // The last entry has no neighbour below: with 5 entries, index 4 is refused and index 3 is the
  // last that can move.
  if (Index < 0 || Index >= FTable->GetCount() - 1)
    return;
  FTable->Exchange(Index, Index + 1);
  FillList();
  Select(Index + 1);
}

void TFormLocaleTable::SearchFrom(const String& AText, bool AByValue)
{
  if (!FTable || AText.empty())
    return;
  const String Wanted = AnsiUpperCase(AText);
  // From a selected row 3 the search looks at row 4 first and runs to the end without wrapping
  // round. The text may stand anywhere in the key or value, in any case. Without a hit the
  // selection stays.
  for (Integer I = FSearchPos + 1; I < FTable->GetCount(); ++I)
    if (AnsiUpperCase(AByValue ? FTable->GetValueAt(I) : FTable->GetKey(I)).find(Wanted) != String::npos) {
      // Select moves FSearchPos to the hit through ShowSelection, so the next search goes on below
      // it.
      Select(I);
      return;
    }
}

void TFormLocaleTable::AskAndSearch(bool AByValue)
{
  if (!FTable)
    return;
  // The search edit supplies the text offered and then takes the answer. Together with
  // FLastSearchByValue it is all that "Search Next" needs to repeat the search without asking.
  WideString Answer = QStringToWide(EditSearch->text());
  if (!Dialogs().InputQuery(u"Search locale item", AByValue ? u"Value (sub)name" : u"Key (sub)name", Answer))
    return;
  EditSearch->setText(WideToQString(Answer));
  FLastSearchByValue = AByValue;
  SearchFrom(QStringToAnsi(EditSearch->text()), AByValue);
}

void TFormLocaleTable::ButtonSearchByKeyClick()
{
  AskAndSearch(false);
}

void TFormLocaleTable::ButtonSearchByValueClick()
{
  AskAndSearch(true);
}

void TFormLocaleTable::ButtonSearchNextClick()
{
  SearchFrom(QStringToAnsi(EditSearch->text()), FLastSearchByValue);
}

void TFormLocaleTable::FindCyrillicClick()
{
  if (!FTable)
    return;
  // Starts below the selected entry like the text search, so repeated use steps from one hit to
  // the next.
  for (Integer I = FSearchPos + 1; I < FTable->GetCount(); ++I) {
    const String Value = FTable->GetValueAt(I);
    // The cast matters where char is signed: a byte of 192 or more would otherwise arrive as a
    // negative number.
    if (std::any_of(Value.begin(), Value.end(), [](char C) { return LocaleCyrillicByte(Byte(C)); })) {
      // By its key among the list's lines.
      const QList<QListWidgetItem*> Found = ListBoxKeys->findItems(AnsiToQString(FTable->GetKey(I)), Qt::MatchExactly);
      if (!Found.isEmpty())
        Select(ListBoxKeys->row(Found.front()));
      return;
    }
  }
}

String TFormLocaleTable::ChooseFile(bool ASave, const char* AExt, const char* ATitle) const
{
  // The dialog starts from the table's own file name. An empty result means that the dialog was
  // cancelled, and the callers stop on it.
  String Name = FTable ? FTable->FileName() : String();
  const TFileDialogKind Kind = ASave ? TPlatformUIHooks::fdkSave : TPlatformUIHooks::fdkOpen;
  TPersonsFileScope Persons;
  return Dialogs().FileDialog(Kind, Utf8ToWide(ATitle), Name, cLocaleTableFilter, AExt) ? Name : String();
}

bool TFormLocaleTable::AskToSaveBefore(void (TFormLocaleTable::*ASave)())
{
  // An unchanged table is not asked about. "Yes" runs the given save command with its own file
  // dialog; the reading command goes on after either answer.
  if (!FModified)
    return true;
  if (MessageDlg(u"Save changes?", mtConfirmation, {mbYes, mbNo}) == mrYes)
    (this->*ASave)();
  return true;
}

void TFormLocaleTable::WriteCommand(const char* AExt, const char* ATitle,
                                    const std::function<void(const String&)>& AWrite)
{
  if (!FTable)
    return;
  const String Name = ChooseFile(true, AExt, ATitle);
  if (Name.empty())
    return;
  TPersonsFileScope Persons;
  AWrite(Name);
  // Reached only when AWrite has returned: an exception from the writer leaves the table marked as
  // modified.
  FModified = false;
}

void TFormLocaleTable::ReadCommand(const char* AExt, const char* ATitle, void (TFormLocaleTable::*ASaveFirst)(),
                                   const std::function<bool(const String&)>& ARead, bool AAdds)
{
  // A command without ASaveFirst skips the question; these are the ones that add to the table and
  // so keep the edits made so far.
  if (!FTable || (ASaveFirst && !AskToSaveBefore(ASaveFirst)))
    return;
  const String Name = ChooseFile(false, AExt, ATitle);
  if (Name.empty())
    return;
  bool Changed = false;
  try {
    TPersonsFileScope Persons;
    // ARead tells whether it read something. That counts for the adding commands alone, where it
    // decides if the table becomes modified.
    Changed = ARead(Name);
  } catch (...) {
    // A file that does not read leaves in the table what was read before the fault: the list shows
    // that, and the fault goes on to the error box.
    SetTable(FTable);
    throw;
  }
  // What was added stays an edit of the table; a load or a merge starts afresh.
  const bool Modified = AAdds && (FModified || Changed);
  // SetTable clears the flag, so the new value is worked out above and set below. An add into an
  // unchanged table gives true if it read something and false if it did not; after a load or a
  // merge it is false.
  SetTable(FTable);
  FModified = Modified;
}

bool TFormLocaleTable::ImportFile(const String& AFileName, bool ACsv, bool AMerge)
{
  // Both importers report an unreadable file by returning false, which becomes a message here and
  // not an exception. AMerge is true for the "Add from" commands and false for the loads.
  if (ACsv ? FTable->ImportCSV(AFileName, AMerge) : FTable->ImportText(AFileName, AMerge))
    return true;
  MessageDlg(AnsiToWide(AFileName + " cannot be read"), mtError, {mbOK});
  return false;
}

void TFormLocaleTable::SaveClick()
{
  WriteCommand("lng", "Save", [this](const String& AName) { FTable->SaveToFile(AName); });
}

void TFormLocaleTable::LoadClick()
{
  ReadCommand("lng", "Load", &TFormLocaleTable::SaveClick, [this](const String& AName) {
    FTable->LoadFromFile(AName);
    return true;
  }, false);
}

void TFormLocaleTable::MergeFromClick()
{
  ReadCommand("lng", "Merge from", &TFormLocaleTable::SaveClick, [this](const String& AName) {
    // The other file is read into a table of its own, so the bound one is touched only after the
    // reading has succeeded.
    TXLocaleTable Source;
    Source.LoadFromFile(AName);
    // The loop runs over the bound table, so only keys it already has take a new value: with A and
    // B here and B and C in the file, B is replaced, A stays and C is left out.
    for (Integer I = 0; I < FTable->GetCount(); ++I) {
      const String Key = FTable->GetKey(I);
      if (Source.IndexOfKey(Key) >= 0)
        FTable->SetValue(Key, Source.GetValue(Key));
    }
    return true;
  }, false);
}

void TFormLocaleTable::LoadAsCSVClick()
{
  // The save offered first is the CSV one, so edits to a table kept as CSV go back to that format;
  // the TXT load offers the plain "Save".
  ReadCommand("csv", "Load as CSV", &TFormLocaleTable::SaveAsCSVClick,
              [this](const String& AName) { return ImportFile(AName, true, false); }, false);
}

void TFormLocaleTable::SaveAsCSVClick()
{
  WriteCommand("csv", "Save as CSV", [this](const String& AName) { FTable->ExportCSV(AName, SaveQuoted->isChecked()); });
}

void TFormLocaleTable::AddFromCSVClick()
{
  // No save is offered first, and the last argument keeps earlier edits marked as unsaved after
  // the import.
  ReadCommand("csv", "Add from CSV", nullptr, [this](const String& AName) { return ImportFile(AName, true, true); }, true);
}

void TFormLocaleTable::SaveAsTXTClick()
{
  WriteCommand("txt", "Save as TXT", [this](const String& AName) { FTable->ExportText(AName); });
}

void TFormLocaleTable::LoadAsTXTClick()
{
  ReadCommand("txt", "Load as TXT", &TFormLocaleTable::SaveClick,
              [this](const String& AName) { return ImportFile(AName, false, false); }, false);
}

void TFormLocaleTable::AddFromTXTClick()
{
  ReadCommand("txt", "Add from TXT", nullptr, [this](const String& AName) { return ImportFile(AName, false, true); }, true);
}

// ---- the list window ----

TFormLocaleTableList* GetFormLocaleTableList(TXLocaleTable* AMainTable, TXLocaleTableList* AList)
{
  TFormLocaleTableList* Form = GetSlotWindow<TFormLocaleTableList>();
  // Each of the two calls refills the window and clears its modified flag, so the window opens as
  // unchanged.
  Form->SetMainTable(AMainTable);
  Form->SetList(AList);
  return Form;
}

void FreeFormLocaleTableList()
{
  FreeSlotWindow<TFormLocaleTableList>();
}

TFormLocaleTableList::TFormLocaleTableList(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormLocaleTableList");
  setWindowTitle("FormLocaleTableList");
  resize(520, 360);
  CreateControls();
  FillList();
}

void TFormLocaleTableList::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  Menu->setNativeMenuBar(false);
  Layout->setMenuBar(Menu);
  QMenu* File = Menu->addMenu("File");
  File->setObjectName("MenuFile");
  MenuSave = File->addAction("Save");
  MenuSave->setObjectName("MenuSave");
  MenuLoad = File->addAction("Load");
  MenuLoad->setObjectName("MenuLoad");
  ListBoxTables = new QListWidget(this);
  ListBoxTables->setObjectName("ListBoxTables");
  Layout->addWidget(ListBoxTables, 1);
  auto* Right = new QVBoxLayout;
  Layout->addLayout(Right, 1);
  Right->addWidget(new QLabel("FileName", this));
  EditFileName = new QLineEdit(this);
  EditFileName->setObjectName("EditFileName");
  Right->addWidget(EditFileName);
  Right->addWidget(new QLabel("ID", this));
  EditID = new QLineEdit(this);
  EditID->setObjectName("EditID");
  Right->addWidget(EditID);
  ButtonAddTable = LocaleButton(this, "ButtonAddTable", "Add table ...");
  ButtonRemoveSelected = LocaleButton(this, "ButtonRemoveSelected", "Remove selected");
  ButtonEditSelected = LocaleButton(this, "ButtonEditSelected", "Edit selected table...");
  ButtonReloadSelected = LocaleButton(this, "ButtonReloadSelected", "Reload selected table");
  ButtonEditMain = LocaleButton(this, "ButtonEditMain", "Edit main table ...");
  ButtonReloadFull = LocaleButton(this, "ButtonReloadFull", "Reload full");
  for (QPushButton* B : {ButtonAddTable, ButtonRemoveSelected, ButtonEditSelected, ButtonReloadSelected, ButtonEditMain,
                         ButtonReloadFull})
    Right->addWidget(B);
  Right->addStretch(1);

  connect(MenuSave, &QAction::triggered, this, Guarded([this] { SaveClick(); }));
  connect(MenuLoad, &QAction::triggered, this, Guarded([this] { LoadClick(); }));
  connect(ListBoxTables, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxTablesClick(); }));
  connect(ListBoxTables, &QListWidget::itemClicked, this, Guarded([this] { ListBoxTablesClick(); }));
  // textChanged also fires when code sets the text, which is why ShowSelection blocks both edits
  // while it fills them.
  connect(EditFileName, &QLineEdit::textChanged, this, Guarded([this] { EditFileNameChange(); }));
  connect(EditID, &QLineEdit::textChanged, this, Guarded([this] { EditIDChange(); }));
  connect(ButtonAddTable, &QPushButton::clicked, this, Guarded([this] { ButtonAddTableClick(); }));
  connect(ButtonRemoveSelected, &QPushButton::clicked, this, Guarded([this] { ButtonRemoveSelectedClick(); }));
  connect(ButtonEditSelected, &QPushButton::clicked, this, Guarded([this] { ButtonEditSelectedClick(); }));
  connect(ButtonReloadSelected, &QPushButton::clicked, this, Guarded([this] { ButtonReloadSelectedClick(); }));
  connect(ButtonEditMain, &QPushButton::clicked, this, Guarded([this] { ButtonEditMainClick(); }));
  connect(ButtonReloadFull, &QPushButton::clicked, this, Guarded([this] { ButtonReloadFullClick(); }));
}

void TFormLocaleTableList::SetMainTable(TXLocaleTable* ATable)
{
  // The main table has no line in the list; it only decides whether "Edit main table ..." is
  // available and what that button opens.
  FMainTable = ATable;
  FillList();
  FModified = false;
}

void TFormLocaleTableList::SetList(TXLocaleTableList* AList)
{
  FList = AList;
  FillList();
  FModified = false;
}

TXLocaleTable* TFormLocaleTableList::SelectedTable() const
{
  // The row is passed on as the index, -1 when no line is selected. The result can be null, so the
  // callers test it before use.
  return FList ? FList->GetTable(ListBoxTables->currentRow()) : nullptr;
}

void TFormLocaleTableList::FillList()
{
  const TLocaleListPlace Place(ListBoxTables);
  {
    const QSignalBlocker Blocker(ListBoxTables);
    ListBoxTables->clear();
    // The lines show the IDs in the order of FList, which is what lets SelectedTable use the row
    // as an index.
    for (Integer I = 0; FList && I < FList->GetCount(); ++I)
      ListBoxTables->addItem(AnsiToQString(FList->GetTable(I)->ID()));
    Place.Restore();
  }
  ButtonAddTable->setEnabled(FList != nullptr);
  MenuSave->setEnabled(FList != nullptr);
  MenuLoad->setEnabled(FList != nullptr);
  ButtonReloadFull->setEnabled(FList != nullptr);
  // The main table's button needs a list as well as a main table, though the list plays no part in
  // the editing itself.
  ButtonEditMain->setEnabled(FList != nullptr && FMainTable != nullptr);
  ListBoxTables->setEnabled(FList && FList->GetCount() > 0);
  ShowSelection();
}

void TFormLocaleTableList::ShowSelection()
{
  TXLocaleTable* Table = SelectedTable();
  {
    // Unblocked, showing a table would write its own name and ID back into it and mark the list as
    // modified.
    const QSignalBlocker FileBlocker(EditFileName), IDBlocker(EditID);
    EditFileName->setText(Table ? AnsiToQString(Table->FileName()) : QString());
    EditID->setText(Table ? AnsiToQString(Table->ID()) : QString());
  }
  for (QWidget* W : std::initializer_list<QWidget*>{EditFileName, EditID, ButtonRemoveSelected, ButtonEditSelected,
                                                    ButtonReloadSelected})
    W->setEnabled(Table != nullptr);
}

void TFormLocaleTableList::ListBoxTablesClick()
{
  ShowSelection();
}

void TFormLocaleTableList::EditFileNameChange()
{
  if (TXLocaleTable* Table = SelectedTable()) {
    // Only the stored name changes with each keystroke; no file is read or written until a reload
    // or a save.
    Table->SetFileName(QStringToAnsi(EditFileName->text()));
    FModified = true;
  }
}

void TFormLocaleTableList::EditIDChange()
{
  if (TXLocaleTable* Table = SelectedTable()) {
    Table->SetID(QStringToAnsi(EditID->text()));
    // The line's text is changed in place. A refill would set EditID again while the person types
    // in it and move the cursor to the end.
    if (QListWidgetItem* Line = ListBoxTables->currentItem())
      Line->setText(EditID->text());
    FModified = true;
  }
}

void TFormLocaleTableList::ButtonAddTableClick()
{
  if (!FList)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Add locale table", u"ID", Answer))
    return;
  const String ID = Trim(QStringToAnsi(WideToQString(Answer)));
  if (ID.empty())
    return;
  // The ID goes into the new table before the refill, which takes the text of the line from it.
  FList->AddTable()->SetID(ID);
  FModified = true;
  FillList();
  // The refill keeps the old row, so the new table, expected as the last line, is selected here;
  // the row change then shows it through ListBoxTablesClick.
  ListBoxTables->setCurrentRow(ListBoxTables->count() - 1);
}

void TFormLocaleTableList::ButtonRemoveSelectedClick()
{
  TXLocaleTable* Table = SelectedTable();
  if (!Table)
    return;
  // The ID is read for the question while the table still exists; after the Delete below, Table
  // must not be used.
  if (MessageDlg(AnsiToWide("Delete locale table '" + Table->ID() + "'"), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  // The table window lets go of a table that goes.
  if (WindowSlot<TFormLocaleTable>() && WindowSlot<TFormLocaleTable>()->Table() == Table)
    WindowSlot<TFormLocaleTable>()->SetTable(nullptr);
  // The row still names the chosen table because the refill comes later. The table window has to
  // be released before this, or it would go on showing a deleted table.
  FList->Delete(ListBoxTables->currentRow());
  FModified = true;
  FillList();
}

void TFormLocaleTableList::ButtonEditSelectedClick()
{
  // The shared table window is rebound to the chosen table first; the call returns when that
  // window is closed.
  if (TXLocaleTable* Table = SelectedTable())
    GetFormLocaleTable(Table)->ShowModal();
}

void TFormLocaleTableList::ButtonEditMainClick()
{
  if (FMainTable)
    GetFormLocaleTable(FMainTable)->ShowModal();
}

void TFormLocaleTableList::ButtonReloadSelectedClick()
{
  TXLocaleTable* Table = SelectedTable();
  // A table whose file does not exist keeps its present contents, and no message appears.
  if (Table && FileStreamExists(Table->FileName()))
    Table->LoadFromFile(Table->FileName());
}

void TFormLocaleTableList::ButtonReloadFullClick()
{
  for (Integer I = 0; FList && I < FList->GetCount(); ++I) {
    TXLocaleTable* Table = FList->GetTable(I);
    // Each table is checked on its own, so a missing file skips that table and the rest are still
    // reloaded. The main table is not part of this loop.
    if (FileStreamExists(Table->FileName()))
      Table->LoadFromFile(Table->FileName());
  }
}

void TFormLocaleTableList::SaveClick()
{
  if (!FList)
    return;
  String Name = FList->FileName();
  TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name, cLocaleListFilter, "cfg"))
    return;
  FList->SaveToFile(Name);
  // Set after the write, so a cancelled dialog or an exception leaves the list marked as modified.
  FModified = false;
}

void TFormLocaleTableList::LoadClick()
{
  if (!FList)
    return;
  // "Yes" opens the save dialog of SaveClick; once that has returned, the loading goes on with its
  // own dialog.
  if (FModified && MessageDlg(u"Save changes?", mtConfirmation, {mbYes, mbNo}) == mrYes)
    SaveClick();
  String Name = FList->FileName();
  {
    TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load", Name, cLocaleListFilter, "cfg"))
      return;
    FList->LoadFromFile(Name);
  }
  // Binding the same list again refills the lines from what was loaded and clears the modified
  // flag; the selected row is kept as far as the new list reaches.
  SetList(FList);
}

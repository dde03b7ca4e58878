/*
 * Two modal windows edit a list of races and, for one race, its collection of object types. Each
 * window works directly on the objects it is bound to: edits go into memory at once, and FModified
 * only records that a file has not been written yet. Binding fills the list or grid, and a
 * position in it maps back to an index in the bound object, so it must be refilled after every
 * addition or removal. Opening a file first refuses if the map still uses what would be replaced,
 * then tries to parse the file, and only then loads it. From the race list, nested editors open
 * for the object collection and the two state machines.
 */
#include "editor/objects/race_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/objects/player_window_kit.h"
#include "editor/objects/properties_form.h"
#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/named_controls.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/object_collection.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "platform/paths.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

namespace {

// The text document of the file; an empty string when it reads, else why it does not.
String RaceFormsParse(const String& AFileName, TQVRParserEx& ADocument)
{
  // Reading and writing files in both windows happens while such a scope object is alive; keep
  // that when adding another load or save. A file that does not exist leaves Stream null and ends
  // in the first refusal. ADocument stays filled for the caller, which may go on to check its
  // sections.
  const TPersonsFileScope Persons;
  std::unique_ptr<TStream> Stream = FileStreamExists(AFileName) ? CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite) : nullptr;
  if (!Stream)
    return "the file cannot be read";
  if (!ADocument.LoadFromStream(Stream.get()))
    return Format("the text does not parse (line %d)", ADocument.ErrorLine());
  return String();
}

void RaceFormsRefuse(const String& AText)
{
  MessageDlg(AnsiToWide(AText), mtError, {mbOK});
}

}  // namespace

// ---- race list

TFormRaceList::TFormRaceList(QWidget* AParent) : TForm(AParent)
{
  // The order counts: connecting and clearing both use the control pointers that CreateControls
  // sets. Until a list with at least one race is bound, there is nothing to save.
  setObjectName("FormRaceList");
  setWindowTitle("Race List");
  CreateControls();
  ConnectControls();
  ClearRaceControls();
  MenuFileSaveAs->setEnabled(false);
}

TFormRaceList::~TFormRaceList() = default;

void TFormRaceList::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  QMenu* File = Menu->addMenu("File");
  MenuFileOpen = AddWindowCommand(File, "MenuFileOpen", "Open", [this] { OpenClick(); });
  MenuFileSaveAs = AddWindowCommand(File, "MenuFileSaveAs", "Save as...", [this] { SaveAsClick(); });
  Layout->setMenuBar(Menu);
  auto* Top = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  ListBoxRaceList = NamedListBox(this, "ListBoxRaceList");
  Left->addWidget(ListBoxRaceList, 1);
  auto* Buttons = new QHBoxLayout;
  ButtonRaceAdd = NamedPushButton(this, "ButtonRaceAdd", "Add");
  ButtonRaceNameEdit = NamedPushButton(this, "ButtonRaceNameEdit", "Edit Name");
  ButtonRaceRemove = NamedPushButton(this, "ButtonRaceRemove", "Remove");
  for (QPushButton* B : {ButtonRaceAdd, ButtonRaceNameEdit, ButtonRaceRemove})
    Buttons->addWidget(B);
  Left->addLayout(Buttons);
  Top->addLayout(Left, 1);

  auto* Fields = new QGridLayout;
  int Row = 0;
  // Places a label, its control and an optional button on the next line. Only the label is put in
  // FRaceControls here; the controls join it in the list further down.
  const auto Field = [&](const char* ALabel, QWidget* AField, QWidget* AButton = nullptr) {
    auto* Label = new QLabel(ALabel, this);
    Fields->addWidget(Label, Row, 0);
    Fields->addWidget(AField, Row, 1);
    if (AButton)
      Fields->addWidget(AButton, Row, 2);
    FRaceControls.push_back(Label);
    ++Row;
  };
  MemoRaceListDescription = new QPlainTextEdit(this);
  MemoRaceListDescription->setObjectName("MemoRaceListDescription");
  MemoRaceListDescription->setMaximumHeight(80);
  Field("Description", MemoRaceListDescription);
  EditRaceListPriority = NamedEdit(this, "EditRaceListPriority");
  Field("Priority", EditRaceListPriority);
  EditTag = NamedEdit(this, "EditTag");
  Field("Tag", EditTag);
  CheckBoxRaceEnabled = NamedCheckBox(this, "CheckBoxRaceEnabled", "Race Enabled");
  // A check box carries its own caption, so it skips Field and sits in the control column, moving
  // Row on by itself.
  Fields->addWidget(CheckBoxRaceEnabled, Row++, 1);
  EditRaceListObjectCollection = NamedEdit(this, "EditRaceListObjectCollection");
  ButtonRaceListObjectCollectionEdit = NamedPushButton(this, "ButtonRaceListObjectCollectionEdit", "Edit");
  Field("Object Collection", EditRaceListObjectCollection, ButtonRaceListObjectCollectionEdit);
  CheckBoxRaceListGlobalStateMachineEnabled =
      NamedCheckBox(this, "CheckBoxRaceListGlobalStateMachineEnabled", "Global State Machine Enabled");
  Fields->addWidget(CheckBoxRaceListGlobalStateMachineEnabled, Row++, 1);
  EditRaceListGlobalStateMachine = NamedEdit(this, "EditRaceListGlobalStateMachine");
  ButtonRaceListGlobalStateMachineEdit = NamedPushButton(this, "ButtonRaceListGlobalStateMachineEdit", "Edit");
  Field("Global State Machine", EditRaceListGlobalStateMachine, ButtonRaceListGlobalStateMachineEdit);
  EditRaceListGlobalStateMachineInterval = NamedEdit(this, "EditRaceListGlobalStateMachineInterval");
  Field("Global State Machine Interval", EditRaceListGlobalStateMachineInterval);
  CheckBoxRaceListGroupsStateMachineEnabled =
      NamedCheckBox(this, "CheckBoxRaceListGroupsStateMachineEnabled", "Groups State Machine Enabled");
  Fields->addWidget(CheckBoxRaceListGroupsStateMachineEnabled, Row++, 1);
  EditRaceListGroupsStateMachine = NamedEdit(this, "EditRaceListGroupsStateMachine");
  ButtonRaceListGroupsStateMachineEdit = NamedPushButton(this, "ButtonRaceListGroupsStateMachineEdit", "Edit");
  Field("Groups State Machine", EditRaceListGroupsStateMachine, ButtonRaceListGroupsStateMachineEdit);
  EditRaceListGroupsStateMachineInterval = NamedEdit(this, "EditRaceListGroupsStateMachineInterval");
  Field("Groups State Machine Interval", EditRaceListGroupsStateMachineInterval);
  // Row is now 11, one past the last used line. Giving that empty line the stretch keeps the
  // fields together at the top.
  Fields->setRowStretch(Row, 1);
  Top->addLayout(Fields, 2);
  Layout->addLayout(Top, 1);
  // What is usable only with a race selected. ButtonRaceAdd is left out on purpose of use: it must
  // work on an empty list, when no race can be selected.
  for (QWidget* W : std::initializer_list<QWidget*>{
           MemoRaceListDescription, EditRaceListPriority, EditTag, CheckBoxRaceEnabled, EditRaceListObjectCollection,
           ButtonRaceListObjectCollectionEdit, CheckBoxRaceListGlobalStateMachineEnabled, EditRaceListGlobalStateMachine,
           ButtonRaceListGlobalStateMachineEdit, EditRaceListGlobalStateMachineInterval,
           CheckBoxRaceListGroupsStateMachineEnabled, EditRaceListGroupsStateMachine,
           ButtonRaceListGroupsStateMachineEdit, EditRaceListGroupsStateMachineInterval, ButtonRaceNameEdit,
           ButtonRaceRemove})
    FRaceControls.push_back(W);
  resize(760, 420);
}

void TFormRaceList::ConnectControls()
{
  // Every write lands in the selected race and marks the list changed.
  const auto Write = [this](auto AWrite) {
    // With no race selected the handler does nothing, so a stray signal neither writes nor marks
    // the list changed.
    return Guarded([this, AWrite] {
      if (TXRace* R = SelectedRace()) {
        AWrite(*R);
        Changed();
      }
    });
  };
  connect(ListBoxRaceList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxRaceListClick(); }));
  connect(MemoRaceListDescription, &QPlainTextEdit::textChanged, this,
          Write([this](TXRace& R) { R.Description = QStringToAnsi(MemoRaceListDescription->toPlainText()); }));
  // Pairs each edit with the race member it writes, so that one loop connects them all; another
  // integer field needs just one more entry. A text that is no integer is written as 0.
  const std::pair<QLineEdit*, Integer TXRace::*> Ints[] = {
      {EditRaceListPriority, &TXRace::Priority},
      {EditTag, &TXRace::Tag},
      {EditRaceListGlobalStateMachineInterval, &TXRace::GlobalStateMachineInterval},
      {EditRaceListGroupsStateMachineInterval, &TXRace::GroupsStateMachineInterval}};
  for (const auto& [Edit, Field] : Ints)
    connect(Edit, &QLineEdit::textChanged, this,
            Write([Edit = Edit, Field = Field](TXRace& R) { R.*Field = TXFrmTools::GetEditInt(Edit, 0); }));
  const std::pair<QCheckBox*, bool TXRace::*> Bools[] = {
      {CheckBoxRaceEnabled, &TXRace::Enabled},
      {CheckBoxRaceListGlobalStateMachineEnabled, &TXRace::GlobalStateMachineEnabled},
      {CheckBoxRaceListGroupsStateMachineEnabled, &TXRace::GroupsStateMachineEnabled}};
  // The init captures copy both pointers into the handler, because the array they come from is
  // gone once this function returns.
  for (const auto& [Box, Field] : Bools)
    connect(Box, &QCheckBox::toggled, this, Write([Box = Box, Field = Field](TXRace& R) { R.*Field = Box->isChecked(); }));
  // The path belongs to the race's own collection object, not to the race, and so do the two state
  // machine paths below to their machines.
  connect(EditRaceListObjectCollection, &QLineEdit::textChanged, this, Write([this](TXRace& R) {
            R.ObjectCollection()->SetFileName(QStringToAnsi(EditRaceListObjectCollection->text()));
          }));
  connect(EditRaceListGlobalStateMachine, &QLineEdit::textChanged, this, Write([this](TXRace& R) {
            R.GlobalStateMachine()->SetFileName(QStringToAnsi(EditRaceListGlobalStateMachine->text()));
          }));
  connect(EditRaceListGroupsStateMachine, &QLineEdit::textChanged, this, Write([this](TXRace& R) {
            R.GroupsStateMachine()->SetFileName(QStringToAnsi(EditRaceListGroupsStateMachine->text()));
          }));
  connect(ButtonRaceAdd, &QPushButton::clicked, this, Guarded([this] { ButtonRaceAddClick(); }));
  connect(ButtonRaceNameEdit, &QPushButton::clicked, this, Guarded([this] { ButtonRaceNameEditClick(); }));
  connect(ButtonRaceRemove, &QPushButton::clicked, this, Guarded([this] { ButtonRaceRemoveClick(); }));
  connect(ButtonRaceListObjectCollectionEdit, &QPushButton::clicked, this,
          Guarded([this] { ButtonRaceListObjectCollectionEditClick(); }));
  // One handler serves both machines; the flag says which one it opens, true for the global one.
  connect(ButtonRaceListGlobalStateMachineEdit, &QPushButton::clicked, this,
          Guarded([this] { ButtonRaceListStateMachineEditClick(true); }));
  connect(ButtonRaceListGroupsStateMachineEdit, &QPushButton::clicked, this,
          Guarded([this] { ButtonRaceListStateMachineEditClick(false); }));
}

void TFormRaceList::SetClassRaces(TXRaces* AValue)
{
  // Compared before FRaces is overwritten, since afterwards the two would always be equal.
  const bool Same = AValue == FRaces;
  FRaces = AValue;
  // Unbinding only drops the pointer. SelectedRace then answers null, and the handlers that go
  // through it do nothing.
  if (!AValue)
    return;
  // Why kept for the same list: the window binds again after every nested editor, and the edits
  // made before it are still unsaved.
  if (!Same)
    FModified = false;
  // Refilling drops the selected line, so the fields are emptied and disabled along with it. A
  // race has to be clicked again before it can be edited.
  FillRaceList();
  ClearRaceControls();
  MenuFileSaveAs->setEnabled(AValue->GetRaceCount() > 0);
}

void TFormRaceList::FillRaceList()
{
  ListBoxRaceList->clear();
  for (Integer I = 0; FRaces && I < FRaces->GetRaceCount(); ++I)
    ListBoxRaceList->addItem(AnsiToQString(FRaces->GetRace(I)->Name));
}

TXRace* TFormRaceList::SelectedRace() const
{
  // Without a current line the row is -1 and is passed on as it is; callers test the result for
  // null before using it.
  return FRaces ? FRaces->GetRace(ListBoxRaceList->currentRow()) : nullptr;
}

void TFormRaceList::ListBoxRaceListClick()
{
  if (SelectedRace())
    ShowRace();
}

// Copies the selected race into the controls and enables them last, once they show its values.
void TFormRaceList::ShowRace()
{
  TXRace* R = SelectedRace();
  if (!R)
    return;
  {
    // Unblocked, setPlainText would fire textChanged, and the handler would write the text back
    // and mark the list changed merely for showing a race.
    const QSignalBlocker Block(MemoRaceListDescription);
    MemoRaceListDescription->setPlainText(AnsiToQString(R->Description));
  }
  TXFrmTools::SetControlInt(EditRaceListPriority, R->Priority);
  TXFrmTools::SetControlInt(EditTag, R->Tag);
  TXFrmTools::SetControlBool(CheckBoxRaceEnabled, R->Enabled);
  TXFrmTools::SetControlText(EditRaceListObjectCollection, R->ObjectCollection()->FileName());
  TXFrmTools::SetControlBool(CheckBoxRaceListGlobalStateMachineEnabled, R->GlobalStateMachineEnabled);
  TXFrmTools::SetControlText(EditRaceListGlobalStateMachine, R->GlobalStateMachine()->FileName());
  TXFrmTools::SetControlInt(EditRaceListGlobalStateMachineInterval, R->GlobalStateMachineInterval);
  TXFrmTools::SetControlBool(CheckBoxRaceListGroupsStateMachineEnabled, R->GroupsStateMachineEnabled);
  TXFrmTools::SetControlText(EditRaceListGroupsStateMachine, R->GroupsStateMachine()->FileName());
  TXFrmTools::SetControlInt(EditRaceListGroupsStateMachineInterval, R->GroupsStateMachineInterval);
  for (QWidget* W : FRaceControls)
    W->setEnabled(true);
}

// The counterpart of ShowRace, used when the binding changes or a race is removed: every field
// goes blank, then the controls and their labels are disabled.
void TFormRaceList::ClearRaceControls()
{
  for (QCheckBox* Box : {CheckBoxRaceEnabled, CheckBoxRaceListGlobalStateMachineEnabled, CheckBoxRaceListGroupsStateMachineEnabled})
    TXFrmTools::SetControlBool(Box, false);
  {
    // Clearing must not reach the write handler, which would wipe the description of a race that
    // is still selected.
    const QSignalBlocker Block(MemoRaceListDescription);
    MemoRaceListDescription->clear();
  }
  for (QLineEdit* Edit : {EditRaceListPriority, EditTag, EditRaceListObjectCollection, EditRaceListGlobalStateMachine,
                          EditRaceListGlobalStateMachineInterval, EditRaceListGroupsStateMachine,
                          EditRaceListGroupsStateMachineInterval})
    TXFrmTools::SetControlText(Edit, String());
  for (QWidget* W : FRaceControls)
    W->setEnabled(false);
}

void TFormRaceList::ButtonRaceAddClick()
{
  if (!FRaces)
    return;
  String Name;
  if (!AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  // The name is set before the list is refilled, so the new line already shows it.
  FRaces->AddRace()->Name = Name;
  FillRaceList();
  // The list now holds at least one race, so it can be saved.
  MenuFileSaveAs->setEnabled(true);
  Changed();
}

void TFormRaceList::ButtonRaceNameEditClick()
{
  TXRace* R = SelectedRace();
  String Name;
  if (!R || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  R->Name = Name;
  // Only the line's text changes, with no refill, so the race stays selected and its fields stay
  // shown.
  ListBoxRaceList->currentItem()->setText(AnsiToQString(Name));
  Changed();
}

void TFormRaceList::ButtonRaceRemoveClick()
{
  TXRace* R = SelectedRace();
  if (!R)
    return;
  // A race the map's players or objects still use would leave them with a freed race.
  if (const String Use = RaceInUse(*R); !Use.empty()) {
    RaceFormsRefuse("The race " + R->Name + " cannot be removed: " + Use);
    return;
  }
  Changed();
  // The row is read before the refill below, which would lose it. R points to the deleted race
  // from here on and must not be used again.
  FRaces->DeleteRace(ListBoxRaceList->currentRow());
  FillRaceList();
  ClearRaceControls();
  // Removing the only race leaves a count of 0 and turns saving off.
  MenuFileSaveAs->setEnabled(FRaces->GetRaceCount() > 0);
}

// Opens the nested window on the selected race's own collection, so changes made there are in the
// race as soon as they happen.
void TFormRaceList::ButtonRaceListObjectCollectionEditClick()
{
  TXRace* R = SelectedRace();
  if (!R)
    return;
  TFormObjectCollection* Collection = GetFormObjectCollection();
  Collection->SetFileName(R->ObjectCollection()->FileName());
  Collection->SetClassObjectCollection(R->ObjectCollection());
  Collection->ShowModal();
  // The collection's path may have changed in the nested window. Binding the same list again drops
  // the selection and empties the fields, but keeps FModified.
  SetClassRaces(FRaces);
}

void TFormRaceList::ButtonRaceListStateMachineEditClick(bool AGlobal)
{
  TXRace* R = SelectedRace();
  if (!R)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(AGlobal ? R->GlobalStateMachine() : R->GroupsStateMachine());
  Editor->ShowModal();
  // The editor is unbound once it closes, so it does not keep a pointer to a machine whose race
  // may be deleted later.
  Editor->SetStateMachine(nullptr);
}

// Every reason to refuse is checked before anything is replaced, so a cancelled dialog, a race in
// use or a bad file leaves the current list and its file name as they were.
void TFormRaceList::OpenClick()
{
  if (!FRaces)
    return;
  String Name;
  if (!ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", Filename, "Plain text files (*.cfg)|*.cfg", "", Name))
    return;
  // One race in use is enough to refuse, since loading replaces the whole list.
  for (Integer I = 0; I < FRaces->GetRaceCount(); ++I)
    if (const String Use = RaceInUse(*FRaces->GetRace(I)); !Use.empty()) {
      RaceFormsRefuse(Name + ": the races cannot be replaced: " + Use);
      return;
    }
  // A trial parse into a throwaway document; the real load below reads the file again.
  TQVRParserEx Document;
  if (const String Problem = RaceFormsParse(Name, Document); !Problem.empty()) {
    RaceFormsRefuse(Name + ": not a race list (" + Problem + ")");
    return;
  }
  Filename = Name;
  {
    const TPersonsFileScope Persons;
    FRaces->LoadFromFile(Name);
  }
  // The pointer is the same as before, so SetClassRaces treats this as a rebind and keeps
  // FModified; that is why it is reset by hand on the next line.
  SetClassRaces(FRaces);
  FModified = false;
  // Overrides the count test in SetClassRaces: after a load, saving is offered even for a list
  // without races.
  MenuFileSaveAs->setEnabled(true);
}

// Answers true only after the file was written, and false when no list is bound or the dialog was
// cancelled.
bool TFormRaceList::SaveAsClick()
{
  if (!FRaces)
    return false;
  String Name;
  if (!ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save as...", Filename, "CFG (*.cfg)|*.cfg", "cfg", Name))
    return false;
  // Remembered as the dialog's next starting point and as the file that closing the window writes
  // to.
  Filename = Name;
  {
    const TPersonsFileScope Persons;
    FRaces->SaveToFile(Name);
  }
  SetClassRaces(FRaces);
  FModified = false;
  return true;
}

void TFormRaceList::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  // ACanClose is never changed, so neither a declined question nor a cancelled dialog holds the
  // window open. After declining, FModified stays set and the question returns at the next close,
  // as long as the same list is bound.
  if (!FRaces || !FModified || !AskSaveChanges())
    return;
  // A list that was neither opened from a file nor saved to one has no name yet, so the person is
  // asked for it.
  if (Filename.empty()) {
    SaveAsClick();
    return;
  }
  const TPersonsFileScope Persons;
  // Writes straight to the known file without a dialog.
  FRaces->SaveToFile(Filename);
  FModified = false;
}

TFormRaceList* GetFormRaceList()
{
  return GetSlotWindow<TFormRaceList>();
}

void FreeFormRaceList()
{
  FreeSlotWindow<TFormRaceList>();
}

// ---- object collection

TFormObjectCollection::TFormObjectCollection(QWidget* AParent) : TForm(AParent)
{
  // Builds the menu, the item buttons and the grid, connects them, and ends in the unbound state,
  // where the grid is blank and only the Add button among the item buttons stays enabled.
  setObjectName("FormObjectCollection");
  setWindowTitle("FormObjectCollection");
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  QMenu* File = Menu->addMenu("File");
  MenuFileOpen = AddWindowCommand(File, "MenuFileOpen", "Open", [this] { OpenClick(); });
  MenuFileSaveAs = AddWindowCommand(File, "MenuFileSaveAs", "Save as...", [this] { SaveAsClick(); });
  QMenu* Search = Menu->addMenu("Search");
  MenuSearchRaceName = AddWindowCommand(Search, "MenuSearchRaceName", "Race Name", [this] { SearchClick(false); });
  MenuSearchBaseName = AddWindowCommand(Search, "MenuSearchBaseName", "Base Name", [this] { SearchClick(true); });
  Layout->setMenuBar(Menu);
  auto* Buttons = new QHBoxLayout;
  SpeedButtonObjectCollectionItemAdd = NamedToolButton(this, "SpeedButtonObjectCollectionItemAdd", "Add");
  SpeedButtonObjectCollectionItemRemove = NamedToolButton(this, "SpeedButtonObjectCollectionItemRemove", "Remove");
  SpeedButtonObjectCollectionItemProperties = NamedToolButton(this, "SpeedButtonObjectCollectionItemProperties", "Properties");
  SpeedButtonObjectCollectionItemLodActor = NamedToolButton(this, "SpeedButtonObjectCollectionItemLodActor", "LodActor");
  for (QToolButton* B : {SpeedButtonObjectCollectionItemAdd, SpeedButtonObjectCollectionItemRemove,
                         SpeedButtonObjectCollectionItemProperties, SpeedButtonObjectCollectionItemLodActor})
    Buttons->addWidget(B);
  Buttons->addStretch();
  Layout->addLayout(Buttons);
  // Three columns, row 0 the headers (as the grid's fixed row), whole rows selected.
  StringGridObjectCollection = new QTableWidget(2, 3, this);
  StringGridObjectCollection->setObjectName("StringGridObjectCollection");
  StringGridObjectCollection->horizontalHeader()->hide();
  StringGridObjectCollection->verticalHeader()->hide();
  StringGridObjectCollection->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridObjectCollection->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridObjectCollection->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridObjectCollection->horizontalHeader()->setStretchLastSection(true);
  StringGridObjectCollection->setColumnWidth(0, 140);
  StringGridObjectCollection->setColumnWidth(1, 160);
  Layout->addWidget(StringGridObjectCollection, 1);
  connect(StringGridObjectCollection, &QTableWidget::itemClicked, this, Guarded([this] { StringGridObjectCollectionClick(); }));
  connect(SpeedButtonObjectCollectionItemAdd, &QToolButton::clicked, this, Guarded([this] { ItemAddClick(); }));
  connect(SpeedButtonObjectCollectionItemRemove, &QToolButton::clicked, this, Guarded([this] { ItemRemoveClick(); }));
  connect(SpeedButtonObjectCollectionItemProperties, &QToolButton::clicked, this, Guarded([this] { ItemPropertiesClick(); }));
  connect(SpeedButtonObjectCollectionItemLodActor, &QToolButton::clicked, this, Guarded([this] { ItemLodActorClick(); }));
  // When the holder runs this callback the window unbinds itself: the grid goes blank and saving
  // is turned off, so it no longer shows types it cannot reach.
  FCollection.OnEmptied = [this] { SetClassObjectCollection(nullptr); };
  resize(480, 400);
  // Has to come last, because it touches the menu entry, the grid and the buttons created above.
  SetClassObjectCollection(nullptr);
}

TFormObjectCollection::~TFormObjectCollection() = default;

void TFormObjectCollection::SetClassObjectCollection(TXObjectCollection* AValue)
{
  // Taken before Set replaces the old pointer. A collection bound afresh starts unmodified and
  // brings its own file name; the same one bound again keeps the unsaved mark and the name chosen
  // in this window.
  const bool Same = AValue == FCollection.Get();
  FCollection.Set(AValue);
  if (AValue) {
    if (!Same) {
      FModified = false;
      FFileName = AValue->FileName();
    }
    MenuFileSaveAs->setEnabled(AValue->Count() > 0);
  } else {
    MenuFileSaveAs->setEnabled(false);
  }
  FillGrid();
  EnableItemButtons();
}

void TFormObjectCollection::FillGrid()
{
  QTableWidget* G = StringGridObjectCollection;
  TXObjectCollection* C = FCollection.Get();
  const int Types = C ? C->Count() : 0;
  G->clearContents();
  // At least one line stays below the headers: 0 or 1 types give 2 rows, 3 types give 4.
  G->setRowCount(std::max(2, Types + 1));
  const char* const Headers[] = {"Race Name", "Base Name", "Base ID"};
  for (int Col = 0; Col < 3; ++Col) {
    auto* Header = new QTableWidgetItem(Headers[Col]);
    // Enabled but not selectable, so the header row does not behave like a type.
    Header->setFlags(Qt::ItemIsEnabled);
    Header->setBackground(G->palette().button());
    G->setItem(0, Col, Header);
  }
  for (int Row = 1; Row < G->rowCount(); ++Row) {
    const TXObjectItem* Type = C ? C->GetItem(Row - 1) : nullptr;
    // The column headed "Base ID" shows the type's Priority().
    const String Cells[] = {Type ? Type->RaceName() : String(), Type ? Type->BaseName() : String(),
                            Type ? IntToStr(Type->Priority()) : String()};
    for (int Col = 0; Col < 3; ++Col)
      G->setItem(Row, Col, new QTableWidgetItem(AnsiToQString(Cells[Col])));
  }
}

// Goes by the number of types, not by the selection, so the buttons can be enabled with no type
// selected. Their handlers therefore check SelectedItem themselves.
void TFormObjectCollection::EnableItemButtons()
{
  const bool Any = FCollection && FCollection->Count() > 0;
  for (QToolButton* B : {SpeedButtonObjectCollectionItemRemove, SpeedButtonObjectCollectionItemProperties,
                         SpeedButtonObjectCollectionItemLodActor})
    B->setEnabled(Any);
}

// Refreshes grid, buttons and menu after a nested editor or a save, without touching FModified or
// the file name.
void TFormObjectCollection::Rebind()
{
  SetClassObjectCollection(FCollection.Get());
}

TXObjectItem* TFormObjectCollection::SelectedItem() const
{
  // Takes off the header row: row 3 is type 2. The header row gives -1 and no current row gives
  // -2, so callers must test for null.
  return FCollection ? FCollection->GetItem(StringGridObjectCollection->currentRow() - 1) : nullptr;
}

void TFormObjectCollection::StringGridObjectCollectionClick()
{
  EnableItemButtons();
}

void TFormObjectCollection::ItemAddClick()
{
  if (!FCollection)
    return;
  // No name is asked for here; the Properties and LodActor buttons lead to the editors for the new
  // type.
  FCollection->AddItem();
  FillGrid();
  FModified = true;
  MenuFileSaveAs->setEnabled(true);
  EnableItemButtons();
}

void TFormObjectCollection::ItemRemoveClick()
{
  TXObjectItem* Type = SelectedItem();
  if (!FCollection || FCollection->Count() == 0 || !Type)
    return;
  // Placed objects keep their type's set as the parent of their own.
  if (const Integer Placed = GameObjectsOfType(*Type); Placed > 0) {
    RaceFormsRefuse(Format("The type %s cannot be removed: the map holds %d game objects of it", Type->BaseName().c_str(), Placed));
    return;
  }
  // The grid row is one ahead of the type's index because of the headers. Type must not be used
  // after this call.
  FCollection->Delete(StringGridObjectCollection->currentRow() - 1);
  FillGrid();
  FModified = true;
  MenuFileSaveAs->setEnabled(FCollection->Count() > 0);
  EnableItemButtons();
}

void TFormObjectCollection::ItemPropertiesClick()
{
  TXObjectItem* Type = SelectedItem();
  if (!Type)
    return;
  TFormProperties* Properties = GetFormProperties();
  // The properties window works on the type's own set, so edits there need no copying back.
  Properties->EnableEditing();
  Properties->SetClassProperties(Type->Properties());
  Properties->FileName = Type->PropertiesFileName();
  Properties->ShowModal();
  // Unbound after closing, so the window does not go on pointing at the set of a type that may be
  // removed.
  Properties->SetClassProperties(nullptr);
  // The names in the grid may have been edited, so it is filled again.
  Rebind();
}

void TFormObjectCollection::ItemLodActorClick()
{
  TXObjectItem* Type = SelectedItem();
  if (!Type)
    return;
  OpenTypeActorEditor(*Type);
  Rebind();
}

void TFormObjectCollection::SearchClick(bool ABase)
{
  if (!FCollection)
    return;
  String Text;
  if (!AskWindowText("Input Box", "Prompt", ABase ? "Enter Base Name" : "Enter Rase Name", Text))
    return;
  // Looks for an exact match and does not stop at the first: with matches at types 1 and 4, row 5
  // ends up current. No match leaves the selection where it was.
  for (Integer I = 0; I < FCollection->Count(); ++I)
    if (const TXObjectItem* Type = FCollection->GetItem(I); (ABase ? Type->BaseName() : Type->RaceName()) == Text)
      StringGridObjectCollection->setCurrentCell(I + 1, 0);
}

// Follows the same order as opening a race list: choose, check use, try the file, then load. A
// refusal leaves the collection and the file name untouched.
void TFormObjectCollection::OpenClick()
{
  TXObjectCollection* C = FCollection.Get();
  if (!C)
    return;
  String Name;
  if (!ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", FFileName,
                                   "Plain text files (*.objectcollection)|*.objectcollection", "objectcollection", Name))
    return;
  // A single type with placed objects blocks the load, and the message names the first such type
  // with its count.
  for (Integer I = 0; I < C->Count(); ++I)
    if (const Integer Placed = GameObjectsOfType(*C->GetItem(I)); Placed > 0) {
      RaceFormsRefuse(Format("%s: the types cannot be replaced: the map holds %d game objects of %s", Name.c_str(), Placed,
                             C->GetItem(I)->BaseName().c_str()));
      return;
    }
  TQVRParserEx Document;
  String Problem = RaceFormsParse(Name, Document);
  // Parsing alone is not enough, since other text documents parse too. The first section must hold
  // the key "ObjectItems"; the section is tested first because a document may have none.
  if (Problem.empty() && !(Document.Section(0) && Document.Section(0)->FindKey("ObjectItems")))
    Problem = "no \"ObjectItems\" in its first section";
  if (!Problem.empty()) {
    RaceFormsRefuse(Name + ": not an object collection (" + Problem + ")");
    return;
  }
  // The old lines go before the types behind them are replaced; FillGrid then builds the new ones.
  StringGridObjectCollection->clearContents();
  FFileName = Name;
  {
    const TPersonsFileScope Persons;
    C->LoadFromFile(Name);
  }
  FillGrid();
  MenuFileSaveAs->setEnabled(C->Count() > 0);
  EnableItemButtons();
}

bool TFormObjectCollection::SaveAsClick()
{
  TXObjectCollection* C = FCollection.Get();
  String Name;
  // C is tested first, so the dialog never opens without a collection. An empty name counts as
  // cancelled.
  if (!C || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save as...", FFileName,
                                         "Plain text files (*.objectcollection)|*.objectcollection", "objectcollection", Name) ||
      Name.empty())
    return false;
  FFileName = Name;
  {
    const TPersonsFileScope Persons;
    C->SaveToFile(Name);
  }
  Rebind();
  // Rebind keeps the unsaved mark for the same collection, so it is cleared here once the file is
  // written.
  FModified = false;
  return true;
}

void TFormObjectCollection::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  TXObjectCollection* C = FCollection.Get();
  // As in the race list, ACanClose stays as it was given, and declining to save keeps FModified
  // for the next close.
  if (!C || !FModified || !AskSaveChanges())
    return;
  // With no file name known, saving goes through the dialog, which does its own bookkeeping.
  if (FFileName.empty()) {
    SaveAsClick();
    return;
  }
  {
    const TPersonsFileScope Persons;
    C->SaveToFile(FFileName);
  }
  // FFileName may differ from the path the collection holds, so the collection is told which file
  // it now lives in.
  C->SetFileName(FFileName);
  FModified = false;
}

TFormObjectCollection* GetFormObjectCollection()
{
  return GetSlotWindow<TFormObjectCollection>();
}

void FreeFormObjectCollection()
{
  FreeSlotWindow<TFormObjectCollection>();
}

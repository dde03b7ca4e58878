/*
 * Edits sound libraries in two windows: one lists the samples of a library with their default
 * settings, the other lists the libraries of a collection and opens the first window on the chosen
 * one. In both, a list row is the index of the object it shows, so a list is refilled after
 * entries are added or removed. Choosing a row fills the detail controls, and their handlers write
 * straight into the chosen object and mark the window as changed. Files are parsed on trial before
 * an open replaces anything, and closing a changed window offers to save it.
 */
#include "editor/environment/sound_library_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/pfx_controls.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/color_tables.h"
#include "game/environment/sound_library.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"

namespace {

const char* const SlbLibraryFilter = "Plain text files (*.snd)|*.snd";
const char* const SlbCollectionFilter = "Plain text files (*.slc)|*.slc";

using TSampleField = TSoundField<TQVRSoundSample>;
// Each row gives the label, the control's name, the text format, the value used when the text is
// no number, and the getter and setter. Emptying EditSoundDefFrequency, for example, writes -1. No
// row asks for a spin edit or a range, so numbers reach the setters unclamped. Whole fields are
// parsed as Integer first, so casting the double back loses nothing.
const TSampleField SlbSampleFields[] = {
  {"Sound DefPriority", "EditSoundDefPriority", sffWhole, 100, [](const TQVRSoundSample& S) -> double { return S.DefPriority(); },
   [](TQVRSoundSample& S, double V) { S.SetDefPriority(Integer(V)); }},
  {"Sound DefVolume", "EditSoundDefVolume", sffGeneral, 1.0, [](const TQVRSoundSample& S) -> double { return S.DefVolume(); },
   [](TQVRSoundSample& S, double V) { S.SetDefVolume(Single(V)); }},
  {"Sound DefMinDistance", "EditSoundDefMinDistance", sffGeneral, 1.0,
   [](const TQVRSoundSample& S) -> double { return S.DefMinDistance(); },
   [](TQVRSoundSample& S, double V) { S.SetDefMinDistance(Single(V)); }},
  {"Sound DefMaxDistance", "EditSoundDefMaxDistance", sffGeneral, 100.0,
   [](const TQVRSoundSample& S) -> double { return S.DefMaxDistance(); },
   [](TQVRSoundSample& S, double V) { S.SetDefMaxDistance(Single(V)); }},
  {"Def Inside ConeAngle", "EditSoundDefInsideConeAngle", sffGeneral, 360.0,
   [](const TQVRSoundSample& S) -> double { return S.DefInsideConeAngle(); },
   [](TQVRSoundSample& S, double V) { S.SetDefInsideConeAngle(Single(V)); }},
  {"Def Outside ConeAngle", "EditSoundDefOutsideConeAngle", sffGeneral, 360.0,
   [](const TQVRSoundSample& S) -> double { return S.DefOutsideConeAngle(); },
   [](TQVRSoundSample& S, double V) { S.SetDefOutsideConeAngle(Single(V)); }},
  {"Def ConeOutside Volume", "EditSoundDefConeOutsideVolume", sffGeneral, 0,
   [](const TQVRSoundSample& S) -> double { return S.DefConeOutsideVolume(); },
   [](TQVRSoundSample& S, double V) { S.SetDefConeOutsideVolume(Single(V)); }},
  {"Def Nb Loops", "EditSoundDefNbLoops", sffWhole, 1, [](const TQVRSoundSample& S) -> double { return S.DefNbLoops(); },
   [](TQVRSoundSample& S, double V) { S.SetDefNbLoops(Integer(V)); }},
  {"Def Frequency", "EditSoundDefFrequency", sffWhole, -1, [](const TQVRSoundSample& S) -> double { return S.DefFrequency(); },
   [](TQVRSoundSample& S, double V) { S.SetDefFrequency(Integer(V)); }},
  {"Sound DefRandomOffset", "EditSoundDefRandomOffset", sffWhole, 0,
   [](const TQVRSoundSample& S) -> double { return S.DefRandomOffset(); },
   [](TQVRSoundSample& S, double V) { S.SetDefRandomOffset(Integer(V)); }},
};
// The random offset has to stay the last row of the table: ClearSample uses this index, 9 with the
// ten rows above, to show "0" there where the other fields go blank.
constexpr size_t cRandomOffsetField = std::size(SlbSampleFields) - 1;

// The order matters, because a row's index is cast to TQVRSoundVolumeGroup when chosen and a
// sample's group is used as the row when shown.
const char* const SlbVolumeModes[] = {"svgSFX", "svgAmbient", "svgMusic", "svgInterface", "svgVoice"};

// The menu bar with "File" > "Open" and "Save As" (MenuOpen, MenuSaveAs); answers Save As.
QAction* SlbFileMenu(TForm* AWindow, QVBoxLayout* ALayout, std::function<void()> AOpen, std::function<void()> ASaveAs)
{
  auto* Menus = new QMenuBar(AWindow);
  // Keeps the menu inside the window on platforms that would otherwise move it to a shared bar at
  // the top of the screen.
  Menus->setNativeMenuBar(false);
  QMenu* File = Menus->addMenu("File");
  AddWindowCommand(File, "MenuOpen", "Open", std::move(AOpen));
  QAction* SaveAs = AddWindowCommand(File, "MenuSaveAs", "Save As", std::move(ASaveAs));
  ALayout->setMenuBar(Menus);
  return SaveAs;
}

// Reads AFileName whole as a property-tree document into ADocument: false for a name that is
// missing or refused, or (AParseFailed set) one that does not parse. The windows show no messages of
// their own: a file that does not read changes nothing.
bool SlbReadDocument(const String& AFileName, TQVRParserEx& ADocument, const char* AWhat, bool* AParseFailed = nullptr)
{
  try {
    return XEnvironmentReadDocument(AFileName, ADocument, AWhat);
  } catch (const EReadError&) {
    // Set on a parse failure and never cleared here, so the caller starts it at false. Exceptions
    // other than EReadError pass through to the caller.
    if (AParseFailed)
      *AParseFailed = true;
    return false;
  }
}

// The map plays from the libraries the project's resource names: after the project's list changed,
// they are found again by name (none where the name went), so nothing keeps a library that went.
void SlbRelinkMapLibraries(const TXSoundLibraryCollection* ACollection)
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  TXResource* R = P ? P->Resource() : nullptr;
  // Writing the key's own value back is what makes the resource look the libraries up again. A
  // collection that is not the one of the open project leaves the resource alone.
  if (R && R->SoundLibraryCollection() == ACollection)
    R->SetKeyFileName(rkSoundLibraryAmbientName, R->Value(rkSoundLibraryAmbientName));
}

}  // namespace

std::span<const TSoundField<TQVRSoundSample>> SoundSampleFields()
{
  // The table has static storage, so the span stays valid for as long as the program runs.
  return SlbSampleFields;
}

// ---- the library window

TFormSoundLibrary::TFormSoundLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormSoundLibrary");
  setWindowTitle("FormSoundLibrary");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QVBoxLayout(this);
  // The layout holds the window at its size hint, so the user cannot resize it.
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  MenuSaveAs = SlbFileMenu(this, Layout, [this] { OpenClick(); }, [this] { SaveAsClick(); });
  auto* Body = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  ListBoxSoundLibrary = PfxList(this, "ListBoxSoundLibrary", [this] { ShowSample(); });
  Left->addWidget(ListBoxSoundLibrary, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(PfxButton(this, "ButtonSoundNameAdd", "Add", [this] { ButtonAddClick(); }));
  FRemove = PfxButton(this, "ButtonSoundNameRemove", "Remove", [this] { ButtonRemoveClick(); });
  Buttons->addWidget(FRemove);
  Left->addLayout(Buttons);
  Body->addLayout(Left, 1);

  auto* Grid = new QGridLayout;
  int Row = 0;
  // Adds one labelled edit at the current grid row and moves Row on. The handler comes as a member
  // pointer, so Name and Sound Path share this code, and both widgets join FDetails to be enabled
  // and disabled with the rest.
  const auto TextRow = [&](const char* ALabel, const char* AName, void (TFormSoundLibrary::*AChanged)()) {
    auto* Label = new QLabel(ALabel, this);
    QLineEdit* Edit = PfxEdit(this, AName, [this, AChanged] { (this->*AChanged)(); });
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(Edit, Row++, 1);
    FDetails.insert(FDetails.end(), {Label, Edit});
    return Edit;
  };
  FName = TextRow("Name", "EditSoundName", &TFormSoundLibrary::NameChanged);
  FPath = TextRow("Sound Path", "EditSoundPath", &TFormSoundLibrary::PathChanged);
  // Row is passed by reference and moves on by one per field: name and path take rows 0 and 1, the
  // ten fields 2 to 11, so the check box lands on row 12 and the volume mode on 13.
  FFields = SoundFieldRows<TQVRSoundSample>(this, Grid, Row, SlbSampleFields, [this](size_t I) { FieldChanged(I); });
  FDetails.insert(FDetails.end(), FFields.Labels.begin(), FFields.Labels.end());
  FDetails.insert(FDetails.end(), FFields.Controls.begin(), FFields.Controls.end());
  CheckBoxDefKillSndOutOfRad = PfxCheckBox(this, "CheckBoxDefKillSndOutOfRad", "Def KillSndOutOfRad", [this] {
    if (TQVRSoundSample* S = SelectedSample()) {
      S->SetDefKillSndOutOfRad(CheckBoxDefKillSndOutOfRad->isChecked());
      SetChanged();
    }
  });
  Grid->addWidget(CheckBoxDefKillSndOutOfRad, Row++, 1);
  // Editable, as the list of groups always was; only a chosen row is written.
  ComboBoxVolumeMode = new QComboBox(this);
  ComboBoxVolumeMode->setObjectName("ComboBoxVolumeMode");
  ComboBoxVolumeMode->setEditable(true);
  ComboBoxVolumeMode->setInsertPolicy(QComboBox::NoInsert);
  for (const char* Mode : SlbVolumeModes)
    ComboBoxVolumeMode->addItem(Mode);
  // Connected after the rows are added, so filling the combo box does not reach the handler.
  connect(ComboBoxVolumeMode, &QComboBox::currentIndexChanged, this, Guarded([this] {
            TQVRSoundSample* S = SelectedSample();
            const int Mode = ComboBoxVolumeMode->currentIndex();
            // Index -1 means that no row is chosen. The upper bound keeps the cast below within
            // the volume groups.
            if (S && Mode >= 0 && Mode < cSoundVolumeGroupCount) {
              S->SetVolumeGroup(TQVRSoundVolumeGroup(Mode));
              SetChanged();
            }
          }));
  auto* ModeLabel = new QLabel("VolumeMode", this);
  Grid->addWidget(ModeLabel, Row, 0);
  Grid->addWidget(ComboBoxVolumeMode, Row++, 1);
  // Remove belongs to the details, so it can be pressed only while a sample is shown; Add stays
  // enabled, since it needs no selection.
  FDetails.insert(FDetails.end(), {CheckBoxDefKillSndOutOfRad, ModeLabel, ComboBoxVolumeMode, FRemove});
  Grid->setRowStretch(Row, 1);
  Body->addLayout(Grid, 1);
  Layout->addLayout(Body, 1);

  // Runs when FLibrary loses its library. The list is emptied first, so that no row is left that
  // could stand for a sample of it.
  FLibrary.OnEmptied = [this] {
    SoundFillList(ListBoxSoundLibrary, {}, -1);
    ClearSample();
    MenuSaveAs->setEnabled(false);
  };
  ClearSample();
  MenuSaveAs->setEnabled(false);
}

TFormSoundLibrary::~TFormSoundLibrary() = default;

void TFormSoundLibrary::SetClassSoundLibrary(TXSoundLibrary* ALibrary)
{
  // A null library ends here, before the file name, the list or the details are touched by this
  // method.
  FLibrary.Set(ALibrary);
  if (!ALibrary)
    return;
  // Why: a name left from another library would make "Yes" on closing write this one over it.
  Filename = ALibrary->FileNameLibrary();
  // A newly bound library has nothing to save yet. OpenClick calls this method too and enables the
  // command again afterwards.
  MenuSaveAs->setEnabled(false);
  FillSamples();
  ClearSample();
}

void TFormSoundLibrary::FillSamples()
{
  // Names go in by sample index and nothing is removed or sorted, which is what lets
  // SelectedSample use the row as an index. Without a library the list ends up empty. The refill
  // leaves no row selected, so callers that still show a sample's details call ClearSample after
  // it.
  std::vector<String> Names;
  if (TXSoundLibrary* L = FLibrary.Get()) {
    Names.reserve(size_t(L->GetSampleCount()));
    for (Integer I = 0; I < L->GetSampleCount(); ++I)
      Names.push_back(L->GetSample(I)->Name());
  }
  SoundFillList(ListBoxSoundLibrary, Names, -1);
}

TQVRSoundSample* TFormSoundLibrary::SelectedSample() const
{
  TXSoundLibrary* L = FLibrary.Get();
  const int Row = ListBoxSoundLibrary->currentRow();
  // Null when there is no library or no current row. The handlers rely on this test to ignore
  // changes while no sample is chosen.
  return L && Row >= 0 && Row < ListBoxSoundLibrary->count() ? L->GetSample(Row) : nullptr;
}

void TFormSoundLibrary::ClearSample()
{
  for (QWidget* W : FDetails)
    W->setEnabled(false);
  PfxShow(FName, String());
  PfxShow(FPath, String());
  // Blank text instead of a number shows that no sample is chosen. SoundShowFieldText blocks the
  // signals, so the blanks are not read back as defaults.
  for (size_t I = 0; I < FFields.Controls.size(); ++I)
    SoundShowFieldText(FFields.Controls[I], I == cRandomOffsetField ? "0" : String());
  const QSignalBlocker QuietCheck(CheckBoxDefKillSndOutOfRad);
  CheckBoxDefKillSndOutOfRad->setChecked(false);
  const QSignalBlocker QuietMode(ComboBoxVolumeMode);
  ComboBoxVolumeMode->setCurrentIndex(0);
}

void TFormSoundLibrary::ShowSample()
{
  TQVRSoundSample* S = SelectedSample();
  // With no row selected the details stay as they are; blanking them is left to ClearSample.
  if (!S)
    return;
  for (QWidget* W : FDetails)
    W->setEnabled(true);
  PfxShow(FName, S->Name());
  PfxShow(FPath, S->Path());
  SoundShowFields<TQVRSoundSample>(SlbSampleFields, FFields, *S);
  const QSignalBlocker QuietCheck(CheckBoxDefKillSndOutOfRad);
  CheckBoxDefKillSndOutOfRad->setChecked(S->DefKillSndOutOfRad());
  // Without the blocker, showing a sample with another group would run the combo box's handler,
  // which would write the group back and mark the library as changed just for selecting a row.
  const QSignalBlocker QuietMode(ComboBoxVolumeMode);
  // The group serves as the row: group 2 shows "svgMusic", and choosing that row writes 2 back.
  ComboBoxVolumeMode->setCurrentIndex(S->VolumeGroup());
}

void TFormSoundLibrary::SetChanged()
{
  // FormCloseQuery reads this flag to decide whether to offer saving.
  FChanged = true;
  MenuSaveAs->setEnabled(true);
}

void TFormSoundLibrary::FieldChanged(size_t AIndex)
{
  if (TQVRSoundSample* S = SelectedSample()) {
    // Runs on each change of the text, not on leaving the edit. AIndex is the row of
    // SlbSampleFields: typing 0.5 into EditSoundDefVolume is field 1 and sets the volume to 0.5,
    // while emptying it sets the default 1.0 and leaves the edit empty.
    SoundWriteField<TQVRSoundSample>(SlbSampleFields, FFields, AIndex, *S);
    SetChanged();
  }
}

void TFormSoundLibrary::NameChanged()
{
  if (TQVRSoundSample* S = SelectedSample()) {
    S->SetName(QStringToAnsi(FName->text()));
    // Only the row's text is changed. Calling FillSamples here would drop the selection, and the
    // next typed character would then find no sample to rename. The current item exists, because
    // SelectedSample has just found its row.
    ListBoxSoundLibrary->currentItem()->setText(FName->text());
    SetChanged();
  }
}

void TFormSoundLibrary::PathChanged()
{
  if (TQVRSoundSample* S = SelectedSample()) {
    S->SetPath(QStringToAnsi(FPath->text()));
    SetChanged();
  }
}

void TFormSoundLibrary::ButtonAddClick()
{
  TXSoundLibrary* L = FLibrary.Get();
  String Name;
  // Cancelling the prompt leaves the library untouched and unmarked.
  if (!L || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  L->Samples()->AddSample()->SetName(Name);
  FillSamples();
  SetChanged();
}

void TFormSoundLibrary::ButtonRemoveClick()
{
  TXSoundLibrary* L = FLibrary.Get();
  const int Row = ListBoxSoundLibrary->currentRow();
  // A sample found here also proves that L is set and that Row is a valid index, so neither is
  // tested again below.
  if (!SelectedSample())
    return;
  SetChanged();
  L->Samples()->Delete(Row);
  // The rows after the deleted one have moved up by one, so the list is rebuilt before anyone
  // reads a row again. ClearSample then disables the details, Remove among them, until another row
  // is chosen.
  FillSamples();
  ClearSample();
}

void TFormSoundLibrary::OpenClick()
{
  TXSoundLibrary* L = FLibrary.Get();
  String Name;
  if (!L || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", Filename, SlbLibraryFilter, "snd", Name))
    return;
  // A file that does not read changes nothing. Reading a library takes only its samples' settings.
  const TPersonsFileScope Persons;
  // This document is only a trial read and is thrown away; LoadFromFile below reads the file again
  // into the library.
  TQVRParserEx Document;
  if (!SlbReadDocument(Name, Document, "sound library"))
    return;
  Filename = Name;
  L->LoadFromFile(Name);
  SetClassSoundLibrary(L);
  // Needed a second time, because SetClassSoundLibrary has just replaced Filename with the
  // library's own file name. Without it, saving on close would go to that file instead of the one
  // opened here. Save As is enabled after the call for the same reason, as the call disables it.
  Filename = Name;
  MenuSaveAs->setEnabled(true);
}

// False means that there is no library or that the dialog was cancelled; a file that cannot be
// written raises an exception instead.
bool TFormSoundLibrary::SaveAsClick()
{
  TXSoundLibrary* L = FLibrary.Get();
  String Name;
  if (!L || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save As", Filename, SlbLibraryFilter, "snd", Name))
    return false;
  Filename = Name;
  {
    const TPersonsFileScope Persons;
    if (!L->SaveToFile(Name))
      throw Exception(Name + " cannot be written");
  }
  // Why: no control names a library's file, so one without a file would stay unnamed in its
  // collection's list and read back empty; a library that has a file keeps it, and a file outside the
  // program folder is a copy, since the list's names are content and stay inside.
  String Inside, Outside;
  // The name stored is the one relative to the program folder. A library that was never saved
  // takes it from the first save inside that folder, and later saves under other names leave it
  // alone.
  if (L->FileNameLibrary().empty() && ProgramRelativeFileName(Name, Inside, Outside))
    L->SetFileNameLibrary(Inside);
  // Binding the library again refills the list, clears the selection and disables Save As. It also
  // resets Filename to the library's own file, so the saved name is put back on the next line.
  SetClassSoundLibrary(L);
  Filename = Name;
  return true;
}

void TFormSoundLibrary::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  TXSoundLibrary* L = FLibrary.Get();
  // The changed flag stays set while the window lives: every later close asks again.
  if (!L || !FChanged || !AskSaveChanges())
    return;
  // With no file to write to, the save goes through the Save As dialog, which asks for one.
  if (Filename.empty()) {
    SaveAsClick();
    return;
  }
  const TPersonsFileScope Persons;         // the file was chosen in a dialog
  if (!L->SaveToFile(Filename))
    throw Exception(Filename + " cannot be written");
}

// ---- the collection window

TFormSoundCollection::TFormSoundCollection(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormSoundCollection");
  setWindowTitle("FormSoundCollection");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QVBoxLayout(this);
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  MenuSaveAs = SlbFileMenu(this, Layout, [this] { OpenClick(); }, [this] { SaveAsClick(); });
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel("Sound Library Collection", this), 1);
  Top->addWidget(AddStayOnTopButton(this));
  Layout->addLayout(Top);
  ListBoxSoundCollection = PfxList(this, "ListBoxSoundCollection", [this] { ShowLibrary(); });
  Layout->addWidget(ListBoxSoundCollection, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(PfxButton(this, "ButtonSoundLibraryAdd", "Add", [this] { ButtonAddClick(); }));
  QPushButton* Remove = PfxButton(this, "ButtonSoundLibraryRemove", "Remove", [this] { ButtonRemoveClick(); });
  Buttons->addWidget(Remove);
  Layout->addLayout(Buttons);
  auto* NameLabel = new QLabel("Sound Library Name", this);
  Layout->addWidget(NameLabel);
  EditSoundLibraryName = PfxEdit(this, "EditSoundLibraryName", [this] { NameChanged(); });
  Layout->addWidget(EditSoundLibraryName);
  auto* Actions = new QHBoxLayout;
  QPushButton* Edit = PfxButton(this, "ButtonSoundLibraryEdit", "Edit", [this] { ButtonEditClick(); });
  QPushButton* Reload = PfxButton(this, "ButtonSoundLibraryReload", "Reload", [this] { ButtonReloadClick(); });
  Actions->addWidget(Edit);
  Actions->addWidget(Reload);
  Layout->addLayout(Actions);
  // These controls act on the chosen library, so they are enabled and disabled together; Add and
  // the list stay usable without one.
  FDetails = {Remove, NameLabel, EditSoundLibraryName, Edit, Reload};
  // Runs when FCollection loses its collection: the rows go first, then the details that described
  // one of them.
  FCollection.OnEmptied = [this] {
    SoundFillList(ListBoxSoundCollection, {}, -1);
    ClearLibrary();
    MenuSaveAs->setEnabled(false);
  };
  ClearLibrary();
  MenuSaveAs->setEnabled(false);
}

TFormSoundCollection::~TFormSoundCollection() = default;

void TFormSoundCollection::SetClassSoundCollection(TXSoundLibraryCollection* ACollection)
{
  // FFileName is not touched here, unlike Filename in the library window, so OpenClick and
  // SaveAsClick need not restore it after binding again.
  FCollection.Set(ACollection);
  if (!ACollection)
    return;
  MenuSaveAs->setEnabled(false);
  FillLibraries();
  ClearLibrary();
}

void TFormSoundCollection::FillLibraries()
{
  std::vector<String> Names;
  for (Integer I = 0; FCollection && I < FCollection->Count(); ++I)
    Names.push_back(FCollection->GetLibrary(I)->NameLibrary());
  SoundFillList(ListBoxSoundCollection, Names, -1);
}

TXSoundLibraryItem* TFormSoundCollection::SelectedItem() const
{
  const int Row = ListBoxSoundCollection->currentRow();
  return FCollection && Row >= 0 && Row < ListBoxSoundCollection->count() ? FCollection->GetLibrary(Row) : nullptr;
}

void TFormSoundCollection::ClearLibrary()
{
  for (QWidget* W : FDetails)
    W->setEnabled(false);
  PfxShow(EditSoundLibraryName, String());
}

void TFormSoundCollection::ShowLibrary()
{
  TXSoundLibraryItem* Item = SelectedItem();
  // Nothing selected leaves the edit and the buttons as ClearLibrary or the last selection set
  // them.
  if (!Item)
    return;
  for (QWidget* W : FDetails)
    W->setEnabled(true);
  PfxShow(EditSoundLibraryName, Item->NameLibrary());
}

void TFormSoundCollection::SetChanged()
{
  FChanged = true;
  MenuSaveAs->setEnabled(true);
}

void TFormSoundCollection::NameChanged()
{
  if (TXSoundLibraryItem* Item = SelectedItem()) {
    Item->SetNameLibrary(QStringToAnsi(EditSoundLibraryName->text()));
    // The row is renamed in place, since a refill would drop the selection while the user is still
    // typing.
    ListBoxSoundCollection->currentItem()->setText(EditSoundLibraryName->text());
    SetChanged();
  }
}

void TFormSoundCollection::ButtonAddClick()
{
  String Name;
  if (!FCollection || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  FCollection->AddLibrary()->SetNameLibrary(Name);
  // The refill selects nothing, so the new library has to be chosen in the list before it can be
  // edited.
  FillLibraries();
  SetChanged();
}

void TFormSoundCollection::ButtonRemoveClick()
{
  const int Row = ListBoxSoundCollection->currentRow();
  if (!SelectedItem())
    return;
  FCollection->Delete(Row);
  // Done straight after the deletion, before the windows are refreshed, so the project's resource
  // looks its ambient library up in the shortened list.
  SlbRelinkMapLibraries(FCollection.Get());
  FillLibraries();
  ClearLibrary();
  SetChanged();
}

void TFormSoundCollection::ButtonEditClick()
{
  TXSoundLibraryItem* Item = SelectedItem();
  if (!Item)
    return;
  TFormSoundLibrary* Library = GetFormSoundLibrary();
  // The library is bound before the window is shown, which refills it and drops what it showed for
  // an earlier one. ShowModal then returns only after that window is closed, so the selected item
  // cannot be removed here meanwhile.
  Library->SetClassSoundLibrary(Item->SoundLibrary());
  Library->ShowModal();
}

void TFormSoundCollection::ButtonReloadClick()
{
  if (TXSoundLibraryItem* Item = SelectedItem())
    Item->SoundLibrary()->Samples()->UnloadAll();
}

void TFormSoundCollection::OpenClick()
{
  String Name;
  if (!FCollection ||
      !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", FFileName, SlbCollectionFilter, "slc", Name))
    return;
  // The list and every library it names are read first: when one does not read, nothing changes. The
  // list may lie anywhere; the libraries it names are content and stay inside the program folder.
  TQVRParserEx Document;
  {
    const TPersonsFileScope Persons;
    if (!SlbReadDocument(Name, Document, "sound library list"))
      return;
  }
  // Each library is parsed into a document that lives for one turn of the loop, only to learn
  // whether it parses. With three libraries of which the second is broken, the method returns at
  // the second, and the collection and FFileName are still as they were.
  for (int I = 0; I < Document.Count(); ++I) {
    TQVRParserEx Library;
    bool Broken = false;
    // A library the list names that is missing loads as empty; one that does not parse stops here.
    SlbReadDocument(Document.Section(I)->GetValue("FileNameLibrary"), Library, "sound library", &Broken);
    if (Broken)
      return;
  }
  FFileName = Name;
  // Loads from the document parsed above, so the list itself is not read a second time.
  FCollection->LoadFromDocument(Document);
  // Loading has replaced the collection's libraries, so the map's library is looked up again
  // before the window is refilled.
  SlbRelinkMapLibraries(FCollection.Get());
  SetClassSoundCollection(FCollection.Get());
  // Comes after the binding, which disables the command.
  MenuSaveAs->setEnabled(true);
}

bool TFormSoundCollection::SaveAsClick()
{
  String Name;
  if (!FCollection ||
      !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save As", FFileName, SlbCollectionFilter, "slc", Name))
    return false;
  FFileName = Name;
  const TPersonsFileScope Persons;
  if (!FCollection->SaveToFile(Name))
    throw Exception(Name + " cannot be written");
  // Refills the list, clears the selection and disables Save As until the next change.
  SetClassSoundCollection(FCollection.Get());
  return true;
}

void TFormSoundCollection::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  // The changed flag stays set while the window lives: every later close asks again.
  if (!FCollection || !FChanged || !AskSaveChanges())
    return;
  // A collection that was neither opened from nor saved to a file in this window has no name yet,
  // so the dialog asks for one.
  if (FFileName.empty()) {
    SaveAsClick();
    return;
  }
  const TPersonsFileScope Persons;         // the file was chosen in a dialog
  if (!FCollection->SaveToFile(FFileName))
    throw Exception(FFileName + " cannot be written");
}

TFormSoundLibrary* GetFormSoundLibrary()
{
  return GetSlotWindow<TFormSoundLibrary>();
}

TFormSoundCollection* GetFormSoundCollection()
{
  return GetSlotWindow<TFormSoundCollection>();
}

void FreeSoundLibraryForms()
{
  // The collection window goes first, as it is the one that opens the library window.
  FreeSlotWindow<TFormSoundCollection>();
  FreeSlotWindow<TFormSoundLibrary>();
}

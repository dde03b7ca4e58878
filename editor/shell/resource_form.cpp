/*
 * Shows one project's resource configuration as a grid of captioned fields, built from a single
 * row table that also decides what each field and "..." button does. SetProject is the entry
 * point: it fills and enables the grid, and FProject stays null until that is done, so the
 * handlers ignore the changes made by the filling. Afterwards an edit goes from the field through
 * FieldChange into the TXResource, and ShowValue copies back what the resource kept. The controls,
 * their handlers and the table share one row index, so their order must agree.
 */
#include "editor/shell/resource_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/shell/font_forms.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/program_names.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/gui/buttons.h"
#include "game/project/project.h"
#include "game/terrain/decals.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

const std::vector<TFormResource::TRow>& TFormResource::Rows()
{
  // The order here is the order on screen and the index into FFields and FButtons, so a new row
  // needs no other change to get its controls. The columns are caption, key, kind, has a button,
  // window class, modal. The row with rkCount has no value behind it, and code that reads a value
  // by key has to step round it.
  static const std::vector<TRow> Table = {
    {"Name", rkName, rowText, false, nullptr},
    {"RacesFileName", rkRacesFileName, rowFile, true, "TFormRaceList"},
    {"EnvironmentFileName", rkEnvironmentFileName, rowFile, true, "TEnvironmentForm", true},
    {"DecalCollectionFileName", rkDecalCollectionFileName, rowFile, true, "TFormDecalCollection"},
    {"DecalCollectionMaterialFileName", rkDecalCollectionMaterialFileName, rowFile, true, "TFormMaterialLibrary"},
    {"ButtonCollectionFileName", rkButtonCollectionFileName, rowFile, true, "TFormButtonCollection"},
    {"ButtonCollectionMaterialFileName", rkButtonCollectionMaterialFileName, rowFile, true, "TFormMaterialLibrary"},
    {"TileBlockLibraryFileName", rkTileBlockLibraryFileName, rowFile, true, nullptr},
    {"CliffBlockSetLibraryFileName", rkCliffBlockSetLibraryFileName, rowFile, true, nullptr},
    {"CliffBlockSetLibraryMaterialsFileName", rkCliffBlockSetLibraryMaterialsFileName, rowFile, true, nullptr},
    {"TerrainSetlibraryFileName", rkTerrainSetLibraryFileName, rowFile, true, nullptr},
    {"SeasonSetLibraryFileName", rkSeasonSetLibraryFileName, rowFile, true, nullptr},
    {"SoundLibraryCollectionFileName", rkSoundLibraryCollectionFileName, rowFile, true, "TFormSoundCollection", true},
    {"SoundLibraryAmbientName", rkSoundLibraryAmbientName, rowText, false, nullptr},
    {"SoundLibraryVolumesName", rkSoundLibraryVolumesName, rowText, false, nullptr},
    {"PFXCollectionFileName", rkPFXCollectionFileName, rowFile, true, "TFormPFXManager"},
    {"MaterialLibraryInterfaceCollectionFileName", rkMaterialLibraryInterfaceCollectionFileName, rowFile, true,
     "TFormMaterialLibraryInterfaceCollection", true},
    {"LODActorLibraryFileName", rkLODActorLibraryFileName, rowFile, true, "TFormLODActorLibrary"},
    {"CursorCollectionFileName", rkCursorsCollectionFileName, rowFile, true, "TFormCursorCollection"},
    {"FontCollectionFileName", rkFontsCollectionFileName, rowFile, true, "TFormFontCollection"},
    {"ProgressBar Collection File Name", rkCount, rowInert, true, nullptr},
    {"SelectionBrushFileName", rkSelectionBrushFileName, rowFile, false, nullptr},
    {"StretchBrushFileName", rkStretchBrushFileName, rowFile, false, nullptr},
    {"ArrowBrushFileName", rkArrowBrushFileName, rowFile, false, nullptr},
    {"WaterLibraryFileName", rkWaterLibraryFileName, rowInert, false, nullptr},
  };
  return Table;
}

TFormResource* GetFormResource()
{
  return GetSlotWindow<TFormResource>();
}

void FreeFormResource()
{
  FreeSlotWindow<TFormResource>();
}

TFormResource::TFormResource(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormResource");
  setWindowTitle("Resource");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  resize(720, 820);
  CreateControls();
  // Starts unbound: the keyed fields are empty and the buttons disabled until a project is given.
  SetProject(nullptr);
}

void TFormResource::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  LabelFileName = new QLabel("File Name : ", this);
  LabelFileName->setObjectName("LabelFileName");
  LabelDirPath = new QLabel("Dir Path", this);
  LabelDirPath->setObjectName("LabelDirPath");
  Layout->addWidget(LabelFileName);
  Layout->addWidget(LabelDirPath);
  auto* Area = new QScrollArea(this);
  Area->setWidgetResizable(true);
  auto* Inner = new QWidget;
  auto* Grid = new QGridLayout(Inner);
  const std::vector<TRow>& Table = Rows();
  for (size_t I = 0; I < Table.size(); ++I) {
    const TRow& Row = Table[I];
    // Spaces are dropped to make a plain object name: "ProgressBar Collection File Name" gives
    // EditProgressBarCollectionFileName and ButtonProgressBarCollectionFileName.
    const QString Name = QString(Row.Caption).remove(' ');
    Grid->addWidget(new QLabel(Row.Caption, Inner), int(I), 0);
    auto* Edit = new QLineEdit(Inner);
    Edit->setObjectName("Edit" + Name);
    Edit->setMinimumWidth(280);
    Grid->addWidget(Edit, int(I), 1);
    FFields.push_back(Edit);
    QPushButton* Button = nullptr;
    if (Row.HasButton) {
      Button = new QPushButton("...", Inner);
      Button->setObjectName("Button" + Name);
      Button->setFixedWidth(32);
      Grid->addWidget(Button, int(I), 2);
      connect(Button, &QPushButton::clicked, this, Guarded([this, I] { ButtonClick(I); }));
    }
    // A row without a button still adds its null pointer; skipping it would shift the buttons of
    // the rows below.
    FButtons.push_back(Button);
    // Inert rows get no change handler, so typing there never reaches the resource. The water
    // library row is such a row, although it has a key and shows its value.
    if (Row.Kind != rowInert)
      connect(Edit, &QLineEdit::textChanged, this, Guarded([this, I] { FieldChange(I); }));
  }
  Grid->setColumnStretch(1, 1);
  Area->setWidget(Inner);
  Layout->addWidget(Area, 1);
  auto* Buttons = new QHBoxLayout;
  ButtonOpen = new QPushButton("Open...", this);
  ButtonOpen->setObjectName("ButtonOpen");
  ButtonSave = new QPushButton("Save...", this);
  ButtonSave->setObjectName("ButtonSave");
  Buttons->addStretch(1);
  Buttons->addWidget(ButtonOpen);
  Buttons->addWidget(ButtonSave);
  Layout->addLayout(Buttons);
  connect(ButtonOpen, &QPushButton::clicked, this, Guarded([this] { ButtonOpenClick(); }));
  connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
}

// Searches the table for the key and returns the field at the same index, or nullptr when no row
// has that key. FieldOf is the direct way when the row is known.
QLineEdit* TFormResource::Field(TXResourceKey AKey) const
{
  const std::vector<TRow>& Table = Rows();
  for (size_t I = 0; I < Table.size(); ++I)
    if (Table[I].Key == AKey)
      return FFields[I];
  return nullptr;
}

void TFormResource::SetProject(TXProject* AProject)
{
  // Unbinding comes first because the texts set below may fire textChanged. FieldChange returns at
  // once while FProject is null; with a project bound, a file row would answer such a change with
  // a file dialog.
  FProject = nullptr;
  const std::vector<TRow>& Table = Rows();
  for (size_t I = 0; I < Table.size(); ++I) {
    // The progress bar's field has no key and stays as it is.
    if (Table[I].Key != rkCount) {
      TXFrmTools::SetControlText(FFields[I], String());
      FFields[I]->setEnabled(false);
    }
    if (FButtons[I])
      FButtons[I]->setEnabled(false);
  }
  LabelFileName->setText("File Name : ");
  LabelDirPath->setText("Dir Path");
  ButtonOpen->setEnabled(AProject != nullptr);
  ButtonSave->setEnabled(AProject != nullptr);
  if (!AProject || !AProject->Resource())
    return;
  TXResource* Resource = AProject->Resource();
  for (size_t I = 0; I < Table.size(); ++I) {
    const TRow& Row = Table[I];
    if (Row.Key != rkCount) {
      // The inert water library field is enabled here too, since the test looks at the key and not
      // at the kind.
      FFields[I]->setEnabled(true);
      TXFrmTools::SetControlText(FFields[I], Resource->Value(Row.Key));
    }
    // A library window the table does not have yet leaves its button disabled.
    if (FButtons[I])
      FButtons[I]->setEnabled(!Row.Window || (*Row.Window && FindToolWindow(Row.Window)));
  }
  LabelFileName->setText(AnsiToQString("File Name : " + Resource->FileName()));
  LabelDirPath->setText(AnsiToQString("Dir Path : " + Resource->DirPath()));
  // Bound last, when the fields already show the resource's values; from here on a change in a
  // field counts as an edit.
  FProject = AProject;
}

void TFormResource::ShowValue(size_t ARow)
{
  // Reads the value back from the resource rather than from the field, so it also undoes typed
  // text that the resource did not take.
  if (FProject)
    TXFrmTools::SetControlText(FFields[ARow], FProject->Resource()->Value(Rows()[ARow].Key));
}

// Runs for each change of a field's text, so in a file row the first typed character already opens
// the dialog. Text rows are stored directly and ask nothing.
void TFormResource::FieldChange(size_t ARow)
{
  if (!FProject)
    return;
  const TRow& Row = Rows()[ARow];
  TXResource* Resource = FProject->Resource();
  const String Text = QStringToAnsi(FFields[ARow]->text());
  if (Row.Kind == rowText) {
    // The name is a plain value and is stored as it is; the two sound library names go through
    // SetKeyFileName, like the file rows, but without a dialog.
    if (Row.Key == rkName)
      Resource->SetValue(rkName, Text);
    else
      Resource->SetKeyFileName(Row.Key, Text);
    return;
  }
  // Any change asks for the file; a cancel leaves the typed text and the configuration.
  String Name = Resource->LibraryFileName(Resource->Value(Row.Key));
  {
    // The inner block ends this scope before the resource is touched, so it covers the dialog and
    // not the loading that follows.
    TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, Utf8ToWide(Row.Caption), Name))
      return;
  }
  try {
    Resource->SetKeyFileName(Row.Key, ProgramRelativeName(Name));
  } catch (...) {
    // Puts the kept value back in the field before the error travels on; otherwise the field would
    // go on showing text that was not accepted.
    ShowValue(ARow);
    throw;
  }
  // Shows what the resource holds now, which may be the old name if the chosen file was not taken.
  ShowValue(ARow);
}

void TFormResource::ButtonClick(size_t ARow)
{
  const TRow& Row = Rows()[ARow];
  // Rows without a window class, such as the tile block library, stop here although their button
  // is enabled. That also keeps the row with rkCount away from the Value call below.
  if (!FProject || !Row.Window || !*Row.Window || !MainForm)
    return;
  QWidget* Window = OpenToolWindow(*MainForm, Row.Window);
  TXResource* Resource = FProject->Resource();
  const String Name = Resource->LibraryFileName(Resource->Value(Row.Key));
  if (auto* Collection = dynamic_cast<TFormCollectionWindow*>(Window))
    Collection->SetFileName(Name);
  // The two material rows show the material library of their collection.
  if (auto* Library = dynamic_cast<TFormMaterialLibrary*>(Window)) {
    if (Row.Key == rkDecalCollectionMaterialFileName)
      Library->SetClassMaterialLibrary(Resource->DecalCollection()->MaterialLibraryInterface());
    else if (Row.Key == rkButtonCollectionMaterialFileName)
      Library->SetClassMaterialLibrary(Resource->ButtonCollection()->MaterialLibraryInterface());
  }
  // Comes after the window has been given its file or material library, so a modal window has its
  // content before it takes over the input.
  if (Window && Row.Modal)
    ShowToolWindowModal(*Window);
}

void TFormResource::ButtonOpenClick()
{
  if (!FProject)
    return;
  String Name = FProject->Resource()->FileName();
  {
    TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name))
      return;
  }
  FProject->Resource()->SetFileName(ProgramRelativeName(Name));
  // The argument is a copy of the pointer, so SetProject can clear FProject and still bind the
  // same project again. This refreshes all keyed fields and both labels from the newly named
  // configuration.
  SetProject(FProject);
}

void TFormResource::ButtonSaveClick()
{
  if (!FProject)
    return;
  String Name = FProject->Resource()->FileName();
  {
    TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name))
      return;
  }
  // The configuration names its libraries from the program folder: it is kept inside it.
  if (!InsideProgramFolder(Name)) {
    MessageDlg(AnsiToWide(Name + " lies outside the program folder; the resource configuration is saved only inside it"),
               mtError, {mbOK});
    return;
  }
  // The test above works on the full chosen name; the resource is given the name relative to the
  // program folder.
  const String Relative = ProgramRelativeName(Name);
  if (!FProject->Resource()->SaveToFile(Relative))
    MessageDlg(AnsiToWide(Relative + " cannot be written"), mtError, {mbOK});
}

// Without a project the window closes unasked. No leaves ACanClose as it came and writes nothing;
// Cancel, or a Yes whose write fails, sets it to false, so the window stays open and the edits can
// still be saved elsewhere.
void TFormResource::FormCloseQuery(bool& ACanClose)
{
  if (!FProject)
    return;
  const String Text = ProjectLocaleText(FProject, "EDITOR.SAVE.PROJECT", "Save changes to project ?");
  const TModalResult Answer = MessageDlg(AnsiToWide(Text), mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrCancel) {
    ACanClose = false;
    return;
  }
  TXResource* Resource = FProject->Resource();
  if (Answer == mrYes && !Resource->SaveToFile(Resource->FileName())) {
    MessageDlg(AnsiToWide(Resource->FileName() + " cannot be written"), mtError, {mbOK});
    ACanClose = false;
  }
}

/*
 * Runs two editing windows, one for a material library and one for the resource's list of library
 * interfaces. In both, a row is the index into the underlying collection, so adding, removing and
 * loading refill the list, and handlers that show or edit one item go through SelectedMaterial or
 * Selected, which give nullptr without a usable row. In the library window Filename and Modified
 * steer saving, and the OnEmptied callback clears the view when the binding empties. In the
 * interface window SetProject doubles as the refresh, and removing or replacing interfaces calls
 * QmlRelinkActors before it.
 */
#include "editor/environment/material_library_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/color_tables.h"
#include "game/materials/material_interface.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

const char* const QmlFileFilter = "Plain text files (*.mat)|*.mat";

// Passes a missing project on as a missing resource, so the handlers need a single null test.
TXResource* QmlResource(const TXProject* AProject)
{
  return AProject ? AProject->Resource() : nullptr;
}

// The level-of-detail actors find their interfaces by name once: after the list changed they look
// them up again, so none keeps an interface that went.
void QmlRelinkActors(TXResource& AResource)
{
  TXLODActorLibrary* Actors = AResource.LODActorLibrary();
  TXMaterialLibraryInterfaceCollection* Interfaces = AResource.MaterialLibraryInterfaceCollection();
  // Actors that use another collection are left alone; linking them to this one would change where
  // they find their materials.
  if (!Actors || Actors->MaterialLibraryInterfaceCollection() != Interfaces)
    return;
  // The collection is taken away first, so that giving back the same one counts as a change and
  // not as a repeat of the present value.
  Actors->SetMaterialLibraryInterfaceCollection(nullptr);
  Actors->SetMaterialLibraryInterfaceCollection(Interfaces);
}

}  // namespace

// ---- the material library window

TFormQVRMaterialLibrary::TFormQVRMaterialLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormQVRMaterialLibrary");
  setWindowTitle("FormQVRMaterialLibrary");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  auto* Layout = new QVBoxLayout(this);
  const TLibraryMenuCommands Commands = AddLibraryMenus(
      this, Layout, [this] { OpenClick(); }, [this] { SaveClick(); }, [this] { SaveAsClick(); },
      [this] { SearchByNameClick(); });
  FSave = Commands.Save;
  FSaveAs = Commands.SaveAs;

  auto* Body = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  ListBoxMaterials = new QListWidget(this);
  ListBoxMaterials->setObjectName("ListBoxMaterials");
  // Extended selection serves Reload and Assign, which work on the selected lines; Remove, Edit
  // and the detail fields use the current row alone.
  ListBoxMaterials->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(ListBoxMaterials, &QListWidget::itemClicked, this, Guarded([this] { ListBoxMaterialsClick(); }));
  connect(ListBoxMaterials, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxMaterialsClick(); }));
  Left->addWidget(ListBoxMaterials, 1);
  auto* Buttons = new QGridLayout;
  QPushButton* Add = AddWindowButton(this, "ButtonFrmQVRMaterialLibraryAdd", "Add", [this] { ButtonAddClick(); });
  QPushButton* Remove = AddWindowButton(this, "ButtonFrmQVRMaterialLibraryRemove", "Remove", [this] { ButtonRemoveClick(); });
  QPushButton* Edit = AddWindowButton(this, "ButtonFrmQVRMaterialLibraryEdit", "Edit", [this] { ButtonEditClick(); });
  Buttons->addWidget(Add, 0, 0);
  Buttons->addWidget(Remove, 0, 1);
  Buttons->addWidget(Edit, 0, 2);
  Buttons->addWidget(AddWindowButton(this, "ButtonReload", "Reload", [this] { ButtonReloadClick(); }), 1, 0);
  Buttons->addWidget(AddWindowButton(this, "ButtonReloadLib", "Rel. Lib", [this] { ButtonReloadLibClick(); }), 1, 1);
  Buttons->addWidget(AddWindowButton(this, "ButtonAssign", "Ass. face prop. from", [this] { ButtonAssignClick(); }), 2, 0);
  ComboBoxAssign = new QComboBox(this);
  ComboBoxAssign->setObjectName("ComboBoxAssign");
  // The materials to assign from are the list's own lines: after an Add or a Remove an index of the
  // combo still names the material the list shows there.
  ComboBoxAssign->setModel(ListBoxMaterials->model());
  Buttons->addWidget(ComboBoxAssign, 2, 1, 1, 2);
  Left->addLayout(Buttons);
  Body->addLayout(Left, 1);
  FDetails = {Remove, Edit};

  auto* Fields = new QGridLayout;
  int Row = 0;
  // Adds one labelled line and moves Row on. A control without an extra button spans two columns.
  // With ADetail false the line is disabled here and stays out of FDetails, so it remains disabled
  // whatever is selected, as the Shader line does.
  const auto Field = [&](const char* ALabel, QWidget* AControl, QWidget* AExtra, bool ADetail) {
    auto* Label = new QLabel(ALabel, this);
    Fields->addWidget(Label, Row, 0);
    Fields->addWidget(AControl, Row, 1, 1, AExtra ? 1 : 2);
    if (AExtra)
      Fields->addWidget(AExtra, Row, 2);
    ++Row;
    if (!ADetail) {
      Label->setEnabled(false);
      AControl->setEnabled(false);
      return;
    }
    FDetails.push_back(Label);
    FDetails.push_back(AControl);
    if (AExtra)
      FDetails.push_back(AExtra);
  };
  const auto Dots = [this](const char* AName, std::function<void()> AHandler) {
    auto* Button = new QToolButton(this);
    Button->setObjectName(AName);
    Button->setText("...");
    connect(Button, &QToolButton::clicked, this, Guarded(std::move(AHandler)));
    return Button;
  };
  FName = PtLineEdit(this, "EditFrmQVRMaterialLibraryName");
  connect(FName, &QLineEdit::textChanged, this, Guarded([this] { NameChange(); }));
  Field("Name", FName, nullptr, true);
  FShader = PtLineEdit(this, "EditFrmQVRMaterialLibraryShader");
  Field("Shader", FShader, nullptr, false);
  FOffset = PtLineEdit(this, "EditFrmQVRMaterialLibraryTextureOffset");
  FOffset->setReadOnly(true);
  Field("Texture Offset", FOffset, Dots("ButtonFrmQVRMaterialLibraryTextureOffset", [this] { ButtonTextureOffsetClick(); }), true);
  FScale = PtLineEdit(this, "EditFrmQVRMaterialLibraryTextureScale");
  FScale->setReadOnly(true);
  Field("Texture Scale", FScale, Dots("ButtonFrmQVRMaterialLibraryTextureScale", [this] { ButtonTextureScaleClick(); }), true);
  ComboBoxTexture2 = new QComboBox(this);
  ComboBoxTexture2->setObjectName("ComboBoxFrmQVRMaterialLibraryTexture2");
  connect(ComboBoxTexture2, &QComboBox::currentIndexChanged, this, Guarded([this] { Texture2Change(); }));
  Field("Texture2", ComboBoxTexture2, nullptr, true);
  // Five fields took rows 0 to 4, so Row is 5 here, and the empty row below them takes the spare
  // height.
  Fields->setRowStretch(Row, 1);
  Body->addLayout(Fields, 1);
  Layout->addLayout(Body, 1);
  // Runs when the binding empties, so the list does not go on naming materials that can no longer
  // be reached. The signals are blocked because clearing the list would otherwise call
  // ListBoxMaterialsClick.
  FLibrary.OnEmptied = [this] {
    {
      const QSignalBlocker Quiet(ListBoxMaterials);
      ListBoxMaterials->clear();
    }
    DisableDetails();
    SetSaveEnabled(false);
  };
  DisableDetails();
  SetSaveEnabled(false);
  resize(520, 360);
}

TFormQVRMaterialLibrary::~TFormQVRMaterialLibrary() = default;

// Binds a library and starts a fresh editing state: unmodified, no selection, details empty. The
// steps after the null test read the library, so an unbinding call stops there.
void TFormQVRMaterialLibrary::SetClassMaterialLibrary(TQVRMaterialLibrary* ALibrary)
{
  FLibrary.Set(ALibrary);
  if (!ALibrary)
    return;
  Modified = false;
  // Why the bound library's own file: a name kept from another library would make "Save" write this
  // library over that one.
  Filename = ALibrary->FileName();
  FillMaterialList();
  DisableDetails();
  // An empty library has nothing to write, so both save commands stay off until ButtonAddClick
  // adds a material.
  SetSaveEnabled(ALibrary->Materials()->Count() > 0);
  const QSignalBlocker Quiet(ComboBoxAssign);
  ComboBoxAssign->setCurrentIndex(ComboBoxAssign->count() > 0 ? 0 : -1);
}

void TFormQVRMaterialLibrary::SetSaveEnabled(bool AEnabled)
{
  FSave->setEnabled(AEnabled);
  FSaveAs->setEnabled(AEnabled);
}

// Rebuilds the lines in the library's own order, which keeps a row usable as a material index.
// Clearing drops the current row, so callers that need the details reset call DisableDetails
// afterwards.
void TFormQVRMaterialLibrary::FillMaterialList()
{
  // This silences the list widget but not its model, so ComboBoxAssign, which shares the model,
  // still follows the change.
  const QSignalBlocker Quiet(ListBoxMaterials);
  QStringList Names;
  if (TQVRMaterialLibrary* L = FLibrary.Get()) {
    Names.reserve(L->Materials()->Count());
    for (Integer I = 0; I < L->Materials()->Count(); ++I)
      Names << AnsiToQString(L->Materials()->GetItem(I)->Name());
  }
  ListBoxMaterials->clear();
  ListBoxMaterials->addItems(Names);
}

// The edits are emptied through SetControlText so that clearing the name on view does not act as a
// renaming of the selected material.
void TFormQVRMaterialLibrary::DisableDetails()
{
  for (QWidget* W : FDetails)
    W->setEnabled(false);
  for (QLineEdit* E : {FName, FOffset, FScale})
    TXFrmTools::SetControlText(E, String());
}

// The row is checked against both the list and the library, because the library can change without
// this window. A list of five lines over a library of three materials gives nullptr for rows 3 and
// 4.
TQVRLibMaterial* TFormQVRMaterialLibrary::SelectedMaterial() const
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  const int Row = ListBoxMaterials->currentRow();
  return L && Row >= 0 && Row < ListBoxMaterials->count() && Row < L->Materials()->Count() ? L->Materials()->GetItem(Row)
                                                                                            : nullptr;
}

// Shows the current material. Without one it returns at once and leaves the details as they are;
// emptying them is the work of DisableDetails.
void TFormQVRMaterialLibrary::ListBoxMaterialsClick()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  for (QWidget* W : FDetails)
    W->setEnabled(true);
  TXFrmTools::SetControlText(FName, M->Name());
  // Four values: a library material's coordinates are of the free style, whose text names all four.
  TXFrmTools::SetControlText(FOffset, M->TextureOffset()->GetAsString());
  TXFrmTools::SetControlText(FScale, M->TextureScale()->GetAsString());
  FillSecondaryTextureCombo(ComboBoxTexture2, *FLibrary.Get(), *M);
}

void TFormQVRMaterialLibrary::NameChange()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  M->SetName(QStringToAnsi(FName->text()));
  // The line is set from the stored name, not from the edit, so it shows what the conversion to
  // the library's text encoding made of the typed text.
  ListBoxMaterials->item(ListBoxMaterials->currentRow())->setText(AnsiToQString(M->Name()));
  Modified = true;
}

void TFormQVRMaterialLibrary::Texture2Change()
{
  if (TQVRLibMaterial* M = SelectedMaterial()) {
    StoreSecondaryTexture(ComboBoxTexture2, *M);
    Modified = true;
  }
}

void TFormQVRMaterialLibrary::ButtonTextureOffsetClick()
{
  // The flag picks the vector, false for the offset and true for the scale in the handler below.
  // The text is read back from the material only when the call returns true; the edit itself is
  // read-only.
  if (TQVRLibMaterial* M = SelectedMaterial(); M && EditLibMaterialVector(*M, false, Modified))
    TXFrmTools::SetControlText(FOffset, M->TextureOffset()->GetAsString());
}

void TFormQVRMaterialLibrary::ButtonTextureScaleClick()
{
  if (TQVRLibMaterial* M = SelectedMaterial(); M && EditLibMaterialVector(*M, true, Modified))
    TXFrmTools::SetControlText(FScale, M->TextureScale()->GetAsString());
}

// The list is filled again from the library, so the new line stands at the index the library gave
// the material. A cancelled dialog adds nothing.
void TFormQVRMaterialLibrary::ButtonAddClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  String Name;
  if (!L || !AskWindowText("Input Box", "Prompt", "Enter Material Name", Name))
    return;
  L->Materials()->Add()->SetName(Name);
  FillMaterialList();
  Modified = true;
  SetSaveEnabled(true);
}

// Deletes the current row's material only, even when several lines are selected. The list has to
// be refilled right after, since the rows behind the deleted one now name the material before
// them: after row 1 goes, the old row 2 is row 1.
void TFormQVRMaterialLibrary::ButtonRemoveClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  const int Row = ListBoxMaterials->currentRow();
  if (!L || Row < 0 || Row >= L->Materials()->Count())
    return;
  // Deleting a material can release its texture, and OpenGL handles have to be freed with their
  // context current.
  PtInProjectContext([&] { L->Materials()->Delete(Row); });
  FillMaterialList();
  DisableDetails();
  Modified = true;
  if (L->Materials()->Count() == 0)
    SetSaveEnabled(false);
}

void TFormQVRMaterialLibrary::ButtonEditClick()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  GetMaterialEditorForm()->Execute(M->Material());
  // Set after the editor returns, whatever was done in it, so closing this window offers to save.
  Modified = true;
}

// Frees the texture handles of the selected materials inside the project's context. Textures
// without a handle are skipped, as there is nothing to free.
void TFormQVRMaterialLibrary::ButtonReloadClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  if (!L)
    return;
  PtInProjectContext([&] {
    for (int Row = 0; Row < ListBoxMaterials->count() && Row < L->Materials()->Count(); ++Row)
      if (ListBoxMaterials->item(Row)->isSelected())
        if (TQVRTexture* T = L->Materials()->GetItem(Row)->Material()->GetTexture(); T->IsHandleAllocated())
          T->FreeGLHandles();
  });
}

void TFormQVRMaterialLibrary::ButtonReloadLibClick()
{
  if (TQVRMaterialLibrary* L = FLibrary.Get())
    PtInProjectContext([L] { L->FreeGLHandles(); });
}

// Copies the front and back properties of the combo's material to the selected ones; names and
// textures are not touched. The combo shares the list's lines, so its index is a material index as
// well.
void TFormQVRMaterialLibrary::ButtonAssignClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  const Integer From = ComboBoxAssign->currentIndex();
  if (!L || From < 0 || From >= L->Materials()->Count())
    return;
  TQVRMaterial* Source = L->Materials()->GetItem(From)->Material();
  for (int Row = 0; Row < ListBoxMaterials->count() && Row < L->Materials()->Count(); ++Row)
    if (ListBoxMaterials->item(Row)->isSelected() && Row != From) {
      TQVRMaterial* Target = L->Materials()->GetItem(Row)->Material();
      Target->SetFrontProperties(Source->FrontProperties());
      Target->SetBackProperties(Source->GetBackProperties());
    }
}

void TFormQVRMaterialLibrary::OpenClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  String Name;
  if (!L || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", Filename, QmlFileFilter, "mat", Name))
    return;
  // The file is parsed into this document first, and the library is loaded from it afterwards.
  TQVRParserEx Document;
  // A file that does not read raises here, before the library changed; a missing one changes nothing.
  {
    // The scope ends with this block, so it covers reading the chosen document and not the loading
    // of the library from it.
    const TPersonsFileScope Persons;
    if (!XEnvironmentReadDocument(Name, Document, "material library"))
      return;
  }
  // Loading replaces materials and can release their textures, so it runs in the project's context
  // like the removal of a material.
  PtInProjectContext([&] { L->LoadFromDocument(Document); });
  L->SetFileName(Name);
  Filename = Name;
  FillMaterialList();
  DisableDetails();
  SetSaveEnabled(L->Materials()->Count() > 0);
}

// Needs a bound library, which both callers check. The document is complete before PtSaveFile is
// called, so an exception while it is being built leaves an existing file untouched.
bool TFormQVRMaterialLibrary::WriteTo(const String& AFileName)
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  TQVRParserEx Document;
  L->SaveToDocument(Document);
  return PtSaveFile(AFileName, [&] { return XEnvironmentSaveText(AFileName, [&](TStream* S) { Document.SaveToStream(S); }); });
}

bool TFormQVRMaterialLibrary::SaveClick()
{
  if (!FLibrary)
    return false;
  // Without a name the save goes through the dialog, otherwise straight to Filename. A cancelled
  // dialog or a failed write returns false and leaves Modified set, so the question comes again on
  // closing.
  if (Filename.empty() ? !SaveAsClick() : !WriteTo(Filename))
    return false;
  Modified = false;
  return true;
}

bool TFormQVRMaterialLibrary::SaveAsClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  String Name;
  if (!L || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save as...", Filename, QmlFileFilter, "mat", Name))
    return false;
  Filename = Name;
  // The library lives in that file now: binding it again finds it there.
  L->SetFileName(Name);
  return WriteTo(Name);
}

void TFormQVRMaterialLibrary::SearchByNameClick()
{
  TQVRMaterialLibrary* L = FLibrary.Get();
  String Text;
  if (!L || !AskWindowText("Input Box", "Prompt", "Enter Rase Name", Text))
    return;
  // Every match is selected in turn: the last one stays; the details stay as they were.
  const QSignalBlocker Quiet(ListBoxMaterials);
  // The whole name has to be equal; a part of it finds nothing. If materials 1 and 4 both match,
  // row 4 ends up current.
  for (int Row = 0; Row < ListBoxMaterials->count() && Row < L->Materials()->Count(); ++Row)
    if (L->Materials()->GetItem(Row)->Name() == Text)
      ListBoxMaterials->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
}

// Does not refuse the close: ACanClose stays as it came, even when the save is cancelled or fails.
// The question appears only with a library bound and changes recorded.
void TFormQVRMaterialLibrary::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  if (FLibrary && Modified && AskSaveChanges())
    SaveClick();
}

// ---- the interface collection window

TFormMaterialLibraryInterfaceCollection::TFormMaterialLibraryInterfaceCollection(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormMaterialLibraryInterfaceCollection");
  setWindowTitle("MaterialLibraryInterfaceCollection");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  ListBoxMaterialLibraryInterface = new QListWidget(this);
  ListBoxMaterialLibraryInterface->setObjectName("ListBoxMaterialLibraryInterface");
  connect(ListBoxMaterialLibraryInterface, &QListWidget::itemClicked, this, Guarded([this] { ListBoxMaterialLibraryInterfaceClick(); }));
  connect(ListBoxMaterialLibraryInterface, &QListWidget::currentRowChanged, this,
          Guarded([this] { ListBoxMaterialLibraryInterfaceClick(); }));
  Layout->addWidget(ListBoxMaterialLibraryInterface, 1);
  auto* Right = new QGridLayout;
  EditName = PtLineEdit(this, "EditName");
  // Each change of the text goes to the item and to its line at once, so the list needs no refill
  // for a renaming. Selected ensures that currentItem exists.
  connect(EditName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXMaterialLibraryInterfaceItem* Item = Selected()) {
              Item->Name = QStringToAnsi(EditName->text());
              ListBoxMaterialLibraryInterface->currentItem()->setText(EditName->text());
            }
          }));
  EditFileName = PtLineEdit(this, "EditFileName");
  connect(EditFileName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXMaterialLibraryInterfaceItem* Item = Selected()) {
              Item->SetMaterialLibraryInterfaceFileName(QStringToAnsi(EditFileName->text()));
              // The loaded state is read back because a new file name can change it. The box only
              // displays the state: no handler is connected, and selecting a row does not enable
              // it.
              TXFrmTools::SetControlBool(CheckBoxLoaded, Item->MaterialLibraryInterfaceLoaded());
            }
          }));
  CheckBoxLoaded = PtCheckBox(this, "CheckBoxLoaded", "Loaded");
  Right->addWidget(new QLabel("Name", this), 0, 0);
  Right->addWidget(EditName, 0, 1);
  Right->addWidget(new QLabel("FileName", this), 1, 0);
  Right->addWidget(EditFileName, 1, 1);
  Right->addWidget(CheckBoxLoaded, 2, 1);
  ButtonMaterialLibrary = AddWindowButton(this, "ButtonMaterialLibrary", "MaterialLibrary...", [this] { ButtonMaterialLibraryClick(); });
  ButtonAdd = AddWindowButton(this, "ButtonAdd", "Add...", [this] { ButtonAddClick(); });
  ButtonRemove = AddWindowButton(this, "ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  ButtonOpen = AddWindowButton(this, "ButtonOpen", "Open ...", [this] { ButtonOpenClick(); });
  ButtonSave = AddWindowButton(this, "ButtonSave", "Save...", [this] { ButtonSaveClick(); });
  // The edits and the box hold rows 0 to 2, so the five buttons take rows 3 to 7 and row 8 gets
  // the spare height.
  int Row = 3;
  for (QPushButton* B : {ButtonMaterialLibrary, ButtonAdd, ButtonRemove, ButtonOpen, ButtonSave})
    Right->addWidget(B, Row++, 1);
  Right->setRowStretch(Row, 1);
  Layout->addLayout(Right, 1);
  SetProject(nullptr);
}

// Depends on the list mirroring the collection line by line, which is why SetProject runs after
// each added, removed or loaded interface.
TXMaterialLibraryInterfaceItem* TFormMaterialLibraryInterfaceCollection::Selected() const
{
  TXResource* R = QmlResource(FProject);
  const int Row = ListBoxMaterialLibraryInterface->currentRow();
  return R && Row >= 0 && Row < ListBoxMaterialLibraryInterface->count() ? R->MaterialLibraryInterfaceCollection()->GetItem(Row)
                                                                        : nullptr;
}

void TFormMaterialLibraryInterfaceCollection::ClearDetails()
{
  TXFrmTools::SetControlText(EditName, String());
  TXFrmTools::SetControlText(EditFileName, String());
  TXFrmTools::SetControlBool(CheckBoxLoaded, false);
  for (QWidget* W : std::initializer_list<QWidget*>{EditName, EditFileName, CheckBoxLoaded, ButtonMaterialLibrary, ButtonRemove})
    W->setEnabled(false);
}

// Serves to bind a project and to refresh the view. The window is first brought to the empty,
// disabled state and filled only when there is a resource; a project without one is not kept.
void TFormMaterialLibraryInterfaceCollection::SetProject(TXProject* AProject)
{
  // Cleared first and set last, so Selected gives nullptr while the list is rebuilt. A refresh may
  // pass FProject itself, because AProject is its own copy of the pointer.
  FProject = nullptr;
  {
    const QSignalBlocker Quiet(ListBoxMaterialLibraryInterface);
    ListBoxMaterialLibraryInterface->clear();
  }
  ClearDetails();
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxMaterialLibraryInterface, ButtonOpen, ButtonSave, ButtonAdd})
    W->setEnabled(false);
  TXResource* R = QmlResource(AProject);
  if (!R)
    return;
  {
    const QSignalBlocker Quiet(ListBoxMaterialLibraryInterface);
    TXMaterialLibraryInterfaceCollection* C = R->MaterialLibraryInterfaceCollection();
    for (Integer I = 0; I < C->GetCount(); ++I)
      ListBoxMaterialLibraryInterface->addItem(AnsiToQString(C->GetItem(I)->Name));
  }
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxMaterialLibraryInterface, ButtonOpen, ButtonSave, ButtonAdd})
    W->setEnabled(true);
  FProject = AProject;
}

// Enables the edits and the two buttons that need an item, but not CheckBoxLoaded, which
// ClearDetails disabled and which serves for display.
void TFormMaterialLibraryInterfaceCollection::ListBoxMaterialLibraryInterfaceClick()
{
  TXMaterialLibraryInterfaceItem* Item = Selected();
  if (!Item)
    return;
  TXFrmTools::SetControlText(EditName, Item->Name);
  TXFrmTools::SetControlText(EditFileName, Item->MaterialLibraryInterfaceFileName());
  TXFrmTools::SetControlBool(CheckBoxLoaded, Item->MaterialLibraryInterfaceLoaded());
  for (QWidget* W : std::initializer_list<QWidget*>{EditName, EditFileName, ButtonMaterialLibrary, ButtonRemove})
    W->setEnabled(true);
}

// Opens the item's library in the modal library window and loads it for that time if it was not
// loaded. An interface loaded beforehand stays loaded; one loaded here is unloaded on leaving.
void TFormMaterialLibraryInterfaceCollection::ButtonMaterialLibraryClick()
{
  TXMaterialLibraryInterfaceItem* Item = Selected();
  if (!Item)
    return;
  const bool WasLoaded = Item->MaterialLibraryInterfaceLoaded();
  if (!WasLoaded)
    Item->SetMaterialLibraryInterfaceLoaded(true);
  // The destructor restores the state on every way out, an exception from the window included.
  struct TUnload
  {
    TXMaterialLibraryInterfaceItem* Item;
    bool WasLoaded;
    ~TUnload()
    {
      if (!WasLoaded)
        Item->SetMaterialLibraryInterfaceLoaded(false);
    }
  } Unload{Item, WasLoaded};
  TFormMaterialLibrary* Library = GetFormMaterialLibrary();
  Library->SetClassMaterialLibrary(Item->MaterialLibraryInterface());
  Library->ShowModal();
  // The window lets go of the library here, before Unload's destructor runs at the end of the
  // function and can unload it.
  Library->SetClassMaterialLibrary(nullptr);
}

void TFormMaterialLibraryInterfaceCollection::ButtonAddClick()
{
  TXResource* R = QmlResource(FProject);
  String Name;
  // The number is the present count: with three interfaces the dialog gets
  // MaterialLibraryInterfaceName3. An earlier removal can make that name one already in use.
  if (!R || !AskWindowText("Input Box", "Prompt",
                           "MaterialLibraryInterfaceName" + IntToStr(R->MaterialLibraryInterfaceCollection()->GetCount()), Name))
    return;
  R->MaterialLibraryInterfaceCollection()->AddItem(Name);
  SetProject(FProject);
}

void TFormMaterialLibraryInterfaceCollection::ButtonRemoveClick()
{
  TXResource* R = QmlResource(FProject);
  const int Row = ListBoxMaterialLibraryInterface->currentRow();
  // An item from Selected implies a resource, so R needs no test of its own below.
  if (!Selected())
    return;
  R->MaterialLibraryInterfaceCollection()->DeleteItem(Row);
  QmlRelinkActors(*R);
  SetProject(FProject);
}

void TFormMaterialLibraryInterfaceCollection::ButtonOpenClick()
{
  TXResource* R = QmlResource(FProject);
  String Name;
  if (!R || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open ...", String(), String(), String(), Name))
    return;
  // Read whole first: a list that does not read raises here and the resource keeps its own. The list
  // may lie anywhere; the interface files it names are read when loaded, as content.
  TXMaterialLibraryInterfaceCollection Fresh;
  {
    const TPersonsFileScope Persons;
    TQVRParserEx Check;
    // The first read checks the document: one that is not there ends the command quietly, while a
    // document that reads but is no interface list raises below.
    if (!XEnvironmentReadDocument(Name, Check, "material library interface list"))
      return;
    if (!Fresh.LoadFromFile(Name))
      throw EReadError(Name + ": not a material library interface list");
  }
  TXMaterialLibraryInterfaceCollection* C = R->MaterialLibraryInterfaceCollection();
  // The order matters: the contents change first, then the actors look their interfaces up again
  // in the new contents, and last the window lists them.
  C->Assign(Fresh);
  C->SetFileName(Name);
  QmlRelinkActors(*R);
  SetProject(FProject);
}

void TFormMaterialLibraryInterfaceCollection::ButtonSaveClick()
{
  TXResource* R = QmlResource(FProject);
  String Name;
  if (R && ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save...", String(), String(), String(), Name))
    PtSaveFile(Name, [&] { return R->MaterialLibraryInterfaceCollection()->SaveToFile(Name); });
}

// Asks on each close with a resource, as no change flag is kept. Cancel keeps the window open, No
// closes without writing, and Yes writes the list and lets the close go on whatever PtSaveFile
// returns.
void TFormMaterialLibraryInterfaceCollection::FormCloseQuery(bool& ACanClose)
{
  TXResource* R = QmlResource(FProject);
  if (!R)
    return;
  const TModalResult Answer = MessageDlg(u"Save changes to project ?", mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrCancel) {
    ACanClose = false;
    return;
  }
  if (Answer == mrYes) {
    // The name comes from the resource's own setting and not from a file picked with the Save
    // button.
    const String Name = R->LibraryFileName(R->Value(rkMaterialLibraryInterfaceCollectionFileName));
    PtSaveFile(Name, [&] { return R->MaterialLibraryInterfaceCollection()->SaveToFile(Name); });
  }
}

TFormQVRMaterialLibrary* GetFormQVRMaterialLibrary()
{
  return GetSlotWindow<TFormQVRMaterialLibrary>();
}

TFormMaterialLibraryInterfaceCollection* GetFormMaterialLibraryInterfaceCollection()
{
  return GetSlotWindow<TFormMaterialLibraryInterfaceCollection>();
}

void FreeEnvironmentMaterialForms()
{
  FreeSlotWindow<TFormMaterialLibraryInterfaceCollection>();
  FreeSlotWindow<TFormQVRMaterialLibrary>();
}

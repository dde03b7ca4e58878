/*
 * Edits a material library, its texture library and the part of a texture that a material shows,
 * in three windows. In the first, a list row is the library index of a material: picking a row
 * loads the fields, and the fields write into that material as they change, with no apply step.
 * The texture window edits the settings on a copy, which reaches the library on "Apply". The image
 * window changes a rectangle in pixels, and two free functions turn texture offset and scale into
 * that rectangle and back. The material list is refilled before the fields are blanked, because
 * with no current row the field handlers find no material to write into.
 */
#include "editor/shell/material_library_forms.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

const char* const MaterialFileFilter = "Plain text files (*.mat)|*.mat";

Integer MlRound(double AValue)
{
  return Integer(std::nearbyint(std::clamp(AValue, -1e9, 1e9)));
}

void MlSetText(QLineEdit* AEdit, const String& AText)
{
  TXFrmTools::SetControlText(AEdit, AText);
}

// The game object or one of its children, at any depth, uses AMaterial.
bool MlUsesMaterial(TXGameObject& AObject, const TQVRLibMaterial* AMaterial, bool AWithChildren)
{
  // Compares pointers, not names: a material of the same name in another library is no match.
  if (AObject.GetLibMaterial() == AMaterial)
    return true;
  // Goes down depth first and stops at the first match. The calls below pass true, so once
  // children count, their own children count too.
  if (AWithChildren)
    for (Integer I = 0; I < AObject.GetChildCount(); ++I)
      if (TXGameObject* Child = AObject.GetChild(I); Child && MlUsesMaterial(*Child, AMaterial, true))
        return true;
  return false;
}

}  // namespace

// Turns texture coordinates into image pixels. Offset Y counts up from the lower edge while image
// rows count down, so Top is the height less the scaled offset. With a 256 x 128 image, offset
// (0.25, 0.5) and scale (0.5, 0.25) give Left 64, Top 128 - 64 = 64, Right 64 + 128 = 192 and
// Bottom 64 + 32 = 96. Parts outside the image are not cut off.
TRect OffsetScaleToImageRect(Integer AW, Integer AH, const TVector3f& AOffset, const TVector3f& AScale)
{
  TRect R;
  R.Left = MlRound(AW * double(AOffset.X));
  R.Top = AH - MlRound(AH * double(AOffset.Y));
  R.Right = R.Left + MlRound(AW * double(AScale.X));
  R.Bottom = R.Top + MlRound(AH * double(AScale.Y));
  return R;
}

// The inverse of OffsetScaleToImageRect: 64, 64, 192, 96 in a 256 x 128 image gives offset (0.25,
// 0.5) and scale (0.5, 0.25) again. An image without width or height returns false before either
// result is touched.
bool ImageRectToOffsetScale(Integer AW, Integer AH, TRect ARect, TVector3f& AOffset, TVector3f& AScale)
{
  if (AW <= 0 || AH <= 0)
    return false;
  // A rectangle dragged past its own opposite side arrives with its sides exchanged. Ordering them
  // keeps the scale from turning negative; ARect is a copy, so the caller's rectangle stays as it
  // was.
  if (ARect.Left > ARect.Right)
    std::swap(ARect.Left, ARect.Right);
  if (ARect.Top > ARect.Bottom)
    std::swap(ARect.Top, ARect.Bottom);
  AOffset.X = Single(double(ARect.Left) / AW);
  AOffset.Y = Single(double(AH - ARect.Top) / AH);
  AScale.X = Single(double(ARect.Right - ARect.Left) / AW);
  AScale.Y = Single(double(ARect.Bottom - ARect.Top) / AH);
  return true;
}

// Builds the menu bar of a library window. Only the two save commands are handed back, because the
// window has to switch them on and off with the state of its library; "Open" and "Search by Name"
// stay enabled.
TLibraryMenuCommands AddLibraryMenus(QWidget* AWindow, QLayout* ALayout, std::function<void()> AOpen,
                                     std::function<void()> ASave, std::function<void()> ASaveAs,
                                     std::function<void()> ASearch)
{
  auto* Menu = new QMenuBar(AWindow);
  QMenu* File = Menu->addMenu("File");
  AddWindowCommand(File, "MenuOpen", "Open", std::move(AOpen));
  TLibraryMenuCommands Commands;
  Commands.Save = AddWindowCommand(File, "MenuSave", "Save", std::move(ASave));
  Commands.SaveAs = AddWindowCommand(File, "MenuSaveAs", "Save as...", std::move(ASaveAs));
  QMenu* Search = Menu->addMenu("Search");
  AddWindowCommand(Search, "MenuSearchByName", "Search by Name", std::move(ASearch));
  ALayout->setMenuBar(Menu);
  return Commands;
}

// Lets the vector dialog edit the offset or the scale and writes the result into the material.
// Returns true when the dialog was confirmed, which tells the caller to reload its fields.
// AModified is only ever raised here, so a flag set by an earlier edit survives a dialog that
// changed nothing.
bool EditLibMaterialVector(TQVRLibMaterial& AMaterial, bool AScale, bool& AModified)
{
  TQVRCoordinates* Target = AScale ? AMaterial.TextureScale() : AMaterial.TextureOffset();
  Single X = Target->X(), Y = Target->Y(), Z = Target->Z();
  TVectorEditorForm* Dialog = GetVectorEditorForm();
  if (!Dialog->Execute(X, Y, Z))
    return false;
  // A scale of 0 would hide the texture: such a component stays 1.
  const auto Kept = [AScale](Single AValue) { return AScale && AValue == 0 ? 1.0f : AValue; };
  // W is not part of the dialog and is passed through unchanged.
  Target->SetVector4(Kept(X), Kept(Y), Kept(Z), Target->W());
  if (Dialog->Modified())
    AModified = true;
  return true;
}

// Lists the names a material may take as its second texture: a blank row for none, then the
// library's materials without AMaterial itself. Because of the blank row and the gap, a row here
// is not a library index, and the choice is carried by name. For "B" in a library of "A", "B", "C"
// the rows are " ", "A", "C".
void FillSecondaryTextureCombo(QComboBox* ACombo, const TQVRMaterialLibrary& ALibrary, const TQVRLibMaterial& AMaterial)
{
  // Without the blocker, clearing and refilling would fire currentIndexChanged, and the handler
  // would store the passing selection as the material's second texture.
  const QSignalBlocker Quiet(ACombo);
  ACombo->clear();
  ACombo->addItem(" ");
  const TQVRLibMaterials& All = *ALibrary.Materials();
  for (Integer Index = 0; Index < All.Count(); ++Index)
    if (const String& Name = All.GetItem(Index)->Name(); !SameText(Name, AMaterial.Name()))
      ACombo->addItem(AnsiToQString(Name));
  // MatchFixedString ignores case, in keeping with SameText above.
  const int Chosen = AMaterial.Texture2Name().empty()
                         ? -1
                         : ACombo->findText(AnsiToQString(AMaterial.Texture2Name()), Qt::MatchFixedString);
  // A name that is not in the list gives -1 and shows the blank row. The material keeps that name,
  // since nothing is stored while the signals are blocked.
  ACombo->setCurrentIndex(Chosen > 0 ? Chosen : 0);
}

// The way back from FillSecondaryTextureCombo: the blank row, or no row, stores an empty name, and
// other rows store their text.
void StoreSecondaryTexture(const QComboBox* ACombo, TQVRLibMaterial& AMaterial)
{
  AMaterial.SetTexture2Name(ACombo->currentIndex() <= 0 ? String() : QStringToAnsi(ACombo->currentText()));
}

// ---- TFormMaterialLibrary ----

TFormMaterialLibrary::TFormMaterialLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormMaterialLibrary");
  setWindowTitle("FormMaterialLibrary");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  CreateControls();
  // Set after CreateControls, because ShowBound writes to the label and disables the controls
  // created there.
  FInterface.OnEmptied = [this] { ShowBound(); };
  ShowBound();
}

TFormMaterialLibrary::~TFormMaterialLibrary() = default;

// A project given to this window goes before the main form's. The result can be null when there is
// neither, so callers have to check it.
TXProject* TFormMaterialLibrary::Project() const
{
  if (FProject)
    return FProject;
  return MainForm ? MainForm->Project() : nullptr;
}

// Builds the window in code. FMaterialControls collects the controls that make sense only with a
// material selected; a control left out of it is never switched by the selection. Row is the next
// free line of the right-hand grid, advanced by Field or by hand for the lines that Field does not
// place.
void TFormMaterialLibrary::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  const TLibraryMenuCommands Commands = AddLibraryMenus(
      this, Layout, [this] { OpenClick(); }, [this] { SaveClick(); }, [this] { SaveAsClick(); },
      [this] { SearchByNameClick(); });
  FSave = Commands.Save;
  FSaveAs = Commands.SaveAs;

  auto* Body = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  FBoundLabel = new QLabel(this);
  FBoundLabel->setObjectName("LabelMaterialLibrary");
  Left->addWidget(FBoundLabel);
  auto* SearchRow = new QHBoxLayout;
  FSearch = new QLineEdit(this);
  FSearch->setObjectName("EditSearch");
  SearchRow->addWidget(FSearch);
  SearchRow->addWidget(AddWindowButton(this, "ButtonSearch", "Search", [this] { SearchFor(QStringToAnsi(FSearch->text())); }));
  Left->addLayout(SearchRow);
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxFrmMaterialLibraryMaterials");
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxFrmMaterialLibraryMaterialsClick(); }));
  // currentRowChanged stays silent when the row clicked is already the current one, and this
  // second signal loads it all the same. After FillList and DisableMaterialControls that is how a
  // click always brings the fields back.
  connect(FList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxFrmMaterialLibraryMaterialsClick(); }));
  Left->addWidget(FList, 1);
  auto* ListButtons = new QGridLayout;
  const auto Button = [this](const char* AName, const char* ACaption, std::function<void()> AHandler) {
    return AddWindowButton(this, AName, ACaption, std::move(AHandler));
  };
  ListButtons->addWidget(Button("ButtonAdd", "Add", [this] { ButtonAddClick(); }), 0, 0);
  QPushButton* Remove = Button("ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  QPushButton* Edit = Button("ButtonEdit", "Edit", [this] { ButtonEditClick(); });
  ListButtons->addWidget(Remove, 0, 1);
  ListButtons->addWidget(Edit, 0, 2);
  QPushButton* Find = Button("ButtonFindOnMap", "Find on map", [this] { FindOnMap(false); });
  QPushButton* FindChildren = Button("ButtonFindIncChild", "Find (inc.child)", [this] { FindOnMap(true); });
  ListButtons->addWidget(Find, 1, 0);
  ListButtons->addWidget(FindChildren, 1, 1, 1, 2);
  ListButtons->addWidget(Button("ButtonTextureLibrary", "TextureLibrary", [this] { ButtonTextureLibraryClick(); }), 2, 0);
  ListButtons->addWidget(Button("ButtonReloadLibrary", "Reload Library", [this] { ButtonReloadLibraryClick(); }), 2, 1, 1, 2);
  Left->addLayout(ListButtons);
  Body->addLayout(Left, 1);
  FMaterialControls = {Remove, Edit, Find, FindChildren};

  auto* Fields = new QGridLayout;
  int Row = 0;
  // Places a label and its control on the next line and registers both for enabling. With an extra
  // button the control takes one column and the button the next; without one the control spans
  // both.
  const auto Field = [&](const char* ALabel, QWidget* AControl, QWidget* AExtra = nullptr) {
    auto* Label = new QLabel(ALabel, this);
    Fields->addWidget(Label, Row, 0);
    Fields->addWidget(AControl, Row, 1, 1, AExtra ? 1 : 2);
    FMaterialControls.push_back(Label);
    FMaterialControls.push_back(AControl);
    if (AExtra) {
      Fields->addWidget(AExtra, Row, 2);
      FMaterialControls.push_back(AExtra);
    }
    ++Row;
  };
  const auto LineEdit = [this](const char* AName) {
    auto* E = new QLineEdit(this);
    E->setObjectName(AName);
    return E;
  };
  FName = LineEdit("EditFrmMaterialLibraryMaterialName");
  connect(FName, &QLineEdit::textChanged, this, Guarded([this] { NameChange(); }));
  Field("Material Name", FName);
  FShader = LineEdit("EditFrmMaterialLibraryMaterialShader");
  // Placed by hand and not through Field: in FMaterialControls it would be enabled with the first
  // selected material.
  FShader->setEnabled(false);
  Fields->addWidget(new QLabel("Material Shader", this), Row, 0);
  Fields->addWidget(FShader, Row++, 1, 1, 2);
  FOffset = LineEdit("EditFrmMaterialLibraryMaterialTextureOffset");
  FOffset->setReadOnly(true);
  FOffsetEdit = new QToolButton(this);
  FOffsetEdit->setObjectName("ButtonTextureOffsetEdit");
  FOffsetEdit->setText("...");
  connect(FOffsetEdit, &QToolButton::clicked, this, Guarded([this] { OffsetEditClick(); }));
  Field("Texture Offset", FOffset, FOffsetEdit);
  FScale = LineEdit("EditFrmMaterialLibraryMaterialScale");
  FScale->setReadOnly(true);
  FScaleEdit = new QToolButton(this);
  FScaleEdit->setObjectName("ButtonTextureScaleEdit");
  FScaleEdit->setText("...");
  connect(FScaleEdit, &QToolButton::clicked, this, Guarded([this] { ScaleEditClick(); }));
  Field("Texture Scale", FScale, FScaleEdit);
  FSecondary = new QComboBox(this);
  FSecondary->setObjectName("ComboBoxFrmMaterialLibraryMaterialSecondaryTexture");
  connect(FSecondary, &QComboBox::currentIndexChanged, this, Guarded([this] { SecondaryTextureChange(); }));
  Field("SecondaryTexture", FSecondary);
  FLibTexture = LineEdit("EditMaterialLibTexture");
  connect(FLibTexture, &QLineEdit::textChanged, this, Guarded([this] { LibTextureChange(); }));
  Field("Lib Texture", FLibTexture);
  const char* const CalcNames[6] = {"EditTextureCalcWidth", "EditTextureCalcHeight", "EditTextureCalcX",
                                    "EditTextureCalcY",     "EditTextureCalcW",      "EditTextureCalcH"};
  const char* const CalcLabels[6] = {"TextureCalcWidth", "TextureCalcHeight", "TextureCalc X",
                                     "TextureCalc Y",    "TextureCalc W",     "TextureCalc H"};
  // One validator serves the six calculator edits. The pattern also accepts an empty text, so the
  // code that reads these edits has to name a value for it.
  auto* Digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  // The first two edits are the texture's size and only recalculate the other four. Those write
  // into the material and hand on their own index, which the lambda copies because the loop
  // variable is gone when the signal comes.
  for (Integer I = 0; I < 6; ++I) {
    FCalc[I] = LineEdit(CalcNames[I]);
    FCalc[I]->setValidator(Digits);
    if (I < 2)
      connect(FCalc[I], &QLineEdit::textChanged, this, Guarded([this] { CalcSizeChange(); }));
    else
      connect(FCalc[I], &QLineEdit::textChanged, this, Guarded([this, I] { CalcValueChange(I); }));
    Field(CalcLabels[I], FCalc[I]);
  }
  auto* InteractiveCalc = Button("ButtonInteractiveCalc", "Interactive Calc", [this] { ButtonInteractiveCalcClick(); });
  Fields->addWidget(InteractiveCalc, Row++, 1, 1, 2);
  FAssign = new QComboBox(this);
  FAssign->setObjectName("ComboBoxAssign");
  // The combo box shows the list's own model, so additions, removals and renames reach it without
  // a copy. FList must therefore exist before this line.
  FAssign->setModel(FList->model());
  Fields->addWidget(FAssign, Row, 1, 1, 2);
  Fields->addWidget(Button("ButtonAssign", "Assign face properties from", [this] { ButtonAssignClick(); }), Row++, 0);
  Fields->setRowStretch(Row, 1);
  Body->addLayout(Fields, 1);
  Layout->addLayout(Body, 1);
  // Comes last, since it writes into edits created throughout this method.
  DisableMaterialControls();
  SetSaveEnabled(false);
}

// Shows which library file is bound. It only ever switches the material controls off; they come
// back when a material is loaded.
void TFormMaterialLibrary::ShowBound()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  FBoundLabel->setText(I ? "Material library: " + AnsiToQString(I->GetFileNameMaterialLibrary().empty()
                                                                     ? String("(no file)")
                                                                     : I->GetFileNameMaterialLibrary())
                         : QString("No material library"));
  if (!I)
    DisableMaterialControls();
}

void TFormMaterialLibrary::SetClassMaterialLibrary(TXMaterialLibraryInterface* AValue)
{
  FInterface.Set(AValue);
  // Nothing only lets go: the controls keep what they showed, and the commands find no library.
  if (!AValue)
    return;
  ShowBound();
  Filename = AValue->GetFileNameMaterialLibrary();
  Modified = false;
  // The order matters: the refill leaves the list without a current row, so the texts blanked next
  // cannot be written into a material of the new library.
  FillList();
  DisableMaterialControls();
  SetSaveEnabled(AValue->GetCountMaterials() > 0);
}

void TFormMaterialLibrary::SetSaveEnabled(bool AEnabled)
{
  FSave->setEnabled(AEnabled);
  FSaveAs->setEnabled(AEnabled);
}

// Rebuilds the list in library order. The other methods rely on row N being material N, so rows
// must not be sorted or filtered. Afterwards no row is current and the old selection is gone; a
// caller that wants one has to set it.
void TFormMaterialLibrary::FillList()
{
  // This silences the signals of the two widgets, not those of their model, so the combo box still
  // follows the list's new lines.
  const QSignalBlocker Quiet(FList), QuietAssign(FAssign);
  QStringList Names;
  if (TXMaterialLibraryInterface* I = FInterface.Get()) {
    Names.reserve(I->GetCountMaterials());
    for (Integer M = 0; M < I->GetCountMaterials(); ++M)
      Names << AnsiToQString(I->GetMaterialName(M));
  }
  FList->clear();
  FList->addItems(Names);
  // The materials to assign from are the list's own lines (one model for both).
  FAssign->setCurrentIndex(FAssign->count() > 0 ? 0 : -1);
}

// Disables the material controls and puts their texts back to a neutral state. Call it only while
// SelectedMaterial gives null: the edits' change handlers write into the selected material, and
// with one still selected these texts could end up in it.
void TFormMaterialLibrary::DisableMaterialControls()
{
  for (QWidget* W : FMaterialControls)
    W->setEnabled(false);
  // A 256 x 256 texture used whole: offset 0 / 256 = 0 and scale 256 / 256 = 1.
  const char* const Calc[6] = {"256", "256", "0", "0", "256", "256"};
  for (Integer I = 0; I < 6; ++I)
    MlSetText(FCalc[I], Calc[I]);
  for (QLineEdit* E : {FName, FLibTexture, FOffset, FScale})
    MlSetText(E, "");
}

// Goes by the current row, not by the highlighted ones; with extended selection the two can
// differ. "Remove" and "Assign" work on the highlighted rows instead. Null stands for no library
// or no current row, and the handlers end there.
TQVRLibMaterial* TFormMaterialLibrary::SelectedMaterial() const
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  const int Row = FList->currentRow();
  return I && Row >= 0 && Row < FList->count() ? I->GetMaterial(Row) : nullptr;
}

// Shows offset and scale as pixels of the texture size typed in the first two edits. With 256 x
// 128, offset (0.25, 0.5) and scale (0.5, 0.25) give 64, 64, 128 and 32. Y is the plain product
// here, not turned over as in OffsetScaleToImageRect. An unreadable size counts as 0 and shows
// zeros.
void TFormMaterialLibrary::ShowCalculator(const TQVRLibMaterial& AMaterial)
{
  const Integer W0 = TXFrmTools::GetEditInt(FCalc[0], 0), H0 = TXFrmTools::GetEditInt(FCalc[1], 0);
  const TQVRCoordinates &Offset = *AMaterial.TextureOffset(), &Scale = *AMaterial.TextureScale();
  TXFrmTools::SetControlInt(FCalc[2], MlRound(W0 * double(Offset.X())));
  TXFrmTools::SetControlInt(FCalc[3], MlRound(H0 * double(Offset.Y())));
  TXFrmTools::SetControlInt(FCalc[4], MlRound(W0 * double(Scale.X())));
  TXFrmTools::SetControlInt(FCalc[5], MlRound(H0 * double(Scale.Y())));
}

// Loads the selected material into the fields. It also serves as the refresh after a dialog has
// changed the material, so it must read everything from the material and keep nothing of the old
// texts. The calculator's size is the exception: it belongs to no material and stays from one to
// the next.
void TFormMaterialLibrary::ListBoxFrmMaterialLibraryMaterialsClick()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  for (QWidget* W : FMaterialControls)
    W->setEnabled(true);
  ShowCalculator(*M);
  MlSetText(FLibTexture, M->Material()->LibTextureName());
  MlSetText(FName, M->Name());
  MlSetText(FOffset, M->TextureOffset()->GetAsString());
  MlSetText(FScale, M->TextureScale()->GetAsString());
  // FInterface can be used without a check here: SelectedMaterial returns a material only while a
  // library is bound.
  FillSecondaryTextureCombo(FSecondary, *FInterface->MaterialLibrary(), *M);
}

// Selects the first material whose name matches regardless of case. An unknown name leaves the
// selection and the fields alone.
void TFormMaterialLibrary::SelectMaterial(const String& AName)
{
  for (int Row = 0; Row < FList->count(); ++Row)
    if (SameText(QStringToAnsi(FList->item(Row)->text()), AName)) {
      // Blocked so that the load happens once, through the direct call below. That call is also
      // what loads the material when its row was already current and no signal would come.
      const QSignalBlocker Quiet(FList);
      FList->clearSelection();
      FList->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
      ListBoxFrmMaterialLibraryMaterialsClick();
      return;
    }
}

void TFormMaterialLibrary::NameChange()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  M->SetName(QStringToAnsi(FName->text()));
  // Takes the name back from the material, so the list shows what the material holds and not what
  // was typed. The "Assign" combo box changes with it through the shared model.
  FList->currentItem()->setText(AnsiToQString(M->Name()));
  Modified = true;
}

void TFormMaterialLibrary::LibTextureChange()
{
  if (TQVRLibMaterial* M = SelectedMaterial()) {
    // textChanged comes with every keystroke, so the material holds each half-typed name on the
    // way to the full one.
    M->Material()->SetLibTextureName(QStringToAnsi(FLibTexture->text()));
    Modified = true;
  }
}

void TFormMaterialLibrary::SecondaryTextureChange()
{
  TQVRLibMaterial* M = SelectedMaterial();
  // An index of -1 means that nothing is chosen and stores nothing. Row 0, the blank one, is a
  // real choice and clears the second texture.
  if (!M || FSecondary->currentIndex() < 0)
    return;
  StoreSecondaryTexture(FSecondary, *M);
  Modified = true;
}

// The size is an aid for calculating and is not stored: offset and scale stay, and only their
// pixel values are worked out again.
void TFormMaterialLibrary::CalcSizeChange()
{
  if (TQVRLibMaterial* M = SelectedMaterial())
    ShowCalculator(*M);
}

// The way back from ShowCalculator for one edit: 2 is X, 3 is Y, 4 is W and 5 is H. The even ones
// are divided by the width, the odd ones by the height; 2 and 3 go to the offset, 4 and 5 to the
// scale. With a size of 256 x 128, typing 128 into W sets scale X to 0.5, and 32 into Y sets
// offset Y to 0.25. The other components are left alone.
void TFormMaterialLibrary::CalcValueChange(Integer AIndex)
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  const bool Across = AIndex == 2 || AIndex == 4;
  // A size that is not a number counts as 256; a size of 0 gives nothing to divide by.
  const Integer Size = TXFrmTools::GetEditInt(FCalc[Across ? 0 : 1], 256);
  if (Size == 0)
    return;
  const Single Value = Single(double(TXFrmTools::GetEditInt(FCalc[AIndex], 0)) / Size);
  TQVRCoordinates* Target = AIndex < 4 ? M->TextureOffset() : M->TextureScale();
  Target->SetCoordinate(Across ? 0 : 1, Value);
  MlSetText(AIndex < 4 ? FOffset : FScale, Target->GetAsString());
  Modified = true;
}

// Modified goes in by reference and is raised by the dialog's own report of a change. The fields
// are reloaded on every confirmed dialog, because the calculator and the text both show the
// offset.
void TFormMaterialLibrary::OffsetEditClick()
{
  if (TQVRLibMaterial* M = SelectedMaterial(); M && EditLibMaterialVector(*M, false, Modified))
    ListBoxFrmMaterialLibraryMaterialsClick();
}

void TFormMaterialLibrary::ScaleEditClick()
{
  if (TQVRLibMaterial* M = SelectedMaterial(); M && EditLibMaterialVector(*M, true, Modified))
    ListBoxFrmMaterialLibraryMaterialsClick();
}

void TFormMaterialLibrary::ButtonAddClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  String Name;
  if (!I || !AskWindowText("Input Box", "Prompt", "Enter Material Name", Name))
    return;
  I->AddMaterial(Name);
  FillList();
  // The new material is taken to be the last one of the library. FillList has left no row current,
  // so it has to be selected here.
  FList->setCurrentRow(FList->count() - 1, QItemSelectionModel::ClearAndSelect);
  ListBoxFrmMaterialLibraryMaterialsClick();
  SetSaveEnabled(true);
  Modified = true;
}

void TFormMaterialLibrary::ButtonRemoveClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (!I)
    return;
  // Deleting from the end keeps the remaining row numbers valid: with rows 1 and 3 selected,
  // removing 1 first would turn the material at 3 into number 2.
  for (int Row : SelectedRowsLastFirst(FList))
    I->DeleteMaterial(Row);
  // Refilled first, so that no row is current when the texts are blanked.
  FillList();
  DisableMaterialControls();
  if (I->GetCountMaterials() == 0)
    SetSaveEnabled(false);
  Modified = true;
}

void TFormMaterialLibrary::ButtonEditClick()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  // The result of Execute is no guide to Modified: it is false after a cancel even when "Apply"
  // has already changed the material. The flag is therefore raised in either case.
  GetMaterialEditorForm()->Execute(M->Material());
  Modified = true;
}

// Copies the face properties, face culling and blending mode of the material in the combo box to
// every highlighted material except the source itself. Names, textures, offsets and scales of the
// targets stay.
void TFormMaterialLibrary::ButtonAssignClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  TQVRLibMaterial* From = I ? I->GetMaterial(FAssign->currentIndex()) : nullptr;
  if (!From)
    return;
  const TQVRMaterial* Source = From->Material();
  // The copies leave Modified as it was.
  for (int Row = 0; Row < FList->count(); ++Row)
    if (TQVRLibMaterial* To = FList->item(Row)->isSelected() ? I->GetMaterial(Row) : nullptr; To && To != From) {
      TQVRMaterial* Target = To->Material();
      Target->SetFrontProperties(Source->FrontProperties());
      Target->SetBackProperties(const_cast<TQVRMaterial*>(Source)->GetBackProperties());
      Target->SetFaceCulling(Source->FaceCulling());
      Target->SetBlendingMode(Source->BlendingMode());
    }
}

// Lets the person draw the used part of the texture on its picture. Offset and scale become a
// pixel rectangle, the dialog edits it, and the result is turned back. A texture without pixels
// ends the method quietly.
void TFormMaterialLibrary::ButtonInteractiveCalcClick()
{
  TQVRLibMaterial* M = SelectedMaterial();
  if (!M)
    return;
  TQVRTextureImage* Image = M->Material()->GetTexture()->Image();
  // The image lets go of its pixels whatever happens.
  struct TRelease
  {
    TQVRTextureImage* Image;
    ~TRelease() { Image->ReleasePixels(); }
  } Release{Image};
  TQVRBitmap32* Pixels = Image->GetPixels(0x0DE1);
  if (!Pixels || Pixels->Width() <= 0 || Pixels->Height() <= 0)
    return;
  // ToBitmap hands over a bitmap that this method has to delete; the pointer does so on every way
  // out.
  const std::unique_ptr<TBitmap> Bitmap(Pixels->ToBitmap());
  const Integer W0 = Bitmap->Width(), H0 = Bitmap->Height();
  TVector3f Offset = M->TextureOffset()->GetAsAffineVector(), Scale = M->TextureScale()->GetAsAffineVector();
  TRect Rect = OffsetScaleToImageRect(W0, H0, Offset, Scale);
  // The material is written to only after both steps have succeeded, so a cancelled dialog leaves
  // it unchanged. The second step also puts a rectangle that was dragged inside out in order.
  if (!TFormImageSize::Execute(Bitmap.get(), Rect) || !ImageRectToOffsetScale(W0, H0, Rect, Offset, Scale))
    return;
  // The picture has two dimensions: Z and W are read back and kept.
  M->TextureOffset()->SetVector4(Offset.X, Offset.Y, M->TextureOffset()->Z(), M->TextureOffset()->W());
  M->TextureScale()->SetVector4(Scale.X, Scale.Y, M->TextureScale()->Z(), M->TextureScale()->W());
  Modified = true;
  ListBoxFrmMaterialLibraryMaterialsClick();
}

void TFormMaterialLibrary::ButtonTextureLibraryClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (TQVRMaterialLibrary* Library = I ? I->MaterialLibrary() : nullptr; Library && Library->TextureLibrary())
    TFormTexturesLibrary::Execute(Library->TextureLibrary());
}

// Asks the library to free its GL handles and does no more: this handler does not load the file
// again, and the list, the fields and Modified stay as they are.
void TFormMaterialLibrary::ButtonReloadLibraryClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (TQVRMaterialLibrary* Library = I ? I->MaterialLibrary() : nullptr)
    Library->FreeGLHandles();
}

// Picks the next object of the map that uses the selected material and moves the camera to it.
// FindPosition carries the place from call to call and is shared by both find buttons. With 10
// children and matches at 3 and 9, the calls find 3, then 9, which leaves FindPosition at 10, and
// then 3 again.
void TFormMaterialLibrary::FindOnMap(bool AWithChildren)
{
  TQVRLibMaterial* M = SelectedMaterial();
  TXProject* P = Project();
  TXSpacePartition* Space = P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
  if (!M || !Space)
    return;
  // A search that starts past the last child starts again from the first. Why: a start at the last
  // child still looks at it, or a match there would be skipped and repeated searches would not walk
  // through every match.
  const Integer Count = Space->Count();
  if (FindPosition < 0 || FindPosition >= Count)
    FindPosition = 0;
  for (Integer Index = FindPosition; Index < Count; ++Index) {
    // The space holds other kinds of children as well; the cast gives null for those and they are
    // passed over.
    auto* Object = dynamic_cast<TXGameObject*>(Space->GetChild(Index));
    if (!Object || !MlUsesMaterial(*Object, M, AWithChildren))
      continue;
    FindPosition = Index + 1;
    TXPickedObjects* Picked = P->EditManager()->PickedObjects();
    // Cleared first, so the match replaces the person's selection and does not join it.
    Picked->Clear();
    Picked->Pick(Object);
    P->EditManager()->UpdateBrushSelection();
    if (TXCamera* Camera = P->Camera()) {
      Camera->SetTargetX(Object->Position()->X());
      // The camera's second target coordinate takes the object's Z, not its Y.
      Camera->SetTargetY(Object->Position()->Z());
    }
    if (P->Viewer())
      P->Viewer()->Invalidate();
    return;
  }
  // Nothing matched from the starting place to the end. The selection stays, and the next call
  // starts again from the first child.
  FindPosition = Count;
}

void TFormMaterialLibrary::OpenClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (!I)
    return;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", Filename, MaterialFileFilter, "mat", Relative, crConfined))
    return;
  Filename = Relative;
  const bool Read = I->LoadFromFile(Relative);
  // Refilled whether or not the read succeeded, so that the rows agree with what the library holds
  // now.
  FillList();
  DisableMaterialControls();
  SetSaveEnabled(I->GetCountMaterials() > 0);
  ShowBound();
  // Why: the library passes over a file it cannot read; the person is told, not shown a success.
  if (!Read)
    MessageDlg(AnsiToWide(Relative + " cannot be read as a material library"), mtError, {mbOK});
}

// Returns true only when the file was written; a cancelled dialog and a failed write both return
// false and leave Modified as it was.
bool TFormMaterialLibrary::SaveAsClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (!I)
    return false;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkSave, "Save as...", Filename, MaterialFileFilter, "mat", Relative, crConfined))
    return false;
  Filename = Relative;
  const TPersonsFileScope Persons;
  if (!I->SaveToFile(Relative)) {
    MessageDlg(AnsiToWide(Relative + " cannot be written"), mtError, {mbOK});
    return false;
  }
  Modified = false;
  return true;
}

bool TFormMaterialLibrary::SaveClick()
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (!I)
    return false;
  // A library that has no file yet needs a name first, so "Save" becomes "Save as..." and passes
  // on its result.
  if (Filename.empty())
    return SaveAsClick();
  const TPersonsFileScope Persons;
  // Why: a write that failed keeps Modified and says so; clearing it would pass it off as saved.
  if (!I->SaveToFile(Filename)) {
    MessageDlg(AnsiToWide(Filename + " cannot be written"), mtError, {mbOK});
    return false;
  }
  Modified = false;
  return true;
}

void TFormMaterialLibrary::SearchByNameClick()
{
  String Text;
  if (!FInterface || !AskWindowText("Input Box", "Prompt", "Enter Rase Name", Text)) {
    if (FInterface)
      ShowMessage(u"No material with such sub-name");
    return;
  }
  SearchFor(Text);
}

// Selects the first material whose name contains the text, regardless of case: "WALL" finds
// "BrickWall2". Each search starts at row 0, so repeating it gives the same material. An empty
// text is contained in every name and selects the first one.
void TFormMaterialLibrary::SearchFor(const String& AText)
{
  TXMaterialLibraryInterface* I = FInterface.Get();
  if (!I)
    return;
  const String Part = AnsiLowerCase(AText);
  for (Integer Index = 0; Index < I->GetCountMaterials() && Index < FList->count(); ++Index)
    if (AnsiLowerCase(I->GetMaterialName(Index)).find(Part) != String::npos) {
      {
        // The inner block ends the silence before the load below. The load is called directly, so
        // a match on the row that is already current is shown too.
        const QSignalBlocker Quiet(FList);
        FList->clearSelection();
        FList->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
      }
      ListBoxFrmMaterialLibraryMaterialsClick();
      return;
    }
  ShowMessage(u"No material with such sub-name");
}

// Offers to save unsaved changes while a library is bound. ACanClose is left as given, so neither
// the answer nor the outcome of the save holds the window open.
void TFormMaterialLibrary::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  if (!FInterface || !Modified)
    return;
  if (AskSaveChanges())
    SaveClick();
}

TFormMaterialLibrary* GetFormMaterialLibrary()
{
  return GetSlotWindow<TFormMaterialLibrary>();
}

void FreeFormMaterialLibrary()
{
  FreeSlotWindow<TFormMaterialLibrary>();
}

// ---- TFormTexturesLibrary ----

TFormTexturesLibrary::TFormTexturesLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormTexturesLibrary");
  setWindowTitle("FormTexturesLibrary");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxTextures");
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxTexturesClick(); }));
  Left->addWidget(FList, 1);
  Left->addWidget(new QLabel("TextureName", this));
  FName = new QLineEdit(this);
  FName->setObjectName("EditTextureName");
  connect(FName, &QLineEdit::textChanged, this, Guarded([this] { NameChange(); }));
  Left->addWidget(FName);
  auto* Buttons = new QGridLayout;
  // The buttons as a table of names, captions and member functions. The handler is copied into the
  // lambda below, because this array is gone once the constructor returns.
  const struct { const char* Name; const char* Caption; void (TFormTexturesLibrary::*Handler)(); } Rows[] = {
      {"ButtonAdd", "Add", &TFormTexturesLibrary::ButtonAddClick},
      {"ButtonRemove", "Remove", &TFormTexturesLibrary::ButtonRemoveClick},
      {"ButtonSave", "Save", &TFormTexturesLibrary::ButtonSaveClick},
      {"ButtonReload", "Reload", &TFormTexturesLibrary::ButtonReloadClick},
      {"ButtonApply", "Apply", &TFormTexturesLibrary::ButtonApplyClick},
  };
  int Index = 0;
  for (const auto& R : Rows) {
    auto* B = new QPushButton(R.Caption, this);
    B->setObjectName(R.Name);
    // In a dialog, Enter in the name edit would otherwise press one of these buttons.
    B->setAutoDefault(false);
    connect(B, &QPushButton::clicked, this, Guarded([this, Handler = R.Handler] { (this->*Handler)(); }));
    Buttons->addWidget(B, Index / 3, Index % 3);
    ++Index;
  }
  Left->addLayout(Buttons);
  Layout->addLayout(Left);
  // No OnChange is attached: edits stay in the frame's working copy until ButtonApplyClick takes
  // them.
  FTextureEdit = new TRTextureEdit(this);
  FTextureEdit->setObjectName("RTextureEdit");
  Layout->addWidget(FTextureEdit);
}

TFormTexturesLibrary::~TFormTexturesLibrary() = default;

// The window lives for this one call and keeps a plain pointer to the library, which has to exist
// until the dialog is closed.
Integer TFormTexturesLibrary::Execute(TQVRTextureLibrary* ALibrary)
{
  TFormTexturesLibrary Form;
  Form.SetLibrary(ALibrary);
  return Form.ShowModal();
}

void TFormTexturesLibrary::SetLibrary(TQVRTextureLibrary* ALibrary)
{
  FLibrary = ALibrary;
  FillList();
  ListBoxTexturesClick();
}

// Rebuilds the list and keeps the person's place in it, as far as the new length allows.
void TFormTexturesLibrary::FillList()
{
  const int Selected = FList->currentRow();
  const int Scroll = FList->verticalScrollBar()->value();
  {
    const QSignalBlocker Quiet(FList);
    FList->clear();
    for (Integer I = 0; FLibrary && I < FLibrary->Count(); ++I)
      FList->addItem(AnsiToQString(FLibrary->GetItem(I)->Name()));
    // After a removal the old row may be past the end: row 4 of five becomes min(4, 3) = 3 when
    // four are left. An empty list gives -1, which means no row.
    FList->setCurrentRow(std::min(Selected, FList->count() - 1));
    // Restored after the row, since making a row current can scroll the list.
    FList->verticalScrollBar()->setValue(Scroll);
  }
  // The signals were blocked above, so the row now current has to be loaded by hand.
  ListBoxTexturesClick();
}

// Loads the row's texture into the frame, or a disabled one without an image when there is no row.
// This overwrites the frame's working copy: edits that were not applied are lost when another row
// is chosen.
void TFormTexturesLibrary::ListBoxTexturesClick()
{
  const int Row = FList->currentRow();
  TQVRLibTexture* Item = FLibrary && Row >= 0 && Row < FLibrary->Count() ? FLibrary->GetItem(Row) : nullptr;
  FTextureEdit->SetTexture(Item ? Item->Texture() : nullptr);
  MlSetText(FName, Item ? Item->Name() : String());
}

void TFormTexturesLibrary::NameChange()
{
  const int Row = FList->currentRow();
  if (!FLibrary || Row < 0 || Row >= FLibrary->Count())
    return;
  TQVRLibTexture* Item = FLibrary->GetItem(Row);
  // The name goes into the library at once and does not wait for "Apply". Spaces at both ends are
  // dropped, and the list shows the name as stored.
  Item->SetName(Trim(QStringToAnsi(FName->text())));
  FList->item(Row)->setText(AnsiToQString(Item->Name()));
}

void TFormTexturesLibrary::ButtonAddClick()
{
  if (!FLibrary)
    return;
  FLibrary->Add();
  {
    const QSignalBlocker Quiet(FList);
    // With no current row FillList has none to restore, and the step to the last row below is a
    // real change whose signal loads the new texture.
    FList->setCurrentRow(-1);
  }
  FillList();
  FList->setCurrentRow(FList->count() - 1);
}

void TFormTexturesLibrary::ButtonRemoveClick()
{
  const int Row = FList->currentRow();
  if (!FLibrary || Row < 0 || Row >= FLibrary->Count())
    return;
  TQVRLibTexture* Item = FLibrary->GetItem(Row);
  // A texture that still has users is not deleted, since they would be left with a pointer to
  // nothing.
  if (Item->UserCount() > 0) {
    ShowMessage(AnsiToWide("Can't remove texture '" + Item->Name() + "' it in usage now"));
    return;
  }
  // Nothing here takes the item out of the library's list: FillList counts on the item having left
  // it when it was deleted.
  delete Item;
  FillList();
}

void TFormTexturesLibrary::ButtonApplyClick()
{
  const int Row = FList->currentRow();
  if (FLibrary && Row >= 0 && Row < FLibrary->Count())
    FLibrary->GetItem(Row)->Texture()->Assign(FTextureEdit->Texture());
}

// Writes the library as it stands; settings changed in the frame but not applied do not get into
// the file.
void TFormTexturesLibrary::ButtonSaveClick()
{
  if (!FLibrary)
    return;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkSave, "Save", FLibrary->FileName(), String(), String(), Relative, crConfined))
    return;
  const TPersonsFileScope Persons;
  FLibrary->SaveToFile(Relative);
}

void TFormTexturesLibrary::ButtonReloadClick()
{
  if (FLibrary)
    FLibrary->FreeGLHandles();
}

// ---- TFormImageSize ----

// The picture with the rectangle over it; the mouse goes to the dialog in image pixels.
class TFormImageSize::TImageView : public QWidget
{
public:
  explicit TImageView(TFormImageSize* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm)
  {
    setObjectName("Image");
    // With tracking on, moves arrive without a pressed button too, and the dialog's last mouse
    // position stays current.
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    // Drawn unscaled from the corner, so a mouse position in this widget is an image pixel and
    // needs no conversion.
    Painter.drawImage(0, 0, FForm->FPicture);
    const TRect& R = FForm->FRect;
    Painter.setPen(QPen(Qt::white, 0));
    Painter.setBrush(Qt::NoBrush);
    // While it is dragged the rectangle may be inside out, so the smaller and larger sides are
    // sorted out for drawing only. QRect counts its second corner as inside, hence the - 1: sides
    // 64 and 192 give a width of 128.
    Painter.drawRect(QRect(QPoint(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom)),
                           QPoint(std::max(R.Left, R.Right) - 1, std::max(R.Top, R.Bottom) - 1)));
  }
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    const QPoint P = AEvent->position().toPoint();
    Guarded([&] { FForm->ImageMouseDown(AEvent->button(), P.x(), P.y(), AEvent->globalPosition().toPoint()); })();
  }
  void mouseMoveEvent(QMouseEvent* AEvent) override
  {
    const QPoint P = AEvent->position().toPoint();
    Guarded([&] { FForm->ImageMouseMove(P.x(), P.y(), AEvent->buttons(), AEvent->globalPosition().toPoint()); })();
  }
  void mouseReleaseEvent(QMouseEvent*) override { FForm->ImageMouseUp(); }

private:
  TFormImageSize* FForm;
};

TFormImageSize::TFormImageSize(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormImageSize");
  setWindowTitle("FormImageSize");
  auto* Layout = new QVBoxLayout(this);
  auto* Tools = new QToolBar(this);
  Tools->setObjectName("ToolBar");
  auto* Ok = new QToolButton(this);
  Ok->setObjectName("ButtonOk");
  Ok->setText("  Ok  ");
  auto* Cancel = new QToolButton(this);
  Cancel->setObjectName("ButtonCancel");
  Cancel->setText("  Cancel  ");
  // Both buttons only set the modal result; Execute decides by it whether the rectangle is handed
  // back.
  connect(Ok, &QToolButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Cancel, &QToolButton::clicked, this, [this] { SetModalResult(mrCancel); });
  Tools->addWidget(Ok);
  Tools->addWidget(Cancel);
  const char* const Labels[4] = {"  X  ", "  Y  ", "  W  ", "  H  "};
  const char* const Names[4] = {"EditX", "EditY", "EditW", "EditH"};
  for (Integer I = 0; I < 4; ++I) {
    Tools->addWidget(new QLabel(Labels[I], this));
    FEdits[I] = new QLineEdit(this);
    FEdits[I]->setObjectName(Names[I]);
    FEdits[I]->setFixedWidth(56);
    // The edits get their first texts in SetPicture, after the constructor: EditChange redraws
    // FImage, which is created further down.
    connect(FEdits[I], &QLineEdit::textChanged, this, Guarded([this, I] { EditChange(I); }));
    Tools->addWidget(FEdits[I]);
  }
  Layout->addWidget(Tools);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName("ScrollBox");
  FImage = new TImageView(this, FScroll);
  FScroll->setWidget(FImage);
  Layout->addWidget(FScroll, 1);
  resize(640, 480);
}

TFormImageSize::~TFormImageSize() = default;

// Shows the dialog over the bitmap. ARect changes only on "Ok", and may then have Left beyond
// Right or Top beyond Bottom if it was dragged that way; the caller has to put it in order.
bool TFormImageSize::Execute(const TBitmap* ABitmap, TRect& ARect)
{
  if (!ABitmap)
    return false;
  TFormImageSize Form;
  Form.SetPicture(ABitmap, ARect);
  if (Form.ShowModal() != mrOk)
    return false;
  ARect = Form.FRect;
  return true;
}

void TFormImageSize::SetPicture(const TBitmap* ABitmap, const TRect& ARect)
{
  FPicture = ABitmap ? BitmapToQImage(*ABitmap) : QImage();
  // An empty picture still gives the view a size of one pixel.
  FImage->setFixedSize(FPicture.size().expandedTo(QSize(1, 1)));
  FRect = ARect;
  FDrag = 0;
  ShowNumbers();
  FScroll->horizontalScrollBar()->setValue(ARect.Left);
  FScroll->verticalScrollBar()->setValue(ARect.Top);
  DrawRect();
}

// W and H are plain differences and turn negative while the rectangle is inside out: Left 100 and
// Right 40 show a width of -60.
void TFormImageSize::ShowNumbers()
{
  TXFrmTools::SetControlInt(FEdits[0], FRect.Left);
  TXFrmTools::SetControlInt(FEdits[1], FRect.Top);
  TXFrmTools::SetControlInt(FEdits[2], FRect.Right - FRect.Left);
  TXFrmTools::SetControlInt(FEdits[3], FRect.Bottom - FRect.Top);
}

void TFormImageSize::DrawRect()
{
  FImage->update();
}

// Takes one typed number into the rectangle. X and Y move it with its size kept; W and H move only
// the right or lower side.
void TFormImageSize::EditChange(Integer AIndex)
{
  Integer Value = 0;
  // A text that is no number yet, such as an empty one or a lone minus, leaves the rectangle alone
  // while the person types on.
  if (!TryStrToInt(Trim(QStringToAnsi(FEdits[AIndex]->text())), Value))
    return;
  switch (AIndex) {
  // The far side is set first because it needs the old near side: for 10 to 50, typing 30 gives
  // Right = 30 + 40 = 70 and then Left = 30. The other way round the width would shrink to 20.
  case 0: FRect.Right = Value + (FRect.Right - FRect.Left); FRect.Left = Value; break;
  case 1: FRect.Bottom = Value + (FRect.Bottom - FRect.Top); FRect.Top = Value; break;
  case 2: FRect.Right = FRect.Left + Value; break;
  default: FRect.Bottom = FRect.Top + Value; break;
  }
  DrawRect();
}

// Decides what the following moves drag, as a set of sides in FDrag. The left button takes sides
// near the mouse or the whole rectangle; the right button starts a new one. A button pressed
// during a drag is ignored.
void TFormImageSize::ImageMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY, const QPoint& AScreen)
{
  if (FDrag)
    return;
  if (AButton == Qt::LeftButton) {
    // Within 4 pixels counts as on a side. One side across and one down can combine into a corner.
    // In the rectangle 64, 64, 192, 96 a press at (66, 80) takes the left side only, and one at
    // (66, 66) takes left and top. The else prefers left and top when a rectangle is so narrow
    // that both sides are near.
    if (std::abs(AX - FRect.Left) < 5)
      FDrag = eLeft;
    else if (std::abs(AX - FRect.Right) < 5)
      FDrag = eRight;
    if (std::abs(AY - FRect.Top) < 5)
      FDrag |= eTop;
    else if (std::abs(AY - FRect.Bottom) < 5)
      FDrag |= eBottom;
    // Away from the sides but inside, all four are taken, and moving them together shifts the
    // rectangle without changing its size.
    if (!FDrag && AX > FRect.Left && AX < FRect.Right && AY > FRect.Top && AY < FRect.Bottom)
      FDrag = eLeft | eTop | eRight | eBottom;
  } else if (AButton == Qt::RightButton) {
    // The new rectangle starts empty at the mouse, and its right and lower sides follow. Dragging
    // up or to the left therefore turns it inside out.
    FRect = {AX, AY, AX, AY};
    FDrag = eRight | eBottom;
  }
  FLastMouse = {AX, AY};
  FLastScreen = AScreen;
  ShowNumbers();
  DrawRect();
}

void TFormImageSize::ImageMouseMove(Integer AX, Integer AY, Qt::MouseButtons AButtons, const QPoint& AScreen)
{
  if (FDrag) {
    // The step since the last event, not since the press: each move is added to the rectangle
    // once, so the last position must be updated at the end of every call.
    const Integer DX = AX - FLastMouse.x(), DY = AY - FLastMouse.y();
    if (FDrag & eLeft)
      FRect.Left += DX;
    if (FDrag & eRight)
      FRect.Right += DX;
    if (FDrag & eTop)
      FRect.Top += DY;
    if (FDrag & eBottom)
      FRect.Bottom += DY;
    ShowNumbers();
    DrawRect();
  } else if (AButtons & Qt::MiddleButton) {
    // Panning measures in screen coordinates, because scrolling moves the view under the mouse and
    // would distort positions taken in it. The step is subtracted so that the picture follows the
    // hand: 10 pixels to the right lower the scroll value by 10.
    FScroll->horizontalScrollBar()->setValue(FScroll->horizontalScrollBar()->value() - (AScreen.x() - FLastScreen.x()));
    FScroll->verticalScrollBar()->setValue(FScroll->verticalScrollBar()->value() - (AScreen.y() - FLastScreen.y()));
  }
  FLastMouse = {AX, AY};
  FLastScreen = AScreen;
}

// The release of any button ends the drag; the rectangle stays where the last move left it.
void TFormImageSize::ImageMouseUp()
{
  FDrag = 0;
}

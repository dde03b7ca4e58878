/*
 * Edits a decal collection in one tool window and the values of a single decal in another. A
 * static table of rows drives the decal window: its constructor makes one widget per row, SetDecal
 * fills the widgets from the decal, and FieldChange writes one widget back, all by the same row
 * index. The collection window hands the selected item's decal to that window, which then changes
 * it directly. Bindings may be empty, so the handlers test them first. Filename and Modified carry
 * what closing and saving need from one handler to the next.
 */
#include "editor/shell/decal_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>

#include "editor/shell/frm_tools.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/materials/material_interface.h"
#include "qvrbase/scene/materials.h"
#include "rtl/codepage.h"

namespace {

enum TDecalFieldKind { dfNumber, dfText, dfCheck };

// One field of the decal edit window and the decal value it edits.
struct TDecalFieldRow
{
  // Becomes the object name of the row's widget, so it has to differ from row to row for a lookup
  // by name to find the right one.
  const char* Name;
  const char* Caption;
  TDecalFieldKind Kind;
  Single Default;                              // what a text that is not a number gives
  Single Minimum;                              // a smaller number becomes this
  // Get and Set are filled in for dfNumber rows only. Check rows work through Flag, and the text
  // row has none of the three, because SetDecal and FieldChange handle the material name
  // themselves.
  Single (*Get)(const TXDecal&);
  void (*Set)(TXDecal&, Single);
  bool TXDecal::*Flag;                         // dfCheck
};

// Taking the larger of a number and minus infinity gives the number back, so rows without a lower
// limit need no separate branch in FieldChange.
constexpr Single DfNoMinimum = -std::numeric_limits<Single>::infinity();

TVector3f DfPosition(const TXDecal& D)
{
  return D.Position()->GetAsAffineVector();
}

// The position is read whole, changed in one component and written whole, so the other two
// components keep their values. AAxis is 0, 1 or 2 for X, Y or Z.
void DfSetPosition(TXDecal& D, Integer AAxis, Single AValue)
{
  TVector3f P = DfPosition(D);
  P[AAxis] = AValue;
  D.Position()->SetAsAffineVector(P);
}

// Works on its own copy of the vector, for the decal setters that take a whole vector. For example
// (1, 1, 1) with axis 1 and value 2.5 gives (1, 2.5, 1), and the caller's vector stays as it was.
TVector3f DfWith(TVector3f AVector, Integer AAxis, Single AValue)
{
  AVector[AAxis] = AValue;
  return AVector;
}

TDecalFieldRow DfNumber(const char* AName, const char* ACaption, Single ADefault, Single (*AGet)(const TXDecal&),
                        void (*ASet)(TXDecal&, Single), Single AMinimum = DfNoMinimum)
{
  return {AName, ACaption, dfNumber, ADefault, AMinimum, AGet, ASet, nullptr};
}

// Default and Minimum are placeholders here: a check box is read as a bool and neither is looked
// at.
TDecalFieldRow DfCheck(const char* AName, const char* ACaption, bool TXDecal::*AFlag)
{
  return {AName, ACaption, dfCheck, 0, DfNoMinimum, nullptr, nullptr, AFlag};
}

// In the order of the window.
const std::vector<TDecalFieldRow>& DecalFieldRows()
{
  using D = TXDecal;
  // Built on the first call and kept for the run. A row's place in the table is its identity: it
  // is the index into FFields and the argument of FieldChange, so the table must not change once a
  // window has been built from it.
  static const std::vector<TDecalFieldRow> Rows = {
      DfNumber("EditWidth", "Width", 2, [](const D& X) { return X.Width(); }, [](D& X, Single V) { X.SetWidth(V); }, 2),
      DfNumber("EditHeight", "Height", 2, [](const D& X) { return X.Height(); }, [](D& X, Single V) { X.SetHeight(V); }, 2),
      DfNumber("EditPositionX", "Position.X", 0, [](const D& X) { return DfPosition(X).X; },
               [](D& X, Single V) { DfSetPosition(X, 0, V); }),
      // The decal lies on the ground: its second coordinate on the map is the world's Z.
      DfNumber("EditPositionY", "Position.Y", 0, [](const D& X) { return DfPosition(X).Z; },
               [](D& X, Single V) { DfSetPosition(X, 2, V); }),
      DfNumber("EditTexOffsetX", "Tex Offset.X", 0, [](const D& X) { return X.TexOffset().X; },
               [](D& X, Single V) { X.SetTexOffset(DfWith(X.TexOffset(), 0, V)); }),
      DfNumber("EditTexOffsetY", "Tex Offset.Y", 0, [](const D& X) { return X.TexOffset().Y; },
               [](D& X, Single V) { X.SetTexOffset(DfWith(X.TexOffset(), 1, V)); }),
      DfNumber("EditScaleFactorX", "Scale Factor.X", 1, [](const D& X) { return X.ScaleFactor().X; },
               [](D& X, Single V) { X.SetScaleFactor(DfWith(X.ScaleFactor(), 0, V)); }),
      DfNumber("EditScaleFactorY", "Scale Factor.Y", 1, [](const D& X) { return X.ScaleFactor().Y; },
               [](D& X, Single V) { X.SetScaleFactor(DfWith(X.ScaleFactor(), 1, V)); }),
      DfNumber("EditTexScaleX", "Tex Scale.X", 1, [](const D& X) { return X.TexScale().X; },
               [](D& X, Single V) { X.SetTexScale(DfWith(X.TexScale(), 0, V)); }),
      DfNumber("EditTexScaleY", "Tex Scale.Y", 1, [](const D& X) { return X.TexScale().Y; },
               [](D& X, Single V) { X.SetTexScale(DfWith(X.TexScale(), 1, V)); }),
      DfNumber("EditTexRollAngle", "Tex Roll Angle", 0, [](const D& X) { return X.RollAngle(); },
               [](D& X, Single V) { X.SetRollAngle(V); }),
      DfNumber("EditEpsilon", "Epsilon", 0, [](const D& X) { return X.Epsilon(); }, [](D& X, Single V) { X.SetEpsilon(V); }),
      {"EditMaterialLibMaterialName", "Material LibMaterial Name", dfText, 0, DfNoMinimum, nullptr, nullptr, nullptr},
      DfNumber("EditSelectionColorR", "SelectionColorR", 1, [](const D& X) { return X.SelectionColor.X; },
               [](D& X, Single V) { X.SelectionColor.X = V; }),
      DfNumber("EditSelectionColorG", "SelectionColorG", 1, [](const D& X) { return X.SelectionColor.Y; },
               [](D& X, Single V) { X.SelectionColor.Y = V; }),
      DfNumber("EditSelectionColorB", "SelectionColorB", 1, [](const D& X) { return X.SelectionColor.Z; },
               [](D& X, Single V) { X.SelectionColor.Z = V; }),
      DfNumber("EditSelectionColorA", "SelectionColorA", 1, [](const D& X) { return X.SelectionColor.W; },
               [](D& X, Single V) { X.SelectionColor.W = V; }),
      DfCheck("CheckBoxSelected", "Selected", &D::Selected),
      DfCheck("CheckBoxTexRotateEnable", "Tex Rotate Enable", &D::TexRotateEnable),
      DfCheck("CheckBoxTexScaleEnable", "Tex Scale Enable", &D::TexScaleEnable),
      DfCheck("CheckBoxTexOffsetEnable", "Tex Offset Enable", &D::TexOffsetEnable),
      DfCheck("CheckBoxTexOffsetByRotate", "Tex Offset By Rotate", &D::TexOffsetByRotate),
  };
  return Rows;
}


}  // namespace

// ---- TFormDecalEdit ----

TFormDecalEdit::TFormDecalEdit(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormDecalEdit");
  setWindowTitle("Decal  Edit");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  const std::vector<TDecalFieldRow>& Rows = DecalFieldRows();
  int Line = 0;
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TDecalFieldRow& Row = Rows[I];
    QWidget* Field = nullptr;
    if (Row.Kind == dfCheck) {
      auto* Box = new QCheckBox(Row.Caption, this);
      connect(Box, &QCheckBox::toggled, this, Guarded([this, I] { FieldChange(I); }));
      // A check box shows its own caption, so column 0 stays empty on its line.
      Grid->addWidget(Box, Line++, 1);
      Field = Box;
    } else {
      auto* Edit = new QLineEdit(this);
      connect(Edit, &QLineEdit::textChanged, this, Guarded([this, I] { FieldChange(I); }));
      // The label and its edit share one grid line, so Line moves on only with the second of the
      // two calls.
      Grid->addWidget(new QLabel(Row.Caption, this), Line, 0);
      Grid->addWidget(Edit, Line++, 1);
      Field = Edit;
    }
    Field->setObjectName(Row.Name);
    // Runs for both kinds of widget and in table order, which is what makes FFields[I] the widget
    // of Rows[I].
    FFields.push_back(Field);
  }
}

TFormDecalEdit::~TFormDecalEdit() = default;

void TFormDecalEdit::SetDecal(TXDecal* ADecal)
{
  FDecal.Set(ADecal);
  if (!ADecal)
    return;
  // Filling a control can raise its change signal, and FieldChange would then write the shown text
  // back. A decal of width 1 would become 2 through the row's minimum just by being displayed. The
  // flag makes FieldChange return early until all the rows are filled.
  FFilling = true;
  const std::vector<TDecalFieldRow>& Rows = DecalFieldRows();
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TDecalFieldRow& Row = Rows[I];
    if (Row.Kind == dfCheck)
      TXFrmTools::SetControlBool(FFields[I], ADecal->*Row.Flag);
    else if (Row.Kind == dfText)
      TXFrmTools::SetControlText(FFields[I], ADecal->Material()->LibMaterialName());
    else
      TXFrmTools::SetControlText(FFields[I], SingleToStr(Row.Get(*ADecal)));
  }
  FFilling = false;
}

// Writes a single field into the bound decal as soon as the widget changes. Nothing happens
// without a decal, while SetDecal is filling the fields, or for an index beyond the table.
void TFormDecalEdit::FieldChange(size_t ARow)
{
  TXDecal* D = FDecal.Get();
  const std::vector<TDecalFieldRow>& Rows = DecalFieldRows();
  if (!D || FFilling || ARow >= Rows.size())
    return;
  const TDecalFieldRow& Row = Rows[ARow];
  QWidget* Field = FFields[ARow];
  if (Row.Kind == dfCheck) {
    // The static casts here and below rest on the constructor, which makes a QCheckBox for dfCheck
    // rows and a QLineEdit for the other two kinds.
    D->*Row.Flag = static_cast<QCheckBox*>(Field)->isChecked();
  } else if (Row.Kind == dfText) {
    const String Name = QStringToAnsi(static_cast<QLineEdit*>(Field)->text());
    // An emptied field is not passed on, so the material keeps the last name it was given while
    // the person clears the text to type another.
    if (!Name.empty())
      D->Material()->SetLibMaterialName(Name);
  } else {
    // The limit applies to the stored value, not to the text. Typing 1 into Width stores 2 and the
    // field still shows 1; a text that is no number stores the row's default, which is also 2 for
    // Width.
    Row.Set(*D, std::max(TXFrmTools::GetEditFloat(Field, Row.Default), Row.Minimum));
  }
}

TFormDecalEdit* GetFormDecalEdit()
{
  return GetSlotWindow<TFormDecalEdit>();
}

void FreeFormDecalEdit()
{
  FreeSlotWindow<TFormDecalEdit>();
}

// ---- TFormDecalCollection ----

TFormDecalCollection::TFormDecalCollection(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormDecalCollection");
  setWindowTitle("Decal");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  QMenu* File = Menu->addMenu("File");
  // No pointer to this action is kept, unlike the next two: Open has to work on an empty
  // collection, since it is one way to fill it.
  AddWindowCommand(File, "MenuOpen", "Open", [this] { OpenClick(); });
  FLoadMaterial = AddWindowCommand(File, "MenuLoadMaterial", "Load Material", [this] { LoadMaterialClick(); });
  FSaveAs = AddWindowCommand(File, "MenuSaveAs", "Save as...", [this] { SaveAsClick(); });
  Layout->setMenuBar(Menu);
  Layout->addWidget(new QLabel("Decal Collection Items", this));
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxDecalCollection");
  // Follows the current row and not the mouse, so moving through the list with the arrow keys
  // counts as a selection too.
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxDecalCollectionClick(); }));
  Layout->addWidget(FList, 1);
  auto* Buttons = new QGridLayout;
  const auto Button = [this](const char* AName, const char* ACaption, std::function<void()> AHandler) {
    return AddWindowButton(this, AName, ACaption, std::move(AHandler));
  };
  QPushButton* Edit = Button("ButtonEdit", "Edit", [this] { ButtonEditClick(); });
  QPushButton* Add = Button("ButtonAdd", "Add", [this] { ButtonAddClick(); });
  QPushButton* Remove = Button("ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  QPushButton* EditName = Button("ButtonEditName", "Edit Name", [this] { ButtonEditNameClick(); });
  QPushButton* EditMaterial = Button("ButtonEditMaterial", "Edit Material", [this] { ButtonEditMaterialClick(); });
  Buttons->addWidget(Edit, 0, 0);
  Buttons->addWidget(Add, 0, 1);
  Buttons->addWidget(Remove, 0, 2);
  Buttons->addWidget(EditName, 1, 0);
  // One row high and two columns wide, so the button fills the space below Add and Remove.
  Buttons->addWidget(EditMaterial, 1, 1, 1, 2);
  Layout->addLayout(Buttons);
  auto* InterfaceLabel = new QLabel("Material Library Interface", this);
  Layout->addWidget(InterfaceLabel);
  FInterfaceName = new QLineEdit(this);
  FInterfaceName->setObjectName("EditDecalCollectionMaterialLibraryInterface");
  FInterfaceName->setReadOnly(true);
  Layout->addWidget(FInterfaceName);
  // The controls that make sense only with an item selected. Add is left out on purpose: it needs
  // a collection but no selection.
  FItemControls = {EditName, Remove, Edit, EditMaterial, InterfaceLabel, FInterfaceName};
  SetItemControlsEnabled(false);
  SetFileCommandsEnabled(false);
  // Puts the window back into its unbound state. Modified is dropped too, because no collection is
  // left that closing could offer to save.
  FCollection.OnEmptied = [this] {
    FList->clear();
    SetItemControlsEnabled(false);
    SetFileCommandsEnabled(false);
    Modified = false;
  };
}

TFormDecalCollection::~TFormDecalCollection() = default;

void TFormDecalCollection::SetItemControlsEnabled(bool AEnabled)
{
  for (QWidget* W : FItemControls)
    W->setEnabled(AEnabled);
}

void TFormDecalCollection::SetFileCommandsEnabled(bool AEnabled)
{
  FLoadMaterial->setEnabled(AEnabled);
  FSaveAs->setEnabled(AEnabled);
}

// Rebuilds the rows from the collection in item order, so that a row number is also an item index;
// SelectedIndex and the item handlers depend on that. The previous current row is lost.
void TFormDecalCollection::FillList()
{
  // Clearing and filling would otherwise emit currentRowChanged and run the selection handler in
  // the middle of the rebuild. The blocker lifts itself at the end of the method.
  const QSignalBlocker Quiet(FList);
  FList->clear();
  if (TXDecalCollection* C = FCollection.Get())
    for (Integer I = 0; I < C->GetCount(); ++I)
      FList->addItem(AnsiToQString(C->GetItem(I)->Name));
}

Integer TFormDecalCollection::SelectedIndex() const
{
  TXDecalCollection* C = FCollection.Get();
  const int Row = FList->currentRow();
  // The row is checked against the collection and not only against the list, so a returned index
  // names an existing item. The result is -1 without a collection or a current row.
  return C && Row >= 0 && Row < C->GetCount() ? Row : -1;
}

// Binds a collection and brings the whole window in line with it. SaveAsClick calls it again with
// the collection already bound, to clear Modified and take over the new file name. A null value
// stops after the binding, so Filename keeps its text.
void TFormDecalCollection::SetDecalCollection(TXDecalCollection* AValue)
{
  FCollection.Set(AValue);
  Modified = false;
  if (!AValue)
    return;
  Filename = AValue->FileName();
  FillList();
  SetItemControlsEnabled(false);
  FLoadMaterial->setEnabled(false);
  // With no items there is nothing to save or to give materials to, so both file commands wait for
  // the first item.
  const bool Empty = AValue->GetCount() == 0;
  if (Empty)
    FInterfaceName->clear();
  FLoadMaterial->setEnabled(!Empty);
  FSaveAs->setEnabled(!Empty);
}

void TFormDecalCollection::ListBoxDecalCollectionClick()
{
  // The signal also comes when the list loses its current row; the controls then stay as the
  // caller set them.
  if (SelectedIndex() < 0)
    return;
  SetItemControlsEnabled(true);
  SetFileCommandsEnabled(true);
}

void TFormDecalCollection::ButtonAddClick()
{
  TXDecalCollection* C = FCollection.Get();
  String Name;
  if (!C || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  C->AddItem()->Name = Name;
  FillList();
  // The collection has at least one item now, so the commands switched off for an empty one become
  // available.
  SetFileCommandsEnabled(true);
  Modified = true;
}

void TFormDecalCollection::ButtonEditNameClick()
{
  const Integer Index = SelectedIndex();
  String Name;
  if (Index < 0 || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  FCollection->GetItem(Index)->Name = Name;
  // Only the text of this row is replaced. A call to FillList would lose the current row and with
  // it the selection the person is working on.
  FList->item(Index)->setText(AnsiToQString(Name));
  Modified = true;
}

void TFormDecalCollection::ButtonRemoveClick()
{
  TXDecalCollection* C = FCollection.Get();
  if (!C)
    return;
  Modified = true;
  C->DeleteItem(SelectedIndex());
  FillList();
  SetItemControlsEnabled(false);
  // The last item has gone, so the window takes the same state as when an empty collection is
  // bound.
  if (C->GetCount() == 0) {
    SetFileCommandsEnabled(false);
    FInterfaceName->clear();
  }
}

void TFormDecalCollection::ButtonEditClick()
{
  if (!FCollection)
    return;
  if (TXDecal* Decal = FCollection->GetDecal(SelectedIndex())) {
    TFormDecalEdit* Edit = GetFormDecalEdit();
    // Bound before it is shown, so the window comes up with this decal's values and not those of
    // the one edited before.
    Edit->SetDecal(Decal);
    Edit->show();
    Edit->raise();
  }
  // The decal edit window changes the decal with every keystroke.
  Modified = true;
}

void TFormDecalCollection::ButtonEditMaterialClick()
{
  if (!FCollection)
    return;
  TFormMaterialLibrary* Library = GetFormMaterialLibrary();
  Library->SetClassMaterialLibrary(FCollection->MaterialLibraryInterface());
  Library->show();
  Library->raise();
}

void TFormDecalCollection::LoadMaterialClick()
{
  TXDecalCollection* C = FCollection.Get();
  if (!C)
    return;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Load Material", C->MaterialLibraryInterface()->GetFileNameMaterialLibrary(),
                         "Plain text files (*.mat)|*.mat", "mat", Relative, crConfined))
    return;
  // The result is kept until the field shows the chosen name, so the message appears over a window
  // that is already up to date.
  const bool Read = C->MaterialLibraryInterface()->LoadFromFile(Relative);
  FInterfaceName->setText(AnsiToQString(Relative));
  if (!Read)
    MessageDlg(AnsiToWide(Relative + " cannot be read as a material library"), mtError, {mbOK});
}

void TFormDecalCollection::OpenClick()
{
  TXDecalCollection* C = FCollection.Get();
  if (!C)
    return;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", Filename, "Plain text files (*.cfg)|*.cfg", "cfg", Relative, crConfined))
    return;
  Filename = Relative;
  const bool Read = C->LoadFromFile(Relative);
  SetFileCommandsEnabled(true);
  // The load can replace the items, so the rows are rebuilt before anything uses a row number as
  // an index again. The selection goes with them, which is why the item controls are switched off
  // next.
  FillList();
  SetItemControlsEnabled(false);
  // Why: the collection passes over a file it cannot read; the person is told, not shown a success.
  if (!Read)
    MessageDlg(AnsiToWide(Relative + " cannot be read as a decal collection"), mtError, {mbOK});
}

// Writes the bound collection and reports a failure to the person, so callers need only the
// result. The collection is used without a test here: both callers check the binding first. Its
// file name changes only after a successful write.
bool TFormDecalCollection::SaveTo(const String& AFileName)
{
  const TPersonsFileScope Persons;
  if (!FCollection->SaveToFile(AFileName)) {
    MessageDlg(AnsiToWide(AFileName + " cannot be written"), mtError, {mbOK});
    return false;
  }
  // The library keeps the name it was written to, so that the window bound again keeps it too.
  FCollection->SetFileName(AFileName);
  return true;
}

bool TFormDecalCollection::SaveAsClick()
{
  if (!FCollection)
    return false;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkSave, "Save as...", Filename, "CFG (*.cfg)|*.cfg", "cfg", Relative, crConfined))
    return false;
  Filename = Relative;
  if (!SaveTo(Relative))
    return false;
  // Binding the same collection again clears Modified and reads Filename back from it, which works
  // because SaveTo has just stored the new name there. The list is refilled, so the selection
  // ends.
  SetDecalCollection(FCollection.Get());
  return true;
}

// Offers to save pending changes when the window closes. ACanClose is left as it came, so the
// answer decides only about saving and does not hold the window open.
void TFormDecalCollection::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  if (!FCollection || !Modified)
    return;
  if (!AskSaveChanges())
    return;
  // Without a name the person has to choose one. SaveAsClick clears Modified itself through
  // SetDecalCollection, so only the direct save below has to do it.
  if (Filename.empty())
    SaveAsClick();
  else if (SaveTo(Filename))
    Modified = false;
}

TFormDecalCollection* GetFormDecalCollection()
{
  return GetSlotWindow<TFormDecalCollection>();
}

void FreeFormDecalCollection()
{
  FreeSlotWindow<TFormDecalCollection>();
}

/*
 * Builds and drives two windows, one editing the water types of a water manager and one editing
 * the water fields of the map. For water types, tables of member pointers tie edit names and
 * labels to fields, and both the constructor and FillWater walk them. A change handler looks up
 * the item behind the selected list row, writes the value and lets Reapply hand the item to the
 * manager again when it is the current one. List rows double as collection indexes, so adding or
 * removing an entry has to refill the list. Both windows hold their target through a TBound and
 * are unbound by its OnEmptied hook.
 */
#include "editor/map/waters_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/material_library_forms.h"
#include "editor/environment/part_form_tools.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/project/area_pick.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "game/project/water_fields.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/base_classes.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// The text is for display only: the colour edits are read-only and nothing here parses it back.
// The components come in X, Y, Z, W order, parted by semicolons.
String WfColorText(const TVector4f& AColor)
{
  return "(" + SingleToStr(AColor.X) + "; " + SingleToStr(AColor.Y) + "; " + SingleToStr(AColor.Z) + "; " +
         SingleToStr(AColor.W) + ")";
}

// The text rows of the water group.
const struct { const char* Edit; const char* Label; String TXWaterItem::* Field; } WfTextRows[] = {
    {"EditName", "Name", &TXWaterItem::Name},
    {"EditNormalMapLibMaterialName", "Normal map", &TXWaterItem::NormalMapLibMaterialName},
    {"EditDiffuseMapLibMaterialName", "Diffuse map", &TXWaterItem::DiffuseMapLibMaterialName},
};

// A wave direction's component.
const struct { const char* Edit; const char* Label; TVector2f TXWaterItem::* Field; Integer Component; Single Default; } WfWaveRows[] = {
    {"EditWaveDir0_X", "wDir0_X", &TXWaterItem::WaveDir0, 0, -1.0f},
    {"EditWaveDir0_Y", "wDir0_Y", &TXWaterItem::WaveDir0, 1, 0.0f},
    {"EditWaveDir1_X", "wDir1_X", &TXWaterItem::WaveDir1, 0, -0.7f},
    {"EditWaveDir1_Y", "wDir1_Y", &TXWaterItem::WaveDir1, 1, 0.7f},
};

// ColorClick receives an index into this table, and the constructor's loop runs to a fixed 2 while
// FillWater walks the whole table. A third row therefore needs that bound raised too, or FillWater
// would look for an edit that was never made.
const struct { const char* Edit; const char* Button; const char* Label; TVector4f TXWaterItem::* Field; } WfColorRows[] = {
    {"EditDeepColor", "ButtonDeepColor", "Deep color", &TXWaterItem::DeepColor},
    {"EditShallowColor", "ButtonShallowColor", "Shallow color", &TXWaterItem::ShallowColor},
};

// The number rows with the default a text that is not a number stores.
struct TWfFloatRow
{
  // Doubles as the control's object name, by which FillWater finds the edit again, so it has to be
  // unique within the window.
  const char* Edit;
  const char* Label;
  // A pointer to member, so one handler body can serve every row: it is applied to whichever item
  // is selected when the edit changes.
  Single TXWaterItem::* Field;
  Single Default;
};

// Row order decides the place in the grid. The three text rows take Row 0 to 2, so the first
// number lands at Row 3 and the tenth, texScaleS, at Row 12, where the second block of columns
// begins. The edit handlers keep references to these rows, which holds because the table lives as
// long as the program.
const TWfFloatRow cWfFloatRows[] = {
    {"EditReflectionAmount", "Reflection amount", &TXWaterItem::ReflectionAmount, 0.4f},
    {"EditWaterAmount", "Water amount", &TXWaterItem::WaterAmount, 0.3f},
    {"EditFresnelPower", "Fresnel power", &TXWaterItem::FresnelPower, 4.0f},
    {"EditFresnelBias", "Fresnel bias", &TXWaterItem::FresnelBias, 0.1f},
    {"EdithdrMultiplier", "HDR multiplier", &TXWaterItem::HDRMultiplier, 0.5f},
    {"EditWaveFreq", "Wave freq", &TXWaterItem::WaveFreq, 1.0f},
    {"EditWaveAmp", "Wave amp", &TXWaterItem::WaveAmp, 0.05f},
    {"EditdistFactor", "distFactor", &TXWaterItem::DistFactor, 2.0f},
    {"EditBumpFactor", "Bump factor", &TXWaterItem::BumpFactor, 0.02f},
    {"EditTexScaleS", "texScaleS", &TXWaterItem::TexScaleS, 0.4f},
    {"EditTexScaleT", "texScaleT", &TXWaterItem::TexScaleT, 0.8f},
    {"EditSpeed", "Speed", &TXWaterItem::Speed, 1.0f},
    {"EditMaxDepth", "Max depth", &TXWaterItem::MaxDepth, 1.0f},
    {"EditMinDepth", "Min depth", &TXWaterItem::MinDepth, 0.0f},
    {"EditMaxAlpha", "Max alpha", &TXWaterItem::MaxAlpha, 1.0f},
    {"EditMinAlpha", "Min alpha", &TXWaterItem::MinAlpha, 0.0f},
    {"EditWidth", "Width", &TXWaterItem::Width, 1.0f},
    {"EditHeight", "Height", &TXWaterItem::Height, 1.0f},
    {"EditOffset", "Offset", &TXWaterItem::Offset, 0.5f},
};

}  // namespace

// ---- the waters window

TFormWaters::TFormWaters(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormWaters");
  setWindowTitle("Waters");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QHBoxLayout(this);

  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("Waters", this));
  ListBoxWaters = NamedControl(new QListWidget(this), "ListBoxWaters");
  connect(ListBoxWaters, &QListWidget::itemClicked, this, Guarded([this] { ListBoxWatersClick(); }));
  Left->addWidget(ListBoxWaters, 1);
  auto* ListButtons = new QHBoxLayout;
  QPushButton* Add = AddWindowButton(this, "ButtonAddWater", "Add", [this] { ButtonAddWaterClick(); });
  FRemove = AddWindowButton(this, "ButtonRemoveWater", "Remove", [this] { ButtonRemoveWaterClick(); });
  ListButtons->addWidget(Add);
  ListButtons->addWidget(FRemove);
  Left->addLayout(ListButtons);
  Left->addWidget(new QLabel("Current water", this));
  ComboBoxCurrentWater = NamedControl(new QComboBox(this), "ComboBoxCurrentWater");
  // This signal also fires when code changes the index, not just the user, which is why the
  // methods that clear or refill the combo block its signals first.
  connect(ComboBoxCurrentWater, &QComboBox::currentIndexChanged, this,
          PtGuarded([this](int AIndex) { SetCurrentWaterIndex(AIndex); }));
  Left->addWidget(ComboBoxCurrentWater);
  Left->addWidget(new QLabel("MaterialLibraryFileName", this));
  auto* Library = new QHBoxLayout;
  EditMaterialLibraryFileName = PtLineEdit(this, "EditMaterialLibraryFileName");
  // The library name belongs to the whole collection, so this handler needs a manager but no
  // selected water type.
  connect(EditMaterialLibraryFileName, &QLineEdit::textChanged, this, PtGuarded([this](const QString& AText) {
            if (FManager)
              FManager->Collection().MaterialLibraryFileName = QStringToAnsi(AText);
          }));
  QPushButton* LibraryButton = AddWindowButton(this, "ButtonMaterialLibrary", "...", [this] { ButtonMaterialLibraryClick(); });
  Library->addWidget(EditMaterialLibraryFileName, 1);
  Library->addWidget(LibraryButton);
  Left->addLayout(Library);
  auto* Files = new QGridLayout;
  QPushButton* Open = AddWindowButton(this, "ButtonOpen", "Open ...", [this] { ButtonOpenClick(); });
  QPushButton* Save = AddWindowButton(this, "ButtonSave", "Save As ...", [this] { ButtonSaveClick(); });
  QPushButton* VP = AddWindowButton(this, "ButtonVP", "VP ...", [this] { ButtonVPClick(); });
  QPushButton* FP = AddWindowButton(this, "ButtonFP", "FP ...", [this] { ButtonFPClick(); });
  Files->addWidget(Open, 0, 0);
  Files->addWidget(Save, 0, 1);
  Files->addWidget(VP, 1, 0);
  Files->addWidget(FP, 1, 1);
  Left->addLayout(Files);
  Layout->addLayout(Left);
  // The Remove button is left out on purpose: it depends on a selected row, so binding a manager
  // alone must not enable it.
  FListControls = {ListBoxWaters, Add, ComboBoxCurrentWater, EditMaterialLibraryFileName, LibraryButton, Open, Save, VP, FP};

  GroupBoxWater = NamedControl(new QGroupBox("Water", this), "GroupBoxWater");
  auto* Grid = new QGridLayout(GroupBoxWater);
  int Row = 0;
  // Lays the controls out in blocks of twelve rows, each block three columns wide for label,
  // control and an optional extra button. Row 14, for example, gives R = 2 and C = 3, so its label
  // goes to column 3, its edit to column 4 and its button to column 5.
  const auto Place = [&](const char* ALabel, QWidget* AControl, QWidget* AExtra = nullptr) {
    const int R = Row % 12, C = (Row / 12) * 3;
    Grid->addWidget(new QLabel(ALabel, GroupBoxWater), R, C);
    Grid->addWidget(AControl, R, C + 1);
    if (AExtra)
      Grid->addWidget(AExtra, R, C + 2);
    ++Row;
  };
  // An edit made here also joins FWaterEdits, which is what gets it emptied by EmptyWater. One
  // made with PtLineEdit directly would keep the text of the previous water type.
  const auto WaterEdit = [&](const char* AName) {
    QLineEdit* E = PtLineEdit(GroupBoxWater, AName);
    E->setMinimumWidth(90);
    FWaterEdits.push_back(E);
    return E;
  };
  for (const auto& T : WfTextRows) {
    QLineEdit* E = WaterEdit(T.Edit);
    const auto Field = T.Field;
    const bool IsName = Field == &TXWaterItem::Name;
    connect(E, &QLineEdit::textChanged, this, PtGuarded([this, Field, IsName](const QString& AText) {
              // The item is looked up at each change instead of being captured, so a handler
              // cannot hold on to a water type that has been removed.
              TXWaterItem* W = SelectedWater();
              if (!W)
                return;
              W->*Field = QStringToAnsi(AText);
              // The list shows the new name at once; the combo at its next refill.
              if (IsName)
                ListBoxWaters->item(FManager->Collection().IndexOf(W))->setText(AText);
              Reapply();
            }));
    Place(T.Label, E);
  }
  for (const TWfFloatRow& F : cWfFloatRows) {
    QLineEdit* E = WaterEdit(F.Edit);
    // Capturing F by reference outlasts the loop, since it refers to a row of the namespace-level
    // table and not to a local copy.
    connect(E, &QLineEdit::textChanged, this, PtGuarded([this, E, &F] {
              if (TXWaterItem* W = SelectedWater()) {
                // The default comes from the row: typing abc into the Wave amp edit stores 0.05 in
                // the item.
                W->*F.Field = PtEditFloatDef(E, F.Default);
                Reapply();
              }
            }));
    Place(F.Label, E);
  }
  for (const auto& V : WfWaveRows) {
    QLineEdit* E = WaterEdit(V.Edit);
    connect(E, &QLineEdit::textChanged, this, PtGuarded([this, E, &V] {
              if (TXWaterItem* W = SelectedWater()) {
                (W->*V.Field)[V.Component] = PtEditFloatDef(E, V.Default);
                Reapply();
              }
            }));
    Place(V.Label, E);
  }
  QLineEdit* Layers = WaterEdit("EditLayerCount");
  connect(Layers, &QLineEdit::textChanged, this, PtGuarded([this, Layers] {
            if (TXWaterItem* W = SelectedWater()) {
              W->LayerCount = TXFrmTools::GetEditInt(Layers, 1);
              Reapply();
            }
          }));
  Place("Layer count", Layers);
  // C is captured by value because the button uses it long after the loop has ended. The edits are
  // read-only, so a colour changes through its button and the colour editor.
  for (Integer C = 0; C < 2; ++C) {
    QLineEdit* E = WaterEdit(WfColorRows[C].Edit);
    E->setReadOnly(true);
    E->setMinimumWidth(160);
    Place(WfColorRows[C].Label, E, AddWindowButton(GroupBoxWater, WfColorRows[C].Button, "...", [this, C] { ColorClick(C); }));
  }
  EditClipPlane = WaterEdit("EditClipPlane");
  EditClipPlane->setReadOnly(true);
  Place("Clip plane", EditClipPlane, AddWindowButton(GroupBoxWater, "ButtonClipPlane", "...", [this] { ButtonClipPlaneClick(); }));
  CheckBoxClipPlaneEnable = PtCheckBox(GroupBoxWater, "CheckBoxClipPlaneEnable", "ClipPEnable");
  connect(CheckBoxClipPlaneEnable, &QCheckBox::toggled, this, Guarded([this] { Reapply(); }));
  // Placed by hand because the box carries its own caption and needs no label. Row is 30 by now,
  // so it goes to grid row 6, column 7, which is the control column of the third block.
  Grid->addWidget(CheckBoxClipPlaneEnable, Row % 12, (Row / 12) * 3 + 1);
  Layout->addWidget(GroupBoxWater, 1);

  FManager.OnEmptied = [this] { SetWaterManager(nullptr); };
  // The callback captures this window, so the id has to be kept for the destructor to take it out
  // again.
  FMapReplacedId = PtOnMapReplaced([this] { FManager.MapReplaced(); });
  // Brings the new window into the same empty, disabled state that it has after an unbind.
  SetWaterManager(nullptr);
}

TFormWaters::~TFormWaters()
{
  // Without this the registered callback would outlive the window and call into a destroyed
  // object.
  PtDropMapReplaced(FMapReplacedId);
}

QLineEdit* TFormWaters::Edit(const char* AName) const
{
  // Gives null for a name that no control carries. FillWater passes the result on untested, so
  // each table row must have had its edit made in the constructor.
  return findChild<QLineEdit*>(AName);
}

void TFormWaters::SetWaterManager(TXWaterManager* AManager)
{
  // The controls are emptied while FManager still holds the previous manager and the list still
  // has its selection. This rests on fills that write nothing back: a clearing that reached the
  // change handlers would blank the selected water type and the old library name.
  EmptyWater();
  TXFrmTools::SetControlBool(CheckBoxClipPlaneEnable, false);
  {
    const QSignalBlocker QuietList(ListBoxWaters), QuietCombo(ComboBoxCurrentWater);
    ListBoxWaters->clear();
    ComboBoxCurrentWater->clear();
  }
  TXFrmTools::SetControlText(EditMaterialLibraryFileName, String());
  GroupBoxWater->setEnabled(false);
  for (QWidget* W : FListControls)
    W->setEnabled(false);
  FRemove->setEnabled(false);
  FManager.Set(AManager, true);
  if (!AManager)
    return;
  // RefillLists reads FManager, so it can only run after the new manager has been stored above.
  RefillLists();
  TXFrmTools::SetControlText(EditMaterialLibraryFileName, AManager->Collection().MaterialLibraryFileName);
  for (QWidget* W : FListControls)
    W->setEnabled(true);
}

// Rebuilds the list and the combo in collection order. Clearing the list also drops its selection,
// so callers have to empty and disable the water group themselves.
void TFormWaters::RefillLists()
{
  // An empty combo makes its first added entry current. Unblocked, that would run
  // SetCurrentWaterIndex(0) and replace the manager's current water type during a mere refill.
  const QSignalBlocker QuietList(ListBoxWaters), QuietCombo(ComboBoxCurrentWater);
  ListBoxWaters->clear();
  ComboBoxCurrentWater->clear();
  if (!FManager)
    return;
  for (Integer I = 0; I < FManager->Collection().GetCount(); ++I) {
    const QString Name = AnsiToQString(FManager->Collection().GetWater(I)->Name);
    ListBoxWaters->addItem(Name);
    ComboBoxCurrentWater->addItem(Name);
  }
  // Done while the signals are still blocked, so showing the manager's current type does not set
  // it a second time. An index of -1 leaves the combo blank.
  ComboBoxCurrentWater->setCurrentIndex(FManager->GetCurrentWaterIndex());
}

TXWaterItem* TFormWaters::CurrentWater() const
{
  return FManager ? FManager->GetCurrentWater() : nullptr;
}

void TFormWaters::SetCurrentWater(TXWaterItem* AWater)
{
  // No manager or no water type turns into index -1, so both cases take the same path as an index
  // without a type.
  SetCurrentWaterIndex(FManager && AWater ? FManager->Collection().IndexOf(AWater) : -1);
}

Integer TFormWaters::CurrentWaterIndex() const
{
  return FManager ? FManager->GetCurrentWaterIndex() : -1;
}

void TFormWaters::SetCurrentWaterIndex(Integer AIndex)
{
  Integer Index = -1;
  // GetWater serves as the range test: for an index without a type, Index stays -1 and the combo
  // shows no entry.
  if (FManager && FManager->Collection().GetWater(AIndex)) {
    FManager->SetCurrentWaterIndex(AIndex);
    Index = AIndex;
  }
  TXFrmTools::SetControlInt(ComboBoxCurrentWater, Index);
}

TXWaterItem* TFormWaters::SelectedWater() const
{
  const int Row = ListBoxWaters->currentRow();
  // A list can have a current row that is not selected, so the selection is asked for as well. The
  // row number is then used directly as the index into the collection.
  if (!FManager || Row < 0 || !ListBoxWaters->item(Row)->isSelected())
    return nullptr;
  return FManager->Collection().GetWater(Row);
}

void TFormWaters::Reapply()
{
  TXWaterItem* W = SelectedWater();
  // W is tested first because SelectedWater and CurrentWater both give null without a manager, and
  // the comparison alone would then pass and reach through an empty FManager. A type that is
  // selected but not current just keeps its new values.
  if (W && W == CurrentWater())
    FManager->SetCurrentWater(W);
}

void TFormWaters::EmptyWater()
{
  // The clip plane edit is emptied too, since it was made through the same helper as the others.
  for (QLineEdit* E : FWaterEdits)
    TXFrmTools::SetControlText(E, String());
}

void TFormWaters::FillWater()
{
  const TXWaterItem* W = SelectedWater();
  // The edits are left as they are when nothing is selected, which is why ListBoxWatersClick
  // empties them before it calls this.
  if (!W)
    return;
  for (const auto& T : WfTextRows)
    TXFrmTools::SetControlText(Edit(T.Edit), W->*T.Field);
  for (const TWfFloatRow& F : cWfFloatRows)
    PtShowFloat(Edit(F.Edit), W->*F.Field);
  for (const auto& V : WfWaveRows)
    PtShowFloat(Edit(V.Edit), (W->*V.Field)[V.Component]);
  TXFrmTools::SetControlInt(Edit("EditLayerCount"), W->LayerCount);
  for (const auto& C : WfColorRows)
    TXFrmTools::SetControlText(Edit(C.Edit), WfColorText(W->*C.Field));
}

void TFormWaters::ListBoxWatersClick()
{
  // Emptying comes first so that a click which leaves no row selected ends with blank edits and a
  // disabled group, not with the values of the row before.
  EmptyWater();
  const bool Selected = SelectedWater() != nullptr;
  GroupBoxWater->setEnabled(Selected);
  FRemove->setEnabled(Selected);
  FillWater();
}

void TFormWaters::ColorClick(Integer ARow)
{
  TXWaterItem* W = SelectedWater();
  if (!W)
    return;
  // A reference into the water item itself, so whatever the colour editor changes is stored at
  // once. The text is rebuilt and the item applied again whatever the dialog's outcome was.
  TVector4f& Color = W->*WfColorRows[ARow].Field;
  GetColorEditorForm()->Execute(Color);
  TXFrmTools::SetControlText(Edit(WfColorRows[ARow].Edit), WfColorText(Color));
  Reapply();
}

void TFormWaters::ButtonClipPlaneClick()
{
  // No water type keeps a clip plane: the dialog shows the window's own values and nothing is stored.
  if (SelectedWater())
    GetVectorEditorForm()->Execute(FClipPlane.X, FClipPlane.Y, FClipPlane.Z);
}

void TFormWaters::ButtonAddWaterClick()
{
  String Name;
  // The offered name ends in the present count, so with three types in the collection it is
  // Water3. Names may repeat, as this window matches rows to types by position. Without a manager
  // the prompt is not shown at all.
  if (!FManager || !AskWindowText("Input Box", "Prompt", "Water" + IntToStr(FManager->Collection().GetCount()), Name))
    return;
  FManager->Collection().AddWater()->Name = Name;
  // The refill below drops the selection, so the group goes blank and disabled with it. The new
  // type has to be clicked before it can be edited.
  EmptyWater();
  GroupBoxWater->setEnabled(false);
  FRemove->setEnabled(false);
  RefillLists();
}

void TFormWaters::ButtonRemoveWaterClick()
{
  TXWaterItem* W = SelectedWater();
  if (!W)
    return;
  // Why: the current water goes first, so that the manager never points at a freed water type.
  if (W == CurrentWater())
    FManager->SetCurrentWater(nullptr);
  // W must not be used after this. Until RefillLists runs, the old rows no longer match the
  // collection: with three types and row 1 removed, row 1 now stands for the former third type, so
  // nothing in between may write through SelectedWater.
  FManager->Collection().RemoveWater(W);
  EmptyWater();
  GroupBoxWater->setEnabled(false);
  FRemove->setEnabled(false);
  RefillLists();
}

void TFormWaters::ButtonOpenClick()
{
  String Name;
  if (!FManager || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name) || Name.empty())
    return;
  // Read whole first: a file that does not read leaves the water types as they were.
  TQVRParserEx Document;
  PtReadPropertyTreeFile(Name, "water types", Document);
  const TPersonsFileScope Persons;
  // The pointer is kept in a local because unbinding the window on the next line empties FManager.
  // Unbound, no row or edit stands for a water type that the load may replace.
  TXWaterManager* Manager = FManager.Get();
  SetWaterManager(nullptr);
  const bool Read = Manager->LoadFromFile(Name);
  // Binding again comes before the test of Read, so a load that returns false still leaves the
  // window attached to its manager.
  SetWaterManager(Manager);
  if (!Read)
    throw EReadError(Name + ": not a water types file");
}

void TFormWaters::ButtonSaveClick()
{
  String Name;
  if (!FManager || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save As", Name) || Name.empty())
    return;
  PtSaveFile(Name, [&] { return FManager->SaveToFile(Name); });
}

void TFormWaters::ButtonVPClick()
{
  String Name;
  if (FManager && ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", "", "", "", Name))
    FManager->Shader()->SetVertexProgramFile(Name);
}

void TFormWaters::ButtonFPClick()
{
  String Name;
  if (FManager && ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", "", "", "", Name))
    FManager->Shader()->SetFragmentProgramFile(Name);
}

void TFormWaters::ButtonMaterialLibraryClick()
{
  if (!FManager)
    return;
  TFormQVRMaterialLibrary* Form = GetFormQVRMaterialLibrary();
  Form->SetClassMaterialLibrary(FManager->Collection().MaterialLibrary());
  Form->ShowModal();
}

// ---- the water fields window

TWaterFieldsForm::TWaterFieldsForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("WaterFieldsForm");
  setWindowTitle("WaterFieldsForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("Water Field List", this));
  ListBoxWaterFieldList = NamedControl(new QListWidget(this), "ListBoxWaterFieldList");
  connect(ListBoxWaterFieldList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxWaterFieldListClick(); }));
  Left->addWidget(ListBoxWaterFieldList, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddWindowButton(this, "ButtonWaterFieldAdd", "Add", [this] { ButtonWaterFieldAddClick(); }));
  Buttons->addWidget(AddWindowButton(this, "ButtonWaterFieldRemove", "Remove", [this] { ButtonWaterFieldRemoveClick(); }));
  Left->addLayout(Buttons);
  Layout->addLayout(Left);

  auto* Grid = new QGridLayout;
  int Row = 0;
  // Row indexes Names and Labels in step with this list of members, so all three must keep the
  // same order and length. Row 3, for instance, makes EditOffsetY with the label OffsetY.
  for (QLineEdit** Edit : {&EditWaterFieldName, &EditWaterFieldWidth, &EditWaterFieldHeight, &EditOffsetY, &EditWaterFieldPosition}) {
    static const char* const Names[] = {"EditWaterFieldName", "EditWaterFieldWidth", "EditWaterFieldHeight", "EditOffsetY",
                                        "EditWaterFieldPosition"};
    static const char* const Labels[] = {"Name", "Width", "Height", "OffsetY", "Position"};
    auto* Label = new QLabel(Labels[Row], this);
    *Edit = PtLineEdit(this, Names[Row]);
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(*Edit, Row, 1);
    FFieldControls.push_back(Label);
    FFieldControls.push_back(*Edit);
    ++Row;
  }
  // The edit shows three numbers in one text, so it is not typed into: the button beside it or a
  // picked area changes the position. That is also why it gets no change handler below.
  EditWaterFieldPosition->setReadOnly(true);
  EditWaterFieldPosition->setMinimumWidth(190);
  EditWaterFieldPosition->setText("0");
  for (QLineEdit* E : {EditWaterFieldName, EditWaterFieldWidth, EditWaterFieldHeight, EditOffsetY})
    connect(E, &QLineEdit::textChanged, this, Guarded([this, E] { FieldEdited(E); }));
  ButtonWaterFieldPosition = AddWindowButton(this, "ButtonWaterFieldPosition", "...", [this] { ButtonWaterFieldPositionClick(); });
  Grid->addWidget(ButtonWaterFieldPosition, Row - 1, 2);
  SpeedButtonGetAreaFromTerrain = NamedToolButton(this, "SpeedButtonGetAreaFromTerrain", "Get Area From Terran");
  connect(SpeedButtonGetAreaFromTerrain, &QToolButton::clicked, this, Guarded([this] { SpeedButtonGetAreaFromTerrainClick(); }));
  Grid->addWidget(SpeedButtonGetAreaFromTerrain, Row, 0, 1, 3);
  FFieldControls.push_back(ButtonWaterFieldPosition);
  FFieldControls.push_back(SpeedButtonGetAreaFromTerrain);
  Layout->addLayout(Grid, 1);

  FFields.OnEmptied = [this] { SetWaterFields(nullptr); };
  FMapReplacedId = PtOnMapReplaced([this] { FFields.MapReplaced(); });
  SetWaterFields(nullptr);
}

TWaterFieldsForm::~TWaterFieldsForm()
{
  PtDropMapReplaced(FMapReplacedId);
}

void TWaterFieldsForm::SetWaterFields(TXWaterFields* AFields)
{
  // The new fields are stored before the list is rebuilt, so for a moment old rows stand beside
  // new fields. Clearing the edits in between must therefore not reach FieldEdited.
  FFields.Set(AFields, true);
  ClearControls();
  RefillList();
}

void TWaterFieldsForm::RefillList()
{
  const QSignalBlocker Quiet(ListBoxWaterFieldList);
  ListBoxWaterFieldList->clear();
  // FFields is part of the loop condition, so without fields the list simply ends up empty.
  for (Integer I = 0; FFields && I < FFields->GetCount(); ++I)
    ListBoxWaterFieldList->addItem(AnsiToQString(FFields->GetItem(I)->Name));
}

TXWaterField* TWaterFieldsForm::SelectedField() const
{
  const int Row = ListBoxWaterFieldList->currentRow();
  if (!FFields || Row < 0 || !ListBoxWaterFieldList->item(Row)->isSelected())
    return nullptr;
  return FFields->GetItem(Row);
}

void TWaterFieldsForm::ClearControls()
{
  for (QWidget* W : FFieldControls)
    W->setEnabled(false);
  for (QLineEdit* E : {EditWaterFieldName, EditWaterFieldWidth, EditWaterFieldHeight, EditOffsetY, EditWaterFieldPosition})
    TXFrmTools::SetControlText(E, String());
}

void TWaterFieldsForm::FillField()
{
  const TXWaterField* F = SelectedField();
  if (!F)
    return;
  for (QWidget* W : FFieldControls)
    W->setEnabled(true);
  TXFrmTools::SetControlText(EditWaterFieldName, F->Name);
  PtShowFloat(EditWaterFieldWidth, F->Width);
  PtShowFloat(EditWaterFieldHeight, F->Height);
  PtShowFloat(EditOffsetY, F->OffsetY);
  // Rounded to three decimals for display only. A coordinate of 1.23456 shows as 1.235, but the
  // position dialog starts from the field's own value, so the rounding does not find its way back.
  TXFrmTools::SetControlText(EditWaterFieldPosition, Format("(%.3f; %.3f; %.3f)", F->X(), F->Y(), F->Z()));
}

void TWaterFieldsForm::ListBoxWaterFieldListClick()
{
  FillField();
}

void TWaterFieldsForm::FieldEdited(QLineEdit* AEdit)
{
  TXWaterField* F = SelectedField();
  if (!F)
    return;
  // Name and offset return early; only a width or height goes on to SetCentre. Text that is not a
  // number stores 0 as the offset but -1 as a width or height.
  if (AEdit == EditWaterFieldName) {
    F->Name = QStringToAnsi(AEdit->text());
    ListBoxWaterFieldList->currentItem()->setText(AEdit->text());
    return;
  }
  if (AEdit == EditOffsetY) {
    F->OffsetY = PtEditFloatDef(AEdit, 0.0f);
    return;
  }
  (AEdit == EditWaterFieldWidth ? F->Width : F->Height) = PtEditFloatDef(AEdit, -1.0f);
  // The partition files the field again under its new rectangle.
  F->SetCentre(F->X(), F->Z());
}

void TWaterFieldsForm::ButtonWaterFieldPositionClick()
{
  TXWaterField* F = SelectedField();
  if (!F)
    return;
  // The dialog works on copies, so a refused one leaves the field where it was.
  Single X = F->X(), Y = F->Y(), Z = F->Z();
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return;
  // SetCentre takes just X and Z, so the height has to be stored through SetPoint. SetCentre
  // follows even so, because it is the call that files the field in the partition again.
  F->Position()->SetPoint(X, Y, Z);
  F->SetCentre(X, Z);
  FillField();
}

void TWaterFieldsForm::ButtonWaterFieldAddClick()
{
  String Name;
  if (!FFields || !AskWindowText("Input Box", "Prompt", "WaterFieldDef" + IntToStr(FFields->GetCount()), Name))
    return;
  TXWaterField* F = FFields->Add();
  if (!F)
    throw Exception("The map has no space partition to put a water field in");
  F->Name = Name;
  RefillList();
}

void TWaterFieldsForm::ButtonWaterFieldRemoveClick()
{
  // Read before the deletion, since the refill afterwards drops the current row. The SelectedField
  // test also makes sure that this row is a valid index.
  const int Row = ListBoxWaterFieldList->currentRow();
  if (!FFields || !SelectedField())
    return;
  FFields->Delete(Row);
  RefillList();
  ClearControls();
}

void TWaterFieldsForm::SpeedButtonGetAreaFromTerrainClick()
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  if (!FFields || !SelectedField() || !P)
    return;
  // The pick ends some time after this method has returned, and the window may have been freed by
  // then. The QPointer turns null in that case and the callback does nothing.
  QPointer<TWaterFieldsForm> Window(this);
  P->EditManager()->StartAreaPick([Window](TXEditManager* AManager) {
    if (Window)
      GuardedCall([&] { Window->AreaPicked(AManager); });
  });
}

void TWaterFieldsForm::AreaPicked(TXEditManager* AManager)
{
  // A drag that gives no rectangle leaves the selected field unchanged.
  if (const std::optional<TXAreaPickRect> Rect = TXAreaPickRect::FromEditManager(AManager))
    ApplyArea(Rect->A, Rect->B);
}

void TWaterFieldsForm::ApplyArea(const TVector3f& ACorner1, const TVector3f& ACorner2)
{
  // The field is the one selected when the pick ends, not the one selected when it was started. If
  // none is selected by then, the rectangle is dropped.
  TXWaterField* F = SelectedField();
  if (!F)
    return;
  const TXAreaPickWorldRect World = XAreaPickWorldRect({ACorner1, ACorner2});
  F->SetRect(World.X1, World.Z1, World.X2, World.Z2);
  // Size and position both follow from the rectangle, so all the edits are filled again.
  FillField();
}

TFormWaters* GetFormWaters()
{
  return GetSlotWindow<TFormWaters>();
}

TWaterFieldsForm* GetWaterFieldsForm()
{
  return GetSlotWindow<TWaterFieldsForm>();
}

void FreeWaterForms()
{
  FreeSlotWindow<TWaterFieldsForm>();
  FreeSlotWindow<TFormWaters>();
}

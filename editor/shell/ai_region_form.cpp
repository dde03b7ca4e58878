/*
 * Runs the tool window that edits the AI regions of one region manager, with a region list on the
 * left and the selected region's fields on the right. Binding a manager refills the list and
 * blanks the fields; a click on a row loads that region into them, and each later edit is written
 * straight to the region without an apply step. The list row doubles as the region's index in the
 * manager, so the rows are rebuilt after regions are added, removed or loaded. One flag, FFilling,
 * is raised while code sets the controls, so that their change signals write nothing back.
 */
#include "editor/shell/ai_region_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/state_machine.h"
#include "game/players/ai_regions.h"
#include "game/project/area_pick.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// A state list: the empty first entry, then the machine's states; the entry of AName selected
// (none when the name is not there).
void AirFillStates(QComboBox* ACombo, const TXStateMachine* AMachine, const String& AName)
{
  // Clearing the box and adding the first entry both move the current index, and each move would
  // otherwise signal a choice nobody made.
  const QSignalBlocker Quiet(ACombo);
  ACombo->clear();
  ACombo->addItem(QString());
  for (Integer I = 0; AMachine && I < AMachine->GetStateCount(); ++I)
    ACombo->addItem(AnsiToQString(AMachine->GetStateName(I)));
  // findText gives -1 for a state the machine does not have, so the box shows no choice. The
  // region still holds the old name, which is replaced only when the user picks an entry.
  ACombo->setCurrentIndex(ACombo->findText(AnsiToQString(AName), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Index 0 is the blank entry and -1 is no choice; both give an empty name. The machine's state 0
// sits at index 1, so real states start above 0.
String AirChosen(const QComboBox* ACombo)
{
  return ACombo->currentIndex() > 0 ? QStringToAnsi(ACombo->currentText()) : String();
}

}  // namespace

TFormAIRegion* GetFormAIRegion()
{
  return GetSlotWindow<TFormAIRegion>();
}

void FreeFormAIRegion()
{
  FreeSlotWindow<TFormAIRegion>();
}

TFormAIRegion::TFormAIRegion(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormAIRegion");
  setWindowTitle("FormAIRegion");
  setWindowFlags(Qt::Tool);
  // Must come before any binding, because SetClassAIRegionManager uses the controls without
  // checking them.
  CreateControls();
  // When the binding reports its manager gone, the window goes through the same path as an unbind:
  // empty list, blank disabled fields.
  FManager.OnEmptied = [this] { SetClassAIRegionManager(nullptr); };
  // The handler captures this window, so its id is kept for the destructor to remove it before the
  // window goes.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FManager.MapReplaced(); });
  SetClassAIRegionManager(nullptr);
}

TFormAIRegion::~TFormAIRegion()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormAIRegion::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("AI Region List", this));
  FList = NamedControl(new QListWidget(this), "ListBoxAIRegions");
  Left->addWidget(FList, 1);
  auto* ListButtons = new QHBoxLayout;
  FAdd = AddWindowButton(this, "ButtonAdd", "Add", [this] { ButtonAddClick(); });
  FRemove = AddWindowButton(this, "ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  ListButtons->addWidget(FAdd);
  ListButtons->addWidget(FRemove);
  Left->addLayout(ListButtons);
  FManagerEnable = NamedControl(new QCheckBox("Manager Enable", this), "CheckBoxManagerEnable");
  Left->addWidget(FManagerEnable);
  auto* Files = new QHBoxLayout;
  Files->addWidget(AddWindowButton(this, "ButtonSave", "Save...", [this] { ButtonSaveClick(); }));
  Files->addWidget(AddWindowButton(this, "ButtonLoad", "Load ...", [this] { ButtonLoadClick(); }));
  Left->addLayout(Files);
  Layout->addLayout(Left, 1);

  auto* Grid = new QGridLayout;
  int Row = 0;
  // Puts a caption and its control on one row, then moves to the next. Both go into FFields, so
  // the caption is enabled and disabled together with its control.
  const auto Field = [&](const char* ALabel, QWidget* AControl) {
    auto* Label = new QLabel(ALabel, this);
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(AControl, Row++, 1);
    FFields.push_back(Label);
    FFields.push_back(AControl);
  };
  const auto Box = [&](const char* AName, const char* ACaption) {
    auto* B = NamedControl(new QCheckBox(ACaption, this), AName);
    Grid->addWidget(B, Row++, 1);
    FFields.push_back(B);
    return B;
  };
  FName = NamedControl(new QLineEdit(this), "EditRegionName");
  Field("Region Name", FName);
  FEnabled = Box("CheckBoxRegionEnabled", "Region Enabled");
  FMinX = NamedControl(new QLineEdit(this), "EditMinX");
  Field("Min X", FMinX);
  FMinY = NamedControl(new QLineEdit(this), "EditMinY");
  Field("Min Y", FMinY);
  FMaxX = NamedControl(new QLineEdit(this), "EditMaxX");
  Field("Max X", FMaxX);
  FMaxY = NamedControl(new QLineEdit(this), "EditMaxY");
  Field("Max Y", FMaxY);
  FScanObjects = Box("CheckBoxScanObjects", "Scan Objects");
  FExecuteState = NamedControl(new QComboBox(this), "ComboBoxExecuteState");
  Field("Execute State", FExecuteState);
  FInterval = NamedControl(new QLineEdit(this), "EditInterval");
  Field("Interval", FInterval);
  FDeltaTime = NamedControl(new QLineEdit(this), "EditDeltaTime");
  Field("Delta Time", FDeltaTime);
  FScanPlayer = NamedControl(new QLineEdit(this), "EditScanPlayer");
  Field("ScanPlayer", FScanPlayer);
  FScanMode = NamedControl(new QComboBox(this), "ComboBoxScanMode");
  // The entries must stand in the order of TXAIRegionScanMode's values, since the index is cast to
  // the mode and back.
  for (const char* Mode : AIRegionScanModeNames)
    FScanMode->addItem(Mode);
  Field("ScanMode", FScanMode);
  FOnInclude = NamedControl(new QComboBox(this), "ComboBoxOnInclude");
  Field("OnInclude", FOnInclude);
  FOnDeclude = NamedControl(new QComboBox(this), "ComboBoxOnDeclude");
  Field("OnDeclude", FOnDeclude);
  FNotifyState = NamedControl(new QLineEdit(this), "EditNotifyState");
  Field("NotifyState", FNotifyState);
  FStateMachine = AddWindowButton(this, "ButtonStateMachine", "State Machine", [this] { ButtonStateMachineClick(); });
  FGetArea = AddWindowButton(this, "ButtonGetAreaFromTerran", "Get Area From Terran", [this] { ButtonGetAreaClick(); });
  // These two buttons stay out of FFields, so ClearRegion and ShowRegion switch them separately,
  // along with Remove.
  Grid->addWidget(FStateMachine, Row, 0);
  Grid->addWidget(FGetArea, Row, 1);
  Layout->addLayout(Grid, 1);

  connect(FList, &QListWidget::itemClicked, this, Guarded([this] { ShowRegion(); }));
  connect(FManagerEnable, &QCheckBox::toggled, this, Guarded([this] {
            if (FManager && !FFilling)
              FManager->Enabled = FManagerEnable->isChecked();
          }));
  // textChanged fires for every keystroke and also for setText, so half-typed values reach the
  // region at once, and filling the boxes needs FFilling. The control itself is passed on to tell
  // FieldChanged which property to write.
  for (QLineEdit* Edit : {FName, FMinX, FMinY, FMaxX, FMaxY, FInterval, FDeltaTime, FScanPlayer, FNotifyState})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  for (QCheckBox* Check : {FEnabled, FScanObjects})
    connect(Check, &QCheckBox::toggled, this, Guarded([this, Check] { FieldChanged(Check); }));
  for (QComboBox* Combo : {FExecuteState, FScanMode, FOnInclude, FOnDeclude})
    connect(Combo, &QComboBox::currentIndexChanged, this, Guarded([this, Combo] { FieldChanged(Combo); }));
}

// Also serves as a full refresh when given the manager already bound, as after a load or a state
// machine edit. The selection is lost each time.
void TFormAIRegion::SetClassAIRegionManager(TXAIRegionManager* AManager)
{
  FManager.Set(AManager, true);
  FAdd->setEnabled(AManager != nullptr);
  FManagerEnable->setEnabled(AManager != nullptr);
  ClearRegion();
  FillList();
  // ClearRegion has lowered the flag again on its way out, so it is raised anew here; otherwise
  // setChecked could write to the manager through the toggled handler.
  FFilling = true;
  FManagerEnable->setChecked(AManager && AManager->Enabled);
  FFilling = false;
}

TXAIRegion* TFormAIRegion::SelectedRegion() const
{
  // The current row is -1 when nothing is selected; callers must be ready for a null result.
  return FManager ? FManager->AIRegions()->GetAIRegion(FList->currentRow()) : nullptr;
}

void TFormAIRegion::FillList()
{
  const QSignalBlocker Quiet(FList);
  FList->clear();
  for (Integer I = 0; FManager && I < FManager->AIRegions()->Count(); ++I)
    FList->addItem(AnsiToQString(FManager->AIRegions()->GetAIRegion(I)->Name));
  FList->setCurrentRow(-1);
}

void TFormAIRegion::ClearRegion()
{
  // On a rebind a row can still be selected here, because the list is refilled only afterwards.
  // Without the flag, clearing the name box would run FieldChanged and wipe that region's name,
  // and the other fields would follow.
  FFilling = true;
  for (QWidget* W : FFields) {
    W->setEnabled(false);
    if (auto* Edit = qobject_cast<QLineEdit*>(W))
      Edit->clear();
    else if (auto* Check = qobject_cast<QCheckBox*>(W))
      Check->setChecked(false);
  }
  // State lists can show no choice at all, while the scan mode returns to its first entry.
  for (QComboBox* Combo : {FExecuteState, FOnInclude, FOnDeclude})
    Combo->setCurrentIndex(-1);
  FScanMode->setCurrentIndex(0);
  for (QPushButton* B : {FRemove, FStateMachine, FGetArea})
    B->setEnabled(false);
  FFilling = false;
}

void TFormAIRegion::ShowRegion()
{
  TXAIRegion* R = SelectedRegion();
  if (!R)
    return;
  // Changes the region itself, and comes before the bounds are read so that the boxes show the
  // normalized values. FieldChanged makes no such call while a bound is being typed.
  R->NormalizeBounds();
  FFilling = true;
  for (QWidget* W : FFields)
    W->setEnabled(true);
  FName->setText(AnsiToQString(R->Name));
  FEnabled->setChecked(R->Enabled);
  FMinX->setText(AnsiToQString(SingleToStr(R->MinX())));
  FMinY->setText(AnsiToQString(SingleToStr(R->MinY())));
  FMaxX->setText(AnsiToQString(SingleToStr(R->MaxX())));
  FMaxY->setText(AnsiToQString(SingleToStr(R->MaxY())));
  FScanObjects->setChecked(R->GetScanObjects());
  FInterval->setText(AnsiToQString(IntToStr(R->Interval)));
  FDeltaTime->setText(AnsiToQString(SingleToStr(R->DeltaTime)));
  FScanPlayer->setText(AnsiToQString(R->ScanPlayerName()));
  FScanMode->setCurrentIndex(R->ScanMode);
  FNotifyState->setText(AnsiToQString(R->NotifyState));
  // The three lists are rebuilt on every showing, because the states come from this region's own
  // machine and may have been edited since.
  AirFillStates(FExecuteState, R->StateMachine(), R->ExecuteState());
  AirFillStates(FOnInclude, R->StateMachine(), R->OnInclude);
  AirFillStates(FOnDeclude, R->StateMachine(), R->OnDeclude);
  for (QPushButton* B : {FRemove, FStateMachine, FGetArea})
    B->setEnabled(true);
  FFilling = false;
}

void TFormAIRegion::FieldChanged(QWidget* AControl)
{
  // While the window fills itself the region is taken as null, so the one test below covers both
  // filling and no selection.
  TXAIRegion* R = FFilling ? nullptr : SelectedRegion();
  if (!R)
    return;
  // The second argument is the fallback handed to the parser: -1 for the minimums and 1 for the
  // maximums, 0 for the delta time. The interval uses 1000 in the same way.
  const auto Number = [](const QLineEdit* AEdit, Single ADefault) { return TXFrmTools::GetEditFloat(AEdit, ADefault); };
  if (AControl == FName) {
    R->Name = QStringToAnsi(FName->text());
    // Renames the row in place, since refilling the list would drop the selection in the middle of
    // typing.
    FList->currentItem()->setText(FName->text());
  } else if (AControl == FEnabled) {
    R->Enabled = FEnabled->isChecked();
  } else if (AControl == FMinX) {
    R->SetMinX(Number(FMinX, -1.0f));
  } else if (AControl == FMinY) {
    R->SetMinY(Number(FMinY, -1.0f));
  } else if (AControl == FMaxX) {
    R->SetMaxX(Number(FMaxX, 1.0f));
  } else if (AControl == FMaxY) {
    R->SetMaxY(Number(FMaxY, 1.0f));
  } else if (AControl == FScanObjects) {
    R->SetScanObjects(FScanObjects->isChecked());
  } else if (AControl == FExecuteState) {
    R->SetExecuteState(AirChosen(FExecuteState));
  } else if (AControl == FInterval) {
    R->Interval = TXFrmTools::GetEditInt(FInterval, 1000);
  } else if (AControl == FDeltaTime) {
    R->DeltaTime = Number(FDeltaTime, 0);
  } else if (AControl == FScanPlayer) {
    R->SetScanPlayerName(QStringToAnsi(FScanPlayer->text()));
  } else if (AControl == FScanMode) {
    // An index of -1 is no scan mode and must not be cast to one.
    if (FScanMode->currentIndex() >= 0)
      R->ScanMode = TXAIRegionScanMode(FScanMode->currentIndex());
  } else if (AControl == FOnInclude) {
    R->OnInclude = AirChosen(FOnInclude);
  } else if (AControl == FOnDeclude) {
    R->OnDeclude = AirChosen(FOnDeclude);
  } else if (AControl == FNotifyState) {
    R->NotifyState = Trim(QStringToAnsi(FNotifyState->text()));
  }
}

void TFormAIRegion::ButtonAddClick()
{
  if (!FManager)
    return;
  String Name;
  if (!AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  FManager->AIRegions()->AddAIRegion()->Name = Name;
  // The refill leaves no row selected, so the new region has to be picked in the list before it
  // can be edited.
  FillList();
}

void TFormAIRegion::ButtonRemoveClick()
{
  TXAIRegion* R = SelectedRegion();
  if (!R)
    return;
  // R is not used after this. The rows are rebuilt first so that they match the manager's indices
  // again, then the fields of the removed region are blanked.
  FManager->AIRegions()->DeleteAIRegion(R);
  FillList();
  ClearRegion();
}

void TFormAIRegion::ButtonStateMachineClick()
{
  TXAIRegion* R = SelectedRegion();
  if (!R)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(R->StateMachine(), true);
  Editor->ShowModal();
  Editor->SetStateMachine(nullptr);
  // States may have been added or renamed while the modal editor was open, so the window is
  // rebound and the state lists are rebuilt at the next click. The manager is read afresh instead
  // of being kept across the modal loop.
  SetClassAIRegionManager(FManager.Get());
}

void TFormAIRegion::ButtonGetAreaClick()
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  if (!SelectedRegion() || !P)
    return;
  // The pick finishes after this method has returned, and the window may be destroyed by then;
  // QPointer turns null in that case and the result is dropped.
  QPointer<TFormAIRegion> Window(this);
  P->EditManager()->StartAreaPick([Window](TXEditManager* AManager) {
    if (Window)
      GuardedCall([&] { Window->AreaPicked(AManager); });
  });
}

void TFormAIRegion::AreaPicked(TXEditManager* AManager)
{
  // The selection is read when the pick ends, so the area goes to the region selected at that
  // moment. Without a rectangle the bounds stay as they were.
  TXAIRegion* R = SelectedRegion();
  const std::optional<TXAreaPickRect> Rect = TXAreaPickRect::FromEditManager(AManager);
  if (!R || !Rect)
    return;
  const TXAreaPickWorldRect W = XAreaPickWorldRect(*Rect);
  // The region's Y is the world's Z: the picked Z1 and Z2 become the Y bounds. ShowRegion then
  // normalizes the bounds and displays them.
  R->SetBounds(W.X1, W.Z1, W.X2, W.Z2);
  ShowRegion();
}

void TFormAIRegion::ButtonSaveClick()
{
  String Name;
  // Without a manager the dialog is not even opened; a cancelled dialog or an empty name ends here
  // too.
  if (!FManager || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  FManager->SaveToFile(Name);
}

void TFormAIRegion::ButtonLoadClick()
{
  String Name;
  if (!FManager || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // Checked before loading, so a missing file leaves the manager's present regions untouched.
  if (!FileStreamExists(Name))
    throw Exception(Name + ": no such AI region file");
  FManager->LoadFromFile(Name);
  // Rebinds the same manager to replace the rows and the enable box, which still show the state
  // before the load.
  SetClassAIRegionManager(FManager.Get());
}

/*
 * Two windows edit the scripted scenarios of a map: TFormScenarios manages a TXScenarioList with
 * its playback and recording, TFormScenario edits the actions of one TXScenario. The first opens
 * the second modally on the selected scenario and makes it let go when that scenario leaves the
 * list. Both keep plain pointers and drop them when the main window reports a replaced map. Their
 * widgets are filled from the model with signals blocked or FFilling set, so that filling is not
 * taken for an edit. File commands share the templates at the top.
 */
#include "editor/shell/scenario_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/project/scenario.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// A scenario file a person chose: refused, with the reason, unless it exists and parses (the
// readers pass over such files without a word).
void ScnCheckFile(const String& AName)
{
  if (!FileStreamExists(AName))
    throw Exception(AName + ": no such scenario file");
  TQVRParserEx Document;
  // Parsing alone is not enough: a document without a first section is refused as well. The parsed
  // copy is thrown away here, and the target reads the file itself afterwards.
  if (!Document.LoadFromFile(AName) || !Document.Section(0))
    throw Exception(AName + ": not a scenario file");
}

// The file commands of both windows, over a scenario list or a scenario: "Open" and "Merge" load the
// chosen file (AMerge adds to what is there), after which the window binds again; "Save" writes it.
template <class T>
bool ScnOpenFile(T* ATarget, bool AMerge)
{
  String Name;
  // The order matters: without a target no dialog appears. A cancel and an empty name both return
  // false, which tells the caller not to bind again.
  if (!ATarget || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, AMerge ? u"Merge" : u"Open", Name) || Name.empty())
    return false;
  // Lives to the end of the function, so it covers both the check and the load. ScnCheckFile
  // throws before LoadFromFile is reached, so a refused file leaves the target as it was.
  const TPersonsFileScope Persons;
  ScnCheckFile(Name);
  ATarget->LoadFromFile(Name, AMerge);
  return true;
}

template <class T>
void ScnSaveFile(const T* ATarget)
{
  String Name;
  if (!ATarget || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A failed write becomes an exception, whereas a cancelled dialog returns silently.
  if (!ATarget->SaveToFile(Name))
    throw Exception(Name + " cannot be written");
}

String ScnPointText(const TVector4f& APoint)
{
  // Three numbers in their short form, for example (1.5; 0; -3); the fourth component of the
  // vector is not shown.
  return Format("(%g; %g; %g)", APoint.X, APoint.Y, APoint.Z);
}

// The scenario window when it was made; nullptr otherwise.
TFormScenario* ScnOpenWindow()
{
  return WindowSlot<TFormScenario>().get();
}

}  // namespace

TFormScenarios* GetFormScenarios()
{
  return GetSlotWindow<TFormScenarios>();
}

void FreeFormScenarios()
{
  FreeSlotWindow<TFormScenarios>();
}

TFormScenario* GetFormScenario()
{
  return GetSlotWindow<TFormScenario>();
}

void FreeFormScenario()
{
  FreeSlotWindow<TFormScenario>();
}

// ---- the scenario list window ----

TFormScenarios::TFormScenarios(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormScenarios");
  setWindowTitle("Scenarios");
  CreateControls();
  // The list stays; its scenarios go with the map.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // The pointer is saved because the next call clears FList. That call empties both boxes at
      // once and makes the scenario window let go, so nothing here points at a scenario of the old
      // map. The zero timer binds the same list again once control is back in the event loop. The
      // timer has this window as its context, so it does not fire if the window is destroyed
      // first.
      TXScenarioList* List = FList;
      SetScenarioList(nullptr);
      QTimer::singleShot(0, this, [this, List] { SetScenarioList(List); });
    });
  SetScenarioList(nullptr);
}

TFormScenarios::~TFormScenarios()
{
  // The list's callbacks capture this window, so they have to be cleared before it goes; the list
  // may live longer.
  Subscribe(false);
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormScenarios::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel("Scenarios", this), 1);
  Top->addWidget(AddStayOnTopButton(this));
  Layout->addLayout(Top);
  FListBox = NamedControl(new QListWidget(this), "CurrentScenarioListBox");
  Layout->addWidget(FListBox, 1);
  Layout->addWidget(new QLabel("Current scenario", this));
  FComboBox = NamedControl(new QComboBox(this), "CurrentScenarioComboBox");
  Layout->addWidget(FComboBox);
  FProgress = NamedControl(new QProgressBar(this), "ProgressBar");
  FProgress->setTextVisible(false);
  Layout->addWidget(FProgress);
  auto* Buttons = new QGridLayout;
  // Creates a button and places it in the grid in one step. The captures by reference are fine
  // because the helper is used just within this function; the click handlers themselves capture
  // this.
  const auto Button = [&](const char* AName, const char* ACaption, int ARow, int AColumn, std::function<void()> AClick) {
    QPushButton* B = AddWindowButton(this, AName, ACaption, std::move(AClick));
    Buttons->addWidget(B, ARow, AColumn);
    return B;
  };
  FAdd = Button("ButtonAdd", "Add", 0, 0, [this] { ButtonAddClick(); });
  FRemove = Button("ButtonRemove", "Remove", 0, 1, [this] { ButtonRemoveClick(); });
  FEdit = Button("ButtonEdit", "Edit ...", 0, 2, [this] { ButtonEditClick(); });
  FStateMachine = Button("ButtonStateMachine", "StateMachine", 0, 3, [this] { ButtonStateMachineClick(); });
  FOpen = Button("ButtonOpen", "Open", 1, 0, [this] { ButtonOpenClick(false); });
  FMerge = Button("ButtonMerge", "Merge", 1, 1, [this] { ButtonOpenClick(true); });
  FSave = Button("ButtonSave", "Save", 1, 2, [this] { ButtonSaveClick(); });
  FPlay = Button("ButtonPlay", "Play", 2, 0, [this] { ButtonPlayClick(); });
  FStop = Button("ButtonStop", "Stop", 2, 1, [this] { ButtonStopClick(); });
  FPause = Button("ButtonPause", "Pause", 2, 2, [this] { ButtonPauseClick(); });
  FRecord = Button("ButtonRecord", "Record", 2, 3, [this] { ButtonRecordClick(); });
  Layout->addLayout(Buttons);
  connect(FListBox, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxClick(); }));
  connect(FComboBox, &QComboBox::currentIndexChanged, this, Guarded([this] {
            if (!FComboBox->signalsBlocked())
              ComboBoxChange();
          }));
}

TXScenario* TFormScenarios::CurrentScenarioListBox() const
{
  // The row in the box is the scenario's index in the list. With nothing selected the row is -1,
  // and the callers rely on GetScenario answering nullptr for it.
  return FList ? FList->GetScenario(FListBox->currentRow()) : nullptr;
}

TXScenario* TFormScenarios::CurrentScenarioComboBox() const
{
  // The combo box starts with a blank entry, so its indexes are one ahead of the list: entry 3 is
  // scenario 2, and the blank entry 0 asks for -1, which stands for no scenario.
  return FList ? FList->GetScenario(FComboBox->currentIndex() - 1) : nullptr;
}

void TFormScenarios::Subscribe(bool AOn)
{
  // FSubscribed makes repeated calls harmless: showing a window that is already subscribed changes
  // nothing. Both callbacks are set and cleared together, and each captures this window, so a list
  // must be unsubscribed before FList is replaced.
  if (!FList || AOn == FSubscribed)
    return;
  FSubscribed = AOn;
  FList->OnActionPlayed = AOn ? std::function<void(TXScenario*)>([this](TXScenario* S) { ActionPlayed(S); }) : nullptr;
  FList->OnActionRecorded = AOn ? std::function<void(TXScenario*)>([this](TXScenario* S) { ActionRecorded(S); }) : nullptr;
}

void TFormScenarios::FillLists()
{
  // Clearing and adding move the current row and entry. Unblocked, the combo box would run
  // ComboBoxChange in the middle of the filling and could change the list's current scenario.
  const QSignalBlocker QuietList(FListBox), QuietCombo(FComboBox);
  FListBox->clear();
  FComboBox->clear();
  if (FList) {
    // The blank entry means no current scenario, and it is what shifts the combo box indexes by
    // one.
    FComboBox->addItem(QString());
    for (Integer I = 0; I < FList->GetCount(); ++I) {
      const QString Name = AnsiToQString(FList->GetScenario(I)->ScenarioName);
      FListBox->addItem(Name);
      FComboBox->addItem(Name);
    }
    // Follows the list's own current scenario: index 2 selects entry 3, and no current scenario
    // selects the blank entry.
    FComboBox->setCurrentIndex(FList->GetCurrentScenario() ? FList->CurrentIndex() + 1 : 0);
  }
  // The refill has dropped the selection while signals were blocked, so ListBoxClick did not run
  // and the two buttons are disabled by hand.
  FRemove->setEnabled(false);
  FEdit->setEnabled(false);
  // The scenario window lets go of a scenario that is no longer in the list.
  if (TFormScenario* Window = ScnOpenWindow(); Window && Window->Scenario() && (!FList || FList->IndexOf(Window->Scenario()) < 0))
    Window->SetScenario(nullptr);
}

void TFormScenarios::SetScenarioList(TXScenarioList* AList)
{
  // The old list loses its callbacks while FList still points to it; after the assignment
  // Subscribe could no longer reach it. Passing the list already held skips this and just
  // refreshes the window, which is how the file commands and the map handler use it.
  if (AList != FList) {
    Subscribe(false);
    FList = AList;
  }
  for (QPushButton* B : {FAdd, FStateMachine, FOpen, FMerge, FSave})
    B->setEnabled(FList != nullptr);
  FillLists();
  UpdatePlayButtons();
  UpdateProgressBar();
  // Subscribes after the filling, so the callbacks meet controls that already match the new list.
  // It does nothing for a null list or for one still subscribed.
  Subscribe(true);
}

void TFormScenarios::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  Subscribe(true);
}

void TFormScenarios::hideEvent(QHideEvent* AEvent)
{
  TForm::hideEvent(AEvent);
  // A hidden window takes no progress callbacks; showEvent turns them on again.
  Subscribe(false);
}

void TFormScenarios::UpdatePlayButtons()
{
  // With no scenario all four buttons are off. Idle enables Play and Record, running enables Stop
  // and Pause. A paused scenario also has mode spmNone and looks idle here, so ButtonPauseClick
  // sets its buttons itself instead of calling this.
  const TXScenario* S = CurrentScenarioComboBox();
  const bool Running = S && S->Mode() != TXScenarioProgressMode::spmNone;
  FPlay->setEnabled(S && !Running);
  FRecord->setEnabled(S && !Running);
  FStop->setEnabled(Running);
  FPause->setEnabled(Running);
}

void TFormScenarios::UpdateProgressBar()
{
  const TXScenario* S = CurrentScenarioComboBox();
  FProgress->setMinimum(0);
  // The range is set before the value, because a progress bar ignores a value outside its range.
  FProgress->setMaximum(S ? S->ActionCount() : 0);
  FProgress->setValue(S ? S->CurrentActionIndex() : 0);
}

void TFormScenarios::ActionPlayed(TXScenario* AScenario)
{
  if (!AScenario)
    return;
  // The scenario can have grown since the range was set. With a maximum of 4 and a current index
  // of 5, the maximum is raised first, as the bar would otherwise ignore the 5.
  if (FProgress->maximum() < AScenario->CurrentActionIndex())
    FProgress->setMaximum(AScenario->ActionCount());
  FProgress->setValue(AScenario->CurrentActionIndex());
}

void TFormScenarios::ActionRecorded(TXScenario* AScenario)
{
  if (!AScenario)
    return;
  FProgress->setMaximum(AScenario->ActionCount());
  // Recording has no known end, so the bar moves one step per recorded action and starts over at
  // the end. With a maximum of 5, a value of 3 moves to 4, and a value of 4 would reach 5 and goes
  // back to 0.
  const int Next = FProgress->value() + 1;
  FProgress->setValue(Next >= FProgress->maximum() ? 0 : Next);
}

void TFormScenarios::ListBoxClick()
{
  // Remove and Edit act on the list box selection, while the play buttons follow the combo box;
  // the two choices are independent.
  const bool Named = CurrentScenarioListBox() != nullptr;
  FRemove->setEnabled(Named);
  FEdit->setEnabled(Named);
}

void TFormScenarios::ComboBoxChange()
{
  if (!FList)
    return;
  TXScenario* Chosen = CurrentScenarioComboBox();
  // The list is told just when the choice differs, so choosing the current scenario again does not
  // set it anew.
  if (Chosen != FList->GetCurrentScenario())
    FList->SetCurrentScenario(Chosen);
  UpdatePlayButtons();
  UpdateProgressBar();
}

TXScenario* TFormScenarios::PlayableScenario() const
{
  TXScenario* S = CurrentScenarioComboBox();
  // The scenario chosen in the combo box counts only if the list agrees that it is current;
  // otherwise the play buttons do nothing but refresh the progress bar. A non-null S implies a
  // list, so FList needs no test of its own.
  return S && S == FList->GetCurrentScenario() ? S : nullptr;
}

void TFormScenarios::ButtonPlayClick()
{
  if (TXScenario* S = PlayableScenario()) {
    // The Record button tells a fresh start from a resume. When idle, both Play and Record are
    // enabled, so playing begins anew; after a pause in playing, Record is disabled, so playing
    // resumes.
    if (FRecord->isEnabled())
      S->BeginPlaying();
    else
      S->ResumePlaying();
    UpdatePlayButtons();
  }
  UpdateProgressBar();
}

void TFormScenarios::ButtonRecordClick()
{
  if (TXScenario* S = PlayableScenario()) {
    // The mirror of ButtonPlayClick: Play is disabled here just after a pause in recording, and
    // then the recording resumes.
    if (FPlay->isEnabled())
      S->StartRecording();
    else
      S->ResumeRecording();
    UpdatePlayButtons();
  }
  UpdateProgressBar();
}

void TFormScenarios::ButtonPauseClick()
{
  if (TXScenario* S = PlayableScenario()) {
    // Read before SetMode, which overwrites the mode and with it the knowledge of what was paused.
    const bool Recording = S->Mode() == TXScenarioProgressMode::spmRecording;
    S->SetMode(TXScenarioProgressMode::spmNone);
    // These four states are the sole record in this window of what was paused. A call to
    // UpdatePlayButtons here would enable Play and Record together, and the next click would start
    // over instead of resuming.
    FStop->setEnabled(true);
    FPause->setEnabled(false);
    // The one to resume with.
    FRecord->setEnabled(Recording);
    FPlay->setEnabled(!Recording);
  }
  UpdateProgressBar();
}

void TFormScenarios::ButtonStopClick()
{
  if (TXScenario* S = PlayableScenario()) {
    S->Stop();
    UpdatePlayButtons();
  }
  UpdateProgressBar();
}

void TFormScenarios::ButtonAddClick()
{
  if (!FList)
    return;
  String Name;
  // The suggested name ends in the present count: with three scenarios in the list it is
  // Scenario3. It is not compared with the names in use, and a cancel adds nothing.
  if (!AskWindowText("Input Box", "Prompt", "Scenario" + IntToStr(FList->GetCount()), Name))
    return;
  FList->AddScenario()->ScenarioName = Name;
  FillLists();
}

void TFormScenarios::ButtonRemoveClick()
{
  TXScenario* S = CurrentScenarioListBox();
  if (!S)
    return;
  // S must not be used after this. FillLists comes next: it compares the scenario window's pointer
  // with the list and unbinds the window if its scenario was the one removed. The buttons and the
  // bar follow, because the removed scenario may have been the one chosen in the combo box.
  FList->DeleteScenario(S);
  FillLists();
  UpdatePlayButtons();
  UpdateProgressBar();
}

void TFormScenarios::ButtonEditClick()
{
  TXScenario* S = CurrentScenarioListBox();
  if (!S)
    return;
  TFormScenario* Window = GetFormScenario();
  Window->SetScenario(S);
  Window->ShowModal();
  // Runs once the modal window is closed. It rereads the names, clears the list box selection and
  // so disables Remove and Edit. The scenario window stays bound to S until FillLists no longer
  // finds S in the list.
  FillLists();
}

void TFormScenarios::ButtonStateMachineClick()
{
  if (!FList)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(FList->StateMachine());
  Editor->ShowModal();
  // The editor is shared and outlives this call, so it is unbound after the modal run and keeps no
  // pointer to this list's state machine.
  Editor->SetStateMachine(nullptr);
}

void TFormScenarios::ButtonOpenClick(bool AMerge)
{
  if (ScnOpenFile(FList, AMerge))
    SetScenarioList(FList);
}

void TFormScenarios::ButtonSaveClick()
{
  ScnSaveFile(FList);
}

// ---- the scenario window ----

TFormScenario::TFormScenario(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormScenario");
  setWindowTitle("Scenario");
  CreateControls();
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { SetScenario(nullptr); });
  SetScenario(nullptr);
}

TFormScenario::~TFormScenario()
{
  // The handler captures this window and has to be removed before the window is gone. The test
  // covers a main window that is already destroyed.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormScenario::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  FActions = NamedControl(new QListWidget(this), "ListBoxActions");
  Left->addWidget(FActions, 1);
  auto* Buttons = new QGridLayout;
  // Each entry gives the control name, the caption, the action class to create and whether it is
  // inserted at the selected row or added. The plain action has an add button but no insert
  // button.
  const struct { const char* Name; const char* Caption; const char* Class; bool Insert; } ActionButtons[] = {
      {"ButtonAddAction", "Add Action", "TXAction", false},
      {"ButtonAddCamera", "Add Camera", "TXActionCamera", false},
      {"ButtonAddCameraTrack", "Add CameraTrack", "TXActionCameraTrack", false},
      {"ButtonAddGroup", "Add Group", "TXActionGroup", false},
      {"ButtonInsCamera", "Ins Camera", "TXActionCamera", true},
      {"ButtonInsCameraTrack", "Ins CameraTrack", "TXActionCameraTrack", true},
      {"ButtonInsGroup", "Ins Group", "TXActionGroup", true}};
  int Place = 0;
  for (const auto& A : ActionButtons) {
    // A is captured by value because the table is local to this function and the click comes long
    // after it has returned. The copied pointers stay valid, as they point to string literals.
    QPushButton* B = AddWindowButton(this, A.Name, A.Caption, [this, A] {
      if (A.Insert)
        InsertActionClick(A.Class);
      else
        AddActionClick(A.Class);
    });
    (A.Insert ? FInsertButtons : FAddButtons).push_back(B);
    // Four buttons a row: places 0 to 3 are the add buttons in row 0, and places 4 to 6 are the
    // insert buttons in row 1. Remove and Clear below take row 2, so an eighth entry would still
    // fit, and a ninth would collide with them.
    Buttons->addWidget(B, Place / 4, Place % 4);
    ++Place;
  }
  FRemove = AddWindowButton(this, "ButtonRemove", "Remove", [this] { RemoveClick(); });
  FClear = AddWindowButton(this, "ButtonClear", "Clear", [this] { ClearClick(); });
  Buttons->addWidget(FRemove, 2, 0);
  Buttons->addWidget(FClear, 2, 1);
  Left->addLayout(Buttons);
  auto* Offset = new QFormLayout;
  Offset->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  FOffsetFrom = NamedControl(new QLineEdit(this), "EditOffsetDeltaTimeFrom");
  FOffsetTo = NamedControl(new QLineEdit(this), "EditOffsetDeltaTimeTo");
  FOffset = NamedControl(new QLineEdit(this), "EditOffsetDeltaTime");
  Offset->addRow("Offset DeltaTime From", FOffsetFrom);
  Offset->addRow("Offset DeltaTime To", FOffsetTo);
  Offset->addRow("Offset DeltaTime", FOffset);
  FDoOffset = AddWindowButton(this, "ButtonDoOffsetDeltaTime", "Do Offset DeltaTime", [this] { DoOffsetDeltaTimeClick(); });
  Offset->addRow(FDoOffset);
  Left->addLayout(Offset);
  auto* Files = new QHBoxLayout;
  FFileButtons = {AddWindowButton(this, "ButtonOpen", "Open ...", [this] { OpenClick(false); }),
                  AddWindowButton(this, "ButtonSave", "Save ...", [this] { SaveClick(); }),
                  AddWindowButton(this, "ButtonMerge", "Merge ...", [this] { OpenClick(true); })};
  for (QPushButton* B : FFileButtons)
    Files->addWidget(B);
  Left->addLayout(Files);
  Layout->addLayout(Left, 1);

  auto* Right = new QVBoxLayout;
  auto* Common = new QFormLayout;
  Common->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  FDeltaTime = NamedControl(new QLineEdit(this), "EditDeltaTime");
  FScenarioState = NamedControl(new QLineEdit(this), "EditScenarioStateName");
  FCanPlay = NamedControl(new QCheckBox("Can Play Immediately", this), "CheckBoxCanPlayImmediately");
  Common->addRow("DeltaTime", FDeltaTime);
  Common->addRow("ScenarioStateName", FScenarioState);
  Common->addRow(FCanPlay);
  Right->addLayout(Common);
  // Makes a titled group, adds it to the right column and hands back its form layout through
  // AFields. Fields is reused for each group, so the rows of one group must be added before the
  // next is made.
  const auto Box = [&](const char* AName, const char* ACaption, QFormLayout*& AFields) {
    auto* G = NamedControl(new QGroupBox(ACaption, this), AName);
    G->setMinimumWidth(320);
    AFields = new QFormLayout(G);
    AFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    Right->addWidget(G);
    return G;
  };
  QFormLayout* Fields = nullptr;
  FCameraBox = Box("GroupBoxCamera", "Camera", Fields);
  FCameraName = NamedControl(new QLineEdit(FCameraBox), "EditCameraName");
  Fields->addRow("Name", FCameraName);
  FTrackBox = Box("GroupBoxCameraTrack", "CameraTrack", Fields);
  FTrackName = NamedControl(new QLineEdit(FTrackBox), "EditCameraTrackName");
  Fields->addRow("Name", FTrackName);
  FGroupBox = Box("GroupBoxGroup", "Group", Fields);
  FGroupName = NamedControl(new QLineEdit(FGroupBox), "EditGroupName");
  FPlayerName = NamedControl(new QLineEdit(FGroupBox), "EditPlayerName");
  FStateName = NamedControl(new QLineEdit(FGroupBox), "EditStateName");
  FGroupEnabled = NamedControl(new QCheckBox("Enabled", FGroupBox), "CheckBoxEnabled");
  FTargetPlayer = NamedControl(new QLineEdit(FGroupBox), "EditTargetPlayerName");
  FTargetGroup = NamedControl(new QLineEdit(FGroupBox), "EditTargetGroupName");
  FTargetCustom = NamedControl(new QLineEdit(FGroupBox), "EditTargetCustomName");
  FVariables = NamedControl(new QPlainTextEdit(FGroupBox), "MemoVariables");
  FVariables->setMaximumHeight(60);
  FTargetPosition = NamedControl(new QLineEdit(FGroupBox), "EditTargetPosition");
  // The position is changed through the vector editor behind the "..." button, so this field is
  // not connected to FieldChanged below.
  FTargetPosition->setReadOnly(true);
  FTargetPositionButton = NamedControl(new QToolButton(FGroupBox), "SpeedButtonTargetPosition");
  FTargetPositionButton->setText("...");
  connect(FTargetPositionButton, &QToolButton::clicked, this, Guarded([this] { TargetPositionClick(); }));
  auto* Position = new QHBoxLayout;
  Position->addWidget(FTargetPosition, 1);
  Position->addWidget(FTargetPositionButton);
  Fields->addRow("GroupName", FGroupName);
  Fields->addRow("PlayerName", FPlayerName);
  Fields->addRow("StateName", FStateName);
  Fields->addRow(FGroupEnabled);
  Fields->addRow("TargetPlayerName", FTargetPlayer);
  Fields->addRow("TargetGroupName", FTargetGroup);
  Fields->addRow("TargetCustomName", FTargetCustom);
  Fields->addRow("Variables", FVariables);
  Fields->addRow("TargetPosition", Position);
  Right->addStretch(1);
  Layout->addLayout(Right, 1);

  connect(FActions, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FFilling)
              ActionSelected();
          }));
  // One handler serves these fields and is told which control changed. The three offset fields are
  // left out because they are input for the "Do Offset DeltaTime" button and belong to no action.
  for (QLineEdit* Edit : {FDeltaTime, FScenarioState, FCameraName, FTrackName, FGroupName, FPlayerName, FStateName,
                          FTargetPlayer, FTargetGroup, FTargetCustom})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  for (QCheckBox* Check : {FCanPlay, FGroupEnabled})
    connect(Check, &QCheckBox::toggled, this, Guarded([this, Check] { FieldChanged(Check); }));
  connect(FVariables, &QPlainTextEdit::textChanged, this, Guarded([this] { FieldChanged(FVariables); }));
}

TXAction* TFormScenario::Action() const
{
  // The row in the list is the index of the action in the scenario. That holds because RebuildList
  // runs after each change of the actions made here; nullptr means no scenario or, for row -1, no
  // selection.
  return FScenario ? FScenario->GetAction(FActions->currentRow()) : nullptr;
}

void TFormScenario::SetAction(TXAction* AAction)
{
  // Selecting the row makes the list signal the change, and ActionSelected then fills the fields.
  // A null action or a missing scenario clears the selection with -1.
  FActions->setCurrentRow(FScenario && AAction ? FScenario->IndexOfAction(AAction) : -1);
}

bool TFormScenario::IsGroupAction() const
{
  return dynamic_cast<TXActionGroup*>(Action()) != nullptr;
}

bool TFormScenario::IsCameraAction() const
{
  return dynamic_cast<TXActionCamera*>(Action()) != nullptr;
}

bool TFormScenario::IsCameraTrackAction() const
{
  return dynamic_cast<TXActionCameraTrack*>(Action()) != nullptr;
}

String TFormScenario::ActionLine(const TXAction* AAction)
{
  if (!AAction)
    return String();
  // The list line starts with the time and the kind, and the state name closes it. A camera action
  // with time 1.5, camera Cam1 and state Intro reads 1.50;Camera;Cam1;Intro. A class that matches
  // none of the three casts is shown as a plain Action.
  if (const auto* C = dynamic_cast<const TXActionCamera*>(AAction))
    return Format("%.2f;%s;%s;%s", C->DeltaTime, "Camera", C->CameraName.c_str(), C->ScenarioStateName.c_str());
  if (const auto* T = dynamic_cast<const TXActionCameraTrack*>(AAction))
    return Format("%.2f;%s;%s;%s", T->DeltaTime, "CameraTrack", T->CameraTrackName.c_str(), T->ScenarioStateName.c_str());
  if (const auto* G = dynamic_cast<const TXActionGroup*>(AAction))
    return Format("%.2f;%s;%s;%s;%s;%s", G->DeltaTime, "Group", G->GroupName.c_str(), G->PlayerName.c_str(),
                  G->SMStateName.c_str(), G->ScenarioStateName.c_str());
  return Format("%.2f;%s;%s", AAction->DeltaTime, "Action", AAction->ScenarioStateName.c_str());
}

void TFormScenario::SetScenario(TXScenario* AScenario)
{
  FScenario = AScenario;
  // Drops the selection and the old lines first, so no field still shows an action of the previous
  // scenario. The same scenario may be passed again to refresh after a load.
  RebuildList();
  const bool Bound = FScenario != nullptr;
  FActions->setEnabled(Bound);
  for (QPushButton* B : FAddButtons)
    B->setEnabled(Bound);
  for (QPushButton* B : FFileButtons)
    B->setEnabled(Bound);
  for (QWidget* W : std::initializer_list<QWidget*>{FClear, FOffsetFrom, FOffsetTo, FOffset, FDoOffset})
    W->setEnabled(Bound);
  for (QLineEdit* Edit : {FOffsetFrom, FOffsetTo, FOffset})
    TXFrmTools::SetControlText(Edit, "0");
}

void TFormScenario::ShowNoAction()
{
  // The old row can still be selected here, so Action() may return a live action. Without the
  // flag, clearing the fields would run FieldChanged and write the blanks into that action.
  FFilling = true;
  for (QPushButton* B : FInsertButtons)
    B->setEnabled(false);
  FRemove->setEnabled(false);
  for (QLineEdit* Edit : {FDeltaTime, FScenarioState, FCameraName, FTrackName, FGroupName, FPlayerName, FStateName,
                          FTargetPlayer, FTargetGroup, FTargetCustom, FTargetPosition})
    Edit->clear();
  FVariables->clear();
  FCanPlay->setChecked(false);
  FGroupEnabled->setChecked(false);
  // Disabling a group box disables the fields inside it, so the camera, track and group fields
  // need no calls of their own.
  for (QWidget* W : std::initializer_list<QWidget*>{FDeltaTime, FScenarioState, FCanPlay, FCameraBox, FTrackBox, FGroupBox})
    W->setEnabled(false);
  FFilling = false;
}

void TFormScenario::RebuildList()
{
  FFilling = true;
  FActions->clear();
  for (Integer I = 0; FScenario && I < FScenario->ActionCount(); ++I)
    FActions->addItem(AnsiToQString(ActionLine(FScenario->GetAction(I))));
  // Nothing is selected after a rebuild, whichever row was current before. FFilling keeps the
  // list's signal from running ActionSelected, so ShowNoAction is called directly to empty the
  // fields.
  FActions->setCurrentRow(-1);
  FFilling = false;
  ShowNoAction();
}

void TFormScenario::ActionSelected()
{
  TXAction* A = Action();
  // Clears what the previous action left, including the groups that do not fit the new one. It
  // ends by setting FFilling to false, so the flag has to be raised again after this call and not
  // before it.
  ShowNoAction();
  if (!A)
    return;
  FFilling = true;
  for (QPushButton* B : FInsertButtons)
    B->setEnabled(true);
  FRemove->setEnabled(true);
  for (QWidget* W : std::initializer_list<QWidget*>{FDeltaTime, FScenarioState, FCanPlay})
    W->setEnabled(true);
  FDeltaTime->setText(AnsiToQString(FloatToStr(A->DeltaTime)));
  FScenarioState->setText(AnsiToQString(A->ScenarioStateName));
  FCanPlay->setChecked(A->CanPlayImmediately);
  // At most one of the three groups is enabled, to match the class of the action; a plain action
  // leaves them all disabled and empty.
  if (const auto* C = dynamic_cast<const TXActionCamera*>(A)) {
    FCameraBox->setEnabled(true);
    FCameraName->setText(AnsiToQString(C->CameraName));
  } else if (const auto* T = dynamic_cast<const TXActionCameraTrack*>(A)) {
    FTrackBox->setEnabled(true);
    FTrackName->setText(AnsiToQString(T->CameraTrackName));
  } else if (const auto* G = dynamic_cast<const TXActionGroup*>(A)) {
    FGroupBox->setEnabled(true);
    FGroupName->setText(AnsiToQString(G->GroupName));
    FPlayerName->setText(AnsiToQString(G->PlayerName));
    FStateName->setText(AnsiToQString(G->SMStateName));
    FGroupEnabled->setChecked(G->GREnabled);
    FTargetPlayer->setText(AnsiToQString(G->GRStateTargetObjectPlayerName));
    FTargetGroup->setText(AnsiToQString(G->GRStateTargetObjectGroupName));
    FTargetCustom->setText(AnsiToQString(G->GRStateTargetObjectCustomName));
    QStringList Lines;
    for (const String& Line : G->SMVariables)
      Lines << AnsiToQString(Line);
    // One variable a line, joined with line breaks; FieldChanged splits the text the same way when
    // it is edited.
    FVariables->setPlainText(Lines.join('\n'));
    FTargetPosition->setText(AnsiToQString(ScnPointText(G->Settings.StateTargetPosition)));
  }
  FFilling = false;
}

void TFormScenario::UpdateLine()
{
  // Rewrites the text of the selected line and leaves the list itself alone, so the selection and
  // the field being typed in are kept. RebuildList would drop both.
  if (QListWidgetItem* Item = FActions->currentItem())
    Item->setText(AnsiToQString(ActionLine(Action())));
}

void TFormScenario::FieldChanged(QWidget* AControl)
{
  // While the window fills its fields the change is ignored, and so is a change with no action
  // selected. Otherwise the one value behind the changed control is written to the action at once,
  // without a confirm step.
  TXAction* A = FFilling ? nullptr : Action();
  if (!A)
    return;
  const auto Text = [](const QLineEdit* AEdit) { return QStringToAnsi(AEdit->text()); };
  auto* Camera = dynamic_cast<TXActionCamera*>(A);
  auto* Track = dynamic_cast<TXActionCameraTrack*>(A);
  auto* Group = dynamic_cast<TXActionGroup*>(A);
  // The control decides what is written, and the cast beside it makes sure that the action has
  // such a value. The first three controls belong to every kind of action.
  if (AControl == FDeltaTime)
    A->DeltaTime = TXFrmTools::GetControlFloat(FDeltaTime, 0);
  else if (AControl == FScenarioState)
    A->ScenarioStateName = Text(FScenarioState);
  else if (AControl == FCanPlay)
    A->CanPlayImmediately = FCanPlay->isChecked();
  else if (AControl == FCameraName && Camera)
    Camera->CameraName = Text(FCameraName);
  else if (AControl == FTrackName && Track)
    Track->CameraTrackName = Text(FTrackName);
  else if (Group) {
    if (AControl == FGroupName)
      Group->GroupName = Text(FGroupName);
    else if (AControl == FPlayerName)
      Group->PlayerName = Text(FPlayerName);
    else if (AControl == FStateName)
      Group->SMStateName = Text(FStateName);
    else if (AControl == FGroupEnabled)
      Group->GREnabled = FGroupEnabled->isChecked();
    else if (AControl == FTargetPlayer)
      Group->GRStateTargetObjectPlayerName = Text(FTargetPlayer);
    else if (AControl == FTargetGroup)
      Group->GRStateTargetObjectGroupName = Text(FTargetGroup);
    else if (AControl == FTargetCustom)
      Group->GRStateTargetObjectCustomName = Text(FTargetCustom);
    else if (AControl == FVariables) {
      // The memo's lines, blank ones too; a line break at the very end starts no line.
      QStringList Lines = FVariables->toPlainText().split('\n');
      // The split yields at least one entry, so back() is valid. The text "a", blank, "b" with a
      // final line break splits into four entries, and dropping the last leaves three variables.
      // An empty memo splits into one empty entry and so gives no variables.
      if (Lines.back().isEmpty())
        Lines.removeLast();
      Group->SMVariables.clear();
      for (const QString& Line : Lines)
        Group->SMVariables.push_back(QStringToAnsi(Line));
    }
  }
  UpdateLine();
}

void TFormScenario::AddActionClick(const char* AClassName)
{
  if (!FScenario)
    return;
  FScenario->AddAction(AClassName);
  // Needed to bring rows and actions into step again. It also clears the selection, so the new
  // action has to be selected before it can be edited.
  RebuildList();
}

void TFormScenario::InsertActionClick(const char* AClassName)
{
  if (!FScenario || !Action())
    return;
  // The selected row is the place of insertion, which is why these buttons are disabled while
  // nothing is selected.
  FScenario->InsertAction(FActions->currentRow(), AClassName);
  RebuildList();
}

void TFormScenario::RemoveClick()
{
  if (!FScenario || !Action())
    return;
  FScenario->DeleteAction(FActions->currentRow());
  RebuildList();
}

void TFormScenario::ClearClick()
{
  if (!FScenario)
    return;
  FScenario->Clear();
  RebuildList();
}

void TFormScenario::DoOffsetDeltaTimeClick()
{
  if (!FScenario)
    return;
  const Integer From = TXFrmTools::GetEditInt(FOffsetFrom, 0);
  // From and To are action indexes counted from 0: with five actions, ActionCount() - 1 is 4.
  // SetScenario puts "0" in both fields, so they name the first action until they are changed.
  const Integer To = TXFrmTools::GetEditInt(FOffsetTo, FScenario->ActionCount() - 1);
  const Double Delta = TXFrmTools::GetControlFloat(FOffset, 0);
  FScenario->ShiftDeltaTimes(From, To, Delta);
  // The lines show the times, so they are all written again; this drops the selection, and the
  // DeltaTime field cannot keep an outdated value.
  RebuildList();
}

void TFormScenario::TargetPositionClick()
{
  auto* Group = dynamic_cast<TXActionGroup*>(Action());
  if (!Group)
    return;
  TVector4f& P = Group->Settings.StateTargetPosition;
  // The editor works on copies, so a cancel leaves the action's position untouched. P is a
  // reference into the action, and the assignment after the dialog is what stores the result.
  Single X = P.X, Y = P.Y, Z = P.Z;
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return;
  P.X = X, P.Y = Y, P.Z = Z;
  // The read-only field is refreshed by hand, since nothing else follows a change of the position.
  TXFrmTools::SetControlText(FTargetPosition, ScnPointText(P));
  UpdateLine();
}

void TFormScenario::OpenClick(bool AMerge)
{
  if (ScnOpenFile(FScenario, AMerge))
    SetScenario(FScenario);
}

void TFormScenario::SaveClick()
{
  ScnSaveFile(FScenario);
}

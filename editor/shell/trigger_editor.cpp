/*
 * Changes a map's triggers and events in place: there is no OK step, an edited field goes straight
 * into its object. A row of the trigger list is the index into the manager and a row of the event
 * list the index into the selected trigger, so both lists must keep the order of what they show.
 * SetProject fills the trigger list, TriggerSelected the event list, EventSelected the event
 * fields. Each holds FFilling meanwhile, or the handlers would write half-filled controls back.
 * FFilling is a flag, not a count, so these three must not run inside one another.
 */
#include "editor/shell/trigger_editor.h"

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
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/triggers.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

QPushButton* NamedButton(const char* AName, const char* ACaption, QWidget* AParent)
{
  auto* B = new QPushButton(ACaption, AParent);
  B->setObjectName(AName);
  return B;
}

// Hands the control back with its own type, so making, naming and storing it fit in one
// expression.
template <class T>
T* Named(T* AControl, const char* AName)
{
  AControl->setObjectName(AName);
  return AControl;
}

// A number typed into a field: "." and "," both decimal separators, 0 for anything else.
Double FieldNumber(const QLineEdit* AEdit)
{
  return TXFrmTools::GetControlFloat(AEdit, 0);
}

}  // namespace

TFormTriggerEditor* GetFormTriggerEditor()
{
  return GetSlotWindow<TFormTriggerEditor>();
}

// Runs the destructor, which also takes the window's map handler off the main form.
void FreeFormTriggerEditor()
{
  FreeSlotWindow<TFormTriggerEditor>();
}

TFormTriggerEditor::TFormTriggerEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormTriggerEditor");
  setWindowTitle("Trigger Editor");
  CreateControls();
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // The triggers go with the map: nothing of them stays in the window.
      TXProject* Project = FProject;
      // SetProject overwrites FProject, hence the copy taken before this call.
      SetProject(nullptr);
      // The zero timer fires from the event loop, after this handler has returned to its caller,
      // so Manager() then reads the map the project holds by that time. With this as context the
      // call is dropped when the window is destroyed first.
      QTimer::singleShot(0, this, [this, Project] { SetProject(Project); });
    });
  // Brings the new controls into the empty, disabled state; it touches nearly all of them, so
  // CreateControls must have run.
  SetProject(nullptr);
}

// The handler captured this, so it has to be gone before the window is. MainForm is tested again
// because it may be null by now.
TFormTriggerEditor::~TFormTriggerEditor()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Builds the controls first and connects them last, so that filling the combo boxes here calls no
// handler.
void TFormTriggerEditor::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* TriggerBox = new QGroupBox("Triggers", this);
  auto* T = new QVBoxLayout(TriggerBox);
  FTriggers = Named(new QListWidget(TriggerBox), "ListBoxTriggers");
  T->addWidget(FTriggers, 1);
  auto* TriggerButtons = new QHBoxLayout;
  FAddTrigger = NamedButton("ButtonAddTrigger", "Add", TriggerBox);
  FRemoveTrigger = NamedButton("ButtonRemoveTrigger", "Remove", TriggerBox);
  TriggerButtons->addWidget(FAddTrigger);
  TriggerButtons->addWidget(FRemoveTrigger);
  T->addLayout(TriggerButtons);
  auto* TriggerFields = new QFormLayout;
  FTriggerName = Named(new QLineEdit(TriggerBox), "EditTriggerName");
  FTriggerDescription = Named(new QPlainTextEdit(TriggerBox), "MemoTriggerDescription");
  FTriggerDescription->setMaximumHeight(60);
  FTriggerEnabled = Named(new QCheckBox("Enabled", TriggerBox), "CheckBoxTriggerEnabled");
  FFreeEventOnEnd = Named(new QCheckBox("Free event on end", TriggerBox), "CheckBoxFreeEventOnEnd");
  FStateMachine = NamedButton("ButtonStateMachine", "State machine ...", TriggerBox);
  TriggerFields->addRow("Trigger name", FTriggerName);
  TriggerFields->addRow("Trigger description", FTriggerDescription);
  TriggerFields->addRow(FTriggerEnabled);
  TriggerFields->addRow(FFreeEventOnEnd);
  TriggerFields->addRow(FStateMachine);
  T->addLayout(TriggerFields);
  Layout->addWidget(TriggerBox, 1);

  auto* EventBox = new QGroupBox("Events", this);
  auto* E = new QVBoxLayout(EventBox);
  FEvents = Named(new QListWidget(EventBox), "ListBoxEvents");
  E->addWidget(FEvents, 1);
  auto* EventButtons = new QHBoxLayout;
  FAddEvent = NamedButton("ButtonAddEvent", "Add", EventBox);
  FRemoveEvent = NamedButton("ButtonRemoveEvent", "Remove", EventBox);
  EventButtons->addWidget(FAddEvent);
  EventButtons->addWidget(FRemoveEvent);
  E->addLayout(EventButtons);
  auto* EventFields = new QFormLayout;
  FEventName = Named(new QLineEdit(EventBox), "EditEventName");
  FStartTime = Named(new QLineEdit(EventBox), "EditEventStartTime");
  FEndTime = Named(new QLineEdit(EventBox), "EditEventEndTime");
  FPeriod = Named(new QLineEdit(EventBox), "EditEventPeriod");
  FEventType = Named(new QComboBox(EventBox), "ComboBoxEventType");
  // The items follow the order of the names, which makes the combo index the stored EventType
  // number; EventSelected and EventFieldChanged rely on that, and the mode combo works alike.
  for (const char* Name : TriggerEventTypeNames)
    FEventType->addItem(Name);
  FEventMode = Named(new QComboBox(EventBox), "ComboBoxEventMode");
  for (const char* Name : TriggerEventModeNames)
    FEventMode->addItem(Name);
  FOnEventState = Named(new QLineEdit(EventBox), "EditOnEventState");
  FEventEnabled = Named(new QCheckBox("Event enabled", EventBox), "CheckBoxEventEnabled");
  EventFields->addRow("Event name", FEventName);
  EventFields->addRow("Event start time", FStartTime);
  EventFields->addRow("Event end time", FEndTime);
  EventFields->addRow("Event period", FPeriod);
  EventFields->addRow("Event type", FEventType);
  EventFields->addRow("Event mode", FEventMode);
  EventFields->addRow("On event state", FOnEventState);
  EventFields->addRow(FEventEnabled);
  E->addLayout(EventFields);
  auto* Files = new QGridLayout;
  // Text picks the file form and Export the direction, so one handler serves all four buttons.
  const struct { const char* Name; const char* Caption; bool Text; bool Export; } FileButtons[] = {
      {"ButtonExportBin", "Export bin ...", false, true}, {"ButtonImportBin", "Import bin ...", false, false},
      {"ButtonExportText", "Export text ...", true, true}, {"ButtonImportText", "Import text ...", true, false}};
  int Place = 0;
  for (const auto& F : FileButtons) {
    QPushButton* B = NamedButton(F.Name, F.Caption, EventBox);
    // Two buttons to a row: Place 0 and 1 fill row 0, and Place 3, the text import, lands in row
    // 1, column 1.
    Files->addWidget(B, Place / 2, Place % 2);
    ++Place;
    // F is captured by value, since the table is a local array that is gone when a button is
    // clicked.
    connect(B, &QPushButton::clicked, this, Guarded([this, F] {
              if (F.Export)
                ExportTriggers(F.Text);
              else
                ImportTriggers(F.Text);
            }));
  }
  E->addLayout(Files);
  Layout->addWidget(EventBox, 1);
  Layout->setSizeConstraint(QLayout::SetFixedSize);  // a single border: not resized

  // TriggerSelected and EventSelected do not look at FFilling themselves, so the test stands in
  // these two connections; the field handlers further down make it inside.
  connect(FTriggers, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FFilling)
              TriggerSelected();
          }));
  connect(FEvents, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FFilling)
              EventSelected();
          }));
  connect(FAddTrigger, &QPushButton::clicked, this, Guarded([this] { AddTrigger(); }));
  connect(FRemoveTrigger, &QPushButton::clicked, this, Guarded([this] { RemoveTrigger(); }));
  connect(FAddEvent, &QPushButton::clicked, this, Guarded([this] { AddEvent(); }));
  connect(FRemoveEvent, &QPushButton::clicked, this, Guarded([this] { RemoveEvent(); }));
  connect(FStateMachine, &QPushButton::clicked, this, Guarded([this] { EditStateMachine(); }));
  connect(FTriggerName, &QLineEdit::textChanged, this, Guarded([this] { TriggerFieldChanged(); }));
  connect(FTriggerDescription, &QPlainTextEdit::textChanged, this, Guarded([this] { TriggerFieldChanged(); }));
  connect(FTriggerEnabled, &QCheckBox::toggled, this, Guarded([this] { TriggerFieldChanged(); }));
  connect(FFreeEventOnEnd, &QCheckBox::toggled, this, Guarded([this] { TriggerFieldChanged(); }));
  // The changed control is passed along, because EventFieldChanged stores only that one field.
  for (QLineEdit* Edit : {FEventName, FStartTime, FEndTime, FPeriod, FOnEventState})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { EventFieldChanged(Edit); }));
  for (QComboBox* Combo : {FEventType, FEventMode})
    connect(Combo, &QComboBox::currentIndexChanged, this, Guarded([this, Combo] { EventFieldChanged(Combo); }));
  connect(FEventEnabled, &QCheckBox::toggled, this, Guarded([this] { EventFieldChanged(FEventEnabled); }));
}

// Looked up afresh on each call and not kept, since the manager belongs to a map that can be
// replaced. Null without a project or without a map; the commands then do nothing.
TXTriggerManager* TFormTriggerEditor::Manager() const
{
  return FProject && FProject->Map() ? FProject->Map()->TriggerManager() : nullptr;
}

// With no line selected currentRow is -1, and the callers count on a null trigger for it.
TXTrigger* TFormTriggerEditor::GetSelectedTrigger() const
{
  TXTriggerManager* M = Manager();
  return M ? M->GetTrigger(FTriggers->currentRow()) : nullptr;
}

// Depends on both selections: without a trigger there is no event, whatever the event list shows.
TXTriggerEvent* TFormTriggerEditor::GetSelectedEvent() const
{
  TXTrigger* T = GetSelectedTrigger();
  return T ? T->TriggerEvents()->GetEvent(FEvents->currentRow()) : nullptr;
}

// Call it only while FFilling is set. Otherwise clearing the start time would reach
// EventFieldChanged and store 0 in the event still selected.
void TFormTriggerEditor::ClearEventFields(bool AEnabled)
{
  for (QLineEdit* Edit : {FEventName, FStartTime, FEndTime, FPeriod, FOnEventState}) {
    Edit->clear();
    Edit->setEnabled(AEnabled);
  }
  FEventType->setCurrentIndex(-1);
  FEventMode->setCurrentIndex(-1);
  FEventEnabled->setChecked(false);
  for (QWidget* W : std::initializer_list<QWidget*>{FEventType, FEventMode, FEventEnabled})
    W->setEnabled(AEnabled);
}

// Also serves as the refresh after a removal or an import, called with the project already bound.
// The selection is lost each time, so the event side and the trigger fields stay disabled until a
// trigger is picked.
void TFormTriggerEditor::SetProject(TXProject* AProject)
{
  // Clearing the lists below changes their current row, which would otherwise run TriggerSelected
  // in the middle of the rebuild.
  DetachHandlers();
  FTriggers->clear();
  FEvents->clear();
  for (QWidget* W : std::initializer_list<QWidget*>{FTriggers, FAddTrigger, FRemoveTrigger, FEvents, FAddEvent,
                                                    FRemoveEvent, FTriggerEnabled, FFreeEventOnEnd, FStateMachine,
                                                    FTriggerName, FTriggerDescription})
    W->setEnabled(false);
  FTriggerName->clear();
  FTriggerDescription->clear();
  FTriggerEnabled->setChecked(false);
  FFreeEventOnEnd->setChecked(false);
  ClearEventFields(false);
  FProject = AProject;
  // Manager() reads FProject, so this has to follow the assignment. With a null project, or one
  // without a map, everything stays disabled.
  if (TXTriggerManager* M = Manager()) {
    for (QWidget* W : std::initializer_list<QWidget*>{FTriggers, FAddTrigger, FRemoveTrigger})
      W->setEnabled(true);
    for (Integer I = 0; I < M->GetTriggerCount(); ++I)
      FTriggers->addItem(AnsiToQString(M->GetTrigger(I)->TriggerName));
  }
  AttachHandlers();
}

// Loads the selected trigger into the fields and lists its events, leaving no event selected.
// RemoveEvent calls it too, to list the events again.
void TFormTriggerEditor::TriggerSelected()
{
  TXTrigger* T = GetSelectedTrigger();
  if (!T)
    return;
  // TriggerFieldChanged stores all four trigger fields at once. Without this, setting the Enabled
  // box below would fire it while the name edit still held the previous trigger's name, and that
  // name would go into this trigger.
  DetachHandlers();
  FEvents->clear();
  for (Integer I = 0; I < T->TriggerEvents()->Count(); ++I)
    FEvents->addItem(AnsiToQString(T->TriggerEvents()->GetEvent(I)->DisplayName()));
  for (QWidget* W : std::initializer_list<QWidget*>{FEvents, FAddEvent, FRemoveEvent, FTriggerEnabled,
                                                    FFreeEventOnEnd, FStateMachine, FTriggerName, FTriggerDescription})
    W->setEnabled(true);
  FTriggerEnabled->setChecked(T->Enabled);
  FFreeEventOnEnd->setChecked(T->FreeEventOnEnd);
  FTriggerName->setText(AnsiToQString(T->TriggerName));
  FTriggerDescription->setPlainText(AnsiToQString(T->TriggerDescription));
  ClearEventFields(false);
  AttachHandlers();
}

// Runs when the event row changes. When a rebuild leaves no event, the caller has already cleared
// the fields, so a null event needs no work here.
void TFormTriggerEditor::EventSelected()
{
  TXTriggerEvent* E = GetSelectedEvent();
  if (!E)
    return;
  DetachHandlers();
  ClearEventFields(true);
  FEventName->setText(AnsiToQString(E->Name()));
  FStartTime->setText(AnsiToQString(Format("%g", E->StartTime)));
  FEndTime->setText(AnsiToQString(Format("%g", E->EndTime)));
  FPeriod->setText(AnsiToQString(Format("%g", E->Period)));
  // A number beyond the known names shows as an empty combo. EventFieldChanged ignores index -1,
  // so the stored number survives until the person picks an entry.
  FEventType->setCurrentIndex(E->EventType < FEventType->count() ? E->EventType : -1);
  FEventMode->setCurrentIndex(E->EventMode < FEventMode->count() ? E->EventMode : -1);
  FOnEventState->setText(AnsiToQString(E->OnEventState));
  FEventEnabled->setChecked(E->Enabled);
  AttachHandlers();
}

// Copies all four fields whichever one changed. That is sound only because TriggerSelected has
// loaded all of them from the same trigger before FFilling is dropped.
void TFormTriggerEditor::TriggerFieldChanged()
{
  TXTrigger* T = FFilling ? nullptr : GetSelectedTrigger();
  if (!T)
    return;
  T->TriggerName = QStringToAnsi(FTriggerName->text());
  T->TriggerDescription = QStringToAnsi(FTriggerDescription->toPlainText());
  T->Enabled = FTriggerEnabled->isChecked();
  T->FreeEventOnEnd = FFreeEventOnEnd->isChecked();
  // A trigger was found for the current row, so there is a current item. Changing its text does
  // not move the selection, so TriggerSelected does not run again.
  FTriggers->currentItem()->setText(FTriggerName->text());
}

void TFormTriggerEditor::UpdateEventLine()
{
  if (TXTriggerEvent* E = GetSelectedEvent())
    FEvents->currentItem()->setText(AnsiToQString(E->DisplayName()));
}

// Stores only the control that changed. The number fields hold formatted text, so writing them all
// back on a change of name could replace a stored time with its rounded form.
void TFormTriggerEditor::EventFieldChanged(QWidget* AControl)
{
  TXTriggerEvent* E = FFilling ? nullptr : GetSelectedEvent();
  if (!E)
    return;
  if (AControl == FEventName)
    E->SetName(QStringToAnsi(FEventName->text()));
  else if (AControl == FStartTime)
    E->StartTime = FieldNumber(FStartTime);
  else if (AControl == FEndTime)
    E->EndTime = FieldNumber(FEndTime);
  else if (AControl == FPeriod)
    E->Period = FieldNumber(FPeriod);
  else if (AControl == FEventType && FEventType->currentIndex() >= 0)
    E->EventType = Byte(FEventType->currentIndex());
  else if (AControl == FEventMode && FEventMode->currentIndex() >= 0)
    E->EventMode = Byte(FEventMode->currentIndex());
  else if (AControl == FOnEventState)
    E->OnEventState = QStringToAnsi(FOnEventState->text());
  else if (AControl == FEventEnabled)
    E->Enabled = FEventEnabled->isChecked();
  // Comes last, so that the line is made from the event as it is after the change.
  UpdateEventLine();
}

// The trigger is made only after the dialog is confirmed, so a cancel leaves the manager
// untouched.
void TFormTriggerEditor::AddTrigger()
{
  TXTriggerManager* M = Manager();
  if (!M)
    return;
  // The number suggested is the present count: with three triggers it is "Trigger3". The name is
  // not compared with those already there.
  WideString Name = AnsiToWide(Format("Trigger%d", M->GetTriggerCount()));
  if (!Dialogs().InputQuery(u"Input Box", u"Prompt", Name))
    return;
  TXTrigger* T = M->AddTrigger();
  T->TriggerName = WideToAnsi(Name);
  // The line goes to the end, which keeps row and index equal as long as the manager appends new
  // triggers too.
  FTriggers->addItem(AnsiToQString(T->TriggerName));
}

void TFormTriggerEditor::RemoveTrigger()
{
  TXTriggerManager* M = Manager();
  TXTrigger* T = GetSelectedTrigger();
  if (!M || !T)
    return;
  M->RemoveTrigger(T);
  // Later triggers move up by one: after row 1 of 4 is removed, the old row 2 is index 1. Both
  // lists are rebuilt rather than patched.
  SetProject(FProject);
}

// Works as AddTrigger does, within the selected trigger. The line shows DisplayName, not the bare
// name typed.
void TFormTriggerEditor::AddEvent()
{
  TXTrigger* T = GetSelectedTrigger();
  if (!T)
    return;
  WideString Name = AnsiToWide(Format("Event%d", T->TriggerEvents()->Count()));
  if (!Dialogs().InputQuery(u"Input Box", u"Prompt", Name))
    return;
  TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
  E->SetName(WideToAnsi(Name));
  FEvents->addItem(AnsiToQString(E->DisplayName()));
}

void TFormTriggerEditor::RemoveEvent()
{
  TXTrigger* T = GetSelectedTrigger();
  TXTriggerEvent* E = GetSelectedEvent();
  if (!T || !E)
    return;
  // Counts on the event's destructor taking it off the trigger's list, because TriggerSelected
  // walks that list right afterwards.
  delete E;
  TriggerSelected();
}

void TFormTriggerEditor::EditStateMachine()
{
  TXTrigger* T = GetSelectedTrigger();
  if (!T)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(T->StateMachine(), true);
  Editor->ShowModal();
  // ShowModal returns once the editor is closed. The editor is then unbound, so it holds no state
  // machine of a trigger that may be removed later.
  Editor->SetStateMachine(nullptr);
}

void TFormTriggerEditor::ExportTriggers(bool AText)
{
  TXTriggerManager* M = Manager();
  if (!M)
    return;
  String Name;
  TPersonsFileScope Scope;
  // A confirmed dialog with an empty name counts as a cancel. Scope lasts to the end of the
  // method, so it covers the dialog and the writing alike.
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, AText ? u"Export text" : u"Export bin", Name) || Name.empty())
    return;
  if (AText)
    M->SaveToTextFile(Name);
  else
    M->SaveToBinFile(Name);
}

// Both exceptions are thrown before the manager is asked to load, so a refused file leaves the
// present triggers and the window as they were.
void TFormTriggerEditor::ImportTriggers(bool AText)
{
  TXTriggerManager* M = Manager();
  if (!M)
    return;
  String Name;
  TPersonsFileScope Scope;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, AText ? u"Import text" : u"Import bin", Name) || Name.empty())
    return;
  if (!FileStreamExists(Name))
    throw Exception(Name + ": no such trigger file");
  if (AText) {
    // The manager passes over a text that does not parse: the person is told instead.
    TQVRParserEx Document;
    // A trial read into a local parser: a file that does not load, or has no first section, is
    // refused. The manager then reads the file again for itself.
    if (!Document.LoadFromFile(Name) || !Document.Section(0))
      throw Exception(Name + ": not a trigger text file");
    M->LoadFromTextFile(Name);
  }
  else
    M->LoadFromBinFile(Name);
  // The load may have changed the triggers behind the rows, so the lists are filled anew.
  SetProject(FProject);
}

/*
 * Lists a library's state machines for editing and reloads the script host's globals; a second
 * window edits the map's own machine and start state name. Both hand a machine to the shared
 * script editor through EditModally. The list is rebuilt when the library is set, an edit ends or
 * a machine is renamed, so that a row number doubles as a library index. The second window lets go
 * of its project while the map is being replaced.
 */
#include "editor/shell/state_machine_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "editor/shell/aix_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/dm_script.h"

namespace {

// Shows the script editor bound to AMachine modally and unbinds it afterwards.
void EditModally(TXStateMachine* AMachine, bool AMapOwned)
{
  TAIXEditor* Editor = GetAIXEditor();
  // The machine is bound before ShowModal, which returns only once the editor is closed. AMapOwned
  // is true only for the map's own machine.
  Editor->SetStateMachine(AMachine, AMapOwned);
  Editor->ShowModal();
}

}  // namespace

TFormStateMachines* GetFormStateMachines()
{
  return GetSlotWindow<TFormStateMachines>();
}

void FreeFormStateMachines()
{
  FreeSlotWindow<TFormStateMachines>();
}

TFormInitMachine* GetFormInitMachine()
{
  return GetSlotWindow<TFormInitMachine>();
}

void FreeFormInitMachine()
{
  FreeSlotWindow<TFormInitMachine>();
}

// ---- the list

TFormStateMachines::TFormStateMachines(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormStateMachines");
  setWindowTitle("StateMachines");
  setWindowFlags(Qt::Tool);
  resize(360, 420);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(new QLabel("     StateMachines list", this));
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxStateMachines");
  Layout->addWidget(FList, 1);
  auto* Buttons = new QHBoxLayout;
  auto* Edit = new QPushButton("Edit", this);
  Edit->setObjectName("ButtonEdit");
  auto* Reload = new QPushButton("Reload global consts and vars", this);
  Reload->setObjectName("ButtonReloadGlobal");
  Buttons->addWidget(Edit);
  Buttons->addWidget(Reload);
  Layout->addLayout(Buttons);
  connect(Edit, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(FList, &QListWidget::itemDoubleClicked, this, Guarded([this] { EditClick(); }));
  connect(Reload, &QPushButton::clicked, this, Guarded([this] { ReloadGlobalClick(); }));
  FRenamedId = TAIXEditor::AddMachineRenamedHandler([this](TXStateMachine*) { FillList(); });
}

TFormStateMachines::~TFormStateMachines()
{
  // The handler captured this form, so it must go before the form does; a later rename would
  // otherwise call FillList on a destroyed object.
  TAIXEditor::RemoveMachineRenamedHandler(FRenamedId);
}

void TFormStateMachines::SetLibrary(TXStateMachineLibrary* ALibrary)
{
  FLibrary = ALibrary;
  FillList();
}

void TFormStateMachines::FillList()
{
  // Both positions are read before clear, which loses them. With row 4 selected and 3 machines
  // left, min(4, 2) selects row 2; with nothing selected Index is -1 and no row is chosen here.
  const int Index = FList->currentRow();
  const int Top = FList->indexAt(QPoint(1, 1)).row();
  FList->clear();
  for (Integer I = 0; FLibrary && I < FLibrary->GetCount(); ++I)
    FList->addItem(AnsiToQString(FLibrary->GetMachine(I)->FileName()));
  if (FList->count() > 0 && Index >= 0)
    FList->setCurrentRow(std::min(Index, FList->count() - 1));
  if (Top >= 0 && Top < FList->count())
    FList->scrollToItem(FList->item(Top), QAbstractItemView::PositionAtTop);
}

void TFormStateMachines::EditClick()
{
  const int Row = FList->currentRow();
  // The row is checked against the library's present count, because the list is only a copy made
  // by the last FillList.
  if (!FLibrary || Row < 0 || Row >= FLibrary->GetCount())
    return;
  EditModally(FLibrary->GetMachine(Row), false);
  FillList();
}

void TFormStateMachines::ReloadGlobalClick()
{
  if (!FProject)
    return;
  // The machines are uncompiled before the globals are read again. Without a library the loop is
  // skipped and the globals still reload.
  for (Integer I = 0; FLibrary && I < FLibrary->GetCount(); ++I)
    FLibrary->GetMachine(I)->UncompileStates();
  GetDMScript()->ReloadGlobal(FProject->Resource()->Value(rkDMScriptGlobalFileName));
}

// ---- the init machine

TFormInitMachine::TFormInitMachine(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormInitMachine");
  setWindowTitle("Init Machine");
  auto* Layout = new QVBoxLayout(this);
  FEditorButton = new QPushButton("AIX Editor ...", this);
  FEditorButton->setObjectName("ButtonAIXEditor");
  FStartState = new QLineEdit(this);
  FStartState->setObjectName("EditStartState");
  Layout->addWidget(FEditorButton);
  Layout->addWidget(new QLabel("Start state", this));
  Layout->addWidget(FStartState);
  Layout->setSizeConstraint(QLayout::SetFixedSize);  // a single border: not resized
  connect(FEditorButton, &QPushButton::clicked, this, Guarded([this] { AIXEditorClick(); }));
  // Each change of the text goes to the map at once; FFilling keeps the setText in SetProject from
  // being written back as if it had been typed.
  connect(FStartState, &QLineEdit::textChanged, this, Guarded([this] {
            if (!FFilling && FProject && FProject->Map())
              FProject->Map()->SetStartState(QStringToAnsi(FStartState->text()));
          }));
  // The notice comes before the map goes: the window shows the new map's name once it is there.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // SetProject(nullptr) clears FProject, so the pointer is saved first. The zero timer binds
      // it again from the event loop, after the current call chain has returned; with this form as
      // its context, Qt drops the call if the form is destroyed first.
      TXProject* Project = FProject;
      SetProject(nullptr);
      QTimer::singleShot(0, this, [this, Project] { SetProject(Project); });
    });
  SetProject(nullptr);
}

TFormInitMachine::~TFormInitMachine()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormInitMachine::SetProject(TXProject* AProject)
{
  FFilling = true;
  FProject = AProject;
  const bool On = FProject && FProject->Map();
  FEditorButton->setEnabled(On);
  FStartState->setEnabled(On);
  FStartState->setText(On ? AnsiToQString(FProject->Map()->StartState()) : QString());
  FFilling = false;
}

void TFormInitMachine::AIXEditorClick()
{
  if (!FProject || !FProject->Map())
    return;
  EditModally(FProject->Map()->StateMachine(), true);
  // Leaves the editor without a machine, so it keeps no pointer into a map that may be replaced
  // later.
  GetAIXEditor()->SetStateMachine(nullptr);
}

/*
 * Provides three editor windows for game objects: one for an object's state machine, one for an
 * object's children and one for the objects of a chosen player. The manager opens the children
 * editor modally on the first selected object; that editor can open another of its own kind one
 * level deeper, or pass a child to the state machine editor. Objects, owners and players are held
 * in bounds, and the windows empty themselves when these go or the map is replaced. Handlers that
 * add, move or free objects refill their list afterwards, so its lines match the current objects.
 */
#include "editor/objects/game_object_forms.h"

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

#include <memory>

#include "editor/objects/player_window_kit.h"
#include "editor/objects/scene_object_info_form.h"
#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/named_controls.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/string_list.h"

// ---- game object editor

TfrmGameObjectEditor::TfrmGameObjectEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("frmGameObjectEditor");
  setWindowTitle("GameObject Editor");
  auto* L = new QGridLayout(this);
  L->addWidget(new QLabel("Current State", this), 0, 0);
  ComboBoxCurrentState = NamedComboBox(this, "ComboBoxCurrentState");
  L->addWidget(ComboBoxCurrentState, 0, 1);
  ButtonRunState = NamedPushButton(this, "ButtonRunState", ">");
  ButtonRunState->setMaximumWidth(32);
  L->addWidget(ButtonRunState, 0, 2);
  CheckBoxStateMachineActive = NamedCheckBox(this, "CheckBoxStateMachineActive", "StateMachine Active");
  L->addWidget(CheckBoxStateMachineActive, 1, 1);
  ButtonStateMachineEdit = NamedPushButton(this, "ButtonStateMachineEdit", "State Machine Edit...");
  L->addWidget(ButtonStateMachineEdit, 2, 1);
  L->addWidget(new QLabel("Target Position", this), 3, 0);
  EditTargetPosition = NamedEdit(this, "EditTargetPosition");
  EditTargetPosition->setReadOnly(true);
  L->addWidget(EditTargetPosition, 3, 1);
  SpeedButtonTargetPosition = NamedToolButton(this, "SpeedButtonTargetPosition", "...");
  L->addWidget(SpeedButtonTargetPosition, 3, 2);
  L->setRowStretch(4, 1);
  connect(ComboBoxCurrentState, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxCurrentStateChange(); }));
  connect(CheckBoxStateMachineActive, &QCheckBox::toggled, this, Guarded([this] { CheckBoxStateMachineActiveClick(); }));
  connect(ButtonRunState, &QPushButton::clicked, this, Guarded([this] { ButtonRunStateClick(); }));
  connect(ButtonStateMachineEdit, &QPushButton::clicked, this, Guarded([this] { ButtonStateMachineEditClick(); }));
  connect(SpeedButtonTargetPosition, &QToolButton::clicked, this, Guarded([this] { SpeedButtonTargetPositionClick(); }));
  // Set after the controls are built, because ShowEmpty uses them without testing the pointers.
  FObject.OnEmptied = [this] { ShowEmpty(); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FObject.MapReplaced(); });
  resize(360, 170);
  ShowEmpty();
}

TfrmGameObjectEditor::~TfrmGameObjectEditor()
{
  // The handler holds this form's pointer, so it must not stay registered after the form is gone.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Resets the display but leaves FObject bound, so SetGameObject can call it right after binding
// the new object.
void TfrmGameObjectEditor::ShowEmpty()
{
  for (QWidget* W : std::initializer_list<QWidget*>{ComboBoxCurrentState, CheckBoxStateMachineActive, ButtonRunState,
                                                     ButtonStateMachineEdit, EditTargetPosition, SpeedButtonTargetPosition})
    W->setEnabled(false);
  // These blockers protect the object. SetGameObject calls this with the new object already bound,
  // so clearing the combo would otherwise ask that object to switch to an empty state name, and
  // clearing the box would turn its state machine off.
  const QSignalBlocker BlockCombo(ComboBoxCurrentState), BlockBox(CheckBoxStateMachineActive);
  ComboBoxCurrentState->clear();
  CheckBoxStateMachineActive->setChecked(false);
  EditTargetPosition->clear();
}

// An object whose state machine is not enabled stays bound, but its controls remain off and empty.
// Calling this again with the same object serves as a refresh.
void TfrmGameObjectEditor::SetGameObject(TXGameObject* AObject)
{
  FObject.Set(AObject, true);
  ShowEmpty();
  if (!AObject || !AObject->GetStateMachineEnabled())
    return;
  for (QWidget* W : std::initializer_list<QWidget*>{ComboBoxCurrentState, CheckBoxStateMachineActive, ButtonRunState,
                                                     ButtonStateMachineEdit, EditTargetPosition, SpeedButtonTargetPosition})
    W->setEnabled(true);
  FillStateCombo(ComboBoxCurrentState, AObject->GetStateMachine());
  TXFrmTools::SetControlBool(CheckBoxStateMachineActive, AObject->GetStateMachineActive());
  TXFrmTools::SetControlText(EditTargetPosition, AffineVectorToText(AObject->StateTargetPosition));
}

void TfrmGameObjectEditor::ComboBoxCurrentStateChange()
{
  if (FObject)
    FObject->SwitchToState(QStringToAnsi(ComboBoxCurrentState->currentText()));
}

void TfrmGameObjectEditor::CheckBoxStateMachineActiveClick()
{
  if (FObject)
    FObject->SetStateMachineActive(CheckBoxStateMachineActive->isChecked());
}

void TfrmGameObjectEditor::ButtonRunStateClick()
{
  // Runs the state the object itself reports as current, not the combo's text.
  if (FObject)
    FObject->ExecuteState(FObject->GetCurrentStateName());
}

void TfrmGameObjectEditor::ButtonStateMachineEditClick()
{
  // One test covers both a missing object and an object without a machine.
  TXStateMachine* Machine = FObject ? FObject->GetStateMachine() : nullptr;
  if (!Machine)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(Machine, true);
  Editor->ShowModal();
  // Detaches the machine as soon as the modal editor returns, so the shared editor does not keep a
  // pointer that this window's object may take with it.
  Editor->SetStateMachine(nullptr);
  // The object (and its machine) may have gone while the editor was open.
  if (!FObject)
    return;
  // The machine is read from the object again instead of reusing Machine, which may point to one
  // that was freed or replaced during the modal run.
  if (TXStateMachine* Still = FObject->GetStateMachine())
    Still->UncompileStates();
  // Rebinds the same object to refill the combo, since states may have been changed in the editor.
  SetGameObject(FObject.Get());
}

void TfrmGameObjectEditor::SpeedButtonTargetPositionClick()
{
  if (!FObject)
    return;
  // Works on a copy, so the object is untouched when the edit is refused.
  TVector3f V = FObject->StateTargetPosition;
  // FObject is tested a second time because the object may go while the value is being edited.
  if (!EditVectorValue(V) || !FObject)
    return;
  FObject->StateTargetPosition = V;
  TXFrmTools::SetControlText(EditTargetPosition, AffineVectorToText(V));
}

TfrmGameObjectEditor* GetfrmGameObjectEditor()
{
  return GetSlotWindow<TfrmGameObjectEditor>();
}

void FreefrmGameObjectEditor()
{
  FreeSlotWindow<TfrmGameObjectEditor>();
}

// ---- children editor

TfrmChildrenEditor::TfrmChildrenEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("frmChildrenEditor");
  setWindowTitle("Children Editor");
  auto* L = new QHBoxLayout(this);
  ListBoxChildren = NamedListBox(this, "ListBoxChildren");
  // Stretch 2 against 1 for the side column: the list gets about two thirds of the width, roughly
  // 320 of 480 pixels before margins and minimum sizes.
  L->addWidget(ListBoxChildren, 2);
  auto* Side = new QVBoxLayout;
  Side->addWidget(new QLabel("Races", this));
  ComboBoxRaceName = NamedComboBox(this, "ComboBoxRaceName");
  Side->addWidget(ComboBoxRaceName);
  Side->addWidget(new QLabel("Names", this));
  ComboBoxBaseName = NamedComboBox(this, "ComboBoxBaseName");
  Side->addWidget(ComboBoxBaseName);
  ButtonAddGameObject = NamedPushButton(this, "ButtonAddGameObject", "Add");
  ButtonRemove = NamedPushButton(this, "ButtonRemove", "Remove");
  ButtonChildrenEditor = NamedPushButton(this, "ButtonChildrenEditor", "Children ...");
  ButtonEditProperty = NamedPushButton(this, "ButtonEditProperty", "Property ...");
  ButtonEditActor = NamedPushButton(this, "ButtonEditActor", "Actor ...");
  ButtonEditMaterial = NamedPushButton(this, "ButtonEditMaterial", "Material...");
  for (QPushButton* B : {ButtonAddGameObject, ButtonRemove, ButtonChildrenEditor, ButtonEditProperty, ButtonEditActor,
                         ButtonEditMaterial})
    Side->addWidget(B);
  auto* Speed = new QHBoxLayout;
  SpeedButtonCatchChild = NamedToolButton(this, "SpeedButtonCatchChild", "Catch child");
  SpeedButtonStateMachine = NamedToolButton(this, "SpeedButtonStateMachine", "StateMachine");
  Speed->addWidget(SpeedButtonCatchChild);
  Speed->addWidget(SpeedButtonStateMachine);
  Side->addLayout(Speed);
  Side->addStretch();
  L->addLayout(Side, 1);
  connect(ListBoxChildren, &QListWidget::itemClicked, this, Guarded([this] { ListBoxChildrenClick(); }));
  connect(ListBoxChildren, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonChildrenEditorClick(); }));
  connect(ComboBoxRaceName, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxRaceNameChange(); }));
  // The shared base QAbstractButton lets push buttons and tool buttons sit in one table, each
  // paired with its handler.
  const std::pair<QAbstractButton*, void (TfrmChildrenEditor::*)()> Clicks[] = {
      {ButtonAddGameObject, &TfrmChildrenEditor::ButtonAddGameObjectClick},
      {ButtonRemove, &TfrmChildrenEditor::ButtonRemoveClick},
      {ButtonChildrenEditor, &TfrmChildrenEditor::ButtonChildrenEditorClick},
      {ButtonEditProperty, &TfrmChildrenEditor::ButtonEditPropertyClick},
      {ButtonEditActor, &TfrmChildrenEditor::ButtonEditActorClick},
      {ButtonEditMaterial, &TfrmChildrenEditor::ButtonEditMaterialClick},
      {SpeedButtonCatchChild, &TfrmChildrenEditor::SpeedButtonCatchChildClick},
      {SpeedButtonStateMachine, &TfrmChildrenEditor::SpeedButtonStateMachineClick},
  };
  // Handler is copied into the lambda because the table is local to the constructor, while the
  // connections last as long as the buttons.
  for (const auto& [Button, Handler] : Clicks)
    connect(Button, &QAbstractButton::clicked, this, Guarded([this, Handler = Handler] { (this->*Handler)(); }));
  // The list must be attached before SetChildrenOwner runs at the end, since that call clears and
  // fills FChildren.
  FChildren.SetList(ListBoxChildren);
  FOwner.OnEmptied = [this] { SetChildrenOwner(nullptr); };
  // Drops the owner outright instead of asking the bound, so the window is emptied whenever the
  // map is replaced.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { SetChildrenOwner(nullptr); });
  resize(480, 320);
  SetChildrenOwner(nullptr);
}

TfrmChildrenEditor::~TfrmChildrenEditor()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

TXProject* TfrmChildrenEditor::OwnerProject() const
{
  // Walks from the owner to its player, the player collection and the project. A missing link, or
  // a project of another class, gives null, and callers then treat the window as having nothing to
  // edit.
  const TXPlayer* Player = FOwner ? FOwner->Player() : nullptr;
  return Player && Player->Players() ? dynamic_cast<TXProject*>(Player->Players()->Project()) : nullptr;
}

void TfrmChildrenEditor::EnableChildButtons(bool AEnabled)
{
  // The catch and state machine buttons are not switched here; their handlers check for a selected
  // child themselves.
  for (QWidget* W : std::initializer_list<QWidget*>{ButtonEditActor, ButtonEditProperty, ButtonRemove,
                                                     ButtonChildrenEditor, ButtonEditMaterial})
    W->setEnabled(AEnabled);
}

// Serves both to set a new owner and to refill after a change, when it is called with the current
// owner. The display is emptied first, so an owner without a project leaves empty lists and the
// Add button off.
void TfrmChildrenEditor::SetChildrenOwner(TXGameObject* AOwner)
{
  // Has to come before OwnerProject(), which starts from FOwner and not from the parameter.
  FOwner.Set(AOwner, true);
  FChildren.Clear();
  EnableChildButtons(false);
  ButtonAddGameObject->setEnabled(false);
  {
    const QSignalBlocker BlockRaces(ComboBoxRaceName), BlockNames(ComboBoxBaseName);
    ComboBoxRaceName->clear();
    ComboBoxBaseName->clear();
  }
  TXProject* Project = OwnerProject();
  if (!AOwner || !Project)
    return;
  // The scene children in order; the proxy actor and other scene objects are no game objects.
  const TQVRBaseSceneObject* Scene = AOwner;
  // Children already being destroyed can still hang in the scene tree; listing them would offer
  // objects that are about to be freed.
  for (TQVRBaseSceneObject* C : Scene->Children())
    if (auto* Child = dynamic_cast<TXGameObject*>(C); Child && !Child->Destroying())
      FChildren.Add(Child->GetInfoText(), Child);
  const TXRaces* Races = Project->Races();
  // Qt makes the first item added to an empty combo current, which would fire the race handler and
  // fill the names for a race nobody chose. The blocker lasts to the end of the method, so it
  // covers the reset to -1 too.
  const QSignalBlocker Block(ComboBoxRaceName);
  // Races are added in index order with none skipped, because ComboBoxRaceNameChange uses the
  // combo index as the race index.
  for (Integer I = 0; Races && I < Races->GetRaceCount(); ++I)
    ComboBoxRaceName->addItem(AnsiToQString(Races->GetRace(I)->Name));
  ComboBoxRaceName->setCurrentIndex(-1);
  ButtonAddGameObject->setEnabled(true);
}

TXGameObject* TfrmChildrenEditor::SelectedChild() const
{
  // A disabled list counts as having no selection, whatever its current row is.
  return ListBoxChildren->isEnabled() ? FChildren.Object(ListBoxChildren->currentRow()) : nullptr;
}

void TfrmChildrenEditor::ListBoxChildrenClick()
{
  EnableChildButtons(SelectedChild() != nullptr);
}

void TfrmChildrenEditor::ComboBoxRaceNameChange()
{
  TXProject* Project = OwnerProject();
  // Combo row and race index are the same number: row 2 reads GetRace(2). Without a race the names
  // combo is just left empty.
  const TXRace* Race = Project && Project->Races() ? Project->Races()->GetRace(ComboBoxRaceName->currentIndex()) : nullptr;
  const QSignalBlocker Block(ComboBoxBaseName);
  ComboBoxBaseName->clear();
  for (Integer I = 0; Race && I < Race->CountObjectCollection(); ++I)
    ComboBoxBaseName->addItem(AnsiToQString(Race->GetObjectBaseName(I)));
}

void TfrmChildrenEditor::ButtonAddGameObjectClick()
{
  TXProject* Project = OwnerProject();
  if (!FOwner || !Project || !Project->Races())
    return;
  // Race and type are found by the combo texts; if either lookup fails nothing is added.
  const TXRace* Race = Project->Races()->RaceByName(QStringToAnsi(ComboBoxRaceName->currentText()));
  const TXObjectItem* Type = Race ? Race->FindObjectByBaseName(QStringToAnsi(ComboBoxBaseName->currentText())) : nullptr;
  if (!Type)
    return;
  FOwner->AddChildObject(Type->RaceName(), Type->BaseName());
  // Rebuilds the list so the new child gets its line. This also resets both combos, so the race
  // has to be picked again for the next child.
  SetChildrenOwner(FOwner.Get());
}

void TfrmChildrenEditor::ButtonRemoveClick()
{
  TXGameObject* Child = SelectedChild();
  if (!Child)
    return;
  // The child is freed at once and the list rebuilt right after, so no line is left pointing at
  // it.
  Child->Destroy();
  FreeDestroyedObjectsNow();
  SetChildrenOwner(FOwner.Get());
}

void TfrmChildrenEditor::ButtonChildrenEditorClick()
{
  TXGameObject* Child = SelectedChild();
  if (!Child)
    return;
  // Each level of the object tree gets its own editor on top of the previous one, and ShowModal
  // holds this handler until the nested one closes.
  auto Nested = std::make_unique<TfrmChildrenEditor>();
  Nested->SetChildrenOwner(Child);
  Nested->ShowModal();
  Nested.reset();
  // What the nested editor added or removed under the child shows in its line.
  if (FOwner)
    SetChildrenOwner(FOwner.Get());
}

void TfrmChildrenEditor::ButtonEditPropertyClick()
{
  if (TXGameObject* Child = SelectedChild())
    EditObjectProperties(*Child, true);
}

void TfrmChildrenEditor::ButtonEditActorClick()
{
  // A child without a LOD actor has nothing to open, so the click is ignored.
  if (TXGameObject* Child = SelectedChild(); Child && Child->GetLODActor())
    OpenObjectActorEditor(*Child);
}

void TfrmChildrenEditor::ButtonEditMaterialClick()
{
  if (TXGameObject* Child = SelectedChild())
    EditObjectMaterials(*Child);
}

void TfrmChildrenEditor::SpeedButtonCatchChildClick()
{
  TXGameObject* Child = SelectedChild();
  if (TXProject* Project = OwnerProject(); Child && Project)
    ShowFormSceneObjectInfo(Child, Project->Cadencer());
}

void TfrmChildrenEditor::SpeedButtonStateMachineClick()
{
  if (TXGameObject* Child = SelectedChild()) {
    // There is one shared state machine editor, so this takes it over from the object it showed
    // before. It holds the child in its own bound and empties itself if the child is removed here.
    TfrmGameObjectEditor* Editor = GetfrmGameObjectEditor();
    Editor->SetGameObject(Child);
    ShowToolWindow(*Editor);
  }
}

void TfrmChildrenEditor::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  // Lets go of the owner and the child lines on closing, so a closed window tracks no objects.
  // ACanClose is left as the caller set it.
  SetChildrenOwner(nullptr);
}

// ---- object manager

TfrmObjectManager::TfrmObjectManager(QWidget* AParent) : TForm(AParent)
{
  setObjectName("frmObjectManager");
  setWindowTitle("frmObjectManager");
  auto* L = new QVBoxLayout(this);
  L->addWidget(new QLabel("Players", this));
  ComboBoxPlayers = NamedComboBox(this, "ComboBoxPlayers");
  L->addWidget(ComboBoxPlayers);
  auto* Middle = new QHBoxLayout;
  ListBoxGameObjects = NamedListBox(this, "ListBoxGameObjects", true);
  // Lets Qt measure one line and reuse its size, which keeps long object lists quick to lay out.
  // It requires lines of equal height.
  ListBoxGameObjects->setUniformItemSizes(true);
  Middle->addWidget(ListBoxGameObjects, 1);
  auto* Buttons = new QVBoxLayout;
  ButtonSelect = NamedPushButton(this, "ButtonSelect", "Select");
  ButtonShow = NamedPushButton(this, "ButtonShow", "Show");
  ButtonProperty = NamedPushButton(this, "ButtonProperty", "Property");
  ButtonActor = NamedPushButton(this, "ButtonActor", "Actor");
  ButtonMaterial = NamedPushButton(this, "ButtonMaterial", "Material");
  ButtonChildren = NamedPushButton(this, "ButtonChildren", "Children");
  ButtonRemove = NamedPushButton(this, "ButtonRemove", "Remove");
  ButtonClear = NamedPushButton(this, "ButtonClear", "Clear");
  for (QPushButton* B : {ButtonSelect, ButtonShow, ButtonProperty, ButtonActor, ButtonMaterial, ButtonChildren,
                         ButtonRemove, ButtonClear})
    Buttons->addWidget(B);
  Buttons->addStretch();
  Middle->addLayout(Buttons);
  L->addLayout(Middle, 1);
  auto* Move = new QHBoxLayout;
  ButtonMoveToPlayer = NamedPushButton(this, "ButtonMoveToPlayer", "Move to :");
  ComboBoxToPlayer = NamedComboBox(this, "ComboBoxToPlayer");
  Move->addWidget(ButtonMoveToPlayer);
  Move->addWidget(ComboBoxToPlayer, 1);
  L->addLayout(Move);
  connect(ComboBoxPlayers, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxPlayersChange(); }));
  connect(ListBoxGameObjects, &QListWidget::itemClicked, this, Guarded([this] { ListBoxGameObjectsClick(); }));
  // A double click does the same as the Show button.
  connect(ListBoxGameObjects, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonShowClick(); }));
  const std::pair<QAbstractButton*, void (TfrmObjectManager::*)()> Clicks[] = {
      {ButtonSelect, &TfrmObjectManager::ButtonSelectClick},     {ButtonShow, &TfrmObjectManager::ButtonShowClick},
      {ButtonProperty, &TfrmObjectManager::ButtonPropertyClick}, {ButtonActor, &TfrmObjectManager::ButtonActorClick},
      {ButtonMaterial, &TfrmObjectManager::ButtonMaterialClick}, {ButtonChildren, &TfrmObjectManager::ButtonChildrenClick},
      {ButtonRemove, &TfrmObjectManager::ButtonRemoveClick},     {ButtonClear, &TfrmObjectManager::ButtonClearClick},
      {ButtonMoveToPlayer, &TfrmObjectManager::ButtonMoveToPlayerClick},
  };
  for (const auto& [Button, Handler] : Clicks)
    connect(Button, &QAbstractButton::clicked, this, Guarded([this, Handler = Handler] { (this->*Handler)(); }));
  // Attached before the first SetPlayers call below, which clears FObjects.
  FObjects.SetList(ListBoxGameObjects);
  FPlayers.OnEmptied = [this] { SetPlayers(nullptr); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { SetPlayers(nullptr); });
  resize(420, 480);
  SetPlayers(nullptr);
}

TfrmObjectManager::~TfrmObjectManager()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Clear and Move follow the same switch as the other buttons, so they too need a selected line
// before they can be pressed.
void TfrmObjectManager::EnableButtons(bool AEnabled)
{
  for (QWidget* W : std::initializer_list<QWidget*>{ButtonSelect, ButtonShow, ButtonProperty, ButtonActor, ButtonMaterial,
                                                     ButtonChildren, ButtonRemove, ButtonClear, ButtonMoveToPlayer})
    W->setEnabled(AEnabled);
}

// Starts over with no player chosen: the object list stays empty and disabled until
// ComboBoxPlayersChange sees a valid player. Null leaves both combos disabled as well.
void TfrmObjectManager::SetPlayers(TXPlayers* AValue)
{
  FPlayers.Set(AValue);
  FObjects.Clear();
  ListBoxGameObjects->setEnabled(false);
  EnableButtons(false);
  // Without these, clearing and filling the combos would run the player handler for rows the user
  // never picked.
  const QSignalBlocker BlockFrom(ComboBoxPlayers), BlockTo(ComboBoxToPlayer);
  ComboBoxPlayers->clear();
  ComboBoxToPlayer->clear();
  ComboBoxPlayers->setEnabled(AValue != nullptr);
  ComboBoxToPlayer->setEnabled(AValue != nullptr);
  if (!AValue)
    return;
  TStringList Names;
  AValue->GetPlayerNames(&Names);
  // The row doubles as the player index: picking the second name gives row 1 and SelectedPlayer()
  // reads GetPlayer(1). This relies on GetPlayerNames listing players in the order GetPlayer uses.
  for (Integer I = 0; I < Names.Count(); ++I) {
    ComboBoxPlayers->addItem(AnsiToQString(Names[I]));
    ComboBoxToPlayer->addItem(AnsiToQString(Names[I]));
  }
  ComboBoxPlayers->setCurrentIndex(-1);
  ComboBoxToPlayer->setCurrentIndex(-1);
}

TXPlayer* TfrmObjectManager::SelectedPlayer() const
{
  // With nothing chosen the combo index is -1, which is passed on to GetPlayer as it is.
  return FPlayers ? FPlayers->GetPlayer(ComboBoxPlayers->currentIndex()) : nullptr;
}

TXPlayer* TfrmObjectManager::SelectedToPlayer() const
{
  return FPlayers ? FPlayers->GetPlayer(ComboBoxToPlayer->currentIndex()) : nullptr;
}

std::vector<TXGameObject*> TfrmObjectManager::GetSelectedGameObjects() const
{
  // Without a chosen player the selection counts as empty, even if lines remain.
  if (!SelectedPlayer())
    return {};
  return FObjects.Selected();
}

TXGameObject* TfrmObjectManager::SelectedFirstGameObject() const
{
  const std::vector<TXGameObject*> Objects = GetSelectedGameObjects();
  // The selection runs from the top line down, so with several lines marked the single-object
  // buttons act on the topmost.
  return Objects.empty() ? nullptr : Objects.front();
}

void TfrmObjectManager::FillObjects()
{
  // Painting is held back while lines are added, so a long list is drawn once and not line by
  // line.
  ListBoxGameObjects->setUpdatesEnabled(false);
  FObjects.Clear();
  if (TXPlayer* Player = SelectedPlayer())
    for (Integer I = 0; I < Player->GetGameObjectCount(); ++I)
      if (TXGameObject* O = Player->GetGameObject(I); O && !O->Destroying())
        FObjects.Add(O->GetCustomName(), O);
  ListBoxGameObjects->setUpdatesEnabled(true);
  // Refilling drops the selection, so the buttons that depend on it go off until a line is
  // clicked.
  EnableButtons(false);
}

void TfrmObjectManager::ComboBoxPlayersChange()
{
  if (!SelectedPlayer())
    return;
  FillObjects();
  ListBoxGameObjects->setEnabled(true);
}

void TfrmObjectManager::ListBoxGameObjectsClick()
{
  // Reads the selected items and not the current row, because a click can also deselect a line.
  EnableButtons(!ListBoxGameObjects->selectedItems().isEmpty());
}

void TfrmObjectManager::ButtonSelectClick()
{
  TXProject* Project = KitProject();
  if (!Project)
    return;
  TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
  // The picked set is replaced, not extended. The brush selection is updated once, after the last
  // pick.
  Picked->Clear();
  for (TXGameObject* O : GetSelectedGameObjects())
    Picked->Pick(O);
  Project->EditManager()->UpdateBrushSelection();
  KitRepaint();
}

void TfrmObjectManager::ButtonShowClick()
{
  TXGameObject* First = SelectedFirstGameObject();
  TXProject* Project = KitProject();
  TXCameraList* Cameras = Project && Project->RenderTree() ? Project->RenderTree()->CameraList() : nullptr;
  if (!First || !Cameras || !Cameras->MainCamera())
    return;
  // The camera target is a point on the ground plane, so its Y takes the object's Z. An object at
  // (10, 3, 25) gives target X 10 and target Y 25; its height 3 is not used.
  Cameras->MainCamera()->SetTargetX(First->Position()->X());
  Cameras->MainCamera()->SetTargetY(First->Position()->Z());
  KitRepaint();
}

void TfrmObjectManager::ButtonPropertyClick()
{
  if (TXGameObject* First = SelectedFirstGameObject()) {
    EditObjectProperties(*First, false);
    KitRepaint();
  }
}

void TfrmObjectManager::ButtonActorClick()
{
  TXGameObject* First = SelectedFirstGameObject();
  // Remembered before editing, because the loop below finds the other users of the actor by
  // comparing this pointer.
  TXLODActor* Actor = First ? First->GetLODActor() : nullptr;
  if (!Actor || !OpenObjectActorEditor(*First))
    return;
  // Every placed object of the shared actor shows the edited actor.
  TXProject* Project = KitProject();
  TXSpacePartition* Partition = Project && Project->RenderTree() ? Project->RenderTree()->SpacePartition() : nullptr;
  if (!Partition)
    return;
  // A copy of the child list, so the loop stays valid if setting an object up again changes the
  // partition's children.
  const std::vector<TQVRBaseSceneObject*> Children = Partition->Children();
  for (TQVRBaseSceneObject* C : Children)
    if (auto* O = dynamic_cast<TXGameObject*>(C); O && !O->Destroying() && O->GetLODActor() == Actor && O->Properties())
      O->SetupFromProperties(O->Properties(), O->Position()->GetAsAffineVector());
  KitRepaint();
}

void TfrmObjectManager::ButtonMaterialClick()
{
  if (TXGameObject* First = SelectedFirstGameObject()) {
    EditObjectMaterials(*First);
    KitRepaint();
  }
}

void TfrmObjectManager::ButtonChildrenClick()
{
  TXGameObject* First = SelectedFirstGameObject();
  if (!First)
    return;
  auto Editor = std::make_unique<TfrmChildrenEditor>();
  Editor->SetChildrenOwner(First);
  Editor->ShowModal();
  // The editor is freed before the repaint, so its hold on the object ends first.
  Editor.reset();
  KitRepaint();
}

void TfrmObjectManager::ButtonRemoveClick()
{
  TXPlayer* Player = SelectedPlayer();
  // A copy of the selection, the bottom line first: freeing empties lines but moves none.
  const std::vector<TXGameObject*> Objects = GetSelectedGameObjects();
  if (!Player || Objects.empty())
    return;
  for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
    Player->FreeGameObject(*It);
  // Destroyed objects are released before the refill, so the new list is built from the objects
  // the player still has.
  FreeDestroyedObjectsNow();
  FillObjects();
  KitRepaint();
}

void TfrmObjectManager::ButtonClearClick()
{
  TXPlayer* Player = SelectedPlayer();
  if (!Player)
    return;
  // Ignores the selection: the player is asked to clear its objects, not just the marked lines.
  Player->ClearGameObjects();
  FreeDestroyedObjectsNow();
  FillObjects();
  KitRepaint();
}

void TfrmObjectManager::ButtonMoveToPlayerClick()
{
  TXPlayer* Player = SelectedPlayer();
  TXPlayer* Target = SelectedToPlayer();
  const std::vector<TXGameObject*> Objects = GetSelectedGameObjects();
  if (!Player || !Target)
    return;
  // Goes from the bottom line up, as in ButtonRemoveClick. With rows 1, 2 and 4 selected the order
  // is 4, 2, 1, so the rows above are still in place when their turn comes.
  for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
    Player->MoveGameObjectToPlayer(*It, Target);
  // The source player is still the chosen one, so the refilled list shows what it has left. No
  // freeing step is needed, because the objects only change player.
  FillObjects();
  KitRepaint();
}

TfrmObjectManager* GetfrmObjectManager()
{
  return GetSlotWindow<TfrmObjectManager>();
}

void FreefrmObjectManager()
{
  FreeSlotWindow<TfrmObjectManager>();
}

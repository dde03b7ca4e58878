/*
 * Edits the groups of a player: their members, state machine, timing and formation. Control runs
 * from left to right: SetPlayers fills the player combo box, ComboBoxPlayersChange lists that
 * player's groups, and ListBoxGroupsClick binds the chosen group to FShown and fills the remaining
 * controls. Most fields write to the group as soon as they change, through WriteGroup, which looks
 * the selected group up again each time. Groups and objects can be freed by other windows or by
 * state code, so the list lines and FShown are bound, and a vanished group leads to GroupGone.
 * Replacing the map or losing the players leads back to SetPlayers(nullptr).
 */
#include "editor/objects/groups_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/objects/collision_mask_form.h"
#include "editor/objects/game_object_forms.h"
#include "editor/objects/game_objects_grid_form.h"
#include "editor/objects/player_window_kit.h"
#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/named_controls.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/scene/camera.h"
#include "rtl/format.h"
#include "rtl/string_list.h"

namespace {

constexpr const char* cGroupsFloat = "%0.4f";

// The up-down with its edit: a typed whole number outside the range takes the nearest end.
class TGroupsUpDown : public QSpinBox
{
public:
  using QSpinBox::QSpinBox;

protected:
  // Accepts any whole number that fits an int, even one outside the range, so that valueFromText
  // can pull it in; the stock spin box would refuse the keystroke. Empty text and a lone minus
  // also pass, which lets the user clear the field and start again. Letters, or a number too long
  // for int, are refused.
  QValidator::State validate(QString& AText, int& APos) const override
  {
    (void)APos;
    bool Number = false;
    AText.toInt(&Number);
    return Number || AText.isEmpty() || AText == "-" ? QValidator::Acceptable : QValidator::Invalid;
  }
  int valueFromText(const QString& AText) const override
  {
    // toInt gives 0 for empty text and for "-". With the range 0 to 255, "300" becomes 255, "-5"
    // becomes 0 and an empty field also becomes 0.
    return std::clamp(AText.toInt(), minimum(), maximum());
  }
};

QLabel* GroupsLabel(QWidget* AParent, const char* AText)
{
  return new QLabel(AText, AParent);
}

// A vector edit shows its text from the start.
void GroupsShowVector(QLineEdit* AEdit, const TVector3f& AValue)
{
  TXFrmTools::SetControlText(AEdit, AffineVectorToText(AValue));
  // A vector's text can be wider than the edit; with the cursor at its end the first coordinate
  // would be scrolled out of sight.
  AEdit->setCursorPosition(0);
}

// The picked objects become AObjects, in order; the view is drawn again.
void GroupsPick(const std::vector<TXGameObject*>& AObjects)
{
  TXProject* Project = KitProject();
  if (!Project)
    return;
  TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
  // Clearing comes first, so an empty AObjects leaves nothing picked.
  Picked->Clear();
  for (TXGameObject* O : AObjects)
    Picked->Pick(O);
  KitRepaint();
}

// The current camera's target goes to the first object.
void GroupsShow(const std::vector<TXGameObject*>& AObjects)
{
  // An empty selection, no project or no camera leaves the view as it is.
  TXProject* Project = KitProject();
  if (AObjects.empty() || !Project || !Project->Camera())
    return;
  // Moves the object the camera is aimed at, not the camera itself, and copies the position once:
  // the target does not follow the game object afterwards.
  if (TQVRBaseSceneObject* Target = Project->Camera()->TargetObject())
    Target->Position()->SetAsVector(AObjects.front()->Position()->AsVector());
  KitRepaint();
}

}  // namespace

TFormGroups::TFormGroups(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormGroups");
  setWindowTitle("Groups");
  CreateControls();
  // The bound lines need their list widgets before SetPlayers(nullptr) at the end of the
  // constructor clears them.
  FGroupLines.SetList(ListBoxGroups);
  FMemberLines.SetList(ListBoxGameObjectsOfGroup);
  FOtherLines.SetList(ListBoxGameObjectsOfPlayer);
  // TFormGroups.Create: the movement modes by their names, item index = value.
  ComboBoxMovementMode->clear();
  // Filled before ConnectControls, because the first item added becomes the current one and would
  // run the movement mode handler.
  for (const char* Name : MovementModeNames)
    ComboBoxMovementMode->addItem(Name);
  ConnectControls();
  // Both callbacks serve objects freed elsewhere. A lost group clears only what was shown of it
  // and leaves the player selected; lost players empty the whole window, by the same path as a
  // replaced map.
  FShown.OnEmptied = [this] { GroupGone(); };
  FPlayers.OnEmptied = [this] { SetPlayers(nullptr); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { SetPlayers(nullptr); });
  // Brings the window into its empty, disabled state, which needs the controls, the line lists and
  // the control groups to exist already.
  SetPlayers(nullptr);
}

TFormGroups::~TFormGroups()
{
  // The handler captured this, so it must not stay registered with the main form after the window
  // is gone.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Creates the controls and stores them in the public members, column by column. Nothing is
// connected here, and the two control lists are filled at the end because they copy the pointers.
void TFormGroups::CreateControls()
{
  auto* Top = new QHBoxLayout(this);
  // The players and their groups.
  auto* Left = new QVBoxLayout;
  Left->addWidget(GroupsLabel(this, "Player"));
  ComboBoxPlayers = NamedComboBox(this, "ComboBoxPlayers");
  Left->addWidget(ComboBoxPlayers);
  Left->addWidget(GroupsLabel(this, "Groups"));
  ListBoxGroups = NamedListBox(this, "ListBoxGroups", true);
  Left->addWidget(ListBoxGroups, 1);
  auto* GroupButtons = new QHBoxLayout;
  ButtonAddGroup = NamedPushButton(this, "ButtonAddGroup", "Add");
  ButtonRemoveGroup = NamedPushButton(this, "ButtonRemoveGroup", "Remove");
  GroupButtons->addWidget(ButtonAddGroup);
  GroupButtons->addWidget(ButtonRemoveGroup);
  Left->addLayout(GroupButtons);
  Top->addLayout(Left, 1);

  // The members and the other objects of the player.
  auto* Middle = new QGridLayout;
  Middle->addWidget(GroupsLabel(this, "Objects of group"), 0, 0);
  Middle->addWidget(GroupsLabel(this, "Objects of player"), 0, 2);
  ListBoxGameObjectsOfGroup = NamedListBox(this, "ListBoxGameObjectsOfGroup", true);
  ListBoxGameObjectsOfPlayer = NamedListBox(this, "ListBoxGameObjectsOfPlayer", true);
  Middle->addWidget(ListBoxGameObjectsOfGroup, 1, 0);
  Middle->addWidget(ListBoxGameObjectsOfPlayer, 1, 2);
  auto* Moves = new QVBoxLayout;
  ButtonExclude = NamedPushButton(this, "ButtonExclude", ">");
  ButtonInclude = NamedPushButton(this, "ButtonInclude", "<");
  ButtonExclude->setMaximumWidth(32);
  ButtonInclude->setMaximumWidth(32);
  Moves->addStretch();
  Moves->addWidget(ButtonExclude);
  Moves->addWidget(ButtonInclude);
  Moves->addStretch();
  Middle->addLayout(Moves, 1, 1);
  auto* OfGroup = new QHBoxLayout;
  ButtonSelectObjectsOfGroup = NamedPushButton(this, "ButtonSelectObjectsOfGroup", "Select");
  ButtonShowObjectsOfGroup = NamedPushButton(this, "ButtonShowObjectsOfGroup", "Show");
  OfGroup->addWidget(ButtonSelectObjectsOfGroup);
  OfGroup->addWidget(ButtonShowObjectsOfGroup);
  Middle->addLayout(OfGroup, 2, 0);
  auto* OfPlayer = new QHBoxLayout;
  SelectObjectsOfPlayer = NamedPushButton(this, "SelectObjectsOfPlayer", "Select");
  ButtonShowObjectsOfPlayer = NamedPushButton(this, "ButtonShowObjectsOfPlayer", "Show");
  OfPlayer->addWidget(SelectObjectsOfPlayer);
  OfPlayer->addWidget(ButtonShowObjectsOfPlayer);
  Middle->addLayout(OfPlayer, 2, 2);
  Top->addLayout(Middle, 2);

  // The group's fields: state and timing on the left, formation on the right.
  auto* State = new QGridLayout;
  int Row = 0;
  // Lays out one row as label, field and optional button, then advances the row counter it was
  // given. The buddy link matters beyond keyboard use: EnableFormationLabels finds a label through
  // it. Rows without a label are added directly and advance Row by hand.
  const auto Field = [&](QGridLayout* AGrid, int& ARow, const char* ALabel, QWidget* AField, QWidget* AButton = nullptr) {
    QLabel* Label = GroupsLabel(this, ALabel);
    Label->setBuddy(AField);
    AGrid->addWidget(Label, ARow, 0);
    AGrid->addWidget(AField, ARow, 1);
    if (AButton)
      AGrid->addWidget(AButton, ARow, 2);
    ++ARow;
  };
  EditName = NamedEdit(this, "EditName");
  Field(State, Row, "Name", EditName);
  ButtonStateMachine = NamedPushButton(this, "ButtonStateMachine", "State Machine ...");
  // clicked reports only the left button. The right button is caught in eventFilter, which opens
  // the variables window instead of the state machine editor.
  ButtonStateMachine->installEventFilter(this);
  State->addWidget(ButtonStateMachine, Row++, 1);
  ComboBoxCurrentState = NamedComboBox(this, "ComboBoxCurrentState");
  ButtonStateRun = NamedPushButton(this, "ButtonStateRun", ">");
  ButtonStateRun->setToolTip("Execute state");
  ButtonStateRun->setMaximumWidth(32);
  Field(State, Row, "Current State", ComboBoxCurrentState, ButtonStateRun);
  CheckBoxEnabled = NamedCheckBox(this, "CheckBoxEnabled", "Enabled");
  State->addWidget(CheckBoxEnabled, Row++, 1);
  EditPriority = NamedEdit(this, "EditPriority");
  Field(State, Row, "Priority", EditPriority);
  EditInterval = NamedEdit(this, "EditInterval");
  Field(State, Row, "Interval", EditInterval);
  EditDeltaTime = NamedEdit(this, "EditDeltaTime");
  Field(State, Row, "DeltaTime", EditDeltaTime);
  EditStateTargetObject = NamedEdit(this, "EditStateTargetObject");
  EditStateTargetObject->setReadOnly(true);
  SpeedButtonStateTargetObject = NamedToolButton(this, "SpeedButtonStateTargetObject", "...");
  Field(State, Row, "Target Object", EditStateTargetObject, SpeedButtonStateTargetObject);
  EditStateTargetPosition = NamedEdit(this, "EditStateTargetPosition");
  SpeedButtonStateTargetPosition = NamedToolButton(this, "SpeedButtonStateTargetPosition", "...");
  Field(State, Row, "Target Position", EditStateTargetPosition, SpeedButtonStateTargetPosition);
  CheckBoxStateTemporary = NamedCheckBox(this, "CheckBoxStateTemporary", "Temporary");
  State->addWidget(CheckBoxStateTemporary, Row++, 1);
  EditGroupTag = NamedEdit(this, "EditGroupTag");
  Field(State, Row, "Integer Tag", EditGroupTag);
  EditGroupStringTag = NamedEdit(this, "EditGroupStringTag");
  Field(State, Row, "String Tag", EditGroupStringTag);
  EditPosition = NamedEdit(this, "EditPosition");
  ButtonPosition = NamedPushButton(this, "ButtonPosition", "...");
  Field(State, Row, "Position", EditPosition, ButtonPosition);
  EditDirection = NamedEdit(this, "EditDirection");
  ButtonDirection = NamedPushButton(this, "ButtonDirection", "...");
  Field(State, Row, "Direction", EditDirection, ButtonDirection);
  EditObjectsDirection = NamedEdit(this, "EditObjectsDirection");
  ButtonObjectsDirection = NamedPushButton(this, "ButtonObjectsDirection", "...");
  Field(State, Row, "ObjectsDirection", EditObjectsDirection, ButtonObjectsDirection);
  // The three vectors change only through their "..." buttons, so their texts are never parsed
  // back.
  for (QLineEdit* Vector : {EditPosition, EditDirection, EditObjectsDirection})
    Vector->setReadOnly(true);
  for (QPushButton* Button : {ButtonPosition, ButtonDirection, ButtonObjectsDirection})
    Button->setMaximumWidth(32);
  State->setRowStretch(Row, 1);
  Top->addLayout(State, 2);

  auto* Formation = new QGridLayout;
  Row = 0;
  EditAngle = NamedEdit(this, "EditAngle");
  Field(Formation, Row, "Angle", EditAngle);
  EditMinX = NamedEdit(this, "EditMinX");
  Field(Formation, Row, "MinX", EditMinX);
  EditMinY = NamedEdit(this, "EditMinY");
  Field(Formation, Row, "MinY", EditMinY);
  EditOffsetX = NamedEdit(this, "EditOffsetX");
  Field(Formation, Row, "OffsetX", EditOffsetX);
  EditOffsetY = NamedEdit(this, "EditOffsetY");
  Field(Formation, Row, "OffsetY", EditOffsetY);
  EditTagControl = NamedEdit(this, "EditTagControl");
  Field(Formation, Row, "TagControl", EditTagControl);
  ComboBoxMovementMode = NamedComboBox(this, "ComboBoxMovementMode");
  ComboBoxMovementMode->setEditable(true);
  // Typed text must not become a new item: the item index is the movement mode's value, and an
  // added line would have no mode behind it.
  ComboBoxMovementMode->setInsertPolicy(QComboBox::NoInsert);
  Field(Formation, Row, "MovementMode", ComboBoxMovementMode);
  UpDownCollisionPriority = new TGroupsUpDown(this);
  UpDownCollisionPriority->setObjectName("UpDownCollisionPriority");
  UpDownCollisionPriority->setRange(0, 255);
  // This is the spin box's own inner line edit, published under its own name. It belongs to the
  // spin box, so it is neither laid out nor enabled separately.
  EditCollisionPriority = UpDownCollisionPriority->findChild<QLineEdit*>();
  EditCollisionPriority->setObjectName("EditCollisionPriority");
  Field(Formation, Row, "CollisionPriority", UpDownCollisionPriority);
  EditStretchFactor = NamedEdit(this, "EditStretchFactor", "0,8");
  Field(Formation, Row, "StretchFactor", EditStretchFactor);
  // The table holds addresses of the members because the boxes do not exist yet; the loop below
  // creates each one and stores it. Code that uses these members has to stand after the loop.
  const std::pair<QCheckBox**, std::pair<const char*, const char*>> Boxes[] = {
      {&CheckBoxDesignTime, {"CheckBoxDesignTime", "DesignTime"}},
      {&CheckBoxRandomOffset, {"CheckBoxRandomOffset", "RandomOffset"}},
      {&CheckBoxNearestPoint, {"CheckBoxNearestPoint", "NearestPoint"}},
      {&CheckBoxPermitWidthReflection, {"CheckBoxPermitWidthReflection", "PermitWidthReflection"}},
      {&CheckBoxPermitHeightReflection, {"CheckBoxPermitHeightReflection", "PermitHeightReflection"}},
      {&CheckBoxNeedDefragmentation, {"CheckBoxNeedDefragmentation", "NeedDefragmentation"}},
      {&CheckBoxGroupShowTrackPoint, {"CheckBoxGroupShowTrackPoint", "Show TrackPoints"}},
      {&CheckBoxMakeCollectingPoints, {"CheckBoxMakeCollectingPoints", "MakeCollectingPoints"}},
      {&CheckBoxSmoothPointsStart, {"CheckBoxSmoothPointsStart", "SmoothPointsStart"}},
      {&CheckBoxSmoothPointsEnd, {"CheckBoxSmoothPointsEnd", "SmoothPointsEnd"}},
      {&CheckBoxUseArrowAngle, {"CheckBoxUseArrowAngle", "UseArrowAngle"}},
      {&CheckBoxCircular, {"CheckBoxCircular", "Circular"}},
  };
  for (const auto& [Box, Names] : Boxes) {
    *Box = NamedCheckBox(this, Names.first, Names.second);
    // Each box spans the label and field columns. The nine fields above take rows 0 to 8, so the
    // twelve boxes take rows 9 to 20 and the action buttons row 21.
    Formation->addWidget(*Box, Row++, 0, 1, 2);
  }
  auto* Actions = new QHBoxLayout;
  ButtonApply = NamedPushButton(this, "ButtonApply", "Apply");
  GameObjectsGrid = NamedPushButton(this, "GameObjectsGrid", "GameObjectsGrid");
  ButtonCollisionMask = NamedPushButton(this, "ButtonCollisionMask", "CollisionMask");
  Actions->addWidget(ButtonApply);
  Actions->addWidget(GameObjectsGrid);
  Actions->addWidget(ButtonCollisionMask);
  Formation->addLayout(Actions, Row++, 0, 1, 2);
  Formation->setRowStretch(Row, 1);
  Top->addLayout(Formation, 2);

  // The controls that follow the selected group, switched together by EnableGroupControls. A new
  // control that makes sense only with a group belongs here, otherwise it stays enabled without
  // one.
  FGroupControls = {ListBoxGameObjectsOfGroup, ButtonSelectObjectsOfGroup, ButtonShowObjectsOfGroup,
                    ListBoxGameObjectsOfPlayer, ButtonExclude, ButtonInclude, SelectObjectsOfPlayer,
                    ButtonShowObjectsOfPlayer, EditName, ButtonStateMachine, ComboBoxCurrentState, ButtonStateRun,
                    CheckBoxEnabled, EditPriority, EditInterval, EditDeltaTime, EditStateTargetObject,
                    SpeedButtonStateTargetObject, EditStateTargetPosition, SpeedButtonStateTargetPosition,
                    CheckBoxStateTemporary, EditGroupTag, EditGroupStringTag, UpDownCollisionPriority,
                    CheckBoxMakeCollectingPoints, CheckBoxSmoothPointsStart, CheckBoxSmoothPointsEnd,
                    CheckBoxUseArrowAngle, EditStretchFactor, CheckBoxCircular, GameObjectsGrid, ButtonCollisionMask};
  // The formation controls are switched apart from the list above: FillFormationControls enables
  // them and ClearFormationControls disables them.
  FFormationControls = {EditAngle, EditMinX, EditMinY, EditOffsetX, EditOffsetY, EditTagControl, CheckBoxDesignTime,
                        CheckBoxRandomOffset, CheckBoxNearestPoint, CheckBoxPermitWidthReflection,
                        CheckBoxPermitHeightReflection, CheckBoxNeedDefragmentation, CheckBoxGroupShowTrackPoint,
                        ComboBoxMovementMode, EditPosition, ButtonPosition, EditDirection, ButtonDirection,
                        EditObjectsDirection, ButtonObjectsDirection, ButtonApply};
  resize(1100, 560);
}

// The one way most field handlers reach the group. It asks SelectedGroup at the moment of the
// write instead of keeping a pointer, so a group freed meanwhile is not touched, and without a
// selected group the change is dropped.
template <class F>
void TFormGroups::WriteGroup(F AWrite)
{
  if (TXGroup* G = SelectedGroup())
    AWrite(*G);
}

// Connects each control to its handler or directly to a group field. The edits use textChanged, so
// the group follows every keystroke and there is no commit step. Similar fields share small tables
// of member pointers; a field whose change needs a setter must not go into a table of plain
// fields.
void TFormGroups::ConnectControls()
{
  connect(ComboBoxPlayers, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxPlayersChange(); }));
  // itemClicked comes only from the mouse. Code that changes the current row has to call
  // ListBoxGroupsClick itself, as SetSelectedGroup does.
  connect(ListBoxGroups, &QListWidget::itemClicked, this, Guarded([this] { ListBoxGroupsClick(); }));
  const std::pair<QAbstractButton*, void (TFormGroups::*)()> Clicks[] = {
      {ButtonAddGroup, &TFormGroups::ButtonAddGroupClick},
      {ButtonRemoveGroup, &TFormGroups::ButtonRemoveGroupClick},
      {ButtonSelectObjectsOfGroup, &TFormGroups::ButtonSelectObjectsOfGroupClick},
      {ButtonShowObjectsOfGroup, &TFormGroups::ButtonShowObjectsOfGroupClick},
      {ButtonExclude, &TFormGroups::ButtonExcludeClick},
      {ButtonInclude, &TFormGroups::ButtonIncludeClick},
      {SelectObjectsOfPlayer, &TFormGroups::SelectObjectsOfPlayerClick},
      {ButtonShowObjectsOfPlayer, &TFormGroups::ButtonShowObjectsOfPlayerClick},
      {ButtonStateMachine, &TFormGroups::ButtonStateMachineClick},
      {ButtonStateRun, &TFormGroups::ButtonStateRunClick},
      {SpeedButtonStateTargetObject, &TFormGroups::SpeedButtonStateTargetObjectClick},
      {SpeedButtonStateTargetPosition, &TFormGroups::SpeedButtonStateTargetPositionClick},
      {ButtonPosition, &TFormGroups::ButtonPositionClick},
      {ButtonDirection, &TFormGroups::ButtonDirectionClick},
      {ButtonObjectsDirection, &TFormGroups::ButtonObjectsDirectionClick},
      {ButtonApply, &TFormGroups::ButtonApplyClick},
      {GameObjectsGrid, &TFormGroups::GameObjectsGridClick},
      {ButtonCollisionMask, &TFormGroups::ButtonCollisionMaskClick},
  };
  // The member pointer is copied into the lambda because the table is local and gone when the
  // clicks arrive. The init capture is needed since a structured binding cannot be captured by its
  // plain name before C++20.
  for (const auto& [Button, Handler] : Clicks)
    connect(Button, &QAbstractButton::clicked, this, Guarded([this, Handler = Handler] { (this->*Handler)(); }));
  connect(CheckBoxGroupShowTrackPoint, &QCheckBox::toggled, this, Guarded([this] { CheckBoxGroupShowTrackPointClick(); }));
  connect(ComboBoxCurrentState, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxCurrentStateChange(); }));
  connect(ComboBoxMovementMode, &QComboBox::currentIndexChanged, this, Guarded([this] {
            // The index is -1 when nothing is chosen, so it is tested against the names before it
            // is cast to a mode.
            const int AIndex = ComboBoxMovementMode->currentIndex();
            if (AIndex >= 0 && AIndex < int(std::size(MovementModeNames)))
              WriteGroup([&](TXGroup& G) { G.SetMovementMode(TXMovementMode(AIndex)); });
          }));
  connect(UpDownCollisionPriority, &QSpinBox::valueChanged, this, Guarded([this] {
            WriteGroup([&](TXGroup& G) { G.CollisionInterface()->SetPriority(UpDownCollisionPriority->value()); });
          }));
  connect(EditName, &QLineEdit::textChanged, this, Guarded([this] {
            WriteGroup([&](TXGroup& G) {
              G.Name = QStringToAnsi(EditName->text());
              // SelectedGroup works from the current row, so the current line is the renamed
              // group's own line and the list follows the typing.
              if (QListWidgetItem* Line = ListBoxGroups->currentItem())
                Line->setText(EditName->text());
            });
          }));
  connect(EditGroupStringTag, &QLineEdit::textChanged, this,
          Guarded([this] { WriteGroup([&](TXGroup& G) { G.TagString = QStringToAnsi(EditGroupStringTag->text()); }); }));
  // The number edits: a text that is not a number writes the field's default.
  struct TIntEdit { QLineEdit* Edit; Integer TXGroup::*Field; };
  // These fields are written directly through a pointer to the member. Each lambda copies its
  // table entry, since the table itself ends with this function.
  const TIntEdit Ints[] = {{EditPriority, &TXGroup::Priority},
                           {EditInterval, &TXGroup::Interval},
                           {EditTagControl, &TXGroup::TagControl},
                           {EditGroupTag, &TXGroup::Tag}};
  for (const TIntEdit& E : Ints)
    connect(E.Edit, &QLineEdit::textChanged, this, Guarded([this, E] {
              WriteGroup([&](TXGroup& G) { G.*E.Field = TXFrmTools::GetEditInt(E.Edit, 0); });
            }));
  connect(EditDeltaTime, &QLineEdit::textChanged, this, Guarded([this] {
            WriteGroup([&](TXGroup& G) { G.DeltaTime = TXFrmTools::GetControlFloat(EditDeltaTime, 1.0); });
          }));
  connect(EditStretchFactor, &QLineEdit::textChanged, this, Guarded([this] {
            WriteGroup([&](TXGroup& G) { G.StretchFactor = TXFrmTools::GetEditFloat(EditStretchFactor, 0.8f); });
          }));
  struct TFloatEdit { QLineEdit* Edit; Single Default; void (TXGroup::*Set)(Single); };
  // These values go through the group's setters, each with its own default: clearing EditAngle
  // sets 0, clearing EditMinX sets 1 and clearing EditOffsetX sets 0.5.
  const TFloatEdit Floats[] = {{EditAngle, 0.0f, &TXGroup::SetAngle},
                               {EditMinX, 1.0f, &TXGroup::SetMinX},
                               {EditMinY, 1.0f, &TXGroup::SetMinY},
                               {EditOffsetX, 0.5f, &TXGroup::SetOffsetX},
                               {EditOffsetY, 0.5f, &TXGroup::SetOffsetY}};
  for (const TFloatEdit& E : Floats)
    connect(E.Edit, &QLineEdit::textChanged, this, Guarded([this, E] {
              WriteGroup([&](TXGroup& G) { (G.*E.Set)(TXFrmTools::GetEditFloat(E.Edit, E.Default)); });
            }));
  struct TBoolBox { QCheckBox* Box; bool TXGroup::*Field; };
  const TBoolBox Bools[] = {{CheckBoxEnabled, &TXGroup::Enabled},
                            {CheckBoxNearestPoint, &TXGroup::NearestPoint},
                            {CheckBoxPermitWidthReflection, &TXGroup::PermitWidthReflection},
                            {CheckBoxPermitHeightReflection, &TXGroup::PermitHeightReflection},
                            {CheckBoxMakeCollectingPoints, &TXGroup::MakeCollectingPoints},
                            {CheckBoxSmoothPointsStart, &TXGroup::SmoothPointsStart},
                            {CheckBoxSmoothPointsEnd, &TXGroup::SmoothPointsEnd},
                            {CheckBoxUseArrowAngle, &TXGroup::UseArrowAngle},
                            {CheckBoxCircular, &TXGroup::Circular}};
  for (const TBoolBox& B : Bools)
    connect(B.Box, &QCheckBox::toggled, this,
            Guarded([this, B] { WriteGroup([&](TXGroup& G) { G.*B.Field = B.Box->isChecked(); }); }));
  // DesignTime and RandomOffset are changed by setters, and NeedDefragmentation belongs to the
  // group's grid, so these three boxes cannot join the table of plain fields above.
  connect(CheckBoxDesignTime, &QCheckBox::toggled, this,
          Guarded([this] { WriteGroup([&](TXGroup& G) { G.SetDesignTime(CheckBoxDesignTime->isChecked()); }); }));
  connect(CheckBoxRandomOffset, &QCheckBox::toggled, this,
          Guarded([this] { WriteGroup([&](TXGroup& G) { G.SetRandomOffset(CheckBoxRandomOffset->isChecked()); }); }));
  connect(CheckBoxNeedDefragmentation, &QCheckBox::toggled, this, Guarded([this] {
            WriteGroup([&](TXGroup& G) { G.GameObjectsGrid()->NeedDefragmentation = CheckBoxNeedDefragmentation->isChecked(); });
          }));
}

bool TFormGroups::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // The event type is tested before the cast, because only a mouse event may be read as
  // QMouseEvent. The event still goes on to the base class, so the button handles its own release
  // as usual.
  if (AWatched == ButtonStateMachine && AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::RightButton)
    GuardedCall([this] { ButtonStateMachineMouseUp(); });
  return TForm::eventFilter(AWatched, AEvent);
}

// ---- binding and selection

void TFormGroups::SetPlayers(TXPlayers* AValue)
{
  ClearFormationControls();
  FPlayers.Set(AValue);
  FShown.Reset();
  {
    // Clearing a combo box changes its current index. Without the blockers the change handlers
    // would run in the middle of the reset.
    const QSignalBlocker BlockPlayers(ComboBoxPlayers), BlockStates(ComboBoxCurrentState);
    ComboBoxPlayers->clear();
    ComboBoxCurrentState->clear();
  }
  FGroupLines.Clear();
  FMemberLines.Clear();
  FOtherLines.Clear();
  EnableGroupControls(false);
  for (QWidget* W : std::initializer_list<QWidget*>{ComboBoxPlayers, ListBoxGroups, ButtonAddGroup, ButtonRemoveGroup})
    W->setEnabled(false);
  if (!AValue)
    return;
  TStringList Names;
  AValue->GetPlayerNames(&Names);
  // Stays in force to the end of the function. The first name added becomes current, which would
  // otherwise list that player's groups at once; the index then goes back to -1, so the user
  // starts with no player chosen.
  const QSignalBlocker Block(ComboBoxPlayers);
  for (Integer I = 0; I < Names.Count(); ++I)
    ComboBoxPlayers->addItem(AnsiToQString(Names[I]));
  ComboBoxPlayers->setCurrentIndex(-1);
  ComboBoxPlayers->setEnabled(true);
}

// The combo box line is used as the player's index, so the names have to stand in player order.
// With no line chosen, -1 is passed on, and callers rely on getting null for it.
TXPlayer* TFormGroups::SelectedPlayer() const
{
  return FPlayers ? FPlayers->GetPlayer(ComboBoxPlayers->currentIndex()) : nullptr;
}

TXGroup* TFormGroups::SelectedGroup() const
{
  const int Row = ListBoxGroups->currentRow();
  TXPlayer* Player = SelectedPlayer();
  if (!Player || Row < 0 || Row >= Player->GroupCount())
    return nullptr;
  // The group is taken from the line's binding and not from the player by index, so a line whose
  // group was freed gives null.
  return FGroupLines.Object(Row);
}

// Selects a group from code by walking the same steps as the user. setCurrentIndex sends its
// signal only if the index changes, so ComboBoxPlayersChange is called directly as well; when the
// player does change, the list is filled twice with the same result. The group's index serves as
// its row because the lines are added in index order. A group without a player is ignored.
void TFormGroups::SetSelectedGroup(TXGroup* AGroup)
{
  TXPlayer* Player = AGroup ? AGroup->GetPlayer() : nullptr;
  if (!Player)
    return;
  ComboBoxPlayers->setCurrentIndex(Player->GetPlayerIndex());
  ComboBoxPlayersChange();
  ListBoxGroups->clearSelection();
  ListBoxGroups->setCurrentRow(AGroup->Index(), QItemSelectionModel::SelectCurrent);
  ListBoxGroupsClick();
}

std::vector<TXGameObject*> TFormGroups::SelectedObjectsOfGroup() const
{
  return FMemberLines.Selected();
}

std::vector<TXGameObject*> TFormGroups::SelectedObjectsOfPlayer() const
{
  if (!SelectedPlayer() || !SelectedGroup())
    return {};
  return FOtherLines.Selected();
}

// Switches FGroupControls only. ClearFormationControls disables some of the same widgets, such as
// EditGroupTag, and this call with true is what enables them again in ListBoxGroupsClick.
void TFormGroups::EnableGroupControls(bool AEnabled)
{
  for (QWidget* W : FGroupControls)
    W->setEnabled(AEnabled);
}

// Lists the groups of the chosen player, with no group shown yet. Also called after groups were
// deleted, to bring rows and group indexes back in step.
void TFormGroups::ComboBoxPlayersChange()
{
  TXPlayer* Player = SelectedPlayer();
  if (!Player)
    return;
  FShown.Reset();
  FMemberLines.Clear();
  FOtherLines.Clear();
  for (QWidget* W : std::initializer_list<QWidget*>{ComboBoxPlayers, ListBoxGroups, ButtonAddGroup, ButtonRemoveGroup})
    W->setEnabled(true);
  FGroupLines.Clear();
  {
    // An unblocked clear would run ComboBoxCurrentStateChange, whose job is to write the shown
    // text to a group as its state.
    const QSignalBlocker Block(ComboBoxCurrentState);
    ComboBoxCurrentState->clear();
  }
  EnableGroupControls(false);
  for (Integer I = 0; I < Player->GroupCount(); ++I)
    FGroupLines.Add(Player->GetGroup(I)->Name, Player->GetGroup(I));
}

// A group without a target object gets an empty text, which also removes the name of the
// previously shown group's target.
void TFormGroups::ShowTargetObject(TXGroup* AGroup)
{
  const TXGameObject* Target = AGroup->StateTargetGameObject();
  TXFrmTools::SetControlText(EditStateTargetObject, Target ? Target->GetCustomName() : String());
}

void TFormGroups::FillCurrentStates(TXGroup* AGroup)
{
  FillStateCombo(ComboBoxCurrentState, AGroup->StateMachine());
}

// Binds the clicked group and fills the window from it. It is also the general refresh, used by
// SetSelectedGroup and after objects were included. Nothing happens if the row has no live group.
void TFormGroups::ListBoxGroupsClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  // From here on the freeing of this group is noticed and ends in GroupGone.
  FShown.Set(G, true);
  FillFormationControls();
  FMemberLines.Clear();
  EnableGroupControls(true);
  TXFrmTools::SetControlInt(EditGroupTag, G->Tag);
  TXFrmTools::SetControlText(EditGroupStringTag, G->TagString);
  TXFrmTools::SetControlText(EditName, G->Name);
  TXFrmTools::SetControlBool(CheckBoxEnabled, G->Enabled);
  TXFrmTools::SetControlInt(EditPriority, G->Priority);
  TXFrmTools::SetControlInt(EditInterval, G->Interval);
  TXFrmTools::SetControlFloat(EditDeltaTime, cGroupsFloat, G->DeltaTime);
  ShowTargetObject(G);
  TXFrmTools::SetControlText(EditStateTargetPosition, G->StateTargetPosition()->GetAsString());
  TXFrmTools::SetControlBool(CheckBoxMakeCollectingPoints, G->MakeCollectingPoints);
  TXFrmTools::SetControlBool(CheckBoxSmoothPointsEnd, G->SmoothPointsEnd);
  TXFrmTools::SetControlBool(CheckBoxSmoothPointsStart, G->SmoothPointsStart);
  TXFrmTools::SetControlBool(CheckBoxUseArrowAngle, G->UseArrowAngle);
  TXFrmTools::SetControlFloat(EditStretchFactor, cGroupsFloat, G->StretchFactor);
  TXFrmTools::SetControlBool(CheckBoxCircular, G->Circular);
  for (Integer I = 0; I < G->GetCountGameObjects(); ++I)
    FMemberLines.Add(G->GetGameObject(I)->GetCustomName(), G->GetGameObject(I));
  FillOtherObjectsOfPlayer();
  FillCurrentStates(G);
  UpDownCollisionPriority->setEnabled(true);
  TXFrmTools::SetControlInt(UpDownCollisionPriority, G->CollisionInterface()->Priority());
}

// Lists the player's objects that are not in the shown group, including those that belong to
// another group. With five objects of which two are members, three lines appear. Objects already
// being destroyed are left out, so they cannot be chosen for inclusion.
void TFormGroups::FillOtherObjectsOfPlayer()
{
  FOtherLines.Clear();
  TXPlayer* Player = SelectedPlayer();
  TXGroup* G = SelectedGroup();
  if (!Player || !G)
    return;
  for (Integer I = 0; I < Player->GetGameObjectCount(); ++I)
    if (TXGameObject* O = Player->GetGameObject(I); O && !O->Destroying() && O->Group() != G)
      FOtherLines.Add(O->GetCustomName(), O);
}

// Enables and fills the formation side from the selected group. Some values, such as the tags and
// the collision priority, are written again by ListBoxGroupsClick, which calls this first.
void TFormGroups::FillFormationControls()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  for (QWidget* W : FFormationControls)
    W->setEnabled(true);
  EnableFormationLabels(true);
  TXFrmTools::SetControlFloat(EditAngle, cGroupsFloat, G->Angle);
  TXFrmTools::SetControlFloat(EditMinX, cGroupsFloat, G->MinX());
  TXFrmTools::SetControlFloat(EditMinY, cGroupsFloat, G->MinY());
  TXFrmTools::SetControlFloat(EditOffsetX, cGroupsFloat, G->OffsetX());
  TXFrmTools::SetControlFloat(EditOffsetY, cGroupsFloat, G->OffsetY());
  TXFrmTools::SetControlInt(EditTagControl, G->TagControl);
  TXFrmTools::SetControlBool(CheckBoxDesignTime, G->DesignTime);
  TXFrmTools::SetControlBool(CheckBoxRandomOffset, G->RandomOffset());
  TXFrmTools::SetControlBool(CheckBoxNearestPoint, G->NearestPoint);
  TXFrmTools::SetControlBool(CheckBoxPermitWidthReflection, G->PermitWidthReflection);
  TXFrmTools::SetControlBool(CheckBoxPermitHeightReflection, G->PermitHeightReflection);
  TXFrmTools::SetControlBool(CheckBoxNeedDefragmentation, G->GameObjectsGrid()->NeedDefragmentation);
  // The box is checked if at least one member shows its track points. The loop runs from the last
  // member down and stops at the first hit; with three members it visits 2, 1, 0. Members without
  // a track point are passed over, and an empty group leaves the box unchecked.
  bool Shown = false;
  for (Integer I = G->GetCountGameObjects(); I-- > 0 && !Shown;)
    if (const TXTrackPoint* T = G->GetGameObject(I)->TrackPoint())
      Shown = T->ShowTrackPoints;
  TXFrmTools::SetControlBool(CheckBoxGroupShowTrackPoint, Shown);
  CheckBoxMakeCollectingPoints->setEnabled(true);
  TXFrmTools::SetControlInt(ComboBoxMovementMode, Integer(G->MovementMode));
  GroupsShowVector(EditPosition, G->TargetPosition);
  GroupsShowVector(EditDirection, G->TargetDirection);
  GroupsShowVector(EditObjectsDirection, G->GetObjectsDirection());
  TXFrmTools::SetControlInt(UpDownCollisionPriority, Integer(Word(G->CollisionInterface()->Priority())));
  TXFrmTools::SetControlInt(EditGroupTag, G->Tag);
  TXFrmTools::SetControlText(EditGroupStringTag, G->TagString);
  for (QWidget* W : std::initializer_list<QWidget*>{UpDownCollisionPriority, CheckBoxSmoothPointsStart, CheckBoxSmoothPointsEnd,
                                                     CheckBoxUseArrowAngle, EditStretchFactor, CheckBoxCircular, ButtonApply})
    W->setEnabled(true);
}

// The labels are not kept in members, so they are found among the window's children by their
// buddy. Only the six listed edits count; labels of other fields keep their state.
void TFormGroups::EnableFormationLabels(bool AEnabled)
{
  for (QLabel* Label : findChildren<QLabel*>())
    for (QWidget* Edit : {EditAngle, EditMinX, EditMinY, EditOffsetX, EditOffsetY, EditTagControl})
      if (Label->buddy() == Edit)
        Label->setEnabled(AEnabled);
}

// Empties and disables the formation side when no group is shown. It also disables a few controls
// from FGroupControls, so a caller that shows a group must enable those afterwards.
void TFormGroups::ClearFormationControls()
{
  for (QLineEdit* Edit : {EditAngle, EditMinX, EditMinY, EditOffsetX, EditOffsetY, EditTagControl, EditPosition,
                          EditDirection, EditObjectsDirection})
    TXFrmTools::SetControlText(Edit, String());
  for (QWidget* W : FFormationControls)
    W->setEnabled(false);
  EnableFormationLabels(false);
  for (QWidget* W : std::initializer_list<QWidget*>{UpDownCollisionPriority, EditGroupTag, EditGroupStringTag,
                                                     CheckBoxMakeCollectingPoints, CheckBoxSmoothPointsStart,
                                                     CheckBoxSmoothPointsEnd, CheckBoxUseArrowAngle, EditStretchFactor,
                                                     CheckBoxCircular})
    W->setEnabled(false);
  {
    // The index -1 shows no mode; the blocker keeps this reset from being handled as a choice by
    // the user.
    const QSignalBlocker Block(ComboBoxMovementMode);
    ComboBoxMovementMode->setCurrentIndex(-1);
  }
  TXFrmTools::SetControlInt(UpDownCollisionPriority, 0);
}

// Runs when the shown group was freed elsewhere. The group list is left alone, because its bound
// line is emptied separately, and the player stays selected.
void TFormGroups::GroupGone()
{
  ClearFormationControls();
  FMemberLines.Clear();
  FOtherLines.Clear();
  {
    const QSignalBlocker Block(ComboBoxCurrentState);
    ComboBoxCurrentState->clear();
  }
  EnableGroupControls(false);
}

// ---- the group list

void TFormGroups::ButtonAddGroupClick()
{
  TXPlayer* Player = SelectedPlayer();
  if (!Player)
    return;
  String Name;
  // The suggested name carries the current number of groups: a player with three groups is offered
  // "group3". Cancelling creates nothing, because the group is added only after the answer.
  if (!AskWindowText("Input Box", "Prompt", "group" + IntToStr(Player->GroupCount()), Name))
    return;
  TXGroup* G = Player->AddGroup();
  if (!G)
    return;
  G->Name = Name;
  // The new group is only listed; it is neither selected nor shown until its line is clicked.
  FGroupLines.Add(Name, G);
}

void TFormGroups::ButtonRemoveGroupClick()
{
  TXPlayer* Player = SelectedPlayer();
  // SelectedGroup gives null without a player, so this one test also covers Player for the
  // deletions below.
  if (!SelectedGroup())
    return;
  // The groups first, the highest line first: deleting one empties its line but moves no other.
  std::vector<TXGroup*> Doomed;
  for (int Row = ListBoxGroups->count() - 1; Row >= 0; --Row)
    if (ListBoxGroups->item(Row)->isSelected())
      if (TXGroup* G = FGroupLines.Object(Row))
        Doomed.push_back(G);
  for (TXGroup* G : Doomed)
    Player->DeleteGroup(G);
  // The emptied lines are still in the list, so it is filled again from the player; after that a
  // row matches its group's index once more.
  ComboBoxPlayersChange();
  ClearFormationControls();
}

// ---- members

void TFormGroups::ButtonExcludeClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  // SelectedObjectsOfGroup returns its own vector, so taking members out of the group does not
  // disturb the loop.
  for (TXGameObject* O : SelectedObjectsOfGroup())
    G->RemoveGameObject(O);
  // Works from the bottom because removing a row moves those below it up. With rows 1 and 3
  // selected, row 3 goes first and row 1 keeps its place; from the top, old row 3 would have
  // become row 2.
  for (int Row = ListBoxGameObjectsOfGroup->count() - 1; Row >= 0; --Row)
    if (ListBoxGameObjectsOfGroup->item(Row)->isSelected())
      FMemberLines.RemoveRow(Row);
  // The objects taken out no longer have this group, so they now appear among the player's other
  // objects.
  FillOtherObjectsOfPlayer();
}

void TFormGroups::ButtonIncludeClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  const std::vector<TXGameObject*> Objects = SelectedObjectsOfPlayer();
  G->AddGameObjects(&Objects);
  // Fills both object lists again, since the included objects move from one to the other.
  ListBoxGroupsClick();
}

void TFormGroups::ButtonSelectObjectsOfGroupClick()
{
  // Replaces the whole pick by the selected lines; with a group but no selected member the pick
  // ends up empty.
  if (SelectedGroup())
    GroupsPick(SelectedObjectsOfGroup());
}

void TFormGroups::SelectObjectsOfPlayerClick()
{
  if (SelectedGroup())
    GroupsPick(SelectedObjectsOfPlayer());
}

void TFormGroups::ButtonShowObjectsOfGroupClick()
{
  // Only the first selected object decides where the view goes, however many lines are selected.
  if (SelectedGroup())
    GroupsShow(SelectedObjectsOfGroup());
}

void TFormGroups::ButtonShowObjectsOfPlayerClick()
{
  if (SelectedGroup())
    GroupsShow(SelectedObjectsOfPlayer());
}

// ---- state machine and target

void TFormGroups::ButtonStateMachineClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(G->StateMachine(), true);
  // The editor is modal, so the group is not used after this call; it may have been removed while
  // the editor was open. The editor is unbound afterwards and keeps no hold on the state machine.
  Editor->ShowModal();
  Editor->SetStateMachine(nullptr);
}

void TFormGroups::ButtonStateMachineMouseUp()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  // A fresh window is needed because the group's name is appended to its title below. Reusing the
  // old one would pile up the names, one more in brackets for each right click.
  FreeAIXVarsEditor();
  TAIXVarsEditor* Vars = GetAIXVarsEditor();
  Vars->SetStack(&G->StateMachine()->Variables(), true);
  Vars->setWindowTitle(Vars->windowTitle() + AnsiToQString(" [" + G->Name + "]"));
  ShowToolWindow(*Vars);
}

void TFormGroups::ComboBoxCurrentStateChange()
{
  // The state is set by its name, taken from the shown text, and not by the combo box index.
  WriteGroup([&](TXGroup& G) { G.SetCurrentState(QStringToAnsi(ComboBoxCurrentState->currentText())); });
}

void TFormGroups::ButtonStateRunClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  G->ExecuteState(QStringToAnsi(ComboBoxCurrentState->currentText()));
  // The state's code may have removed the group.
  if (SelectedGroup() != G)
    return;
  // Shows the state the group ended up in, which the executed code may have changed. The blocker
  // keeps this display from setting the state a second time.
  const QSignalBlocker Block(ComboBoxCurrentState);
  ComboBoxCurrentState->setCurrentIndex(G->StateMachine()->CurrentStateIndex() + 1);
}

void TFormGroups::SpeedButtonStateTargetObjectClick()
{
  // Held through TBound because the object manager runs modally and things can be freed meanwhile;
  // G is tested again after it closes.
  TBound<TXGroup> G;
  G.Set(SelectedGroup());
  if (!G)
    return;
  TfrmObjectManager* Manager = GetfrmObjectManager();
  Manager->SetPlayers(FPlayers.Get());
  Manager->ShowModal();
  // The choice has to be read before SetPlayers(nullptr), which empties the manager's list. No
  // selected object leaves the old target in place.
  if (TXGameObject* Target = Manager->SelectedFirstGameObject(); Target && G) {
    TXFrmTools::SetControlText(EditStateTargetObject, Target->GetCustomName());
    G->SetStateTargetObject(Target);
  }
  Manager->SetPlayers(nullptr);
}

void TFormGroups::SpeedButtonStateTargetPositionClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  TQVRCoordinates* P = G->StateTargetPosition();
  // The user edits a copy, so cancelling leaves the group's target position untouched. The text is
  // then read back from the coordinates and not made from the copy.
  TVector3f V = P->GetAsAffineVector();
  if (!EditVectorValue(V))
    return;
  P->SetCoordinate(0, V.X);
  P->SetCoordinate(1, V.Y);
  P->SetCoordinate(2, V.Z);
  TXFrmTools::SetControlText(EditStateTargetPosition, P->GetAsString());
}

// ---- formation

void TFormGroups::ButtonPositionClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  TVector3f V = G->TargetPosition;
  if (!EditVectorValue(V))
    return;
  // The position goes through a setter, unlike TargetDirection, which ButtonDirectionClick assigns
  // directly. As in the other vector handlers, a cancelled dialog returns before anything is
  // written.
  G->SetPosition(V);
  GroupsShowVector(EditPosition, V);
}

void TFormGroups::ButtonDirectionClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  TVector3f V = G->TargetDirection;
  if (!EditVectorValue(V))
    return;
  G->TargetDirection = V;
  GroupsShowVector(EditDirection, V);
}

void TFormGroups::ButtonObjectsDirectionClick()
{
  TXGroup* G = SelectedGroup();
  if (!G)
    return;
  TVector3f V = G->GetObjectsDirection();
  if (!EditVectorValue(V))
    return;
  G->SetObjectsDirection(V);
  GroupsShowVector(EditObjectsDirection, V);
}

void TFormGroups::CheckBoxGroupShowTrackPointClick()
{
  WriteGroup([&](TXGroup& G) {
    // One box drives the track points of the whole group, so toggling it overrides any differences
    // between members.
    for (TXGameObject* O : G.GameObjects())
      O->GetOwnTrackPoint()->ShowTrackPoints = CheckBoxGroupShowTrackPoint->isChecked();
  });
}

void TFormGroups::ButtonApplyClick()
{
  // The view is drawn again after the formation was applied, so the members' new places become
  // visible.
  WriteGroup([](TXGroup& G) { G.ApplyFormation(); });
  KitRepaint();
}

void TFormGroups::GameObjectsGridClick()
{
  WriteGroup([](TXGroup& G) {
    TGameObjectsGridForm* Grid = GetGameObjectsGridForm();
    // The grid window is bound to the group selected at this click. Selecting another group later
    // does not rebind it; the button has to be pressed again.
    Grid->SetGrid(G.GameObjectsGrid());
    ShowToolWindow(*Grid);
  });
}

void TFormGroups::ButtonCollisionMaskClick()
{
  WriteGroup([](TXGroup& G) {
    TFormCollisionMask* Mask = GetFormCollisionMask();
    // The mask is handed over before the modal window opens, so the window starts with the mask of
    // the selected group.
    Mask->SetCollisionMask(G.CollisionInterface()->GetMask());
    Mask->ShowModal();
  });
}

// The window's class is the key to its slot; FreeFormGroups names the same class to free it.
TFormGroups* GetFormGroups()
{
  return GetSlotWindow<TFormGroups>();
}

void FreeFormGroups()
{
  FreeSlotWindow<TFormGroups>();
}

/*
 * Two editors that write each change straight into the data they are bound to, without an "OK"
 * step. In the track point editor a control's signal goes through Write, which runs a small setter
 * on the controller and, where asked, has Fill read everything back. In the preset editor two
 * tables of member pointers link controls to fields; FillControls and WriteBack walk them in
 * opposite directions, for the preset and the selected move. FFilling and FUpdating stop the
 * signals raised by filling from being taken for edits. Both windows need their Set method called
 * first, as their writes do nothing while unbound.
 */
#include "editor/objects/track_point_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "editor/objects/player_window_kit.h"
#include "editor/objects/property_rows.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/base_actor.h"
#include "rtl/format.h"

namespace {

// A number the person must give, "." as the decimal separator: anything else raises the conversion
// error and writes nothing.
Single StrictFloat(const QLineEdit* AEdit)
{
  Double Value = 0;
  if (!TryStrToFloat(QStringToAnsi(AEdit->text()), Value) || !std::isfinite(Value))
    throw EConvertError("'" + QStringToAnsi(AEdit->text()) + "' is not a valid floating point value");
  return Single(Value);
}

// Outer spaces are dropped first: " 3 " gives 3, "3a" raises. The exception leaves before the
// caller's setter runs, so the controller keeps its value.
Integer StrictInt(const QLineEdit* AEdit)
{
  Integer Value = 0;
  if (!TryStrToInt(Trim(QStringToAnsi(AEdit->text())), Value))
    throw EConvertError("'" + QStringToAnsi(AEdit->text()) + "' is not a valid integer value");
  return Value;
}

}  // namespace

// ---- the track point editor ----

TTrackPointEditForm* GetTrackPointEditForm()
{
  return GetSlotWindow<TTrackPointEditForm>();
}

void FreeTrackPointEditForm()
{
  FreeSlotWindow<TTrackPointEditForm>();
}

TTrackPointEditForm::TTrackPointEditForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("TrackPointEditForm");
  setWindowTitle("TrackPointEdit");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  // A freed object takes its controller along: the window goes inert.
  FOwner.OnEmptied = [this] { FTrackPoint = nullptr; };
  CreateControls();
}

TTrackPointEditForm::~TTrackPointEditForm() = default;

TXTrackPoint* TTrackPointEditForm::TrackPoint() const
{
  return FTrackPoint;
}

void TTrackPointEditForm::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Fields = new QFormLayout;
  Layout->addLayout(Fields);
  // Makes the edit, stores it in the member, adds its row and returns it, so that OnChange can
  // take the result directly.
  const auto Edit = [&](QLineEdit*& AEdit, const char* AName, const char* ACaption) {
    AEdit = NamedControl(new QLineEdit(this), AName);
    Fields->addRow(ACaption, AEdit);
    return AEdit;
  };
  // textChanged also fires when the text is set from code, which is why Write checks FFilling.
  // Most fields pass no refill, so the text is not replaced under the cursor while the person
  // types.
  const auto OnChange = [this](QLineEdit* AEdit, std::function<void(TXTrackPoint&)> AWrite, bool ARefill = false) {
    connect(AEdit, &QLineEdit::textChanged, this, Guarded([this, AWrite, ARefill] { Write(AWrite, ARefill); }));
  };
  OnChange(Edit(EditMoveStepInterval, "EditMoveStepInterval", "MoveStepInterval"),
           [this](TXTrackPoint& T) { T.MoveStepInterval = TXFrmTools::GetEditInt(EditMoveStepInterval, 1000); });
  OnChange(Edit(EditTurnStepInterval, "EditTurnStepInterval", "TurnStepInterval"),
           [this](TXTrackPoint& T) { T.TurnStepInterval = TXFrmTools::GetEditInt(EditTurnStepInterval, 1000); });
  OnChange(Edit(EditMoveStep, "EditMoveStep", "MoveStep"),
           [this](TXTrackPoint& T) { T.SetMoveStep(XRowNumber(QStringToAnsi(EditMoveStep->text()), 1.0f)); });
  OnChange(Edit(EditTurnStep, "EditTurnStep", "TurnStep"),
           [this](TXTrackPoint& T) { T.TurnStep = XRowNumber(QStringToAnsi(EditTurnStep->text()), 10.0f); });
  OnChange(Edit(EditAnimationNameMove, "EditAnimationNameMove", "AnimationNameMove"),
           [this](TXTrackPoint& T) { T.AnimationNameMove = QStringToAnsi(EditAnimationNameMove->text()); });
  OnChange(Edit(EditAnimationNameStand, "EditAnimationNameStand", "AnimationNameStand"),
           [this](TXTrackPoint& T) { T.AnimationNameStand = QStringToAnsi(EditAnimationNameStand->text()); }, true);
  CheckBoxUseAnimationCycles = NamedControl(new QCheckBox("UseAnimationCycles", this), "CheckBoxUseAnimationCycles");
  Fields->addRow(CheckBoxUseAnimationCycles);
  // clicked comes from the person and not from Fill setting the box.
  connect(CheckBoxUseAnimationCycles, &QCheckBox::clicked, this, Guarded([this] {
            Write([this](TXTrackPoint& T) { T.UseAnimationCycles = CheckBoxUseAnimationCycles->isChecked(); }, false);
          }));
  ComboBoxMovementMode = NamedControl(new QComboBox(this), "ComboBoxMovementMode");
  Fields->addRow("MovementMode", ComboBoxMovementMode);
  connect(ComboBoxMovementMode, &QComboBox::currentIndexChanged, this, Guarded([this] {
            Write([this](TXTrackPoint& T) {
              // The index is -1 when nothing is selected; that and anything past mmDoTrackPosition
              // is ignored before the cast. The refill then shows the mode the controller holds.
              const int At = ComboBoxMovementMode->currentIndex();
              if (At >= 0 && At <= mmDoTrackPosition)
                T.SetMovementMode(TXMovementMode(At));
            }, true);
          }));
  // An unfinished entry such as a lone "-" raises in StrictInt, and SetCurrentPointIndex is not
  // reached.
  OnChange(Edit(EditCurrentPointIndex, "EditCurrentPointIndex", "CurrentPointIndex"),
           [this](TXTrackPoint& T) { T.SetCurrentPointIndex(StrictInt(EditCurrentPointIndex)); });
  OnChange(Edit(EditEpsilonDistance, "EditEpsilonDistance", "EpsilonDistance"),
           [this](TXTrackPoint& T) { T.EpsilonDistance = StrictFloat(EditEpsilonDistance); });
  OnChange(Edit(EditEpsilonAngle, "EditEpsilonAngle", "EpsilonAngle"),
           [this](TXTrackPoint& T) { T.EpsilonAngle = StrictFloat(EditEpsilonAngle); });
  // Output only: read-only and connected to nothing, filled by Fill from GetPresetName.
  Edit(EditCurrentAnimation, "EditCurrentAnimation", "CurrentAnimation")->setReadOnly(true);

  auto* Points = new QVBoxLayout;
  Layout->addLayout(Points);
  ListBoxPoints = NamedControl(new QListWidget(this), "ListBoxPoints");
  Points->addWidget(ListBoxPoints, 1);
  auto* Buttons = new QGridLayout;
  Points->addLayout(Buttons);
  Buttons->addWidget(AddWindowButton(this, "ButtonAdd", "Add", [this] { ButtonAddClick(); }), 0, 0);
  Buttons->addWidget(AddWindowButton(this, "ButtonAddCurr", "Add Curr", [this] { ButtonAddCurrClick(); }), 0, 1);
  Buttons->addWidget(AddWindowButton(this, "ButtonInsert", "Insert", [this] { ButtonInsertClick(); }), 1, 0);
  Buttons->addWidget(AddWindowButton(this, "ButtonInsCurr", "Insert Curr", [this] { ButtonInsCurrClick(); }), 1, 1);
  Buttons->addWidget(AddWindowButton(this, "ButtonDelete", "Delete", [this] { ButtonDeleteClick(); }), 2, 0);
  Buttons->addWidget(AddWindowButton(this, "ButtonClear", "Clear", [this] { ButtonClearClick(); }), 2, 1);
  CheckBoxVisible = NamedControl(new QCheckBox("Visible", this), "CheckBoxVisible");
  Points->addWidget(CheckBoxVisible);
  connect(CheckBoxVisible, &QCheckBox::clicked, this, Guarded([this] {
            Write([this](TXTrackPoint& T) { T.ShowTrackPoints = CheckBoxVisible->isChecked(); }, true);
          }));
  EditExtPoint = NamedControl(new QLineEdit(this), "EditExtPoint");
  Points->addWidget(EditExtPoint);
  // Any change of the text asks for the point in the vector dialog.
  connect(EditExtPoint, &QLineEdit::textChanged, this, Guarded([this] {
            Write([](TXTrackPoint& T) {
              // The typed characters are not read. The dialog starts from the controller's present
              // point, and the refill afterwards puts that point's text back in the edit, also
              // when EditVectorValue returned false.
              TVector3f Point = T.ExtPoint;
              if (EditVectorValue(Point))
                T.SetExtPoint(Point);
            }, true);
          }));
  CheckBoxUseExtPoint = NamedControl(new QCheckBox("UseExtPoint", this), "CheckBoxUseExtPoint");
  Points->addWidget(CheckBoxUseExtPoint);
  connect(CheckBoxUseExtPoint, &QCheckBox::clicked, this, Guarded([this] {
            Write([this](TXTrackPoint& T) { T.SetExtPointEnabled(CheckBoxUseExtPoint->isChecked()); }, false);
          }));
}

// Must be called before the controls have any effect. With nullptr they keep their last contents,
// but Write ignores every change. The owner is bound as well, because its end is what clears
// FTrackPoint.
void TTrackPointEditForm::SetTrackPoint(TXTrackPoint* ATrackPoint)
{
  {
    // Adding the first name to an empty box selects index 0 and would signal it. FTrackPoint is
    // still the previous controller at this point, so without the blocker that controller would be
    // given mode 0.
    const QSignalBlocker Blocker(ComboBoxMovementMode);
    ComboBoxMovementMode->clear();
    for (const char* Name : MovementModeNames)
      ComboBoxMovementMode->addItem(Name);
  }
  FTrackPoint = ATrackPoint;
  FOwner.Set(ATrackPoint ? ATrackPoint->Owner() : nullptr);
  if (ATrackPoint)
    Fill();
}

// The one way from the controls to the controller. If AWrite raises, the refill is skipped and the
// person's text stays to be corrected.
void TTrackPointEditForm::Write(const std::function<void(TXTrackPoint&)>& AWrite, bool ARefill)
{
  if (!FTrackPoint || FFilling)
    return;
  AWrite(*FTrackPoint);
  // Asked again because AWrite may have opened a dialog, and the owner can be freed meanwhile,
  // which clears FTrackPoint.
  if (ARefill && FTrackPoint)
    Fill();
}

// Reads everything from the controller, so values changed by a setter show up as they ended. The
// signals arrive while FFilling is still set, and Write drops them.
void TTrackPointEditForm::Fill()
{
  if (!FTrackPoint)
    return;
  const TXTrackPoint& T = *FTrackPoint;
  // Nothing is written back while the controls follow the controller.
  FFilling = true;
  const auto Show = [](QWidget* AControl, const String& AText) { TXFrmTools::SetControlText(AControl, AText); };
  Show(EditMoveStepInterval, IntToStr(T.MoveStepInterval));
  Show(EditTurnStepInterval, IntToStr(T.TurnStepInterval));
  Show(EditCurrentPointIndex, IntToStr(T.CurrentPointIndex()));
  Show(EditMoveStep, SingleToStr(T.MoveStep));
  Show(EditTurnStep, SingleToStr(T.TurnStep));
  Show(EditEpsilonDistance, SingleToStr(T.EpsilonDistance));
  Show(EditEpsilonAngle, SingleToStr(T.EpsilonAngle));
  Show(EditAnimationNameMove, T.AnimationNameMove);
  Show(EditAnimationNameStand, T.AnimationNameStand);
  TXFrmTools::SetControlBool(CheckBoxUseAnimationCycles, T.UseAnimationCycles);
  TXFrmTools::SetControlInt(ComboBoxMovementMode, T.GetMovementMode());
  Show(EditCurrentAnimation, T.GetPresetName());
  // Remembered before the clear and then held within the new list: with row 4 of five selected and
  // one point deleted, min(4, 3) selects row 3. An empty list gives -1, no selection.
  const int Selected = ListBoxPoints->currentRow();
  ListBoxPoints->clear();
  for (Integer I = 0; I < T.GetPointCount(); ++I)
    ListBoxPoints->addItem(AnsiToQString(AffineVectorToText(T.GetPoint(I))));
  ListBoxPoints->setCurrentRow(std::min(Selected, ListBoxPoints->count() - 1));
  TXFrmTools::SetControlBool(CheckBoxVisible, T.ShowTrackPoints);
  TXFrmTools::SetControlBool(CheckBoxUseExtPoint, T.ExtPointEnabled);
  Show(EditExtPoint, AffineVectorToText(T.ExtPoint));
  FFilling = false;
}

// Projects the owner's origin onto the plane Y = 0: an owner standing at (3, 5, 7) in the world
// gives (3, 0, 7). Without an owner it returns false and leaves APoint alone.
bool TTrackPointEditForm::OwnerGroundPoint(TVector3f& APoint) const
{
  TXGameObject* Owner = FOwner.Get();
  if (!Owner)
    return false;
  APoint = Owner->LocalToWorldAffine({0, 0, 0});
  APoint.Y = 0;
  return true;
}

void TTrackPointEditForm::ButtonAddClick()
{
  TVector3f Point{0, 0, 0};
  // The binding is tested first, so an unbound window does not open a dialog whose answer would go
  // nowhere.
  if (FTrackPoint && EditVectorValue(Point))
    Write([&](TXTrackPoint& T) { T.AddPoint(Point); }, true);
}

// Takes the place where the owner stands now and asks nothing. The owner's binding is tested in
// OwnerGroundPoint, the controller's in Write.
void TTrackPointEditForm::ButtonAddCurrClick()
{
  TVector3f Point{0, 0, 0};
  if (OwnerGroundPoint(Point))
    Write([&](TXTrackPoint& T) { T.AddPoint(Point); }, true);
}

void TTrackPointEditForm::ButtonInsertClick()
{
  // Taken before the dialog opens. A selected row is required, so nothing can be inserted into an
  // empty list; its first point has to come from one of the add buttons.
  const int Row = ListBoxPoints->currentRow();
  TVector3f Point{0, 0, 0};
  if (FTrackPoint && Row >= 0 && EditVectorValue(Point))
    Write([&](TXTrackPoint& T) { T.InsertPoint(Row, Point); }, true);
}

void TTrackPointEditForm::ButtonInsCurrClick()
{
  // Needs a selected row like ButtonInsertClick, but takes the owner's ground point in place of
  // the dialog.
  const int Row = ListBoxPoints->currentRow();
  TVector3f Point{0, 0, 0};
  if (Row >= 0 && OwnerGroundPoint(Point))
    Write([&](TXTrackPoint& T) { T.InsertPoint(Row, Point); }, true);
}

// Fill keeps the row number, so after row 2 of five is deleted the selection is on the former row
// 3, and repeated clicks delete onwards from there.
void TTrackPointEditForm::ButtonDeleteClick()
{
  const int Row = ListBoxPoints->currentRow();
  if (Row >= 0)
    Write([Row](TXTrackPoint& T) { T.DeletePoint(Row); }, true);
}

void TTrackPointEditForm::ButtonClearClick()
{
  Write([](TXTrackPoint& T) { T.ClearPoints(); }, true);
}

// ---- the preset editor ----

namespace {

// Links one edit to a Single field. Which of the two member pointers is set decides both the
// object written to, the preset or the selected move, and the group box in which the edit appears.
struct TPresetFloat
{
  // Also the key by which FloatEdit finds the edit, so it must be unique among the window's line
  // edits.
  const char* Name;
  const char* Caption;
  Single TXTrackPointPreset::*Preset;          // one of the two is set
  Single TXTrackPointMoveInfo::*Move;
};

// Creation, filling and writing back all walk this table, so a further number needs only a row
// here. The caption "Max Turn Angle" occurs twice, once for the preset and once for the move; the
// object names tell them apart.
const TPresetFloat PresetFloats[] = {
    {"EditMaxTurnAngle", "Max Turn Angle", &TXTrackPointPreset::MaxTurnAngle, nullptr},
    {"EditAnimationMaxStrafeDist", "Max Strafs Dist", &TXTrackPointPreset::MaxStrafeDist, nullptr},
    {"EditAnimationStrafeMoveStep", "Strafe Move Step", &TXTrackPointPreset::StrafeMoveStep, nullptr},
    {"EditAnimationMinMoveStep", "Min Move Step", &TXTrackPointPreset::MinMoveStep, nullptr},
    {"EditAnimationMaxMoveStep", "Max Move Step", &TXTrackPointPreset::MaxMoveStep, nullptr},
    {"EditSlowSpeedDist", "Slow Move From Dist", &TXTrackPointPreset::SlowSpeedDist, nullptr},
    {"EditMoveStep", "Move Step", nullptr, &TXTrackPointMoveInfo::MoveStep},
    {"EditTurnRadius", "Turn Radius", nullptr, &TXTrackPointMoveInfo::TurnRadius},
    {"EditAnimationIntervalMin", "Interval Min", nullptr, &TXTrackPointMoveInfo::IntervalMin},
    {"EditAnimationIntervalMax", "Interval Max", nullptr, &TXTrackPointMoveInfo::IntervalMax},
    {"EditAnimationMoveStartAccel", "Start Accel", nullptr, &TXTrackPointMoveInfo::AccelStart},
    {"EditAnimationMoveStopAccel", "Stop Accel", nullptr, &TXTrackPointMoveInfo::AccelStop},
    {"EditAnimationMaxTurnAngle", "Max Turn Angle", nullptr, &TXTrackPointMoveInfo::MaxTurnAngle},
};

struct TPresetName
{
  const char* Name;
  const char* Caption;
  String TXTrackPointPreset::*Preset;
  String TXTrackPointMoveInfo::*Move;
  // When true, outer spaces are cut off on writing back; otherwise the text is stored exactly as
  // typed.
  bool Trimmed;
};

// In the order of the window's fifteen animation boxes.
const TPresetName PresetNames[] = {
    {"CBoxAnimationIdleTLeft", "Idle Turn Left", &TXTrackPointPreset::AnimIdleTurnLeft, nullptr, true},
    {"CBoxAnimationIdleTRight", "Idle Turn Right", &TXTrackPointPreset::AnimIdleTurnRight, nullptr, true},
    {"CBoxAnimationIdle", "Idle", &TXTrackPointPreset::AnimIdle, nullptr, true},
    {"CBoxAnimationIdleStop", "Animation Move to Idle", &TXTrackPointPreset::AnimIdleStop, nullptr, true},
    {"CBoxAnimationStepForward", "Step Forward", &TXTrackPointPreset::AnimForward, nullptr, false},
    {"CBoxAnimationStepBackward", "Step Backward", &TXTrackPointPreset::AnimBackward, nullptr, false},
    {"CBoxAnimationStepLeft", "Step Left", &TXTrackPointPreset::AnimLeft, nullptr, false},
    {"CBoxAnimationStepRight", "Step Right", &TXTrackPointPreset::AnimRight, nullptr, false},
    {"CBoxAnimationMoveCycle", "Cycle", nullptr, &TXTrackPointMoveInfo::AnimCycle, false},
    {"CBoxAnimationMoveStart", "Start", nullptr, &TXTrackPointMoveInfo::AnimStart, false},
    {"CBoxAnimationMoveStop", "Stop", nullptr, &TXTrackPointMoveInfo::AnimStop, false},
    {"CBoxAnimationMoveInc", "Inc", nullptr, &TXTrackPointMoveInfo::AnimInc, false},
    {"CBoxAnimationMoveDec", "Dec", nullptr, &TXTrackPointMoveInfo::AnimDec, false},
    {"CBoxAnimationTurnLeft", "Turn Left", nullptr, &TXTrackPointMoveInfo::AnimTLeft, false},
    {"CBoxAnimationTurnRight", "Turn Right", nullptr, &TXTrackPointMoveInfo::AnimTRight, false},
};

// A move with MoveStep 1.5 and cycle "walk" reads "Speed: 1.500 Cycle: walk". RefillMoves and
// WriteBack share it, so a line looks the same after an edit as after a refill.
String PresetMoveLine(const TXTrackPointMoveInfo& AInfo)
{
  return "Speed: " + Format("%0.3f", AInfo.MoveStep) + " Cycle: " + AInfo.AnimCycle;
}

}  // namespace

TFormTrackPointPreset* GetFormTrackPointPreset()
{
  return GetSlotWindow<TFormTrackPointPreset>();
}

void FreeFormTrackPointPreset()
{
  FreeSlotWindow<TFormTrackPointPreset>();
}

TFormTrackPointPreset::TFormTrackPointPreset(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormTrackPointPreset");
  setWindowTitle("TrackPointSetup");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  CreateControls();
}

TFormTrackPointPreset::~TFormTrackPointPreset() = default;

// Searches the whole widget tree below the form, so it does not matter that the edits sit inside
// group boxes. An unknown name gives nullptr.
QLineEdit* TFormTrackPointPreset::FloatEdit(const char* AName) const
{
  return findChild<QLineEdit*>(AName);
}

void TFormTrackPointPreset::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenuTrackPointPreset");
  QMenu* File = Menu->addMenu("File");
  MenuExport = AddWindowCommand(File, "MenuExport", "Export ...", [this] { MenuExportClick(); });
  MenuImport = AddWindowCommand(File, "MenuImport", "Import ...", [this] { MenuImportClick(); });
  File->addAction("Close")->setObjectName("MenuClose");
  Layout->setMenuBar(Menu);
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);
  auto* PresetBox = new QGroupBox("Preset", this);
  auto* PresetFields = new QFormLayout(PresetBox);
  auto* MoveBox = new QGroupBox("Current Speed Animations", this);
  auto* MoveFields = new QFormLayout(MoveBox);
  auto* Moves = new QVBoxLayout;
  Columns->addWidget(PresetBox);
  Columns->addLayout(Moves);
  Columns->addWidget(MoveBox);
  // One handler serves all the fields, so any single change writes all of them back.
  const auto Written = Guarded([this] { WriteBack(); });
  // Not in the tables and not kept in a member; FillControls and WriteBack look it up by this
  // object name.
  auto* Name = NamedControl(new QLineEdit(PresetBox), "EditPresetName");
  PresetFields->addRow("Name", Name);
  connect(Name, &QLineEdit::textChanged, this, Written);
  for (const TPresetFloat& F : PresetFloats) {
    auto* Edit = NamedControl(new QLineEdit(this), F.Name);
    (F.Preset ? PresetFields : MoveFields)->addRow(F.Caption, Edit);
    connect(Edit, &QLineEdit::textChanged, this, Written);
  }
  CheckBoxZeroStart = NamedControl(new QCheckBox("Start Move With 0 Speed", PresetBox), "CheckBoxZeroStart");
  PresetFields->addRow(CheckBoxZeroStart);
  connect(CheckBoxZeroStart, &QCheckBox::clicked, this, Written);
  for (size_t I = 0; I < AnimationBoxes.size(); ++I) {
    auto* Box = NamedControl(new QComboBox(this), PresetNames[I].Name);
    Box->setEditable(true);
    (PresetNames[I].Preset ? PresetFields : MoveFields)->addRow(PresetNames[I].Caption, Box);
    connect(Box, &QComboBox::editTextChanged, this, Written);
    // Picking the entry that is already shown changes no text, yet activated still comes.
    connect(Box, &QComboBox::activated, this, Written);
    AnimationBoxes[I] = Box;
  }
  ListBoxMoves = NamedControl(new QListWidget(this), "ListBoxMoves");
  ListBoxMoves->setMinimumWidth(170);
  // A change of row only loads the controls. The row left behind needs no saving, since its edits
  // were written as they were made.
  connect(ListBoxMoves, &QListWidget::currentRowChanged, this, Guarded([this] { FillControls(); }));
  Moves->addWidget(ListBoxMoves, 1);
  ButtonMoveAdd = AddWindowButton(this, "ButtonMoveAdd", "Add new", [this] { ButtonMoveAddClick(); });
  ButtonMoveRemove = AddWindowButton(this, "ButtonMoveRemove", "Remove", [this] { ButtonMoveRemoveClick(); });
  Moves->addWidget(ButtonMoveAdd);
  Moves->addWidget(ButtonMoveRemove);
  Moves->addWidget(AddWindowButton(this, "ButtonLoadAAF", "Load AAF", [this] { ButtonLoadAAFClick(); }));
}

// Stores the pointer as given, so the preset must stay alive while it is bound. Returns the form
// so that a caller can go on with it in the same expression.
TFormTrackPointPreset* TFormTrackPointPreset::SetTrackPointPreset(TXTrackPointPreset* APreset)
{
  FPreset = APreset;
  FUpdating = 0;
  {
    // Dropping the selection makes RefillMoves start at row 0 of the new preset and not at the row
    // last used in the old one. The blocker keeps FillControls from running before the list is
    // rebuilt.
    const QSignalBlocker Blocker(ListBoxMoves);
    ListBoxMoves->setCurrentRow(-1);
  }
  RefillMoves(nullptr);
  return this;
}

// Gives nullptr without a preset or a valid row. The pointer leads into the preset's Items, so
// callers fetch it anew each time and do not hold it across adding or removing moves.
TXTrackPointMoveInfo* TFormTrackPointPreset::SelectedMoveInfo() const
{
  const int Row = ListBoxMoves->currentRow();
  return FPreset && Row >= 0 && Row < FPreset->GetMoveInfoCount() ? &FPreset->Items[size_t(Row)] : nullptr;
}

// Rebuilds the list from the preset and then loads the controls. ANew, when given, is the move to
// select.
void TFormTrackPointPreset::RefillMoves(const TXTrackPointMoveInfo* ANew)
{
  // The row at the top of the view, so that the scroll position survives the clear. A point over
  // no item gives row -1, which becomes 0.
  const int Top = ListBoxMoves->count() > 0 ? std::max(0, ListBoxMoves->indexAt(QPoint(1, 1)).row()) : 0;
  {
    // Clearing and selecting would each signal a row change and run FillControls against a
    // half-built list.
    const QSignalBlocker Blocker(ListBoxMoves);
    const int Selected = std::max(0, ListBoxMoves->currentRow());
    ListBoxMoves->clear();
    for (Integer I = 0; FPreset && I < FPreset->GetMoveInfoCount(); ++I)
      ListBoxMoves->addItem(AnsiToQString(PresetMoveLine(FPreset->Items[size_t(I)])));
    const Integer New = ANew && FPreset ? FPreset->IndexOfMoveInfo(ANew) : -1;
    // Without a new move the old row is kept as far as it exists: after the last of three is
    // removed, min(2, 1) selects row 1. With no moves left the result is -1.
    ListBoxMoves->setCurrentRow(New >= 0 ? New : std::min(Selected, ListBoxMoves->count() - 1));
  }
  if (Top < ListBoxMoves->count()) {
    // The items were only just added; laying them out first gives the scroll real positions to
    // work with.
    ListBoxMoves->doItemsLayout();
    ListBoxMoves->scrollToItem(ListBoxMoves->item(Top), QAbstractItemView::PositionAtTop);
  }
  // Called by hand because the blocked list told nobody about its new selection.
  FillControls();
}

// Needs a selected move, even for the fields of the preset itself. Without one the controls keep
// their contents, and WriteBack refuses on the same condition.
void TFormTrackPointPreset::FillControls()
{
  const TXTrackPointMoveInfo* Info = SelectedMoveInfo();
  if (!Info)
    return;
  // Each text set here signals a change. Without the counter, WriteBack would run after the first
  // one and store the previous move's values, still standing in the later controls, into the newly
  // selected move.
  ++FUpdating;
  TXFrmTools::SetControlText(findChild<QLineEdit*>("EditPresetName"), FPreset->Name);
  for (const TPresetFloat& F : PresetFloats)
    TXFrmTools::SetControlText(FloatEdit(F.Name), Format("%0.5f", F.Preset ? FPreset->*F.Preset : Info->*F.Move));
  TXFrmTools::SetControlBool(CheckBoxZeroStart, FPreset->ZeroStart);
  for (size_t I = 0; I < AnimationBoxes.size(); ++I) {
    const QSignalBlocker Blocker(AnimationBoxes[I]);
    AnimationBoxes[I]->setEditText(AnsiToQString(PresetNames[I].Preset ? FPreset->*PresetNames[I].Preset
                                                                         : Info->*PresetNames[I].Move));
  }
  // Held at 0 or above, because SetTrackPointPreset sets the counter to 0 regardless of its state.
  FUpdating = std::max(0, FUpdating - 1);
}

// Copies every control to its field, not only the one that changed. The numbers go back as shown,
// with the five decimals FillControls gave them.
void TFormTrackPointPreset::WriteBack()
{
  TXTrackPointMoveInfo* Info = SelectedMoveInfo();
  if (FUpdating > 0 || !Info)
    return;
  FPreset->Name = QStringToAnsi(findChild<QLineEdit*>("EditPresetName")->text().trimmed());
  for (const TPresetFloat& F : PresetFloats) {
    // A reference to the field in whichever object the row names, so the assignment below lands
    // there directly.
    Single& Field = F.Preset ? FPreset->*F.Preset : Info->*F.Move;
    Field = TXFrmTools::GetEditFloat(FloatEdit(F.Name), Field);
  }
  FPreset->ZeroStart = CheckBoxZeroStart->isChecked();
  for (size_t I = 0; I < AnimationBoxes.size(); ++I) {
    const QString Text = AnimationBoxes[I]->currentText();
    String& Field = PresetNames[I].Preset ? FPreset->*PresetNames[I].Preset : Info->*PresetNames[I].Move;
    Field = QStringToAnsi(PresetNames[I].Trimmed ? Text.trimmed() : Text);
  }
  // Only the text of the current line is replaced. A full RefillMoves would also reload the edits
  // while the person is typing in one.
  if (QListWidgetItem* Line = ListBoxMoves->currentItem())
    Line->setText(AnsiToQString(PresetMoveLine(*Info)));
}

void TFormTrackPointPreset::ButtonMoveAddClick()
{
  if (FPreset)
    RefillMoves(FPreset->AddMoveInfo());
}

void TFormTrackPointPreset::ButtonMoveRemoveClick()
{
  // Also makes sure that the row passed to DeleteMoveInfo is a valid index.
  if (!SelectedMoveInfo())
    return;
  FPreset->DeleteMoveInfo(ListBoxMoves->currentRow());
  RefillMoves(nullptr);
}

void TFormTrackPointPreset::ButtonLoadAAFClick()
{
  // A person's file: it may lie anywhere.
  const TPersonsFileScope Persons;
  // Kept for the life of the program, so the next dialog starts from the file chosen last. A
  // cancelled dialog leaves it unchanged.
  static String Chosen;
  String Name = Chosen;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load AAF", Name, "aaf (*.aaf)|*.aaf|All files|*.*", "aaf"))
    return;
  Chosen = Name;
  if (!FileStreamExists(Name))
    return;
  // Read before the boxes are touched: a list that does not read leaves them as they were.
  TXAnimations Read;
  Read.LoadFromFile(Name);
  // Emptying an editable box can change its text; the counter and the blocker together keep
  // WriteBack from storing that in the preset.
  ++FUpdating;
  for (QComboBox* Box : AnimationBoxes) {
    const QSignalBlocker Blocker(Box);
    Box->clear();
    // A name that occurs twice in the file is listed once. The comparison takes the whole text and
    // respects case, so "Walk" and "walk" both stay.
    for (Integer I = 0; I < Read.Count(); ++I)
      if (Box->findText(AnsiToQString(Read.GetItem(I)->Name()), Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        Box->addItem(AnsiToQString(Read.GetItem(I)->Name()));
  }
  FUpdating = std::max(0, FUpdating - 1);
  // Clearing the boxes also emptied their texts. This puts the stored names back, or the next edit
  // would write the wrong names for the selected move.
  FillControls();
}

void TFormTrackPointPreset::MenuExportClick()
{
  // A person's file: it may lie anywhere.
  const TPersonsFileScope Persons;
  String Name;
  if (!FPreset || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export", Name) || Name.empty())
    return;
  // The preset goes into the document's first section, which is where MenuImportClick looks for
  // it.
  TQVRParserEx Document;
  FPreset->SaveToParserStruct(Document.AddSection());
  if (!Document.SaveToFile(Name))
    throw EWriteError(Name + " cannot be written");
}

void TFormTrackPointPreset::MenuImportClick()
{
  // A person's file: it may lie anywhere.
  const TPersonsFileScope Persons;
  String Name;
  if (!FPreset || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import", Name) || Name.empty())
    return;
  const std::unique_ptr<TQVRParserEx> Document = ReadPropertyTreeFile(Name, "track point preset");
  // Checked before the preset is copied or changed, so a file without a section raises and leaves
  // the bound one as it was.
  if (!Document->Section(0))
    throw EReadError(Name + ": not a track point preset (no section)");
  // Read into a copy first: the bound preset changes only once the file has been read whole.
  TXTrackPointPreset Read(*FPreset);
  // Read begins as a copy of the bound preset, so a field the load does not set keeps its present
  // value.
  Read.LoadFromParserStruct(Document->Section(0));
  *FPreset = Read;
  // The moves were replaced along with the preset, so the list is rebuilt and the controls
  // reloaded; the selected row number is kept where it still exists.
  RefillMoves(nullptr);
}

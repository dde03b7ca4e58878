/*
 * Builds the two camera windows with their controls and moves values between those controls and a
 * bound object: a stored camera record in one window, the game camera itself in the other.
 * UpdateControls fills the controls from the bound object and StoreControls parses them back, so
 * typed text takes effect only through a store. The info window also keeps three working vectors,
 * because its vector edits are read-only displays. The camera window runs on one table indexed by
 * field number, which drives layout, key filters, wheel steps, labels and the mapping to camera
 * fields. Both windows register a map-replaced handler with the main form and remove it on
 * destruction.
 */
#include "editor/shell/camera_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

constexpr size_t cCameraInfoNameBytes = 20;
const char* const cCameraConfigFilter = "All file|*.*|Configuration files|*.cfg";
const char* const cTagProperty = "tag";

// A widget without the property yields an invalid variant, which reads as 0, so an untagged edit
// matches neither wheel step (100 or 200).
Integer CamTag(const QWidget* AControl)
{
  return AControl ? AControl->property(cTagProperty).toInt() : 0;
}

// "%0.7f" with the locale's separator (QString::number writes "." whatever the locale).
QString CamFixedText(Double AValue, QChar ASeparator = CameraFormDecimalSeparator())
{
  // Format 'f' writes no group separators, so the text holds at most one "." and the replacement
  // below touches only the decimal point. For example 1.5 becomes "1.5000000", or "1,5000000"
  // where the separator is a comma.
  QString Text = QString::number(AValue, 'f', 7);
  if (ASeparator != '.')
    Text.replace('.', ASeparator);
  return Text;
}

// The key filter of one edit: a child of the edit that watches its key presses.
class TCameraKeyFilterObject : public QObject
{
public:
  // The edit is passed as the QObject parent, so Qt deletes the filter together with the edit and
  // nobody has to keep a pointer to it.
  TCameraKeyFilterObject(QLineEdit* AEdit, TXCameraKeyFilter AFilter) : QObject(AEdit), FEdit(AEdit), FFilter(AFilter) {}

protected:
  // Returning true swallows the key press before the edit sees it, and returning false lets it
  // through. Only key presses are looked at, so text that arrives by setText or from the clipboard
  // menu is not filtered, and the store still has to parse whatever stands in the edit.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    if (AWatched != FEdit || AEvent->type() != QEvent::KeyPress)
      return false;
    // Keys that carry no single character, such as the arrows, pass here and keep working for
    // editing.
    const QString Text = static_cast<QKeyEvent*>(AEvent)->text();
    if (Text.size() != 1)
      return false;
    const QChar C = Text[0];
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    const bool Separator = C == ',' || C == '.';
    // Letters are dropped for both filter kinds, which also means an exponent such as "1e5" cannot
    // be typed.
    if (Letter)
      return true;
    if (Separator && FFilter == ckfFloat) {
      // The insert puts in the locale's separator, whichever of the two keys was pressed, and
      // replaces a selection as normal typing would. The original key must then be swallowed, or a
      // second character would follow.
      FEdit->insert(QString(CameraFormDecimalSeparator()));
      return true;
    }
    return Separator && FFilter == ckfInteger;
  }

private:
  QLineEdit* FEdit;
  TXCameraKeyFilter FFilter;
};

// Gives null without a main form, and passes on whatever the form returns, so callers test the
// result before using it.
TXProject* CamProject()
{
  return MainForm ? MainForm->Project() : nullptr;
}

}  // namespace

QChar CameraFormDecimalSeparator()
{
  // The locale returns a string. Only its first character is used, because the callers replace and
  // insert a single QChar, and an empty string falls back to a point.
  const QString Point = QLocale().decimalPoint();
  return Point.isEmpty() ? QChar('.') : Point[0];
}

// With ckfNone no filter object is made, so such an edit accepts letters and both separators as
// typed.
void InstallCameraKeyFilter(QLineEdit* AEdit, TXCameraKeyFilter AFilter)
{
  if (AEdit && AFilter != ckfNone)
    AEdit->installEventFilter(new TCameraKeyFilterObject(AEdit, AFilter));
}

// ---- the camera info window ----

TCameraInfoEditForm* GetCameraInfoEditForm()
{
  return GetSlotWindow<TCameraInfoEditForm>();
}

void FreeCameraInfoEditForm()
{
  FreeSlotWindow<TCameraInfoEditForm>();
}

TCameraInfoEditForm* FindCameraInfoEditForm()
{
  return WindowSlot<TCameraInfoEditForm>().get();
}

TCameraInfoEditForm::TCameraInfoEditForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CameraInfoEditForm");
  setWindowTitle("CameraInfo Edit");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  CreateControls();
  // When the bound record goes away the window is only greyed out. Its texts stay visible, and the
  // store and update methods return early because the binding is then null.
  FCameraInfo.OnEmptied = [this] { setEnabled(false); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FCameraInfo.MapReplaced(); });
}

// The registered handler captures this window, so it has to be removed before the window is gone.
// The main form is tested again because it may no longer exist at this point.
TCameraInfoEditForm::~TCameraInfoEditForm()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// The local helpers share the Row counter by reference, so the order of the calls below is the
// order of the rows on screen.
void TCameraInfoEditForm::CreateControls()
{
  auto* Grid = new QGridLayout(this);
  Grid->setSizeConstraint(QLayout::SetFixedSize);  // a single border: not resized
  int Row = 0;
  // Puts a label, a control and an optional third widget on the current row, then moves on to the
  // next one.
  const auto Line = [&](const char* ALabel, QWidget* AControl, QWidget* AExtra = nullptr) {
    Grid->addWidget(new QLabel(ALabel, this), Row, 0);
    Grid->addWidget(AControl, Row, 1);
    if (AExtra)
      Grid->addWidget(AExtra, Row, 2);
    ++Row;
  };
  // The edit only displays the vector, and the value changes through the button. AWhich is copied
  // into the click handler because that handler outlives this call, and it must agree with the
  // choice made in SpeedButtonVectorClick.
  const auto VectorRow = [&](const char* ALabel, const char* AEdit, const char* AButton, Integer AWhich) {
    auto* Edit = NamedControl(new QLineEdit(this), AEdit);
    Edit->setReadOnly(true);
    Edit->setMinimumWidth(fontMetrics().horizontalAdvance("(-0000.000; -0000.000; -0000.000)") + 12);
    auto* Button = NamedControl(new QToolButton(this), AButton);
    Button->setText("...");
    connect(Button, &QToolButton::clicked, this, Guarded([this, AWhich] { SpeedButtonVectorClick(AWhich); }));
    Line(ALabel, Edit, Button);
    return Edit;
  };
  const auto UpDown = [&](const char* ALabel, const char* AUpDown, const char* AEdit) {
    auto* Spin = NamedControl(new QSpinBox(this), AUpDown);
    // QSpinBox clamps what setValue gives it, so a lens value of 600 shows as 512, and 512 is what
    // the next store writes to the record.
    Spin->setRange(0, 512);
    Spin->findChild<QLineEdit*>()->setObjectName(AEdit);
    Line(ALabel, Spin);
    return Spin;
  };
  FName = NamedControl(new QLineEdit(this), "EditCameraName");
  Line("CameraName", FName);
  FTarget = VectorRow("TargetPosition", "EditTargetPosition", "SpeedButtonTargetPosition", 0);
  FPosition = VectorRow("Position", "EditPosition", "SpeedButtonPosition", 1);
  FFocalLength = UpDown("FocalLength", "UpDownFocalLength", "EditFocalLength");
  FDepthOfView = UpDown("DepthOfView", "UpDownDepthOfView", "EditDepthOfView");
  FPlayer = NamedControl(new QComboBox(this), "ComboBoxPlayer");
  Line("Player", FPlayer);
  FMarkObject = NamedControl(new QComboBox(this), "ComboBoxMarkObject");
  Line("MarkObject", FMarkObject);
  FQuarter = NamedControl(new QComboBox(this), "ComboBoxRelativeMarkQuarter");
  // The item index is cast straight to and from the record's quarter value, so the order of these
  // four names must follow the order of that enum.
  FQuarter->addItems({"rqBack", "rqLeft", "rqFront", "rqRight"});
  Line("RelativeMarkQuarter", FQuarter);
  FMoveSpeed = NamedControl(new QLineEdit(this), "EditMoveSpeedToMark");
  Line("MoveSpeedToMark", FMoveSpeed, new QLabel("Meters/Sec", this));
  FTurnSpeed = NamedControl(new QLineEdit(this), "EditTurnSpeedToMark");
  Line("TurnSpeedToMark", FTurnSpeed, new QLabel("Rad/Sec", this));
  FMoveToMark = NamedControl(new QCheckBox("MoveToMarkObject", this), "CheckBoxMoveToMarkObject");
  FTurnToMark = NamedControl(new QCheckBox("TurnToMarkObject", this), "CheckBoxTurnToMarkObject");
  FAutoRayCast = NamedControl(new QCheckBox("AutoRayCast", this), "CheckBoxAutoRayCast");
  FTracking = NamedControl(new QCheckBox("Tracking", this), "CheckBoxTracking");
  // These boxes bypass the Line helper because they carry their own captions, so the row counter
  // has to be advanced here.
  for (QCheckBox* Box : {FMoveToMark, FTurnToMark, FAutoRayCast, FTracking})
    Grid->addWidget(Box, Row++, 1);
  FTrackingDistance = NamedControl(new QLineEdit(this), "EditTrackingDistance");
  // The tag opts this edit in to wheel stepping. FormMouseWheel ignores the edits of this window
  // that lack it.
  FTrackingDistance->setProperty(cTagProperty, 100);
  Line("TrackingDistance", FTrackingDistance);
  FTrackingOffset = VectorRow("TrackingOffset", "EditTrackingOffset", "SpeedButtonTrackingOffset", 2);
  for (QLineEdit* Edit : {FMoveSpeed, FTurnSpeed, FTrackingDistance})
    InstallCameraKeyFilter(Edit, ckfFloat);

  auto* Buttons = new QHBoxLayout;
  const struct { const char* Name; const char* Caption; void (TCameraInfoEditForm::*Click)(); } Commands[] = {
      {"ButtonOK", "OK", &TCameraInfoEditForm::ButtonOKClick},
      {"ButtonCancel", "Cancel", &TCameraInfoEditForm::ButtonCancelClick},
      {"ButtonSet", "Set", &TCameraInfoEditForm::ButtonSetClick},
      {"ButtonGet", "Get", &TCameraInfoEditForm::ButtonGetClick}};
  // The member pointer is copied into the lambda. Capturing C by reference would leave it pointing
  // into the local table after this method returns.
  for (const auto& C : Commands)
    Buttons->addWidget(AddWindowButton(this, C.Name, C.Caption, [this, Click = C.Click] { (this->*Click)(); }));
  Grid->addLayout(Buttons, Row, 0, 1, 3);
  // This signal also fires when code changes the index, which is why UpdateControls blocks it
  // while it rebuilds the player list.
  connect(FPlayer, &QComboBox::currentIndexChanged, this, Guarded([this] {
            if (!FPlayer->signalsBlocked())
              ComboBoxPlayerChange();
          }));
}

// Passing null unbinds and disables the window. The old texts remain, since UpdateControls returns
// before touching any control.
void TCameraInfoEditForm::SetCameraInfo(TXCameraInfo* AInfo)
{
  FCameraInfo.Set(AInfo, true);
  setEnabled(AInfo != nullptr);
  UpdateControls();
}

// The edits are a view of the working vectors. StoreControls takes the vectors themselves and not
// these texts, so rounding in the display does not reach the record.
void TCameraInfoEditForm::ShowWorkVectors()
{
  FTarget->setText(AnsiToQString(AffineVectorToText(WorkTarget)));
  FPosition->setText(AnsiToQString(AffineVectorToText(WorkPosition)));
  FTrackingOffset->setText(AnsiToQString(AffineVectorToText(WorkTrackingOffset)));
}

// The mark list: the custom names of the selected player's objects, the record's one selected.
void TCameraInfoEditForm::FillMarks()
{
  const QSignalBlocker Quiet(FMarkObject);
  FMarkObject->clear();
  TXProject* P = CamProject();
  // The combo index doubles as the player's index in the project, which holds because
  // UpdateControls adds the names in exactly that order. With no selection the mark list stays
  // empty.
  TXPlayer* Player = P && FPlayer->currentIndex() >= 0 ? P->Players()->GetPlayer(FPlayer->currentIndex()) : nullptr;
  if (!Player)
    return;
  for (Integer I = 0; I < Player->GetGameObjectCount(); ++I)
    FMarkObject->addItem(AnsiToQString(Player->GetGameObject(I)->GetCustomName()));
  // MatchFixedString compares without regard to case, and of several equal names the first is
  // chosen. An unknown name gives index -1, so nothing is selected and StoreControls then leaves
  // the stored name alone.
  FMarkObject->setCurrentIndex(
      FCameraInfo ? FMarkObject->findText(AnsiToQString(FCameraInfo->MarkCustomName), Qt::MatchFixedString) : -1);
}

void TCameraInfoEditForm::UpdateControls()
{
  TXCameraInfo* I = FCameraInfo.Get();
  if (!I)
    return;
  FName->setText(AnsiToQString(I->Name));
  // The vectors are copied out so that the "..." buttons can change them without touching the
  // record before a store.
  WorkTarget = {I->TargetX, I->TargetY, I->TargetZ};
  WorkPosition = {I->PosX, I->PosY, I->PosZ};
  WorkTrackingOffset = {I->TrackingOffsetX, I->TrackingOffsetY, I->TrackingOffsetZ};
  ShowWorkVectors();
  // Rounds to a whole number with ties going to the even neighbour under the default rounding
  // mode, so 50.5 shows as 50 and 51.5 as 52.
  FFocalLength->setValue(int(std::nearbyint(I->FocalLength)));
  FDepthOfView->setValue(int(std::nearbyint(I->DepthOfView)));
  {
    // Without the blocker, clearing the list and adding the first name would change the index and
    // refill the marks for the wrong player. The marks are filled once, explicitly, after the
    // right player is selected.
    const QSignalBlocker Quiet(FPlayer);
    FPlayer->clear();
    FMarkObject->clear();
    if (TXProject* P = CamProject())
      for (Integer N = 0; N < P->Players()->GetPlayerCount(); ++N)
        FPlayer->addItem(AnsiToQString(P->Players()->GetPlayer(N)->Name));
    FPlayer->setCurrentIndex(FPlayer->findText(AnsiToQString(I->MarkPlayerName), Qt::MatchFixedString));
  }
  FillMarks();
  FMoveSpeed->setText(AnsiToQString(FloatToStr(I->MoveSpeedToMark)));
  FTurnSpeed->setText(AnsiToQString(FloatToStr(I->TurnSpeedToMark)));
  FTrackingDistance->setText(AnsiToQString(FloatToStr(I->TrackingDistance)));
  FMoveToMark->setChecked(I->MoveToMarkObject);
  FTurnToMark->setChecked(I->TurnToMarkObject);
  FAutoRayCast->setChecked(I->AutoRayCast);
  FTracking->setChecked(I->Tracking);
  // The cast to an unsigned byte lets one comparison reject every value outside the four items. In
  // that case the selection stays as it was.
  if (Byte(I->RelativeMarkQuarter) <= 3)
    FQuarter->setCurrentIndex(Byte(I->RelativeMarkQuarter));
}

void TCameraInfoEditForm::StoreControls()
{
  TXCameraInfo* I = FCameraInfo.Get();
  if (!I)
    return;
  // Each field goes in as it is read: a number that does not read raises the conversion error
  // there, and what was stored before it stays.
  TXFieldReader Read(tfStopAtError);
  // The record's ShortString[20]: the first 20 bytes of the stored 8-bit text.
  const String Name = QStringToAnsi(FName->text());
  I->Name = Name.substr(0, std::min(Name.size(), cCameraInfoNameBytes));
  I->TargetX = WorkTarget.X, I->TargetY = WorkTarget.Y, I->TargetZ = WorkTarget.Z;
  I->PosX = WorkPosition.X, I->PosY = WorkPosition.Y, I->PosZ = WorkPosition.Z;
  I->FocalLength = Single(FFocalLength->value());
  I->DepthOfView = Single(FDepthOfView->value());
  // No selection means the stored name was not found among the project's players. It is then kept,
  // so opening and storing a record does not erase a name that has no match at the moment.
  if (FPlayer->currentIndex() >= 0)
    I->MarkPlayerName = QStringToAnsi(FPlayer->currentText());
  if (FMarkObject->currentIndex() >= 0)
    I->MarkCustomName = QStringToAnsi(FMarkObject->currentText());
  // The order of these lines matters when a text does not parse. If this speed fails, the name,
  // vectors, lens and mark names above are already in the record, while both speeds and everything
  // below keep their old values.
  I->MoveSpeedToMark = Read.Float(FMoveSpeed, "MoveSpeedToMark");
  I->TurnSpeedToMark = Read.Float(FTurnSpeed, "TurnSpeedToMark");
  I->MoveToMarkObject = FMoveToMark->isChecked();
  I->TurnToMarkObject = FTurnToMark->isChecked();
  I->AutoRayCast = FAutoRayCast->isChecked();
  I->Tracking = FTracking->isChecked();
  I->TrackingDistance = Read.Float(FTrackingDistance, "TrackingDistance");
  I->TrackingOffsetX = WorkTrackingOffset.X, I->TrackingOffsetY = WorkTrackingOffset.Y;
  I->TrackingOffsetZ = WorkTrackingOffset.Z;
  if (FQuarter->currentIndex() >= 0 && FQuarter->currentIndex() <= 3)
    I->RelativeMarkQuarter = TXRelativeQuarter(FQuarter->currentIndex());
}

// A conversion error leaves by exception before Close, so the window stays open with the typed
// text. This button changes the record only; sending the view to the camera is the job of
// ButtonSetClick.
void TCameraInfoEditForm::ButtonOKClick()
{
  StoreControls();
  Close();
}

// Closes without storing, but it undoes nothing: whatever ButtonSetClick or ButtonGetClick has
// already written to the record stays there.
void TCameraInfoEditForm::ButtonCancelClick()
{
  Close();
}

void TCameraInfoEditForm::ButtonSetClick()
{
  TXProject* P = CamProject();
  if (!FCameraInfo)
    return;
  // The store comes first because ApplyInfo works from the record and not from the controls. If a
  // number fails to parse, the camera is not changed. Without a camera list the record is still
  // updated.
  StoreControls();
  if (P && P->CameraList())
    P->CameraList()->ApplyInfo(FCameraInfo.Get());
}

// Copies the live view into the record, passes it through the controls and hands the result back
// to the camera. It needs both a bound record and a camera, and overwrites what was typed but not
// stored.
void TCameraInfoEditForm::ButtonGetClick()
{
  TXProject* P = CamProject();
  TXCamera* Camera = P ? P->Camera() : nullptr;
  if (!FCameraInfo || !Camera)
    return;
  Camera->SaveToCameraInfo(FCameraInfo.Get());
  // The map keeps its own focal length, not the lens the view's width gives it in edit mode.
  FCameraInfo->FocalLength = P->EditManager()->UnscaledFocalLength(FCameraInfo->FocalLength);
  // Once through the controls: the lens becomes whole numbers, as the up-downs hold it.
  UpdateControls();
  // Reads the spin boxes back, so a captured lens of 34.6 becomes 35 in the record.
  StoreControls();
  // Loading the rounded record back keeps the camera and the record in agreement.
  Camera->LoadFromCameraInfo(FCameraInfo.Get());
  // The load has just given the camera the record's unscaled lens, so in edit mode the view's own
  // lens has to be applied again, and only after the load.
  if (P->Mode() == pmEdit)
    P->EditManager()->ApplyEditLens();
}

// Only the mark list is rebuilt here. The record keeps its old player until the next store.
void TCameraInfoEditForm::ComboBoxPlayerChange()
{
  if (FPlayer->currentIndex() >= 0)
    FillMarks();
}

void TCameraInfoEditForm::SpeedButtonVectorClick(Integer AWhich)
{
  TVector3f& V = AWhich == 0 ? WorkTarget : AWhich == 1 ? WorkPosition : WorkTrackingOffset;
  // The editor works on copies, so a cancelled dialog leaves the vector as it was. An accepted one
  // changes just the working vector, and the record follows at the next store.
  Single X = V.X, Y = V.Y, Z = V.Z;
  if (GetVectorEditorForm()->Execute(X, Y, Z))
    V = {X, Y, Z};
  ShowWorkVectors();
}

void TCameraInfoEditForm::FormMouseWheel(Integer AWheelDelta)
{
  auto* Edit = qobject_cast<QLineEdit*>(focusWidget());
  if (!Edit || CamTag(Edit) != 100)
    return;
  // Only the direction counts: one wheel event makes one step, however large its delta is.
  const Integer Sign = AWheelDelta > 0 ? 1 : -1;
  const String Text = Trim(QStringToAnsi(Edit->text()));
  Integer Whole = 0;
  double Number = 0;
  // The integer test has to come first, because a whole number would also parse as a float. So
  // "12" steps by 10 to 22, while 12.5 steps by 0.1 to 12.6.
  if (TryStrToInt(Text, Whole))
    Edit->setText(AnsiToQString(IntToStr(Whole + 10 * Sign)));
  else if (TryParseNumberText(Edit->text(), Number))
    Edit->setText(AnsiToQString(FloatToStr(Number + 0.1 * Sign)));
}

void TCameraInfoEditForm::wheelEvent(QWheelEvent* AEvent)
{
  GuardedCall([&] { FormMouseWheel(AEvent->angleDelta().y()); });
  // Accepting the event keeps Qt from passing it on to a parent widget, even when no edit was
  // stepped.
  AEvent->accept();
}

// ---- the camera window ----

namespace {

// The values index the heading, grid and row-counter arrays in CreateControls, so a new group
// needs an entry in each of them.
enum TCamGroup { cgRestrict, cgElastic, cgFreeRotation, cgLens };

struct TCamEditRow
{
  const char* Name;
  const char* Label;
  // Selects the wheel step in FormMouseWheel: 100 for whole numbers, 200 for decimals and 0 for an
  // edit the wheel leaves alone.
  Integer Tag;
  TXCameraKeyFilter Filter;
  TCamGroup Group;
};

// Rows are looked up by TXCameraEditField, so they must stand in exactly the order of that enum.
// Too many rows fail to compile, but a missing or swapped one does not, and would attach a name,
// label and step to the wrong field.
const TCamEditRow CamEditRows[cefCount] = {
    {"EditRestrictLeftX", "LeftX", 200, ckfFloat, cgRestrict},
    {"EditRestrictRightX", "RightX", 200, ckfFloat, cgRestrict},
    {"EditRestrictTopY", "TopY", 200, ckfFloat, cgRestrict},
    {"EditRestrictBottomY", "BottomY", 200, ckfFloat, cgRestrict},
    {"EditRestrictTargetHeightMin", "Target Height Min", 200, ckfFloat, cgRestrict},
    {"EditRestrictTargetHeight", "Target Height", 200, ckfFloat, cgRestrict},
    {"EditRestrictSphereHeight", "Sphere Height", 200, ckfFloat, cgRestrict},
    {"EditRestrictSphereHeightMin", "Sphere Height Min", 200, ckfFloat, cgRestrict},
    {"EditRestrictSphereLength", "Sphere Length", 200, ckfFloat, cgRestrict},
    {"EditRestrictSphereLengthMin", "Sphere Length Min", 200, ckfFloat, cgRestrict},
    {"EditElasticMoveVelocity", "Move Velocity", 200, ckfFloat, cgElastic},
    {"EditElasticHeightVelocityFactor", "Height Velocity Factr", 200, ckfFloat, cgElastic},
    {"EditElasticRotationVelocity", "Rotation Velocity", 200, ckfFloat, cgElastic},
    {"EditElasticTargetOffset", "Target Move Offset", 200, ckfFloat, cgElastic},
    {"EditElasticCameraOffset", "Camera Move Offset", 200, ckfFloat, cgElastic},
    {"EditElasticIntervalTime", "Interval time", 100, ckfInteger, cgElastic},
    {"EditElasticMoveStep", "Move Step", 200, ckfFloat, cgElastic},
    {"EditElasticInterpolationStep", "Interpolation Step", 200, ckfFloat, cgElastic},
    {"EditElasticAccelStep", "Acceleration Step", 200, ckfFloat, cgElastic},
    {"EditElasticDecelStep", "Deceleration Step", 200, ckfFloat, cgElastic},
    {"EditElasticRotationStep", "Rotation Step", 200, ckfFloat, cgElastic},
    {"EditElasticTOffsStep", "Target Offs Step", 200, ckfFloat, cgElastic},
    {"EditElasticCOffsStep", "Camera Offs Step", 200, ckfFloat, cgElastic},
    {"EditElasticDistanceStep", "Distance Step", 200, ckfFloat, cgElastic},
    {"EditMinHeightMinAngle", "Min Height Min Angle", 0, ckfFloat, cgFreeRotation},
    {"EditMinHeightMaxAngle", "Min Height Max Angle", 0, ckfFloat, cgFreeRotation},
    {"EditMaxHeightMinAngle", "Max Height Min Angle", 0, ckfFloat, cgFreeRotation},
    {"EditMaxHeightMaxAngle", "Max Height Max Angle", 0, ckfFloat, cgFreeRotation},
    {"EditAngleLerpPower", "Angle Lerp Power", 0, ckfNone, cgFreeRotation},
    {"EditMinDistToTargetObject", "Min Dist To Target", 0, ckfFloat, cgFreeRotation},
    {"EditMaxDistToTargetObject", "Max Dist To Target", 0, ckfFloat, cgFreeRotation},
    {"EditMaxHeightLerpFactor", "Height Lerp Factor", 0, ckfNone, cgFreeRotation},
    {"EditDistToGroups", "Distance To Groups", 0, ckfFloat, cgLens},
    {"EditMinFocalLength", "Min Focal Length", 0, ckfFloat, cgLens},
    {"EditMaxFocalLength", "Max Focal Length", 0, ckfFloat, cgLens},
    {"EditFocalLengthPower", "Focal Length Power", 0, ckfNone, cgLens},
    {"EditPowerDOF", "PowerDOF", 0, ckfFloat, cgLens},
    {"EditMinLengthDOF", "MinLengthDOF", 0, ckfFloat, cgLens},
    {"EditMaxLengthDOF", "MaxLengthDOF", 0, ckfFloat, cgLens},
    {"EditMinNearDOF", "MinNearDOF", 0, ckfFloat, cgLens},
    {"EditMaxNearDOF", "MaxNearDOF", 0, ckfFloat, cgLens},
    {"EditMinFarDOF", "MinFarDOF", 0, ckfFloat, cgLens},
    {"EditMaxFarDOF", "MaxFarDOF", 0, ckfFloat, cgLens},
};

// Where a Single field of the camera's blocks lives in ABlocks (the restriction, elastic and
// free-rotation copies) or the camera itself; nullptr for the target height (a setter) and the
// interval time (an integer).
struct TCamBlocks
{
  // StoreControls fills these copies and assigns each block whole, so a parse error halfway
  // through a block leaves the camera's own block untouched.
  TXCameraRestrictInfo Restrict;
  TXCameraElasticInfo Elastic;
  TXCameraFreeRotationInfo Free;
};

// The returned pointer leads either into the caller's block copies or directly into the camera. A
// write to a lens or depth of field value therefore takes effect at once, while a write to a block
// waits for that block to be assigned. Pointers into the copies are valid only while B lives.
Single* CamField(TXCamera& C, TCamBlocks& B, Integer AField)
{
  switch (AField) {
  case cefRestrictLeftX: return &B.Restrict.LeftX;
  case cefRestrictRightX: return &B.Restrict.RightX;
  // The labels and the fields differ here: "TopY" is the forward limit and "BottomY" the backward
  // one.
  case cefRestrictTopY: return &B.Restrict.ForwardY;
  case cefRestrictBottomY: return &B.Restrict.BackwardY;
  case cefRestrictTargetHeightMin: return &B.Restrict.HeightTargetMin;
  case cefRestrictSphereHeight: return &B.Restrict.SphereHeight;
  case cefRestrictSphereHeightMin: return &B.Restrict.SphereHeightMin;
  case cefRestrictSphereLength: return &B.Restrict.SphereLength;
  case cefRestrictSphereLengthMin: return &B.Restrict.SphereLengthMin;
  case cefElasticMoveVelocity: return &B.Elastic.MoveVelocity;
  case cefElasticHeightVelocityFactor: return &B.Elastic.HeightVelocityFactor;
  case cefElasticRotationVelocity: return &B.Elastic.RotationVelocity;
  case cefElasticTargetOffset: return &B.Elastic.TargetOffset;
  case cefElasticCameraOffset: return &B.Elastic.CameraOffset;
  case cefElasticMoveStep: return &B.Elastic.StepTimeMove;
  case cefElasticInterpolationStep: return &B.Elastic.StepTimeMoveDirection;
  case cefElasticAccelStep: return &B.Elastic.StepTimeMoveAccel;
  case cefElasticDecelStep: return &B.Elastic.StepTimeMoveDecel;
  case cefElasticRotationStep: return &B.Elastic.StepTimeRotation;
  case cefElasticTOffsStep: return &B.Elastic.StepTimeTargetRaycast;
  case cefElasticCOffsStep: return &B.Elastic.StepTimeCameraRaycast;
  case cefElasticDistanceStep: return &B.Elastic.StepTimeCameraDistance;
  case cefMinHeightMinAngle: return &B.Free.MinHeightMinAngle;
  case cefMinHeightMaxAngle: return &B.Free.MinHeightMaxAngle;
  case cefMaxHeightMinAngle: return &B.Free.MaxHeightMinAngle;
  case cefMaxHeightMaxAngle: return &B.Free.MaxHeightMaxAngle;
  case cefAngleLerpPower: return &B.Free.AngleLerpPower;
  case cefMinDistToTargetObject: return &B.Free.MinDistToTargetObject;
  case cefMaxDistToTargetObject: return &B.Free.MaxDistToTargetObject;
  case cefMaxHeightLerpFactor: return &B.Free.MaxHeightLerpFactor;
  case cefDistToGroups: return &C.DistToGroups;
  case cefMinFocalLength: return &C.MinFocalLength;
  case cefMaxFocalLength: return &C.MaxFocalLength;
  case cefFocalLengthPower: return &C.FocalLengthPower;
  case cefPowerDOF: return &C.PowerDOF;
  case cefMinLengthDOF: return &C.MinLengthDOF;
  case cefMaxLengthDOF: return &C.MaxLengthDOF;
  case cefMinNearDOF: return &C.MinNearDOF;
  case cefMaxNearDOF: return &C.MaxNearDOF;
  case cefMinFarDOF: return &C.MinFarDOF;
  case cefMaxFarDOF: return &C.MaxFarDOF;
  // Callers must expect null. UpdateControls handles the two special fields before it
  // dereferences, and StoreControls tests the pointer.
  default: return nullptr;
  }
}

void CamSetElastic(TXCamera& C, TXElasticMode AMode, bool AOn)
{
  if (AOn)
    C.IncludeElastic(AMode);
  else
    C.ExcludeElastic(AMode);
}

}  // namespace

const char* CameraEditFieldName(TXCameraEditField AField)
{
  // The range check makes cefCount and other values outside the table give an empty string instead
  // of reading past its end.
  return AField >= 0 && AField < cefCount ? CamEditRows[AField].Name : "";
}

TCameraEditForm* GetCameraEditForm()
{
  return GetSlotWindow<TCameraEditForm>();
}

void FreeCameraEditForm()
{
  FreeSlotWindow<TCameraEditForm>();
}

TCameraEditForm* FindCameraEditForm()
{
  return WindowSlot<TCameraEditForm>().get();
}

TCameraEditForm::TCameraEditForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CameraEditForm");
  setWindowTitle("Camera Edit");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  CreateControls();
  // No camera is bound yet. SetCamera enables the window through UpdateControls.
  setEnabled(false);
  FCamera.OnEmptied = [this] { setEnabled(false); };
  // After a new map, a reload or a generation the window shows the camera as that left it.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { QTimer::singleShot(0, this, [this] { UpdateControls(); }); });
}

// Removes the handler that captures this window. A refill it has already queued is dropped by Qt,
// because the timer was given the window as its context object.
TCameraEditForm::~TCameraEditForm()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TCameraEditForm::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);
  const char* const GroupLabels[] = {"------ Restrict camera info ------", "------ Elastic camera info ------",
                                     "------ Free rotation info ------", ""};
  QGridLayout* Grids[4] = {};
  int Rows[4] = {};
  for (int G = 0; G < 4; ++G) {
    auto* Column = new QVBoxLayout;
    if (*GroupLabels[G])
      Column->addWidget(new QLabel(GroupLabels[G], this));
    Grids[G] = new QGridLayout;
    Column->addLayout(Grids[G]);
    Column->addStretch(1);
    Columns->addLayout(Column);
  }
  // One pass over the table makes all the edits. Each group has its own row counter, so rows of
  // one group stack up in its column in table order.
  for (Integer F = 0; F < cefCount; ++F) {
    const TCamEditRow& R = CamEditRows[F];
    auto* Edit = NamedControl(new QLineEdit(this), R.Name);
    Edit->setMinimumWidth(fontMetrics().horizontalAdvance("-0000.0000000") + 12);
    Edit->setProperty(cTagProperty, R.Tag);
    InstallCameraKeyFilter(Edit, R.Filter);
    // EditRestrictLeftXChange: the edit turns silver until the window is filled again.
    if (R.Filter != ckfNone)
      connect(Edit, &QLineEdit::textChanged, this, [this, F] {
        // Setting text from code emits textChanged too, so the flag keeps a refill from marking
        // its own edits. A wheel step is not a refill and does mark. Once marked, further typing
        // costs nothing.
        if (!FFilling && !FMarked[F])
          SetChangeMark(FEdits[F], FMarked[F] = true);
      });
    FEdits[F] = Edit;
    Grids[R.Group]->addWidget(new QLabel(R.Label, this), Rows[R.Group], 0);
    Grids[R.Group]->addWidget(Edit, Rows[R.Group]++, 1);
  }
  // Places a check box across both columns on the group's next free row. It relies on the counters
  // the loop above has advanced, so the boxes end up below the edits.
  const auto Box = [&](const char* AName, const char* ACaption, int AGroup) {
    auto* B = NamedControl(new QCheckBox(ACaption, this), AName);
    Grids[AGroup]->addWidget(B, Rows[AGroup]++, 0, 1, 2);
    return B;
  };
  FBounded = Box("CheckBoxBounded", "Bounded", cgRestrict);
  FTargetRaycast = Box("CheckBoxElasticEnableTargetRaycast", "Enable Target Raycast", cgElastic);
  FCameraRaycast = Box("CheckBoxElasticEnableCameraRaycast", "Enable Camera Raycast", cgElastic);
  FCameraRestrict = Box("CheckBoxElasticEnableCameraRestrict", "Restrict Enable ", cgElastic);
  FFreeRotation = Box("CheckBoxElasticEnableFreeRotation", "Free Rotation", cgFreeRotation);

  auto* Buttons = new QHBoxLayout;
  const struct { const char* Name; const char* Caption; void (TCameraEditForm::*Click)(); } Commands[] = {
      {"ButtonOK", "Apply", &TCameraEditForm::ButtonOKClick},
      {"ButtonRefresh", "Refresh", &TCameraEditForm::ButtonRefreshClick},
      {"ButtonSaveToFile", "SaveToFile", &TCameraEditForm::ButtonSaveToFileClick},
      {"ButtonLoadFromFile", "LoadFromFile", &TCameraEditForm::ButtonLoadFromFileClick}};
  for (const auto& C : Commands)
    Buttons->addWidget(AddWindowButton(this, C.Name, C.Caption, [this, Click = C.Click] { (this->*Click)(); }));
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);
}

void TCameraEditForm::SetCamera(TXCamera* ACamera)
{
  FCamera.Set(ACamera);
  UpdateControls();
}

void TCameraEditForm::UpdateControls()
{
  TXCamera* C = FCamera.Get();
  setEnabled(C != nullptr);
  if (!C)
    return;
  // The copies are only read here. They exist so that CamField can serve filling and storing
  // alike.
  TCamBlocks B{C->Restrict, C->Elastic, C->FreeRotation};
  const QChar Separator = CameraFormDecimalSeparator();
  // Must be set before the first setText, since the signal arrives during that call, and cleared
  // only after the last one.
  FFilling = true;
  for (Integer F = 0; F < cefCount; ++F) {
    QLineEdit* Edit = FEdits[F];
    // The interval time and the target height are taken first because CamField returns null for
    // them and the last branch dereferences its result.
    if (F == cefElasticIntervalTime)
      Edit->setText(QString::number(C->Elastic.IntervalTime));
    else if (F == cefRestrictTargetHeight)
      Edit->setText(FieldText(F, C->HeightTarget(), Separator));
    else
      Edit->setText(FieldText(F, *CamField(*C, B, F), Separator));
    // The edit now shows the camera's value again, so its mark goes. Testing the flag first avoids
    // restyling edits that were not marked.
    if (FMarked[F])
      SetChangeMark(Edit, FMarked[F] = false);
  }
  FTargetRaycast->setChecked(C->HasElastic(emTargetRaycast));
  FCameraRaycast->setChecked(C->HasElastic(emCameraRaycast));
  FCameraRestrict->setChecked(C->HasElastic(emCameraRestrict));
  FFreeRotation->setChecked(C->FreeRotationMode());
  FBounded->setChecked(C->Bounded);
  FFilling = false;
}

const QString& TCameraEditForm::FieldText(Integer AField, Double AValue, QChar ASeparator)
{
  TFieldText& T = FTexts[AField];
  // An empty text means none has been made yet. Comparing bytes instead of using == lets an
  // unchanged NaN count as equal and tells 0.0 from -0.0, which print differently. The returned
  // reference points into the cache and changes with the next new value for the same field.
  if (T.Text.isEmpty() || std::memcmp(&T.Value, &AValue, sizeof(AValue)) != 0 || T.Separator != ASeparator) {
    T.Value = AValue;
    T.Separator = ASeparator;
    T.Text = CamFixedText(AValue, ASeparator);
  }
  return T.Text;
}

void TCameraEditForm::StoreControls()
{
  TXCamera* C = FCamera.Get();
  if (!C)
    return;
  // Each field is read where it goes in: a number that does not read raises the conversion error
  // there, what was applied before it stays, and a block not yet applied keeps its old values.
  TXFieldReader Read(tfStopAtError);
  TCamBlocks B{C->Restrict, C->Elastic, C->FreeRotation};
  // Reads an inclusive run of fields in enum order, so the calls below depend on related fields
  // being neighbours in that enum. The table label names the field in an error.
  const auto Take = [&](Integer AFirst, Integer ALast) {
    for (Integer F = AFirst; F <= ALast; ++F)
      if (F == cefElasticIntervalTime)
        B.Elastic.IntervalTime = Read.Int(FEdits[F], CamEditRows[F].Label);
      else if (Single* Field = CamField(*C, B, F))
        *Field = Read.Float(FEdits[F], CamEditRows[F].Label);
  };
  // The target height against the old minimum, then the restriction record (which raises it to the
  // new one), the blocks, the modes, the lens, free rotation after its block, the depth of field.
  Take(cefRestrictLeftX, cefRestrictTargetHeightMin);
  C->SetHeightTarget(Read.Float(FEdits[cefRestrictTargetHeight], CamEditRows[cefRestrictTargetHeight].Label));
  // If a sphere value fails here, the target height has already been set, but the restriction
  // record is still the old one.
  Take(cefRestrictSphereHeight, cefRestrictSphereLengthMin);
  C->SetRestrictInfo(B.Restrict);
  // This run covers both the elastic and the free-rotation fields. They all land in the copies, so
  // an error here leaves both of the camera's blocks as they were.
  Take(cefElasticMoveVelocity, cefMaxHeightLerpFactor);
  CamSetElastic(*C, emTargetRaycast, FTargetRaycast->isChecked());
  CamSetElastic(*C, emCameraRaycast, FCameraRaycast->isChecked());
  CamSetElastic(*C, emCameraRestrict, FCameraRestrict->isChecked());
  C->Bounded = FBounded->isChecked();
  C->NearestGroupIndex = -1;
  // These values go straight into the camera one by one. An error among them leaves the earlier
  // ones applied, along with the modes and the bounded flag, while the two blocks below are not
  // yet assigned.
  Take(cefDistToGroups, cefFocalLengthPower);
  C->Elastic = B.Elastic;
  C->FreeRotation = B.Free;
  C->SetFreeRotationMode(FFreeRotation->isChecked());
  // Comes last and also writes directly, so a bad depth of field text leaves everything before it
  // in force.
  Take(cefPowerDOF, cefMaxFarDOF);
}

// The refill after a store shows the values as the camera holds them and clears the marks. If the
// store throws, the refill is skipped, so the typed texts and their marks remain for correction.
void TCameraEditForm::ButtonOKClick()
{
  StoreControls();
  UpdateControls();
}

// Typed values that were not applied are discarded, since every edit is filled from the camera
// again.
void TCameraEditForm::ButtonRefreshClick()
{
  UpdateControls();
}

// Writes what the camera holds, not what the edits show: typed values must be applied first to get
// into the file. A cancelled dialog or an empty name ends the method quietly.
void TCameraEditForm::ButtonSaveToFileClick()
{
  TXCamera* C = FCamera.Get();
  String Name;
  if (!C || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"SaveToFile", Name, cCameraConfigFilter) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  if (!C->SavePropertiesToFile(Name))
    MessageDlg(Utf8ToWide(Name + " cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

void TCameraEditForm::ButtonLoadFromFileClick()
{
  TXCamera* C = FCamera.Get();
  String Name;
  if (!C || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"LoadFromFile", Name, cCameraConfigFilter) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // The camera keeps its settings when the file does not read; the person is told.
  if (!C->LoadPropertiesFromFile(Name)) {
    MessageDlg(Utf8ToWide(Name + ": not a camera configuration file"), mtError, TMsgDlgButtons{mbOK});
    return;
  }
  // Reached only after a successful load. It replaces all the texts, including typed ones that
  // were not applied.
  UpdateControls();
}

void TCameraEditForm::FormMouseWheel(Integer AWheelDelta)
{
  auto* Edit = qobject_cast<QLineEdit*>(focusWidget());
  if (!Edit)
    return;
  const Integer Sign = AWheelDelta > 0 ? 1 : -1;
  const Integer Tag = CamTag(Edit);
  Integer Whole = 0;
  double Number = 0;
  // A whole-number edit steps by 10, so 50 becomes 60, and stays put if its text is not an
  // integer. A decimal edit steps by 0.1 and is rewritten with seven places, so 1.5 becomes
  // 1.6000000. The new text is only typed text until it is applied.
  if (Tag == 100 && TryStrToInt(Trim(QStringToAnsi(Edit->text())), Whole))
    Edit->setText(AnsiToQString(IntToStr(Whole + 10 * Sign)));
  else if (Tag == 200 && TryParseNumberText(Edit->text(), Number))
    Edit->setText(CamFixedText(Number + 0.1 * Sign));
}

void TCameraEditForm::wheelEvent(QWheelEvent* AEvent)
{
  GuardedCall([&] { FormMouseWheel(AEvent->angleDelta().y()); });
  AEvent->accept();
}

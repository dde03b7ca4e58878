/*
 * Builds and runs three linked Qt windows for editing camera tracks: the list window hands a
 * chosen track to the track window, which hands a chosen point and the list's camera to the point
 * window. Data goes two ways: Refresh copies the bound object into the controls, and the change
 * handlers copy a single control back into the object. Refresh must therefore write without
 * setting off those handlers, or showing an object would also edit it. A window is opened by
 * binding its object first and showing it second; when the bound object goes away, OnEmptied runs
 * Refresh and the window falls back to its empty state.
 */
#include "editor/shell/camera_track_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/project/camera_track.h"
#include "qvrbase/scene/camera.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Load and Save share this filter: the text before the bar is the label, the part after it the
// file mask.
const char* const cCameraTrackFilter = "camera|*.cam";
// The movement modes a track window offers: the list's five.
constexpr Integer cTrackMovementModes = 5;

// A text the window writes: its change handler does not hear of it.
void TrkShow(QWidget* AControl, const String& AText)
{
  TXFrmTools::SetControlText(AControl, AText);
}

// The time a track box shows: rounded to three decimals.
String TrkRounded(Single AValue)
{
  // The work is done in Double so that the scaling adds no Single error: 1.23456 becomes 1234.56,
  // rounds to 1235 and shows as 1.235. Only the shown text is rounded, not the track's own value.
  return FloatToStr(std::round(Double(AValue) * 1000) / 1000);
}

}  // namespace

// Callers in these windows use the result of this getter and its two siblings without a null
// check, so each must hand back a window.
TCameraTrackListEditForm* GetCameraTrackListEditForm()
{
  return GetSlotWindow<TCameraTrackListEditForm>();
}

TCameraTrackEditForm* GetCameraTrackEditForm()
{
  return GetSlotWindow<TCameraTrackEditForm>();
}

TCameraTrackPointEdit* GetCameraTrackPointEdit()
{
  return GetSlotWindow<TCameraTrackPointEdit>();
}

// The list window opens the track window and that one opens the point window; freeing runs the
// other way, so a window goes before the one that opens it.
void FreeCameraTrackForms()
{
  FreeSlotWindow<TCameraTrackPointEdit>();
  FreeSlotWindow<TCameraTrackEditForm>();
  FreeSlotWindow<TCameraTrackListEditForm>();
}

// ---- the track list window ----

TCameraTrackListEditForm::TCameraTrackListEditForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CameraTrackListEditForm");
  setWindowTitle("CameraTrackListEdit");
  CreateControls();
  // Set before the first Refresh, so a list that is freed later clears the rows instead of leaving
  // names of tracks that are gone.
  FList.OnEmptied = [this] { Refresh(); };
  // The handler captures this window, so the id is kept for the destructor to take it out again.
  // Without a main form the id stays 0 and nothing is registered.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FList.MapReplaced(); });
  Refresh();
}

// The main form would otherwise go on calling a handler whose window is destroyed. It is tested
// again here because it may be gone by the time this window is freed.
TCameraTrackListEditForm::~TCameraTrackListEditForm()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TCameraTrackListEditForm::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  FTracks = NamedControl(new QListWidget(this), "ListBoxTracks");
  Layout->addWidget(FTracks, 1);
  auto* Buttons = new QVBoxLayout;
  // Name, caption and handler of each button sit in one row; the order of the rows is the order of
  // the buttons from top to bottom.
  const struct { const char* Name; const char* Caption; void (TCameraTrackListEditForm::*Click)(); } Commands[] = {
      {"ButtonAdd", "Add", &TCameraTrackListEditForm::ButtonAddClick},
      {"ButtonDelete", "Delete", &TCameraTrackListEditForm::ButtonDeleteClick},
      {"ButtonEdit", "Edit", &TCameraTrackListEditForm::ButtonEditClick},
      {"ButtonClear", "Clear", &TCameraTrackListEditForm::ButtonClearClick},
      {"ButtonSetCurrent", "SetCurrent", &TCameraTrackListEditForm::ButtonSetCurrentClick},
      {"ButtonLoad", "Load", &TCameraTrackListEditForm::ButtonLoadClick},
      {"ButtonSave", "Save", &TCameraTrackListEditForm::ButtonSaveClick}};
  // Click is captured by value because the table is a local that ends with this method, while the
  // buttons go on using the handler.
  for (const auto& C : Commands)
    Buttons->addWidget(AddWindowButton(this, C.Name, C.Caption, [this, Click = C.Click] { (this->*Click)(); }));
  FEnable = NamedControl(new QCheckBox("Enable", this), "CheckBoxEnable");
  Buttons->addWidget(FEnable);
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);
  // itemClicked comes from the mouse alone, so the setCurrentRow in Refresh does not open the
  // track window.
  connect(FTracks, &QListWidget::itemClicked, this, Guarded([this] { ListBoxTracksClick(); }));
  connect(FEnable, &QCheckBox::toggled, this, Guarded([this] {
            if (FList)
              FList->SetEnable(FEnable->isChecked());
          }));
}

// A null list is allowed: Refresh then shows no rows and Enable unchecked.
void TCameraTrackListEditForm::SetCameraTrackList(TXCameraTrackList* AList)
{
  FList.Set(AList, true);
  Refresh();
}

void TCameraTrackListEditForm::Refresh()
{
  // The blocker lasts to the end of the method, so it covers the clearing, the filling and the
  // choice of the row.
  const QSignalBlocker Quiet(FTracks);
  FTracks->clear();
  TXCameraTrackList* L = FList.Get();
  if (L)
    for (Integer I = 0; I < L->GetCount(); ++I)
      FTracks->addItem(AnsiToQString(L->GetTrack(I)->Name));
  // Rows are added in track order, so a row number is also a track index. -1 leaves no row
  // selected.
  FTracks->setCurrentRow(L ? L->CurrentTrackIndex() : -1);
  TXFrmTools::SetControlBool(FEnable, L && L->Enable());
}

// The track window writes a new name straight into the track without telling this window; reading
// everything again on activation brings the row up to date. The event also comes when the window
// loses activation, which isActiveWindow filters out.
void TCameraTrackListEditForm::changeEvent(QEvent* AEvent)
{
  TForm::changeEvent(AEvent);
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
    GuardedCall([this] { Refresh(); });
}

// Turns the selection into an index the commands can use, or -1. It covers an unbound list, no
// selection (Qt gives row -1) and a row whose track no longer exists, so callers need only test
// for a negative result.
Integer TCameraTrackListEditForm::SelectedRow() const
{
  const Integer Row = FTracks->currentRow();
  return FList && FList->GetTrack(Row) ? Row : -1;
}

void TCameraTrackListEditForm::ButtonAddClick()
{
  TXCameraTrackList* L = FList.Get();
  if (!L)
    return;
  // The track is added before the name is asked for, so cancelling the question does not take it
  // back: it stays under the default name. The number is the count after adding, less one: a list
  // that held two tracks now counts 3 and offers CameraTrack2.
  TXCameraTrack* Track = L->AddTrack();
  const String Default = "CameraTrack" + IntToStr(L->GetCount() - 1);
  WideString Answer = AnsiToWide(Default);
  Track->Name = Dialogs().InputQuery(u"CameraTrack", u"Name", Answer) ? WideToAnsi(Answer) : Default;
  TCameraTrackEditForm* Editor = GetCameraTrackEditForm();
  Editor->SetCameraTrack(Track);
  Editor->show();
  // Comes after the naming, since the row text is read from the track's Name.
  Refresh();
}

void TCameraTrackListEditForm::ButtonDeleteClick()
{
  const Integer Row = SelectedRow();
  if (Row < 0)
    return;
  FList->DeleteTrack(Row);
  // The track window is unbound and hidden whichever track it was showing. If it was visible, its
  // hideEvent takes the point window down with it.
  TCameraTrackEditForm* Editor = GetCameraTrackEditForm();
  Editor->SetCameraTrack(nullptr);
  Editor->hide();
  Refresh();
}

void TCameraTrackListEditForm::ButtonEditClick()
{
  const Integer Row = SelectedRow();
  if (Row < 0)
    return;
  TCameraTrackEditForm* Editor = GetCameraTrackEditForm();
  Editor->SetCameraTrack(FList->GetTrack(Row));
  Editor->show();
}

void TCameraTrackListEditForm::ButtonClearClick()
{
  if (!FList)
    return;
  FList->Clear();
  // Here the track window stays open but is disabled by its empty binding. Since it is not hidden,
  // its hideEvent does not run, and the point window has to be hidden directly.
  TCameraTrackEditForm* Editor = GetCameraTrackEditForm();
  Editor->SetCameraTrack(nullptr);
  GetCameraTrackPointEdit()->hide();
  Refresh();
}

void TCameraTrackListEditForm::ButtonSetCurrentClick()
{
  // The row goes to the list as Qt gives it, without SelectedRow, so it is -1 when nothing is
  // selected.
  if (FList)
    FList->SetCurrentTrackIndex(FTracks->currentRow());
}

// One click on a track does two things: it opens the track for editing and makes it the list's
// current one.
void TCameraTrackListEditForm::ListBoxTracksClick()
{
  ButtonEditClick();
  ButtonSetCurrentClick();
}

void TCameraTrackListEditForm::ButtonLoadClick()
{
  // The list is tested first, so an unbound window does not even open the dialog. A cancelled
  // dialog and an empty name both end the command quietly.
  String Name;
  if (!FList || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load", Name, cCameraTrackFilter) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A file that does not read leaves the tracks as they were (the reader's message is shown).
  if (!FList->LoadFromFile(Name))
    throw Exception(Name + ": no such camera track file");
  // Reached only after a successful read; the throw above leaves the rows alone, and they still
  // match the unchanged tracks.
  Refresh();
}

void TCameraTrackListEditForm::ButtonSaveClick()
{
  String Name;
  if (!FList || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name, cCameraTrackFilter) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A failed write is raised as an exception carrying the file name, so it does not pass for a
  // finished save.
  if (!FList->SaveToFile(Name))
    throw Exception(Name + " cannot be written");
}

// ---- the track window ----

TCameraTrackEditForm::TCameraTrackEditForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CameraTrackEditForm");
  setWindowTitle("CameraTrackEdit");
  CreateControls();
  // A track deleted elsewhere empties the binding, and Refresh then disables the whole window.
  FTrack.OnEmptied = [this] { Refresh(); };
  Refresh();
}

TCameraTrackEditForm::~TCameraTrackEditForm() = default;

void TCameraTrackEditForm::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  FPoints = NamedControl(new QListWidget(this), "ListBoxPoints");
  Left->addWidget(FPoints, 1);
  auto* Buttons = new QGridLayout;
  const struct { const char* Name; const char* Caption; void (TCameraTrackEditForm::*Click)(); } Commands[] = {
      {"ButtonAdd", "Add", &TCameraTrackEditForm::ButtonAddClick},
      {"ButtonInsert", "Insert", &TCameraTrackEditForm::ButtonInsertClick},
      {"ButtonEdit", "Edit", &TCameraTrackEditForm::ButtonEditClick},
      {"ButtonDelete", "Delete", &TCameraTrackEditForm::ButtonDeleteClick},
      {"ButtonClear", "Clear", &TCameraTrackEditForm::ButtonClearClick},
      {"ButtonView", "View", &TCameraTrackEditForm::ButtonViewClick}};
  // Place counts the buttons and lays them out three to a row: Clear is the fifth, so Place is 4,
  // which gives row 1, column 1.
  int Place = 0;
  for (const auto& C : Commands) {
    Buttons->addWidget(AddWindowButton(this, C.Name, C.Caption, [this, Click = C.Click] { (this->*Click)(); }), Place / 3,
                       Place % 3);
    ++Place;
  }
  Left->addLayout(Buttons);
  Layout->addLayout(Left, 1);

  auto* Fields = new QFormLayout;
  Fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  FName = NamedControl(new QLineEdit(this), "EditName");
  // The items are added in mode order, so the index of an item is the numeric value of its mode.
  // Refresh and FieldChanged cast between the two and depend on this.
  FMovementMode = NamedControl(new QComboBox(this), "ComboBoxMovementMode");
  for (Integer M = 0; M < cTrackMovementModes; ++M)
    FMovementMode->addItem(MovementModeNames[M]);
  FSmooth = NamedControl(new QCheckBox("Smooth", this), "CheckBoxSmooth");
  FTargetInterval = NamedControl(new QLineEdit(this), "EditSmoothTargetMoveStepInterval");
  FTargetStep = NamedControl(new QLineEdit(this), "EditSmoothTargetMoveStep");
  FCameraInterval = NamedControl(new QLineEdit(this), "EditSmoothCameraMoveStepInterval");
  FCameraStep = NamedControl(new QLineEdit(this), "EditSmoothCameraMoveStep");
  FAcceleration = NamedControl(new QLineEdit(this), "EditAccelerationFactor");
  const auto UpDown = [this](const char* AName, const char* AEdit) {
    auto* Spin = NamedControl(new QSpinBox(this), AName);
    // A QSpinBox owns its inner line edit from construction; naming it lets the edit part be found
    // under a name of its own.
    Spin->findChild<QLineEdit*>()->setObjectName(AEdit);
    return Spin;
  };
  FStartPoint = UpDown("UpDownSmoothStartPoint", "EditSmoothStartPoint");
  FEndPoint = UpDown("UpDownSmoothEndPoint", "EditSmoothEndPoint");
  FTargetTime = NamedControl(new QLineEdit(this), "EditSmoothMoveTime");
  FCameraTime = NamedControl(new QLineEdit(this), "EditSmoothCameraMoveTime");
  Fields->addRow("Name", FName);
  Fields->addRow("MovementMode", FMovementMode);
  Fields->addRow(FSmooth);
  Fields->addRow("SmoothTargetMoveStepInterval", FTargetInterval);
  Fields->addRow("SmoothTargetMoveStep", FTargetStep);
  Fields->addRow("SmoothCameraMoveStepInterval", FCameraInterval);
  Fields->addRow("SmoothCameraMoveStep", FCameraStep);
  Fields->addRow("AccelerationFactor", FAcceleration);
  Fields->addRow("SmoothStartPoint", FStartPoint);
  Fields->addRow("SmoothEndPoint", FEndPoint);
  Fields->addRow("SmoothMoveTime", FTargetTime);
  Fields->addRow("SmoothCameraMoveTime", FCameraTime);
  Layout->addLayout(Fields, 1);

  // textChanged also fires when code sets the text, unlike textEdited, which is why Refresh has to
  // go through TrkShow.
  for (QLineEdit* Edit : {FName, FTargetInterval, FTargetStep, FCameraInterval, FCameraStep, FAcceleration})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  connect(FMovementMode, &QComboBox::currentIndexChanged, this, Guarded([this] { FieldChanged(FMovementMode); }));
  connect(FSmooth, &QCheckBox::toggled, this, Guarded([this] { FieldChanged(FSmooth); }));
  connect(FStartPoint, &QSpinBox::valueChanged, this, Guarded([this] { FieldChanged(FStartPoint); }));
  connect(FEndPoint, &QSpinBox::valueChanged, this, Guarded([this] { FieldChanged(FEndPoint); }));
  // The time boxes have their own handler because a time is not a plain field here: the track
  // works it out, and setting it changes the step.
  connect(FTargetTime, &QLineEdit::textChanged, this, Guarded([this] { TimeChanged(true); }));
  connect(FCameraTime, &QLineEdit::textChanged, this, Guarded([this] { TimeChanged(false); }));
  // The first click of a double click already counts as a click, so the point is viewed before its
  // window opens.
  connect(FPoints, &QListWidget::itemClicked, this, Guarded([this] { ButtonViewClick(); }));
  connect(FPoints, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonEditClick(); }));
}

// Null unbinds the window, as the list window does after deleting or clearing tracks.
void TCameraTrackEditForm::SetCameraTrack(TXCameraTrack* ATrack)
{
  FTrack.Set(ATrack);
  Refresh();
}

// Asks the track for the time afresh on each call, so it must run after the fields the time
// depends on have been written.
void TCameraTrackEditForm::ShowTime(bool ATarget)
{
  TXCameraTrack* T = FTrack.Get();
  if (T)
    TrkShow(ATarget ? FTargetTime : FCameraTime, TrkRounded(ATarget ? T->GetSmoothMoveTime() : T->GetSmoothLocalMoveTime()));
}

// The order matters: the spin boxes get their range before their values, because a QSpinBox cuts a
// value down to the range it has at that moment. Without a track the method stops after the list
// and the ranges; the other controls keep their last contents, disabled.
void TCameraTrackEditForm::Refresh()
{
  TXCameraTrack* T = FTrack.Get();
  setEnabled(T != nullptr);
  {
    const QSignalBlocker Quiet(FPoints);
    FPoints->clear();
    for (Integer I = 0; T && I < T->PointCount(); ++I)
      FPoints->addItem(QString::number(I));
  }
  const Integer Count = T ? T->PointCount() : 0;
  FRangeMax = Count - 1;
  for (QSpinBox* Spin : {FStartPoint, FEndPoint}) {
    // Narrowing the range can move the current value and emit valueChanged. Going from a track of
    // ten points to one of three would push 9 down to 2, and FieldChanged would write that 2 into
    // the newly bound track.
    const QSignalBlocker Quiet(Spin);
    // Why: a spin box cannot hold a maximum below its minimum; without points the range 0 .. -1
    // stands as 0 .. 0 (PointRangeMax says -1): the box shows 0 and steps nowhere.
    Spin->setRange(0, std::max(FRangeMax, 0));
  }
  if (!T)
    return;
  {
    const QSignalBlocker Quiet(FMovementMode);
    // A mode the list does not offer shows as no selection. The track keeps that mode, because the
    // blocker silences this change and FieldChanged ignores index -1.
    FMovementMode->setCurrentIndex(T->MovementMode() < cTrackMovementModes ? Integer(T->MovementMode()) : -1);
  }
  TrkShow(FName, T->Name);
  TrkShow(FTargetInterval, IntToStr(T->SmoothMoveStepInterval));
  TrkShow(FTargetStep, FloatToStr(T->SmoothMoveStep));
  TrkShow(FCameraInterval, IntToStr(T->SmoothLocalMoveStepInterval));
  TrkShow(FCameraStep, FloatToStr(T->SmoothLocalMoveStep));
  TrkShow(FAcceleration, FloatToStr(T->AccelerationFactor));
  TXFrmTools::SetControlBool(FSmooth, T->Smooth());
  {
    // The values are fitted to the range for display only; with the signals blocked the track
    // keeps its own numbers. With four points an end point of 9 shows as 3, and with none it shows
    // as 0. A start point above the range is cut by the spin box itself.
    const QSignalBlocker QuietStart(FStartPoint), QuietEnd(FEndPoint);
    FStartPoint->setValue(std::max(T->SmoothStartPoint, 0));
    FEndPoint->setValue(Count > 0 ? std::min(T->SmoothEndPoint, Count - 1) : 0);
  }
  ShowTime(true);
  ShowTime(false);
}

// Runs on every keystroke, not when the input is finished. Clearing an interval box and typing 25
// writes the default 100, then 2, then 25.
void TCameraTrackEditForm::FieldChanged(QWidget* AControl)
{
  TXCameraTrack* T = FTrack.Get();
  if (!T)
    return;
  // These mark which travel times the change affects, so only those are shown again at the end.
  // The name, the movement mode and Smooth affect neither.
  bool Target = false, Camera = false;
  if (AControl == FName) {
    T->Name = QStringToAnsi(FName->text());
  } else if (AControl == FMovementMode) {
    // With nothing selected the index is -1, which must not be cast to a mode; the track keeps the
    // one it has.
    if (FMovementMode->currentIndex() >= 0)
      T->SetMovementMode(TXMovementMode(FMovementMode->currentIndex()));
  } else if (AControl == FSmooth) {
    T->SetSmooth(FSmooth->isChecked());
  } else if (AControl == FTargetInterval) {
    T->SmoothMoveStepInterval = TXFrmTools::GetEditInt(FTargetInterval, 100);
    Target = true;
  } else if (AControl == FTargetStep) {
    T->SmoothMoveStep = TXFrmTools::GetEditFloat(FTargetStep, 1.0f);
    Target = true;
  } else if (AControl == FCameraInterval) {
    T->SmoothLocalMoveStepInterval = TXFrmTools::GetEditInt(FCameraInterval, 100);
    Camera = true;
  } else if (AControl == FCameraStep) {
    T->SmoothLocalMoveStep = TXFrmTools::GetEditFloat(FCameraStep, 1.0f);
    Camera = true;
  } else if (AControl == FAcceleration) {
    T->AccelerationFactor = TXFrmTools::GetEditFloat(FAcceleration, 0.5f);
    // The acceleration factor is shared by the target path and the camera path, so both times are
    // shown again.
    Target = Camera = true;
  } else if (AControl == FStartPoint || AControl == FEndPoint) {
    (AControl == FStartPoint ? T->SmoothStartPoint : T->SmoothEndPoint) = static_cast<QSpinBox*>(AControl)->value();
    Target = Camera = true;
  }
  // ShowTime writes quietly. If TimeChanged heard it, the time rounded to three decimals would be
  // turned back into a step and overwrite the exact one just typed.
  if (Target)
    ShowTime(true);
  if (Camera)
    ShowTime(false);
}

// The reverse of FieldChanged: the user gives a time, the track derives the step from it, and the
// step box shows the result. The time box itself is not rewritten, so typing in it is not
// disturbed.
void TCameraTrackEditForm::TimeChanged(bool ATarget)
{
  TXCameraTrack* T = FTrack.Get();
  if (!T)
    return;
  // Text that is no number counts as a time of 1.0. The test below is written as a negation so
  // that a NaN is turned away along with zero and negative times.
  const Single Time = TXFrmTools::GetEditFloat(ATarget ? FTargetTime : FCameraTime, 1.0f);
  // Why: a travel time of 0 or less gives no step (0 divides, a negative one runs backwards): the
  // step stays as it was.
  if (!(Time > 0))
    return;
  if (ATarget) {
    T->SetSmoothMoveTime(Time);
    // The box shows the step rounded while the track keeps it in full: a step of 0.33333 reads
    // 0.333 until the next Refresh shows the whole value.
    TrkShow(FTargetStep, TrkRounded(T->SmoothMoveStep));
  } else {
    T->SetSmoothLocalMoveTime(Time);
    TrkShow(FCameraStep, TrkRounded(T->SmoothLocalMoveStep));
  }
}

// Follows the same rule as in the list window: -1 for no track, no selection or no such point. A
// result of 0 or more also means FTrack is bound, so callers use it without another test.
Integer TCameraTrackEditForm::SelectedRow() const
{
  const Integer Row = FPoints->currentRow();
  return FTrack && FTrack->GetPoint(Row) ? Row : -1;
}

// The camera is passed on so that GetCurrent in the point window has something to read. If the
// track belongs to no list, the point window keeps the camera it was given before.
void TCameraTrackEditForm::OpenPoint(TXCameraTrackPoint* APoint)
{
  TCameraTrackPointEdit* Editor = GetCameraTrackPointEdit();
  Editor->SetCameraTrackPoint(APoint);
  if (TXCameraTrackList* L = FTrack ? FTrack->List() : nullptr)
    Editor->SetCurrentCamera(L->Camera());
  Editor->show();
}

void TCameraTrackEditForm::ButtonAddClick()
{
  if (!FTrack)
    return;
  TXCameraTrackPoint* P = FTrack->AddPoint();
  // The new point changes the count, so the rows and the limits of the start and end boxes are
  // rebuilt before the point window opens.
  Refresh();
  OpenPoint(P);
}

void TCameraTrackEditForm::ButtonInsertClick()
{
  const Integer Row = SelectedRow();
  if (Row < 0)
    return;
  TXCameraTrackPoint* P = FTrack->InsertPoint(Row);
  // The rows are labelled with plain indices, so an insertion calls for the whole list to be
  // numbered again.
  Refresh();
  OpenPoint(P);
}

void TCameraTrackEditForm::ButtonEditClick()
{
  const Integer Row = SelectedRow();
  if (Row >= 0)
    OpenPoint(FTrack->GetPoint(Row));
}

void TCameraTrackEditForm::ButtonDeleteClick()
{
  const Integer Row = SelectedRow();
  if (Row < 0)
    return;
  // The point window is not addressed here; if it was showing this point, its own binding empties
  // and it disables itself.
  FTrack->DeletePoint(Row);
  Refresh();
}

void TCameraTrackEditForm::ButtonClearClick()
{
  if (!FTrack)
    return;
  FTrack->Clear();
  Refresh();
}

// Serves the View button and also each single click in the point list, so merely selecting a point
// with the mouse moves to it and makes it the track's current index.
void TCameraTrackEditForm::ButtonViewClick()
{
  const Integer Row = SelectedRow();
  if (Row < 0)
    return;
  FTrack->MoveToPoint(Row);
  FTrack->SetCurrentIndex(Row);
}

void TCameraTrackEditForm::hideEvent(QHideEvent* AEvent)
{
  TForm::hideEvent(AEvent);
  // The slot is read directly because the point window may not exist, for instance after
  // FreeCameraTrackForms has freed it first. It is only hidden, and its binding stays.
  if (TCameraTrackPointEdit* Points = WindowSlot<TCameraTrackPointEdit>().get())
    Points->hide();
}

// ---- the track point window ----

TCameraTrackPointEdit::TCameraTrackPointEdit(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CameraTrackPointEdit");
  setWindowTitle("CameraTrackPointEdit");
  CreateControls();
  FPoint.OnEmptied = [this] { Refresh(); };
  Refresh();
}

TCameraTrackPointEdit::~TCameraTrackPointEdit() = default;

void TCameraTrackPointEdit::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  // ANames must hold at least ACount entries. They are added in order, so an item's index equals
  // the mode value that Refresh and FieldChanged exchange with the point.
  const auto Combo = [this](const char* AName, const char* const* ANames, int ACount) {
    auto* C = NamedControl(new QComboBox(this), AName);
    for (int I = 0; I < ACount; ++I)
      C->addItem(ANames[I]);
    return C;
  };
  // Builds a coordinate row and returns its edit. The edit is read-only and has no change handler:
  // a coordinate changes through the button beside it or through GetCurrent.
  const auto Coordinate = [this](QFormLayout* AFields, const char* ALabel, const char* AEdit, const char* AButton,
                                 bool ATarget) {
    auto* Row = new QHBoxLayout;
    auto* Edit = NamedControl(new QLineEdit(this), AEdit);
    Edit->setReadOnly(true);
    // Reserves room for three signed values of four digits and three decimals, with 12 pixels to
    // spare, so that such a coordinate is not cut off.
    Edit->setMinimumWidth(fontMetrics().horizontalAdvance("(-0000.000; -0000.000; -0000.000)") + 12);
    auto* Dots = NamedControl(new QToolButton(this), AButton);
    Dots->setText("...");
    connect(Dots, &QToolButton::clicked, this, Guarded([this, ATarget] { CoordinateButtonClick(ATarget); }));
    Row->addWidget(Edit, 1);
    Row->addWidget(Dots);
    AFields->addRow(ALabel, Row);
    return Edit;
  };
  // Builds one side of the point, target or camera, and stores the new controls in the members
  // passed by reference. Both calls must come before the connect loops below, which read those
  // members.
  const auto Group = [&](const char* ACaption, bool ATarget, QLineEdit*& ACoord, QLineEdit*& AInterval, QLineEdit*& AStep,
                         QComboBox*& ALerp, QComboBox*& AAcceleration) {
    auto* Box = new QGroupBox(ACaption, this);
    auto* Fields = new QFormLayout(Box);
    Fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const char* Side = ATarget ? "" : "Local";
    ACoord = Coordinate(Fields, ATarget ? "TargetCoord" : "LocalEyeCoord", ATarget ? "EditTargetCoord" : "EditLocalEyeCoord",
                        ATarget ? "SpeedButtonTargetCoord" : "SpeedButtonLocalEyeCoord", ATarget);
    AInterval = NamedControl(new QLineEdit(Box), ATarget ? "EditMoveStepInterval" : "EditLocalMoveStepInterval");
    AStep = NamedControl(new QLineEdit(Box), ATarget ? "EditMoveStep" : "EditLocalMoveStep");
    ALerp = Combo(ATarget ? "ComboBoxLerpModeMove" : "ComboBoxLerpModeLocalMove", CameraLerpModeNames, 2);
    AAcceleration = Combo(ATarget ? "ComboBoxAccelerationModeMove" : "ComboBoxAccelerationModeLocalMove",
                          CameraAccelerationModeNames, 4);
    // The temporary String lives until the addRow call is over, and by then Qt has made its own
    // copy of the label. The prefix gives MoveStep for the target and LocalMoveStep for the
    // camera.
    Fields->addRow(String(String(Side) + "MoveStepInterval").c_str(), AInterval);
    Fields->addRow(String(String(Side) + "MoveStep").c_str(), AStep);
    Fields->addRow("LerpMode", ALerp);
    Fields->addRow("AccelerationMode", AAcceleration);
    Fields->addRow(AddWindowButton(Box, ATarget ? "ButtonGetCurrentTarget" : "ButtonGetCurrentCamera", "GetCurrent",
                                   [this, ATarget] { GetCurrentClick(ATarget); }));
    Layout->addWidget(Box);
  };
  Group("TargetMove", true, FTargetCoord, FMoveInterval, FMoveStep, FLerpMove, FAccelerationMove);
  Group("CameraMove", false, FEyeCoord, FLocalInterval, FLocalStep, FLerpLocal, FAccelerationLocal);
  auto* Rotation = new QFormLayout;
  Rotation->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  FRotationMode = Combo("ComboBoxRotationMode", CameraRotationModeNames, 4);
  Rotation->addRow("RotationMode", FRotationMode);
  Layout->addLayout(Rotation);

  for (QLineEdit* Edit : {FMoveInterval, FMoveStep, FLocalInterval, FLocalStep})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  for (QComboBox* C : {FRotationMode, FLerpMove, FAccelerationMove, FLerpLocal, FAccelerationLocal})
    connect(C, &QComboBox::currentIndexChanged, this, Guarded([this, C] { FieldChanged(C); }));
}

void TCameraTrackPointEdit::SetCameraTrackPoint(TXCameraTrackPoint* APoint)
{
  FPoint.Set(APoint);
  Refresh();
}

// No Refresh is needed, since no control shows the camera; it is read only when GetCurrent is
// clicked.
void TCameraTrackPointEdit::SetCurrentCamera(TQVRCamera* ACamera)
{
  FCamera.Set(ACamera);
}

// Without a point the window is only disabled, and the last values stay visible.
void TCameraTrackPointEdit::Refresh()
{
  TXCameraTrackPoint* P = FPoint.Get();
  setEnabled(P != nullptr);
  if (!P)
    return;
  TXFrmTools::SetControlInt(FRotationMode, Integer(P->RotationMode));
  TXFrmTools::SetControlInt(FLerpMove, P->LerpModeMove);
  TXFrmTools::SetControlInt(FAccelerationMove, P->AccelerationModeMove);
  TXFrmTools::SetControlInt(FLerpLocal, P->LerpModeLocalMove);
  TXFrmTools::SetControlInt(FAccelerationLocal, P->AccelerationModeLocalMove);
  TrkShow(FTargetCoord, P->TargetCoord()->GetAsString());
  TrkShow(FEyeCoord, P->LocalEyeCoord()->GetAsString());
  TrkShow(FMoveInterval, IntToStr(P->MoveStepInterval));
  TrkShow(FMoveStep, FloatToStr(P->MoveStep));
  TrkShow(FLocalInterval, IntToStr(P->LocalMoveStepInterval));
  TrkShow(FLocalStep, FloatToStr(P->LocalMoveStep));
}

// Copies one control into the point. Unlike in the track window, no shown value is derived from
// another here, so nothing has to be refreshed afterwards.
void TCameraTrackPointEdit::FieldChanged(QWidget* AControl)
{
  TXCameraTrackPoint* P = FPoint.Get();
  if (!P)
    return;
  // No selection counts as the first mode: index -1 is raised to 0, where a bare cast to Byte
  // would give 255.
  const auto Index = [](QComboBox* ACombo) { return Byte(std::max(ACombo->currentIndex(), 0)); };
  if (AControl == FRotationMode)
    P->RotationMode = TXCameraRotationMode(Index(FRotationMode));
  else if (AControl == FLerpMove)
    P->LerpModeMove = TXCameraLerpMode(Index(FLerpMove));
  else if (AControl == FAccelerationMove)
    P->AccelerationModeMove = TXCameraAccelerationMode(Index(FAccelerationMove));
  else if (AControl == FLerpLocal)
    P->LerpModeLocalMove = TXCameraLerpMode(Index(FLerpLocal));
  else if (AControl == FAccelerationLocal)
    P->AccelerationModeLocalMove = TXCameraAccelerationMode(Index(FAccelerationLocal));
  else if (AControl == FMoveInterval)
    P->MoveStepInterval = TXFrmTools::GetEditInt(FMoveInterval, 100);
  else if (AControl == FMoveStep)
    P->MoveStep = TXFrmTools::GetEditFloat(FMoveStep, 1.0f);
  else if (AControl == FLocalInterval)
    P->LocalMoveStepInterval = TXFrmTools::GetEditInt(FLocalInterval, 100);
  else if (AControl == FLocalStep)
    P->LocalMoveStep = TXFrmTools::GetEditFloat(FLocalStep, 1.0f);
}

void TCameraTrackPointEdit::CoordinateButtonClick(bool ATarget)
{
  TXCameraTrackPoint* P = FPoint.Get();
  if (!P)
    return;
  TQVRCoordinates* C = ATarget ? P->TargetCoord() : P->LocalEyeCoord();
  // The vector editor works on copies, and the coordinate object then takes all three values in
  // one call. Its return value is not used, so SetPoint and Refresh run however the editor was
  // closed.
  Single X = C->X(), Y = C->Y(), Z = C->Z();
  GetVectorEditorForm()->Execute(X, Y, Z);
  C->SetPoint(X, Y, Z);
  Refresh();
}

// Takes over the position as it is at the click; moving the camera or its target later does not
// change the point. Without a point or a camera nothing happens.
void TCameraTrackPointEdit::GetCurrentClick(bool ATarget)
{
  TXCameraTrackPoint* P = FPoint.Get();
  TQVRCamera* Camera = FCamera.Get();
  if (!P || !Camera)
    return;
  // A camera may have no target object; the point then keeps its target coordinate.
  if (ATarget) {
    if (TQVRBaseSceneObject* Target = Camera->TargetObject())
      P->TargetCoord()->SetAsAffineVector(Target->Position()->GetAsAffineVector());
  } else {
    P->LocalEyeCoord()->SetAsAffineVector(Camera->Position()->GetAsAffineVector());
  }
  Refresh();
}

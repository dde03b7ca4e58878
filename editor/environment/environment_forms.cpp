/*
 * Runs three tool windows that edit objects they only point to: the map's environment, its clock
 * and the project's cadencer. Binding a window stores the pointer and fills the controls from the
 * object; a user's change then goes through the control's handler straight to that object. Refills
 * must not pass through those handlers, or rounded and range-limited numbers would replace the
 * real ones. Handlers test the pointer first, since the windows can be shown unbound. The clock
 * window also refills itself on a timer, while the other two refill only when bound or, for the
 * environment, after a file was opened.
 */
#include "editor/environment/environment_forms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/cloud_forms.h"
#include "editor/environment/color_table_forms.h"
#include "editor/environment/environment_controls.h"
#include "editor/environment/sky_forms.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/tool_timer.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/project/project.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/scene.h"
#include "rtl/format.h"
#include "rtl/numbers.h"

namespace {

// A slot of the cadencer window: a left click is its click, a right-button release its mouse-up.
class TEfSlotButton : public QToolButton
{
public:
  // The base class reports clicks for the left button only, so the right button needs this
  // separate handler.
  TEfSlotButton(QWidget* AParent, std::function<void()> ARightUp) : QToolButton(AParent), FRightUp(std::move(ARightUp)) {}

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override
  {
    // The base class handles the release first, so the button has finished its own press handling
    // before the handler changes its text and tag.
    QToolButton::mouseReleaseEvent(AEvent);
    if (AEvent->button() == Qt::RightButton)
      GuardedCall(FRightUp);
  }

private:
  std::function<void()> FRightUp;
};

// The row number is the field number used throughout the date-time window: DtmLabels, the Values
// array in UpdateControls and the switch in UpDownChange follow the same order. A new or moved
// field has to change in all four places.
const char* const DtmFields[8][2] = {
  {"UpDownYear", "EditYear"},     {"UpDownMonth", "EditMonth"},   {"UpDownDay", "EditDay"},
  {"UpDownHour", "EditHour"},     {"UpDownMinute", "EditMinute"}, {"UpDownSecond", "EditSecond"},
  {"UpDownSpeedFactor", "EditSpeedFactor"}, {"UpDownNormalSpeedFactor", "EditNormalSpeedFactor"},
};
const char* const DtmLabels[8] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "SpeedFactor", "NormalSpeedFactor"};

}  // namespace

// ---- the environment window

TEnvironmentForm::TEnvironmentForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("EnvironmentForm");
  setWindowTitle("Environment");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  // The table pairs an object name and caption with a member function, so one loop can build the
  // buttons in the order they appear in the window.
  const struct
  {
    const char* Name;
    const char* Caption;
    void (TEnvironmentForm::*Click)();
  } Buttons[] = {
    {"ButtonDateTimeManager", "DateTimeManager", &TEnvironmentForm::ButtonDateTimeManagerClick},
    {"ButtonColorTableInterface", "ColorTableInterface", &TEnvironmentForm::ButtonColorTableInterfaceClick},
    {"ButtonSkyDome", "SkyDome", &TEnvironmentForm::ButtonSkyDomeClick},
    {"ButtonAir", "Air", &TEnvironmentForm::ButtonAirClick},
    {"ButtonCloudsBlock", "CloudsBlock", &TEnvironmentForm::ButtonCloudsBlockClick},
    {"ButtonLightSourceManager", "LightSourceManager", &TEnvironmentForm::ButtonLightSourceManagerClick},
    {"ButtonLensFlare", "LensFlare", &TEnvironmentForm::ButtonLensFlareClick},
    {"ButtonMoon", "Moon", &TEnvironmentForm::ButtonMoonClick},
    {"ButtonParticleCubeManager", "ParticleCubeManager", &TEnvironmentForm::ButtonParticleCubeManagerClick},
  };
  // Click is copied into the lambda because the table is local to the constructor and is gone by
  // the time a button is pressed.
  for (const auto& B : Buttons)
    Layout->addWidget(EnvButton(this, B.Name, B.Caption, [this, Click = B.Click] { (this->*Click)(); }));
  CheckBoxVisible = EnvCheckBox(this, "CheckBoxVisible", "Visible", [this] { CheckBoxVisibleClick(); });
  CheckBoxActive = EnvCheckBox(this, "CheckBoxActive", "Active", [this] { CheckBoxActiveClick(); });
  Layout->addWidget(CheckBoxVisible);
  Layout->addWidget(CheckBoxActive);
  Layout->addLayout(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); }, [this] { ButtonSaveAsClick(); }));
}

// A null value unbinds the window: the check boxes keep their last state, but their handlers then
// do nothing.
void TEnvironmentForm::SetEnvironment(TXEnvironment* AValue)
{
  FEnvironment = AValue;
  UpdateControls();
}

void TEnvironmentForm::UpdateControls()
{
  if (!FEnvironment)
    return;
  // EnvShow blocks the change signal, so filling the box does not call CheckBoxVisibleClick and
  // write the flag back.
  EnvShow(CheckBoxVisible, FEnvironment->EnvVisible);
  EnvShow(CheckBoxActive, FEnvironment->Active);
}

void TEnvironmentForm::ButtonDateTimeManagerClick()
{
  if (!FEnvironment)
    return;
  // The window is bound before it is shown, so it comes up already filled from this environment's
  // clock. The handlers for the other parts keep the same order.
  GetDateTimeManagerForm()->SetDateTimeManager(FEnvironment->DateTimeManager());
  ShowToolWindow(*GetDateTimeManagerForm());
}

void TEnvironmentForm::ButtonColorTableInterfaceClick()
{
  if (!FEnvironment)
    return;
  GetColorTableInterfaceForm()->SetEnvironment(FEnvironment);
  ShowToolWindow(*GetColorTableInterfaceForm());
}

void TEnvironmentForm::ButtonSkyDomeClick()
{
  if (!FEnvironment)
    return;
  GetSkyDomeForm()->SetSkyDome(FEnvironment->SkyDome());
  ShowToolWindow(*GetSkyDomeForm());
}

void TEnvironmentForm::ButtonAirClick()
{
  if (!FEnvironment)
    return;
  GetAirForm()->SetAir(FEnvironment->Air());
  ShowToolWindow(*GetAirForm());
}

void TEnvironmentForm::ButtonCloudsBlockClick()
{
  if (!FEnvironment)
    return;
  GetCloudsBlockForm()->SetCloudsBlock(FEnvironment->CloudsBlock());
  ShowToolWindow(*GetCloudsBlockForm());
}

// The light source, lens flare and particle cube windows take the environment's parts by the
// binding "env" of their rows.
void TEnvironmentForm::ButtonLightSourceManagerClick()
{
  if (FEnvironment)
    EnvOpenTableWindow("TLightSourceManagerForm", "env");
}

void TEnvironmentForm::ButtonLensFlareClick()
{
  if (FEnvironment)
    EnvOpenTableWindow("TLensFlareForm", "env");
}

void TEnvironmentForm::ButtonMoonClick()
{
  if (!FEnvironment)
    return;
  GetMoonForm()->SetMoon(FEnvironment->Moon());
  // The moon window takes two bindings, the moon itself and the environment around it; both are
  // set so that they belong to the same map.
  GetMoonForm()->SetEnvironment(FEnvironment);
  ShowToolWindow(*GetMoonForm());
}

void TEnvironmentForm::ButtonParticleCubeManagerClick()
{
  if (FEnvironment)
    EnvOpenTableWindow("TParticleCubeManagerForm", "env");
}

void TEnvironmentForm::CheckBoxVisibleClick()
{
  if (FEnvironment)
    FEnvironment->EnvVisible = CheckBoxVisible->isChecked();
}

void TEnvironmentForm::CheckBoxActiveClick()
{
  if (FEnvironment)
    FEnvironment->Active = CheckBoxActive->isChecked();
}

void TEnvironmentForm::ButtonOpenClick()
{
  // The check boxes are refilled only after a file was read. Cancelling leaves them alone, and a
  // file that fails the check raises an error before LoadFromFile is reached.
  if (FEnvironment && EnvOpenFile(efDescription, [this](const String& AName) { FEnvironment->LoadFromFile(AName); }))
    UpdateControls();
}

void TEnvironmentForm::ButtonSaveClick()
{
  if (FEnvironment)
    FEnvironment->SaveToFile(FEnvironment->FileName());
}

void TEnvironmentForm::ButtonSaveAsClick()
{
  // The lambda reads FEnvironment through this, which holds because EnvSaveFileAs takes the writer
  // by reference to run during the call.
  if (FEnvironment)
    EnvSaveFileAs([this](const String& AName) { FEnvironment->SaveToFile(AName); });
}

// ---- the date-time window

TDateTimeManagerForm::TDateTimeManagerForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("DateTimeManagerForm");
  setWindowTitle("DateTimeManager");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QFormLayout(this);
  for (Integer I = 0; I < 8; ++I) {
    const bool Speed = I >= 6;
    UpDowns[size_t(I)] = EnvUpDown(this, DtmFields[I][0], DtmFields[I][1], 0, I == 0 ? 9999 : Speed ? 10000 : 100,
                                   Speed ? 10 : 1, [this, I] { UpDownChange(I); });
    Layout->addRow(DtmLabels[I], UpDowns[size_t(I)]);
  }
  CheckBoxEnable = EnvCheckBox(this, "CheckBoxEnable", "Enable", [this] { CheckBoxEnableClick(); });
  // The box starts checked without running its handler; the real state replaces this as soon as a
  // clock is bound.
  EnvShow(CheckBoxEnable, true);
  Layout->addRow(CheckBoxEnable);
  LabelFileName = EnvLabel(this, "LabelFileName", "File : ");
  Layout->addRow(LabelFileName);
  Layout->addRow(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); }, [this] { ButtonSaveAsClick(); }));
  // The timer is made last because its callback touches the controls created above. It belongs to
  // the window, so its callback does not outlive the controls, and until a clock is bound its
  // ticks return at once.
  TimerDateTimeManagerForm = std::make_unique<TXToolTimer>(500, [this] { UpdateControls(); });
}

// The destructor is defined here because the header only forward-declares TXToolTimer, and the
// unique_ptr needs the complete type to delete it.
TDateTimeManagerForm::~TDateTimeManagerForm() = default;

void TDateTimeManagerForm::SetDateTimeManager(TXDateTimeManager* AValue)
{
  FClock = AValue;
  UpdateControls();
}

void TDateTimeManagerForm::UpdateControls()
{
  if (!FClock)
    return;
  // The values are read into one array in field order before any control changes. The up-downs
  // hold whole numbers, so a speed factor of 2.4 is shown as 2 while the clock keeps 2.4.
  const Integer Values[8] = {FClock->Year(),   FClock->Month(),  FClock->Day(),
                             FClock->Hour(),   FClock->Minute(), FClock->Second(),
                             Integer(Round(FClock->SpeedFactor())), Integer(Round(FClock->NormalSpeedFactor()))};
  // Why nothing is written back and a focused up-down is skipped: the refill runs every 500 ms, and
  // would round a fractional speed factor away and overwrite a number being typed.
  for (size_t I = 0; I < 8; ++I)
    if (!UpDowns[I]->hasFocus())
      EnvShow(UpDowns[I], Values[I]);
  EnvShow(CheckBoxEnable, FClock->Enabled());
  const String File = FClock->FileName().empty() ? String("(none: Save writes nothing)") : FClock->FileName();
  LabelFileName->setText(AnsiToQString("File : " + File));
}

void TDateTimeManagerForm::UpDownChange(Integer AField)
{
  if (!FClock)
    return;
  // The up-down's range has already limited the value to 0 up to 10000, so the casts to Word below
  // cannot wrap.
  const Integer V = UpDowns[size_t(AField)]->value();
  switch (AField) {
  case 0: FClock->SetYear(Word(V)); break;
  case 1: FClock->SetMonth(Word(V)); break;
  case 2: FClock->SetDay(Word(V)); break;
  case 3: FClock->SetHour(Word(V)); break;
  case 4: FClock->SetMinute(Word(V)); break;
  case 5: FClock->SetSecond(Word(V)); break;
  case 6: FClock->SetSpeedFactor(Single(V)); break;
  // Field 7 lands here, since the constructor passes only 0 to 7.
  default: FClock->SetNormalSpeedFactor(Single(V)); break;
  }
}

void TDateTimeManagerForm::CheckBoxEnableClick()
{
  if (FClock)
    FClock->SetEnabled(CheckBoxEnable->isChecked());
}

void TDateTimeManagerForm::ButtonOpenClick()
{
  // After a successful read the refill shows the new time and file name at once instead of at the
  // next timer tick.
  if (FClock && EnvOpenFile(efClock, [this](const String& AName) { FClock->LoadFromFile(AName); }))
    UpdateControls();
}

void TDateTimeManagerForm::ButtonSaveClick()
{
  if (FClock)
    FClock->SaveToFile(FClock->FileName());
}

void TDateTimeManagerForm::ButtonSaveAsClick()
{
  if (FClock)
    EnvSaveFileAs([this](const String& AName) { FClock->SaveToFile(AName); });
}

// ---- the cadencer window

TFormCandencerSetup::TFormCandencerSetup(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormCandencerSetup");
  setWindowTitle("FormCandencerSetup");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QGridLayout(this);
  TrackBarCadencerTime = new QSlider(Qt::Horizontal, this);
  TrackBarCadencerTime->setObjectName("TrackBarCadencerTime");
  // The 0 to 1000 positions stand for speeds 0 to 2, so the middle, 500, is normal speed 1.
  // TrackBarCadencerTimeChange, SetProject and the slots all depend on this scale.
  TrackBarCadencerTime->setRange(0, 1000);
  TrackBarCadencerTime->setValue(500);
  TrackBarCadencerTime->setMinimumWidth(260);
  // Connected after the range and start value are set, so that building the window does not run
  // the handler.
  connect(TrackBarCadencerTime, &QSlider::valueChanged, this, Guarded([this] { TrackBarCadencerTimeChange(); }));
  Layout->addWidget(TrackBarCadencerTime, 0, 0, 1, 4);
  LabelCadencerTime = EnvLabel(this, "LabelCadencerTime", "Time : 1.000");
  Layout->addWidget(LabelCadencerTime, 1, 0, 1, 4);
  // Tags are track bar positions and must agree with the captions: 250 of 1000, times 2, is the
  // "Time : 0.500" of the second slot.
  const Integer Tags[4] = {0, 250, 500, 1000};
  const char* const Captions[4] = {"Time : 0.000", "Time : 0.500", "Time : 1.000", "Time : 2.000"};
  for (Integer I = 0; I < 4; ++I) {
    auto* Slot = new TEfSlotButton(this, [this, I] { SpeedButtonTimeSlotMouseUp(I); });
    Slot->setObjectName(QString("SpeedButtonTimeSlot%1").arg(I + 1));
    Slot->setText(Captions[I]);
    // The position lives on the button itself, where the right-button handler stores it and the
    // click handler reads it back.
    Slot->setProperty("tag", Tags[I]);
    connect(Slot, &QToolButton::clicked, this, Guarded([this, I] { SpeedButtonTimeSlotClick(I); }));
    SpeedButtonTimeSlots[size_t(I)] = Slot;
    Layout->addWidget(new QLabel(QString("Slot%1 :").arg(I + 1), this), 2 + I, 0);
    Layout->addWidget(Slot, 2 + I, 1, 1, 3);
  }
  Layout->addWidget(EnvLabel(this, "LabelTimeSlotHint", "To get time press right MB, to set press left MB"), 6, 0, 1, 4);
  CheckBoxEnabledCadencer = EnvCheckBox(this, "CheckBoxEnabledCadencer", "Enabled Cadencer", [this] { CheckBoxEnabledCadencerClick(); });
  CheckBoxPauseCadencer = EnvCheckBox(this, "CheckBoxPauseCadencer", "Pause Cadencer", [this] { CheckBoxPauseCadencerClick(); });
  Layout->addWidget(CheckBoxEnabledCadencer, 7, 0, 1, 2);
  Layout->addWidget(CheckBoxPauseCadencer, 7, 2, 1, 2);
  Layout->addWidget(EnvButton(this, "ButtonUnlockScene", "Unlock Scene", [this] { ButtonUnlockSceneClick(); }), 8, 0, 1, 2);
  Layout->addWidget(new QLabel("SleepLength", this), 9, 0);
  EditSleepLength = EnvEdit(this, "EditSleepLength", [this] { EditSleepLengthChange(); });
  Layout->addWidget(EditSleepLength, 9, 1, 1, 3);
}

void TFormCandencerSetup::ShowTime(QWidget* AControl) const
{
  // Callers must have checked that the project and its cadencer exist. The text comes from the
  // cadencer, not the track bar, so it shows the speed in force.
  TXFrmTools::SetControlText(AControl, Format("Time : %0.3f", FProject->Cadencer()->TimeMultiplier()));
}

void TFormCandencerSetup::SetProject(TXProject* AProject)
{
  FProject = AProject;
  if (!FProject || !FProject->Cadencer())
    return;
  TQVRCadencer* Cadencer = FProject->Cadencer();
  ShowTime(LabelCadencerTime);
  {
    // Without the blocker, moving the bar would call the change handler and set the speed again
    // from a rounded position. A multiplier of 1.5 gives 1000 * 1.5 / 2 = 750; one above 2 leaves
    // the bar at its end while the label still shows the true speed.
    const QSignalBlocker Blocker(TrackBarCadencerTime);
    TrackBarCadencerTime->setValue(Integer(Round(TrackBarCadencerTime->maximum() * Cadencer->TimeMultiplier() / 2)));
  }
  TXFrmTools::SetControlBool(CheckBoxEnabledCadencer, Cadencer->Enabled());
  TXFrmTools::SetControlBool(CheckBoxPauseCadencer, FProject->ProgressPauseMode());
  TXFrmTools::SetControlInt(EditSleepLength, Cadencer->SleepLength());
}

// Turns the position into a multiplier from 0 to 2: 750 / 1000 * 2 gives 1.5. The cast to Double
// keeps the division from being cut to a whole number.
void TFormCandencerSetup::TrackBarCadencerTimeChange()
{
  if (!FProject || !FProject->Cadencer())
    return;
  // Why the small addition: a multiplier of 0 would switch the cadencer off.
  FProject->Cadencer()->SetTimeMultiplier(Double(TrackBarCadencerTime->value()) / TrackBarCadencerTime->maximum() * 2 +
                                          0.0000001);
  ShowTime(LabelCadencerTime);
}

void TFormCandencerSetup::SpeedButtonTimeSlotClick(Integer ASlot)
{
  if (!FProject || !FProject->Cadencer())
    return;
  {
    // The bar moves silently and the handler is called once by hand below. Relying on the signal
    // would miss a slot whose position the bar already has, because Qt reports only changed
    // values; the speed may still differ, for instance when it was set elsewhere.
    const QSignalBlocker Blocker(TrackBarCadencerTime);
    TrackBarCadencerTime->setValue(SpeedButtonTimeSlots[size_t(ASlot)]->property("tag").toInt());
  }
  TrackBarCadencerTimeChange();
}

void TFormCandencerSetup::SpeedButtonTimeSlotMouseUp(Integer ASlot)
{
  if (!FProject || !FProject->Cadencer())
    return;
  QToolButton* Slot = SpeedButtonTimeSlots[size_t(ASlot)];
  // The reverse of the track bar's formula, taken from the cadencer's present speed. Rounding
  // drops the handler's small addition: 1.0000001 gives 500.00005, stored as 500.
  Slot->setProperty("tag", Integer(Round(TrackBarCadencerTime->maximum() * FProject->Cadencer()->TimeMultiplier() / 2)));
  ShowTime(Slot);
}

void TFormCandencerSetup::CheckBoxEnabledCadencerClick()
{
  if (FProject && FProject->Cadencer())
    FProject->Cadencer()->SetEnabled(CheckBoxEnabledCadencer->isChecked());
}

void TFormCandencerSetup::CheckBoxPauseCadencerClick()
{
  // The pause belongs to the project, not the cadencer, so this handler needs only the project.
  if (FProject)
    FProject->SetProgressPauseMode(CheckBoxPauseCadencer->isChecked());
}

void TFormCandencerSetup::ButtonUnlockSceneClick()
{
  TQVRScene* Scene = FProject ? FProject->Scene() : nullptr;
  if (!Scene)
    return;
  // Locks may be nested, so one unlock might not be enough; the loop goes on until the scene
  // reports none. Code that still holds a lock loses it here, which makes this a manual rescue and
  // not a step for normal editing.
  while (Scene->NotificationsLocked())
    Scene->UnlockNotifications();
  // Open updates are ended in the same way, one EndUpdate at a time until the scene is no longer
  // updating.
  while (Scene->IsUpdating())
    Scene->EndUpdate();
}

void TFormCandencerSetup::EditSleepLengthChange()
{
  // The second argument, -1, is the default for text that gives no number, such as an edit emptied
  // while typing.
  if (FProject && FProject->Cadencer())
    FProject->Cadencer()->SetSleepLength(TXFrmTools::GetEditInt(EditSleepLength, -1));
}

// The button handlers call a getter once to bind and again to show, so repeated calls have to give
// the same window.
TEnvironmentForm* GetEnvironmentForm() { return GetSlotWindow<TEnvironmentForm>(); }
TDateTimeManagerForm* GetDateTimeManagerForm() { return GetSlotWindow<TDateTimeManagerForm>(); }
TFormCandencerSetup* GetFormCandencerSetup() { return GetSlotWindow<TFormCandencerSetup>(); }

// Frees the three windows of this file together. The window table names this function in one row
// only, so a window added here must be freed here as well.
void FreeEnvironmentForms()
{
  FreeSlotWindow<TFormCandencerSetup>();
  FreeSlotWindow<TDateTimeManagerForm>();
  FreeSlotWindow<TEnvironmentForm>();
}

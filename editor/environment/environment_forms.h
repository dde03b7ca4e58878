// environment_forms.h - the environment window, the date-time window and the cadencer window.
// TEnvironmentForm shows two flags of the map's environment, reads and writes its description file
// and opens the window of each of its parts, bound to that part (the light source, lens flare and
// particle cube windows through the window table). TDateTimeManagerForm edits the game clock and
// follows it every 500 ms without writing anything back; its "Save" writes the file the clock was
// loaded from (shown in the window) and asks for a name when there is none. TFormCandencerSetup sets
// the engine clock's speed, with four slots that recall and store a speed. Each window edits what it
// is bound to, owns nothing and does nothing while unbound. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "forms/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TXDateTimeManager;
class TXEnvironment;
class TXProject;
class TXToolTimer;

class TEnvironmentForm : public TForm
{
public:
  explicit TEnvironmentForm(QWidget* AParent = nullptr);

  TXEnvironment* Environment() const { return FEnvironment; }
  void SetEnvironment(TXEnvironment* AValue);
  // The two flags from the environment, without writing them back.
  void UpdateControls();

  void ButtonDateTimeManagerClick();
  void ButtonColorTableInterfaceClick();
  void ButtonSkyDomeClick();
  void ButtonAirClick();
  void ButtonCloudsBlockClick();
  void ButtonLightSourceManagerClick();
  void ButtonLensFlareClick();
  void ButtonMoonClick();
  void ButtonParticleCubeManagerClick();
  void CheckBoxVisibleClick();
  void CheckBoxActiveClick();
  // Checks the description and every part file it names before anything is read.
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxActive = nullptr;

private:
  TXEnvironment* FEnvironment = nullptr;       // not owned
};

class TDateTimeManagerForm : public TForm
{
public:
  explicit TDateTimeManagerForm(QWidget* AParent = nullptr);
  ~TDateTimeManagerForm() override;

  TXDateTimeManager* DateTimeManager() const { return FClock; }
  void SetDateTimeManager(TXDateTimeManager* AValue);
  // Shows the clock (the speed factors rounded) and its file; writes nothing. An up-down being
  // typed into keeps its text.
  void UpdateControls();
  // A typed or stepped value of field AField (year, month, day, hour, minute, second, speed factor,
  // normal speed factor) goes to the clock's setter.
  void UpDownChange(Integer AField);
  void CheckBoxEnableClick();
  void ButtonOpenClick();
  // Writes the clock's file (the one it was last loaded from); without one nothing is written.
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  std::array<QSpinBox*, 8> UpDowns{};          // UpDownYear .. UpDownNormalSpeedFactor
  QCheckBox* CheckBoxEnable = nullptr;
  QLabel* LabelFileName = nullptr;
  std::unique_ptr<TXToolTimer> TimerDateTimeManagerForm;

private:
  TXDateTimeManager* FClock = nullptr;         // not owned
};

class TFormCandencerSetup : public TForm
{
public:
  explicit TFormCandencerSetup(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Shows the cadencer's speed, switches and sleep length; writes nothing.
  void SetProject(TXProject* AProject);

  void TrackBarCadencerTimeChange();
  // Left click: the track bar takes the slot's position and the speed is set once.
  void SpeedButtonTimeSlotClick(Integer ASlot);
  // Right button released: the slot keeps the current speed.
  void SpeedButtonTimeSlotMouseUp(Integer ASlot);
  void CheckBoxEnabledCadencerClick();
  void CheckBoxPauseCadencerClick();
  void ButtonUnlockSceneClick();
  void EditSleepLengthChange();

  QSlider* TrackBarCadencerTime = nullptr;
  QLabel* LabelCadencerTime = nullptr;
  std::array<QToolButton*, 4> SpeedButtonTimeSlots{};   // SpeedButtonTimeSlot1 .. 4; their "tag" is the position
  QCheckBox* CheckBoxEnabledCadencer = nullptr;
  QCheckBox* CheckBoxPauseCadencer = nullptr;
  QLineEdit* EditSleepLength = nullptr;

private:
  void ShowTime(QWidget* AControl) const;
  TXProject* FProject = nullptr;               // not owned
};

TEnvironmentForm* GetEnvironmentForm();
TDateTimeManagerForm* GetDateTimeManagerForm();
TFormCandencerSetup* GetFormCandencerSetup();
void FreeEnvironmentForms();

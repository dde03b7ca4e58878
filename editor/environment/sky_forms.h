// sky_forms.h - the sky windows. TSkyDomeForm edits the environment's sky dome (its two bands, its
// material of the dome's own library, its scale, projection and invariance) and opens the stars
// window and the material library window; TStarsForm edits the star field; TMoonForm edits the moon
// flare and its orbit, which the environment holds. Filling a window writes nothing back; what is
// typed is stored as typed, within the control's range. Each window owns nothing and does nothing
// while unbound; the moon window keeps its bindings when given none. Main thread only.
#pragma once

#include <array>

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TQVRTextureLensFlare;
class TXEnvironment;
class TXSkyDome;
class TXSkyDomeBand;
class TXStars;

class TSkyDomeForm : public TForm
{
public:
  explicit TSkyDomeForm(QWidget* AParent = nullptr);

  TXSkyDome* SkyDome() const { return FSkyDome; }
  // Stores the dome and, when it is one, refills the window.
  void SetSkyDome(TXSkyDome* AValue);
  void UpdateControls();

  void CheckBoxVisibleClick();
  void CheckBoxActiveClick();
  // Field AField (0 StartAngle, 1 StopAngle, 2 Slices, 3 Stacks, 4 StartAngleUV, 5 StopAngleUV) of
  // the upper (AUp) or lower band, read from its edit.
  void BandEditChange(bool AUp, Integer AField);
  void ComboBoxLibMaterialChange();
  void ButtonMaterialLibraryClick();
  // The vector dialog on ScaleFactor (a double-click on EditScaleFactor).
  void EditScaleFactorDblClick();
  void ComboBoxCamInvarianceModeChange();
  // 0 FocalLength, 1 SceneScaleX, 2 SceneScaleY; not a number gives 0.
  void EditLensChange(Integer AField);
  void ButtonStarsClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxActive = nullptr;
  // EditStartAngleUp, EditStopAngleUp, EditSlicesUp, EditStacksUp, EditStartAngleUVUp, EditStopAngleUVUp
  // and the same names ending in "Down".
  std::array<QLineEdit*, 6> BandEditsUp{}, BandEditsDown{};
  QComboBox* ComboBoxLibMaterial = nullptr;
  QLineEdit* EditScaleFactor = nullptr;
  QComboBox* ComboBoxCamInvarianceMode = nullptr;
  QLineEdit* EditFocalLength = nullptr;
  QLineEdit* EditSceneScaleX = nullptr;
  QLineEdit* EditSceneScaleY = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TXSkyDome* FSkyDome = nullptr;               // not owned
};

class TStarsForm : public TForm
{
public:
  explicit TStarsForm(QWidget* AParent = nullptr);

  TXStars* Stars() const { return FStars; }
  void SetStars(TXStars* AValue);
  void UpdateControls();

  // 0 Visible, 1 Active, 2 Twinkle.
  void CheckBoxChange(Integer ABox);
  void UpDownRadiusChange();
  void UpDownMaxStarsCountChange();
  void UpDownStartHourChange();
  void UpDownEndHourChange();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxActive = nullptr;
  QCheckBox* CheckBoxTwinkle = nullptr;
  QSpinBox* UpDownRadius = nullptr;            // its edit is EditRadius
  QSpinBox* UpDownMaxStarsCount = nullptr;
  QSpinBox* UpDownStartHour = nullptr;
  QSpinBox* UpDownEndHour = nullptr;

private:
  TXStars* FStars = nullptr;                   // not owned
};

class TMoonForm : public TForm
{
public:
  explicit TMoonForm(QWidget* AParent = nullptr);

  TQVRTextureLensFlare* Moon() const { return FMoon; }
  TXEnvironment* Environment() const { return FEnvironment; }
  // Each stores its object and refills, but only for an object given: none keeps the binding.
  void SetMoon(TQVRTextureLensFlare* AValue);
  void SetEnvironment(TXEnvironment* AValue);
  void UpdateControls();

  // Each control writes its own value: 0 Size, 1 Seed, 2 NumSecs, 3 AutoZTest, 4 Visible.
  void FlareChange(Integer AField);
  // 0 SunriseHour, 1 DawnHour, 2 Angle, 3 ZOffset (not a number gives 0).
  void OrbitChange(Integer AField);
  // The image editor of the moon's texture: 0 ImgGlow, 1 ImgRays, 2 ImgRing, 3 ImgSecondaries.
  void ButtonImageClick(Integer AImage);
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QSpinBox* UpDownSize = nullptr;
  QSpinBox* UpDownSeed = nullptr;
  QSpinBox* UpDownNumSecs = nullptr;
  QCheckBox* CheckBoxAutoZTest = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QSpinBox* UpDownSunriseHour = nullptr;
  QSpinBox* UpDownDawnHour = nullptr;
  QSpinBox* UpDownAngle = nullptr;             // its edit is EditAngle
  QLineEdit* EditZOffset = nullptr;
  QTabWidget* PageControl1 = nullptr;

private:
  TQVRTextureLensFlare* FMoon = nullptr;       // not owned
  TXEnvironment* FEnvironment = nullptr;       // not owned
};

TSkyDomeForm* GetSkyDomeForm();
TStarsForm* GetStarsForm();
TMoonForm* GetMoonForm();
void FreeSkyForms();

// pfx_effect_forms.h - the effect editors of four particle-effect manager kinds: fire, Perlin sprites,
// lightning (thor) and fountains. Each window edits one manager of the project's effect collection in
// place: a typed value goes into the manager at once (the buffer sizes MaxParticles and MaxPoints when
// the edit is confirmed or left), so the effects burning in the view change while the person types.
// Filling a window from its manager never writes back. A window holds its manager through a TBound:
// when the collection frees the manager (Remove, a kind change, a file read) the window shows its
// unbound state. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TPFXLifeColor;
class TQVRColor;
class TQVRCoordinates;
class TQVRFireFXManager;
class TQVRFountainFXManager;
class TQVRPerlinPFXManager;
class TQVRThorFXManager;

// The buffer sizes a person may type (MaxParticles, MaxPoints); typed values are kept within.
inline constexpr Integer cPFXMinBufferSize = 1;
inline constexpr Integer cPFXMaxBufferSize = 100000;

class TFormPFXFire : public TForm
{
public:
  explicit TFormPFXFire(QWidget* AParent = nullptr);

  TQVRFireFXManager* FireFXManager() const { return FManager.Get(); }
  // Shows AValue's settings (nullptr: the controls keep their texts and are disabled).
  void SetFireFXManager(TQVRFireFXManager* AValue);

  // The number edits of the table, in the window's order.
  QLineEdit* EditMaxParticles = nullptr;
  QLineEdit* EditParticleSize = nullptr;
  QLineEdit* EditFireDensity = nullptr;
  QLineEdit* EditFireEvaporation = nullptr;
  QLineEdit* EditFireCrown = nullptr;
  QLineEdit* EditParticleLife = nullptr;
  QLineEdit* EditFireBurst = nullptr;
  QLineEdit* EditFireRadius = nullptr;
  QLineEdit* EditParticleInterval = nullptr;
  QLineEdit* EditFireDir = nullptr;
  QLineEdit* EditInitialDir = nullptr;
  QLineEdit* EditInnerColor = nullptr;
  QLineEdit* EditOuterColor = nullptr;
  QCheckBox* CheckBoxDisabled = nullptr;
  QCheckBox* CheckBoxPaused = nullptr;
  QCheckBox* CheckBoxUseInterval = nullptr;
  QCheckBox* CheckBoxNoZWrite = nullptr;

  void EditMaxParticlesChange();
  void EditMaxParticlesDone();
  // The vector and colour dialogs of the "..." buttons.
  void EditVector(TQVRCoordinates* (*AOf)(const TQVRFireFXManager&), QLineEdit* AEdit);
  void EditColor(TQVRColor* (*AOf)(const TQVRFireFXManager&), QLineEdit* AEdit);

private:
  void Fill();
  TBound<TQVRFireFXManager> FManager;
};

class TFormPFXPerlin : public TForm
{
public:
  explicit TFormPFXPerlin(QWidget* AParent = nullptr);

  TQVRPerlinPFXManager* PerlinPFXManager() const { return FManager.Get(); }
  void SetPerlinPFXManager(TQVRPerlinPFXManager* AValue);
  // The stage of the selected life-colour row; nullptr without a manager, a row, or such a stage.
  TPFXLifeColor* SelectedLifeColor() const;

  QLineEdit* EditTexMapSize = nullptr;
  QLineEdit* EditSmoothness = nullptr;
  QLineEdit* EditBrightness = nullptr;
  QLineEdit* EditGamma = nullptr;
  QLineEdit* EditNoiseSeed = nullptr;
  QLineEdit* EditNoiseScale = nullptr;
  QLineEdit* EditNoiseAmplitude = nullptr;
  QComboBox* ComboBoxColorMode = nullptr;
  QComboBox* ComboBoxSpritesPerTexture = nullptr;
  QLineEdit* EditParticleSize = nullptr;
  QLineEdit* EditColorInner = nullptr;
  QLineEdit* EditColorOuter = nullptr;
  QLineEdit* EditAspectRatio = nullptr;
  QLineEdit* EditRotation = nullptr;
  QComboBox* ComboBoxBlendingMode = nullptr;
  QLineEdit* EditAcceleration = nullptr;
  QLineEdit* EditFriction = nullptr;
  QLineEdit* EditShareLibMaterialName = nullptr;
  QCheckBox* CheckBoxMixLSDiff0 = nullptr;
  QLineEdit* EditMixLSDiff0Factor = nullptr;
  QCheckBox* CheckBoxZTest = nullptr;
  QCheckBox* CheckBoxZSort = nullptr;

  QListWidget* ListBoxLifeColors = nullptr;
  QPushButton* ButtonLifeColorsAdd = nullptr;
  QPushButton* ButtonLifeColorsRemove = nullptr;
  QLineEdit* EditLifeColorsSizeScale = nullptr;
  QLineEdit* EditLifeColorsLifeTime = nullptr;
  QLineEdit* EditLifeColorsRotateAngle = nullptr;
  QLineEdit* EditLifeColorsColorInner = nullptr;
  QLineEdit* EditLifeColorsColorOuter = nullptr;

  void ListBoxLifeColorsClick();
  void ButtonLifeColorsAddClick();
  void ButtonLifeColorsRemoveClick();

private:
  void Fill();
  void FillLifeColors();
  // The detail controls of a stage: shown and enabled for AStage, emptied and disabled for nullptr.
  void ShowStage(TPFXLifeColor* AStage);
  void EditColor(TQVRColor* AColor, QLineEdit* AEdit);
  TBound<TQVRPerlinPFXManager> FManager;
  std::vector<QWidget*> FStageControls;         // the detail edits and their "..." buttons
};

class TFormPFXThor : public TForm
{
public:
  explicit TFormPFXThor(QWidget* AParent = nullptr);

  TQVRThorFXManager* ThorFXManager() const { return FManager.Get(); }
  // With a manager the edit shows MaxPoints and is enabled; nullptr empties and disables it.
  void SetThorFXManager(TQVRThorFXManager* AValue);

  QLineEdit* EditMaxPoints = nullptr;
  // The edit confirmed or left: its whole number within the buffer sizes (the current MaxPoints for
  // other text), then the stored value shown again.
  void EditMaxPointsChange();

private:
  void Show(TQVRThorFXManager* AManager);
  TBound<TQVRThorFXManager> FManager;
};

// A fountain manager has no settings of its own (they live in each fountain effect): the window
// names the manager and counts the fountains bound to it.
class TFormPFXFountain : public TForm
{
public:
  explicit TFormPFXFountain(QWidget* AParent = nullptr);

  TQVRFountainFXManager* FountainFXManager() const { return FManager.Get(); }
  void SetFountainFXManager(TQVRFountainFXManager* AValue);

  QLabel* LabelManager = nullptr;

private:
  void Show(TQVRFountainFXManager* AManager);
  TBound<TQVRFountainFXManager> FManager;
};

TFormPFXFire* GetFormPFXFire();
TFormPFXPerlin* GetFormPFXPerlin();
TFormPFXThor* GetFormPFXThor();
TFormPFXFountain* GetFormPFXFountain();
// The window of the kind when it was made, else nullptr (nothing is made).
TFormPFXFire* MadeFormPFXFire();
TFormPFXPerlin* MadeFormPFXPerlin();
TFormPFXThor* MadeFormPFXThor();
TFormPFXFountain* MadeFormPFXFountain();
void FreeFormPFXEffects();

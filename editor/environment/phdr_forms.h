// phdr_forms.h - the pseudo-HDR windows: TPHDRForm lists the map's presets, picks the current one
// (the one the chain applies), adds, removes, opens and saves presets and edits one preset's blur,
// bright-pass, tone-map and contrast settings; TDOFShaderForm and TGammaShaderForm edit the same
// preset's depth of field and colour curve. A change to the current preset is applied to the chain
// at once. Showing a preset moves the track bars with their handlers attached: a bar whose position
// moves writes its value back (the value takes the bar's step and range); the colours and numbers
// shown in edits are not written back. A typed value is stored as its step, even beyond the bar's end.
// The windows hold the collection and the edited preset through TBound: a removed preset, or a new
// map, empties them. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;
class TXPHDRCollection;
class TXPHDRItem;

// The scales of the track bars: a value is shown at position round(value x scale) and a position
// stands for position / scale.
inline constexpr double cPHDRBlurOpacityScale = 255, cPHDRBlurOffsetScale = 510, cPHDRIntencityScale = 10;

// What the two sub-windows share: the collection, their preset and the re-apply after a change.
class TPHDRPresetForm : public TForm
{
public:
  explicit TPHDRPresetForm(QWidget* AParent = nullptr);
  ~TPHDRPresetForm() override;

  TXPHDRCollection* PHDRCollection() const { return FCollection.Get(); }
  void SetPHDRCollection(TXPHDRCollection* ACollection);
  TXPHDRItem* PHDRItem() const { return FItem.Get(); }
  // Stores the preset (nullptr: none) and refills.
  void SetPHDRItem(TXPHDRItem* AItem);
  virtual void Refill() = 0;

protected:
  // Applies the current preset again when this window's preset is the current one.
  void Changed();
  bool FFilling = false;

private:
  TBound<TXPHDRCollection> FCollection;
  TBound<TXPHDRItem> FItem;
  Cardinal FMapReplacedId = 0;
};

class TDOFShaderForm : public TPHDRPresetForm
{
public:
  explicit TDOFShaderForm(QWidget* AParent = nullptr);
  void Refill() override;

  QLineEdit* EditFocalLength = nullptr;
  QLineEdit* EditFocalDNear = nullptr;
  QLineEdit* EditFocalDFar = nullptr;
  QCheckBox* CheckBoxDOFEnable = nullptr;
};

class TGammaShaderForm : public TPHDRPresetForm
{
public:
  explicit TGammaShaderForm(QWidget* AParent = nullptr);
  void Refill() override;

  QLineEdit* EditGammaFade = nullptr;
  QLineEdit* EditGammaTexture = nullptr;
  QCheckBox* CheckBoxGammaEnabled = nullptr;
};

class TPHDRForm : public TForm
{
public:
  explicit TPHDRForm(QWidget* AParent = nullptr);
  ~TPHDRForm() override;

  TXPHDRCollection* PHDRCollection() const { return FCollection.Get(); }
  // nullptr is ignored; otherwise stores the collection, refills the lists and shows the edited preset.
  void SetPHDRCollection(TXPHDRCollection* ACollection);
  TXPHDRItem* EditedPreset() const { return FEdited.Get(); }
  // The collection's preset at CurrentHDRIndex; nullptr when none.
  TXPHDRItem* CurrentPreset() const;

  void RefillPresetList();
  // Shows the edited preset (nothing without one) and binds the sub-windows to it.
  void UpdateControls();
  void EnableControls(bool AEnabled);

  void ButtonAddHDRClick();
  void ButtonRemoveHDRClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonDOFSettingsClick();
  void ButtonGammaCorrectionClick();
  void ButtonReloadShaderLibClick();

  QListWidget* ListBoxHDRs = nullptr;
  QComboBox* ComboBoxCurrentHDR = nullptr;
  QCheckBox* CheckBoxEnabled = nullptr;
  QCheckBox* CheckBoxContrastEnabled = nullptr;
  QCheckBox* CheckBoxTwoSideHDREnabled = nullptr;
  QLineEdit* EditSecondHDRIndex = nullptr;
  // Blur opacity, blur offset, blur passes, HDR intencity, HDR passes.
  QSlider* TrackBars[5] = {};
  QLineEdit* TrackEdits[5] = {};
  // Filter colour, multiply colour; red, green, blue.
  QSpinBox* ColorUpDowns[2][3] = {};
  QLabel* ColorPanels[2] = {};

private:
  struct TTrackRow;
  struct TFloatRow;
  static const TTrackRow TrackRows[5];
  static const TFloatRow FloatRows[15];

  void Changed();
  void ListClick();
  void CurrentChange(int ALine);
  void TrackBarMoved(Integer ARow);
  // The bar's position into the edited preset; with AShowEdit the edit shows the stored value.
  void StoreTrackPosition(Integer ARow, bool AShowEdit);
  void TrackEditChanged(Integer ARow);
  void ShowTrackRow(Integer ARow, bool AWithEdit);
  void ColorChange(Integer AColor);
  void ShowColorPanel(Integer AColor);
  void ColorCustomClick(Integer AColor);
  void BindSubWindow(TPHDRPresetForm& AWindow);

  TBound<TXPHDRCollection> FCollection;
  TBound<TXPHDRItem> FEdited;
  std::vector<QWidget*> FPresetControls;       // disabled by Remove, enabled by a click on a preset
  std::vector<QLineEdit*> FFloatEdits;
  Cardinal FMapReplacedId = 0;
};

TPHDRForm* GetPHDRForm();
TDOFShaderForm* GetDOFShaderForm();
TGammaShaderForm* GetGammaShaderForm();
// Frees the three windows.
void FreePHDRForms();

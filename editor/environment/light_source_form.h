// light_source_form.h - TLightSourceManagerForm, the light source window: lists the scene's lights of
// the bound light source manager by number, edits the selected light (style, colours, position,
// spot direction, attenuations, cut-off, exponent, shining), gives the four roles (main, shadow, lens
// flare, moon), places a light at the camera, the shadow light, the sun or the moon, and opens and
// saves light source files. Every change goes into the light at once; showing a light writes nothing.
// The window holds the manager without owning it. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
class TQVRLightSource;
class TXLightSourceManager;

class TLightSourceManagerForm : public TForm
{
public:
  explicit TLightSourceManagerForm(QWidget* AParent = nullptr);

  TXLightSourceManager* LightSourceManager() const { return FManager; }
  // Stores AManager (nullptr unbinds) and refills the list.
  void SetLightSourceManager(TXLightSourceManager* AManager);
  // Packs the scene's lights to the lowest slots and lists their numbers; no light is selected.
  void UpdateLightList();
  // Shows the selected light, or empties and disables the controls without one.
  void UpdateControls();
  // The light of the list's selected number; nullptr without a manager or a selection.
  TQVRLightSource* SelectedLight() const;

  void ButtonPositionCameraClick();
  void ButtonPositionShadowClick();
  void ButtonPostionLensFlareClick();
  void ButtonPositionMoonClick();
  void ButtonSpotDirectionCameraClick();
  void ButtonAddClick();
  void ButtonDeleteClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QListWidget* ListBoxLights = nullptr;
  QComboBox* ComboBoxLightStyle = nullptr;
  // Ambient, diffuse, specular; red, green, blue, alpha. Each up-down's edit is "Edit" + its name's tail.
  QSpinBox* UpDownColors[3][4] = {};
  QLineEdit* EditPosition[4] = {};
  QLineEdit* EditSpotDirection[4] = {};
  QLineEdit* EditConstAttenuation = nullptr;
  QLineEdit* EditQuadraticAttenuation = nullptr;
  QLineEdit* EditSpotCutOff = nullptr;
  QLineEdit* EditSpotExponent = nullptr;
  QCheckBox* CheckBoxShining = nullptr;
  QCheckBox* CheckBoxMainLight = nullptr;
  QCheckBox* CheckBoxShadowLight = nullptr;
  QCheckBox* CheckBoxLensFlareLight = nullptr;
  QCheckBox* CheckBoxMoonLight = nullptr;
  QCheckBox* CheckBoxAttached = nullptr;

private:
  void ColorChange(Integer AColor, Integer AChannel);
  void CoordinateChange(bool ASpotDirection, Integer AIndex);
  void NumberChange(QLineEdit* AEdit);
  void RoleClick(QCheckBox* ABox);
  void AttachedClick();
  // Runs ASet on the selected light with the project (the position buttons), then refills.
  template <class F> void WithProjectLight(F ASet);
  bool SaveTo(const String& AFileName);

  TXLightSourceManager* FManager = nullptr;    // not owned
  std::vector<QWidget*> FLightControls;        // enabled with a selected light
};

TLightSourceManagerForm* GetLightSourceManagerForm();
void FreeLightSourceManagerForm();

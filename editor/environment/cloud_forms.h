// cloud_forms.h - the weather windows. TAirForm edits the air's weather and wind and follows them
// every 99 ms; TCloudsBlockForm edits the cloud layer and opens the cloud definitions window and the
// material library window; TCloudsCollectionForm edits the cloud definitions and shows the chosen
// definition's material on a square in a small scene of its own, which the left mouse button orbits.
// Filling the cloud layer window, or showing a definition, writes back each value that changes in
// its box (whole numbers, the fog as a multiple of 1/50000); the air window's fill writes nothing.
// Every change of the list of definitions (and of a season or weather range) rebuilds the bound
// layer's lookup at once. The windows own nothing they edit
// and do nothing while unbound; the definitions window owns its preview scene. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "forms/form.h"
#include "platform/input.h"

class QCheckBox;
class QComboBox;
class QImage;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;
class TQVRCamera;
class TQVRMemoryViewer;
class TQVRPlane;
class TQVRScene;
class TQVRSceneViewer;
class TXAir;
class TXCloudItem;
class TXCloudsBlock;
class TXCloudsCollection;
class TXMaterialLibraryInterface;
class TXToolTimer;

class TAirForm : public TForm
{
public:
  explicit TAirForm(QWidget* AParent = nullptr);
  ~TAirForm() override;

  TXAir* Air() const { return FAir; }
  void SetAir(TXAir* AValue);
  // Shows the air, writing nothing; an up-down being typed into keeps its text.
  void UpdateControls();

  void CheckBoxActiveClick();
  // Field AField: 0 Weather, 1 WeatherTarget, 2 WeatherIntervalTarget, 3 RandomStart, 4 RandomEnd,
  // 5 WindIntervalTarget, each through the air's setter.
  void UpDownChange(Integer AField);
  void CheckBoxWeatherRandomClick();
  void CheckBoxWindRandomClick();
  // The vector dialog on the wind vector (ATarget: its target).
  void ButtonWindVectorClick(bool ATarget);
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QCheckBox* CheckBoxActive = nullptr;
  // UpDownWeather, UpDownWeatherTarget, UpDownWeatherIntervalTarget, UpDownRandomStart,
  // UpDownRandomEnd, UpDownWindIntervalTarget (their edits named Edit...).
  std::array<QSpinBox*, 6> UpDowns{};
  QCheckBox* CheckBoxWeatherRandom = nullptr;
  QCheckBox* CheckBoxWindRandom = nullptr;
  QLineEdit* EditWindVector = nullptr;
  QLineEdit* EditWindVectorTarget = nullptr;
  std::unique_ptr<TXToolTimer> TimerActive;

private:
  TXAir* FAir = nullptr;                       // not owned
};

class TCloudsBlockForm : public TForm
{
public:
  // The fog density track bar: position x FogDensityStep, 0 .. FogDensityMax (0 .. 0.002); a
  // denser layer shows at the maximum.
  static constexpr Integer FogDensityMax = 100;
  static constexpr Double FogDensityStep = 0.00002;

  explicit TCloudsBlockForm(QWidget* AParent = nullptr);

  TXCloudsBlock* CloudsBlock() const { return FLayer; }
  void SetCloudsBlock(TXCloudsBlock* AValue);
  // Shows the layer (numbers rounded, the fog density to its track bar step), writing nothing.
  void UpdateControls();

  void CheckBoxVisibleClick();
  void CheckBoxActiveClick();
  // 0 Horizont, 1 Height, 2 SpeedFactor.
  void UpDownChange(Integer AField);
  void TrackBarFogDensityChange();
  void UpDownDeltaTimeChange(Integer ABand);
  void UpDownCountChange(Integer ABand);
  // Both show their window even while no layer is bound (with its earlier binding then).
  void ButtonCloudsCollectionEditClick();
  void ButtonMaterialLibraryEditorClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxActive = nullptr;
  std::array<QSpinBox*, 3> UpDowns{};          // UpDownHorizon, UpDownHeight, UpDownSpeedFactor
  QSlider* TrackBarFogDensity = nullptr;
  std::array<QSpinBox*, 10> UpDownWeather{};   // DeltaCreateTime by band (edits EditWeather09 .. EditWeather99)
  std::array<QSpinBox*, 10> UpDownCount{};     // CloudsCount by band (edits EditCount09 .. EditCount99)

private:
  TXCloudsBlock* FLayer = nullptr;             // not owned
};

class TCloudsCollectionForm : public TForm
{
public:
  // The preview's size.
  static constexpr int ViewWidth = 256, ViewHeight = 256;

  explicit TCloudsCollectionForm(QWidget* AParent = nullptr);
  ~TCloudsCollectionForm() override;

  TXCloudsCollection* CloudsCollection() const { return FClouds; }
  void SetCloudsCollection(TXCloudsCollection* AValue);
  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials; }
  void SetMaterialLibraryInterface(TXMaterialLibraryInterface* AValue);
  TXCloudsBlock* CloudsBlock() const { return FLayer; }
  void SetCloudsBlock(TXCloudsBlock* AValue) { FLayer = AValue; }
  // The definitions' names and the interface's material names; no definition is selected after.
  void UpdateLists();
  // Shows the selected definition (rounded to the up-downs, writing nothing) and its material.
  void UpdateItemControls();
  // The definition of the list's current line; nullptr without one.
  TXCloudItem* SelectedCloud() const;

  void ButtonAddCloudClick();
  void ButtonRemoveCloudClick();
  void EditNameChange();
  void ComboBoxMaterialsChange();
  void ComboBoxSeasonChange();
  // Field AField of NumberFields: AlphaLerpDistance, Priority, BillboardFactor, MaxWeather,
  // MinWeather, MaxUpHeight, MinUpHeight, MaxHeight, MinHeight, MaxWidth, MinWidth.
  void UpDownChange(Integer AField);
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  // A mouse move over the preview: with the left button alone held the camera orbits the square by
  // the move (pitch by the vertical, turn by the horizontal); the point is remembered in any case.
  void PreviewMouseMove(TShiftState AShift, Integer AX, Integer AY);
  // The preview's frame: the GL view's own where it has one, else one rendered off screen.
  QImage PreviewPicture();
  bool WindowViewer() const { return FSceneViewer != nullptr; }
  TQVRScene* PreviewScene() const { return FScene.get(); }
  TQVRCamera* PreviewCamera() const { return FCamera; }
  TQVRPlane* PreviewPlane() const { return FPlane; }

  QListWidget* ListBoxClouds = nullptr;
  QLineEdit* EditName = nullptr;
  QComboBox* ComboBoxMaterials = nullptr;
  QComboBox* ComboBoxSeason = nullptr;
  std::array<QSpinBox*, 11> UpDowns{};
  QWidget* PanelCloudView = nullptr;

private:
  class TPictureView;
  void BuildPreview();
  void UpdatePreviewMaterial();
  void RebuildLayerIndex();
  void InvalidatePreview();

  TXCloudsCollection* FClouds = nullptr;       // not owned
  TXMaterialLibraryInterface* FMaterials = nullptr;   // not owned
  TXCloudsBlock* FLayer = nullptr;             // not owned
  std::unique_ptr<TQVRScene> FScene;
  TQVRCamera* FCamera = nullptr;               // the scene's
  TQVRPlane* FPlane = nullptr;                 // the scene's
  std::unique_ptr<TQVRSceneViewer> FSceneViewer;
  std::unique_ptr<TQVRMemoryViewer> FMemoryViewer;
  Integer FMouseX = 0, FMouseY = 0;
};

TAirForm* GetAirForm();
TCloudsBlockForm* GetCloudsBlockForm();
TCloudsCollectionForm* GetCloudsCollectionForm();
void FreeCloudForms();

// camera_forms.h - the two camera windows. TCameraInfoEditForm ("CameraInfo Edit") edits one stored
// view of the project's camera list (name, target and position, lens, the mark object and its
// speeds, tracking) and copies the live camera's view into it or sends it to the camera.
// TCameraEditForm ("Camera Edit") edits the game camera's own tuning: its restriction box, the
// elastic following, free rotation, the dynamic lens and depth of field, and their configuration
// file. Both are stay-on-top windows shown beside the main window; the mouse wheel steps the focused
// edit, and the float and integer edits filter the keys typed into them.
// Storing reads every field before it changes anything: a text that is not a number names its field
// in an error box and nothing is stored. The info window holds its record through a TBound (the
// list frees it, or a new map comes); the camera window holds the camera the same way. Main thread.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"
#include "qvrbase/core/vector_types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWheelEvent;
class TXCamera;
struct TXCameraInfo;

// The decimal separator the camera windows show and insert: the locale's.
QChar CameraFormDecimalSeparator();

// The key filters of both windows' edits, installed on each edit: a float edit turns "," and "."
// into the locale's separator and drops the letters A-Z, a-z; an integer edit drops ",", "." and
// the letters. Other keys pass.
enum TXCameraKeyFilter { ckfNone, ckfFloat, ckfInteger };
void InstallCameraKeyFilter(QLineEdit* AEdit, TXCameraKeyFilter AFilter);

class TCameraInfoEditForm : public TForm
{
public:
  explicit TCameraInfoEditForm(QWidget* AParent = nullptr);
  ~TCameraInfoEditForm() override;

  // Binds the record (the project's camera list owns it) and fills the controls.
  void SetCameraInfo(TXCameraInfo* AInfo);
  TXCameraInfo* CameraInfo() const { return FCameraInfo.Get(); }
  // Record to controls, controls to record (nothing while no record is bound). StoreControls
  // stores field by field in the record's order and raises EConvertError, naming the field, at a
  // number that does not read; the fields before it keep what they took.
  void UpdateControls();
  void StoreControls();

  void ButtonOKClick();
  void ButtonCancelClick();
  void ButtonSetClick();
  void ButtonGetClick();
  void ComboBoxPlayerChange();
  // The three "..." buttons: AWhich 0 target, 1 position, 2 tracking offset.
  void SpeedButtonVectorClick(Integer AWhich);
  // The wheel over the focused edit: only EditTrackingDistance (Tag 100) steps.
  void FormMouseWheel(Integer AWheelDelta);

  TVector3f WorkTarget{}, WorkPosition{}, WorkTrackingOffset{};

protected:
  void wheelEvent(QWheelEvent* AEvent) override;

private:
  void CreateControls();
  void FillMarks();
  void ShowWorkVectors();

  TBound<TXCameraInfo> FCameraInfo;
  Cardinal FMapReplacedId = 0;
  QLineEdit* FName = nullptr;
  QLineEdit* FTarget = nullptr;
  QLineEdit* FPosition = nullptr;
  QSpinBox* FFocalLength = nullptr;
  QSpinBox* FDepthOfView = nullptr;
  QComboBox* FPlayer = nullptr;
  QComboBox* FMarkObject = nullptr;
  QComboBox* FQuarter = nullptr;
  QLineEdit* FMoveSpeed = nullptr;
  QLineEdit* FTurnSpeed = nullptr;
  QCheckBox* FMoveToMark = nullptr;
  QCheckBox* FTurnToMark = nullptr;
  QCheckBox* FAutoRayCast = nullptr;
  QCheckBox* FTracking = nullptr;
  QLineEdit* FTrackingDistance = nullptr;
  QLineEdit* FTrackingOffset = nullptr;
};

// The edits of the camera window in their order (the table of its controls).
enum TXCameraEditField : Integer {
  cefRestrictLeftX, cefRestrictRightX, cefRestrictTopY, cefRestrictBottomY, cefRestrictTargetHeightMin,
  cefRestrictTargetHeight, cefRestrictSphereHeight, cefRestrictSphereHeightMin, cefRestrictSphereLength,
  cefRestrictSphereLengthMin, cefElasticMoveVelocity, cefElasticHeightVelocityFactor, cefElasticRotationVelocity,
  cefElasticTargetOffset, cefElasticCameraOffset, cefElasticIntervalTime, cefElasticMoveStep,
  cefElasticInterpolationStep, cefElasticAccelStep, cefElasticDecelStep, cefElasticRotationStep, cefElasticTOffsStep,
  cefElasticCOffsStep, cefElasticDistanceStep, cefMinHeightMinAngle, cefMinHeightMaxAngle, cefMaxHeightMinAngle,
  cefMaxHeightMaxAngle, cefAngleLerpPower, cefMinDistToTargetObject, cefMaxDistToTargetObject, cefMaxHeightLerpFactor,
  cefDistToGroups, cefMinFocalLength, cefMaxFocalLength, cefFocalLengthPower, cefPowerDOF, cefMinLengthDOF,
  cefMaxLengthDOF, cefMinNearDOF, cefMaxNearDOF, cefMinFarDOF, cefMaxFarDOF, cefCount
};
// The edit's control name ("EditRestrictLeftX").
const char* CameraEditFieldName(TXCameraEditField AField);

class TCameraEditForm : public TForm
{
public:
  explicit TCameraEditForm(QWidget* AParent = nullptr);
  ~TCameraEditForm() override;

  // Binds the camera and fills the controls.
  void SetCamera(TXCamera* ACamera);
  TXCamera* Camera() const { return FCamera.Get(); }
  // Camera to controls: the window is enabled exactly when a camera is bound; without one the texts
  // stay. Each value "%0.7f" with the locale's separator, the interval time as an integer.
  void UpdateControls();
  // Controls to camera in the camera's order, each field read where it goes in: at a number that
  // does not read EConvertError names the field, and what was applied before it stays (the
  // restriction record, the elastic and the free-rotation blocks go in whole, or not at all).
  void StoreControls();
  QLineEdit* Edit(TXCameraEditField AField) const { return FEdits[AField]; }

  void ButtonOKClick();                        // "Apply"
  void ButtonRefreshClick();
  void ButtonSaveToFileClick();
  void ButtonLoadFromFileClick();
  // The wheel over the focused edit: Tag 100 steps an integer by 10, Tag 200 a number by 0.1.
  void FormMouseWheel(Integer AWheelDelta);

protected:
  void wheelEvent(QWheelEvent* AEvent) override;

private:
  void CreateControls();
  // The text of AValue for the edit AField: the one made for it last while the value (bit for bit)
  // and the separator stay, else made anew.
  const QString& FieldText(Integer AField, Double AValue, QChar ASeparator);

  // The last text made for an edit, with what it was made from.
  struct TFieldText
  {
    Double Value = 0;
    QChar Separator;
    QString Text;
  };

  TBound<TXCamera> FCamera;
  Cardinal FMapReplacedId = 0;
  QLineEdit* FEdits[cefCount] = {};
  TFieldText FTexts[cefCount];
  bool FMarked[cefCount] = {};                 // the edit shows a value typed and not yet applied
  bool FFilling = false;                       // the window fills its edits: no mark
  QCheckBox* FTargetRaycast = nullptr;
  QCheckBox* FCameraRaycast = nullptr;
  QCheckBox* FCameraRestrict = nullptr;
  QCheckBox* FFreeRotation = nullptr;
  QCheckBox* FBounded = nullptr;
};

TCameraInfoEditForm* GetCameraInfoEditForm();
void FreeCameraInfoEditForm();
TCameraEditForm* GetCameraEditForm();
void FreeCameraEditForm();
// The windows when they were made, else nullptr (the palette closes the info window, the main
// window refills the camera window, without making them).
TCameraInfoEditForm* FindCameraInfoEditForm();
TCameraEditForm* FindCameraEditForm();

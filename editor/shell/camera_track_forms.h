// camera_track_forms.h - the windows of the map's camera tracks: the track list
// (TCameraTrackListEditForm, "CameraTrackListEdit") adds, deletes, clears, files and chooses tracks;
// the track window (TCameraTrackEditForm, "CameraTrackEdit") edits one track's movement, smoothing
// and points; the point window (TCameraTrackPointEdit, "CameraTrackPointEdit") edits one point's
// target and eye coordinates, steps and modes. Every change is written into the object at once;
// texts that are not numbers write the defaults (100 for intervals, 1.0 for steps and times, 0.5 for
// the acceleration factor). Each window holds its object through a TBound: a freed track or point,
// or a new map, leaves it unbound (why: a plain reference would then point at freed memory).
// Commands do nothing while their window is unbound. Main thread.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TQVRCamera;
class TXCameraTrack;
class TXCameraTrackList;
class TXCameraTrackPoint;

class TCameraTrackListEditForm : public TForm
{
public:
  explicit TCameraTrackListEditForm(QWidget* AParent = nullptr);
  ~TCameraTrackListEditForm() override;

  // Binds the map's list and refreshes.
  void SetCameraTrackList(TXCameraTrackList* AList);
  TXCameraTrackList* CameraTrackList() const { return FList.Get(); }
  // The tracks' names, the list's current track selected, "Enable".
  void Refresh();

  void ButtonAddClick();
  void ButtonDeleteClick();
  void ButtonEditClick();
  void ButtonClearClick();
  void ButtonSetCurrentClick();
  void ListBoxTracksClick();
  void ButtonLoadClick();
  void ButtonSaveClick();

protected:
  void changeEvent(QEvent* AEvent) override;

private:
  void CreateControls();
  Integer SelectedRow() const;

  TBound<TXCameraTrackList> FList;
  Cardinal FMapReplacedId = 0;
  QListWidget* FTracks = nullptr;
  QCheckBox* FEnable = nullptr;
};

class TCameraTrackEditForm : public TForm
{
public:
  explicit TCameraTrackEditForm(QWidget* AParent = nullptr);
  ~TCameraTrackEditForm() override;

  void SetCameraTrack(TXCameraTrack* ATrack);
  TXCameraTrack* CameraTrack() const { return FTrack.Get(); }
  void Refresh();
  // The range the start and end point controls offer: 0 .. point count - 1 (0 .. -1 without points).
  Integer PointRangeMax() const { return FRangeMax; }

  void ButtonAddClick();
  void ButtonInsertClick();
  void ButtonEditClick();
  void ButtonDeleteClick();
  void ButtonClearClick();
  void ButtonViewClick();

protected:
  void hideEvent(QHideEvent* AEvent) override;

private:
  void CreateControls();
  Integer SelectedRow() const;
  void OpenPoint(TXCameraTrackPoint* APoint);
  void FieldChanged(QWidget* AControl);
  // The travel time boxes: ATarget the target path's, else the camera path's.
  void ShowTime(bool ATarget);
  void TimeChanged(bool ATarget);

  TBound<TXCameraTrack> FTrack;
  Integer FRangeMax = -1;
  QListWidget* FPoints = nullptr;
  QComboBox* FMovementMode = nullptr;
  QLineEdit* FName = nullptr;
  QLineEdit* FTargetInterval = nullptr;
  QLineEdit* FTargetStep = nullptr;
  QLineEdit* FCameraInterval = nullptr;
  QLineEdit* FCameraStep = nullptr;
  QLineEdit* FAcceleration = nullptr;
  QCheckBox* FSmooth = nullptr;
  QSpinBox* FStartPoint = nullptr;
  QSpinBox* FEndPoint = nullptr;
  QLineEdit* FTargetTime = nullptr;
  QLineEdit* FCameraTime = nullptr;
};

class TCameraTrackPointEdit : public TForm
{
public:
  explicit TCameraTrackPointEdit(QWidget* AParent = nullptr);
  ~TCameraTrackPointEdit() override;

  void SetCameraTrackPoint(TXCameraTrackPoint* APoint);
  TXCameraTrackPoint* CameraTrackPoint() const { return FPoint.Get(); }
  // The camera whose position and target "GetCurrent" copies; bound only.
  void SetCurrentCamera(TQVRCamera* ACamera);
  TQVRCamera* CurrentCamera() const { return FCamera.Get(); }
  void Refresh();

  // The "..." buttons and "GetCurrent": ATarget the target coordinate, else the eye's.
  void CoordinateButtonClick(bool ATarget);
  void GetCurrentClick(bool ATarget);

private:
  void CreateControls();
  void FieldChanged(QWidget* AControl);

  TBound<TXCameraTrackPoint> FPoint;
  TBound<TQVRCamera> FCamera;
  QComboBox* FRotationMode = nullptr;
  QLineEdit* FTargetCoord = nullptr;
  QLineEdit* FMoveInterval = nullptr;
  QLineEdit* FMoveStep = nullptr;
  QComboBox* FLerpMove = nullptr;
  QComboBox* FAccelerationMove = nullptr;
  QLineEdit* FEyeCoord = nullptr;
  QLineEdit* FLocalInterval = nullptr;
  QLineEdit* FLocalStep = nullptr;
  QComboBox* FLerpLocal = nullptr;
  QComboBox* FAccelerationLocal = nullptr;
};

TCameraTrackListEditForm* GetCameraTrackListEditForm();
TCameraTrackEditForm* GetCameraTrackEditForm();
TCameraTrackPointEdit* GetCameraTrackPointEdit();
// The three windows, the point window first.
void FreeCameraTrackForms();

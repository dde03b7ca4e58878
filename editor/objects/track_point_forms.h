// track_point_forms.h - the editors of movement along track points. TTrackPointEditForm
// ("TrackPointEdit") edits one game object's track point controller: its points, movement mode,
// steps and intervals, tolerances, animation names and external point; every change is written at
// once, and filling the window writes nothing back (so it never resets the base move step nor runs
// the object's point states). TFormTrackPointPreset ("TrackPointSetup") edits one movement preset of
// the project's library with its move entries, and exports and imports it as a property-tree file.
// Both borrow what they edit; the controller is watched through its game object, which may be
// freed by other windows. Main thread only.
#pragma once

#include <array>
#include <functional>

#include "forms/bound.h"
#include "forms/form.h"
#include "qvrbase/core/vector_types.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXGameObject;
class TXTrackPoint;
struct TXTrackPointMoveInfo;
class TXTrackPointPreset;

class TTrackPointEditForm : public TForm
{
public:
  explicit TTrackPointEditForm(QWidget* AParent = nullptr);
  ~TTrackPointEditForm() override;

  // Binds the controller and fills the window; nullptr keeps the controls and makes every handler
  // inert.
  void SetTrackPoint(TXTrackPoint* ATrackPoint);
  TXTrackPoint* TrackPoint() const;
  // Shows the controller's values; writes nothing.
  void Fill();

  void ButtonAddClick();
  void ButtonAddCurrClick();
  void ButtonInsertClick();
  void ButtonInsCurrClick();
  void ButtonDeleteClick();
  void ButtonClearClick();

  QLineEdit* EditMoveStepInterval = nullptr;
  QLineEdit* EditTurnStepInterval = nullptr;
  QLineEdit* EditMoveStep = nullptr;
  QLineEdit* EditTurnStep = nullptr;
  QLineEdit* EditAnimationNameMove = nullptr;
  QLineEdit* EditAnimationNameStand = nullptr;
  QCheckBox* CheckBoxUseAnimationCycles = nullptr;
  QComboBox* ComboBoxMovementMode = nullptr;
  QLineEdit* EditCurrentPointIndex = nullptr;
  QLineEdit* EditEpsilonDistance = nullptr;
  QLineEdit* EditEpsilonAngle = nullptr;
  QLineEdit* EditCurrentAnimation = nullptr;
  QListWidget* ListBoxPoints = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QLineEdit* EditExtPoint = nullptr;
  QCheckBox* CheckBoxUseExtPoint = nullptr;

private:
  void CreateControls();
  // AWrite on the bound controller unless the window is filling.
  void Write(const std::function<void(TXTrackPoint&)>& AWrite, bool ARefill);
  // The owner's position on the ground (Y 0); false without an owner.
  bool OwnerGroundPoint(TVector3f& APoint) const;

  TXTrackPoint* FTrackPoint = nullptr;         // not owned: its game object's
  TBound<TXGameObject> FOwner;                 // the controller goes with it
  bool FFilling = false;
};

TTrackPointEditForm* GetTrackPointEditForm();
void FreeTrackPointEditForm();

class TFormTrackPointPreset : public TForm
{
public:
  explicit TFormTrackPointPreset(QWidget* AParent = nullptr);
  ~TFormTrackPointPreset() override;

  // Binds the preset (the updating counter to 0) and fills the window; returns the window.
  TFormTrackPointPreset* SetTrackPointPreset(TXTrackPointPreset* APreset);
  TXTrackPointPreset* TrackPointPreset() const { return FPreset; }
  TXTrackPointMoveInfo* SelectedMoveInfo() const;
  // Refills the move list; ANew (a new entry) is selected, else the line selected before.
  void RefillMoves(const TXTrackPointMoveInfo* ANew);
  // Every field of the preset and the selected entry from the controls.
  void WriteBack();

  void ButtonMoveAddClick();
  void ButtonMoveRemoveClick();
  void ButtonLoadAAFClick();
  void MenuExportClick();
  void MenuImportClick();

  QListWidget* ListBoxMoves = nullptr;
  QPushButton* ButtonMoveAdd = nullptr;
  QPushButton* ButtonMoveRemove = nullptr;
  QCheckBox* CheckBoxZeroStart = nullptr;
  QAction* MenuExport = nullptr;
  QAction* MenuImport = nullptr;
  // The fifteen animation boxes: the preset's eight, then the entry's seven.
  std::array<QComboBox*, 15> AnimationBoxes{};

private:
  void CreateControls();
  void FillControls();
  QLineEdit* FloatEdit(const char* AName) const;

  TXTrackPointPreset* FPreset = nullptr;       // not owned: the library's
  Integer FUpdating = 0;                       // above 0 the controls write nothing back
};

TFormTrackPointPreset* GetFormTrackPointPreset();
void FreeFormTrackPointPreset();

// scene_object_info_form.h - TFormSceneObjectInfo, the scene object window: one scene object's
// position, scale, up and direction as numbers ("Apply" writes them), and, while "Interactive
// Manipulate" is down, the arrow keys held move (Ctrl), scale (Ctrl+Shift) or turn the up (Shift)
// or direction (Alt) vector on every tick of the cadencer it subscribed to, at the track bar's
// speed. The keys are the key-state table (TQVRKeyboard), which the window's filter on the
// application's key events keeps while an editor window has the focus. The object is borrowed
// through a TBound: when it is freed the window empties and leaves the cadencer. One window at a
// time, made by ShowFormSceneObjectInfo; closing frees it. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class QToolButton;
class TQVRBaseSceneObject;
class TQVRCadencer;
class TSceneObjectInfoTick;

class TFormSceneObjectInfo : public TForm
{
public:
  explicit TFormSceneObjectInfo(QWidget* AParent = nullptr);
  ~TFormSceneObjectInfo() override;

  // Subscribes the window's tick to ACadencer (once), binds AObject, refreshes, sets the caption
  // and releases "Interactive Manipulate".
  void SetObject(TQVRBaseSceneObject* AObject, TQVRCadencer* ACadencer);
  TQVRBaseSceneObject* SceneObject() const { return FObject.Get(); }
  TQVRCadencer* Cadencer() const { return FCadencer; }

  void SpeedButtonRefreshClick();
  void SpeedButtonApplyClick();
  void CheckBoxShowAxisClick();
  void SpeedButtonInteractiveManipulateClick();
  // One tick of ADeltaTime seconds with the keys held now.
  void Step(Double ADeltaTime);

  // Position X, Y, Z, Scale X, Y, Z, Up X, Y, Z, Direction X, Y, Z.
  std::array<QLineEdit*, 12> Edits{};
  QCheckBox* CheckBoxShowAxis = nullptr;
  QToolButton* SpeedButtonRefresh = nullptr;
  QToolButton* SpeedButtonApply = nullptr;
  QToolButton* SpeedButtonInteractiveManipulate = nullptr;
  // The axis pairs "XY", "YZ", "XZ" of the position, up and direction groups.
  std::array<std::array<QToolButton*, 3>, 3> PairButtons{};
  QSlider* TrackBarSpeed = nullptr;

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  Integer Pair(Integer AGroup) const;          // 0 XY, 1 YZ, 2 XZ
  void Emptied();

  TBound<TQVRBaseSceneObject> FObject;
  TQVRCadencer* FCadencer = nullptr;           // not owned; its free notification reaches FTick
  std::unique_ptr<TSceneObjectInfoTick> FTick;
};

// With an object: makes the window on first use and shows it for AObject, its tick on ACadencer;
// nullptr frees the window.
void ShowFormSceneObjectInfo(TQVRBaseSceneObject* AObject, TQVRCadencer* ACadencer);
// The window, made (empty) on first use.
TFormSceneObjectInfo* GetFormSceneObjectInfo();
// The window when there is one.
TFormSceneObjectInfo* FormSceneObjectInfo();
void FreeFormSceneObjectInfo();

// sound_volumes_form.h - TFormSoundVolumes ("FormSoundVolumes"): the sound spheres of the open map.
// Adds, removes and renames spheres, chooses each one's sample from the map's sound library, sets
// its playback settings and position, and takes its position and radius from a rectangle dragged
// on the terrain. Every change is written at once into the sphere. The spheres' parent is held
// through a TBound; spheres are found by their row when used, and a new map empties the list.
// Main thread only.
#pragma once

#include <vector>

#include "editor/environment/sound_controls.h"
#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QToolButton;
class TXEditManager;
class TXProject;
class TXSoundVolume;
class TXSoundVolumes;
struct TXAreaPickRect;

class TFormSoundVolumes : public TForm
{
public:
  explicit TFormSoundVolumes(QWidget* AParent = nullptr);
  ~TFormSoundVolumes() override;

  TXSoundVolumes* SoundVolumes() const { return FVolumes.Get(); }
  // Lists the spheres, clears the details and lists the library's samples. nullptr only unbinds.
  void SetSoundVolumes(TXSoundVolumes* AVolumes);
  // The project whose edit manager takes the area pick; the main window sets it after binding.
  TXProject* Project = nullptr;
  TXSoundVolume* SelectedVolume() const;

  void ClearVolume();
  void ShowVolume();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditLibraryClick();
  void ButtonPositionEditClick();
  void ButtonGetAreaClick();
  // The edit manager's answer: the rectangle it dragged, cast on the terrain.
  void AreaPicked(TXEditManager* AManager);
  // The selected sphere takes the rectangle's sphere: its centre (world z) and radius.
  void ApplyArea(const TXAreaPickRect& ARect);

  QListWidget* ListBoxSoundVolumes = nullptr;
  QComboBox* ComboBoxSoundVolumesName = nullptr;
  QSlider* EditSoundVolumesVolume = nullptr;
  QLabel* LabelSoundVolumesVolumeValue = nullptr;
  QLabel* EditSoundVolumesPosition = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void FillVolumes(int ARow);
  void FillSampleNames();
  void FieldChanged(size_t AIndex);
  void ShowPosition(const TXSoundVolume* AVolume);

  TBound<TXSoundVolumes> FVolumes;
  Cardinal FMapReplacedId = 0;
  QLineEdit* FName = nullptr;
  QLabel* FSoundNameLabel = nullptr;
  TSoundFieldRows FFields;
  QCheckBox* FPlaying = nullptr;
  QCheckBox* FPause = nullptr;
  QCheckBox* FMute = nullptr;
  QCheckBox* FKill = nullptr;
  QPushButton* FRemove = nullptr;
  QPushButton* FEditLibrary = nullptr;
  QPushButton* FEditPosition = nullptr;
  std::vector<QWidget*> FDetails;              // enabled while a sphere is shown
};

TFormSoundVolumes* GetFormSoundVolumes();
void FreeFormSoundVolumes();

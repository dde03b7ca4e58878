// sound_manager_form.h - TFormSoundManager ("FormSoundManager"): the project's sound output, its
// interface row, on/off state, channels, master volume, reverb environment, frequencies and
// factors, and the volumes of the music, effects, ambient and interface groups of the active output.
// Every change is written at once; showing the window writes nothing. The manager is held through a
// TBound. Main thread only.
#pragma once

#include <span>

#include "editor/environment/sound_controls.h"
#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QSlider;
class TXSoundManager;

class TFormSoundManager : public TForm
{
public:
  explicit TFormSoundManager(QWidget* AParent = nullptr);
  ~TFormSoundManager() override;

  TXSoundManager* ClassSoundManager() const { return FManager.Get(); }
  // Shows every setting; nullptr only unbinds.
  void SetClassSoundManager(TXSoundManager* AManager);

  QComboBox* ComboBoxSoundManagerInterface = nullptr;
  QComboBox* ComboBoxEnvironment = nullptr;
  QCheckBox* CheckBoxActive = nullptr;
  // The group volume bars: SFX, music, ambient, interface.
  QSlider* GroupBars[4] = {};

private:
  void FieldChanged(size_t AIndex);
  void GroupMoved(size_t AIndex, Integer APosition);

  TBound<TXSoundManager> FManager;
  TSoundFieldRows FFields;
};

// The manager's number fields, in window order (tests read the table).
std::span<const TSoundField<TXSoundManager>> SoundManagerFields();

TFormSoundManager* GetFormSoundManager();
void FreeFormSoundManager();

// ambient_sound_form.h - TFormAmbientSound ("FormAmbientSound"): the map's ambient threads. Builds
// each thread's play list from the samples of the threads' sound library, sets the thread's and
// its sounds' options, and exports and imports every thread as a property-tree file. Every change
// is written at once. The threads' collection is held through a TBound; threads and sounds are
// found by their rows when used, and a new map empties the lists. Main thread only.
#pragma once

#include <vector>

#include "editor/environment/sound_controls.h"
#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class TXAmbientThreadCollection;
class TXAmbientThreadItem;
class TXSoundItem;

class TFormAmbientSound : public TForm
{
public:
  explicit TFormAmbientSound(QWidget* AParent = nullptr);
  ~TFormAmbientSound() override;

  TXAmbientThreadCollection* ClassAmbientSound() const { return FThreads.Get(); }
  // Lists the library's samples and the threads (the selected row kept, else the first) with the
  // selected thread's sounds. nullptr only unbinds.
  void SetClassAmbientSound(TXAmbientThreadCollection* AThreads);
  TXAmbientThreadItem* SelectedThread() const;
  // The sound at the focus row of the sound list.
  TXSoundItem* FocusSound() const;

  // Each list refilled in place: the row of AThread (or ASound) when given, else the selection.
  void FillThreads(const TXAmbientThreadItem* AThread = nullptr);
  void FillSounds(const TXSoundItem* ASound = nullptr);
  void FillSamples();
  void ShowThread();
  void ClearThread();
  void ShowSound();
  void ClearSound();

  void ButtonAddThreadClick();
  void ButtonRemoveThreadClick();
  void ButtonSoundAddClick();
  void ButtonSoundRemoveClick();
  void ButtonSelectActiveSoundClick();
  void ButtonEditLibraryClick();
  // Raises "NAME cannot be written" when the file cannot be saved. Why: a silent failure would leave
  // the user believing the threads were exported.
  void ButtonExportClick();
  // A file that does not load leaves the threads as they were; the window is filled again either way.
  void ButtonImportClick();
  // The name edit's text, trimmed, becomes the thread's name (on leaving the edit or on Enter).
  void ThreadNameDone();

  QListWidget* ListBoxAmbientThreads = nullptr;
  QListWidget* ListBoxThreadSounds = nullptr;
  QListWidget* ListBoxSoundLibrarySamples = nullptr;
  QLineEdit* EditThreadName = nullptr;
  QLineEdit* EditLowRange = nullptr;
  QLineEdit* EditHighRange = nullptr;
  QLineEdit* EditThreadSoundDelay = nullptr;
  QSlider* EditThreadSoundVolume = nullptr;
  QLabel* LabelThreadSoundVolumeValue = nullptr;
  QSpinBox* EditThreadSoundFrequency = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // The sounds to write a change of the sound controls into: every selected row, and the focus
  // row too while fewer than two are selected.
  std::vector<TXSoundItem*> SoundsToWrite() const;
  void ThreadBoxChanged(QCheckBox* ABox);
  // Raises (the box unticked) when the sound a start would play names a file the confined path
  // layer refuses.
  void CheckThreadSound(const TXAmbientThreadItem& AThread);
  void RangeChanged(QLineEdit* AEdit);
  void VolumeMoved(Integer APosition);
  void FrequencyChanged();
  void DelayChanged();

  TBound<TXAmbientThreadCollection> FThreads;
  Cardinal FMapReplacedId = 0;
  QCheckBox* FPlaying = nullptr;
  QCheckBox* FPause = nullptr;
  QCheckBox* FMute = nullptr;
  QCheckBox* FLoop = nullptr;
  QCheckBox* FDeferred = nullptr;
  QCheckBox* FUseRange = nullptr;
  QSpinBox* FPriority = nullptr;
  QLabel* FActiveSound = nullptr;
  QPushButton* FSelect = nullptr;
  QPushButton* FSoundRemove = nullptr;
  QPushButton* FEditLibrary = nullptr;
  std::vector<QWidget*> FThreadControls;       // enabled while a thread is selected
  std::vector<QWidget*> FSoundControls;        // enabled while a sound has the focus
};

TFormAmbientSound* GetFormAmbientSound();
void FreeFormAmbientSound();

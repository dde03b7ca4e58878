// track_point_library_form.h - TFormTrackPointLibrary ("FormTrackPointLibrary"): the presets of the
// resource's track point library by name; names, adds and removes them, opens the preset editor on
// one (the window table's "TFormTrackPointPreset", bound with "preset:NAME") and loads and saves the
// library file. The library belongs to the resource, which outlives the window. Main thread only.
#pragma once

#include "forms/form.h"

class QLineEdit;
class QListWidget;
class TXTrackPointLibrary;
class TXTrackPointPreset;

// The window class of the preset editor the library window opens.
inline constexpr const char* cTrackPointPresetWindow = "TFormTrackPointPreset";

class TFormTrackPointLibrary : public TForm
{
public:
  explicit TFormTrackPointLibrary(QWidget* AParent = nullptr);

  // Binds the library and fills the list without a preset: the line selected before stays
  // selected (the first when nothing was).
  void SetLibrary(TXTrackPointLibrary* ALibrary);
  TXTrackPointLibrary* Library() const { return FLibrary; }
  // Rebuilds the lines ("<nil>" for a missing preset); APreset's line is selected, else the line
  // selected before (at least the first, at most the last); the scroll position stays.
  void FillList(const TXTrackPointPreset* APreset);
  TXTrackPointPreset* SelectedPreset() const;

  void ListBoxClick();
  void EditNameChange();
  void ButtonAddNewClick();
  void ButtonRemoveClick();
  void ListBoxDblClick();
  void MenuLoadLibraryClick();
  void MenuSaveLibraryClick();

private:
  void CreateControls();
  void ShowName();

  TXTrackPointLibrary* FLibrary = nullptr;     // not owned: the resource's
  Integer FLock = 0;                           // above 0 the name edit writes nothing back
  QListWidget* FList = nullptr;
  QLineEdit* FName = nullptr;
};

TFormTrackPointLibrary* GetFormTrackPointLibrary();
void FreeFormTrackPointLibrary();

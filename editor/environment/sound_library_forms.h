// sound_library_forms.h - the sound library windows: TFormSoundCollection ("FormSoundCollection")
// edits the project's list of sound libraries (adds, removes, renames, unloads one, opens one in the
// library window, reads and writes the ".slc" list), TFormSoundLibrary ("FormSoundLibrary") edits one
// library's samples and their default settings and reads and writes its ".snd" file. Every change
// is written at once into the bound object; each window asks to save on every close after a change
// (its changed flag is never cleared). A file that does not read changes nothing, without a message;
// a file that cannot be written raises "NAME cannot be written" (why: a silent failure would read as
// a saved file). The bound objects are held through TBound: a window whose object goes shows nothing.
// Main thread only.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "editor/environment/sound_controls.h"
#include "forms/bound.h"
#include "forms/form.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TQVRSoundSample;
class TXSoundLibrary;
class TXSoundLibraryCollection;
class TXSoundLibraryItem;

class TFormSoundLibrary : public TForm
{
public:
  explicit TFormSoundLibrary(QWidget* AParent = nullptr);
  ~TFormSoundLibrary() override;

  TXSoundLibrary* ClassSoundLibrary() const { return FLibrary.Get(); }
  // Lists the samples, clears the details and disables "Save As"; Filename becomes the library's
  // file (empty for one without). nullptr only unbinds.
  void SetClassSoundLibrary(TXSoundLibrary* ALibrary);
  // The file "Save As" chose last, relative to the program folder.
  String Filename;
  bool Changed() const { return FChanged; }
  TQVRSoundSample* SelectedSample() const;

  void ClearSample();
  void ShowSample();
  void ButtonAddClick();
  void ButtonRemoveClick();
  // File > Open: reads the library from the chosen file; one that does not read changes nothing.
  void OpenClick();
  // False when the dialog was cancelled or nothing was written.
  bool SaveAsClick();

  QListWidget* ListBoxSoundLibrary = nullptr;   // the sample rows
  QComboBox* ComboBoxVolumeMode = nullptr;
  QCheckBox* CheckBoxDefKillSndOutOfRad = nullptr;
  QAction* MenuSaveAs = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void FillSamples();
  void SetChanged();
  void FieldChanged(size_t AIndex);
  void NameChanged();
  void PathChanged();

  TBound<TXSoundLibrary> FLibrary;
  bool FChanged = false;
  QLineEdit* FName = nullptr;
  QLineEdit* FPath = nullptr;
  TSoundFieldRows FFields;
  std::vector<QWidget*> FDetails;              // enabled while a sample is shown
  QPushButton* FRemove = nullptr;
};

class TFormSoundCollection : public TForm
{
public:
  explicit TFormSoundCollection(QWidget* AParent = nullptr);
  ~TFormSoundCollection() override;

  TXSoundLibraryCollection* ClassSoundCollection() const { return FCollection.Get(); }
  // Lists the libraries, clears the details and disables "Save As". nullptr only unbinds.
  void SetClassSoundCollection(TXSoundLibraryCollection* ACollection);
  // The file chosen last, relative to the program folder.
  const String& FileName() const { return FFileName; }
  bool Changed() const { return FChanged; }
  TXSoundLibraryItem* SelectedItem() const;

  void ClearLibrary();
  void ShowLibrary();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonReloadClick();
  void OpenClick();
  bool SaveAsClick();

  QListWidget* ListBoxSoundCollection = nullptr;
  QLineEdit* EditSoundLibraryName = nullptr;
  QAction* MenuSaveAs = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void FillLibraries();
  void SetChanged();
  void NameChanged();

  TBound<TXSoundLibraryCollection> FCollection;
  String FFileName;
  bool FChanged = false;
  std::vector<QWidget*> FDetails;              // enabled while a library is shown
};

// The sample fields of the library window, in window order (tests read the table).
std::span<const TSoundField<TQVRSoundSample>> SoundSampleFields();

TFormSoundLibrary* GetFormSoundLibrary();
TFormSoundCollection* GetFormSoundCollection();
// Frees both windows (the collection window first).
void FreeSoundLibraryForms();

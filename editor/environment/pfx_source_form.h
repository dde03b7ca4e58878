// pfx_source_form.h - the PFX source editor: the project's particle-effect source library, named
// sources that each name a manager of the effect collection and carry a ready particle source effect
// and lightning effect. It edits the selected source's identity, manager and both effects (a change
// is written at once), reads and writes the library's file, and stamps the selected source on every
// picked game object of the open map: an object that has the source's effect already gets it
// updated, the others get one. A file that does not read leaves the library as it was, without a
// message; a save that fails says so. Main thread only; the library belongs to the project.
#pragma once

#include <vector>

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TQVRObjectEffect;
class TQVRObjectEffects;
class TXPFXLibSource;
class TXPFXSourceLibrary;

class TFormPFXSourceEditor : public TForm
{
public:
  explicit TFormPFXSourceEditor(QWidget* AParent = nullptr);

  TXPFXSourceLibrary* PFXSourceLibrary() const { return FLibrary; }
  // Binds and refills; no row is selected afterwards.
  void SetPFXSourceLibrary(TXPFXSourceLibrary* AValue);
  // The source of the selected row; nullptr without a library or a row.
  TXPFXLibSource* SelectedPFXLibSource() const;
  // Selects the row of ASource and shows it (no row for a source the library does not hold).
  void SetSelectedPFXLibSource(TXPFXLibSource* ASource);
  TQVRObjectEffects* ObjectEffects() const { return FObjectEffects; }
  void SetObjectEffects(TQVRObjectEffects* AValue) { FObjectEffects = AValue; }

  void ListBoxPFXSourceLibraryClick();
  void ButtonAddPFXLibSourceClick();
  void ButtonRemovePFXLibSourceClick();
  void ButtonOpenClick();
  void ButtonSaveAsClick();
  // Stamps the selected source on the picked game objects of the global project; answers how many
  // effects it made (the others it updated).
  Integer ButtonCreateEffectClick();
  void ComboBoxLibManagerChange();
  void ButtonLibManagerClick();

  QListWidget* ListBoxPFXSourceLibrary = nullptr;
  QPushButton* ButtonAddPFXLibSource = nullptr;
  QPushButton* ButtonRemovePFXLibSource = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSaveAs = nullptr;
  QPushButton* ButtonCreateEffect = nullptr;
  QWidget* PanelTop = nullptr;
  QComboBox* ComboBoxLibManager = nullptr;
  QLineEdit* EditLibSourceID = nullptr;
  QLineEdit* EditLibSourceName = nullptr;
  QGroupBox* GroupBoxParticleFXEffect = nullptr;
  QGroupBox* GroupBoxBThorFX = nullptr;

  // The source effect's controls.
  QLineEdit* EditSrcInitialVelocity = nullptr;
  QLineEdit* EditSrcVelocityDispersion = nullptr;
  QLineEdit* EditSrcInitialPosition = nullptr;
  QLineEdit* EditSrcPositionDispersion = nullptr;
  QLineEdit* EditSrcPositionDispersionRange = nullptr;
  QLineEdit* EditSrcParticleInterval = nullptr;
  QComboBox* ComboBoxSrcVelocityMode = nullptr;
  QComboBox* ComboBoxSrcDispersionMode = nullptr;
  QLineEdit* EditSrcRotationDispersion = nullptr;
  QCheckBox* CheckBoxSrcEnabled = nullptr;
  QCheckBox* CheckBoxSrcDisabledIfOwnerInvisible = nullptr;
  QLineEdit* EditSrcEffectScale = nullptr;
  QLineEdit* EditSrcLifeTime = nullptr;
  QComboBox* ComboBoxSrcProgressMode = nullptr;
  QLineEdit* EditSrcExpNumbParticles = nullptr;
  QLineEdit* EditSrcMinExpInitSpeed = nullptr;
  QLineEdit* EditSrcMaxExpInitSpeed = nullptr;
  QLineEdit* EditSrcSleepTime = nullptr;

  // The lightning effect's controls.
  QLineEdit* EditBThorFXTarget = nullptr;
  QLineEdit* EditBThorFXOffset = nullptr;
  QLineEdit* EditBThorFXGlowSize = nullptr;
  QLineEdit* EditBThorFXVibrate = nullptr;
  QLineEdit* EditBThorFXInnerColor = nullptr;
  QLineEdit* EditBThorFXOuterColor = nullptr;
  QLineEdit* EditBThorFXCoreColor = nullptr;
  QCheckBox* CheckBoxBThorFXCore = nullptr;
  QCheckBox* CheckBoxBThorFXGlow = nullptr;
  QLineEdit* EditBThorFXWildness = nullptr;
  QCheckBox* CheckBoxBThorFXZWrite = nullptr;
  QCheckBox* CheckBoxBThorFXZTest = nullptr;
  QLineEdit* EditBThorFXOnCalcPointState = nullptr;
  QComboBox* ComboBoxBThorFXCoreBlendingMode = nullptr;
  QComboBox* ComboBoxBThorFXGlowBlendingMode = nullptr;

private:
  // Every control of the source and lightning tables to its clear text, the combo boxes to no row.
  void ClearControls();
  void FillList();
  // The source panels and Remove enabled for a selected source (then shown), else cleared.
  void ShowSelected();
  void ShowSource(const TXPFXLibSource& ASource);

  TXPFXSourceLibrary* FLibrary = nullptr;      // not owned: the project's
  TQVRObjectEffects* FObjectEffects = nullptr; // not owned; only kept
};

TFormPFXSourceEditor* GetFormPFXSourceEditor();
void FreeFormPFXSourceEditor();

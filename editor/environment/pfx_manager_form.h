// pfx_manager_form.h - the PFX manager window: the project's particle-effect collection, a list of
// named effect managers of five kinds. It adds, removes, renames and re-types managers, copies one
// into another, switches the whole collection on and off (only through its "Enabled PFX" box), reads
// and writes ".pfx" files, opens the collection's material library and the editor of each manager's
// kind. A file that does not read leaves the collection as it was, without a message.
// Main thread only; the collection belongs to the project.
#pragma once

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXPFXCollection;
class TXPFXItem;

class TFormPFXManager : public TForm
{
public:
  explicit TFormPFXManager(QWidget* AParent = nullptr);

  TXPFXCollection* PFXCollection() const { return FCollection; }
  // Binds and refills; no row is selected afterwards. nullptr disables all but "Enabled PFX" and
  // "MaterialLibrary".
  void SetPFXCollection(TXPFXCollection* AValue);
  // The item of the selected row; nullptr without a collection or a row.
  TXPFXItem* SelectedPFXItem() const;

  void ListBoxPFXManagerClick();
  void ButtonAddPFXClick();
  void ButtonRemovePFXClick();
  void EditPFXNameChange();
  void ComboBoxPFXTypeChange();
  void ButtonEditPFXClick();
  void CheckBoxEnabledClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonMaterialLibraryClick();
  void ComboBoxAssignFromChange();
  void ButtonAssignFromClick();

  QListWidget* ListBoxPFXManager = nullptr;
  QPushButton* ButtonAddPFX = nullptr;
  QPushButton* ButtonRemovePFX = nullptr;
  QLineEdit* EditPFXName = nullptr;
  QComboBox* ComboBoxPFXType = nullptr;
  QPushButton* ButtonEditPFX = nullptr;
  QCheckBox* CheckBoxEnabled = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonMaterialLibrary = nullptr;
  QComboBox* ComboBoxAssignFrom = nullptr;
  QPushButton* ButtonAssignFrom = nullptr;

private:
  // The selected item's controls, filled without writing anything back.
  void ShowSelected();
  void SelectRow(int ARow);
  // The item the assign-from box names; nullptr when none.
  TXPFXItem* AssignSource() const;

  TXPFXCollection* FCollection = nullptr;      // not owned: the project's
};

// Opens the editor window of AItem's kind on its manager with the caption "PFX<kind> editor
// [name]", shown without being modal; nothing for pfxNone or nullptr.
void EditPFXItem(TXPFXItem* AItem);
// The editors bound to AItem's manager show it again (its settings were replaced in place).
void RefreshPFXEditors(TXPFXItem* AItem);

TFormPFXManager* GetFormPFXManager();
void FreeFormPFXManager();

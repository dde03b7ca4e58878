// material_library_forms.h - the environment's material windows: TFormQVRMaterialLibrary edits one
// engine material library in place (its materials' names, texture offset and scale, second texture,
// face properties and whole material through the material editor; its ".mat" file; a search by
// name), and TFormMaterialLibraryInterfaceCollection edits the resource's list of named material
// library interfaces (name and file of each, adding, removing, opening and saving the list, and one
// interface's materials in the material library window). The library window lets go of its library
// when the library goes. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "qvrbase/scene/material_library.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXMaterialLibraryInterfaceItem;
class TXProject;

class TFormQVRMaterialLibrary : public TForm
{
public:
  explicit TFormQVRMaterialLibrary(QWidget* AParent = nullptr);
  ~TFormQVRMaterialLibrary() override;

  TQVRMaterialLibrary* ClassMaterialLibrary() const { return FLibrary.Get(); }
  // Binds ALibrary: the list shows its materials, Filename becomes the file it was read from (empty
  // for a library without one), Modified is cleared. nullptr unbinds and changes nothing else.
  void SetClassMaterialLibrary(TQVRMaterialLibrary* ALibrary);

  String Filename;                             // the file "Save" writes
  bool Modified = false;

  void FillMaterialList();
  void DisableDetails();
  // Shows the material of the list's current line with its second textures.
  void ListBoxMaterialsClick();
  TQVRLibMaterial* SelectedMaterial() const;

  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonReloadClick();
  void ButtonReloadLibClick();
  void ButtonAssignClick();
  void ButtonTextureOffsetClick();
  void ButtonTextureScaleClick();
  void OpenClick();
  // False when nothing was written; without a Filename it asks as "Save as...".
  bool SaveClick();
  bool SaveAsClick();
  void SearchByNameClick();

  QListWidget* ListBoxMaterials = nullptr;
  QComboBox* ComboBoxAssign = nullptr;
  QComboBox* ComboBoxTexture2 = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void NameChange();
  void Texture2Change();
  void SetSaveEnabled(bool AEnabled);
  bool WriteTo(const String& AFileName);

  TBound<TQVRMaterialLibrary> FLibrary;
  QLineEdit* FName = nullptr;
  QLineEdit* FShader = nullptr;
  QLineEdit* FOffset = nullptr;
  QLineEdit* FScale = nullptr;
  std::vector<QWidget*> FDetails;              // enabled with a selection (not the shader's)
  QAction* FSave = nullptr;
  QAction* FSaveAs = nullptr;
};

class TFormMaterialLibraryInterfaceCollection : public TForm
{
public:
  explicit TFormMaterialLibraryInterfaceCollection(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Lists the resource's interfaces (nullptr: empties and disables the window).
  void SetProject(TXProject* AProject);
  // The item of the list's selected line; nullptr without a project or a selection.
  TXMaterialLibraryInterfaceItem* Selected() const;

  void ListBoxMaterialLibraryInterfaceClick();
  void ButtonMaterialLibraryClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonOpenClick();
  void ButtonSaveClick();

  QListWidget* ListBoxMaterialLibraryInterface = nullptr;
  QLineEdit* EditName = nullptr;
  QLineEdit* EditFileName = nullptr;
  QCheckBox* CheckBoxLoaded = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonMaterialLibrary = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void ClearDetails();
  TXProject* FProject = nullptr;               // not owned
};

TFormQVRMaterialLibrary* GetFormQVRMaterialLibrary();
TFormMaterialLibraryInterfaceCollection* GetFormMaterialLibraryInterfaceCollection();
void FreeEnvironmentMaterialForms();

// lod_actor_library_form.h - TFormLODActorLibrary ("LODActorLibrary"): the project's library of
// level-of-detail actors, one entry per actor with its name, description file and material library
// interface. It opens an entry's actor in the actor editor (loading it for the while when needed)
// and its materials in the material library window, reloads actors so every game object using them
// is registered in the render pools again, and switches the imposter settings of every loaded
// actor. Closing asks to save the library to the file it was read from. The library belongs to the
// project's resource configuration. Main thread only.
#pragma once

#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXLODActor;
class TXLODActorLibItem;
class TXLODActorLibrary;
class TXProject;

class TFormLODActorLibrary : public TForm
{
public:
  explicit TFormLODActorLibrary(QWidget* AParent = nullptr);
  ~TFormLODActorLibrary() override;

  // Resets the window; with a project, lists its library's entries (nothing selected).
  void SetProject(TXProject* AProject);
  TXProject* Project() const { return FProject; }
  TXLODActorLibrary* Library() const;
  TXLODActorLibItem* Selected() const;
  // The file the library was read from (the resource's folder and its library name).
  String LibraryFileName() const;
  // Takes every game object using AActor out of its render pools and registers it again; the
  // number of objects done.
  Integer ReattachObjectsOf(const TXLODActor* AActor);

  void ListBoxLODActorLibraryClick();
  void ButtonLODActorClick();
  void ButtonMaterialLibraryInterfaceClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonReloadClick();
  void ButtonFullReloadClick();

  QListWidget* ListBoxLODActorLibrary = nullptr;
  QLineEdit* EditLODActorName = nullptr;
  QLineEdit* EditLODActorFileName = nullptr;
  QLineEdit* EditMaterialLibraryInterfaceName = nullptr;
  QCheckBox* CheckBoxLODActorLoaded = nullptr;
  QPushButton* ButtonLODActor = nullptr;
  QPushButton* ButtonMaterialLibraryInterface = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonReload = nullptr;
  QPushButton* ButtonFullReload = nullptr;
  QCheckBox* CheckBoxImpFBO = nullptr;
  QCheckBox* CheckBoxImpMipMap = nullptr;
  QCheckBox* CheckBoxImpPerpCorr = nullptr;
  QCheckBox* CheckBoxImpRotated = nullptr;
  QCheckBox* CheckBoxImpLocalLighting = nullptr;
  QCheckBox* CheckBoxImpMoreCoronas = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void FillList();
  void EnableEntry(bool AOn);
  // Every game object of every player, in order.
  template <class F>
  void ForEachGameObject(F AVisit);

  TXProject* FProject = nullptr;               // not owned
  bool FFilling = false;
};

TFormLODActorLibrary* GetFormLODActorLibrary();
void FreeFormLODActorLibrary();

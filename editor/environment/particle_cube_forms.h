// particle_cube_forms.h - the weather particle windows: TParticleCubeManagerForm lists the particle
// cube manager's cubes, opens and saves its cubes file and opens the particle materials in the
// material library window; TParticleCubeForm edits one cube and its list of particle kinds with their
// file; TParticleItemForm edits one particle kind, offering the materials of the manager's material
// interface. Every change goes into the bound object at once; showing an object writes nothing into
// it (why: writing back the clamped values shown would change a cube file's settings merely by
// opening the window). Each window holds its object without owning it. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "game/environment/particle_cubes.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TXMaterialLibraryInterface;

class TParticleCubeManagerForm : public TForm
{
public:
  explicit TParticleCubeManagerForm(QWidget* AParent = nullptr);

  TXParticleCubeManager* ParticleCubeManager() const { return FManager; }
  void SetParticleCubeManager(TXParticleCubeManager* AManager);
  // Lists every cube's name; nothing without a manager.
  void UpdateControls();

  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();
  void ButtonOpenClick();
  void ButtonMatLibClick();

  QListWidget* ListBoxParticleCubes = nullptr;

private:
  TXParticleCubeManager* FManager = nullptr;   // not owned
};

class TParticleCubeForm : public TForm
{
public:
  explicit TParticleCubeForm(QWidget* AParent = nullptr);

  // nullptr once the cube went.
  TXParticleCube* ParticleCube() const { return FCube.Get(); }
  void SetParticleCube(TXParticleCube* ACube);
  void UpdateControls();

  void ButtonPositionClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();
  void ButtonOpenClick();

  QLineEdit* EditName = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxActive = nullptr;
  QCheckBox* CheckBoxAutoOffsetFromCamera = nullptr;
  QLineEdit* EditWidth = nullptr;
  QLineEdit* EditHeight = nullptr;
  QLineEdit* EditDepth = nullptr;
  QLineEdit* EditPosition = nullptr;
  QListWidget* ListBoxParticles = nullptr;

private:
  void NameChange();
  void SizeChange(QLineEdit* AEdit);
  TBound<TXParticleCube> FCube;
};

class TParticleItemForm : public TForm
{
public:
  explicit TParticleItemForm(QWidget* AParent = nullptr);

  // The kind, nullptr once it left the cube it was bound with.
  TXParticleItem* ParticleItem() const;
  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FInterface; }
  // AOwner, when given, is the cube whose kinds hold AItem: the kind is let go when the cube goes
  // or no longer holds it.
  void SetParticleItem(TXParticleItem* AItem, TXParticleCube* AOwner = nullptr);
  void SetMaterialLibraryInterface(TXMaterialLibraryInterface* AInterface);
  // Lists the interface's materials (none chosen), then shows the kind.
  void UpdateControls();
  // The vector dialog on one of the kind's four vectors (0 CreatingCubeStart .. 3 CurrentDirection).
  void VectorClick(Integer AVector);

  QLineEdit* EditName = nullptr;
  QComboBox* ComboBoxLibMaterialName = nullptr;
  QComboBox* ComboBoxBillboardType = nullptr;

  struct TIntField;
  struct TFloatField;

private:
  void NameChange();

  TXParticleItem* FItem = nullptr;             // not owned
  TBound<TXParticleCube> FOwner;
  bool FHasOwner = false;
  TXMaterialLibraryInterface* FInterface = nullptr;   // not owned
  std::vector<std::function<void()>> FShows;   // what a refill shows of the kind
};

TParticleCubeManagerForm* GetParticleCubeManagerForm();
TParticleCubeForm* GetParticleCubeForm();
TParticleItemForm* GetParticleItemForm();
// The cube and item windows when they were made, else nullptr.
TParticleCubeForm* MadeParticleCubeForm();
TParticleItemForm* MadeParticleItemForm();
void FreeParticleCubeForms();

// restart_properties_form.h - TFormRestartProperties, the dialog that acts on every game object
// picked in the editor: it applies the ticked kinds of records of each object's type to the object
// again, places the objects again from their properties, or gives all of them one material or mesh
// variant. The ticks and the variant text stay between openings. Every button closes the dialog.
// Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TXGameObject;
class TXProject;

class TFormRestartProperties : public TForm
{
public:
  explicit TFormRestartProperties(QWidget* AParent = nullptr);
  ~TFormRestartProperties() override;

  // Set by the opener before each opening; nil makes every button only close the dialog.
  TXProject* Project = nullptr;                // not owned

  // The picked game objects, players in order and each player's objects in order, taken before
  // anything is done to them.
  std::vector<TXGameObject*> PickedGameObjects() const;

  void ButtonRestartSelectedClick();
  void ButtonSetRunPropertiesClick();
  void ButtonMaterialVariationIndexClick();
  void ButtonActorVariationIndexClick();

  // The check boxes in the order of the table (their kinds' records are applied in this order).
  std::vector<QCheckBox*> CheckBoxes;
  QLineEdit* EditVariation = nullptr;
  QPushButton* ButtonRestartSelected = nullptr;
  QPushButton* ButtonSetRunProperties = nullptr;
  QPushButton* ButtonMaterialVariationIndex = nullptr;
  QPushButton* ButtonActorVariationIndex = nullptr;

private:
  Integer VariationIndex() const;
  void Finish();
};

TFormRestartProperties* GetFormRestartProperties();
void FreeFormRestartProperties();

// waters_forms.h - the water windows. TFormWaters edits the water types of the map's water manager
// live (colours, Fresnel terms, waves, depth and alpha ranges, sizes), picks the current type,
// opens and saves the water types file (read whole first: a file that does not read changes
// nothing) and names the material library and the water shader's program files. TWaterFieldsForm
// edits the map's water fields: name, size, position and height offset, size and position also from
// a rectangle dragged on the terrain. Every fill writes nothing back; a number that does not read
// stores the field's default. Both hold what they edit through TBound (a new map empties them).
// Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TXEditManager;
class TXWaterField;
class TXWaterFields;
class TXWaterItem;
class TXWaterManager;

class TFormWaters : public TForm
{
public:
  explicit TFormWaters(QWidget* AParent = nullptr);
  ~TFormWaters() override;

  TXWaterManager* WaterManager() const { return FManager.Get(); }
  // Empties and disables the controls, stores the manager (nullptr: none) and, with one, lists its
  // water types.
  void SetWaterManager(TXWaterManager* AManager);
  TXWaterItem* CurrentWater() const;
  void SetCurrentWater(TXWaterItem* AWater);
  Integer CurrentWaterIndex() const;
  // With a manager and a type at AIndex that type becomes current, else none; the combo follows.
  void SetCurrentWaterIndex(Integer AIndex);
  // The type selected in ListBoxWaters; nullptr without one.
  TXWaterItem* SelectedWater() const;

  void ListBoxWatersClick();
  void ButtonAddWaterClick();
  void ButtonRemoveWaterClick();
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonVPClick();
  void ButtonFPClick();
  void ButtonMaterialLibraryClick();
  void ButtonClipPlaneClick();

  QGroupBox* GroupBoxWater = nullptr;
  QListWidget* ListBoxWaters = nullptr;
  QComboBox* ComboBoxCurrentWater = nullptr;
  QLineEdit* EditMaterialLibraryFileName = nullptr;
  QCheckBox* CheckBoxClipPlaneEnable = nullptr;
  QLineEdit* EditClipPlane = nullptr;

private:
  void FillWater();
  void EmptyWater();
  void RefillLists();
  // Gives the selected water to the shader again when it is the current one.
  void Reapply();
  void ColorClick(Integer ARow);
  QLineEdit* Edit(const char* AName) const;

  TBound<TXWaterManager> FManager;
  std::vector<QWidget*> FListControls;         // enabled with a manager
  std::vector<QLineEdit*> FWaterEdits;         // the group's edits, emptied together
  QPushButton* FRemove = nullptr;
  TVector4f FClipPlane{0, 1, 0, 0};            // what the clip plane dialog shows; no water keeps it
  Cardinal FMapReplacedId = 0;
};

class TWaterFieldsForm : public TForm
{
public:
  explicit TWaterFieldsForm(QWidget* AParent = nullptr);
  ~TWaterFieldsForm() override;

  TXWaterFields* WaterFields() const { return FFields.Get(); }
  // Stores the fields (nullptr: none), clears the field controls and lists the fields' names.
  void SetWaterFields(TXWaterFields* AFields);
  TXWaterField* SelectedField() const;

  void ClearControls();
  void ListBoxWaterFieldListClick();
  void ButtonWaterFieldAddClick();
  void ButtonWaterFieldRemoveClick();
  void ButtonWaterFieldPositionClick();
  // Puts the project's edit manager into area picking with AreaPicked as its callback.
  void SpeedButtonGetAreaFromTerrainClick();
  // The edit manager's callback: its dragged corners cast onto the terrain.
  void AreaPicked(TXEditManager* AManager);
  // The selected field takes the rectangle between two ground points as ScreenToTerrainPoint gives
  // them (the map's y: world Z = -y).
  void ApplyArea(const TVector3f& ACorner1, const TVector3f& ACorner2);

  QListWidget* ListBoxWaterFieldList = nullptr;
  QLineEdit* EditWaterFieldName = nullptr;
  QLineEdit* EditWaterFieldWidth = nullptr;
  QLineEdit* EditWaterFieldHeight = nullptr;
  QLineEdit* EditOffsetY = nullptr;
  QLineEdit* EditWaterFieldPosition = nullptr;
  QPushButton* ButtonWaterFieldPosition = nullptr;
  QToolButton* SpeedButtonGetAreaFromTerrain = nullptr;

private:
  void RefillList();
  void FillField();
  void FieldEdited(QLineEdit* AEdit);

  TBound<TXWaterFields> FFields;
  std::vector<QWidget*> FFieldControls;        // enabled with a selected field (labels too)
  Cardinal FMapReplacedId = 0;
};

TFormWaters* GetFormWaters();
TWaterFieldsForm* GetWaterFieldsForm();
void FreeWaterForms();

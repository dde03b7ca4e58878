// ai_region_form.h - TFormAIRegion ("FormAIRegion"): the AI regions of the map's region manager; adds
// and removes regions, edits every field of the selected one, takes a region's rectangle from a
// rectangle dragged on the terrain, opens its state machine in the script editor, and saves and
// loads the regions as a file. Values are stored as typed (a Min above its Max too); showing a
// region swaps an inverted pair. Filling writes nothing back. The manager is held through a TBound
// that a new map empties. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXAIRegion;
class TXAIRegionManager;
class TXEditManager;

class TFormAIRegion : public TForm
{
public:
  explicit TFormAIRegion(QWidget* AParent = nullptr);
  ~TFormAIRegion() override;

  // Binds the manager; with one clears the fields, lists the regions and shows "Manager Enable".
  void SetClassAIRegionManager(TXAIRegionManager* AManager);
  TXAIRegionManager* Manager() const { return FManager.Get(); }
  TXAIRegion* SelectedRegion() const;

  void ClearRegion();
  // Normalises the selected region's rectangle, then fills every field from it.
  void ShowRegion();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonStateMachineClick();
  void ButtonGetAreaClick();
  // The edit manager's answer to the area pick: the dragged rectangle becomes the region's.
  void AreaPicked(TXEditManager* AManager);
  void ButtonSaveClick();
  void ButtonLoadClick();

private:
  void CreateControls();
  void FillList();
  void FieldChanged(QWidget* AControl);

  TBound<TXAIRegionManager> FManager;
  Cardinal FMapReplacedId = 0;
  bool FFilling = false;
  QListWidget* FList = nullptr;
  QPushButton* FAdd = nullptr;
  QPushButton* FRemove = nullptr;
  QCheckBox* FManagerEnable = nullptr;
  QLineEdit* FName = nullptr;
  QCheckBox* FEnabled = nullptr;
  QLineEdit* FMinX = nullptr;
  QLineEdit* FMinY = nullptr;
  QLineEdit* FMaxX = nullptr;
  QLineEdit* FMaxY = nullptr;
  QCheckBox* FScanObjects = nullptr;
  QComboBox* FExecuteState = nullptr;
  QLineEdit* FInterval = nullptr;
  QLineEdit* FDeltaTime = nullptr;
  QLineEdit* FScanPlayer = nullptr;
  QComboBox* FScanMode = nullptr;
  QComboBox* FOnInclude = nullptr;
  QComboBox* FOnDeclude = nullptr;
  QLineEdit* FNotifyState = nullptr;
  QPushButton* FStateMachine = nullptr;
  QPushButton* FGetArea = nullptr;
  std::vector<QWidget*> FFields;               // the region fields and their labels
};

TFormAIRegion* GetFormAIRegion();
void FreeFormAIRegion();

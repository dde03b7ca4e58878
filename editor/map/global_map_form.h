// global_map_form.h - TGlobalMapForm, the global map window: every setting of the project's global
// (campaign) map generator that a person may change, the input files picked through dialogs (stored
// at once, below the program folder as ".\..."), "Apply" for the typed values (stored in order; a
// box that does not convert stops it there and names itself), the settings file named by the
// resource configuration, and the whole generation or single stages of it with the progress form
// shown. The window reads none of the input files itself. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TXGlobalMapGenerator;
class TXProject;

class TGlobalMapForm : public TForm
{
public:
  explicit TGlobalMapForm(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AProject);
  TXGlobalMapGenerator* Generator() const;
  // The resource's folder followed by its GlobalMapSettingsFileName; empty without a project.
  String SettingsFileName() const;

  // Every setting into its box, then every box back to the window colour.
  void FillControls();
  void ButtonApplyClick();
  void ButtonLoadClick();
  void ButtonSaveClick();
  void ButtonGenerateClick();
  void ButtonLoadDataClick();
  void ButtonPrepareRiversClick();
  void ButtonTipRiverKeyPointsClick();
  void ButtonSaveRiverKeyPointsClick();
  void ButtonSaveAngleMapClick();
  void ButtonLoadPatternsClick();
  void ButtonSmoothTilesClick();
  void ButtonClearBridgeCollisionClick();
  // The "..." of file row ARow: the chosen file is stored at once.
  void FileButtonClick(Integer ARow);

  // The controls of the tables, in table order.
  std::vector<QLineEdit*> FileEdits;
  std::vector<QPushButton*> FileButtons;
  QLineEdit* EditRandomKey = nullptr;
  std::vector<QLineEdit*> NumberEdits;
  std::vector<QCheckBox*> CheckBoxes;
  QPushButton* ButtonApply = nullptr;
  QPushButton* ButtonLoad = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonGenerate = nullptr;
  QPushButton* ButtonLoadData = nullptr;
  QPushButton* ButtonPrepareRivers = nullptr;
  QPushButton* ButtonTipRiverKeyPoints = nullptr;
  QPushButton* ButtonSaveRiverKeyPoints = nullptr;
  QPushButton* ButtonSaveAngleMap = nullptr;
  QPushButton* ButtonLoadPatterns = nullptr;
  QPushButton* ButtonSmoothTiles = nullptr;
  QPushButton* ButtonClearBridgeCollision = nullptr;

private:
  void CreateControls();
  TXProject* FProject = nullptr;               // not owned
};

TGlobalMapForm* GetGlobalMapForm();
void FreeGlobalMapForm();

// replace_units_dlg.h - TReplaceUnitsDlg, "Replace Units": every placed game object that matches a
// filter (race, player, base and custom name; an empty field matches everything) is freed and a new
// object of another type takes its place for the same player, keeping its direction, up and scale
// where asked; the dialog then hides without a word. The filter texts are compared as typed. The replacement itself is ReplaceUnits, for
// the dialog and its callers. Main thread only.
#pragma once

#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TXProject;

struct TXReplaceUnitsRequest
{
  String RaceNameOld, PlayerNameOld, BaseNameOld, CustomNameOld;   // the filter
  String RaceNameNew, BaseNameNew;                                 // the new type
  bool StoreDirUp = false, StoreScale = false;
};

// The dialog's checks (each failing one gives its message and replaces nothing), then the
// replacement: players and their objects from the last to the first, so that the new objects are
// not visited. An empty message with the count of objects replaced in AReplaced on success.
String ReplaceUnits(TXProject& AProject, const TXReplaceUnitsRequest& ARequest, Integer& AReplaced);

class TReplaceUnitsDlg : public TForm
{
public:
  explicit TReplaceUnitsDlg(QWidget* AParent = nullptr);
  ~TReplaceUnitsDlg() override;

  // The opener gives the project (not owned).
  void SetProject(TXProject* AProject) { FProject = AProject; }
  TXProject* Project() const { return FProject; }
  TXReplaceUnitsRequest Request() const;

  void ButtonOKClick();
  void ButtonCancelClick();

  QLineEdit* EditRaceNameOld = nullptr;
  QLineEdit* EditPlayerNameOld = nullptr;
  QLineEdit* EditBaseNameOld = nullptr;
  QLineEdit* EditCustomNameOld = nullptr;
  QLineEdit* EditRaceNameNew = nullptr;
  QLineEdit* EditBaseNameNew = nullptr;
  QCheckBox* CheckBoxStoreDirUp = nullptr;
  QCheckBox* CheckBoxStoreScale = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

private:
  TXProject* FProject = nullptr;               // not owned
};

TReplaceUnitsDlg* GetReplaceUnitsDlg();
void FreeReplaceUnitsDlg();

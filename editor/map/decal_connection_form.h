// decal_connection_form.h - TDecalConnectionForm, the decal connection window: a list of positions
// on the map (loaded from and saved to the file the global map settings name), a chosen road recipe
// of the project's decal set list, and the laying of that recipe's decals through the positions.
// "Same Road" makes a repeated lay start from the global map generator's key of the first one. The
// window owns its position list; the recipe is kept by name, so a reloaded list never leaves it a
// freed one. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXDecalSet;
class TXProject;

class TDecalConnectionForm : public TForm
{
public:
  explicit TDecalConnectionForm(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Nothing for the project bound already; else binds it, loads its positions and lists its road
  // recipes.
  void SetProject(TXProject* AProject);
  // The chosen recipe of the project's list; nullptr when none (or no longer there).
  TXDecalSet* DecalSet() const;
  const String& DecalSetName() const { return FDecalSetName; }
  bool SameRoad() const { return FSameRoad; }
  void SetSameRoad(bool AValue);
  Int64 RandKey = 0;
  std::vector<TVector3f> Positions;
  // The global map settings' DecalPositionsFileName; empty without a project.
  String PositionsFileName() const;

  // The positions from the file; a file that does not read is reported and changes nothing.
  void LoadPositions();
  void LoadPositionsFrom(const String& AFileName);
  void SavePositions();
  void RefillPositions();
  void FillDecalSets();
  void ListBoxPositionsClick();
  void ButtonAddClick();
  void ButtonEditClick();
  void ButtonDeletePositionClick();
  // The project's decal set list read again from AFileName; a file that does not read is reported
  // and changes nothing.
  void LoadDecalSets(const String& AFileName);
  void ButtonLoadDecalsClick();
  void ListBoxDecalsClick();
  // Lays the chosen recipe's decals through the positions: with Same Road the global map generator's
  // key is first set to RandKey, then RandKey takes the generator's key.
  void ButtonPutDecalsClick();
  void ButtonClearDecalsClick();

  QListWidget* ListBoxPositions = nullptr;
  QLineEdit* EditX = nullptr;
  QLineEdit* EditZ = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonEdit = nullptr;
  QPushButton* ButtonDeletePosition = nullptr;
  QPushButton* ButtonLoadPositions = nullptr;
  QPushButton* ButtonSavePositions = nullptr;
  QListWidget* ListBoxDecals = nullptr;
  QPushButton* ButtonLoadDecals = nullptr;
  QPushButton* ButtonPutDecals = nullptr;
  QPushButton* ButtonClearDecals = nullptr;
  QCheckBox* CheckBoxSameRoad = nullptr;

private:
  // X and Z of the boxes; false (an error box) when either is not a number.
  bool ReadPosition(TVector3f& APosition) const;
  TXProject* FProject = nullptr;               // not owned
  String FDecalSetName;
  bool FSameRoad = false;
};

TDecalConnectionForm* GetDecalConnectionForm();
void FreeDecalConnectionForm();
// The main window's "Refresh Decals...": the project's decal set list read again and the map's
// decals freed, the keys of the window and the global map generator made equal (towards the
// generator with Same Road), then the window's chosen recipe laid through its positions.
void RefreshDecals(TXProject* AProject);
// "(X ; Z)" of a position, in the shortest text of each.
String DecalPositionText(const TVector3f& APosition);

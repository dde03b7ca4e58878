// new_map_dlg.h - TNewMapDlg, "Create New Map" / "Edit Map": the season set, initial season, terrain
// set, tile block and size of a new map, or the season set, season and block of the open map; and
// the terrain block of the open map out to a file and back. The main window's New, Modify
// Tileset... and Modify Tileset Season... prepare it, show it modally and apply what it chose; a
// --window run shows it beside the main window and applies when OK or Cancel is pressed. Every
// showing fills the lists anew; only the fields below survive between showings. Main thread only.
#pragma once

#include <functional>

#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TMainForm;
class TXMap;
class TXSeasonSet;
class TXSeasonSetLibrary;
class TXTerrain;
class TXTerrainSet;

// The line of tile block AIndex of the set: "Tile  block : NAME Cliff block set : NAME".
String TileBlockLine(const TXTerrainSet& ASet, Integer AIndex);

class TNewMapDlg : public TForm
{
public:
  explicit TNewMapDlg(QWidget* AParent = nullptr);

  bool ModifyMode = false;                   // false: a new map; true: the open map's tile set
  TXTerrain* Terrain = nullptr;              // the project's terrain; set by the main window
  TXSeasonSet* SeasonSet = nullptr;          // the set chosen or edited
  TXSeasonSetLibrary* SeasonSetLibrary = nullptr;
  TXMap* Map = nullptr;                      // for export and import; nullptr when creating
  Byte MapWidthIndex = 5, MapHeightIndex = 5;   // rows of TerrainMapSizes
  Byte TerrainBlockIndex = 0;
  bool RandomHeightField = false;
  bool ChooseTerrainBlock = false;
  // Runs with the result when OK, Cancel or an import ends a showing that is not modal.
  std::function<void(TModalResult AResult)> OnFinished;

  void SetSeasonSet(TXSeasonSet* ASet) { SeasonSet = ASet; }
  // Unchecks "Random height field"; the caption and the size and season set lists follow the mode.
  void SetModifyMode(bool AValue);
  // "Export map" and "Import map" are enabled exactly with a map.
  void SetMap(TXMap* AMap);

  void FormShow();
  void ComboBoxSeasonLibSelect();
  void ComboBoxInitialSeasonSelect();
  void ComboBoxInitialTerrainSetSelect();
  void ComboBoxInitialTerrainBlockSelect();
  void CheckBoxRandomHeightFieldClick();
  void ComboBoxMapWidthSelect();
  void ComboBoxMapHeightSelect();
  void CheckBoxChooseTerrainBlockClick();
  // Raises "Cannot create file ..." when the chosen file cannot be written. Why: a silent failure
  // would leave the user believing the terrain was exported.
  void ButtonExportClick();
  // Raises the reader's error (the terrain as it was) for a block it cannot take.
  void ButtonImportClick();

  void FillSizeLists(Integer AIndex);
  void FillSeasonSetList(Integer AIndex);
  void FillSeasonList(Byte ASeason);
  void FillTerrainSetList(Integer AIndex);
  void FillTerrainBlockList(Integer AIndex);

  QComboBox* ComboBoxSeasonLib = nullptr;
  QComboBox* ComboBoxInitialSeason = nullptr;
  QComboBox* ComboBoxInitialTerrainSet = nullptr;
  QComboBox* ComboBoxInitialTerrainBlock = nullptr;
  QLabel* LabelInitialTerrainBlock = nullptr;
  QCheckBox* CheckBoxChooseTerrainBlock = nullptr;
  QComboBox* ComboBoxMapWidth = nullptr;
  QComboBox* ComboBoxMapHeight = nullptr;
  QCheckBox* CheckBoxRandomHeightField = nullptr;
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonImport = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void FormCloseQuery(bool& ACanClose) override;

private:
  TXTerrainSet* CurrentTerrainSet() const;
  // Ends the showing with AResult: the modal run, or OnFinished.
  void Finish(TModalResult AResult);
  bool FFinishing = false;
};

TNewMapDlg* GetNewMapDlg();
void FreeNewMapDlg();

// The main window's commands around the dialog.
enum TXNewMapCommand { nmcNew, nmcModifyTileset, nmcModifyTilesetSeason };
// Prepares the dialog for the command and remembers the library's season set, its season and the
// block of its terrain set; the caller shows it (modally, or with OnFinished set).
void BeginNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand);
// After the dialog: on OK the command's changes, otherwise the remembered choices back.
void EndNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand, TModalResult AResult);
// Begin, the modal dialog, End.
void RunNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand);

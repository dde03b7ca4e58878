// map_gen_form.h - TFormMapGen, the terrain generator window: the front end of the project's random
// map generator. It edits the global parameters and the local parameter sets (each group stored by
// its "Apply", which stores the fields in order and stops at one that does not convert), the climatic zones in a tree whose nodes
// know their kind and item (their texts are only shown), and the cell grid that gives each of the
// 3c x 3c generation cells a local set; it generates a map on the open project with the progress
// form shown and shows the key the generation started from; it loads and saves the three generator
// files one by one or all at once. From the tree it opens the generator item dialogs and the light
// pattern item window; rebuilding the tree closes them. Files that do not read are reported and
// change nothing. The window owns nothing it edits. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TXClimaticZoneItem;
class TXMapGenerator;
class TXProject;

// The kinds of the climatic-zone tree's nodes, kept in each node's data.
enum TMapCoverNodeKind
{
  mnNone,
  mnRoot,
  mnZone,
  mnHeightGroup,
  mnHeightZone,
  mnTileCover,
  mnAngleGroup,
  mnAngleZone,
  mnPatternGroup,
  mnPatternCover,
  mnPresetGroup,
  mnPreset,
  mnPresetEntry,
  mnLightGroup,
  mnSeason,
  mnLightItem,
};

// The nine parts of the cell grid the window shows, in the order of their buttons.
enum TMapCellsPart { mpLT, mpMT, mpRT, mpLM, mpMap, mpRM, mpLB, mpMB, mpRB };

class TFormMapGen : public TForm
{
public:
  explicit TFormMapGen(QWidget* AParent = nullptr);
  ~TFormMapGen() override;

  TXProject* Project() const { return FProject; }
  // Does nothing for nullptr or the project bound already.
  void SetProject(TXProject* AProject);
  // The project's generator; nullptr without one.
  TXMapGenerator* Generator() const;
  Integer StringGridShiftI() const { return FShiftI; }
  Integer StringGridShiftJ() const { return FShiftJ; }
  // CellsResolution as the grid shows it (1 .. 64): any number is stored, but the generator's cell
  // grid is that size (TXMapGenerator takes CellsResolution within 1 .. cGenMaxCellsResolution).
  Integer Cells() const;

  void FillGlobalParams();
  void FillLocalParamsList();
  void FillClimaticZonesTree();
  void RefreshMapCovers();
  void RefreshMapCellsGrid();
  void FormShow();
  void FormActivate();

  // ---- handlers
  void ButtonGenerateClick();
  void ButtonApplyGlobalParamsClick();
  void ButtonLoadGlobalParamsClick();
  void ButtonSaveGlobalParamsClick();
  void ButtonTileSmoothListFileNameClick();
  void ListBoxParamsCollectionClick();
  void ButtonAddLocalParamsItemClick();
  void ButtonApplyLocalParamsClick();
  void ButtonDeleteLocalParamsItemClick();
  void ButtonLoadLocalParamsClick();
  void ButtonSaveLocalParamsClick();
  void TreeViewClimaticZonesClick(QTreeWidgetItem* ANode);
  void TreeViewClimaticZonesDblClick(QTreeWidgetItem* ANode);
  void ButtonAddMapCoverClick();
  void ButtonDeleteMapCoverClick();
  void EditClimaticZoneNameChange();
  void EditTerrainLocalPresetNameChange();
  void ButtonSetClimaticZoneClick();
  void ButtonSetTerrainLocalPresetClick();
  void ButtonLoadTileCoversParametersClick();
  void ButtonSaveTileCoversParametersClick();
  void StringGridParamsSelectCell(int ARow, int AColumn);
  void PartOfMapClick(TMapCellsPart APart);
  void ButtonGenerateCellsInfoClick();
  void ButtonSaveAllClick();
  void ButtonLoadAllClick();

  // The kind a node was made with (mnNone for nullptr).
  static TMapCoverNodeKind NodeKind(const QTreeWidgetItem* ANode);
  // The node made for AItem (a zone, a tile zone, a cover, a preset, an entry); nullptr when none.
  QTreeWidgetItem* FindNodeOfItem(const void* AItem) const;

  // ---- controls, by their names
  QGroupBox* GroupBoxGlobalTerrainParams = nullptr;
  QLineEdit* EditSharpness = nullptr;
  QLineEdit* EditRandomKey = nullptr;
  QLineEdit* EditCellsResolution = nullptr;
  QLineEdit* EditTileChangeFactor = nullptr;
  QLineEdit* EditFrequencyFactor = nullptr;
  QLineEdit* EditFailStandCount = nullptr;
  QLineEdit* EditDefaultMapSize = nullptr;
  QLineEdit* EditTileSmoothPasses = nullptr;
  QLineEdit* EditTileSmoothListFileName = nullptr;
  QPushButton* ButtonTileSmoothListFileName = nullptr;
  QCheckBox* CheckBoxIsAddCastles = nullptr;
  QLineEdit* EditCastlePlateauFactor = nullptr;
  QLineEdit* EditCastleTypeName = nullptr;
  QPushButton* ButtonLoadGlobalParams = nullptr;
  QPushButton* ButtonSaveGlobalParams = nullptr;
  QPushButton* ButtonApplyGlobalParams = nullptr;

  QGroupBox* GroupBoxLocalTerrainParams = nullptr;
  QListWidget* ListBoxParamsCollection = nullptr;
  QLineEdit* EditLocalParamsItemName = nullptr;
  QLineEdit* EditHillPointsDensity = nullptr;
  QLineEdit* EditMaxHillsHeight = nullptr;
  QLineEdit* EditHillsHeightFactor = nullptr;
  QLineEdit* EditGlobalMixFactor = nullptr;
  QLineEdit* EditLocalMixFactor = nullptr;
  QLineEdit* EditOffsetRadius = nullptr;
  QLineEdit* EditSmoothPasses = nullptr;
  QLineEdit* EditSmoothLevel = nullptr;
  QLineEdit* EditSmoothFactor = nullptr;
  QLineEdit* EditMinHeight = nullptr;
  QLineEdit* EditMaxHeight = nullptr;
  QLineEdit* EditCriticalPointsDist = nullptr;
  QPushButton* ButtonAddLocalParamsItem = nullptr;
  QPushButton* ButtonDeleteLocalParamsItem = nullptr;
  QPushButton* ButtonApplyLocalParams = nullptr;
  QPushButton* ButtonLoadLocalParams = nullptr;
  QPushButton* ButtonSaveLocalParams = nullptr;

  QTreeWidget* TreeViewClimaticZones = nullptr;
  QPushButton* ButtonAddMapCover = nullptr;
  QPushButton* ButtonDeleteMapCover = nullptr;
  QLabel* LabelClimaticZoneName = nullptr;
  QLineEdit* EditClimaticZoneName = nullptr;
  QPushButton* ButtonSetClimaticZone = nullptr;
  QLineEdit* EditCurrentClimaticZone = nullptr;
  QLabel* LabelTerrainLocalPresetName = nullptr;
  QLineEdit* EditTerrainLocalPresetName = nullptr;
  QPushButton* ButtonSetTerrainLocalPreset = nullptr;
  QLineEdit* EditCurrentTerrainLocalPreset = nullptr;
  QPushButton* ButtonLoadTileCoversParameters = nullptr;
  QPushButton* ButtonSaveTileCoversParameters = nullptr;

  QTableWidget* StringGridParams = nullptr;
  QButtonGroup* PartOfMap = nullptr;
  QToolButton* PartButtons[9] = {};
  QPushButton* ButtonGenerateCellsInfo = nullptr;

  QPushButton* ButtonGenerate = nullptr;
  QLabel* LabelPatternCount = nullptr;
  QPushButton* ButtonSaveAll = nullptr;
  QPushButton* ButtonLoadAll = nullptr;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

private:
  struct TNodeRef;
  void CreateControls();
  QWidget* CreateGlobalGroup();
  QWidget* CreateLocalGroup();
  QWidget* CreateCoversGroup();
  QWidget* CreateCellsGroup();
  // The local group's boxes, in the order the window stores them.
  std::vector<QLineEdit*> LocalEdits() const;
  void FillLocalEdits(Integer AIndex);
  void ClearLocalEdits();
  void EnableLocalEdits(bool AEnabled);
  void UpdateGenerateButton();
  // The grid c x c, the shown part scaled from AOldCells to the current c.
  void ResizeCellsGrid(Integer AOldCells);
  // The zone, preset and local zone references by name again, after the local sets changed.
  void RebindLocalSets();
  TNodeRef Resolve(QTreeWidgetItem* ANode);
  QTreeWidgetItem* AddNode(QTreeWidgetItem* AParent, const String& AText, TMapCoverNodeKind AKind, const void* AItem);
  // ASeasons false: "Light patterns" without its season nodes, as a zone added in the tree shows
  // until the tree is rebuilt.
  QTreeWidgetItem* AddZoneNode(const TXClimaticZoneItem* AZone, bool ASeasons = true);
  void RenumberChildren(QTreeWidgetItem* AParent);
  void SetNodeText(const void* AItem, const String& AText);
  void NodeSelected(const TNodeRef& ARef);
  void OpenItemDialog(const TNodeRef& ARef);
  void CloseItemDialogs();
  // The resource's folder followed by the name the resource keeps under AKey.
  String ResourceFile(Integer AKey) const;

  TXProject* FProject = nullptr;               // not owned
  Integer FShiftI = 0, FShiftJ = 0;
  bool FFilling = false;                       // the grid is being refilled: selections write nothing
};

TFormMapGen* GetFormMapGen();
void FreeFormMapGen();

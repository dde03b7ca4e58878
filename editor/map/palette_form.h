// palette_form.h - TPaletteForm, the tool palette: a stay-on-top tool window whose eight pages
// (terrain, players, cameras, collisions, decals, constructor, selections, patterns) choose what a
// click or a drag in the 3D view does. A page edits nothing itself: it sets the brush of the
// project's edit manager and the brush records of the main window. Seven pages are dock widgets of
// a child main window: one dragged out floats, one docked back fills the client area and is the
// page the drop-down shows. The pattern page is a plain child over the same area that only
// ShowPage brings to the front.
// The palette reaches the project through MainForm whenever it acts and keeps no engine object
// across events (the picked-object list finds its objects again among the live ones). Main thread.
#pragma once

#include <vector>

#include "forms/form.h"
#include "game/terrain/terrain.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QListWidgetItem;
class QMainWindow;
class QPoint;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQVRBaseSceneObject;
class TXCameraList;
class TXCastleItem;
class TXObjectItem;
class TXPlayer;
class TXProject;
class TXWallConstructor;

// The pages, by the drop-down's index.
enum TXPalettePage : Integer
{
  ppTerrain, ppPlayers, ppCameras, ppCollisions, ppDecals, ppConstructor, ppSelections, ppPatterns, ppCount
};

// A byte of the palette's terrain brush (255 = none) as the paint brush's index (-1 = none).
ShortInt PaintBrushIndex(Integer AByte);

// The name "Create Camera" gives: "Camera" + the number of cameras (after a delete that can be a
// name the list has already, which the list refuses).
String NewCameraName(const std::vector<String>& AExisting);
// A new player's name: "Player" + the count of players before it, or, when a player has that name,
// "Player" + the first free number from the count after it (case ignored).
String NewConstructorPlayerName(const std::vector<String>& AOthers);

// Whether a pattern may take the name: not empty, only letters, digits, "_", "-", "." and blanks,
// no "..", and no other pattern of the list has it (case ignored). The name becomes a file name.
bool ValidPatternName(const String& AName, const std::vector<String>& AExisting);

class TPaletteForm : public TForm
{
public:
  explicit TPaletteForm(QWidget* AParent = nullptr);
  ~TPaletteForm() override;

  // FormCreate: the trees and lists from the project.
  void FormCreate();
  // Shows page 0..7 (refreshing it first); other values do nothing.
  void ShowPage(Integer AIndex);
  Integer CurrentPage() const;
  void UpdateTerrainTree();
  void UpdatePlayersList();
  void UpdateDecalTree();
  void UpdatePatternTree();
  void UpdatePlayerSelectionList();
  void SyncSelectionBrush();

  // ---- the cameras page (palette_cameras.cpp) ----
  // Refills the camera list and the smoothing controls from the render tree's camera list, then
  // the constructor's players.
  void UpdateCameraList();
  void UpdateCameraButtons();
  // The name of the selected camera line; empty without one.
  String SelectedCameraName() const;
  void CreateCameraButtonClick();
  void ViewSelectedCameraButtonClick() { ViewCameraClick(); }
  void SetCameraToCurViewButtonClick();
  void ViewCameraClick();
  // The camera info window on the selected view.
  void EditCameraPropertiesClick();
  void RenameCameraClick();
  void DuplicateCameraClick();
  void DeleteCameraClick();
  void SortByNameClick();
  void ExportCamerasClick();
  // AAdd: the views read are appended; else they replace the list's.
  void ImportCamerasClick(bool AAdd);
  void CheckBoxSmoothingChangeClick();
  void EditSmoothingTimeChange();
  // The right button selects the line under the point and opens the pop-up menu there.
  void CameraListBoxMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, const QPoint& APoint);
  void CameraListBoxDblClick(const QPoint& APoint);

  // ---- the constructor page (palette_constructor.cpp) ----
  void PrepareConstructor();
  void FillCastleTypes();
  void UpdateDefaultBlockTypes();
  // Refills the players of the built castles (a castle whose player is gone is listed as " (no
  // player)" and kept) and the races of the castle types. Nothing without a project.
  void UpdateConstructorPlayers();
  void ComboBoxPlayerNameChange();
  void ComboBoxRaceNameChange();
  void ComboBoxCastleTypeChange();
  void ComboBoxDefaultTowerTypeChange();
  void ComboBoxDefaultWallTypeChange();
  void ComboBoxDefaultGatesTypeChange();
  void RadioGroupConstructorModeClick();
  void CheckBoxAddWallsClick();
  void CheckBoxModifyPositionClick();
  void EditRelativeWallAngleChange();
  void EditRelativeObjectAngleChange();
  void ButtonNewCastleClick();
  void ButtonAddWallClick();
  void ButtonEditObjectsClick();
  void ButtonDeleteObjectClick();
  void ButtonExportClick();
  void ButtonImportClick();
  void ButtonDestroyStructuresClick();

  TXPlayer* GetSelectedPlayer() const;
  String GetSelectedPlayerName() const;
  TXObjectItem* GetSelectedObjectItem() const;
  String GetSelectedObjectName() const;

  // ---- handlers ----
  void PaletteComboBoxClick();
  void SelectionBrushButtonClick();
  void FormDockDrop(QDockWidget* APage);
  void TreeViewTerrainChange(QTreeWidgetItem* ANode);
  void TrackBarTerrainRaisingFactorChange();
  void TrackBarBrushSizeChange();
  void CheckBoxRoundingClick();
  void PlayersBoxChange();
  void TreeViewGameObjectChange();
  void BrushSizeGameObjectChange();
  void AreaGameObjectSizeChange();
  void TreeViewDecalsChange();
  void TreeViewCollisionChange(QTreeWidgetItem* ANode);
  void TreeViewCollisionClick();
  void CollisionBrushChange();             // EditCollisionTag, TrackBarCollisionRadius, CheckBoxCollisionRound
  void TreeViewPatternsClick();
  void TreeViewPatternsDblClick();
  void ButtonCreatePatternClick();
  void ButtonDeletePatternClick();
  void ButtonSavePatternsClick();
  void PatternMaskBrushChange();           // TrackBarPatternMaskRadius, CheckBoxPatternMaskRound
  void SpeedButtonSelectRefreshClick();
  void SpeedButtonSelectAllClick() { ChangeChecks(1); }
  void SpeedButtonDeselectAllClick() { ChangeChecks(0); }
  void SpeedButtonInverSelectionClick() { ChangeChecks(2); }
  void CheckListBoxSelectedGameObjectsClickCheck(QListWidgetItem* AItem);
  void CheckListBoxSelectedGameObjectsDblClick();
  // Ctrl + right button: search; Ctrl + Alt + right button: select by the text asked for.
  void CheckListBoxSelectedGameObjectsMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers);
  void CheckListBoxSelectPlayersClickCheck(QListWidgetItem* AItem);

  // ---- controls, by their names ----
  QToolButton* SelectionBrushButton = nullptr;
  QComboBox* PaletteComboBox = nullptr;
  QMainWindow* DockSite = nullptr;
  QWidget* Pages[ppCount] = {};            // the page's panel
  QDockWidget* Docks[ppCount] = {};        // the dock widget of a page that docks; none for the pattern page
  QTreeWidget* TreeViewTerrain = nullptr;
  QSlider* TrackBarTerrainRaisingFactor = nullptr;
  QSlider* TrackBarBrushSize = nullptr;
  QCheckBox* CheckBoxRounding = nullptr;
  QComboBox* PlayersBox = nullptr;
  QTreeWidget* TreeViewGameObject = nullptr;
  QSpinBox* BrushSizeGameObject = nullptr;
  QSpinBox* AreaGameObjectSize = nullptr;
  QTreeWidget* TreeViewDecals = nullptr;
  QTreeWidget* TreeViewCollision = nullptr;
  QSlider* TrackBarCollisionRadius = nullptr;
  QSpinBox* UpDownCollisionTag = nullptr;  // its edit is EditCollisionTag
  QCheckBox* CheckBoxCollisionRound = nullptr;
  QTreeWidget* TreeViewPatterns = nullptr;
  QPushButton* ButtonCreatePattern = nullptr;
  QPushButton* ButtonDeletePattern = nullptr;
  QPushButton* ButtonSavePatterns = nullptr;
  QSlider* TrackBarPatternMaskRadius = nullptr;
  QCheckBox* CheckBoxPatternMaskRound = nullptr;
  QToolButton* SpeedButtonSelectAll = nullptr;
  QToolButton* SpeedButtonDeselectAll = nullptr;
  QToolButton* SpeedButtonInverSelection = nullptr;
  QToolButton* SpeedButtonSelectRefresh = nullptr;
  QListWidget* CheckListBoxSelectedGameObjects = nullptr;
  QListWidget* CheckListBoxSelectPlayers = nullptr;
  QCheckBox* CheckBoxSelectDecals = nullptr;
  QCheckBox* CheckBoxSelectionAutoRefresh = nullptr;
  // cameras
  QListWidget* CameraListBox = nullptr;
  QMenu* CameraPopupMenu = nullptr;
  QAction* EditCameraPropertiesItem = nullptr;
  QPushButton* CreateCameraButton = nullptr;
  QPushButton* ViewSelectedCameraButton = nullptr;
  QPushButton* SetCameraToCurViewButton = nullptr;
  QCheckBox* CheckBoxSmoothingChange = nullptr;
  QLineEdit* EditSmoothingTime = nullptr;
  // constructor
  QComboBox* ComboBoxPlayerName = nullptr;
  QComboBox* ComboBoxRaceName = nullptr;
  QComboBox* ComboBoxCastleType = nullptr;
  QComboBox* ComboBoxDefaultTowerType = nullptr;
  QComboBox* ComboBoxDefaultWallType = nullptr;
  QComboBox* ComboBoxDefaultGatesType = nullptr;
  QGroupBox* RadioGroupConstructorMode = nullptr;
  QRadioButton* RadioButtonTowerMode = nullptr;
  QRadioButton* RadioButtonGatesMode = nullptr;
  QCheckBox* CheckBoxAddWalls = nullptr;
  QCheckBox* CheckBoxModifyPosition = nullptr;
  QLineEdit* EditRelativeWallAngle = nullptr;
  QLineEdit* EditRelativeObjectAngle = nullptr;
  QPushButton* ButtonNewCastle = nullptr;
  QPushButton* ButtonEditObjects = nullptr;
  QPushButton* ButtonDeleteObject = nullptr;
  QPushButton* ButtonAddWall = nullptr;
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonImport = nullptr;
  QPushButton* ButtonDestroyStructures = nullptr;

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();
  void CreateCameraPage(QWidget* APage);
  void CreateConstructorPage(QWidget* APage);
  TXCameraList* CameraList() const;
  TXWallConstructor* Walls() const;
  void FillDefaultLists(const TXCastleItem* AType, bool AIndependentOnly);
  void RunDefaultTypeHandlers();
  QWidget* AddPage(TXPalettePage APage, const char* AName, const char* ACaption);
  TXProject* Project() const;
  // Hands the main window's terrain brush to the edit manager.
  void ApplyTerrainBrush();
  void WaterNode(QTreeWidgetItem* ANode);
  void CliffNode(QTreeWidgetItem* ANode);
  void SetCollisionBrush();
  void SetPatternMaskBrush();
  // 1 check, 0 uncheck, 2 invert the affected items of the picked-object list.
  void ChangeChecks(Integer AHow);
  // The live child of the space partition the item names; nullptr when it is gone.
  TQVRBaseSceneObject* ItemObject(const QListWidgetItem* AItem) const;
  void UpdateSelectionFilter();
  void ShowPatternListError();

  QTreeWidgetItem* FLastNode = nullptr;    // of the terrain or the collision tree
  bool FPatternErrorShown = false;
  Cardinal FMapReplacedId = 0;
};

// The palette, made on first use; FreePaletteForm frees it.
// The palette when it was made, else nullptr (nothing is made).
TPaletteForm* FindPaletteForm();
TPaletteForm* GetPaletteForm();
void FreePaletteForm();

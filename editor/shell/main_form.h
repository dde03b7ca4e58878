// main_form.h - TMainForm, the editor's main window: it reads "editor.ini", creates the program's one
// project on the sample project file and lets its viewer draw into the view panel, opens a new
// 128 x 128 map in edit mode, and is from then on the shell around the project: the map file
// commands, the status bar, the scroll bars on the camera target, the mouse and keys routed to the
// project, the Edit and View commands, Test Map, and the orderly end of the program.
// Every tool window reaches the project through the one main window (MainForm->Project()) and
// subscribes to its "map replaced" notice, which comes before every New, Open, Reload and
// generation: objects the old map owned are gone after it.
// Main thread only. The main window owns the project, its controls and its actions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "editor/shell/editor_settings.h"
#include "forms/form.h"
#include "game/project/edit_manager.h"
#include "game/terrain/terrain.h"
#include "platform/input.h"

class QAction;
class QActionGroup;
class QImage;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TQVRMemoryViewer;
class TQtViewForm;
class TScreenSaverRefusal;
class TXEditorScriptHooks;
class TXGameObject;
class TXPerfView;
class TXProject;
class TXSeasonSet;
struct TXToolCommand;

// How the program starts the window: the tool modes give their own settings file and keep the
// hello screen and the debug window away.
struct TXMainFormStart
{
  String SettingsFileName = "editor.ini";    // engine name, relative to the program folder
  bool ToolMode = false;                     // --screenshot, --window: no hello screen
};

// The edit manager's selection reports: a selection runs (the palette's filter applies), and it ended.
inline constexpr Integer cEditSelectionProcess = 2;
inline constexpr Integer cEditSelectionEnd = 3;

// The "View In ... Editor" items of the edit menu's View Selection menu, which the game object's
// pop-up menu repeats: name, caption, shortcut.
struct TXMenuItemRow
{
  const char* Name;
  const char* Caption;
  const char* Shortcut;
};
inline constexpr TXMenuItemRow cViewInEditorItems[] = {
    {"EditViewInPropertyEditorItem", "View In Property Editor", "Ctrl+F1"},
    {"EditViewInActorEditorItem", "View In Actor Editor", "Ctrl+F2"},
    {"EditViewInMaterialEditorItem", "View In Material Editor", "Ctrl+F3"},
    {"EditViewInChildrenEditorItem", "View In Children Editor", "Ctrl+F4"},
    {"EditViewInGameObjectEditorItem", "View In GameObject Editor", "Ctrl+F5"},
    {"EditViewInTrackPointsEditorItem", "View In TrackPoints Editor", "Ctrl+F6"},
};

// What the tool palette tells the selection commands; the palette fills it once it exists.
struct TXSelectionFilter
{
  std::vector<String> UncheckedPlayers;      // their game objects are unpicked while a selection runs
  bool DecalSelection = true;                // decals may stay picked
  bool AutoRefresh = false;                  // the palette refreshes its selection after each one
  std::function<void()> RefreshSelection;
  std::function<void()> PressSelectionBrush; // the palette's selection brush button
};

class TMainForm : public TForm
{
public:
  explicit TMainForm(const TXMainFormStart& AStart = TXMainFormStart(), QWidget* AParent = nullptr);
  // FormDestroy.
  ~TMainForm() override;

  // InitializeEditor: the whole start-up. False when the project could not be made (the message is
  // shown); the program then ends. A settings file that does not read leaves the defaults, with the
  // reason in SettingsError and the debug log.
  bool FormCreate();
  // Frees the capture and second viewer windows, stops the timer, destroys the project. Runs once.
  void FormDestroy();

  TXProject* Project() const { return FProject.get(); }
  const String& FileName() const { return FFileName; }
  const TXEditorSettings& Settings() const { return FSettings; }
  const String& SettingsError() const { return FSettingsError; }
  // Whether a script asked for a restart before the project went.
  bool RestartWanted() const { return FRestartWanted; }
  // The project's viewer draws into a Qt GL view (false: the off-screen viewer, without a display).
  bool WindowViewer() const { return FWindowViewer; }
  // What scripts reach of the editor (menus, map commands, input, the debug window's machine),
  // installed from start-up until the window goes.
  TXEditorScriptHooks* ScriptHooks() const { return FScriptHooks.get(); }
  // In a person's run: what keeps the screen saver away (nullptr in a tool run).
  const TScreenSaverRefusal* ScreenSaverRefusal() const { return FScreenSaverRefusal.get(); }

  // ---- what tool windows use ----
  // The terrain brush the tool palette edits and hands to the edit manager.
  TXPaintBrush TerrainBrush;
  // The object placement brush the tool palette fills.
  TXBrushGameObject GameObjectBrush;
  TXSelectionFilter SelectionFilter;
  // Subscribes to the notice sent before the map is replaced; returns the subscription's number.
  Cardinal AddMapReplacedHandler(std::function<void()> AHandler);
  void RemoveMapReplacedHandler(Cardinal AId);
  // Sends the notice (the map commands do; the project's generation request too).
  void NotifyMapReplaced();
  // Asked when the program is about to end, after the map: a handler answers false to keep it
  // open (a tool window whose unsaved changes the person wants to keep).
  Cardinal AddExitQueryHandler(std::function<bool()> AHandler);
  void RemoveExitQueryHandler(Cardinal AId);

  // ---- map files (Part of the File menu) ----
  // Loads the map into the project as the edited map; a file that does not load loads nothing and
  // says nothing. Names climb out of the program and user folders only as a person chose them.
  void OpenMapFile(const String& AFileName);
  // The same for a map a script named (confined by the caller): the name stays confined while the
  // map loads, and a map that does not load leaves the edited one with its name and its changes.
  void OpenScriptsMapFile(const String& AFileName);
  // Saves the map under AFileName, which becomes FileName; false (and a message) when it fails.
  bool SaveMapToFile(const String& AFileName);
  // The map tools' new-map dialog (their "File" command "FileNewItem") when they registered one;
  // without it a new 128 x 128 map.
  void FileNewExecute();
  // A new map after the new-map dialog was confirmed: asks to save (false when that is cancelled),
  // makes ASet the map's season set (nullptr: the map keeps its own) and creates the map of AWidth x
  // AHeight cells of its terrain set's current tile block, with random heights when asked.
  bool CreateNewMap(Integer AWidth, Integer AHeight, TXSeasonSet* ASet, bool ARandomHeights);
  void FileOpenExecute();
  void FileOpenPauseItemClick();
  void FileSaveExecute();
  void FileSaveAsExecute();
  void ActionFileReloadMapExecute();
  void MenuItemSaveReplayClick();
  void ActionCloseAppExecute();
  // The caption: "Brennick - [" FileName "]".
  void SetCaption();
  String CaptionText() const;
  // The timer's handler: the frame statistics, the LAN rates, the map loaded behind the window's back.
  void TimerTimer();
  String StatusPanelText(Integer AIndex) const;

  // ---- input ----
  void ViewerMouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void ViewerMouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY);
  void ViewerMouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void ViewerMouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void ViewMainPanelResize();
  void ScrollBarXChange();
  void ScrollBarZChange();
  void SpeedButtonCenterClick();
  void SyncScrollBars();
  // Print Screen reaches the project as key 44 while the project is not in pmEdit.
  void RegisterPrintScreenHotKeys();
  bool PrintScreenHotKeysRegistered() const { return FHotKeys; }
  void EditBrushNotify(TXEditManager* ASender, Integer AKind);
  void ActionFileTestMapExecute();
  void ToolsSelectionBrushSpaceItemClick();

  // ---- edit commands ----
  void EditClearItemClick();
  void EditSelectAllItemClick();
  void EditSelectAllSpecialItemClick();
  // ADX, ADZ in steps of 0.1 (game objects) and 0.5 (decals, X only); ARoll in steps of 10 degrees
  // (decals turn their texture by 1 degree the other way).
  void NudgeMove(Integer ADX, Integer ADZ);
  void NudgeRotate(Integer ASteps);
  // AXY, AZ: which scale components change by 0.001 times ASign.
  void NudgeScale(Integer ASign, bool AXY, bool AZ);
  void AddToNewGroupClick();
  void ViewInFrameClick();
  void CycleMainView(Integer AStep);
  void SelectAllUnitsWithGroupClick();
  // The picked game object the commands work on: the last picked entry when it is one.
  TXGameObject* GetSelectedGameObject() const;
  void CleanReplayActionsClick();
  void ExportSnapShotBitmapClick();
  void ImportSnapShotBitmapClick();
  // Reload Resources: the GUI's materials load their textures again on next use, the sound
  // libraries' samples are no longer loaded, the fonts read their files again.
  void ReloadGuiMaterialsClick();
  void ReloadSoundCollectionsClick();
  void ReloadFontsClick();
  // The state machine variables window on the selected object's machine, made afresh.
  void ShowStateMachineStackClick();

  // ---- View menu ----
  void UpdateViewMenu();
  // Renders the scene at twice the view's size into "screenshots\yy.mm.dd hh.nn.ss.bmp"; false
  // (and a message) when it cannot. The file name is left in LastScreenShot.
  bool CreateScreenShotClick();
  const String& LastScreenShot() const { return FLastScreenShot; }
  // The picture at twice the view's size; a null image when the scene cannot be rendered.
  QImage RenderScreenShot();
  void GridItemClick(Integer AFlag);
  void WaterItemClick(Integer AMode);
  // Shows or hides the render tree's three performance views (with the resource's first font) and,
  // while a LAN session runs, the two LAN rate graphs, made on first use.
  void PerformancesItemClick(bool AOn);
  // The LAN rate graphs, children of the render tree; nullptr until Performances first makes them.
  TXPerfView* LanSendView = nullptr;
  TXPerfView* LanReceiveView = nullptr;
  void WindowFullScreenWithoutMainMenu();
  void WindowFullScreenWithMainMenu();
  void AttachDetachMainMenu();
  void DetachMainMenu();

  // ---- tool window commands (the Tools, Advanced, Module, Window and Help menus) ----
  // Gets, binds and shows the command's window as the table says; a window the table lacks says
  // "Not available yet: CLASS" in the status bar. Nothing without a project.
  void RunToolCommand(const TXToolCommand& ACommand);
  // Opens the program folder's "help" folder in the system's file browser, or says "Help files not
  // found".
  void EditorHelpClick();
  // A message in the status bar for a while; the one shown now (empty when none).
  void ShowStatusMessage(const String& AText);
  String StatusMessage() const;

  // ---- the window's picture (menus, view, scroll bars, status bar; the GL view read back) ----
  QImage WindowPicture();
  // Renders one frame of the view now (the GL view repaints, the off-screen viewer renders).
  void RenderFrame();

  // Controls, by their names.
  QVBoxLayout* FormLayout = nullptr;
  QMenuBar* MainMenu = nullptr;
  QWidget* ViewMainPanel = nullptr;
  QScrollBar* ScrollBarZ = nullptr;
  QScrollBar* ScrollBarX = nullptr;
  QWidget* MainBottomPanel = nullptr;
  QWidget* BottomPanelView = nullptr;
  QWidget* CenterPanel = nullptr;
  QToolButton* SpeedButtonCenter = nullptr;
  QStatusBar* StatusBar = nullptr;
  QTimer* Timer = nullptr;
  QMenu* PopupMenuSelectedObjects = nullptr;
  QMenu* PopupMenuGameObjectEdit = nullptr;
  TForm* MenuForm = nullptr;                 // the detached main menu's window; owned as a child
  // The actions, each the one object behind its menu item, pop-up item and shortcut.
  QAction* Action(const char* AName) const;
  QAction* ActionFileTestMap = nullptr;      // FileTestMapItem
  QAction* ActionFileReloadMap = nullptr;
  QAction* ActionCloseApp = nullptr;
  QAction* ActionWindowFullScreenWithoutMainMenu = nullptr;
  QAction* HelpAbout = nullptr;
  QAction* ToolsSelectionBrushSpaceItem = nullptr;
  QAction* FileSaveItem = nullptr;
  QMenu* ViewMenuItem = nullptr;
  QMenu* EditMenuItem = nullptr;
  QMenu* WindowMenuItem = nullptr;
  // Runs when the window closed (its close query consented).
  std::function<void()> OnClosed;
  // The pop-up menus open at the cursor unless a test keeps them closed.
  bool ShowPopupMenus = true;

protected:
  void FormCloseQuery(bool& ACanClose) override;
  void reject() override;                    // Escape does not close the main window
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  // One checkable item of the View menu. Read (when given) takes the item's state from the project;
  // Apply puts the item's new checked state into the project. An item without either only keeps its
  // checked state (what it switches is drawn by parts still to come).
  struct TViewItem
  {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    bool Checked;
    std::function<bool(TXProject&)> Read;
    std::function<void(TXProject&, bool)> Apply;
    QAction* Item = nullptr;
  };
  void CreateControls();
  void CreateMenus();
  QAction* AddItem(QMenu* AMenu, const char* AName, const char* ACaption, const char* AShortcut,
                   std::function<void()> AHandler, bool ACheckable = false, bool AChecked = false);
  void CreateViewMenu(QMenu* AMenu);
  // The menu of the tool libraries' commands for AMenu ("Layer"), made when there are any.
  QMenu* AddCommandMenu(const char* AMenu);
  // The tool table's commands of AMenuName, each run by a tool library's command of its name or
  // caption when there is one, then the libraries' other commands of that menu; into AMenu, or a
  // new menu of the bar when AMenu is nullptr.
  QMenu* AddToolCommands(QMenu* AMenu, const char* AMenuName);
  void ApplySettingsToWindow();
  bool CreateProject();
  void SetUpViewer();
  TModalResult AskToSave(bool ACloseQuery);
  bool OpenChosenMap();
  bool ModifiedFlag() const;
  void ClearModifiedFlag();
  void AfterMapLoaded(bool ASetMode);
  void OpenEditedMap(const String& AFileName, bool AScripts);
  // The caption shows the map the project loaded (by a script, the LAN or a deferred request).
  void ShowLoadedMapName();
  void AllowScriptsNear(const String& AFileName);
  void ShowWholeMap();
  String LocaleText(const char* AKey, const char* ADefault) const;
  bool ProjectKeyEvent(QEvent* AEvent);
  bool RunModeShortcut(const QKeySequence& ASequence) const;
  // A key no control of another editor window took, run as the main window's command of that
  // shortcut (Test Map from the tool palette, ...); true when one ran.
  bool OtherWindowShortcut(QWidget* AWindow, const QKeyEvent& AKey);
  void ShowGameObjectPopup();
  void ShowSelectedObjectsPopup();
  void EnsureScreenShotViewer();

  TXMainFormStart FStart;
  TXEditorSettings FSettings;
  String FSettingsError;
  std::unique_ptr<TXProject> FProject;
  std::unique_ptr<TQtViewForm> FViewForm;   // the main window as the viewer's host form
  std::unique_ptr<TQVRMemoryViewer> FScreenShotViewer;   // made on first use
  std::unique_ptr<TXEditorScriptHooks> FScriptHooks;
  // A person's window keeps the screen saver and the monitor's power saving away while it lives.
  std::unique_ptr<TScreenSaverRefusal> FScreenSaverRefusal;
  bool FWindowViewer = false;
  String FFileName;
  String FLastScreenShot;
  Integer FMouseDownX = 0, FMouseDownY = 0;
  Integer FMouseX = 0, FMouseY = 0;            // the view pixel of the last mouse move
  bool FHotKeys = false;
  bool FDestroyed = false;
  bool FRestartWanted = false;
  bool FWithMainMenu = false;
  QLabel* FStatusPanels[4] = {};
  std::map<String, QAction*> FActions;
  std::vector<std::unique_ptr<TViewItem>> FViewItems;
  std::vector<std::pair<Cardinal, std::function<void()>>> FMapReplacedHandlers;
  std::vector<std::pair<Cardinal, std::function<bool()>>> FExitQueryHandlers;
  Cardinal FNextHandlerId = 1;
};

// The one main window of the program; nullptr when none lives.
extern TMainForm* MainForm;

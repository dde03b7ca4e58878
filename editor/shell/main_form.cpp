/*
 * Builds the editor's main window and ties its menus, keys, mouse callbacks and timer to one
 * project, which it creates, loads, saves and destroys. The constructor makes only widgets and
 * actions; FormCreate then reads the settings, makes the project and puts an untitled map in
 * place. Commands that replace the map warn the subscribers, reset the terrain brush, let the
 * project load or make the map, and then refresh view, scroll bars, caption and modified flag.
 * That flag lives in the project's edit manager, while FFileName feeds the caption and decides
 * between Save and Save As. An application-wide event filter hands keys to the project in run mode
 * and otherwise leaves them to the menu actions. FormDestroy frees the tool windows before the
 * project they edit.
 */
#include "editor/shell/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <optional>

#include "editor/shell/editor_script_hooks.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "forms/profiler_form.h"
#include "forms/program_start.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/lan/record_manager.h"
#include "game/objects/space_partition.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "game/scripting/editor_hooks.h"
#include "game/scripting/script_storage.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_set.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/qt/desktop.h"
#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/mesh/lod_factor.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

// Set in the constructor. The destructor clears it only while it still points at the window being
// destroyed, so the end of an older window leaves a newer one's pointer alone.
TMainForm* MainForm = nullptr;

namespace {

const char* const cMainProjectFile = ".\\data\\projects\\project.main.prj";
// Appended to ProgramFolder() as the starting name of the file dialogs; the trailing separator
// leaves the file part empty.
const char* const cMainMapsFolder = "data\\maps\\";

// The shift state of Qt's keyboard modifiers.
TShiftState MainShiftOf(Qt::KeyboardModifiers AModifiers)
{
  // Qt modifiers without a counterpart here, such as Meta and the keypad flag, are dropped.
  TShiftState Shift;
  if (AModifiers & Qt::ShiftModifier)
    Shift.Include(ssShift);
  if (AModifiers & Qt::ControlModifier)
    Shift.Include(ssCtrl);
  if (AModifiers & Qt::AltModifier)
    Shift.Include(ssAlt);
  return Shift;
}

// The virtual-key code of a Qt key, as the view windows translate it.
Word MainVirtualKey(const QKeyEvent& AEvent)
{
  // Letters, digits and function keys run consecutively in both numberings, so an offset from the
  // first one is enough: Qt::Key_C is Key_A + 2 and gives 'C'. Other keys go through the table
  // below.
  const int Key = AEvent.key();
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z)
    return Word('A' + (Key - Qt::Key_A));
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
    return Word('0' + (Key - Qt::Key_0));
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
    return Word(VK_F1 + (Key - Qt::Key_F1));
  struct TKeyRow { int Qt; Word Vk; };
  // Return and the keypad's Enter share VK_RETURN, so the project cannot tell them apart.
  static const TKeyRow Rows[] = {
      {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backspace, VK_BACK},
      {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Insert, VK_INSERT},
      {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Pause, VK_PAUSE},   {Qt::Key_Print, VK_SNAPSHOT},
      {Qt::Key_Home, VK_HOME},     {Qt::Key_End, VK_END},       {Qt::Key_Left, VK_LEFT},
      {Qt::Key_Up, VK_UP},         {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
      {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Shift, VK_SHIFT},
      {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},    {Qt::Key_Space, VK_SPACE},
  };
  for (const TKeyRow& Row : Rows)
    if (Row.Qt == Key)
      return Row.Vk;
  // 0 stands for a key without a translation; ProjectKeyEvent then tells the project nothing about
  // it.
  return 0;
}

}  // namespace

// ---- construction ----

TMainForm::TMainForm(const TXMainFormStart& AStart, QWidget* AParent) : TForm(AParent), FStart(AStart)
{
  MainForm = this;
  setObjectName("MainForm");
  setWindowFlags(Qt::Window);
  setWindowTitle("Editor");
  setStyleSheet("TMainForm { background: black; }");
  CreateControls();
  CreateMenus();
  // Installed on the application, not on this window, so that eventFilter also sees keys going to
  // child widgets and to other windows. It comes last because the filter uses the panel and the
  // menu bar made above.
  qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
  // Removed first, so that no key or resize event enters eventFilter while the project is being
  // taken down.
  qApp->removeEventFilter(this);
  // Returns at once when the teardown has already run, because FDestroyed is set by then.
  FormDestroy();
  if (MainForm == this)
    MainForm = nullptr;
}

void TMainForm::CreateControls()
{
  FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  // Keeps the bar a widget of this window even on desktops with a global menu, so that hide() and
  // the isVisible() test in eventFilter act on the bar the person sees.
  MainMenu->setNativeMenuBar(false);
  FormLayout->setMenuBar(MainMenu);

  auto* Middle = new QHBoxLayout;
  Middle->setSpacing(0);
  ViewMainPanel = new QWidget(this);
  ViewMainPanel->setObjectName("ViewMainPanel");
  // A plain child widget does not paint its own background; without this the black palette set
  // below would not show.
  ViewMainPanel->setAutoFillBackground(true);
  QPalette Black = ViewMainPanel->palette();
  Black.setColor(QPalette::Window, Qt::black);
  ViewMainPanel->setPalette(Black);
  // The panel takes the keyboard focus by click or Tab, while the scroll bars and the centre
  // button are NoFocus, so using them does not take the keys away from the view.
  ViewMainPanel->setFocusPolicy(Qt::StrongFocus);
  ViewMainPanel->setMinimumSize(64, 64);
  ScrollBarZ = new QScrollBar(Qt::Vertical, this);
  ScrollBarZ->setObjectName("ScrollBarZ");
  ScrollBarZ->setToolTip("Z");
  ScrollBarZ->setPageStep(0);
  ScrollBarZ->setFocusPolicy(Qt::NoFocus);
  Middle->addWidget(ViewMainPanel, 1);
  Middle->addWidget(ScrollBarZ);
  FormLayout->addLayout(Middle, 1);

  MainBottomPanel = new QWidget(this);
  MainBottomPanel->setObjectName("MainBottomPanel");
  auto* BottomLayout = new QVBoxLayout(MainBottomPanel);
  BottomLayout->setContentsMargins(0, 0, 0, 0);
  BottomLayout->setSpacing(0);
  BottomPanelView = new QWidget(MainBottomPanel);
  BottomPanelView->setObjectName("BottomPanelView");
  auto* Row = new QHBoxLayout(BottomPanelView);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
  ScrollBarX = new QScrollBar(Qt::Horizontal, BottomPanelView);
  ScrollBarX->setObjectName("ScrollBarX");
  ScrollBarX->setToolTip("X");
  ScrollBarX->setPageStep(0);
  ScrollBarX->setFocusPolicy(Qt::NoFocus);
  CenterPanel = new QWidget(BottomPanelView);
  CenterPanel->setObjectName("CenterPanel");
  CenterPanel->setToolTip("Center");
  CenterPanel->setFixedSize(18, 17);
  SpeedButtonCenter = new QToolButton(CenterPanel);
  SpeedButtonCenter->setObjectName("SpeedButtonCenter");
  SpeedButtonCenter->setAutoRaise(true);
  SpeedButtonCenter->setFixedSize(18, 17);
  SpeedButtonCenter->setFocusPolicy(Qt::NoFocus);
  Row->addWidget(ScrollBarX, 1);
  Row->addWidget(CenterPanel);
  BottomLayout->addWidget(BottomPanelView);
  StatusBar = new QStatusBar(MainBottomPanel);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // Widths in pixels. Panel 1 is the widest because TimerTimer writes the long line of render
  // counters there; panel 2 takes the network traffic. The count of 4 is also the bound in
  // StatusPanelText.
  const Integer Widths[4] = {200, 750, 200, 200};
  for (Integer I = 0; I < 4; ++I) {
    FStatusPanels[I] = new QLabel(StatusBar);
    FStatusPanels[I]->setObjectName(QString("StatusPanel%1").arg(I));
    FStatusPanels[I]->setFixedWidth(Widths[I]);
    StatusBar->addWidget(FStatusPanels[I]);
  }
  BottomLayout->addWidget(StatusBar);
  FormLayout->addWidget(MainBottomPanel);

  // Qt emits valueChanged for values set from code as well as for a drag, unless the bar's signals
  // are blocked, so the handlers must cope with both.
  connect(ScrollBarX, &QScrollBar::valueChanged, this, Guarded([this] { ScrollBarXChange(); }));
  connect(ScrollBarZ, &QScrollBar::valueChanged, this, Guarded([this] { ScrollBarZChange(); }));
  connect(SpeedButtonCenter, &QToolButton::clicked, this, Guarded([this] { SpeedButtonCenterClick(); }));

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  // One tick a second is what lets TimerTimer show the bytes counted since the last tick as a
  // rate. The timer stays stopped until the end of FormCreate.
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, Guarded([this] { TimerTimer(); }));

  PopupMenuSelectedObjects = new QMenu(this);
  PopupMenuSelectedObjects->setObjectName("PopupMenuSelectedObjects");
  PopupMenuGameObjectEdit = new QMenu(this);
  PopupMenuGameObjectEdit->setObjectName("PopupMenuGameObjectEdit");
}

// Makes one action, connects it and files it in FActions under AName. A null AMenu gives a command
// without a menu entry, a null or empty AShortcut sets no shortcut, and an empty AHandler leaves
// an item that does nothing. Names must be unique: a second item of the same name takes the first
// one's place in FActions, so Action() no longer finds the first.
QAction* TMainForm::AddItem(QMenu* AMenu, const char* AName, const char* ACaption, const char* AShortcut,
                            std::function<void()> AHandler, bool ACheckable, bool AChecked)
{
  auto* Item = new QAction(QString::fromUtf8(ACaption), this);
  Item->setObjectName(AName);
  if (AShortcut && *AShortcut)
    Item->setShortcut(QKeySequence::fromString(AShortcut, QKeySequence::PortableText));
  // This has to precede setChecked, which Qt ignores on an action that is not checkable. The
  // starting state does not run the command, because setChecked emits toggled and the handler is
  // connected to triggered.
  Item->setCheckable(ACheckable);
  Item->setChecked(AChecked);
  if (AHandler)
    connect(Item, &QAction::triggered, this, Guarded(AHandler));
  if (AMenu)
    AMenu->addAction(Item);
  // The window holds every action too, so its shortcuts work with the menu detached or hidden.
  addAction(Item);
  FActions[AName] = Item;
  return Item;
}

// Looks the name up without inserting it. With operator[] an unknown name would leave a null
// action in FActions, which OtherWindowShortcut would then dereference.
QAction* TMainForm::Action(const char* AName) const
{
  const auto It = FActions.find(AName);
  return It == FActions.end() ? nullptr : It->second;
}

// Builds the bar from left to right. Fixed items come from the code here, those of the tool
// windows from ToolMenuCommands(). Within a menu the fixed items go first, because
// AddListedCommands skips names that are already in FActions.
void TMainForm::CreateMenus()
{
  QMenu* File = MainMenu->addMenu("&File");
  File->setObjectName("FileMenuItem");
  AddItem(File, "FileNewItem", "&New...", "Ctrl+N", [this] { FileNewExecute(); });
  AddItem(File, "FileOpenItem", "&Open...", "Ctrl+O", [this] { FileOpenExecute(); });
  AddItem(File, "FileOpenPauseItem", "Open and Pause...", "", [this] { FileOpenPauseItemClick(); });
  // Kept in a member because RunModeShortcut compares against it; the same goes for
  // ActionFileTestMap, ActionCloseApp and ActionWindowFullScreenWithoutMainMenu.
  ActionFileReloadMap = AddItem(File, "ActionFileReloadMap", "&Reload Map", "Ctrl+R", [this] { ActionFileReloadMapExecute(); });
  FileSaveItem = AddItem(File, "FileSaveItem", "&Save", "Ctrl+S", [this] { FileSaveExecute(); });
  AddItem(File, "FileSaveAsItem", "Save &As...", "", [this] { FileSaveAsExecute(); });
  AddItem(File, "MenuItemSaveReplay", "Save Replay...", "", [this] { MenuItemSaveReplayClick(); });
  File->addSeparator();
  ActionFileTestMap = AddItem(File, "ActionFileTestMap", "&Test Map", "Ctrl+T", [this] { ActionFileTestMapExecute(); }, true);
  File->addSeparator();
  ActionCloseApp = AddItem(File, "ActionCloseApp", "E&xit", "Alt+F4", [this] { ActionCloseAppExecute(); });

  EditMenuItem = MainMenu->addMenu("&Edit");
  EditMenuItem->setObjectName("EditMenuItem");
  AddItem(EditMenuItem, "EditClearItem", "Clear", "Del", [this] { EditClearItemClick(); });
  AddItem(EditMenuItem, "EditSelectAllItem", "Select All", "Ctrl+A", [this] { EditSelectAllItemClick(); });
  AddItem(EditMenuItem, "EditSelectAllSpecialItem", "Select All Special", "Ctrl+Alt+A",
          [this] { EditSelectAllSpecialItemClick(); });
  QMenu* Nudge = EditMenuItem->addMenu("Nudge Selection");
  Nudge->setObjectName("EditNudgeSelectionItem");
  // DX and DZ are steps of -1, 0 or 1 on the two ground axes. Up means smaller Z, so "Move
  // Left+Up" is -1, -1.
  struct TNudgeRow { const char* Name; const char* Caption; const char* Shortcut; Integer DX, DZ; };
  static const TNudgeRow Moves[] = {
      {"NudgeMoveLeftItem", "Move Left", "Ctrl+Left", -1, 0},      {"NudgeMoveRightItem", "Move Right", "Ctrl+Right", 1, 0},
      {"NudgeMoveUpItem", "Move Up", "Ctrl+Up", 0, -1},            {"NudgeMoveDownItem", "Move Down", "Ctrl+Down", 0, 1},
      {"NudgeMoveLeftUpItem", "Move Left+Up", "", -1, -1},         {"NudgeMoveLeftDownItem", "Move Left+Down", "", -1, 1},
      {"NudgeMoveRightUpItem", "Move Right+Up", "", 1, -1},        {"NudgeMoveRightDownItem", "Move Right+Down", "", 1, 1},
  };
  // The handler captures a copy of the row, since it runs long after this loop has ended.
  for (const TNudgeRow& R : Moves)
    AddItem(Nudge, R.Name, R.Caption, R.Shortcut, [this, R] { NudgeMove(R.DX, R.DZ); });
  AddItem(Nudge, "NudgeRotateLeftItem", "Rotate Left", "Ctrl+Shift+Left", [this] { NudgeRotate(-1); });
  AddItem(Nudge, "NudgeRotateRightItem", "Rotate Right", "Ctrl+Shift+Right", [this] { NudgeRotate(1); });
  // Sign gives the direction, XY and Z the axes it applies to: "Scale Down Z" is -1, false, true.
  struct TScaleRow { const char* Name; const char* Caption; const char* Shortcut; Integer Sign; bool XY, Z; };
  static const TScaleRow Scales[] = {
      {"NudgeScaleUpItem", "Scale Up", "Ctrl+Shift+Up", 1, true, true},
      {"NudgeScaleDownItem", "Scale Down", "Ctrl+Shift+Down", -1, true, true},
      {"NudgeScaleUpXYItem", "Scale Up XY", "", 1, true, false}, {"NudgeScaleDownXYItem", "Scale Down XY", "", -1, true, false},
      {"NudgeScaleUpZItem", "Scale Up Z", "", 1, false, true},   {"NudgeScaleDownZItem", "Scale Down Z", "", -1, false, true},
  };
  for (const TScaleRow& R : Scales)
    AddItem(Nudge, R.Name, R.Caption, R.Shortcut, [this, R] { NudgeScale(R.Sign, R.XY, R.Z); });
  AddItem(Nudge, "NudgeAddToNewGroupItem", "Add to New Group", "", [this] { AddToNewGroupClick(); });
  QMenu* ViewSelection = EditMenuItem->addMenu("View Selection");
  ViewSelection->setObjectName("EditViewSelectionItem");
  AddItem(ViewSelection, "CycleMainViewNextItem", "Cycle Main View - Next", "Shift+.", [this] { CycleMainView(1); });
  AddItem(ViewSelection, "CycleMainViewPreviousItem", "Cycle Main View - Previous      Shift+~", "Shift+,",
          [this] { CycleMainView(-1); });
  // The items in their order; two of them have no command. Commands of the tool windows that the
  // list does not name follow it.
  std::vector<TXMenuItemRow> ViewRows = {
      {"EditSelectGroupItem", "Select Group", ""},
      {"SelectAllUnitsWithGroupItem", "Select all units with group", ""},
      {"ViewInFrameItem", "View In Frame", "Shift+Space"},
      {"EditViewInObjectManagerItem", "View In Object Manager", "F1"},
  };
  // The order of the inserts is the order on the menu: the four rows above, the rows of the shared
  // table, then the three below.
  ViewRows.insert(ViewRows.end(), std::begin(cViewInEditorItems), std::end(cViewInEditorItems));
  ViewRows.insert(ViewRows.end(), {{"EditCatchObjectItem", "Catch object", "Ctrl+F7"},
                                   {"EditSelectInToolPaletteItem", "Select In Tool Palette", "Ctrl+P"},
                                   {"EditViewInAnimationViewerItem", "View in Animation Viewer", "Ctrl+F8"}});
  // Each row finds its command by name: two belong to this window, the rest are looked up among
  // the tool windows' commands, and a row without a match becomes an item with no handler. Caption
  // and shortcut come from the row even when a tool command supplies the action.
  for (const TXMenuItemRow& R : ViewRows) {
    const String Name = R.Name;
    if (Name == "SelectAllUnitsWithGroupItem")
      AddItem(ViewSelection, R.Name, R.Caption, R.Shortcut, [this] { SelectAllUnitsWithGroupClick(); });
    else if (Name == "ViewInFrameItem")
      AddItem(ViewSelection, R.Name, R.Caption, R.Shortcut, [this] { ViewInFrameClick(); });
    else if (const TXToolMenuCommand* Command = FindToolMenuCommand("View Selection", Name))
      AddItem(ViewSelection, R.Name, R.Caption, R.Shortcut, [this, Run = Command->Run] { Run(*this); });
    else
      AddItem(ViewSelection, R.Name, R.Caption, R.Shortcut, nullptr);
  }
  // The commands of the tool windows on a menu of this list (those not yet there).
  const auto AddListedCommands = [&](QMenu* AMenu, const char* AMenuName) {
    // Without the test by name, a command already placed by the rows above would appear twice, and
    // two actions of one window would share a shortcut. Qt treats that as ambiguous and triggers
    // neither.
    for (const TXToolMenuCommand& Command : ToolMenuCommands())
      if (Command.Menu == AMenuName && !Action(Command.Name.c_str()))
        AddItem(AMenu, Command.Name.c_str(), Command.Caption.c_str(), Command.Shortcut.c_str(),
                [this, Run = Command.Run] { Run(*this); });
  };
  AddListedCommands(ViewSelection, "View Selection");
  QMenu* Reload = EditMenuItem->addMenu("Reload Resources");
  Reload->setObjectName("MenuItemReloadResources");
  AddItem(Reload, "MenuItemReloadGuiMaterials", "GUI Materials", "", [this] { ReloadGuiMaterialsClick(); });
  AddItem(Reload, "MenuItemReloadSoundCollections", "Sound collections", "", [this] { ReloadSoundCollectionsClick(); });
  AddItem(Reload, "MenuItemReloadFonts", "Fonts", "", [this] { ReloadFontsClick(); });
  AddListedCommands(Reload, "Reload Resources");
  QMenu* Map = EditMenuItem->addMenu("Map");
  Map->setObjectName("MenuItemMapEdit");
  AddItem(Map, "CleanReplayActionsItem", "Clean replay actions", "", [this] { CleanReplayActionsClick(); });
  AddItem(Map, "ExportSnapShotBitmapItem", "Export SnapShot Bitmap", "", [this] { ExportSnapShotBitmapClick(); });
  AddItem(Map, "ImportSnapShotBitmapItem", "Import SnapShot Bitmap", "", [this] { ImportSnapShotBitmapClick(); });
  AddListedCommands(EditMenuItem, "Edit");

  ViewMenuItem = MainMenu->addMenu("&View");
  ViewMenuItem->setObjectName("ViewMenuItem");
  CreateViewMenu(ViewMenuItem);
  connect(ViewMenuItem, &QMenu::aboutToShow, this, Guarded([this] { UpdateViewMenu(); }));

  AddCommandMenu("Layer");
  QMenu* Tools = MainMenu->addMenu("&Tools");
  Tools->setObjectName("ToolsMenuItem");
  ToolsSelectionBrushSpaceItem = AddItem(Tools, "ToolsSelectionBrushSpaceItem", "Selection Brush", "Space",
                                         [this] { ToolsSelectionBrushSpaceItemClick(); }, true, true);
  AddToolCommands(Tools, "Tools");
  AddToolCommands(nullptr, "Advanced");
  AddToolCommands(nullptr, "Module");

  WindowMenuItem = MainMenu->addMenu("&Window");
  WindowMenuItem->setObjectName("WindowMenuItem");
  AddItem(WindowMenuItem, "WindowShowDebugItem", "Show Debug", "", [this] {
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the wanted
    // state: a click that ticks the item passes false here and the debug window is shown.
    SetDebugWindowHidden(!Action("WindowShowDebugItem")->isChecked());
  }, true);
  // An error line or the window's own close changes what the item shows.
  connect(WindowMenuItem, &QMenu::aboutToShow, this, Guarded([this] {
    // Only the tick changes here. setChecked does not emit triggered, so opening the menu never
    // runs the item's command.
    Action("WindowShowDebugItem")->setChecked(GetDebugWindow() && !DebugWindowHidden());
  }));
  QMenu* FullScreen = WindowMenuItem->addMenu("Full Screen");
  ActionWindowFullScreenWithoutMainMenu = AddItem(FullScreen, "ActionWindowFullScreenWithoutMainMenu", "Full Screen",
                                                  "Ctrl+F12", [this] { WindowFullScreenWithoutMainMenu(); }, true);
  AddItem(FullScreen, "WindowWithMainMenuItem", "With MainMenu", "", [this] { WindowFullScreenWithMainMenu(); }, true);
  AddItem(WindowMenuItem, "AttachDetachMainMenuItem", "Attach/Detach MainMenu", "Alt+Space", [this] { AttachDetachMainMenu(); });
  AddToolCommands(WindowMenuItem, "Window");

  QMenu* Help = MainMenu->addMenu("&Help");
  Help->setObjectName("HelpMenuItem");
  AddToolCommands(Help, "Help");
  // Looked up after the tool commands have been added, since no action of this name is made
  // directly in this method; it stays nullptr when none was registered.
  HelpAbout = Action("HelpAbout");
}

// The menu is made at the first matching command, so a name without commands puts no empty menu on
// the bar and gives nullptr. AMenu serves as key, caption and object name: "Layer" becomes
// "&Layer" and "LayerMenuItem".
QMenu* TMainForm::AddCommandMenu(const char* AMenu)
{
  QMenu* Menu = nullptr;
  for (const TXToolMenuCommand& Command : ToolMenuCommands()) {
    if (Command.Menu != AMenu)
      continue;
    if (!Menu) {
      Menu = MainMenu->addMenu(QString("&") + AMenu);
      Menu->setObjectName(QString(AMenu) + "MenuItem");
    }
    AddItem(Menu, Command.Name.c_str(), Command.Caption.c_str(), Command.Shortcut.c_str(),
            [this, Run = Command.Run] { Run(*this); });
  }
  return Menu;
}

// ---- start-up ----

String TMainForm::LocaleText(const char* AKey, const char* ADefault) const
{
  // ADefault covers a missing project, resource or table as well as a missing key, so this can be
  // called before the project exists. A key that is present with an empty text gives the empty
  // text, not the default.
  const TXLocaleTable* Table = FProject && FProject->Resource() ? FProject->Resource()->LocaleTable() : nullptr;
  return Table && Table->IndexOfKey(AKey) >= 0 ? Table->GetValue(AKey) : String(ADefault);
}

// The second stage of start-up, after the constructor. The order matters: settings before the
// window's layout, the project before hooks and viewer, an untitled map before the one named in
// the settings. False means that the project could not be made; the timer is then not running and
// FProject is empty.
bool TMainForm::FormCreate()
{
  // X11 desktops show full colour at depth 24 (32 bits a pixel); below that pictures lose colours.
  if (QScreen* Screen = QGuiApplication::primaryScreen(); Screen && Screen->depth() < 24)
    MessageDlg(u"The users display settings must be set to 32-bit color depth.", mtWarning, {mbOK});

  // A settings file that does not read leaves every default; the reason goes to the debug log.
  if (!ReadEditorSettings(FStart.SettingsFileName, FSettings, FSettingsError))
    DebugErrorLog(FSettingsError + ": the editor starts with its defaults");
  if (FSettings.DisableDebug)
    SetDebugWindowHidden(true);
  if (FSettings.HasLODFactor)
    ConstLODFactor = FSettings.LODFactor;
  ApplySettingsToWindow();
  // Held until FormDestroy resets it; a tool run takes none.
  if (!FStart.ToolMode)
    FScreenSaverRefusal = std::make_unique<TScreenSaverRefusal>("editor", "A map is being edited");
  // The hello screen stands while the project is made (never in a tool run).
  const bool Hello = !FStart.ToolMode && !FSettings.HideHelloScreen && OpenToolWindow(*this, "TformHelloScreen");
  // Gives the hello screen a chance to paint before CreateProject keeps the event loop waiting.
  if (Hello)
    Application().ProcessMessages();
  Randomize();
  ResetTerrainBrush(TerrainBrush);

  // The model files the races' actors name load through the readers of every format.
  RegisterModelFileFormats();
  // The profiler's table shows in its stay-on-top window.
  TProfilerManager::SetShowHook([](const TProfilerRows& ARows) { ShowProfilerForm(ARows); });
  if (!CreateProject())
    return false;
  FScriptHooks = std::make_unique<TXEditorScriptHooks>(*this, FStart.ToolMode);
  // The global hook is a plain pointer to an object this window owns, so FormDestroy clears it
  // before it destroys the object.
  SetEditorHooks(FScriptHooks.get());
  // A map a script asked for loads between frames, with the notice first; one that did not load
  // leaves the edited map and its unsaved changes as they were.
  FProject->OnNeededMapReplace = [this](bool ABefore) {
    // The project calls this twice around a load: with true before it and with false after it. The
    // second call refreshes the window only when LastMapError is empty.
    if (ABefore) {
      NotifyMapReplaced();
      ResetTerrainBrush(TerrainBrush);
    } else if (FProject->LastMapError().empty()) {
      ShowLoadedMapName();
      // Passing false leaves the mode alone, so a map change asked for by a running script does
      // not drop the project back into pmEdit.
      AfterMapLoaded(false);
    }
  };

  TApplication& App = Application();
  // The title comes from the 8-bit table, else from the wide table, else from ParamStr(0). The
  // last is set first in the fallback branch and stays unless the wide table has a text.
  String Title = LocaleText("CORE.APP.TITLE", "");
  if (Title.empty()) {
    App.SetTitle(AnsiToWide(ParamStr(0)));
    const TXWideTable* Wide = FProject->Resource()->WideTable();
    const WideString WideTitle = Wide ? Wide->GetValue("CORE.APP.TITLE") : WideString();
    if (!WideTitle.empty())
      App.SetTitle(WideTitle);
  } else {
    App.SetTitle(AnsiToWide(Title));
  }

  InstallUpdatedUpdater();
  SetUpViewer();
  if (const TXToolWindowRow* HelloRow = FindToolWindow("TformHelloScreen"); Hello && HelloRow && HelloRow->Free)
    HelloRow->Free();

  // Gives the steps below a terrain to work on, whether or not the settings name a map; one named
  // there replaces it further down.
  FProject->NewMap(128, 128, 0);
  FProject->SetMode(pmEdit);
  ShowWholeMap();
  FProject->EditManager()->SelectionEvent = [this](TXEditManager* ASender, Integer AKind) {
    GuardedCall([&] { EditBrushNotify(ASender, AKind); });
  };
  SyncScrollBars();
  FFileName = LocaleText("EDITOR.UNTITLED", "Untitled");
  SetCaption();
  UpdateViewMenu();
  // A person starts with the palette in view; the tool runs show only what they are asked for.
  if (QWidget* Palette = GetToolWindow(*this, "TPaletteForm"); Palette && !FStart.ToolMode)
    Palette->show();

  if (FSettings.Loaded) {
    // The settings file is the person's own: its map is opened wherever it lies, as a chosen one.
    if (!FSettings.EditorMap.empty()) {
      AllowScriptsNear(FSettings.EditorMap);
      OpenMapFile(FSettings.EditorMap);
    }
    // Comes after the map is opened, so that the state runs on the map from the settings when
    // there is one.
    if (!FSettings.AutoRunState.empty())
      GuardedCall([this] { FScriptHooks->ExecuteEditorState(FSettings.AutoRunState); });
  }
  // The load and the state above may have changed the mode, and FHotKeys depends on it.
  RegisterPrintScreenHotKeys();
  ViewMainPanelResize();
  // Started last, so that the first tick finds project, viewer and map in place.
  Timer->start();
  return true;
}

// Picks one of three layouts: full screen, a window shaped by NoGUI, FixSize or FixPos, or a
// maximized window on the work area. FullScreen wins over the others, and FixSize over FixPos;
// both of these take their bounds from the settings, but FixSize ends as a normal window and
// FixPos as a maximized one. Needs the controls and menus to exist already.
void TMainForm::ApplySettingsToWindow()
{
  // Without a primary screen the work area is taken as 1024 by 768.
  const QRect Work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
  // A negative width or height keeps the window's present one: Width -1 and Height 600 on a window
  // 800 wide give 800 by 600. Left and Top are used as they are.
  const auto Bounds = [this] {
    const Integer W = FSettings.Width >= 0 ? FSettings.Width : width();
    const Integer H = FSettings.Height >= 0 ? FSettings.Height : height();
    setGeometry(FSettings.Left, FSettings.Top, W, H);
  };
  if (FSettings.FullScreen) {
    const QRect Screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : Work;
    setGeometry(Screen);
    MainMenu->hide();
    MainBottomPanel->hide();
    ScrollBarZ->hide();
    // Qt hides a visible window when its flags change, so calling this on a window already on
    // screen would need another show().
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowState(Qt::WindowMaximized);
    // Only the tick is set; setChecked does not run the command, and the layout is already done
    // here.
    ActionWindowFullScreenWithoutMainMenu->setChecked(true);
    // With the bar hidden, the detached window carries the menus. NoGUI starts without it, though
    // an Alt chord can still bring it up through eventFilter.
    if (!FSettings.NoGUI)
      DetachMainMenu();
  } else if (FSettings.NoGUI || FSettings.FixSize || FSettings.FixPos) {
    if (FSettings.NoGUI) {
      MainMenu->hide();
      MainBottomPanel->hide();
      ScrollBarZ->hide();
      ActionWindowFullScreenWithoutMainMenu->setChecked(true);
    }
    if (FSettings.FixSize) {
      Bounds();
      setWindowState(Qt::WindowNoState);
    } else if (FSettings.FixPos) {
      Bounds();
      setWindowState(Qt::WindowMaximized);
    } else {
      setGeometry(Work);
      setWindowState(Qt::WindowMaximized);
    }
  } else {
    setGeometry(Work);
    setWindowState(Qt::WindowMaximized);
  }
}

// Makes the project with a window viewer or an off-screen one and records the choice in
// FWindowViewer, which SetUpViewer and ViewMainPanelResize go by. An exception is shown to the
// person and turned into false, with FProject empty.
bool TMainForm::CreateProject()
{
  // A GL view needs a window system that gives widgets OpenGL (xcb, wayland); elsewhere the project
  // draws through the off-screen viewer.
  const QString Platform = QGuiApplication::platformName();
  FWindowViewer = Platform != "offscreen" && Platform != "minimal";
  try {
    if (FWindowViewer) {
      UseQtViewWindows();
      // The project receives a plain pointer to this form, so the form has to outlive it;
      // FormDestroy resets the two in that order.
      FViewForm = std::make_unique<TQtViewForm>(ViewMainPanel);
      FProject.reset(TXProject::CreateForView(nullptr, cMainProjectFile, vmWindow, ViewMainPanel, FViewForm.get()));
    } else {
      FProject.reset(TXProject::CreateForView(nullptr, cMainProjectFile, vmMemory));
    }
  } catch (const std::exception& E) {
    FProject.reset();
    Application().ShowException(E);
    return false;
  }
  FProject->OnCloseRequest = [this] {
    FRestartWanted = RestartRequested;
    // Goes through the ordinary close, so unsaved changes are still asked about and the exit
    // queries can still refuse.
    close();
  };
  // The window routes the view's events itself; the project reads the screen cursor from it (the
  // view's own window is made again with every change of its size, the panel stays).
  FProject->OnCursorPos = [this] {
    // FMouseX and FMouseY count from the panel's corner: with the panel at 100, 50 on the screen,
    // a mouse at 10, 20 gives 110, 70.
    const QPoint At = ViewMainPanel->mapToGlobal(QPoint(FMouseX, FMouseY));
    return TPoint{At.x(), At.y()};
  };
  return true;
}

void TMainForm::SetUpViewer()
{
  TXViewer* Viewer = FProject->Viewer();
  Viewer->BeginUpdate();
  Viewer->SetLeft(0);
  Viewer->SetTop(0);
  if (!FWindowViewer) {
    // A size of 0 is raised to 1, so the off-screen viewer is never given an empty picture.
    Viewer->SetWidth(std::max(1, ViewMainPanel->width()));
    Viewer->SetHeight(std::max(1, ViewMainPanel->height()));
  }
  if (TQVRSceneBuffer* Buffer = Viewer->Buffer())
    SetUpMainViewBuffer(*Buffer);
  Viewer->SetAlign(alClient);
  // These are plain callbacks of the viewer and not Qt connections, so each is wrapped in
  // GuardedCall by hand where the signals above use Guarded.
  Viewer->SetOnMouseDown([this](TPersistent* S, TMouseButton B, TShiftState Sh, Integer X, Integer Y) {
    GuardedCall([&] { ViewerMouseDown(S, B, Sh, X, Y); });
  });
  Viewer->SetOnMouseMove([this](TPersistent* S, TShiftState Sh, Integer X, Integer Y) {
    GuardedCall([&] { ViewerMouseMove(S, Sh, X, Y); });
  });
  Viewer->SetOnMouseUp([this](TPersistent* S, TMouseButton B, TShiftState Sh, Integer X, Integer Y) {
    GuardedCall([&] { ViewerMouseUp(S, B, Sh, X, Y); });
  });
  Viewer->SetOnMouseWheel([this](TPersistent* S, TShiftState Sh, Integer D, TPoint P, bool& H) {
    // H is handed on by reference, so what ViewerMouseWheel stores in it reaches the viewer.
    GuardedCall([&] { ViewerMouseWheel(S, Sh, D, P, H); });
  });
  Viewer->EndUpdate();
}

// Runs on each resize of the panel, by way of eventFilter, and once at the end of FormCreate.
// Resizes that come while the window is laid out, before there is a project, are ignored.
void TMainForm::ViewMainPanelResize()
{
  if (!FProject)
    return;
  TXViewer* Viewer = FProject->Viewer();
  // The GL view covers the panel and follows its size itself; the off-screen viewer takes it.
  if (!FWindowViewer) {
    Viewer->BeginUpdate();
    Viewer->SetWidth(std::max(1, ViewMainPanel->width()));
    Viewer->SetHeight(std::max(1, ViewMainPanel->height()));
    Viewer->EndUpdate();
  }
  FProject->ViewerResized();
  RegisterPrintScreenHotKeys();
}

// ---- the map replaced notice ----

Cardinal TMainForm::AddMapReplacedHandler(std::function<void()> AHandler)
{
  // The counter is shared with the exit queries, so an id is unique across both lists. With the
  // counter at 5, the handler is stored under 5, the caller gets 5 and the next one gets 6.
  FMapReplacedHandlers.emplace_back(FNextHandlerId, std::move(AHandler));
  return FNextHandlerId++;
}

void TMainForm::RemoveMapReplacedHandler(Cardinal AId)
{
  // An id that is not in the list removes nothing, so removing twice changes nothing more.
  std::erase_if(FMapReplacedHandlers, [AId](const auto& AEntry) { return AEntry.first == AId; });
}

// Callers run this before the load or NewMap, while the old map's objects still exist and
// subscribers can let go of them.
void TMainForm::NotifyMapReplaced()
{
  // A handler may unsubscribe itself (or another): walk a copy.
  const auto Handlers = FMapReplacedHandlers;
  // Each id is looked up in the live list again just before its call: if handler 3 removes handler
  // 4, the copy still holds 4 but it is not called. A handler added during the walk waits for the
  // next notice.
  for (const auto& [Id, Handler] : Handlers)
    if (std::any_of(FMapReplacedHandlers.begin(), FMapReplacedHandlers.end(), [Id](const auto& E) { return E.first == Id; }))
      GuardedCall(Handler);
}

Cardinal TMainForm::AddExitQueryHandler(std::function<bool()> AHandler)
{
  // AHandler answers true to let the window close; FormCloseQuery asks the handlers in the order
  // they were added.
  FExitQueryHandlers.emplace_back(FNextHandlerId, std::move(AHandler));
  return FNextHandlerId++;
}

void TMainForm::RemoveExitQueryHandler(Cardinal AId)
{
  std::erase_if(FExitQueryHandlers, [AId](const auto& AEntry) { return AEntry.first == AId; });
}

// ---- map files ----

String TMainForm::CaptionText() const
{
  return LocaleText("EDITOR.CAPTION", "Brennick") + " - [" + FFileName + "]";
}

void TMainForm::SetCaption()
{
  setWindowTitle(AnsiToQString(CaptionText()));
}

bool TMainForm::ModifiedFlag() const
{
  // Without a project nothing counts as modified, so AskToSave lets its caller go on.
  return FProject && FProject->EditManager()->Changed;
}

void TMainForm::ClearModifiedFlag()
{
  if (FProject)
    FProject->EditManager()->Changed = false;
}

// Gives mrNo without asking when nothing has changed, so callers only need to test for mrCancel.
// Yes saves through FileSaveExecute, which may lead on to the Save As dialog for an untitled map.
TModalResult TMainForm::AskToSave(bool ACloseQuery)
{
  if (!ModifiedFlag())
    return mrNo;
  const String Text = Format(ACloseQuery ? "Save changes to %s ?" : "Save changes to %s?", FFileName);
  const TModalResult Answer = MessageDlg(AnsiToWide(Text), mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrYes)
    FileSaveExecute();
  return Answer;
}

void TMainForm::ShowWholeMap()
{
  // Why: until the render tree works out the camera's footprint each frame, nothing does, and the
  // terrain draws only the sector under the origin; the view shows the whole map instead.
  TXTerrain* Terrain = FProject ? FProject->Terrain() : nullptr;
  TXHeightField* Field = Terrain ? Terrain->HeightField() : nullptr;
  if (!Field)
    return;
  // The quad is centred on the origin: a map of 128 by 128 gives X = Z = 64 and corners from -64,
  // -64 to 64, 64. The cast comes before the division, so an odd width keeps its half: 129 gives
  // 64.5.
  const Single X = Single(Terrain->Width()) / 2, Z = Single(Terrain->Height()) / 2;
  const TVector3f Quad[4] = {{-X, 0, -Z}, {X, 0, -Z}, {X, 0, Z}, {-X, 0, Z}};
  std::copy(std::begin(Quad), std::end(Quad), Field->NearQuad);
  std::copy(std::begin(Quad), std::end(Quad), Field->HorizonQuad);
}

// The common end of a map load. ASetMode returns the project to pmEdit; callers that must keep the
// present mode pass false. The modified flag is cleared last, so that nothing the earlier steps
// mark as changed is taken for an edit.
void TMainForm::AfterMapLoaded(bool ASetMode)
{
  if (ASetMode)
    FProject->SetMode(pmEdit);
  ShowWholeMap();
  SyncScrollBars();
  SetCaption();
  ClearModifiedFlag();
}

// The folder of a map a person chose in a file dialog is one scripts may write into too.
void TMainForm::AllowScriptsNear(const String& AFileName)
{
  String Native;
  // The file's parent folder is what gets allowed: /home/maps for /home/maps/a.map. A name that
  // does not resolve allows nothing.
  if (TryResolvePath(AFileName, Native, paAny))
    XAllowScriptFolder(std::filesystem::path(Native).parent_path().string());
}

// For a map the person chose: the load runs inside a TPersonsFileScope. OpenScriptsMapFile takes
// the same path without that scope.
void TMainForm::OpenMapFile(const String& AFileName)
{
  OpenEditedMap(AFileName, false);
}

void TMainForm::OpenScriptsMapFile(const String& AFileName)
{
  OpenEditedMap(AFileName, true);
}

void TMainForm::OpenEditedMap(const String& AFileName, bool AScripts)
{
  if (!FProject)
    return;
  // Name and flag are remembered before anything changes them. Say a.map has edits and a script
  // asks for b.map, which does not load: FFileName turns to b.map, then back to a.map, and the
  // flag is set again at the end.
  const String Previous = FFileName;
  const bool Changed = ModifiedFlag();
  NotifyMapReplaced();
  ResetTerrainBrush(TerrainBrush);
  FFileName = AFileName;
  bool Loaded = false;
  {
    // The optional lets the scope be entered only for a person's file, and the block ends it right
    // after the load.
    std::optional<TPersonsFileScope> Persons;
    if (!AScripts)
      Persons.emplace();
    Loaded = FProject->LoadMapFromFile(AFileName);
  }
  // Why: no one was asked to save before a script's map; when it does not load, the edited map
  // stays under its own name and keeps its changes, which a cleared flag would lose at the close.
  const bool Keep = AScripts && !Loaded;
  if (Keep)
    FFileName = Previous;
  AfterMapLoaded(true);
  // Has to follow AfterMapLoaded, which clears the flag.
  if (Keep && Changed)
    FProject->EditManager()->Changed = true;
}

bool TMainForm::SaveMapToFile(const String& AFileName)
{
  if (!FProject)
    return false;
  FFileName = AFileName;
  bool Saved = false;
  {
    TPersonsFileScope Persons;
    Saved = FProject->SaveMapToFile(AFileName);
  }
  SetCaption();
  // Why: a save that failed keeps the modified flag; clearing it would report the failure as a save.
  if (!Saved) {
    MessageDlg(AnsiToWide(AFileName + " cannot be saved: " + FProject->LastMapError()), mtError, {mbOK});
    return false;
  }
  ClearModifiedFlag();
  return true;
}

void TMainForm::FileNewExecute()
{
  if (!FProject)
    return;
  // A command registered by a tool window under this name takes over; otherwise the new map is 128
  // by 128 with the present season set.
  if (const TXToolMenuCommand* New = FindToolMenuCommand("File", "FileNewItem")) {
    New->Run(*this);
    return;
  }
  CreateNewMap(128, 128, nullptr, false);
}

// Answers false when there is no project or the person cancels, and nothing has been touched by
// then. A null ASet keeps the map's season set. A given one is set before the tile is chosen,
// because the tile is read from the set's current terrain set.
bool TMainForm::CreateNewMap(Integer AWidth, Integer AHeight, TXSeasonSet* ASet, bool ARandomHeights)
{
  if (!FProject || AskToSave(false) == mrCancel)
    return false;
  NotifyMapReplaced();
  if (ASet)
    FProject->Map()->SetSeasonSet(ASet);
  ResetTerrainBrush(TerrainBrush);
  Byte Tile = 0;
  // The new map is filled with the tile selected in the terrain set: index 5 gives tile 5, a
  // negative index gives 0, and so does a missing season or terrain set.
  if (TXSeasonSet* Set = FProject->Map()->SeasonSet())
    if (TXTerrainSet* Terrain = Set->GetCurrentTerrainSet())
      Tile = Byte(std::max(0, Terrain->CurrentIndex()));
  // Set after ResetTerrainBrush, so that the brush starts with the tile the new map is filled
  // with.
  TerrainBrush.tileBrush = ShortInt(Tile);
  FProject->NewMap(AWidth, AHeight, Tile);
  FProject->SetMode(pmEdit);
  if (ARandomHeights)
    FProject->Terrain()->RegenerateHeights();
  ShowWholeMap();
  SyncScrollBars();
  FFileName = LocaleText("EDITOR.UNTITLED", "Untitled");
  SetCaption();
  if (ASet)
    FProject->Terrain()->UpdateAll();
  ClearModifiedFlag();
  return true;
}

void TMainForm::FileOpenExecute()
{
  OpenChosenMap();
}

// True means that the person chose a file and did not cancel the save question; it does not tell
// whether the map loaded. The file is chosen first, so cancelling the dialog raises no question
// about saving.
bool TMainForm::OpenChosenMap()
{
  String Name = FFileName;
  // An untitled map has no place on disk, so the dialog starts in the maps folder; otherwise it
  // starts at the present file.
  if (Name.empty() || Name == LocaleText("EDITOR.UNTITLED", "Untitled"))
    Name = ProgramFolder() + cMainMapsFolder;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name))
    return false;
  AllowScriptsNear(Name);
  if (AskToSave(false) == mrCancel)
    return false;
  OpenMapFile(Name);
  return true;
}

void TMainForm::FileOpenPauseItemClick()
{
  // The pause is set after the load, and a cancelled dialog or question leaves the pause mode as
  // it was.
  if (OpenChosenMap() && FProject)
    FProject->SetProgressPauseMode(true);
}

void TMainForm::ActionFileReloadMapExecute()
{
  if (!FProject)
    return;
  NotifyMapReplaced();
  ResetTerrainBrush(TerrainBrush);
  {
    TPersonsFileScope Persons;
    FProject->LoadMapFromFile(FFileName, String(), true);
  }
  // False avoids the switch to pmEdit, which matters because this command's shortcut also works in
  // run mode.
  AfterMapLoaded(false);
}

void TMainForm::FileSaveExecute()
{
  // An untitled map is recognised by its name alone. The key and default text here must therefore
  // match those that FormCreate and CreateNewMap put into FFileName, or Save would write a file of
  // that name instead of asking for one.
  if (!FFileName.empty() && FFileName != LocaleText("EDITOR.UNTITLED", "Untitled"))
    SaveMapToFile(FFileName);
  else
    FileSaveAsExecute();
}

void TMainForm::FileSaveAsExecute()
{
  String Name = FFileName;
  if (Name.empty() || Name == LocaleText("EDITOR.UNTITLED", "Untitled"))
    Name = ProgramFolder() + cMainMapsFolder;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save As", Name))
    return;
  // "island" becomes "island.map", while "island.bak" stays. Done before the existence check, so
  // that the overwrite question is about the file that will be written.
  if (ExtractFileExt(Name).empty())
    Name += ".map";
  AllowScriptsNear(Name);
  bool Exists = false;
  {
    TPersonsFileScope Persons;
    Exists = FileExists(Name);
  }
  if (Exists) {
    const String Text = Format(LocaleText("EDITOR.OVERWRITE", "OK to overwrite %s"), Name);
    // No, Cancel and closing the box all leave without saving.
    if (MessageDlg(AnsiToWide(Text), mtConfirmation, {mbYes, mbNo, mbCancel}) != mrYes)
      return;
  }
  SaveMapToFile(Name);
}

// Needs two names, the replay to write and the original map it belongs to; cancelling either
// dialog writes nothing.
void TMainForm::MenuItemSaveReplayClick()
{
  if (!FProject)
    return;
  String Replay = ProgramFolder() + cMainMapsFolder;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save Replay", Replay))
    return;
  ShowMessage(u"Select original map file");
  String Source = ProgramFolder() + cMainMapsFolder;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Original Map", Source))
    return;
  TPersonsFileScope Persons;
  if (!FProject->SaveReplayToFile(Replay, Source))
    MessageDlg(AnsiToWide(Replay + " cannot be saved"), mtError, {mbOK});
}

void TMainForm::ActionCloseAppExecute()
{
  close();
}

// ---- status ----

String TMainForm::StatusPanelText(Integer AIndex) const
{
  // An index outside 0 to 3 gives an empty string.
  return AIndex >= 0 && AIndex < 4 ? QStringToAnsi(FStatusPanels[AIndex]->text()) : String();
}

// Once a second this writes the render counters and the traffic to the status bar, feeds the two
// network views and resets the counters it has read, so that the next tick starts from nothing.
void TMainForm::TimerTimer()
{
  if (!FProject)
    return;
  TXViewer* Viewer = FProject->Viewer();
  TQVRSceneBuffer* Buffer = Viewer->Buffer();
  // The renderer's counters of the last frame: the pipeline resets them as a frame starts.
  const TQVRRenderStatistics& Drawn = RenderStatistics;
  // Each border draw counts as one bind, added to the height field's material applies: 4 border
  // draws and 12 applies show TB:16.
  Integer Binds = TerrainBordersDrawCount;
  if (const TXTerrain* Terrain = FProject->Terrain(); Terrain && Terrain->HeightField())
    Binds += Terrain->HeightField()->MaterialApplies;
  // The star takes the number of decimals from the argument 1, so 59.94 frames a second show as
  // 59.9.
  String Line = Format("%.*f", 1, Double(Buffer ? Buffer->FramesPerSecond() : 0));
  Line += Format(" T:%d TB:%d MB:%d", Drawn.Triangles + TerrainBordersPolyCount, Binds,
                 Drawn.DisplayListCalls + Drawn.DrawnObjects + Drawn.DrawnActors + TerrainBordersDrawCount);
  // The space partition's passes: sectors visited and visible, the pools' members, draws and pooled
  // objects, the imposters' triangles, pools and members (water draws count with the objects above).
  TXPartitionRenderStats Partition;
  if (const TXSpacePartition* Space = FProject->SpacePartition())
    Partition = Space->RenderStats;
  Line += Format(" UI:%d I:%d MPT:%d MP:%d MPR:%d TPT:%d TP:%d TPR:%d", Partition.SectorsVisited, Partition.SectorsVisible,
                 Partition.PoolMembers, Partition.PoolsDrawn, Partition.PooledObjects, Partition.ImposterTriangles,
                 Partition.ImposterPools, Partition.ImposterMembers);
  // Skinning, each as CPU + GPU: one-frame draws, interpolated draws, bones; then the prepared poses
  // (blends + interpolations) and the draws in all.
  Line += Format(" SM:%d+%d SML:%d+%d BC:%d+%d BS:%d+%d BT:%d+%d", SkinnedFrameDraws, GpuFrameDraws, SkinnedLerpDraws,
                 GpuLerpDraws, SkinnedCpuBones, GpuBones, SkinnedPoseBlends, SkinnedPoseLerps,
                 SkinnedFrameDraws + SkinnedLerpDraws, GpuFrameDraws + GpuLerpDraws);
  FStatusPanels[1]->setText(AnsiToQString(Line));
  TXRecordManager* Records = FProject->RecordManager();
  // Bytes to kilobytes: 2048 bytes sent since the last tick show as 2.000.
  const Double Sent = Double(Records->BytesSent()) / 1024, Received = Double(Records->BytesReceived()) / 1024;
  FStatusPanels[2]->setText(AnsiToQString(Format("Send: %0.3f  Receive: %0.3f", Sent, Received)));
  // Samples are added only when both views exist, so the two graphs advance together.
  if (LanSendView && LanReceiveView) {
    LanSendView->AddSample(Single(Sent));
    LanReceiveView->AddSample(Single(Received));
  }
  // Has to come after the samples are taken; a tick then reports the bytes of its own interval and
  // not a running total.
  Records->ResetByteCounters();
  if (Buffer)
    Buffer->ResetFrameCounters();

  // Asked at each tick, so a map loaded by something other than this window's commands reaches the
  // caption about a second later.
  ShowLoadedMapName();
}

void TMainForm::ShowLoadedMapName()
{
  // A map that a script or the LAN loaded shows its name.
  if (!FProject || FProject->FileNameGameMap().empty())
    return;
  // A name outside the program folder stays as it is.
  const String& Loaded = FProject->FileNameGameMap();
  // An absolute name outside the program folder is kept whole; a relative one, or one below that
  // folder, goes through MakePathRelativeToExe. The folder test ignores case.
  const String Relative = IsAbsoluteName(Loaded) && !AnsiStartsText(ProgramFolder(), Loaded) ? Loaded : MakePathRelativeToExe(Loaded);
  // The comparison ignores case, so a name that differs only in its capitals does not rewrite
  // FFileName and the caption.
  if (!SameText(Relative, FFileName)) {
    FFileName = Relative;
    SetCaption();
  }
}

// ---- closing ----

void TMainForm::FormCloseQuery(bool& ACanClose)
{
  // The save question comes before the exit queries. An unmodified map gives mrNo and goes
  // straight on to them.
  if (AskToSave(true) == mrCancel) {
    ACanClose = false;
    return;
  }
  // Copied, so that a query which adds or removes handlers does not upset the walk.
  const auto Queries = FExitQueryHandlers;
  for (const auto& [Id, Query] : Queries) {
    bool Consent = true;
    // A call for which GuardedCall gives false counts as a refusal, whatever Consent holds. The
    // first refusal ends the round and the remaining queries are not asked.
    if (!GuardedCall([&, &Handler = Query] { Consent = Handler(); }) || !Consent) {
      ACanClose = false;
      return;
    }
  }
  // Reached only when nobody refused, so a cancelled close leaves the timer running.
  Timer->stop();
}

// In a Qt dialog Escape ends in reject(); with an empty body it does not dismiss the main window.
void TMainForm::reject() {}

void TMainForm::closeEvent(QCloseEvent* AEvent)
{
  // The base class settles first whether the close is accepted, so OnClosed does not run for a
  // refused one.
  TForm::closeEvent(AEvent);
  if (AEvent->isAccepted() && OnClosed)
    OnClosed();
}

// Takes the window's objects down once, however often it is called. The timer stops first, so no
// tick meets a project that is going away; tool windows and script hooks go before the project,
// and the view form after it.
void TMainForm::FormDestroy()
{
  if (FDestroyed)
    return;
  FDestroyed = true;
  Timer->stop();
  FScreenShotViewer.reset();
  // The tool windows edit the project's objects: they go first.
  FreeToolWindows();
  // Clears the global pointer only when it is this window's own, so hooks that someone else has
  // set since stay in force.
  if (EditorHooks() == FScriptHooks.get())
    SetEditorHooks(nullptr);
  FScriptHooks.reset();
  if (FProject) {
    // Combined with the earlier value, so a restart noted in OnCloseRequest is kept even if
    // RestartRequested is false by now.
    FRestartWanted = FRestartWanted || RestartRequested;
    FProject.reset();
  }
  // Follows the project, which was given a pointer to this form in CreateProject.
  FViewForm.reset();
  FScreenSaverRefusal.reset();
}

void TMainForm::changeEvent(QEvent* AEvent)
{
  TForm::changeEvent(AEvent);
  if (AEvent->type() != QEvent::ActivationChange || !FProject || FProject->Mode() != pmRun)
    return;
  // In run mode the project resumes when the window becomes active. It pauses on losing activation
  // only while the record manager's State() is 0; resuming has no such condition.
  if (isActiveWindow())
    FProject->ResumeProgress();
  else if (FProject->RecordManager()->State() == 0)
    FProject->PauseProgress();
}

// ---- keys ----

bool TMainForm::RunModeShortcut(const QKeySequence& ASequence) const
{
  // Compares with the actions' present shortcuts and not with fixed keys, so a changed shortcut is
  // followed here too.
  for (const QAction* Allowed : {ActionFileTestMap, ActionWindowFullScreenWithoutMainMenu, ActionFileReloadMap, ActionCloseApp})
    if (Allowed->shortcut() == ASequence)
      return true;
  return false;
}

// Qt sends a ShortcutOverride ahead of a key press, and the project gets its KeyDown from that.
// Accepting the override keeps Qt from firing a shortcut and turns it into a plain press, which is
// then swallowed. So Ctrl+S in run mode reaches the project and saves nothing, while Ctrl+T
// reaches the project and also fires Test Map.
bool TMainForm::ProjectKeyEvent(QEvent* AEvent)
{
  auto* Key = static_cast<QKeyEvent*>(AEvent);
  Word Code = MainVirtualKey(*Key);
  const TShiftState Shift = MainShiftOf(Key->modifiers());
  const QKeySequence Sequence(Key->keyCombination());
  if (AEvent->type() == QEvent::ShortcutOverride) {
    // Every key-down reaches the project; of the shortcuts only the four actions' still fire.
    if (Code)
      FProject->KeyDown(nullptr, Code, Shift);
    if (!RunModeShortcut(Sequence))
      AEvent->accept();
    return false;
  }
  if (AEvent->type() == QEvent::KeyRelease && Code)
    FProject->KeyUp(nullptr, Code, Shift);
  // The press was handed over with its shortcut override; characters are swallowed.
  return true;
}

// Returning true stops an event, false lets it travel on. The order of the tests matters: keys of
// other windows are split off first, Print Screen is taken before the run-mode branch, and the Alt
// chord is considered only outside run mode.
bool TMainForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  const QEvent::Type Type = AEvent->type();
  // The view panel's resize: the viewer takes the panel's new size.
  if (Type == QEvent::Resize && AWatched == ViewMainPanel) {
    ViewMainPanelResize();
    return false;
  }
  if (Type != QEvent::ShortcutOverride && Type != QEvent::KeyPress && Type != QEvent::KeyRelease)
    return false;
  // Key events also pass through the QWindow behind a top-level widget; the cast drops those, so
  // the same key is not handled a second time.
  auto* Widget = qobject_cast<QWidget*>(AWatched);
  if (!Widget || !FProject)
    return false;
  if (Widget->window() != this) {
    // A key press reaches a window itself only when none of its controls took it.
    return Type == QEvent::KeyPress && Widget->isWindow() &&
           OtherWindowShortcut(Widget, *static_cast<QKeyEvent*>(AEvent));
  }
  auto* Key = static_cast<QKeyEvent*>(AEvent);
  // Print Screen reaches the project as key 44 outside pmEdit, as the system's hot key did.
  if (Key->key() == Qt::Key_Print && FHotKeys) {
    // The override alone carries the key to the project. The press and the release that follow are
    // swallowed, so one stroke gives one KeyDown.
    if (Type == QEvent::ShortcutOverride) {
      Word Code = VK_SNAPSHOT;
      FProject->KeyDown(nullptr, Code, MainShiftOf(Key->modifiers()));
      AEvent->accept();
    }
    return Type != QEvent::ShortcutOverride;
  }
  if (FProject->Mode() == pmRun)
    return ProjectKeyEvent(AEvent);
  // Without a menu an Alt chord no shortcut took shows the detached menu window.
  if (Type == QEvent::KeyPress && !MainMenu->isVisible() && (Key->modifiers() & Qt::AltModifier) &&
      Key->key() != Qt::Key_F4 && Key->key() != Qt::Key_Alt && Key->key() != 0 && !Widget->inherits("QMenu")) {
    // Alt alone is excluded because it begins each chord, and Alt+F4 because it belongs to Exit.
    // Alt+Q with the bar hidden, for example, opens the detached menu and goes no further.
    DetachMainMenu();
    return true;
  }
  return false;
}

// Runs a main window command for a chord typed in another window, where Qt would not fire it
// because these shortcuts belong to the main window. Auto-repeats are refused, so a held chord
// runs its command once. True means that the key was used and goes no further.
bool TMainForm::OtherWindowShortcut(QWidget* AWindow, const QKeyEvent& AKey)
{
  // Only chords with Ctrl or Alt: plain keys (Del, Space, arrows) stay the window's own. A modal
  // dialog or a menu keeps its keys; in run mode only the four run-mode commands answer.
  if (!(AKey.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || AKey.isAutoRepeat() ||
      AWindow->isModal() || AWindow->inherits("QMenu") || QApplication::activeModalWidget())
    return false;
  const QKeySequence Sequence(AKey.keyCombination());
  if (FProject->Mode() == pmRun && !RunModeShortcut(Sequence))
    return false;
  for (const auto& [Name, Item] : FActions)
    if (Item->isEnabled() && Item->shortcut() == Sequence) {
      // The walk ends right after the command, so one that changes FActions does not disturb the
      // loop. As with a click, trigger() flips a checkable item before its handler runs.
      Item->trigger();
      return true;
    }
  return false;
}

// Why: X11 has no global hot keys; outside pmEdit the window's key filter passes Print Screen (with
// Alt too) to the project as key 44 instead, while the window has the keys.
void TMainForm::RegisterPrintScreenHotKeys()
{
  // The flag is a snapshot of the mode at the time of the call, so this must run again after a
  // mode change for eventFilter to act on the new mode. Without a project it is false.
  FHotKeys = FProject && FProject->Mode() != pmEdit;
}
